#include "UI/shell/vkApplicationInstance.h"
#include "UI/shell/vkApplicationInstanceThread.h"
#include "UI/shell/vkIpcQueue.h"

#include "common/vkLogCapture.h"
#include "common/vkTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QFocusEvent>
#include <QSet>
#include <QSharedMemory>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVector>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using Prax::ApplicationInstance;
using Prax::ApplicationInstanceThread;
using Prax::IpcQueue;

namespace {

QSet<QString> &usedKeys()
{
    static QSet<QString> s_keys;
    return s_keys;
}

// A key of this test alone: the application's own queue is never touched.
QString testKey()
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString key = QStringLiteral("TavrineLumidorTest.%1.%2.%3")
                            .arg(QLatin1String(info->name()))
                            .arg(QCoreApplication::applicationPid())
                            .arg(QLatin1String(info->test_suite_name()));
    usedKeys().insert(key);
    return key;
}

// The file a segment name is made through: in the lock folder.
QString keyFileOf(const QString &name)
{
    return IpcQueue::lockFolder() + QLatin1Char('/') + name;
}

// The file in the temporary folder through which Qt names a segment of that
// key, as builds of earlier rules did; its semaphore's is beside it.
QString temporaryKeyFileOf(const QString &name)
{
    QSharedMemory segment;
    segment.setKey(name);
    return segment.nativeKey();
}

QString temporarySemaphoreFileOf(const QString &name)
{
    QString file = temporaryKeyFileOf(name);
    return file.replace(QStringLiteral("/qipc_sharedmemory_"), QStringLiteral("/qipc_systemsem_"));
}

// The name under which builds of earlier rules of ownership made the queue
// of a key: the key and the user id.
QString earlierRulesName(const QString &key)
{
    return key + QLatin1Char('.') + QString::number(::getuid());
}

// Every name under which builds of earlier rules looked for the queue of a
// key in the temporary folder, the current name included.
QStringList earlierNames(const QString &key)
{
    QStringList names = {earlierRulesName(key)};
    const auto addWithNextNames = [&](const QString &name) {
        names << name;
        for (int index = 1; index < IpcQueue::kNameCount; ++index)
            names << name + QLatin1Char('#') + QString::number(index);
    };
    for (int version = 1; version <= IpcQueue::kProtocolVersion; ++version)
        addWithNextNames(earlierRulesName(key) + QStringLiteral(".q") + QString::number(version));
    // The names in use, as the queue makes them of the key: a key with
    // characters a file name cannot hold ('/' in a parameterised test's
    // name) gets a name of its own.
    addWithNextNames(IpcQueue::nativeKeyFor(key));
    names.removeDuplicates();
    return names;
}

// Removes the segment under a key file's System V name if it is a queue's
// made through that key file: a queue detached with messages unread leaves
// it for a next owner, which a test key never gets.
void removeQueueSegment(const QString &keyFile)
{
    struct stat file;
    const QByteArray path = QFile::encodeName(keyFile);
    if (::stat(path.constData(), &file) != 0)
        return;
    const int id = ::shmget(::ftok(path.constData(), 'Q'), 0, 0);
    if (id == -1)
        return;
    const void *memory = ::shmat(id, nullptr, SHM_RDONLY);
    if (memory == reinterpret_cast<void *>(-1))
        return;
    struct shmid_ds info;
    const int total = IpcQueue::kHeaderSize + ApplicationInstance::kSlotCount * ApplicationInstance::kSlotSize;
    Prax::KeyFileStamp stamp;
    bool ours = false;
    if (::shmctl(id, IPC_STAT, &info) == 0 && info.shm_segsz >= size_t(total) + sizeof stamp) {
        std::memcpy(&stamp, static_cast<const char *>(memory) + total, sizeof stamp);
        ours = stamp.device == quint64(file.st_dev) && stamp.inode == quint64(file.st_ino);
    }
    ::shmdt(memory);
    if (ours)
        ::shmctl(id, IPC_RMID, nullptr);
}

// Removes the segments that the queues of the lock folder left for a next
// owner, which a test key never gets.
void removeQueueSegmentsIn(const QString &lockFolder)
{
    const QDir folder(lockFolder);
    for (const QString &file : folder.entryList(QDir::Files))
        removeQueueSegment(folder.filePath(file));
}

// The lock folder goes with the run's runtime folder; a segment left by a
// queue detached with messages unread, or planted by a test, is removed
// when the tests end, and so are the key files planted in the temporary
// folder.
class KeyFileSweep : public ::testing::Environment
{
public:
    // The user's runtime folder is the run's: the tests never meet the lock
    // files of a running application.
    void SetUp() override { IpcQueue::setUserRuntimeFolder(QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"))); }

    void TearDown() override
    {
        removeQueueSegmentsIn(IpcQueue::lockFolder());
        for (const QString &key : qAsConst(usedKeys())) {
            for (const QString &name : earlierNames(key)) {
                const QFileInfo keyFile(temporaryKeyFileOf(name));
                removeQueueSegment(keyFile.filePath());
                QDir folder = keyFile.dir();
                for (const QString &file :
                     folder.entryList({keyFile.fileName(), keyFile.fileName() + QStringLiteral(".*")}, QDir::Files))
                    folder.remove(file);
            }
        }
    }
};

::testing::Environment *const s_keyFileSweep = ::testing::AddGlobalTestEnvironment(new KeyFileSweep);

QVector<char> message(int type, const QString &path = QString())
{
    QVector<char> bytes(ApplicationInstance::kSlotSize, 0);
    const qint32 t = type;
    std::memcpy(bytes.data(), &t, sizeof t);
    std::memcpy(bytes.data() + 4, path.utf16(), size_t(path.size()) * 2);
    return bytes;
}

constexpr int kQueueBytes = IpcQueue::kHeaderSize + ApplicationInstance::kSlotCount * ApplicationInstance::kSlotSize;

// A segment made and held by the test under a key file's System V name (Qt
// names a segment through ftok on its key file with the project id 'Q'), as
// a killed owner, another key file's queue or another user leaves one.
class PlantedSegment
{
public:
    enum Stamp {
        ThisKeyFiles,
        AnotherKeyFiles,
        AllZero,
        // A segment of the queue's size without the stamp after the slots.
        NoRoom
    };

    // The files, if any, fill the first slots as type 0 messages; count is
    // the header's count all the same.
    PlantedSegment(const QString &keyFile, Stamp stamp, bool held, qint32 count = 0, bool refused = false,
                   const QStringList &files = {})
    {
        const int size = stamp == NoRoom ? kQueueBytes : kQueueBytes + int(sizeof(Prax::KeyFileStamp));
        // Another process's segment may sit under the key file's name
        // already: the key file is moved aside, keeping its inode taken, and
        // made anew until its name is free.
        for (int attempt = 0; attempt < 20 && m_id == -1; ++attempt) {
            QFile file(keyFile);
            if (!file.exists() && !file.open(QIODevice::WriteOnly)) {
                ADD_FAILURE() << "no key file " << keyFile.toStdString();
                return;
            }
            file.close();
            m_key = ::ftok(QFile::encodeName(keyFile).constData(), 'Q');
            m_id = ::shmget(m_key, size_t(size), IPC_CREAT | IPC_EXCL | 0600);
            if (m_id == -1 && errno == EEXIST)
                QFile::rename(keyFile, keyFile + QStringLiteral(".taken") + QString::number(attempt));
        }
        if (m_id == -1) {
            ADD_FAILURE() << "no segment: " << std::strerror(errno);
            return;
        }
        char *memory = static_cast<char *>(::shmat(m_id, nullptr, 0));
        if (memory == reinterpret_cast<char *>(-1)) {
            ADD_FAILURE() << "not attached: " << std::strerror(errno);
            return;
        }
        std::memcpy(memory, &count, sizeof count);
        const qint32 write = qint32(files.size() % ApplicationInstance::kSlotCount);
        std::memcpy(memory + 8, &write, sizeof write);
        for (int i = 0; i < files.size(); ++i)
            std::memcpy(memory + IpcQueue::kHeaderSize + i * ApplicationInstance::kSlotSize,
                        message(0, files.at(i)).constData(), size_t(ApplicationInstance::kSlotSize));
        struct stat info;
        ::stat(QFile::encodeName(keyFile).constData(), &info);
        const Prax::KeyFileStamp stamps[] = {
            {quint64(info.st_dev), quint64(info.st_ino)}, {quint64(info.st_dev), quint64(info.st_ino) + 1}, {0, 0}};
        if (stamp != NoRoom)
            std::memcpy(memory + kQueueBytes, &stamps[stamp], sizeof(Prax::KeyFileStamp));
        m_bytes = QByteArray(memory, size);
        if (held)
            m_memory = memory;
        else
            ::shmdt(memory);
        if (refused)
            setMode(0);
    }

    ~PlantedSegment()
    {
        if (m_memory)
            ::shmdt(m_memory);
        if (m_id != -1)
            ::shmctl(m_id, IPC_RMID, nullptr);
    }

    // Still there under its name, with the bytes it was made with.
    bool isUntouched()
    {
        if (m_id == -1 || ::shmget(m_key, 0, 0) != m_id)
            return false;
        setMode(0600);
        const void *memory = ::shmat(m_id, nullptr, SHM_RDONLY);
        if (memory == reinterpret_cast<void *>(-1))
            return false;
        const bool same = QByteArray(static_cast<const char *>(memory), m_bytes.size()) == m_bytes;
        ::shmdt(memory);
        return same;
    }

    // Whether this thread is refused a look at it.
    bool isRefused() const
    {
        const void *memory = ::shmat(m_id, nullptr, SHM_RDONLY);
        if (memory != reinterpret_cast<void *>(-1)) {
            ::shmdt(memory);
            return false;
        }
        return errno == EACCES;
    }

    qint32 count() const
    {
        qint32 value = -1;
        if (m_memory)
            std::memcpy(&value, m_memory, sizeof value);
        return value;
    }

private:
    void setMode(int mode)
    {
        struct shmid_ds info;
        if (::shmctl(m_id, IPC_STAT, &info) != 0)
            return;
        info.shm_perm.mode = mode;
        ::shmctl(m_id, IPC_SET, &info);
    }

    key_t m_key = -1;
    int m_id = -1;
    char *m_memory = nullptr;
    QByteArray m_bytes;
};

// Root passes every IPC permission check; without CAP_IPC_OWNER in this
// thread's effective set it meets them as another user does.
class WithoutIpcOwnerCapability
{
public:
    explicit WithoutIpcOwnerCapability(bool active)
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (!active || ::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2];
        std::memcpy(reduced, m_saved, sizeof reduced);
        reduced[CAP_TO_INDEX(CAP_IPC_OWNER)].effective &= ~CAP_TO_MASK(CAP_IPC_OWNER);
        m_active = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutIpcOwnerCapability()
    {
        if (m_active)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutIpcOwnerCapability(const WithoutIpcOwnerCapability &) = delete;
    WithoutIpcOwnerCapability &operator=(const WithoutIpcOwnerCapability &) = delete;

private:
    __user_cap_header_struct m_header;
    __user_cap_data_struct m_saved[2];
    bool m_active = false;
};

QString pathOf(const QVector<char> &bytes)
{
    return QString::fromUtf16(reinterpret_cast<const ushort *>(bytes.constData() + 4));
}

// Collects what the listener posts.
class Receiver : public QObject
{
public:
    QStringList files;
    QVector<Qt::FocusReason> focusReasons;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::FileOpen) {
            files << static_cast<QFileOpenEvent *>(event)->file();
            return true;
        }
        if (event->type() == QEvent::FocusIn) {
            focusReasons << static_cast<QFocusEvent *>(event)->reason();
            return true;
        }
        return QObject::event(event);
    }
};

// A first launch listening for its receiver and a later launch on the same
// queue, as two processes of one user would be.
struct Launches
{
    // Fails the test unless the first owns the queue and the later attaches.
    void start()
    {
        ASSERT_TRUE(first->start());
        first->setEventReceiver(&receiver);
        ASSERT_FALSE(later.start());
    }

    std::unique_ptr<ApplicationInstance> first = std::make_unique<ApplicationInstance>(testKey());
    Receiver receiver;
    ApplicationInstance later{testKey()};
};

// The queue's segment of a key under its first name, written as another
// process of the user could, under the queue's own access lock.
class RawSegment
{
public:
    explicit RawSegment(const QString &key)
        : m_lockFile(keyFileOf(IpcQueue::nativeKeyFor(key)) + QStringLiteral(".access"))
    {
        m_segment.setNativeKey(keyFileOf(IpcQueue::nativeKeyFor(key)));
    }

    bool attach() { return m_segment.attach() && m_lockFile.open(QIODevice::ReadWrite); }
    void lock() { ::flock(m_lockFile.handle(), LOCK_EX); }
    void unlock() { ::flock(m_lockFile.handle(), LOCK_UN); }
    void *data() { return m_segment.data(); }
    const void *constData() const { return m_segment.constData(); }

private:
    QSharedMemory m_segment;
    QFile m_lockFile;
};

} // namespace

TEST(IpcQueue, ThreeMessagesFillItAndTheIndicesWrap)
{
    IpcQueue owner(testKey(), 3, ApplicationInstance::kSlotSize);
    ASSERT_TRUE(owner.createOrAttach());
    IpcQueue sender(testKey(), 3, ApplicationInstance::kSlotSize);
    ASSERT_FALSE(sender.createOrAttach()) << "a second queue on the key attaches";

    for (const char *name : {"/a.pxi", "/b.pxi", "/c.pxi"})
        EXPECT_TRUE(sender.send(message(0, QLatin1String(name)).constData(), ApplicationInstance::kSlotSize));
    EXPECT_FALSE(sender.send(message(1).constData(), ApplicationInstance::kSlotSize)) << "full";
    EXPECT_EQ(owner.size(), 3);

    QVector<char> buffer(ApplicationInstance::kSlotSize, 0);
    ASSERT_TRUE(owner.receive(buffer.data(), buffer.size()));
    EXPECT_EQ(pathOf(buffer), QStringLiteral("/a.pxi")) << "oldest first";
    EXPECT_TRUE(sender.send(message(1).constData(), ApplicationInstance::kSlotSize)) << "room again";
    for (const char *expected : {"/b.pxi", "/c.pxi", ""}) {
        ASSERT_TRUE(owner.receive(buffer.data(), buffer.size()));
        EXPECT_EQ(pathOf(buffer), QLatin1String(expected));
    }
    EXPECT_FALSE(owner.receive(buffer.data(), buffer.size())) << "empty";

    // Seven sends and receives from a fresh queue leave both indices at 1.
    owner.reset();
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(sender.send(message(1).constData(), 4));
        ASSERT_TRUE(owner.receive(buffer.data(), 4));
    }
    EXPECT_EQ(owner.size(), 0);
    EXPECT_EQ(owner.readIndex(), 1);
    EXPECT_EQ(owner.writeIndex(), 1);
}

// The System V name of a segment holds only 16 bits of its key file's
// inode: another queue's segment, made through another key file, may sit
// under this key's name. It is left alone, and every launch of this key
// meets at the next name, also once the other queue has gone.
TEST(IpcQueue, AnotherKeyFilesSegmentUnderTheSameNameIsLeftAlone)
{
    const int slot = ApplicationInstance::kSlotSize;
    const int total = IpcQueue::kHeaderSize + 3 * slot;
    QSharedMemory other;
    other.setNativeKey(keyFileOf(IpcQueue::nativeKeyFor(testKey())));
    ASSERT_TRUE(other.create(total + int(sizeof(Prax::KeyFileStamp))));
    const Prax::KeyFileStamp stamp{1, 2};
    std::memcpy(static_cast<char *>(other.data()) + total, &stamp, sizeof stamp);
    const QByteArray before(static_cast<const char *>(other.constData()), other.size());

    IpcQueue owner(testKey(), 3, slot);
    ASSERT_TRUE(owner.createOrAttach()) << "made under the next name";
    IpcQueue sender(testKey(), 3, slot);
    ASSERT_FALSE(sender.createOrAttach());
    ASSERT_TRUE(sender.send(message(0, QStringLiteral("/a.pxi")).constData(), slot));
    QVector<char> buffer(slot, 0);
    ASSERT_TRUE(owner.receive(buffer.data(), buffer.size()));
    EXPECT_EQ(pathOf(buffer), QStringLiteral("/a.pxi"));
    EXPECT_EQ(QByteArray(static_cast<const char *>(other.constData()), other.size()), before) << "not written";

    other.detach();
    IpcQueue later(testKey(), 3, slot);
    ASSERT_FALSE(later.createOrAttach()) << "the owner's queue is still found";
    ASSERT_TRUE(later.send(message(1).constData(), slot));
    EXPECT_EQ(owner.size(), 1);
}

struct ForeignSegment
{
    const char *name;
    PlantedSegment::Stamp stamp;
    bool held;
    // Planted just before the launch makes its segment under the name.
    bool whenMade;
    // Its look refused, as another user's segment's is.
    bool refused;
    // The running queue of a build of earlier rules: under their name,
    // stamped with its key file, holding a message.
    bool earlierRules;
};

void PrintTo(const ForeignSegment &segment, std::ostream *os)
{
    *os << segment.name;
}

const ForeignSegment kForeignSegments[] = {
    {"AnotherKeyFilesMetOnlyWhenMade", PlantedSegment::AnotherKeyFiles, true, true, false, false},
    {"AnotherKeyFilesHeldByNobody", PlantedSegment::AnotherKeyFiles, false, false, false, false},
    {"AllZeroStamp", PlantedSegment::AllZero, true, false, false, false},
    {"NoRoomForTheStamp", PlantedSegment::NoRoom, true, false, false, false},
    {"AnotherUsersRefused", PlantedSegment::AnotherKeyFiles, true, false, true, false},
    {"ARunningQueueOfEarlierRules", PlantedSegment::ThisKeyFiles, true, false, false, true},
};

class IpcQueueForeignSegment : public ::testing::TestWithParam<ForeignSegment>
{
};

// A segment under the name that is not stamped with this key file is no
// queue of this key's, whether it is there before the launch or appears just
// as the launch makes its own: the launch owns a queue under the next name,
// a later launch joins that one, and the segment stays as it was, also when
// nothing holds it. The launch never tries to make a segment where one sits
// that it may not look at. Nor is the queue of a build of other rules of
// ownership shared, running as it is without their owner's lock.
TEST_P(IpcQueueForeignSegment, IsPassedByNeverJoinedNorRemoved)
{
    const ForeignSegment &c = GetParam();
    const QString keyFile =
        c.earlierRules ? temporaryKeyFileOf(earlierRulesName(testKey())) : keyFileOf(IpcQueue::nativeKeyFor(testKey()));
    std::unique_ptr<PlantedSegment> planted;
    const auto plant = [&] {
        planted = std::make_unique<PlantedSegment>(keyFile, c.stamp, c.held, c.earlierRules ? 1 : 0, c.refused);
    };
    Receiver receiver;
    ApplicationInstance first(testKey());
    QStringList madeUnder;
    first.queue().setBeforeCreate([&](const QString &made) {
        madeUnder << made;
        if (c.whenMade && !planted && made == keyFile)
            plant();
    });
    if (!c.whenMade)
        plant();
    ApplicationInstance later(testKey());
    {
        const WithoutIpcOwnerCapability asAnotherUser(c.refused);
        if (c.refused) {
            ASSERT_TRUE(planted->isRefused()) << "the look is refused";
        }
        ASSERT_TRUE(first.start());
        EXPECT_TRUE(first.isListening()) << "owns a queue";
        first.setEventReceiver(&receiver);
        ASSERT_FALSE(later.start()) << "joins the first";
    }
    ASSERT_TRUE(planted);
    ASSERT_TRUE(later.sendFile(QStringLiteral("/a.pxi")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !receiver.files.isEmpty(); }, 5000));
    EXPECT_EQ(receiver.files, QStringList({QStringLiteral("/a.pxi")}));
    EXPECT_TRUE(planted->isUntouched());
    if (!c.whenMade) {
        EXPECT_FALSE(madeUnder.contains(keyFile)) << "tried to make a segment over it";
    }
}

INSTANTIATE_TEST_SUITE_P(IpcQueue, IpcQueueForeignSegment, ::testing::ValuesIn(kForeignSegments),
                         [](const ::testing::TestParamInfo<ForeignSegment> &row) {
                             return std::string(row.param.name);
                         });

TEST(IpcQueue, ABadHeaderOrMessageIsRefusedWithItsText)
{
    IpcQueue queue(testKey(), 3, ApplicationInstance::kSlotSize);
    const QVector<char> focus = message(1);
    try {
        queue.send(focus.constData(), 4);
        ADD_FAILURE() << "a detached queue sent";
    } catch (const Prax::not_attached_error &error) {
        EXPECT_STREQ(error.what(), "Not attached to shared memory");
    }
    ASSERT_TRUE(queue.createOrAttach());
    try {
        queue.send(focus.constData(), ApplicationInstance::kSlotSize + 1);
        ADD_FAILURE() << "an oversized message was sent";
    } catch (const std::invalid_argument &error) {
        EXPECT_STREQ(error.what(), "Message size is too big");
    }

    // Another process could write anything into the header.
    RawSegment raw(testKey());
    ASSERT_TRUE(raw.attach());
    const struct {
        int field;
        qint32 value;
        const char *text;
    } cases[] = {
        {0, 4, "Size is out of range"},
        {0, -1, "Size is out of range"},
        {1, 3, "Read pointer is out of range"},
        {2, 3, "Write pointer is out of range"},
    };
    QVector<char> buffer(ApplicationInstance::kSlotSize, 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        queue.reset();
        ASSERT_TRUE(queue.send(focus.constData(), 4));
        raw.lock();
        std::memcpy(static_cast<char *>(raw.data()) + c.field * 4, &c.value, sizeof c.value);
        raw.unlock();
        try {
            queue.receive(buffer.data(), buffer.size());
            queue.send(focus.constData(), 4);
            ADD_FAILURE() << "no error";
        } catch (const std::out_of_range &error) {
            EXPECT_STREQ(error.what(), c.text);
        }
        queue.reset();
        EXPECT_EQ(queue.size(), 0);
        EXPECT_TRUE(queue.send(focus.constData(), 4)) << "usable after the reset";
    }
}

TEST(ApplicationInstance, PathsUpTo2047UnitsAreSentLongerOnesRefused)
{
    ApplicationInstance first(testKey());
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.isListening());
    ApplicationInstance later(testKey());
    ASSERT_FALSE(later.start()) << "the queue has an owner";
    EXPECT_FALSE(later.isListening());

    const QString longest = QLatin1Char('/') + QString(2046, QLatin1Char('x'));
    try {
        later.sendFile(longest + QLatin1Char('y'));
        ADD_FAILURE() << "2048 units were accepted";
    } catch (const std::invalid_argument &error) {
        EXPECT_STREQ(error.what(), "File name is too long");
    }
    EXPECT_EQ(first.queue().size(), 0) << "nothing queued";
    ASSERT_TRUE(later.sendFile(longest));
    EXPECT_FALSE(later.hasSendFailed());

    // The listener waits for a receiver; then the message arrives whole.
    Receiver receiver;
    QTest::qWait(1200);
    EXPECT_EQ(first.queue().size(), 1) << "kept until there is a receiver";
    first.setEventReceiver(&receiver);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !receiver.files.isEmpty(); }, 5000));
    ASSERT_EQ(receiver.files.size(), 1);
    EXPECT_EQ(receiver.files.at(0), longest);
}

TEST(ApplicationInstance, TheListenerPostsFilesAndFocusAndSurvivesABadHeader)
{
    Launches launches;
    ASSERT_NO_FATAL_FAILURE(launches.start());
    std::unique_ptr<ApplicationInstance> &first = launches.first;
    Receiver &receiver = launches.receiver;
    ApplicationInstance &later = launches.later;

    const QString path = QStringLiteral("/w\u00f6rk/a b.pxi");
    ASSERT_TRUE(later.sendFile(path));
    ASSERT_TRUE(later.sendFocus());
    EXPECT_TRUE(QTest::qWaitFor([&] { return receiver.focusReasons.size() == 1; }, 5000));
    EXPECT_EQ(receiver.files, QStringList({path}));
    EXPECT_EQ(receiver.focusReasons, QVector<Qt::FocusReason>({Qt::OtherFocusReason}));

    // An unknown type and a broken header are dropped; the next message
    // still arrives.
    ASSERT_TRUE(later.queue().send(message(7).constData(), ApplicationInstance::kSlotSize));
    RawSegment raw(testKey());
    ASSERT_TRUE(raw.attach());
    EXPECT_TRUE(QTest::qWaitFor([&] { return later.queue().size() == 0; }, 5000));
    raw.lock();
    const qint32 badRead = 9;
    std::memcpy(static_cast<char *>(raw.data()) + 4, &badRead, sizeof badRead);
    const qint32 one = 1;
    std::memcpy(raw.data(), &one, sizeof one);
    raw.unlock();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            raw.lock();
            qint32 count = 0;
            std::memcpy(&count, raw.constData(), sizeof count);
            raw.unlock();
            return count == 0;
        },
        5000))
        << "the header was reset";
    ASSERT_TRUE(later.sendFile(QStringLiteral("/b.pxi")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return receiver.files.size() == 2; }, 5000));
    EXPECT_EQ(receiver.files.value(1), QStringLiteral("/b.pxi"));
    EXPECT_EQ(receiver.focusReasons.size(), 1);

    // Destroying the owner ends the listener within its current wait.
    QElapsedTimer clock;
    clock.start();
    first.reset();
    EXPECT_LT(clock.elapsed(), 1500);
}

namespace {

struct KilledOwner
{
    const char *name;
    // Another launch still attached to the segment.
    bool held;
    qint32 count;
    QStringList files;
    // Whether the launch takes the segment over, and the files it reads
    // from it.
    bool takenOver;
    QStringList read;
};

void PrintTo(const KilledOwner &row, std::ostream *os)
{
    *os << row.name;
}

const KilledOwner kKilledOwners[] = {
    {"ItsUnreadFilesAreOpenedByTheNextOwner", false, 3, {"/x.pxi", "/y.pxi", "/z.pxi"}, true,
     {"/x.pxi", "/y.pxi", "/z.pxi"}},
    {"AHeaderOutOfRangeIsEmptied", false, ApplicationInstance::kSlotCount + 1, {"/x.pxi"}, true, {}},
    // Read index 0 and count 1 with the write index at 2: each field in
    // range, together they do not agree.
    {"FieldsThatDisagreeAreEmptied", false, 1, {"/x.pxi", "/y.pxi"}, true, {}},
    {"ALaunchStillAttachedKeepsItFromBeingShared", true, 1, {"/x.pxi"}, false, {}},
};

class ApplicationInstanceKilledOwner : public ::testing::TestWithParam<KilledOwner>
{
};

} // namespace

// A killed owner leaves its segment, stamped with this key file, with the
// files it never read. Nobody attached, the launch takes it over and reads
// them, unless its header cannot be trusted. A process still attached may
// be an owner whose lock file is out of sight or a sender that will write
// into it: the segment is left to it and the launch owns a queue under the
// next name. Either way the next launch hands its file to the new owner.
TEST_P(ApplicationInstanceKilledOwner, LeavesItsSegmentToTheNextOwner)
{
    const KilledOwner &c = GetParam();
    const QString keyFile = keyFileOf(IpcQueue::nativeKeyFor(testKey()));
    PlantedSegment stale(keyFile, PlantedSegment::ThisKeyFiles, c.held, c.count, false, c.files);
    Receiver receiver;
    ApplicationInstance first(testKey());
    QStringList madeUnder;
    first.queue().setBeforeCreate([&](const QString &made) { madeUnder << made; });
    ASSERT_TRUE(first.start());
    EXPECT_TRUE(first.isListening());
    EXPECT_EQ(madeUnder.isEmpty(), c.takenOver) << madeUnder.join(QLatin1Char(' ')).toStdString();
    if (c.takenOver) {
        EXPECT_EQ(first.queue().size(), c.read.size());
    } else {
        EXPECT_TRUE(stale.isUntouched());
    }
    first.setEventReceiver(&receiver);

    ApplicationInstance later(testKey());
    ASSERT_FALSE(later.start());
    ASSERT_TRUE(later.sendFile(QStringLiteral("/b.pxi")));
    const QStringList expected = QStringList(c.read) << QStringLiteral("/b.pxi");
    EXPECT_TRUE(QTest::qWaitFor([&] { return receiver.files.size() >= expected.size(); }, 10000));
    EXPECT_EQ(receiver.files, expected);
    if (!c.takenOver) {
        EXPECT_TRUE(stale.isUntouched());
    }
}

INSTANTIATE_TEST_SUITE_P(ApplicationInstance, ApplicationInstanceKilledOwner, ::testing::ValuesIn(kKilledOwners),
                         [](const ::testing::TestParamInfo<KilledOwner> &row) { return std::string(row.param.name); });

TEST(ApplicationInstance, ASenderGivesUpOnAQueueNobodyDrains)
{
    // A queue left full by an owner that no longer listens.
    IpcQueue stale(testKey(), 3, ApplicationInstance::kSlotSize);
    ASSERT_TRUE(stale.createOrAttach());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(stale.send(message(1).constData(), 4));

    ApplicationInstance later(testKey());
    ASSERT_FALSE(later.start());
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(later.sendFocus());
    EXPECT_GE(clock.elapsed(), ApplicationInstance::kSendTimeoutMs);
    EXPECT_LT(clock.elapsed(), ApplicationInstance::kSendTimeoutMs + 2000);
    EXPECT_TRUE(later.hasSendFailed());
}

// Another launch may be halfway through a slot: without the lock a sender
// drops its message and the listener leaves the queue for a later pass.
TEST(ApplicationInstance, WithoutTheLockNothingIsReadOrWritten)
{
    VkTest::LogCapture log("UI.ApplicationInstance");
    Launches launches;
    ASSERT_NO_FATAL_FAILURE(launches.start());
    std::unique_ptr<ApplicationInstance> &first = launches.first;
    Receiver &receiver = launches.receiver;
    ApplicationInstance &later = launches.later;

    later.queue().setLocksRefused(true);
    EXPECT_FALSE(later.sendFile(QStringLiteral("/dropped.pxi")));
    EXPECT_TRUE(later.hasSendFailed());
    EXPECT_EQ(first->queue().size(), 0) << "nothing written";
    EXPECT_TRUE(log.messages.contains(QStringLiteral("ERROR Sending of /dropped.pxi was unsuccessful because of "
                                                     "error: Cannot lock shared memory: refused")))
        << log.messages.join(QLatin1Char('\n')).toStdString();
    try {
        later.queue().reset();
        ADD_FAILURE() << "reset without the lock";
    } catch (const Prax::lock_error &error) {
        EXPECT_STREQ(error.what(), "Cannot lock shared memory: refused");
    }

    // The listener skips its passes while it cannot lock, and takes the
    // message once it can.
    first->queue().setLocksRefused(true);
    later.queue().setLocksRefused(false);
    ASSERT_TRUE(later.sendFile(QStringLiteral("/waits.pxi")));
    QTest::qWait(ApplicationInstanceThread::kPollMs * 5 / 2);
    EXPECT_TRUE(receiver.files.isEmpty());
    EXPECT_EQ(later.queue().size(), 1) << "still queued";
    first->queue().setLocksRefused(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return receiver.files.size() == 1; }, 5000));
    EXPECT_EQ(receiver.files, QStringList({QStringLiteral("/waits.pxi")}));
    EXPECT_EQ(later.queue().size(), 0);

    first.reset();
    EXPECT_EQ(
        log.messages.filter(QStringLiteral("ERROR Skipping the IPC queue: Cannot lock shared memory: refused")).size(),
        1)
        << "reported once for the run of failed passes";
}

namespace {

// Points the user's runtime folder, where the lock folder lives, at a
// folder of the test's own (inside the run's) while it lives, and
// XDG_RUNTIME_DIR with it, as a login session sets it.
class OwnRuntimeFolder
{
public:
    OwnRuntimeFolder()
        : m_saved(qgetenv("XDG_RUNTIME_DIR"))
    {
        const QString path = QFile::decodeName(m_saved) + QStringLiteral("/runtime.") + testKey();
        QDir(path).removeRecursively();
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_folder.setPath(path);
        IpcQueue::setUserRuntimeFolder(path);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path));
    }
    ~OwnRuntimeFolder()
    {
        removeQueueSegmentsIn(IpcQueue::lockFolder());
        qputenv("XDG_RUNTIME_DIR", m_saved);
        IpcQueue::setUserRuntimeFolder(QFile::decodeName(m_saved));
        m_folder.removeRecursively();
    }
    OwnRuntimeFolder(const OwnRuntimeFolder &) = delete;
    OwnRuntimeFolder &operator=(const OwnRuntimeFolder &) = delete;

    QString path() const { return m_folder.path(); }

private:
    QByteArray m_saved;
    QDir m_folder;
};

// Another user's id, for files the test plants as theirs; only root can.
constexpr uid_t kAnotherUser = 65534;

bool plantAsAnotherUsers(const QString &path, bool folder)
{
    const QByteArray name = QFile::encodeName(path);
    if (folder ? ::mkdir(name.constData(), 0700) != 0 : !QFile(path).open(QIODevice::WriteOnly))
        return false;
    return ::chown(name.constData(), kAnotherUser, kAnotherUser) == 0;
}

struct LockFolderPlant
{
    const char *name;
    // What is planted, and where.
    enum { OldLockFilesOfAnotherUser, ALinkAsTheFolder, AnotherUsersFolder, AFolderOpenToOthers } what;
    // Whether the launches still share one queue.
    bool shared;
};

void PrintTo(const LockFolderPlant &plant, std::ostream *os)
{
    *os << plant.name;
}

const LockFolderPlant kLockFolderPlants[] = {
    {"OldLockFilesOfAnotherUserInTheTemporaryFolder", LockFolderPlant::OldLockFilesOfAnotherUser, true},
    {"ALinkAsTheLockFolder", LockFolderPlant::ALinkAsTheFolder, false},
    {"AnotherUsersLockFolder", LockFolderPlant::AnotherUsersFolder, false},
    {"ALockFolderOfTheUsersOpenToOthersIsClosed", LockFolderPlant::AFolderOpenToOthers, true},
};

class IpcQueueLockFolder : public ::testing::TestWithParam<LockFolderPlant>
{
};

} // namespace

// The lock files live in a folder of this user's that nobody else can
// write: what another user plants in the shared temporary folder, at the
// names beside the key file, stops no hand-over. A lock folder of this
// user's that others could write is closed to them again; a link, or
// another user's folder, is not used: the launch says why and runs on its
// own.
TEST_P(IpcQueueLockFolder, OnlyAPrivateFolderOfThisUsersHoldsTheLockFiles)
{
    const LockFolderPlant &c = GetParam();
    const OwnRuntimeFolder runtime;
    const QString folder = IpcQueue::lockFolder();
    ASSERT_TRUE(folder.startsWith(runtime.path() + QLatin1Char('/'))) << folder.toStdString();
    struct stat info;
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const bool root = ::geteuid() == 0;
    switch (c.what) {
    case LockFolderPlant::OldLockFilesOfAnotherUser: {
        if (!root)
            GTEST_SKIP() << "only root can plant another user's files";
        const QString keyFile = temporaryKeyFileOf(IpcQueue::nativeKeyFor(testKey()));
        ASSERT_TRUE(QFile(keyFile).open(QIODevice::WriteOnly));
        for (const char *suffix : {".lock", ".owner"})
            ASSERT_TRUE(plantAsAnotherUsers(keyFile + QLatin1String(suffix), false));
        break;
    }
    case LockFolderPlant::ALinkAsTheFolder: {
        ASSERT_TRUE(QDir(folder).removeRecursively());
        const QString target = runtime.path() + QStringLiteral("/elsewhere");
        ASSERT_TRUE(QDir().mkpath(target));
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0700), 0);
        ASSERT_TRUE(QFile::link(target, folder));
        break;
    }
    case LockFolderPlant::AnotherUsersFolder:
        if (!root)
            GTEST_SKIP() << "only root can plant another user's folder";
        ASSERT_TRUE(QDir(folder).removeRecursively());
        ASSERT_TRUE(plantAsAnotherUsers(folder, true));
        break;
    case LockFolderPlant::AFolderOpenToOthers:
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        break;
    }

    VkTest::LogCapture log("UI.ApplicationInstance");
    Receiver receiver;
    ApplicationInstance first(testKey());
    ASSERT_TRUE(first.start());
    first.setEventReceiver(&receiver);
    ApplicationInstance later(testKey());
    if (!c.shared) {
        EXPECT_FALSE(first.isListening()) << "used the lock folder";
        EXPECT_TRUE(later.start()) << "runs on its own";
        EXPECT_EQ(log.messages.filter(QStringLiteral("ERROR Cannot create IPC queue: The lock folder ") + folder
                                      + QStringLiteral(" is not a folder of this user's with mode 0700"))
                      .size(),
                  2)
            << log.messages.join(QLatin1Char('\n')).toStdString();
        return;
    }
    EXPECT_TRUE(first.isListening());
    ASSERT_FALSE(later.start()) << "joins the first";
    ASSERT_TRUE(later.sendFile(QStringLiteral("/a.pxi")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !receiver.files.isEmpty(); }, 5000));
    EXPECT_EQ(receiver.files, QStringList({QStringLiteral("/a.pxi")}));
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "closed to others";
}

INSTANTIATE_TEST_SUITE_P(IpcQueue, IpcQueueLockFolder, ::testing::ValuesIn(kLockFolderPlants),
                         [](const ::testing::TestParamInfo<LockFolderPlant> &row) {
                             return std::string(row.param.name);
                         });

namespace {

struct LaterEnvironment
{
    const char *name;
    // XDG_RUNTIME_DIR of the later launch.
    enum { Unset, AnotherPrivateFolder, TheOwners } runtime;
    // TMPDIR of the later launch; the owner's is a folder of the test's.
    enum { TheOwnersTemporary, AnotherTemporary, TemporaryUnset } temporary;
};

void PrintTo(const LaterEnvironment &row, std::ostream *os)
{
    *os << row.name;
}

const LaterEnvironment kLaterEnvironments[] = {
    {"RuntimeFolderUnset", LaterEnvironment::Unset, LaterEnvironment::TheOwnersTemporary},
    {"AnotherPrivateFolderOfTheUsers", LaterEnvironment::AnotherPrivateFolder, LaterEnvironment::TheOwnersTemporary},
    {"TheOwnersRuntimeFolder", LaterEnvironment::TheOwners, LaterEnvironment::TheOwnersTemporary},
    {"AnotherTemporaryFolder", LaterEnvironment::TheOwners, LaterEnvironment::AnotherTemporary},
    {"TemporaryFolderUnset", LaterEnvironment::TheOwners, LaterEnvironment::TemporaryUnset},
    {"NeitherFolderSet", LaterEnvironment::Unset, LaterEnvironment::TemporaryUnset},
};

class IpcQueueLaterEnvironment : public ::testing::TestWithParam<LaterEnvironment>
{
};

// Puts an environment variable back as it was when it goes.
class SavedVariable
{
public:
    explicit SavedVariable(const char *name)
        : m_name(name)
        , m_isSet(qEnvironmentVariableIsSet(name))
        , m_value(qgetenv(name))
    {
    }
    ~SavedVariable()
    {
        if (m_isSet)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }
    SavedVariable(const SavedVariable &) = delete;
    SavedVariable &operator=(const SavedVariable &) = delete;

private:
    const char *m_name;
    bool m_isSet;
    QByteArray m_value;
};

} // namespace

// A later launch of the same user may run without the owner's login
// session (a terminal after su, cron, ssh): XDG_RUNTIME_DIR unset, or
// another folder, and TMPDIR unset or another one. It finds the running
// owner all the same and joins it; the message the owner has not read yet
// is still there.
TEST_P(IpcQueueLaterEnvironment, ALaterLaunchJoinsTheOwnerWhateverItsRuntimeFolder)
{
    const LaterEnvironment &c = GetParam();
    const OwnRuntimeFolder runtime;
    const SavedVariable savedTemporary("TMPDIR");
    QTemporaryDir ownersTemporary(VkTest::runFolder() + QStringLiteral("/tmp-XXXXXX"));
    QTemporaryDir anotherTemporary(VkTest::runFolder() + QStringLiteral("/tmp-XXXXXX"));
    ASSERT_TRUE(ownersTemporary.isValid() && anotherTemporary.isValid());
    qputenv("TMPDIR", QFile::encodeName(ownersTemporary.path()));
    ApplicationInstance first(testKey());
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.isListening());
    {
        ApplicationInstance sender(testKey());
        ASSERT_FALSE(sender.start());
        ASSERT_TRUE(sender.sendFile(QStringLiteral("/queued.pxi")));
    }

    QTemporaryDir another(VkTest::runFolder() + QStringLiteral("/runtime-XXXXXX"));
    ASSERT_TRUE(another.isValid());
    switch (c.runtime) {
    case LaterEnvironment::Unset:
        qunsetenv("XDG_RUNTIME_DIR");
        break;
    case LaterEnvironment::AnotherPrivateFolder:
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(another.path()));
        break;
    case LaterEnvironment::TheOwners:
        break;
    }
    switch (c.temporary) {
    case LaterEnvironment::TheOwnersTemporary:
        break;
    case LaterEnvironment::AnotherTemporary:
        qputenv("TMPDIR", QFile::encodeName(anotherTemporary.path()));
        break;
    case LaterEnvironment::TemporaryUnset:
        qunsetenv("TMPDIR");
        break;
    }
    ApplicationInstance later(testKey());
    const bool owns = later.start();
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qputenv("TMPDIR", QFile::encodeName(ownersTemporary.path()));
    ASSERT_FALSE(owns) << "a second instance";
    EXPECT_FALSE(later.isListening());
    EXPECT_EQ(first.queue().size(), 1) << "the queued message is kept";

    Receiver receiver;
    first.setEventReceiver(&receiver);
    ASSERT_TRUE(later.sendFile(QStringLiteral("/b.pxi")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return receiver.files.size() >= 2; }, 5000));
    EXPECT_EQ(receiver.files, QStringList({QStringLiteral("/queued.pxi"), QStringLiteral("/b.pxi")}));
}

INSTANTIATE_TEST_SUITE_P(IpcQueue, IpcQueueLaterEnvironment, ::testing::ValuesIn(kLaterEnvironments),
                         [](const ::testing::TestParamInfo<LaterEnvironment> &row) {
                             return std::string(row.param.name);
                         });

namespace {

struct QuitWindow
{
    const char *name;
    // When the later launch looks for the owner and when it sends, against
    // the end of the owner's event loop.
    enum { LaunchedAfter, JoinedBeforeSentAfter, SentBefore, TakenBeforeNeverDelivered, DeliveredNotOpened } when;
};

void PrintTo(const QuitWindow &row, std::ostream *os)
{
    *os << row.name;
}

const QuitWindow kQuitWindows[] = {
    {"LaunchedAfterTheLoopEnded", QuitWindow::LaunchedAfter},
    {"JoinedBeforeSentAfterTheLoopEnded", QuitWindow::JoinedBeforeSentAfter},
    {"SentBeforeTheLoopEndedNeverRead", QuitWindow::SentBefore},
    {"TakenBeforeTheLoopEndedNeverDelivered", QuitWindow::TakenBeforeNeverDelivered},
    {"DeliveredButNotOpenedBeforeTheLoopEnded", QuitWindow::DeliveredNotOpened},
};

class ApplicationInstanceQuitWindow : public ::testing::TestWithParam<QuitWindow>
{
};

} // namespace

// From the end of its event loop the owner opens nothing more, while it may
// take a while to go. A launch from then on becomes the application itself;
// a file handed over too late for the owner is opened by the next owner.
TEST_P(ApplicationInstanceQuitWindow, AFileHandedOverWhileTheOwnerQuitsIsNotLost)
{
    const QuitWindow &c = GetParam();
    const QString file = QStringLiteral("/late.pxi");
    auto owner = std::make_unique<ApplicationInstance>(testKey());
    ASSERT_TRUE(owner->start());
    Receiver ownersReceiver;
    auto launch = std::make_unique<ApplicationInstance>(testKey());
    if (c.when != QuitWindow::LaunchedAfter) {
        ASSERT_FALSE(launch->start());
    }
    if (c.when == QuitWindow::SentBefore) {
        ASSERT_TRUE(launch->sendFile(file));
    }
    if (c.when == QuitWindow::TakenBeforeNeverDelivered) {
        // The listener posts the file to a loop that never runs again.
        owner->setEventReceiver(&ownersReceiver);
        ASSERT_TRUE(launch->sendFile(file));
        QElapsedTimer clock;
        clock.start();
        while (launch->queue().size() > 0 && clock.elapsed() < 5000)
            QThread::msleep(10);
        ASSERT_EQ(launch->queue().size(), 0) << "not taken";
    }
    QStringList unopened;
    if (c.when == QuitWindow::DeliveredNotOpened) {
        // The receiver got it while it quit, and did not open it.
        owner->setEventReceiver(&ownersReceiver);
        ASSERT_TRUE(launch->sendFile(file));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ownersReceiver.files.isEmpty(); }, 5000));
        unopened = ownersReceiver.files;
        ownersReceiver.files.clear();
    }
    // The event loop ends.
    owner->release(unopened);
    EXPECT_FALSE(owner->isListening());
    QCoreApplication::processEvents();
    EXPECT_TRUE(ownersReceiver.files.isEmpty()) << "delivered after the loop ended";
    if (c.when == QuitWindow::LaunchedAfter) {
        ASSERT_TRUE(launch->start()) << "handed its file to an owner that quits";
        EXPECT_TRUE(launch->isListening());
    } else if (c.when == QuitWindow::JoinedBeforeSentAfter) {
        ASSERT_TRUE(launch->sendFile(file));
    }
    owner.reset();

    // The file's own launch opens it itself; otherwise the launch ends and
    // the next one is the owner that opens it.
    Receiver receiver;
    std::unique_ptr<ApplicationInstance> next;
    ApplicationInstance *application = launch.get();
    if (c.when != QuitWindow::LaunchedAfter) {
        launch.reset();
        next = std::make_unique<ApplicationInstance>(testKey());
        ASSERT_TRUE(next->start());
        application = next.get();
    }
    application->setEventReceiver(&receiver);
    ApplicationInstance last(testKey());
    ASSERT_FALSE(last.start()) << "joins the new owner";
    ASSERT_TRUE(last.sendFile(QStringLiteral("/b.pxi")));
    QStringList expected = {QStringLiteral("/b.pxi")};
    if (c.when != QuitWindow::LaunchedAfter)
        expected.prepend(file);
    EXPECT_TRUE(QTest::qWaitFor([&] { return receiver.files.size() >= expected.size(); }, 5000));
    EXPECT_EQ(receiver.files, expected);
}

INSTANTIATE_TEST_SUITE_P(ApplicationInstance, ApplicationInstanceQuitWindow, ::testing::ValuesIn(kQuitWindows),
                         [](const ::testing::TestParamInfo<QuitWindow> &row) { return std::string(row.param.name); });

// A lock that fails for another reason than another holder (a file system
// without working locks) says nothing about an owner: the launch gives up
// at once, says why with the errno, and runs on its own.
TEST(ApplicationInstance, ALockThatFailsIsNotTakenForHeldTheLaunchRunsAloneAtOnce)
{
    for (const char *lockFile : {".lock", ".owner"}) {
        SCOPED_TRACE(lockFile);
        VkTest::LogCapture log("UI.ApplicationInstance");
        ApplicationInstance launch(testKey());
        int tries = 0;
        launch.queue().setLockFailure([&](const QString &file) {
            if (!file.endsWith(QLatin1String(lockFile)))
                return 0;
            ++tries;
            return ENOLCK;
        });
        EXPECT_TRUE(launch.start());
        EXPECT_FALSE(launch.isListening());
        EXPECT_EQ(tries, 1) << "tried again";
        const QString said =
            QStringLiteral(": %1 (errno %2)").arg(QString::fromLocal8Bit(std::strerror(ENOLCK))).arg(ENOLCK);
        const QStringList errors = log.messages.filter(QStringLiteral("ERROR Cannot create IPC queue: Cannot lock "));
        ASSERT_EQ(errors.size(), 1) << log.messages.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(errors.at(0).endsWith(QLatin1String(lockFile) + said)) << errors.at(0).toStdString();
    }
}

// The last detach removes the segment and its key file, which a launch that
// is choosing may be using that instant: an owner that quits lets go of its
// queue only once no launch is choosing.
TEST(ApplicationInstance, AQuittingOwnerLetsGoOnlyOnceNoLaunchChooses)
{
    const int slot = ApplicationInstance::kSlotSize;
    auto owner = std::make_unique<IpcQueue>(testKey(), ApplicationInstance::kSlotCount, slot);
    ASSERT_TRUE(owner->createOrAttach());

    std::mutex mutex;
    std::condition_variable changed;
    bool quit = false;
    bool quitWhileChoosing = false;
    std::thread quitting;
    IpcQueue launch(testKey(), ApplicationInstance::kSlotCount, slot);
    launch.setWhileChoosing([&] {
        quitting = std::thread([&] {
            owner->detach();
            const std::lock_guard<std::mutex> lock(mutex);
            quit = true;
            changed.notify_all();
        });
        // Time enough for the quit to end, unless it waits for this launch.
        std::unique_lock<std::mutex> lock(mutex);
        quitWhileChoosing = changed.wait_for(lock, std::chrono::seconds(1), [&] { return quit; });
    });
    EXPECT_FALSE(launch.createOrAttach()) << "the owner was still running while the launch chose";
    quitting.join();
    EXPECT_FALSE(quitWhileChoosing);
    launch.detach();

    // The queue goes on with the next launch.
    Receiver receiver;
    ApplicationInstance next(testKey());
    ASSERT_TRUE(next.start());
    EXPECT_TRUE(next.isListening());
    next.setEventReceiver(&receiver);
    ApplicationInstance later(testKey());
    ASSERT_FALSE(later.start());
    ASSERT_TRUE(later.sendFile(QStringLiteral("/c.pxi")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !receiver.files.isEmpty(); }, 5000));
    EXPECT_EQ(receiver.files, QStringList({QStringLiteral("/c.pxi")}));
}

// Two launches at once, over the segment of a killed owner that is full:
// exactly one owns the queue, reads what the killed one left, and the
// other's file reaches it.
TEST(ApplicationInstance, TwoLaunchesAtOnceOverAStaleSegmentMakeOneOwner)
{
    const QStringList unread = {QStringLiteral("/x.pxi"), QStringLiteral("/y.pxi"), QStringLiteral("/z.pxi")};
    PlantedSegment stale(keyFileOf(IpcQueue::nativeKeyFor(testKey())), PlantedSegment::ThisKeyFiles, false,
                         ApplicationInstance::kSlotCount, false, unread);
    ApplicationInstance launches[] = {ApplicationInstance(testKey()), ApplicationInstance(testKey())};
    bool owns[2] = {false, false};
    std::atomic<int> ready{0};
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
        threads[i] = std::thread([&, i] {
            ++ready;
            while (ready.load() < 2) {
            }
            owns[i] = launches[i].start();
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    ASSERT_NE(owns[0], owns[1]) << "exactly one owner";
    ApplicationInstance &owner = launches[owns[0] ? 0 : 1];
    ApplicationInstance &other = launches[owns[0] ? 1 : 0];
    EXPECT_TRUE(owner.isListening());
    EXPECT_FALSE(other.isListening());
    EXPECT_EQ(owner.queue().size(), ApplicationInstance::kSlotCount) << "taken over with what it held";

    // The full queue takes the file once the owner has read one of them.
    Receiver receiver;
    owner.setEventReceiver(&receiver);
    ASSERT_TRUE(other.sendFile(QStringLiteral("/d.pxi")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return receiver.files.size() == 4; }, 10000));
    EXPECT_EQ(receiver.files, QStringList(unread) << QStringLiteral("/d.pxi"));
}

namespace {

struct EarlierNamePlant
{
    const char *name;
    // What another user made at every name of the temporary folder that the
    // queue was ever looked for under.
    enum { KeyFiles, HeldSemaphores, RefusedSemaphores } what;
};

void PrintTo(const EarlierNamePlant &row, std::ostream *os)
{
    *os << row.name;
}

const EarlierNamePlant kEarlierNamePlants[] = {
    {"UnreadableKeyFiles", EarlierNamePlant::KeyFiles},
    {"HeldSemaphoresOpenToAll", EarlierNamePlant::HeldSemaphores},
    {"SemaphoresRefusedToTheUser", EarlierNamePlant::RefusedSemaphores},
};

class IpcQueueEarlierNames : public ::testing::TestWithParam<EarlierNamePlant>
{
};

union SemaphoreArgument {
    int value;
    struct semid_ds *info;
};

// Key files and System V semaphores at names of the temporary folder, made
// as another user sharing it could: owned by them when the test runs as
// root, unreadable, the semaphores held (value 0).
class EarlierNamesPlanted
{
public:
    EarlierNamesPlanted(const QStringList &names, int what)
    {
        const bool root = ::geteuid() == 0;
        for (const QString &name : names) {
            for (const QString &file : {temporaryKeyFileOf(name), temporarySemaphoreFileOf(name)}) {
                if (!QFile(file).open(QIODevice::WriteOnly)) {
                    ADD_FAILURE() << "no file " << file.toStdString();
                    continue;
                }
                m_files << file;
                const QByteArray path = QFile::encodeName(file);
                if (root) {
                    EXPECT_EQ(::chown(path.constData(), kNobody, kNobody), 0);
                }
                ::chmod(path.constData(), 0);
            }
            if (what == EarlierNamePlant::KeyFiles)
                continue;
            const key_t key = ::ftok(QFile::encodeName(temporarySemaphoreFileOf(name)).constData(), 'Q');
            const int id = ::semget(key, 1, IPC_CREAT | IPC_EXCL | 0600);
            // Another test's semaphore under the same System V name: not
            // this test's to change.
            if (id == -1)
                continue;
            m_semaphores << id;
            m_semaphoreNames << name;
            struct semid_ds info;
            SemaphoreArgument argument;
            argument.info = &info;
            if (::semctl(id, 0, IPC_STAT, argument) == 0) {
                if (root) {
                    info.sem_perm.uid = kNobody;
                    info.sem_perm.gid = kNobody;
                }
                info.sem_perm.mode = what == EarlierNamePlant::HeldSemaphores ? 0666 : 0600;
                EXPECT_EQ(::semctl(id, 0, IPC_SET, argument), 0) << std::strerror(errno);
            }
        }
        EXPECT_TRUE(what == EarlierNamePlant::KeyFiles || m_semaphores.size() > names.size() / 2)
            << "too few semaphores planted";
        setAll(0);
    }
    ~EarlierNamesPlanted()
    {
        for (int id : qAsConst(m_semaphores))
            ::semctl(id, 0, IPC_RMID);
        for (const QString &file : qAsConst(m_files))
            QFile::remove(file);
    }
    EarlierNamesPlanted(const EarlierNamesPlanted &) = delete;
    EarlierNamesPlanted &operator=(const EarlierNamesPlanted &) = delete;

    bool hasSemaphoreAt(const QString &name) const { return m_semaphoreNames.contains(name); }

    // 0 holds every semaphore, 1 lets them go.
    void setAll(int value)
    {
        SemaphoreArgument argument;
        argument.value = value;
        for (int id : qAsConst(m_semaphores))
            ::semctl(id, 0, SETVAL, argument);
    }

private:
    static constexpr uid_t kNobody = 65534;
    QStringList m_files;
    QVector<int> m_semaphores;
    QStringList m_semaphoreNames;
};

// Lets the planted semaphores go after a while, unless the test has ended
// first: a launch that waits on them ends then, late.
class LetGoLater
{
public:
    LetGoLater(EarlierNamesPlanted &planted, int afterMs)
        : m_thread([this, &planted, afterMs] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_ended.wait_for(lock, std::chrono::milliseconds(afterMs), [this] { return m_done; }))
                planted.setAll(1);
        })
    {
    }
    ~LetGoLater()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_all();
        m_thread.join();
    }
    LetGoLater(const LetGoLater &) = delete;
    LetGoLater &operator=(const LetGoLater &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_thread;
};

} // namespace

// The temporary folder is shared by every user: what another user makes
// there, at any name under which this queue was ever looked for, changes
// nothing. The launches meet at once, and a file handed over arrives at
// once, whether the planted semaphores are held or refused to this user.
TEST_P(IpcQueueEarlierNames, WhatAnotherUserMakesThereChangesNothing)
{
    const EarlierNamePlant &c = GetParam();
    const bool refused = c.what == EarlierNamePlant::RefusedSemaphores;
    if (refused && ::geteuid() != 0)
        GTEST_SKIP() << "only root can plant another user's semaphores";
    EarlierNamesPlanted planted(earlierNames(testKey()), c.what);
    if (c.what != EarlierNamePlant::KeyFiles) {
        EXPECT_TRUE(planted.hasSemaphoreAt(IpcQueue::nativeKeyFor(testKey()))) << "not planted at the name in use";
    }
    const LetGoLater letGo(planted, 8000);
    Receiver receiver;
    ApplicationInstance first(testKey());
    ApplicationInstance later(testKey());
    {
        // The listener starts here, and keeps this thread's capabilities.
        const WithoutIpcOwnerCapability asAnotherUser(refused);
        ASSERT_TRUE(first.start());
    }
    EXPECT_TRUE(first.isListening()) << "owns the queue";
    first.setEventReceiver(&receiver);
    planted.setAll(0);

    QElapsedTimer clock;
    clock.start();
    {
        const WithoutIpcOwnerCapability asAnotherUser(refused);
        ASSERT_FALSE(later.start()) << "a second instance";
        ASSERT_TRUE(later.sendFile(QStringLiteral("/a.pxi")));
    }
    EXPECT_LT(clock.elapsed(), 2000) << "waited on another user's semaphore";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !receiver.files.isEmpty(); }, 3000));
    EXPECT_EQ(receiver.files, QStringList({QStringLiteral("/a.pxi")}));
}

INSTANTIATE_TEST_SUITE_P(IpcQueue, IpcQueueEarlierNames, ::testing::ValuesIn(kEarlierNamePlants),
                         [](const ::testing::TestParamInfo<EarlierNamePlant> &row) {
                             return std::string(row.param.name);
                         });

namespace {

struct RuntimeFolderPlant
{
    const char *name;
    // What stands at the user's runtime folder.
    enum { APrivateFolder, ALinkToAPrivateFolder, AFolderOthersCanRead, AnotherUsersFolder } what;
    // Whether the lock folder is made in it; else in the home folder.
    bool used;
};

void PrintTo(const RuntimeFolderPlant &row, std::ostream *os)
{
    *os << row.name;
}

const RuntimeFolderPlant kRuntimeFolderPlants[] = {
    {"APrivateFolderOfTheUsers", RuntimeFolderPlant::APrivateFolder, true},
    {"ALinkToAPrivateFolderIsNotFollowed", RuntimeFolderPlant::ALinkToAPrivateFolder, false},
    {"AFolderOthersCanRead", RuntimeFolderPlant::AFolderOthersCanRead, false},
    {"AnotherUsersFolder", RuntimeFolderPlant::AnotherUsersFolder, false},
};

class IpcQueueRuntimeFolder : public ::testing::TestWithParam<RuntimeFolderPlant>
{
};

// Puts the run's runtime folder back in the place of the user's when it
// goes.
class RuntimeFolderInstead
{
public:
    explicit RuntimeFolderInstead(const QString &folder) { IpcQueue::setUserRuntimeFolder(folder); }
    ~RuntimeFolderInstead()
    {
        removeQueueSegmentsIn(IpcQueue::lockFolder());
        IpcQueue::setUserRuntimeFolder(QFile::decodeName(qgetenv("XDG_RUNTIME_DIR")));
    }
    RuntimeFolderInstead(const RuntimeFolderInstead &) = delete;
    RuntimeFolderInstead &operator=(const RuntimeFolderInstead &) = delete;
};

} // namespace

// The runtime folder holds the lock folder only when it is a folder, not a
// link, of this user's with mode 0700; else the home folder does. Nothing
// is made where a link at its place points, and the launches meet either
// way.
TEST_P(IpcQueueRuntimeFolder, HoldsTheLockFolderOnlyWhenAPrivateFolderOfTheUsers)
{
    const RuntimeFolderPlant &c = GetParam();
    if (c.what == RuntimeFolderPlant::AnotherUsersFolder && ::geteuid() != 0)
        GTEST_SKIP() << "only root can plant another user's folder";
    QTemporaryDir base(VkTest::runFolder() + QStringLiteral("/plant-XXXXXX"));
    ASSERT_TRUE(base.isValid());
    const QString target = base.path() + QStringLiteral("/target");
    const QString runtime = base.path() + QStringLiteral("/runtime");
    ASSERT_EQ(::mkdir(QFile::encodeName(target).constData(), 0700), 0);
    const QByteArray path = QFile::encodeName(runtime);
    switch (c.what) {
    case RuntimeFolderPlant::APrivateFolder:
        ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
        break;
    case RuntimeFolderPlant::ALinkToAPrivateFolder:
        ASSERT_TRUE(QFile::link(target, runtime));
        break;
    case RuntimeFolderPlant::AFolderOthersCanRead:
        ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
        ASSERT_EQ(::chmod(path.constData(), 0755), 0);
        break;
    case RuntimeFolderPlant::AnotherUsersFolder:
        ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
        ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
        break;
    }
    const RuntimeFolderInstead instead(runtime);
    const QString expected = (c.used ? runtime : QDir::homePath()) + QStringLiteral("/.TavrineLumidor-ipc");
    EXPECT_EQ(IpcQueue::lockFolder(), expected);

    Receiver receiver;
    ApplicationInstance first(testKey());
    ASSERT_TRUE(first.start());
    EXPECT_TRUE(first.isListening());
    first.setEventReceiver(&receiver);
    ApplicationInstance later(testKey());
    ASSERT_FALSE(later.start()) << "joins the first";
    ASSERT_TRUE(later.sendFile(QStringLiteral("/a.pxi")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !receiver.files.isEmpty(); }, 5000));
    EXPECT_EQ(receiver.files, QStringList({QStringLiteral("/a.pxi")}));
    EXPECT_TRUE(QDir(target).isEmpty()) << "followed the link";
}

INSTANTIATE_TEST_SUITE_P(IpcQueue, IpcQueueRuntimeFolder, ::testing::ValuesIn(kRuntimeFolderPlants),
                         [](const ::testing::TestParamInfo<RuntimeFolderPlant> &row) {
                             return std::string(row.param.name);
                         });

// A handed-over file that never opens can be traced in the owner's log:
// taken from the queue, then put back for the next instance when the owner
// quits with it unopened, or dropped, said louder, when the queue is full.
TEST(ApplicationInstance, WhatBecameOfEachHandedOverFileIsLogged)
{
    const struct {
        const char *name;
        // Files a later launch queues after the listener stopped.
        int queuedAfter;
        const char *expected;
    } cases[] = {
        {"PutBack", 0, "INFO Put /unopened.pxi back into the queue for the next instance"},
        {"DroppedWhenFull", ApplicationInstance::kSlotCount,
         "WARN Dropped /unopened.pxi: the queue is full, it cannot wait for the next instance"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VkTest::LogCapture log("UI.ApplicationInstance", log4cplus::INFO_LOG_LEVEL);
        auto owner = std::make_unique<ApplicationInstance>(testKey());
        ASSERT_TRUE(owner->start());
        Receiver receiver;
        owner->setEventReceiver(&receiver);
        ApplicationInstance later(testKey());
        ASSERT_FALSE(later.start());
        ASSERT_TRUE(later.sendFile(QStringLiteral("/unopened.pxi")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !receiver.files.isEmpty(); }, 5000));
        owner->setEventReceiver(nullptr);
        for (int i = 0; i < c.queuedAfter; ++i)
            ASSERT_TRUE(later.sendFile(QStringLiteral("/queued%1.pxi").arg(i)));
        owner->release(receiver.files);

        const QStringList traced = log.messages.filter(QStringLiteral("/unopened.pxi"));
        EXPECT_EQ(traced, QStringList({QStringLiteral("INFO Handed /unopened.pxi over to the running instance"),
                                       QStringLiteral("INFO Received /unopened.pxi from a later launch"),
                                       QLatin1String(c.expected)}))
            << log.messages.join(QLatin1Char('\n')).toStdString();
        owner.reset();
        removeQueueSegmentsIn(IpcQueue::lockFolder());
    }
}

namespace {

// A lock file's lock held by a child process until letGo, as another
// launch of the user that stopped while holding it would hold it.
class LockHeldByAnotherProcess
{
public:
    explicit LockHeldByAnotherProcess(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) {
            ADD_FAILURE() << "no pipe: " << std::strerror(errno);
            return;
        }
        m_child = ::fork();
        if (m_child == 0) {
            // Only what may run in the child of a threaded process, and
            // none of the parent's files: they would keep its locks held.
            for (int fd = 3; fd < 1024; ++fd) {
                if (fd != ready[1] && fd != release[0])
                    ::close(fd);
            }
            const int fd = ::open(name.constData(), O_RDWR | O_CREAT, 0600);
            const char held = fd != -1 && ::flock(fd, LOCK_EX) == 0 ? 1 : 0;
            if (::write(ready[1], &held, 1) == 1) {
                char ignored;
                while (::read(release[0], &ignored, 1) > 0) {
                }
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char held = 0;
        if (m_child == -1 || ::read(ready[0], &held, 1) != 1 || held != 1)
            ADD_FAILURE() << "the lock of " << path.toStdString() << " is not held";
        ::close(ready[0]);
    }
    ~LockHeldByAnotherProcess() { letGo(); }
    LockHeldByAnotherProcess(const LockHeldByAnotherProcess &) = delete;
    LockHeldByAnotherProcess &operator=(const LockHeldByAnotherProcess &) = delete;

    void letGo()
    {
        if (m_release == -1)
            return;
        ::close(m_release);
        m_release = -1;
        if (m_child > 0)
            ::waitpid(m_child, nullptr, 0);
    }

private:
    pid_t m_child = -1;
    int m_release = -1;
};

// What a launch that found the queue makes of it, as main does: the files
// of a launch that cannot use the queue, or cannot hand them over, are its
// own to open.
struct LaunchOutcome
{
    bool alone = false;
    QStringList files;
};

LaunchOutcome launchWith(ApplicationInstance &launch, const QStringList &files)
{
    LaunchOutcome outcome;
    if (launch.start()) {
        outcome.alone = true;
        outcome.files = files;
    } else if (!launch.handOver(files)) {
        outcome.alone = true;
        outcome.files = launch.filesToOpenAlone();
    }
    return outcome;
}

// Runs the launch on a thread of its own; when it has not ended in time
// (it waits for ever) unblock is run to let it end, and the test fails.
LaunchOutcome launchGivingUpInTime(ApplicationInstance &launch, const QStringList &files,
                                   const std::function<void()> &unblock)
{
    // Far beyond the few seconds after which a launch gives a lock up.
    constexpr int kLongestMs = 30000;
    LaunchOutcome outcome;
    std::atomic<bool> ended{false};
    std::thread thread([&] {
        outcome = launchWith(launch, files);
        ended = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!ended && clock.elapsed() < kLongestMs)
        QThread::msleep(20);
    if (!ended) {
        ADD_FAILURE() << "the launch never gave up";
        unblock();
    }
    thread.join();
    return outcome;
}

struct NoHandOver
{
    const char *name;
    enum How {
        // Holds the queue and never reads: a stopped or hung owner.
        AnOwnerThatNeverReads,
        // Another process holds the queue's access lock.
        AccessLockHeld,
        // Another process holds the lock under which launches choose.
        ChoosingLockHeld
    } how;
    // Messages already in the queue of the owner that never reads.
    int queued;
    QStringList files;
    QStringList alone;
    // What the launch says of why it runs on its own.
    const char *said;
};

void PrintTo(const NoHandOver &row, std::ostream *os)
{
    *os << row.name;
}

const NoHandOver kNoHandOvers[] = {
    {"AnOwnerThatNeverReadsItsQueueFull", NoHandOver::AnOwnerThatNeverReads, ApplicationInstance::kSlotCount,
     {"/a.pxi", "/b.pxi"}, {"/a.pxi", "/b.pxi"},
     "WARN Opening /a.pxi, /b.pxi in a window of this launch's own: the running instance cannot take them (its "
     "queue stayed full for 5 seconds)"},
    {"AnOwnerThatNeverReadsWithRoomForOne", NoHandOver::AnOwnerThatNeverReads, ApplicationInstance::kSlotCount - 1,
     {"/a.pxi", "/b.pxi", "/c.pxi"}, {"/b.pxi", "/c.pxi"},
     "WARN Opening /b.pxi, /c.pxi in a window of this launch's own: the running instance cannot take them (its "
     "queue stayed full for 5 seconds)"},
    {"AnOwnerThatNeverReadsAskedToComeToTheFront", NoHandOver::AnOwnerThatNeverReads, ApplicationInstance::kSlotCount,
     {}, {},
     "WARN Running on its own: the running instance cannot be brought to the front (its queue stayed full for 5 "
     "seconds)"},
    {"TheAccessLockHeldByAnotherProcess", NoHandOver::AccessLockHeld, 0, {"/a.pxi"}, {"/a.pxi"},
     "WARN Opening /a.pxi in a window of this launch's own: the running instance cannot take it (Cannot lock shared "
     "memory: another launch holds it)"},
    {"TheChoosingLockHeldByAnotherProcess", NoHandOver::ChoosingLockHeld, 0, {"/a.pxi"}, {"/a.pxi"},
     "ERROR Cannot create IPC queue: Cannot lock the lock file of shared memory: another launch holds it"},
};

class ApplicationInstanceNoHandOver : public ::testing::TestWithParam<NoHandOver>
{
};

} // namespace

// A launch that finds a running owner it cannot hand its files over to (the
// owner stopped or hangs and its queue is full, or another process keeps a
// lock of the queue) gives up in time, says why, and opens them itself, or
// without files runs on its own. What it did hand over stays queued for the
// owner, which keeps its queue: the launch neither takes it over nor writes
// into it, and a later launch still hands its file to the owner.
TEST_P(ApplicationInstanceNoHandOver, TheLaunchOpensItsFilesItself)
{
    const NoHandOver &c = GetParam();
    const QString name = IpcQueue::nativeKeyFor(testKey());
    VkTest::LogCapture log("UI.ApplicationInstance");
    const int slot = ApplicationInstance::kSlotSize;
    IpcQueue neverReads(testKey(), ApplicationInstance::kSlotCount, slot);
    Receiver receiver;
    ApplicationInstance first(testKey());
    std::unique_ptr<LockHeldByAnotherProcess> holder;
    QStringList queued;
    if (c.how == NoHandOver::AnOwnerThatNeverReads) {
        ASSERT_TRUE(neverReads.createOrAttach());
        for (int i = 0; i < c.queued; ++i) {
            queued << QStringLiteral("/queued%1.pxi").arg(i);
            ASSERT_TRUE(neverReads.send(message(0, queued.last()).constData(), slot));
        }
    } else {
        ASSERT_TRUE(first.start());
        ASSERT_TRUE(first.isListening());
        first.setEventReceiver(&receiver);
        const QLatin1String suffix(c.how == NoHandOver::AccessLockHeld ? ".access" : ".lock");
        holder = std::make_unique<LockHeldByAnotherProcess>(keyFileOf(name) + suffix);
    }

    ApplicationInstance launch(testKey());
    const LaunchOutcome outcome = launchGivingUpInTime(launch, c.files, [&] {
        if (holder)
            holder->letGo();
        if (neverReads.isAttached())
            neverReads.reset();
    });
    EXPECT_TRUE(outcome.alone) << "ended without its files";
    EXPECT_EQ(outcome.files, c.alone);
    EXPECT_FALSE(launch.isListening()) << "took the queue over";
    EXPECT_FALSE(launch.queue().isAttached()) << "kept the queue it cannot use";
    EXPECT_TRUE(log.messages.contains(QLatin1String(c.said))) << log.messages.join(QLatin1Char('\n')).toStdString();
    if (holder)
        holder->letGo();

    ApplicationInstance later(testKey());
    ASSERT_FALSE(later.start()) << "the owner lost its queue";
    if (c.how == NoHandOver::AnOwnerThatNeverReads) {
        // The owner reads, once it runs again, what was queued before and
        // what the launch handed over; nothing else was written.
        QStringList expected = queued;
        for (const QString &file : c.files) {
            if (!c.alone.contains(file))
                expected << file;
        }
        if (c.files.isEmpty() && c.queued < ApplicationInstance::kSlotCount)
            expected << QString();
        QStringList read;
        QVector<char> buffer(slot, 0);
        while (neverReads.receive(buffer.data(), buffer.size()))
            read << pathOf(buffer);
        EXPECT_EQ(read, expected);
    } else {
        ASSERT_TRUE(later.sendFile(QStringLiteral("/later.pxi")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !receiver.files.isEmpty(); }, 10000));
        EXPECT_EQ(receiver.files, QStringList({QStringLiteral("/later.pxi")})) << "only the later launch's file";
    }
}

INSTANTIATE_TEST_SUITE_P(ApplicationInstance, ApplicationInstanceNoHandOver, ::testing::ValuesIn(kNoHandOvers),
                         [](const ::testing::TestParamInfo<NoHandOver> &row) { return std::string(row.param.name); });

namespace {

struct PlantedLockFile
{
    const char *name;
    // The file planted at the first name of the queue: its choosing lock
    // (".lock"), its owner's lock, its access lock, or its key file ("").
    const char *suffix;
    enum What { ALinkToNowhere, AnotherUsersFile } what;
};

void PrintTo(const PlantedLockFile &row, std::ostream *os)
{
    *os << row.name;
}

const PlantedLockFile kPlantedLockFiles[] = {
    {"ALinkAsTheChoosingLock", ".lock", PlantedLockFile::ALinkToNowhere},
    {"ALinkAsTheOwnersLock", ".owner", PlantedLockFile::ALinkToNowhere},
    {"ALinkAsTheAccessLock", ".access", PlantedLockFile::ALinkToNowhere},
    {"ALinkAsTheKeyFile", "", PlantedLockFile::ALinkToNowhere},
    {"AnotherUsersChoosingLock", ".lock", PlantedLockFile::AnotherUsersFile},
    {"AnotherUsersOwnersLock", ".owner", PlantedLockFile::AnotherUsersFile},
    {"AnotherUsersAccessLock", ".access", PlantedLockFile::AnotherUsersFile},
    {"AnotherUsersKeyFile", "", PlantedLockFile::AnotherUsersFile},
};

class IpcQueuePlantedLockFile : public ::testing::TestWithParam<PlantedLockFile>
{
};

} // namespace

// A link, or another user's file, at the name of a lock file or of the key
// file is never used: nothing is made where the link points, and whoever
// put it there cannot hold the queue's locks. Without a choosing lock the
// launch runs on its own; any other such file makes the launches meet
// under the next name.
TEST_P(IpcQueuePlantedLockFile, IsNeverUsed)
{
    const PlantedLockFile &c = GetParam();
    if (c.what == PlantedLockFile::AnotherUsersFile && ::geteuid() != 0)
        GTEST_SKIP() << "only root can plant another user's files";
    const QString name = IpcQueue::nativeKeyFor(testKey());
    const QString planted = keyFileOf(name) + QLatin1String(c.suffix);
    QTemporaryDir elsewhere(VkTest::runFolder() + QStringLiteral("/elsewhere-XXXXXX"));
    ASSERT_TRUE(elsewhere.isValid());
    const QString target = elsewhere.path() + QStringLiteral("/target");
    if (c.what == PlantedLockFile::ALinkToNowhere) {
        ASSERT_TRUE(QFile::link(target, planted));
    } else {
        ASSERT_TRUE(plantAsAnotherUsers(planted, false));
    }

    VkTest::LogCapture log("UI.ApplicationInstance");
    Receiver receiver;
    ApplicationInstance first(testKey());
    ASSERT_TRUE(first.start());
    EXPECT_FALSE(QFileInfo::exists(target)) << "made where the link points";
    if (QLatin1String(c.suffix) == QLatin1String(".lock")) {
        EXPECT_FALSE(first.isListening()) << "used the planted choosing lock";
        EXPECT_EQ(log.messages.filter(QStringLiteral("ERROR Cannot create IPC queue: Cannot open the lock file of "
                                                     "shared memory: ")
                                      + planted)
                      .size(),
                  1)
            << log.messages.join(QLatin1Char('\n')).toStdString();
    } else {
        EXPECT_TRUE(first.isListening());
        EXPECT_TRUE(QFileInfo::exists(keyFileOf(name + QStringLiteral("#1")))) << "not met under the next name";
        first.setEventReceiver(&receiver);
        ApplicationInstance later(testKey());
        ASSERT_FALSE(later.start()) << "joins the first";
        ASSERT_TRUE(later.sendFile(QStringLiteral("/a.pxi")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !receiver.files.isEmpty(); }, 5000));
        EXPECT_EQ(receiver.files, QStringList({QStringLiteral("/a.pxi")}));
        EXPECT_FALSE(QFileInfo::exists(target)) << "made where the link points";
    }
    struct stat info;
    ASSERT_EQ(::lstat(QFile::encodeName(planted).constData(), &info), 0);
    if (c.what == PlantedLockFile::ALinkToNowhere) {
        EXPECT_TRUE(S_ISLNK(info.st_mode));
    } else {
        EXPECT_EQ(info.st_uid, kAnotherUser);
        EXPECT_EQ(info.st_size, 0);
    }
    QFile::remove(planted);
}

INSTANTIATE_TEST_SUITE_P(IpcQueue, IpcQueuePlantedLockFile, ::testing::ValuesIn(kPlantedLockFiles),
                         [](const ::testing::TestParamInfo<PlantedLockFile> &row) {
                             return std::string(row.param.name);
                         });
