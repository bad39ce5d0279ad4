#pragma once

#include <QFileDialog>
#include <QMap>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace Prax {

// One message box as the caller wants it shown. Texts arrive translated.
struct MessageRequest
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget *parent = nullptr;
    QString title;
    QString text;
    QString informativeText;
    // Shown behind the box's "Show Details..." button.
    QString detailedText;
    // The least width of the box's text area in pixels; 0 leaves it to Qt.
    int minimumTextWidth = 0;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    // NoButton lets the box choose, as QMessageBox's own functions do.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // Replacement texts of standard buttons ("&Don't Save" on Discard).
    QMap<QMessageBox::StandardButton, QString> buttonTexts;
    // Plain unless asked: the texts carry the user's names and paths, which
    // may hold anything, markup too.
    Qt::TextFormat textFormat = Qt::PlainText;
};

// One file or folder dialog as the caller wants it shown.
struct FileDialogRequest
{
    enum Kind { OpenFile, OpenFiles, SaveFile, ExistingDirectory };

    Kind kind = OpenFile;
    QWidget *parent = nullptr;
    QString caption;
    QString directory;
    // Filters joined by ";;"; the selected one is the first unless given.
    QString filter;
    QString selectedFilter;
    QFileDialog::Options options;
    // Appended by a save dialog to a name typed without one ("pxi").
    QString defaultSuffix;
};

namespace Prompt {
// Every box and file dialog of the application passes one of these two.
QMessageBox::StandardButton message(const MessageRequest &request);
QStringList fileDialog(const FileDialogRequest &request, QString *selectedFilter);
} // namespace Prompt

// The one way the application asks the user something in a modal box:
// every message box and file dialog goes through Prompt::message or
// Prompt::fileDialog and from there to the current prompter, so that a test
// can install one that records the question and answers it. The default
// prompter shows the real Qt dialogs. GUI thread only.
//
// Nothing opens inside a save: a box asked for while a save waits in the
// event loop (from a timer, a file watcher, any code but the save's own) is
// shown once the save has ended. The caller cannot wait for it there, so a
// box that only informs answers with its one button at once; a question or
// a file dialog gets the answer Escape would give, and nothing is shown.
// The save's own questions show beside its progress box, modal to nothing:
// the save gate keeps the other windows from input meanwhile.
class Prompter
{
public:
    virtual ~Prompter();

    // Runs the box modally; the button that closed it. Asked through
    // Prompt::message; called directly, it shows the box whatever runs.
    virtual QMessageBox::StandardButton showMessage(const MessageRequest &request);
    // Runs the dialog modally; the chosen paths, empty when cancelled (one
    // path at most except for OpenFiles). The filter the user ended with
    // goes to *selectedFilter when that is not null.
    virtual QStringList showFileDialog(const FileDialogRequest &request, QString *selectedFilter);

    // The prompter in use; never null.
    static Prompter *current();
    // Makes the prompter current (null restores the default) and returns
    // the one it replaces. The caller keeps ownership.
    static Prompter *setCurrent(Prompter *prompter);
};

// Installs a prompter for one scope and restores the previous one.
class ScopedPrompter
{
public:
    explicit ScopedPrompter(Prompter *prompter);
    ~ScopedPrompter();
    ScopedPrompter(const ScopedPrompter &) = delete;
    ScopedPrompter &operator=(const ScopedPrompter &) = delete;

private:
    Prompter *m_previous;
};

// Stand-ins for QMessageBox's and QFileDialog's static functions, with
// their arguments, going through the current prompter.
namespace Prompt {

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

QString getOpenFileName(QWidget *parent = nullptr, const QString &caption = QString(),
                        const QString &dir = QString(), const QString &filter = QString(),
                        QString *selectedFilter = nullptr, QFileDialog::Options options = QFileDialog::Options());
QStringList getOpenFileNames(QWidget *parent = nullptr, const QString &caption = QString(),
                             const QString &dir = QString(), const QString &filter = QString(),
                             QString *selectedFilter = nullptr,
                             QFileDialog::Options options = QFileDialog::Options());
QString getSaveFileName(QWidget *parent = nullptr, const QString &caption = QString(),
                        const QString &dir = QString(), const QString &filter = QString(),
                        QString *selectedFilter = nullptr, QFileDialog::Options options = QFileDialog::Options());
QString getExistingDirectory(QWidget *parent = nullptr, const QString &caption = QString(),
                             const QString &dir = QString(),
                             QFileDialog::Options options = QFileDialog::ShowDirsOnly);

} // namespace Prompt

// The application's confirmation box: modal, without parent or icon,
// titled "Are You Sure?"; the button that closed it.
int askAreYouSure(const QString &text, QMessageBox::StandardButtons buttons,
                  QMessageBox::StandardButton defaultButton);

} // namespace Prax
