/*
 * Turns the variant forms of a colour into a QColor and declares the editor that shows and edits
 * one. The conversion tests the exact stored type first and tries a general conversion last. The
 * editor is also the client of its colour control, so edits arrive through colorChanged(), while
 * setValue() brings in outside values by way of the conversion.
 */
#pragma once

#include "property/vkPropertyConverters.h"
#include "property/vkPropertyEditor.h"

#include <vkIColorControlClient.h>

#include <QColor>
#include <QVector2D>
#include <QVector3D>
#include <QVector4D>

namespace Vostrek {
namespace UI {
class ColorControl;
class ColorWheel;
class Slider;
} // namespace UI
namespace PropertyUI {

class DoubleSpinBox;

// The value forms a colour property accepts. A 3- or 2-vector gives alpha 0.
inline QColor QColor_fromVariant(const QVariant &value)
{
    const int type = value.userType();
    if (type == QMetaType::QString)
        return QColor_fromString(value.toString());
    // A single float fills all four channels, alpha too: 0.5 gives a mid grey at half opacity.
    if (type == QMetaType::Float) {
        const float v = value.toFloat();
        return QColor::fromRgbF(v, v, v, v);
    }
    if (type == QMetaType::QVector4D) {
        const QVector4D v = value.value<QVector4D>();
        return QColor::fromRgbF(v.x(), v.y(), v.z(), v.w());
    }
    if (type == QMetaType::QVector3D) {
        const QVector3D v = value.value<QVector3D>();
        return QColor::fromRgbF(v.x(), v.y(), v.z(), 0.0);
    }
    if (type == QMetaType::QVector2D) {
        const QVector2D v = value.value<QVector2D>();
        return QColor::fromRgbF(v.x(), v.y(), 0.0, 0.0);
    }
    if (type == QMetaType::QColor)
        return value.value<QColor>();
    if (value.canConvert<QColor>())
        return value.value<QColor>();
    // Nothing matched: the result is an invalid QColor, whose red, green and blue read as 0.
    return QColor();
}

// A colour wheel, red, green and blue sliders and three fields, kept in
// step; the value is a QColor. The application derives its sRGB editor
// from this class.
class ColorPropertyEditor : public PropertyEditor, public UI::IColorControlClient
{
    Q_OBJECT
public:
    explicit ColorPropertyEditor(Property *property);
    static PropertyEditor *Factory(Property *property);

    void setValue(const QVariant &value) override;
    QVariant value() const override;
    QWidget *widget(PropertyEditorContext *context) override;
    virtual void colorChanged(float r, float g, float b, float a) override;
    virtual void colorCheckPoint() override;

    // May be called before or after widget(): the flag is kept for fields built later, and
    // existing fields are converted at once.
    void setInputColorAsInteger(bool on);

    UI::ColorWheel *colorWheel() const { return m_colorWheel; }
    // Channels are 0 red, 1 green and 2 blue. The index is not checked, and the pointer is null
    // until widget() has run.
    UI::Slider *channelSlider(int channel) const { return m_sliders[channel]; }
    DoubleSpinBox *channelField(int channel) const { return m_fields[channel]; }

protected slots:
    void spinBoxChanged(double value);

private:
    void showColorInControl();

    UI::ColorControl *m_colorControl = nullptr;
    UI::ColorWheel *m_colorWheel = nullptr;
    UI::Slider *m_sliders[3] = {nullptr, nullptr, nullptr};
    DoubleSpinBox *m_fields[3] = {nullptr, nullptr, nullptr};
    QColor m_currentColor;
    // True while spinBoxChanged() runs; setValue() then returns without touching anything.
    bool m_updatingFromFields = false;
    bool m_integerInput = false;
};

} // namespace PropertyUI
} // namespace Vostrek
