#include "UI/vkStoreServer.h"
#include "UI/vkTestApplication.h"

#include "UI/shell/vkApplicationController.h"
#include "UI/shell/vkDownloadManager.h"

#include "Model/settings/vkSettingsNames.h"

#include <common/vkLogCapture.h>
#include <common/vkTestSupport.h>
#include <vkProgressManager.h>
#include <vkProgressTask.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>

namespace {

using Prax::DownloadManager;
using VkTest::Answer;
using VkTest::StoreServer;
using VkTest::streamedByte;
using Vostrek::UI::ProgressManager;
using Vostrek::UI::ProgressTask;

// Stands in for the progress window.
class RecordingProgressManager : public ProgressManager
{
public:
    RecordingProgressManager()
        : m_previous(defaultManager())
    {
        setDefaultManager(this);
    }
    ~RecordingProgressManager() override { setDefaultManager(m_previous); }

    void taskStarted(ProgressTask *task) override { titles.append(task->title()); }
    void taskChanged(ProgressTask *task) override
    {
        progress[task->title()].append(task->progress());
        messages.append(task->message());
    }
    void taskFinished(ProgressTask *) override { ++finished; }

    QStringList titles;
    QHash<QString, QList<int>> progress;
    QStringList messages;
    int finished = 0;

private:
    ProgressManager *m_previous;
};

qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

class DownloadManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(VkTest::applicationController(), nullptr);
        folder = Prax::ApplicationController::instance()->dataFolder();
        clearFolder();
        QSettings().setValue(QLatin1String(Prax::SettingsNamesUI::kStoreAddress), store.base() + QLatin1Char('/'));
    }

    void TearDown() override
    {
        QSettings().remove(QLatin1String(Prax::SettingsNamesUI::kStoreAddress));
        clearFolder();
    }

    void clearFolder()
    {
        QDir dir(folder);
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
            dir.remove(name);
    }

    QStringList files() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    QByteArray contents(const QString &name) const
    {
        QFile file(folder + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    QUrl url(const QString &path) const { return QUrl(store.base() + path); }

    // Runs the queue to its end.
    ::testing::AssertionResult waitForFinished(DownloadManager &manager, int timeoutMs = VkTest::kWaitTimeoutMs)
    {
        QSignalSpy finished(&manager, &DownloadManager::finished);
        return VkTest::waitUntil([&] { return finished.size() > 0 && !manager.isBusy(); }, timeoutMs);
    }

    StoreServer store;
    QString folder;
};

TEST_F(DownloadManagerTest, QueuedFilesArriveOneAfterAnotherWithTheirProgress)
{
    const QByteArray a(300 * 1024, 'a');
    const QByteArray b = "the second file";
    const QByteArray c(70 * 1024, 'c');
    const QByteArray d = "added while the first one ran";
    store.answers[QStringLiteral("/files/a.zip")].body = a;
    store.answers[QStringLiteral("/files/b.zip")].body = b;
    store.answers[QStringLiteral("/files/c.zip")].body = c;
    store.answers[QStringLiteral("/files/d.zip")].body = d;
    RecordingProgressManager progress;
    VkTest::LogCapture log("UI.DownloadManager");
    DownloadManager manager;

    manager.addDownload(url(QStringLiteral("/files/a.zip")));
    manager.addDownload(url(QStringLiteral("/files/b.zip")));
    manager.addDownload(url(QStringLiteral("/files/c.zip")));
    EXPECT_TRUE(store.requested.isEmpty()) << "the queue starts on the next turn of the event loop";
    ASSERT_TRUE(VkTest::waitUntil([&] { return !store.requested.isEmpty(); }));
    manager.addDownload(url(QStringLiteral("/files/d.zip")));
    ASSERT_TRUE(waitForFinished(manager));

    EXPECT_EQ(store.requested, QStringList({"/files/a.zip", "/files/b.zip", "/files/c.zip", "/files/d.zip"}));
    EXPECT_EQ(store.mostRunning, 1) << "one download at a time";
    EXPECT_EQ(files(), QStringList({"a.zip", "b.zip", "c.zip", "d.zip"})) << "no temporary file stays";
    EXPECT_EQ(contents(QStringLiteral("a.zip")), a);
    EXPECT_EQ(contents(QStringLiteral("b.zip")), b);
    EXPECT_EQ(contents(QStringLiteral("c.zip")), c);
    EXPECT_EQ(contents(QStringLiteral("d.zip")), d);
    EXPECT_EQ(manager.downloadedCount(), 4);
    EXPECT_EQ(manager.totalCount(), 4);

    QStringList titles;
    for (const char *name : {"a.zip", "b.zip", "c.zip", "d.zip"})
        titles.append(QStringLiteral("Downloading ") + folder + QLatin1Char('/') + QLatin1String(name));
    EXPECT_EQ(progress.titles, titles);
    EXPECT_EQ(progress.finished, 4) << "each task ends with its download";
    for (const QString &title : titles) {
        SCOPED_TRACE(title.toStdString());
        ASSERT_FALSE(progress.progress.value(title).isEmpty());
        EXPECT_EQ(progress.progress.value(title).last(), 100);
    }
    const QRegularExpression speed(QStringLiteral("^ *\\d+\\.\\d (bytes/sec|kB/s|MB/s)$"));
    for (const QString &message : qAsConst(progress.messages))
        EXPECT_TRUE(speed.match(message).hasMatch()) << message.toStdString();

    EXPECT_EQ(log.texts().count(QStringLiteral("Succeeded.")), 4);
    EXPECT_TRUE(log.messages.contains(QStringLiteral("DEBUG Downloading ") + store.base() + "/files/a.zip..."));
    EXPECT_EQ(log.messages.last(), QStringLiteral("DEBUG 4/4 files downloaded successfully."));
    EXPECT_EQ(log.messages.filter(QStringLiteral("ERROR")), QStringList());
}

TEST_F(DownloadManagerTest, ABodyOfUnknownLengthChangesOnlyTheSpeedText)
{
    Answer &open = store.answers[QStringLiteral("/open.zip")];
    open.body = QByteArray(200 * 1024, 'o');
    open.announcedLength = -2;
    RecordingProgressManager progress;
    DownloadManager manager;
    manager.addDownload(url(QStringLiteral("/open.zip")));
    ASSERT_TRUE(waitForFinished(manager));
    EXPECT_EQ(contents(QStringLiteral("open.zip")), open.body);
    const QList<int> values = progress.progress.value(QStringLiteral("Downloading ") + folder + "/open.zip");
    ASSERT_FALSE(values.isEmpty());
    // Qt knows the total once the connection has closed: only that last
    // report may give a percentage.
    EXPECT_EQ(values.mid(0, values.size() - 1).count(0), values.size() - 1) << "no percentage without a total";
    EXPECT_TRUE(values.last() == 0 || values.last() == 100);
    EXPECT_GE(progress.messages.size(), values.size());
    EXPECT_FALSE(progress.messages.last().isEmpty());
}

TEST_F(DownloadManagerTest, AListOfAddressesIsQueuedAndAnEmptyOneFinishesAtOnce)
{
    store.answers[QStringLiteral("/one.zip")].body = "1";
    store.answers[QStringLiteral("/two.zip")].body = "2";
    DownloadManager manager;
    QSignalSpy finished(&manager, &DownloadManager::finished);
    manager.addDownloads({});
    EXPECT_EQ(finished.size(), 0) << "on the next turn of the event loop";
    ASSERT_TRUE(VkTest::waitUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(manager.totalCount(), 0);

    manager.addDownloads({store.base() + "/one.zip", store.base() + "/two.zip"});
    ASSERT_TRUE(VkTest::waitUntil([&] { return finished.size() == 2 && !manager.isBusy(); }));
    EXPECT_EQ(store.requested, QStringList({"/one.zip", "/two.zip"}));
    EXPECT_EQ(files(), QStringList({"one.zip", "two.zip"}));
    EXPECT_EQ(manager.downloadedCount(), 2);
}

TEST_F(DownloadManagerTest, RepeatedNamesAndFolderPathsGetNumberedNames)
{
    store.answers[QStringLiteral("/files/kitchen.zip")].body = "kitchen";
    store.answers[QStringLiteral("/files/")].body = "index";
    DownloadManager manager;
    for (int i = 0; i < 3; ++i)
        manager.addDownload(url(QStringLiteral("/files/kitchen.zip")));
    manager.addDownload(url(QStringLiteral("/files/")));
    manager.addDownload(url(QStringLiteral("/files/")));
    ASSERT_TRUE(waitForFinished(manager));
    EXPECT_EQ(files(),
              QStringList({"download", "download.0", "kitchen.zip", "kitchen.zip.0", "kitchen.zip.1"}));
    EXPECT_EQ(contents(QStringLiteral("kitchen.zip.1")), QByteArray("kitchen"));
    EXPECT_EQ(contents(QStringLiteral("download.0")), QByteArray("index"));
}

TEST_F(DownloadManagerTest, NamesNeverLeaveOrHideInTheDataFolder)
{
    const struct
    {
        const char *path;
        const char *name;
    } cases[] = {
        {"/files/shoe.zip", "shoe.zip"},
        {"/files/My%20Kitchen.zip", "My Kitchen.zip"},
        {"/files/", "download"},
        {"/", "download"},
        {"/files/.", "download"},
        {"/files/%2E%2E", "download"},
        {"/files/..%2F..%2Fescape.zip", "download"},
        {"/files/a%5Cb.zip", "download"},
        {"/files/.hidden.zip", "download"},
        {"/files/line%0Abreak.zip", "download"},
    };
    DownloadManager manager;
    for (const auto &row : cases) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(manager.downloadFileName(QUrl::fromEncoded(store.base().toLatin1() + row.path)),
                  QString::fromUtf8(row.name));
    }
}

TEST_F(DownloadManagerTest, SpeedTextUnits)
{
    const struct
    {
        qint64 bytes;
        qint64 ms;
        const char *text;
    } cases[] = {
        {0, 1000, "0.0 bytes/sec"},
        {1023, 1000, "1023.0 bytes/sec"},
        {1024, 1000, "1.0 kB/s"},
        {1536, 500, "3.0 kB/s"},
        {1024 * 1024 - 1, 1000, "1024.0 kB/s"},
        {1024 * 1024, 1000, "1.0 MB/s"},
        {50LL * 1024 * 1024, 2000, "25.0 MB/s"},
        // Before any time has passed a millisecond is counted.
        {5, 0, "4.9 kB/s"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(DownloadManager::speedText(row.bytes, row.ms), QString::fromLatin1(row.text));
    }
}

// Each bad download logs one error, leaves nothing under its name and lets
// the queue go on.
TEST_F(DownloadManagerTest, FailuresLeaveNoFileAndTheQueueGoesOn)
{
    store.answers[QStringLiteral("/empty.zip")].body = QByteArray();
    Answer &away = store.answers[QStringLiteral("/away.zip")];
    away.status = 302;
    away.headers = "Location: http://localhost:" + QByteArray::number(store.port()) + "/good.zip\r\n";
    Answer &cut = store.answers[QStringLiteral("/cut.zip")];
    cut.body = QByteArray(1000, 'x');
    cut.announcedLength = 5000;
    Answer &large = store.answers[QStringLiteral("/large.zip")];
    large.body = QByteArray(5000, 'x');
    Answer &largeUnannounced = store.answers[QStringLiteral("/unannounced.zip")];
    largeUnannounced.body = QByteArray(5000, 'x');
    largeUnannounced.announcedLength = -2;
    Answer &moved = store.answers[QStringLiteral("/moved.zip")];
    moved.status = 302;
    moved.headers = "Location: /good.zip\r\n";
    store.answers[QStringLiteral("/good.zip")].body = "good";

    const struct
    {
        const char *url;
        const char *name;
        const char *reason;
    } failures[] = {
        {"/missing.zip", "missing.zip", "the server replied 404 Not Found"},
        {"/empty.zip", "empty.zip", "the server sent no data"},
        {"/away.zip", "away.zip", "redirect to 'http://localhost:"},
        {"/cut.zip", "cut.zip", ""},
        {"/large.zip", "large.zip", "the file is larger than 4096 bytes"},
        {"/unannounced.zip", "unannounced.zip", "the file is larger than 4096 bytes"},
    };
    RecordingProgressManager progress;
    VkTest::LogCapture log("UI.DownloadManager");
    DownloadManager manager;
    manager.setMaximumBytes(4096);
    for (const auto &row : failures)
        manager.addDownload(url(QString::fromLatin1(row.url)));
    manager.addDownload(url(QStringLiteral("/moved.zip")));
    // The user and the query stay out of the log.
    manager.addDownload(QUrl(QStringLiteral("http://buyer:secret@127.0.0.1:%1/private.zip?token=abc").arg(store.port())));
    ASSERT_TRUE(waitForFinished(manager));

    const QStringList errors = log.messages.filter(QRegularExpression(QStringLiteral("^ERROR ")));
    for (const auto &row : failures) {
        SCOPED_TRACE(row.url);
        const QStringList mine = errors.filter(store.base() + QLatin1String(row.url) + QLatin1Char('\''));
        ASSERT_EQ(mine.size(), 1) << errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(mine.first().contains(QLatin1String(row.reason))) << mine.first().toStdString();
        EXPECT_FALSE(QFile::exists(folder + QLatin1Char('/') + QLatin1String(row.name)));
    }
    const QStringList privateErrors = errors.filter(QStringLiteral("private.zip"));
    ASSERT_EQ(privateErrors.size(), 1);
    EXPECT_FALSE(privateErrors.first().contains(QLatin1String("secret")));
    EXPECT_FALSE(privateErrors.first().contains(QLatin1String("buyer")));
    EXPECT_FALSE(privateErrors.first().contains(QLatin1String("token")));
    EXPECT_EQ(errors.size(), 7);

    EXPECT_EQ(store.requested.count(QStringLiteral("/good.zip")), 1)
        << "only the redirect within the store is followed";
    EXPECT_EQ(files(), QStringList({"moved.zip"})) << "a redirect within the store is followed";
    EXPECT_EQ(contents(QStringLiteral("moved.zip")), QByteArray("good"));
    EXPECT_EQ(manager.downloadedCount(), 1);
    EXPECT_EQ(log.messages.last(), QStringLiteral("DEBUG 1/8 files downloaded successfully."));
    EXPECT_EQ(progress.titles.size(), progress.finished) << "no progress task stays";
}

TEST_F(DownloadManagerTest, OnlyTheStoresAddressesAreDownloaded)
{
    store.answers[QStringLiteral("/a.zip")].body = "a";
    const struct
    {
        QString store;
        QUrl url;
        const char *reason;
    } cases[] = {
        {QString(), url(QStringLiteral("/a.zip")), "no store is set up"},
        {store.base(), QUrl(QStringLiteral("https://elsewhere.example/a.zip")), "the address is not the store's"},
        {QStringLiteral("http://store.example/"), QUrl(QStringLiteral("http://store.example/a.zip")),
         "the address is not a secure one"},
        {store.base(), QUrl(QStringLiteral("ftp://127.0.0.1/a.zip")), "the address is not a secure one"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.reason);
        QSettings().setValue(QLatin1String(Prax::SettingsNamesUI::kStoreAddress), row.store);
        VkTest::LogCapture log("UI.DownloadManager");
        DownloadManager manager;
        manager.addDownload(row.url);
        ASSERT_TRUE(waitForFinished(manager));
        const QStringList errors = log.messages.filter(QRegularExpression(QStringLiteral("^ERROR ")));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors.first(), QStringLiteral("ERROR Refused download '") + DownloadManager::loggedUrl(row.url) +
                                      "': " + row.reason + ".");
        EXPECT_TRUE(files().isEmpty());
    }
    EXPECT_TRUE(store.requested.isEmpty());
}

TEST_F(DownloadManagerTest, ALargeBodyStreamsToDisk)
{
    const qint64 size = 50LL * 1024 * 1024;
    store.answers[QStringLiteral("/big.zip")].streamedBytes = size;
    store.answers[QStringLiteral("/small.zip")].body = "small";
    DownloadManager manager;
    // The first request loads the network and TLS libraries, some 30 MB
    // that stay whatever the size of the body: measure from after it.
    manager.addDownload(url(QStringLiteral("/small.zip")));
    ASSERT_TRUE(waitForFinished(manager));
    const qint64 before = residentBytes();
    ASSERT_GT(before, 0);
    qint64 most = before;
    store.whileStreaming = [&most] { most = qMax(most, residentBytes()); };
    manager.addDownload(url(QStringLiteral("/big.zip")));
    ASSERT_TRUE(waitForFinished(manager, 120000));
    most = qMax(most, residentBytes());
    // Half the body: a download held in memory grows by all of it, while a
    // loaded machine lets the in-process server run some megabytes ahead of
    // the reader.
    EXPECT_LT(most - before, size / 2) << "grew by " << (most - before) / 1024 << " kB";
    EXPECT_EQ(manager.downloadedCount(), 2);

    QFile file(folder + QStringLiteral("/big.zip"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_EQ(file.size(), size);
    qint64 position = 0;
    int wrong = 0;
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(1024 * 1024);
        for (int i = 0; i < chunk.size(); ++i)
            wrong += chunk[i] != streamedByte(position + i);
        position += chunk.size();
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
