#pragma once

#include <QString>
#include <QTemporaryFile>

#include <functional>

namespace Prax {

// Puts a copy of a file at a target path whole or not at all. The copy is
// made under a hidden temporary name in the target's folder, where it may be
// worked on, and takes the target's name in one step on commit; until then
// the target is untouched. A copy not committed is removed with this object.
// Any thread; one object per copy.
class StagedFileCopy
{
public:
    explicit StagedFileCopy(const QString &target);
    ~StagedFileCopy();
    StagedFileCopy(const StagedFileCopy &) = delete;
    StagedFileCopy &operator=(const StagedFileCopy &) = delete;

    // Copies source under the temporary name, its permissions plus the
    // owner's read and write. False on any read or write error, with no
    // temporary file left.
    bool copyFrom(const QString &source);
    // Lets write make the copy itself at the temporary path, which does not
    // exist when write is called (for writers that create their file and
    // refuse an existing one). False when write returns false, with no
    // temporary file left.
    bool stageWith(const std::function<bool(const QString &path)> &write);
    // The temporary file while a copy waits for its commit, else empty.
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
    // (reserving the temporary name, copying, taking the target's name); 0
    // when none failed or the writer given to stageWith() did.
    int systemError() const { return m_systemError; }

private:
    QString m_target;
    QTemporaryFile m_copy;
    bool m_staged = false;
    int m_systemError = 0;
};

} // namespace Prax
