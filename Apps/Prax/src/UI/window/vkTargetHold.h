#pragma once

#include <QString>

#include <memory>

namespace Prax {

class ProjectController;
class ProjectFileLock;
class StagedFileCopy;

// What a Save As, a copy or an export writes over, held from the moment the
// name is accepted until the new file has taken it: the file there under
// the one-writer lock (so that no launch opens it for writing meanwhile, and
// no other window of this process writes it or saves onto it), and the name
// itself among the names this process's saves are writing to, by the
// identity of its place (its folder's device and inode and the name), so
// that another spelling of the folder is the same name. A name with no file
// yet has no lock to hold: the new file then only ever takes the name while
// it is free, and a file that appeared there meanwhile is an existing
// target, asked about as one. Every writer that puts a file at a name the
// user chose goes through here. GUI thread.
class TargetHold
{
public:
    TargetHold() = default;
    TargetHold(const TargetHold &) = delete;
    TargetHold &operator=(const TargetHold &) = delete;
    ~TargetHold();

    // Takes target for own's project, telling the user when it cannot be
    // had: another window of this process has it as its file or is saving
    // onto it, or another process writes it. The windows of this process
    // are looked at only with ourWindows (a file put at the project's own
    // path keeps the window's path).
    bool take(const ProjectController *own, const QString &target, bool ourWindows = true);

    enum class Placed {
        // The copy has the name.
        Done,
        // A file that appeared at the name is written by another process or
        // window, or the user chose to keep it: nothing was placed, the user
        // knows why, and the copy is left staged.
        Declined,
        // The system refused (systemError() of the copy tells why).
        Failed,
    };
    // Gives copy the name taken: over the file that was there when it was
    // taken, or, when the name was free, only while it still is. A file
    // found there then is refused while its writer's lock is held, naming
    // the holder; otherwise the user is asked whether to replace it, and
    // the copy waits staged for the answer.
    Placed place(StagedFileCopy *copy, const ProjectController *own);

private:
    // Tells the user that target is written elsewhere; false when it is
    // free, with the lock taken on the file there.
    bool refuseHeld(const ProjectController *own, const QString &target);

    QString m_target;
    QString m_name;
    bool m_wasFree = false;
    std::shared_ptr<ProjectFileLock> m_lock;
};

} // namespace Prax
