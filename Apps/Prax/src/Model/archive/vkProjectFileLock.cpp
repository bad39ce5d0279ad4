#include "Model/archive/vkProjectFileLock.h"

#include <vkOSUtils.h>

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace Prax {

namespace {

using FileKey = std::pair<quint64, quint64>;

// A lock met is tried again this often, this long apart: another process
// that only looks whether the file is free holds it for a moment.
constexpr int kLockTries = 20;
constexpr std::chrono::milliseconds kLockRetryPause(10);
// The kernel's list is read at most this often to name a holder.
constexpr int kListReads = 6;

// The descriptor each open file of this process is kept by, how many
// writers share its flock() and how many readers keep it open. A second
// descriptor of the same file would take its own flock() and meet the first
// as another process's, and closing it would drop the database's locks.
struct Registry
{
    struct Entry
    {
        int descriptor;
        int writers;
        int readers;
    };
    std::mutex mutex;
    std::map<FileKey, Entry> entries;
    ProjectFileLock::LockListReader listReader;
};

Registry &registry()
{
    static Registry s_registry;
    return s_registry;
}

bool keyOf(const QString &path, FileKey *key)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    *key = {quint64(status.st_dev), quint64(status.st_ino)};
    return true;
}

// A descriptor of the regular file at path, with its key; -1 when it
// cannot be opened. Not inherited by the programs this one starts (a
// browser), which would hold the lock on after this process ended.
int openFile(const QString &path, FileKey *key)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        return -1;
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return -1;
    }
    *key = {quint64(status.st_dev), quint64(status.st_ino)};
    return descriptor;
}

// The registry's entry of the file at path, made with a descriptor of its
// own when there is none; end() when the file cannot be opened. Under the
// registry's mutex.
std::map<FileKey, Registry::Entry>::iterator entryOf(Registry &locks, const QString &path)
{
    FileKey key;
    if (!keyOf(path, &key))
        return locks.entries.end();
    auto found = locks.entries.find(key);
    if (found != locks.entries.end())
        return found;
    const int descriptor = openFile(path, &key);
    if (descriptor < 0)
        return locks.entries.end();
    // Replaced between the two looks: the file opened is the one kept.
    found = locks.entries.find(key);
    if (found != locks.entries.end()) {
        ::close(descriptor);
        return found;
    }
    return locks.entries.insert({key, {descriptor, 0, 0}}).first;
}

// Closes the entry's descriptor once nothing of this process uses it.
// Under the registry's mutex.
void releaseIfUnused(Registry &locks, std::map<FileKey, Registry::Entry>::iterator entry)
{
    if (entry->second.writers > 0 || entry->second.readers > 0)
        return;
    // Closing the descriptor lets go of the flock() and of nothing else.
    ::close(entry->second.descriptor);
    locks.entries.erase(entry);
}

// One non-blocking flock() call; errno tells why it failed.
bool tryFlock(int descriptor, int operation)
{
    int result;
    do
        result = ::flock(descriptor, operation | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// The first line of a file of /proc, empty when it cannot be read.
std::string firstLine(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

QByteArray readProcLocks()
{
    QFile list(QStringLiteral("/proc/locks"));
    if (!list.open(QIODevice::ReadOnly))
        return QByteArray();
    return list.readAll();
}

// /proc/locks names a file as "major:minor:inode", the device numbers in
// hexadecimal.
std::string procLocksName(quint64 device, quint64 inode)
{
    char name[64];
    std::snprintf(name, sizeof name, "%02x:%02x:%llu", unsigned(major(dev_t(device))), unsigned(minor(dev_t(device))),
                  static_cast<unsigned long long>(inode));
    return name;
}

// The flock() holders of the file other than this process in one reading
// of the kernel's list, in the list's order and each once. A waiter ("->")
// holds nothing.
std::vector<qint64> otherFlockHolders(const QByteArray &list, quint64 device, quint64 inode)
{
    std::vector<qint64> pids;
    std::istringstream in(list.toStdString());
    const std::string wanted = procLocksName(device, inode);
    const qint64 self = qint64(::getpid());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string number, kind, advisory, access, pid, file;
        fields >> number >> kind;
        if (kind == "->")
            continue;
        fields >> advisory >> access >> pid >> file;
        if (kind != "FLOCK" || file != wanted)
            continue;
        const qint64 holder = std::atoll(pid.c_str());
        if (holder != self && std::find(pids.begin(), pids.end(), holder) == pids.end())
            pids.push_back(holder);
    }
    return pids;
}

} // namespace

QString ProjectFileLock::Holder::description() const
{
    if (pid <= 0)
        return QCoreApplication::translate("Prax::ProjectFileLock", "another process");
    if (isThisApplication)
        return QCoreApplication::translate("Prax::ProjectFileLock", "another window of Tavrine Lumidor (process %1)")
            .arg(pid);
    if (name.isEmpty())
        return QCoreApplication::translate("Prax::ProjectFileLock", "another program (process %1)").arg(pid);
    return QCoreApplication::translate("Prax::ProjectFileLock", "another program, %2 (process %1)").arg(pid).arg(name);
}

void ProjectFileLock::setLockListReader(LockListReader reader)
{
    Registry &locks = registry();
    const std::lock_guard<std::mutex> guard(locks.mutex);
    locks.listReader = std::move(reader);
}

ProjectFileLock::Holder ProjectFileLock::holderOf(quint64 device, quint64 inode)
{
    LockListReader reader;
    {
        Registry &locks = registry();
        const std::lock_guard<std::mutex> guard(locks.mutex);
        reader = locks.listReader;
    }
    // The kernel hands the list out a page per read and builds it again
    // between reads: a line may be missing from one reading or stand twice.
    // Two readings that agree name the holder; failing that, the last one
    // that named anybody.
    Holder holder;
    std::vector<qint64> previous;
    for (int read = 0; read < kListReads; ++read) {
        const std::vector<qint64> pids = otherFlockHolders(reader ? reader() : readProcLocks(), device, inode);
        if (!pids.empty()) {
            holder.pid = pids.front();
            if (pids == previous)
                break;
        }
        previous = pids;
    }
    if (holder.pid <= 0)
        return holder;
    holder.name = QString::fromStdString(firstLine("/proc/" + std::to_string(holder.pid) + "/comm"));
    const std::string own = firstLine("/proc/self/comm");
    holder.isThisApplication = !holder.name.isEmpty() && holder.name.toStdString() == own;
    return holder;
}

ProjectFileLock::ProjectFileLock(quint64 device, quint64 inode, bool isWriter)
    : m_device(device)
    , m_inode(inode)
    , m_isWriter(isWriter)
{
}

QByteArray ProjectFileLock::fileIdentity() const
{
    return QByteArray::fromStdString(Vostrek::Base::FileIdentity(m_device, m_inode));
}

ProjectFileLock::~ProjectFileLock()
{
    Registry &locks = registry();
    const std::lock_guard<std::mutex> guard(locks.mutex);
    const auto found = locks.entries.find({m_device, m_inode});
    if (found == locks.entries.end())
        return;
    Registry::Entry &entry = found->second;
    if (!m_isWriter) {
        --entry.readers;
    } else if (--entry.writers == 0 && entry.readers > 0) {
        // Kept open for a reader: only the lock goes.
        ::flock(entry.descriptor, LOCK_UN);
    }
    releaseIfUnused(locks, found);
}

std::shared_ptr<ProjectFileLock> ProjectFileLock::acquire(const QString &path, bool *heldElsewhere, Holder *holder,
                                                          const ProjectFileLock *sharing)
{
    *heldElsewhere = false;
    Registry &locks = registry();
    // Under the mutex throughout: a lock let go on another thread meanwhile
    // would otherwise still hold the file when this one tries it, and look
    // like another process's.
    std::unique_lock<std::mutex> guard(locks.mutex);
    const auto found = entryOf(locks, path);
    if (found == locks.entries.end())
        return nullptr;
    Registry::Entry &entry = found->second;
    if (entry.writers > 0 && !(sharing && sharing->m_isWriter && sharing->m_device == found->first.first
                               && sharing->m_inode == found->first.second)) {
        // Another window, or a save in progress, of this process writes it.
        *heldElsewhere = true;
        if (holder) {
            holder->pid = qint64(::getpid());
            holder->name = QString::fromStdString(firstLine("/proc/self/comm"));
            holder->isThisApplication = true;
        }
        return nullptr;
    }
    if (entry.writers == 0) {
        bool taken = tryFlock(entry.descriptor, LOCK_EX);
        for (int tried = 1; !taken && errno == EWOULDBLOCK && tried < kLockTries; ++tried) {
            std::this_thread::sleep_for(kLockRetryPause);
            taken = tryFlock(entry.descriptor, LOCK_EX);
        }
        if (!taken) {
            const bool held = errno == EWOULDBLOCK;
            const FileKey key = found->first;
            releaseIfUnused(locks, found);
            *heldElsewhere = held;
            if (held && holder) {
                guard.unlock();
                *holder = holderOf(key.first, key.second);
            }
            return nullptr;
        }
    }
    ++entry.writers;
    return std::shared_ptr<ProjectFileLock>(new ProjectFileLock(found->first.first, found->first.second, true));
}

std::shared_ptr<ProjectFileLock> ProjectFileLock::keepOpen(const QString &path)
{
    Registry &locks = registry();
    const std::lock_guard<std::mutex> guard(locks.mutex);
    const auto found = entryOf(locks, path);
    if (found == locks.entries.end())
        return nullptr;
    ++found->second.readers;
    return std::shared_ptr<ProjectFileLock>(new ProjectFileLock(found->first.first, found->first.second, false));
}

bool ProjectFileLock::readAt(const QString &path, qint64 offset, int size, QByteArray *bytes, int *systemError)
{
    int ignored = 0;
    int &failure = systemError ? *systemError : ignored;
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        failure = errno;
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        failure = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    Registry &locks = registry();
    const std::lock_guard<std::mutex> guard(locks.mutex);
    const auto found = locks.entries.find({quint64(status.st_dev), quint64(status.st_ino)});
    int descriptor = -1;
    if (found != locks.entries.end()) {
        descriptor = found->second.descriptor;
    } else {
        // Not open here: no lock of this process lies on it to be dropped.
        FileKey key;
        errno = 0;
        descriptor = openFile(path, &key);
        if (descriptor < 0) {
            // Replaced by what is no regular file since the look above.
            failure = errno != 0 ? errno : EINVAL;
            return false;
        }
    }
    bytes->resize(size);
    qint64 got = 0;
    bool read = true;
    while (got < size) {
        const ssize_t n = ::pread(descriptor, bytes->data() + got, size_t(size - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failure = errno;
            read = false;
            break;
        }
        if (n == 0)
            break;
        got += n;
    }
    if (found == locks.entries.end())
        ::close(descriptor);
    bytes->resize(read ? int(got) : 0);
    return read;
}

bool ProjectFileLock::isHeldElsewhere(const QString &path, Holder *holder)
{
    FileKey key;
    bool held = false;
    {
        Registry &locks = registry();
        const std::lock_guard<std::mutex> guard(locks.mutex);
        if (!keyOf(path, &key))
            return false;
        const auto found = locks.entries.find(key);
        if (found != locks.entries.end() && found->second.writers > 0)
            return false;
        // Asked of the lock itself, in one call: a shared lock is refused
        // while any other process holds the writers' one. On the descriptor
        // this process keeps when it has the file open: closing another
        // would drop the database's POSIX locks on the file. A file not
        // open here has no database lock of this process to lose.
        int descriptor = found != locks.entries.end() ? found->second.descriptor : openFile(path, &key);
        if (descriptor < 0)
            return false;
        if (tryFlock(descriptor, LOCK_SH))
            ::flock(descriptor, LOCK_UN);
        else
            held = errno == EWOULDBLOCK;
        if (found == locks.entries.end())
            ::close(descriptor);
    }
    if (held && holder)
        *holder = holderOf(key.first, key.second);
    return held;
}

} // namespace Prax
