#include "Model/archive/vkProjectFileLock.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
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

// The descriptor holding each locked file's flock() and how many locks of
// this process share it. A second descriptor of the same file would take
// its own flock() and meet the first as another process's.
struct Registry
{
    struct Entry
    {
        int descriptor;
        int users;
    };
    std::mutex mutex;
    std::map<FileKey, Entry> entries;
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

// The first line of a file of /proc, empty when it cannot be read.
std::string firstLine(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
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

// The flock() holders of the file other than this process, from the
// kernel's list; false when the list cannot be read. A waiter ("->") holds
// nothing.
bool otherFlockHolders(quint64 device, quint64 inode, std::vector<qint64> *pids)
{
    std::ifstream in("/proc/locks");
    if (!in)
        return false;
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
        if (holder != self)
            pids->push_back(holder);
    }
    return true;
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

ProjectFileLock::Holder ProjectFileLock::holderOf(quint64 device, quint64 inode)
{
    Holder holder;
    std::vector<qint64> pids;
    if (!otherFlockHolders(device, inode, &pids) || pids.empty())
        return holder;
    holder.pid = pids.front();
    if (holder.pid <= 0)
        return holder;
    holder.name = QString::fromStdString(firstLine("/proc/" + std::to_string(holder.pid) + "/comm"));
    const std::string own = firstLine("/proc/self/comm");
    holder.isThisApplication = !holder.name.isEmpty() && holder.name.toStdString() == own;
    return holder;
}

ProjectFileLock::ProjectFileLock(int descriptor, quint64 device, quint64 inode)
    : m_descriptor(descriptor)
    , m_device(device)
    , m_inode(inode)
{
}

ProjectFileLock::~ProjectFileLock()
{
    Registry &locks = registry();
    const std::lock_guard<std::mutex> guard(locks.mutex);
    const auto found = locks.entries.find({m_device, m_inode});
    if (found == locks.entries.end() || --found->second.users > 0)
        return;
    // Closing the descriptor lets go of the flock() and of nothing else.
    ::close(found->second.descriptor);
    locks.entries.erase(found);
}

std::shared_ptr<ProjectFileLock> ProjectFileLock::acquire(const QString &path, bool *heldElsewhere, Holder *holder)
{
    *heldElsewhere = false;
    Registry &locks = registry();
    // Under the mutex throughout: a lock let go on another thread meanwhile
    // would otherwise still hold the file when this one tries it, and look
    // like another process's.
    const std::lock_guard<std::mutex> guard(locks.mutex);
    FileKey key;
    if (!keyOf(path, &key))
        return nullptr;
    // Shared without opening the file again: closing a second descriptor
    // would drop the database's POSIX locks on it.
    auto found = locks.entries.find(key);
    if (found == locks.entries.end()) {
        // Not inherited by the programs this one starts (a browser), which
        // would hold the lock on after this process ended.
        const int descriptor =
            ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (descriptor < 0)
            return nullptr;
        struct stat status;
        if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
            ::close(descriptor);
            return nullptr;
        }
        // Replaced between the two looks: the file opened is the one locked.
        key = {quint64(status.st_dev), quint64(status.st_ino)};
        found = locks.entries.find(key);
        if (found != locks.entries.end()) {
            ::close(descriptor);
        } else {
            int result;
            do
                result = ::flock(descriptor, LOCK_EX | LOCK_NB);
            while (result != 0 && errno == EINTR);
            if (result != 0) {
                const bool held = errno == EWOULDBLOCK;
                ::close(descriptor);
                *heldElsewhere = held;
                if (held && holder)
                    *holder = holderOf(key.first, key.second);
                return nullptr;
            }
            found = locks.entries.insert({key, {descriptor, 0}}).first;
        }
    }
    ++found->second.users;
    return std::shared_ptr<ProjectFileLock>(new ProjectFileLock(found->second.descriptor, key.first, key.second));
}

bool ProjectFileLock::isHeldElsewhere(const QString &path, Holder *holder)
{
    FileKey key;
    if (!keyOf(path, &key))
        return false;
    {
        Registry &locks = registry();
        const std::lock_guard<std::mutex> guard(locks.mutex);
        if (locks.entries.count(key))
            return false;
    }
    // Read from the kernel's list rather than tried: trying opens and closes
    // a descriptor of the file, which drops the POSIX locks of a database
    // connection this process may have open on it (a read-only window).
    std::vector<qint64> pids;
    if (otherFlockHolders(key.first, key.second, &pids)) {
        if (pids.empty())
            return false;
        if (holder)
            *holder = holderOf(key.first, key.second);
        return true;
    }
    bool held = false;
    std::shared_ptr<ProjectFileLock> tried = acquire(path, &held, holder);
    return held;
}

} // namespace Prax
