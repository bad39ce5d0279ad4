#pragma once

#include <QLineEdit>

class QLabel;

namespace Vostrek {
namespace UI {

// A filter field: a line edit with a grey prompt while it is empty and a
// clear button. Clearing, by the button or by Escape, goes through
// QLineEdit::clear, so textChanged announces it like any other edit.
class SearchField : public QLineEdit
{
    Q_OBJECT
public:
    explicit SearchField(QWidget *parent = nullptr);

    void setPrompt(const QString &prompt);
    QString prompt() const;
    void setHasCancelButton(bool on);
    bool hasCancelButton() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void updatePrompt();

    // A disabled label rather than a placeholder, so the application's
    // style sheet can colour the prompt on its own.
    QLabel *m_promptLabel = nullptr;
};

} // namespace UI
} // namespace Vostrek
