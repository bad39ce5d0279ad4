/*
 * Tests an on-disk texture cache kept per project: where its file lies, when it may be created or
 * reopened, and what its rows give back. Every test starts from an empty cache folder and drives
 * the cache through its public calls: open() for an existing file, create() for a new one, then
 * row calls. The file's structure is checked from outside by a Python script that reads the bytes
 * as a plain SQLite database, so an error shared by the cache's writing and reading code still
 * shows.
 */
#include "Model/archive/vkCacheFile.h"
#include "Model/archive/vkProjectCacheFile.h"

#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Reads the database with Python's own sqlite3 after cutting off the
// archive header, and prints what it found.
const char kCheckScript[] = R"(
import sqlite3, sys, tempfile, os
data = open(sys.argv[1], 'rb').read()
assert data[:4] in (b'CQMP', b'PMQC'), data[:4]
fd, plain = tempfile.mkstemp()
os.write(fd, data[64:]); os.close(fd)
db = sqlite3.connect(plain)
tables = sorted(r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type='table'"))
print('tables', ','.join(tables))
print('schema', db.execute('SELECT key, value, typeof(value) FROM Schema').fetchall())
print('rows', db.execute('SELECT COUNT(*) FROM TextureCache').fetchone()[0])
cols = [r[1] for r in db.execute('PRAGMA table_info(TextureCache)')]
print('columns', ','.join(cols))
)";

// The report is whatever the script printed within 30 seconds. Its error output is merged in, so a
// failed assertion or a traceback appears in the text that a failing test shows. If Python doesn't
// start, the result is empty and each contains() check fails.
QString runCheck(const QString &path)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(VK_PYTHON3), {QStringLiteral("-c"), QString::fromLatin1(kCheckScript), path});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAll());
}

class ProjectCacheFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder outlives a test and a run. Without this, a file left by an earlier run would
        // break checks such as the one that no file exists before create().
        QDir(ProjectCacheFile::cacheFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(ProjectCacheFile::cacheFolder()));
    }
    using ProjectCacheFile = Prax::ProjectCacheFile;
};

TEST_F(ProjectCacheFileTest, PathFromHashOfProjectPath)
{
    // The literal pins the naming scheme: if the name were derived in another way, cache files
    // already on disk would no longer be found.
    EXPECT_EQ(ProjectCacheFile::databaseFileName(QStringLiteral("abc")), QStringLiteral("613025f862.cache"));
    const QString expectedFolder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/tavrine.com.TavrineLumidorTests");
    EXPECT_EQ(ProjectCacheFile::cacheFolder(), expectedFolder);
    EXPECT_EQ(ProjectCacheFile(QStringLiteral("abc")).path(), expectedFolder + QStringLiteral("/613025f862.cache"));
    // Separate objects for one path must agree, since a later session finds its cache by the
    // project path alone.
    EXPECT_EQ(ProjectCacheFile(QStringLiteral("/p/x.pxi")).path(), ProjectCacheFile(QStringLiteral("/p/x.pxi")).path());
    EXPECT_NE(ProjectCacheFile(QStringLiteral("/p/x.pxi")).path(), ProjectCacheFile(QStringLiteral("/p/y.pxi")).path());
}

TEST_F(ProjectCacheFileTest, CreateMakesSchemaVersionOneSeenFromPython)
{
    ProjectCacheFile cache(QStringLiteral("/projects/shoe.pxi"));
    EXPECT_FALSE(QFile::exists(cache.path()));
    // A failed open() must leave the object closed and still usable for create().
    EXPECT_FALSE(cache.open());
    EXPECT_FALSE(cache.isOpen());
    ASSERT_TRUE(cache.create());
    EXPECT_TRUE(cache.isOpen());
    const QString report = runCheck(cache.path());
    // The script sorts the names and the line end is part of the match, so one table more fails
    // it, for example the sqlite_sequence table that AUTOINCREMENT brings.
    EXPECT_TRUE(report.contains(QStringLiteral("tables Schema,TextureCache\n"))) << report.toStdString();
    // The version is the text '1'; a number 1 would print as (…, 1, 'integer') and fail.
    EXPECT_TRUE(report.contains(QStringLiteral("schema [('version', '1', 'text')]\n"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("rows 0\n"))) << report.toStdString();
    EXPECT_TRUE(report.contains(
        QStringLiteral("columns id,width,height,minX,maxX,minY,maxY,format,bitsPerPixel,rowBytes,data\n")))
        << report.toStdString();

    // While open nothing replaces the file.
    const QByteArray before = [&] {
        QFile f(cache.path());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // The refusal alone is not enough: the bytes are compared as well, because a create() that
    // returned false after truncating the file would lose the cache in use.
    EXPECT_FALSE(cache.create());
    QFile after(cache.path());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

TEST_F(ProjectCacheFileTest, ReopensOnlySchemaVersionOne)
{
    const QString project = QStringLiteral("/projects/bike.pxi");
    {
        ProjectCacheFile cache(project);
        ASSERT_TRUE(cache.create());
        // One pixel of 32 bits makes a row of 4 bytes, which is the length of "abcd".
        ASSERT_TRUE(cache.insertTexture(3, 1, 1, 0, 0, 0, 0, 0, 32, 4, false, QByteArray("abcd")));
    }
    {
        // The first object is gone by now, so texture 3 can only come from the file.
        ProjectCacheFile cache(project);
        ASSERT_TRUE(cache.open());
        EXPECT_TRUE(cache.containsTexture(3));
    }

    // Each statement spoils the version in a different way: another value, an empty table, no
    // table. open() must refuse all three alike.
    const struct Case {
        const char *name;
        const char *sql;
    } cases[] = {
        {"version 2", "UPDATE Schema SET value = '2';"},
        {"no version row", "DELETE FROM Schema;"},
        {"no Schema table", "DROP TABLE Schema;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = ProjectCacheFile(project).path();
        // Each case starts from a new file, as the one before leaves its own behind.
        QFile::remove(path);
        {
            ProjectCacheFile cache(project);
            ASSERT_TRUE(cache.create());
        }
        {
            // The lower-level archive class gives the raw database handle needed to spoil the
            // schema. Its block ends before the cache opens the file, so no second connection is
            // in the way.
            Prax::CacheFile raw(path.toStdString());
            std::string error;
            ASSERT_TRUE(raw.open(error, false)) << error;
            ASSERT_EQ(sqlite3_exec(raw.databaseHandle(), c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
        }
        ProjectCacheFile cache(project);
        EXPECT_FALSE(cache.open());
        EXPECT_FALSE(cache.isOpen());
        // The same object that refused the file replaces it. This works only if the failed open()
        // left it closed, because create() refuses while open.
        ASSERT_TRUE(cache.create());
        EXPECT_TRUE(runCheck(path).contains(QStringLiteral("schema [('version', '1', 'text')]")));
    }

    // Not an archive at all.
    const QString path = ProjectCacheFile(project).path();
    QFile::remove(path);
    {
        QFile junk(path);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        // 200 bytes reach past the 64-byte header, so the file is refused for its content and not
        // for being too short.
        junk.write(QByteArray(200, 'x'));
    }
    ProjectCacheFile cache(project);
    EXPECT_FALSE(cache.open());
    EXPECT_TRUE(cache.create());
    EXPECT_TRUE(runCheck(path).contains(QStringLiteral("rows 0")));
}

TEST_F(ProjectCacheFileTest, MissingFolderIsNotCreated)
{
    // Undoes the folder made by SetUp(); create() must fail without making it again.
    QDir(ProjectCacheFile::cacheFolder()).removeRecursively();
    ProjectCacheFile cache(QStringLiteral("/projects/lamp.pxi"));
    EXPECT_FALSE(cache.create());
    EXPECT_FALSE(cache.isOpen());
    EXPECT_FALSE(QDir(ProjectCacheFile::cacheFolder()).exists());
}

TEST_F(ProjectCacheFileTest, RowOperations)
{
    ProjectCacheFile cache(QStringLiteral("/projects/chair.pxi"));
    // The start values differ from everything the successful reads expect, so a field that a read
    // leaves unset is noticed.
    qint32 w = -1, h = -1, minX = -1, maxX = -1, minY = -1, maxY = -1, format = -1, bpp = -1;
    qint64 rowBytes = -1;
    bool noData = false;
    QByteArray data("keep");

    // Closed: nothing happens and no file appears.
    EXPECT_FALSE(cache.insertTexture(1, 2, 2, 0, 1, 0, 1, 5, 32, 8, false, QByteArray(16, 'a')));
    EXPECT_FALSE(cache.containsTexture(1));
    EXPECT_FALSE(cache.readTexture(1, w, h, minX, maxX, minY, maxY, format, bpp, rowBytes, noData, data));
    EXPECT_FALSE(QFile::exists(cache.path()));

    // With a database but no row, the look-ups answer as they did while closed.
    ASSERT_TRUE(cache.create());
    EXPECT_FALSE(cache.containsTexture(1));
    EXPECT_FALSE(cache.readTexture(1, w, h, minX, maxX, minY, maxY, format, bpp, rowBytes, noData, data));

    // Both values need more than 32 bits. Cut to 32, the row size 5000000000 would come back as
    // 705032704.
    const qint64 bigId = Q_INT64_C(0x7edcba9876543210);
    const qint64 bigRow = Q_INT64_C(5000000000);
    ASSERT_TRUE(cache.insertTexture(bigId, 7, 9, -1, 6, 2, 8, 0x8058, 32, bigRow, false, QByteArray("first")));
    // The same id again replaces the whole row. Every value differs from the first insert, so a
    // column kept from the old row would show below.
    ASSERT_TRUE(cache.insertTexture(bigId, 3, 4, 0, 2, 1, 3, 0x1903, 8, 3, false, QByteArray("second")));
    EXPECT_TRUE(cache.containsTexture(bigId));
    ASSERT_TRUE(cache.readTexture(bigId, w, h, minX, maxX, minY, maxY, format, bpp, rowBytes, noData, data));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(minX, 0);
    EXPECT_EQ(maxX, 2);
    EXPECT_EQ(minY, 1);
    EXPECT_EQ(maxY, 3);
    EXPECT_EQ(format, 0x1903);
    EXPECT_EQ(bpp, 8);
    EXPECT_EQ(rowBytes, 3);
    EXPECT_FALSE(noData);
    EXPECT_EQ(data, QByteArray("second"));

    // Empty bytes count as no data even though the flag passed is false. The read still succeeds
    // and fills the numbers, but leaves the caller's buffer alone.
    ASSERT_TRUE(cache.insertTexture(2, 1, 1, -5, 0, 0, 0, 1, 1, bigRow, false, QByteArray()));
    data = "untouched";
    ASSERT_TRUE(cache.readTexture(2, w, h, minX, maxX, minY, maxY, format, bpp, rowBytes, noData, data));
    EXPECT_TRUE(noData);
    EXPECT_EQ(minX, -5);
    EXPECT_EQ(rowBytes, bigRow);
    EXPECT_EQ(data, QByteArray("untouched"));

    // The flag wins over the bytes: they are not handed back, and the buffer still holds the
    // marker set before the previous read.
    ASSERT_TRUE(cache.insertTexture(4, 1, 1, 0, 0, 0, 0, 1, 1, 1, true, QByteArray("ignored")));
    ASSERT_TRUE(cache.readTexture(4, w, h, minX, maxX, minY, maxY, format, bpp, rowBytes, noData, data));
    EXPECT_TRUE(noData);
    EXPECT_EQ(data, QByteArray("untouched"));

    // Three rows: the big id once despite two inserts, then 2 and 4. The cache is still open here,
    // so the inserts must already be in the file itself.
    EXPECT_TRUE(runCheck(cache.path()).contains(QStringLiteral("rows 3\n")));
}

} // namespace
