/*
 * Edits multi-line text and brackets a run of typing with start and end signals. m_typing records
 * whether a run is open: textEdited() opens it, and the focus-out seen by eventFilter() closes it.
 */
#include "property/vkTextPropertyEditor.h"

#include <QEvent>
#include <QFont>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace Vostrek {
namespace PropertyUI {

PropertyEditor *TextPropertyEditor::Factory(Property *property)
{
    return new TextPropertyEditor(property);
}

QWidget *TextPropertyEditor::widget(PropertyEditorContext *)
{
    if (!m_textEdit) {
        m_textEdit = new QPlainTextEdit;
        m_textEdit->setMinimumHeight(400);
        QFont font(QStringLiteral("monospace"), 16);
        font.setFixedPitch(true);
        font.setStyleHint(QFont::Monospace);
        m_textEdit->document()->setDefaultFont(font);
        m_textEdit->setFont(font);
        m_textEdit->moveCursor(QTextCursor::End);
        m_textEdit->installEventFilter(this);
        connect(m_textEdit, &QPlainTextEdit::textChanged, this, &TextPropertyEditor::textEdited);
        m_editorWidget = m_textEdit;
    }
    return m_textEdit;
}

void TextPropertyEditor::textEdited()
{
    // Only the first change of a run sends the start signal, and it goes out before that change's
    // valueChanged.
    if (!m_typing) {
        m_typing = true;
        emit startInteractiveChange();
    }
    emit valueChanged();
}

bool TextPropertyEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_textEdit && event->type() == QEvent::FocusOut && m_typing) {
        m_typing = false;
        emit endInteractiveChange();
    }
    // False lets the box handle the event itself as well.
    return false;
}

void TextPropertyEditor::setValue(const QVariant &value)
{
    if (!m_textEdit)
        return;
    const QString text = value.toString();
    // The owner writes each reported value back; leave the box (and its
    // cursor) alone when it already shows that text.
    if (text == m_textEdit->toPlainText())
        return;
    // Unblocked, setPlainText() would reach textEdited() and open a typing run the user never
    // began.
    const bool blocked = m_textEdit->blockSignals(true);
    m_textEdit->setPlainText(text);
    m_textEdit->blockSignals(blocked);
}

QVariant TextPropertyEditor::value() const
{
    return m_textEdit ? m_textEdit->toPlainText() : QString();
}

} // namespace PropertyUI
} // namespace Vostrek
