#pragma once

#include "Model/archive/vkProjectFile.h"
#include "Model/objects/vkModelFwd.h"
#include "Model/project/vkProject.h"

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>

namespace Prax {

class PraxColorIO;

// The archive side of the looks export and import, and the mapping of an
// imported project onto the open one. Used by Prax::Project; GUI thread.

using ArchiveEntries = QVector<QPair<QString, QByteArray>>;

// Entry names of a looks archive.
extern const char *const kLooksTexturePrefix;

// Builds a looks archive of the given kind beside path (path + "~tmp") and
// renames it over path only when every entry was written, so a file at path
// survives any failure. Stale "~" and "~tmp" files are removed first; a
// partial archive is removed again. On failure *error (may be null) gets
// the reason, the system's words where it gave one, and *failure (may be
// null) what the reason comes to: a full disk, a refusal or another one.
bool writeLooksArchive(const QString &path, IOTarget target, const ArchiveEntries &entries, QString *error,
                       ProjectFile::CopyFailure *failure = nullptr);

// The textures and decals of the materials of every part and part-group
// state of these looks, each once, in the order first met; null handles
// left out.
QVector<TextureSP> texturesUsedByLooks(const QVector<LookSP> &looks);

// A received archive is somebody else's file: open it read-only and accept
// it only when its database holds the files table as the archive family
// creates it and nothing that could run code or stand in for that table
// (no view, trigger, index or other table). On failure the archive is
// closed and error gets the reason.
bool openReceivedArchive(PraxColorIO &archive, QString &error);
// The schema test alone, on an open archive.
bool hasPlainFilesTable(const PraxColorIO &archive);

// Re-points the states of the imported looks at the current project's
// parts, lights and groups, dissolving the imported groups first when the
// two group structures differ. Changes only the imported project.
bool mapImportedProjectToCurrentProject(Project *imported, Project *current, QString &error);

} // namespace Prax
