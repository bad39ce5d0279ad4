#include "UI/common/vkStagedFileCopy.h"

#include <common/vkFileSizeLimit.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <memory>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Several read chunks long, and no two chunks alike, so that a chunk
// written twice or skipped shows.
QByteArray sourceBytes()
{
    QByteArray bytes;
    for (int i = 0; bytes.size() < (5 << 19); ++i)
        bytes += QByteArray::number(i) + ' ';
    return bytes;
}

constexpr QFileDevice::Permissions kModeBits =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
    QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
    QFileDevice::ExeOther;

TEST(StagedFileCopyTest, TheTargetGetsTheWholeCopyOrStaysAsItWasAndNoTemporaryFileStays)
{
    enum class Target { Absent, File, Source, Folder, Unwritable };
    const struct
    {
        const char *name;
        Target target;
        bool sourceExists;
        qint64 sizeLimit; // 0: none
        bool copies;
        bool tryCommit;
        bool commits;
    } cases[] = {
        {"new file", Target::Absent, true, 0, true, true, true},
        {"a longer file is replaced whole", Target::File, true, 0, true, true, true},
        {"target is the source", Target::Source, true, 0, true, true, true},
        {"copy not committed", Target::File, true, 0, true, false, false},
        {"missing source", Target::File, false, 0, false, false, false},
        {"copy cut short by a full disk", Target::File, true, 1 << 20, false, false, false},
        {"rename refused: a folder is in the way", Target::Folder, true, 0, true, true, false},
        // /proc takes no new files, not even from root, which the test
        // machines run as and which no permission bit stops.
        {"folder takes no files", Target::Unwritable, true, 0, false, false, false},
    };
    const QByteArray source = sourceBytes();
    const QByteArray existing(source.size() + 4096, 'o');
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString sourcePath = folder.filePath(QStringLiteral("Project.pxi"));
        if (c.sourceExists) {
            ASSERT_TRUE(writeFile(sourcePath, source));
            ASSERT_TRUE(QFile::setPermissions(sourcePath, readOnly));
        }
        QString target = folder.filePath(QStringLiteral("Bike.pxi"));
        QByteArray before;
        switch (c.target) {
        case Target::Absent:
            break;
        case Target::File:
            ASSERT_TRUE(writeFile(target, existing));
            before = existing;
            break;
        case Target::Source:
            target = sourcePath;
            before = source;
            break;
        case Target::Folder:
            ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Bike.pxi")));
            ASSERT_TRUE(writeFile(target + QStringLiteral("/inside"), existing));
            break;
        case Target::Unwritable:
            target = QStringLiteral("/proc/Bike.pxi");
            break;
        }
        const QStringList entriesBefore = folderEntries(folder.path());

        bool copied = false;
        bool committed = false;
        {
            Prax::StagedFileCopy copy(target);
            {
                std::unique_ptr<VkTest::FileSizeLimit> limit(
                    c.sizeLimit ? new VkTest::FileSizeLimit(c.sizeLimit) : nullptr);
                copied = copy.copyFrom(sourcePath);
            }
            EXPECT_EQ(copied, c.copies);
            if (copied) {
                // The copy waits, whole, beside the target under a hidden name.
                const QFileInfo staged(copy.stagedPath());
                EXPECT_EQ(staged.absolutePath(), QFileInfo(target).absolutePath());
                EXPECT_TRUE(staged.fileName().startsWith(QLatin1Char('.')));
                EXPECT_EQ(readFile(staged.filePath()), source);
                if (c.target != Target::Source && c.target != Target::Folder) {
                    EXPECT_EQ(readFile(target), c.target == Target::Absent ? QByteArray("<unreadable>") : before);
                }
            } else {
                // A failed copy goes at once, not only with the object.
                EXPECT_TRUE(copy.stagedPath().isEmpty());
                EXPECT_EQ(folderEntries(folder.path()), entriesBefore);
            }
            if (c.tryCommit) {
                committed = copy.commit(Prax::StagedFileCopy::Commit::Replace);
                EXPECT_EQ(committed, c.commits);
                if (committed) {
                    EXPECT_TRUE(copy.stagedPath().isEmpty());
                }
            }
        }

        if (c.target == Target::Unwritable) {
            EXPECT_FALSE(QFileInfo::exists(target));
            EXPECT_EQ(folderEntries(folder.path()), entriesBefore);
            continue;
        }
        if (committed) {
            EXPECT_EQ(readFile(target), source);
            // The source's permissions, writable by its owner.
            EXPECT_EQ(QFileInfo(target).permissions() & kModeBits, readOnly | QFileDevice::WriteOwner);
            QStringList expected = entriesBefore;
            if (!expected.contains(QStringLiteral("Bike.pxi")) && c.target != Target::Source)
                expected << QStringLiteral("Bike.pxi");
            expected.sort();
            EXPECT_EQ(folderEntries(folder.path()), expected);
        } else {
            if (c.target == Target::Folder) {
                EXPECT_TRUE(QFileInfo(target).isDir());
                EXPECT_EQ(readFile(target + QStringLiteral("/inside")), existing);
            } else {
                EXPECT_EQ(readFile(target), before);
            }
            EXPECT_EQ(folderEntries(folder.path()), entriesBefore);
        }
        if (c.sourceExists && c.target != Target::Source) {
            EXPECT_EQ(readFile(sourcePath), source);
        }
    }
}

// A writer that makes its own file (and refuses an existing one) gets a free
// name; what it leaves after failing goes with the copy.
TEST(StagedFileCopyTest, AWriterMakesTheCopyUnderTheTemporaryName)
{
    const struct
    {
        const char *name;
        bool writes;
        // The database's rollback journal beside the copy, as a writer
        // stopped inside its batch leaves it.
        bool journal;
        bool succeeds;
        bool commits;
    } cases[] = {
        {"written and committed", true, false, true, true},
        {"writer fails after a partial file", true, false, false, false},
        {"writer fails after a partial file and its journal", true, true, false, false},
        {"writer fails before writing", false, false, false, false},
        {"written with a journal left, never committed", true, true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString target = folder.filePath(QStringLiteral("Bike.pxi"));
        ASSERT_TRUE(writeFile(target, "before"));
        const QStringList entriesBefore = folderEntries(folder.path());
        {
            Prax::StagedFileCopy copy(target);
            QString given;
            const bool staged = copy.stageWith([&](const QString &path) {
                given = path;
                if (QFileInfo::exists(path))
                    return false;
                if (c.writes && !writeFile(path, "written"))
                    return false;
                if (c.journal && !writeFile(path + QStringLiteral("-journal"), "journal"))
                    return false;
                return c.succeeds;
            });
            EXPECT_EQ(staged, c.succeeds);
            EXPECT_EQ(QFileInfo(given).absolutePath(), QFileInfo(target).absolutePath());
            if (staged) {
                EXPECT_EQ(copy.stagedPath(), given);
                EXPECT_EQ(readFile(target), QByteArray("before"));
                if (c.commits) {
                    EXPECT_TRUE(copy.commit(Prax::StagedFileCopy::Commit::Replace));
                }
            } else {
                EXPECT_TRUE(copy.stagedPath().isEmpty());
                EXPECT_EQ(folderEntries(folder.path()), entriesBefore);
            }
        }
        EXPECT_EQ(readFile(target), c.commits ? QByteArray("written") : QByteArray("before"));
        EXPECT_EQ(folderEntries(folder.path()), entriesBefore);
    }
}

// A copy meant for a name that was free takes it only while it is: a file
// that appeared there meanwhile stays as it is, the copy stays staged, and
// a commit that may replace then puts it in place.
TEST(StagedFileCopyTest, AFreeNameIsTakenNeverReplaced)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString source = folder.filePath(QStringLiteral("Source.pxi"));
    ASSERT_TRUE(writeFile(source, "ours"));
    const QString target = folder.filePath(QStringLiteral("N.pxi"));
    Prax::StagedFileCopy copy(target);
    ASSERT_TRUE(copy.copyFrom(source));
    ASSERT_TRUE(writeFile(target, "theirs"));
    EXPECT_FALSE(copy.commit(Prax::StagedFileCopy::Commit::TakeFreeName));
    EXPECT_EQ(copy.systemError(), EEXIST);
    EXPECT_EQ(readFile(target), QByteArray("theirs"));
    EXPECT_EQ(readFile(copy.stagedPath()), QByteArray("ours"));
    EXPECT_TRUE(copy.commit(Prax::StagedFileCopy::Commit::Replace));
    EXPECT_EQ(readFile(target), QByteArray("ours"));

    const QString free = folder.filePath(QStringLiteral("Free.pxi"));
    Prax::StagedFileCopy second(free);
    ASSERT_TRUE(second.copyFrom(source));
    EXPECT_TRUE(second.commit(Prax::StagedFileCopy::Commit::TakeFreeName));
    EXPECT_EQ(readFile(free), QByteArray("ours"));
    EXPECT_TRUE(second.stagedPath().isEmpty());
}

// The children a test forks, killed and reaped however the test ends: an
// assertion that fails half-way leaves none running. A child dies with the
// test process, too.
class Children
{
public:
    Children() = default;
    Children(const Children &) = delete;
    Children &operator=(const Children &) = delete;
    ~Children()
    {
        for (const pid_t pid : m_running)
            stop(pid);
    }

    // Runs body in a child, which waits there or after it to be killed; -1
    // when there is no child.
    pid_t start(const std::function<void()> &body)
    {
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The parent may have gone before the line above.
            if (::getppid() != parent)
                ::_exit(1);
            body();
            for (;;)
                ::pause();
        }
        if (pid > 0)
            m_running.push_back(pid);
        return pid;
    }

    // SIGKILL, as a crash ends a process.
    void kill(pid_t pid)
    {
        const auto found = std::find(m_running.begin(), m_running.end(), pid);
        if (found == m_running.end())
            return;
        m_running.erase(found);
        stop(pid);
    }

    bool isRunning(pid_t pid) const
    {
        return std::find(m_running.cbegin(), m_running.cend(), pid) != m_running.cend()
            && ::waitpid(pid, nullptr, WNOHANG) == 0;
    }

private:
    static void stop(pid_t pid)
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    std::vector<pid_t> m_running;
};

// A process killed while its copy waits staged (a forked child, ended by
// SIGKILL as a crash ends it) leaves the copy beside the name, and the
// database's journal beside the copy when it was killed inside a batch.
// While the process lives they are held and stay; once it is gone, the next
// staging in that folder removes what it left, and nothing else: the user's
// hidden files of a like shape, a copy this process holds, files elsewhere.
TEST(StagedFileCopyTest, WhatAKilledProcessStagedGoesWithTheNextStagingThere)
{
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(folder.isValid() && elsewhere.isValid());
    const QString source = folder.filePath(QStringLiteral("Project.pxi"));
    ASSERT_TRUE(writeFile(source, "project"));
    // The user's own: hidden names such as an editor or another program
    // leaves, some in this program's old shape.
    const char *const usersNames[] = {".Bike.a1B2c3", ".Bike.pxi.swp", ".Bike.a1B2c3.tavrine-copy",
                                      ".Bike.a1B2c3.tavrine-copy-journal", ".Bike.tavrine-lock"};
    for (const char *name : usersNames)
        ASSERT_TRUE(writeFile(folder.filePath(QLatin1String(name)), "user's"));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral(".Dir.a1B2c3.tavrine-lock")));

    Children children;
    const struct
    {
        const char *name;
        QString target;
        bool journal;
        bool killed;
    } cases[] = {
        {"killed with a journal beside its copy", folder.filePath(QStringLiteral("Bike.pxi")), true, true},
        {"killed before its batch began", folder.filePath(QStringLiteral("Car.pxi")), false, true},
        {"living, with a journal", folder.filePath(QStringLiteral("Other.pxi")), true, false},
        {"killed, in another folder", elsewhere.filePath(QStringLiteral("Bike.pxi")), true, true},
    };
    std::vector<pid_t> pids;
    int stagedHere = 0;
    const QStringList before = folderEntries(folder.path());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const bool journal = c.journal;
        const QString target = c.target;
        const pid_t pid = children.start([&] {
            Prax::StagedFileCopy copy(target);
            char answer = copy.copyFrom(source) ? 'y' : 'n';
            if (journal && !writeFile(copy.stagedPath() + QStringLiteral("-journal"), "journal"))
                answer = 'n';
            (void)!::write(ready[1], &answer, 1);
            // Holding the copy until killed.
            for (;;)
                ::pause();
        });
        ::close(ready[1]);
        char answer = 'n';
        EXPECT_EQ(::read(ready[0], &answer, 1), 1);
        ::close(ready[0]);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(answer, 'y');
        pids.push_back(pid);
        if (QFileInfo(c.target).absolutePath() == QFileInfo(folder.path()).absoluteFilePath())
            stagedHere += c.journal ? 3 : 2;
    }
    const QStringList staged = folderEntries(folder.path());
    ASSERT_EQ(staged.size(), before.size() + stagedHere) << staged.join(QLatin1Char(' ')).toStdString();
    const QStringList stagedElsewhere = folderEntries(elsewhere.path());
    ASSERT_EQ(stagedElsewhere.size(), 3) << stagedElsewhere.join(QLatin1Char(' ')).toStdString();
    Prax::StagedFileCopy::removeAbandoned(folder.path());
    EXPECT_EQ(folderEntries(folder.path()), staged) << "a copy was removed while its process lived";

    for (size_t i = 0; i < pids.size(); ++i) {
        if (cases[i].killed)
            children.kill(pids[i]);
    }
    {
        Prax::StagedFileCopy ours(folder.filePath(QStringLiteral("Ours.pxi")));
        ASSERT_TRUE(ours.copyFrom(source));
        const QString oursStaged = QFileInfo(ours.stagedPath()).fileName();
        QStringList expected = staged;
        for (const QString &name : staged) {
            if ((name.startsWith(QLatin1String(".Bike.")) || name.startsWith(QLatin1String(".Car.")))
                && !before.contains(name))
                expected.removeAll(name);
        }
        expected << oursStaged << oursStaged.left(oursStaged.lastIndexOf(QLatin1Char('.')))
                + QStringLiteral(".tavrine-lock");
        expected.sort();
        EXPECT_EQ(folderEntries(folder.path()), expected);
        // This process's own copy is held, too.
        Prax::StagedFileCopy::removeAbandoned(folder.path());
        EXPECT_EQ(folderEntries(folder.path()), expected);
    }
    EXPECT_EQ(folderEntries(elsewhere.path()), stagedElsewhere) << "another folder was looked at";
    for (size_t i = 0; i < pids.size(); ++i) {
        if (!cases[i].killed) {
            EXPECT_TRUE(children.isRunning(pids[i]));
            children.kill(pids[i]);
        }
    }
    Prax::StagedFileCopy::removeAbandoned(folder.path());
    EXPECT_EQ(folderEntries(folder.path()), before);
    for (const char *name : usersNames)
        EXPECT_EQ(readFile(folder.filePath(QLatin1String(name))), QByteArray("user's")) << name;
}

} // namespace
