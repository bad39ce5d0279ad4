#pragma once

#include <QtGlobal>

#include <string>

struct sqlite3;
class QByteArray;
class QString;

namespace Prax {

class BaseIOPrivateImpl;

// Cipher every encrypted archive kind keys its database with.
extern const char *const kDefaultCipherName;

// Settings group and key holding the 12-character salt of the archive key,
// and the value used while the setting is absent. Every build must read the
// same value, or archives written by one will not open in another.
extern const char *const kArchiveSettingsGroup;
extern const char *const kKeySaltSettingsKey;
extern const char *const kDefaultKeySalt;

// A single-file archive: a 64-byte plain header followed by an SQLite
// database (encrypted for every kind but the cache). Owns its implementation.
// No lock of its own: the owner serialises access to one archive.
// Paths and error texts are UTF-8 std::string; a failing operation assigns
// its reason to the error text and leaves it alone on success.
class BaseIO
{
public:
    virtual ~BaseIO();

    BaseIO(const BaseIO &) = delete;
    BaseIO &operator=(const BaseIO &) = delete;

    bool create(std::string &error);
    bool open(std::string &error, bool readOnly);
    // Opens this closed handle as a read-only connection of its own on the
    // database of source, which must be open and of the same kind. Keyed
    // from what source holds in memory: the file's header is not read
    // again. For readers on other threads, since one connection runs one
    // statement at a time.
    bool openReaderOf(std::string &error, const BaseIO &source);
    // The database's extended result code and the system's error number
    // behind the last openReaderOf() that failed, 0 where it gave none: the
    // connection is closed by then, and they tell a damaged file from a
    // busy or unreachable one.
    int readerOpenFailure(int *systemError = nullptr) const;
    // Starts deriving the key of this closed archive's pages on a thread of
    // its own, so that a later open of the file (by any handle) finds it
    // ready. False when the file is no archive of this kind or its pages
    // are keyed some other way; the open then derives the key itself.
    bool derivePageKeyAhead(std::string &error);
    // Page keys derived so far in this process, ahead or at an open: the
    // slow part of an open.
    static quint64 pageKeyDerivations();
    // Whether the page numbered page (from 1) of the open file as it is on
    // disk now passes the cipher's check: a page this connection's key no
    // longer decrypts is damaged or another file's.
    bool pagePassesCheck(quint32 page) const;
    void close();

    bool isOpen() const;
    const std::string &path() const;
    bool isReadOnly() const;
    quint32 magicNumber() const;
    // While open the header's version; while closed read from the file,
    // -1 when it cannot be read or is shorter than a header's version field.
    int version() const;
    int currentVersion() const;
    sqlite3 *databaseHandle() const;

    bool upgrade(std::string &error, const std::string &targetPath);
    // Creates target (which must be closed) and copies this archive's
    // database into it; opens this archive read-write if it was closed.
    bool convert(std::string &error, BaseIO &target);
    // Writes the database out as a plain SQLite file without a header.
    bool decryptTo(std::string &error, const std::string &outputPath);
    // Builds this (closed) archive from a plain SQLite database file.
    bool encryptFrom(std::string &error, const std::string &inputPath);

    // The salt the key is derived with: the setting, or the default when it
    // is absent or not 12 ASCII characters.
    static QByteArray keySalt();

protected:
    explicit BaseIO(BaseIOPrivateImpl *impl);

    BaseIOPrivateImpl *impl() const { return m_impl; }

private:
    BaseIOPrivateImpl *m_impl;
};

} // namespace Prax
