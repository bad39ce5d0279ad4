#include "UI/controller/vkProjectController.h"

#include "UI/common/vkApplicationServices.h"
#include "UI/controller/vkGroupStateCommands.h"
#include "UI/models/vkLightModel.h"
#include "UI/models/vkLooksObjectModel.h"
#include "UI/common/vkMimeTypes.h"
#include "UI/models/vkPartModel.h"
#include "UI/common/vkProgressListener.h"
#include "UI/common/vkPrompter.h"
#include "UI/controller/vkPropertyMergeClock.h"
#include "UI/common/vkRecentFiles.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/controller/vkTextureReferenceManager.h"
#include "UI/models/vkTexturesObjectModel.h"
#include "UI/models/vkTreeCommands.h"
#include "UI/models/vkTreeSelection.h"
#include "UI/models/vkZarnObjectModel.h"

#include "Model/vkFilter.h"
#include "Model/vkLight.h"
#include "Model/vkLightState.h"
#include "Model/vkLook.h"
#include "Model/vkMaterial.h"
#include "Model/vkPart.h"
#include "Model/vkPartGroup.h"
#include "Model/vkPartState.h"
#include "Model/vkIProgressListener.h"
#include "Model/vkIProjectImageSource.h"
#include "Model/vkProject.h"
#include "Model/vkProjectFile.h"
#include "Model/vkProjectTextureManager.h"
#include "Model/vkRenderSettings.h"
#include "Model/vkSettingsNames.h"
#include "Model/vkSwatch.h"
#include "Model/vkTexture.h"
#include "Model/vkVersion.h"
#include "Model/vkXMLProjectWriter.h"
#include "Model/vkZarnObjectHelpers.h"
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
#include <memory>
#include <typeinfo>

namespace Prax {

namespace {

using Vostrek::OpenGL::ScopedGLContext;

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
const int kKeepGroupThumbnails = 16;
const int kUpdateColors = 4;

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

    void undo() override
    {
        refreshObjects();
        for (int i = 0; i < m_objects.size() && i < m_oldValues.size(); ++i)
            m_controller->applyObjectProperty(m_objects.at(i), m_key, m_oldValues.at(i));
        update();
    }

    void redo() override
    {
        refreshObjects();
        if (m_oldValues.isEmpty()) {
            for (const Handle &object : qAsConst(m_objects))
                m_oldValues.append(object->property(m_key));
        }
        for (const Handle &object : qAsConst(m_objects))
            m_controller->applyObjectProperty(object, m_key, m_value);
        update();
    }

    int id() const override { return m_mergeId; }

    bool mergeWith(const QUndoCommand *other) override
    {
        if (typeid(*other) != typeid(*this) || other->id() != id())
            return false;
        const auto *newer = static_cast<const PropertyChangeCommand *>(other);
        if (newer->m_objects != m_objects || newer->m_key != m_key)
            return false;
        m_value = newer->m_value;
        return true;
    }

protected:
    virtual void refreshObjects() {}
    virtual void update() = 0;

    ProjectController *m_controller;
    QVector<Handle> m_objects;
    QString m_key;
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
class WorkingLookStates
{
public:
    using Handle = QSharedPointer<State>;

    WorkingLookStates(ProjectController *controller, const QVector<Handle> &states)
        : m_controller(controller)
    {
        const LookSP working = workingLook();
        for (const Handle &state : states)
            m_follows.append(working && holds(*working, state));
    }

    // Replaces, in states, each state of the working look by the one it
    // holds now.
    void refresh(QVector<Handle> &states) const
    {
        const LookSP working = workingLook();
        if (!working)
            return;
        for (int i = 0; i < states.size() && i < m_follows.size(); ++i) {
            if (!m_follows.at(i))
                continue;
            const Handle current = currentState(*working, states.at(i));
            if (current)
                states[i] = current;
        }
    }

private:
    LookSP workingLook() const
    {
        const QSharedPointer<Project> &project = m_controller->project;
        return project ? project->workingLook() : LookSP();
    }

    static bool holds(const Look &look, const PartStateSP &state)
    {
        return look.partStates.contains(state) || look.partGroupStates.contains(state);
    }
    static bool holds(const Look &look, const LightStateSP &state)
    {
        return look.lightStates.contains(state) || look.lightGroupStates.contains(state);
    }
    static PartStateSP currentState(const Look &look, const PartStateSP &state)
    {
        return state ? look.stateForPart(state->part) : PartStateSP();
    }
    static LightStateSP currentState(const Look &look, const LightStateSP &state)
    {
        return state ? look.stateForLight(state->light) : LightStateSP();
    }

    ProjectController *m_controller;
    QVector<bool> m_follows;
};

template <class State>
class StateChangeCommand : public PropertyChangeCommand<QSharedPointer<State>>
{
public:
    using Handle = QSharedPointer<State>;
    using Base = PropertyChangeCommand<Handle>;

    StateChangeCommand(ProjectController *controller, const QVector<Handle> &states, const QString &key,
                       const QVariant &value, int mergeId, const QString &text, QUndoCommand *parent)
        : Base(controller, states, key, value, mergeId, text, parent)
        , m_working(controller, states)
    {
    }

protected:
    void refreshObjects() override { m_working.refresh(this->m_objects); }

private:
    WorkingLookStates<State> m_working;
};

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

ProjectController::ProjectController()
    : QObject(nullptr)
    , undoStack(new QUndoStack(this))
    , thumbnailRefreshTimer(new QTimer(this))
    , thumbnailRendererFactory(createProjectThumbnailRenderer)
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
    // Connected here rather than at set-up: nothing starts the timer before
    // a project is set, and a controller that tests hand a project through
    // the fields refreshes like a set-up one.
    thumbnailRefreshTimer->setSingleShot(true);
    connect(thumbnailRefreshTimer, &QTimer::timeout, this, &ProjectController::updatePartThumbnails);
    connect(thumbnailRefreshTimer, &QTimer::timeout, this, &ProjectController::updateLightThumbnails);
    connect(this, &ProjectController::lightPropertyChanged, this, &ProjectController::delayedUpdateLightThumbnails);
    // The display setting enters the renders and every light state's hash.
    if (ApplicationServices *application = ApplicationServices::instance()) {
        connect(application, &ApplicationServices::displaySRGBChanged, this, &ProjectController::renderProject);
        connect(application, &ApplicationServices::displaySRGBChanged, this,
                &ProjectController::delayedUpdateLightThumbnails);
    }
}

ProjectController::~ProjectController()
{
    // Commands hold the models' nodes and call back into this controller.
    undoStack->clear();
    if (renderer) {
        ScopedGLContext scope(sharedGLWidget());
        renderer.reset();
    }
    deleteItemModels();
    textureReferenceManager.reset();
    pendingLookThumbnails.clear();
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
            m_previousMode = m_controller->editMode;
            m_controller->changeEditMode(Mode(m_mode));
        }

    private:
        ProjectController *m_controller;
        int m_previousMode = kNoMode;
        int m_mode;
    };

    undoStack->push(new UndoSetEditMode(this, mode, tr("Lock Project")));
}

void ProjectController::setObjectProperty(const QVector<ObjectSP> &objects, const QString &key, const QString &label,
                                          const QVariant &value, bool merge, QUndoCommand *parent)
{
    class UndoSetObjectProperties : public PropertyChangeCommand<ObjectSP>
    {
    public:
        using PropertyChangeCommand<ObjectSP>::PropertyChangeCommand;
        ~UndoSetObjectProperties() override = default;

    protected:
        void update() override { m_controller->renderProject(); }
    };

    const int mergeId = PropertyMergeClock::current().update(merge);
    auto *command = new UndoSetObjectProperties(this, objects, key, value, mergeId, changeText(label), parent);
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
        void update() override { m_controller->updateLights(kUpdateColors); }
    };

    const int mergeId = PropertyMergeClock::current().update(merge);
    undoStack->push(new UndoSetObjectProperties(this, states, key, value, mergeId, changeText(label), nullptr));
}

void ProjectController::applyObjectProperty(const ObjectSP &object, const QString &key, const QVariant &value)
{
    Q_ASSERT(object);
    if (!object)
        return;
    object->setProperty(key, value);
    emit propertyChanged(object, key);
}

// Mute, solo, lock and collapse --------------------------------------------

namespace {

// The toggle of the state commands: every item takes the opposite of the
// first item's value when sameForAll, else flips its own; the first item
// flips its own either way.
bool toggledValue(bool first, bool own, bool sameForAll, bool isFirst)
{
    return (sameForAll || isFirst) ? !first : !own;
}

// The project object that a state's lock changes.
Part *lockedObject(const PartState &state)
{
    return state.part.data();
}

Light *lockedObject(const LightState &state)
{
    return state.light.data();
}

// Mute or solo of part or light states. At every redo and undo the command
// acts on the working look's current state of each part or light, like the
// property commands; the recorded values are taken afresh by each redo.
template <class State>
class MuteSoloCommand : public QUndoCommand
{
public:
    using Handle = QSharedPointer<State>;

    MuteSoloCommand(ProjectController *controller, const QVector<Handle> &states, bool sameForAll, bool solo,
                    const QString &text)
        : QUndoCommand(text)
        , m_controller(controller)
        , m_states(states)
        , m_sameForAll(sameForAll)
        , m_solo(solo)
        , m_working(controller, states)
    {
    }

    void redo() override
    {
        m_working.refresh(m_states);
        m_soloValues.clear();
        m_muteValues.clear();
        const bool first = !m_states.isEmpty() && m_states.first() && flag(*m_states.first());
        for (int i = 0; i < m_states.size(); ++i) {
            State *state = m_states.at(i).data();
            m_soloValues.append(state ? state->solo : false);
            m_muteValues.append(state ? state->mute : false);
            if (!state)
                continue;
            const bool value = toggledValue(first, flag(*state), m_sameForAll, i == 0);
            // Mute and solo exclude each other.
            state->mute = m_solo ? false : value;
            state->solo = m_solo ? value : false;
        }
        update();
    }

    void undo() override
    {
        m_working.refresh(m_states);
        for (int i = 0; i < m_states.size() && i < m_muteValues.size() && i < m_soloValues.size(); ++i) {
            if (State *state = m_states.at(i).data()) {
                state->mute = m_muteValues.at(i).toBool();
                state->solo = m_soloValues.at(i).toBool();
            }
        }
        update();
    }

protected:
    virtual void update() = 0;

    ProjectController *m_controller;

private:
    bool flag(const State &state) const { return m_solo ? state.solo : state.mute; }

    QVector<Handle> m_states;
    QVector<QVariant> m_soloValues;
    QVector<QVariant> m_muteValues;
    bool m_sameForAll;
    bool m_solo;
    WorkingLookStates<State> m_working;
};

// Lock of the parts or lights behind states: the project's objects, so the
// lock holds in every look.
template <class State, class Locked>
class LockCommand : public QUndoCommand
{
public:
    using Handle = QSharedPointer<State>;

    LockCommand(ProjectController *controller, const QVector<Handle> &states, bool sameForAll, const QString &text)
        : QUndoCommand(text)
        , m_controller(controller)
        , m_states(states)
        , m_sameForAll(sameForAll)
    {
    }

    void redo() override
    {
        m_values.clear();
        Locked *firstObject = m_states.isEmpty() ? nullptr : locked(m_states.first());
        const bool first = firstObject && firstObject->locked;
        for (int i = 0; i < m_states.size(); ++i) {
            Locked *object = locked(m_states.at(i));
            m_values.append(object ? object->locked : false);
            if (object)
                object->locked = toggledValue(first, object->locked, m_sameForAll, i == 0);
        }
        update();
    }

    void undo() override
    {
        for (int i = 0; i < m_states.size() && i < m_values.size(); ++i) {
            if (Locked *object = locked(m_states.at(i)))
                object->locked = m_values.at(i).toBool();
        }
        update();
    }

protected:
    virtual void update() = 0;

    ProjectController *m_controller;

private:
    static Locked *locked(const Handle &state) { return state ? lockedObject(*state) : nullptr; }

    QVector<Handle> m_states;
    QVector<QVariant> m_values;
    bool m_sameForAll;
};

const int kCollapseUpdateFlags = kUpdateGroupThumbnails | kUpdateMaterials | kKeepGroupThumbnails;

// A collapsed group shows its own thumbnail; an expanded one shows none and
// gives its merged textures back.
void updateGroupThumbnail(IThumbnailRenderer *renderer, const PartGroupSP &group, bool from, bool to)
{
    if (from == to || !group)
        return;
    if (to) {
        if (renderer)
            group->setThumbnail(renderer->renderPartThumbnail(group), Vostrek::Base::Hash());
    } else {
        group->setThumbnail(QIcon(), Vostrek::Base::Hash());
        group->mergedUVTexture = OpenGL::Texture();
        group->mergedRefrShadingTexture = OpenGL::Texture();
    }
}

} // namespace

void ProjectController::muteLights(QVector<LightStateSP> states, bool sameForAll)
{
    class UndoMuteLights : public MuteSoloCommand<LightState>
    {
    public:
        using MuteSoloCommand<LightState>::MuteSoloCommand;
        ~UndoMuteLights() override = default;

    protected:
        void update() override { m_controller->updateLights(kUpdateEnabled); }
    };

    undoStack->push(new UndoMuteLights(this, states, sameForAll, false, tr("Mute Selected Lights")));
}

void ProjectController::soloLights(QVector<LightStateSP> states, bool sameForAll)
{
    class UndoSoloLights : public MuteSoloCommand<LightState>
    {
    public:
        using MuteSoloCommand<LightState>::MuteSoloCommand;
        ~UndoSoloLights() override = default;

    protected:
        void update() override { m_controller->updateLights(kUpdateEnabled); }
    };

    undoStack->push(new UndoSoloLights(this, states, sameForAll, true, tr("Solo Selected Lights")));
}

void ProjectController::lockLights(QVector<LightStateSP> states, bool sameForAll)
{
    class UndoLockLights : public LockCommand<LightState, Light>
    {
    public:
        using LockCommand<LightState, Light>::LockCommand;
        ~UndoLockLights() override = default;

    protected:
        void update() override { m_controller->updateLights(kUpdateLocks | kUpdateEnabled); }
    };

    undoStack->push(new UndoLockLights(this, states, sameForAll, tr("Lock Selected Lights")));
}

void ProjectController::muteParts(QVector<PartStateSP> states, bool sameForAll)
{
    class UndoMuteParts : public MuteSoloCommand<PartState>
    {
    public:
        using MuteSoloCommand<PartState>::MuteSoloCommand;
        ~UndoMuteParts() override = default;

    protected:
        void update() override { m_controller->updateParts(kUpdateEnabled); }
    };

    undoStack->push(new UndoMuteParts(this, states, sameForAll, false, tr("Mute Selected Parts")));
}

void ProjectController::soloParts(QVector<PartStateSP> states, bool sameForAll)
{
    class UndoSoloParts : public MuteSoloCommand<PartState>
    {
    public:
        using MuteSoloCommand<PartState>::MuteSoloCommand;
        ~UndoSoloParts() override = default;

    protected:
        void update() override { m_controller->updateParts(kUpdateEnabled); }
    };

    undoStack->push(new UndoSoloParts(this, states, sameForAll, true, tr("Solo Selected Parts")));
}

void ProjectController::lockParts(QVector<PartStateSP> states, bool sameForAll)
{
    class UndoLockParts : public LockCommand<PartState, Part>
    {
    public:
        using LockCommand<PartState, Part>::LockCommand;
        ~UndoLockParts() override = default;

    protected:
        void update() override { m_controller->updateParts(kUpdateLocks | kUpdateEnabled); }
    };

    undoStack->push(new UndoLockParts(this, states, sameForAll, tr("Lock Selected Parts")));
}

void ProjectController::collapseParts(QVector<PartGroupSP> groups, bool sameForAll)
{
    class UndoCollapseParts : public QUndoCommand
    {
    public:
        UndoCollapseParts(ProjectController *controller, const QVector<PartGroupSP> &groups, bool sameForAll,
                          const QString &text)
            : QUndoCommand(text)
            , m_controller(controller)
            , m_groups(groups)
            , m_sameForAll(sameForAll)
        {
        }
        ~UndoCollapseParts() override = default;

        void redo() override
        {
            if (m_groups.isEmpty())
                return;
            ScopedGLContext scope(sharedGLWidget());
            IThumbnailRenderer *renderer = prepareRenderer();
            m_values.clear();
            const bool first = m_groups.first() && m_groups.first()->collapsed;
            for (int i = 0; i < m_groups.size(); ++i) {
                const PartGroupSP &group = m_groups.at(i);
                const bool old = group && group->collapsed;
                m_values.append(old);
                if (!group)
                    continue;
                const bool value = toggledValue(first, old, m_sameForAll, i == 0);
                // The thumbnail first: the panels redraw the row on the
                // property's announcement.
                updateGroupThumbnail(renderer, group, old, value);
                m_controller->applyObjectProperty(group, QStringLiteral("collapsed"), value);
            }
            m_controller->updateParts(kCollapseUpdateFlags);
        }

        void undo() override
        {
            if (m_groups.isEmpty())
                return;
            ScopedGLContext scope(sharedGLWidget());
            IThumbnailRenderer *renderer = prepareRenderer();
            for (int i = 0; i < m_groups.size() && i < m_values.size(); ++i) {
                const PartGroupSP &group = m_groups.at(i);
                if (!group)
                    continue;
                updateGroupThumbnail(renderer, group, group->collapsed, m_values.at(i));
                m_controller->applyObjectProperty(group, QStringLiteral("collapsed"), bool(m_values.at(i)));
            }
            m_controller->updateParts(kCollapseUpdateFlags);
        }

    private:
        IThumbnailRenderer *prepareRenderer() const
        {
            IThumbnailRenderer *renderer = m_controller->renderer.data();
            if (renderer && m_controller->project) {
                renderer->setLook(m_controller->project->workingLook());
                renderer->setOutputSRGB(displaySRGB());
            }
            return renderer;
        }

        ProjectController *m_controller;
        QVector<PartGroupSP> m_groups;
        QVector<bool> m_values;
        bool m_sameForAll;
    };

    undoStack->push(new UndoCollapseParts(this, groups, sameForAll, tr("Collapse Selected Parts")));
}

// Looks ---------------------------------------------------------------------

void ProjectController::setLook(LookSP look)
{
    class UndoApplyLook : public QUndoCommand
    {
    public:
        UndoApplyLook(ProjectController *controller, const LookSP &look, const QString &text)
            : QUndoCommand(text)
            , m_controller(controller)
            , m_look(look)
            , m_saved(new Look(*controller->project->workingLook()))
        {
        }
        ~UndoApplyLook() override = default;

        void undo() override { m_controller->setWorkingLook(m_saved); }
        void redo() override { m_controller->setWorkingLook(m_look); }

    private:
        ProjectController *m_controller;
        LookSP m_look;
        // Private to the command: never one of the project's looks.
        LookSP m_saved;
    };

    if (!project)
        return;
    undoStack->push(new UndoApplyLook(this, look, tr("Apply Look")));
}

void ProjectController::setWorkingLook(LookSP look)
{
    if (!project)
        return;
    const LookSP working = project->workingLook();
    if (look == working)
        return;
    if (look) {
        working->copyFrom(*look);
        updateLights(kUpdateEnabled | kUpdateColors);
        updateParts(kUpdateMaterials);
    }
    // The thumbnails are brought up to date now, so the refresh that the
    // light update asked for is not wanted.
    thumbnailRefreshTimer->stop();
    updatePartThumbnails();
    updateLightThumbnails();
    emit lookChanged(look);
}

void ProjectController::replaceLook(LookSP look)
{
    class UndoReplaceLook : public QUndoCommand
    {
    public:
        UndoReplaceLook(ProjectController *controller, const LookSP &target, const QString &text)
            : QUndoCommand(text)
            , m_controller(controller)
            , m_target(target)
            , m_saved(new Look(*target))
        {
        }
        ~UndoReplaceLook() override = default;

        void undo() override { copyInto(*m_saved); }
        void redo() override { copyInto(*m_controller->project->workingLook()); }

    private:
        // The target's thumbnail is rendered at once and stored with its
        // hash, so the render step does not queue it again.
        void copyInto(const Look &source)
        {
            m_target->copyFrom(source);
            const QSize size = m_controller->project->m_size;
            {
                ScopedGLContext scope(sharedGLWidget());
                const int height = size.width() > 0 ? size.height() * kThumbnailWidth / size.width() : 0;
                std::unique_ptr<IThumbnailRenderer> renderer(
                    m_controller->createThumbnailRenderer(QSize(kThumbnailWidth, height)));
                if (renderer) {
                    renderer->setOutputSRGB(displaySRGB());
                    renderer->setFilter(m_target->filter);
                    renderer->renderLook(m_target);
                    m_target->setThumbnail(QPixmap::fromImage(renderer->outputImage()), m_target->hash());
                }
                emit m_controller->thumbnailChanged(m_target);
                // The renderer goes while the context is still current.
            }
        }

        ProjectController *m_controller;
        LookSP m_target;
        LookSP m_saved;
    };

    if (!project || !look)
        return;
    undoStack->push(new UndoReplaceLook(this, look, tr("Replace Look")));
}

void ProjectController::removeLooks(QModelIndexList indexes)
{
    if (!looksModel)
        return;
    // Persistent: moving the original look out shifts the rows around it.
    QList<QPersistentModelIndex> rows;
    for (const QModelIndex &index : qAsConst(indexes))
        rows.append(index);

    bool moveOriginal = false;
    QModelIndex originalIndex;
    if (project) {
        const LookSP original = Look::getOriginalLook(project->m_looks);
        if (original)
            originalIndex = findTreeIndex<LookSP>(looksModel, original);
    }
    if (originalIndex.isValid()) {
        rows.removeAll(QPersistentModelIndex(originalIndex));
        for (QModelIndex up = looksModel->parent(originalIndex); up.isValid() && !moveOriginal;
             up = looksModel->parent(up))
            moveOriginal = rows.contains(QPersistentModelIndex(up));
    }

    if (moveOriginal) {
        undoStack->beginMacro(tr("Remove Looks"));
        pushUndoMoveTreeItems<LookSP>(this, looksModel, {originalIndex}, QModelIndex(), -1,
                                      looksModel->rowCount(), tr("Reorder Looks"));
    }
    QModelIndexList remaining;
    for (const QPersistentModelIndex &row : qAsConst(rows)) {
        if (row.isValid())
            remaining.append(row);
    }
    if (!remaining.isEmpty())
        pushUndoRemoveTreeItems<LookSP>(this, looksModel, remaining, tr("Remove Looks"));
    if (moveOriginal)
        undoStack->endMacro();
}

// Part and light groups -----------------------------------------------------

namespace {

// What differs between the part and the light side of the group edits.
template <class T>
struct GroupKind;

template <>
struct GroupKind<PartSP>
{
    using Group = PartGroup;
    using State = PartState;
    using RemoveState = UndoRemovePartGroupState;
    using Change = UndoPartGroupChange;
    static constexpr QVector<PartStateSP> Look::*states = &Look::partGroupStates;
    static QVector<PartGroupSP> &groups(Project &project) { return project.m_partGroups; }
    static TreeModelOf<PartSP> *model(ProjectController *controller) { return controller->partsModel; }
};

template <>
struct GroupKind<LightSP>
{
    using Group = Light;
    using State = LightState;
    using RemoveState = UndoRemoveLightGroupState;
    using Change = UndoLightGroupChange;
    static constexpr QVector<LightStateSP> Look::*states = &Look::lightGroupStates;
    static QVector<LightSP> &groups(Project &project) { return project.m_lightGroups; }
    static TreeModelOf<LightSP> *model(ProjectController *controller) { return controller->lightsModel; }
};

// Adding a group gives every look its state: undo prunes the states, redo
// installs the prepared lists again, the very same state objects.
template <class T>
class UndoAddGroupState : public GroupKind<T>::RemoveState
{
public:
    using GroupKind<T>::RemoveState::RemoveState;
    ~UndoAddGroupState() override = default;

    void undo() override { GroupKind<T>::RemoveState::redo(); }
    void redo() override { GroupKind<T>::RemoveState::undo(); }
};

template <class T>
void addGroup(ProjectController *controller, const QModelIndexList &indexes, const QString &text)
{
    using Kind = GroupKind<T>;
    using StateSP = QSharedPointer<typename Kind::State>;
    TreeModelOf<T> *model = Kind::model(controller);
    const QSharedPointer<Project> &project = controller->project;
    if (!model || !project)
        return;
    QSharedPointer<typename Kind::Group> group(new typename Kind::Group);
    group->identifier = ZarnObjectHelpers::uniqueIdentifier(Kind::groups(*project));

    QUndoStack *stack = controller->undoStack;
    stack->beginMacro(text);
    // Recomputes last in both directions: first in the macro for undo, last
    // for redo.
    stack->push(new typename Kind::Change(controller, QString()));
    auto *states = new UndoAddGroupState<T>(project);
    QVector<LookSP> looks = project->m_looks;
    looks.append(project->workingLook());
    for (const LookSP &look : qAsConst(looks)) {
        QVector<StateSP> list = (*look).*Kind::states;
        list.append(StateSP(new typename Kind::State(group)));
        states->snapshot.append(list);
    }
    stack->push(states);
    pushUndoAddTreeGroup<T>(controller, model, indexes, QString(),
                            QCoreApplication::translate("Prax::ProjectController", "New Group"), group);
    stack->push(new typename Kind::Change(controller, QString()));
    stack->endMacro();
}

template <class T>
void removeGroups(ProjectController *controller, const QModelIndexList &indexes, const QString &text)
{
    using Kind = GroupKind<T>;
    using G = typename TreeGroupOf<T>::Type;
    TreeModelOf<T> *model = Kind::model(controller);
    if (!model || !controller->project)
        return;
    QVector<TreeNodeOf<T> *> nodes;
    for (TreeNodeOf<T> *node : selectedGroupNodes<T>(model, indexes)) {
        // The root is no group that can go.
        if (node != model->root())
            nodes.append(node);
    }
    if (nodes.isEmpty())
        return;

    auto *change = new typename Kind::Change(controller, text);
    QModelIndexList groupIndexes;
    for (TreeNodeOf<T> *node : qAsConst(nodes)) {
        groupIndexes.append(model->indexOf(node));
        const QVector<T> items = node->collectItems();
        if (items.isEmpty())
            continue;
        QModelIndexList itemIndexes;
        for (const T &item : items)
            itemIndexes.append(findTreeIndex<T>(model, item, node));
        // Every item goes after the rows its group's parent has now, before
        // any of these commands has run.
        TreeNodeOf<T> *parentNode = node->parent;
        const QModelIndex parentIndex = model->indexOf(parentNode);
        const int targetRow = parentIndex.isValid() ? parentIndex.row() : -1;
        const QModelIndex targetParent = parentIndex.isValid() ? model->parent(parentIndex) : QModelIndex();
        new UndoMoveTreeItems<T, G>(model, itemIndexes, targetParent, targetRow, int(parentNode->children.size()),
                                    change);
    }
    new UndoRemoveTreeItems<T, G>(controller, model, groupIndexes, change);
    new typename Kind::RemoveState(controller->project, change);
    controller->undoStack->push(change);
}

template <class T>
void moveItems(ProjectController *controller, const QModelIndexList &indexes, const QModelIndex &targetParent,
               int targetRow, int insertRow, const QString &text)
{
    using Kind = GroupKind<T>;
    using G = typename TreeGroupOf<T>::Type;
    TreeModelOf<T> *model = Kind::model(controller);
    if (!model)
        return;
    auto change = std::make_unique<typename Kind::Change>(controller, text);
    auto *move = new UndoMoveTreeItems<T, G>(model, selectedIndexesInTreeOrder<T>(model, indexes), targetParent,
                                             targetRow, insertRow, change.get());
    // A move that would take its target along changes nothing.
    if (!move->isValid())
        return;
    controller->undoStack->push(change.release());
}

} // namespace

void ProjectController::addPartGroup(const QModelIndexList &indexes)
{
    addGroup<PartSP>(this, indexes, tr("Add Part Group"));
}

void ProjectController::addLightGroup(const QModelIndexList &indexes)
{
    addGroup<LightSP>(this, indexes, tr("Add Light Group"));
}

void ProjectController::removePartGroups(const QModelIndexList &indexes)
{
    removeGroups<PartSP>(this, indexes, tr("Remove Part Groups"));
}

void ProjectController::removeLightGroups(const QModelIndexList &indexes)
{
    removeGroups<LightSP>(this, indexes, tr("Remove Light Groups"));
}

void ProjectController::moveParts(const QModelIndexList &indexes, const QModelIndex &targetParent, int targetRow,
                                  int insertRow)
{
    moveItems<PartSP>(this, indexes, targetParent, targetRow, insertRow, tr("Reorder Parts"));
}

void ProjectController::moveLights(const QModelIndexList &indexes, const QModelIndex &targetParent, int targetRow,
                                   int insertRow)
{
    moveItems<LightSP>(this, indexes, targetParent, targetRow, insertRow, tr("Reorder Lights"));
}

// Filters and effects -------------------------------------------------------

void ProjectController::changeEffects(FilterSP filter, QVector<EffectSP> effects, const QString &text)
{
    class UndoChangeEffects : public QUndoCommand
    {
    public:
        UndoChangeEffects(ProjectController *controller, const FilterSP &filter, const QVector<EffectSP> &effects,
                          const QString &text)
            : QUndoCommand(text)
            , m_controller(controller)
            , m_filter(filter)
            , m_effects(effects)
        {
        }
        ~UndoChangeEffects() override = default;

        // Each run swaps the filter's chain with the one held here.
        void undo() override { exchange(); }
        void redo() override { exchange(); }

    private:
        void exchange()
        {
            m_filter->effects.swap(m_effects);
            m_controller->renderProject();
            emit m_controller->filterChanged(m_filter);
        }

        ProjectController *m_controller;
        FilterSP m_filter;
        // The chain the filter does not hold at the moment.
        QVector<EffectSP> m_effects;
    };

    if (!filter)
        return;
    undoStack->push(new UndoChangeEffects(this, filter, effects, text));
}

void ProjectController::addEffect(FilterSP filter, EffectSP effect)
{
    if (!filter)
        return;
    QVector<EffectSP> chain = filter->effects;
    chain.append(effect);
    changeEffects(filter, chain, tr("Add Effect"));
}

void ProjectController::removeEffects(FilterSP filter, QVector<EffectSP> effects)
{
    if (!filter)
        return;
    QVector<EffectSP> chain = filter->effects;
    for (const EffectSP &effect : qAsConst(effects))
        chain.removeOne(effect);
    changeEffects(filter, chain, tr("Remove Effects"));
}

void ProjectController::moveEffectsUp(FilterSP filter, QVector<EffectSP> effects)
{
    if (!filter)
        return;
    QVector<EffectSP> chain = filter->effects;
    for (const EffectSP &effect : qAsConst(effects)) {
        const int i = chain.indexOf(effect);
        if (i > 0)
            chain.move(i, i - 1);
    }
    changeEffects(filter, chain, tr("Move Effects Up"));
}

void ProjectController::moveEffectsDown(FilterSP filter, QVector<EffectSP> effects)
{
    if (!filter)
        return;
    QVector<EffectSP> chain = filter->effects;
    // From the last given, so that a run of neighbours moves as a block.
    for (int k = effects.size() - 1; k >= 0; --k) {
        const int i = chain.indexOf(effects.at(k));
        if (i >= 0 && i < chain.size() - 1)
            chain.move(i, i + 1);
    }
    changeEffects(filter, chain, tr("Move Effects Down"));
}

// Swatches, textures and filters ---------------------------------------------

namespace {

// The materials of the project whose handle under key is object, in list
// order.
template <class T>
QVector<ObjectSP> materialsUsing(const Project &project, const QSharedPointer<T> &object,
                                 QSharedPointer<T> Material::*handle)
{
    QVector<ObjectSP> users;
    for (const MaterialSP &material : project.m_materials) {
        if (material && (*material).*handle == object)
            users.append(material);
    }
    return users;
}

// Adds an object to one of the controller's list models; undo takes it out.
template <class T, class Model>
class UndoAddListObject : public QUndoCommand
{
public:
    UndoAddListObject(ProjectController *controller, Model *ProjectController::*model, const T &object,
                      const QString &text, QUndoCommand *parent = nullptr)
        : QUndoCommand(text, parent)
        , m_controller(controller)
        , m_model(model)
        , m_object(object)
    {
    }

    void undo() override
    {
        if (Model *model = m_controller->*m_model)
            model->removeObject(m_object);
        changed();
    }

    void redo() override
    {
        if (Model *model = m_controller->*m_model)
            model->appendObject(m_object);
        changed();
    }

protected:
    virtual void changed() { m_controller->renderProject(); }

    ProjectController *m_controller;
    Model *ProjectController::*m_model;
    T m_object;
};

// Takes an object out of one of the controller's list models after its
// children ran (the users let go of it); undo puts it back at its row.
template <class T, class Model>
class UndoRemoveListObject : public QUndoCommand
{
public:
    UndoRemoveListObject(ProjectController *controller, Model *ProjectController::*model,
                         const QVector<T> *list, const T &object, const QString &text)
        : QUndoCommand(text)
        , m_controller(controller)
        , m_model(model)
        , m_list(list)
        , m_object(object)
    {
    }

    void undo() override
    {
        QUndoCommand::undo();
        beforeInsert();
        Model *model = m_controller->*m_model;
        if (model && m_row >= 0)
            model->insertObject(m_row, m_object);
        m_controller->renderProject();
        afterInsert();
    }

    void redo() override
    {
        QUndoCommand::redo();
        beforeRemove();
        // The row of the first removal; the undo stack keeps the list as it
        // was at every later redo.
        if (m_row == -1)
            m_row = m_list->indexOf(m_object);
        if (Model *model = m_controller->*m_model)
            model->removeObject(m_object);
        m_controller->renderProject();
        afterRemove();
    }

protected:
    virtual void beforeRemove() {}
    virtual void afterRemove() {}
    virtual void beforeInsert() {}
    virtual void afterInsert() {}

    ProjectController *m_controller;
    Model *ProjectController::*m_model;
    const QVector<T> *m_list;
    T m_object;
    int m_row = -1;
};

} // namespace

void ProjectController::addSwatch(SwatchSP swatch, QUndoCommand *parent)
{
    class UndoAddSwatch : public UndoAddListObject<SwatchSP, ZarnObjectModel<SwatchSP>>
    {
    public:
        using UndoAddListObject::UndoAddListObject;
        ~UndoAddSwatch() override = default;
    };

    // A null handle would become a row that no view can draw.
    if (!swatch)
        return;
    auto *command = new UndoAddSwatch(this, &ProjectController::swatchesModel, swatch, tr("Add Swatch"), parent);
    if (!parent)
        undoStack->push(command);
}

void ProjectController::removeSwatch(SwatchSP swatch)
{
    class UndoRemoveSwatch : public UndoRemoveListObject<SwatchSP, ZarnObjectModel<SwatchSP>>
    {
    public:
        using UndoRemoveListObject::UndoRemoveListObject;
        ~UndoRemoveSwatch() override = default;
    };

    // A null handle would match every material without a swatch.
    if (!project || !swatch)
        return;
    auto *command = new UndoRemoveSwatch(this, &ProjectController::swatchesModel, &project->m_swatches, swatch,
                                         tr("Remove Swatch"));
    const QVector<ObjectSP> users = materialsUsing(*project, swatch, &Material::swatch);
    if (!users.isEmpty())
        setObjectProperty(users, QStringLiteral("swatch"), tr("Swatch"), QVariant::fromValue(SwatchSP()), false,
                          command);
    undoStack->push(command);
}

void ProjectController::addTexture(TextureSP texture)
{
    // Watching an imported texture's file is the importer's business.
    class UndoAddTexture : public UndoAddListObject<TextureSP, TexturesObjectModel>
    {
    public:
        using UndoAddListObject::UndoAddListObject;
        ~UndoAddTexture() override = default;

    protected:
        void changed() override
        {
            m_controller->renderProject();
            emit m_controller->textureListChanged();
        }
    };

    if (!texture)
        return;
    undoStack->push(new UndoAddTexture(this, &ProjectController::texturesModel, texture, tr("Add Texture")));
}

void ProjectController::removeTexture(TextureSP texture)
{
    class UndoRemoveTexture : public UndoRemoveListObject<TextureSP, TexturesObjectModel>
    {
    public:
        using UndoRemoveListObject::UndoRemoveListObject;
        ~UndoRemoveTexture() override = default;

    protected:
        // Its archive entry goes at the next save, unless undone by then.
        void beforeRemove() override { m_controller->project->setTextureDeleted(m_object, true); }
        void afterRemove() override
        {
            emit m_controller->textureListChanged();
            if (m_controller->textureReferenceManager)
                m_controller->textureReferenceManager->removeTexture(m_object);
        }
        void beforeInsert() override { m_controller->project->setTextureDeleted(m_object, false); }
        void afterInsert() override
        {
            emit m_controller->textureListChanged();
            if (m_controller->textureReferenceManager && m_object->reference)
                m_controller->textureReferenceManager->addTexture(m_object);
        }
    };

    if (!project || !texture)
        return;
    auto *command = new UndoRemoveTexture(this, &ProjectController::texturesModel, &project->m_textures, texture,
                                          tr("Remove Texture"));
    const QVariant none = QVariant::fromValue(TextureSP());
    const QVector<ObjectSP> textureUsers = materialsUsing(*project, texture, &Material::texture);
    if (!textureUsers.isEmpty())
        setObjectProperty(textureUsers, QStringLiteral("texture"), tr("Texture"), none, false, command);
    const QVector<ObjectSP> decalUsers = materialsUsing(*project, texture, &Material::decal);
    if (!decalUsers.isEmpty())
        setObjectProperty(decalUsers, QStringLiteral("decal"), tr("Decal"), none, false, command);
    undoStack->push(command);
}

void ProjectController::addFilter(FilterSP filter)
{
    class UndoAddFilter : public UndoAddListObject<FilterSP, ZarnObjectModel<FilterSP>>
    {
    public:
        using UndoAddListObject::UndoAddListObject;
        ~UndoAddFilter() override = default;
    };

    if (!filter)
        return;
    undoStack->push(new UndoAddFilter(this, &ProjectController::filtersModel, filter, tr("Add Filter")));
}

void ProjectController::removeFilter(FilterSP filter)
{
    // The looks and the renderer that use the filter keep it.
    class UndoRemoveFilter : public UndoRemoveListObject<FilterSP, ZarnObjectModel<FilterSP>>
    {
    public:
        using UndoRemoveListObject::UndoRemoveListObject;
        ~UndoRemoveFilter() override = default;
    };

    if (!project)
        return;
    undoStack->push(new UndoRemoveFilter(this, &ProjectController::filtersModel, &project->m_filters, filter,
                                         tr("Remove Filter")));
}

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
    ScopedGLContext scope(sharedGLWidget());

    loadFrameTextures(listener);
    loadTextures(listener);

    const int thumbnailWidth = kThumbnailWidth;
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
            renderer->setFilter(look->filter);
            renderer->renderLook(look);
            const QImage image = renderer->outputImage();
            look->setThumbnail(image, Vostrek::Base::Hash());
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
            renderer->renderLook(working);
            filter->setThumbnail(renderer->outputImage(), Vostrek::Base::Hash());
        }
        if (!checkProgress(listener))
            return false;
    }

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
    watchReferencedTextures();
    connect(textureReferenceManager.data(), &TextureReferenceManager::textureReferenceStateChanged, this,
            &ProjectController::textureStateChanged);
    // TODO: connect the watcher's textureReloaded to the controller's
    // textureReloaded once the controller refreshes reloaded textures.

    updateLightThumbnails();
    updateAutoSaveTimer();

    return checkProgress(listener);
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

void ProjectController::storeProjectThumbnail(const QImage &image)
{
    ProjectFile *file = project->m_projectFile.data();
    const QString entry = QLatin1String(ProjectFile::kThumbnailEntry);
    QByteArray bytes = file ? file->readFile(entry) : QByteArray();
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
        if (texture && texture->property(QStringLiteral("reference")).toBool())
            textureReferenceManager->addTexture(texture);
    }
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
    ProgressListener listener(tr("Saving"), QString());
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
    if (!thumbnail.isEmpty()) {
        // A save without its thumbnail is still a save.
        file->writeFile(QLatin1String(ProjectFile::kThumbnailEntry), thumbnail);
        listener.step(1);
    }

    QString commitError;
    if (!batch.commit(&commitError))
        return fail(commitError.isEmpty() ? tr("The project file could not be written.") : commitError);

    if (!thumbnail.isEmpty()) {
        const QString cachePath = RecentFiles::thumbnailPath(project->projectFilePath());
        if (!cachePath.isEmpty())
            writeWholeFile(cachePath, thumbnail);
    }

    if (!stackMoved) {
        project->m_dirty = false;
        project->removeTmpFile();
        undoStack->setClean();
    }
    emit projectChanged();
    listener.step(1);
    return true;
}

bool ProjectController::saveAs(const QString &path)
{
    if (path.isEmpty() || !project)
        return false;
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
    ProgressListener listener(tr("Saving as"), path);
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
    listener.step(1);
    project->m_dirty = false;
    project->removeTmpFile();
    undoStack->setClean();
    emit projectChanged();
    listener.step(1);
    return true;
}

void ProjectController::renderProject()
{
    // Also reached from the preferences before a project is set.
    if (!project)
        return;
    project->m_dirty = true;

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
            if (look->thumbnailHash != look->hash())
                pendingLookThumbnails.insert(look);
        }
    }
    if (!pendingLookThumbnails.isEmpty()) {
        if (thumbnailTimerId != -1)
            killTimer(thumbnailTimerId);
        thumbnailTimerId = startTimer(kLookThumbnailDelayMs, Qt::PreciseTimer);
    }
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

bool ProjectController::isModified() const
{
    if (!undoStack->isClean())
        return true;
    return project && project->m_dirty;
}

void ProjectController::reloadTexture(Prax::TextureSP texture)
{
    if (textureReferenceManager)
        textureReferenceManager->reloadTexture(texture);
}

IThumbnailRenderer *ProjectController::createThumbnailRenderer(const QSize &size) const
{
    return thumbnailRendererFactory ? thumbnailRendererFactory(project, size) : nullptr;
}

void ProjectController::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == thumbnailTimerId && thumbnailTimerId != -1) {
        killTimer(thumbnailTimerId);
        thumbnailTimerId = -1;
        renderNextLookThumbnail();
        if (!pendingLookThumbnails.isEmpty())
            thumbnailTimerId = startTimer(kLookThumbnailStepMs, Qt::PreciseTimer);
    } else if (event->timerId() == autoSaveTimerId && autoSaveTimerId != -1) {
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
    emit thumbnailChanged(look);
}

void ProjectController::autoSave()
{
    if (!project)
        return;
    // The modified flag stays: every tick writes until the project is saved.
    if (!undoStack->isClean() || project->m_dirty)
        project->saveToTmpFile();
}


namespace {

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
    QByteArray readProjectPass(const ViewSP &, int, const QString &) override { return QByteArray(); }
    QByteArray readPartPass(const PartSP &, const ViewSP &, int, const QString &) override { return QByteArray(); }
    QByteArray readLightPass(const LightSP &, const ViewSP &, int, const QString &) override { return QByteArray(); }
    QByteArray readTexture(const TextureSP &texture) override { return texture ? texture->fileData : QByteArray(); }
};

// What imported looks use and the project lacks: materials as items at the
// end of the materials tree, textures and swatches through their list
// models. Undo takes them out again; the objects stay with the command.
class UndoAddImportedAssets : public QUndoCommand
{
public:
    UndoAddImportedAssets(ProjectController *controller, const Project::ImportAdditions &additions,
                          QUndoCommand *parent = nullptr)
        : QUndoCommand(parent)
        , m_controller(controller)
        , m_additions(additions)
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
        // The manager marks what it loaded as stored in the project file.
        for (int i = 0; i < pending.size(); ++i)
            pending.at(i)->saved = saved.at(i);
    }

    ProjectController *m_controller;
    Project::ImportAdditions m_additions;
};

QString lookNodeName(const LookNode *node)
{
    return node->groupObject ? node->groupObject->name : node->name;
}

} // namespace

bool ProjectController::exportLooks(const QString &path, const QVector<LookSP> &looks)
{
    return project && project->exportLooks(path, IOTarget::Looks, looks);
}

bool ProjectController::exportLumidorLooks(const QString &path, const QVector<LookSP> &looks)
{
    return project && project->exportLooks(path, IOTarget::LumidorLooks, looks);
}

bool ProjectController::exportProjectTextures(const QString &folder)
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
        if (!file.open(QIODevice::WriteOnly) || !image.save(&file, format.isEmpty() ? nullptr : format.constData())) {
            file.cancelWriting();
            return false;
        }
        if (!file.commit())
            return false;
    }
    return true;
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
    undoStack->beginMacro(tr("Import from Lumidor"));
    // Before the looks: their states use these.
    if (!additions.materials.isEmpty() || !additions.textures.isEmpty() || !additions.swatches.isEmpty())
        undoStack->push(new UndoAddImportedAssets(this, additions));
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

void ProjectController::setValidMaterials(const PartSP &part, const QVector<MaterialSP> &materials,
                                          QUndoCommand *parent)
{
    // Swaps its list with the part's: redo and undo are the same step.
    class UndoChangeValidMaterials : public QUndoCommand
    {
    public:
        UndoChangeValidMaterials(ProjectController *controller, PartSP part, QVector<MaterialSP> materials,
                                 const QString &text, QUndoCommand *parent)
            : QUndoCommand(text, parent)
            , m_controller(controller)
            , m_part(std::move(part))
            , m_materials(std::move(materials))
        {
        }
        ~UndoChangeValidMaterials() override = default;

        void redo() override { swap(); }
        void undo() override { swap(); }

    private:
        void swap()
        {
            if (!m_part)
                return;
            std::swap(m_materials, m_part->validMaterials);
            m_controller->renderProject();
            emit m_controller->validMaterialsChanged(m_part);
        }

        ProjectController *m_controller;
        PartSP m_part;
        QVector<MaterialSP> m_materials;
    };

    auto *command = new UndoChangeValidMaterials(this, part, materials, tr("Change Valid Materials"), parent);
    if (!parent)
        undoStack->push(command);
}

} // namespace Prax
