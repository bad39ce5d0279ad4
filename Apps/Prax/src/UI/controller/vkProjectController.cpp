#include "UI/controller/vkProjectController.h"

#include "UI/common/vkApplicationServices.h"
#include "UI/controller/vkGroupStateCommands.h"
#include "UI/models/vkLightModel.h"
#include "UI/models/vkLooksObjectModel.h"
#include "UI/common/vkMimeTypes.h"
#include "UI/models/vkPartModel.h"
#include "UI/common/vkProgressListener.h"
#include "UI/controller/vkProjectControllerUpdateFlags.h"
#include "UI/common/vkPrompter.h"
#include "UI/controller/vkPropertyMergeClock.h"
#include "UI/common/vkRecentFiles.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/controller/vkTextureReferenceManager.h"
#include "UI/models/vkTexturesObjectModel.h"
#include "UI/models/vkTreeCommands.h"
#include "UI/models/vkTreeSelection.h"
#include "UI/models/vkZarnObjectModel.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/documents/vkXMLProjectWriter.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkRenderSettings.h"
#include "Model/objects/vkSwatch.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkZarnObjectHelpers.h"
#include "Model/passes/vkIProjectImageSource.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/project/vkIProgressListener.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"
#include "Model/settings/vkSettingsNames.h"
#include "Model/settings/vkVersion.h"
#include "OpenGL/vkScopedGLContext.h"

#include <vkHash.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QSaveFile>
#include <QSettings>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTimer>
#include <QTimerEvent>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <typeinfo>

namespace Prax {

namespace {

using Vostrek::OpenGL::ScopedGLContext;

const int kLookThumbnailDelayMs = 250;
const int kLookThumbnailStepMs = 10;
const int kThumbnailRefreshDelayMs = 100;
// The role under which the render-settings model carries each preset.
const int kObjectRole = 32;

// Checks progress: false once the listener reports a cancel, else one step.
bool checkProgress(IProgressListener *listener)
{
    if (!listener)
        return true;
    if (listener->isCancelled())
        return false;
    listener->step(1);
    return true;
}

} // namespace

ProjectController::ProjectController()
    : QObject(nullptr)
    , undoStack(new QUndoStack(this))
    , thumbnailRefreshTimer(new QTimer(this))
    , thumbnailRendererFactory(createProjectThumbnailRenderer)
    , m_lightEditEnd(new QTimer(this))
{
    // The handles of the signals, for queued connections and signal spies.
    qRegisterMetaType<Prax::Mode>("Prax::Mode");
    qMetaTypeId<Prax::ObjectSP>();
    qMetaTypeId<Prax::LookSP>();
    qMetaTypeId<Prax::MaterialSP>();
    qMetaTypeId<Prax::SwatchSP>();
    qMetaTypeId<Prax::FilterSP>();
    qMetaTypeId<Prax::PartSP>();
    qMetaTypeId<Prax::TextureSP>();
    qMetaTypeId<Prax::LightStateSP>();
    // Connected here rather than at set-up: nothing starts the timer before
    // a project is set, and a controller that tests hand a project through
    // the fields refreshes like a set-up one.
    thumbnailRefreshTimer->setSingleShot(true);
    connect(thumbnailRefreshTimer, &QTimer::timeout, this, &ProjectController::updatePartThumbnails);
    connect(thumbnailRefreshTimer, &QTimer::timeout, this, &ProjectController::updateLightThumbnails);
    connect(this, &ProjectController::lightPropertyChanged, this, &ProjectController::delayedUpdateLightThumbnails);
    // A drag held still as long as a merge window has ended as far as the
    // image goes; its next step starts it again.
    m_lightEditEnd->setSingleShot(true);
    m_lightEditEnd->setInterval(PropertyMergeClock::kMergeWindowMs);
    connect(m_lightEditEnd, &QTimer::timeout, this, &ProjectController::endLightEdit);
    // The display setting enters the renders and every light state's hash.
    // A setting is not an edit of the project: the render it calls for
    // leaves the project's modified state as it was.
    if (ApplicationServices *application = ApplicationServices::instance()) {
        connect(application, &ApplicationServices::displaySRGBChanged, this, &ProjectController::refreshRenders);
        connect(application, &ApplicationServices::displaySRGBChanged, this,
                &ProjectController::delayedUpdateLightThumbnails);
    }
}

ProjectController::~ProjectController()
{
    // Commands hold the models' nodes and call back into this controller.
    undoStack->clear();
    if (renderer || m_viewerRenderer) {
        ScopedGLContext scope(sharedGLWidget());
        // A project closed before the queue reached its first look still
        // leaves its picture for the recent-files list.
        if (m_projectThumbnailOwed && project && !project->m_looks.isEmpty()) {
            const LookSP first = project->m_looks.first();
            renderer->setOutputSRGB(displaySRGB());
            renderer->setFilter(first->filter);
            renderer->renderLook(first);
            storeProjectThumbnail(renderer->outputImage());
        }
        renderer.reset();
        m_viewerRenderer.reset();
    }
    deleteItemModels();
    textureReferenceManager.reset();
    clearPendingThumbnails();
    selectedLooks.clear();
    selectedParts.clear();
    project.reset();
}

void ProjectController::changeEditMode(Prax::Mode mode)
{
    editMode = mode;
    if (project)
        project->m_locked = (mode == kPresentationMode);
    emit editModeChanged(mode);
}

int ProjectController::countInitialisationSteps(const QSharedPointer<Project> &project)
{
    if (!project)
        return 0;
    Project *p = project.data();
    return ProjectTextureManager::countInitialisationStepsForFrame(p) +
           ProjectTextureManager::countInitialisationGeneralSteps(p) + p->m_renderSettings.size() + 2;
}

bool ProjectController::setProject(const QSharedPointer<Project> &newProject, IProgressListener *listener,
                                   QString *error, QStringList *loadingErrors)
{
    // The thumbnail size is derived from the image size; a project without
    // one cannot be shown at all.
    if (!newProject) {
        if (error)
            *error = tr("There is no project to open.");
        return false;
    }
    const QSize size = newProject->m_size;
    if (size.width() <= 0 || size.height() <= 0) {
        if (error)
            *error = tr("The project's image size %1 x %2 is not valid; the project may be corrupt.")
                         .arg(size.width())
                         .arg(size.height());
        return false;
    }

    // Models of an earlier project go before its trees do, and its queued
    // thumbnails with them.
    deleteItemModels();
    if (thumbnailTimerId != -1) {
        killTimer(thumbnailTimerId);
        thumbnailTimerId = -1;
    }
    clearPendingThumbnails();
    m_thumbnailsHeld = true;
    m_projectThumbnailOwed = false;
    project = newProject;
    ScopedGLContext scope(sharedGLWidget());

    // One box for the whole open, whichever images failed, unless the
    // caller shows them itself.
    QStringList ownErrors;
    QStringList *errors = loadingErrors ? loadingErrors : &ownErrors;
    loadFrameTextures(listener, errors);
    loadTextures(listener, errors);
    showLoadingErrors(ownErrors);

    const int thumbnailWidth = kThumbnailWidth;
    renderer.reset(createThumbnailRenderer(QSize(thumbnailWidth, size.height() * thumbnailWidth / size.width())));
    const LookSP working = project->workingLook();
    if (renderer) {
        renderer->setOutputSRGB(displaySRGB());
        renderer->setLook(working);
    }
    if (!checkProgress(listener))
        return false;

    // A tree the project file did not hold is built flat by its model and
    // kept by the project from then on.
    if (project->m_partTree) {
        partsModel = new PartModel(project->m_partTree.data(), &project->m_parts, &project->m_partGroups, this);
    } else {
        partsModel = new PartModel(&project->m_parts, &project->m_partGroups, this);
        project->m_partTree.reset(partsModel->root());
    }
    if (project->m_lightTree) {
        lightsModel = new LightModel(project->m_lightTree.data(), &project->m_lights, &project->m_lightGroups, this);
    } else {
        lightsModel = new LightModel(&project->m_lights, &project->m_lightGroups, this);
        project->m_lightTree.reset(lightsModel->root());
        // The flat tree has no light groups, so no look has states for them.
        for (const LookSP &look : qAsConst(project->m_looks))
            look->lightGroupStates.clear();
        working->lightGroupStates.clear();
    }
    using MaterialsModel = TreeObjectModel<MaterialSP, ZarnObjectSP>;
    const QString materialsMime = QString::fromLatin1(kMimeTypeMaterials);
    if (project->m_materialTree) {
        materialsModel =
            new MaterialsModel(project->m_materialTree.data(), &project->m_materials, nullptr, this, materialsMime);
    } else {
        materialsModel = new MaterialsModel(&project->m_materials, nullptr, this, materialsMime);
        project->m_materialTree.reset(materialsModel->root());
    }
    swatchesModel = new ZarnObjectModel<SwatchSP>(&project->m_swatches, this, QString::fromLatin1(kMimeTypeSwatches));
    texturesModel = new TexturesObjectModel(&project->m_textures, this);

    if (project->m_lookTree) {
        looksModel = new LooksObjectModel(project->m_lookTree.data(), &project->m_looks, this);
    } else {
        looksModel = new LooksObjectModel(&project->m_looks, this);
        project->m_lookTree.reset(looksModel->root());
    }
    // A copy of a look whose thumbnail is still queued starts without one.
    connect(looksModel, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &parent, int first, int last) {
                for (int row = first; row <= last; ++row) {
                    const QModelIndex index = looksModel->index(row, 0, parent);
                    const LookSP look = index.data(TreeObjectModelBase::ObjectRole).value<LookSP>();
                    if (look && look->thumbnail().isNull() && !pendingLookThumbnails.contains(look))
                        pendingLookThumbnails.append(look);
                }
                scheduleThumbnails();
            });

    filtersModel = new ZarnObjectModel<FilterSP>(&project->m_filters, this, QString::fromLatin1(kMimeTypeFilters));

    delete renderSettingsModel;
    renderSettingsModel = new QStandardItemModel(project->m_renderSettings.size(), 1);
    for (int row = 0; row < project->m_renderSettings.size(); ++row) {
        const RenderSettingsSP &preset = project->m_renderSettings.at(row);
        auto *item = new QStandardItem(preset->thumbnail(), preset->name);
        item->setData(QVariant::fromValue(preset), kObjectRole);
        renderSettingsModel->setItem(row, 0, item);
        if (!checkProgress(listener))
            return false;
    }

    changeEditMode(kPresentationMode);

    // The light-property and refresh-timer connections are made by the
    // constructor.

    project->m_creator = QStringLiteral("Tavrine");
    project->m_creatorVersion = QStringLiteral("%1.%2%3 %4")
                                    .arg(kVersionMajor, 0, 10)
                                    .arg(kVersionMinor, 0, 10)
                                    .arg(QLatin1String(kVersionRelease))
                                    .arg(kVersionBuildNumber, 0, 10);

    // Set-up rendered thumbnails; none of it is an edit.
    project->m_dirty = false;
    undoStack->setClean();

    textureReferenceManager.reset(new TextureReferenceManager(this));
    // A referenced file the project cannot take is a problem of the open,
    // listed with the images that failed.
    QStringList refusedFiles;
    watchReferencedTextures(&refusedFiles);
    if (loadingErrors)
        *loadingErrors += refusedFiles;
    else
        showLoadingErrors(refusedFiles);
    connect(textureReferenceManager.data(), &TextureReferenceManager::textureReferenceStateChanged, this,
            &ProjectController::textureStateChanged);
    connect(textureReferenceManager.data(), &TextureReferenceManager::textureReloaded, this,
            &ProjectController::textureReloaded);
    connect(textureReferenceManager.data(), &TextureReferenceManager::textureReloadRefused, this,
            &ProjectController::textureReloadRefused);

    // Every thumbnail waits in the queue; without lights every part
    // thumbnail would be black, so none is queued then.
    if (renderer) {
        if (!project->m_lights.isEmpty()) {
            pendingLightThumbnails = project->m_lights;
            pendingPartThumbnails = project->m_parts;
            for (const PartGroupSP &group : qAsConst(project->m_partGroups)) {
                if (group->collapsed)
                    pendingPartThumbnails.append(group);
            }
        }
        pendingLookThumbnails = project->m_looks;
        pendingFilterThumbnails = project->m_filters;
    }
    // A stored picture reaches the recent-files list now; without one the
    // first look's thumbnail is written when it is rendered.
    m_projectThumbnailOwed = !project->m_looks.isEmpty() && !storeProjectThumbnail(QImage());

    updateAutoSaveTimer();

    return checkProgress(listener);
}

void ProjectController::startThumbnails()
{
    m_thumbnailsHeld = false;
    if (thumbnailTimerId == -1)
        scheduleThumbnails();
}

bool ProjectController::hasPendingThumbnails() const
{
    return !pendingLightThumbnails.isEmpty() || !pendingPartThumbnails.isEmpty() ||
           !pendingLookThumbnails.isEmpty() || !pendingFilterThumbnails.isEmpty();
}

void ProjectController::renderPendingThumbnails()
{
    if (thumbnailTimerId != -1) {
        killTimer(thumbnailTimerId);
        thumbnailTimerId = -1;
    }
    while (renderNextThumbnail()) {
    }
}

void ProjectController::scheduleThumbnails()
{
    if (m_thumbnailsHeld || !hasPendingThumbnails())
        return;
    if (thumbnailTimerId != -1)
        killTimer(thumbnailTimerId);
    thumbnailTimerId = startTimer(kLookThumbnailDelayMs, Qt::PreciseTimer);
}

void ProjectController::deleteItemModels()
{
    // The tree models leave their roots to the project.
    delete looksModel;
    looksModel = nullptr;
    delete partsModel;
    partsModel = nullptr;
    delete lightsModel;
    lightsModel = nullptr;
    delete materialsModel;
    materialsModel = nullptr;
    delete swatchesModel;
    swatchesModel = nullptr;
    delete texturesModel;
    texturesModel = nullptr;
    delete filtersModel;
    filtersModel = nullptr;
    delete renderSettingsModel;
    renderSettingsModel = nullptr;
}

void ProjectController::onLooksSelectionChanged(const QModelIndexList &indexes)
{
    selectedLooks = looksModel ? selectedObjects<LookSP>(looksModel, indexes) : QVector<LookSP>();
}

void ProjectController::onPartsSelectionChanged(const QModelIndexList &indexes)
{
    selectedParts = partsModel ? selectedObjects<PartSP>(partsModel, indexes) : QVector<PartSP>();
}

bool ProjectController::loadFrameTextures(IProgressListener *listener, QStringList *loadingErrors)
{
    if (!project)
        return true;
    emit loadingTextures(true);
    QStringList errors;
    bool ok;
    {
        ScopedGLContext scope(sharedGLWidget());
        // Making and first touching the viewer's buffers takes as long as
        // its first render: done here, it fills the preload's wait for the
        // decodes instead.
        std::function<void()> prepareViewer;
        if (!m_viewerRendererMade) {
            m_viewerRendererMade = true;
            const QSharedPointer<Project> opened = project;
            prepareViewer = [this, opened] {
                m_viewerRenderer = std::make_unique<ProjectRenderer>(opened, opened->m_size);
                m_viewerRenderer->prepareBuffers();
            };
        }
        ok = ProjectTextureManager::Instance()->initializeTexturesForFrame(project.data(), errors, listener,
                                                                           prepareViewer);
    }
    // The manager also answers false when it could not start (no view); only
    // a cancel leaves the viewer waiting for the rest.
    if (!ok && listener && listener->isCancelled())
        return false;
    if (loadingErrors)
        *loadingErrors += errors;
    else
        showLoadingErrors(errors);
    emit loadingTextures(false);
    return true;
}

std::unique_ptr<ProjectRenderer> ProjectController::takeViewerRenderer()
{
    std::unique_ptr<ProjectRenderer> taken = std::move(m_viewerRenderer);
    if (taken && (!project || taken->project() != project || taken->outputSize() != project->m_size)) {
        ScopedGLContext scope(sharedGLWidget());
        taken.reset();
    }
    return taken;
}

bool ProjectController::loadTextures(IProgressListener *listener, QStringList *loadingErrors)
{
    if (!project)
        return true;
    QStringList errors;
    bool ok;
    {
        ScopedGLContext scope(sharedGLWidget());
        ok = ProjectTextureManager::Instance()->initializeTextures(project.data(), errors, listener);
    }
    if (!ok && listener && listener->isCancelled())
        return false;
    if (loadingErrors)
        *loadingErrors += errors;
    else
        showLoadingErrors(errors);
    return true;
}

void ProjectController::showLoadingErrors(const QStringList &errors)
{
    if (errors.isEmpty())
        return;
    MessageRequest request;
    request.icon = QMessageBox::Critical;
    request.title = tr("Error");
    request.text = tr("<b>Problems loading project data</b><p>Some errors occurred while reading the images for this "
                      "project. The project may be corrupt.");
    request.textFormat = Qt::RichText;
    request.detailedText = errors.join(QLatin1Char('\n'));
    request.minimumTextWidth = 800;
    // A box with details would otherwise give Return to "Show Details...".
    request.defaultButton = QMessageBox::Ok;
    Prompt::message(request);
}

void ProjectController::watchReferencedTextures(QStringList *errors)
{
    if (!project || !textureReferenceManager)
        return;
    QStringList refused;
    const QMetaObject::Connection refusals =
        connect(textureReferenceManager.data(), &TextureReferenceManager::textureReloadRefused, this,
                [&refused](const TextureSP &texture, const QString &reason) {
                    refused << tr("Can't reload texture %1 from its file %2: %3")
                                   .arg(texture->name, texture->fullFilepath, reason);
                });
    bool reloaded = false;
    for (const TextureSP &texture : qAsConst(project->m_textures)) {
        if (!texture || !texture->property(QStringLiteral("reference")).toBool())
            continue;
        const int revision = texture->revision;
        textureReferenceManager->addTexture(texture);
        reloaded = reloaded || texture->revision != revision;
    }
    disconnect(refusals);
    if (errors)
        *errors += refused;
    // A file changed since the last save is read at once: the project then
    // holds an image its file does not, and no undo step stands for it.
    if (reloaded)
        markUnsaved();
}

void ProjectController::frameChanged()
{
    loadFrameTextures(nullptr);
    renderProject();
}

void ProjectController::textureStateChanged(Prax::TextureSP texture,
                                            Prax::TextureReferenceManager::ReferencingState state)
{
    Q_UNUSED(state);
    if (texturesModel) {
        const QModelIndex index = texturesModel->indexOfObject(texture);
        if (index.isValid())
            emit texturesModel->dataChanged(index, index);
    }
    emit textureListChanged();
    renderProject();
}

void ProjectController::renderProject()
{
    if (!project)
        return;
    project->m_dirty = true;
    refreshRenders();
}

void ProjectController::refreshRenders()
{
    // Also reached from the preferences before a project is set.
    if (!project)
        return;
    if (!project->m_materials.isEmpty()) {
        ScopedGLContext scope(sharedGLWidget());
        for (const MaterialSP &material : qAsConst(project->m_materials)) {
            if (material->thumbnailHash != material->hash()) {
                emit thumbnailChanged(material);
                // Draws the new thumbnail now, while the context is current.
                material->thumbnail();
            }
        }
    }
    for (const SwatchSP &swatch : qAsConst(project->m_swatches)) {
        if (swatch->thumbnailHash != swatch->hash())
            emit thumbnailChanged(swatch);
    }
    {
        // Each look hashes every state it holds: the display setting is
        // read once for all of them, not once per material and light.
        const DisplaySRGBSnapshot display;
        for (const LookSP &look : qAsConst(project->m_looks)) {
            if (look->thumbnailHash != look->hash() && !pendingLookThumbnails.contains(look))
                pendingLookThumbnails.append(look);
        }
    }
    // Each render step postpones the queue: thumbnails never compete with
    // an edit in progress.
    scheduleThumbnails();
    emit projectChanged();
}

void ProjectController::updateParts(int flags)
{
    if (!project)
        return;
    const LookSP working = project->workingLook();
    if (flags & kUpdateLocks)
        project->updateEffectiveParts();
    if (flags & kUpdateEnabled)
        working->updateEnabledState(project.data());
    if ((flags & (kUpdateGroupThumbnails | kKeepGroupThumbnails)) == kUpdateGroupThumbnails) {
        {
            // Dropping the cached textures frees GL objects.
            ScopedGLContext scope(sharedGLWidget());
            for (const PartGroupSP &group : qAsConst(project->m_partGroups)) {
                group->mergedUVTexture = OpenGL::Texture();
                group->mergedRefrShadingTexture = OpenGL::Texture();
                group->setThumbnail(QIcon(), Vostrek::Base::Hash());
            }
        }
        updatePartThumbnails();
    }
    if (flags & (kUpdateGroupThumbnails | kUpdateMaterials))
        working->updateEffectiveMaterials(project.data());
    renderProject();
    if (flags & kUpdateEnabled)
        emit partPropertyChanged();
    if (flags & kUpdateLocks)
        emit partLockChanged();
}

void ProjectController::updateLights(int flags)
{
    if (!project)
        return;
    const LookSP working = project->workingLook();
    if (flags & kUpdateLocks)
        project->updateEffectiveLights();
    if (flags & kUpdateEnabled)
        working->updateEnabledState(project.data());
    if (flags & kUpdateColors)
        working->updateEffectiveColors(project.data());
    renderProject();
    if (flags & (kUpdateEnabled | kUpdateColors))
        emit lightPropertyChanged();
    if (flags & kUpdateLocks)
        emit lightLockChanged();
}

void ProjectController::notifyLightPropertyChanged()
{
    emit lightPropertyChanged();
}

void ProjectController::delayedUpdateLightThumbnails()
{
    thumbnailRefreshTimer->start(kThumbnailRefreshDelayMs);
}

void ProjectController::updatePartThumbnails()
{
    if (project && renderer) {
        renderer->setLook(project->workingLook());
        renderer->setOutputSRGB(displaySRGB());
        // Without lights every part thumbnail would be black.
        if (!project->m_lights.isEmpty()) {
            ScopedGLContext scope(sharedGLWidget());
            for (const PartSP &part : qAsConst(project->m_parts))
                part->setThumbnail(renderer->renderPartThumbnail(part), Vostrek::Base::Hash());
            for (const PartGroupSP &group : qAsConst(project->m_partGroups)) {
                if (group->collapsed)
                    group->setThumbnail(renderer->renderPartThumbnail(group), Vostrek::Base::Hash());
            }
            // All of them are current now.
            pendingPartThumbnails.clear();
        }
    }
    emit partThumbnailsChanged();
}

void ProjectController::updateLightThumbnails()
{
    if (project && renderer) {
        const LookSP working = project->workingLook();
        renderer->setLook(working);
        renderer->setOutputSRGB(displaySRGB());
        ScopedGLContext scope(sharedGLWidget());
        for (const LightStateSP &state : qAsConst(working->lightStates)) {
            const LightSP &light = state->light;
            if (!light)
                continue;
            const Vostrek::Base::Hash h = state->hash();
            if (light->thumbnailHash == h)
                continue;
            light->setThumbnail(renderer->renderLightThumbnail(light), h);
        }
    }
    emit lightThumbnailsChanged();
}

// The undo stack's clean state, which the window's title shows too: an undo
// back to the saved state leaves nothing to save. Changes kept outside the
// stack reset its clean state (markUnsaved()).
bool ProjectController::isModified() const
{
    return undoStack && !undoStack->isClean();
}

void ProjectController::markUnsaved()
{
    ++m_unsavedMarks;
    if (project)
        project->m_dirty = true;
    // Never clean again until a save sets it: cleanChanged(false) reaches
    // the window's unsaved mark.
    if (undoStack)
        undoStack->resetClean();
}

void ProjectController::reloadTexture(Prax::TextureSP texture)
{
    if (!textureReferenceManager || !texture)
        return;
    if (textureReferenceManager->reloadTexture(texture)) {
        markTextureUnsaved(texture);
        return;
    }
    Prompt::warning(nullptr, tr("Warning"),
                    tr("The texture %1 keeps its image: its file could not be loaded.\n    %2\n%3")
                        .arg(texture->name, texture->fullFilepath, textureReferenceManager->lastReloadError()));
}

void ProjectController::markTextureUnsaved(const TextureSP &texture)
{
    // A texture taken out of the project (or whose addition was undone) is
    // no longer saved, whatever happens to it.
    if (project && texture && project->m_textures.contains(texture))
        markUnsaved();
}

IThumbnailRenderer *ProjectController::createThumbnailRenderer(const QSize &size) const
{
    return thumbnailRendererFactory ? thumbnailRendererFactory(project, size) : nullptr;
}

QImage ProjectController::lookThumbnail(const LookSP &look, const FilterSP &filter) const
{
    if (!project || !look)
        return QImage();
    const QSize size = project->m_size;
    ScopedGLContext scope(sharedGLWidget());
    const int height = size.width() > 0 ? size.height() * kThumbnailWidth / size.width() : 0;
    // Declared after the scope: the renderer goes while the shared context
    // is still current.
    std::unique_ptr<IThumbnailRenderer> thumbnails(createThumbnailRenderer(QSize(kThumbnailWidth, height)));
    if (!thumbnails)
        return QImage();
    thumbnails->setOutputSRGB(displaySRGB());
    thumbnails->setFilter(filter);
    thumbnails->renderLook(look);
    return thumbnails->outputImage();
}

void ProjectController::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == thumbnailTimerId && thumbnailTimerId != -1) {
        killTimer(thumbnailTimerId);
        thumbnailTimerId = -1;
        renderNextThumbnail();
        if (hasPendingThumbnails())
            thumbnailTimerId = startTimer(kLookThumbnailStepMs, Qt::PreciseTimer);
    } else if (event->timerId() == autoSaveTimerId && autoSaveTimerId != -1) {
        autoSave();
    } else {
        QObject::timerEvent(event);
    }
}

void ProjectController::clearPendingThumbnails()
{
    pendingLightThumbnails.clear();
    pendingPartThumbnails.clear();
    pendingLookThumbnails.clear();
    pendingFilterThumbnails.clear();
}

bool ProjectController::renderNextThumbnail()
{
    if (!project || !renderer) {
        clearPendingThumbnails();
        return false;
    }
    // Every entry is drawn from the state it has now, so an edit made while
    // it waited shows; the renderer's look, filter and encoding are set each
    // time, as another step or an edit may have left others.
    const LookSP working = project->workingLook();
    while (!pendingLightThumbnails.isEmpty()) {
        const LightSP light = pendingLightThumbnails.takeFirst();
        const LightStateSP state = light ? working->stateForLight(light) : LightStateSP();
        const Vostrek::Base::Hash h = state ? state->hash() : Vostrek::Base::Hash();
        // The refresh after a light edit may have drawn it already.
        if (!light || (state && light->thumbnailHash == h))
            continue;
        {
            ScopedGLContext scope(sharedGLWidget());
            renderer->setLook(working);
            renderer->setOutputSRGB(displaySRGB());
            light->setThumbnail(renderer->renderLightThumbnail(light), h);
        }
        emit lightThumbnailsChanged();
        return true;
    }
    while (!pendingPartThumbnails.isEmpty()) {
        const PartSP part = pendingPartThumbnails.takeFirst();
        // A group expanded meanwhile shows its parts instead.
        const PartGroupSP group = qSharedPointerDynamicCast<PartGroup>(part);
        if (!part || (group && !group->collapsed))
            continue;
        {
            ScopedGLContext scope(sharedGLWidget());
            renderer->setLook(working);
            renderer->setOutputSRGB(displaySRGB());
            part->setThumbnail(renderer->renderPartThumbnail(part), Vostrek::Base::Hash());
        }
        emit partThumbnailsChanged();
        return true;
    }
    while (!pendingLookThumbnails.isEmpty()) {
        const LookSP look = pendingLookThumbnails.takeFirst();
        if (!look)
            continue;
        const bool projectThumbnail = m_projectThumbnailOwed && look == project->m_looks.first();
        // Replacing or importing a look may have drawn it meanwhile.
        if (!projectThumbnail && !look->thumbnail().isNull()) {
            const DisplaySRGBSnapshot display;
            if (look->thumbnailHash == look->hash())
                continue;
        }
        QImage image;
        {
            ScopedGLContext scope(sharedGLWidget());
            renderer->setOutputSRGB(displaySRGB());
            renderer->setFilter(look->filter);
            renderer->renderLook(look);
            image = renderer->outputImage();
            look->setThumbnail(image, Vostrek::Base::Hash());
        }
        if (projectThumbnail) {
            m_projectThumbnailOwed = false;
            storeProjectThumbnail(image);
        }
        emit thumbnailChanged(look);
        return true;
    }
    while (!pendingFilterThumbnails.isEmpty()) {
        const FilterSP filter = pendingFilterThumbnails.takeFirst();
        if (!filter)
            continue;
        {
            ScopedGLContext scope(sharedGLWidget());
            renderer->setOutputSRGB(displaySRGB());
            renderer->setFilter(filter);
            renderer->renderLook(working);
            filter->setThumbnail(renderer->outputImage(), Vostrek::Base::Hash());
        }
        // The filter list shows the model's icons; no signal of the
        // controller's reaches it.
        if (filtersModel) {
            const QModelIndex index = filtersModel->indexOfObject(filter);
            if (index.isValid())
                emit filtersModel->dataChanged(index, index, {Qt::DecorationRole});
        }
        return true;
    }
    return false;
}

} // namespace Prax
