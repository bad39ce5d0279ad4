/*
 * Lays a label over an empty line edit as its prompt and lets Escape clear the text. Changes of
 * text, prompt, size and focus all end in updatePrompt(), which alone decides whether the label
 * shows and where it sits.
 */
#include "vkSearchField.h"

#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionFrame>

namespace Vostrek {
namespace UI {

SearchField::SearchField(QWidget *parent)
    : QLineEdit(parent)
    , m_promptLabel(new QLabel(this))
{
    m_promptLabel->setEnabled(false);
    // Clicks on the prompt have to reach the line edit beneath, or they would not place the
    // cursor.
    m_promptLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_promptLabel->hide();
    connect(this, &QLineEdit::textChanged, this, [this] { updatePrompt(); });
}

void SearchField::setPrompt(const QString &prompt)
{
    m_promptLabel->setText(prompt);
    setAccessibleDescription(prompt);
    updatePrompt();
}

QString SearchField::prompt() const
{
    return m_promptLabel->text();
}

void SearchField::setHasCancelButton(bool on)
{
    setClearButtonEnabled(on);
}

bool SearchField::hasCancelButton() const
{
    return isClearButtonEnabled();
}

void SearchField::keyPressEvent(QKeyEvent *event)
{
    // Escape is consumed only when there is something to clear. On an empty field it goes on to
    // QLineEdit, so a surrounding dialog can still close on it.
    if (event->key() == Qt::Key_Escape && hasCancelButton() && !text().isEmpty()) {
        clear();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SearchField::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    updatePrompt();
}

void SearchField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    updatePrompt();
}

void SearchField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    updatePrompt();
}

void SearchField::updatePrompt()
{
    // Focus plays no part here: the prompt stays until the first character is typed.
    const bool show = text().isEmpty() && !m_promptLabel->text().isEmpty();
    if (show) {
        QStyleOptionFrame option;
        initStyleOption(&option);
        QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
        const QMargins margins = textMargins();
        area = area.marginsRemoved(margins).adjusted(2, 0, 0, 0);
        m_promptLabel->setGeometry(area);
    }
    m_promptLabel->setVisible(show);
}

} // namespace UI
} // namespace Vostrek
