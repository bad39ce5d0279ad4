#pragma once

#include "Model/archive/vkProjectFile.h"

#include <QString>

namespace Prax {

class ProjectController;

// The boxes of a project window's file commands: what a save, a copy or an
// export could not do, and the questions they ask before going on. Each
// goes through the prompt seam. GUI thread.
namespace SaveReports {

// A message box without parent and with only an OK button; the model's
// reason, when there is one, below the fixed text. The storage's own words,
// when given, go behind the details.
void reportError(const QString &text, const QString &reason = QString(), const QString &words = QString());

// Whether target is the open project's own file under any of its names,
// telling the user so: a looks file written there would take the project's
// place, and the export refuses it.
bool refuseOwnProjectFile(const ProjectController *own, const QString &target);

// Tells that the file at path is no longer the project's (replaced, gone
// from disk, or damaged where it lies so that it no longer holds what is
// saved into it) and offers to save the project under another name; true
// when the user takes the offer. The path is cut in its middle, where a long
// path says least, and shown in full behind the details, with the reason.
bool offerSaveAsForLostFile(const QString &path, bool damaged = false, const QString &reason = QString());

// The box of a copy or save that failed, naming the side that failed. A
// save in place writes into the project's own file, chosen and current.
void reportCopyFailure(const QString &chosen, const QString &current, ProjectFile::CopyFailure failure,
                       const QString &reason, bool inPlace = false);

// The box of a looks export that wrote nothing, saying why: a refusal or a
// full disk as for a save, with the system's words beside them; else the
// system's words themselves. A file at path stays as it was.
void reportExportFailure(const QString &path, ProjectFile::CopyFailure failure, const QString &reason);

// The box of a staged copy that could not take the chosen name, with the
// system's words for its error number.
void reportCommitFailure(const QString &chosen, const QString &current, int systemError);

} // namespace SaveReports

} // namespace Prax
