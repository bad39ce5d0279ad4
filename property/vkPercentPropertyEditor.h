/*
 * Declares the percentage editor; the value going in and out is a fraction, while the field shows
 * it multiplied by 100.
 */
#pragma once

#include "property/vkPropertyEditor.h"

class QDoubleSpinBox;
class QSlider;

namespace Vostrek {
namespace PropertyUI {

// A fraction shown as a percentage.
class PercentPropertyEditor : public PropertyEditor
{
    Q_OBJECT
public:
    using PropertyEditor::PropertyEditor;
    static PropertyEditor *Factory(Property *property);
    QWidget *widget(PropertyEditorContext *context) override;
    void setValue(const QVariant &value) override;
    QVariant value() const override;

    QSlider *slider() const { return m_slider; }
    QDoubleSpinBox *field() const { return m_field; }

protected slots:
    // The position is in thousandths of a percent, whereas spinBoxChanged() receives percent.
    void sliderChanged(int position);
    void spinBoxChanged(double value);

private:
    QSlider *m_slider = nullptr;
    QDoubleSpinBox *m_field = nullptr;
    // True while spinBoxChanged() runs; setValue() returns at once during that time.
    bool m_updatingFromField = false;
};

} // namespace PropertyUI
} // namespace Vostrek
