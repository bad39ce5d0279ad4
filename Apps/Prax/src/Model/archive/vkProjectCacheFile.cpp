/*
 * Stores one row per texture id, with its dimensions, format and optional bytes, in an SQLite
 * database in the cache folder, named from a hash of the project path. A caller uses open() for an
 * existing database or create() for a fresh one; until one of them succeeds, the row calls return
 * false. A row call prepares a statement, binds its values, steps it through stepStatement(),
 * which waits out a busy database, and finalizes it. The row calls of all instances share one
 * lock, so an insert for one project also holds up reads for another.
 */
#include "Model/archive/vkProjectCacheFile.h"

#include "Model/archive/vkCacheFile.h"

#include <vkHash.h>

#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QReadWriteLock>
#include <QStandardPaths>

#include <string>

namespace Prax {

namespace {

// One lock for every instance: reads together, inserts alone.
QReadWriteLock s_rowLock;

// open() refuses a file that stores another number. A change to the columns of TextureCache needs
// a new one, because readTexture() takes its values by position.
const int kSchemaVersion = 1;
// Another connection may hold the database for a moment; wait a little,
// but never forever.
const int kMaxBusyRetries = 50;
// With 50 retries the sleeps add up to about 50 * 20 = 1000 ms before a statement gives up.
const int kBusyWaitMs = 20;

// Returns the last result, still SQLITE_BUSY once the retries run out. Callers that test for
// SQLITE_ROW or SQLITE_DONE therefore treat a lasting lock as failure. The sleep blocks the
// calling thread, and a row call keeps s_rowLock during it.
int stepStatement(sqlite3_stmt *statement)
{
    int result = sqlite3_step(statement);
    for (int attempt = 0; result == SQLITE_BUSY && attempt < kMaxBusyRetries; ++attempt) {
        sqlite3_sleep(kBusyWaitMs);
        result = sqlite3_step(statement);
    }
    return result;
}

// On failure the statement is null and needs no finalizing; on success the caller must finalize
// it. A null db counts as failure.
bool prepare(sqlite3 *db, const char *sql, sqlite3_stmt **statement)
{
    *statement = nullptr;
    return db && sqlite3_prepare_v2(db, sql, -1, statement, nullptr) == SQLITE_OK;
}

// Runs one statement whose answer does not matter beyond its preparation.
bool execute(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    if (!prepare(db, sql, &statement))
        return false;
    stepStatement(statement);
    sqlite3_finalize(statement);
    return true;
}

} // namespace

// The path is worked out here from the application's domain and name, so both must be set before
// an instance is built.
ProjectCacheFile::ProjectCacheFile(const QString &projectPath, QObject *parent)
    : QObject(parent)
    , m_file(new CacheFile((cacheFolder() + QLatin1Char('/') + databaseFileName(projectPath)).toStdString()))
{
}

ProjectCacheFile::~ProjectCacheFile()
{
    delete m_file;
}

QString ProjectCacheFile::cacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1Char('/')
        + QCoreApplication::organizationDomain() + QLatin1Char('.') + QCoreApplication::applicationName();
}

// The same project path gives the same name, which is how a later run finds its cache again. A
// hash value of 255 would give "ff.cache".
QString ProjectCacheFile::databaseFileName(const QString &projectPath)
{
    const Vostrek::Base::Hash hash(projectPath.toStdString());
    return QString::number(hash.value(), 16) + QStringLiteral(".cache");
}

QString ProjectCacheFile::path() const
{
    return QString::fromStdString(m_file->path());
}

bool ProjectCacheFile::isOpen() const
{
    return m_file->isOpen();
}

bool ProjectCacheFile::open()
{
    std::string error;
    if (!m_file->open(error, false))
        return false;
    sqlite3_stmt *statement = nullptr;
    if (!prepare(m_file->databaseHandle(), "SELECT value FROM Schema WHERE key = 'version';", &statement)) {
        m_file->close();
        return false;
    }
    // The value column is TEXT, so the number 1 is stored as '1' and converted back to 1 here. The
    // column may be read only after SQLITE_ROW, hence the order of the two tests.
    const bool valid = stepStatement(statement) == SQLITE_ROW && sqlite3_column_int(statement, 0) == kSchemaVersion;
    // Finalized before any close, since a live statement keeps SQLite from fully closing its
    // connection.
    sqlite3_finalize(statement);
    if (!valid)
        m_file->close();
    return valid;
}

bool ProjectCacheFile::create()
{
    if (m_file->isOpen())
        return false;
    // An old file would bring its tables along, and CREATE TABLE fails on a name that exists.
    QFile::remove(path());
    std::string error;
    if (!m_file->create(error))
        return false;
    sqlite3 *db = m_file->databaseHandle();
    if (!execute(db, "CREATE TABLE TextureCache (id INTEGER NOT NULL,width INTEGER,height INTEGER,minX INTEGER,"
                     "maxX INTEGER,minY INTEGER,maxY INTEGER,format INTEGER,bitsPerPixel INTEGER,rowBytes INTEGER,"
                     "data BLOB,PRIMARY KEY(id));")
        || !execute(db, "CREATE TABLE Schema (key TEXT,value TEXT);")) {
        m_file->close();
        return false;
    }
    // The version goes in last, so a database abandoned before this point has no version row and
    // open() rejects it.
    sqlite3_stmt *statement = nullptr;
    if (!prepare(db, "INSERT OR REPLACE INTO Schema(key, value) VALUES('version', ?);", &statement)) {
        m_file->close();
        return false;
    }
    if (sqlite3_bind_int(statement, 1, kSchemaVersion) != SQLITE_OK) {
        sqlite3_finalize(statement);
        m_file->close();
        return false;
    }
    const bool done = stepStatement(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    if (!done) {
        m_file->close();
        return false;
    }
    return true;
}

// False covers a closed database and a failed query as well as an absent id.
bool ProjectCacheFile::containsTexture(qint64 id)
{
    if (!m_file->isOpen())
        return false;
    QReadLocker locker(&s_rowLock);
    sqlite3_stmt *statement = nullptr;
    if (!prepare(m_file->databaseHandle(), "SELECT id FROM TextureCache WHERE id = ? LIMIT 1;", &statement))
        return false;
    bool found = false;
    if (sqlite3_bind_int64(statement, 1, id) == SQLITE_OK)
        found = stepStatement(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    return found;
}

// When this returns false, no output argument has been touched. When noData comes back true, data
// keeps whatever the caller had in it.
bool ProjectCacheFile::readTexture(qint64 id, qint32 &width, qint32 &height, qint32 &minX, qint32 &maxX,
                                   qint32 &minY, qint32 &maxY, qint32 &format, qint32 &bitsPerPixel,
                                   qint64 &rowBytes, bool &noData, QByteArray &data)
{
    if (!m_file->isOpen())
        return false;
    QReadLocker locker(&s_rowLock);
    sqlite3_stmt *statement = nullptr;
    if (!prepare(m_file->databaseHandle(), "SELECT * FROM TextureCache WHERE id = ?;", &statement))
        return false;
    if (sqlite3_bind_int64(statement, 1, id) != SQLITE_OK || stepStatement(statement) != SQLITE_ROW) {
        sqlite3_finalize(statement);
        return false;
    }
    // Positions follow the column order in create(): 0 is id, 1 is width and 10 is data.
    width = sqlite3_column_int(statement, 1);
    height = sqlite3_column_int(statement, 2);
    minX = sqlite3_column_int(statement, 3);
    maxX = sqlite3_column_int(statement, 4);
    minY = sqlite3_column_int(statement, 5);
    maxY = sqlite3_column_int(statement, 6);
    format = sqlite3_column_int(statement, 7);
    bitsPerPixel = sqlite3_column_int(statement, 8);
    rowBytes = sqlite3_column_int64(statement, 9);
    // The blob pointer first: asking for the size afterwards keeps both
    // about the same conversion of the value.
    const void *blob = sqlite3_column_blob(statement, 10);
    const int size = sqlite3_column_bytes(statement, 10);
    noData = size <= 0 || !blob;
    // The bytes are copied because SQLite's pointer dies with the statement, which is finalized
    // next.
    if (!noData)
        data = QByteArray(static_cast<const char *>(blob), size);
    sqlite3_finalize(statement);
    return true;
}

// An id that is already stored has its whole row replaced, including the old bytes when noData is
// set.
bool ProjectCacheFile::insertTexture(qint64 id, qint32 width, qint32 height, qint32 minX, qint32 maxX, qint32 minY,
                                     qint32 maxY, qint32 format, qint32 bitsPerPixel, qint64 rowBytes, bool noData,
                                     const QByteArray &data)
{
    if (!m_file->isOpen())
        return false;
    QWriteLocker locker(&s_rowLock);
    sqlite3_stmt *statement = nullptr;
    if (!prepare(m_file->databaseHandle(),
                 "INSERT OR REPLACE INTO TextureCache(id, width, height, minX, maxX, minY, maxY, format, "
                 "bitsPerPixel, rowBytes, data) VALUES( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ? );",
                 &statement))
        return false;
    // Parameters count from 1 while result columns count from 0, so data is parameter 11 here and
    // column 10 in readTexture(). With noData set, parameter 11 stays unbound and is stored as
    // NULL, which readTexture() reports as noData again; an empty array reads back the same way.
    bool bound = sqlite3_bind_int64(statement, 1, id) == SQLITE_OK
        && sqlite3_bind_int64(statement, 2, width) == SQLITE_OK && sqlite3_bind_int64(statement, 3, height) == SQLITE_OK
        && sqlite3_bind_int64(statement, 4, minX) == SQLITE_OK && sqlite3_bind_int64(statement, 5, maxX) == SQLITE_OK
        && sqlite3_bind_int64(statement, 6, minY) == SQLITE_OK && sqlite3_bind_int64(statement, 7, maxY) == SQLITE_OK
        && sqlite3_bind_int(statement, 8, format) == SQLITE_OK
        && sqlite3_bind_int(statement, 9, bitsPerPixel) == SQLITE_OK
        && sqlite3_bind_int64(statement, 10, rowBytes) == SQLITE_OK;
    // data outlives the statement, so SQLite need not copy it.
    if (bound && !noData)
        bound = sqlite3_bind_blob(statement, 11, data.constData(), data.size(), SQLITE_STATIC) == SQLITE_OK;
    if (!bound) {
        sqlite3_finalize(statement);
        return false;
    }
    const bool done = stepStatement(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    return done;
}

} // namespace Prax
