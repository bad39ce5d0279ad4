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

#include <vkOSUtils.h>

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

} // namespace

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
        ours = ours || (other != own && other->project && SaveReports::isSameFile(other->project->projectFilePath(), target));
    if (ours) {
        SaveReports::reportError(ProjectWindow::tr("The file %1 is open in another window.\nClose it there first or "
                                                   "choose another name.")
                                     .arg(target));
        return false;
    }
    m_wasFree = !somethingAt(target);
    if (!m_wasFree && refuseHeld(own, target))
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
        SaveReports::reportError(ProjectWindow::tr("The file %1 is open for writing in %2.\nClose it there first or "
                                                   "choose another name; the work stays in this window.")
                                     .arg(target, holder.description()));
        return true;
    }
    m_lock = std::move(lock);
    return false;
}

TargetHold::Placed TargetHold::place(StagedFileCopy *copy, const ProjectController *own)
{
    Q_ASSERT(copy && !m_target.isEmpty());
    if (!copy || m_target.isEmpty())
        return Placed::Failed;
    if (!m_wasFree)
        return copy->commit(StagedFileCopy::Commit::Replace) ? Placed::Done : Placed::Failed;
    if (copy->commit(StagedFileCopy::Commit::TakeFreeName))
        return Placed::Done;
    // A folder put there cannot be replaced by a file, whatever the user
    // says.
    if (copy->systemError() != EEXIST || QFileInfo(m_target).isDir())
        return Placed::Failed;
    // Another program, another instance or another user put a file at the
    // name since it was chosen: it is an existing target now.
    if (refuseHeld(own, m_target))
        return Placed::Declined;
    MessageRequest request;
    request.icon = QMessageBox::Warning;
    request.title = ProjectWindow::tr("Replace File");
    request.text = ProjectWindow::tr("The file %1 was made by someone else while this was being written.")
                       .arg(m_target);
    request.informativeText = ProjectWindow::tr("Replace it? Otherwise it stays as it is, nothing is written "
                                                "there, and the work stays in this window.");
    request.buttons = QMessageBox::Save | QMessageBox::Cancel;
    request.defaultButton = QMessageBox::Cancel;
    request.buttonTexts.insert(QMessageBox::Save, ProjectWindow::tr("&Replace"));
    if (Prompt::message(request) != QMessageBox::Save)
        return Placed::Declined;
    return copy->commit(StagedFileCopy::Commit::Replace) ? Placed::Done : Placed::Failed;
}

} // namespace Prax
