/*
 * Checks the decision to start again with huge pages, first as plain string functions and then
 * with a real child process. The decision takes the current tunables, the C library version and
 * the kernel's mode line, and gives the tunables for the new start, or an empty string to run on.
 * The last test feeds the same function with this machine's values, so what it expects of the
 * child follows the machine the test runs on.
 */
#include <vkHugePages.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gnu/libc-version.h>

#include <fstream>
#include <string>

namespace Base = Vostrek::Base;

namespace {

const char kMadvise[] = "always [madvise] never";

std::string hugePageMode()
{
    // If the file cannot be opened the line stays empty, which is the "no such kernel file" case
    // below and means no new start.
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(file, line);
    return line;
}

} // namespace

TEST(HugePages, TunablesToStartAgainWith)
{
    // A hugetlb entry of either value stops a new start: 1 means it has happened, 0 is the user's
    // choice. Otherwise the entry goes behind what is set, joined by a colon. The version is
    // compared as numbers, major first, so 3.0 passes although its minor number is below 35.
    const struct {
        const char *name;
        const char *current; // null: not set
        const char *libc;
        const char *mode;
        const char *expected; // "": run on as started
    } cases[] = {
        {"not set", nullptr, "2.36", kMadvise, "glibc.malloc.hugetlb=1"},
        {"set but empty", "", "2.36", kMadvise, "glibc.malloc.hugetlb=1"},
        {"the user's other tunables stay first", "glibc.malloc.arena_max=2:glibc.malloc.trim_threshold=0", "2.36",
         kMadvise, "glibc.malloc.arena_max=2:glibc.malloc.trim_threshold=0:glibc.malloc.hugetlb=1"},
        {"started again already", "glibc.malloc.hugetlb=1", "2.36", kMadvise, ""},
        {"the user turned it off", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=0", "2.36", kMadvise, ""},
        {"a longer name is another tunable", "glibc.malloc.hugetlbx=0", "2.36", kMadvise,
         "glibc.malloc.hugetlbx=0:glibc.malloc.hugetlb=1"},
        {"first version with the tunable", nullptr, "2.35", kMadvise, "glibc.malloc.hugetlb=1"},
        {"a later major version", nullptr, "3.0", kMadvise, "glibc.malloc.hugetlb=1"},
        {"too old a C library", nullptr, "2.34", kMadvise, ""},
        {"an unreadable version", nullptr, "unknown", kMadvise, ""},
        {"huge pages always", nullptr, "2.36", "[always] madvise never", "glibc.malloc.hugetlb=1"},
        {"huge pages off", nullptr, "2.36", "always madvise [never]", ""},
        {"no such kernel file", nullptr, "2.36", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Base::HugePageTunables(c.current, c.libc, c.mode), c.expected);
    }
}

TEST(HugePages, ChildProcessesGetTheUsersTunablesBack)
{
    // Only the entry with value 1 is taken out, together with its colon. A 0 was set by the user
    // and has to reach the child processes.
    const struct {
        const char *current;
        const char *expected;
    } cases[] = {
        {"glibc.malloc.hugetlb=1", ""},
        {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1", "glibc.malloc.arena_max=2"},
        {"glibc.malloc.hugetlb=0", "glibc.malloc.hugetlb=0"},
        {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1:glibc.malloc.trim_threshold=0",
         "glibc.malloc.arena_max=2:glibc.malloc.trim_threshold=0"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.current);
        EXPECT_EQ(Base::WithoutHugePageTunable(c.current), c.expected);
    }
}

// The real start: once at most, same process id, the arguments intact.
TEST(HugePages, ProgramStartsAgainOnceWithItsArguments)
{
    const QStringList arguments = {QStringLiteral("a b"), QString(), QStringLiteral("--flag=1")};
    const struct {
        const char *name;
        const char *current; // null: not set
    } cases[] = {
        {"not set", nullptr},
        {"the user's own tunables", "glibc.malloc.arena_max=2"},
        {"the user turned it off", "glibc.malloc.hugetlb=0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removed first, so a value set for the test run itself cannot reach the "not set" case.
        environment.remove(QStringLiteral("GLIBC_TUNABLES"));
        if (c.current)
            environment.insert(QStringLiteral("GLIBC_TUNABLES"), QString::fromLatin1(c.current));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(VK_HUGE_PAGES_CHILD), arguments);
        ASSERT_TRUE(child.waitForStarted(30000));
        // Has to be read while the child runs, since QProcess gives 0 once it has finished.
        const qint64 processId = child.processId();
        ASSERT_TRUE(child.waitForFinished(30000));
        ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        const QStringList lines = QString::fromLocal8Bit(child.readAllStandardOutput()).split(
            QLatin1Char('\n'), Qt::SkipEmptyParts);

        const QString pid = QStringLiteral("pid=%1 ").arg(processId);
        // The empty second argument shows as two bars side by side; losing it would leave only
        // one.
        const QString args = QStringLiteral(" args=a b||--flag=1");
        const QString before = c.current ? QString::fromLatin1(c.current) : QStringLiteral("(unset)");
#if defined(__SANITIZE_ADDRESS__)
        // With the address sanitizer the child is expected to run on as started, so only one line
        // is due.
        const std::string again;
#else
        // The second start finds hugetlb=1 in its tunables and runs on, so two lines are the most
        // there can be.
        const std::string again = Base::HugePageTunables(c.current, gnu_get_libc_version(), hugePageMode());
#endif
        QStringList expected = {pid + QStringLiteral("tunables=") + before + args};
        if (!again.empty())
            expected << pid + QStringLiteral("tunables=") + QString::fromStdString(again) + args;
        EXPECT_EQ(lines, expected);
    }
}
