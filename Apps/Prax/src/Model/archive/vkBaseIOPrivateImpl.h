#pragma once

#include <QtGlobal>

#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace Prax {

// The archive key: raw bytes handed to the cipher as its passphrase. Wiped
// when it goes out of scope so it never outlives the keying.
struct ArchiveKey
{
    ArchiveKey();
    ~ArchiveKey();
    ArchiveKey(const ArchiveKey &) = delete;
    ArchiveKey &operator=(const ArchiveKey &) = delete;

    static constexpr int kSize = 32;
    unsigned char bytes[kSize];
};

// The magic as the number whose bytes in memory are the four characters, so
// writing it in host order puts the characters in file order.
constexpr quint32 archiveMagic(const char (&chars)[5])
{
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    return quint32(quint8(chars[0])) | (quint32(quint8(chars[1])) << 8)
        | (quint32(quint8(chars[2])) << 16) | (quint32(quint8(chars[3])) << 24);
#else
    return (quint32(quint8(chars[0])) << 24) | (quint32(quint8(chars[1])) << 16)
        | (quint32(quint8(chars[2])) << 8) | quint32(quint8(chars[3]));
#endif
}

constexpr quint32 kProjectArchiveMagic = archiveMagic("QMRX");

// The state and file work behind a BaseIO handle; each archive kind derives
// its own. Used on the owner's thread(s) under the owner's lock.
class BaseIOPrivateImpl
{
public:
    struct Header
    {
        quint32 magic = 0;
        quint32 filler1 = 0;
        quint32 version = 0;
        unsigned char filler2[4] = {};
        unsigned char keyMaterial[32] = {};
        unsigned char filler3[16] = {};
    };

    explicit BaseIOPrivateImpl(const std::string &path);
    virtual ~BaseIOPrivateImpl();

    BaseIOPrivateImpl(const BaseIOPrivateImpl &) = delete;
    BaseIOPrivateImpl &operator=(const BaseIOPrivateImpl &) = delete;

    virtual bool create(std::string &error);
    virtual bool open(std::string &error, bool readOnly);
    bool openReaderOf(std::string &error, const BaseIOPrivateImpl &source);
    int readerOpenCode() const { return m_readerOpenCode; }
    int readerOpenSystemError() const { return m_readerOpenSystemError; }
    virtual bool upgrade(std::string &error, const std::string &targetPath) = 0;
    virtual void close();
    virtual std::string cipherName() const;
    virtual quint32 magicNumber() const = 0;
    virtual int currentVersion() const = 0;
    virtual bool isReadOnly() const;
    virtual bool isVersionReadable(int version) const = 0;

    bool convert(std::string &error, BaseIOPrivateImpl &target);
    bool decryptTo(std::string &error, const std::string &outputPath);
    bool encryptFrom(std::string &error, const std::string &inputPath);

    bool isOpen() const { return m_db != nullptr; }
    bool isEncrypted() const { return !cipherName().empty(); }
    int version() const;
    sqlite3 *databaseHandle() const { return m_db; }
    const std::string &path() const { return m_path; }
    const Header &header() const { return m_header; }

    // False when the key could not be derived; the key is then unusable.
    bool deriveKey(ArchiveKey &key) const;
    // Starts deriving the page key of this closed handle's file on a thread
    // of its own. The next open of an archive with the same key and salt,
    // through any handle, takes that key instead of deriving it again (and
    // waits for it if need be). False when the header cannot be read or the
    // pages are keyed some other way.
    bool derivePageKeyAhead(std::string &error);
    // Page keys derived so far in this process, ahead or at an open.
    static quint64 pageKeyDerivations();
    // Whether the page numbered page (from 1) of the file on disk now
    // passes the cipher's check under the open connection's key; false when
    // it does not or cannot be told (no page key, the page not there).
    bool pagePassesCheck(quint32 page) const;

    // Every statement retries on SQLITE_BUSY a bounded number of times on
    // top of the connection's busy timeout, so a stuck lock ends in an error.
    static int execRetrying(sqlite3 *db, const char *sql);
    static int stepRetrying(sqlite3_stmt *statement);
    // Opens a connection through the shifted file layer with a busy timeout.
    static int openDatabase(const std::string &path, int flags, sqlite3 **db);

protected:
    void setPath(const std::string &path) { m_path = path; }
    void setHeaderVersion(quint32 version) { m_header.version = version; }
    bool applyCipher(sqlite3 *db, const ArchiveKey &key) const;

private:
    // Reads the header into m_header and the salt of the database image
    // behind it; false, with the handle closed, when the file is no readable
    // archive of this kind.
    bool readHeader(std::string &error, unsigned char *salt, bool *hasSalt);
    bool removeCreatedFile();
    bool openSecondConnection(sqlite3 **db) const;

    Header m_header;
    std::string m_path;
    sqlite3 *m_db = nullptr;
    // SQLCipher's raw key text of the open file's pages, for the file's
    // reader connections; empty when the connection was keyed otherwise.
    std::string m_pageKey;
    // What the last failed openReaderOf() came from.
    int m_readerOpenCode = 0;
    int m_readerOpenSystemError = 0;
};

} // namespace Prax
