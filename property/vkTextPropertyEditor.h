#pragma once

#include "property/vkPropertyEditor.h"

class QPlainTextEdit;

namespace Vostrek {
namespace PropertyUI {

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
