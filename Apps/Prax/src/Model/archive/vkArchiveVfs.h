#pragma once

#include <QtGlobal>

namespace Prax {

// Archives keep a 64-byte plain header in front of their database image, so
// the database library must see every file it opens as starting 64 bytes in.
constexpr int kArchiveHeaderSize = 64;

// Name under which the shifting file layer is registered.
extern const char *const kArchiveVfsName;

// Registers the shifting file layer as the process's default, once; safe to
// call from any thread. Every path that opens a database calls it first.
void installArchiveVfs();

// Lets the next bytes writes of the whole process through the layer succeed
// and fails every later one with SQLITE_FULL, as a full disk would; a
// negative count lifts the limit. For tests of what survives a full disk.
void setArchiveWriteBudget(qint64 bytes);

} // namespace Prax
