/*
 * Runs the editing session of one project: setProject loads textures, renders thumbnails and
 * builds the item models, the setters turn edits into undo commands, and save and saveAs write the
 * result. A property command writes its values through applyObjectProperty, has derived data
 * recomputed, and ends in renderProject, which marks the project dirty and queues stale looks for
 * timerEvent to render one by one. The methods share one thumbnail renderer, whose look, filter
 * and sRGB flag carry over between calls, and use it inside a ScopedGLContext. Most of them do
 * nothing, or report failure, while no project is set.
 */
#include "UI/vkProjectController.h"

#include "UI/vkApplicationController.h"
#include "UI/vkLightModel.h"
#include "UI/vkLooksObjectModel.h"
#include "UI/vkMimeTypes.h"
#include "UI/vkPartModel.h"
#include "UI/vkProgressListener.h"
#include "UI/vkPrompter.h"
#include "UI/vkPropertyMergeClock.h"
#include "UI/vkRecentFiles.h"
#include "UI/vkSharedGLWidget.h"
#include "UI/vkTextureReferenceManager.h"
#include "UI/vkTexturesObjectModel.h"
#include "UI/vkTreeSelection.h"
#include "UI/vkZarnObjectModel.h"

#include "Model/vkFilter.h"
#include "Model/vkLight.h"
#include "Model/vkLightState.h"
#include "Model/vkLook.h"
#include "Model/vkMaterial.h"
#include "Model/vkPart.h"
#include "Model/vkPartGroup.h"
#include "Model/vkPartState.h"
#include "Model/vkIProgressListener.h"
#include "Model/vkProject.h"
#include "Model/vkProjectFile.h"
#include "Model/vkProjectTextureManager.h"
#include "Model/vkRenderSettings.h"
#include "Model/vkSettingsNames.h"
#include "Model/vkSwatch.h"
#include "Model/vkTexture.h"
#include "Model/vkVersion.h"
#include "Model/vkXMLProjectWriter.h"
#include "OpenGL/vkScopedGLContext.h"

#include <vkHash.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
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
#include <typeinfo>

namespace Prax {

namespace {

using Vostrek::OpenGL::ScopedGLContext;

// Wait before the first queued look is rendered. The step below is the gap before each further
// one, which gives the event loop a turn between renders.
const int kLookThumbnailDelayMs = 250;
const int kLookThumbnailStepMs = 10;
const int kThumbnailRefreshDelayMs = 100;
// Width of look, part, light and filter thumbnails; the height keeps the
// project's aspect.
const int kThumbnailWidth = 360;
// The role under which the render-settings model carries each preset.
const int kObjectRole = 32;

// The update flags of updateParts and updateLights.
const int kUpdateLocks = 1;
const int kUpdateEnabled = 2;
const int kUpdateGroupThumbnails = 4;
const int kUpdateMaterials = 8;
// Overrides kUpdateGroupThumbnails in updateParts when both are set; the effective materials are
// still recomputed.
const int kKeepGroupThumbnails = 16;
// Has the same value as kUpdateGroupThumbnails: updateParts reads bit 4 as group thumbnails,
// updateLights reads it as colours. Flags put together for one of the two must not be handed to
// the other.
const int kUpdateColors = 4;

// A free function has no tr(), so the translation context is named in full. Untranslated, the
// label "Color" gives "Change Color".
QString changeText(const QString &label)
{
    return QCoreApplication::translate("Prax::ProjectController", "Change %1").arg(label);
}

// The body shared by the three property commands: the objects, the key,
// the old values read by the first redo and the new value. Subclasses say
// which object a stored handle stands for at each redo and undo, and what
// to bring up to date afterwards.
template <class Handle>
class PropertyChangeCommand : public QUndoCommand
{
public:
    // With a parent this becomes a child command that the parent owns and runs, so it must not be
    // pushed as well. The merge id comes back through id(); QUndoStack tries to merge neighbours
    // only when their ids are equal and not -1.
    PropertyChangeCommand(ProjectController *controller, const QVector<Handle> &objects, const QString &key,
                          const QVariant &value, int mergeId, const QString &text, QUndoCommand *parent)
        : QUndoCommand(text, parent)
        , m_controller(controller)
        , m_objects(objects)
        , m_key(key)
        , m_value(value)
        , m_mergeId(mergeId)
    {
    }

    // Pairs objects and old values by index, which holds because redo read the values from
    // m_objects in the same order. Before the first redo there are no old values and nothing is
    // written back.
    void undo() override
    {
        // Comes before the loop because the stored handles may stand for state objects that a look
        // change has replaced since the last run.
        refreshObjects();
        for (int i = 0; i < m_objects.size() && i < m_oldValues.size(); ++i)
            m_controller->applyObjectProperty(m_objects.at(i), m_key, m_oldValues.at(i));
        update();
    }

    void redo() override
    {
        refreshObjects();
        // The values are read on the first redo only, which push() triggers; a later redo keeps
        // them. All are read before the first write, so an object listed twice has its original
        // value stored twice and undo still restores it.
        if (m_oldValues.isEmpty()) {
            for (const Handle &object : qAsConst(m_objects))
                m_oldValues.append(object->property(m_key));
        }
        for (const Handle &object : qAsConst(m_objects))
            m_controller->applyObjectProperty(object, m_key, m_value);
        // Runs once after the whole batch, so the recomputing and refreshing are not repeated for
        // each object.
        update();
    }

    int id() const override { return m_mergeId; }

    // The stack calls this on the older command after the newer one's redo has run. Taking over
    // just the new value keeps the older command's old values, so one undo covers the series: a
    // change from 1 to 2 followed by one from 2 to 3 becomes a change from 1 to 3.
    bool mergeWith(const QUndoCommand *other) override
    {
        // Equal ids do not prove equal types. The static_cast below needs the same class, so the
        // type is compared first.
        if (typeid(*other) != typeid(*this) || other->id() != id())
            return false;
        const auto *newer = static_cast<const PropertyChangeCommand *>(other);
        // The objects must match in content and order, since the old values kept here are paired
        // with them by index. Shared pointers compare by address, so equal states held in
        // different objects do not merge.
        if (newer->m_objects != m_objects || newer->m_key != m_key)
            return false;
        m_value = newer->m_value;
        return true;
    }

protected:
    // Hook for replacing stale handles ahead of each redo and undo. By default the handles are
    // used as they were given.
    virtual void refreshObjects() {}
    virtual void update() = 0;

    ProjectController *m_controller;
    QVector<Handle> m_objects;
    QString m_key;
    // Parallel to m_objects; stays empty until the first redo.
    QVector<QVariant> m_oldValues;
    QVariant m_value;
    int m_mergeId;
};

// Part and light states are the working look's own: applying a look, or
// undoing that, gives the working look new state objects. A command made on
// the working look's states therefore finds, at every redo and undo, the
// state the working look holds now for the same part or light. States of
// other looks stay as given.
template <class State>
class StateChangeCommand : public PropertyChangeCommand<QSharedPointer<State>>
{
public:
    using Handle = QSharedPointer<State>;
    using Base = PropertyChangeCommand<Handle>;

    StateChangeCommand(ProjectController *controller, const QVector<Handle> &states, const QString &key,
                       const QVariant &value, int mergeId, const QString &text, QUndoCommand *parent)
        : Base(controller, states, key, value, mergeId, text, parent)
    {
        // Settled once, while the given handles are still the current ones. After a look has been
        // applied the old states are no longer found in the working look, so the same test made at
        // undo time would give the wrong answer.
        const LookSP working = workingLook();
        for (const Handle &state : states)
            m_followsWorkingLook.append(working && holds(*working, state));
    }

protected:
    // Swaps each following handle for the state that the working look holds now. This must not
    // change the number or order of the handles, because the old values and the follow flags are
    // matched to them by index.
    void refreshObjects() override
    {
        const LookSP working = workingLook();
        if (!working)
            return;
        for (int i = 0; i < this->m_objects.size(); ++i) {
            if (!m_followsWorkingLook.at(i))
                continue;
            // Where the working look has no state for the part or light, the old handle stays, so
            // the command never ends up holding a null in its place.
            const Handle current = currentState(*working, this->m_objects.at(i));
            if (current)
                this->m_objects[i] = current;
        }
    }

private:
    // Asked anew at each use, because the working look is reached through the controller's present
    // project; null when there is none.
    LookSP workingLook() const
    {
        const QSharedPointer<Project> &project = this->m_controller->project;
        return project ? project->workingLook() : LookSP();
    }

    // The overloads let the template choose the right lists by handle type. States of groups count
    // as held by the look just like those of single parts or lights.
    static bool holds(const Look &look, const PartStateSP &state)
    {
        return look.partStates.contains(state) || look.partGroupStates.contains(state);
    }
    static bool holds(const Look &look, const LightStateSP &state)
    {
        return look.lightStates.contains(state) || look.lightGroupStates.contains(state);
    }
    // Looks up by part and not by state object: the part is what the replaced state and its
    // successor have in common.
    static PartStateSP currentState(const Look &look, const PartStateSP &state)
    {
        return state ? look.stateForPart(state->part) : PartStateSP();
    }
    static LightStateSP currentState(const Look &look, const LightStateSP &state)
    {
        return state ? look.stateForLight(state->light) : LightStateSP();
    }

    // One flag per entry of m_objects, in the same order.
    QVector<bool> m_followsWorkingLook;
};

// Checks progress: false once the listener reports a cancel, else one step.
bool checkProgress(IProgressListener *listener)
{
    // Without a listener the work cannot be cancelled and no steps are counted.
    if (!listener)
        return true;
    if (listener->isCancelled())
        return false;
    listener->step(1);
    return true;
}

// An empty result means that there is no usable image, for instance because the image is null; the
// callers test for that before they store the bytes.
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
    // A short write, as on a full disk, drops the temporary file, so whatever was at the path
    // before stays as it was.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

ProjectController::ProjectController()
    : QObject(nullptr)
    , undoStack(new QUndoStack(this))
    , thumbnailRefreshTimer(new QTimer(this))
    , thumbnailRendererFactory(createProjectThumbnailRenderer)
{
    // The handles of the signals, for queued connections and signal spies.
    qRegisterMetaType<Prax::Mode>("Prax::Mode");
    // Naming the id is enough to register a type that was declared as a metatype.
    qMetaTypeId<Prax::ObjectSP>();
    qMetaTypeId<Prax::LookSP>();
    qMetaTypeId<Prax::MaterialSP>();
    qMetaTypeId<Prax::SwatchSP>();
    qMetaTypeId<Prax::FilterSP>();
    qMetaTypeId<Prax::PartSP>();
    qMetaTypeId<Prax::TextureSP>();
    // Connected here rather than at set-up: nothing starts the timer before
    // a project is set, and a controller that tests hand a project through
    // the fields refreshes like a set-up one.
    thumbnailRefreshTimer->setSingleShot(true);
    // Slots run in the order of their connection, so one timeout refreshes the part thumbnails
    // first and the light thumbnails after them.
    connect(thumbnailRefreshTimer, &QTimer::timeout, this, &ProjectController::updatePartThumbnails);
    connect(thumbnailRefreshTimer, &QTimer::timeout, this, &ProjectController::updateLightThumbnails);
    // Whichever method emits the signal, the refresh goes through the shared timer and so covers
    // the parts too, whose renders depend on the lights.
    connect(this, &ProjectController::lightPropertyChanged, this, &ProjectController::delayedUpdateLightThumbnails);
    // The display setting enters the renders and every light state's hash.
    if (ApplicationController *application = ApplicationController::instance()) {
        connect(application, &ApplicationController::displaySRGBChanged, this, &ProjectController::renderProject);
        connect(application, &ApplicationController::displaySRGBChanged, this,
                &ProjectController::delayedUpdateLightThumbnails);
    }
}

ProjectController::~ProjectController()
{
    // Commands hold the models' nodes and call back into this controller.
    undoStack->clear();
    // The renderer is destroyed while the shared context is current, since GL objects can only be
    // released then.
    if (renderer) {
        ScopedGLContext scope(sharedGLWidget());
        renderer.reset();
    }
    // The models were given pointers to the project's lists and trees, so they go before the
    // project is released.
    deleteItemModels();
    textureReferenceManager.reset();
    pendingLookThumbnails.clear();
    selectedLooks.clear();
    selectedParts.clear();
    project.reset();
}

// Changes the mode without an undo entry; setEditMode wraps it in a command. The project's lock
// follows the mode: set in presentation mode, cleared in any other.
void ProjectController::changeEditMode(Prax::Mode mode)
{
    editMode = mode;
    if (project)
        project->m_locked = (mode == kPresentationMode);
    emit editModeChanged(mode);
}

void ProjectController::setEditMode(Prax::Mode mode)
{
    class UndoSetEditMode : public QUndoCommand
    {
    public:
        UndoSetEditMode(ProjectController *controller, Mode mode, const QString &text)
            : QUndoCommand(text)
            , m_controller(controller)
            , m_mode(mode)
        {
        }
        ~UndoSetEditMode() override = default;

        void undo() override { m_controller->changeEditMode(Mode(m_previousMode)); }
        void redo() override
        {
            // Read again at every redo, so undo returns to the mode in force just before it, even
            // if changeEditMode was called directly in between.
            m_previousMode = m_controller->editMode;
            m_controller->changeEditMode(Mode(m_mode));
        }

    private:
        ProjectController *m_controller;
        int m_previousMode = kNoMode;
        int m_mode;
    };

    // push() runs redo at once, so the mode has changed by the time this returns.
    undoStack->push(new UndoSetEditMode(this, mode, tr("Lock Project")));
}

// Without a parent the value is applied before this returns. With one, nothing is applied until
// the parent command is redone, and merging is then out of the stack's hands, as it compares
// top-level commands.
void ProjectController::setObjectProperty(const QVector<ObjectSP> &objects, const QString &key, const QString &label,
                                          const QVariant &value, bool merge, QUndoCommand *parent)
{
    class UndoSetObjectProperties : public PropertyChangeCommand<ObjectSP>
    {
    public:
        using PropertyChangeCommand<ObjectSP>::PropertyChangeCommand;
        ~UndoSetObjectProperties() override = default;

    protected:
        // Plain objects get the general refresh alone; part and light states also have derived
        // values, which their own commands below bring up to date.
        void update() override { m_controller->renderProject(); }
    };

    const int mergeId = PropertyMergeClock::current().update(merge);
    auto *command = new UndoSetObjectProperties(this, objects, key, value, mergeId, changeText(label), parent);
    // The stack takes ownership on push; a child command already belongs to its parent.
    if (!parent)
        undoStack->push(command);
}

void ProjectController::setObjectProperty(const QVector<ObjectSP> &objects, const QString &key, const QString &label,
                                          const QVariant &value)
{
    setObjectProperty(objects, key, label, value, false, nullptr);
}

void ProjectController::setPartProperty(const QVector<PartStateSP> &states, const QString &key, const QString &label,
                                        const QVariant &value, bool merge, QUndoCommand *parent)
{
    class UndoSetObjectProperties : public StateChangeCommand<PartState>
    {
    public:
        using StateChangeCommand<PartState>::StateChangeCommand;
        ~UndoSetObjectProperties() override = default;

    protected:
        void update() override
        {
            // Just these two keys have the effective materials recomputed. Any other key passes 0,
            // and updateParts then does no more than call renderProject.
            const bool materials = m_key == QLatin1String("material") || m_key == QLatin1String("collapsed");
            m_controller->updateParts(materials ? kUpdateMaterials : 0);
        }
    };

    const int mergeId = PropertyMergeClock::current().update(merge);
    auto *command = new UndoSetObjectProperties(this, states, key, value, mergeId, changeText(label), parent);
    if (!parent)
        undoStack->push(command);
}

void ProjectController::setLightProperty(const QVector<LightStateSP> &states, const QString &key, const QString &label,
                                         const QVariant &value, bool merge)
{
    class UndoSetObjectProperties : public StateChangeCommand<LightState>
    {
    public:
        using StateChangeCommand<LightState>::StateChangeCommand;
        ~UndoSetObjectProperties() override = default;

    protected:
        // Whatever the key, the effective colours are recomputed. updateLights then emits
        // lightPropertyChanged, which starts the delayed thumbnail refresh.
        void update() override { m_controller->updateLights(kUpdateColors); }
    };

    const int mergeId = PropertyMergeClock::current().update(merge);
    undoStack->push(new UndoSetObjectProperties(this, states, key, value, mergeId, changeText(label), nullptr));
}

// The commands write through this method on redo and on undo, so listeners to propertyChanged hear
// of both. The signal follows the write, and slots read the new value.
void ProjectController::applyObjectProperty(const ObjectSP &object, const QString &key, const QVariant &value)
{
    Q_ASSERT(object);
    if (!object)
        return;
    object->setProperty(key, value);
    emit propertyChanged(object, key);
}

// Must match the steps that setProject takes. The final 2 are the check after the renderer is made
// and the one on return. With 3 lights, 10 parts, 2 part groups, 4 looks, 1 filter and 2 presets
// this gives 22 + 2 = 24, plus the texture steps.
int ProjectController::countInitialisationSteps(const QSharedPointer<Project> &project)
{
    if (!project)
        return 0;
    Project *p = project.data();
    return ProjectTextureManager::countInitialisationStepsForFrame(p) +
           ProjectTextureManager::countInitialisationGeneralSteps(p) + p->m_renderSettings.size() +
           p->m_lights.size() + p->m_parts.size() + p->m_partGroups.size() + p->m_looks.size() + p->m_filters.size() +
           2;
}

// A missing project or a bad image size is refused before the current project is touched, and
// error is filled in. A cancel also gives false but leaves error alone, which is how a caller can
// tell the two apart.
bool ProjectController::setProject(const QSharedPointer<Project> &newProject, IProgressListener *listener,
                                   QString *error)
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

    // Models of an earlier project go before its trees do.
    deleteItemModels();
    project = newProject;
    // Held until the method returns, because texture loading and all the renders below need the
    // context; the loaders open their own scope inside it.
    ScopedGLContext scope(sharedGLWidget());

    // Textures have to be in place before anything is rendered. The results are not looked at
    // here: a cancel is noticed by the first checkProgress below, which asks the listener itself.
    loadFrameTextures(listener);
    loadTextures(listener);

    const int thumbnailWidth = kThumbnailWidth;
    // The height is scaled in whole numbers: an image of 1920 x 1080 gives 1080 * 360 / 1920 =
    // 202, so 360 x 202. The size test above keeps the divisor from being zero.
    renderer.reset(createThumbnailRenderer(QSize(thumbnailWidth, size.height() * thumbnailWidth / size.width())));
    const LookSP working = project->workingLook();
    if (renderer) {
        renderer->setOutputSRGB(displaySRGB());
        renderer->setLook(working);
    }
    if (!checkProgress(listener))
        return false;

    // Without lights every part thumbnail would be black; their steps are
    // not taken then.
    if (renderer && !project->m_lights.isEmpty()) {
        for (const LightSP &light : qAsConst(project->m_lights)) {
            light->setThumbnail(renderer->renderLightThumbnail(light), Vostrek::Base::Hash());
            if (!checkProgress(listener))
                return false;
        }
        for (const PartSP &part : qAsConst(project->m_parts)) {
            part->setThumbnail(renderer->renderPartThumbnail(part), Vostrek::Base::Hash());
            if (!checkProgress(listener))
                return false;
        }
        for (const PartGroupSP &group : qAsConst(project->m_partGroups)) {
            // An expanded group gets no thumbnail, yet its step is still taken, because
            // countInitialisationSteps counts all groups.
            if (group->collapsed)
                group->setThumbnail(renderer->renderPartThumbnail(group), Vostrek::Base::Hash());
            if (!checkProgress(listener))
                return false;
        }
    }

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

    for (int i = 0; i < project->m_looks.size(); ++i) {
        const LookSP look = project->m_looks.at(i);
        if (renderer) {
            // Each look is drawn through its own filter. The renderer keeps the last one set, so
            // leaving this out would show a look through its predecessor's filter.
            renderer->setFilter(look->filter);
            renderer->renderLook(look);
            const QImage image = renderer->outputImage();
            look->setThumbnail(image, Vostrek::Base::Hash());
            // The first look's picture stands for the whole project, though only where the project
            // file holds no thumbnail yet.
            if (i == 0)
                storeProjectThumbnail(image);
        }
        if (!checkProgress(listener))
            return false;
    }

    if (project->m_lookTree) {
        looksModel = new LooksObjectModel(project->m_lookTree.data(), &project->m_looks, this);
    } else {
        looksModel = new LooksObjectModel(&project->m_looks, this);
        project->m_lookTree.reset(looksModel->root());
    }

    for (const FilterSP &filter : qAsConst(project->m_filters)) {
        if (renderer) {
            renderer->setFilter(filter);
            // The look stays the same for all filters, so the thumbnails differ by the filter
            // alone.
            renderer->renderLook(working);
            filter->setThumbnail(renderer->outputImage(), Vostrek::Base::Hash());
        }
        if (!checkProgress(listener))
            return false;
    }

    filtersModel = new ZarnObjectModel<FilterSP>(&project->m_filters, this, QString::fromLatin1(kMimeTypeFilters));

    delete renderSettingsModel;
    // Created without a parent, unlike the other models, so deleteItemModels is what frees it.
    renderSettingsModel = new QStandardItemModel(project->m_renderSettings.size(), 1);
    for (int row = 0; row < project->m_renderSettings.size(); ++row) {
        const RenderSettingsSP &preset = project->m_renderSettings.at(row);
        auto *item = new QStandardItem(preset->thumbnail(), preset->name);
        // The item carries the preset's handle, so a reader of the model gets the object itself
        // and not just its name and icon.
        item->setData(QVariant::fromValue(preset), kObjectRole);
        renderSettingsModel->setItem(row, 0, item);
        if (!checkProgress(listener))
            return false;
    }

    // Called directly and not through setEditMode, so opening a project adds nothing to the undo
    // stack. The project starts out locked.
    changeEditMode(kPresentationMode);

    // The light-property and refresh-timer connections are made by the
    // constructor.

    project->m_creator = QStringLiteral("Tavrine");
    // Major 2, minor 1, release "b" and build 57 would give "2.1b 57".
    project->m_creatorVersion = QStringLiteral("%1.%2%3 %4")
                                    .arg(kVersionMajor, 0, 10)
                                    .arg(kVersionMinor, 0, 10)
                                    .arg(QLatin1String(kVersionRelease))
                                    .arg(kVersionBuildNumber, 0, 10);

    // Set-up rendered thumbnails; none of it is an edit.
    project->m_dirty = false;
    undoStack->setClean();

    // Made anew for each project and ahead of watchReferencedTextures, which does nothing without
    // it.
    textureReferenceManager.reset(new TextureReferenceManager(this));
    watchReferencedTextures();
    // Connected after the textures are added, so a state signal sent while adding them does not
    // reach textureStateChanged, whose renderProject would mark the fresh project dirty.
    connect(textureReferenceManager.data(), &TextureReferenceManager::textureReferenceStateChanged, this,
            &ProjectController::textureStateChanged);
    // TODO: connect the watcher's textureReloaded to the controller's
    // textureReloaded once the controller refreshes reloaded textures.

    updateLightThumbnails();
    // Depends on the project as well as on the settings, as a read-only project gets no auto-save.
    updateAutoSaveTimer();

    // Takes the last counted step. A cancel that arrives this late still makes the result false.
    return checkProgress(listener);
}

// Each pointer is cleared after its delete because this runs again for the next project and in the
// destructor, and because other methods test the pointers for null.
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

// The indexes must belong to looksModel. Without a model the selection becomes empty, so no looks
// of an earlier project linger in it.
void ProjectController::onLooksSelectionChanged(const QModelIndexList &indexes)
{
    selectedLooks = looksModel ? selectedObjects<LookSP>(looksModel, indexes) : QVector<LookSP>();
}

void ProjectController::onPartsSelectionChanged(const QModelIndexList &indexes)
{
    selectedParts = partsModel ? selectedObjects<PartSP>(partsModel, indexes) : QVector<PartSP>();
}

// Prefers the thumbnail already in the project file; the given image is encoded only when there is
// none. The bytes then go to the recent-files cache too, provided the project has a path.
void ProjectController::storeProjectThumbnail(const QImage &image)
{
    ProjectFile *file = project->m_projectFile.data();
    const QString entry = QLatin1String(ProjectFile::kThumbnailEntry);
    QByteArray bytes = file ? file->readFile(entry) : QByteArray();
    // Tests for null and not for empty: an empty but non-null array counts as found, and the check
    // further down then ends the method without writing it to the cache.
    if (bytes.isNull()) {
        bytes = pngBytes(image);
        // A read-only file keeps its content; the recent-files copy is
        // written all the same.
        if (file && !file->isReadOnly())
            file->writeFile(entry, bytes);
    }
    const QString filePath = project->projectFilePath();
    if (filePath.isEmpty() || bytes.isEmpty())
        return;
    const QString cachePath = RecentFiles::thumbnailPath(filePath);
    // A cached picture that exists is left alone here, whereas save() replaces it.
    if (!cachePath.isEmpty() && !QFileInfo::exists(cachePath))
        writeWholeFile(cachePath, bytes);
}

bool ProjectController::loadFrameTextures(IProgressListener *listener)
{
    if (!project)
        return true;
    emit loadingTextures(true);
    QStringList errors;
    bool ok;
    {
        // The block ends this scope before showLoadingErrors, so the context is not held on its
        // account while a message is up.
        ScopedGLContext scope(sharedGLWidget());
        ok = ProjectTextureManager::Instance()->initializeTexturesForFrame(project.data(), errors, listener);
    }
    // The manager also answers false when it could not start (no view); only
    // a cancel leaves the viewer waiting for the rest.
    if (!ok && listener && listener->isCancelled())
        return false;
    showLoadingErrors(errors);
    emit loadingTextures(false);
    return true;
}

// Sends no loadingTextures signals but otherwise works like loadFrameTextures: a cancel gives
// false, while other errors are shown to the user and the answer is still true.
bool ProjectController::loadTextures(IProgressListener *listener)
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
    showLoadingErrors(errors);
    return true;
}

// Gathers all errors into one message, one per line in its details. An empty list shows nothing.
void ProjectController::showLoadingErrors(const QStringList &errors)
{
    if (errors.isEmpty())
        return;
    MessageRequest request;
    request.icon = QMessageBox::Critical;
    request.title = tr("Error");
    request.text = tr("<b>Problems loading project data</b><p>Some errors occurred while reading the images for this "
                      "project. The project may be corrupt.");
    request.detailedText = errors.join(QLatin1Char('\n'));
    request.minimumTextWidth = 800;
    Prompt::message(request);
}

void ProjectController::watchReferencedTextures()
{
    if (!project || !textureReferenceManager)
        return;
    for (const TextureSP &texture : qAsConst(project->m_textures)) {
        // An unset property gives an invalid QVariant, which converts to false, so a texture
        // without the property is not watched.
        if (texture && texture->property(QStringLiteral("reference")).toBool())
            textureReferenceManager->addTexture(texture);
    }
}

// No listener is passed, so the load cannot be cancelled. The refresh comes second, once the new
// frame's textures are loaded.
void ProjectController::frameChanged()
{
    loadFrameTextures(nullptr);
    renderProject();
}

// The new state itself is not used: whatever it is, the texture's row is redrawn and the project
// refreshed. A texture unknown to the model has no valid index and just skips the row.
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

// Both documents are first written to memory, so a writer that fails leaves the project file
// untouched. The file's entries are then written as one batch, and the project counts as saved
// after the commit, not before.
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

    // The progress display processes events, so the user can edit while the
    // documents are written; such an edit must stay unsaved.
    bool stackMoved = false;
    // A push, an undo or a redo made while the save runs sets the flag through this signal.
    const QMetaObject::Connection watch =
        connect(undoStack, &QUndoStack::indexChanged, this, [&stackMoved] { stackMoved = true; });
    // Disconnects on every way out of the method. The lambda refers to stackMoved on this stack
    // frame, so the connection must not outlive it; being declared later, this object is also
    // destroyed earlier.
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
    ProgressListener listener(tr("Saving"), QString());
    // The 5 are the step calls made here: after the project, the assets, the textures and the
    // thumbnail, and at the end. Without a thumbnail its step is left out.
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
    // Empty when there is no renderer or the image could not be encoded; the stored thumbnail and
    // the cached copy then stay as they are.
    if (!thumbnail.isEmpty()) {
        // A save without its thumbnail is still a save.
        file->writeFile(QLatin1String(ProjectFile::kThumbnailEntry), thumbnail);
        listener.step(1);
    }

    QString commitError;
    if (!batch.commit(&commitError))
        return fail(commitError.isEmpty() ? tr("The project file could not be written.") : commitError);

    // Waits for the commit, so a failed save does not leave the cache showing a picture that the
    // project file does not match.
    if (!thumbnail.isEmpty()) {
        const QString cachePath = RecentFiles::thumbnailPath(project->projectFilePath());
        if (!cachePath.isEmpty())
            writeWholeFile(cachePath, thumbnail);
    }

    // After an edit during the save the written documents may lack that edit, so the project stays
    // modified and its temporary file is kept.
    if (!stackMoved) {
        project->m_dirty = false;
        project->removeTmpFile();
        undoStack->setClean();
    }
    emit projectChanged();
    listener.step(1);
    return true;
}

// A new file is written in place. An existing one is replaced in two renames after the new content
// is complete: for "scene", the text goes to "scene~tmp", the old file becomes "scene~", and
// "scene~tmp" becomes "scene". The old version stays behind as a backup.
bool ProjectController::saveAs(const QString &path)
{
    if (path.isEmpty() || !project)
        return false;
    const QString backupPath = path + QLatin1Char('~');
    const QString tmpPath = path + QLatin1String("~tmp");
    const bool replacing = QFileInfo::exists(path);
    const QString target = replacing ? tmpPath : path;
    if (replacing) {
        // QFile::rename does not overwrite, so a backup left by an earlier save would make the
        // first rename below fail.
        QFile::remove(backupPath);
        QFile::remove(tmpPath);
    }

    QFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    XMLProjectWriter writer(project.data());
    ProgressListener listener(tr("Saving as"), path);
    // The 3 are the step calls made here: after the document, after the textures and at the end.
    listener.setTotal(writer.calculateProgressSteps(false, false) + project->calculateTexturesSavingSteps() + 3);
    const bool written = writer.writeProject(&out, false, &listener, QVector<LookSP>());
    out.close();
    listener.step(1);
    // Checked after close() because QFile buffers its writes, and an error such as a full disk may
    // show up only when the buffer is flushed.
    if (!written || out.error() != QFileDevice::NoError) {
        // Removes just what this call wrote; when replacing, that is the temporary file, and the
        // existing version has not been touched yet.
        QFile::remove(target);
        return false;
    }

    if (replacing) {
        // If this fails, the existing file is still under its own name.
        if (!QFile::rename(path, backupPath))
            return false;
        if (!QFile::rename(tmpPath, path)) {
            // The previous version goes back where it was.
            QFile::rename(backupPath, path);
            return false;
        }
    }

    project->saveTextures(&listener);
    listener.step(1);
    project->m_dirty = false;
    project->removeTmpFile();
    undoStack->setClean();
    emit projectChanged();
    listener.step(1);
    return true;
}

// The common end of the edits. It renders no look itself: stale looks are put in a queue and drawn
// later by the timer, so a single edit stays quick however many looks there are.
void ProjectController::renderProject()
{
    // Also reached from the preferences before a project is set.
    if (!project)
        return;
    project->m_dirty = true;

    if (!project->m_materials.isEmpty()) {
        ScopedGLContext scope(sharedGLWidget());
        for (const MaterialSP &material : qAsConst(project->m_materials)) {
            // thumbnailHash belongs to the content that the thumbnail shows; a different present
            // hash means that the picture is out of date.
            if (material->thumbnailHash != material->hash()) {
                emit thumbnailChanged(material);
                // Draws the new thumbnail now, while the context is current.
                material->thumbnail();
            }
        }
    }
    // Stale swatches are announced but not drawn here, so this loop needs no GL context.
    for (const SwatchSP &swatch : qAsConst(project->m_swatches)) {
        if (swatch->thumbnailHash != swatch->hash())
            emit thumbnailChanged(swatch);
    }
    for (const LookSP &look : qAsConst(project->m_looks)) {
        // The queue is a set, so a look made stale by several edits in a row is still rendered
        // once.
        if (look->thumbnailHash != look->hash())
            pendingLookThumbnails.insert(look);
    }
    if (!pendingLookThumbnails.isEmpty()) {
        // Starting over puts the first render off while edits keep coming: edits at 0 ms and 200
        // ms lead to a render at about 450 ms. It also takes the place of a running 10 ms step
        // timer.
        if (thumbnailTimerId != -1)
            killTimer(thumbnailTimerId);
        thumbnailTimerId = startTimer(kLookThumbnailDelayMs, Qt::PreciseTimer);
    }
    emit projectChanged();
}

// The order matters: the effective values are recomputed first, renderProject then finds what has
// become stale, and the signals come last, so their slots see the finished state. With no flags
// set, only renderProject runs.
void ProjectController::updateParts(int flags)
{
    if (!project)
        return;
    const LookSP working = project->workingLook();
    if (flags & kUpdateLocks)
        project->updateEffectiveParts();
    if (flags & kUpdateEnabled)
        working->updateEnabledState(project.data());
    // True for 4 and for 4 + 8 = 12, but false for 4 + 16 = 20, because the keep bit survives the
    // mask.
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
        // Draws the collapsed groups again; the expanded ones keep the empty icon set above.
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
    // Comes before renderProject and the signals, so that hashes are compared and slots run
    // against the new colours.
    if (flags & kUpdateColors)
        working->updateEffectiveColors(project.data());
    renderProject();
    // Through the constructor's connection this also starts the refresh timer, so light and part
    // thumbnails follow about 100 ms later.
    if (flags & (kUpdateEnabled | kUpdateColors))
        emit lightPropertyChanged();
    if (flags & kUpdateLocks)
        emit lightLockChanged();
}

// Sends the signal without marking the project dirty; the delayed thumbnail refresh still follows
// from it.
void ProjectController::notifyLightPropertyChanged()
{
    emit lightPropertyChanged();
}

void ProjectController::delayedUpdateLightThumbnails()
{
    // Starting a running timer restarts it, so a burst of changes less than 100 ms apart ends in a
    // single refresh.
    thumbnailRefreshTimer->start(kThumbnailRefreshDelayMs);
}

// Renders all parts and collapsed groups without comparing hashes, unlike updateLightThumbnails,
// which makes it the costlier half of a refresh.
void ProjectController::updatePartThumbnails()
{
    if (project && renderer) {
        // Look and sRGB flag are set on each run because other users of the shared renderer change
        // them; save(), for one, forces sRGB on.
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
        }
    }
    // Sent even if nothing was rendered, as without a renderer or lights.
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
            // The hash is taken from the working look's state and stored with the picture, so a
            // light whose state has not changed since is skipped on the next run.
            const Vostrek::Base::Hash h = state->hash();
            if (light->thumbnailHash == h)
                continue;
            light->setThumbnail(renderer->renderLightThumbnail(light), h);
        }
    }
    emit lightThumbnailsChanged();
}

// Stops any running timer first, so calling it again picks up changed settings or another project.
// Returns whether auto-save is now running.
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
    // startTimer reports failure as 0, while this class marks "no timer" with -1, hence the
    // mapping below. The cap on the interval takes effect from 2147484 seconds, where the
    // milliseconds no longer fit an int.
    const int id = startTimer(interval);
    autoSaveTimerId = id != 0 ? id : -1;
    return autoSaveTimerId != -1;
}

// Both sources count: the stack knows of changes made by commands, while m_dirty also covers those
// made without one, such as a frame change, which reaches renderProject directly.
bool ProjectController::isModified() const
{
    if (!undoStack->isClean())
        return true;
    return project && project->m_dirty;
}

// Does nothing until setProject has created the manager.
void ProjectController::reloadTexture(Prax::TextureSP texture)
{
    if (textureReferenceManager)
        textureReferenceManager->reloadTexture(texture);
}

// Gives null when the factory is empty, so users of the renderer have to test for it. The caller
// takes ownership of the result; setProject puts it into renderer.
IThumbnailRenderer *ProjectController::createThumbnailRenderer(const QSize &size) const
{
    return thumbnailRendererFactory ? thumbnailRendererFactory(project, size) : nullptr;
}

void ProjectController::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == thumbnailTimerId && thumbnailTimerId != -1) {
        // The look timer is killed at each tick, because the first wait and the later steps differ
        // in length. It starts again after the render and only while looks are left, so ticks do
        // not pile up behind a slow one.
        killTimer(thumbnailTimerId);
        thumbnailTimerId = -1;
        renderNextLookThumbnail();
        if (!pendingLookThumbnails.isEmpty())
            thumbnailTimerId = startTimer(kLookThumbnailStepMs, Qt::PreciseTimer);
    } else if (event->timerId() == autoSaveTimerId && autoSaveTimerId != -1) {
        // This timer is left running and fires again at the same interval until
        // updateAutoSaveTimer stops it.
        autoSave();
    } else {
        QObject::timerEvent(event);
    }
}

void ProjectController::renderNextLookThumbnail()
{
    if (pendingLookThumbnails.isEmpty())
        return;
    const LookSP look = *pendingLookThumbnails.begin();
    // Taken out before the renderer is tested, so the queue still drains and the timer comes to
    // rest when there is no renderer.
    pendingLookThumbnails.erase(pendingLookThumbnails.begin());
    if (!renderer || !look)
        return;
    {
        ScopedGLContext scope(sharedGLWidget());
        renderer->setOutputSRGB(displaySRGB());
        renderer->setFilter(look->filter);
        renderer->renderLook(look);
        look->setThumbnail(renderer->outputImage(), Vostrek::Base::Hash());
    }
    // Sent after the GL scope has closed, so slots do not run inside it.
    emit thumbnailChanged(look);
}

// Writes to the project's temporary file and leaves the project file alone; save and saveAs remove
// that file once the project is stored. An unmodified project writes nothing.
void ProjectController::autoSave()
{
    if (!project)
        return;
    // The modified flag stays: every tick writes until the project is saved.
    if (!undoStack->isClean() || project->m_dirty)
        project->saveToTmpFile();
}

} // namespace Prax
