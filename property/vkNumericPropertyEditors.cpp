/*
 * Implements slider-and-field editors for floating-point numbers, whole numbers and percentages,
 * plus the spin box that formats the first of these. In each editor, widget() reads the property's
 * limits and builds the controls, and the slots copy a change from one control to the other with
 * signals blocked before emitting valueChanged once. Sliders hold integers, so fractional values
 * are multiplied up to positions and divided on the way back. The float and percent editors also
 * raise m_updatingFromField during a field edit, so that a setValue() call made in response does
 * not overwrite the typing.
 */
#include "property/vkNumericPropertyEditors.h"

#include "property/vkProperty.h"

#include <vkLogSlider.h>

#include <QHBoxLayout>
#include <QLocale>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

namespace Vostrek {
namespace PropertyUI {

namespace {
// Slider positions come from doubles that may be huge or not numbers.
int truncToInt(double v)
{
    // NaN and the infinities have no integer form, and std::clamp would pass a NaN through.
    if (!std::isfinite(v))
        return 0;
    // Clamping comes before the cast because converting an out-of-range double to int is
    // undefined. The fraction is dropped toward zero: 2.7 gives 2 and -2.7 gives -2.
    return int(std::trunc(std::clamp(v, -2147483647.0, 2147483647.0)));
}

void fixFieldSize(QWidget *field)
{
    field->setFixedSize(70, field->sizeHint().height());
}
} // namespace

QString DoubleSpinBox::textFromValue(double value) const
{
    const QLocale loc = locale();
    QString text = loc.toString(value, 'f', decimals());
    // The separators are taken out so that the number stays plain to edit: with comma grouping,
    // "1,234.5000" becomes "1234.5000" here and "1234.5" below.
    if (std::fabs(value) >= 1000.0)
        text.remove(loc.groupSeparator());
    // Zeros are stripped only when there is a decimal point; with 0 decimals, "100" must keep its
    // zeros. With 4 decimals, 3 goes from "3.0000" to "3." and then to "3".
    if (text.contains(loc.decimalPoint())) {
        while (text.endsWith(loc.zeroDigit()))
            text.chop(1);
        if (text.endsWith(loc.decimalPoint()))
            text.chop(1);
    }
    return text;
}

QValidator::State DoubleSpinBox::validate(QString &text, int &pos) const
{
    const int point = text.indexOf(locale().decimalPoint());
    // Cuts surplus digits only when the cursor is at the end of the text. With 2 decimals, "1.234"
    // becomes "1.23" and pos moves from 5 to 4, since a cursor past the end of the text would be
    // invalid.
    if (pos == text.size() && point >= 0) {
        text.truncate(point + 1 + decimals());
        pos = std::min(pos, int(text.size()));
    }
    return QDoubleSpinBox::validate(text, pos);
}

PropertyEditor *FloatPropertyEditor::Factory(Property *property)
{
    return new FloatPropertyEditor(property);
}

bool FloatPropertyEditor::isLogarithmic() const
{
    // The kind of slider is chosen once in widget(), so the object's own type is the record of
    // that choice. It is false while no slider exists.
    return qobject_cast<UI::LogSlider *>(m_slider) != nullptr;
}

QWidget *FloatPropertyEditor::widget(PropertyEditorContext *)
{
    if (m_editorWidget)
        return m_editorWidget;
    // The scale is settled first because the slider range, the steps and the field range below are
    // all computed from it.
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
        // A logarithm needs a positive start, so a minimum near or below 0 is replaced by a
        // thousandth of the scale. A range of 0 to 100 at scale 1 then starts at 0.001.
        if (lo < 0.00001)
            lo = m_displayScale * 0.001;
        // Without a positive span there are no decades to spread over.
        if (!(hi > 0.0) || !(lo > 0.0) || lo >= hi)
            logarithmic = false;
    }
    if (logarithmic) {
        auto *logSlider = new UI::LogSlider(Qt::Horizontal);
        // The ends are passed as powers of ten. For 0.001 to 100, a is -3 and b is 2, so n is 5
        // and the steps are 10 and 100.
        const int a = int(std::trunc(std::log10(lo)));
        const int b = int(std::trunc(std::log10(hi)));
        logSlider->setRealRange(a, b, 1000);
        const int n = b - a;
        logSlider->setSingleStep(truncToInt(2.0 * n));
        logSlider->setPageStep(truncToInt(20.0 * n));
        m_slider = logSlider;
    } else {
        m_slider = new QSlider(Qt::Horizontal);
        // A linear position is the displayed value times 1000. With a range of 0 to 1 and a scale
        // of 100, the slider runs from 0 to 100000, and a value of 0.5 sits at 50000.
        m_slider->setMinimum(truncToInt(m_displayScale * 1000.0 * minimum));
        m_slider->setMaximum(truncToInt(m_displayScale * 1000.0 * maximum));
        const double r = (maximum - minimum) * m_displayScale;
        // The steps grow with the displayed span: a span of 100 gives 200 and 2000. The lower
        // bounds of 2 and 20 keep narrow ranges from getting a step of 0.
        m_slider->setSingleStep(2.0 * r < 2.0 ? 2 : truncToInt(2.0 * r));
        m_slider->setPageStep(20.0 * r < 20.0 ? 20 : truncToInt(20.0 * r));
    }
    m_slider->installEventFilter(this);
    // Connected after the range is set, so the slider's move into that range does not reach
    // sliderChanged().
    connect(m_slider, &QSlider::valueChanged, this, &FloatPropertyEditor::sliderChanged);
    // Press and release mark the start and end of a drag for the base class.
    connect(m_slider, &QSlider::sliderPressed, this, &PropertyEditor::startInteractiveChange);
    connect(m_slider, &QSlider::sliderReleased, this, &PropertyEditor::endInteractiveChange);

    m_field = new DoubleSpinBox;
    // The field works in displayed units and may pass the slider's end, up to the hard maximum.
    m_field->setRange(m_displayScale * minimum, m_displayScale * hardMaximum);
    const QVariant decimals = m_property->hint(kPropertyHintFloatDecimals);
    m_field->setDecimals(decimals.isNull() ? 4 : decimals.toInt());
    m_field->setSingleStep((m_field->maximum() - m_field->minimum()) / 100.0);
    const QVariant suffix = m_property->hint(kPropertyHintSuffix);
    if (!suffix.isNull())
        m_field->setSuffix(suffix.toString());
    fixFieldSize(m_field);
    m_field->installEventFilter(this);
    connect(m_field, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &FloatPropertyEditor::spinBoxChanged);

    auto *container = new QWidget;
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_slider, 0);
    layout->addWidget(m_field, 0);
    m_editorWidget = container;
    return container;
}

void FloatPropertyEditor::setSliderValue(double value)
{
    if (!m_slider)
        return;
    // Takes the property's own value, not the displayed one, and moves the slider without
    // triggering sliderChanged().
    const QSignalBlocker blocker(m_slider);
    if (auto *logSlider = qobject_cast<UI::LogSlider *>(m_slider))
        logSlider->setRealValue(value * m_displayScale);
    else
        m_slider->setValue(truncToInt(value * m_displayScale * 1000.0));
}

double FloatPropertyEditor::sliderValue() const
{
    if (!m_slider)
        return 0.0;
    if (auto *logSlider = qobject_cast<UI::LogSlider *>(m_slider))
        return logSlider->realValue() / m_displayScale;
    // Undoes the scaling of setSliderValue(): position 50000 at scale 100 gives 0.5.
    return m_slider->value() / (m_displayScale * 1000.0);
}

void FloatPropertyEditor::setValue(const QVariant &value)
{
    // spinBoxChanged() is still running, so this value is an echo of the user's own input. Writing
    // it back could reformat the text while it is being typed.
    if (m_updatingFromField)
        return;
    const double v = value.toDouble();
    setSliderValue(v);
    // A focused field may hold a half-typed number, so only the slider follows the new value then.
    if (m_field && !m_field->hasFocus()) {
        const QSignalBlocker blocker(m_field);
        m_field->setValue(v * m_displayScale);
    }
}

QVariant FloatPropertyEditor::value() const
{
    // The field wins because it can exceed the slider's maximum. It holds the displayed number, so
    // 50 at scale 100 is returned as 0.5.
    if (m_field)
        return m_field->value() / m_displayScale;
    return sliderValue();
}

void FloatPropertyEditor::sliderChanged(int)
{
    if (m_field) {
        const QSignalBlocker blocker(m_field);
        // The position argument is ignored: sliderValue() knows how to read both kinds of slider.
        // The field rounds the result to its decimals, and value() then returns that rounded
        // number.
        m_field->setValue(m_displayScale * sliderValue());
    }
    emit valueChanged();
}

void FloatPropertyEditor::spinBoxChanged(double d)
{
    // Must be set before valueChanged is emitted and cleared after it; left set, it would make
    // setValue() ignore later updates.
    m_updatingFromField = true;
    if (m_slider) {
        const QSignalBlocker blocker(m_slider);
        // d is already in displayed units, so it is not multiplied by the scale as in
        // setSliderValue(). A typed 50 puts a linear slider at 50000.
        if (auto *logSlider = qobject_cast<UI::LogSlider *>(m_slider))
            logSlider->setRealValue(d);
        else
            m_slider->setValue(truncToInt(d * 1000.0));
    }
    emit valueChanged();
    m_updatingFromField = false;
}

PropertyEditor *IntegerPropertyEditor::Factory(Property *property)
{
    return new IntegerPropertyEditor(property);
}

QWidget *IntegerPropertyEditor::widget(PropertyEditorContext *)
{
    if (m_editorWidget)
        return m_editorWidget;
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->installEventFilter(this);
    connect(m_slider, &QSlider::valueChanged, this, &IntegerPropertyEditor::sliderChanged);
    connect(m_slider, &QSlider::sliderPressed, this, &PropertyEditor::startInteractiveChange);
    connect(m_slider, &QSlider::sliderReleased, this, &PropertyEditor::endInteractiveChange);
    m_field = new QSpinBox;
    m_field->installEventFilter(this);
    connect(m_field, qOverload<int>(&QSpinBox::valueChanged), this, &IntegerPropertyEditor::spinBoxChanged);
    {
        // The slots are connected by now, and a range that excludes the current number moves it.
        // The blockers keep that from being reported as an edit.
        const QSignalBlocker bs(m_slider);
        const QSignalBlocker bf(m_field);
        applyRanges();
    }
    auto *container = new QWidget;
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_slider);
    layout->addWidget(m_field);
    m_editorWidget = container;
    return container;
}

void IntegerPropertyEditor::applyRanges()
{
    const QVariant enabledHint = m_property->hint(kPropertyHintEnabled);
    // Without the hint the editor is enabled; a hint must be present and false to disable it.
    const bool enabled = enabledHint.isNull() || enabledHint.toBool();
    const int minimum = m_property->minValue.toInt();
    if (m_slider) {
        m_slider->setRange(minimum, m_property->maxValue.toInt());
        m_slider->setEnabled(enabled);
    }
    if (m_field) {
        m_field->setRange(minimum, m_property->hardMaxValue.toInt());
        // A range under 100 would give a step of 0 and dead arrow keys.
        m_field->setSingleStep(std::max(1, (m_field->maximum() - m_field->minimum()) / 100));
        m_field->setEnabled(enabled);
    }
}

void IntegerPropertyEditor::propertyChanged()
{
    // Limits and the enabled hint are read again from the property; the controls themselves are
    // kept.
    applyRanges();
}

void IntegerPropertyEditor::setValue(const QVariant &value)
{
    const int v = value.toInt();
    if (m_slider) {
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(v);
    }
    if (m_field) {
        const QSignalBlocker blocker(m_field);
        m_field->setValue(v);
    }
}

QVariant IntegerPropertyEditor::value() const
{
    // The field can hold numbers between the maximum and the hard maximum, where the slider is
    // stuck at its end.
    if (m_field)
        return m_field->value();
    return m_slider ? m_slider->value() : 0;
}

void IntegerPropertyEditor::sliderChanged(int v)
{
    if (m_field) {
        const QSignalBlocker blocker(m_field);
        m_field->setValue(v);
    }
    emit valueChanged();
}

void IntegerPropertyEditor::spinBoxChanged(int v)
{
    if (m_slider) {
        // The slider clamps to its own range. The blocker stops that clamped number from coming
        // back through sliderChanged() and replacing what was typed.
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(v);
    }
    emit valueChanged();
}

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
    // Positions are thousandths of a percent: a fraction of 0.25 is 25000, and a range of 0 to 1
    // spans 0 to 100000.
    m_slider->setRange(truncToInt(minimum * 100000.0f), truncToInt(maximum * 100000.0f));
    const float x = (maximum - minimum) * 100.0f;
    // For the range 0 to 1, x is 100 and the steps are 200 and 2000, or 0.2 % and 2 %. A narrow
    // range falls back to 2 and 20.
    m_slider->setSingleStep(2.0f * x < 2.0f ? 2 : truncToInt(2.0f * x));
    m_slider->setPageStep(20.0f * x < 20.0f ? 20 : truncToInt(20.0f * x));
    m_slider->installEventFilter(this);
    connect(m_slider, &QSlider::valueChanged, this, &PercentPropertyEditor::sliderChanged);
    connect(m_slider, &QSlider::sliderPressed, this, &PropertyEditor::startInteractiveChange);
    connect(m_slider, &QSlider::sliderReleased, this, &PropertyEditor::endInteractiveChange);

    m_field = new QDoubleSpinBox;
    // The field counts in percent, so a hard maximum of 2 lets it go to 200.
    m_field->setRange(minimum * 100.0, m_property->hardMaxValue.toDouble() * 100.0);
    m_field->setSingleStep((m_field->maximum() - m_field->minimum()) / 100.0);
    m_field->setDecimals(2);
    m_field->setSuffix(QStringLiteral(" %"));
    fixFieldSize(m_field);
    m_field->installEventFilter(this);
    connect(m_field, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &PercentPropertyEditor::spinBoxChanged);

    auto *container = new QWidget;
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_slider);
    layout->addWidget(m_field);
    m_editorWidget = container;
    return container;
}

void PercentPropertyEditor::setValue(const QVariant &value)
{
    // Ignores a value sent back while spinBoxChanged() is emitting, so the field is not rewritten
    // during typing.
    if (m_updatingFromField)
        return;
    const float v = value.toFloat();
    if (m_slider) {
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(truncToInt(v * 100000.0f));
    }
    if (m_field) {
        const QSignalBlocker blocker(m_field);
        m_field->setValue(v * 100.0f);
    }
}

QVariant PercentPropertyEditor::value() const
{
    if (m_field)
        return m_field->value() / 100.0;
    return m_slider ? float(m_slider->value()) / 100000.0f : 0.0f;
}

void PercentPropertyEditor::sliderChanged(int p)
{
    if (m_field) {
        const QSignalBlocker blocker(m_field);
        // From thousandths of a percent to percent: 25000 shows as 25.
        m_field->setValue(p / 1000.0);
    }
    emit valueChanged();
}

void PercentPropertyEditor::spinBoxChanged(double d)
{
    m_updatingFromField = true;
    if (m_slider) {
        const QSignalBlocker blocker(m_slider);
        // The inverse of sliderChanged(): 25 percent becomes position 25000.
        m_slider->setValue(truncToInt(d * 1000.0));
    }
    emit valueChanged();
    m_updatingFromField = false;
}

} // namespace PropertyUI
} // namespace Vostrek
