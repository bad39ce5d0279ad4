#include "UI/window/vkNewFileSave.h"

#include "UI/common/vkApplicationServices.h"
#include "UI/common/vkProgressListener.h"
#include "UI/common/vkPrompter.h"
#include "UI/common/vkRecentFiles.h"
#include "UI/common/vkStagedFileCopy.h"
#include "UI/common/vkWindowTitle.h"
#include "UI/controller/vkProjectController.h"
#include "UI/window/vkProjectWindow.h"
#include "UI/window/vkSaveReports.h"
#include "UI/window/vkTargetHold.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/archive/vkSqlProjectFile.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkView.h"
#include "Model/project/vkProject.h"

#include <vkOSUtilsQt.h>

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMessageBox>
#include <QPair>
#include <QScopedPointer>
#include <QSet>

#include <algorithm>
#include <optional>

namespace Prax {

using Vostrek::Base::IsSameFile;
using SaveReports::reportCommitFailure;
using SaveReports::reportCopyFailure;
using SaveReports::reportError;

namespace {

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
    int unnamed = 0;
    for (const QString &entry : unreadable) {
        if (rewritten.contains(entry))
            continue;
        if (entry.isEmpty()) {
            ++unnamed;
            continue;
        }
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
    // Rows of a damaged page of the file's table of entries: their names
    // went with it, and the count is the most there were.
    if (unnamed > 0)
        left.append(ProjectWindow::tr("entries whose names can no longer be read: up to %1").arg(unnamed));
    if (left.isEmpty())
        return true;
    constexpr int kListed = 10;
    QStringList shown = left.mid(0, kListed);
    if (left.size() > kListed)
        shown.append(ProjectWindow::tr("and %n more", nullptr, left.size() - kListed));
    MessageRequest request;
    request.icon = QMessageBox::Warning;
    request.title = ProjectWindow::tr("Save As");
    request.text = IsSameFile(chosen, current)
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
    if (IsSameFile(chosen, current)) {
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

} // namespace

// Save As and Save a Copy, one step after the other: the name chosen, a
// copy of the archive the window holds staged beside it, the user's word on
// entries that no longer read, the window switched to the copy once it
// holds the save and has the chosen name, and what was lost reported. The
// copy is made from the archive the window holds open, not from whatever
// is at its path now; entries it can no longer read are left out once the
// user agrees, and only when it cannot be read at all does a new file with
// the textures the window draws take the copy's place. Whatever fails, the
// window keeps the archive it holds and the chosen name is left as it was.
class NewFileSave::Private
{
public:
    Private(ProjectWindow *window, ProjectController *controller, bool switchToNewFile)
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
        m_chosen = Prompt::fileDialog(request, &selectedFilter).value(0);
        if (m_chosen.isEmpty())
            return false;
        m_ownFile = IsSameFile(m_chosen, m_current);
        // A copy of the project onto the file it lives in is that file.
        if (m_ownFile && !m_replaced && !m_switch)
            return false;
        // A file now at the project's own path that is another's is refused
        // like any other name; so is the own file while another process
        // writes it (a window opened read-only beside that process).
        return m_target.take(m_controller, m_chosen, !m_ownFile || m_replaced);
    }

    // The copy beside the chosen name, every entry read; each texture the
    // project holds as saved takes the bytes every writer gives it
    // (Project::textureBytesToWrite): its stored image when that reads and
    // decodes, else the window's image of it, also where another program
    // took its entry out. A damaged page of the archive's table of entries
    // costs the entries it holds, which are named; when not one entry can
    // be found (another file's bytes over it, the table's pages damaged or
    // the file cut short where it lies, or its device gone), what only the
    // file held is gone, but the work in the window is not: Save As gives
    // that work a new file with the textures the window still draws, and
    // the save writes the rest there.
    bool stage()
    {
        // A copy is of the last save, whose documents still name the
        // textures removed since; Save As's save removes their entries.
        QVector<TextureSP> saved = m_project->m_textures;
        if (!m_switch)
            saved += m_project->m_deletedTextures.values().toVector();
        QMap<QString, TextureSP> textures;
        for (const TextureSP &texture : qAsConst(saved)) {
            if (texture && texture->identifier != 0 && texture->saved)
                textures.insert(ProjectFile::textureEntryPath(*texture), texture);
        }
        ProjectFile::GivenEntries given;
        given.paths = textures.keys();
        given.named = QStringList{QLatin1String(ProjectFile::kProjectEntry), QLatin1String(ProjectFile::kAssetsEntry),
                                  QLatin1String(ProjectFile::kThumbnailEntry)};
        given.bytes = [this, &textures](const QString &entry, QString *reason) {
            return m_project->textureBytesToWrite(
                textures.value(entry), [this](const TextureSP &texture) { return imageFromWindow(texture); }, reason);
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
            if (m_file->copyTo(path, &m_reason, &m_failure, &m_unreadable, given, copyProgress))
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
        // No name could be had beside the chosen one: the system says why
        // (a folder that does not exist, a name that is no folder's).
        if (m_failure == ProjectFile::CopyFailure::None) {
            m_failure = ProjectFile::targetFailureOf(m_copy->systemError());
            if (m_reason.isEmpty())
                m_reason = SqlProjectFile::failureWords(0, m_copy->systemError(), QString());
        }
        reportCopyFailure(m_chosen, m_current, m_failure, m_reason);
        return false;
    }

    // The entries left out, named, for the user to agree to. Save a Copy
    // writes no documents of its own: without one of the file's (left out
    // unread, or taken out by another program), the copy would open as no
    // project at all, and it is refused.
    bool confirm() const
    {
        if (!m_switch) {
            QStringList documents;
            for (const char *name : {ProjectFile::kProjectEntry, ProjectFile::kAssetsEntry}) {
                const QString document = QLatin1String(name);
                if (m_unreadable.contains(document) || !m_file->hasEntry(document))
                    documents << document;
            }
            if (!documents.isEmpty()) {
                MessageRequest request;
                request.icon = QMessageBox::Critical;
                request.title = ProjectWindow::tr("Save a Copy");
                request.text = ProjectWindow::tr("No copy of the file %1 was made: its %2 can no longer be read, "
                                                 "and a copy without it would not open as a project.")
                                   .arg(m_current, documents.join(QStringLiteral(", ")));
                request.informativeText =
                    ProjectWindow::tr("Save As saves the project as this window holds it under a new name.");
                Prompt::message(request);
                return false;
            }
        }
        return confirmLeavingBehind(m_project, m_switch, m_chosen, m_current, m_unreadable);
    }

    // Save a Copy: the copy takes the chosen name, and the window stays on
    // its file.
    void keepCopy()
    {
        if (m_target.place(m_copy.data(), m_controller) == TargetHold::Placed::Failed)
            reportCommitFailure(m_chosen, m_current, m_target.systemError());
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
        // window goes from here: its read-back would find it missing.
        for (const TextureSP &texture : qAsConst(m_project->m_textures)) {
            if (!texture || !texture->saved || texture->identifier == 0)
                continue;
            const QString entry = ProjectFile::textureEntryPath(*texture);
            if (m_unreadable.contains(entry) || (m_recovered && !m_recoveryEntries.contains(entry)))
                texture->saved = false;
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
        const TargetHold::Placed placed = m_target.place(m_copy.data(), m_controller);
        if (placed != TargetHold::Placed::Done) {
            takeBackPrevious(m_project->m_projectFile.data());
            QFile::remove(copyThumbnail);
            if (placed == TargetHold::Placed::Failed)
                reportCommitFailure(m_chosen, m_current, m_target.systemError());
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
        m_window->setWindowTitle(titleWithModifiedMark(target.baseName()));
        ApplicationServices *application = ApplicationServices::instance();
        if (application && application->recentFiles())
            application->recentFiles()->addRecentFile(m_chosen);
        // The work now lives in the new file: the side file autosaved beside
        // the file this project left goes, when it is this project's own, as
        // after a save; kept, it would offer the next open of that file
        // edits that belong to the new one. The side file beside a file
        // another process writes is that process's.
        if (!m_heldElsewhere)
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

NewFileSave::NewFileSave(ProjectWindow *window, ProjectController *controller, bool switchToNewFile)
    : d(new Private(window, controller, switchToNewFile))
{
}

NewFileSave::~NewFileSave() = default;

bool NewFileSave::choose()
{
    return d->choose();
}

bool NewFileSave::stage()
{
    return d->stage();
}

bool NewFileSave::confirm() const
{
    return d->confirm();
}

void NewFileSave::keepCopy()
{
    d->keepCopy();
}

bool NewFileSave::switchToCopy()
{
    return d->switchToCopy();
}

void NewFileSave::report()
{
    d->report();
}

} // namespace Prax
