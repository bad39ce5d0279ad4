/*
 * Builds one numeric field per vector component, with an optional slider beside it, and turns the
 * fields into a vector and back. widget() has to run first: until then no field exists, so a value
 * that is set is dropped and one that is read is zero. A field edit emits valueChanged directly,
 * while a slider move goes through sliderChanged into the fields first. Values written by code
 * pass with signals blocked, so loading a property does not count as an edit. In single mode
 * component 0 stands for all the others.
 */
#include "property/vkVecPropertyEditor.h"

#include "property/vkDoubleSpinBox.h"
#include "property/vkProperty.h"

#include <vkDisclosureButton.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>

namespace Vostrek {
namespace PropertyUI {

VecPropertyEditor::VecPropertyEditor(Property *property, int components)
    : PropertyEditor(property)
    , m_components(components)
{
}

QWidget *VecPropertyEditor::widget(PropertyEditorContext *)
{
    if (m_editorWidget)
        return m_editorWidget;
    const bool sliders = m_property->hint(kPropertyHintShowSliders).toBool();
    const bool check = m_property->hint(kPropertyHintShowMultipleCheck).toBool();
    const QVector4D lo = QVector4D_fromVariant(m_property->minValue);
    const QVector4D hi = QVector4D_fromVariant(m_property->maxValue);
    const QVector4D hard = QVector4D_fromVariant(m_property->hardMaxValue);

    auto *container = new QWidget;
    QGridLayout *grid = nullptr;
    QHBoxLayout *row = nullptr;
    if (sliders)
        grid = new QGridLayout(container);
    else
        row = new QHBoxLayout(container);
    container->layout()->setContentsMargins(0, 0, 0, 0);

    for (int i = 0; i < m_components; ++i) {
        if (sliders) {
            auto *slider = new QSlider(Qt::Horizontal);
            // Sliders hold whole positions, so they work in thousandths: a range of -1 to 1
            // becomes -1000 to 1000 and is divided by 1000 when read back.
            slider->setRange(toSliderPosition(lo[i] * 1000.0f), toSliderPosition(hi[i] * 1000.0f));
            grid->addWidget(slider, i, check ? 1 : 0);
            connect(slider, &QSlider::valueChanged, this, &VecPropertyEditor::sliderChanged);
            watchSlider(slider);
            m_sliders[i] = slider;
        }
        auto *field = new DoubleSpinBox;
        // The field runs up to the hard maximum, past the end of the slider. With a minimum of 0,
        // a maximum of 1 and a hard maximum of 10, the field takes 10, the slider stops at 1 and
        // the step is 0.01.
        field->setRange(lo[i], hard[i]);
        field->setSingleStep((hi[i] - lo[i]) / 100.0);
        field->setDecimals(4);
        field->installEventFilter(this);
        if (sliders) {
            fixFieldWidth(field);
            grid->addWidget(field, i, check ? 2 : 1);
        } else {
            row->addWidget(field, 0);
        }
        connect(field, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &PropertyEditor::valueChanged);
        m_fields[i] = field;
    }
    if (check) {
        m_multipleCheck = new UI::DisclosureButton(nullptr, true);
        m_multipleCheck->setCheckable(true);
        m_multipleCheck->setChecked(false);
        m_multipleCheck->setProperty("group", QStringLiteral("round"));
        m_multipleCheck->setToolTip(tr("Edit each component on its own"));
        if (grid)
            grid->addWidget(m_multipleCheck, 0, 0);
        else
            row->addWidget(m_multipleCheck);
        connect(m_multipleCheck, &QAbstractButton::toggled, this, &VecPropertyEditor::setMultiple);
    }
    m_editorWidget = container;
    // Needs all fields in place, since it may hide those after the first. With a check the editor
    // starts in single mode; without one every component is shown.
    setMultiple(!check);
    return container;
}

// Going single copies component 0 over the rest, so (1, 2, 3) becomes (1, 1, 1). Going multiple
// shows the others again and leaves their values alone.
void VecPropertyEditor::setMultiple(bool multiple)
{
    if (m_components >= 2) {
        const float first = m_fields[0] ? float(m_fields[0]->value())
                                        : (m_sliders[0] ? m_sliders[0]->value() / 1000.0f : 0.0f);
        for (int i = 1; i < m_components; ++i) {
            if (m_sliders[i])
                m_sliders[i]->setVisible(multiple);
            if (m_fields[i])
                m_fields[i]->setVisible(multiple);
            if (!multiple)
                setComponentValue(i, first);
        }
    }
    if (m_multipleCheck && m_multipleCheck->isChecked() != multiple) {
        // toggled is connected to this method, which would otherwise run a second time.
        const QSignalBlocker blocker(m_multipleCheck);
        m_multipleCheck->setChecked(multiple);
    }
}

bool VecPropertyEditor::isMultiple() const
{
    return m_multipleCheck ? m_multipleCheck->isChecked() : true;
}

float VecPropertyEditor::componentValue(int i) const
{
    // In single mode an edit of field 0 does not reach the hidden fields, so each index is sent to
    // 0: a 0.5 there reads as (0.5, 0.5, 0.5).
    if (m_multipleCheck && !m_multipleCheck->isChecked())
        i = 0;
    if (m_fields[i])
        return float(m_fields[i]->value());
    if (m_sliders[i])
        return m_sliders[i]->value() / 1000.0f;
    return 0.0f;
}

void VecPropertyEditor::setComponentValue(int i, float x)
{
    if (m_fields[i]) {
        const QSignalBlocker blocker(m_fields[i]);
        m_fields[i]->setValue(x);
    }
    if (m_sliders[i]) {
        // Unblocked, sliderChanged would write the coarser position back, turning 0.1234 in the
        // field into 0.123, and would emit valueChanged.
        const QSignalBlocker blocker(m_sliders[i]);
        m_sliders[i]->setValue(toSliderPosition(x * 1000.0f));
    }
}

void VecPropertyEditor::sliderChanged(int)
{
    for (int i = 0; i < m_components; ++i) {
        if (m_fields[i] && m_sliders[i]) {
            // Without this each changed field would emit valueChanged itself, while later
            // components still held their old values.
            const QSignalBlocker blocker(m_fields[i]);
            m_fields[i]->setValue(m_sliders[i]->value() / 1000.0);
        }
    }
    emit valueChanged();
}

PropertyEditor *Vec2PropertyEditor::Factory(Property *property)
{
    return new Vec2PropertyEditor(property);
}

void Vec2PropertyEditor::setValue(const QVariant &value)
{
    const QVector2D v = QVector2D_fromVariant(value);
    // One field cannot show unequal components, so the mode changes before they are written. Equal
    // ones leave the mode as it is: (2, 2) does not bring a multiple editor back to single.
    if (!(v.x() == v.y()))
        setMultiple(true);
    setComponentValue(0, v.x());
    setComponentValue(1, v.y());
}

QVariant Vec2PropertyEditor::value() const
{
    return QVector2D(componentValue(0), componentValue(1));
}

PropertyEditor *Vec3PropertyEditor::Factory(Property *property)
{
    return new Vec3PropertyEditor(property);
}

void Vec3PropertyEditor::setValue(const QVariant &value)
{
    const QVector3D v = QVector3D_fromVariant(value);
    // Written as a negated equality so that a NaN component, equal to nothing, also switches to
    // multiple.
    if (!(v.x() == v.y() && v.y() == v.z()))
        setMultiple(true);
    for (int i = 0; i < 3; ++i)
        setComponentValue(i, v[i]);
}

QVariant Vec3PropertyEditor::value() const
{
    return QVector3D(componentValue(0), componentValue(1), componentValue(2));
}

PropertyEditor *Vec4PropertyEditor::Factory(Property *property)
{
    return new Vec4PropertyEditor(property);
}

void Vec4PropertyEditor::setValue(const QVariant &value)
{
    const QVector4D v = QVector4D_fromVariant(value);
    if (!(v.x() == v.y() && v.y() == v.z() && v.z() == v.w()))
        setMultiple(true);
    for (int i = 0; i < 4; ++i)
        setComponentValue(i, v[i]);
}

QVariant Vec4PropertyEditor::value() const
{
    return QVector4D(componentValue(0), componentValue(1), componentValue(2), componentValue(3));
}

} // namespace PropertyUI
} // namespace Vostrek
