#pragma once

#include <QString>

namespace Vostrek {
namespace UI {

// Prepares the library before any of its widgets is made: registers the
// value types its signals carry. Safe to call more than once.
void Initialise();

// True once Initialise() has run in this process.
bool IsInitialised();

// The folder that holds the running executable, as an absolute path. Works
// before a QApplication exists: the program path (argv[0]) is only the
// fallback when the system cannot name the executable itself.
QString ApplicationDirPath(const QString &programPath);

} // namespace UI
} // namespace Vostrek
