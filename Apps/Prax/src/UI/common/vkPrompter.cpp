#include "UI/common/vkPrompter.h"

#include "UI/common/vkSaveGate.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>

namespace Prax {

namespace {

Prompter s_defaultPrompter;
Prompter *s_current = nullptr;

QMessageBox::StandardButton standardMessage(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                            const QString &text, QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton)
{
    MessageRequest request;
    request.icon = icon;
    request.parent = parent;
    request.title = title;
    request.text = text;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    return Prompt::message(request);
}

QStringList askFile(FileDialogRequest::Kind kind, QWidget *parent, const QString &caption, const QString &dir,
                       const QString &filter, QString *selectedFilter, QFileDialog::Options options)
{
    FileDialogRequest request;
    request.kind = kind;
    request.parent = parent;
    request.caption = caption;
    request.directory = dir;
    request.filter = filter;
    if (selectedFilter)
        request.selectedFilter = *selectedFilter;
    request.options = options;
    return Prompt::fileDialog(request, selectedFilter);
}

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("UI.Prompter"));
    return s_logger;
}

// The button Escape picks: the box's way of saying "not now".
QMessageBox::StandardButton escapeAnswer(QMessageBox::StandardButtons buttons)
{
    for (QMessageBox::StandardButton b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort, QMessageBox::Close}) {
        if (buttons.testFlag(b))
            return b;
    }
    for (unsigned bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
        if (buttons & bit)
            return static_cast<QMessageBox::StandardButton>(bit);
    }
    return QMessageBox::Ok;
}

// Whether the box only informs: one button, or none and Qt's OK.
bool onlyInforms(QMessageBox::StandardButtons buttons)
{
    const unsigned bits = unsigned(buttons);
    return (bits & (bits - 1)) == 0;
}

// Runs a dialog to its end. Inside a save it is the save's own question:
// modal to nothing, as the progress box is, so that input to the other
// windows reaches the save gate and is kept, and the save counts as waiting
// in the event loop meanwhile.
int runDialog(QDialog &dialog)
{
    SaveGate &gate = SaveGate::instance();
    if (!gate.isHeld())
        return dialog.exec();
    dialog.setWindowModality(Qt::NonModal);
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    const std::shared_ptr<void> waiting = gate.waitInEventLoop();
    dialog.show();
    // The keyboard goes to the question, as to a modal box.
    dialog.activateWindow();
    loop.exec(QEventLoop::DialogExec);
    return dialog.result();
}

// Qt's words and buttons, the answer No unless the user says otherwise.
bool confirmOverwrite(QWidget *parent, const QString &title, const QString &file)
{
    MessageRequest request;
    request.icon = QMessageBox::Warning;
    request.parent = parent;
    request.title = title;
    request.text = QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                       .arg(QFileInfo(file).fileName());
    request.buttons = QMessageBox::Yes | QMessageBox::No;
    request.defaultButton = QMessageBox::No;
    return Prompt::message(request) == QMessageBox::Yes;
}

// The one name a save dialog was given, as the user typed it. Qt's dialog
// reads quoted parts of its name field as a list of names ("a" "b"), so a
// name holding a quote would be saved under a part of it, or in another
// folder; a save takes one name, and the field holds it whole.
QString typedSaveName(const QFileDialog &dialog, const QString &chosen)
{
    const auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QString typed = edit ? edit->text() : QString();
    if (!typed.contains(QLatin1Char('"')))
        return chosen;
    // As Qt reads the field otherwise: "~" stands for the home folder, and
    // a relative name is in the folder shown.
    if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
        typed.replace(0, 1, QDir::homePath());
    QString path = QFileInfo(typed).isAbsolute() ? typed : dialog.directory().absoluteFilePath(typed);
    const QFileInfo info(path);
    if (!dialog.defaultSuffix().isEmpty() && !info.isDir() && !info.fileName().contains(QLatin1Char('.')))
        path += QLatin1Char('.') + dialog.defaultSuffix();
    return path;
}

} // namespace

Prompter::~Prompter() = default;

QMessageBox::StandardButton Prompter::showMessage(const MessageRequest &request)
{
    QMessageBox box(request.icon, request.title, request.text, request.buttons, request.parent);
    box.setTextFormat(request.textFormat);
    if (!request.informativeText.isEmpty()) {
        box.setInformativeText(request.informativeText);
        // QMessageBox leaves its informative label guessing the format.
        if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setTextFormat(request.textFormat);
    }
    if (!request.detailedText.isEmpty())
        box.setDetailedText(request.detailedText);
    if (request.minimumTextWidth > 0) {
        // QMessageBox sizes itself from its texts; a spacer across the
        // bottom row of its grid is the one width it keeps.
        if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
            grid->addItem(new QSpacerItem(request.minimumTextWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                          grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    for (auto it = request.buttonTexts.cbegin(); it != request.buttonTexts.cend(); ++it) {
        if (QAbstractButton *button = box.button(it.key()))
            button->setText(it.value());
    }
    if (request.defaultButton != QMessageBox::NoButton) {
        box.setDefaultButton(request.defaultButton);
    } else if (!request.detailedText.isEmpty()) {
        // The "Show Details..." button comes first in the focus chain, and
        // Return would unfold the details instead of answering the box.
        const QList<QAbstractButton *> buttons = box.buttons();
        for (QAbstractButton *button : buttons) {
            const QMessageBox::ButtonRole role = box.buttonRole(button);
            if (role == QMessageBox::AcceptRole || role == QMessageBox::YesRole) {
                box.setDefaultButton(qobject_cast<QPushButton *>(button));
                break;
            }
        }
    }
    // As QMessageBox's own functions answer: a box closed without a button
    // counts as cancelled.
    if (runDialog(box) == -1)
        return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
}

QStringList Prompter::showFileDialog(const FileDialogRequest &request, QString *selectedFilter)
{
    QString filter = request.selectedFilter;
    QStringList result;
    switch (request.kind) {
    case FileDialogRequest::OpenFile: {
        const QString file = QFileDialog::getOpenFileName(request.parent, request.caption, request.directory,
                                                          request.filter, &filter, request.options);
        if (!file.isEmpty())
            result << file;
        break;
    }
    case FileDialogRequest::OpenFiles:
        result = QFileDialog::getOpenFileNames(request.parent, request.caption, request.directory, request.filter,
                                               &filter, request.options);
        break;
    case FileDialogRequest::SaveFile: {
        QFileDialog dialog(request.parent, request.caption, request.directory, request.filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Qt's own question about a file that exists takes the file's name
        // as markup; the application asks it in its own plain box.
        dialog.setOptions(request.options | QFileDialog::DontConfirmOverwrite);
        // The static function has no default suffix, and the platform's
        // own dialog does not add one here.
        if (!request.defaultSuffix.isEmpty())
            dialog.setDefaultSuffix(request.defaultSuffix);
        if (!filter.isEmpty())
            dialog.selectNameFilter(filter);
        while (runDialog(dialog) == QDialog::Accepted) {
            const QString file = typedSaveName(dialog, dialog.selectedFiles().value(0));
            if (file.isEmpty())
                break;
            if (QFileInfo(file).isDir()) {
                // A folder named with a quote, which Qt's own check missed:
                // the dialog goes into it, as it does for any other.
                dialog.setDirectory(file);
                dialog.selectFile(QString());
                continue;
            }
            if (!request.options.testFlag(QFileDialog::DontConfirmOverwrite) && QFileInfo::exists(file)
                && !confirmOverwrite(request.parent, dialog.windowTitle(), file)) {
                // As Qt's own dialog does: No keeps the dialog up.
                dialog.selectFile(file);
                continue;
            }
            result << file;
            filter = dialog.selectedNameFilter();
            break;
        }
        break;
    }
    case FileDialogRequest::ExistingDirectory: {
        const QString folder =
            QFileDialog::getExistingDirectory(request.parent, request.caption, request.directory, request.options);
        if (!folder.isEmpty())
            result << folder;
        break;
    }
    }
    if (selectedFilter)
        *selectedFilter = filter;
    return result;
}

Prompter *Prompter::current()
{
    return s_current ? s_current : &s_defaultPrompter;
}

Prompter *Prompter::setCurrent(Prompter *prompter)
{
    Prompter *previous = current();
    s_current = prompter;
    return previous;
}

ScopedPrompter::ScopedPrompter(Prompter *prompter)
    : m_previous(Prompter::setCurrent(prompter))
{
}

ScopedPrompter::~ScopedPrompter()
{
    Prompter::setCurrent(m_previous == &s_defaultPrompter ? nullptr : m_previous);
}

namespace Prompt {

QMessageBox::StandardButton message(const MessageRequest &request)
{
    SaveGate &gate = SaveGate::instance();
    if (!gate.isInsideASave())
        return Prompter::current()->showMessage(request);
    const QMessageBox::StandardButton answer = escapeAnswer(request.buttons);
    if (!onlyInforms(request.buttons)) {
        LOG4CPLUS_WARN(logger(), "A question asked inside a save takes the answer Escape gives: "
                                     << request.title.toStdString() << ": " << request.text.toStdString());
        return answer;
    }
    // Shown once the save has ended, once however often it was asked; not
    // at all when the window it belongs to has gone or been closed.
    const QPointer<QWidget> parent(request.parent);
    const bool hasParent = request.parent;
    QObject *context = request.parent ? static_cast<QObject *>(request.parent) : &gate;
    const QByteArray key = "box:" + (request.title + QLatin1Char('\n') + request.text + QLatin1Char('\n')
                                     + request.informativeText + QLatin1Char('\n') + request.detailedText)
                                        .toUtf8();
    MessageRequest later = request;
    gate.deferWhileHeld(context, key, [later, parent, hasParent]() mutable {
        if (hasParent && !parent)
            return;
        later.parent = parent;
        message(later);
    });
    return answer;
}

QStringList fileDialog(const FileDialogRequest &request, QString *selectedFilter)
{
    if (SaveGate::instance().isInsideASave()) {
        LOG4CPLUS_WARN(logger(), "A file dialog asked for inside a save counts as cancelled: "
                                     << request.caption.toStdString());
        return QStringList();
    }
    return Prompter::current()->showFileDialog(request, selectedFilter);
}

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton)
{
    return standardMessage(QMessageBox::Information, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return standardMessage(QMessageBox::Question, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return standardMessage(QMessageBox::Warning, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return standardMessage(QMessageBox::Critical, parent, title, text, buttons, defaultButton);
}

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                        QString *selectedFilter, QFileDialog::Options options)
{
    return askFile(FileDialogRequest::OpenFile, parent, caption, dir, filter, selectedFilter, options).value(0);
}

QStringList getOpenFileNames(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                             QString *selectedFilter, QFileDialog::Options options)
{
    return askFile(FileDialogRequest::OpenFiles, parent, caption, dir, filter, selectedFilter, options);
}

QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                        QString *selectedFilter, QFileDialog::Options options)
{
    return askFile(FileDialogRequest::SaveFile, parent, caption, dir, filter, selectedFilter, options).value(0);
}

QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir,
                             QFileDialog::Options options)
{
    return askFile(FileDialogRequest::ExistingDirectory, parent, caption, dir, QString(), nullptr, options)
        .value(0);
}

} // namespace Prompt

int askAreYouSure(const QString &text, QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    MessageRequest request;
    request.title = QCoreApplication::translate("QApplication", "Are You Sure?");
    request.text = text;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    return Prompt::message(request);
}

} // namespace Prax
