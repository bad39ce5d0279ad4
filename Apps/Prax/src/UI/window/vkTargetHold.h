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
    // What is written, for the sentences that tell the user what is left:
    // a project (Save As, Save a Copy) leaves the work in the window, an
    // export leaves nothing.
    enum class Writer { Project, Export };

    explicit TargetHold(Writer writer = Writer::Project);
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
    // Gives copy the name taken: over the very file that was there when it
    // was taken (the one locked, by device and inode), or, where there was
    // none or it went, only while the name is free. Any other file found
    // there is one that appeared: it is refused while its writer's lock is
    // held, naming the holder; otherwise the user is asked whether to
    // replace it, and the copy waits staged for the answer.
    Placed place(StagedFileCopy *copy, const ProjectController *own);
    // Why the last place() failed: the system's error number (EISDIR for a
    // folder at the name).
    int systemError() const { return m_systemError; }

private:
    // Tells the user that target is written elsewhere; false when it is
    // free, with the lock taken on the file there, which is then the file
    // that may be replaced.
    bool refuseHeld(const ProjectController *own, const QString &target);
    // Asks whether the file that appeared at the name is to be replaced.
    bool askToReplace() const;

    const Writer m_writer;
    QString m_target;
    QString m_name;
    // The file at the name that the copy may replace, as
    // Vostrek::Base::FileIdentity tells it; empty when none may be.
    QByteArray m_replaceable;
    std::shared_ptr<ProjectFileLock> m_lock;
    int m_systemError = 0;
};

} // namespace Prax
