#include "UI/controller/vkProjectController.h"

#include "UI/common/vkProgressListener.h"
#include "UI/common/vkPrompter.h"
#include "UI/common/vkRecentFiles.h"
#include "UI/common/vkSaveGate.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/models/vkLooksObjectModel.h"
#include "UI/models/vkTexturesObjectModel.h"
#include "UI/models/vkTreeCommands.h"
#include "UI/models/vkZarnObjectModel.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/documents/vkXMLProjectWriter.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkSwatch.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkZarnObjectHelpers.h"
#include "Model/passes/vkIProjectImageSource.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/project/vkProject.h"
#include "Model/settings/vkSettingsNames.h"
#include "OpenGL/vkScopedGLContext.h"

#include <vkHash.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPointer>
#include <QSaveFile>
#include <QSettings>
#include <QTimer>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>
#include <climits>
#include <optional>

namespace Prax {

namespace {

using Vostrek::OpenGL::ScopedGLContext;

using LookNode = TreeObjectNode<LookSP, ZarnObjectSP>;
using MaterialNode = TreeObjectNode<MaterialSP, ZarnObjectSP>;

// The file name a texture is exported under: what follows the last '/' or
// '\' of its path (QFileInfo knows no backslashes here), ".tga" turned into
// ".png"; a name that would not name a file in the folder becomes one made
// from the identifier.
QString textureExportName(const Texture &texture)
{
    const QString path = texture.fullFilepath;
    const int cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    QString name = path.mid(cut + 1);
    if (name.endsWith(QLatin1String(".tga"), Qt::CaseInsensitive))
        name = name.left(name.size() - 3) + QLatin1String("png");
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("texture_%1.png").arg(texture.identifier);
    return name;
}

// Serves imported textures' bytes, which are in memory until the next save,
// to the texture manager.
class ImportedTextureSource : public IProjectImageSource
{
public:
    QString imageSourcePath() const override { return QString(); }
    quint64 imageSourceIdentity() const override { return 0; }
    QByteArray readProjectPass(const ViewSP &, int, const QString &, QString *) override { return QByteArray(); }
    QByteArray readPartPass(const PartSP &, const ViewSP &, int, const QString &, QString *) override
    {
        return QByteArray();
    }
    QByteArray readLightPass(const LightSP &, const ViewSP &, int, const QString &, QString *) override
    {
        return QByteArray();
    }
    QByteArray readTexture(const TextureSP &texture, QString *) override
    {
        return texture ? texture->fileData : QByteArray();
    }
};

// What imported looks use and the project lacks: materials as items at the
// end of the materials tree, textures and swatches through their list
// models. Undo takes them out again; the objects stay with the command.
class UndoAddImportedAssets : public QUndoCommand
{
public:
    // The textures that cannot be loaded get a text each in loadingErrors,
    // when given, at the first redo.
    UndoAddImportedAssets(ProjectController *controller, const Project::ImportAdditions &additions,
                          QStringList *loadingErrors = nullptr, QUndoCommand *parent = nullptr)
        : QUndoCommand(parent)
        , m_controller(controller)
        , m_additions(additions)
        , m_loadingErrors(loadingErrors)
    {
    }

    void redo() override
    {
        ProjectController &c = *m_controller;
        if (c.materialsModel) {
            for (const MaterialSP &material : qAsConst(m_additions.materials)) {
                if (MaterialNode::findNode(c.materialsModel->root(), material.data()))
                    continue;
                auto *node = new MaterialNode(material, nullptr);
                if (!c.materialsModel->insertNode(QModelIndex(), c.materialsModel->rowCount(), node))
                    delete node;
            }
        }
        for (const TextureSP &texture : qAsConst(m_additions.textures)) {
            if (c.texturesModel)
                c.texturesModel->appendObject(texture);
        }
        for (const SwatchSP &swatch : qAsConst(m_additions.swatches)) {
            if (c.swatchesModel)
                c.swatchesModel->appendObject(swatch);
        }
        uploadTextures();
    }

    void undo() override
    {
        ProjectController &c = *m_controller;
        for (const SwatchSP &swatch : qAsConst(m_additions.swatches)) {
            if (c.swatchesModel)
                c.swatchesModel->removeObject(swatch);
        }
        for (const TextureSP &texture : qAsConst(m_additions.textures)) {
            if (c.texturesModel)
                c.texturesModel->removeObject(texture);
        }
        if (!c.materialsModel)
            return;
        for (int i = int(m_additions.materials.size()) - 1; i >= 0; --i) {
            MaterialNode *node = MaterialNode::findNode(c.materialsModel->root(), m_additions.materials.at(i).data());
            if (!node || !node->parent)
                continue;
            MaterialNode *parentNode = node->parent;
            const int row = int(parentNode->children.indexOf(node));
            const QModelIndex parentIndex =
                parentNode == c.materialsModel->root() ? QModelIndex() : c.materialsModel->indexOf(parentNode);
            delete c.materialsModel->takeNode(parentIndex, row);
        }
    }

private:
    // The new textures get their GL textures once, from the bytes the import
    // brought; those bytes stay unsaved until the project is saved.
    void uploadTextures()
    {
        QVector<TextureSP> pending;
        for (const TextureSP &texture : qAsConst(m_additions.textures)) {
            if (texture && texture->glTexture.isNull() && !texture->fileData.isNull())
                pending.append(texture);
        }
        if (pending.isEmpty())
            return;
        QVector<bool> saved;
        for (const TextureSP &texture : qAsConst(pending))
            saved.append(texture->saved);
        ImportedTextureSource source;
        QStringList errors;
        {
            ScopedGLContext scope(sharedGLWidget());
            ProjectTextureManager::Instance()->initializeTextures(&source, pending, errors, nullptr);
        }
        if (m_loadingErrors)
            *m_loadingErrors += errors;
        m_loadingErrors = nullptr;
        // The manager marks what it loaded as stored in the project file.
        for (int i = 0; i < pending.size(); ++i)
            pending.at(i)->saved = saved.at(i);
    }

    ProjectController *m_controller;
    Project::ImportAdditions m_additions;
    QStringList *m_loadingErrors;
};

QString lookNodeName(const LookNode *node)
{
    return node->groupObject ? node->groupObject->name : node->name;
}

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (buffer.open(QIODevice::WriteOnly))
        image.save(&buffer, "png");
    return bytes;
}

// Replaces the file at path only once all of bytes are on disk.
bool writeWholeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

bool ProjectController::storeProjectThumbnail(const QImage &image)
{
    ProjectFile *file = project->m_projectFile.data();
    const QString entry = QLatin1String(ProjectFile::kThumbnailEntry);
    QByteArray bytes = file ? file->readFile(entry) : QByteArray();
    if (bytes.isNull()) {
        if (image.isNull())
            return false;
        bytes = pngBytes(image);
        // A read-only file keeps its content; the recent-files copy is
        // written all the same.
        if (file && !file->isReadOnly())
            file->writeFile(entry, bytes);
    }
    const QString filePath = project->projectFilePath();
    if (filePath.isEmpty() || bytes.isEmpty())
        return true;
    const QString cachePath = RecentFiles::thumbnailPath(filePath);
    if (!cachePath.isEmpty() && !QFileInfo::exists(cachePath))
        writeWholeFile(cachePath, bytes);
    return true;
}

bool ProjectController::save(QString *error)
{
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!project)
        return fail(tr("There is no project to save."));
    ProjectFile *file = project->m_projectFile.data();
    if (!file)
        return fail(tr("The project has no file to save into."));
    const std::shared_ptr<void> hold = holdFileForSaving();

    // The progress display processes events: what the user gives meanwhile
    // waits for the save's end (the save gate), but a watched texture file
    // can be read again, and code may change the project; such a change must
    // stay unsaved.
    const quint64 unsavedMarks = m_unsavedMarks;
    bool stackMoved = false;
    const QMetaObject::Connection watch =
        connect(undoStack, &QUndoStack::indexChanged, this, [&stackMoved] { stackMoved = true; });
    struct Disconnect
    {
        QMetaObject::Connection connection;
        ~Disconnect() { QObject::disconnect(connection); }
    } disconnectWatch{watch};

    QByteArray projectXml;
    QByteArray assetsXml;
    QBuffer projectBuffer(&projectXml);
    QBuffer assetsBuffer(&assetsXml);
    if (!projectBuffer.open(QIODevice::WriteOnly) || !assetsBuffer.open(QIODevice::WriteOnly))
        return fail(tr("The project could not be written to memory."));

    XMLProjectWriter writer(project.data());
    // Ends before the project is marked saved: its box is application
    // modal, and a key pressed once the title is clean must reach the
    // window, not the box.
    std::optional<ProgressListener> progress(std::in_place, tr("Saving"), QString());
    ProgressListener &listener = *progress;
    // Nothing here asks whether the user gave up: no Cancel is offered.
    listener.setCancellable(false);
    listener.setTotal(writer.calculateProgressSteps(false, true) + project->calculateTexturesSavingSteps() + 5);

    const bool projectWritten = writer.writeProject(&projectBuffer, false, &listener, QVector<LookSP>());
    projectBuffer.close();
    listener.step(1);
    const bool assetsWritten = writer.writeAssets(&assetsBuffer, &listener);
    assetsBuffer.close();
    listener.step(1);
    if (!projectWritten || !assetsWritten)
        return fail(tr("The project could not be written to memory."));

    // Everything of one save lands together or not at all: a failure or a
    // kill before the commit leaves the previous save whole.
    ProjectFile::WriteBatch batch(file);
    if (!batch.isActive())
        return fail(batch.errorString());
    if (!file->writeFile(QLatin1String(ProjectFile::kProjectEntry), projectXml) ||
        !file->writeFile(QLatin1String(ProjectFile::kAssetsEntry), assetsXml))
        return fail(file->errorString().isEmpty() ? tr("The project file could not be written.")
                                                  : file->errorString());

    project->saveTextures(&listener);
    // The textures this save wrote, with their bytes: once committed the
    // texture lets its bytes go. Taken before the next step lets a watched
    // file be read again; a texture read again after its write stays unsaved.
    QVector<QPair<TextureSP, QByteArray>> unsavedTextures;
    for (const TextureSP &texture : qAsConst(project->m_textures)) {
        if (texture && texture->identifier != 0 && !texture->saved && !texture->fileData.isNull()
            && !project->m_deletedTextures.contains(texture))
            unsavedTextures.append({texture, texture->fileData});
    }
    listener.step(1);

    QByteArray thumbnail;
    {
        ScopedGLContext scope(sharedGLWidget());
        if (renderer) {
            const LookSP working = project->workingLook();
            // The saved thumbnail is always sRGB, whatever the display does;
            // the next thumbnail render sets the flag from the setting again.
            renderer->setOutputSRGB(true);
            renderer->setFilter(working->filter);
            renderer->renderLook(working);
            thumbnail = pngBytes(renderer->outputImage());
        }
    }
    if (!thumbnail.isEmpty()) {
        // A save without its thumbnail is still a save.
        file->writeFile(QLatin1String(ProjectFile::kThumbnailEntry), thumbnail);
        listener.step(1);
    }

    QString commitError;
    if (!batch.commit(&commitError))
        return fail(commitError.isEmpty() ? tr("The project file could not be written.") : commitError);

    // A file damaged where it lies takes the commit all the same, and the
    // pages it kept from before may be the ones that no longer read: what
    // this save wrote must read back, byte for byte, before the project
    // counts as saved. The textures the file kept from earlier saves are
    // only looked up: read whole, a project's textures would cost every
    // save a read as large as all of them.
    QVector<QPair<QString, QByteArray>> written{{QLatin1String(ProjectFile::kProjectEntry), projectXml},
                                                {QLatin1String(ProjectFile::kAssetsEntry), assetsXml}};
    // By entry, in the order written: the last texture written to an entry
    // is the one it holds.
    QMap<QString, QByteArray> texturesWritten;
    for (const auto &texture : qAsConst(unsavedTextures)) {
        // A texture whose write failed stays unsaved, for the next save.
        if (texture.first->saved)
            texturesWritten.insert(ProjectFile::textureEntryPath(*texture.first), texture.second);
    }
    for (auto texture = texturesWritten.cbegin(); texture != texturesWritten.cend(); ++texture)
        written.append({texture.key(), texture.value()});
    for (const TextureSP &texture : qAsConst(project->m_textures)) {
        if (!texture || texture->identifier == 0 || !texture->saved || project->m_deletedTextures.contains(texture))
            continue;
        const QString entry = ProjectFile::textureEntryPath(*texture);
        if (!texturesWritten.contains(entry))
            written.append({entry, QByteArray()});
    }
    QString readBackError;
    // Read whole after another program wrote into the file, the read-back
    // takes as long as a copy: its progress takes the bar from the start.
    const ProjectFile::Progress readBackProgress = [&listener](int done, int total) {
        listener.setTotal(total);
        listener.setProgress(done, 0);
        return true;
    };
    if (!file->readsBack(written, &readBackError, readBackProgress))
        return fail(readBackError);

    if (!thumbnail.isEmpty()) {
        const QString cachePath = RecentFiles::thumbnailPath(project->projectFilePath());
        if (!cachePath.isEmpty())
            writeWholeFile(cachePath, thumbnail);
    }
    listener.step(1);
    progress.reset();

    if (!stackMoved && m_unsavedMarks == unsavedMarks) {
        project->m_dirty = false;
        project->removeTmpFile();
        undoStack->setClean();
    }
    emit projectChanged();
    return true;
}

bool ProjectController::saveAs(const QString &path)
{
    if (path.isEmpty() || !project)
        return false;
    const std::shared_ptr<void> hold = holdFileForSaving();
    const QString backupPath = path + QLatin1Char('~');
    const QString tmpPath = path + QLatin1String("~tmp");
    const bool replacing = QFileInfo::exists(path);
    const QString target = replacing ? tmpPath : path;
    if (replacing) {
        QFile::remove(backupPath);
        QFile::remove(tmpPath);
    }

    QFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    XMLProjectWriter writer(project.data());
    // Ends before the project is marked saved, as in save().
    std::optional<ProgressListener> progress(std::in_place, tr("Saving as"), path);
    ProgressListener &listener = *progress;
    listener.setCancellable(false);
    listener.setTotal(writer.calculateProgressSteps(false, false) + project->calculateTexturesSavingSteps() + 3);
    const bool written = writer.writeProject(&out, false, &listener, QVector<LookSP>());
    out.close();
    listener.step(1);
    if (!written || out.error() != QFileDevice::NoError) {
        QFile::remove(target);
        return false;
    }

    if (replacing) {
        if (!QFile::rename(path, backupPath))
            return false;
        if (!QFile::rename(tmpPath, path)) {
            // The previous version goes back where it was.
            QFile::rename(backupPath, path);
            return false;
        }
    }

    project->saveTextures(&listener);
    listener.step(2);
    progress.reset();
    project->m_dirty = false;
    project->removeTmpFile();
    undoStack->setClean();
    emit projectChanged();
    return true;
}

bool ProjectController::updateAutoSaveTimer()
{
    QSettings settings;
    const bool enabled = settings.value(QLatin1String(SettingsNamesUI::kAutoSaveEnabled), false).toBool();
    const qint64 seconds = settings.value(QLatin1String(SettingsNamesUI::kAutoSaveInterval), 0).toLongLong();
    if (autoSaveTimerId != -1) {
        killTimer(autoSaveTimerId);
        autoSaveTimerId = -1;
    }
    if (!enabled || seconds <= 0 || !project || project->isReadOnly())
        return false;
    // A timer takes an int of milliseconds.
    const int interval = int(std::min<qint64>(seconds * 1000, INT_MAX));
    const int id = startTimer(interval);
    autoSaveTimerId = id != 0 ? id : -1;
    return autoSaveTimerId != -1;
}

std::shared_ptr<void> ProjectController::holdFileForSaving()
{
    ++m_fileHolds;
    QPointer<ProjectController> self(this);
    // Every save passes here: nothing else asks the user anything until it
    // has ended.
    std::shared_ptr<void> gate = SaveGate::instance().hold();
    return std::shared_ptr<void>(nullptr, [self, gate](void *) mutable {
        gate.reset();
        if (!self || --self->m_fileHolds > 0 || !self->m_autoSaveWaiting)
            return;
        self->m_autoSaveWaiting = false;
        // After the save's own steps have unwound.
        QTimer::singleShot(0, self, [self] {
            if (self && self->m_fileHolds == 0)
                self->autoSave();
        });
    });
}

void ProjectController::autoSave()
{
    if (!project)
        return;
    // A save's progress runs the event loop, and the tick with it: the side
    // file is written once the save has let go of the file, from what the
    // window holds then.
    if (m_fileHolds > 0) {
        m_autoSaveWaiting = true;
        return;
    }
    // By the measure the close check uses: a render step (a frame step, a
    // display change) is nothing to save, and a side file left from an edit
    // undone since would bring that edit back at the next open.
    if (isModified())
        project->saveToTmpFile();
    else
        removeOwnTmpFile();
}

void ProjectController::removeOwnTmpFile()
{
    // A read-only project never autosaves: a side file there is not its own.
    if (!project || !project->m_projectFile || project->isReadOnly())
        return;
    Project::removeTmpFileOf(project->projectFilePath(), project->m_projectFile->identity());
}

bool ProjectController::exportLooks(const QString &path, const QVector<LookSP> &looks, QString *error,
                                    ProjectFile::CopyFailure *failure)
{
    return project
        && project->exportLooks(path, IOTarget::Looks, looks, error, failure,
                                [this](const TextureSP &texture) { return storedTextureFromGL(texture); });
}

bool ProjectController::exportLumidorLooks(const QString &path, const QVector<LookSP> &looks, QString *error,
                                           ProjectFile::CopyFailure *failure)
{
    return project
        && project->exportLooks(path, IOTarget::LumidorLooks, looks, error, failure,
                                [this](const TextureSP &texture) { return storedTextureFromGL(texture); });
}

bool ProjectController::exportProjectTextures(const QString &folder, QString *error)
{
    if (!project)
        return true;
    bool yesToAll = false;
    ScopedGLContext scope(sharedGLWidget());
    for (const TextureSP &texture : qAsConst(project->m_textures)) {
        if (!texture)
            continue;
        const QString name = textureExportName(*texture);
        const QImage image = texture->glTexture.toImage();
        if (image.isNull())
            continue;
        const QString target = folder + QLatin1Char('/') + name;
        if (!yesToAll && QFileInfo::exists(target)) {
            MessageRequest request;
            request.icon = QMessageBox::Question;
            request.text = tr("A file %1 already exists. Would you like to overwrite it?").arg(name);
            request.buttons = QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::Cancel;
            const QMessageBox::StandardButton answer = Prompt::message(request);
            if (answer == QMessageBox::No)
                continue;
            if (answer == QMessageBox::YesToAll)
                yesToAll = true;
            else if (answer != QMessageBox::Yes)
                return true;
        }
        // A file that exists is replaced only by a complete image.
        QSaveFile file(target);
        const QByteArray format = QFileInfo(name).suffix().toLatin1();
        const auto fail = [&](const QString &words) {
            if (error)
                *error = tr("%1: %2").arg(target, words);
            return false;
        };
        if (!file.open(QIODevice::WriteOnly))
            return fail(file.errorString());
        if (!image.save(&file, format.isEmpty() ? nullptr : format.constData())) {
            const QString words = file.error() != QFileDevice::NoError
                ? file.errorString()
                : tr("The image could not be written as %1.").arg(QString::fromLatin1(format.toUpper()));
            file.cancelWriting();
            return fail(words);
        }
        if (!file.commit())
            return fail(file.errorString());
    }
    return true;
}

QByteArray ProjectController::storedTextureFromGL(const TextureSP &texture) const
{
    if (!texture)
        return QByteArray();
    ScopedGLContext scope(sharedGLWidget());
    // The white stand-in of a texture that could not be loaded is no image
    // of it.
    if (texture->glTexture.isNull() || texture->glTexture == OpenGL::Texture::WhiteTexture())
        return QByteArray();
    const QImage image = texture->glTexture.toImage();
    const QByteArray bytes = image.isNull() ? QByteArray() : pngBytes(image);
    return bytes.isEmpty() ? QByteArray() : bytes;
}

QVector<QPair<TextureSP, QByteArray>> ProjectController::storedTexturesFromGL(QStringList *lost) const
{
    QVector<QPair<TextureSP, QByteArray>> images;
    if (!project)
        return images;
    for (const TextureSP &texture : qAsConst(project->m_textures)) {
        if (!texture || texture->identifier == 0 || project->m_deletedTextures.contains(texture))
            continue;
        if (!texture->saved && !texture->fileData.isNull())
            continue;
        const QByteArray bytes = storedTextureFromGL(texture);
        if (bytes.isEmpty()) {
            if (lost)
                lost->append(texture->name);
            continue;
        }
        images.append({texture, bytes});
    }
    return images;
}

QModelIndex ProjectController::findOrCreateLookGroup(TreeObjectNode<LookSP, ZarnObjectSP> *node)
{
    if (!node || !node->parent || !looksModel)
        return QModelIndex();
    const QModelIndex parentIndex = findOrCreateLookGroup(node->parent);
    if (node->isItem)
        return parentIndex;
    const LookNode *parentNode = looksModel->nodeOrRoot(parentIndex);
    if (!parentNode)
        return QModelIndex();
    const QString name = lookNodeName(node);
    for (int row = 0; row < parentNode->children.size(); ++row) {
        const LookNode *child = parentNode->children.at(row);
        if (!child->isItem && lookNodeName(child) == name)
            return looksModel->index(row, 0, parentIndex);
    }
    undoStack->push(new UndoAddTreeGroup<LookSP, ZarnObjectSP>(looksModel, parentIndex, looksModel->rowCount(parentIndex),
                                                               name, ZarnObjectSP()));
    return looksModel->index(looksModel->rowCount(parentIndex) - 1, 0, parentIndex);
}

bool ProjectController::importLooks(const QString &path, QString &message)
{
    if (!project || !looksModel) {
        message = tr("There is no project to import the looks into.");
        return false;
    }
    QSharedPointer<Project> imported;
    if (!project->importProject(path, imported, message))
        return false;
    const Project::ImportAdditions additions = project->importAdditions(*imported);

    QStringList importedEntries;
    QStringList duplicateEntries;
    QStringList textureErrors;
    undoStack->beginMacro(tr("Import from Lumidor"));
    // Before the looks: their states use these.
    if (!additions.materials.isEmpty() || !additions.textures.isEmpty() || !additions.swatches.isEmpty())
        undoStack->push(new UndoAddImportedAssets(this, additions, &textureErrors));
    for (const LookSP &look : qAsConst(imported->m_looks)) {
        if (!look || look->identifier == 1)
            continue;
        const Vostrek::Base::Hash hash = look->hash();
        const auto same = std::find_if(project->m_looks.cbegin(), project->m_looks.cend(),
                                       [&hash](const LookSP &own) { return own && own->hash() == hash; });
        if (same != project->m_looks.cend()) {
            duplicateEntries << ((*same)->name == look->name ? look->name
                                                             : look->name + QLatin1String(" = ") + (*same)->name);
            continue;
        }
        LookSP copy(new Look(*look));
        QModelIndex parent;
        if (imported->m_lookTree) {
            if (LookNode *node = LookNode::findNode(imported->m_lookTree.data(), look.data()))
                parent = findOrCreateLookGroup(node);
        }
        copy->name = looksModel->uniqueChildName(parent, look->name);
        // The saved looks tree and the look panel tell looks apart by their
        // identifier; 1 is the original look's.
        copy->identifier = std::max<qint32>(ZarnObjectHelpers::uniqueIdentifier(project->m_looks), 2);
        pushUndoAddTreeItem<LookSP>(this, looksModel, parent, copy, tr("Add Look"));
        importedEntries << (copy->name == look->name ? look->name : look->name + QLatin1String(" > ") + copy->name);
    }
    undoStack->endMacro();

    if (!importedEntries.isEmpty())
        message += tr("Imported looks:\n    %1\n").arg(importedEntries.join(QLatin1String("\n    ")));
    if (!duplicateEntries.isEmpty())
        message += tr("Duplicate looks:\n    %1\n").arg(duplicateEntries.join(QLatin1String("\n    ")));
    // The textures stay, white, for the looks that use them.
    if (!textureErrors.isEmpty())
        message += tr("Textures drawn white:\n    %1\n").arg(textureErrors.join(QLatin1String("\n    ")));

    if (materialsModel)
        materialsModel->addMissingItems(project->m_materials);
    if (swatchesModel)
        swatchesModel->setObjects(project->m_swatches);
    if (texturesModel)
        texturesModel->setObjects(project->m_textures);
    if (filtersModel)
        filtersModel->setObjects(project->m_filters);

    if (renderer) {
        ScopedGLContext scope(sharedGLWidget());
        renderer->setOutputSRGB(displaySRGB());
        for (const LookSP &look : qAsConst(project->m_looks)) {
            if (look->thumbnailHash == look->hash())
                continue;
            renderer->setFilter(look->filter);
            renderer->renderLook(look);
            look->setThumbnail(renderer->outputImage(), Vostrek::Base::Hash());
        }
    }
    renderProject();
    return true;
}

} // namespace Prax
