/*
 * Edits a colour through a wheel, three sliders and three number fields, with m_currentColor as
 * the one stored value behind them. widget() builds the controls once, setValue() pushes a colour
 * into them, and value() reads only the stored colour, so it works before the controls exist.
 * Edits come back through colorChanged(), which stores and announces the colour but does not write
 * the fields; they follow at the next setValue(). spinBoxChanged() first turns the field numbers
 * into channels from 0 to 1.
 */
#include "property/vkColorPropertyEditor.h"

#include "property/vkDoubleSpinBox.h"

#include <vkColorControl.h>
#include <vkColorWheel.h>
#include <vkSlider.h>

#include <QGridLayout>
#include <QSignalBlocker>

namespace Vostrek {
namespace PropertyUI {

ColorPropertyEditor::ColorPropertyEditor(Property *property)
    : PropertyEditor(property)
{
}

PropertyEditor *ColorPropertyEditor::Factory(Property *property)
{
    return new ColorPropertyEditor(property);
}

QWidget *ColorPropertyEditor::widget(PropertyEditorContext *)
{
    if (m_editorWidget)
        return m_editorWidget;
    m_colorControl = new UI::ColorControl(this, this);
    auto *container = new QWidget;
    auto *grid = new QGridLayout(container);

    m_colorWheel = m_colorControl->createColorWheel();
    m_colorWheel->setFixedSize(160, 160);
    m_colorWheel->setDisplayMode(UI::ColorWheel::ShadedDiscWithRing);
    m_colorWheel->setInteractionMode(UI::ColorWheel::HueSaturationValue);
    connect(m_colorWheel, &UI::ColorWheel::startDragSignal, this, &PropertyEditor::startInteractiveChange);
    connect(m_colorWheel, &UI::ColorWheel::stopDragSignal, this, &PropertyEditor::endInteractiveChange);
    grid->addWidget(m_colorWheel, 0, 0, 1, 2, Qt::AlignHCenter | Qt::AlignVCenter);

    m_sliders[0] = m_colorControl->createRedSlider(Qt::Horizontal);
    m_sliders[1] = m_colorControl->createGreenSlider(Qt::Horizontal);
    m_sliders[2] = m_colorControl->createBlueSlider(Qt::Horizontal);
    for (int i = 0; i < 3; ++i) {
        m_sliders[i]->setMaximum(1.0);
        watchSlider(m_sliders[i]);
        auto *field = new DoubleSpinBox;
        // Limits, step and decimals are set before valueChanged is connected, so this setup cannot
        // reach spinBoxChanged() while later entries of m_fields are still null.
        if (m_integerInput) {
            field->setMaximum(255.0);
            field->setSingleStep(1.0);
            field->setDecimals(0);
        } else {
            field->setMaximum(1.0);
            field->setSingleStep(0.01);
            field->setDecimals(4);
        }
        fixFieldWidth(field);
        field->installEventFilter(this);
        connect(field, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &ColorPropertyEditor::spinBoxChanged);
        m_fields[i] = field;
        grid->addWidget(m_sliders[i], i + 1, 0);
        grid->addWidget(field, i + 1, 1);
    }
    m_editorWidget = container;
    return container;
}

void ColorPropertyEditor::showColorInControl()
{
    if (!m_colorControl)
        return;
    const QSignalBlocker blocker(m_colorControl);
    m_colorControl->setColorRGBA(float(m_currentColor.redF()), float(m_currentColor.greenF()),
                                 float(m_currentColor.blueF()), float(m_currentColor.alphaF()));
    // The ring takes the HSV value, which is the largest channel: red 0.2, green 0.5 and blue 0.1
    // give 0.5.
    if (m_colorWheel)
        m_colorWheel->setRingValue(float(m_currentColor.valueF()));
}

void ColorPropertyEditor::setValue(const QVariant &value)
{
    // A listener may answer valueChanged by calling setValue() again; during a field edit that
    // would rewrite the text being typed.
    if (m_updatingFromFields)
        return;
    m_currentColor = QColor_fromVariant(value);
    showColorInControl();
    const double f = m_integerInput ? 255.0 : 1.0;
    const double channels[3] = {m_currentColor.redF(), m_currentColor.greenF(), m_currentColor.blueF()};
    for (int i = 0; i < 3; ++i) {
        if (!m_fields[i])
            continue;
        // Without the blocker the first field would trigger spinBoxChanged(), which would read the
        // other two fields before they hold the new colour.
        const QSignalBlocker blocker(m_fields[i]);
        m_fields[i]->setValue(channels[i] * f);
    }
}

QVariant ColorPropertyEditor::value() const
{
    return m_currentColor;
}

void ColorPropertyEditor::colorChanged(float r, float g, float b, float a)
{
    m_currentColor = QColor::fromRgbF(r, g, b, a);
    emit valueChanged();
}

void ColorPropertyEditor::colorCheckPoint()
{
}

void ColorPropertyEditor::spinBoxChanged(double)
{
    m_updatingFromFields = true;
    const double f = m_integerInput ? 255.0 : 1.0;
    // All three fields are read, since the slot is not told which one changed. With integer input
    // 51 becomes 51 / 255 = 0.2.
    colorChanged(float(m_fields[0]->value() / f), float(m_fields[1]->value() / f), float(m_fields[2]->value() / f), 1.0f);
    showColorInControl();
    emit valueChanged();
    m_updatingFromFields = false;
}

// Changes the units of the fields, not the colour. The numbers are recomputed from m_currentColor
// rather than from the fields, so clamping by the new maximum loses nothing: red 0.2 shows as 51
// or as 0.2.
void ColorPropertyEditor::setInputColorAsInteger(bool on)
{
    m_integerInput = on;
    const double f = on ? 255.0 : 1.0;
    const double channels[3] = {m_currentColor.redF(), m_currentColor.greenF(), m_currentColor.blueF()};
    for (int i = 0; i < 3; ++i) {
        DoubleSpinBox *field = m_fields[i];
        if (!field)
            continue;
        const QSignalBlocker blocker(field);
        field->setMaximum(on ? 255.0 : 1.0);
        field->setSingleStep(on ? 1.0 : 0.01);
        field->setDecimals(on ? 0 : 4);
        field->setValue(channels[i] * f);
    }
}

} // namespace PropertyUI
} // namespace Vostrek
