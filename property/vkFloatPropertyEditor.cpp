/*
 * Edits a number with a slider and a field that work in display units, the property's value times
 * m_displayScale. widget() reads the scale, limits and slider kind from the property and must run
 * first. A slider move writes the field and a field edit moves the slider, each with the other's
 * signals blocked, so one edit does not bounce between them. value() divides the field's number by
 * the scale again, and setValue() goes the opposite way.
 */
#include "property/vkFloatPropertyEditor.h"

#include "property/vkDoubleSpinBox.h"
#include "property/vkProperty.h"

#include <vkLogSlider.h>

#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

namespace Vostrek {
namespace PropertyUI {

PropertyEditor *FloatPropertyEditor::Factory(Property *property)
{
    return new FloatPropertyEditor(property);
}

bool FloatPropertyEditor::isLogarithmic() const
{
    // Also false before widget() has run, since casting a null pointer gives null.
    return qobject_cast<UI::LogSlider *>(m_slider) != nullptr;
}

QWidget *FloatPropertyEditor::widget(PropertyEditorContext *)
{
    if (m_editorWidget)
        return m_editorWidget;
    const QVariant scale = m_property->hint(kPropertyHintDisplayScale);
    if (!scale.isNull())
        m_displayScale = scale.toDouble();
    // A scale of 0 would map every value to 0 and divide by zero on return.
    if (m_displayScale == 0.0 || !std::isfinite(m_displayScale))
        m_displayScale = 1.0;
    const double minimum = m_property->minValue.toDouble();
    const double maximum = m_property->maxValue.toDouble();
    const double hardMaximum = m_property->hardMaxValue.toDouble();

    const QVariant logHint = m_property->hint(kPropertyHintLogarithmicSlider);
    bool logarithmic = !logHint.isNull() && logHint.toBool();
    double lo = minimum * m_displayScale;
    const double hi = maximum * m_displayScale;
    if (logarithmic) {
        // A logarithm needs a positive start, so a minimum at or near zero, or below it, is
        // replaced by a thousandth of the scale.
        if (lo < 0.00001)
            lo = m_displayScale * 0.001;
        // Without a positive span there are no decades to spread over.
        if (!(hi > 0.0) || !(lo > 0.0) || lo >= hi)
            logarithmic = false;
    }
    if (logarithmic) {
        auto *logSlider = new UI::LogSlider(Qt::Horizontal);
        // The log range is given as powers of ten: 0.001 to 100 gives a = -3, b = 2 and n = 5, so
        // the steps are computed from 10 and 100.
        const int a = int(std::trunc(std::log10(lo)));
        const int b = int(std::trunc(std::log10(hi)));
        logSlider->setRealRange(a, b, 1000);
        const int n = b - a;
        logSlider->setSingleStep(toSliderPosition(2.0 * n));
        logSlider->setPageStep(toSliderPosition(20.0 * n));
        m_slider = logSlider;
    } else {
        m_slider = new QSlider(Qt::Horizontal);
        // The linear slider counts thousandths of a display unit. With limits 0 and 1 and scale
        // 100 it runs from 0 to 100000, r is 100 and the steps are 200 and 2000; small ranges keep
        // at least 2 and 20.
        m_slider->setMinimum(toSliderPosition(m_displayScale * 1000.0 * minimum));
        m_slider->setMaximum(toSliderPosition(m_displayScale * 1000.0 * maximum));
        const double r = (maximum - minimum) * m_displayScale;
        m_slider->setSingleStep(2.0 * r < 2.0 ? 2 : toSliderPosition(2.0 * r));
        m_slider->setPageStep(20.0 * r < 20.0 ? 20 : toSliderPosition(20.0 * r));
    }
    watchSlider(m_slider);
    // Connected after the range is set, because a raised minimum can move the slider's value by
    // itself.
    connect(m_slider, &QSlider::valueChanged, this, &FloatPropertyEditor::sliderChanged);

    m_field = new DoubleSpinBox;
    m_field->setRange(m_displayScale * minimum, m_displayScale * hardMaximum);
    const QVariant decimals = m_property->hint(kPropertyHintFloatDecimals);
    m_field->setDecimals(decimals.isNull() ? 4 : decimals.toInt());
    m_field->setSingleStep((m_field->maximum() - m_field->minimum()) / 100.0);
    const QVariant suffix = m_property->hint(kPropertyHintSuffix);
    if (!suffix.isNull())
        m_field->setSuffix(suffix.toString());
    fixFieldWidth(m_field);
    m_field->installEventFilter(this);
    connect(m_field, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &FloatPropertyEditor::spinBoxChanged);

    m_editorWidget = sliderFieldRow(m_slider, m_field);
    return m_editorWidget;
}

// Takes the value in property units: with scale 100, 0.5 becomes 50 on a log slider and position
// 50000 on a linear one. sliderValue() reverses this.
void FloatPropertyEditor::setSliderValue(double value)
{
    if (!m_slider)
        return;
    const QSignalBlocker blocker(m_slider);
    if (auto *logSlider = qobject_cast<UI::LogSlider *>(m_slider))
        logSlider->setRealValue(value * m_displayScale);
    else
        m_slider->setValue(toSliderPosition(value * m_displayScale * 1000.0));
}

double FloatPropertyEditor::sliderValue() const
{
    if (!m_slider)
        return 0.0;
    if (auto *logSlider = qobject_cast<UI::LogSlider *>(m_slider))
        return logSlider->realValue() / m_displayScale;
    return m_slider->value() / (m_displayScale * 1000.0);
}

void FloatPropertyEditor::setValue(const QVariant &value)
{
    if (m_updatingFromField)
        return;
    const double v = value.toDouble();
    setSliderValue(v);
    // A field with the focus is left alone so that the user's typing is not replaced; the slider
    // still moves.
    if (m_field && !m_field->hasFocus()) {
        const QSignalBlocker blocker(m_field);
        m_field->setValue(v * m_displayScale);
    }
}

QVariant FloatPropertyEditor::value() const
{
    // The field comes first because it can hold values above the slider's maximum.
    if (m_field)
        return m_field->value() / m_displayScale;
    return sliderValue();
}

void FloatPropertyEditor::sliderChanged(int)
{
    if (m_field) {
        // The field must be updated before valueChanged goes out, since value() reads it.
        const QSignalBlocker blocker(m_field);
        m_field->setValue(m_displayScale * sliderValue());
    }
    emit valueChanged();
}

void FloatPropertyEditor::spinBoxChanged(double d)
{
    // Makes setValue() ignore a listener that sends the value back while the signal below is being
    // handled.
    m_updatingFromField = true;
    if (m_slider) {
        // The slider may clamp: with scale 1, maximum 1 and hard maximum 10, typing 5 puts a
        // linear slider at 1000. Unblocked, sliderChanged() would then write 1 over the typed 5. d
        // is already in display units, so the scale is not applied again.
        const QSignalBlocker blocker(m_slider);
        if (auto *logSlider = qobject_cast<UI::LogSlider *>(m_slider))
            logSlider->setRealValue(d);
        else
            m_slider->setValue(toSliderPosition(d * 1000.0));
    }
    emit valueChanged();
    m_updatingFromField = false;
}

} // namespace PropertyUI
} // namespace Vostrek
