#pragma once

#include "property/vkPropertyEditor.h"

class QSlider;
class QSpinBox;

namespace Vostrek {
namespace PropertyUI {

// A whole number with a slider (up to the maximum) and a field (up to the
// hard maximum).
class IntegerPropertyEditor : public PropertyEditor
{
    Q_OBJECT
public:
    using PropertyEditor::PropertyEditor;
    static PropertyEditor *Factory(Property *property);
    QWidget *widget(PropertyEditorContext *context) override;
    void setValue(const QVariant &value) override;
    QVariant value() const override;
    void propertyChanged() override;

    QSlider *slider() const { return m_slider; }
    QSpinBox *field() const { return m_field; }

protected slots:
    void sliderChanged(int value);
    void spinBoxChanged(int value);

private:
    void applyRanges();

    QSlider *m_slider = nullptr;
    QSpinBox *m_field = nullptr;
};

} // namespace PropertyUI
} // namespace Vostrek
