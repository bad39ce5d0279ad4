#include "UI/shell/vkIpcQueue.h"

#include <QElapsedTimer>
#include <QFile>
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

// Holds the segment's lock until it goes, exceptions included. Without the
// lock another launch may be halfway through the same slot or header: the
// access is given up, never made unlocked.
class SegmentLock
{
public:
    SegmentLock(QSharedMemory &segment, bool refused)
        : m_segment(segment)
    {
        if (refused)
            throw lock_error("refused");
        if (!m_segment.lock())
            throw lock_error(m_segment.errorString().toStdString());
    }
    ~SegmentLock() { m_segment.unlock(); }
    SegmentLock(const SegmentLock &) = delete;
    SegmentLock &operator=(const SegmentLock &) = delete;

private:
    QSharedMemory &m_segment;
};

// A lock file of this user's beside a key file. An flock belongs to the open
// file, so two queues of one process exclude each other as two processes
// do, and the kernel lets it go when its holder dies, however it dies. The
// file stays: removing it would let two launches lock two different files
// of one name.
class LockFile
{
public:
    // Without create, a file that is not there is not made: nobody can hold
    // its lock.
    LockFile(const QString &path, bool create)
    {
        // No link is followed and a file of another user's is not used:
        // they could hold the lock for ever.
        const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0);
        m_fd = ::open(QFile::encodeName(path).constData(), flags, 0600);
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
    // False when another open file of it holds the lock.
    bool tryLock() const
    {
        int result;
        do {
            result = ::flock(m_fd, LOCK_EX | LOCK_NB);
        } while (result == -1 && errno == EINTR);
        return result == 0;
    }
    // Hands the open, locked file over to the caller, who closes it.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd = -1;
};

// The launches of one key choose a name one at a time.
QString choosingLockFor(const QString &keyFile)
{
    return keyFile + QStringLiteral(".lock");
}

// Held by the owner of the queue under that key file's name.
QString ownerLockFor(const QString &keyFile)
{
    return keyFile + QStringLiteral(".owner");
}

// Who the key file is: a segment made through another key file under the
// same System V name has another stamp.
KeyFileStamp stampOf(const QString &keyFile)
{
    struct stat info;
    if (::stat(QFile::encodeName(keyFile).constData(), &info) != 0)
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

// What lies under a key file's System V name (Qt names a segment through
// ftok on its key file with the project id 'Q'). Looked at without
// QSharedMemory, whose detach removes a segment that nobody else holds.
Segment segmentUnder(const QString &keyFile, int total)
{
    const key_t key = ::ftok(QFile::encodeName(keyFile).constData(), 'Q');
    if (key == -1)
        return Segment::None;
    const int id = ::shmget(key, 0, 0);
    if (id == -1)
        return errno == ENOENT ? Segment::None : Segment::Other;
    void *memory = ::shmat(id, nullptr, SHM_RDONLY);
    if (memory == reinterpret_cast<void *>(-1))
        return errno == EINVAL || errno == EIDRM ? Segment::None : Segment::Other;
    struct shmid_ds info;
    const bool ours = ::shmctl(id, IPC_STAT, &info) == 0 && info.shm_perm.uid == ::geteuid()
        && stampedWith(memory, size_t(info.shm_segsz), total, keyFile);
    ::shmdt(memory);
    return ours ? Segment::Ours : Segment::Other;
}

} // namespace

QString IpcQueue::nativeKeyFor(const QString &key)
{
    return key + QLatin1Char('.') + QString::number(getuid());
}

IpcQueue::IpcQueue(const QString &key, int slotCount, int slotSize)
    : m_key(key)
    , m_slotCount(slotCount)
    , m_slotSize(slotSize)
{
    m_segment.setKey(nativeKeyFor(key));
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

int IpcQueue::totalSize() const
{
    return kHeaderSize + m_slotCount * m_slotSize;
}

bool IpcQueue::attachedIsOurs() const
{
    return stampedWith(m_segment.constData(), size_t(m_segment.size()), totalSize(), m_segment.nativeKey());
}

bool IpcQueue::createOrAttach()
{
    // A segment's System V name holds only 16 bits of its key file's inode,
    // so the queue of another key file (another user's temporary folder, or
    // a test's) may answer to the same name; so may a segment of a killed
    // owner, which outlives it. The names are tried in a fixed order: the
    // queue of a running owner of this key file is joined; otherwise the
    // first name with no other queue under it is made or taken over. Under
    // the choosing lock no other launch of this key looks or makes, so a
    // segment is stamped and its owner's lock taken before any launch meets
    // them.
    m_segment.setKey(nameFor(0));
    const LockFile choosing(choosingLockFor(m_segment.nativeKey()), true);
    if (!choosing.isOpen())
        throw std::runtime_error("Cannot open the lock file of shared memory");
    QElapsedTimer clock;
    clock.start();
    while (!choosing.tryLock()) {
        if (clock.elapsed() >= kChoosingTimeoutMs)
            throw std::runtime_error("Cannot lock the lock file of shared memory");
        QThread::msleep(kChoosingPauseMs);
    }

    for (int index = 0; index < kNameCount; ++index) {
        m_segment.setKey(nameFor(index));
        if (joinOwner())
            return false;
    }
    for (int index = 0; index < kNameCount; ++index) {
        m_segment.setKey(nameFor(index));
        if (becomeOwner())
            return true;
    }
    throw std::runtime_error("Cannot create shared memory: every name is held by another queue");
}

bool IpcQueue::joinOwner()
{
    const QString keyFile = m_segment.nativeKey();
    const LockFile owner(ownerLockFor(keyFile), false);
    // A lock that this launch can take has no owner behind it. Let go at
    // once: no other launch chooses meanwhile.
    if (!owner.isOpen() || owner.tryLock())
        return false;
    if (segmentUnder(keyFile, totalSize()) != Segment::Ours || !m_segment.attach(QSharedMemory::ReadWrite))
        return false;
    if (attachedIsOurs())
        return true;
    // Its owner holds it still: detaching removes nothing.
    m_segment.detach();
    return false;
}

bool IpcQueue::becomeOwner()
{
    const QString keyFile = m_segment.nativeKey();
    LockFile owner(ownerLockFor(keyFile), true);
    if (!owner.isOpen() || !owner.tryLock())
        return false;
    const int total = totalSize();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Segment found = segmentUnder(keyFile, total);
        if (found == Segment::Other)
            return false;
        bool made = false;
        if (found == Segment::Ours) {
            // Its owner was killed: the segment is taken over, even while
            // another launch is attached to it for a look of its own.
            if (!m_segment.attach(QSharedMemory::ReadWrite))
                continue;
            if (!attachedIsOurs()) {
                m_segment.detach();
                return false;
            }
        } else {
            if (m_beforeCreate)
                m_beforeCreate(keyFile);
            if (!m_segment.create(total + int(sizeof(KeyFileStamp)), QSharedMemory::ReadWrite)) {
                // Made in between under this name: looked at again.
                if (m_segment.error() == QSharedMemory::AlreadyExists)
                    continue;
                throw std::runtime_error("Cannot create shared memory");
            }
            made = true;
        }
        try {
            SegmentLock lock(m_segment, m_locksRefused);
            std::memset(m_segment.data(), 0, size_t(made ? total : kHeaderSize));
            if (made) {
                const KeyFileStamp stamp = stampOf(keyFile);
                std::memcpy(static_cast<char *>(m_segment.data()) + total, &stamp, sizeof stamp);
            }
        } catch (const lock_error &) {
            m_segment.detach();
            throw;
        }
        m_ownerLock = owner.release();
        return true;
    }
    return false;
}

void IpcQueue::detach()
{
    // The ownership goes first: a launch that meets the lock free takes the
    // segment over rather than hand its file to a listener that has ended.
    if (m_ownerLock != -1) {
        ::close(m_ownerLock);
        m_ownerLock = -1;
    }
    if (m_segment.isAttached())
        m_segment.detach();
}

void IpcQueue::checkAccess(const void *buffer, int length) const
{
    if (!m_segment.isAttached())
        throw not_attached_error();
    if (!buffer || length < 0 || length > m_slotSize)
        throw std::invalid_argument("Message size is too big");
}

bool IpcQueue::send(const char *message, int length)
{
    checkAccess(message, length);
    SegmentLock lock(m_segment, m_locksRefused);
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
    SegmentLock lock(m_segment, m_locksRefused);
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
    if (!m_segment.isAttached())
        throw not_attached_error();
    SegmentLock lock(m_segment, m_locksRefused);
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
    if (!m_segment.isAttached())
        throw not_attached_error();
    qint32 value = 0;
    std::memcpy(&value, static_cast<const char *>(m_segment.constData()) + field * 4, sizeof value);
    return value;
}

void IpcQueue::setHeader(int field, int value)
{
    const qint32 stored = value;
    std::memcpy(static_cast<char *>(m_segment.data()) + field * 4, &stored, sizeof stored);
}

char *IpcQueue::slot(int index)
{
    return static_cast<char *>(m_segment.data()) + kHeaderSize + index * m_slotSize;
}

} // namespace Prax
