#include "UI/window/vkTargetHold.h"

#include "UI/common/vkApplicationServices.h"
#include "UI/common/vkPrompter.h"
#include "UI/common/vkStagedFileCopy.h"
#include "UI/controller/vkProjectController.h"
#include "UI/window/vkProjectWindow.h"
#include "UI/window/vkSaveReports.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/archive/vkProjectFileLock.h"
#include "Model/project/vkProject.h"

#include <vkOSUtilsQt.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSet>

#include <cerrno>

namespace Prax {

namespace {

// The names this process's saves are writing to. GUI thread.
QSet<QString> &names()
{
    static QSet<QString> s_names;
    return s_names;
}

// The place target names, whatever the spelling of its folder; its
// cleaned absolute path where the folder cannot be looked at.
QString nameOf(const QString &target)
{
    const std::string identity = Vostrek::Base::NameIdentity(QFile::encodeName(target).toStdString());
    if (!identity.empty())
        return QFile::decodeName(QByteArray::fromStdString(identity));
    return QDir::cleanPath(QFileInfo(target).absoluteFilePath());
}

// Whether something is at path, a dangling link included.
bool somethingAt(const QString &path)
{
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

// A name that keeps changing under the copy is given up after this many
// looks; each answer of the user counts as one.
constexpr int kPlaceTries = 8;

} // namespace

TargetHold::TargetHold(Writer writer)
    : m_writer(writer)
{
}

TargetHold::~TargetHold()
{
    if (!m_name.isEmpty())
        names().remove(m_name);
}

bool TargetHold::take(const ProjectController *own, const QString &target, bool ourWindows)
{
    const QString name = nameOf(target);
    ApplicationServices *application = ApplicationServices::instance();
    const QVector<ProjectController *> others =
        application && ourWindows ? application->controllers() : QVector<ProjectController *>();
    bool ours = names().contains(name);
    for (const ProjectController *other : others)
        ours = ours
            || (other != own && other->project
                && Vostrek::Base::IsSameFile(other->project->projectFilePath(), target));
    if (ours) {
        SaveReports::reportError(ProjectWindow::tr("The file %1 is open in another window.\nClose it there first or "
                                                   "choose another name.")
                                     .arg(target));
        return false;
    }
    if (somethingAt(target) && refuseHeld(own, target))
        return false;
    m_target = target;
    m_name = name;
    names().insert(name);
    return true;
}

bool TargetHold::refuseHeld(const ProjectController *own, const QString &target)
{
    // Shared with the project's own lock only: a Save As onto the file the
    // window writes.
    const ProjectFile *file = own && own->project ? own->project->m_projectFile.data() : nullptr;
    const std::shared_ptr<ProjectFileLock> ownLock = file ? file->writerLock() : nullptr;
    bool held = false;
    ProjectFileLock::Holder holder;
    std::shared_ptr<ProjectFileLock> lock = ProjectFileLock::acquire(target, &held, &holder, ownLock.get());
    if (held) {
        const QString text = m_writer == Writer::Export
            ? ProjectWindow::tr("The file %1 is open for writing in %2.\nClose it there first or choose another "
                                "name; nothing was exported.")
            : ProjectWindow::tr("The file %1 is open for writing in %2.\nClose it there first or choose another "
                                "name; the work stays in this window.");
        SaveReports::reportError(text.arg(target, holder.description()));
        return true;
    }
    // What cannot be locked (a file system without locks, a file this user
    // may not open) is the file seen there now.
    m_replaceable = lock ? lock->fileIdentity() : Vostrek::Base::FileIdentity(target);
    m_lock = std::move(lock);
    return false;
}

bool TargetHold::askToReplace() const
{
    MessageRequest request;
    request.icon = QMessageBox::Warning;
    request.title = ProjectWindow::tr("Replace File");
    request.text = ProjectWindow::tr("The file %1 was made by someone else while this was being written.")
                       .arg(m_target);
    request.informativeText = m_writer == Writer::Export
        ? ProjectWindow::tr("Replace it? Otherwise it stays as it is, and nothing is exported.")
        : ProjectWindow::tr("Replace it? Otherwise it stays as it is, nothing is written there, and the work stays "
                            "in this window.");
    request.buttons = QMessageBox::Save | QMessageBox::Cancel;
    request.defaultButton = QMessageBox::Cancel;
    request.buttonTexts.insert(QMessageBox::Save, ProjectWindow::tr("&Replace"));
    return Prompt::message(request) == QMessageBox::Save;
}

TargetHold::Placed TargetHold::place(StagedFileCopy *copy, const ProjectController *own)
{
    Q_ASSERT(copy && !m_target.isEmpty());
    m_systemError = 0;
    if (!copy || m_target.isEmpty())
        return Placed::Failed;
    for (int tries = 0; tries < kPlaceTries; ++tries) {
        // The file the user chose or agreed to replace is replaced only
        // while it is the one at the name: another program may have renamed
        // a file of its own over it since.
        if (!m_replaceable.isEmpty() && Vostrek::Base::FileIdentity(m_target) == m_replaceable) {
            if (copy->commit(StagedFileCopy::Commit::Replace))
                return Placed::Done;
            m_systemError = copy->systemError();
            return Placed::Failed;
        }
        if (!somethingAt(m_target)) {
            if (copy->commit(StagedFileCopy::Commit::TakeFreeName))
                return Placed::Done;
            if (copy->systemError() != EEXIST) {
                m_systemError = copy->systemError();
                return Placed::Failed;
            }
        }
        // A folder put there cannot be replaced by a file, whatever the
        // user says.
        if (QFileInfo(m_target).isDir()) {
            m_systemError = EISDIR;
            return Placed::Failed;
        }
        // Another program, another instance or another user put a file at
        // the name since it was chosen: its writer's lock decides, then the
        // user, and the file asked about must be the one there at the end.
        if (refuseHeld(own, m_target) || !askToReplace())
            return Placed::Declined;
    }
    m_systemError = EEXIST;
    return Placed::Failed;
}

} // namespace Prax
