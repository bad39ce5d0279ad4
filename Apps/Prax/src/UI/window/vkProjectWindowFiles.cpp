#include "UI/window/vkProjectWindow.h"

#include "UI/batch/vkRenderDialog.h"
#include "UI/batch/vkRenderTask.h"
#include "UI/common/vkApplicationServices.h"
#include "UI/common/vkProgressListener.h"
#include "UI/controller/vkProjectController.h"
#include "UI/models/vkTreeSelection.h"
#include "UI/common/vkPrompter.h"
#include "UI/common/vkRecentFiles.h"
#include "UI/common/vkStagedFileCopy.h"
#include "UI/panels/vkLookPanel.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/archive/vkProjectFileLock.h"
#include "Model/archive/vkSqlProjectFile.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkView.h"
#include "Model/project/vkProject.h"

#include <vkOSUtils.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMap>
#include <QMessageBox>
#include <QPair>
#include <QScopedPointer>
#include <QScopedValueRollback>
#include <QSet>
#include <QUndoStack>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace Prax {

namespace {

// A message box without parent and with only an OK button; the model's
// reason, when there is one, below the fixed text.
// The storage's own words, when given, go behind the details.
void reportError(const QString &text, const QString &reason = QString(), const QString &words = QString())
{
    MessageRequest request;
    request.icon = QMessageBox::Critical;
    request.title = ProjectWindow::tr("Error");
    request.text = text;
    request.informativeText = reason;
    request.detailedText = words;
    Prompt::message(request);
}

// Whether a and b name the same file: one path, or one file on disk under
// any of its names (a hard link, a symbolic link). QFileInfo's own
// comparison takes any two names of files that do not exist for the same
// file.
bool isSameFile(const QString &a, const QString &b)
{
    if (QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath()))
        return true;
    return Vostrek::Base::IsSameFile(QFile::encodeName(a).toStdString(), QFile::encodeName(b).toStdString());
}

// What a Save As, a copy or an export writes over, held from the moment the
// name is accepted until the new file has taken it: the file there under
// the one-writer lock (so that no launch opens it for writing meanwhile, and
// no other window of this process writes it or saves onto it), and the name
// itself among the names this process's saves are writing to (a name with
// no file yet has no lock to hold).
class TargetHold
{
public:
    TargetHold() = default;
    TargetHold(const TargetHold &) = delete;
    TargetHold &operator=(const TargetHold &) = delete;
    ~TargetHold()
    {
        if (!m_name.isEmpty())
            names().remove(m_name);
    }

    // Takes target for own's project, telling the user when it cannot be
    // had: another window of this process has it as its file or is saving
    // onto it, or another process writes it. The windows of this process
    // are looked at only with ourWindows (a file put at the project's own
    // path keeps the window's path).
    bool take(const ProjectController *own, const QString &target, bool ourWindows = true)
    {
        const QString name = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
        ApplicationServices *application = ApplicationServices::instance();
        const QVector<ProjectController *> others =
            application && ourWindows ? application->controllers() : QVector<ProjectController *>();
        bool ours = names().contains(name);
        for (const ProjectController *other : others)
            ours = ours || (other != own && other->project && isSameFile(other->project->projectFilePath(), target));
        if (ours) {
            reportError(ProjectWindow::tr("The file %1 is open in another window.\nClose it there first or choose "
                                          "another name.")
                            .arg(target));
            return false;
        }
        // Shared with the project's own lock only: a Save As onto the file
        // the window writes.
        const ProjectFile *file = own && own->project ? own->project->m_projectFile.data() : nullptr;
        const std::shared_ptr<ProjectFileLock> ownLock = file ? file->writerLock() : nullptr;
        bool held = false;
        ProjectFileLock::Holder holder;
        m_lock = ProjectFileLock::acquire(target, &held, &holder, ownLock.get());
        if (held) {
            reportError(ProjectWindow::tr("The file %1 is open for writing in %2.\nClose it there first or choose "
                                          "another name; the work stays in this window.")
                            .arg(target, holder.description()));
            return false;
        }
        m_name = name;
        names().insert(name);
        return true;
    }

private:
    // The names this process's saves are writing to. GUI thread.
    static QSet<QString> &names()
    {
        static QSet<QString> s_names;
        return s_names;
    }

    QString m_name;
    std::shared_ptr<ProjectFileLock> m_lock;
};

// Whether target is the open project's own file, telling the user so: a
// looks file written there would take the project's place, and the export
// refuses it.
bool refuseOwnProjectFile(const ProjectController *own, const QString &target)
{
    const QString projectFile = own && own->project ? QFileInfo(own->project->projectFilePath()).canonicalFilePath()
                                                    : QString();
    if (projectFile.isEmpty() || QFileInfo(target).canonicalFilePath() != projectFile)
        return false;
    reportError(ProjectWindow::tr("The file %1 is the open project's own file: a looks file written there would "
                                  "replace the project.\nChoose another name.")
                    .arg(target));
    return true;
}

// Tells that the file at path is no longer the project's (replaced, gone
// from disk, or damaged where it lies so that it no longer holds what is
// saved into it) and offers to save the project under another name; true
// when the user takes the offer. The path is cut in its middle, where a long
// path says least, and shown in full behind the details, with the reason.
bool offerSaveAsForLostFile(const QString &path, bool damaged = false, const QString &reason = QString())
{
    constexpr int kPathWidth = 420;
    const QString shown = QFontMetrics(QApplication::font("QMessageBox")).elidedText(path, Qt::ElideMiddle, kPathWidth);
    MessageRequest request;
    request.icon = QMessageBox::Warning;
    request.title = ProjectWindow::tr("Save");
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

// The textures the window draws, in a new project file at path; the
// documents follow with the save. Textures that only the lost file held and
// the window does not draw are named in *lostTextures; *written gets the
// entries the file holds.
bool writeRecoveryFile(const ProjectController *controller, const QString &path, QStringList *lostTextures,
                       QSet<QString> *written, QString *reason, ProjectFile::CopyFailure *failure)
{
    QVector<QPair<QString, QByteArray>> entries;
    const QVector<QPair<TextureSP, QByteArray>> textures = controller->storedTexturesFromGL(lostTextures);
    entries.reserve(textures.size());
    for (const auto &texture : textures) {
        entries.append({ProjectFile::textureEntryPath(*texture.first), texture.second});
        written->insert(entries.last().first);
    }
    return SqlProjectFile::createWith(path, entries, reason, failure);
}

// The model's reason split into the sentence a user reads and the storage's
// own words on the lines after it, which go behind the details.
QPair<QString, QString> sentenceAndWords(const QString &reason)
{
    const int lineEnd = reason.indexOf(QLatin1Char('\n'));
    if (lineEnd < 0)
        return {reason, QString()};
    return {reason.left(lineEnd), reason.mid(lineEnd + 1)};
}

// The box of a copy or save that failed, naming the side that failed. A
// save in place writes into the project's own file, chosen and current.
void reportCopyFailure(const QString &chosen, const QString &current, ProjectFile::CopyFailure failure,
                       const QString &reason, bool inPlace = false)
{
    switch (failure) {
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
    case ProjectFile::CopyFailure::None:
    case ProjectFile::CopyFailure::Target:
        reportError(ProjectWindow::tr("Can't write the file %1").arg(chosen), reason);
        break;
    case ProjectFile::CopyFailure::Cancelled:
        // The user gave it up, and knows.
        break;
    }
}

// The box of a looks export that wrote nothing, saying why: a refusal or
// a full disk as for a save, with the system's words beside them; else the
// system's words themselves. A file at path stays as it was.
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

// Entries of the project's file that can no longer be read are lost
// already; a save into the copy writes the documents and the thumbnail
// again, and the textures the window holds unsaved. The others are named,
// and the user chooses between a new file without them and nothing at all.
bool confirmLeavingBehind(const Project *project, bool saved, const QString &chosen, const QString &current,
                          const QStringList &unreadable)
{
    QSet<QString> rewritten;
    if (saved) {
        rewritten = {QLatin1String(ProjectFile::kProjectEntry), QLatin1String(ProjectFile::kAssetsEntry),
                     QLatin1String(ProjectFile::kThumbnailEntry)};
        for (const TextureSP &texture : qAsConst(project->m_textures)) {
            if (texture && !texture->saved && !texture->fileData.isNull())
                rewritten.insert(ProjectFile::textureEntryPath(*texture));
        }
    }
    // Pass images by view, a texture by its name, anything else by its path.
    QMap<QString, int> passesByView;
    QStringList views;
    QStringList others;
    for (const QString &entry : unreadable) {
        if (rewritten.contains(entry))
            continue;
        const QStringList parts = entry.split(QLatin1Char('/'));
        if (parts.size() > 2 && parts.first() == QLatin1String("Views")) {
            QString view = parts.at(1);
            for (const ViewSP &known : qAsConst(project->m_views)) {
                if (known && known->zarnIdentifier == parts.at(1) && !known->name.isEmpty())
                    view = known->name;
            }
            if (!passesByView.contains(view))
                views.append(view);
            ++passesByView[view];
            continue;
        }
        QString name;
        for (const TextureSP &texture : qAsConst(project->m_textures)) {
            if (texture && ProjectFile::textureEntryPath(*texture) == entry)
                name = texture->name;
        }
        others.append(name.isEmpty() ? entry : ProjectWindow::tr("the texture %1").arg(name));
    }
    QStringList left;
    for (const QString &view : qAsConst(views))
        left.append(ProjectWindow::tr("the pass images of view %1: %2").arg(view).arg(passesByView.value(view)));
    left += others;
    if (left.isEmpty())
        return true;
    constexpr int kListed = 10;
    QStringList shown = left.mid(0, kListed);
    if (left.size() > kListed)
        shown.append(ProjectWindow::tr("and %n more", nullptr, left.size() - kListed));
    MessageRequest request;
    request.icon = QMessageBox::Warning;
    request.title = ProjectWindow::tr("Save As");
    request.text = isSameFile(chosen, current)
        ? ProjectWindow::tr("Some entries of the file %1 can no longer be read, and it will be saved again without "
                            "them:")
              .arg(current)
        : ProjectWindow::tr("Some entries of the file %1 can no longer be read, and %2 will be saved without them:")
              .arg(current, chosen);
    request.informativeText = shown.join(QLatin1Char('\n'));
    request.detailedText = left.join(QLatin1Char('\n'));
    request.buttons = QMessageBox::Save | QMessageBox::Cancel;
    request.defaultButton = QMessageBox::Save;
    request.buttonTexts.insert(QMessageBox::Save, ProjectWindow::tr("&Save Without Them"));
    return Prompt::message(request) == QMessageBox::Save;
}

// Whole sentences, one for each case, so that a translation may order them
// as its language needs.
enum class LostBy { Overwriting, Moving, Damage };

void reportRecovered(const QString &chosen, const QString &current, LostBy cause, const QStringList &lostTextures,
                     const QString &reason)
{
    const bool overwritten = cause == LostBy::Overwriting;
    QString text;
    // Saved again under its own name, the file lost is the one replaced.
    if (isSameFile(chosen, current)) {
        text = lostTextures.isEmpty()
            ? ProjectWindow::tr("The project was saved into its file %1 again, without the pass images that only "
                                "the file held before: they could no longer be read from it.")
                  .arg(chosen)
            : ProjectWindow::tr("The project was saved into its file %1 again, without the pass images and the "
                                "textures %2 that only the file held before: they could no longer be read from it.")
                  .arg(chosen, lostTextures.join(QStringLiteral(", ")));
    } else if (cause == LostBy::Damage) {
        text = lostTextures.isEmpty()
            ? ProjectWindow::tr("The project was saved as %1 without the pass images that only its file held: the "
                                "file %2 is damaged, and they can no longer be read from it.")
                  .arg(chosen, current)
            : ProjectWindow::tr("The project was saved as %1 without the pass images and the textures %2 that only "
                                "its file held: the file %3 is damaged, and they can no longer be read from it.")
                  .arg(chosen, lostTextures.join(QStringLiteral(", ")), current);
    } else if (lostTextures.isEmpty()) {
        text = overwritten
            ? ProjectWindow::tr(
                  "The project was saved as %1 without the pass images that only its file held: the file %2 on disk "
                  "was overwritten since the project was opened, and they can no longer be read from it.")
                  .arg(chosen, current)
            : ProjectWindow::tr(
                  "The project was saved as %1 without the pass images that only its file held: the file %2 was "
                  "moved or deleted since the project was opened, and they can no longer be read from it.")
                  .arg(chosen, current);
    } else {
        const QString textures = lostTextures.join(QStringLiteral(", "));
        text = overwritten
            ? ProjectWindow::tr(
                  "The project was saved as %1 without the pass images and the textures %2 that only its file held: "
                  "the file %3 on disk was overwritten since the project was opened, and they can no longer be read "
                  "from it.")
                  .arg(chosen, textures, current)
            : ProjectWindow::tr(
                  "The project was saved as %1 without the pass images and the textures %2 that only its file held: "
                  "the file %3 was moved or deleted since the project was opened, and they can no longer be read "
                  "from it.")
                  .arg(chosen, textures, current);
    }
    const QPair<QString, QString> why = sentenceAndWords(reason);
    MessageRequest box;
    box.icon = QMessageBox::Warning;
    box.title = ProjectWindow::tr("Save As");
    box.text = text;
    box.informativeText = why.first;
    box.detailedText = why.second;
    Prompt::message(box);
}

// A refused rename in a folder that took the staged copy is the file at
// the chosen name refusing to be replaced (another user's file in a shared
// folder, a file made immutable), not the folder's permissions.
void reportCommitFailure(const QString &chosen, const QString &current, int systemError)
{
    const ProjectFile::CopyFailure failure = ProjectFile::targetFailureOf(systemError);
    if (failure != ProjectFile::CopyFailure::TargetDenied || systemError == EROFS) {
        reportCopyFailure(chosen, current, failure, QString());
        return;
    }
    reportError(ProjectWindow::tr("Can't replace the file %1\nThe file there may not be replaced: it belongs to "
                                  "another user, or it is protected.")
                    .arg(chosen),
                ProjectWindow::tr("Nothing was written there."), qt_error_string(systemError));
}

// Save As and Save a Copy, one step after the other: the name chosen, a
// copy of the archive the window holds staged beside it, the user's word on
// entries that no longer read, the window switched to the copy once it
// holds the save and has the chosen name, and what was lost reported. The
// copy is made from the archive the window holds open, not from whatever
// is at its path now; entries it can no longer read are left out once the
// user agrees, and only when it cannot be read at all does a new file with
// the textures the window draws take the copy's place. Whatever fails, the
// window keeps the archive it holds and the chosen name is left as it was.
class NewFileSave
{
public:
    NewFileSave(ProjectWindow *window, ProjectController *controller, bool switchToNewFile)
        : m_window(window)
        , m_controller(controller)
        , m_project(controller->project.data())
        , m_file(m_project->m_projectFile.data())
        , m_current(m_project->projectFilePath())
        , m_replaced(m_file->hasMoved() || !QFileInfo::exists(m_current))
        , m_ownIdentity(m_file->identity())
        , m_heldElsewhere(!m_project->heldElsewhereBy().isEmpty())
        , m_switch(switchToNewFile)
    {
    }

    // The name, from the save dialog; false when there is nothing to do.
    bool choose()
    {
        FileDialogRequest request;
        request.kind = FileDialogRequest::SaveFile;
        request.parent = m_window;
        request.caption = ProjectWindow::tr("Save Project");
        request.directory = QFileInfo(m_current).absoluteFilePath();
        request.selectedFilter = ProjectWindow::tr("PraxColor files (*.pxi)");
        request.filter = request.selectedFilter + QStringLiteral(";;") + ProjectWindow::tr("All files (*.*)");
        request.defaultSuffix = QStringLiteral("pxi");
        QString selectedFilter = request.selectedFilter;
        m_chosen = Prompter::current()->showFileDialog(request, &selectedFilter).value(0);
        if (m_chosen.isEmpty())
            return false;
        m_ownFile = isSameFile(m_chosen, m_current);
        // A copy of the project onto the file it lives in is that file.
        if (m_ownFile && !m_replaced && !m_switch)
            return false;
        // A file now at the project's own path that is another's is refused
        // like any other name; so is the own file while another process
        // writes it (a window opened read-only beside that process).
        return m_target.take(m_controller, m_chosen, !m_ownFile || m_replaced);
    }

    // The copy beside the chosen name, every entry read; a texture that no
    // longer reads and the window draws is written from the window's image
    // of it. When the archive's entries cannot even be listed (another
    // file's bytes over it, pages damaged or the file cut short where it
    // lies, or its device gone), what only the file held is gone, but the
    // work in the window is not: Save As gives that work a new file with the
    // textures the window still draws, and the save writes the rest there.
    bool stage()
    {
        const ProjectFile::StandIn textureFromWindow = [this](const QString &entry) {
            for (const TextureSP &texture : qAsConst(m_project->m_textures)) {
                if (texture && texture->identifier != 0 && ProjectFile::textureEntryPath(*texture) == entry)
                    return imageFromWindow(texture);
            }
            return QByteArray();
        };
        m_copy.reset(new StagedFileCopy(m_chosen));
        // A large project takes seconds to copy, and longer on a busy disk.
        // The progress ends before any box: it is application modal.
        std::optional<ProgressListener> progress(std::in_place, ProjectWindow::tr("Saving"), m_chosen);
        // Cancel gives the Save As up while the copy is made: nothing has
        // changed yet but the staged copy, which goes.
        const ProjectFile::Progress copyProgress = [&progress](int done, int total) {
            progress->setTotal(total);
            progress->setProgress(done, 0);
            return !progress->isCancelled();
        };
        const bool staged = m_copy->stageWith([&](const QString &path) {
            m_unreadable.clear();
            m_lostTextures.clear();
            if (m_file->copyTo(path, &m_reason, &m_failure, &m_unreadable, textureFromWindow, copyProgress))
                return true;
            if (m_failure != ProjectFile::CopyFailure::Source || !m_switch)
                return false;
            m_recovered = true;
            if (m_file->isOverwritten())
                m_lostBy = LostBy::Overwriting;
            else if (m_file->hasMoved() || !QFileInfo::exists(m_current))
                m_lostBy = LostBy::Moving;
            else
                m_lostBy = LostBy::Damage;
            m_notCarried = m_reason;
            m_lostTextures.clear();
            m_recoveryEntries.clear();
            return writeRecoveryFile(m_controller, path, &m_lostTextures, &m_recoveryEntries, &m_reason,
                                     &m_failure);
        });
        progress.reset();
        if (staged)
            return true;
        if (m_failure == ProjectFile::CopyFailure::Cancelled)
            return false;
        if (m_failure == ProjectFile::CopyFailure::None)
            m_failure = ProjectFile::targetFailureOf(m_copy->systemError());
        reportCopyFailure(m_chosen, m_current, m_failure, m_reason);
        return false;
    }

    // The entries left out, named, for the user to agree to.
    bool confirm() const { return confirmLeavingBehind(m_project, m_switch, m_chosen, m_current, m_unreadable); }

    // Save a Copy: the copy takes the chosen name, and the window stays on
    // its file.
    void keepCopy()
    {
        if (!m_copy->commit())
            reportCommitFailure(m_chosen, m_current, m_copy->systemError());
    }

    // Save As: the project opens the copy and saves into it; the copy then
    // takes the chosen name, held open, and the window goes on with the
    // file at that name. The archive the window held stays aside until
    // then, and takes over again when any of these steps fails, with every
    // texture's bytes and saved state and the title's mark as they were:
    // the save into the copy lets go of the bytes it wrote, which the
    // previous file does not hold. Reopening its path could open a
    // stranger's file, or after a rename onto the own name the new file.
    bool switchToCopy()
    {
        struct TextureState
        {
            TextureSP texture;
            QByteArray fileData;
            bool saved;
            qint32 revision;
        };
        // The save reads a removed texture's bytes back into it, too.
        QVector<TextureState> textures;
        QVector<TextureSP> all = m_project->m_textures;
        for (const TextureSP &texture : qAsConst(m_project->m_deletedTextures))
            all.append(texture);
        for (const TextureSP &texture : qAsConst(all)) {
            if (texture)
                textures.append({texture, texture->fileData, texture->saved, texture->revision});
        }
        const bool wasModified = m_controller->isModified();
        const bool wasDirty = m_project->m_dirty;
        QScopedPointer<ProjectFile> previous(m_project->m_projectFile.take());
        // saved: the file a failed step leaves holding the save, if any. A
        // texture imported or read again from its file since the record was
        // taken (the save's progress runs the event loop) is not in the file
        // the window goes back to: when the save took its bytes, they come
        // back from the file that holds them, unsaved.
        auto takeBackPrevious = [&](ProjectFile *saved = nullptr) {
            QVector<TextureSP> current = m_project->m_textures;
            for (const TextureSP &texture : qAsConst(m_project->m_deletedTextures))
                current.append(texture);
            bool changedSince = false;
            for (const TextureSP &texture : qAsConst(current)) {
                if (!texture)
                    continue;
                const auto recorded = std::find_if(textures.cbegin(), textures.cend(),
                                                   [&](const TextureState &state) { return state.texture == texture; });
                if (recorded != textures.cend() && recorded->revision == texture->revision) {
                    texture->fileData = recorded->fileData;
                    texture->saved = recorded->saved;
                    continue;
                }
                changedSince = true;
                if (texture->saved && texture->fileData.isNull() && texture->identifier != 0) {
                    if (saved)
                        texture->fileData = saved->readTexture(texture);
                    // Failing that, the image the window draws.
                    if (texture->fileData.isNull())
                        texture->fileData = imageFromWindow(texture);
                }
                if (!texture->fileData.isNull())
                    texture->saved = false;
            }
            m_project->m_projectFile.reset(previous.take());
            m_project->m_dirty = wasDirty || changedSince || m_project->m_dirty;
            if ((wasModified || changedSince) && !m_controller->isModified())
                m_controller->markUnsaved();
        };
        auto before = [this](ProjectWindow::SaveAsStep step, const QString &path) {
            if (m_window->beforeSaveAsStep)
                m_window->beforeSaveAsStep(step, path);
        };
        // The file the project already lives in is no new file: its
        // failures say so, and that it was left as it was.
        auto reportSaveFailure = [this](const QString &newFileText) {
            if (m_ownFile)
                reportError(ProjectWindow::tr("Can't save to the project file %1.").arg(m_chosen),
                            ProjectWindow::tr("The file was left as it was, and the changes stay in the window."),
                            m_reason);
            else
                reportError(newFileText, m_reason);
        };
        const QString copyPath = m_copy->stagedPath();
        before(ProjectWindow::SaveAsStep::OpenCopy, copyPath);
        if (!m_project->open(copyPath, m_reason, false)) {
            takeBackPrevious();
            reportSaveFailure(ProjectWindow::tr("Can't open new project file %1.").arg(m_chosen));
            return false;
        }
        // A texture whose entry the copy left out is saved nowhere the
        // window goes from here: its read-back would find it missing. So is
        // one whose entry the file no longer listed (another program took
        // it out): the save writes the image the window draws in its place.
        for (const TextureSP &texture : qAsConst(m_project->m_textures)) {
            if (!texture || !texture->saved || texture->identifier == 0)
                continue;
            const QString entry = ProjectFile::textureEntryPath(*texture);
            if (m_unreadable.contains(entry) || (m_recovered && !m_recoveryEntries.contains(entry))) {
                texture->saved = false;
            } else if (!m_recovered && !m_project->m_projectFile->hasEntry(entry)) {
                texture->fileData = imageFromWindow(texture);
                texture->saved = false;
            }
        }
        before(ProjectWindow::SaveAsStep::SaveIntoCopy, copyPath);
        if (!m_controller->save(&m_reason)) {
            // A full disk is the chosen file's side, as for the copy.
            const bool full = m_project->m_projectFile->writeFailure() == ProjectFile::CopyFailure::TargetFull;
            takeBackPrevious(m_project->m_projectFile.data());
            if (full)
                reportCopyFailure(m_chosen, m_current, ProjectFile::CopyFailure::TargetFull, m_reason);
            else
                reportSaveFailure(ProjectWindow::tr("Can't save to new project file %1.").arg(m_chosen));
            return false;
        }
        const QString copyThumbnail = RecentFiles::thumbnailPath(copyPath);
        before(ProjectWindow::SaveAsStep::Rename, m_chosen);
        if (!m_copy->commit()) {
            takeBackPrevious(m_project->m_projectFile.data());
            QFile::remove(copyThumbnail);
            reportCommitFailure(m_chosen, m_current, m_copy->systemError());
            return false;
        }
        const QString thumbnail = RecentFiles::thumbnailPath(m_chosen);
        if (QFile::exists(copyThumbnail)) {
            QFile::remove(thumbnail);
            QFile::rename(copyThumbnail, thumbnail);
        }
        // The copy, renamed, is the file at the chosen name: held open until
        // the project holds that file.
        QScopedPointer<ProjectFile> renamed(m_project->m_projectFile.take());
        before(ProjectWindow::SaveAsStep::Reopen, m_chosen);
        // The renamed copy's lock goes on to the file opened at its new name;
        // nothing else of this process may share it.
        m_project->setProjectFileFromPath(m_chosen);
        m_project->m_projectFile->adoptWriterLock(renamed->writerLock());
        if (!m_project->open(m_reason, false)) {
            // The archive the save went into still has the staged name,
            // which no longer exists: the window goes back to the archive
            // it held, under its own name. After a save onto the own name
            // that archive's file is no longer at its path, and the next
            // save says so and offers Save As.
            takeBackPrevious(renamed.data());
            reportError(m_ownFile ? ProjectWindow::tr("Can't open the project file %1 again.").arg(m_chosen)
                                  : ProjectWindow::tr("Can't open new project file %1.").arg(m_chosen),
                        ProjectWindow::tr("The project was saved there, but the window could not open the file, so "
                                          "the changes stay marked unsaved."),
                        m_reason);
            return false;
        }
        return true;
    }

    // The window goes on with the chosen file, its title naming it in full,
    // and the side file of the file left goes; what only that file held and
    // could not be carried over is named.
    void report()
    {
        const QFileInfo target(m_chosen);
        m_window->setWindowFilePath(m_project->projectFilePath());
        m_project->m_name = target.fileName();
        // Named as an opened project is, by the file's base name.
        m_window->setWindowTitle(target.baseName() + QStringLiteral("[*]"));
        ApplicationServices *application = ApplicationServices::instance();
        if (application && application->recentFiles())
            application->recentFiles()->addRecentFile(m_chosen);
        // The work now lives in the new file: the side file autosaved beside
        // the file this project left (or replaced) goes, when it is this
        // project's own. The side file beside a file another process writes
        // is that process's.
        if (!m_heldElsewhere && (m_replaced || m_recovered || m_ownFile))
            Project::removeTmpFileOf(m_current, m_ownIdentity);
        if (m_recovered)
            reportRecovered(m_chosen, m_current, m_lostBy, m_lostTextures, m_notCarried);
    }

private:
    // The texture's image as the window draws it, stored as a texture's
    // file is, for an entry no file can give; null when the window cannot
    // give it either, and the texture is then named among those lost.
    QByteArray imageFromWindow(const TextureSP &texture)
    {
        const QByteArray bytes = m_controller->storedTextureFromGL(texture);
        if (bytes.isNull() && !m_lostTextures.contains(texture->name))
            m_lostTextures.append(texture->name);
        return bytes;
    }

    ProjectWindow *const m_window;
    ProjectController *const m_controller;
    Project *const m_project;
    ProjectFile *const m_file;
    const QString m_current;
    const bool m_replaced;
    const QByteArray m_ownIdentity;
    const bool m_heldElsewhere;
    const bool m_switch;
    QString m_chosen;
    // Held until this object goes, after the rename.
    TargetHold m_target;
    bool m_ownFile = false;
    QScopedPointer<StagedFileCopy> m_copy;
    QString m_reason;
    ProjectFile::CopyFailure m_failure = ProjectFile::CopyFailure::None;
    QStringList m_unreadable;
    // Set when the archive could not be copied and a new file took the
    // copy's place.
    bool m_recovered = false;
    LostBy m_lostBy = LostBy::Damage;
    QString m_notCarried;
    QStringList m_lostTextures;
    // The entries of that new file.
    QSet<QString> m_recoveryEntries;
};

} // namespace

bool ProjectWindow::checkProjectFile()
{
    const QString path = m_controller && m_controller->project ? m_controller->project->projectFilePath() : QString();
    // A file put in the project's place is not the project either: saving
    // would write to the file that is gone, a copy would copy the stranger.
    const ProjectFile *file =
        m_controller && m_controller->project ? m_controller->project->m_projectFile.data() : nullptr;
    if (!path.isEmpty() && QFile::exists(path) && !(file && file->hasMoved()))
        return true;
    // The archive held open still holds this project after a move, a
    // deletion or a replacement on disk, and Save As copies it; after bytes
    // written over it in place it holds nothing readable, and Save As gives
    // the window's work a new file instead.
    if (!path.isEmpty() && file && file->isOpen()) {
        if (offerSaveAsForLostFile(path))
            saveAs();
        return false;
    }
    reportError(tr("Unable to locate project file %1\n").arg(path));
    return false;
}

// Save As and Save a Copy read the project from the archive the window
// holds open, which stays this project even after its file was moved,
// deleted or replaced on disk (not after it was overwritten in place; Save
// As then saves the window's work into a new file).
bool ProjectWindow::checkProjectArchive()
{
    const ProjectFile *file =
        m_controller && m_controller->project ? m_controller->project->m_projectFile.data() : nullptr;
    if (file && file->isOpen())
        return true;
    const QString path = file ? file->path() : QString();
    if (!path.isEmpty() && QFileInfo::exists(path))
        reportError(tr("The project file %1 can no longer be read.").arg(path));
    else
        reportError(tr("Unable to locate project file %1\n").arg(path));
    return false;
}

std::shared_ptr<void> ProjectWindow::beginSaving()
{
    m_saving = true;
    // The autosave waits for the whole of it, Save As's copy and switch too.
    std::shared_ptr<void> fileHold = m_controller ? m_controller->holdFileForSaving() : nullptr;
    return std::shared_ptr<void>(nullptr, [this, fileHold](void *) mutable {
        fileHold.reset();
        m_saving = false;
        if (m_closeAfterSave) {
            m_closeAfterSave = false;
            QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
        }
    });
}

void ProjectWindow::save()
{
    // A quit that came during the save would otherwise close the window
    // under the box that follows it.
    const QScopedValueRollback<bool> inSaveCommand(m_inSaveCommand, true);
    if (m_saving || !checkProjectFile())
        return;
    Project *project = m_controller->project.data();
    const QString path = project->projectFilePath();
    if (!project->heldElsewhereBy().isEmpty()) {
        // Asked again now: the process that held the file when the window
        // opened it may have ended since, or another taken its place.
        ProjectFileLock::Holder holder;
        const bool held = ProjectFileLock::isHeldElsewhere(path, &holder);
        if (held)
            project->setHeldElsewhereBy(holder.description());
        MessageRequest request;
        request.icon = QMessageBox::Warning;
        request.title = tr("Save");
        request.text = held ? tr("The file %1 is open for writing in %2, and this window opened it read-only: a save "
                                 "here would overwrite what is saved there.")
                                  .arg(path, holder.description())
                            : tr("The file %1 is no longer open for writing elsewhere, but this window opened it "
                                 "read-only while it was: a save here would overwrite what was saved there since.")
                                  .arg(path);
        request.informativeText = tr("Save this window's work under another name?");
        request.buttons = QMessageBox::Save | QMessageBox::Cancel;
        request.defaultButton = QMessageBox::Save;
        request.buttonTexts.insert(QMessageBox::Save, tr("Save &As..."));
        if (Prompt::message(request) == QMessageBox::Save)
            saveAs();
        return;
    }
    bool damaged = false;
    QString reason;
    {
        const std::shared_ptr<void> saving = beginSaving();
        if (m_controller->save(&reason)) {
            const QFileInfo side(project->tmpFilePath());
            if (side.exists() && side.isReadable())
                QFile::remove(side.filePath());
            return;
        }
        // Replaced while the save ran, or damaged where it lies so that it
        // did not keep the save: not a matter of the folder's permissions,
        // and the work goes to another file. Otherwise the box says what
        // kept the file from being written, as for a copy.
        ProjectFile *file = project->m_projectFile.data();
        const bool moved = file && file->hasMoved();
        ProjectFile::CopyFailure failure = file ? file->writeFailure() : ProjectFile::CopyFailure::Target;
        // Pages damaged under the database's own tables fail a write with
        // no word of damage: a file that no longer reads back whole is
        // damaged all the same. A read-back that fails for another reason
        // (no descriptor left, a lock) says nothing of the file.
        QString readBack;
        if (file && !moved && failure == ProjectFile::CopyFailure::Target && !file->readsBack({}, &readBack)
            && file->writeFailure() == ProjectFile::CopyFailure::Source) {
            failure = ProjectFile::CopyFailure::Source;
            reason = readBack;
        }
        damaged = file && !moved && failure == ProjectFile::CopyFailure::Source;
        if (!file || (!moved && !damaged)) {
            reportCopyFailure(path, path, failure, reason, true);
            return;
        }
    }
    // Once this save has ended: Save As waits for no save.
    if (offerSaveAsForLostFile(path, damaged, damaged ? reason : QString()))
        saveAs();
}

void ProjectWindow::saveAs()
{
    if (!m_saving && checkProjectArchive())
        saveToNewFile(true);
}

void ProjectWindow::saveCopyAs()
{
    if (!m_saving && checkProjectArchive())
        saveToNewFile(false);
}

QString ProjectWindow::chooseExportFile(const QString &caption, const QString &defaultName,
                                        const QStringList &filters)
{
    if (m_exportFolder.isNull())
        m_exportFolder = QFileInfo(m_controller->project->projectFilePath()).absolutePath();
    FileDialogRequest request;
    request.kind = FileDialogRequest::SaveFile;
    request.parent = this;
    request.caption = caption;
    request.directory = m_exportFolder + QDir::separator() + defaultName;
    request.filter = filters.join(QStringLiteral(";;"));
    request.selectedFilter = filters.value(0);
    // A name typed without a suffix gets the kind of file being written.
    request.defaultSuffix = QFileInfo(defaultName).suffix();
    QString selectedFilter = request.selectedFilter;
    return Prompter::current()->showFileDialog(request, &selectedFilter).value(0);
}

void ProjectWindow::exportToTavrine()
{
    if (!m_controller || !m_controller->project)
        return;
    const QString path =
        chooseExportFile(tr("Export to Tavrine"), QStringLiteral("Export.lkx"), {tr("Lumidor Look files (*.lkx)")});
    TargetHold target;
    if (path.isEmpty() || refuseOwnProjectFile(m_controller, path) || !target.take(m_controller, path))
        return;
    QString reason;
    ProjectFile::CopyFailure failure = ProjectFile::CopyFailure::Target;
    if (m_controller->exportLumidorLooks(path, QVector<LookSP>(), &reason, &failure))
        Prompt::information(nullptr, tr("Success"), tr("The file %1 was successfully exported.").arg(path));
    else
        reportExportFailure(path, failure, reason);
    m_exportFolder = QFileInfo(path).absolutePath();
}

void ProjectWindow::exportLooksTo3D(const QString &caption, const QVector<LookSP> &looks)
{
    const QString path = chooseExportFile(caption, QStringLiteral("Export.lks"), {tr("Look files (*.lks)")});
    TargetHold target;
    if (path.isEmpty() || refuseOwnProjectFile(m_controller, path) || !target.take(m_controller, path))
        return;
    QString reason;
    ProjectFile::CopyFailure failure = ProjectFile::CopyFailure::Target;
    if (m_controller->exportLooks(path, looks, &reason, &failure))
        Prompt::information(nullptr, tr("Success"), tr("The file %1 was successfully exported.").arg(path));
    else
        reportExportFailure(path, failure, reason);
    m_exportFolder = QFileInfo(path).absolutePath();
}

void ProjectWindow::exportTo3D()
{
    if (m_controller && m_controller->project)
        exportLooksTo3D(tr("Export to 3D"), QVector<LookSP>());
}

void ProjectWindow::exportSelectedTo3D()
{
    if (!m_controller || !m_controller->project)
        return;
    QVector<LookSP> looks = m_lookPanel ? m_lookPanel->selectedObjects<LookSP>() : QVector<LookSP>();
    const LookSP original = Look::getOriginalLook(m_controller->project->m_looks);
    if (original)
        looks.removeOne(original);
    if (looks.isEmpty()) {
        Prompt::warning(nullptr, tr("Warning"), tr("Select at least one non original look for export."));
        return;
    }
    // The file always carries the original look after the chosen ones.
    if (original)
        looks.append(original);
    exportLooksTo3D(tr("Export selected looks to 3D"), looks);
}

void ProjectWindow::exportProjectTextures()
{
    if (!m_controller || !m_controller->project)
        return;
    if (m_exportFolder.isNull())
        m_exportFolder = QFileInfo(m_controller->project->projectFilePath()).absolutePath();
    const QString folder =
        Prompt::getExistingDirectory(this, tr("Export Project Textures"), m_exportFolder, QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    if (m_controller->exportProjectTextures(folder))
        Prompt::information(nullptr, tr("Success"),
                            tr("The project textures were successfully exported to %1.").arg(folder));
    else
        Prompt::critical(nullptr, tr("Error"),
                         tr("Can't export project textures to %1\nCheck the permissions on the folder.").arg(folder));
    m_exportFolder = folder;
}

bool ProjectWindow::refuseReadOnly()
{
    Project *project = m_controller && m_controller->project ? m_controller->project.data() : nullptr;
    if (!project)
        return true;
    if (!project->isReadOnly())
        return false;
    Prompt::information(nullptr, tr("Read-only file"),
                        tr("The file %1 was opened in read-only mode and can't be changed.")
                            .arg(QFileInfo(project->projectFilePath()).baseName()));
    return true;
}

void ProjectWindow::importFromLumidor()
{
    if (refuseReadOnly())
        return;
    const QStringList paths =
        Prompt::getOpenFileNames(this, tr("Import from Lumidor"), projectDirectory(m_controller->project.data()),
                                 tr("Tavrine Looks (*.lkx)"));
    for (const QString &path : paths) {
        if (path.isEmpty())
            continue;
        QString report;
        if (!m_controller->importLooks(path, report))
            Prompt::critical(nullptr, tr("Error"), report);
        else if (!report.isEmpty())
            Prompt::information(nullptr, tr("Success"), report);
    }
}

void ProjectWindow::importTexture()
{
    if (refuseReadOnly())
        return;
    const QStringList paths = Prompt::getOpenFileNames(nullptr, tr("Choose Texture Files"),
                                                       projectDirectory(m_controller->project.data()), QString());
    m_controller->importTextures(paths);
}

bool ProjectWindow::confirmPurge(const QStringList &names, const QString &nothingLeft, const QString &intro)
{
    if (names.isEmpty()) {
        Prompt::information(nullptr, QString(), nothingLeft);
        return false;
    }
    QStringList lines;
    for (const QString &name : names)
        lines << QStringLiteral(" - ") + name;
    const QString text = intro + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    return Prompt::warning(nullptr, tr("Warning"), text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void ProjectWindow::purgeUnusedTextures()
{
    if (refuseReadOnly())
        return;
    const QVector<TextureSP> textures = m_controller->unusedTextures();
    QStringList names;
    for (const TextureSP &texture : textures)
        names << texture->name;
    if (!confirmPurge(names, tr("There are no textures to remove."),
                      tr("You are going to remove following textures:\n")))
        return;
    m_controller->undoStack->beginMacro(tr("Purge unused textures"));
    for (const TextureSP &texture : textures)
        m_controller->removeTexture(texture);
    m_controller->undoStack->endMacro();
}

void ProjectWindow::purgeUnusedMaterials()
{
    if (refuseReadOnly())
        return;
    const QVector<MaterialSP> materials = m_controller->unusedMaterials();
    QStringList names;
    QModelIndexList indexes;
    for (const MaterialSP &material : materials) {
        names << material->name;
        const QModelIndex index = findTreeIndex(m_controller->materialsModel, material);
        if (index.isValid())
            indexes << index;
    }
    if (!confirmPurge(names, tr("There are no materials to remove."),
                      tr("You are going to remove following materials:\n")))
        return;
    m_controller->undoStack->beginMacro(tr("Purge unused materials"));
    m_controller->removeMaterials(indexes, false);
    m_controller->undoStack->endMacro();
}

void ProjectWindow::runRenderDialog(QPointer<RenderDialog> &dialog, bool singleRender)
{
    if (!m_controller || !m_controller->project)
        return;
    if (!dialog)
        dialog = new RenderDialog(m_controller, singleRender, this);
    dialog->raise();
    dialog->exec();
}

void ProjectWindow::render()
{
    runRenderDialog(m_renderDialog, true);
}

void ProjectWindow::batchRender()
{
    runRenderDialog(m_batchRenderDialog, false);
}

// The chosen file is never removed or written before the new content is
// complete beside it: the copy is made under a temporary name in the same
// folder and only then takes the chosen name. The project's own file is no
// exception: a file another program wrote into may hold pages that no longer
// read, and only a copy that reads every entry finds them.
void ProjectWindow::saveToNewFile(bool switchToNewFile)
{
    NewFileSave save(this, m_controller, switchToNewFile);
    if (!save.choose())
        return;
    const std::shared_ptr<void> saving = beginSaving();
    if (!save.stage() || !save.confirm())
        return;
    if (!switchToNewFile) {
        save.keepCopy();
        return;
    }
    if (save.switchToCopy()) {
        save.report();
        // A window that opened its file read-only had no autosave: its work
        // now has a file of its own, autosaved as any.
        m_controller->updateAutoSaveTimer();
    }
}

void ProjectWindow::closeEvent(QCloseEvent *event)
{
    if (m_saving) {
        event->ignore();
        m_closeAfterSave = true;
        return;
    }
    saveGeometry();
    event->accept();
    if (!m_controller)
        return;
    if (!m_controller->isModified()) {
        // A side file autosaved before the last save or undo would offer
        // the next open work the user has saved or undone.
        m_controller->removeOwnTmpFile();
        return;
    }
    Project *project = m_controller->project.data();
    const QString baseName = QFileInfo(project->projectFilePath()).baseName();
    // A file open for writing elsewhere is asked about as any other: its
    // Save offers Save As.
    if (project->isReadOnly() && project->heldElsewhereBy().isEmpty()) {
        Prompt::information(nullptr, tr("Read-only file"),
                            tr("The file %1 was opened in read-only mode.\n Changes made during this session will "
                               "be discarded.")
                                .arg(baseName));
        return;
    }

    MessageRequest request;
    request.icon = QMessageBox::Warning;
    request.parent = this;
    request.title = tr("Unsaved Changes");
    request.text = tr("Save changes to '%1' before closing?").arg(baseName);
    request.buttons = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
    request.defaultButton = QMessageBox::Save;
    request.buttonTexts.insert(QMessageBox::Discard, tr("&Don't Save"));
    request.buttonTexts.insert(QMessageBox::Save, tr("&Save"));
    switch (Prompt::message(request)) {
    case QMessageBox::Save:
        event->ignore();
        save();
        // A failed save keeps the window and the side file: it may hold the
        // only copy of the work.
        if (!m_controller->isModified()) {
            event->accept();
            m_controller->removeOwnTmpFile();
        }
        break;
    case QMessageBox::Cancel:
        event->ignore();
        break;
    default:
        // Only this project's own: a side file at the path may be another
        // project's, written for a file that replaced this one on disk.
        m_controller->removeOwnTmpFile();
        break;
    }
}

} // namespace Prax
