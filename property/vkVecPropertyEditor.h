/*
 * Converts variants of several types to vectors and declares the editors for two, three and four
 * components. The base class owns the fields, the sliders and the single or multiple mode; the
 * derived classes only fix the component count and map their vector type onto componentValue() and
 * setComponentValue(). The same conversions read both the edited value and the limits that
 * widget() gives to the fields.
 */
#pragma once

#include "property/vkPropertyConverters.h"
#include "property/vkPropertyEditor.h"

#include <QColor>
#include <QVector2D>
#include <QVector3D>
#include <QVector4D>

class QSlider;

namespace Vostrek {
namespace UI {
class DisclosureButton;
}
namespace PropertyUI {

class DoubleSpinBox;

// A float fills both components. An invalid variant, or one Qt cannot convert, gives the zero
// vector rather than an error, so a caller cannot tell it from a real zero.
inline QVector2D QVector2D_fromVariant(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QString: return QVector2D_fromString(value.toString());
    case QMetaType::Float: return QVector2D(value.toFloat(), value.toFloat());
    case QMetaType::QVector2D: return value.value<QVector2D>();
    default: return value.canConvert<QVector2D>() ? value.value<QVector2D>() : QVector2D();
    }
}

inline QVector3D QVector3D_fromVariant(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QString: return QVector3D_fromString(value.toString());
    case QMetaType::Float: { const float v = value.toFloat(); return QVector3D(v, v, v); }
    // The missing component becomes 0, not a copy: (1, 2) gives (1, 2, 0), whereas a float 1 gives
    // (1, 1, 1).
    case QMetaType::QVector2D: return QVector3D(value.value<QVector2D>(), 0.0f);
    case QMetaType::QVector3D: return value.value<QVector3D>();
    default: return value.canConvert<QVector3D>() ? value.value<QVector3D>() : QVector3D();
    }
}

// Also reads the limits of the smaller editors. A two-component minimum is padded with zeros,
// which do no harm because widget() stops at the component count.
inline QVector4D QVector4D_fromVariant(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QString: return QVector4D_fromString(value.toString());
    case QMetaType::Float: { const float v = value.toFloat(); return QVector4D(v, v, v, v); }
    case QMetaType::QVector3D: return QVector4D(value.value<QVector3D>(), 0.0f);
    case QMetaType::QVector2D: return QVector4D(value.value<QVector2D>(), 0.0f, 0.0f);
    // Channels are scaled to the range 0 to 1, so opaque red, 255, 0, 0, gives (1, 0, 0, 1).
    case QMetaType::QColor: {
        const QColor c = value.value<QColor>();
        return QVector4D(float(c.redF()), float(c.greenF()), float(c.blueF()), float(c.alphaF()));
    }
    case QMetaType::QVector4D: return value.value<QVector4D>();
    default: return value.canConvert<QVector4D>() ? value.value<QVector4D>() : QVector4D();
    }
}

// Shared base of the 2-, 3- and 4-component editors: a field (and an
// optional slider) per component, and an optional check that switches
// between one value for all components (single) and each on its own.
class VecPropertyEditor : public PropertyEditor
{
    Q_OBJECT
public:
    VecPropertyEditor(Property *property, int components);
    QWidget *widget(PropertyEditorContext *context) override;

    float componentValue(int i) const;
    // Writes the field and the slider of one component without emitting valueChanged; does nothing
    // before widget() has made them. The index is not checked and has to be below 4.
    void setComponentValue(int i, float x);
    bool isMultiple() const;
    int componentCount() const { return m_components; }
    DoubleSpinBox *field(int i) const { return m_fields[i]; }
    QSlider *slider(int i) const { return m_sliders[i]; }
    UI::DisclosureButton *multipleCheck() const { return m_multipleCheck; }

protected slots:
    void setMultiple(bool multiple);
    void sliderChanged(int position);

private:
    // Must not exceed 4, the size of the arrays below.
    int m_components;
    // Null until widget() runs, and past the component count for good. The container widget owns
    // the fields and sliders as their Qt parent. Without the slider hint the slider entries stay
    // null as well.
    DoubleSpinBox *m_fields[4] = {};
    QSlider *m_sliders[4] = {};
    // Null when the property has no multiple check; the editor then counts as multiple.
    UI::DisclosureButton *m_multipleCheck = nullptr;
};

class Vec2PropertyEditor : public VecPropertyEditor
{
    Q_OBJECT
public:
    explicit Vec2PropertyEditor(Property *property) : VecPropertyEditor(property, 2) {}
    static PropertyEditor *Factory(Property *property);
    void setValue(const QVariant &value) override;
    QVariant value() const override;
};

class Vec3PropertyEditor : public VecPropertyEditor
{
    Q_OBJECT
public:
    explicit Vec3PropertyEditor(Property *property) : VecPropertyEditor(property, 3) {}
    static PropertyEditor *Factory(Property *property);
    void setValue(const QVariant &value) override;
    QVariant value() const override;
};

// Accepts a colour through QVector4D_fromVariant, but value() hands back a QVector4D, not a
// QColor.
class Vec4PropertyEditor : public VecPropertyEditor
{
    Q_OBJECT
public:
    explicit Vec4PropertyEditor(Property *property) : VecPropertyEditor(property, 4) {}
    static PropertyEditor *Factory(Property *property);
    void setValue(const QVariant &value) override;
    QVariant value() const override;
};

} // namespace PropertyUI
} // namespace Vostrek
