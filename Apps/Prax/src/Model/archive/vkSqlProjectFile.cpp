#include "Model/archive/vkSqlProjectFile.h"

#include "Model/archive/vkArchiveVfs.h"
#include "Model/archive/vkBaseIOPrivateImpl.h"
#include "Model/archive/vkPraxColorFile.h"
#include "Model/archive/vkProjectFileLock.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkView.h"

#include <vkOSUtils.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QReadLocker>
#include <QThread>
#include <QWriteLocker>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <map>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Prax {

namespace {

// The application's 8-bit codec is UTF-8, so paths and texts cross into
// the archive as UTF-8.
std::string toArchive(const QString &text)
{
    return text.toStdString();
}

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("Model.Project"));
    return s_logger;
}

// Whether path may be read ahead of an open: a pipe put there would block
// the reader.
bool isRegularFile(const QString &path)
{
    return Vostrek::Base::IsReadableRegularFile(QFile::encodeName(path).toStdString());
}

// The database's result codes for pages that no longer decrypt or make
// sense, and for a file cut short under them.
bool isDamage(int errorCode)
{
    return (errorCode & 0xff) == SQLITE_CORRUPT || (errorCode & 0xff) == SQLITE_NOTADB
        || errorCode == SQLITE_IOERR_SHORT_READ;
}

// Why the file could not be read. The database's words for a damaged file
// tell a user nothing: a sentence in their place, the words after it.
// The archive's words for a failure, with the database's own after them
// where the archive's do not already hold them.
QString archiveWords(sqlite3 *db, const std::string &archiveError)
{
    const QString raw = QString::fromStdString(archiveError);
    const QString words = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
    return words.isEmpty() || raw.contains(words) ? raw : raw + QStringLiteral(": ") + words;
}

QString notReadReason(int errorCode, int systemError, const std::string &archiveError)
{
    return QCoreApplication::translate("Prax::SqlProjectFile", "The project file could not be read: %1.")
        .arg(SqlProjectFile::failureWords(errorCode, systemError, QString::fromStdString(archiveError)));
}

QString unreadableReason(sqlite3 *db, const std::string &archiveError)
{
    if (!db || !isDamage(sqlite3_extended_errcode(db)))
        return QCoreApplication::translate("Prax::SqlProjectFile", "The project file could not be read: %1.")
            .arg(QString::fromStdString(archiveError));
    return ProjectFile::damagedFileReason(archiveWords(db, archiveError));
}

// An empty entry reads as null, like a missing one: neither has an image.
QByteArray readEntry(const PraxColorIO &archive, const std::string &name, QString *error)
{
    QByteArray bytes;
    std::string archiveError;
    if (archive.readWholeFile(archiveError, name, bytes))
        return bytes.isEmpty() ? QByteArray() : bytes;
    if (!archiveError.empty()) {
        LOG4CPLUS_ERROR(logger(), "Reading " << archive.path() << ": " << archiveError);
        if (error)
            *error = unreadableReason(archive.databaseHandle(), archiveError);
    }
    return QByteArray();
}

// The first bytes of the file at path, read without waiting on what is not
// a regular file, through the descriptor this process keeps when it has the
// file open; false with *systemError set when it cannot be read. A file
// shorter than size gives what it has.
bool readHead(const QString &path, int size, QByteArray *head, int *systemError)
{
    return ProjectFileLock::readAt(path, 0, size, head, systemError);
}

// Why a committed save could not be read back, when the reason is not the
// file's damage.
QString notReadBackReason(int errorCode, int systemError, const QString &words)
{
    return QCoreApplication::translate("Prax::SqlProjectFile", "The saved project could not be read back from its "
                                                               "file: %1.")
        .arg(SqlProjectFile::failureWords(errorCode, systemError, words));
}

// Which file is at path and when its content last changed: device, inode,
// size, and the modification and status-change times to the nanosecond. A
// program may set the modification time back after writing; the status
// change time it cannot. Empty when it cannot be told.
QByteArray contentStamp(const QString &path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QByteArray();
    const qint64 fields[] = {qint64(status.st_dev),          qint64(status.st_ino),
                             qint64(status.st_size),         qint64(status.st_mtim.tv_sec),
                             qint64(status.st_mtim.tv_nsec), qint64(status.st_ctim.tv_sec),
                             qint64(status.st_ctim.tv_nsec)};
    return QByteArray(reinterpret_cast<const char *>(fields), int(sizeof(fields)));
}

// The first bytes of the file at path, empty when it cannot be read.
QByteArray headOf(const QString &path, int size)
{
    QByteArray head;
    int ignored = 0;
    return readHead(path, size, &head, &ignored) ? head : QByteArray();
}

// SQLCipher derives its page keys with a random salt kept in the first bytes
// of the database image: made once with the file, kept by every write.
constexpr int kDatabaseSaltSize = 16;

} // namespace

SqlProjectFile::SqlProjectFile(const QString &path, QObject *parent)
    : ProjectFile(path, parent)
    , m_archive(new PraxColorFile(toArchive(path)))
{
}

SqlProjectFile::~SqlProjectFile() = default;

void SqlProjectFile::derivePageKeyAhead(const QString &path)
{
    if (!isRegularFile(path))
        return;
    PraxColorFile archive(toArchive(path));
    std::string error;
    archive.derivePageKeyAhead(error);
}

bool SqlProjectFile::open(QString *error, bool readOnly)
{
    std::string message;
    m_identity.clear();
    // Let go of only once the file is open again: a reopen of the same file
    // keeps its lock and its descriptor throughout.
    const std::shared_ptr<ProjectFileLock> previousLock = std::move(m_writerLock);
    const std::shared_ptr<ProjectFileLock> previousKept = std::move(m_keptOpen);
    m_keptOpen = ProjectFileLock::keepOpen(path());
    // Before the database opens: two writers of one file in two processes
    // would each save over the other's work.
    if (!readOnly) {
        bool heldElsewhere = false;
        ProjectFileLock::Holder holder;
        m_writerLock = ProjectFileLock::acquire(path(), &heldElsewhere, &holder, previousLock.get());
        if (heldElsewhere) {
            if (error)
                *error = QCoreApplication::translate("Prax::SqlProjectFile", "The file is open for writing in %1.")
                             .arg(holder.description());
            m_keptOpen.reset();
            return false;
        }
    }
    if (m_archive->open(message, readOnly)) {
        // The database opens read-only a file it cannot write (a read-only
        // mount, a file without write permission): nothing is written, and
        // another process may open it for writing.
        if (m_archive->isReadOnly())
            m_writerLock.reset();
        m_identity = identityOf(path());
        m_openedHeader = headOf(path(), kArchiveHeaderSize);
        m_ownStamp = contentStamp(path());
        m_changedElsewhere = false;
        return true;
    }
    m_writerLock.reset();
    m_keptOpen.reset();
    if (error)
        *error = QString::fromStdString(message);
    return false;
}

std::shared_ptr<ProjectFileLock> SqlProjectFile::writerLock() const
{
    return m_writerLock;
}

void SqlProjectFile::adoptWriterLock(std::shared_ptr<ProjectFileLock> lock)
{
    // Taken over by the next open as the lock it held before.
    if (!isOpen())
        m_writerLock = std::move(lock);
}

QString SqlProjectFile::path() const
{
    return QString::fromStdString(m_archive->path());
}

QByteArray SqlProjectFile::readFile(const QString &entryPath, QString *error) const
{
    if (!isOpen())
        return QByteArray();
    const std::string name = toArchive(entryPath);
    QReadLocker locker(&m_lock);
    std::unique_ptr<PraxColorIO> reader = QThread::currentThread() != thread() ? takeReader() : nullptr;
    if (!reader)
        return readEntry(*m_archive, name, error);
    const QByteArray bytes = readEntry(*reader, name, error);
    returnReader(std::move(reader));
    return bytes;
}

bool SqlProjectFile::hasEntry(const QString &entryPath) const
{
    if (!isOpen())
        return false;
    const std::string name = toArchive(entryPath);
    QReadLocker locker(&m_lock);
    if (m_archive->fileExists(name))
        return true;
    // A look-up by name passes every page of the table and fails at a
    // damaged one: only a listing that reads whole says the entry is not
    // there, else the rows that still read are looked through.
    std::vector<std::pair<std::string, qint64>> rows;
    std::string error;
    if (m_archive->listFileRows(error, rows))
        return false;
    rows.clear();
    qint64 skipped = 0;
    m_archive->walkFileRows(error, rows, &skipped);
    return std::any_of(rows.cbegin(), rows.cend(), [&name](const auto &row) { return row.first == name; });
}

std::unique_ptr<PraxColorIO> SqlProjectFile::takeReader() const
{
    if (m_batchOpen)
        return nullptr;
    {
        QMutexLocker locker(&m_readersMutex);
        if (!m_idleReaders.empty()) {
            std::unique_ptr<PraxColorIO> reader = std::move(m_idleReaders.back());
            m_idleReaders.pop_back();
            return reader;
        }
        if (m_readersFailed || m_readerCount >= qMax(1, QThread::idealThreadCount()))
            return nullptr;
        ++m_readerCount;
    }
    // Opened outside the mutex: keying the connection takes a while, and
    // other readers may return theirs meanwhile.
    std::unique_ptr<PraxColorIO> reader(new PraxColorFile(m_archive->path()));
    std::string error;
    if (reader->openReaderOf(error, *m_archive))
        return reader;
    QMutexLocker locker(&m_readersMutex);
    --m_readerCount;
    m_readersFailed = true;
    return nullptr;
}

void SqlProjectFile::returnReader(std::unique_ptr<PraxColorIO> reader) const
{
    QMutexLocker locker(&m_readersMutex);
    m_idleReaders.push_back(std::move(reader));
}

int SqlProjectFile::readerConnectionCount() const
{
    QMutexLocker locker(&m_readersMutex);
    return m_readerCount;
}

void SqlProjectFile::closeReaders()
{
    QMutexLocker locker(&m_readersMutex);
    m_idleReaders.clear();
    m_readerCount = 0;
    m_readersFailed = false;
}

bool SqlProjectFile::writeFile(const QString &entryPath, const QByteArray &bytes)
{
    if (!isOpen())
        return false;
    const std::string name = toArchive(entryPath);
    std::string error;
    QWriteLocker locker(&m_lock);
    if (isInBatch() && m_transactionLost)
        return false;
    if (!isInBatch())
        noteChangesElsewhere();
    bool written = false;
    if (bytes.isNull())
        written = m_archive->removeFile(error, name);
    else if (m_archive->fileExists(name))
        written = m_archive->updateFile(error, name, bytes.constData(), bytes.size());
    else
        written = m_archive->addFile(error, name, bytes.constData(), bytes.size());
    if (!isInBatch())
        m_ownStamp = contentStamp(path());
    if (!written)
        setError(error);
    if (isInBatch() && transactionLost())
        return false;
    return written;
}

QByteArray SqlProjectFile::readPartPass(const PartSP &part, const ViewSP &view, int frame, const QString &pass,
                                        QString *error)
{
    if (!part || !view)
        return QByteArray();
    return readFile(partPassEntryPath(*part, *view, frame, pass), error);
}

QByteArray SqlProjectFile::readLightPass(const LightSP &light, const ViewSP &view, int frame, const QString &pass,
                                         QString *error)
{
    if (!light || !view)
        return QByteArray();
    return readFile(lightPassEntryPath(*light, *view, frame, pass), error);
}

QByteArray SqlProjectFile::readProjectPass(const ViewSP &view, int frame, const QString &pass, QString *error)
{
    if (!view)
        return QByteArray();
    return readFile(projectPassEntryPath(*view, frame, pass), error);
}

QByteArray SqlProjectFile::readTexture(const TextureSP &texture, QString *error)
{
    Q_ASSERT(texture);
    if (!texture)
        return QByteArray();
    return readFile(textureEntryPath(*texture), error);
}

bool SqlProjectFile::writeTexture(const TextureSP &texture, const QByteArray &bytes)
{
    Q_ASSERT(texture);
    if (!texture)
        return false;
    return writeFile(textureEntryPath(*texture), bytes);
}

quint32 SqlProjectFile::magicNumber() const
{
    QByteArray head;
    if (!ProjectFileLock::readAt(path(), 0, 4, &head) || head.size() < 4)
        return 0;
    quint32 magic = 0;
    std::memcpy(&magic, head.constData(), sizeof magic);
    return magic;
}

int SqlProjectFile::version() const
{
    return m_archive->version();
}

int SqlProjectFile::currentVersion() const
{
    return m_archive->currentVersion();
}

bool SqlProjectFile::isReadOnly() const
{
    return m_archive->isOpen() && m_archive->isReadOnly();
}

bool SqlProjectFile::isOpen() const
{
    return m_archive->isOpen();
}

// Another file's bytes copied over this one keep its place on disk: they
// bring another salt and another archive header. A salt changed under the
// header opened is this file's own, damaged. A file that cannot be read now
// tells nothing either way.
bool SqlProjectFile::holdsAnotherFile() const
{
    return !m_identity.isEmpty() && isRegularFile(path()) && identityOf(path()) != m_identity
        && headOf(path(), kArchiveHeaderSize) != m_openedHeader;
}

// The database compares the file it holds with what its path leads to now,
// and the salt and header tell another file's bytes over this one.
bool SqlProjectFile::hasMoved() const
{
    {
        QReadLocker locker(&m_lock);
        sqlite3 *db = m_archive->databaseHandle();
        int moved = 0;
        if (!db)
            return false;
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0)
            return true;
    }
    return holdsAnotherFile();
}

// Only a file still at its path can have been written over: one moved,
// deleted or replaced there is still the file this project wrote. Its salt
// tells another project's bytes; the same salt in front of pages its key no
// longer decrypts tells a file of no project at all. A first page alone
// that fails the cipher's check, with the file's own pages behind it, is
// that file damaged.
bool SqlProjectFile::isOverwritten() const
{
    QReadLocker locker(&m_lock);
    sqlite3 *db = m_archive->databaseHandle();
    int moved = 0;
    if (!db || sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved != 0)
        return false;
    if (holdsAnotherFile())
        return true;
    if (BaseIOPrivateImpl::execRetrying(db, "SELECT COUNT(*) FROM sqlite_master;") != SQLITE_NOTADB)
        return false;
    // Every project file has a second page: its table of entries.
    constexpr quint32 kSecondPage = 2;
    return !m_archive->pagePassesCheck(kSecondPage);
}

QByteArray SqlProjectFile::identity() const
{
    return m_identity;
}

QByteArray SqlProjectFile::identityOf(const QString &path)
{
    QByteArray salt;
    if (!ProjectFileLock::readAt(path, kArchiveHeaderSize, kDatabaseSaltSize, &salt))
        return QByteArray();
    return salt.size() == kDatabaseSaltSize ? salt : QByteArray();
}

// The system's words where it gave an error number, else the database's
// for its result code, else the archive's.
QString SqlProjectFile::failureWords(int errorCode, int systemError, const QString &fallback)
{
    const int primary = errorCode & 0xff;
    if (systemError != 0 && (errorCode == 0 || primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN))
        return qt_error_string(systemError);
    if (errorCode != 0)
        return QString::fromUtf8(sqlite3_errstr(errorCode));
    return fallback;
}

// The system's error number where the file gave one, else the database's
// result code.
ProjectFile::CopyFailure SqlProjectFile::targetFailure(int errorCode, int systemError)
{
    const ProjectFile::CopyFailure failure = ProjectFile::targetFailureOf(systemError);
    if (failure != ProjectFile::CopyFailure::Target)
        return failure;
    switch (errorCode & 0xff) {
    case SQLITE_FULL:
        return ProjectFile::CopyFailure::TargetFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return ProjectFile::CopyFailure::TargetDenied;
    default:
        return ProjectFile::CopyFailure::Target;
    }
}

// The new file is made, filled and committed as one batch; whatever fails,
// nothing is left at path.
bool SqlProjectFile::writeNewFile(const QString &targetPath,
                                  const std::function<bool(SqlProjectFile &, QString *, CopyFailure *)> &fill,
                                  QString *error, CopyFailure *failure)
{
    auto fail = [&](CopyFailure side, const QString &reason) {
        LOG4CPLUS_ERROR(logger(), "Writing " << targetPath.toStdString() << " failed: " << reason.toStdString());
        if (error)
            *error = reason;
        if (failure)
            *failure = side;
        return false;
    };
    if (failure)
        *failure = CopyFailure::None;
    SqlProjectFile target(targetPath, nullptr);
    std::string archiveError;
    if (!target.m_archive->create(archiveError)) {
        const int systemError = errno;
        return fail(targetFailure(0, systemError), QString::fromStdString(archiveError));
    }
    QString reason;
    CopyFailure side = CopyFailure::None;
    {
        WriteBatch batch(&target);
        if (!batch.isActive()) {
            reason = batch.errorString();
            side = targetFailure(target.m_errorCode, target.m_systemError);
        } else if (!fill(target, &reason, &side)) {
            if (side == CopyFailure::None)
                side = targetFailure(target.m_errorCode, target.m_systemError);
        } else if (!batch.commit(&reason)) {
            side = targetFailure(target.m_errorCode, target.m_systemError);
        }
    }
    target.m_archive->close();
    if (side != CopyFailure::None) {
        QFile::remove(targetPath);
        return fail(side, reason);
    }
    return true;
}

bool SqlProjectFile::createWith(const QString &targetPath, const QVector<QPair<QString, QByteArray>> &entries,
                                QString *error, CopyFailure *failure)
{
    return writeNewFile(
        targetPath,
        [&entries](SqlProjectFile &target, QString *reason, CopyFailure *) {
            for (const auto &entry : entries) {
                if (!target.writeFile(entry.first, entry.second.isNull() ? QByteArray("", 0) : entry.second)) {
                    *reason = QCoreApplication::translate("Prax::SqlProjectFile", "Can't store %1 in the new file: %2")
                                  .arg(entry.first, target.errorString());
                    return false;
                }
            }
            return true;
        },
        error, failure);
}

// Entry by entry through the main connection, which keeps reading the file
// it opened whatever the path leads to now. The new archive has a key and a
// salt of its own: it is a project file in its own right, not a copy of the
// bytes on disk.
bool SqlProjectFile::copyTo(const QString &targetPath, QString *error, CopyFailure *failure, QStringList *unreadable,
                            const GivenEntries &given, const Progress &progress) const
{
    if (failure)
        *failure = CopyFailure::None;
    auto sourceFailed = [&](const QString &reason) {
        LOG4CPLUS_ERROR(logger(), "Copying " << path().toStdString() << " to " << targetPath.toStdString()
                                              << " failed: " << reason.toStdString());
        if (error)
            *error = reason;
        if (failure)
            *failure = CopyFailure::Source;
        return false;
    };
    if (!isOpen())
        return sourceFailed(QCoreApplication::translate("Prax::SqlProjectFile", "The project file is not open."));

    // A read that fails for another reason than damage (a lock another
    // program holds, no descriptor left, an I/O error) leaves nothing out:
    // the entries are all there, and a later copy may read them.
    auto sourceNotRead = [&](int errorCode, int systemError, const std::string &archiveError) {
        const QString reason = notReadReason(errorCode, systemError, archiveError);
        LOG4CPLUS_ERROR(logger(), "Copying " << path().toStdString() << " to " << targetPath.toStdString()
                                              << " failed: " << reason.toStdString());
        if (error)
            *error = reason;
        if (failure)
            *failure = CopyFailure::SourceNotRead;
        return false;
    };

    // Each entry with the row that holds it; -1 for one only given.
    std::vector<std::pair<std::string, qint64>> rows;
    std::string archiveError;
    qint64 rowsSkipped = 0;
    {
        QReadLocker locker(&m_lock);
        if (!m_archive->listFileRows(archiveError, rows)) {
            int systemError = 0;
            const int errorCode = m_archive->lastReadFailure(&systemError);
            if (!isDamage(errorCode))
                return sourceNotRead(errorCode, systemError, archiveError);
            // A damaged page of the table costs the rows it holds, not the
            // others: they are walked to, row by row.
            rows.clear();
            std::string walkError;
            const bool walked = unreadable && m_archive->walkFileRows(walkError, rows, &rowsSkipped);
            if (!walked) {
                const int walkCode = unreadable ? m_archive->lastReadFailure(&systemError) : errorCode;
                if (unreadable && !isDamage(walkCode))
                    return sourceNotRead(walkCode, systemError, walkError);
                return sourceFailed(unreadableReason(m_archive->databaseHandle(), archiveError));
            }
            LOG4CPLUS_WARN(logger(), "Copying " << path().toStdString() << ": the entries can't all be listed ("
                                                << archiveError << "); " << rows.size() << " found row by row, "
                                                << rowsSkipped << " row numbers passed over");
        }
    }
    std::set<std::string> listed;
    for (const auto &row : rows)
        listed.insert(row.first);
    for (const QString &entry : given.paths) {
        const std::string name = toArchive(entry);
        if (listed.insert(name).second)
            rows.emplace_back(name, -1);
    }
    // Where rows were passed over, the entries the project names that were
    // not found are among them; the others lost there have no name left.
    if (rowsSkipped > 0) {
        qint64 unnamed = rowsSkipped;
        for (const QString &entry : given.named) {
            if (listed.count(toArchive(entry)) != 0 || unreadable->contains(entry))
                continue;
            unreadable->append(entry);
            --unnamed;
        }
        for (; unnamed > 0; --unnamed)
            unreadable->append(QString());
    }

    // Told between two entries, with no lock held: it may let the user
    // interface run.
    const int total = int(rows.size());
    int done = 0;
    auto copyEntries = [&](SqlProjectFile &target, QString *reason, CopyFailure *side) {
        // The caller's progress gives the copy up by answering false.
        auto goesOn = [&](int entries) {
            if (!progress || progress(entries, total))
                return true;
            *side = CopyFailure::Cancelled;
            *reason = QCoreApplication::translate("Prax::SqlProjectFile", "The copy was cancelled.");
            return false;
        };
        for (const auto &row : rows) {
            if (!goesOn(done++))
                return false;
            const std::string &name = row.first;
            const QString entry = QString::fromStdString(name);
            QByteArray bytes;
            std::string readError;
            bool read = false;
            if (given.paths.contains(entry)) {
                QString why;
                bytes = given.bytes ? given.bytes(entry, &why) : QByteArray();
                read = !bytes.isNull();
                readError = why.toStdString();
            } else {
                bool damage = true;
                QString notRead;
                {
                    // By its row: a look-up by name passes every page of
                    // the table, the damaged ones too.
                    QReadLocker locker(&m_lock);
                    read = m_archive->readRow(readError, row.second, bytes);
                    int systemError = 0;
                    const int errorCode = m_archive->lastReadFailure(&systemError);
                    if (!read && !readError.empty() && !isDamage(errorCode)) {
                        damage = false;
                        notRead = notReadReason(errorCode, systemError, readError);
                    }
                }
                if (!read && !damage) {
                    *side = CopyFailure::SourceNotRead;
                    *reason = notRead;
                    return false;
                }
            }
            if (!read) {
                LOG4CPLUS_WARN(logger(), "Copying " << path().toStdString() << ": can't read " << name << ": "
                                                    << readError);
                if (unreadable) {
                    unreadable->append(entry);
                    continue;
                }
                *side = CopyFailure::Source;
                *reason = QCoreApplication::translate("Prax::SqlProjectFile", "Can't read %1 in the project file: %2")
                              .arg(entry, QString::fromStdString(readError));
                return false;
            }
            // An empty entry stays an entry; a null one would remove it.
            if (bytes.isNull())
                bytes = QByteArray("", 0);
            if (!target.writeFile(entry, bytes)) {
                *reason = QCoreApplication::translate("Prax::SqlProjectFile", "Can't store %1 in the new file: %2")
                              .arg(entry, target.errorString());
                return false;
            }
        }
        return goesOn(total);
    };
    return writeNewFile(targetPath, copyEntries, error, failure);
}

bool SqlProjectFile::convert(const QString &path, int kind)
{
    Q_UNUSED(path);
    Q_UNUSED(kind);
    return false;
}

bool SqlProjectFile::upgrade(std::string &error, const std::string &targetPath)
{
    {
        QWriteLocker locker(&m_lock);
        closeReaders();
    }
    if (m_archive->isOpen())
        m_archive->close();
    m_identity.clear();
    return m_archive->upgrade(error, targetPath);
}

QString SqlProjectFile::errorString() const
{
    QReadLocker locker(&m_lock);
    return m_errorString;
}

ProjectFile::CopyFailure SqlProjectFile::writeFailure() const
{
    QReadLocker locker(&m_lock);
    if (m_damaged)
        return CopyFailure::Source;
    return m_notReadBack ? CopyFailure::SourceNotRead : targetFailure(m_errorCode, m_systemError);
}

// Through a connection other than the writer's, with no page cached from
// before: pages damaged on disk under a page the writer still holds in
// memory fail here, not at the next open. Only what tells of the file's
// content counts as damage: a header other than the one opened, the
// database's word for damage, an entry missing or holding other bytes. A
// read that fails for another reason (no descriptor left, the file out of
// its user's reach, a lock another program holds, an I/O error) says
// nothing about what the file holds.
bool SqlProjectFile::readsBack(const QVector<QPair<QString, QByteArray>> &entries, QString *error,
                               const Progress &progress)
{
    auto damaged = [&](const QString &detail) {
        LOG4CPLUS_ERROR(logger(), "Reading back " << path().toStdString() << ": " << detail.toStdString());
        QWriteLocker locker(&m_lock);
        m_damaged = true;
        m_notReadBack = false;
        m_errorString = damagedFileReason(detail);
        if (error)
            *error = m_errorString;
        return false;
    };
    auto notRead = [&](int errorCode, int systemError, const QString &words) {
        LOG4CPLUS_ERROR(logger(), "Can't read back " << path().toStdString() << ": " << words.toStdString());
        QWriteLocker locker(&m_lock);
        m_damaged = false;
        m_notReadBack = true;
        m_errorCode = errorCode;
        m_systemError = systemError;
        m_errorString = notReadBackReason(errorCode, systemError, words);
        if (error)
            *error = m_errorString;
        return false;
    };
    if (!isOpen())
        return notRead(0, 0, QCoreApplication::translate("Prax::SqlProjectFile", "it is not open"));
    QByteArray head;
    int systemError = 0;
    if (!readHead(path(), kArchiveHeaderSize, &head, &systemError))
        return notRead(0, systemError, QString());
    if (head != m_openedHeader)
        return damaged(QCoreApplication::translate("Prax::SqlProjectFile", "Its header changed."));
    // An idle connection of the readers when there is one: opening a new
    // one costs more than the rest of a read-back. Its cache is let go
    // first: the file's change counter lies outside what was damaged when
    // pages were overwritten in place, or no commit came since the pages
    // were read, and cached pages would read back what the disk no longer
    // holds.
    struct PooledReader
    {
        const SqlProjectFile *file;
        std::unique_ptr<PraxColorIO> reader;
        ~PooledReader()
        {
            if (reader)
                file->returnReader(std::move(reader));
        }
    } pooled{this, nullptr};
    {
        QReadLocker locker(&m_lock);
        QMutexLocker readersLocker(&m_readersMutex);
        if (!m_batchOpen && !m_idleReaders.empty()) {
            pooled.reader = std::move(m_idleReaders.back());
            m_idleReaders.pop_back();
            sqlite3_db_release_memory(pooled.reader->databaseHandle());
        }
    }
    PraxColorFile ownReader(m_archive->path());
    PraxColorIO &reader = pooled.reader ? *pooled.reader : ownReader;
    std::string archiveError;
    bool opened = pooled.reader != nullptr;
    if (!opened) {
        QReadLocker locker(&m_lock);
        opened = ownReader.openReaderOf(archiveError, *m_archive);
    }
    auto readerFailed = [&](int errorCode, int readerSystemError) {
        QString words = QString::fromStdString(archiveError);
        const QString code = QString::fromUtf8(sqlite3_errstr(errorCode));
        if (errorCode != 0 && !words.contains(code))
            words += QStringLiteral(": ") + code;
        return isDamage(errorCode) ? damaged(words) : notRead(errorCode, readerSystemError, words);
    };
    auto statementFailed = [&] {
        int readSystemError = 0;
        const int readCode = reader.lastReadFailure(&readSystemError);
        return readerFailed(readCode, readSystemError);
    };
    if (!opened) {
        int openSystemError = 0;
        const int openCode = reader.readerOpenFailure(&openSystemError);
        return readerFailed(openCode, openSystemError);
    }
    // Rows by path, in one pass: no entry is looked up by its path again.
    std::vector<std::pair<std::string, qint64>> rows;
    if (!reader.listFileRows(archiveError, rows))
        return statementFailed();
    const std::map<std::string, qint64> listed(rows.begin(), rows.end());
    // An entry this save did not write reads its first page only: read
    // whole, the textures would cost every save a read as large as all of
    // them. Not when another program has written into the file since this
    // object last did: it may have damaged any page, so every entry the save
    // did not write is read whole, named or not, and only a read-back that
    // did so lets go of the note.
    const QByteArray stamp = contentStamp(path());
    const bool changedElsewhere = m_changedElsewhere || stamp != m_ownStamp;
    constexpr int kFirstPage = 1024;
    std::set<std::string> readWhole;
    // Read whole, the file takes as long as a copy of it: progress is told
    // of each entry.
    int wholeReads = 0;
    auto stepWholeRead = [&] {
        if (progress && changedElsewhere)
            progress(wholeReads++, int(listed.size()));
    };
    for (const auto &entry : entries) {
        const std::string name = toArchive(entry.first);
        const bool written = !entry.second.isNull();
        const auto row = listed.find(name);
        // An entry the project holds as saved and only looks up is missing
        // as much as one just written.
        if (row == listed.end())
            return damaged(QCoreApplication::translate("Prax::SqlProjectFile", "%1 is missing.").arg(entry.first));
        archiveError.clear();
        QByteArray bytes;
        stepWholeRead();
        if (!reader.readRow(archiveError, row->second, bytes, written || changedElsewhere ? -1 : kFirstPage)) {
            archiveError = name + ": " + archiveError;
            return statementFailed();
        }
        if (written && bytes != entry.second)
            return damaged(
                QCoreApplication::translate("Prax::SqlProjectFile", "%1 does not read back as it was written.")
                    .arg(entry.first));
        if (written || changedElsewhere)
            readWhole.insert(name);
    }
    if (!changedElsewhere)
        return true;
    for (const auto &row : listed) {
        if (readWhole.count(row.first) != 0)
            continue;
        archiveError.clear();
        QByteArray bytes;
        stepWholeRead();
        if (!reader.readRow(archiveError, row.second, bytes, -1)) {
            archiveError = row.first + ": " + archiveError;
            return statementFailed();
        }
    }
    if (progress)
        progress(int(listed.size()), int(listed.size()));
    // The file as read is the one this object now answers for, unless it
    // changed again meanwhile.
    if (contentStamp(path()) == stamp) {
        QWriteLocker locker(&m_lock);
        m_ownStamp = stamp;
    }
    m_changedElsewhere = false;
    return true;
}

void SqlProjectFile::setError(const std::string &archiveError)
{
    m_errorString = QString::fromStdString(archiveError);
    sqlite3 *db = m_archive->databaseHandle();
    m_errorCode = db ? sqlite3_extended_errcode(db) : 0;
    m_systemError = db ? sqlite3_system_errno(db) : 0;
    if (db && sqlite3_errcode(db) != SQLITE_OK && sqlite3_errcode(db) != SQLITE_DONE
        && sqlite3_errcode(db) != SQLITE_ROW) {
        const QString reason = QString::fromUtf8(sqlite3_errmsg(db));
        m_errorString = m_errorString.isEmpty() ? reason : m_errorString + QStringLiteral(": ") + reason;
    }
    if (isDamage(m_errorCode)) {
        m_damaged = true;
        m_errorString = damagedFileReason(m_errorString);
    }
}

// The database rolls a transaction back by itself after a full disk, an I/O
// error or a lack of memory, and is then back in autocommit mode.
bool SqlProjectFile::transactionLost()
{
    if (m_transactionLost)
        return true;
    sqlite3 *db = m_archive->databaseHandle();
    if (db && sqlite3_get_autocommit(db) == 0)
        return false;
    m_transactionLost = true;
    if (m_errorString.isEmpty())
        m_errorString = QCoreApplication::translate("Prax::SqlProjectFile", "The project file stopped the save.");
    return true;
}

bool SqlProjectFile::beginTransaction(QString *error)
{
    if (!isOpen() || isReadOnly()) {
        if (error)
            *error = isOpen() ? QCoreApplication::translate("Prax::SqlProjectFile", "The project file is read-only.")
                              : QCoreApplication::translate("Prax::SqlProjectFile", "The project file is not open.");
        return false;
    }
    QWriteLocker locker(&m_lock);
    noteChangesElsewhere();
    m_transactionLost = false;
    m_damaged = false;
    m_notReadBack = false;
    m_errorString.clear();
    m_errorCode = 0;
    m_systemError = 0;
    if (BaseIOPrivateImpl::execRetrying(m_archive->databaseHandle(), "BEGIN IMMEDIATE") != SQLITE_OK) {
        setError(std::string());
        if (error)
            *error = m_errorString;
        return false;
    }
    m_batchOpen = true;
    return true;
}

bool SqlProjectFile::commitTransaction(QString *error)
{
    QWriteLocker locker(&m_lock);
    m_batchOpen = false;
    sqlite3 *db = m_archive->databaseHandle();
    bool committed = false;
    if (db && !m_transactionLost && sqlite3_get_autocommit(db) == 0) {
        committed = BaseIOPrivateImpl::execRetrying(db, "COMMIT") == SQLITE_OK;
        if (!committed) {
            setError(std::string());
            // A failed commit may leave the transaction open (a busy reader
            // of another connection): give its writes up, the batch failed.
            if (sqlite3_get_autocommit(db) == 0)
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            recover();
        }
    } else if (m_errorString.isEmpty()) {
        m_errorString = QCoreApplication::translate("Prax::SqlProjectFile", "The project file stopped the save.");
    }
    m_transactionLost = false;
    m_ownStamp = contentStamp(path());
    if (!committed && error)
        *error = m_errorString;
    return committed;
}

void SqlProjectFile::rollbackTransaction()
{
    QWriteLocker locker(&m_lock);
    m_batchOpen = false;
    sqlite3 *db = m_archive->databaseHandle();
    if (db && sqlite3_get_autocommit(db) == 0)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    recover();
    m_transactionLost = false;
    m_ownStamp = contentStamp(path());
}

void SqlProjectFile::noteChangesElsewhere()
{
    if (contentStamp(path()) != m_ownStamp)
        m_changedElsewhere = true;
}

// The batch undone after a failed write may leave its journal on disk with
// old pages still to copy back; the connection's next read does that. Read
// now, so that a read-only open of the file (which cannot roll a journal
// back) finds none. On a disk that is still full the journal stays until a
// later read or open succeeds; until then every read goes through the
// main connection, as the read-only ones cannot roll it back either.
void SqlProjectFile::recover()
{
    sqlite3 *db = m_archive->databaseHandle();
    const QString journal = path() + QStringLiteral("-journal");
    if (db && QFileInfo::exists(journal))
        BaseIOPrivateImpl::execRetrying(db, "SELECT COUNT(*) FROM sqlite_master;");
    closeReaders();
    m_readersFailed = QFileInfo::exists(journal);
}

} // namespace Prax
