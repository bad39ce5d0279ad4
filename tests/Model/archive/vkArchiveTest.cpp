/*
 * Exercises archive classes that put a 64-byte header in front of an SQLite database, checking the
 * results both through the classes and as raw bytes on disk. The header holds a four-character
 * kind mark, a big-endian version at bytes 8 to 11, and bytes that differ from file to file and
 * take part in deriving the page key. A typical test builds an archive in a temporary folder,
 * closes it, alters or copies the file, and then checks what a fresh object makes of it, down to
 * the exact error text. Closing first matters, because the raw edits rewrite the whole file behind
 * the library's back. A Python script serves as an independent reader and writer of the same
 * format.
 */
#include "Model/archive/vkArchiveVfs.h"
#include "Model/archive/vkBaseIO.h"
#include "Model/archive/vkBotFile.h"
#include "Model/archive/vkCacheFile.h"
#include "Model/archive/vkPraxColorFile.h"
#include "Model/exchange/vkLooksFile.h"
#include "Model/exchange/vkLumidorLooksFile.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

using namespace Prax;

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so callers that need
// content compare it or check its size.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT here returns from this helper only. The calling test is marked failed but
// carries on with its next line.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Rewrites just the version in an archive's header, on a file no connection holds open. The field
// is big-endian, so the number goes into byte 11 and bytes 8 to 10 become zero: version 2 is
// stored as 00 00 00 02. All other bytes stay, so the file keeps its key.
void patchVersion(const QString &path, quint8 version)
{
    QByteArray bytes = readAll(path);
    // The header must reach through byte 11, or the writes below would fall outside the array.
    ASSERT_GE(bytes.size(), 12);
    bytes[8] = 0;
    bytes[9] = 0;
    bytes[10] = 0;
    bytes[11] = char(version);
    writeAll(path, bytes);
}

// Repeatable test content from a linear congruential generator with a fixed seed. The same size
// gives the same bytes, and a shorter result is a prefix of a longer one.
QByteArray patternBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 12345;
    for (int i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps modulo 2^32. The first step turns 12345 into 3554416254, whose
        // top byte is 211. The top byte is taken because the low bits of such a generator repeat
        // after short periods.
        state = state * 1103515245u + 12345u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

struct ScriptResult
{
    // Stays -1 when the script did not start, ran out of time or crashed, which no check for exit
    // code 0 can mistake for success.
    int exitCode = -1;
    QString output;
};

// Runs the Python helper and waits for it. The first argument selects its mode ("check", "plain"
// or "make") and the rest depend on that mode. Arguments go to the process as a list without a
// shell, so the space in a path needs no quoting.
ScriptResult runCheckScript(const QStringList &arguments)
{
    QProcess process;
    // Error output joins standard output, so a Python traceback shows up in the failure message of
    // the calling test.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(VK_PYTHON3), QStringList{QStringLiteral(VK_ARCHIVE_CHECK_SCRIPT)} + arguments);
    ScriptResult result;
    // Waits up to two minutes. On a timeout or a failed start the default result goes back with
    // empty output, and the QProcess destructor ends a script that is still running.
    if (!process.waitForFinished(120000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

// GoogleTest builds a new fixture for each test, so tests share no files and may reuse names such
// as "p.pxi".
class ArchiveTest : public ::testing::Test
{
protected:
    // The same location in two string types: this one for the archive classes, the one below for
    // Qt's file functions. Neither creates anything on disk.
    std::string path(const char *name) const { return m_dir.filePath(QLatin1String(name)).toStdString(); }
    QString qpath(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

    // A project archive holding the given entries, closed again.
    void makeProject(const std::string &file, const std::vector<std::pair<std::string, QByteArray>> &entries)
    {
        // The path must be free, since create() refuses an existing file. A test that wants a
        // different archive at the same path has to remove the old one first.
        PraxColorFile archive(file);
        std::string error;
        ASSERT_TRUE(archive.create(error)) << error;
        for (const auto &entry : entries)
            ASSERT_TRUE(archive.addFile(error, entry.first, entry.second.constData(), entry.second.size())) << error;
        // Closed before returning, so callers can patch, copy or delete the file on disk.
        archive.close();
    }

    // Reads a whole entry through a buffer sized from fileSize(). An absent entry has size 0 and
    // reads 0 bytes, so it comes back empty without a failure here; the caller's comparison with
    // the expected content has to catch it.
    QByteArray entry(PraxColorIO &archive, const std::string &name)
    {
        QByteArray bytes(archive.fileSize(name), Qt::Uninitialized);
        std::string error;
        const quint64 count = archive.readFile(error, name, bytes.data(), quint64(bytes.size()));
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
        EXPECT_EQ(count, quint64(bytes.size())) << error;
        return bytes;
    }

    // Removes the folder and its contents on destruction. Archives local to a test body are gone
    // by then, as the fixture outlives the body.
    QTemporaryDir m_dir;
};

using KindFactory = std::function<std::unique_ptr<BaseIO>(const std::string &)>;

// One row per archive class, so a test can run the same steps over all of them through the BaseIO
// interface.
struct Kind
{
    // Also used as part of the file name, so names have to be unique and valid in a path.
    const char *name;
    // The first four bytes of a file of this kind, compared without a terminating null.
    const char *magic;
    // Builds an object for a path and hands it to the caller. The file comes into being with
    // create(), not here.
    KindFactory make;
};

const std::vector<Kind> &kinds()
{
    static const std::vector<Kind> list = {
        {"project", "QMRX", [](const std::string &p) { return std::unique_ptr<BaseIO>(new PraxColorFile(p)); }},
        {"looks", "QMLK", [](const std::string &p) { return std::unique_ptr<BaseIO>(new LooksFile(p)); }},
        {"lumidor looks", "QMLD", [](const std::string &p) { return std::unique_ptr<BaseIO>(new LumidorLooksFile(p)); }},
        {"bot", "KRBT", [](const std::string &p) { return std::unique_ptr<BaseIO>(new BotFile(p)); }},
        {"cache", "CQMP", [](const std::string &p) { return std::unique_ptr<BaseIO>(new CacheFile(p)); }},
    };
    return list;
}

} // namespace

// For each kind, creates two archives and compares their headers byte by byte, then reopens the
// first in both modes.
TEST_F(ArchiveTest, NewArchivesCarryTheirKindsHeaderAndReopen)
{
    for (const Kind &kind : kinds()) {
        SCOPED_TRACE(kind.name);
        const std::string first = path((std::string(kind.name) + "-1").c_str());
        const std::string second = path((std::string(kind.name) + "-2").c_str());
        std::string error;
        // Two files are needed to tell fixed header bytes from those made anew for each archive.
        // The object dies at the end of each pass, so both files are closed before their bytes are
        // read.
        for (const std::string &file : {first, second}) {
            auto archive = kind.make(file);
            ASSERT_TRUE(archive->create(error)) << error;
            EXPECT_TRUE(archive->isOpen());
            EXPECT_EQ(archive->version(), 4);
            // A second create() on an open object must fail and leave the existing connection in
            // place.
            EXPECT_FALSE(archive->create(error));
            EXPECT_EQ(error, "Already have file open!");
            EXPECT_TRUE(archive->isOpen());
        }
        const QByteArray a = readAll(QString::fromStdString(first));
        const QByteArray b = readAll(QString::fromStdString(second));
        ASSERT_GT(a.size(), 64);
        EXPECT_EQ(a.left(4), QByteArray(kind.magic));
        // The explicit length is required: the literal starts with a null byte and would otherwise
        // give an empty array.
        EXPECT_EQ(a.mid(8, 4), QByteArray("\0\0\0\4", 4));
        // Bytes 4 to 7 and 12 to 63 must differ between two archives of one kind. Together with
        // the mark and the version they fill the 64-byte header.
        EXPECT_NE(a.mid(4, 4), b.mid(4, 4));
        EXPECT_NE(a.mid(12, 52), b.mid(12, 52));

        auto reopened = kind.make(first);
        // Asked before open(), so the number is read from the file's header.
        EXPECT_EQ(reopened->version(), 4);
        ASSERT_TRUE(reopened->open(error, true)) << error;
        EXPECT_TRUE(reopened->isReadOnly());
        // The open object is refused even though another mode is asked for. Changing from reading
        // to writing takes a close() first.
        EXPECT_FALSE(reopened->open(error, false));
        EXPECT_EQ(error, "Already have file open!");
        reopened->close();
        // The read-only state belongs to the connection and is dropped with it, so the same object
        // can then open for writing.
        EXPECT_FALSE(reopened->isReadOnly());
        ASSERT_TRUE(reopened->open(error, false)) << error;
        EXPECT_FALSE(reopened->isReadOnly());
    }
}

// Creating must not overwrite. The old content is compared afterwards, since a refusal that had
// already truncated the file would return the same error.
TEST_F(ArchiveTest, CreateLeavesAnExistingFileAlone)
{
    const QString file = qpath("existing.pxi");
    writeAll(file, "not an archive");
    PraxColorFile archive(file.toStdString());
    std::string error;
    EXPECT_FALSE(archive.create(error));
    EXPECT_EQ(error, "Cannot create file when one exists! Path: " + file.toStdString());
    EXPECT_FALSE(archive.isOpen());
    EXPECT_EQ(readAll(file), QByteArray("not an archive"));

    // A missing path has its own message, checked apart from the one for an existing file.
    PraxColorFile unnamed("");
    EXPECT_FALSE(unnamed.create(error));
    EXPECT_EQ(error, "No file specified!");
}

// Each damaged file is a copy of one good project with a single change, so the error can be tied
// to that change. The expected messages separate three stages: the kind mark, the version and the
// decryption.
TEST_F(ArchiveTest, OpenRejectsForeignWrongVersionAndWrongKeyArchives)
{
    const std::string project = path("p.pxi");
    const std::string looks = path("l.lks");
    makeProject(project, {{"Project.xml", "<project/>"}});
    {
        LooksFile archive(looks);
        std::string error;
        ASSERT_TRUE(archive.create(error)) << error;
    }
    const QString qproject = QString::fromStdString(project);

    // Reads the untouched project anew on each call, so changes do not add up across copies.
    // Returns the path of the copy.
    const auto tamper = [&](const char *name, std::function<void(QByteArray &)> change) {
        QByteArray bytes = readAll(qproject);
        change(bytes);
        const std::string copy = path(name);
        writeAll(QString::fromStdString(copy), bytes);
        return copy;
    };
    // Byte 11 is the low byte of the version, so this and the next line turn version 4 into 1 and
    // 5, one below and one above the range a project accepts.
    const std::string version1 = tamper("v1.pxi", [](QByteArray &b) { b[11] = 1; });
    const std::string version5 = tamper("v5.pxi", [](QByteArray &b) { b[11] = 5; });
    // One flipped bit in the per-file part of the header gives another key. Kind and version still
    // pass, and the failure shows only when the first page is decrypted.
    const std::string wrongKey = tamper("key.pxi", [](QByteArray &b) { b[20] = char(b[20] ^ 0x01); });
    // Six bytes hold the mark but end before the version, so reading the header fails.
    const std::string shortHeader = tamper("short.pxi", [](QByteArray &b) { b.truncate(6); });
    // Thirty bytes include mark and version, so both checks pass. The rest of the header and the
    // database are gone, and the error is the one for decryption.
    const std::string partialHeader = tamper("partial.pxi", [](QByteArray &b) { b.truncate(30); });

    struct Case
    {
        const char *name;
        std::function<std::unique_ptr<BaseIO>()> make;
        std::string expected;
    };
    // The lambdas capture by reference and run in the loop below, while the paths they use are
    // still in scope.
    const std::vector<Case> cases = {
        {"looks archive as project", [&] { return std::unique_ptr<BaseIO>(new PraxColorFile(looks)); },
         "Wrong Magic Number read."},
        {"project archive as looks", [&] { return std::unique_ptr<BaseIO>(new LooksFile(project)); },
         "Wrong Magic Number read."},
        {"project version 1", [&] { return std::unique_ptr<BaseIO>(new PraxColorFile(version1)); },
         "Loaded file is not readable by this version of the application."},
        {"project version 5", [&] { return std::unique_ptr<BaseIO>(new PraxColorFile(version5)); },
         "Loaded file is not readable by this version of the application."},
        {"changed key material", [&] { return std::unique_ptr<BaseIO>(new PraxColorFile(wrongKey)); },
         "Failed to decrypt data"},
        {"header ends before the version", [&] { return std::unique_ptr<BaseIO>(new PraxColorFile(shortHeader)); },
         "Read Failed."},
        {"header ends early", [&] { return std::unique_ptr<BaseIO>(new PraxColorFile(partialHeader)); },
         "Failed to decrypt data"},
        {"missing file", [&] { return std::unique_ptr<BaseIO>(new PraxColorFile(path("none.pxi"))); },
         "Failed to open file " + path("none.pxi")},
        {"no path", [&] { return std::unique_ptr<BaseIO>(new PraxColorFile("")); }, "No file specified!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto archive = c.make();
        std::string error;
        EXPECT_FALSE(archive->open(error, false));
        EXPECT_EQ(error, c.expected);
        // A failed open must not leave a half-open object behind.
        EXPECT_FALSE(archive->isOpen());
    }
}

// A project opens with versions 2 to 4. A looks archive opens with 0, 2 and 7 but not with 1.
// Since one file is stamped again and again and still opens, the version is not part of what the
// key is derived from.
TEST_F(ArchiveTest, ReadableVersionsPerKind)
{
    const std::string project = path("p.pxi");
    const std::string looks = path("l.lks");
    makeProject(project, {});
    {
        LooksFile archive(looks);
        std::string error;
        ASSERT_TRUE(archive.create(error)) << error;
    }
    struct Case
    {
        bool isProject;
        quint8 version;
        bool opens;
    };
    // Rows reuse the same two files. The archive of one pass is destroyed before the next pass
    // rewrites the file.
    for (const Case &c : std::vector<Case>{{true, 2, true}, {true, 3, true}, {true, 4, true}, {true, 1, false},
                                           {true, 5, false}, {false, 0, true}, {false, 2, true}, {false, 7, true},
                                           {false, 1, false}}) {
        SCOPED_TRACE(std::string(c.isProject ? "project " : "looks ") + std::to_string(c.version));
        const std::string file = c.isProject ? project : looks;
        patchVersion(QString::fromStdString(file), c.version);
        // The cast gives both branches of the conditional a common type; pointers to two different
        // derived classes have none of their own.
        std::unique_ptr<BaseIO> archive(c.isProject ? static_cast<BaseIO *>(new PraxColorFile(file))
                                                    : new LooksFile(file));
        EXPECT_EQ(archive->version(), c.version);
        std::string error;
        EXPECT_EQ(archive->open(error, false), c.opens) << error;
        if (c.opens) {
            EXPECT_EQ(archive->version(), c.version);
        }
    }
}

// version() on a closed object looks into the file, and -1 reports that no version could be read.
TEST_F(ArchiveTest, VersionOfClosedArchiveComesFromTheFile)
{
    PraxColorFile missing(path("none.pxi"));
    EXPECT_EQ(missing.version(), -1);

    // Nine bytes end after the first byte of the version field, so a partly present version counts
    // as none. The length is passed because the literal contains nulls.
    writeAll(qpath("short.pxi"), QByteArray("QMRX\0\0\0\0\0", 9));
    PraxColorFile shortFile(path("short.pxi"));
    EXPECT_EQ(shortFile.version(), -1);

    makeProject(path("p.pxi"), {});
    PraxColorFile archive(path("p.pxi"));
    std::string error;
    ASSERT_TRUE(archive.open(error, false)) << error;
    archive.close();
    // After close() the number comes from the header on disk, the same 4 that create() wrote.
    EXPECT_EQ(archive.version(), 4);
}

// The salt is read from the application settings and enters the key, so an archive opens only
// under the salt it was built with. A setting of the wrong length is ignored in favour of the
// default.
TEST_F(ArchiveTest, KeySaltComesFromTheSettings)
{
    EXPECT_EQ(BaseIO::keySalt(), QByteArray(kDefaultKeySalt));
    EXPECT_EQ(BaseIO::keySalt().size(), 12);
    // Built before the setting changes, and so keyed with the default salt.
    makeProject(path("p.pxi"), {});

    QSettings settings;
    const QString key = QLatin1String(kArchiveSettingsGroup) + QLatin1Char('/') + QLatin1String(kKeySaltSettingsKey);
    // Twelve characters, the length of the default, so the value is accepted. The setting is
    // shared beyond this test and must be removed at the end. The checks in between are EXPECTs,
    // which carry on after a failure, so the removal is still reached.
    settings.setValue(key, QStringLiteral("abcdefghijkl"));
    EXPECT_EQ(BaseIO::keySalt(), QByteArray("abcdefghijkl"));
    PraxColorFile archive(path("p.pxi"));
    std::string error;
    EXPECT_FALSE(archive.open(error, false));
    EXPECT_EQ(error, "Failed to decrypt data");

    // Nine characters instead of twelve, so the default applies again.
    settings.setValue(key, QStringLiteral("too short"));
    EXPECT_EQ(BaseIO::keySalt(), QByteArray(kDefaultKeySalt));
    // The same object that just failed now opens, which shows that the salt is looked up again at
    // each open and that a failed attempt leaves the object usable.
    EXPECT_TRUE(archive.open(error, false)) << error;
    settings.remove(key);
}

// Follows the entries of one archive through adding, reading, updating and removing, with the
// error for each refused step, and then reopens the file to see what was stored.
TEST_F(ArchiveTest, EntriesAddUpdateRemoveAndList)
{
    PraxColorFile archive(path("p.pxi"));
    std::string error;
    EXPECT_FALSE(archive.addFile(error, "a", "x", 1));
    EXPECT_EQ(error, "No Tavrine file open!");
    // Passes a temporary list: dereferencing the pointer gives the lvalue the parameter needs, and
    // the list lives until the end of the statement.
    EXPECT_FALSE(archive.listFiles(error, *std::make_unique<std::list<std::string>>()));
    EXPECT_EQ(error, "File not open!");
    ASSERT_TRUE(archive.create(error)) << error;

    ASSERT_TRUE(archive.addFile(error, "Project.xml", "<project/>", 10)) << error;
    // Adding does not replace. The stored content is read back to show that the refused call left
    // it alone.
    EXPECT_FALSE(archive.addFile(error, "Project.xml", "other", 5));
    EXPECT_EQ(error, "Archive path already exists in Tavrine file! Project.xml");
    EXPECT_EQ(entry(archive, "Project.xml"), QByteArray("<project/>"));

    // Adding turns backslashes into slashes, but lookups take the name as given. An entry added as
    // "Textures\5" is therefore found only as "Textures/5".
    ASSERT_TRUE(archive.addFile(error, "Textures\\5", "t5", 2)) << error;
    EXPECT_TRUE(archive.fileExists("Textures/5"));
    EXPECT_FALSE(archive.fileExists("Textures\\5"));

    // An entry of zero bytes is a real entry. fileSize() gives 0 for it and for a missing one
    // alike, so fileExists() is what tells them apart.
    ASSERT_TRUE(archive.addFile(error, "empty", "", 0)) << error;
    EXPECT_TRUE(archive.fileExists("empty"));
    EXPECT_EQ(archive.fileSize("empty"), 0);

    // Grows the entry from 10 to 16 bytes, so the stored size must follow the new content.
    ASSERT_TRUE(archive.updateFile(error, "Project.xml", "<project a=\"1\"/>", 16)) << error;
    EXPECT_EQ(entry(archive, "Project.xml"), QByteArray("<project a=\"1\"/>"));

    // The second name is the backslash form of an existing entry. Updating and removing do not
    // convert it, so it counts as missing.
    for (const char *missing : {"nothing", "Textures\\5"}) {
        SCOPED_TRACE(missing);
        EXPECT_FALSE(archive.updateFile(error, missing, "x", 1));
        EXPECT_EQ(error, std::string("Archive path does not exist! ") + missing);
        EXPECT_FALSE(archive.removeFile(error, missing));
        EXPECT_EQ(error, std::string("Archive path does not exist! ") + missing);
    }
    // Cleared so that the message checked below must come from readFile() and not from the loop
    // above.
    error.clear();
    char small[10] = {};
    EXPECT_EQ(archive.readFile(error, "nothing", small, sizeof(small)), 0u);
    EXPECT_EQ(error, "Tavrine file not open or archive path does not exist!");

    const QByteArray hundred = patternBytes(100);
    ASSERT_TRUE(archive.addFile(error, "hundred", hundred.constData(), hundred.size())) << error;
    // The buffer size caps the read: 100 bytes stored and room for 10 give a count of 10 and the
    // first ten bytes, without an error.
    EXPECT_EQ(archive.readFile(error, "hundred", small, sizeof(small)), 10u);
    EXPECT_EQ(QByteArray(small, 10), hundred.left(10));

    // Names are appended to what the list already holds. The expected order is both the order of
    // adding and plain byte order, where capitals come before small letters.
    std::list<std::string> files{"already there"};
    ASSERT_TRUE(archive.listFiles(error, files)) << error;
    EXPECT_EQ(files, (std::list<std::string>{"already there", "Project.xml", "Textures/5", "empty", "hundred"}));

    ASSERT_TRUE(archive.removeFile(error, "Textures/5")) << error;
    EXPECT_FALSE(archive.fileExists("Textures/5"));
    EXPECT_EQ(archive.fileSize("Textures/5"), 0);

    // Committed as they return: a second reader sees them.
    archive.close();
    PraxColorFile reopened(path("p.pxi"));
    ASSERT_TRUE(reopened.open(error, true)) << error;
    EXPECT_EQ(entry(reopened, "Project.xml"), QByteArray("<project a=\"1\"/>"));
    // The archive is open but read-only, so the call gets past the check for an open file and
    // fails later, with another message than on a closed archive.
    EXPECT_FALSE(reopened.addFile(error, "new", "x", 1));
    EXPECT_EQ(error, "Failed to add file (Step 4). Archive path: new");
}

// A reader connection on an open archive: keyed from the open one's
// header in memory, so a file replaced under the same path does not open;
// read-only; refused for a closed or another kind of archive.
TEST_F(ArchiveTest, ReaderConnectionOfAnOpenArchive)
{
    // At 1024 bytes a page this fills some 196 pages, so reading it back needs a correct key far
    // beyond the first page.
    const QByteArray large = patternBytes(200000);
    makeProject(path("p.pxi"), {{"Project.xml", QByteArray("<project/>")}, {"large", large}});
    PraxColorFile archive(path("p.pxi"));
    std::string error;

    // The source has not been opened at this point, so it has no header in memory to key a reader
    // from.
    PraxColorFile ofClosed(path("p.pxi"));
    EXPECT_FALSE(ofClosed.openReaderOf(error, archive));
    EXPECT_EQ(error, "No Tavrine file open!");
    EXPECT_FALSE(ofClosed.isOpen());

    ASSERT_TRUE(archive.open(error, false)) << error;
    // The reader's own path is ignored and replaced by that of the source, as the check on path()
    // shows.
    PraxColorFile reader(path("other name, not read"));
    ASSERT_TRUE(reader.openReaderOf(error, archive)) << error;
    EXPECT_EQ(reader.path(), path("p.pxi"));
    EXPECT_TRUE(reader.isReadOnly());
    EXPECT_EQ(reader.version(), archive.version());
    EXPECT_EQ(entry(reader, "large"), large);
    EXPECT_FALSE(reader.addFile(error, "new", "x", 1));
    EXPECT_FALSE(reader.openReaderOf(error, archive));
    EXPECT_EQ(error, "Already have file open!");
    // The writer commits while the reader stays open, and the reader's next read must return the
    // new content.
    ASSERT_TRUE(archive.updateFile(error, "Project.xml", "<changed/>", 10)) << error;
    EXPECT_EQ(entry(reader, "Project.xml"), QByteArray("<changed/>"));

    // A source of another kind gives the same message as a closed one.
    LooksFile otherKind(path("l.pxl"));
    EXPECT_FALSE(otherKind.openReaderOf(error, archive));
    EXPECT_EQ(error, "No Tavrine file open!");

    // Replaced on disk by an archive with another key.
    ASSERT_TRUE(QFile::remove(qpath("p.pxi")));
    // A new archive gets new header bytes and so another key, although path and kind are the same.
    // The source still holds the old header, whose key cannot decrypt this file.
    makeProject(path("p.pxi"), {{"Project.xml", QByteArray("<other/>")}});
    PraxColorFile ofReplaced(path("p.pxi"));
    EXPECT_FALSE(ofReplaced.openReaderOf(error, archive));
    EXPECT_EQ(error, "Failed to decrypt data");
    EXPECT_FALSE(ofReplaced.isOpen());
}

// A key derived ahead is the one the file's next open uses: that open
// derives nothing itself, and no other archive, nor another file put at the
// path meanwhile, is keyed with it.
TEST_F(ArchiveTest, PageKeyDerivedAheadServesTheNextOpenOfItsFileOnly)
{
    makeProject(path("a.pxi"), {{"Project.xml", QByteArray("<a/>")}});
    makeProject(path("b.pxi"), {{"Project.xml", QByteArray("<b/>")}});
    makeProject(path("c.pxi"), {{"Project.xml", QByteArray("<c/>")}});
    std::string error;
    // Opens a file and checks how many key derivations that took. The counter belongs to the
    // process, so only differences mean anything. The starting value also covers the reader opened
    // afterwards, which must add none.
    const auto opensWith = [&](const std::string &file, const QByteArray &xml, quint64 derivations) {
        const quint64 before = BaseIO::pageKeyDerivations();
        PraxColorFile archive(file);
        ASSERT_TRUE(archive.open(error, true)) << error;
        EXPECT_EQ(entry(archive, "Project.xml"), xml);
        EXPECT_EQ(BaseIO::pageKeyDerivations() - before, derivations);
        // Its readers are keyed from what the open kept.
        PraxColorFile reader(file);
        ASSERT_TRUE(reader.openReaderOf(error, archive)) << error;
        EXPECT_EQ(entry(reader, "Project.xml"), xml);
        EXPECT_EQ(BaseIO::pageKeyDerivations() - before, derivations);
    };
    // The object that derives the key is gone when this returns. The key must therefore be kept
    // outside it, for another object to pick up.
    const auto ahead = [&](const std::string &file) {
        const quint64 before = BaseIO::pageKeyDerivations();
        PraxColorFile archive(file);
        ASSERT_TRUE(archive.derivePageKeyAhead(error)) << error;
        EXPECT_FALSE(archive.isOpen());
        EXPECT_EQ(BaseIO::pageKeyDerivations() - before, 1u);
    };

    {
        SCOPED_TRACE("its own file, once");
        // The key serves one open. The first takes it and derives nothing, and the second has to
        // derive its own.
        ahead(path("a.pxi"));
        opensWith(path("a.pxi"), "<a/>", 0);
        opensWith(path("a.pxi"), "<a/>", 1);
    }
    {
        SCOPED_TRACE("another file first");
        // Opening b must neither use the key meant for a nor discard it, hence 1 derivation for b
        // and then 0 for a.
        ahead(path("a.pxi"));
        opensWith(path("b.pxi"), "<b/>", 1);
        opensWith(path("a.pxi"), "<a/>", 0);
    }
    {
        SCOPED_TRACE("a newer one replaces it");
        ahead(path("a.pxi"));
        // One key is held at a time, so deriving for b drops the one for a. Opening a then costs a
        // derivation and still leaves b's key waiting.
        ahead(path("b.pxi"));
        opensWith(path("a.pxi"), "<a/>", 1);
        opensWith(path("b.pxi"), "<b/>", 0);
    }
    {
        SCOPED_TRACE("the file replaced before its open");
        ahead(path("c.pxi"));
        ASSERT_TRUE(QFile::remove(qpath("c.pxi")));
        // The file at the path now has another header, so the key held for the old one does not
        // fit and the open derives afresh. Whatever creating the file costs is not counted, as
        // opensWith() takes its starting value later.
        makeProject(path("c.pxi"), {{"Project.xml", QByteArray("<new/>")}});
        opensWith(path("c.pxi"), "<new/>", 1);
    }

    {
        LooksFile archive(path("l.pxl"));
        ASSERT_TRUE(archive.create(error)) << error;
    }
    {
        CacheFile archive(path("cache.pxc"));
        ASSERT_TRUE(archive.create(error)) << error;
    }
    struct Refusal
    {
        const char *name;
        std::function<std::unique_ptr<BaseIO>()> make;
        std::string expected;
    };
    // Each refusal must leave the derivation counter where it was, so the reason has to be found
    // before the costly step. The cache archive is refused because its pages are stored
    // unencrypted.
    const std::vector<Refusal> refusals = {
        {"missing file", [&] { return std::unique_ptr<BaseIO>(new PraxColorFile(path("none.pxi"))); },
         "Failed to open file " + path("none.pxi")},
        {"another kind", [&] { return std::unique_ptr<BaseIO>(new PraxColorFile(path("l.pxl"))); },
         "Wrong Magic Number read."},
        {"not encrypted", [&] { return std::unique_ptr<BaseIO>(new CacheFile(path("cache.pxc"))); },
         "The archive's pages are not keyed with a derived key"},
        {"no path", [&] { return std::unique_ptr<BaseIO>(new PraxColorFile("")); }, "No file specified!"},
    };
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const quint64 before = BaseIO::pageKeyDerivations();
        auto archive = refusal.make();
        EXPECT_FALSE(archive->derivePageKeyAhead(error));
        EXPECT_EQ(error, refusal.expected);
        EXPECT_FALSE(archive->isOpen());
        EXPECT_EQ(BaseIO::pageKeyDerivations(), before);
    }
    {
        SCOPED_TRACE("of an open archive");
        PraxColorFile archive(path("a.pxi"));
        ASSERT_TRUE(archive.open(error, true)) << error;
        EXPECT_FALSE(archive.derivePageKeyAhead(error));
        EXPECT_EQ(error, "Already have file open!");
    }
}

// Takes 12 MiB in from a disk file and out again by both routes, into memory and into a file, with
// the archive closed and reopened between.
TEST_F(ArchiveTest, LargeEntryRoundTripsThroughReadAndExtraction)
{
    const QByteArray big = patternBytes(12 * 1024 * 1024);
    {
        PraxColorFile archive(path("p.pxi"));
        std::string error;
        ASSERT_TRUE(archive.create(error)) << error;
        writeAll(qpath("big.bin"), big);
        ASSERT_TRUE(archive.addFileFromDisk(error, path("big.bin"), "Textures/12")) << error;
        // The duplicate is refused as with addFile(), but this message starts with a small letter,
        // so the two texts are not interchangeable.
        EXPECT_FALSE(archive.addFileFromDisk(error, path("big.bin"), "Textures/12"));
        EXPECT_EQ(error, "archive path already exists in Tavrine file! Textures/12");
        EXPECT_FALSE(archive.addFileFromDisk(error, path("none.bin"), "x"));
        EXPECT_EQ(error, "Failed to open file " + path("none.bin"));
    }
    PraxColorFile archive(path("p.pxi"));
    std::string error;
    ASSERT_TRUE(archive.open(error, true)) << error;
    EXPECT_EQ(archive.fileSize("Textures/12"), big.size());
    // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of content.
    EXPECT_TRUE(entry(archive, "Textures/12") == big);

    // Neither this folder nor "Textures" below it exists yet; extraction has to create both.
    const std::string out = path("out");
    ASSERT_TRUE(archive.extractFile(error, "Textures/12", out)) << error;
    EXPECT_TRUE(readAll(qpath("out/Textures/12")) == big);
}

// Entry names become file paths on extraction, so a name that could lead out of the chosen folder
// must be refused before anything is written.
TEST_F(ArchiveTest, ExtractWritesBelowTheFolderAndRefusesEscapingPaths)
{
    PraxColorFile archive(path("p.pxi"));
    std::string error;
    ASSERT_TRUE(archive.create(error)) << error;
    ASSERT_TRUE(archive.addFile(error, "Project.xml", "<p/>", 4)) << error;
    ASSERT_TRUE(archive.addFile(error, "Textures/12", "tex", 3)) << error;

    const std::string out = path("out");
    ASSERT_TRUE(archive.extractAll(error, out)) << error;
    EXPECT_EQ(readAll(qpath("out/Project.xml")), QByteArray("<p/>"));
    EXPECT_EQ(readAll(qpath("out/Textures/12")), QByteArray("tex"));
    EXPECT_FALSE(archive.extractFile(error, "absent", out));

    // Names an archive from elsewhere may carry; stored with raw SQL where
    // adding would have converted them.
    const std::vector<std::string> escaping = {"../x", "/abs", "a/../../x", "a//b", "a/", "./x", "..\\x"};
    for (const std::string &name : escaping) {
        // A prepared statement stores the name exactly as it stands, backslash included. The
        // content is a single byte, x'41'.
        sqlite3_stmt *insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(archive.databaseHandle(), "INSERT INTO files(path, data) VALUES(?, x'41')", -1,
                                     &insert, nullptr), SQLITE_OK);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the name.
        sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_finalize(insert);
    }
    // Two levels deep, so that "../x" or "a/../../x" would end up as "deep/x", still inside the
    // temporary folder where the check below can look for it.
    const std::string inner = path("deep/inner");
    for (const std::string &name : escaping) {
        SCOPED_TRACE(name);
        error.clear();
        EXPECT_FALSE(archive.extractFile(error, name, inner));
        // "a//b", "a/" and "./x" would stay inside the folder but are refused with the same
        // message: empty and dot segments are not accepted at all.
        EXPECT_EQ(error, "Archive path leaves the destination folder: " + name);
    }
    EXPECT_FALSE(QFileInfo::exists(qpath("deep/x")));
    EXPECT_FALSE(QFileInfo::exists(qpath("x")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/abs")));
    // A single refused name is enough to make extracting the whole archive fail.
    EXPECT_FALSE(archive.extractAll(error, inner));
}

// Has the Python script read archives written here, so a change to header, key or page format that
// writer and reader classes share would still be noticed.
TEST_F(ArchiveTest, PythonAndSqlcipherToolReadOurArchives)
{
    const QByteArray content = patternBytes(5000);
    writeAll(qpath("content.bin"), content);
    makeProject(path("p.pxi"), {{"Project.xml", "<project/>"}, {"Textures/3", content}});
    {
        LooksFile looks(path("l.lks"));
        std::string error;
        ASSERT_TRUE(looks.create(error)) << error;
        ASSERT_TRUE(looks.addFile(error, "Textures/3", content.constData(), content.size())) << error;
    }
    // The script cannot see the application settings, so it is handed the salt it needs to derive
    // the key.
    const QString salt = QString::fromLatin1(BaseIO::keySalt());
    for (const auto &c : {std::make_pair("p.pxi", "QMRX"), std::make_pair("l.lks", "QMLK")}) {
        SCOPED_TRACE(c.first);
        // The arguments are file, expected mark, salt, entry name, and a disk file with the
        // content that entry must have.
        const ScriptResult result = runCheckScript({QStringLiteral("check"), qpath(c.first), QLatin1String(c.second),
                                                    salt, QStringLiteral("Textures/3"), qpath("content.bin")});
        EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
        EXPECT_EQ(result.output.trimmed(), QStringLiteral("ok"));
    }

    {
        CacheFile cache(path("c.cache"));
        std::string error;
        ASSERT_TRUE(cache.create(error)) << error;
        // The script reports one table afterwards, so this is the only one: a new cache has none
        // of its own.
        ASSERT_EQ(sqlite3_exec(cache.databaseHandle(), "CREATE TABLE textures(id INTEGER, data BLOB);", nullptr,
                               nullptr, nullptr), SQLITE_OK);
    }
    // No salt is passed, as a cache archive is readable without a key once the header is skipped.
    const ScriptResult plain = runCheckScript({QStringLiteral("plain"), qpath("c.cache"), QStringLiteral("CQMP")});
    EXPECT_EQ(plain.exitCode, 0) << plain.output.toStdString();
    EXPECT_EQ(plain.output.trimmed(), QStringLiteral("tables 1"));
}

// The reverse direction: an archive built by the script must open here, and take a new entry,
// which needs a matching table layout as well as a matching key.
TEST_F(ArchiveTest, ArchiveBuiltByPythonAndSqlcipherToolOpens)
{
    const QByteArray content = patternBytes(3000);
    writeAll(qpath("content.bin"), content);
    const ScriptResult made = runCheckScript({QStringLiteral("make"), qpath("fixture.pxi"),
                                              QString::fromLatin1(BaseIO::keySalt()), QStringLiteral("Project.xml"),
                                              qpath("content.bin")});
    // ASSERT, because nothing below makes sense without the file.
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();

    PraxColorFile archive(path("fixture.pxi"));
    std::string error;
    ASSERT_TRUE(archive.open(error, false)) << error;
    EXPECT_TRUE(entry(archive, "Project.xml") == content);
    ASSERT_TRUE(archive.addFile(error, "more", "x", 1)) << error;
}

// Upgrading a version 2 project rewrites its Project.xml and stamps version 4. It works on a file
// already present at the target path and leaves the one the object was built for untouched.
TEST_F(ArchiveTest, UpgradeRewritesDefocusEffectsAndStampsTheVersion)
{
    // Only the first effect matches on both name and attribute. "Defocus" differs in case and has
    // no uFocus, and "blur" has uFocus under another name.
    const QByteArray xml = "<filters><effect name=\"defocus\" uFocus=\"0.25\"/>"
                           "<effect name=\"Defocus\" uAmount=\"1\"/>"
                           "<effect name=\"blur\" uFocus=\"0.5\"/></filters>";
    // The old uFocus value 0.25 moves to uStrength, and uRadius="50" is added. The other two
    // effects stay as they were.
    const QByteArray upgraded = "<filters><effect name=\"defocus\" uRadius=\"50\" uStrength=\"0.25\"/>"
                                "<effect name=\"Defocus\" uAmount=\"1\"/>"
                                "<effect name=\"blur\" uFocus=\"0.5\"/></filters>";
    makeProject(path("v2.pxi"), {{"Project.xml", xml}});
    patchVersion(qpath("v2.pxi"), 2);
    const QByteArray before = readAll(qpath("v2.pxi"));

    PraxColorFile archive(path("v2.pxi"));
    std::string error;
    // The target has to exist: upgrade() does not make the copy itself.
    ASSERT_TRUE(archive.upgrade(error, path("target.pxi")) == false);
    EXPECT_EQ(error, "Failed to open file " + path("target.pxi"));

    ASSERT_TRUE(QFile::copy(qpath("v2.pxi"), qpath("target.pxi")));
    // Built for the source path. After the upgrade the object points at the target, and it is
    // closed, so open() further down reads the upgraded file.
    PraxColorFile target(path("v2.pxi"));
    ASSERT_TRUE(target.upgrade(error, path("target.pxi"))) << error;
    EXPECT_FALSE(target.isOpen());
    EXPECT_EQ(target.path(), path("target.pxi"));
    EXPECT_EQ(target.version(), 4);
    EXPECT_EQ(readAll(qpath("target.pxi")).mid(8, 4), QByteArray("\0\0\0\4", 4));
    EXPECT_EQ(readAll(qpath("v2.pxi")), before);
    ASSERT_TRUE(target.open(error, true)) << error;
    EXPECT_EQ(entry(target, "Project.xml"), upgraded);
    target.close();

    // Already current: nothing changes.
    const QByteArray current = readAll(qpath("target.pxi"));
    // A file of version 4 counts as success and is not rewritten, not even with identical settings
    // of its pages or header.
    ASSERT_TRUE(target.upgrade(error, "")) << error;
    EXPECT_EQ(readAll(qpath("target.pxi")), current);
}

TEST_F(ArchiveTest, UpgradeRefusals)
{
    makeProject(path("p.pxi"), {});
    {
        LooksFile looks(path("l.lks"));
        std::string error;
        ASSERT_TRUE(looks.create(error)) << error;
    }
    {
        // Upgrading needs a closed object, because it opens the file itself.
        PraxColorFile open(path("p.pxi"));
        std::string error;
        ASSERT_TRUE(open.open(error, false)) << error;
        EXPECT_FALSE(open.upgrade(error, ""));
        EXPECT_EQ(error, "Already have file open!");
    }
    struct Case
    {
        const char *name;
        std::function<std::unique_ptr<BaseIO>()> make;
        quint8 version;
        std::string expected;
    };
    // The last two rows use a looks archive with classes of another kind, yet expect the upgrade
    // message and not the one about the wrong mark. Those kinds refuse any upgrade, whatever the
    // file holds.
    const std::vector<Case> cases = {
        {"project version 1", [&] { return std::unique_ptr<BaseIO>(new PraxColorFile(path("p.pxi"))); }, 1,
         "Invalid version number! Version: 1"},
        {"project version 7", [&] { return std::unique_ptr<BaseIO>(new PraxColorFile(path("p.pxi"))); }, 7,
         "Invalid version number! Version: 7"},
        {"looks archive as project", [&] { return std::unique_ptr<BaseIO>(new PraxColorFile(path("l.lks"))); }, 2,
         "Wrong Magic Number read."},
        {"looks archive", [&] { return std::unique_ptr<BaseIO>(new LooksFile(path("l.lks"))); }, 2,
         "Failed to upgrade Looks file"},
        {"lumidor looks kind", [&] { return std::unique_ptr<BaseIO>(new LumidorLooksFile(path("l.lks"))); }, 2,
         "Failed to upgrade file"},
        {"cache kind", [&] { return std::unique_ptr<BaseIO>(new CacheFile(path("l.lks"))); }, 2,
         "Failed to upgrade file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto archive = c.make();
        // Stamps the file in each pass, so the version left by an earlier row does not matter.
        patchVersion(QString::fromStdString(archive->path()), c.version);
        const QByteArray before = readAll(QString::fromStdString(archive->path()));
        std::string error;
        EXPECT_FALSE(archive->upgrade(error, ""));
        EXPECT_EQ(error, c.expected);
        // A refused upgrade must not have changed a single byte, the version included.
        EXPECT_EQ(readAll(QString::fromStdString(archive->path())), before);
    }
}

// Converting copies the database under a new header and, where the target kind asks for it, a new
// key or none.
TEST_F(ArchiveTest, ConvertCopiesEntriesIntoAnotherKind)
{
    const QByteArray content = patternBytes(4000);
    makeProject(path("p.pxi"), {{"Project.xml", "<project/>"}, {"Textures/1", content}});
    // Left closed, so the first conversion has to open it. It stays open afterwards, so the second
    // one starts from an open source.
    PraxColorFile source(path("p.pxi"));

    struct Case
    {
        const char *name;
        std::function<std::unique_ptr<BaseIO>()> make;
        const char *magic;
    };
    const std::vector<Case> cases = {
        {"to looks", [&] { return std::unique_ptr<BaseIO>(new LooksFile(path("l.lks"))); }, "QMLK"},
        {"to plain cache", [&] { return std::unique_ptr<BaseIO>(new CacheFile(path("c.cache"))); }, "CQMP"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto target = c.make();
        std::string error;
        ASSERT_TRUE(source.convert(error, *target)) << error;
        EXPECT_TRUE(source.isOpen());
        EXPECT_TRUE(target->isOpen());
        EXPECT_EQ(readAll(QString::fromStdString(target->path())).left(4), QByteArray(c.magic));
        // Closed and reopened, so the content checked below comes from the file and from a key
        // derived from its own header.
        target->close();
        ASSERT_TRUE(target->open(error, true)) << error;
        sqlite3_stmt *select = nullptr;
        // Queried with SQL, because the target is held as a BaseIO while the entry functions
        // belong to PraxColorIO.
        ASSERT_EQ(sqlite3_prepare_v2(target->databaseHandle(), "SELECT data FROM files WHERE path='Textures/1'", -1,
                                     &select, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
        // The blob belongs to the statement and is gone once it is finalized, so the comparison
        // has to come first.
        EXPECT_TRUE(QByteArray(static_cast<const char *>(sqlite3_column_blob(select, 0)),
                               sqlite3_column_bytes(select, 0)) == content);
        sqlite3_finalize(select);

        // A target that is already open is refused rather than overwritten.
        EXPECT_FALSE(source.convert(error, *target));
        EXPECT_EQ(error, "Cannot convert file when already open!");
    }
    const ScriptResult plain = runCheckScript({QStringLiteral("plain"), qpath("c.cache"), QStringLiteral("CQMP")});
    EXPECT_EQ(plain.exitCode, 0) << plain.output.toStdString();
    // A new cache starts without tables, so both of these came over with the copy.
    EXPECT_EQ(plain.output.trimmed(), QStringLiteral("tables 2"));
}

// Takes a project to a plain SQLite file and from there into an archive of another kind, with the
// refusals on the way.
TEST_F(ArchiveTest, DecryptAndEncryptRoundTrip)
{
    const QByteArray content = patternBytes(3000);
    makeProject(path("p.pxi"), {{"Project.xml", "<project/>"}, {"Textures/1", content}});
    PraxColorFile archive(path("p.pxi"));
    std::string error;
    EXPECT_FALSE(archive.decryptTo(error, path("plain.db")));
    EXPECT_EQ(error, "Tavrine file not open!");
    ASSERT_TRUE(archive.open(error, true)) << error;

    // An existing output file is refused and must keep its content.
    writeAll(qpath("taken.db"), "keep");
    EXPECT_FALSE(archive.decryptTo(error, path("taken.db")));
    EXPECT_EQ(error, "File already exists! " + path("taken.db"));
    EXPECT_EQ(readAll(qpath("taken.db")), QByteArray("keep"));

    ASSERT_TRUE(archive.decryptTo(error, path("plain.db"))) << error;
    EXPECT_TRUE(archive.isOpen());
    // The plain file starts with SQLite's own signature at byte 0, so the 64-byte header is not
    // carried along.
    EXPECT_TRUE(readAll(qpath("plain.db")).startsWith("SQLite format 3"));

    LooksFile rebuilt(path("rebuilt.lks"));
    // The plain file says nothing of the kind it came from; the mark written is that of the class
    // doing the encrypting.
    ASSERT_TRUE(rebuilt.encryptFrom(error, path("plain.db"))) << error;
    EXPECT_TRUE(rebuilt.isOpen());
    EXPECT_EQ(readAll(qpath("rebuilt.lks")).left(4), QByteArray("QMLK"));
    EXPECT_TRUE(entry(rebuilt, "Textures/1") == content);
    EXPECT_FALSE(rebuilt.encryptFrom(error, path("plain.db")));
    EXPECT_EQ(error, "Tavrine file already open!");
    rebuilt.close();
    ASSERT_TRUE(rebuilt.open(error, true)) << error;
    EXPECT_EQ(entry(rebuilt, "Project.xml"), QByteArray("<project/>"));

    LooksFile fromMissing(path("missing.lks"));
    EXPECT_FALSE(fromMissing.encryptFrom(error, path("none.db")));
    EXPECT_EQ(error, "Failed to open file " + path("none.db"));

    // Readable but not a database, so the failure comes after the input was opened. No output file
    // may be left behind.
    writeAll(qpath("garbage.db"), QByteArray(2048, 'g'));
    LooksFile fromGarbage(path("garbage.lks"));
    EXPECT_FALSE(fromGarbage.encryptFrom(error, path("garbage.db")));
    EXPECT_EQ(error, "Failed to encrypt to output file (Step 1)");
    EXPECT_FALSE(fromGarbage.isOpen());
    EXPECT_FALSE(QFileInfo::exists(qpath("garbage.lks")));
}

// Tests the layer beneath the archive classes directly: SQLite sees a file that starts at offset
// 0, while on disk everything sits 64 bytes further on.
TEST_F(ArchiveTest, FileLayerShiftsByTheHeader)
{
    // Must come before the open, which names no file layer and so gets the default one.
    installArchiveVfs();
    sqlite3 *db = nullptr;
    const std::string file = path("plain.db");
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA page_size=4096; CREATE TABLE t(x); PRAGMA mmap_size=1000000;", nullptr,
                           nullptr, nullptr), SQLITE_OK);
    sqlite3_file *handle = nullptr;
    // The handle belongs to the connection and is valid only until that is closed.
    ASSERT_EQ(sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &handle), SQLITE_OK);
    // Mapping functions come with version 3 of SQLite's method table. Reporting 2 keeps SQLite on
    // the read and write functions, where the shift is applied.
    ASSERT_EQ(handle->pMethods->iVersion, 2);

    const QByteArray bytes = readAll(QString::fromStdString(file));
    // No archive class wrote a header here, so its place holds zeros.
    EXPECT_EQ(bytes.left(64), QByteArray(64, '\0'));
    EXPECT_TRUE(bytes.mid(64).startsWith("SQLite format 3"));
    sqlite3_int64 size = 0;
    ASSERT_EQ(handle->pMethods->xFileSize(handle, &size), SQLITE_OK);
    // The size, like every offset, starts after the header.
    EXPECT_EQ(size, bytes.size() - 64);
    // One page for the schema and one for the table, 8192 bytes, while the file on disk has 8256.
    EXPECT_EQ(size, 2 * 4096);

    // Truncating to nothing keeps the header, so 64 bytes remain.
    EXPECT_EQ(handle->pMethods->xTruncate(handle, 0), SQLITE_OK);
    EXPECT_EQ(QFileInfo(QString::fromStdString(file)).size(), 64);
    ASSERT_EQ(handle->pMethods->xFileSize(handle, &size), SQLITE_OK);
    EXPECT_EQ(size, 0);
    // Now the file is shorter than the header. The reported size must stop at 0 instead of
    // becoming 10 - 64 = -54.
    QFile::resize(QString::fromStdString(file), 10);
    ASSERT_EQ(handle->pMethods->xFileSize(handle, &size), SQLITE_OK);
    EXPECT_EQ(size, 0);
    char buffer[16];
    // Filled with another value first, so the zeros found later must have been written by the
    // read. SQLite requires the missing part of a short read to be zeroed.
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    EXPECT_EQ(handle->pMethods->xRead(handle, buffer, sizeof(buffer), 0), SQLITE_IOERR_SHORT_READ);
    EXPECT_EQ(QByteArray(buffer, sizeof(buffer)), QByteArray(sizeof(buffer), '\0'));
    sqlite3_close_v2(db);
}

// An archive written where freed pages were kept as they were (by another
// build of the library, or a tool) holds pages of zeros among its free
// pages, and a whole-database copy reads every page, free ones too: to it
// they are no damage, and the copy holds every entry.
TEST_F(ArchiveTest, ConversionsCopyAFileWithPagesOfZerosAmongItsFreePages)
{
    const QByteArray content = patternBytes(5000);
    makeProject(path("p.pxi"), {{"Project.xml", "<project/>"}, {"Textures/1", content}});
    {
        PraxColorFile archive(path("p.pxi"));
        std::string error;
        ASSERT_TRUE(archive.open(error, false)) << error;
        // With secure_delete off, freed pages are not cleared through the normal write path.
        // Inserting and deleting within one transaction frees about 196 pages whose content need
        // not reach the disk, which leaves stretches of raw zeros in the file.
        const char *sql = "PRAGMA secure_delete = OFF; BEGIN;"
                          "INSERT INTO files(path, data) VALUES('big', randomblob(200000));"
                          "DELETE FROM files WHERE path = 'big'; COMMIT;";
        ASSERT_EQ(sqlite3_exec(archive.databaseHandle(), sql, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(archive.databaseHandle());
        archive.close();
    }
    const QByteArray bytes = readAll(qpath("p.pxi"));
    int zeroPages = 0;
    // Pages start after the header and are 1024 bytes long, so the offsets are 64, 1088, 2112 and
    // so on. These are the encrypted bytes: a page that went through encryption would not read as
    // zeros.
    for (int page = 64; page + 1024 <= bytes.size(); page += 1024)
        zeroPages += bytes.mid(page, 1024) == QByteArray(1024, '\0') ? 1 : 0;
    // Without such a page the copies below would pass without testing anything.
    ASSERT_GT(zeroPages, 0) << "no free page of zeros to copy";

    const struct
    {
        const char *name;
        // Whether the copy starts from an open source, or opens it itself.
        bool opened;
        // Makes the copy and lets its target go out of scope, so reopen() starts from a closed
        // file.
        std::function<bool(PraxColorFile &, std::string &)> copy;
        std::function<std::unique_ptr<BaseIO>()> reopen;
    } cases[] = {
        {"decrypted to a plain file, then encrypted again", true,
         [&](PraxColorFile &source, std::string &error) {
             // Leftovers are removed first, since an existing output file is refused. Removing a
             // file that is not there does no harm.
             QFile::remove(qpath("plain.db"));
             QFile::remove(qpath("again.lks"));
             if (!source.decryptTo(error, path("plain.db")))
                 return false;
             LooksFile again(path("again.lks"));
             return again.encryptFrom(error, path("plain.db"));
         },
         [&] { return std::unique_ptr<BaseIO>(new LooksFile(path("again.lks"))); }},
        {"converted into another kind", false,
         [&](PraxColorFile &source, std::string &error) {
             QFile::remove(qpath("l.lks"));
             LooksFile target(path("l.lks"));
             return source.convert(error, target);
         },
         [&] { return std::unique_ptr<BaseIO>(new LooksFile(path("l.lks"))); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PraxColorFile source(path("p.pxi"));
        std::string error;
        if (c.opened) {
            ASSERT_TRUE(source.open(error, true)) << error;
        }
        ASSERT_TRUE(c.copy(source, error)) << error;
        auto copy = c.reopen();
        ASSERT_TRUE(copy->open(error, true)) << error;
        // The factory returns a BaseIO, while entry() needs the PraxColorIO interface. A class
        // without it would give null here.
        auto *entries = dynamic_cast<PraxColorIO *>(copy.get());
        ASSERT_TRUE(entries);
        EXPECT_TRUE(entry(*entries, "Textures/1") == content);
        EXPECT_EQ(entry(*entries, "Project.xml"), QByteArray("<project/>"));
        // The source must still be readable after the copy, whichever state the copy left it in.
        if (!source.isOpen()) {
            ASSERT_TRUE(source.open(error, true)) << error;
        }
        // Starts empty: readWholeFile() sizes the array itself, unlike readFile(), which fills a
        // buffer of given size.
        QByteArray read;
        ASSERT_TRUE(source.readWholeFile(error, "Textures/1", read)) << error;
        EXPECT_TRUE(read == content);
    }
}
