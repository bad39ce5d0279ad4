#include "UI/shell/vkIpcQueue.h"

#include <QFile>

#include <cstring>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Prax {

namespace {

enum HeaderField { kCount = 0, kRead = 1, kWrite = 2 };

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

// How many processes hold the segment, this one included; -1 when that
// cannot be told. Qt names a segment through ftok on its key file with the
// project id 'Q'.
int attachedProcesses(const QSharedMemory &segment)
{
    const key_t key = ::ftok(QFile::encodeName(segment.nativeKey()).constData(), 'Q');
    const int id = key == -1 ? -1 : ::shmget(key, 0, 0);
    struct shmid_ds info;
    if (id == -1 || ::shmctl(id, IPC_STAT, &info) != 0)
        return -1;
    return int(info.shm_nattch);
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

IpcQueue::~IpcQueue() = default;

QString IpcQueue::nameFor(int index) const
{
    const QString name = nativeKeyFor(m_key);
    return index == 0 ? name : name + QLatin1Char('#') + QString::number(index);
}

IpcQueue::Found IpcQueue::attachExisting(int total)
{
    if (!m_segment.attach(QSharedMemory::ReadWrite))
        return Found::Nothing;
    // A segment outlives a process that was killed, and a key file made anew
    // may get the inode of one whose instance was killed: a segment that only
    // this launch holds has no running instance behind it. Detaching removes
    // it.
    if (attachedProcesses(m_segment) == 1) {
        m_segment.detach();
        return Found::Nothing;
    }
    if (m_segment.size() < total || !stampMatches(total)) {
        m_segment.detach();
        return Found::Other;
    }
    return Found::Ours;
}

// The stamp is written once, by the segment's creator while it holds the
// lock, before any message; until then it is all zero, and a segment that
// new counts as this key file's.
bool IpcQueue::stampMatches(int total) const
{
    const KeyFileStamp own = stampOf(m_segment.nativeKey());
    KeyFileStamp stored;
    std::memcpy(&stored, static_cast<const char *>(m_segment.constData()) + total, sizeof stored);
    if (stored.device == 0 && stored.inode == 0)
        return true;
    return stored.device == own.device && stored.inode == own.inode;
}

bool IpcQueue::createOrAttach()
{
    // A segment's System V name holds only 16 bits of its key file's inode,
    // so the queue of another key file (another user's temporary folder, or
    // a test's) may answer to the same name. The names are tried in a fixed
    // order that every launch with this key file follows: a live queue with
    // this key file's stamp is joined; otherwise the first name nobody else
    // holds is made.
    const int total = kHeaderSize + m_slotCount * m_slotSize;
    int free = -1;
    for (int index = 0; index < kNameCount; ++index) {
        m_segment.setKey(nameFor(index));
        const Found found = attachExisting(total);
        if (found == Found::Ours)
            return false;
        if (found == Found::Nothing && free == -1)
            free = index;
    }
    if (free == -1)
        throw std::runtime_error("Cannot create shared memory: every name is held by another queue");
    m_segment.setKey(nameFor(free));

    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_segment.create(total + int(sizeof(KeyFileStamp)), QSharedMemory::ReadWrite)) {
            try {
                SegmentLock lock(m_segment, m_locksRefused);
                std::memset(m_segment.data(), 0, size_t(total));
                const KeyFileStamp stamp = stampOf(m_segment.nativeKey());
                std::memcpy(static_cast<char *>(m_segment.data()) + total, &stamp, sizeof stamp);
            } catch (const lock_error &) {
                m_segment.detach();
                throw;
            }
            return true;
        }
        if (m_segment.error() != QSharedMemory::AlreadyExists)
            throw std::runtime_error("Cannot create shared memory");
        // Another launch made it in between.
        const Found found = attachExisting(total);
        if (found == Found::Ours)
            return false;
        if (found == Found::Other)
            throw std::runtime_error("Cannot attach to shared memory");
    }
    throw std::runtime_error("Cannot take over a shared memory segment left without an instance");
}

void IpcQueue::detach()
{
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
