#include "Model/archive/vkArchiveVfs.h"

#include <sqlcipher/sqlite3.h>

#include <QtGlobal>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

namespace Prax {

const char *const kArchiveVfsName = "vk-offset";

namespace {

// Tells a file of ours whether its pages are all ciphertext; the argument
// is an int, non-zero for on, and gets what it was. Above 100, as the
// library asks of its users' own requests.
constexpr int kFcntlPagesAreCiphertext = 0x564b01;

// Our file object is followed in the same allocation by the platform file
// layer's own object, which does the real work.
struct ShiftedFile
{
    sqlite3_file base;
    sqlite3_file *real;
    // A database's own file, not a journal or a temporary file: only its
    // pages are the ones the cipher wrote.
    bool mainDatabase;
    // Set once the archive keyed the connection; read by whichever thread
    // the connection serves.
    std::atomic<bool> ciphertext;
};

sqlite3_vfs *s_platformVfs = nullptr;
sqlite3_vfs s_shiftedVfs;
sqlite3_io_methods s_methods;
// Bytes left before writes fail as on a full disk; negative: no limit.
std::atomic<qint64> s_writeBudget{-1};

sqlite3_file *realFile(sqlite3_file *file)
{
    return reinterpret_cast<ShiftedFile *>(file)->real;
}

int shiftedClose(sqlite3_file *file)
{
    sqlite3_file *real = realFile(file);
    int rc = SQLITE_OK;
    if (real->pMethods)
        rc = real->pMethods->xClose(real);
    file->pMethods = nullptr;
    return rc;
}

// Each byte equal to the next, and the first zero.
bool allZeros(const void *buffer, int amount)
{
    const auto *bytes = static_cast<const unsigned char *>(buffer);
    return amount > 0 && bytes[0] == 0 && std::memcmp(bytes, bytes + 1, size_t(amount - 1)) == 0;
}

// Every page this program writes into an encrypted archive is ciphertext,
// and the pages the database frees are overwritten through the cipher too
// (secure delete, which the archive turns on): whole zeros where the
// database asks for a page's content are damage, whichever entry the page
// holds. The cipher passes them as an empty page, since that is how a read
// past the file's end arrives, and the last page of an entry read that way
// is no error to the database either. A read that ran past the file's end
// is told as a short read, not judged here.
int shiftedRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    auto *shifted = reinterpret_cast<ShiftedFile *>(file);
    sqlite3_file *real = shifted->real;
    const int rc = real->pMethods->xRead(real, buffer, amount, offset + kArchiveHeaderSize);
    if (rc == SQLITE_OK && amount > 0 && shifted->mainDatabase && shifted->ciphertext.load(std::memory_order_relaxed)
        && allZeros(buffer, amount))
        return SQLITE_CORRUPT;
    return rc;
}

int shiftedWrite(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset)
{
    sqlite3_file *real = realFile(file);
    if (s_writeBudget.load() >= 0 && s_writeBudget.fetch_sub(amount) < amount) {
        s_writeBudget.store(0);
        return SQLITE_FULL;
    }
    return real->pMethods->xWrite(real, buffer, amount, offset + kArchiveHeaderSize);
}

// The platform layer rounds the shifted length up to its chunk size itself.
int shiftedTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xTruncate(real, size + kArchiveHeaderSize);
}

int shiftedSync(sqlite3_file *file, int flags)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xSync(real, flags);
}

// The size the library sees, like every offset, starts after the header (or
// the gap): a journal's length decides how many records a rollback reads,
// so reporting the header's 64 bytes too would read past the last record
// and leave the journal hot for ever.
int shiftedFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    sqlite3_file *real = realFile(file);
    sqlite3_int64 fileSize = 0;
    const int rc = real->pMethods->xFileSize(real, &fileSize);
    *size = rc == SQLITE_OK ? qMax<sqlite3_int64>(0, fileSize - kArchiveHeaderSize) : 0;
    return rc;
}

int shiftedLock(sqlite3_file *file, int level)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xLock(real, level);
}

int shiftedUnlock(sqlite3_file *file, int level)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xUnlock(real, level);
}

int shiftedCheckReservedLock(sqlite3_file *file, int *result)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xCheckReservedLock(real, result);
}

int shiftedFileControl(sqlite3_file *file, int op, void *arg)
{
    sqlite3_file *real = realFile(file);
    if (op == kFcntlPagesAreCiphertext) {
        auto *shifted = reinterpret_cast<ShiftedFile *>(file);
        if (!arg)
            return SQLITE_MISUSE;
        int *value = static_cast<int *>(arg);
        *value = shifted->ciphertext.exchange(*value != 0) ? 1 : 0;
        return SQLITE_OK;
    }
    // A memory map would be addressed without the shift: keep it off even
    // when someone asks for one with "PRAGMA mmap_size".
    if (op == SQLITE_FCNTL_MMAP_SIZE && arg) {
        auto *limit = static_cast<sqlite3_int64 *>(arg);
        if (*limit > 0)
            *limit = 0;
    }
    // A size hint is a library length like any other.
    if (op == SQLITE_FCNTL_SIZE_HINT && arg) {
        sqlite3_int64 hint = *static_cast<sqlite3_int64 *>(arg) + kArchiveHeaderSize;
        return real->pMethods->xFileControl(real, op, &hint);
    }
    return real->pMethods->xFileControl(real, op, arg);
}

int shiftedSectorSize(sqlite3_file *file)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xSectorSize(real);
}

int shiftedDeviceCharacteristics(sqlite3_file *file)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xDeviceCharacteristics(real);
}

int shiftedShmMap(sqlite3_file *file, int region, int size, int extend, void volatile **memory)
{
    sqlite3_file *real = realFile(file);
    if (real->pMethods->iVersion < 2 || !real->pMethods->xShmMap)
        return SQLITE_IOERR_SHMMAP;
    return real->pMethods->xShmMap(real, region, size, extend, memory);
}

int shiftedShmLock(sqlite3_file *file, int offset, int count, int flags)
{
    sqlite3_file *real = realFile(file);
    if (real->pMethods->iVersion < 2 || !real->pMethods->xShmLock)
        return SQLITE_IOERR_SHMLOCK;
    return real->pMethods->xShmLock(real, offset, count, flags);
}

void shiftedShmBarrier(sqlite3_file *file)
{
    sqlite3_file *real = realFile(file);
    if (real->pMethods->iVersion >= 2 && real->pMethods->xShmBarrier)
        real->pMethods->xShmBarrier(real);
}

int shiftedShmUnmap(sqlite3_file *file, int deleteFlag)
{
    sqlite3_file *real = realFile(file);
    if (real->pMethods->iVersion < 2 || !real->pMethods->xShmUnmap)
        return SQLITE_OK;
    return real->pMethods->xShmUnmap(real, deleteFlag);
}

int shiftedOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *shifted = reinterpret_cast<ShiftedFile *>(file);
    shifted->real = reinterpret_cast<sqlite3_file *>(shifted + 1);
    shifted->real->pMethods = nullptr;
    shifted->mainDatabase = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    new (&shifted->ciphertext) std::atomic<bool>(false);
    const int rc = s_platformVfs->xOpen(s_platformVfs, name, shifted->real, flags, outFlags);
    // The library calls xClose only when pMethods is set; mirror the platform
    // layer so a failed open is never closed twice or leaked.
    file->pMethods = shifted->real->pMethods ? &s_methods : nullptr;
    return rc;
}

void registerVfs()
{
    s_platformVfs = sqlite3_vfs_find(nullptr);
    if (!s_platformVfs)
        return;

    s_methods = sqlite3_io_methods();
    // Version 2: shared memory for WAL, but no xFetch/xUnfetch, whose
    // memory-mapped pages would bypass the shift.
    s_methods.iVersion = 2;
    s_methods.xClose = shiftedClose;
    s_methods.xRead = shiftedRead;
    s_methods.xWrite = shiftedWrite;
    s_methods.xTruncate = shiftedTruncate;
    s_methods.xSync = shiftedSync;
    s_methods.xFileSize = shiftedFileSize;
    s_methods.xLock = shiftedLock;
    s_methods.xUnlock = shiftedUnlock;
    s_methods.xCheckReservedLock = shiftedCheckReservedLock;
    s_methods.xFileControl = shiftedFileControl;
    s_methods.xSectorSize = shiftedSectorSize;
    s_methods.xDeviceCharacteristics = shiftedDeviceCharacteristics;
    s_methods.xShmMap = shiftedShmMap;
    s_methods.xShmLock = shiftedShmLock;
    s_methods.xShmBarrier = shiftedShmBarrier;
    s_methods.xShmUnmap = shiftedShmUnmap;

    // Everything but opening is the platform layer's own (its routines only
    // look at the settings copied here).
    s_shiftedVfs = *s_platformVfs;
    s_shiftedVfs.szOsFile = static_cast<int>(sizeof(ShiftedFile)) + s_platformVfs->szOsFile;
    s_shiftedVfs.pNext = nullptr;
    s_shiftedVfs.zName = kArchiveVfsName;
    s_shiftedVfs.xOpen = shiftedOpen;
    sqlite3_vfs_register(&s_shiftedVfs, 1);
}

} // namespace

void installArchiveVfs()
{
    static std::once_flag once;
    std::call_once(once, registerVfs);
}

bool setPagesAreCiphertext(sqlite3 *db, bool on)
{
    int value = on ? 1 : 0;
    if (!db || sqlite3_file_control(db, "main", kFcntlPagesAreCiphertext, &value) != SQLITE_OK)
        return false;
    return value != 0;
}

void setArchiveWriteBudget(qint64 bytes)
{
    s_writeBudget.store(bytes < 0 ? -1 : bytes);
}

} // namespace Prax
