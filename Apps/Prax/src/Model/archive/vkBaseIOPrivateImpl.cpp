#include "Model/archive/vkBaseIOPrivateImpl.h"

#include "Model/archive/vkArchiveVfs.h"
#include "Model/archive/vkBaseIO.h"
#include "Model/archive/vkProjectFileLock.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sqlcipher/sqlite3.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QtEndian>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace Prax {

namespace {

constexpr int kBusyTimeoutMs = 2000;
constexpr int kMaxBusyAttempts = 5;
constexpr int kKeyIterations = 8;
constexpr const char *kExportAlias = "vk_export";
// SQLCipher derives its page key from a passphrase with PBKDF2-HMAC-SHA1,
// 64000 rounds over the salt at the start of the database image: tens of
// milliseconds on every connection, and a preload opens one per worker.
// An open derives it once here, and every connection of the file gets it
// as SQLCipher's raw key, which it takes as it is.
constexpr int kPageKeyIterations = 64000;
constexpr int kPageKeySaltSize = 16;
// How SQLCipher 3 lays out and checks each page with its defaults: the
// encrypted bytes (after the salt on the first page), a 16-byte IV, and an
// HMAC-SHA1 of both and the page number (little-endian) under a key derived
// from the page key in 2 rounds over the salt masked with 0x3a; the IV and
// the HMAC take 48 bytes at the page's end.
constexpr int kCipherPageSize = 1024;
constexpr int kCipherReserveSize = 48;
constexpr int kCipherIvSize = 16;
constexpr int kCipherHmacSize = 20;
constexpr int kCipherHmacKeyIterations = 2;
constexpr unsigned char kCipherHmacSaltMask = 0x3a;

static_assert(sizeof(BaseIOPrivateImpl::Header) == kArchiveHeaderSize, "the header is 64 bytes on disk");

bool pathExists(const std::string &path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// Bytes of the file at path through the project file registry's descriptor
// when this process has it open: closing a descriptor of its own would drop
// the database's POSIX locks on it.
bool readFileAt(const std::string &path, qint64 offset, int size, QByteArray *bytes)
{
    return ProjectFileLock::readAt(QFile::decodeName(path.c_str()), offset, size, bytes);
}

quint32 readBigEndian(std::istream &stream)
{
    unsigned char bytes[4];
    stream.read(reinterpret_cast<char *>(bytes), 4);
    if (stream.fail())
        throw std::runtime_error("Read Failed.");
    return qFromBigEndian<quint32>(bytes);
}

void writeBigEndian(std::ostream &stream, quint32 value)
{
    unsigned char bytes[4];
    qToBigEndian(value, bytes);
    stream.write(reinterpret_cast<const char *>(bytes), 4);
    if (stream.fail())
        throw std::runtime_error("Write Failed.");
}

QString fromStd(const std::string &path)
{
    return QString::fromStdString(path);
}

// Online backup of all pages at once; 0 on success, else the failing step.
// The backup reads free pages too, which a file written where secure delete
// was off holds as zeros or holes: they are no damage to it.
int backupDatabase(sqlite3 *destination, sqlite3 *source)
{
    sqlite3_backup *backup = sqlite3_backup_init(destination, "main", source, "main");
    if (!backup)
        return 1;
    const bool ciphertext = setPagesAreCiphertext(source, false);
    int rc = SQLITE_BUSY;
    for (int attempt = 0; attempt < kMaxBusyAttempts && (rc == SQLITE_BUSY || rc == SQLITE_LOCKED); ++attempt)
        rc = sqlite3_backup_step(backup, -1);
    setPagesAreCiphertext(source, ciphertext);
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE || finished != SQLITE_OK || sqlite3_errcode(destination) != SQLITE_OK)
        return 2;
    return 0;
}

// Drops what a freshly created archive holds, so an export can recreate
// the source's schema in its place.
bool clearSchema(sqlite3 *db)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db,
            "SELECT type, name FROM sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite_%'",
            -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return false;
    }
    QList<QPair<QByteArray, QByteArray>> objects;
    int rc;
    while ((rc = BaseIOPrivateImpl::stepRetrying(statement)) == SQLITE_ROW) {
        objects.append({QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))),
                        QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(statement, 1)))});
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        return false;
    for (const auto &object : objects) {
        char *sql = sqlite3_mprintf(object.first == "view" ? "DROP VIEW \"%w\";" : "DROP TABLE \"%w\";",
                                    object.second.constData());
        const int dropped = BaseIOPrivateImpl::execRetrying(db, sql);
        sqlite3_free(sql);
        if (dropped != SQLITE_OK)
            return false;
    }
    return true;
}

// SQLCipher's backup refuses to copy between an encrypted and a plain
// database (their pages differ in reserved space), so those copies attach
// the target to a connection on the source and export into it. 0 on
// success, else the failing step.
int exportDatabase(sqlite3 *source, const std::string &targetPath, const ArchiveKey *targetKey)
{
    sqlite3_stmt *attach = nullptr;
    const std::string sql = std::string("ATTACH DATABASE ? AS ") + kExportAlias + " KEY ?;";
    if (sqlite3_prepare_v2(source, sql.c_str(), -1, &attach, nullptr) != SQLITE_OK) {
        sqlite3_finalize(attach);
        return 1;
    }
    sqlite3_bind_text(attach, 1, targetPath.c_str(), -1, SQLITE_TRANSIENT);
    if (targetKey)
        sqlite3_bind_blob(attach, 2, targetKey->bytes, ArchiveKey::kSize, SQLITE_TRANSIENT);
    else
        sqlite3_bind_text(attach, 2, "", 0, SQLITE_TRANSIENT);
    const int attached = BaseIOPrivateImpl::stepRetrying(attach);
    // Finalising releases the statement's copy of the key.
    sqlite3_finalize(attach);
    if (attached != SQLITE_DONE)
        return 1;
    const std::string exportSql = std::string("SELECT sqlcipher_export('") + kExportAlias + "');";
    const int exported = BaseIOPrivateImpl::execRetrying(source, exportSql.c_str());
    const std::string detachSql = std::string("DETACH DATABASE ") + kExportAlias + ";";
    const int detached = BaseIOPrivateImpl::execRetrying(source, detachSql.c_str());
    return exported == SQLITE_OK && detached == SQLITE_OK ? 0 : 2;
}

// The page key as SQLCipher's raw key text, x'<64 hex digits>'; empty when
// it cannot be derived.
std::string derivePageKey(const unsigned char *key, const unsigned char *salt)
{
    unsigned char derived[ArchiveKey::kSize];
    if (PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char *>(key), ArchiveKey::kSize, salt, kPageKeySaltSize,
                               kPageKeyIterations, ArchiveKey::kSize, derived)
        != 1)
        return std::string();
    static const char kHexDigits[] = "0123456789ABCDEF";
    std::string text;
    // Sized once, so that no reallocation leaves a copy of the key behind.
    text.reserve(2 * ArchiveKey::kSize + 3);
    text += "x'";
    for (const unsigned char byte : derived) {
        text += kHexDigits[byte >> 4];
        text += kHexDigits[byte & 0xf];
    }
    text += '\'';
    OPENSSL_cleanse(derived, sizeof(derived));
    return text;
}

void forget(std::string &secret)
{
    if (!secret.empty())
        OPENSSL_cleanse(&secret[0], secret.size());
    secret.clear();
}

// A page key being derived ahead of the open that needs it, while a launch
// sets up its windows; the first open with the same key and salt takes it.
// One at a time: a newer one replaces it.
struct PageKeyAhead
{
    ~PageKeyAhead()
    {
        OPENSSL_cleanse(key.data(), key.size());
        if (pageKey.valid()) {
            std::string unused = pageKey.get();
            forget(unused);
        }
    }

    std::array<unsigned char, ArchiveKey::kSize> key;
    std::array<unsigned char, kPageKeySaltSize> salt;
    std::future<std::string> pageKey;
};

std::atomic<quint64> s_pageKeyDerivations{0};

std::mutex &pageKeyAheadMutex()
{
    static std::mutex s_mutex;
    return s_mutex;
}

std::unique_ptr<PageKeyAhead> &pageKeyAhead()
{
    static std::unique_ptr<PageKeyAhead> s_ahead;
    return s_ahead;
}

std::string rawPageKey(const ArchiveKey &key, const unsigned char *salt)
{
    std::unique_ptr<PageKeyAhead> ahead;
    {
        std::lock_guard<std::mutex> lock(pageKeyAheadMutex());
        std::unique_ptr<PageKeyAhead> &slot = pageKeyAhead();
        if (slot && std::memcmp(slot->key.data(), key.bytes, ArchiveKey::kSize) == 0
            && std::memcmp(slot->salt.data(), salt, kPageKeySaltSize) == 0)
            ahead = std::move(slot);
    }
    if (!ahead) {
        ++s_pageKeyDerivations;
        return derivePageKey(key.bytes, salt);
    }
    return ahead->pageKey.get();
}

// Keys a connection's pages. From then on every page it writes is
// ciphertext, the pages it frees too: secure delete overwrites them through
// the cipher, where a library built with it off would leave them as they
// were, or as zeros and holes in a file grown and shrunk by one batch. So a
// page that reads as zeros is damage to its reads.
bool keyPages(sqlite3 *db, const void *key, int size)
{
    if (sqlite3_key(db, key, size) != SQLITE_OK
        || BaseIOPrivateImpl::execRetrying(db, "PRAGMA secure_delete = ON;") != SQLITE_OK)
        return false;
    setPagesAreCiphertext(db, true);
    return true;
}

// Keys a new connection with the raw page key; false when that does not
// read the schema (the file changed since the key was derived).
bool keyWithPageKey(sqlite3 *db, const std::string &pageKey)
{
    return keyPages(db, pageKey.data(), int(pageKey.size()))
        && BaseIOPrivateImpl::execRetrying(db, "SELECT COUNT(*) FROM sqlite_master;") == SQLITE_OK;
}

} // namespace

ArchiveKey::ArchiveKey()
{
    std::memset(bytes, 0, sizeof(bytes));
}

ArchiveKey::~ArchiveKey()
{
    OPENSSL_cleanse(bytes, sizeof(bytes));
}

BaseIOPrivateImpl::BaseIOPrivateImpl(const std::string &path)
    : m_path(path)
{
}

BaseIOPrivateImpl::~BaseIOPrivateImpl()
{
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
    OPENSSL_cleanse(&m_header, sizeof(m_header));
    forget(m_pageKey);
}

int BaseIOPrivateImpl::execRetrying(sqlite3 *db, const char *sql)
{
    int rc = SQLITE_BUSY;
    for (int attempt = 0; attempt < kMaxBusyAttempts && rc == SQLITE_BUSY; ++attempt)
        rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    return rc;
}

int BaseIOPrivateImpl::stepRetrying(sqlite3_stmt *statement)
{
    int rc = SQLITE_BUSY;
    for (int attempt = 0; attempt < kMaxBusyAttempts && rc == SQLITE_BUSY; ++attempt) {
        if (attempt > 0)
            sqlite3_reset(statement);
        rc = sqlite3_step(statement);
    }
    return rc;
}

int BaseIOPrivateImpl::openDatabase(const std::string &path, int flags, sqlite3 **db)
{
    installArchiveVfs();
    *db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), db, flags, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(*db);
        *db = nullptr;
        return rc;
    }
    sqlite3_busy_timeout(*db, kBusyTimeoutMs);
    return rc;
}

std::string BaseIOPrivateImpl::cipherName() const
{
    return kDefaultCipherName;
}

bool BaseIOPrivateImpl::isReadOnly() const
{
    return m_db && sqlite3_db_readonly(m_db, "main") > 0;
}

int BaseIOPrivateImpl::version() const
{
    if (m_db)
        return int(m_header.version);
    QByteArray head;
    if (!readFileAt(m_path, 0, 12, &head))
        return -1;
    std::istringstream stream(head.toStdString(), std::ios::binary);
    stream.seekg(8);
    try {
        return int(readBigEndian(stream));
    } catch (const std::runtime_error &) {
        return -1;
    }
}

bool BaseIOPrivateImpl::deriveKey(ArchiveKey &key) const
{
    QByteArray salt = BaseIO::keySalt();
    if (m_header.magic != kProjectArchiveMagic)
        salt.append(reinterpret_cast<const char *>(&m_header.magic), 4);
    const int ok = PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char *>(m_header.keyMaterial),
                                          int(sizeof(m_header.keyMaterial)),
                                          reinterpret_cast<const unsigned char *>(salt.constData()), salt.size(),
                                          kKeyIterations, ArchiveKey::kSize, key.bytes);
    return ok == 1;
}

bool BaseIOPrivateImpl::applyCipher(sqlite3 *db, const ArchiveKey &key) const
{
    const std::string name = cipherName();
    if (name.empty())
        return true;
    if (name != kDefaultCipherName) {
        char *sql = sqlite3_mprintf("PRAGMA cipher = %Q;", name.c_str());
        const int rc = execRetrying(db, sql);
        sqlite3_free(sql);
        if (rc != SQLITE_OK)
            return false;
    }
    return keyPages(db, key.bytes, ArchiveKey::kSize);
}

bool BaseIOPrivateImpl::removeCreatedFile()
{
    return QFile::remove(fromStd(m_path));
}

bool BaseIOPrivateImpl::create(std::string &error)
{
    if (m_path.empty()) {
        error = "No file specified!";
        return false;
    }
    if (pathExists(m_path)) {
        error = "Cannot create file when one exists! Path: " + m_path;
        close();
        return false;
    }

    m_header = Header();
    m_header.magic = magicNumber();
    m_header.version = quint32(currentVersion());
    quint32 filler1 = 0;
    // A failed random source would give a predictable key: refuse instead.
    const bool random = RAND_bytes(reinterpret_cast<unsigned char *>(&filler1), 4) == 1
        && RAND_bytes(m_header.filler2, sizeof(m_header.filler2)) == 1
        && RAND_bytes(m_header.keyMaterial, sizeof(m_header.keyMaterial)) == 1
        && RAND_bytes(m_header.filler3, sizeof(m_header.filler3)) == 1;
    m_header.filler1 = filler1;
    ArchiveKey key;
    if (!random || !deriveKey(key)) {
        error = "Failed to generate the archive key";
        close();
        return false;
    }

    sqlite3 *db = nullptr;
    if (openDatabase(m_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &db) != SQLITE_OK) {
        error = "Failed to create file " + m_path;
        close();
        return false;
    }
    m_db = db;

    if (!applyCipher(m_db, key)) {
        error = "Failed to set cipher type!";
        close();
        removeCreatedFile();
        return false;
    }
    if (execRetrying(m_db, "CREATE TABLE tmp(field1 int); DROP TABLE tmp;") != SQLITE_OK) {
        error = "Failed to create files table";
        close();
        removeCreatedFile();
        return false;
    }

    // The database never touches the first 64 bytes, so the header goes in
    // beside the open connection. A file without it could never be opened.
    bool written = false;
    {
        std::fstream stream(m_path, std::ios::in | std::ios::out | std::ios::binary);
        if (stream) {
            try {
                stream.seekp(0);
                stream.write(reinterpret_cast<const char *>(&m_header.magic), 4);
                writeBigEndian(stream, m_header.filler1);
                writeBigEndian(stream, m_header.version);
                stream.write(reinterpret_cast<const char *>(m_header.filler2), sizeof(m_header.filler2));
                stream.write(reinterpret_cast<const char *>(m_header.keyMaterial), sizeof(m_header.keyMaterial));
                stream.write(reinterpret_cast<const char *>(m_header.filler3), sizeof(m_header.filler3));
                stream.flush();
                written = !stream.fail();
            } catch (const std::runtime_error &) {
                written = false;
            }
        }
    }
    if (!written) {
        error = "Couldn't finalize new file " + m_path;
        close();
        removeCreatedFile();
        return false;
    }
    return true;
}

quint64 BaseIOPrivateImpl::pageKeyDerivations()
{
    return s_pageKeyDerivations.load();
}

bool BaseIOPrivateImpl::readHeader(std::string &error, unsigned char *salt, bool *hasSalt)
{
    QByteArray head;
    if (!readFileAt(m_path, 0, kArchiveHeaderSize + kPageKeySaltSize, &head)) {
        error = "Failed to open file " + m_path;
        return false;
    }
    std::istringstream stream(head.toStdString(), std::ios::binary);
    stream.read(reinterpret_cast<char *>(&m_header.magic), 4);
    if (stream.gcount() != 4 || m_header.magic != magicNumber()) {
        error = "Wrong Magic Number read.";
        close();
        return false;
    }
    try {
        m_header.filler1 = readBigEndian(stream);
        m_header.version = readBigEndian(stream);
    } catch (const std::runtime_error &e) {
        error = e.what();
        close();
        return false;
    }
    if (!isVersionReadable(int(m_header.version))) {
        error = "Loaded file is not readable by this version of the application.";
        close();
        return false;
    }
    stream.read(reinterpret_cast<char *>(m_header.filler2), sizeof(m_header.filler2));
    stream.read(reinterpret_cast<char *>(m_header.keyMaterial), sizeof(m_header.keyMaterial));
    stream.read(reinterpret_cast<char *>(m_header.filler3), sizeof(m_header.filler3));
    stream.read(reinterpret_cast<char *>(salt), kPageKeySaltSize);
    *hasSalt = stream.gcount() == std::streamsize(kPageKeySaltSize);
    // Without a database image behind the header the library would see an
    // empty database and open it: a cut-off archive must not pass for an
    // empty one.
    stream.clear();
    stream.seekg(0, std::ios::end);
    const bool hasImage = stream && std::streamoff(stream.tellg()) > std::streamoff(kArchiveHeaderSize);
    if (!hasImage) {
        error = "Failed to decrypt data";
        close();
        return false;
    }
    return true;
}

bool BaseIOPrivateImpl::derivePageKeyAhead(std::string &error)
{
    if (isOpen()) {
        error = "Already have file open!";
        return false;
    }
    if (m_path.empty()) {
        error = "No file specified!";
        return false;
    }
    auto ahead = std::make_unique<PageKeyAhead>();
    bool hasSalt = false;
    if (!readHeader(error, ahead->salt.data(), &hasSalt))
        return false;
    if (!hasSalt || cipherName() != kDefaultCipherName) {
        error = "The archive's pages are not keyed with a derived key";
        return false;
    }
    {
        ArchiveKey key;
        if (!deriveKey(key)) {
            error = "Failed to set cipher type!";
            return false;
        }
        std::memcpy(ahead->key.data(), key.bytes, ArchiveKey::kSize);
    }
    ++s_pageKeyDerivations;
    // The thread works on copies of its own: this handle may go first.
    ahead->pageKey = std::async(std::launch::async, [key = ahead->key, salt = ahead->salt]() mutable {
        std::string text = derivePageKey(key.data(), salt.data());
        OPENSSL_cleanse(key.data(), key.size());
        return text;
    });
    {
        std::lock_guard<std::mutex> lock(pageKeyAheadMutex());
        std::swap(pageKeyAhead(), ahead);
    }
    // The one replaced, if any, ends here, out of the lock: it may still be
    // deriving.
    return true;
}

bool BaseIOPrivateImpl::open(std::string &error, bool readOnly)
{
    if (m_path.empty()) {
        error = "No file specified!";
        return false;
    }
    unsigned char salt[kPageKeySaltSize];
    bool hasSalt = false;
    if (!readHeader(error, salt, &hasSalt))
        return false;

    sqlite3 *db = nullptr;
    if (openDatabase(m_path, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, &db) != SQLITE_OK) {
        error = "Failed to open data chunk";
        close();
        return false;
    }
    m_db = db;

    ArchiveKey key;
    if (!deriveKey(key)) {
        error = "Failed to set cipher type!";
        close();
        return false;
    }
    if (hasSalt && cipherName() == kDefaultCipherName) {
        m_pageKey = rawPageKey(key, salt);
        if (!m_pageKey.empty() && keyWithPageKey(m_db, m_pageKey))
            return true;
        // Keyed once, a connection keeps its key: the passphrase needs a
        // new one.
        forget(m_pageKey);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        if (openDatabase(m_path, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, &db) != SQLITE_OK) {
            error = "Failed to open data chunk";
            close();
            return false;
        }
        m_db = db;
    }
    if (!applyCipher(m_db, key)) {
        error = "Failed to set cipher type!";
        close();
        return false;
    }
    if (execRetrying(m_db, "SELECT COUNT(*) FROM sqlite_master;") != SQLITE_OK) {
        error = "Failed to decrypt data";
        close();
        return false;
    }
    return true;
}

bool BaseIOPrivateImpl::pagePassesCheck(quint32 page) const
{
    // The raw key text is x'<64 hex digits>'.
    if (!m_db || page == 0 || m_pageKey.size() != 2 * ArchiveKey::kSize + 3)
        return false;
    QByteArray salt;
    QByteArray bytes;
    if (!readFileAt(m_path, kArchiveHeaderSize, kPageKeySaltSize, &salt) || salt.size() != kPageKeySaltSize
        || !readFileAt(m_path, kArchiveHeaderSize + qint64(page - 1) * kCipherPageSize, kCipherPageSize, &bytes)
        || bytes.size() != kCipherPageSize)
        return false;
    QByteArray pageKey = QByteArray::fromHex(QByteArray::fromRawData(m_pageKey.data() + 2, 2 * ArchiveKey::kSize));
    unsigned char hmacSalt[kPageKeySaltSize];
    for (int i = 0; i < kPageKeySaltSize; ++i)
        hmacSalt[i] = static_cast<unsigned char>(salt.at(i)) ^ kCipherHmacSaltMask;
    unsigned char hmacKey[ArchiveKey::kSize];
    const bool derived = pageKey.size() == ArchiveKey::kSize
        && PKCS5_PBKDF2_HMAC_SHA1(pageKey.constData(), pageKey.size(), hmacSalt, kPageKeySaltSize,
                                  kCipherHmacKeyIterations, ArchiveKey::kSize, hmacKey)
            == 1;
    OPENSSL_cleanse(pageKey.data(), size_t(pageKey.size()));
    if (!derived)
        return false;
    const int start = page == 1 ? kPageKeySaltSize : 0;
    const int checked = kCipherPageSize - kCipherReserveSize + kCipherIvSize;
    const QByteArray stored = bytes.mid(checked, kCipherHmacSize);
    // The page number follows the checked bytes, in the stored HMAC's place.
    const quint32 number = qToLittleEndian(page);
    std::memcpy(bytes.data() + checked, &number, sizeof number);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macSize = 0;
    const bool computed = HMAC(EVP_sha1(), hmacKey, ArchiveKey::kSize,
                               reinterpret_cast<const unsigned char *>(bytes.constData()) + start,
                               size_t(checked - start) + sizeof number, mac, &macSize)
        != nullptr;
    OPENSSL_cleanse(hmacKey, sizeof hmacKey);
    return computed && macSize == unsigned(kCipherHmacSize)
        && std::memcmp(mac, stored.constData(), size_t(kCipherHmacSize)) == 0;
}

bool BaseIOPrivateImpl::openReaderOf(std::string &error, const BaseIOPrivateImpl &source)
{
    m_readerOpenCode = 0;
    m_readerOpenSystemError = 0;
    if (!source.m_db || source.magicNumber() != magicNumber()) {
        error = "No Tavrine file open!";
        return false;
    }
    m_path = source.m_path;
    m_header = source.m_header;
    sqlite3 *db = nullptr;
    if (!source.m_pageKey.empty()) {
        if (openDatabase(m_path, SQLITE_OPEN_READONLY, &db) == SQLITE_OK && keyWithPageKey(db, source.m_pageKey)) {
            m_db = db;
            m_pageKey = source.m_pageKey;
            return true;
        }
        sqlite3_close_v2(db);
        db = nullptr;
    }
    const int opened = openDatabase(m_path, SQLITE_OPEN_READONLY, &db);
    if (opened != SQLITE_OK) {
        m_readerOpenSystemError = errno;
        m_readerOpenCode = opened;
        error = "Failed to open data chunk";
        close();
        return false;
    }
    m_db = db;
    ArchiveKey key;
    if (!deriveKey(key) || !applyCipher(m_db, key)) {
        error = "Failed to set cipher type!";
        close();
        return false;
    }
    if (execRetrying(m_db, "SELECT COUNT(*) FROM sqlite_master;") != SQLITE_OK) {
        m_readerOpenCode = sqlite3_extended_errcode(m_db);
        m_readerOpenSystemError = sqlite3_system_errno(m_db);
        error = "Failed to decrypt data";
        close();
        return false;
    }
    return true;
}

void BaseIOPrivateImpl::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    OPENSSL_cleanse(&m_header, sizeof(m_header));
    forget(m_pageKey);
}

bool BaseIOPrivateImpl::openSecondConnection(sqlite3 **db) const
{
    if (openDatabase(m_path, SQLITE_OPEN_READWRITE, db) != SQLITE_OK)
        return false;
    ArchiveKey key;
    if (!deriveKey(key) || !applyCipher(*db, key)) {
        sqlite3_close_v2(*db);
        *db = nullptr;
        return false;
    }
    return true;
}

bool BaseIOPrivateImpl::convert(std::string &error, BaseIOPrivateImpl &target)
{
    if (!m_db && !open(error, false))
        return false;
    if (target.isOpen()) {
        error = "Cannot convert file when already open!";
        return false;
    }
    if (!target.create(error))
        return false;

    int failedStep = 0;
    if (isEncrypted() == target.isEncrypted()) {
        failedStep = backupDatabase(target.m_db, m_db);
    } else {
        sqlite3 *source = nullptr;
        ArchiveKey targetKey;
        if (!openSecondConnection(&source) || !target.deriveKey(targetKey) || !clearSchema(target.m_db)) {
            failedStep = 1;
        } else {
            failedStep = exportDatabase(source, target.m_path, target.isEncrypted() ? &targetKey : nullptr);
        }
        sqlite3_close_v2(source);
    }
    if (failedStep != 0) {
        error = "Failed to convert to output file (Step " + std::to_string(failedStep) + ")";
        target.close();
        return false;
    }
    return true;
}

bool BaseIOPrivateImpl::decryptTo(std::string &error, const std::string &outputPath)
{
    if (pathExists(outputPath)) {
        error = "File already exists! " + outputPath;
        return false;
    }
    sqlite3 *output = nullptr;
    if (openDatabase(outputPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &output) != SQLITE_OK) {
        error = "Failed to create output file";
        return false;
    }

    int failedStep = 0;
    if (!isEncrypted()) {
        failedStep = backupDatabase(output, m_db);
    } else {
        // A connection of its own: ours may be read-only, and an attached
        // database inherits that.
        sqlite3 *source = nullptr;
        failedStep = openSecondConnection(&source) ? exportDatabase(source, outputPath, nullptr) : 1;
        sqlite3_close_v2(source);
    }
    sqlite3_close_v2(output);
    if (failedStep != 0) {
        error = "Failed to decrypt to output file (Step " + std::to_string(failedStep) + ")";
        return false;
    }

    QFile shifted(fromStd(outputPath));
    if (!shifted.open(QIODevice::ReadOnly) || !shifted.seek(kArchiveHeaderSize)) {
        error = "Failed to finalize decrypted file (Step 1)";
        return false;
    }
    const QByteArray database = shifted.readAll();
    shifted.close();
    // Replaced as a whole, so a failure cannot leave a half-written file.
    QSaveFile plain(fromStd(outputPath));
    if (!plain.open(QIODevice::WriteOnly) || plain.write(database) != database.size() || !plain.commit()) {
        error = "Failed to finalize decrypted file (Step 2)";
        return false;
    }
    return true;
}

bool BaseIOPrivateImpl::encryptFrom(std::string &error, const std::string &inputPath)
{
    QFile input(fromStd(inputPath));
    if (!input.open(QIODevice::ReadOnly)) {
        error = "Failed to open file " + inputPath;
        return false;
    }
    QTemporaryFile temporary;
    if (!temporary.open()) {
        error = "Couldn't write to temp file " + temporary.fileTemplate().toStdString();
        return false;
    }
    const std::string temporaryPath = temporary.fileName().toStdString();
    bool copied = temporary.write(QByteArray(kArchiveHeaderSize, '\0')) == kArchiveHeaderSize;
    while (copied && !input.atEnd()) {
        const QByteArray chunk = input.read(1 << 20);
        copied = !chunk.isEmpty() && temporary.write(chunk) == chunk.size();
    }
    input.close();
    copied = temporary.flush() && copied;
    temporary.close();
    if (!copied) {
        error = "Couldn't write to temp file " + temporaryPath;
        return false;
    }

    if (!create(error))
        return false;

    sqlite3 *source = nullptr;
    std::string failure;
    if (openDatabase(temporaryPath, SQLITE_OPEN_READWRITE, &source) != SQLITE_OK) {
        failure = "Failed to open input file";
    } else {
        int failedStep = 0;
        if (!isEncrypted()) {
            failedStep = backupDatabase(m_db, source);
        } else {
            ArchiveKey key;
            failedStep = deriveKey(key) && clearSchema(m_db) ? exportDatabase(source, m_path, &key) : 1;
        }
        if (failedStep != 0)
            failure = "Failed to encrypt to output file (Step " + std::to_string(failedStep) + ")";
    }
    sqlite3_close_v2(source);
    if (!failure.empty()) {
        error = failure;
        close();
        removeCreatedFile();
        return false;
    }
    return true;
}

} // namespace Prax
