#include "UI/shell/vkIpcQueue.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Prax {

namespace {

enum HeaderField { kCount = 0, kRead = 1, kWrite = 2 };

// A launch holds the choosing lock for milliseconds; one that never lets it
// go (stopped in a debugger) must not keep every later launch waiting.
constexpr int kChoosingTimeoutMs = 5000;
constexpr int kChoosingPauseMs = 10;
// A send or a receive holds the access lock for microseconds: a holder that
// keeps it longer has stopped, and the access is given up.
constexpr int kAccessTimeoutMs = 5000;
constexpr int kAccessPauseMs = 1;

const char kLockFolderName[] = ".TavrineLumidor-ipc";

QString errnoText(int error)
{
    return QStringLiteral("%1 (errno %2)").arg(QString::fromLocal8Bit(std::strerror(error))).arg(error);
}

// Holds the segment's lock, an flock on its access lock file, until it
// goes, exceptions included. Without the lock another launch may be halfway
// through the same slot or header: the access is given up, never made
// unlocked. Not a System V semaphore: its name would be one that another
// user can take first, and hold.
class SegmentLock
{
public:
    SegmentLock(int lockFile, bool refused)
        : m_lockFile(lockFile)
    {
        if (refused)
            throw lock_error("refused");
        if (m_lockFile == -1)
            throw lock_error("no lock file");
        QElapsedTimer clock;
        clock.start();
        while (::flock(m_lockFile, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            if (error != EWOULDBLOCK)
                throw lock_error(errnoText(error).toStdString());
            if (clock.elapsed() >= kAccessTimeoutMs)
                throw lock_error("another launch holds it");
            QThread::msleep(kAccessPauseMs);
        }
    }
    ~SegmentLock() { ::flock(m_lockFile, LOCK_UN); }
    SegmentLock(const SegmentLock &) = delete;
    SegmentLock &operator=(const SegmentLock &) = delete;

private:
    int m_lockFile;
};

// A lock file in the lock folder, opened through the folder's descriptor.
// An flock belongs to the open file, so two queues of one process exclude
// each other as two processes do, and the kernel lets it go when its holder
// dies, however it dies. The file stays: removing it would let two launches
// lock two different files of one name.
class LockFile
{
public:
    enum Result { Locked, Held, Failed };

    // Without create, a file that is not there is not made: nobody can hold
    // its lock.
    LockFile(int folder, const QString &folderPath, const QString &name, bool create)
        : m_path(folderPath + QLatin1Char('/') + name)
    {
        // No link is followed and a file of another user's is not used:
        // they could hold the lock for ever.
        const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0);
        m_fd = folder == -1 ? -1 : ::openat(folder, QFile::encodeName(name).constData(), flags, 0600);
        struct stat info;
        if (m_fd != -1 && (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~LockFile()
    {
        if (m_fd != -1)
            ::close(m_fd);
    }
    LockFile(const LockFile &) = delete;
    LockFile &operator=(const LockFile &) = delete;

    bool isOpen() const { return m_fd != -1; }
    // Held when another open file of it holds the lock. Any other error
    // says nothing about a holder: the caller gives up at once.
    Result tryLock(const std::function<int(const QString &)> &failure)
    {
        int result;
        do {
            m_error = failure ? failure(m_path) : 0;
            result = m_error != 0 ? -1 : ::flock(m_fd, LOCK_EX | LOCK_NB);
            if (result == -1 && m_error == 0)
                m_error = errno;
        } while (result == -1 && m_error == EINTR);
        if (result == 0)
            return Locked;
        return m_error == EWOULDBLOCK ? Held : Failed;
    }
    // Why the last tryLock failed.
    std::runtime_error failure() const
    {
        return std::runtime_error(QStringLiteral("Cannot lock %1: %2").arg(m_path, errnoText(m_error)).toStdString());
    }
    // Hands the open file over to the caller, who closes it.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    QString m_path;
    int m_fd = -1;
    int m_error = 0;
};

// Takes the choosing lock, waiting while another launch holds it. Throws
// when the lock cannot be had.
void lockToChoose(LockFile &choosing, const std::function<int(const QString &)> &failure)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const LockFile::Result result = choosing.tryLock(failure);
        if (result == LockFile::Locked)
            return;
        if (result == LockFile::Failed)
            throw choosing.failure();
        if (clock.elapsed() >= kChoosingTimeoutMs)
            throw std::runtime_error("Cannot lock the lock file of shared memory: another launch holds it");
        QThread::msleep(kChoosingPauseMs);
    }
}

// The launches of one key choose a name one at a time.
QString choosingLockFor(const QString &name)
{
    return name + QLatin1String(".lock");
}

// Held by the owner of the queue under that name.
QString ownerLockFor(const QString &name)
{
    return name + QLatin1String(".owner");
}

// Held by every send, receive and takeover of the segment under that name.
QString accessLockFor(const QString &name)
{
    return name + QLatin1String(".access");
}

// The runtime folder at path, opened without following a link, when it is
// a folder of this user's with mode 0700; -1 otherwise.
int openRuntimeFolder(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return -1;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    if (fd != -1
        && (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()
            || (info.st_mode & 0777) != 0700)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The home folder, when it is this user's and nobody else can make or
// replace an entry in it; -1 otherwise. Reached through a link if it is one:
// homes often are.
int openHomeFolder(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return -1;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info;
    if (fd != -1
        && (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()
            || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The lock folder, opened and checked: what is checked is what is used, as
// every file in it is opened through this descriptor. -1, with the reason
// in error, when there is none.
int openLockFolder(QString *folder, QString *error)
{
    // Every launch of the user must find the same folder, whatever its
    // environment: a terminal after su, cron or ssh without a login session
    // lacks XDG_RUNTIME_DIR or has another one, and so may TMPDIR; a launch
    // that looks elsewhere takes a running owner's queue for a killed
    // one's. So the runtime folder is the user's own, not XDG_RUNTIME_DIR,
    // and the temporary folder is not used at all: another user could make
    // any name there first. A home folder may be shared by several
    // machines: their segments are told apart by the key file's stamp, and
    // a machine that meets another's owner lock takes the next name.
    QString parentPath = IpcQueue::userRuntimeFolder();
    int parent = openRuntimeFolder(parentPath);
    if (parent == -1) {
        parentPath = QDir::homePath();
        parent = openHomeFolder(parentPath);
    }
    if (parent == -1) {
        if (error)
            *error = QStringLiteral("No folder of this user's that only this user can write, for the lock files "
                                    "of shared memory");
        return -1;
    }
    const QString path = parentPath + QLatin1Char('/') + QLatin1String(kLockFolderName);
    if (::mkdirat(parent, kLockFolderName, 0700) != 0 && errno != EEXIST) {
        const int made = errno;
        ::close(parent);
        if (error)
            *error = QStringLiteral("Cannot make the lock folder %1: %2").arg(path, errnoText(made));
        return -1;
    }
    const int fd = ::openat(parent, kLockFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(parent);
    struct stat info;
    bool usable = fd != -1 && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
    // Loosened by the user's own hand (a umask, a copy): closed again. What
    // another user may have put in it meanwhile is not used, as every file
    // is checked to be this user's.
    if (usable && (info.st_mode & 077) != 0)
        usable = ::fchmod(fd, 0700) == 0;
    if (!usable) {
        if (fd != -1)
            ::close(fd);
        if (error)
            *error = QStringLiteral("The lock folder %1 is not a folder of this user's with mode 0700").arg(path);
        return -1;
    }
    if (folder)
        *folder = path;
    return fd;
}

// Whether the name in the folder is a file of this user's, made when it is
// not there: a segment is named through it.
bool makeKeyFile(int folder, const QString &name)
{
    const int fd = ::openat(folder, QFile::encodeName(name).constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                            0600);
    if (fd == -1)
        return false;
    struct stat info;
    const bool ours = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
    ::close(fd);
    return ours;
}

// Whether the name in the folder is a file of this user's; not made.
bool isKeyFileOurs(int folder, const QString &name)
{
    struct stat info;
    return ::fstatat(folder, QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

// Who the key file is: a segment made through another key file under the
// same System V name has another stamp.
KeyFileStamp stampOf(const QString &keyFile)
{
    struct stat info;
    if (::lstat(QFile::encodeName(keyFile).constData(), &info) != 0)
        return KeyFileStamp();
    return KeyFileStamp{quint64(info.st_dev), quint64(info.st_ino)};
}

// A segment is this key file's only with room for the stamp after the slots
// and the key file's own stamp there. An all-zero stamp is no one's.
bool stampedWith(const void *data, size_t size, int total, const QString &keyFile)
{
    if (size < size_t(total) + sizeof(KeyFileStamp))
        return false;
    KeyFileStamp stored;
    std::memcpy(&stored, static_cast<const char *>(data) + total, sizeof stored);
    if (stored.device == 0 && stored.inode == 0)
        return false;
    const KeyFileStamp own = stampOf(keyFile);
    return stored.device == own.device && stored.inode == own.inode;
}

enum class Segment {
    None,
    Ours,
    // Another key file's queue, another user's segment, or one that cannot
    // be read: passed by, never joined and never removed.
    Other
};

// The id of the segment under a key file's System V name (Qt names a
// segment through ftok on its key file with the project id 'Q'), or -1.
int segmentIdUnder(const QString &keyFile)
{
    const key_t key = ::ftok(QFile::encodeName(keyFile).constData(), 'Q');
    return key == -1 ? -1 : ::shmget(key, 0, 0);
}

// What lies under a key file's System V name, and how many attachments
// other than this look it has. Looked at without QSharedMemory, whose
// detach removes a segment that nobody else holds.
Segment segmentUnder(const QString &keyFile, int total, shmatt_t *attached = nullptr)
{
    const int id = segmentIdUnder(keyFile);
    // No key file, or no segment under its name.
    if (id == -1)
        return errno == ENOENT ? Segment::None : Segment::Other;
    void *memory = ::shmat(id, nullptr, SHM_RDONLY);
    if (memory == reinterpret_cast<void *>(-1))
        return errno == EINVAL || errno == EIDRM ? Segment::None : Segment::Other;
    struct shmid_ds info;
    const bool ours = ::shmctl(id, IPC_STAT, &info) == 0 && info.shm_perm.uid == ::geteuid()
        && stampedWith(memory, size_t(info.shm_segsz), total, keyFile);
    ::shmdt(memory);
    if (attached)
        *attached = ours && info.shm_nattch > 0 ? info.shm_nattch - 1 : 0;
    return ours ? Segment::Ours : Segment::Other;
}

QString &runtimeFolderInstead()
{
    static QString s_folder;
    return s_folder;
}

} // namespace

QString IpcQueue::nativeKeyFor(const QString &key)
{
    // A file name in the lock folder, with room for the lock files'
    // suffixes: a key that is no such name keeps what it can and is told
    // apart by its hash.
    constexpr int kLongest = 100;
    QString name = key;
    for (QChar &c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('-')
            && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    }
    if (name != key || name.size() > kLongest)
        name = name.left(kLongest) + QLatin1Char('-')
            + QLatin1String(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    return name + QLatin1Char('.') + QString::number(getuid()) + QStringLiteral(".q")
        + QString::number(kProtocolVersion);
}

QString IpcQueue::userRuntimeFolder()
{
    const QString instead = runtimeFolderInstead();
    return instead.isEmpty() ? QStringLiteral("/run/user/") + QString::number(::geteuid()) : instead;
}

void IpcQueue::setUserRuntimeFolder(const QString &folder)
{
    runtimeFolderInstead() = folder;
}

QString IpcQueue::lockFolder(QString *error)
{
    QString folder;
    const int fd = openLockFolder(&folder, error);
    if (fd == -1)
        return QString();
    ::close(fd);
    return folder;
}

IpcQueue::IpcQueue(const QString &key, int slotCount, int slotSize)
    : m_key(key)
    , m_segment(std::make_unique<QSharedMemory>())
    , m_slotCount(slotCount)
    , m_slotSize(slotSize)
{
}

IpcQueue::~IpcQueue()
{
    detach();
}

QString IpcQueue::nameFor(int index) const
{
    const QString name = nativeKeyFor(m_key);
    return index == 0 ? name : name + QLatin1Char('#') + QString::number(index);
}

void IpcQueue::useName(int index)
{
    if (m_accessLock != -1) {
        ::close(m_accessLock);
        m_accessLock = -1;
    }
    m_name = nameFor(index);
    renewSegment();
}

void IpcQueue::renewSegment()
{
    m_segment = std::make_unique<QSharedMemory>();
    // The segment is named through a file in the lock folder, not through
    // Qt's key file and semaphore in the temporary folder: a launch with
    // another TMPDIR would not meet it there, and another user could make
    // those names first.
    m_segment->setNativeKey(m_lockFolder + QLatin1Char('/') + m_name);
}

bool IpcQueue::openAccessLock()
{
    if (m_accessLock != -1)
        return true;
    LockFile access(m_folder, m_lockFolder, accessLockFor(m_name), true);
    m_accessLock = access.release();
    return m_accessLock != -1;
}

void IpcQueue::closeLockFiles()
{
    if (m_accessLock != -1) {
        ::close(m_accessLock);
        m_accessLock = -1;
    }
    if (m_folder != -1) {
        ::close(m_folder);
        m_folder = -1;
    }
}

int IpcQueue::totalSize() const
{
    return kHeaderSize + m_slotCount * m_slotSize;
}

bool IpcQueue::attachedIsOurs() const
{
    return stampedWith(m_segment->constData(), size_t(m_segment->size()), totalSize(), m_segment->nativeKey());
}

bool IpcQueue::createOrAttach()
{
    // A segment's System V name holds only 16 bits of its key file's inode,
    // so the queue of another key file (another user's, or a test's) may
    // answer to the same name; so may a segment of a killed owner, which
    // outlives it. The names are tried in a fixed order: the queue of a
    // running owner of this key file is joined; otherwise the first name
    // with no other queue under it is made or taken over. Under the choosing
    // lock no other launch of this key looks or makes, so a segment is
    // stamped and its owner's lock taken before any launch meets them.
    detach();
    QString reason;
    m_folder = openLockFolder(&m_lockFolder, &reason);
    if (m_folder == -1)
        throw std::runtime_error(reason.toStdString());
    m_choosingLock = choosingLockFor(nameFor(0));
    LockFile choosing(m_folder, m_lockFolder, m_choosingLock, true);
    if (!choosing.isOpen())
        throw std::runtime_error("Cannot open the lock file of shared memory: "
                                 + (m_lockFolder + QLatin1Char('/') + m_choosingLock).toStdString());
    lockToChoose(choosing, m_lockFailure);
    if (m_whileChoosing)
        m_whileChoosing();

    for (int index = 0; index < kNameCount; ++index) {
        useName(index);
        if (joinOwner())
            return false;
    }
    for (int index = 0; index < kNameCount; ++index) {
        useName(index);
        if (becomeOwner())
            return true;
    }
    useName(0);
    throw std::runtime_error("Cannot create shared memory: every name is held by another queue");
}

bool IpcQueue::joinOwner()
{
    LockFile owner(m_folder, m_lockFolder, ownerLockFor(m_name), false);
    if (!owner.isOpen())
        return false;
    // A lock that this launch can take has no owner behind it. Let go at
    // once: no other launch chooses meanwhile.
    const LockFile::Result held = owner.tryLock(m_lockFailure);
    if (held == LockFile::Failed)
        throw owner.failure();
    if (held == LockFile::Locked)
        return false;
    if (!isKeyFileOurs(m_folder, m_name) || segmentUnder(m_segment->nativeKey(), totalSize()) != Segment::Ours
        || !openAccessLock() || !m_segment->attach(QSharedMemory::ReadWrite))
        return false;
    if (attachedIsOurs())
        return true;
    // Its owner holds it still: detaching removes nothing.
    m_segment->detach();
    return false;
}

bool IpcQueue::becomeOwner()
{
    LockFile owner(m_folder, m_lockFolder, ownerLockFor(m_name), true);
    if (!owner.isOpen())
        return false;
    const LockFile::Result held = owner.tryLock(m_lockFailure);
    if (held == LockFile::Failed)
        throw owner.failure();
    if (held == LockFile::Held)
        return false;
    if (!makeKeyFile(m_folder, m_name) || !openAccessLock())
        return false;
    const QString keyFile = m_segment->nativeKey();
    const int total = totalSize();
    for (int attempt = 0; attempt < 2; ++attempt) {
        renewSegment();
        shmatt_t attached = 0;
        const Segment found = segmentUnder(keyFile, total, &attached);
        if (found == Segment::Other)
            return false;
        bool made = false;
        if (found == Segment::Ours) {
            // No owner holds the lock, yet a process attached to it may
            // still be one whose lock file is out of sight (its runtime
            // folder went at the last logout), or a sender of a killed
            // owner's: never shared with them, it is passed by.
            if (attached > 0)
                return false;
            if (!m_segment->attach(QSharedMemory::ReadWrite))
                continue;
            if (!attachedIsOurs()) {
                m_segment->detach();
                return false;
            }
        } else {
            if (m_beforeCreate)
                m_beforeCreate(keyFile);
            if (!m_segment->create(total + int(sizeof(KeyFileStamp)), QSharedMemory::ReadWrite)) {
                // Made in between under this name: looked at again.
                if (m_segment->error() == QSharedMemory::AlreadyExists)
                    continue;
                throw std::runtime_error("Cannot create shared memory");
            }
            made = true;
        }
        try {
            SegmentLock lock(m_accessLock, m_locksRefused);
            // What a killed or quitting owner never read is read by this
            // one; only a header that cannot be trusted is emptied.
            if (made || !isHeaderSound())
                std::memset(m_segment->data(), 0, size_t(made ? total : kHeaderSize));
            if (made) {
                const KeyFileStamp stamp = stampOf(keyFile);
                std::memcpy(static_cast<char *>(m_segment->data()) + total, &stamp, sizeof stamp);
            }
        } catch (const lock_error &) {
            m_segment->detach();
            throw;
        }
        m_ownerLock = owner.release();
        return true;
    }
    return false;
}

void IpcQueue::detach()
{
    if (m_ownerLock == -1 && !m_segment->isAttached()) {
        closeLockFiles();
        return;
    }
    // The last detach removes the segment and its key file. A launch that
    // chooses meanwhile could make its segment through that key file just
    // before it goes, where no later launch finds it, or fail to make it at
    // all. When the lock cannot be had in time, the detach goes on all the
    // same rather than keep the segment for the life of the process.
    LockFile choosing(m_folder, m_lockFolder, m_choosingLock, true);
    if (choosing.isOpen()) {
        try {
            lockToChoose(choosing, m_lockFailure);
        } catch (const std::runtime_error &) {
        }
    }
    // The ownership goes first: a launch that meets the lock free takes the
    // segment over rather than hand its file to a listener that has ended.
    if (m_ownerLock != -1) {
        ::close(m_ownerLock);
        m_ownerLock = -1;
    }
    if (m_segment->isAttached()) {
        // Qt removes the segment at the detach that leaves nobody attached,
        // messages and all: a look of our own, taken before and let go
        // after, keeps it for the next owner. The key file stays with it,
        // so that its name stays the same.
        const int id = holdsMessages() ? segmentIdUnder(m_segment->nativeKey()) : -1;
        void *keep = id == -1 ? reinterpret_cast<void *>(-1) : ::shmat(id, nullptr, SHM_RDONLY);
        m_segment->detach();
        if (keep != reinterpret_cast<void *>(-1))
            ::shmdt(keep);
    }
    closeLockFiles();
}

bool IpcQueue::isHeaderSound() const
{
    try {
        // Each field may be in range while together they point at slots
        // that were never written, or past unread ones.
        return (readIndex() + size()) % m_slotCount == writeIndex();
    } catch (const std::out_of_range &) {
        return false;
    }
}

bool IpcQueue::holdsMessages()
{
    try {
        SegmentLock lock(m_accessLock, m_locksRefused);
        return isHeaderSound() && size() > 0;
    } catch (const lock_error &) {
        return false;
    }
}

void IpcQueue::checkAccess(const void *buffer, int length) const
{
    if (!m_segment->isAttached())
        throw not_attached_error();
    if (!buffer || length < 0 || length > m_slotSize)
        throw std::invalid_argument("Message size is too big");
}

bool IpcQueue::send(const char *message, int length)
{
    checkAccess(message, length);
    SegmentLock lock(m_accessLock, m_locksRefused);
    const int count = size();
    if (count == m_slotCount)
        return false;
    const int write = writeIndex();
    std::memcpy(slot(write), message, size_t(length));
    setHeader(kWrite, write + 1 == m_slotCount ? 0 : write + 1);
    setHeader(kCount, count + 1);
    return true;
}

bool IpcQueue::receive(char *buffer, int length)
{
    checkAccess(buffer, length);
    SegmentLock lock(m_accessLock, m_locksRefused);
    const int count = size();
    if (count == 0)
        return false;
    const int read = readIndex();
    std::memcpy(buffer, slot(read), size_t(length));
    setHeader(kRead, read + 1 == m_slotCount ? 0 : read + 1);
    setHeader(kCount, count - 1);
    return true;
}

void IpcQueue::reset()
{
    if (!m_segment->isAttached())
        throw not_attached_error();
    SegmentLock lock(m_accessLock, m_locksRefused);
    setHeader(kCount, 0);
    setHeader(kRead, 0);
    setHeader(kWrite, 0);
}

int IpcQueue::size() const
{
    const int value = header(kCount);
    if (value < 0 || value > m_slotCount)
        throw std::out_of_range("Size is out of range");
    return value;
}

int IpcQueue::readIndex() const
{
    const int value = header(kRead);
    if (value < 0 || value >= m_slotCount)
        throw std::out_of_range("Read pointer is out of range");
    return value;
}

int IpcQueue::writeIndex() const
{
    const int value = header(kWrite);
    if (value < 0 || value >= m_slotCount)
        throw std::out_of_range("Write pointer is out of range");
    return value;
}

int IpcQueue::header(int field) const
{
    if (!m_segment->isAttached())
        throw not_attached_error();
    qint32 value = 0;
    std::memcpy(&value, static_cast<const char *>(m_segment->constData()) + field * 4, sizeof value);
    return value;
}

void IpcQueue::setHeader(int field, int value)
{
    const qint32 stored = value;
    std::memcpy(static_cast<char *>(m_segment->data()) + field * 4, &stored, sizeof stored);
}

char *IpcQueue::slot(int index)
{
    return static_cast<char *>(m_segment->data()) + kHeaderSize + index * m_slotSize;
}

} // namespace Prax
