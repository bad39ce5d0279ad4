#pragma once

#include "property/vkPropertyEditor.h"

#include <QStringList>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

namespace Vostrek {
namespace UI {
class FilenameField;
}
namespace PropertyUI {

class BooleanPropertyEditor : public PropertyEditor
{
    Q_OBJECT
public:
    using PropertyEditor::PropertyEditor;
    static PropertyEditor *Factory(Property *property);
    QWidget *widget(PropertyEditorContext *context) override;
    void setValue(const QVariant &value) override;
    QVariant value() const override;
    void propertyChanged() override;

private:
    QCheckBox *m_checkBox = nullptr;
};

// One of several choices, in a combo box or a row of radio buttons. With
// the "values" hint the value is the chosen entry of it, else the index.
class EnumerationPropertyEditor : public PropertyEditor
{
    Q_OBJECT
public:
    using PropertyEditor::PropertyEditor;
    static PropertyEditor *Factory(Property *property);
    QWidget *widget(PropertyEditorContext *context) override;
    void setValue(const QVariant &value) override;
    QVariant value() const override;

    QComboBox *comboBox() const { return m_comboBox; }
    QButtonGroup *buttonGroup() const { return m_buttonGroup; }

private:
    QComboBox *m_comboBox = nullptr;
    QButtonGroup *m_buttonGroup = nullptr;
};

// A push button; a click reaches the delegate as a change with no value.
class ActionPropertyEditor : public PropertyEditor
{
    Q_OBJECT
public:
    using PropertyEditor::PropertyEditor;
    static PropertyEditor *Factory(Property *property);
    QWidget *widget(PropertyEditorContext *context) override;
    void setValue(const QVariant &) override {}
    QVariant value() const override { return QVariant(); }

private:
    QPushButton *m_button = nullptr;
};

// A folder, typed or chosen in a dialog.
class FilenamePropertyEditor : public PropertyEditor
{
    Q_OBJECT
public:
    using PropertyEditor::PropertyEditor;
    static PropertyEditor *Factory(Property *property);
    QWidget *widget(PropertyEditorContext *context) override;
    void setValue(const QVariant &value) override;
    QVariant value() const override;

    UI::FilenameField *field() const { return m_field; }

private:
    UI::FilenameField *m_field = nullptr;
};

// A picture in a label.
class ImagePropertyEditor : public PropertyEditor
{
    Q_OBJECT
public:
    using PropertyEditor::PropertyEditor;
    static PropertyEditor *Factory(Property *property);
    QWidget *widget(PropertyEditorContext *context) override;
    void setValue(const QVariant &value) override;
    QVariant value() const override;

private:
    QLabel *m_label = nullptr;
};

// An image file format and, for JPEG, its quality.
class ImageFormatEditor : public PropertyEditor
{
    Q_OBJECT
public:
    explicit ImageFormatEditor(Property *property);
    static PropertyEditor *Factory(Property *property);
    QWidget *widget(PropertyEditorContext *context) override;
    void setValue(const QVariant &value) override;
    // With no format chosen the format is empty.
    QVariant value() const override;

    QButtonGroup *buttonGroup() const { return m_buttonGroup; }
    QWidget *qualityRow() const { return m_qualityRow; }
    QSlider *qualitySlider() const { return m_qualitySlider; }
    QSpinBox *qualityField() const { return m_qualityField; }

protected slots:
    void compressionRateChanged(int quality);
    void buttonChecked(int id);

private:
    const QStringList m_formats;
    QButtonGroup *m_buttonGroup = nullptr;
    QWidget *m_qualityRow = nullptr;
    QLabel *m_qualityLabel = nullptr;
    QSlider *m_qualitySlider = nullptr;
    QSpinBox *m_qualityField = nullptr;
};

} // namespace PropertyUI
} // namespace Vostrek
