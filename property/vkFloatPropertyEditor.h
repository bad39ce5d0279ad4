#pragma once

#include "property/vkPropertyEditor.h"

class QSlider;

namespace Vostrek {
namespace PropertyUI {

class DoubleSpinBox;

// A number with a slider (linear or logarithmic) and a field. The field
// shows the value times the display scale; the field may go up to the
// hard maximum, the slider to the maximum.
class FloatPropertyEditor : public PropertyEditor
{
    Q_OBJECT
public:
    using PropertyEditor::PropertyEditor;
    static PropertyEditor *Factory(Property *property);
    QWidget *widget(PropertyEditorContext *context) override;
    void setValue(const QVariant &value) override;
    QVariant value() const override;

    void setSliderValue(double value);
    double sliderValue() const;
    QSlider *slider() const { return m_slider; }
    DoubleSpinBox *field() const { return m_field; }
    double displayScale() const { return m_displayScale; }

protected slots:
    void sliderChanged(int position);
    void spinBoxChanged(double value);

private:
    bool isLogarithmic() const;

    QSlider *m_slider = nullptr;
    DoubleSpinBox *m_field = nullptr;
    bool m_updatingFromField = false;
    double m_displayScale = 1.0;
};

} // namespace PropertyUI
} // namespace Vostrek
