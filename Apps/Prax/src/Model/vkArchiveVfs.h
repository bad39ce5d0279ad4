#pragma once

namespace Prax {

// Archives keep a 64-byte plain header in front of their database image, so
// the database library must see every file it opens as starting 64 bytes in.
constexpr int kArchiveHeaderSize = 64;

// Name under which the shifting file layer is registered.
extern const char *const kArchiveVfsName;

// Registers the shifting file layer as the process's default, once; safe to
// call from any thread. Every path that opens a database calls it first.
void installArchiveVfs();

} // namespace Prax
