#pragma once

#include "property/vkPropertyEditor.h"

#include <QDoubleSpinBox>

class QSlider;
class QSpinBox;

namespace Vostrek {
namespace PropertyUI {

// A number field that drops trailing zeros (2.5, not 2.5000), shows no
// group separators and ignores digits typed beyond its decimals.
class DoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT
public:
    using QDoubleSpinBox::QDoubleSpinBox;
    QValidator::State validate(QString &text, int &pos) const override;
    QString textFromValue(double value) const override;
};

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
    void sliderChanged(int position);
    void spinBoxChanged(double value);

private:
    QSlider *m_slider = nullptr;
    QDoubleSpinBox *m_field = nullptr;
    bool m_updatingFromField = false;
};

} // namespace PropertyUI
} // namespace Vostrek
