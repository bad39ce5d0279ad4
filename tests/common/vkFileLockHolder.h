#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVector>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace VkTest {

// A forked child of the test holding a flock() on a file, as another
// process of the application holding a project open does; killed with
// SIGKILL (as a crash ends it) by kill() or at the end of the scope. The
// child only makes calls that are safe after a fork in a threaded process.
class FlockHolder
{
public:
    explicit FlockHolder(const QString &path)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        const QByteArray name = QFile::encodeName(path);
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open(name.constData(), O_RDONLY);
            const char answer = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char answer = 'n';
        m_holds = m_pid > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~FlockHolder() { kill(); }
    FlockHolder(const FlockHolder &) = delete;
    FlockHolder &operator=(const FlockHolder &) = delete;

    // Whether the child took the lock.
    bool holds() const { return m_holds; }
    qint64 pid() const { return m_pid; }

    void kill()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = 0;
        m_holds = false;
    }

private:
    pid_t m_pid = 0;
    bool m_holds = false;
};

// A forked child making other processes' locks come and go, as a desktop
// with a database program or a browser running does: it holds flock() and
// POSIX byte-range locks on each of the given files and lets them go and
// takes them again, round after round, so that the kernel's list of locks
// changes all the time and is longer than the page it is read by. Killed at
// the end of the scope. The child makes only calls that are safe after a
// fork in a threaded process.
class LockChurn
{
public:
    explicit LockChurn(const QStringList &paths)
    {
        QVector<QByteArray> names;
        for (const QString &path : paths)
            names.append(QFile::encodeName(path));
        int ready[2];
        if (names.isEmpty() || ::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            const int count = names.size();
            int descriptors[1024];
            bool opened = count <= 1024;
            for (int i = 0; opened && i < count; ++i) {
                descriptors[i] = ::open(names.at(i).constData(), O_RDWR);
                opened = descriptors[i] >= 0;
            }
            const char answer = opened ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            if (!opened)
                ::_exit(1);
            // On the first processor: the kernel lists each processor's
            // locks in turn, newest first, so that every lock taken or let
            // go here moves the lines of every other lock in the list.
            cpu_set_t first;
            CPU_ZERO(&first);
            CPU_SET(0, &first);
            (void)::sched_setaffinity(0, sizeof first, &first);
            struct flock range = {};
            range.l_whence = SEEK_SET;
            for (bool take = true;; take = !take) {
                // All taken, then all let go: the list grows and shrinks by
                // the whole count. Every other file by flock(), the others
                // by byte range.
                for (int i = 0; i < count; ++i) {
                    if (i % 2 == 0) {
                        (void)::flock(descriptors[i], take ? LOCK_EX : LOCK_UN);
                    } else {
                        range.l_type = take ? F_WRLCK : F_UNLCK;
                        (void)::fcntl(descriptors[i], F_SETLK, &range);
                    }
                }
            }
        }
        ::close(ready[1]);
        char answer = 'n';
        m_runs = m_pid > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~LockChurn()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    LockChurn(const LockChurn &) = delete;
    LockChurn &operator=(const LockChurn &) = delete;

    bool runs() const { return m_runs; }

    // Files for the churn: count empty files in folder.
    static QStringList makeFiles(const QString &folder, int count)
    {
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            const QString path = folder + QStringLiteral("/churn%1").arg(i);
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                paths.append(path);
        }
        return paths;
    }

private:
    pid_t m_pid = 0;
    bool m_runs = false;
};

// A forked child looking again and again whether a file is free, as
// another process of the application does before it writes onto a file: a
// shared flock() taken without waiting and let go at once. Killed at the
// end of the scope.
class FlockProber
{
public:
    explicit FlockProber(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open(name.constData(), O_RDONLY);
            const char answer = fd >= 0 ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            for (;;) {
                if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
                    (void)::flock(fd, LOCK_UN);
            }
        }
        ::close(ready[1]);
        char answer = 'n';
        m_runs = m_pid > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~FlockProber()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    FlockProber(const FlockProber &) = delete;
    FlockProber &operator=(const FlockProber &) = delete;

    bool runs() const { return m_runs; }

private:
    pid_t m_pid = 0;
    bool m_runs = false;
};

// Whether a process of its own could take the file's flock() now.
inline bool anotherProcessCanLock(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(name.constData(), O_RDONLY);
        ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The POSIX lock another process meets asking for a write lock on one byte
// of the file (F_GETLK): F_UNLCK when none lies there, F_RDLCK or F_WRLCK
// for the lock that does, -1 when it cannot ask.
inline int posixLockMet(const QString &path, off_t offset)
{
    const QByteArray name = QFile::encodeName(path);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(name.constData(), O_RDONLY);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = offset;
        lock.l_len = 1;
        if (fd < 0 || ::fcntl(fd, F_GETLK, &lock) != 0)
            ::_exit(3);
        ::_exit(lock.l_type == F_UNLCK ? 0 : lock.l_type == F_RDLCK ? 1 : 2);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status))
        return -1;
    switch (WEXITSTATUS(status)) {
    case 0:
        return F_UNLCK;
    case 1:
        return F_RDLCK;
    case 2:
        return F_WRLCK;
    default:
        return -1;
    }
}

// The bytes the database locks in its file: a writer's reserved byte, and
// the first byte of the readers' shared range.
constexpr off_t kDatabaseReservedByte = 0x40000001;
constexpr off_t kDatabaseSharedByte = 0x40000002;

} // namespace VkTest
