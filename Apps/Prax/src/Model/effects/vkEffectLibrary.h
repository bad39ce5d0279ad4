#pragma once

#include <QString>

namespace Prax {

// The built-in effect files, compiled into the model library as resources.
extern const char *const kBuiltInEffectsFolder;

// The bundle's effects folder: "Resources/Effects" beside the executable's
// folder. Needs the application object.
QString bundleEffectsFolder();

// Reads every "*.sfx" file of the folder, by name ignoring case, and
// registers its effects; files that cannot be opened are skipped. Returns
// the number of files read.
int readEffectFiles(const QString &folder);

// The built-in effects first, then those of the bundle's folder, so the
// registry lists them in that order. GUI thread, at start-up.
void readAllEffectFiles();

} // namespace Prax
