#include "UI/window/vkProjectWindow.h"

#include "UI/batch/vkRenderDialog.h"
#include "UI/batch/vkRenderTask.h"
#include "UI/common/vkPrompter.h"
#include "UI/common/vkSaveGate.h"
#include "UI/common/vkStagedFileCopy.h"
#include "UI/controller/vkProjectController.h"
#include "UI/models/vkTreeSelection.h"
#include "UI/panels/vkLookPanel.h"
#include "UI/window/vkNewFileSave.h"
#include "UI/window/vkSaveReports.h"
#include "UI/window/vkTargetHold.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/archive/vkProjectFileLock.h"
#include "Model/archive/vkSqlProjectFile.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkTexture.h"
#include "Model/project/vkProject.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTimer>
#include <QUndoStack>
#include <QVector>

#include <algorithm>
#include <functional>

namespace Prax {

using SaveReports::offerSaveAsForLostFile;
using SaveReports::refuseOwnProjectFile;
using SaveReports::reportCopyFailure;
using SaveReports::reportError;
using SaveReports::reportExportFailure;

namespace {

// A looks file written by write under a hidden name beside path, then put
// at path through target; false when nothing was put there, the user told
// why.
bool exportThrough(TargetHold *target, const ProjectController *controller, const QString &path,
                   const std::function<bool(const QString &staged, QString *reason, ProjectFile::CopyFailure *failure)>
                       &write)
{
    StagedFileCopy copy(path);
    QString reason;
    ProjectFile::CopyFailure failure = ProjectFile::CopyFailure::None;
    if (!copy.stageWith([&](const QString &staged) { return write(staged, &reason, &failure); })) {
        // No temporary name could be had: the folder's refusal.
        if (copy.systemError() != 0) {
            failure = ProjectFile::targetFailureOf(copy.systemError());
            reason = SqlProjectFile::failureWords(0, copy.systemError(), QString());
        }
        reportExportFailure(path, failure, reason);
        return false;
    }
    switch (target->place(&copy, controller)) {
    case TargetHold::Placed::Done:
        return true;
    case TargetHold::Placed::Declined:
        return false;
    case TargetHold::Placed::Failed:
        break;
    }
    reportExportFailure(path, ProjectFile::targetFailureOf(target->systemError()),
                        SqlProjectFile::failureWords(0, target->systemError(), QString()));
    return false;
}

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

bool ProjectWindow::deferDuringSave(void (ProjectWindow::*command)())
{
    // The member's own bytes tell one command from another.
    const QByteArray key(reinterpret_cast<const char *>(&command), sizeof(command));
    return SaveGate::instance().deferWhileHeld(this, key, [this, command] { (this->*command)(); });
}

std::shared_ptr<void> ProjectWindow::beginSaving()
{
    m_saving = true;
    // The autosave and the save gate wait for the whole of it, Save As's
    // copy and switch too.
    std::shared_ptr<void> fileHold = m_controller ? m_controller->holdFileForSaving() : nullptr;
    return std::shared_ptr<void>(nullptr, [this, fileHold](void *) mutable {
        m_saving = false;
        fileHold.reset();
    });
}

void ProjectWindow::save()
{
    // A quit that came during the save would otherwise close the window
    // under the box that follows it.
    if (deferDuringSave(&ProjectWindow::save))
        return;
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
    if (deferDuringSave(&ProjectWindow::saveAs))
        return;
    if (!m_saving && checkProjectArchive())
        saveToNewFile(true);
}

void ProjectWindow::saveCopyAs()
{
    if (deferDuringSave(&ProjectWindow::saveCopyAs))
        return;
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
    return Prompt::fileDialog(request, &selectedFilter).value(0);
}

void ProjectWindow::exportToTavrine()
{
    if (deferDuringSave(&ProjectWindow::exportToTavrine))
        return;
    if (!m_controller || !m_controller->project)
        return;
    const QString path =
        chooseExportFile(tr("Export to Tavrine"), QStringLiteral("Export.lkx"), {tr("Lumidor Look files (*.lkx)")});
    TargetHold target(TargetHold::Writer::Export);
    if (path.isEmpty() || refuseOwnProjectFile(m_controller, path) || !target.take(m_controller, path))
        return;
    const bool exported =
        exportThrough(&target, m_controller, path,
                      [this](const QString &staged, QString *reason, ProjectFile::CopyFailure *failure) {
                          return m_controller->exportLumidorLooks(staged, QVector<LookSP>(), reason, failure);
                      });
    if (exported)
        Prompt::information(nullptr, tr("Success"), tr("The file %1 was successfully exported.").arg(path));
    m_exportFolder = QFileInfo(path).absolutePath();
}

void ProjectWindow::exportLooksTo3D(const QString &caption, const QVector<LookSP> &looks)
{
    const QString path = chooseExportFile(caption, QStringLiteral("Export.lks"), {tr("Look files (*.lks)")});
    TargetHold target(TargetHold::Writer::Export);
    if (path.isEmpty() || refuseOwnProjectFile(m_controller, path) || !target.take(m_controller, path))
        return;
    const bool exported = exportThrough(
        &target, m_controller, path, [&](const QString &staged, QString *reason, ProjectFile::CopyFailure *failure) {
            return m_controller->exportLooks(staged, looks, reason, failure);
        });
    if (exported)
        Prompt::information(nullptr, tr("Success"), tr("The file %1 was successfully exported.").arg(path));
    m_exportFolder = QFileInfo(path).absolutePath();
}

void ProjectWindow::exportTo3D()
{
    if (deferDuringSave(&ProjectWindow::exportTo3D))
        return;
    if (m_controller && m_controller->project)
        exportLooksTo3D(tr("Export to 3D"), QVector<LookSP>());
}

void ProjectWindow::exportSelectedTo3D()
{
    if (deferDuringSave(&ProjectWindow::exportSelectedTo3D))
        return;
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
    if (deferDuringSave(&ProjectWindow::exportProjectTextures))
        return;
    if (!m_controller || !m_controller->project)
        return;
    if (m_exportFolder.isNull())
        m_exportFolder = QFileInfo(m_controller->project->projectFilePath()).absolutePath();
    const QString folder =
        Prompt::getExistingDirectory(this, tr("Export Project Textures"), m_exportFolder, QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    QString reason;
    if (m_controller->exportProjectTextures(folder, &reason))
        Prompt::information(nullptr, tr("Success"),
                            tr("The project textures were successfully exported to %1.").arg(folder));
    else
        reportError(tr("Can't export project textures to %1\nCheck the permissions on the folder.").arg(folder),
                    reason);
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
    if (deferDuringSave(&ProjectWindow::importFromLumidor))
        return;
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
    if (deferDuringSave(&ProjectWindow::importTexture))
        return;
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
    if (deferDuringSave(&ProjectWindow::purgeUnusedTextures))
        return;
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
    if (deferDuringSave(&ProjectWindow::purgeUnusedMaterials))
        return;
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
    if (deferDuringSave(&ProjectWindow::render))
        return;
    runRenderDialog(m_renderDialog, true);
}

void ProjectWindow::batchRender()
{
    if (deferDuringSave(&ProjectWindow::batchRender))
        return;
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
    // The save gate puts a close given during a save off until it ends.
    Q_ASSERT(!m_saving);
    if (m_saving) {
        event->ignore();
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
