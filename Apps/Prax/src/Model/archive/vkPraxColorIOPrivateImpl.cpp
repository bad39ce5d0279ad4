#include "Model/archive/vkPraxColorIOPrivateImpl.h"

#include <vkOSUtils.h>

#include <sqlcipher/sqlite3.h>

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <climits>
#include <limits>

namespace Prax {

namespace {

constexpr int kExtractChunkSize = 10 * 1024 * 1024;

// Owns a prepared statement for the length of one operation.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql)
    {
        if (db)
            m_prepared = sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) == SQLITE_OK && m_statement;
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool isPrepared() const { return m_prepared; }
    sqlite3_stmt *get() const { return m_statement; }

    // SQLite copies the values: the caller's temporaries may go at once.
    bool bindText(int index, const std::string &text)
    {
        return sqlite3_bind_text(m_statement, index, text.c_str(), int(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    }
    // An empty entry is stored as an empty blob, not NULL, so its size and
    // reads work like any other entry's.
    bool bindBytes(int index, const char *data, int size)
    {
        if (size == 0)
            return sqlite3_bind_zeroblob(m_statement, index, 0) == SQLITE_OK;
        return sqlite3_bind_blob(m_statement, index, data, size, SQLITE_TRANSIENT) == SQLITE_OK;
    }
    int step() { return BaseIOPrivateImpl::stepRetrying(m_statement); }

private:
    sqlite3_stmt *m_statement = nullptr;
    bool m_prepared = false;
};

class Blob
{
public:
    Blob(sqlite3 *db, sqlite3_int64 rowId)
    {
        if (sqlite3_blob_open(db, "main", "files", "data", rowId, 0, &m_blob) != SQLITE_OK) {
            sqlite3_blob_close(m_blob);
            m_blob = nullptr;
        }
    }
    ~Blob() { sqlite3_blob_close(m_blob); }
    Blob(const Blob &) = delete;
    Blob &operator=(const Blob &) = delete;

    bool isOpen() const { return m_blob != nullptr; }
    int size() const { return sqlite3_blob_bytes(m_blob); }
    // A page that fails the cipher's check reads as zeros, and the database
    // says so only at the next page the same read asks for, so a read that
    // ends on that page succeeds. Asking once more for the last byte read
    // fetches the page that holds it again: a page before it would have
    // failed the read itself, and a read within the entry's first page
    // fetches none (a page that fails its check there fails the open).
    bool read(char *buffer, int count, int offset)
    {
        m_failedCheck = false;
        if (sqlite3_blob_read(m_blob, buffer, count, offset) != SQLITE_OK)
            return false;
        if (count <= 0)
            return true;
        char last = 0;
        const int again = sqlite3_blob_read(m_blob, &last, 1, offset + count - 1);
        // What failed is the page's check unless the database names another
        // cause (an I/O error on a page let go of meanwhile).
        m_failedCheck = again == SQLITE_ERROR;
        return again == SQLITE_OK;
    }
    // Whether the last read() failed because a page it read failed the
    // cipher's check: the database's words for that are no more than "SQL
    // logic error".
    bool failedCheck() const { return m_failedCheck; }

private:
    sqlite3_blob *m_blob = nullptr;
    bool m_failedCheck = false;
};

std::string convertedPath(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// An entry name comes from the archive and may have been written by anyone:
// it must name a file strictly inside the destination folder.
bool isSafeEntryPath(const std::string &path)
{
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos
        || path.find('\0') != std::string::npos)
        return false;
    const QStringList parts = QString::fromStdString(path).split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

} // namespace

bool PraxColorIOPrivateImpl::create(std::string &error)
{
    if (!BaseIOPrivateImpl::create(error))
        return false;
    if (execRetrying(databaseHandle(),
                     "CREATE TABLE files (id INTEGER PRIMARY KEY AUTOINCREMENT,path VARCHAR(256),data BLOB)")
        != SQLITE_OK) {
        error = "Failed to create files table";
        close();
        QFile::remove(QString::fromStdString(path()));
        return false;
    }
    return true;
}

bool PraxColorIOPrivateImpl::fileExists(const std::string &archivePath) const
{
    if (archivePath.empty())
        return false;
    Statement select(databaseHandle(), "SELECT rowid FROM files WHERE path = ?");
    if (!select.isPrepared() || !select.bindText(1, archivePath))
        return false;
    return select.step() == SQLITE_ROW;
}

bool PraxColorIOPrivateImpl::addFile(std::string &error, const std::string &archivePath, const char *data, int size)
{
    if (fileExists(archivePath)) {
        error = "Archive path already exists in Tavrine file! " + archivePath;
        return false;
    }
    const std::string converted = convertedPath(archivePath);
    Statement insert(databaseHandle(), "INSERT INTO files(path, data) VALUES( ?, ? )");
    if (!insert.isPrepared()) {
        error = "Failed to add file (Step 1). Archive path: " + converted;
        return false;
    }
    if (!insert.bindText(1, converted)) {
        error = "Failed to add file (Step 2). Archive path: " + converted;
        return false;
    }
    if (size < 0 || (size > 0 && !data) || !insert.bindBytes(2, data, size)) {
        error = "Failed to add file (Step 3). Archive path: " + converted;
        return false;
    }
    if (insert.step() != SQLITE_DONE) {
        error = "Failed to add file (Step 4). Archive path: " + converted;
        return false;
    }
    return true;
}

bool PraxColorIOPrivateImpl::addFileFromDisk(std::string &error, const std::string &diskPath,
                                             const std::string &archivePath)
{
    if (fileExists(archivePath)) {
        error = "archive path already exists in Tavrine file! " + archivePath;
        return false;
    }
    QFile file(QString::fromStdString(diskPath));
    if (!file.open(QIODevice::ReadOnly) || file.size() > INT_MAX) {
        error = "Failed to open file " + diskPath;
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size()) {
        error = "Failed to open file " + diskPath;
        return false;
    }
    file.close();
    return addFile(error, archivePath, bytes.constData(), bytes.size());
}

bool PraxColorIOPrivateImpl::updateFile(std::string &error, const std::string &archivePath, const char *data,
                                        int size)
{
    if (!fileExists(archivePath)) {
        error = "Archive path does not exist! " + archivePath;
        return false;
    }
    Statement update(databaseHandle(), "UPDATE files SET data=? WHERE path = ?");
    if (!update.isPrepared()) {
        error = "Failed to update file (Step 1). Archive path: " + archivePath;
        return false;
    }
    if (size < 0 || (size > 0 && !data) || !update.bindBytes(1, data, size)) {
        error = "Failed to update file (Step 2). Archive path: " + archivePath;
        return false;
    }
    if (!update.bindText(2, archivePath)) {
        error = "Failed to update file (Step 3). Archive path: " + archivePath;
        return false;
    }
    if (update.step() != SQLITE_DONE) {
        error = "Failed to update file (Step 4). Archive path: " + archivePath;
        return false;
    }
    return true;
}

bool PraxColorIOPrivateImpl::removeFile(std::string &error, const std::string &archivePath)
{
    if (!fileExists(archivePath)) {
        error = "Archive path does not exist! " + archivePath;
        return false;
    }
    const std::string converted = convertedPath(archivePath);
    Statement remove(databaseHandle(), "DELETE FROM files WHERE path = ?");
    if (!remove.isPrepared()) {
        error = "Failed to remove file (Step 1). Archive path: " + converted;
        return false;
    }
    if (!remove.bindText(1, converted)) {
        error = "Failed to remove file (Step 2). Archive path: " + converted;
        return false;
    }
    if (remove.step() != SQLITE_DONE) {
        error = "Failed to remove file (Step 3). Archive path: " + converted;
        return false;
    }
    return true;
}

int PraxColorIOPrivateImpl::fileSize(const std::string &archivePath) const
{
    if (archivePath.empty())
        return 0;
    Statement select(databaseHandle(), "SELECT rowid FROM files WHERE path = ?");
    if (!select.isPrepared() || !select.bindText(1, archivePath) || select.step() != SQLITE_ROW)
        return 0;
    Blob blob(databaseHandle(), sqlite3_column_int64(select.get(), 0));
    return blob.isOpen() ? blob.size() : 0;
}

void PraxColorIOPrivateImpl::noteReadFailure() const
{
    sqlite3 *db = databaseHandle();
    m_readFailureCode = db ? sqlite3_extended_errcode(db) : 0;
    m_readFailureSystemError = db ? sqlite3_system_errno(db) : 0;
}

// A page that failed the cipher's check is a damaged page, whatever the
// database's words for it.
void PraxColorIOPrivateImpl::noteFailedCheck() const
{
    m_readFailureCode = SQLITE_CORRUPT;
    m_readFailureSystemError = 0;
}

int PraxColorIOPrivateImpl::lastReadFailure(int *systemError) const
{
    if (systemError)
        *systemError = m_readFailureSystemError;
    return m_readFailureCode;
}

quint64 PraxColorIOPrivateImpl::readFile(std::string &error, const std::string &archivePath, char *buffer,
                                         quint64 capacity) const
{
    m_readFailureCode = 0;
    m_readFailureSystemError = 0;
    if (!fileExists(archivePath)) {
        noteReadFailure();
        error = "Tavrine file not open or archive path does not exist!";
        return 0;
    }
    Statement select(databaseHandle(), "SELECT rowid FROM files WHERE path = ?");
    if (!select.isPrepared()) {
        error = "Error finding file";
        return 0;
    }
    if (!select.bindText(1, archivePath)) {
        error = "Error finding file (Step 1): " + archivePath;
        return 0;
    }
    if (select.step() != SQLITE_ROW)
        return 0;
    Blob blob(databaseHandle(), sqlite3_column_int64(select.get(), 0));
    if (!blob.isOpen()) {
        noteReadFailure();
        error = "Error finding file (Step 2): " + archivePath;
        return 0;
    }
    const int count = int(std::min<quint64>(quint64(blob.size()), capacity));
    if (count == 0)
        return 0;
    if (!buffer || !blob.read(buffer, count, 0)) {
        if (blob.failedCheck())
            noteFailedCheck();
        else
            noteReadFailure();
        error = "Error reading file: " + archivePath;
        return 0;
    }
    return quint64(count);
}

bool PraxColorIOPrivateImpl::readWholeFile(std::string &error, const std::string &archivePath, QByteArray &bytes) const
{
    bytes.clear();
    m_readFailureCode = 0;
    m_readFailureSystemError = 0;
    if (archivePath.empty())
        return false;
    sqlite3 *db = databaseHandle();
    Statement select(db, "SELECT rowid FROM files WHERE path = ?");
    const int found = select.isPrepared() && select.bindText(1, archivePath) ? select.step() : SQLITE_ERROR;
    if (found == SQLITE_DONE)
        return false;
    if (found != SQLITE_ROW) {
        noteReadFailure();
        error = "Error finding file " + archivePath + ": " + (db ? sqlite3_errmsg(db) : "no database");
        return false;
    }
    return readBlob(error, sqlite3_column_int64(select.get(), 0), "file " + archivePath, bytes, -1);
}

bool PraxColorIOPrivateImpl::listFiles(std::string &error, std::list<std::string> &files) const
{
    std::vector<std::pair<std::string, qint64>> rows;
    if (!listFileRows(error, rows))
        return false;
    for (auto &row : rows)
        files.emplace_back(std::move(row.first));
    return true;
}

bool PraxColorIOPrivateImpl::listFileRows(std::string &error, std::vector<std::pair<std::string, qint64>> &files) const
{
    m_readFailureCode = 0;
    m_readFailureSystemError = 0;
    sqlite3 *db = databaseHandle();
    Statement list(db, "SELECT path, id FROM files");
    if (!list.isPrepared()) {
        noteReadFailure();
        error = "Error listing all files";
        return false;
    }
    int rc;
    while ((rc = list.step()) == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(list.get(), 0));
        files.emplace_back(text ? text : "", qint64(sqlite3_column_int64(list.get(), 1)));
    }
    if (rc == SQLITE_DONE)
        return true;
    noteReadFailure();
    error = std::string("Error listing all files: ") + (db ? sqlite3_errmsg(db) : "no database");
    return false;
}

bool PraxColorIOPrivateImpl::readRow(std::string &error, qint64 row, QByteArray &bytes, int capacity) const
{
    bytes.clear();
    m_readFailureCode = 0;
    m_readFailureSystemError = 0;
    return readBlob(error, row, "the file in row " + std::to_string(row), bytes, capacity);
}

// The database's own words: "database disk image is malformed" tells a
// damaged page from "disk I/O error". Taken while the blob is open: its
// close clears them.
bool PraxColorIOPrivateImpl::readBlob(std::string &error, qint64 row, const std::string &subject, QByteArray &bytes,
                                      int capacity) const
{
    sqlite3 *db = databaseHandle();
    auto fail = [&](const char *what) {
        noteReadFailure();
        error = std::string(what) + subject + ": " + (db ? sqlite3_errmsg(db) : "no database");
        bytes.clear();
        return false;
    };
    Blob blob(db, row);
    if (!blob.isOpen())
        return fail("Error opening ");
    const int size = capacity < 0 ? blob.size() : std::min(blob.size(), capacity);
    bytes.resize(size);
    if (size > 0 && !blob.read(bytes.data(), size, 0)) {
        if (!blob.failedCheck())
            return fail("Error reading ");
        noteFailedCheck();
        error = "Error reading " + subject + ": " + sqlite3_errstr(SQLITE_CORRUPT);
        bytes.clear();
        return false;
    }
    return true;
}

// The table's rows lie in its pages by row number, and a seek by row number
// goes down the table's inner pages straight to the page that would hold
// it: past a page that cannot be read, the walk seeks the next row number
// until the seek lands beyond it.
bool PraxColorIOPrivateImpl::walkFileRows(std::string &error, std::vector<std::pair<std::string, qint64>> &files,
                                          qint64 *rowsSkipped) const
{
    m_readFailureCode = 0;
    m_readFailureSystemError = 0;
    *rowsSkipped = 0;
    sqlite3 *db = databaseHandle();
    Statement walk(db, "SELECT id, path FROM files WHERE id >= ? ORDER BY id");
    if (!walk.isPrepared()) {
        noteReadFailure();
        error = std::string("Error listing all files: ") + (db ? sqlite3_errmsg(db) : "no database");
        return false;
    }
    // Without the last row number, a walk that meets damage at the end
    // gives up after this many row numbers that do not read.
    constexpr qint64 kBlindProbes = 1 << 16;
    const qint64 last = lastRowNumber();
    qint64 next = std::numeric_limits<qint64>::min();
    // The first row number of the stretch passed over, while in one.
    qint64 gapFrom = 0;
    bool inGap = false;
    int damageCode = 0;
    std::string damageWords;
    for (;;) {
        sqlite3_reset(walk.get());
        if (sqlite3_bind_int64(walk.get(), 1, next) != SQLITE_OK) {
            noteReadFailure();
            error = "Error listing all files";
            return false;
        }
        int rc;
        bool atEnd = false;
        while ((rc = walk.step()) == SQLITE_ROW) {
            const qint64 id = sqlite3_column_int64(walk.get(), 0);
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(walk.get(), 1));
            if (inGap) {
                *rowsSkipped += id - gapFrom;
                inGap = false;
            }
            files.emplace_back(text ? text : "", id);
            if (id == std::numeric_limits<qint64>::max()) {
                atEnd = true;
                break;
            }
            next = id + 1;
        }
        if (atEnd || rc == SQLITE_DONE)
            break;
        const int code = db ? sqlite3_extended_errcode(db) : 0;
        const int primary = code & 0xff;
        if (primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB && code != SQLITE_IOERR_SHORT_READ) {
            // Busy, locked or out of reach: nothing is lost, and nothing
            // is to be passed over.
            noteReadFailure();
            error = std::string("Error listing all files: ") + (db ? sqlite3_errmsg(db) : "no database");
            sqlite3_reset(walk.get());
            return false;
        }
        damageCode = code;
        damageWords = db ? sqlite3_errmsg(db) : "";
        // The files this program writes number their rows from 1.
        if (next == std::numeric_limits<qint64>::min())
            next = 1;
        if (!inGap) {
            inGap = true;
            gapFrom = next;
        }
        if ((last >= 0 && next >= last) || (last < 0 && next - gapFrom >= kBlindProbes))
            break;
        ++next;
    }
    sqlite3_reset(walk.get());
    if (inGap)
        *rowsSkipped += last >= gapFrom ? last - gapFrom + 1 : 1;
    if (damageCode != 0) {
        m_readFailureCode = damageCode;
        m_readFailureSystemError = 0;
        error = "Error listing all files: " + damageWords;
    }
    return !files.empty() || *rowsSkipped == 0;
}

// Kept in a table of its own, apart from the rows: the highest row number
// handed out, which rows removed since do not lower.
qint64 PraxColorIOPrivateImpl::lastRowNumber() const
{
    sqlite3 *db = databaseHandle();
    for (const char *sql : {"SELECT seq FROM sqlite_sequence WHERE name = 'files'", "SELECT max(id) FROM files"}) {
        Statement select(db, sql);
        if (select.isPrepared() && select.step() == SQLITE_ROW && sqlite3_column_type(select.get(), 0) != SQLITE_NULL)
            return sqlite3_column_int64(select.get(), 0);
    }
    return -1;
}

bool PraxColorIOPrivateImpl::extractFile(std::string &error, const std::string &archivePath,
                                         const std::string &destinationFolder) const
{
    Statement select(databaseHandle(), "SELECT rowid FROM files WHERE path = ?");
    if (!select.isPrepared()) {
        error = "Error finding file";
        return false;
    }
    if (!select.bindText(1, archivePath)) {
        error = "Error finding file (Step 1): " + archivePath;
        return false;
    }
    if (select.step() != SQLITE_ROW)
        return false;
    if (!isSafeEntryPath(archivePath)) {
        error = "Archive path leaves the destination folder: " + archivePath;
        return false;
    }

    std::string folderPart;
    std::string fileName;
    Vostrek::Base::SplitPath(archivePath, &folderPart, &fileName);
    if (fileName.empty()) {
        // No separator: a top-level entry.
        fileName = folderPart;
        folderPart.clear();
    }
    const std::string outputFolder = Vostrek::Base::JoinPath(destinationFolder, folderPart);
    if (!Vostrek::Base::MakeDirectories(outputFolder, 0775)) {
        error = "Couldn't create folder: " + outputFolder;
        return false;
    }
    const std::string outputPath = Vostrek::Base::JoinPath(outputFolder, fileName);

    Blob blob(databaseHandle(), sqlite3_column_int64(select.get(), 0));
    if (!blob.isOpen()) {
        error = "Error finding file (Step 2): " + archivePath;
        return false;
    }
    // Written aside and moved into place at the end: a failed extraction
    // never replaces a good file with part of an entry.
    QSaveFile output(QString::fromStdString(outputPath));
    if (!output.open(QIODevice::WriteOnly)) {
        error = "Couldn't open file for writing: " + outputPath;
        return false;
    }
    const int size = blob.size();
    QByteArray chunk(std::min(size, kExtractChunkSize), Qt::Uninitialized);
    for (int offset = 0; offset < size;) {
        const int count = std::min(kExtractChunkSize, size - offset);
        if (!blob.read(chunk.data(), count, offset)) {
            error = "Error reading file: " + archivePath;
            if (blob.failedCheck())
                error += std::string(": ") + sqlite3_errstr(SQLITE_CORRUPT);
            output.cancelWriting();
            return false;
        }
        if (output.write(chunk.constData(), count) != count) {
            error = "Couldn't open file for writing: " + outputPath;
            output.cancelWriting();
            return false;
        }
        offset += count;
    }
    if (!output.commit()) {
        error = "Couldn't open file for writing: " + outputPath;
        return false;
    }
    return true;
}

bool PraxColorIOPrivateImpl::extractAll(std::string &error, const std::string &destinationFolder) const
{
    std::list<std::string> files;
    if (!listFiles(error, files))
        return false;
    for (const std::string &file : files) {
        if (!extractFile(error, file, destinationFolder))
            return false;
    }
    return true;
}

FixedFormatIOPrivateImpl::FixedFormatIOPrivateImpl(const std::string &path, quint32 magic,
                                                   const char *upgradeError)
    : PraxColorIOPrivateImpl(path)
    , m_magic(magic)
    , m_upgradeError(upgradeError)
{
}

bool FixedFormatIOPrivateImpl::upgrade(std::string &error, const std::string &)
{
    error = m_upgradeError;
    return false;
}

} // namespace Prax
