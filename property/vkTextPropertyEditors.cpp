/*
 * Holds three text editors: a single line, a read-only label and a multi-line box. Each builds its
 * widget on the first widget() call and keeps no copy of the value, so before that call setValue()
 * does nothing and value() returns an empty string. They differ in reporting: the line reports
 * when editing finishes, the label not at all, and the box on every change, within a typing run
 * tracked by m_typing.
 */
#include "property/vkTextPropertyEditors.h"

#include "property/vkProperty.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace Vostrek {
namespace PropertyUI {

namespace {
// A property without the hint counts as enabled; only a hint that converts to false disables the
// editor.
bool enabledHint(const Property *property)
{
    const QVariant enabled = property->hint(kPropertyHintEnabled);
    return enabled.isNull() || enabled.toBool();
}
} // namespace

PropertyEditor *StringPropertyEditor::Factory(Property *property)
{
    return new StringPropertyEditor(property);
}

QWidget *StringPropertyEditor::widget(PropertyEditorContext *)
{
    if (!m_lineEdit) {
        m_lineEdit = new QLineEdit;
        m_lineEdit->setEnabled(enabledHint(m_property));
        connect(m_lineEdit, &QLineEdit::editingFinished, this, &PropertyEditor::valueChanged);
        m_editorWidget = m_lineEdit;
    }
    return m_lineEdit;
}

// Refreshes only the enabled state; the text is left to setValue().
void StringPropertyEditor::propertyChanged()
{
    if (m_lineEdit)
        m_lineEdit->setEnabled(enabledHint(m_property));
}

void StringPropertyEditor::setValue(const QVariant &value)
{
    if (m_lineEdit)
        m_lineEdit->setText(value.toString());
}

QVariant StringPropertyEditor::value() const
{
    return m_lineEdit ? m_lineEdit->text() : QString();
}

PropertyEditor *StaticTextPropertyEditor::Factory(Property *property)
{
    return new StaticTextPropertyEditor(property);
}

QWidget *StaticTextPropertyEditor::widget(PropertyEditorContext *)
{
    if (!m_textLabel) {
        m_textLabel = new QLabel;
        const QVariant alignment = m_property->hint(kPropertyHintAlignment);
        // The hint is an integer of Qt alignment flags, so 4 means Qt::AlignHCenter. Without it
        // the label keeps its default alignment.
        if (!alignment.isNull())
            m_textLabel->setAlignment(Qt::Alignment(alignment.toInt()));
        m_editorWidget = m_textLabel;
    }
    return m_textLabel;
}

void StaticTextPropertyEditor::setValue(const QVariant &value)
{
    if (m_textLabel)
        m_textLabel->setText(value.toString());
}

QVariant StaticTextPropertyEditor::value() const
{
    return m_textLabel ? m_textLabel->text() : QString();
}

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
        // Lets Qt pick another monospace font if no family of that name is installed.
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

// Ten keystrokes in one visit to the box give one startInteractiveChange and ten valueChanged
// signals.
void TextPropertyEditor::textEdited()
{
    if (!m_typing) {
        m_typing = true;
        emit startInteractiveChange();
    }
    emit valueChanged();
}

bool TextPropertyEditor::eventFilter(QObject *watched, QEvent *event)
{
    // The m_typing test keeps the signals paired: focus leaving a box in which nothing was typed
    // ends no run.
    if (watched == m_textEdit && event->type() == QEvent::FocusOut && m_typing) {
        m_typing = false;
        emit endInteractiveChange();
    }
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
    // Replacing the text from code must not pass for typing, so textChanged is held back here.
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
