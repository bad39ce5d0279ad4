#pragma once

#include <QSharedMemory>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

namespace Prax {

// Thrown by a send or receive on a queue that is not attached to its segment.
class not_attached_error : public std::runtime_error
{
public:
    not_attached_error()
        : std::runtime_error("Not attached to shared memory")
    {
    }
};

// Thrown when the segment's lock cannot be taken: nothing of the queue was
// read or written.
class lock_error : public std::runtime_error
{
public:
    explicit lock_error(const std::string &reason)
        : std::runtime_error("Cannot lock shared memory: " + reason)
    {
    }
};

// The device and inode of the key file a queue's segment was made through.
struct KeyFileStamp
{
    quint64 device = 0;
    quint64 inode = 0;
};

// A queue of three fixed-size messages in a shared-memory segment, shared by
// every launch of the application with the same key. The segment starts
// with three int32 fields (count, read index, write index) in native byte
// order, then the slots, then the stamp of the key file it was made
// through. Everything of the queue that has a name lives in a folder only
// this user can write (lockFolder()): the segment's key file, the lock file
// every access to the segment holds, and the lock file the process that
// made or took over the segment holds for as long as it owns the queue:
// that, not the segment, tells a running owner from one that was killed.
// Messages nobody has read outlive their owner: the segment stays until the
// next owner takes it over and reads them. Used by one thread per process.
class IpcQueue
{
public:
    static constexpr int kHeaderSize = 12;
    // Part of every segment name: launches that follow other rules of
    // ownership never meet this queue, nor it theirs. Raised whenever those
    // rules change.
    static constexpr int kProtocolVersion = 5;
    // How many segment names a queue tries before it gives up.
    static constexpr int kNameCount = 4;

    IpcQueue(const QString &key, int slotCount, int slotSize);
    ~IpcQueue();

    // True when this process now owns the queue (it made the segment, or
    // took over one whose owner has gone), false when it attached to the
    // queue of a running owner. Throws std::runtime_error when it can do
    // neither.
    bool createOrAttach();
    // Gives up the ownership too. Waits, for a bounded time, until no other
    // launch of the key is choosing: the last detach removes the segment
    // and its key file, which a choosing launch may be about to use. A
    // segment that holds messages is not removed: they wait for the next
    // owner.
    void detach();
    bool isAttached() const { return m_segment->isAttached(); }

    // False when the queue is full. Throws not_attached_error, lock_error,
    // or std::invalid_argument when the message does not fit a slot.
    bool send(const char *message, int length);
    // False when the queue is empty. A header out of range throws
    // std::out_of_range; reset() then makes the queue usable again. Throws
    // lock_error when the lock cannot be taken.
    bool receive(char *buffer, int length);
    // Empties the queue, whatever its header holds. Throws lock_error when
    // the lock cannot be taken.
    void reset();

    // Makes every later lock of this queue fail, as an access lock that
    // cannot be had would: for tests, from any thread.
    void setLocksRefused(bool refused) { m_locksRefused = refused; }
    // Runs just before a segment is made under a name, with that name's key
    // file: another key file's queue may appear there at that moment. For
    // tests.
    void setBeforeCreate(std::function<void(const QString &keyFile)> hook) { m_beforeCreate = std::move(hook); }
    // Runs once this launch holds the choosing lock, before it looks at any
    // name. For tests.
    void setWhileChoosing(std::function<void()> hook) { m_whileChoosing = std::move(hook); }
    // Gives the errno with which the lock of a lock file fails, or 0 to
    // lock it as usual, as a file system without working locks would. For
    // tests.
    void setLockFailure(std::function<int(const QString &lockFile)> errorFor) { m_lockFailure = std::move(errorFor); }

    int size() const;
    int readIndex() const;
    int writeIndex() const;
    int slotCount() const { return m_slotCount; }
    int slotSize() const { return m_slotSize; }

    // The name of the segment's key file in the lock folder: the key with
    // the user id and the protocol version added. The lock files are named
    // after it.
    static QString nativeKeyFor(const QString &key);
    // The folder of the key and lock files: in the runtime folder that the
    // system gives this user (userRuntimeFolder()) when it is a folder, not
    // a link, of this user's with mode 0700, else in the home folder. Made
    // with mode 0700, tightened to it when it is this user's with looser
    // permissions. Empty, with the reason in error, when there is no such
    // folder.
    static QString lockFolder(QString *error = nullptr);
    // /run/user/<uid>, whatever XDG_RUNTIME_DIR says.
    static QString userRuntimeFolder();
    // Puts another folder in the place of userRuntimeFolder(), or the
    // default back with an empty one. For tests, which must never meet the
    // lock files of a running application.
    static void setUserRuntimeFolder(const QString &folder);

private:
    // The segment name tried index-th: the first is nativeKeyFor(key).
    QString nameFor(int index) const;
    // Makes the index-th name the current one, on a segment object of its
    // own: once it has made a segment, a QSharedMemory on a native key
    // attaches no more.
    void useName(int index);
    void renewSegment();
    // Opens the current name's access lock file, made when it is not there.
    bool openAccessLock();
    // Closes the access lock and the lock folder.
    void closeLockFiles();
    int totalSize() const;
    // Joins the queue of a running owner under the current name.
    bool joinOwner();
    // Makes the segment under the current name, or takes over this key
    // file's segment that no owner holds.
    bool becomeOwner();
    // Whether the attached segment is big enough and stamped with the
    // current name's key file.
    bool attachedIsOurs() const;
    // Whether the header's fields are all in range and agree with each
    // other.
    bool isHeaderSound() const;
    // Whether the attached segment holds a message. False too when its lock
    // cannot be had.
    bool holdsMessages();

    int header(int field) const;
    void setHeader(int field, int value);
    char *slot(int index);
    void checkAccess(const void *buffer, int length) const;

    QString m_key;
    std::unique_ptr<QSharedMemory> m_segment;
    int m_slotCount;
    int m_slotSize;
    std::atomic<bool> m_locksRefused{false};
    std::function<void(const QString &)> m_beforeCreate;
    std::function<void()> m_whileChoosing;
    std::function<int(const QString &)> m_lockFailure;
    // Where the last createOrAttach found its lock files, open while the
    // queue is in use so that the files are met in the folder that was
    // checked; the current name, and the choosing lock, taken again by
    // detach.
    QString m_lockFolder;
    int m_folder = -1;
    QString m_name;
    QString m_choosingLock;
    // The segment's access lock file, open while attached; -1 otherwise.
    int m_accessLock = -1;
    // The owner's lock file, open and locked while this process owns the
    // queue; -1 otherwise.
    int m_ownerLock = -1;
};

} // namespace Prax
