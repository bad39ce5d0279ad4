#pragma once

#include "property/vkPropertyEditor.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace Vostrek {
namespace PropertyUI {

// One line of text, reported when editing finishes (Return or focus out).
class StringPropertyEditor : public PropertyEditor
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
    QLineEdit *m_lineEdit = nullptr;
};

// Text shown in a label; never changes by the user.
class StaticTextPropertyEditor : public PropertyEditor
{
    Q_OBJECT
public:
    using PropertyEditor::PropertyEditor;
    static PropertyEditor *Factory(Property *property);
    QWidget *widget(PropertyEditorContext *context) override;
    void setValue(const QVariant &value) override;
    QVariant value() const override;

private:
    QLabel *m_textLabel = nullptr;
};

// Multi-line text in a monospace box. Typing opens an interactive sequence
// and reports every change, so nothing typed is lost and the receiver can
// merge the keystrokes into one change; leaving the box ends the sequence.
class TextPropertyEditor : public PropertyEditor
{
    Q_OBJECT
public:
    using PropertyEditor::PropertyEditor;
    static PropertyEditor *Factory(Property *property);
    QWidget *widget(PropertyEditorContext *context) override;
    void setValue(const QVariant &value) override;
    QVariant value() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void textEdited();

    QPlainTextEdit *m_textEdit = nullptr;
    bool m_typing = false;
};

} // namespace PropertyUI
} // namespace Vostrek
