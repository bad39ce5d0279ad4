#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace Prax {

// The one-writer lock of a project file: an advisory flock() on a
// descriptor of its own, so that two processes never both write one file.
// flock() and not fcntl(): the database takes POSIX byte-range locks on the
// same file, and closing any descriptor of it drops every POSIX lock the
// process holds there, while a flock() lies on its own descriptor alone.
// The kernel lets go of it when the process ends, however it ends, so a
// crash leaves nothing stale. A process keeps one descriptor per file
// (device and inode) while anything of it has the file open, read-only
// included, shared by everything that opens that file: the lock follows the
// file through a rename, not its name, and no descriptor of a file the
// database has open is ever closed before the database closes it. Any
// thread.
class ProjectFileLock
{
public:
    // Which process holds a lock this one could not take.
    struct Holder
    {
        // 0 when the kernel does not tell (another process namespace, or
        // a list that never named it).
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

    // Gives the kernel's list of locks, as /proc/locks reads.
    using LockListReader = std::function<QByteArray()>;

    // Takes the lock of the file at path. While this process holds it
    // already, it is shared only with sharing, the lock the caller holds on
    // that same file (a window opening its own file again): anything else
    // of this process is another writer, refused as another process is,
    // with this process as the holder. A lock another process holds is
    // tried again for a moment (it may only be looking whether the file is
    // free). Null when the file is held, with *heldElsewhere set and
    // *holder telling by whom (when it can be told); null with
    // *heldElsewhere false when the file cannot be locked at all (it cannot
    // be opened, its file system keeps no locks), which leaves the caller
    // to go on without.
    static std::shared_ptr<ProjectFileLock> acquire(const QString &path, bool *heldElsewhere, Holder *holder = nullptr,
                                                    const ProjectFileLock *sharing = nullptr);
    // Keeps a descriptor of the file at path open, taking no lock: a
    // project file open read-only holds one, so that a later look at the
    // file's lock never opens and closes a descriptor of a file the
    // database has open. Null when the file cannot be opened.
    static std::shared_ptr<ProjectFileLock> keepOpen(const QString &path);
    // Whether another process holds the lock of the file at path, asked of
    // the lock itself; the lock is not kept. False for a file this process
    // holds, or that does not exist.
    static bool isHeldElsewhere(const QString &path, Holder *holder = nullptr);
    // Reads up to size bytes at offset of the regular file at path into
    // *bytes (fewer at its end). Through the descriptor this process keeps
    // while it has that file open, so that no close drops the database's
    // POSIX locks on it; through one of its own, closed after, for a file
    // not open here. False with *systemError set (EISDIR, EINVAL for what is
    // no regular file) when it cannot be read.
    static bool readAt(const QString &path, qint64 offset, int size, QByteArray *bytes, int *systemError = nullptr);
    // The process holding a flock() on the file with this device and inode,
    // read from the kernel's list of locks; pid 0 when none is listed. The
    // list is read in pieces that may drop or repeat lines: it names a
    // holder, it never tells that there is none.
    static Holder holderOf(quint64 device, quint64 inode);
    // Replaces the reader of the kernel's list of locks; a null reader goes
    // back to /proc/locks.
    static void setLockListReader(LockListReader reader);

    ~ProjectFileLock();
    ProjectFileLock(const ProjectFileLock &) = delete;
    ProjectFileLock &operator=(const ProjectFileLock &) = delete;

    // The file this lock lies on, as Vostrek::Base::FileIdentity tells
    // files apart: whichever name it has now.
    QByteArray fileIdentity() const;

private:
    ProjectFileLock(quint64 device, quint64 inode, bool isWriter);

    quint64 m_device;
    quint64 m_inode;
    bool m_isWriter;
};

} // namespace Prax
