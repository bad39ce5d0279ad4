/*
 * Tests the project archive from its entry names up to reading and writing from several threads.
 * Most tests build an archive in a temporary directory with makeArchive(), open it as a
 * SqlProjectFile and compare what comes back with known byte patterns. The names are written out
 * as literals and not taken from the code under test, so a change to the naming scheme shows.
 * Older files are made by patching the version byte of a new archive on disk.
 */
#include "Model/vkLight.h"
#include "Model/vkPart.h"
#include "Model/vkPraxColorFile.h"
#include "Model/vkSqlProjectFile.h"
#include "Model/vkTexture.h"
#include "Model/vkView.h"

#include "vkProjectTestSupport.h"

#include <gtest/gtest.h>

#include <QAtomicInt>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <string>
#include <vector>

using namespace Prax;

namespace {

using VkTest::makeArchive;
using VkTest::readDisk;
using VkTest::writeDisk;

// Neighbouring bytes differ by 7 and wrap at 256. Two patterns whose seeds differ by less than 256
// differ at every index, so a mix of two contents equals neither.
QByteArray pattern(int size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7);
    return bytes;
}

// Each test gets a fresh fixture and with it an empty directory. Files opened in a test's body are
// destroyed before the fixture, so they are closed by the time the directory is removed.
class ProjectFileTest : public ::testing::Test
{
protected:
    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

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
    // Taken now because the same texture object is renumbered for the next name.
    const QString texture7 = ProjectFile::textureEntryPath(texture);
    texture.identifier = 12;
    const QString texture12 = ProjectFile::textureEntryPath(texture);
    // Four digits are the least width of a frame number, not the most: 1 becomes 0001, 1234 stays
    // as it is and 10000 runs to five digits.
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
    // The sizes differ as well as the seeds, so a reader that returned another object's entry
    // would fail the comparison.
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

    // The objects carry nothing but their identifiers, which is all the readers need to find the
    // entries stored above.
    EXPECT_EQ(file.readPartPass(part, view, 3, QStringLiteral("UV")), partPass);
    EXPECT_EQ(file.readLightPass(light, view, 3, QStringLiteral("UV")), lightPass);
    EXPECT_EQ(file.readProjectPass(view, 10000, QStringLiteral("Depth")), projectPass);
    EXPECT_EQ(file.readTexture(texture), textureBytes);
    // A null view gives a null array instead of a crash, for project and part passes alike.
    EXPECT_TRUE(file.readProjectPass(ViewSP(), 10000, QStringLiteral("Depth")).isNull());
    EXPECT_TRUE(file.readPartPass(part, ViewSP(), 3, QStringLiteral("UV")).isNull());
    // The view and pass exist, but only frame 10000 is stored.
    EXPECT_TRUE(file.readProjectPass(view, 3, QStringLiteral("Depth")).isNull());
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
    // A second open() is refused with a message, and the file stays open and usable for the steps
    // below.
    EXPECT_FALSE(file.open(&error, false));
    EXPECT_EQ(error, QStringLiteral("Already have file open!"));

    const QByteArray png = pattern(300, 'p');
    EXPECT_TRUE(file.readFile(QStringLiteral("thumbnail.png")).isNull());
    EXPECT_TRUE(file.writeFile(QStringLiteral("thumbnail.png"), png));
    EXPECT_EQ(file.readFile(QStringLiteral("thumbnail.png")), png);
    // Ten bytes over three hundred: an overwrite that kept the old length or tail would show in
    // the next read.
    const QByteArray shorter = pattern(10, 'q');
    EXPECT_TRUE(file.writeFile(QStringLiteral("thumbnail.png"), shorter));
    EXPECT_EQ(file.readFile(QStringLiteral("thumbnail.png")), shorter);

    // A null array removes the entry. Removing it again reports failure, since there is nothing
    // left to remove.
    EXPECT_TRUE(file.writeFile(QStringLiteral("thumbnail.png"), QByteArray()));
    EXPECT_TRUE(file.readFile(QStringLiteral("thumbnail.png")).isNull());
    EXPECT_FALSE(file.writeFile(QStringLiteral("thumbnail.png"), QByteArray()));

    // An empty entry exists but reads like a missing one.
    EXPECT_TRUE(file.writeFile(QStringLiteral("empty"), QByteArray("")));
    EXPECT_TRUE(file.readFile(QStringLiteral("empty")).isNull());
    EXPECT_TRUE(file.writeFile(QStringLiteral("empty"), QByteArray()));

    auto texture = TextureSP::create();
    texture->identifier = 12;
    // Textures share the entries of readFile() and the same rule that a null array removes.
    EXPECT_TRUE(file.writeTexture(texture, png));
    EXPECT_EQ(file.readFile(QStringLiteral("Textures/12")), png);
    EXPECT_TRUE(file.writeTexture(texture, QByteArray()));
    EXPECT_TRUE(file.readTexture(texture).isNull());

    EXPECT_FALSE(file.convert(path("other.pxi"), 1));
}

TEST_F(ProjectFileTest, HeaderQueriesOfUnreadableFiles)
{
    // Two bytes are fewer than the four of the magic number, so both queries must give their
    // failure values, 0 and -1, just as for a file that does not exist.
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
    // The error pointer is optional, even when opening fails.
    EXPECT_FALSE(missing.open(nullptr, false));
}

TEST_F(ProjectFileTest, VersionThreeOpensReadOnly)
{
    makeArchive(path("v3.pxi"), {{QStringLiteral("Project.xml"), QByteArray("<prax/>")}});
    QByteArray bytes = readDisk(path("v3.pxi"));
    // Guards the patch of byte 11 against an archive that came out too short.
    ASSERT_GE(bytes.size(), 64);
    // Byte 11 belongs to the version in the header: makeArchive() writes version 4, and after this
    // change version() answers 3.
    bytes[11] = 3;
    writeDisk(path("v3.pxi"), bytes);

    SqlProjectFile file(path("v3.pxi"), nullptr);
    EXPECT_EQ(file.version(), 3);
    // The version alone does not make the object read-only; that is settled when it is opened.
    EXPECT_FALSE(file.isReadOnly());
    QString error;
    ASSERT_TRUE(file.open(&error, true)) << error.toStdString();
    EXPECT_EQ(file.version(), 3);
    EXPECT_TRUE(file.isReadOnly());
    EXPECT_EQ(file.readFile(QStringLiteral("Project.xml")), QByteArray("<prax/>"));
    // Both replacing an existing entry and adding a new one must fail, and the old content has to
    // survive the attempt.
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
    // The target is the path of the open file itself, so the upgrade happens in place. The object
    // is closed afterwards, and version() then finds 4 in the header.
    EXPECT_TRUE(file.upgrade(upgradeError, path("v3.pxi").toStdString())) << upgradeError;
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.version(), 4);
}

// Readers on eight threads while the GUI thread rewrites the entry between
// two contents of different sizes: every read sees one whole content, and
// every write gets its turn.
TEST_F(ProjectFileTest, EightReadersAndAWaitingWriter)
{
    // 262144 and 98317 bytes, so a read that mixed the length of one with the bytes of the other
    // would match neither.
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
    // The lambdas hold references to locals of this test, so all threads must be joined before it
    // returns. No ASSERT may stand between here and the join, since its early return would destroy
    // running threads.
    for (int i = 0; i < 8; ++i) {
        readers.emplace_back(QThread::create([&] {
            while (!stop.loadAcquire()) {
                const QByteArray bytes = file.readProjectPass(view, 1, QStringLiteral("Depth"));
                // A failed read gives a null array, which equals neither content and so counts as
                // torn too.
                if (bytes != first && bytes != second)
                    torn.ref();
                reads.ref();
            }
        }));
        readers.back()->start();
    }
    // Writing starts only once reads are known to be under way, so that the writes meet
    // competition.
    while (reads.loadAcquire() < 16)
        QThread::yieldCurrentThread();

    int writes = 0;
    for (int i = 0; i < 40; ++i) {
        // The first write puts in second, which differs from the stored content; the last one, i =
        // 39, puts first back.
        if (file.writeFile(QStringLiteral("Views/V1/ProjectPasses/Depth_0001.png"), i % 2 ? first : second))
            ++writes;
    }
    const int readsAfterWrites = reads.loadAcquire();
    // Sixteen further reads show that the readers still get through after the last write and are
    // not left blocked.
    while (reads.loadAcquire() < readsAfterWrites + 16)
        QThread::yieldCurrentThread();
    stop.storeRelease(1);
    for (auto &reader : readers)
        reader->wait();

    EXPECT_EQ(writes, 40);
    EXPECT_EQ(torn.loadAcquire(), 0);
    // The content of the last write, read once the other threads have ended.
    EXPECT_EQ(file.readProjectPass(view, 1, QStringLiteral("Depth")), first);
}
