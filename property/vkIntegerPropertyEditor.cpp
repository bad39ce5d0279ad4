/*
 * Edits a whole number through a slider and a spin box that mirror each other. widget() builds
 * both and applies the property's limits; propertyChanged() applies them again later. A user's
 * change in one control is copied silently to the other and then reported once through
 * valueChanged, while setValue() updates both without reporting.
 */
#include "property/vkIntegerPropertyEditor.h"

#include "property/vkProperty.h"

#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

namespace Vostrek {
namespace PropertyUI {

PropertyEditor *IntegerPropertyEditor::Factory(Property *property)
{
    return new IntegerPropertyEditor(property);
}

QWidget *IntegerPropertyEditor::widget(PropertyEditorContext *)
{
    if (m_editorWidget)
        return m_editorWidget;
    m_slider = new QSlider(Qt::Horizontal);
    watchSlider(m_slider);
    connect(m_slider, &QSlider::valueChanged, this, &IntegerPropertyEditor::sliderChanged);
    m_field = new QSpinBox;
    m_field->installEventFilter(this);
    connect(m_field, qOverload<int>(&QSpinBox::valueChanged), this, &IntegerPropertyEditor::spinBoxChanged);
    {
        // The signals are already connected, and setRange() may move the value: a minimum of 5
        // pushes the initial 0 to 5. Blocking keeps that from being reported as a user's edit.
        const QSignalBlocker bs(m_slider);
        const QSignalBlocker bf(m_field);
        applyRanges();
    }
    m_editorWidget = sliderFieldRow(m_slider, m_field);
    return m_editorWidget;
}

void IntegerPropertyEditor::applyRanges()
{
    const bool enabled = isEnabledByHint();
    const int minimum = m_property->minValue.toInt();
    if (m_slider) {
        m_slider->setRange(minimum, m_property->maxValue.toInt());
        m_slider->setEnabled(enabled);
    }
    if (m_field) {
        // The field ends at the hard maximum, so it can hold numbers the slider cannot reach.
        m_field->setRange(minimum, m_property->hardMaxValue.toInt());
        // A range under 100 would give a step of 0 and dead arrow keys.
        m_field->setSingleStep(std::max(1, (m_field->maximum() - m_field->minimum()) / 100));
        m_field->setEnabled(enabled);
    }
}

void IntegerPropertyEditor::propertyChanged()
{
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
    // The field is asked first because the slider stops at the soft maximum. With a maximum of 100
    // and a hard maximum of 1000, typing 500 leaves the slider at 100 and this returns 500.
    if (m_field)
        return m_field->value();
    return m_slider ? m_slider->value() : 0;
}

void IntegerPropertyEditor::sliderChanged(int v)
{
    if (m_field) {
        // Blocked so that the field does not call spinBoxChanged() and emit valueChanged a second
        // time.
        const QSignalBlocker blocker(m_field);
        m_field->setValue(v);
    }
    emit valueChanged();
}

void IntegerPropertyEditor::spinBoxChanged(int v)
{
    if (m_slider) {
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(v);
    }
    emit valueChanged();
}

} // namespace PropertyUI
} // namespace Vostrek
