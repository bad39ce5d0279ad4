#pragma once

#include <QString>

#include <memory>

namespace Prax {

// The one-writer lock of a project file: an advisory flock() on a
// descriptor of its own, so that two processes never both write one file.
// flock() and not fcntl(): the database takes POSIX byte-range locks on the
// same file, and closing any descriptor of it drops every POSIX lock the
// process holds there, while a flock() lies on its own descriptor alone.
// The kernel lets go of it when the process ends, however it ends, so a
// crash leaves nothing stale. A process holds one lock per file (device and
// inode), shared by everything that opens that file for writing: the lock
// follows the file through a rename, not its name. Any thread.
class ProjectFileLock
{
public:
    // Which process holds a lock this one could not take.
    struct Holder
    {
        // 0 when the kernel does not tell (another process namespace).
        qint64 pid = 0;
        // The process's name, empty when it cannot be read.
        QString name;
        // Whether it runs the same program as this process.
        bool isThisApplication = false;
        // Where the file is open, for a sentence such as "The file is open
        // for writing in %1": another window of this application, another
        // program (by name), or another process when the kernel names none.
        QString description() const;
    };

    // Takes the lock of the file at path, or shares the one this process
    // holds on that file already. Null when another process holds it, with
    // *heldElsewhere set and *holder telling which (when it can be told);
    // null with *heldElsewhere false when the file cannot be locked at all
    // (it cannot be opened, its file system keeps no locks), which leaves
    // the caller to go on without.
    static std::shared_ptr<ProjectFileLock> acquire(const QString &path, bool *heldElsewhere, Holder *holder = nullptr);
    // Whether another process holds the lock of the file at path; the lock
    // is not kept. False for a file this process holds, or that does not
    // exist.
    static bool isHeldElsewhere(const QString &path, Holder *holder = nullptr);
    // The process holding a flock() on the file with this device and inode,
    // read from the kernel's list of locks; pid 0 when none is listed.
    static Holder holderOf(quint64 device, quint64 inode);

    ~ProjectFileLock();
    ProjectFileLock(const ProjectFileLock &) = delete;
    ProjectFileLock &operator=(const ProjectFileLock &) = delete;

private:
    ProjectFileLock(int descriptor, quint64 device, quint64 inode);

    int m_descriptor;
    quint64 m_device;
    quint64 m_inode;
};

} // namespace Prax
