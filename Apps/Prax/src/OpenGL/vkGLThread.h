#pragma once

class QThread;

namespace OpenGL {

// The thread that owns the application's shared GL objects (textures in the
// caches, compiled programs): the application's GUI thread, or null while
// no application object exists.
QThread *glThread();

// A recovering assert for GL entry points: true on owner's thread (or for
// a null owner); otherwise logs an error naming the call, asserts, and
// returns false so that the caller refuses the call instead of racing the
// owner on caches that take no lock.
bool checkOwningThread(const QThread *owner, const char *call);

// Whether checkOwningThread asserts before refusing (on by default). Tests
// of the refusal itself turn it off.
void setThreadGuardAsserts(bool on);

} // namespace OpenGL
