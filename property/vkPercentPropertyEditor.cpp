/*
 * Edits a fraction as a percentage with a linked slider and field. Three scales are in play: the
 * property holds 0.25, the field shows 25 and the slider stands at 25000. widget() sets the limits
 * in these units, setValue() loads both controls silently, and the slots convert between slider
 * and field before emitting valueChanged.
 */
#include "property/vkPercentPropertyEditor.h"

#include "property/vkProperty.h"

#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <QSlider>

namespace Vostrek {
namespace PropertyUI {

PropertyEditor *PercentPropertyEditor::Factory(Property *property)
{
    return new PercentPropertyEditor(property);
}

QWidget *PercentPropertyEditor::widget(PropertyEditorContext *)
{
    if (m_editorWidget)
        return m_editorWidget;
    const float minimum = m_property->minValue.toFloat();
    const float maximum = m_property->maxValue.toFloat();
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setRange(toSliderPosition(minimum * 100000.0f), toSliderPosition(maximum * 100000.0f));
    // x is the span in percent. A range of 0 to 1 gives steps of 200 and 2000; spans under 1 use
    // the floors of 2 and 20, so the slider still moves.
    const float x = (maximum - minimum) * 100.0f;
    m_slider->setSingleStep(2.0f * x < 2.0f ? 2 : toSliderPosition(2.0f * x));
    m_slider->setPageStep(20.0f * x < 20.0f ? 20 : toSliderPosition(20.0f * x));
    watchSlider(m_slider);
    connect(m_slider, &QSlider::valueChanged, this, &PercentPropertyEditor::sliderChanged);

    m_field = new QDoubleSpinBox;
    // The upper end comes from the hard maximum, so the field can show more than the slider
    // reaches.
    m_field->setRange(minimum * 100.0, m_property->hardMaxValue.toDouble() * 100.0);
    m_field->setSingleStep((m_field->maximum() - m_field->minimum()) / 100.0);
    m_field->setDecimals(2);
    m_field->setSuffix(QStringLiteral(" %"));
    fixFieldWidth(m_field);
    m_field->installEventFilter(this);
    connect(m_field, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &PercentPropertyEditor::spinBoxChanged);

    m_editorWidget = sliderFieldRow(m_slider, m_field);
    return m_editorWidget;
}

void PercentPropertyEditor::setValue(const QVariant &value)
{
    // During a field edit the receiver may answer valueChanged by setting the value again;
    // skipping that leaves the typed text alone.
    if (m_updatingFromField)
        return;
    const float v = value.toFloat();
    if (m_slider) {
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(toSliderPosition(v * 100000.0f));
    }
    if (m_field) {
        const QSignalBlocker blocker(m_field);
        m_field->setValue(v * 100.0f);
    }
}

QVariant PercentPropertyEditor::value() const
{
    // Reading the field keeps values above the slider's maximum, at the field's precision of two
    // decimals.
    if (m_field)
        return m_field->value() / 100.0;
    return m_slider ? float(m_slider->value()) / 100000.0f : 0.0f;
}

void PercentPropertyEditor::sliderChanged(int p)
{
    if (m_field) {
        const QSignalBlocker blocker(m_field);
        m_field->setValue(p / 1000.0);
    }
    emit valueChanged();
}

void PercentPropertyEditor::spinBoxChanged(double d)
{
    // Stays set across the emit, since that is when setValue() may be called back.
    m_updatingFromField = true;
    if (m_slider) {
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(toSliderPosition(d * 1000.0));
    }
    emit valueChanged();
    m_updatingFromField = false;
}

} // namespace PropertyUI
} // namespace Vostrek
