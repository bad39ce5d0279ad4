#include "Model/archive/vkProjectFileLock.h"
#include "Model/archive/vkSqlProjectFile.h"

#include "Model/vkProjectTestSupport.h"

#include "common/vkFileLockHolder.h"
#include "common/vkReadOnlyFolder.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace Prax;
using VkTest::anotherProcessCanLock;
using VkTest::FlockHolder;

namespace {

// The kernel's list of locks as one reading gives it.
QByteArray procLocks()
{
    QFile list(QStringLiteral("/proc/locks"));
    return list.open(QIODevice::ReadOnly) ? list.readAll() : QByteArray();
}

// The list without the lines of the process pid, as a reading that lost
// them between two pages gives it.
QByteArray withoutProcess(const QByteArray &list, qint64 pid)
{
    QByteArray kept;
    for (const QByteArray &line : list.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (line.isEmpty() || (fields.size() > 4 && fields.at(4) == QByteArray::number(pid)))
            continue;
        kept += line + '\n';
    }
    return kept;
}

// Puts a reader of the list in place for one scope.
class ListReaderScope
{
public:
    explicit ListReaderScope(ProjectFileLock::LockListReader reader)
    {
        ProjectFileLock::setLockListReader(std::move(reader));
    }
    ~ListReaderScope() { ProjectFileLock::setLockListReader(nullptr); }
    ListReaderScope(const ListReaderScope &) = delete;
    ListReaderScope &operator=(const ListReaderScope &) = delete;
};

} // namespace

namespace {

// Another program holding the file's flock(): a python3 interpreter,
// killed at the end.
class PythonHolder
{
public:
    explicit PythonHolder(const QString &path)
    {
        m_process.start(QStringLiteral(VK_PYTHON3),
                        {QStringLiteral("-c"),
                         QStringLiteral("import fcntl, sys, time\n"
                                        "f = open(sys.argv[1])\n"
                                        "fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
                                        "print('held', flush=True)\n"
                                        "time.sleep(600)\n"),
                         path});
        m_holds = m_process.waitForReadyRead(20000);
    }
    ~PythonHolder()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }

    bool holds() const { return m_holds; }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    bool m_holds = false;
};

class ProjectFileLockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        VkTest::makeArchive(m_file, {{QStringLiteral("Project.xml"), QByteArray("<Project/>")}});
    }

    // The holder named when the lock of m_file is refused, which must be
    // the process pid.
    ProjectFileLock::Holder refusedBy(qint64 pid)
    {
        bool held = false;
        ProjectFileLock::Holder holder;
        EXPECT_FALSE(ProjectFileLock::acquire(m_file, &held, &holder));
        EXPECT_TRUE(held);
        EXPECT_EQ(holder.pid, pid);
        return holder;
    }

    QTemporaryDir m_dir;
    const QString m_file = m_dir.filePath(QStringLiteral("held.pxi"));
};

} // namespace

// Who meets whom: this process's locks among themselves and against
// another process's, named by the kernel's list, and gone with the holder.
TEST_F(ProjectFileLockTest, HoldersMeetAndShare)
{
    {
        SCOPED_TRACE("taken here: another process can't take it, nor anything else here; shared with its own "
                     "holder until the last lets go");
        bool held = true;
        std::shared_ptr<ProjectFileLock> first = ProjectFileLock::acquire(m_file, &held);
        ASSERT_TRUE(first);
        EXPECT_FALSE(held);
        EXPECT_FALSE(anotherProcessCanLock(m_file));
        ProjectFileLock::Holder here;
        EXPECT_FALSE(ProjectFileLock::acquire(m_file, &held, &here));
        EXPECT_TRUE(held);
        EXPECT_EQ(here.pid, qint64(::getpid()));
        EXPECT_TRUE(here.isThisApplication);
        std::shared_ptr<ProjectFileLock> second = ProjectFileLock::acquire(m_file, &held, nullptr, first.get());
        EXPECT_TRUE(second);
        EXPECT_FALSE(held);
        EXPECT_FALSE(ProjectFileLock::isHeldElsewhere(m_file));
        first.reset();
        EXPECT_FALSE(anotherProcessCanLock(m_file));
        second.reset();
        EXPECT_TRUE(anotherProcessCanLock(m_file));
    }
    {
        SCOPED_TRACE("held by another process of this program");
        auto other = std::make_unique<FlockHolder>(m_file);
        ASSERT_TRUE(other->holds());
        const ProjectFileLock::Holder holder = refusedBy(other->pid());
        EXPECT_TRUE(holder.isThisApplication);
        EXPECT_TRUE(holder.description().contains(QString::number(other->pid()))) << holder.description().toStdString();
        ProjectFileLock::Holder probed;
        EXPECT_TRUE(ProjectFileLock::isHeldElsewhere(m_file, &probed));
        EXPECT_EQ(probed.pid, other->pid());
        SCOPED_TRACE("its kill -9 leaves nothing behind");
        other->kill();
        bool held = true;
        std::shared_ptr<ProjectFileLock> after = ProjectFileLock::acquire(m_file, &held);
        EXPECT_TRUE(after);
        EXPECT_FALSE(held);
    }
    {
        SCOPED_TRACE("held by another program");
        auto other = std::make_unique<PythonHolder>(m_file);
        ASSERT_TRUE(other->holds());
        const ProjectFileLock::Holder holder = refusedBy(other->pid());
        EXPECT_FALSE(holder.isThisApplication);
        EXPECT_TRUE(holder.name.startsWith(QStringLiteral("python"))) << holder.name.toStdString();
    }
    {
        SCOPED_TRACE("no file: nothing to lock, and nobody holds it");
        bool held = true;
        const QString missing = m_dir.filePath(QStringLiteral("missing.pxi"));
        EXPECT_FALSE(ProjectFileLock::acquire(missing, &held));
        EXPECT_FALSE(held);
        EXPECT_FALSE(ProjectFileLock::isHeldElsewhere(missing));
    }
}

// The lock lies on the file, not its name: a rename carries it, a new file
// at the old name is free, and programs this one starts do not inherit it.
TEST_F(ProjectFileLockTest, FollowsTheFileNotItsName)
{
    bool held = false;
    std::shared_ptr<ProjectFileLock> lock = ProjectFileLock::acquire(m_file, &held);
    ASSERT_TRUE(lock);
    const QString renamed = m_dir.filePath(QStringLiteral("renamed.pxi"));
    ASSERT_TRUE(QFile::rename(m_file, renamed));
    EXPECT_FALSE(anotherProcessCanLock(renamed));
    std::shared_ptr<ProjectFileLock> atNewName = ProjectFileLock::acquire(renamed, &held, nullptr, lock.get());
    EXPECT_TRUE(atNewName);
    VkTest::makeArchive(m_file, {{QStringLiteral("Project.xml"), QByteArray("<Project/>")}});
    EXPECT_TRUE(anotherProcessCanLock(m_file));

    QProcess started;
    started.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(started.waitForStarted(10000));
    lock.reset();
    atNewName.reset();
    EXPECT_TRUE(anotherProcessCanLock(renamed)) << "a started program kept the lock";
    started.kill();
    started.waitForFinished(10000);
}

// The project file takes the lock when it opens for writing: one writer
// per file across processes and within one, any number of readers; only
// the file given its opener's lock shares it.
TEST_F(ProjectFileLockTest, ProjectFileOpensForWritingOnlyWhenNoOtherProcessDoes)
{
    {
        SCOPED_TRACE("two writers in one process");
        SqlProjectFile first(m_file, nullptr);
        SqlProjectFile second(m_file, nullptr);
        QString error;
        ASSERT_TRUE(first.open(&error, false)) << error.toStdString();
        EXPECT_FALSE(second.open(&error, false));
        EXPECT_EQ(error, QStringLiteral("The file is open for writing in another window of Tavrine Lumidor "
                                        "(process %1).")
                             .arg(::getpid()));
        SqlProjectFile reopened(m_file, nullptr);
        reopened.adoptWriterLock(first.writerLock());
        EXPECT_TRUE(reopened.open(&error, false)) << error.toStdString();
        EXPECT_TRUE(second.open(&error, true)) << error.toStdString();
        EXPECT_FALSE(anotherProcessCanLock(m_file));
    }
    EXPECT_TRUE(anotherProcessCanLock(m_file)) << "closing the files let go of the lock";
    {
        SCOPED_TRACE("held by another process: read-only opens, writing does not");
        auto other = std::make_unique<FlockHolder>(m_file);
        ASSERT_TRUE(other->holds());
        SqlProjectFile writer(m_file, nullptr);
        QString error;
        EXPECT_FALSE(writer.open(&error, false));
        EXPECT_TRUE(error.contains(QString::number(other->pid()))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("another window"))) << error.toStdString();
        SqlProjectFile reader(m_file, nullptr);
        EXPECT_TRUE(reader.open(&error, true)) << error.toStdString();
        EXPECT_EQ(reader.readFile(QStringLiteral("Project.xml")), QByteArray("<Project/>"));
        other->kill();
        EXPECT_TRUE(writer.open(&error, false)) << error.toStdString();
        EXPECT_FALSE(anotherProcessCanLock(m_file));
    }
}

// The kernel hands its list of locks out a page per read and builds it
// again between reads, so a reading drops or repeats lines: whatever the
// list says, a file another process holds is held, for the probe, the lock
// and the project file alike, and the holder is named only when the list
// names it.
TEST_F(ProjectFileLockTest, AListReadInPiecesNeverFreesAHeldFile)
{
    FlockHolder other(m_file);
    ASSERT_TRUE(other.holds());
    const qint64 pid = other.pid();
    int reads = 0;
    const struct
    {
        const char *name;
        ProjectFileLock::LockListReader reader;
        bool named;
    } readers[] = {
        {"the holder's line dropped", [pid] { return withoutProcess(procLocks(), pid); }, false},
        {"nothing read", [] { return QByteArray(); }, false},
        {"every line twice",
         [] {
             const QByteArray list = procLocks();
             return list + list;
         },
         true},
        {"the holder's line in every other reading",
         [&reads, pid] { return ++reads % 2 ? procLocks() : withoutProcess(procLocks(), pid); }, true},
    };
    for (const auto &row : readers) {
        SCOPED_TRACE(row.name);
        const ListReaderScope scope(row.reader);
        const qint64 named = row.named ? pid : 0;
        ProjectFileLock::Holder probed;
        EXPECT_TRUE(ProjectFileLock::isHeldElsewhere(m_file, &probed));
        EXPECT_EQ(probed.pid, named);
        const ProjectFileLock::Holder refused = refusedBy(named);
        EXPECT_EQ(refused.description(), probed.description());
        if (!row.named) {
            EXPECT_EQ(refused.description(), QStringLiteral("another process"));
        }
        SqlProjectFile writer(m_file, nullptr);
        QString error;
        EXPECT_FALSE(writer.open(&error, false));
        EXPECT_EQ(error, QStringLiteral("The file is open for writing in %1.").arg(refused.description()));
    }
}

// The same with the real list, while another process's locks on other
// files come and go all the time: every look finds the file held.
TEST_F(ProjectFileLockTest, AHeldFileStaysHeldWhileOtherLocksComeAndGo)
{
    FlockHolder other(m_file);
    ASSERT_TRUE(other.holds());
    VkTest::LockChurn churn(VkTest::LockChurn::makeFiles(m_dir.path(), 400));
    ASSERT_TRUE(churn.runs());
    int missed = 0;
    int unnamed = 0;
    constexpr int kLooks = 2000;
    for (int look = 0; look < kLooks; ++look) {
        ProjectFileLock::Holder holder;
        if (!ProjectFileLock::isHeldElsewhere(m_file, look % 20 == 0 ? &holder : nullptr))
            ++missed;
        else if (look % 20 == 0 && holder.pid != other.pid())
            ++unnamed;
    }
    EXPECT_EQ(missed, 0) << "of " << kLooks << " looks";
    // Naming stays best effort, but two readings that agree find the holder
    // nearly always.
    EXPECT_LE(unnamed, 2) << "of " << kLooks / 20 << " names";
}

// Another process looking whether the file is free holds its lock for a
// moment: a writer meeting that look waits it out instead of taking the
// file for held.
TEST_F(ProjectFileLockTest, AnotherProcessLookingDoesNotKeepAWriterOut)
{
    VkTest::FlockProber prober(m_file);
    ASSERT_TRUE(prober.runs());
    for (int open = 0; open < 200; ++open) {
        bool held = true;
        std::shared_ptr<ProjectFileLock> lock = ProjectFileLock::acquire(m_file, &held);
        ASSERT_TRUE(lock) << "refused at open " << open;
        EXPECT_FALSE(held);
    }
}

// A file the database can only read (a read-only mount, a file without
// write permission) opens read-only however it is asked for, and a
// read-only open holds no writers' lock: another process may open the file
// for writing, and is not told it is open for writing here.
TEST_F(ProjectFileLockTest, AFileThatCannotBeWrittenIsNotHeld)
{
    ASSERT_EQ(::chmod(QFile::encodeName(m_file).constData(), 0444), 0);
    {
        const VkTest::PermissionsObeyed obeyed;
        for (const bool readOnly : {false, true}) {
            SCOPED_TRACE(readOnly ? "opened read-only" : "opened for writing");
            SqlProjectFile file(m_file, nullptr);
            QString error;
            ASSERT_TRUE(file.open(&error, readOnly)) << error.toStdString();
            EXPECT_TRUE(file.isReadOnly());
            EXPECT_TRUE(anotherProcessCanLock(m_file));
            EXPECT_EQ(file.readFile(QStringLiteral("Project.xml")), QByteArray("<Project/>"));
        }
    }
    ::chmod(QFile::encodeName(m_file).constData(), 0644);
}
