#include "Model/archive/vkArchiveVfs.h"
#include "Model/archive/vkCacheFile.h"
#include "Model/archive/vkPraxColorFile.h"
#include "Model/archive/vkSqlProjectFile.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkView.h"

#include "Model/vkImageFixtures.h"
#include "Model/vkProjectTestSupport.h"

#include "common/vkDescriptorLimit.h"
#include "common/vkFileSizeLimit.h"
#include "common/vkLogCapture.h"
#include "common/vkReadOnlyFolder.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <QAtomicInt>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

using namespace Prax;

namespace {

using VkTest::makeArchive;
using VkTest::readDisk;
using VkTest::writeDisk;

QByteArray pattern(int size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7);
    return bytes;
}

class ProjectFileTest : public ::testing::Test
{
protected:
    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

    // A new copy of the file from at to, in place of the one there.
    void copyAnew(const char *from, const char *to) const
    {
        QFile::remove(path(to));
        ASSERT_TRUE(QFile::copy(path(from), path(to)));
    }

    // A save of the project document alone, committed.
    static void saveDocument(ProjectFile &project, const QByteArray &bytes)
    {
        ProjectFile::WriteBatch batch(&project);
        ASSERT_TRUE(batch.isActive());
        ASSERT_TRUE(project.writeFile(QStringLiteral("Project.xml"), bytes));
        QString error;
        ASSERT_TRUE(batch.commit(&error)) << error.toStdString();
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ProjectFileTest, EntryNames)
{
    View view;
    view.zarnIdentifier = QStringLiteral("V1");
    Part part;
    part.zarnIdentifier = QStringLiteral("P1");
    Light light;
    light.zarnIdentifier = QStringLiteral("L2");
    Texture texture;

    struct Case
    {
        const char *name;
        QString actual;
        const char *expected;
    };
    texture.identifier = 7;
    const QString texture7 = ProjectFile::textureEntryPath(texture);
    texture.identifier = 12;
    const QString texture12 = ProjectFile::textureEntryPath(texture);
    const Case cases[] = {
        {"texture 7", texture7, "Textures/7"},
        {"texture 12", texture12, "Textures/12"},
        {"part pass", ProjectFile::partPassEntryPath(part, view, 3, QStringLiteral("UV")),
         "Views/V1/Materials/P1/UV_0003.png"},
        {"light pass", ProjectFile::lightPassEntryPath(light, view, 3, QStringLiteral("UV")),
         "Views/V1/Lights/L2/UV_0003.png"},
        {"project pass, five digits", ProjectFile::projectPassEntryPath(view, 10000, QStringLiteral("Depth")),
         "Views/V1/ProjectPasses/Depth_10000.png"},
        {"project pass, frame 1", ProjectFile::projectPassEntryPath(view, 1, QStringLiteral("Depth")),
         "Views/V1/ProjectPasses/Depth_0001.png"},
        {"project pass, four digits", ProjectFile::projectPassEntryPath(view, 1234, QStringLiteral("Alpha")),
         "Views/V1/ProjectPasses/Alpha_1234.png"},
        {"fixed entries", QString::fromLatin1(ProjectFile::kProjectEntry) + QLatin1Char(' ')
                              + QString::fromLatin1(ProjectFile::kAssetsEntry) + QLatin1Char(' ')
                              + QString::fromLatin1(ProjectFile::kThumbnailEntry),
         "Project.xml Assets.xml thumbnail.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual.toStdString(), std::string(c.expected));
    }
}

TEST_F(ProjectFileTest, ReadersFindTheExportersEntries)
{
    const QByteArray partPass = pattern(40, 'a');
    const QByteArray lightPass = pattern(41, 'b');
    const QByteArray projectPass = pattern(42, 'c');
    const QByteArray textureBytes = pattern(43, 'd');
    makeArchive(path("p.pxi"), {{QStringLiteral("Views/V1/Materials/P1/UV_0003.png"), partPass},
                                {QStringLiteral("Views/V1/Lights/L2/UV_0003.png"), lightPass},
                                {QStringLiteral("Views/V1/ProjectPasses/Depth_10000.png"), projectPass},
                                {QStringLiteral("Textures/7"), textureBytes}});
    SqlProjectFile file(path("p.pxi"), nullptr);
    QString error;
    ASSERT_TRUE(file.open(&error, false)) << error.toStdString();

    auto view = ViewSP::create();
    view->zarnIdentifier = QStringLiteral("V1");
    auto part = PartSP::create();
    part->zarnIdentifier = QStringLiteral("P1");
    auto light = LightSP::create();
    light->zarnIdentifier = QStringLiteral("L2");
    auto texture = TextureSP::create();
    texture->identifier = 7;

    EXPECT_EQ(file.readPartPass(part, view, 3, QStringLiteral("UV")), partPass);
    EXPECT_EQ(file.readLightPass(light, view, 3, QStringLiteral("UV")), lightPass);
    EXPECT_EQ(file.readProjectPass(view, 10000, QStringLiteral("Depth")), projectPass);
    EXPECT_EQ(file.readTexture(texture), textureBytes);
    EXPECT_TRUE(file.readProjectPass(ViewSP(), 10000, QStringLiteral("Depth")).isNull());
    EXPECT_TRUE(file.readPartPass(part, ViewSP(), 3, QStringLiteral("UV")).isNull());
    EXPECT_TRUE(file.readProjectPass(view, 3, QStringLiteral("Depth")).isNull());
}

// One damaged page of an entry's image: a read error naming the entry, on
// the file's own thread and on a worker's connection, logged; the entries
// around it read as before, and an entry that was never written stays a
// silent null.
TEST_F(ProjectFileTest, ADamagedPageIsAReadErrorWhileAMissingEntryStaysSilent)
{
    auto view = ViewSP::create();
    view->zarnIdentifier = QStringLiteral("V1");
    auto part = PartSP::create();
    part->zarnIdentifier = QStringLiteral("P1");
    auto texture = TextureSP::create();
    texture->identifier = 7;
    const QString passEntry = ProjectFile::partPassEntryPath(*part, *view, 3, QStringLiteral("UV"));
    const QString textureEntry = ProjectFile::textureEntryPath(*texture);
    // Several pages each, so that each has pages of its own.
    const QByteArray passBytes = pattern(5000, 'p');
    const QByteArray textureBytes = pattern(5000, 't');
    makeArchive(
        path("intact.pxi"),
        {{QStringLiteral("Project.xml"), QByteArray("<prax/>")}, {textureEntry, textureBytes}, {passEntry, passBytes}});

    struct Case
    {
        const char *name;
        QString entry;
        std::function<QByteArray(SqlProjectFile &, QString *)> read;
    };
    const Case cases[] = {
        {"part pass", passEntry,
         [&](SqlProjectFile &file, QString *error) {
             return file.readPartPass(part, view, 3, QStringLiteral("UV"), error);
         }},
        {"texture", textureEntry,
         [&](SqlProjectFile &file, QString *error) { return file.readTexture(texture, error); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString damaged = path("damaged.pxi");
        QFile::remove(damaged);
        ASSERT_TRUE(QFile::copy(path("intact.pxi"), damaged));
        const qint64 offset = VkTest::offsetDamagingOnly(damaged, c.entry);
        ASSERT_GE(offset, 0) << "no page holds only " << c.entry.toStdString();
        VkTest::flipByte(damaged, offset);

        SqlProjectFile file(damaged, nullptr);
        QString error;
        ASSERT_TRUE(file.open(&error, true)) << error.toStdString();
        VkTest::LogCapture log("Model.Project", log4cplus::ERROR_LOG_LEVEL);

        QString readError;
        EXPECT_TRUE(c.read(file, &readError).isNull());
        EXPECT_TRUE(readError.contains(c.entry)) << readError.toStdString();
        // Read again: a failure is not remembered as an absent entry.
        QString again;
        EXPECT_TRUE(c.read(file, &again).isNull());
        EXPECT_EQ(again, readError);

        QString workerError;
        QByteArray workerBytes("unread");
        std::unique_ptr<QThread> worker(QThread::create([&] { workerBytes = c.read(file, &workerError); }));
        worker->start();
        worker->wait();
        EXPECT_TRUE(workerBytes.isNull());
        EXPECT_TRUE(workerError.contains(c.entry)) << workerError.toStdString();

        ASSERT_EQ(log.messages.size(), 3);
        for (const QString &message : qAsConst(log.messages)) {
            EXPECT_TRUE(message.startsWith(QStringLiteral("ERROR "))) << message.toStdString();
            EXPECT_TRUE(message.contains(c.entry)) << message.toStdString();
        }

        // The other entry, after the failure on the same connection.
        QString otherError;
        if (c.entry == passEntry)
            EXPECT_EQ(file.readTexture(texture, &otherError), textureBytes);
        else
            EXPECT_EQ(file.readPartPass(part, view, 3, QStringLiteral("UV"), &otherError), passBytes);
        EXPECT_TRUE(otherError.isEmpty()) << otherError.toStdString();

        // Never written: null and no word, here and on a worker.
        log.clear();
        QString missingError;
        EXPECT_TRUE(file.readPartPass(part, view, 4, QStringLiteral("UV"), &missingError).isNull());
        EXPECT_TRUE(missingError.isEmpty()) << missingError.toStdString();
        QString workerMissingError;
        worker.reset(QThread::create([&] {
            workerBytes = file.readPartPass(part, view, 4, QStringLiteral("RefrShading"), &workerMissingError);
        }));
        worker->start();
        worker->wait();
        EXPECT_TRUE(workerBytes.isNull());
        EXPECT_TRUE(workerMissingError.isEmpty()) << workerMissingError.toStdString();
        EXPECT_TRUE(log.messages.isEmpty()) << log.messages.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(ProjectFileTest, WriteReplaceRemoveAndEmptyEntries)
{
    makeArchive(path("p.pxi"), {});
    SqlProjectFile file(path("p.pxi"), nullptr);

    // Closed: nothing is read or written, the header still answers.
    EXPECT_TRUE(file.readFile(QStringLiteral("thumbnail.png")).isNull());
    EXPECT_FALSE(file.writeFile(QStringLiteral("thumbnail.png"), "x"));
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(file.isReadOnly());
    EXPECT_EQ(file.version(), 4);
    EXPECT_EQ(file.currentVersion(), 4);
    EXPECT_EQ(file.path(), path("p.pxi"));
    EXPECT_EQ(file.magicNumber(), *reinterpret_cast<const quint32 *>("QMRX"));

    QString error;
    ASSERT_TRUE(file.open(&error, false)) << error.toStdString();
    EXPECT_TRUE(file.isOpen());
    EXPECT_FALSE(file.isReadOnly());
    EXPECT_FALSE(file.open(&error, false));
    EXPECT_EQ(error, QStringLiteral("Already have file open!"));

    const QByteArray png = pattern(300, 'p');
    EXPECT_TRUE(file.readFile(QStringLiteral("thumbnail.png")).isNull());
    EXPECT_TRUE(file.writeFile(QStringLiteral("thumbnail.png"), png));
    EXPECT_EQ(file.readFile(QStringLiteral("thumbnail.png")), png);
    const QByteArray shorter = pattern(10, 'q');
    EXPECT_TRUE(file.writeFile(QStringLiteral("thumbnail.png"), shorter));
    EXPECT_EQ(file.readFile(QStringLiteral("thumbnail.png")), shorter);

    EXPECT_TRUE(file.writeFile(QStringLiteral("thumbnail.png"), QByteArray()));
    EXPECT_TRUE(file.readFile(QStringLiteral("thumbnail.png")).isNull());
    EXPECT_FALSE(file.writeFile(QStringLiteral("thumbnail.png"), QByteArray()));

    // An empty entry exists but reads like a missing one.
    EXPECT_TRUE(file.writeFile(QStringLiteral("empty"), QByteArray("")));
    EXPECT_TRUE(file.readFile(QStringLiteral("empty")).isNull());
    EXPECT_TRUE(file.writeFile(QStringLiteral("empty"), QByteArray()));

    auto texture = TextureSP::create();
    texture->identifier = 12;
    EXPECT_TRUE(file.writeTexture(texture, png));
    EXPECT_EQ(file.readFile(QStringLiteral("Textures/12")), png);
    EXPECT_TRUE(file.writeTexture(texture, QByteArray()));
    EXPECT_TRUE(file.readTexture(texture).isNull());

    EXPECT_FALSE(file.convert(path("other.pxi"), 1));
}

TEST_F(ProjectFileTest, HeaderQueriesOfUnreadableFiles)
{
    writeDisk(path("short"), "QM");
    SqlProjectFile shortFile(path("short"), nullptr);
    EXPECT_EQ(shortFile.magicNumber(), 0u);
    EXPECT_EQ(shortFile.version(), -1);
    SqlProjectFile missing(path("missing.pxi"), nullptr);
    EXPECT_EQ(missing.magicNumber(), 0u);
    EXPECT_EQ(missing.version(), -1);
    QString error;
    EXPECT_FALSE(missing.open(&error, false));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(missing.open(nullptr, false));
}

TEST_F(ProjectFileTest, VersionThreeOpensReadOnly)
{
    makeArchive(path("v3.pxi"), {{QStringLiteral("Project.xml"), QByteArray("<prax/>")}});
    QByteArray bytes = readDisk(path("v3.pxi"));
    ASSERT_GE(bytes.size(), 64);
    bytes[11] = 3;
    writeDisk(path("v3.pxi"), bytes);

    SqlProjectFile file(path("v3.pxi"), nullptr);
    EXPECT_EQ(file.version(), 3);
    EXPECT_FALSE(file.isReadOnly());
    QString error;
    ASSERT_TRUE(file.open(&error, true)) << error.toStdString();
    EXPECT_EQ(file.version(), 3);
    EXPECT_TRUE(file.isReadOnly());
    EXPECT_EQ(file.readFile(QStringLiteral("Project.xml")), QByteArray("<prax/>"));
    EXPECT_FALSE(file.writeFile(QStringLiteral("Project.xml"), QByteArray("<other/>")));
    EXPECT_FALSE(file.writeFile(QStringLiteral("Assets.xml"), QByteArray("<other/>")));
    EXPECT_EQ(file.readFile(QStringLiteral("Project.xml")), QByteArray("<prax/>"));
}

TEST_F(ProjectFileTest, UpgradeClosesTheFile)
{
    makeArchive(path("v3.pxi"), {{QStringLiteral("Project.xml"), QByteArray("<prax/>")}});
    QByteArray bytes = readDisk(path("v3.pxi"));
    bytes[11] = 3;
    writeDisk(path("v3.pxi"), bytes);

    SqlProjectFile file(path("v3.pxi"), nullptr);
    QString error;
    ASSERT_TRUE(file.open(&error, true));
    std::string upgradeError;
    EXPECT_TRUE(file.upgrade(upgradeError, path("v3.pxi").toStdString())) << upgradeError;
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.version(), 4);
}

// Readers on eight threads while the GUI thread rewrites the entry between
// two contents of different sizes: every read sees one whole content, and
// every write gets its turn.
TEST_F(ProjectFileTest, EightReadersAndAWaitingWriter)
{
    const QByteArray first = pattern(256 * 1024, 'A');
    const QByteArray second = pattern(96 * 1024 + 13, 'B');
    makeArchive(path("p.pxi"), {{QStringLiteral("Views/V1/ProjectPasses/Depth_0001.png"), first}});
    SqlProjectFile file(path("p.pxi"), nullptr);
    QString error;
    ASSERT_TRUE(file.open(&error, false)) << error.toStdString();
    auto view = ViewSP::create();
    view->zarnIdentifier = QStringLiteral("V1");

    QAtomicInt stop(0);
    QAtomicInt torn(0);
    QAtomicInt reads(0);
    std::vector<std::unique_ptr<QThread>> readers;
    for (int i = 0; i < 8; ++i) {
        readers.emplace_back(QThread::create([&] {
            while (!stop.loadAcquire()) {
                const QByteArray bytes = file.readProjectPass(view, 1, QStringLiteral("Depth"));
                if (bytes != first && bytes != second)
                    torn.ref();
                reads.ref();
            }
        }));
        readers.back()->start();
    }
    while (reads.loadAcquire() < 16)
        QThread::yieldCurrentThread();

    int writes = 0;
    for (int i = 0; i < 40; ++i) {
        if (file.writeFile(QStringLiteral("Views/V1/ProjectPasses/Depth_0001.png"), i % 2 ? first : second))
            ++writes;
    }
    const int readsAfterWrites = reads.loadAcquire();
    while (reads.loadAcquire() < readsAfterWrites + 16)
        QThread::yieldCurrentThread();
    stop.storeRelease(1);
    for (auto &reader : readers)
        reader->wait();

    EXPECT_EQ(writes, 40);
    EXPECT_EQ(torn.loadAcquire(), 0);
    EXPECT_EQ(file.readProjectPass(view, 1, QStringLiteral("Depth")), first);
}

TEST_F(ProjectFileTest, WriteBatchCommitsTogetherOrNotAtAll)
{
    makeArchive(path("p.pxi"), {{QStringLiteral("Project.xml"), QByteArray("old project")},
                                {QStringLiteral("Textures/1"), QByteArray("old one")}});
    SqlProjectFile file(path("p.pxi"), nullptr);
    QString error;
    ASSERT_TRUE(file.open(&error, false)) << error.toStdString();
    auto reopened = [&](const char *entry) {
        SqlProjectFile other(path("p.pxi"), nullptr);
        QString otherError;
        return other.open(&otherError, true) ? other.readFile(QLatin1String(entry)) : QByteArray("unopenable");
    };

    // Rolled back: the batch's own writes were visible to its reads, the
    // file keeps the old content and the commit actions never run.
    int committed = 0;
    {
        ProjectFile::WriteBatch batch(&file);
        ASSERT_TRUE(batch.isActive()) << batch.errorString().toStdString();
        EXPECT_TRUE(file.isInBatch());
        EXPECT_TRUE(file.writeFile(QStringLiteral("Project.xml"), "new project"));
        EXPECT_TRUE(file.writeFile(QStringLiteral("Textures/1"), QByteArray()));
        EXPECT_EQ(file.readFile(QStringLiteral("Project.xml")), QByteArray("new project"));
        file.afterCommit([&] { ++committed; });
    }
    EXPECT_FALSE(file.isInBatch());
    EXPECT_EQ(committed, 0);
    EXPECT_EQ(file.readFile(QStringLiteral("Project.xml")), QByteArray("old project"));
    EXPECT_EQ(file.readFile(QStringLiteral("Textures/1")), QByteArray("old one"));

    // Committed: all entries at once, then the actions.
    {
        ProjectFile::WriteBatch batch(&file);
        ASSERT_TRUE(batch.isActive());
        EXPECT_TRUE(file.writeFile(QStringLiteral("Project.xml"), "new project"));
        EXPECT_TRUE(file.writeFile(QStringLiteral("Textures/2"), "new two"));
        // A failed removal of a missing entry does not cost the batch.
        EXPECT_FALSE(file.writeFile(QStringLiteral("Textures/9"), QByteArray()));
        file.afterCommit([&] { ++committed; });
        EXPECT_EQ(reopened("Project.xml"), QByteArray("old project"));
        EXPECT_TRUE(batch.commit(&error)) << error.toStdString();
        EXPECT_FALSE(batch.commit(&error));
    }
    EXPECT_EQ(committed, 1);
    EXPECT_EQ(reopened("Project.xml"), QByteArray("new project"));
    EXPECT_EQ(reopened("Textures/2"), QByteArray("new two"));

    // Outside a batch an action runs at once.
    file.afterCommit([&] { ++committed; });
    EXPECT_EQ(committed, 2);

    // A read-only file refuses a batch with a reason.
    SqlProjectFile readOnly(path("p.pxi"), nullptr);
    ASSERT_TRUE(readOnly.open(&error, true));
    ProjectFile::WriteBatch refused(&readOnly);
    EXPECT_FALSE(refused.isActive());
    EXPECT_EQ(refused.errorString(), QStringLiteral("The project file is read-only."));
    EXPECT_FALSE(refused.commit(&error));
}

// A batch that the disk cannot hold fails as a whole and says why; the
// file then opens with the previous content, and the same project file
// saves again once there is room.
TEST_F(ProjectFileTest, FullDiskRollsTheBatchBack)
{
    makeArchive(path("p.pxi"), {{QStringLiteral("Project.xml"), QByteArray("old project")}});
    for (const qint64 budget : {qint64(0), qint64(4000), qint64(300000)}) {
        SCOPED_TRACE(budget);
        SqlProjectFile file(path("p.pxi"), nullptr);
        QString error;
        ASSERT_TRUE(file.open(&error, false)) << error.toStdString();
        {
            ProjectFile::WriteBatch batch(&file);
            ASSERT_TRUE(batch.isActive());
            setArchiveWriteBudget(budget);
            bool written = file.writeFile(QStringLiteral("Project.xml"), "new project");
            written = written && file.writeFile(QStringLiteral("Textures/1"), pattern(200000, 't'));
            written = written && file.writeFile(QStringLiteral("thumbnail.png"), pattern(200000, 'p'));
            if (!written) {
                error = file.errorString();
                // Refused, or undone with the batch: never committed alone.
                file.writeFile(QStringLiteral("late"), "x");
            }
            EXPECT_FALSE(written && batch.commit(&error));
            EXPECT_TRUE(error.contains(QStringLiteral("full"))) << error.toStdString();
        }
        setArchiveWriteBudget(-1);

        {
            // Opened again beside it, as its own reopen would (sharing its
            // lock): a writer rolls back what the failed batch left.
            SqlProjectFile reopened(path("p.pxi"), nullptr);
            reopened.adoptWriterLock(file.writerLock());
            ASSERT_TRUE(reopened.open(&error, false)) << error.toStdString();
            EXPECT_EQ(reopened.readFile(QStringLiteral("Project.xml")), QByteArray("old project"));
            EXPECT_TRUE(reopened.readFile(QStringLiteral("Textures/1")).isNull());
            EXPECT_TRUE(reopened.readFile(QStringLiteral("late")).isNull());
        }
        EXPECT_FALSE(QFileInfo::exists(path("p.pxi-journal")));

        ProjectFile::WriteBatch retry(&file);
        ASSERT_TRUE(retry.isActive()) << retry.errorString().toStdString();
        EXPECT_TRUE(file.writeFile(QStringLiteral("Textures/1"), "retried"));
        EXPECT_TRUE(retry.commit(&error)) << error.toStdString();
        EXPECT_EQ(file.readFile(QStringLiteral("Textures/1")), QByteArray("retried"));
        EXPECT_TRUE(file.writeFile(QStringLiteral("Textures/1"), QByteArray()));
    }
}

// The journal of a save cut short (copied while the save had written part
// of the database) is rolled back by the next open.
TEST_F(ProjectFileTest, HotJournalRollsBackAtOpen)
{
    makeArchive(path("p.pxi"), {{QStringLiteral("Project.xml"), QByteArray("old project")},
                                {QStringLiteral("Textures/1"), pattern(3000000, 'o')}});
    SqlProjectFile file(path("p.pxi"), nullptr);
    QString error;
    ASSERT_TRUE(file.open(&error, false)) << error.toStdString();
    ASSERT_TRUE(file.beginBatch(&error));
    // More than the page cache holds, so pages reach the database file
    // before the commit.
    ASSERT_TRUE(file.writeFile(QStringLiteral("Textures/1"), pattern(6000000, 'n')));
    ASSERT_TRUE(file.writeFile(QStringLiteral("Project.xml"), "new project"));
    ASSERT_TRUE(QFileInfo::exists(path("p.pxi-journal")));
    ASSERT_NE(readDisk(path("p.pxi")), QByteArray());
    writeDisk(path("cut.pxi"), readDisk(path("p.pxi")));
    writeDisk(path("cut.pxi-journal"), readDisk(path("p.pxi-journal")));
    file.rollbackBatch();

    for (int attempt = 0; attempt < 2; ++attempt) {
        SqlProjectFile cut(path("cut.pxi"), nullptr);
        ASSERT_TRUE(cut.open(&error, false)) << error.toStdString();
        EXPECT_EQ(cut.readFile(QStringLiteral("Project.xml")), QByteArray("old project"));
        EXPECT_EQ(cut.readFile(QStringLiteral("Textures/1")), pattern(3000000, 'o'));
    }
    EXPECT_FALSE(QFileInfo::exists(path("cut.pxi-journal")));
}

namespace {

// Reads the entries on count threads at once; each thread's results in
// entry order.
std::vector<std::vector<QByteArray>> readOnThreads(SqlProjectFile &file, const QStringList &entries, int count)
{
    std::vector<std::vector<QByteArray>> results(static_cast<size_t>(count));
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back(QThread::create([&file, &entries, &results, i] {
            for (const QString &entry : entries)
                results[size_t(i)].push_back(file.readFile(entry));
        }));
        threads.back()->start();
    }
    for (auto &thread : threads)
        thread->wait();
    return results;
}

} // namespace

// Readers on other threads get connections of their own, see what the
// file's thread commits, see a batch's writes through the file's own
// connection, and fall back to it when no connection of their own opens.
TEST_F(ProjectFileTest, OtherThreadsReadThroughConnectionsOfTheirOwn)
{
    const QStringList entries{QStringLiteral("Views/V1/ProjectPasses/Depth_0001.png"), QStringLiteral("Textures/1"),
                              QStringLiteral("Textures/missing")};
    const QByteArray depth = pattern(300 * 1024, 'D');
    const QByteArray texture = pattern(5000, 'T');
    makeArchive(path("p.pxi"), {{entries[0], depth}, {entries[1], texture}});
    const std::vector<QByteArray> expected{depth, texture, QByteArray()};

    SqlProjectFile file(path("p.pxi"), nullptr);
    QString error;
    ASSERT_TRUE(file.open(&error, false)) << error.toStdString();
    EXPECT_EQ(file.readFile(entries[0]), depth);
    EXPECT_EQ(file.readerConnectionCount(), 0);
    for (const auto &result : readOnThreads(file, entries, 4))
        EXPECT_EQ(result, expected);
    EXPECT_GE(file.readerConnectionCount(), 1);
    EXPECT_LE(file.readerConnectionCount(), 4);

    ASSERT_TRUE(file.writeFile(entries[1], "committed"));
    EXPECT_EQ(readOnThreads(file, {entries[1]}, 2), std::vector<std::vector<QByteArray>>(2, {QByteArray("committed")}));
    {
        ProjectFile::WriteBatch batch(&file);
        ASSERT_TRUE(batch.isActive());
        ASSERT_TRUE(file.writeFile(entries[1], "in the batch"));
        EXPECT_EQ(readOnThreads(file, {entries[1]}, 2),
                  std::vector<std::vector<QByteArray>>(2, {QByteArray("in the batch")}));
    }
    EXPECT_EQ(readOnThreads(file, {entries[1]}, 2), std::vector<std::vector<QByteArray>>(2, {QByteArray("committed")}));

    // Gone from its folder: the open connection still reads it.
    makeArchive(path("gone.pxi"), {{entries[0], depth}, {entries[1], texture}});
    SqlProjectFile gone(path("gone.pxi"), nullptr);
    ASSERT_TRUE(gone.open(&error, true)) << error.toStdString();
    ASSERT_TRUE(QFile::remove(path("gone.pxi")));
    for (const auto &result : readOnThreads(gone, entries, 3))
        EXPECT_EQ(result, expected);
    EXPECT_EQ(gone.readerConnectionCount(), 0);

    // Replaced by another archive (another key): reads give nothing rather
    // than another file's bytes, and nothing crashes.
    makeArchive(path("replaced.pxi"), {{entries[0], depth}});
    SqlProjectFile replaced(path("replaced.pxi"), nullptr);
    ASSERT_TRUE(replaced.open(&error, true)) << error.toStdString();
    ASSERT_TRUE(QFile::remove(path("replaced.pxi")));
    makeArchive(path("replaced.pxi"), {{entries[0], pattern(1000, 'X')}});
    for (const auto &result : readOnThreads(replaced, {entries[0]}, 2)) {
        ASSERT_EQ(result.size(), 1u);
        EXPECT_NE(result[0], pattern(1000, 'X'));
    }
}

TEST_F(ProjectFileTest, HasMovedFollowsWhatThePathLeadsTo)
{
    makeArchive(path("p.pxi"), {{QStringLiteral("Project.xml"), QByteArray("<prax/>")}});
    SqlProjectFile file(path("p.pxi"), nullptr);
    EXPECT_FALSE(file.hasMoved());
    QString error;
    ASSERT_TRUE(file.open(&error, false)) << error.toStdString();
    EXPECT_FALSE(file.hasMoved());

    // Moved away and back: the same file again.
    ASSERT_TRUE(QFile::rename(path("p.pxi"), path("q.pxi")));
    EXPECT_TRUE(file.hasMoved());
    ASSERT_TRUE(QFile::rename(path("q.pxi"), path("p.pxi")));
    EXPECT_FALSE(file.hasMoved());

    // Another file in its place, even a copy of it.
    ASSERT_TRUE(QFile::copy(path("p.pxi"), path("copy.pxi")));
    ASSERT_TRUE(QFile::remove(path("p.pxi")));
    EXPECT_TRUE(file.hasMoved());
    ASSERT_TRUE(QFile::rename(path("copy.pxi"), path("p.pxi")));
    EXPECT_TRUE(file.hasMoved());
}

// Bytes written over the file where it lies (as a copy onto it writes them)
// leave it the same file on disk: only what the bytes are tells whether it
// is still this project's.
TEST_F(ProjectFileTest, HasMovedTellsBytesOfAnotherFileWrittenInPlace)
{
    makeArchive(path("p.pxi"), {{QStringLiteral("Project.xml"), QByteArray("<prax/>")}});
    makeArchive(path("other.pxi"), {{QStringLiteral("Project.xml"), QByteArray("<prax/>")}});
    const QByteArray own = readDisk(path("p.pxi"));
    const QByteArray other = readDisk(path("other.pxi"));
    // Its salt damaged under the header it was opened with: the same file,
    // damaged.
    QByteArray saltDamaged = own;
    for (int i = 64; i < 64 + 16; i += 5)
        saltDamaged[i] = char(saltDamaged.at(i) ^ 0x5a);
    const struct
    {
        const char *name;
        QByteArray bytes;
        bool moved;
    } cases[] = {
        {"another project", other, true},
        {"a note", QByteArray("the user's note"), true},
        {"nothing", QByteArray(), true},
        {"its own bytes again", own, false},
        {"its salt damaged", saltDamaged, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeDisk(path("p.pxi"), own);
        SqlProjectFile file(path("p.pxi"), nullptr);
        QString error;
        ASSERT_TRUE(file.open(&error, false)) << error.toStdString();
        ASSERT_FALSE(file.hasMoved());
        writeDisk(path("p.pxi"), c.bytes);
        EXPECT_EQ(file.hasMoved(), c.moved);
        // Unreadable now: nothing to tell it by, so not taken for moved.
        ASSERT_TRUE(QFile::setPermissions(path("p.pxi"), QFileDevice::WriteOwner));
        if (!QFile(path("p.pxi")).open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(file.hasMoved());
        }
        ASSERT_TRUE(QFile::setPermissions(path("p.pxi"), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
}

// Only bytes written over the file held open, where it lies, leave nothing
// of the project to read: a file moved, deleted or replaced on disk is
// still there to read, and so is one with a single damaged entry.
TEST_F(ProjectFileTest, IsOverwrittenOnlyWhenTheFileHeldOpenNoLongerHoldsTheProject)
{
    const QString passEntry = QStringLiteral("Views/V1/Materials/P1/UV_0001.png");
    makeArchive(path("p.pxi"),
                {{QStringLiteral("Project.xml"), QByteArray("<prax/>")}, {passEntry, pattern(5000, 'p')}});
    makeArchive(path("other.pxi"), {{QStringLiteral("Project.xml"), QByteArray("<other/>")}});
    const QByteArray own = readDisk(path("p.pxi"));
    const QByteArray other = readDisk(path("other.pxi"));
    // The 64-byte header and the database's 16-byte salt.
    const int kSaltEnd = 80;
    // The database's change counter, in its first page.
    const int kFirstPageChange = 64 + 24;
    const qint64 damagedPass = VkTest::offsetDamagingOnly(path("p.pxi"), passEntry);
    ASSERT_GE(damagedPass, 0);
    enum class Change { None, Moved, Deleted, Replaced, InPlace };
    const struct
    {
        const char *name;
        Change change;
        QByteArray bytes;
        bool overwritten;
    } cases[] = {
        {"untouched", Change::None, QByteArray(), false},
        {"moved away", Change::Moved, QByteArray(), false},
        {"deleted", Change::Deleted, QByteArray(), false},
        {"another project put in its place", Change::Replaced, other, false},
        {"another project written over it", Change::InPlace, other, true},
        {"a note written over it", Change::InPlace, QByteArray("the user's note"), true},
        {"its salt in front of another project's pages", Change::InPlace, own.left(kSaltEnd) + other.mid(kSaltEnd),
         true},
        {"its own bytes again", Change::InPlace, own, false},
        {"one entry's page damaged", Change::InPlace,
         own.left(int(damagedPass)) + char(own.at(int(damagedPass)) ^ 0x5a) + own.mid(int(damagedPass) + 1), false},
        // Where the database looks for another connection's changes: the
        // page is read again from the disk.
        {"its first page damaged", Change::InPlace,
         own.left(kFirstPageChange) + char(own.at(kFirstPageChange) ^ 0x5a) + own.mid(kFirstPageChange + 1), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = path("source.pxi");
        QFile::remove(source);
        QFile::remove(path("moved.pxi"));
        writeDisk(source, own);
        SqlProjectFile file(source, nullptr);
        QString error;
        ASSERT_TRUE(file.open(&error, true)) << error.toStdString();
        ASSERT_FALSE(file.isOverwritten());
        switch (c.change) {
        case Change::None:
            break;
        case Change::Moved:
            ASSERT_TRUE(QFile::rename(source, path("moved.pxi")));
            break;
        case Change::Deleted:
            ASSERT_TRUE(QFile::remove(source));
            break;
        case Change::Replaced:
            ASSERT_TRUE(QFile::remove(source));
            writeDisk(source, c.bytes);
            break;
        case Change::InPlace:
            writeDisk(source, c.bytes);
            break;
        }
        EXPECT_EQ(file.isOverwritten(), c.overwritten);
        // What it says does not change by being asked again.
        EXPECT_EQ(file.isOverwritten(), c.overwritten);
    }
    SqlProjectFile closed(path("p.pxi"), nullptr);
    EXPECT_FALSE(closed.isOverwritten());
}

// The copy reads the file the object holds open, entry by entry, and leaves
// either a whole new archive or nothing.
TEST_F(ProjectFileTest, CopyToWritesEveryEntryOfTheOpenFileOrNothing)
{
    auto view = ViewSP::create();
    view->zarnIdentifier = QStringLiteral("V1");
    auto part = PartSP::create();
    part->zarnIdentifier = QStringLiteral("P1");
    const QString passEntry = ProjectFile::partPassEntryPath(*part, *view, 1, QStringLiteral("UV"));
    const QByteArray passBytes = pattern(5000, 'p');
    makeArchive(path("p.pxi"), {{QStringLiteral("Project.xml"), QByteArray("<prax/>")},
                                {QStringLiteral("empty"), QByteArray("", 0)},
                                {passEntry, passBytes}});

    makeArchive(path("other.pxi"), {{QStringLiteral("Project.xml"), QByteArray("<other/>")}});
    enum class Case { Replaced, OverwrittenInPlace, TargetExists, DamagedPage, DamagedPageLeftOut, FullDisk };
    using Failure = ProjectFile::CopyFailure;
    const struct
    {
        const char *name;
        Case kind;
        Failure failure;
    } cases[] = {
        {"after the file was replaced on disk", Case::Replaced, Failure::None},
        {"after another project was written over the file in place", Case::OverwrittenInPlace, Failure::Source},
        {"an existing target is kept", Case::TargetExists, Failure::Target},
        {"a damaged page", Case::DamagedPage, Failure::Source},
        {"a damaged page, its entry left out", Case::DamagedPageLeftOut, Failure::None},
        {"the target's disk full", Case::FullDisk, Failure::TargetFull},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = path("source.pxi");
        const QString target = path("target.pxi");
        QFile::remove(source);
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(path("p.pxi"), source));
        if (c.kind == Case::DamagedPage || c.kind == Case::DamagedPageLeftOut) {
            const qint64 offset = VkTest::offsetDamagingOnly(source, passEntry);
            ASSERT_GE(offset, 0);
            VkTest::flipByte(source, offset);
        }
        SqlProjectFile file(source, nullptr);
        QString error;
        ASSERT_TRUE(file.open(&error, true)) << error.toStdString();
        if (c.kind == Case::Replaced) {
            ASSERT_TRUE(QFile::remove(source));
            writeDisk(source, QByteArray("a stranger"));
            ASSERT_TRUE(file.hasMoved());
        }
        if (c.kind == Case::OverwrittenInPlace) {
            writeDisk(source, readDisk(path("other.pxi")));
            ASSERT_TRUE(file.hasMoved());
        }
        if (c.kind == Case::TargetExists)
            writeDisk(target, QByteArray("kept"));

        QString copyError;
        Failure failure = Failure::Source;
        QStringList unreadable;
        bool copied = false;
        {
            std::unique_ptr<VkTest::FileSizeLimit> limit(c.kind == Case::FullDisk ? new VkTest::FileSizeLimit(3000)
                                                                                   : nullptr);
            copied = file.copyTo(target, &copyError, &failure,
                                 c.kind == Case::DamagedPageLeftOut ? &unreadable : nullptr);
        }
        EXPECT_EQ(copied, c.failure == Failure::None);
        EXPECT_EQ(int(failure), int(c.failure));
        EXPECT_EQ(unreadable, c.kind == Case::DamagedPageLeftOut ? QStringList(passEntry) : QStringList());
        if (!copied) {
            EXPECT_FALSE(copyError.isEmpty());
            if (c.kind == Case::DamagedPage) {
                EXPECT_TRUE(copyError.contains(passEntry)) << copyError.toStdString();
            }
            // The archive now holds another project's pages: the database
            // says why it cannot read them.
            if (c.kind == Case::OverwrittenInPlace) {
                EXPECT_TRUE(copyError.contains(QStringLiteral("not a database"))) << copyError.toStdString();
            }
            if (c.kind == Case::TargetExists)
                EXPECT_EQ(readDisk(target), QByteArray("kept"));
            else
                EXPECT_FALSE(QFileInfo::exists(target));
            continue;
        }
        SqlProjectFile copy(target, nullptr);
        ASSERT_TRUE(copy.open(&error, true)) << error.toStdString();
        EXPECT_EQ(copy.readFile(QStringLiteral("Project.xml")), QByteArray("<prax/>"));
        QString passError;
        EXPECT_EQ(copy.readPartPass(part, view, 1, QStringLiteral("UV"), &passError),
                  c.kind == Case::DamagedPageLeftOut ? QByteArray() : passBytes);
        EXPECT_TRUE(passError.isEmpty()) << "left out, not damaged: " << passError.toStdString();
        PraxColorFile archive(target.toStdString());
        std::string archiveError;
        ASSERT_TRUE(archive.open(archiveError, true));
        EXPECT_TRUE(archive.fileExists("empty"));
        // A project file of its own, not the bytes of the old one.
        EXPECT_NE(copy.identity(), file.identity());
    }
}

// A save's read-back goes to the disk, past the pages the writing connection
// holds in memory: damage under a cached page of what the save wrote fails
// it, and the file then counts as damaged until the next batch. An entry
// the save did not write has its first page read, not the whole of it,
// unless another program wrote into the file since, also one that set the
// file's modification time back afterwards. A copy takes a stand-in for an
// entry it cannot read.
TEST_F(ProjectFileTest, ReadsBackWhatTheDiskHoldsAndCopiesTakeStandIns)
{
    auto texture = TextureSP::create();
    texture->identifier = 7;
    const QString textureEntry = ProjectFile::textureEntryPath(*texture);
    const QString projectEntry = QStringLiteral("Project.xml");
    // Many pages: the damage goes to one of its last.
    const QByteArray textureBytes = pattern(20000, 't');
    makeArchive(path("intact.pxi"), {{projectEntry, QByteArray("<prax/>")}, {textureEntry, textureBytes}});
    // What a save meant to write, one byte off what it wrote: late in a
    // long entry, and at the end of a short one.
    QByteArray textureOneOff = textureBytes;
    textureOneOff[19990] = char(textureOneOff.at(19990) ^ 0x01);

    enum class Damage { None, TexturePage, TexturePageSilently, Header };
    const struct
    {
        const char *name;
        Damage damage;
        QVector<QPair<QString, QByteArray>> expected;
        bool readsBack;
    } cases[] = {
        {"intact", Damage::None, {{projectEntry, "<prax saved/>"}, {textureEntry, QByteArray()}}, true},
        // A texture the project holds as saved must be there.
        {"an entry not listed, only looked up", Damage::None, {{QStringLiteral("Textures/99"), QByteArray()}},
         false},
        {"an entry not listed, asked by its bytes", Damage::None, {{QStringLiteral("Assets.xml"), "<prax/>"}},
         false},
        {"other bytes than written", Damage::None, {{projectEntry, "<prax other/>"}}, false},
        {"what was written, a long entry whole", Damage::None,
         {{projectEntry, "<prax saved/>"}, {textureEntry, textureBytes}}, true},
        {"one byte off what was written, late in a long entry", Damage::None,
         {{projectEntry, "<prax saved/>"}, {textureEntry, textureOneOff}}, false},
        {"one byte off what was written, at the end of a short entry", Damage::None,
         {{projectEntry, "<prax saved!>"}}, false},
        {"a page of a texture the save wrote, damaged under the cache", Damage::TexturePage,
         {{textureEntry, textureBytes}}, false},
        {"a late page of a texture the save did not write, damaged under the cache with the file's time put back",
         Damage::TexturePageSilently, {{projectEntry, "<prax saved/>"}, {textureEntry, QByteArray()}}, false},
        {"a late page of a texture not named, damaged by a program writing into the file", Damage::TexturePage,
         {{projectEntry, "<prax saved/>"}}, false},
        {"a late page of a texture the save did not write, damaged by a program writing into the file",
         Damage::TexturePage, {{projectEntry, "<prax saved/>"}, {textureEntry, QByteArray()}}, false},
        {"the archive header changed", Damage::Header, {{projectEntry, "<prax saved/>"}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("p.pxi");
        copyAnew("intact.pxi", "p.pxi");
        SqlProjectFile project(file, nullptr);
        QString error;
        ASSERT_TRUE(project.open(&error, false)) << error.toStdString();
        // Read through the writing connection first: its pages are cached.
        ASSERT_EQ(project.readTexture(texture), textureBytes);
        if (c.damage == Damage::TexturePage || c.damage == Damage::TexturePageSilently) {
            const qint64 offset = VkTest::offsetDamagingOnly(file, textureEntry);
            ASSERT_GE(offset, 0);
            if (c.damage == Damage::TexturePage)
                VkTest::flipByte(file, offset);
            else
                VkTest::flipByteSilently(file, offset);
        }
        if (c.damage == Damage::Header)
            VkTest::flipByte(file, 20);
        saveDocument(project, "<prax saved/>");
        QString readBack;
        EXPECT_EQ(project.readsBack(c.expected, &readBack), c.readsBack);
        EXPECT_EQ(project.writeFailure() == ProjectFile::CopyFailure::Source, !c.readsBack);
        if (!c.readsBack) {
            EXPECT_TRUE(readBack.startsWith(QStringLiteral("The file is damaged, or it is not a project file.\n")))
                << readBack.toStdString();
        }
        if (c.damage != Damage::TexturePage)
            continue;

        // A copy from a connection that reads the damaged page takes the
        // bytes its caller gives for the entry, never reading the page, and
        // names nothing as left out.
        SqlProjectFile reopened(file, nullptr);
        ASSERT_TRUE(reopened.open(&error, true)) << error.toStdString();
        const QString copy = path("copy.pxi");
        QFile::remove(copy);
        QStringList unreadable;
        QStringList asked;
        ProjectFile::GivenEntries given;
        given.paths = QStringList{textureEntry};
        given.bytes = [&](const QString &entry, QString *) {
            asked << entry;
            return QByteArray("stand-in");
        };
        ASSERT_TRUE(reopened.copyTo(copy, &error, nullptr, &unreadable, given)) << error.toStdString();
        EXPECT_EQ(asked, QStringList(textureEntry));
        EXPECT_TRUE(unreadable.isEmpty());
        EXPECT_EQ(VkTest::archiveEntries(copy).value(textureEntry), QByteArray("stand-in"));
        // Given nothing, the entry is left out, named.
        QFile::remove(copy);
        given.bytes = [](const QString &, QString *reason) {
            *reason = QStringLiteral("not drawn");
            return QByteArray();
        };
        ASSERT_TRUE(reopened.copyTo(copy, &error, nullptr, &unreadable, given));
        EXPECT_EQ(unreadable, QStringList(textureEntry));
        // Without a list to name it in, the copy fails, saying why.
        QFile::remove(copy);
        ProjectFile::CopyFailure failure = ProjectFile::CopyFailure::None;
        EXPECT_FALSE(reopened.copyTo(copy, &error, &failure, nullptr, given));
        EXPECT_EQ(failure, ProjectFile::CopyFailure::Source);
        EXPECT_TRUE(error.contains(QLatin1String("not drawn"))) << error.toStdString();
        EXPECT_FALSE(QFile::exists(copy));
        // An entry given that the file does not list is added.
        given.paths = QStringList{QStringLiteral("Textures/99")};
        given.bytes = [](const QString &, QString *) { return QByteArray("drawn"); };
        ASSERT_TRUE(reopened.copyTo(copy, &error, nullptr, &unreadable, given)) << error.toStdString();
        EXPECT_EQ(VkTest::archiveEntries(copy).value(QStringLiteral("Textures/99")), QByteArray("drawn"));
    }
}

// A page that fails the cipher's check reads as zeros, and the database
// reports it only at a later page of the same read: the last page an entry's
// read fetches, a short entry's only page, or the first page a read-back
// reads of an entry the save did not write. Each is damage at every reader:
// the archive's reads, a read on the file's thread and on a worker's
// connection, the copy (which asks for the stand-in) and the read-back, also
// of a page damaged before the file was opened (a failing disk, no time
// changed) which a read-back meets only when it reads that page.
namespace {

// A PNG's chunk structure, size long: the signature, one chunk holding the
// pattern and the IEND chunk. What is judged of an image entry is whether
// its chunks reach their end.
QByteArray pngShaped(int size, char seed)
{
    const QByteArray signature = QByteArray::fromHex("89504e470d0a1a0a");
    const QByteArray end = QByteArray::fromHex("0000000049454e44ae426082");
    const int length = size - signature.size() - end.size() - 12;
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(length), chunk.data());
    chunk += "IDAT" + pattern(length, seed) + QByteArray(4, '\0');
    return signature + chunk + end;
}

// A JPEG's markers around scan data free of 0xFF, size long.
QByteArray jpegShaped(int size)
{
    const QByteArray head = QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffda0008010100003f00");
    QByteArray scan = pattern(size - head.size() - 2, 'j');
    scan.replace(char(0xff), char(0x7f));
    return head + scan + QByteArray::fromHex("ffd9");
}

} // namespace

// Every page this program writes into a project file is ciphertext, so a
// page of exact zeros on disk is damage, whichever entry it holds and in
// whatever format: for BMP and TIFF the zeros are valid pixels, and a PNG
// whose page of zeros lies after its image still decodes. The cipher hands
// such a page out as an empty one without a word, and the last page of an
// entry read that way is no error to the database: every read of the entry
// reports it all the same, a copy leaves the entry out or fails, and a
// read-back calls the file damaged. Files written by the database's own
// shell without secure delete, and the texture cache, which is not
// encrypted, do hold pages of zeros (free pages, the last page of a file
// grown and shrunk in one batch), which no read of their entries meets.
TEST_F(ProjectFileTest, APageOfZerosOnDiskIsDamageToEveryReadOfAnyEntry)
{
    auto view = ViewSP::create();
    view->zarnIdentifier = QStringLiteral("V1");
    auto part = PartSP::create();
    part->zarnIdentifier = QStringLiteral("P1");
    const QString passEntry = ProjectFile::partPassEntryPath(*part, *view, 3, QStringLiteral("UV"));
    const QImage image = VkTest::noiseImage(96, 64);
    // Bytes some tools leave after an image's end: a page of them is all
    // a page of zeros over the PNG's end meets besides its IEND chunk.
    const QByteArray trailer(960, '\x5a');
    const struct
    {
        const char *name;
        QString entry;
        QByteArray bytes;
    } cases[] = {
        {"a BMP texture", QStringLiteral("Textures/1"), VkTest::imageFile(image, "bmp")},
        {"a GIF texture", QStringLiteral("Textures/2"), VkTest::imageFile(image, "gif")},
        {"a TIFF texture", QStringLiteral("Textures/3"), VkTest::imageFile(image, "tiff")},
        {"a PNG texture, over its end only", QStringLiteral("Textures/4"), VkTest::imageFile(image, "png") + trailer},
        {"a JPEG texture", QStringLiteral("Textures/5"), VkTest::imageFile(image, "jpeg")},
        {"a PNG-shaped texture", QStringLiteral("Textures/6"), pngShaped(20000, 't')},
        {"a JPEG-shaped texture", QStringLiteral("Textures/7"), jpegShaped(12000)},
        {"a pass image", passEntry, VkTest::imageFile(image, "png")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.bytes.size(), 3000);
        const QString entry = c.entry;
        // The entry written last, so that its last page is the file's.
        QFile::remove(path("intact.pxi"));
        makeArchive(path("intact.pxi"),
                    {{QStringLiteral("Project.xml"), QByteArray("<prax/>")},
                     {QStringLiteral("Assets.xml"), pattern(5000, 'a')},
                     {entry, c.bytes}});
        const QString file = path("p.pxi");
        copyAnew("intact.pxi", "p.pxi");
        const qint64 offset = VkTest::offsetZeroedSilently(file, {entry});
        ASSERT_GE(offset, 0) << "no page of the entry is its last";
        // Open before the page goes: the read-back then knows another
        // program wrote the file, and reads every entry whole.
        SqlProjectFile project(file, nullptr);
        QString error;
        ASSERT_TRUE(project.open(&error, false)) << error.toStdString();
        {
            QFile disk(file);
            ASSERT_TRUE(disk.open(QIODevice::ReadWrite));
            const qint64 page = 64 + (offset - 64) / 1024 * 1024;
            ASSERT_TRUE(disk.seek(page));
            ASSERT_EQ(disk.write(QByteArray(1024, '\0')), 1024);
        }
        const QString malformed = QString::fromUtf8(sqlite3_errstr(SQLITE_CORRUPT));
        QString readError;
        EXPECT_TRUE(project.readFile(entry, &readError).isNull());
        EXPECT_TRUE(readError.contains(entry)) << readError.toStdString();
        EXPECT_TRUE(readError.contains(malformed)) << readError.toStdString();
        // The other entries read as they were written.
        EXPECT_EQ(project.readFile(QStringLiteral("Assets.xml")), pattern(5000, 'a'));

        const QString copy = path("copy.pxi");
        QFile::remove(copy);
        ProjectFile::CopyFailure failure = ProjectFile::CopyFailure::None;
        EXPECT_FALSE(project.copyTo(copy, &error, &failure));
        EXPECT_EQ(failure, ProjectFile::CopyFailure::Source);
        EXPECT_TRUE(error.contains(entry)) << error.toStdString();
        EXPECT_FALSE(QFile::exists(copy));
        QStringList unreadable;
        EXPECT_TRUE(project.copyTo(copy, &error, &failure, &unreadable)) << error.toStdString();
        EXPECT_EQ(unreadable, QStringList{entry});

        EXPECT_FALSE(project.readsBack({}, &error));
        EXPECT_EQ(project.writeFailure(), ProjectFile::CopyFailure::Source);
        EXPECT_TRUE(error.contains(entry)) << error.toStdString();
    }
}

namespace {

std::atomic<bool> s_keyKeepsFreedPages{false};

// While one lives, a connection keyed in this process keeps the pages it
// frees as they were, as a build of the library may key it.
class KeyKeepsFreedPages
{
public:
    explicit KeyKeepsFreedPages(bool on) { s_keyKeepsFreedPages = on; }
    ~KeyKeepsFreedPages() { s_keyKeepsFreedPages = false; }
    KeyKeepsFreedPages(const KeyKeepsFreedPages &) = delete;
    KeyKeepsFreedPages &operator=(const KeyKeepsFreedPages &) = delete;
};

} // namespace

// Stands in for the library's own in this test executable: the archive's
// calls reach it first.
extern "C" int sqlite3_key(sqlite3 *db, const void *key, int size)
{
    using Key = int (*)(sqlite3 *, const void *, int);
    static const Key s_library = reinterpret_cast<Key>(::dlsym(RTLD_NEXT, "sqlite3_key"));
    if (!s_library)
        return SQLITE_ERROR;
    const int rc = s_library(db, key, size);
    if (rc == SQLITE_OK && s_keyKeepsFreedPages)
        sqlite3_exec(db, "PRAGMA secure_delete = OFF;", nullptr, nullptr, nullptr);
    return rc;
}

// Pages of zeros that sound files hold: the free pages of a file the
// database's own library wrote with secure delete off, and its last page
// when one batch grew the file and gave the pages back. This program's
// files hold none, whatever their batches do, and a file without a cipher
// (the texture cache) reads its pages of zeros as what they are.
TEST_F(ProjectFileTest, OnlyDamageLeavesAPageOfZerosInAnEncryptedArchive)
{
    auto zeroPages = [](const QString &file) {
        const QByteArray bytes = VkTest::readDisk(file);
        int zeros = 0;
        for (int page = 64; page + 1024 <= bytes.size(); page += 1024) {
            if (bytes.mid(page, 1024) == QByteArray(1024, '\0'))
                ++zeros;
        }
        return zeros;
    };
    // The library may key a connection without overwriting the pages it
    // frees, as a build of it may: the archive's own setting must hold all
    // the same.
    const struct
    {
        const char *name;
        bool keyKeepsFreedPages;
    } libraries[] = {
        {"this library's keying", false},
        {"a library whose keying keeps freed pages as they were", true},
    };
    for (const auto &library : libraries) {
        SCOPED_TRACE(library.name);
        const QString file = path(library.keyKeepsFreedPages ? "batches-kept.pxi" : "batches.pxi");
        const KeyKeepsFreedPages keyKeepsFreedPages(library.keyKeepsFreedPages);
        {
            SqlProjectFile project(file, nullptr);
            QString error;
            ASSERT_TRUE(
                SqlProjectFile::createWith(file, {{QStringLiteral("Project.xml"), QByteArray("<prax/>")}}, &error))
                << error.toStdString();
            ASSERT_TRUE(project.open(&error, false)) << error.toStdString();
            // One batch that grows the file and gives the pages back, one that
            // replaces an entry, and one that removes one.
            {
                ProjectFile::WriteBatch batch(&project);
                ASSERT_TRUE(project.writeFile(QStringLiteral("Textures/1"), pattern(200000, 'g')));
                ASSERT_TRUE(project.writeFile(QStringLiteral("Textures/2"), pattern(3000, 'h')));
                ASSERT_TRUE(project.writeFile(QStringLiteral("Textures/1"), QByteArray()));
                ASSERT_TRUE(batch.commit(&error)) << error.toStdString();
            }
            ASSERT_TRUE(project.writeFile(QStringLiteral("Textures/2"), pattern(90000, 'i')));
            ASSERT_TRUE(project.writeFile(QStringLiteral("Textures/2"), pattern(1000, 'j')));
            EXPECT_EQ(project.readFile(QStringLiteral("Textures/2")), pattern(1000, 'j'));
        }
        EXPECT_EQ(zeroPages(file), 0);
        const QMap<QString, QByteArray> entries = VkTest::archiveEntries(file);
        EXPECT_EQ(entries.value(QStringLiteral("Textures/2")), pattern(1000, 'j'));
    }

    // The same batch where the database keeps freed pages as they were,
    // through the shifted file layer as every file of this process.
    const QString plain = path("shell.db");
    Prax::installArchiveVfs();
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(plain.toUtf8().constData(), &db), SQLITE_OK);
        const char *sql = "PRAGMA key = 'shell'; PRAGMA secure_delete = OFF;"
                          "CREATE TABLE files (id INTEGER PRIMARY KEY AUTOINCREMENT, path VARCHAR(256), data BLOB);"
                          "INSERT INTO files(path, data) VALUES('Project.xml', randomblob(3000));"
                          "BEGIN; INSERT INTO files(path, data) VALUES('big', randomblob(200000));"
                          "DELETE FROM files WHERE path = 'big'; COMMIT;";
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    EXPECT_GT(zeroPages(plain), 0) << "pages of zeros in a sound file of the database's own";

    // A cache without a cipher: a page of zeros is the bytes it holds.
    const QString cache = path("cache.db");
    {
        Prax::CacheFile cacheFile(cache.toStdString());
        std::string error;
        ASSERT_TRUE(cacheFile.create(error)) << error;
        ASSERT_EQ(sqlite3_exec(cacheFile.databaseHandle(),
                               "CREATE TABLE t (data BLOB); INSERT INTO t VALUES (zeroblob(20000));", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
    }
    EXPECT_GT(zeroPages(cache), 0);
    Prax::CacheFile cacheFile(cache.toStdString());
    std::string error;
    ASSERT_TRUE(cacheFile.open(error, true)) << error;
    sqlite3_stmt *select = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(cacheFile.databaseHandle(), "SELECT data FROM t", -1, &select, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(select), SQLITE_ROW) << sqlite3_errmsg(cacheFile.databaseHandle());
    const QByteArray read(static_cast<const char *>(sqlite3_column_blob(select, 0)), sqlite3_column_bytes(select, 0));
    sqlite3_finalize(select);
    EXPECT_EQ(read, QByteArray(20000, '\0'));
}

TEST_F(ProjectFileTest, APageThatReadsAsZerosIsDamageAtEveryRead)
{
    auto view = ViewSP::create();
    view->zarnIdentifier = QStringLiteral("V1");
    auto part = PartSP::create();
    part->zarnIdentifier = QStringLiteral("P1");
    auto texture = TextureSP::create();
    texture->identifier = 7;
    const QString passEntry = ProjectFile::partPassEntryPath(*part, *view, 3, QStringLiteral("UV"));
    const QString textureEntry = ProjectFile::textureEntryPath(*texture);
    const QString shortEntry = QStringLiteral("Assets.xml");
    const QString projectEntry = QStringLiteral("Project.xml");
    // The short entry keeps part of itself in its row's page and the rest
    // in one page of its own.
    const QMap<QString, QByteArray> contents{{projectEntry, QByteArray("<prax/>")},
                                             {textureEntry, pattern(20000, 't')},
                                             {passEntry, pattern(5000, 'p')},
                                             {shortEntry, pattern(1500, 's')}};
    std::vector<std::pair<QString, QByteArray>> entries;
    for (auto it = contents.cbegin(); it != contents.cend(); ++it)
        entries.emplace_back(it.key(), it.value());
    makeArchive(path("intact.pxi"), entries);

    constexpr int kFirstPageRead = 1024;
    const struct
    {
        const char *name;
        QString entry;
        // How much of the entry a read that ends on the page reads.
        int count;
        // Whether a read-back of a save that did not write the entry, with
        // no other program's write noted, reads that page.
        bool firstPageReadMeetsIt;
    } cases[] = {
        {"the last page of a texture", textureEntry, -1, false},
        {"the last page of a pass image", passEntry, -1, false},
        {"the one page of a short entry", shortEntry, -1, true},
        {"the first page of a texture", textureEntry, kFirstPageRead, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("p.pxi");
        copyAnew("intact.pxi", "p.pxi");
        const qint64 offset = VkTest::offsetZeroedSilently(file, {c.entry}, c.count);
        ASSERT_GE(offset, 0) << "no page of " << c.entry.toStdString() << " reads as zeros silently";
        const std::string name = c.entry.toStdString();

        // Damaged before the open, as a failing disk leaves it.
        VkTest::flipByteSilently(file, offset);
        {
            SCOPED_TRACE("the archive's reads");
            PraxColorFile archive(file.toStdString());
            std::string error;
            ASSERT_TRUE(archive.open(error, true)) << error;
            QByteArray bytes;
            EXPECT_FALSE(archive.readWholeFile(error, name, bytes));
            EXPECT_EQ(archive.lastReadFailure() & 0xff, SQLITE_CORRUPT) << error;
            std::vector<std::pair<std::string, qint64>> rows;
            ASSERT_TRUE(archive.listFileRows(error, rows)) << error;
            for (const auto &row : rows) {
                if (row.first != name)
                    continue;
                EXPECT_FALSE(archive.readRow(error, row.second, bytes, c.count));
                EXPECT_EQ(archive.lastReadFailure() & 0xff, SQLITE_CORRUPT) << error;
            }
            QByteArray buffer(contents.value(c.entry).size(), Qt::Uninitialized);
            const quint64 capacity = c.count < 0 ? quint64(buffer.size()) : quint64(c.count);
            EXPECT_EQ(archive.readFile(error, name, buffer.data(), capacity), 0u);
            EXPECT_EQ(archive.lastReadFailure() & 0xff, SQLITE_CORRUPT) << error;
            const QString folder = path("extracted");
            QDir(folder).removeRecursively();
            EXPECT_FALSE(archive.extractFile(error, name, folder.toStdString()));
            EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(c.entry)));
        }

        SqlProjectFile project(file, nullptr);
        QString error;
        ASSERT_TRUE(project.open(&error, false)) << error.toStdString();
        saveDocument(project, "<prax saved/>");
        QString readBack;
        EXPECT_EQ(project.readsBack({{projectEntry, "<prax saved/>"}, {c.entry, QByteArray()}}, &readBack),
                  !c.firstPageReadMeetsIt)
            << readBack.toStdString();
        if (c.firstPageReadMeetsIt) {
            EXPECT_EQ(project.writeFailure(), ProjectFile::CopyFailure::Source) << readBack.toStdString();
            EXPECT_TRUE(readBack.startsWith(QStringLiteral("The file is damaged, or it is not a project file.\n")))
                << readBack.toStdString();
        }
        if (c.count >= 0)
            continue;

        // The open's box lists each entry's words on one line.
        const QString malformed = QString::fromUtf8(sqlite3_errstr(SQLITE_CORRUPT));
        QString readError;
        EXPECT_TRUE(project.readFile(c.entry, &readError).isNull());
        EXPECT_TRUE(readError.contains(c.entry)) << readError.toStdString();
        EXPECT_TRUE(readError.contains(malformed)) << readError.toStdString();
        QString workerError;
        QByteArray workerBytes("unread");
        std::unique_ptr<QThread> worker(QThread::create([&] { workerBytes = project.readFile(c.entry, &workerError); }));
        worker->start();
        worker->wait();
        EXPECT_TRUE(workerBytes.isNull());
        EXPECT_EQ(workerError, readError);
        // Every other entry reads as before.
        for (auto it = contents.cbegin(); it != contents.cend(); ++it) {
            if (it.key() != c.entry && it.key() != projectEntry) {
                EXPECT_EQ(project.readFile(it.key()), it.value()) << it.key().toStdString();
            }
        }

        const QString copy = path("copy.pxi");
        QFile::remove(copy);
        QStringList unreadable;
        ProjectFile::GivenEntries given;
        given.paths = QStringList{c.entry};
        given.bytes = [](const QString &, QString *) { return QByteArray("stand-in"); };
        ASSERT_TRUE(project.copyTo(copy, &error, nullptr, &unreadable, given)) << error.toStdString();
        EXPECT_TRUE(unreadable.isEmpty());
        EXPECT_EQ(VkTest::archiveEntries(copy).value(c.entry), QByteArray("stand-in"));

        // Written into by another program since the last save: the
        // read-back reads every entry whole.
        writeDisk(file, readDisk(file));
        saveDocument(project, "<prax again/>");
        EXPECT_FALSE(project.readsBack({{projectEntry, "<prax again/>"}, {c.entry, QByteArray()}}, &readBack));
        EXPECT_EQ(project.writeFailure(), ProjectFile::CopyFailure::Source) << readBack.toStdString();
    }
}

// The read-back may take a connection the readers of other threads left
// idle, whose cache holds the pages as they were when it read them. Damage
// in place since then is found all the same, with no commit in between (a
// failed save asks whether the file still reads) and after one.
TEST_F(ProjectFileTest, AReadBackThroughAnIdleReaderSeesWhatTheDiskHoldsNow)
{
    auto texture = TextureSP::create();
    texture->identifier = 7;
    const QString textureEntry = ProjectFile::textureEntryPath(*texture);
    const QString projectEntry = QStringLiteral("Project.xml");
    const QByteArray textureBytes = pattern(20000, 't');
    makeArchive(path("intact.pxi"), {{projectEntry, QByteArray("<prax/>")}, {textureEntry, textureBytes}});

    const struct
    {
        const char *name;
        bool commit;
        bool timePutBack;
    } cases[] = {
        {"no commit since the damage", false, false},
        {"a commit since the damage", true, false},
        {"no commit since the damage, the file's time put back", false, true},
        {"a commit since the damage, the file's time put back", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("p.pxi");
        copyAnew("intact.pxi", "p.pxi");
        SqlProjectFile project(file, nullptr);
        QString error;
        ASSERT_TRUE(project.open(&error, false)) << error.toStdString();
        // Read on another thread: a reader connection caches the pages and
        // goes back to the idle ones.
        QByteArray read;
        QScopedPointer<QThread> worker(QThread::create([&] { read = project.readFile(textureEntry); }));
        worker->start();
        ASSERT_TRUE(worker->wait(10000));
        ASSERT_EQ(read, textureBytes);
        ASSERT_EQ(project.readerConnectionCount(), 1);

        const qint64 offset = VkTest::offsetDamagingOnly(file, textureEntry);
        ASSERT_GE(offset, 0);
        if (c.timePutBack)
            VkTest::flipByteSilently(file, offset);
        else
            VkTest::flipByte(file, offset);
        // The texture was not written by this save: a program wrote into the
        // file since, so it is read whole.
        QVector<QPair<QString, QByteArray>> expected{{textureEntry, QByteArray()}};
        if (c.commit) {
            saveDocument(project, "<prax saved/>");
            expected.prepend({projectEntry, "<prax saved/>"});
        }
        QString readBack;
        EXPECT_FALSE(project.readsBack(expected, &readBack));
        EXPECT_EQ(project.writeFailure(), ProjectFile::CopyFailure::Source) << readBack.toStdString();
    }
}

// Only a read-back that read whole every entry the save did not write lets
// go of the note that another program wrote into the file: a read-back of
// no entries (a failed save's damage check) reads them all then, and one
// that could not read the file lets go of nothing. The next save's
// read-back still reads the texture it did not write whole.
TEST_F(ProjectFileTest, OnlyAWholeReadBackForgetsThatAnotherProgramWroteIntoTheFile)
{
    auto texture = TextureSP::create();
    texture->identifier = 7;
    const QString textureEntry = ProjectFile::textureEntryPath(*texture);
    const QString projectEntry = QStringLiteral("Project.xml");
    const QByteArray textureBytes = pattern(20000, 't');
    makeArchive(path("intact.pxi"), {{projectEntry, QByteArray("<prax/>")}, {textureEntry, textureBytes}});

    enum class Check { NoEntries, Locked };
    const struct
    {
        const char *name;
        Check check;
        ProjectFile::CopyFailure failure;
    } cases[] = {
        {"a read-back of no entries", Check::NoEntries, ProjectFile::CopyFailure::Source},
        {"a read-back that could not read the file", Check::Locked, ProjectFile::CopyFailure::SourceNotRead},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("p.pxi");
        copyAnew("intact.pxi", "p.pxi");
        SqlProjectFile project(file, nullptr);
        QString error;
        ASSERT_TRUE(project.open(&error, false)) << error.toStdString();
        ASSERT_EQ(project.readTexture(texture), textureBytes);
        const qint64 offset = VkTest::offsetDamagingOnly(file, textureEntry);
        ASSERT_GE(offset, 0);
        VkTest::flipByte(file, offset);
        // A save that notes the other program's write.
        saveDocument(project, "<prax saved/>");

        QString readBack;
        PraxColorFile other(file.toStdString());
        std::string otherError;
        if (c.check == Check::Locked) {
            ASSERT_TRUE(other.open(otherError, false)) << otherError;
            ASSERT_EQ(sqlite3_exec(other.databaseHandle(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        EXPECT_FALSE(project.readsBack({}, &readBack));
        EXPECT_EQ(int(project.writeFailure()), int(c.failure)) << readBack.toStdString();
        if (c.check == Check::Locked) {
            sqlite3_exec(other.databaseHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
            other.close();
        }

        saveDocument(project, "<prax again/>");
        EXPECT_FALSE(project.readsBack({{projectEntry, "<prax again/>"}, {textureEntry, QByteArray()}}, &readBack));
        EXPECT_EQ(int(project.writeFailure()), int(ProjectFile::CopyFailure::Source)) << readBack.toStdString();
    }
}

// A read-back that fails for another reason than what the file holds (no
// descriptor left, the file out of its user's reach or gone from its path,
// a lock another connection holds) does not call the file damaged: its
// reason names the failure in the system's or the database's words, and
// once the cause is gone the same read-back succeeds. A copy that cannot
// list the entries for such a reason leaves nothing out and makes no file.
TEST_F(ProjectFileTest, AReadBackThatFailsForAnotherReasonThanDamageDoesNotCallTheFileDamaged)
{
    auto texture = TextureSP::create();
    texture->identifier = 7;
    const QString textureEntry = ProjectFile::textureEntryPath(*texture);
    const QString projectEntry = QStringLiteral("Project.xml");
    makeArchive(path("intact.pxi"), {{projectEntry, QByteArray("<prax/>")}, {textureEntry, pattern(5000, 't')}});

    enum class Cause { NoDescriptorLeft, Unreadable, Removed, Locked };
    struct Case
    {
        const char *name;
        Cause cause;
        const char *words;
    };
    const Case cases[] = {
        {"no descriptor left", Cause::NoDescriptorLeft, "Too many open files"},
        {"the file moved away from its path", Cause::Removed, "No such file or directory"},
        {"another connection holds the file locked", Cause::Locked, "database is locked"},
        {"the file made unreadable to its user", Cause::Unreadable, "Permission denied"},
    };
    const QVector<QPair<QString, QByteArray>> saved{{projectEntry, "<prax saved/>"}, {textureEntry, QByteArray()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("p.pxi");
        const QString away = path("away.pxi");
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(path("intact.pxi"), file));
        SqlProjectFile project(file, nullptr);
        QString error;
        ASSERT_TRUE(project.open(&error, false)) << error.toStdString();
        saveDocument(project, "<prax saved/>");

        PraxColorFile other(file.toStdString());
        std::string otherError;
        switch (c.cause) {
        case Cause::Unreadable:
            ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::Permissions()));
            break;
        case Cause::Removed:
            ASSERT_TRUE(QFile::rename(file, away));
            break;
        case Cause::Locked:
            ASSERT_TRUE(other.open(otherError, false)) << otherError;
            ASSERT_EQ(sqlite3_exec(other.databaseHandle(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
            break;
        case Cause::NoDescriptorLeft:
            break;
        }
        QString readBack;
        bool readsBack = false;
        {
            std::unique_ptr<VkTest::DescriptorLimit> limit(c.cause == Cause::NoDescriptorLeft ? new VkTest::DescriptorLimit
                                                                                             : nullptr);
            // Root reads whatever the permissions say, unless it obeys them.
            std::unique_ptr<VkTest::PermissionsObeyed> obeyed(
                c.cause == Cause::Unreadable ? new VkTest::PermissionsObeyed : nullptr);
            readsBack = project.readsBack(saved, &readBack);
        }
        EXPECT_FALSE(readsBack);
        // Not damaged, and not a refusal of the folder: the save may be in,
        // unchecked.
        EXPECT_EQ(int(project.writeFailure()), int(ProjectFile::CopyFailure::SourceNotRead));
        EXPECT_EQ(readBack, QStringLiteral("The saved project could not be read back from its file: %1.")
                                .arg(QLatin1String(c.words)));

        if (c.cause == Cause::Locked) {
            const QString copy = path("copy.pxi");
            QFile::remove(copy);
            ProjectFile::CopyFailure failure = ProjectFile::CopyFailure::None;
            QStringList unreadable;
            EXPECT_FALSE(project.copyTo(copy, &error, &failure, &unreadable));
            EXPECT_EQ(int(failure), int(ProjectFile::CopyFailure::SourceNotRead));
            EXPECT_EQ(error, QStringLiteral("The project file could not be read: database is locked."));
            EXPECT_TRUE(unreadable.isEmpty());
            EXPECT_FALSE(QFileInfo::exists(copy));
            sqlite3_exec(other.databaseHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
            other.close();
        }
        if (c.cause == Cause::Unreadable) {
            ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }
        if (c.cause == Cause::Removed) {
            ASSERT_TRUE(QFile::rename(away, file));
        }
        EXPECT_TRUE(project.readsBack(saved, &readBack)) << readBack.toStdString();
    }
}

// A page of the table of entries that no longer reads (zeroed by a crash or
// a failing disk, or noise from another program) holds the rows of some
// entries: a copy leaves out only those, carries every other entry byte for
// byte, and names what it left out: the entries the project names by name,
// the others as nameless. Without a list to name them in, the copy fails as
// before. Each pass entry here fills a page of the table by itself; the
// thumbnail, written last, starts the table's last page alone.
TEST_F(ProjectFileTest, ADamagedPageOfTheTableOfEntriesCostsOnlyTheEntriesItHolds)
{
    std::vector<std::pair<QString, QByteArray>> entries{{QStringLiteral("Project.xml"), QByteArray("<prax/>")},
                                                        {QStringLiteral("Assets.xml"), pattern(300, 'a')},
                                                        {QStringLiteral("Textures/3"), pattern(20000, 't')}};
    for (int frame = 1; frame <= 8; ++frame)
        entries.emplace_back(QStringLiteral("Views/V1/ProjectPasses/Depth_%1.png").arg(frame, 4, 10, QLatin1Char('0')),
                             pattern(850, char('0' + frame)));
    entries.emplace_back(QStringLiteral("thumbnail.png"), pattern(60, 'n'));
    makeArchive(path("intact.pxi"), entries);
    const QString middlePass = QStringLiteral("Views/V1/ProjectPasses/Depth_0004.png");
    const QString thumbnail = QStringLiteral("thumbnail.png");
    const qint64 thumbnailLeaf = VkTest::offsetOfLeafHoldingOnly(path("intact.pxi"), thumbnail);
    const qint64 passLeaf = VkTest::offsetOfLeafHoldingOnly(path("intact.pxi"), middlePass);
    ASSERT_GE(thumbnailLeaf, 0) << "the thumbnail's row shares its page";
    ASSERT_GE(passLeaf, 0) << "the pass's row shares its page";

    const QStringList named{QStringLiteral("Project.xml"), QStringLiteral("Assets.xml"), thumbnail};
    const struct
    {
        const char *name;
        qint64 leaf;
        bool noise;
        QString lost;
        // What the copy names: the entry, or one nameless row.
        QStringList unreadable;
    } cases[] = {
        {"the thumbnail's page zeroed", thumbnailLeaf, false, thumbnail, {thumbnail}},
        {"the thumbnail's page noise", thumbnailLeaf, true, thumbnail, {thumbnail}},
        {"a pass's page zeroed, amid the table", passLeaf, false, middlePass, {QString()}},
        {"a pass's page noise, amid the table", passLeaf, true, middlePass, {QString()}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("p.pxi");
        copyAnew("intact.pxi", "p.pxi");
        {
            QFile disk(file);
            ASSERT_TRUE(disk.open(QIODevice::ReadWrite));
            ASSERT_TRUE(disk.seek(c.leaf));
            QByteArray page(1024, '\0');
            for (int i = 0; c.noise && i < page.size(); ++i)
                page[i] = char((i * 131 + 17) ^ (i >> 3));
            ASSERT_EQ(disk.write(page), 1024);
        }
        SqlProjectFile project(file, nullptr);
        QString error;
        ASSERT_TRUE(project.open(&error, true)) << error.toStdString();
        // The entries after the damaged page are there, the lost one is not
        // known to be.
        EXPECT_TRUE(project.hasEntry(entries.back().first == c.lost ? entries.front().first : entries.back().first));
        EXPECT_FALSE(project.hasEntry(c.lost));

        const QString copy = path("copy.pxi");
        QFile::remove(copy);
        ProjectFile::CopyFailure failure = ProjectFile::CopyFailure::None;
        EXPECT_FALSE(project.copyTo(copy, &error, &failure));
        EXPECT_EQ(failure, ProjectFile::CopyFailure::Source);
        EXPECT_FALSE(QFile::exists(copy));

        QStringList unreadable;
        ProjectFile::GivenEntries given;
        given.named = named;
        ASSERT_TRUE(project.copyTo(copy, &error, &failure, &unreadable, given)) << error.toStdString();
        EXPECT_EQ(unreadable, c.unreadable);
        // Read by another connection, one look-up by name each.
        const QMap<QString, QByteArray> copied = VkTest::archiveEntries(copy);
        EXPECT_EQ(copied.size(), int(entries.size()) - 1);
        for (const auto &entry : entries) {
            if (entry.first == c.lost) {
                EXPECT_FALSE(copied.contains(entry.first));
            } else {
                EXPECT_EQ(copied.value(entry.first), entry.second) << entry.first.toStdString();
            }
        }
    }
}
