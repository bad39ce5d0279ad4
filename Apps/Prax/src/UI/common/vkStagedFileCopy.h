#pragma once

#include <QString>
#include <QTemporaryFile>

#include <functional>

namespace Prax {

// Puts a copy of a file at a target path whole or not at all. The copy is
// made under a hidden name of this program's own in the target's folder,
// where it may be worked on, and takes the target's name in one step on
// commit; until then the target is untouched. A copy not committed is
// removed with this object. While a copy is staged, a lock file beside it
// is held (flock()), which the kernel lets go of however the process ends:
// a copy whose lock no process holds was left by a process killed while it
// wrote, and the next staging in that folder removes it. Any thread; one
// object per copy.
class StagedFileCopy
{
public:
    explicit StagedFileCopy(const QString &target);
    ~StagedFileCopy();
    StagedFileCopy(const StagedFileCopy &) = delete;
    StagedFileCopy &operator=(const StagedFileCopy &) = delete;

    // Copies source under the hidden name, its permissions plus the
    // owner's read and write. False on any read or write error, with no
    // file of the copy left.
    bool copyFrom(const QString &source);
    // Lets write make the copy itself at the hidden path, which does not
    // exist when write is called (for writers that create their file and
    // refuse an existing one). False when write returns false, with no file
    // of the copy left.
    bool stageWith(const std::function<bool(const QString &path)> &write);
    // The hidden file while a copy waits for its commit, else empty.
    QString stagedPath() const;
    // How commit() treats a file at the target's name.
    enum class Commit {
        // The name held a file when it was chosen, and that file is
        // replaced.
        Replace,
        // The name was free when it was chosen: a file that appeared there
        // since is never replaced, and the commit fails with EEXIST.
        TakeFreeName,
    };
    // Gives the staged copy the target's name in one step. False leaves the
    // target as it was and the copy staged, so that the commit can be tried
    // again.
    bool commit(Commit how);
    // The system's error number behind the last step that failed here
    // (reserving the hidden name, copying, taking the target's name); 0
    // when none failed or the writer given to stageWith() did.
    int systemError() const { return m_systemError; }

    // Removes from folder the staged copies of this program that no process
    // holds, with the database journals beside them and their lock files:
    // only names of this program's own pattern, only regular files, and
    // only while their lock could be taken here. Cheap: one listing of the
    // folder.
    static void removeAbandoned(const QString &folder);

private:
    // Takes a hidden name in the target's folder and holds its lock; false
    // with systemError() set.
    bool reserve();
    // Removes the copy, unless committed, then its lock.
    void release();
    // The copy and the database journal a writer left beside it.
    void removeCopy();

    QString m_target;
    // The lock file, held open while the copy exists.
    QTemporaryFile m_lock;
    QString m_copyPath;
    bool m_staged = false;
    int m_systemError = 0;
};

} // namespace Prax
