#pragma once

#include <QtGlobal>

struct sqlite3;

namespace Prax {

// Archives keep a 64-byte plain header in front of their database image, so
// the database library must see every file it opens as starting 64 bytes in.
constexpr int kArchiveHeaderSize = 64;

// Name under which the shifting file layer is registered.
extern const char *const kArchiveVfsName;

// Registers the shifting file layer as the process's default, once; safe to
// call from any thread. Every path that opens a database calls it first.
void installArchiveVfs();

// Tells the layer that every page of the connection's main database is
// ciphertext (on), or that a reader is about to fetch pages that need hold
// nothing (off, for the length of an online backup). While on, a page that
// reads whole as zeros is damage: the cipher hands such a page out as an
// empty one with no word, since the database also reads pages past a file's
// end that way. Said by the archive once it has keyed the connection.
// Returns what it was before.
bool setPagesAreCiphertext(sqlite3 *db, bool on);

// Lets the next bytes writes of the whole process through the layer succeed
// and fails every later one with SQLITE_FULL, as a full disk would; a
// negative count lifts the limit. For tests of what survives a full disk.
void setArchiveWriteBudget(qint64 bytes);

} // namespace Prax
