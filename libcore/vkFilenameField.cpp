/*
 * Joins a line edit and a file dialog around one stored path. Typed text goes through
 * commitTyped() and a dialog choice through chosen(); both update m_filename before emitting
 * filenameSet, so a listener that calls filename() gets the new path.
 */
#include "vkFilenameField.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace Vostrek {
namespace UI {

FilenameField::FilenameField(QWidget *parent, QFileDialog::FileMode mode, bool useNativeDialogs)
    : QWidget(parent)
    , m_lineEdit(new QLineEdit(this))
    , m_browseButton(new QToolButton(this))
    , m_mode(mode)
    , m_useNativeDialogs(useNativeDialogs)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_lineEdit, 1);
    layout->addWidget(m_browseButton);
    m_browseButton->setText(QStringLiteral("\u2026"));
    m_browseButton->setToolTip(tr("Choose..."));
    // Giving the field the focus puts the cursor in the line edit.
    setFocusProxy(m_lineEdit);
    connect(m_browseButton, &QToolButton::clicked, this, &FilenameField::browse);
    connect(m_lineEdit, &QLineEdit::editingFinished, this, &FilenameField::commitTyped);
}

void FilenameField::setFilename(const QString &filename)
{
    m_filename = filename;
    // setText does not trigger editingFinished, so nothing is reported from here.
    m_lineEdit->setText(QDir::toNativeSeparators(filename));
    m_lineEdit->setCursorPosition(m_lineEdit->text().size());
}

QString FilenameField::filename() const
{
    return m_filename;
}

void FilenameField::setNameFilters(const QStringList &filters)
{
    m_nameFilters = filters;
}

void FilenameField::setDialogCaption(const QString &caption)
{
    m_caption = caption;
}

void FilenameField::browse()
{
    // One dialog at a time: WA_DeleteOnClose deletes it and the QPointer then turns null, so the
    // next call builds a fresh one.
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    QString start = m_filename;
    if (start.isEmpty())
        start = QDir::homePath();
    m_dialog = new QFileDialog(this, m_caption.isEmpty() ? tr("Choose") : m_caption);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    QFileDialog::FileMode mode = m_mode;
    // Picking a folder shows folders only, whichever folder mode was asked;
    // the option goes after setFileMode, which resets it.
    const bool folders = mode == QFileDialog::Directory || int(mode) == 4;
    if (folders)
        mode = QFileDialog::Directory;
    m_dialog->setFileMode(mode);
    m_dialog->setOption(QFileDialog::ShowDirsOnly, folders);
    // Save mode lets the user name a file that does not exist yet; the other modes pick existing
    // ones.
    m_dialog->setAcceptMode(mode == QFileDialog::AnyFile ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    m_dialog->setOption(QFileDialog::DontUseNativeDialog, !m_useNativeDialogs);
    if (!m_nameFilters.isEmpty())
        m_dialog->setNameFilters(m_nameFilters);
    // A folder opens as it is; for /tmp/a.png the dialog opens /tmp and is given a.png as the
    // name.
    const QFileInfo info(start);
    if (info.isDir())
        m_dialog->setDirectory(info.absoluteFilePath());
    else {
        m_dialog->setDirectory(info.absolutePath());
        m_dialog->selectFile(info.fileName());
    }
    connect(m_dialog, &QFileDialog::fileSelected, this, &FilenameField::chosen);
    m_dialog->open();
}

void FilenameField::commitTyped()
{
    const QString typed = QDir::fromNativeSeparators(m_lineEdit->text().trimmed());
    // Return and then leaving the field both send editingFinished; this test keeps the same text
    // from being reported twice. Clearing a set name counts as a change.
    if (typed == m_filename)
        return;
    m_filename = typed;
    emit filenameSet();
}

void FilenameField::chosen(const QString &path)
{
    if (path.isEmpty())
        return;
    setFilename(path);
    emit filenameSet();
}

} // namespace UI
} // namespace Vostrek
