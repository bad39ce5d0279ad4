/*
 * Turns failed saves, copies and exports into message boxes, and asks the questions that come with
 * a lost or misused target. Callers pass a failure kind, or a system error that is first sorted
 * into one, and the kind picks the wording and which path is named. Most boxes end in reportError;
 * those that need another icon, other buttons or details of their own fill a MessageRequest
 * themselves. Nothing here writes a file or keeps state: the two functions that return a bool
 * leave it to the caller to stop or to start Save As.
 */
#include "UI/window/vkSaveReports.h"

#include "UI/common/vkPrompter.h"
#include "UI/controller/vkProjectController.h"
#include "UI/window/vkProjectWindow.h"

#include "Model/project/vkProject.h"

#include <vkOSUtilsQt.h>

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMessageBox>

#include <cerrno>

namespace Prax {

namespace SaveReports {

// The box has three levels: text is the main message, reason the informative line under it, words
// the expandable details. The calls here and in the window leave out the later ones when there is
// nothing to add.
void reportError(const QString &text, const QString &reason, const QString &words)
{
    MessageRequest request;
    request.icon = QMessageBox::Critical;
    request.title = ProjectWindow::tr("Error");
    request.text = text;
    request.informativeText = reason;
    request.detailedText = words;
    Prompt::message(request);
}

// True means the target was refused and the user already told, so the caller just returns. Without
// a controller or project there is nothing to protect and the answer is false. The exports ask
// this before they take hold of the target.
bool refuseOwnProjectFile(const ProjectController *own, const QString &target)
{
    if (!own || !own->project || !Vostrek::Base::IsSameFile(own->project->projectFilePath(), target))
        return false;
    reportError(ProjectWindow::tr("The file %1 is the open project's own file: a looks file written there would "
                                  "replace the project.\nChoose another name.")
                    .arg(target));
    return true;
}

// Only asks: true means the user chose Save, and the caller then runs saveAs() itself. Cancel
// gives false and leaves the work unsaved in the window.
bool offerSaveAsForLostFile(const QString &path, bool damaged, const QString &reason)
{
    constexpr int kPathWidth = 420;
    // Measured in the message box's own font, so that 420 pixels fit what is drawn. Cutting in the
    // middle keeps both the start of the path and the file name; the details below carry the path
    // whole.
    const QString shown = QFontMetrics(QApplication::font("QMessageBox")).elidedText(path, Qt::ElideMiddle, kPathWidth);
    MessageRequest request;
    request.icon = QMessageBox::Warning;
    request.title = ProjectWindow::tr("Save");
    // Damage is tested first because a damaged file still exists at its path, and the next branch
    // would call it replaced.
    if (damaged)
        request.text = ProjectWindow::tr("The file %1 is damaged and cannot hold the project any more.").arg(shown);
    else if (QFileInfo::exists(path))
        request.text = ProjectWindow::tr("The file %1 on disk is no longer this project's file: it was replaced since "
                                         "the project was opened.")
                           .arg(shown);
    else
        request.text = ProjectWindow::tr("The file %1 is no longer on disk: it was moved or deleted since the project "
                                         "was opened.")
                           .arg(shown);
    request.informativeText = ProjectWindow::tr("Saving there would not save this project. Save it under another "
                                                "name?");
    request.detailedText = reason.isEmpty() ? path : path + QLatin1Char('\n') + reason;
    request.buttons = QMessageBox::Save | QMessageBox::Cancel;
    request.defaultButton = QMessageBox::Save;
    request.buttonTexts.insert(QMessageBox::Save, ProjectWindow::tr("Save &As..."));
    return Prompt::message(request) == QMessageBox::Save;
}

// Failures of the source name current, failures of the target name chosen; a save in place passes
// the same path for both. inPlace changes the words only where the project's own file may already
// hold something: after an unread check and on a full disk.
void reportCopyFailure(const QString &chosen, const QString &current, ProjectFile::CopyFailure failure,
                       const QString &reason, bool inPlace)
{
    switch (failure) {
    // A save in place does not arrive here with this kind: save() answers damage with
    // offerSaveAsForLostFile instead.
    case ProjectFile::CopyFailure::Source:
        reportError(ProjectWindow::tr("Can't copy the project's file %1\nIt can no longer be read.").arg(current),
                    reason);
        break;
    case ProjectFile::CopyFailure::SourceNotRead:
        // Only a read-back leaves a save in place unread: what it committed
        // may be there, unchecked.
        if (inPlace) {
            MessageRequest request;
            request.icon = QMessageBox::Warning;
            request.title = ProjectWindow::tr("Save");
            request.text = ProjectWindow::tr("The project may have been saved into the file %1, but the file could "
                                             "not be read back to check the save, so the changes stay marked "
                                             "unsaved.")
                               .arg(chosen);
            request.informativeText = reason;
            Prompt::message(request);
        } else {
            reportError(ProjectWindow::tr("Can't copy the project's file %1\nIt could not be read.").arg(current),
                        reason);
        }
        break;
    case ProjectFile::CopyFailure::TargetFull: {
        // The storage's words are for the details; the box says what is
        // left and what to do.
        MessageRequest request;
        request.icon = QMessageBox::Critical;
        request.title = ProjectWindow::tr("Error");
        request.text = ProjectWindow::tr("Can't write the file %1\nThere is not enough space on its disk.").arg(chosen);
        request.informativeText =
            inPlace ? ProjectWindow::tr("The file holds the project as it was last saved. Make room on the disk and "
                                        "save again, or save the project under another name on another disk.")
                    : ProjectWindow::tr("Nothing was written there. Make room on the disk, or save the project on "
                                        "another disk.");
        request.detailedText = reason;
        Prompt::message(request);
        break;
    }
    case ProjectFile::CopyFailure::TargetDenied:
        reportError(ProjectWindow::tr("Can't write the file %1\nCheck the permissions on the folder.").arg(chosen),
                    reason);
        break;
    // None shares the plain message, so a failure that came without a known cause is still
    // reported.
    case ProjectFile::CopyFailure::None:
    case ProjectFile::CopyFailure::Target:
        reportError(ProjectWindow::tr("Can't write the file %1").arg(chosen), reason);
        break;
    case ProjectFile::CopyFailure::Cancelled:
        // The user gave it up, and knows.
        break;
    }
}

// Here the reason joins the main text when the kind has no advice of its own, and an empty reason
// leaves just the first line, without a trailing line break.
void reportExportFailure(const QString &path, ProjectFile::CopyFailure failure, const QString &reason)
{
    const QString cannot = ProjectWindow::tr("Can't write file %1").arg(path);
    switch (failure) {
    case ProjectFile::CopyFailure::TargetDenied:
        reportError(cannot + QLatin1Char('\n') + ProjectWindow::tr("Check the permissions on the folder."), reason);
        break;
    case ProjectFile::CopyFailure::TargetFull:
        reportError(cannot + QLatin1Char('\n') + ProjectWindow::tr("There is not enough space on its disk."),
                    reason);
        break;
    default:
        reportError(reason.isEmpty() ? cannot : cannot + QLatin1Char('\n') + reason);
        break;
    }
}

// A refused rename in a folder that took the staged copy is the file at
// the chosen name refusing to be replaced (another user's file in a shared
// folder, a file made immutable), not the folder's permissions.
void reportCommitFailure(const QString &chosen, const QString &current, int systemError)
{
    const ProjectFile::CopyFailure failure = ProjectFile::targetFailureOf(systemError);
    // EROFS means the whole file system is read-only, so blaming the owner or protection of one
    // file would mislead; it takes the general report, as does any kind other than TargetDenied.
    if (failure != ProjectFile::CopyFailure::TargetDenied || systemError == EROFS) {
        reportCopyFailure(chosen, current, failure, qt_error_string(systemError));
        return;
    }
    // The state of the target goes in the informative line and the system's words in the details,
    // so the user first reads that nothing was written.
    reportError(ProjectWindow::tr("Can't replace the file %1\nThe file there may not be replaced: it belongs to "
                                  "another user, or it is protected.")
                    .arg(chosen),
                ProjectWindow::tr("Nothing was written there."), qt_error_string(systemError));
}

} // namespace SaveReports

} // namespace Prax
