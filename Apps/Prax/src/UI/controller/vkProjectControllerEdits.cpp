/*
 * Turns edits of objects, part and light states, looks, filters and valid materials into undo
 * commands. Pushing a command makes QUndoStack call its redo at once, so the change itself is made
 * in redo and nowhere else; a command built with a parent waits until that parent is pushed.
 * Commands on part or light states first look up the states that the working look holds now,
 * because applying a look replaces them. After the data has changed, a command calls updateParts,
 * updateLights or renderProject, or for looks refreshes the thumbnails, so that derived values and
 * views follow. The commands share the controller's models, project and thumbnail renderer through
 * a plain pointer, so they must not outlive it.
 */
#include "UI/controller/vkProjectController.h"

#include "UI/common/vkSharedGLWidget.h"
#include "UI/controller/vkProjectControllerUpdateFlags.h"
#include "UI/controller/vkPropertyMergeClock.h"
#include "UI/models/vkLooksObjectModel.h"
#include "UI/models/vkTreeCommands.h"
#include "UI/models/vkTreeSelection.h"

#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/project/vkProject.h"
#include "Model/settings/vkSettingsNames.h"
#include "OpenGL/vkScopedGLContext.h"

#include <vkHash.h>

#include <QCoreApplication>
#include <QIcon>
#include <QPersistentModelIndex>
#include <QTimer>
#include <QUndoCommand>
#include <QUndoStack>

#include <typeinfo>
#include <utility>

namespace Prax {

namespace {

using Vostrek::OpenGL::ScopedGLContext;

// A free function has no tr(), so the translation context is spelled out here. The label takes the
// place of %1: "Gloss" gives "Change Gloss".
QString changeText(const QString &label)
{
    // The context string must stay equal to the class name with its namespace, or the translated
    // text is no longer found.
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
    // Changes nothing and reads no old value yet: a child command may be built well before its
    // parent is pushed, and the values that count are those at the first redo. With a parent,
    // QUndoCommand makes this command the parent's child, and the parent then owns it.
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

    // Old values are matched to objects by position, so refreshObjects may swap a handle for a
    // newer one without losing its value. The views are updated once, after the last object.
    void undo() override
    {
        refreshObjects();
        for (int i = 0; i < m_objects.size() && i < m_oldValues.size(); ++i)
            m_controller->applyObjectProperty(m_objects.at(i), m_key, m_oldValues.at(i));
        update();
    }

    // Old values are recorded in a pass of their own before anything is written, so an object that
    // occurs twice in the list yields its true old value both times. Later redos keep the first
    // record.
    void redo() override
    {
        refreshObjects();
        // An empty list marks the first redo. It must not be filled again after a merge: undo has
        // to return to the value before the whole run of changes.
        if (m_oldValues.isEmpty()) {
            for (const Handle &object : qAsConst(m_objects))
                m_oldValues.append(object->property(m_key));
        }
        for (const Handle &object : qAsConst(m_objects))
            m_controller->applyObjectProperty(object, m_key, m_value);
        update();
    }

    // QUndoStack offers two commands for merging only when their ids are equal and not -1.
    int id() const override { return m_mergeId; }

    // The stack has already run the newer command's redo when it calls this, so nothing is applied
    // here. Only the new value is taken over: with 0.2 changed to 0.3, then 0.4, then 0.5, the
    // merged step undoes to 0.2 and redoes to 0.5.
    bool mergeWith(const QUndoCommand *other) override
    {
        // The exact type is compared because the cast below is valid only for the same
        // instantiation, and because a part change and a light change update different things even
        // under one id.
        if (typeid(*other) != typeid(*this) || other->id() != id())
            return false;
        const auto *newer = static_cast<const PropertyChangeCommand *>(other);
        // The lists must hold the same handles in the same order, as the old values kept here are
        // matched by position.
        if (newer->m_objects != m_objects || newer->m_key != m_key)
            return false;
        m_value = newer->m_value;
        return true;
    }

protected:
    // By default the handles are used as given; commands on states override this to follow the
    // working look.
    virtual void refreshObjects() {}
    // Called once at the end of each redo and undo, when every object already has its value.
    virtual void update() = 0;

    ProjectController *m_controller;
    QVector<Handle> m_objects;
    QString m_key;
    // Runs parallel to m_objects; empty until the first redo.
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

    // Which states belong to the working look is settled here, while the given handles are still
    // the ones it holds. After a look has been applied they would no longer be found in it, and
    // the question could not be answered.
    WorkingLookStates(ProjectController *controller, const QVector<Handle> &states)
        : m_controller(controller)
    {
        // Without a project or working look every flag is false, and refresh then leaves all
        // handles as they are.
        const LookSP working = workingLook();
        for (const Handle &state : states)
            m_follows.append(working && holds(*working, state));
    }

    // Replaces, in states, each state of the working look by the one it
    // holds now.
    void refresh(QVector<Handle> &states) const
    {
        // Indexes in states must still match those of the list given to the constructor, since the
        // flags are looked up by position.
        const LookSP working = workingLook();
        if (!working)
            return;
        for (int i = 0; i < states.size() && i < m_follows.size(); ++i) {
            if (!m_follows.at(i))
                continue;
            // The old state is used only as a key to its part or light. When the working look has
            // no state for that one, the old handle stays, so the list never gets a null entry in
            // its place.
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

    // States of parts and of part groups live in separate lists, so both are searched. Handles are
    // compared by pointer: a state of another look for the same part does not count.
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

// A property command whose handles are brought up to date before each redo and undo. Subclasses
// only add what to recompute afterwards.
template <class State>
class StateChangeCommand : public PropertyChangeCommand<QSharedPointer<State>>
{
public:
    using Handle = QSharedPointer<State>;
    using Base = PropertyChangeCommand<Handle>;

    // Both the base and m_working get the same list in the same order, which is what lets refresh
    // work on the base's list by position.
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

} // namespace

// Goes through the undo stack, unlike changeEditMode, which applies the mode directly. The command
// keeps the default id of -1, so two mode changes in a row stay two steps.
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
            // The mode being left must be read before the change overwrites it. Going from
            // kEditingMode (2) to kPresentationMode (3) records 2, and undo brings 2 back.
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

// With a parent nothing happens to the objects yet: the parent's redo runs this command, and the
// old values are read at that moment.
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

    // The clock is asked once per call, also for a child command, and its answer decides whether
    // this change may join the previous step.
    const int mergeId = PropertyMergeClock::current().update(merge);
    auto *command = new UndoSetObjectProperties(this, objects, key, value, mergeId, changeText(label), parent);
    if (!parent)
        undoStack->push(command);
}

// The plain form: no merging and no parent, so the change is pushed at once as a step of its own.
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
            // These two keys can change which material a part ends up showing, so the effective
            // materials are recomputed; other keys pass no flag.
            const bool materials = m_key == QLatin1String("material") || m_key == QLatin1String("collapsed");
            m_controller->updateParts(materials ? kUpdateMaterials : 0);
        }
    };

    const int mergeId = PropertyMergeClock::current().update(merge);
    auto *command = new UndoSetObjectProperties(this, states, key, value, mergeId, changeText(label), parent);
    if (!parent)
        undoStack->push(command);
}

// Unlike the part version this takes no parent, so the command is pushed in every case.
void ProjectController::setLightProperty(const QVector<LightStateSP> &states, const QString &key, const QString &label,
                                         const QVariant &value, bool merge)
{
    class UndoSetObjectProperties : public StateChangeCommand<LightState>
    {
    public:
        using StateChangeCommand<LightState>::StateChangeCommand;
        ~UndoSetObjectProperties() override = default;

    protected:
        // Effective colours are recomputed whatever the key is, so a new light property needs no
        // entry in a list of keys here.
        void update() override { m_controller->updateLights(kUpdateColors); }
    };

    const int mergeId = PropertyMergeClock::current().update(merge);
    undoStack->push(new UndoSetObjectProperties(this, states, key, value, mergeId, changeText(label), nullptr));
    // A single change renders in the look's order at once; a sequence pays
    // one whole redraw of the light buffers at its start and one at its end.
    if (merge)
        continueLightEdit(states);
}

// Finds the working look's own state for the edited light by comparing lights rather than states,
// because the given handle may come from before a look was applied. Zero or several states, a null
// one, or one whose light is not in lightStates gives a null state, which ends any running light
// edit.
void ProjectController::continueLightEdit(const QVector<LightStateSP> &states)
{
    LightStateSP state;
    const LookSP working = project ? project->workingLook() : LookSP();
    if (working && states.size() == 1 && states.first()) {
        for (const LightStateSP &candidate : qAsConst(working->lightStates)) {
            if (candidate && candidate->light == states.first()->light) {
                state = candidate;
                break;
            }
        }
    }
    // A null state is passed on too, so an earlier light does not stay interactive while several
    // others are edited.
    setInteractiveLight(state);
    // Starting a running QTimer restarts its interval, so it times out only after a pause in the
    // changes, not in the middle of a drag.
    if (state)
        m_lightEditEnd->start();
}

// May be called when no edit is running: stopping an idle timer does nothing, and a light that is
// already null raises no signal.
void ProjectController::endLightEdit()
{
    m_lightEditEnd->stop();
    setInteractiveLight(LightStateSP());
}

void ProjectController::setInteractiveLight(const LightStateSP &state)
{
    // A drag calls this for every step with the same state; without this test each step would
    // signal a change of light.
    if (state == m_interactiveLight)
        return;
    // Stored before the signal, so that a slot calling interactiveLight() already gets the new
    // state.
    m_interactiveLight = state;
    emit interactiveLightChanged(state);
}

// The clock is shared by all controllers, so an open edit that is never closed would keep changes
// merging in other project windows too.
void ProjectController::setTypedEditOpen(bool open)
{
    PropertyMergeClock::current().setHeld(open);
}

// The one place where property commands write a value. It is not undoable by itself and renders
// nothing, so a caller has to be a command or bring the views up to date on its own.
void ProjectController::applyObjectProperty(const ObjectSP &object, const QString &key, const QVariant &value)
{
    Q_ASSERT(object);
    // The assertion is compiled out of release builds; there a null object is skipped and the rest
    // of a list still gets its values.
    if (!object)
        return;
    object->setProperty(key, value);
    emit propertyChanged(object, key);
}

namespace {

// The toggle of the state commands: every item takes the opposite of the
// first item's value when sameForAll, else flips its own; the first item
// flips its own either way.
bool toggledValue(bool first, bool own, bool sameForAll, bool isFirst)
{
    // For the values on, off, on: with sameForAll everything becomes off, the opposite of the
    // first; without it the result is off, on, off. The caller must read first before it changes
    // any item.
    return (sameForAll || isFirst) ? !first : !own;
}

// The project object that a state's lock changes.
Part *lockedObject(const PartState &state)
{
    // A plain pointer without ownership, null when the state has no part. The overload for lights
    // lets LockCommand serve both kinds.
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

    // solo chooses the flag that is toggled; the other flag is cleared. The states should be the
    // working look's at this moment, or the command will not follow it later.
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

    // Both flags are recorded although one is toggled, because the other is cleared as well. For a
    // muted part, solo gives solo on and mute off, and undo needs both old values to bring the
    // mute back.
    void redo() override
    {
        m_working.refresh(m_states);
        m_soloValues.clear();
        m_muteValues.clear();
        // Read before the loop, which overwrites the first state in its first round. A null first
        // state counts as off, so with sameForAll the others are then switched on.
        const bool first = !m_states.isEmpty() && m_states.first() && flag(*m_states.first());
        for (int i = 0; i < m_states.size(); ++i) {
            State *state = m_states.at(i).data();
            // A null state still gets an entry, so that positions in the value lists keep matching
            // m_states.
            m_soloValues.append(state ? state->solo : false);
            m_muteValues.append(state ? state->mute : false);
            if (!state)
                continue;
            // When the toggled flag goes off, both flags end up off.
            const bool value = toggledValue(first, flag(*state), m_sameForAll, i == 0);
            // Mute and solo exclude each other.
            state->mute = m_solo ? false : value;
            state->solo = m_solo ? value : false;
        }
        update();
    }

    // Values go to whichever states the working look holds now, matched by position with the
    // record of the last redo.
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
    // The subclass says whether parts or lights are recomputed.
    virtual void update() = 0;

    ProjectController *m_controller;

private:
    // The flag this command toggles, for the first item's value as well as for each item's own.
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

    // Needs no WorkingLookStates: an old state still points to the same part or light, and that
    // object is what gets changed.
    LockCommand(ProjectController *controller, const QVector<Handle> &states, bool sameForAll, const QString &text)
        : QUndoCommand(text)
        , m_controller(controller)
        , m_states(states)
        , m_sameForAll(sameForAll)
    {
    }

    // Records the objects' own lock flags, then toggles them. Locks inherited from groups are
    // derived values, which update() has recomputed.
    void redo() override
    {
        m_values.clear();
        Locked *firstObject = m_states.isEmpty() ? nullptr : locked(m_states.first());
        const bool first = firstObject && firstObject->locked;
        for (int i = 0; i < m_states.size(); ++i) {
            Locked *object = locked(m_states.at(i));
            // Recorded before the toggle; a missing object gets a placeholder, so positions stay
            // aligned for undo.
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
    // Null both for a null state and for a state without a part or light, so callers need a single
    // test.
    static Locked *locked(const Handle &state) { return state ? lockedObject(*state) : nullptr; }

    QVector<Handle> m_states;
    QVector<QVariant> m_values;
    bool m_sameForAll;
};

// kKeepGroupThumbnails goes with the group flag because redo and undo have just set the groups'
// thumbnails, and updateParts would reset them without it.
const int kCollapseUpdateFlags = kUpdateGroupThumbnails | kUpdateMaterials | kKeepGroupThumbnails;

// A collapsed group shows its own thumbnail; an expanded one shows none and
// gives its merged textures back.
void updateGroupThumbnail(IThumbnailRenderer *thumbnails, const PartGroupSP &group, bool from, bool to)
{
    // An unchanged group keeps its thumbnail and textures, which spares a render when several
    // groups are set to a value some already have.
    if (from == to || !group)
        return;
    if (to) {
        // Rendering here, like dropping the textures below, needs the shared GL context, so the
        // caller holds a ScopedGLContext. Without a renderer the group keeps the icon it had.
        if (thumbnails)
            group->setThumbnail(thumbnails->renderPartThumbnail(group), Vostrek::Base::Hash());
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
        // Muting affects which lights are enabled but neither locks nor colours, so this one flag
        // is enough.
        void update() override { m_controller->updateLights(kUpdateEnabled); }
    };

    // The false selects mute rather than solo as the flag to toggle.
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

    // The true selects solo, so the command also clears mute on these lights.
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
        // Enabled states are recomputed along with the locks, unlike for mute and solo, which
        // leave the locks alone.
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
        // The same division as for lights, but through updateParts, as the derived values of parts
        // are separate.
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

    // As for lights, the true makes solo the toggled flag.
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

    // Changes the parts themselves, so the lock is not tied to the look in which it was set.
    undoStack->push(new UndoLockParts(this, states, sameForAll, tr("Lock Selected Parts")));
}

// Collapse is a property of the group and not of a look's state, so this command keeps the groups
// as given and has nothing to follow in the working look.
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
            // An empty list still leaves a step on the stack, but one that touches neither the GL
            // context nor the views.
            if (m_groups.isEmpty())
                return;
            // Held to the end of the function: the thumbnails, the release of merged textures and
            // the update that follows all run inside it.
            ScopedGLContext scope(sharedGLWidget());
            IThumbnailRenderer *thumbnails = prepareRenderer();
            m_values.clear();
            const bool first = m_groups.first() && m_groups.first()->collapsed;
            for (int i = 0; i < m_groups.size(); ++i) {
                const PartGroupSP &group = m_groups.at(i);
                const bool old = group && group->collapsed;
                // A null group is recorded as not collapsed, to keep the positions for undo.
                m_values.append(old);
                if (!group)
                    continue;
                const bool value = toggledValue(first, old, m_sameForAll, i == 0);
                // The thumbnail first: the panels redraw the row on the
                // property's announcement.
                updateGroupThumbnail(thumbnails, group, old, value);
                m_controller->applyObjectProperty(group, QStringLiteral("collapsed"), value);
            }
            // Once for all groups, after the last flag is set, so effective materials are not
            // worked out from a half-changed tree.
            m_controller->updateParts(kCollapseUpdateFlags);
        }

        void undo() override
        {
            if (m_groups.isEmpty())
                return;
            ScopedGLContext scope(sharedGLWidget());
            IThumbnailRenderer *thumbnails = prepareRenderer();
            for (int i = 0; i < m_groups.size() && i < m_values.size(); ++i) {
                const PartGroupSP &group = m_groups.at(i);
                if (!group)
                    continue;
                // Compares the group's present value with the recorded one, so a group that the
                // redo did not change is not rendered again.
                updateGroupThumbnail(thumbnails, group, group->collapsed, m_values.at(i));
                m_controller->applyObjectProperty(group, QStringLiteral("collapsed"), bool(m_values.at(i)));
            }
            m_controller->updateParts(kCollapseUpdateFlags);
        }

    private:
        // The renderer is shared with the thumbnail queue, so the look and the colour output are
        // set anew before each use instead of relying on what the last user left. May return null;
        // the groups then change without a new thumbnail.
        IThumbnailRenderer *prepareRenderer() const
        {
            IThumbnailRenderer *thumbnails = m_controller->renderer.data();
            if (thumbnails && m_controller->project) {
                thumbnails->setLook(m_controller->project->workingLook());
                thumbnails->setOutputSRGB(displaySRGB());
            }
            return thumbnails;
        }

        ProjectController *m_controller;
        QVector<PartGroupSP> m_groups;
        QVector<bool> m_values;
        bool m_sameForAll;
    };

    undoStack->push(new UndoCollapseParts(this, groups, sameForAll, tr("Collapse Selected Parts")));
}

void ProjectController::setLook(LookSP look)
{
    class UndoApplyLook : public QUndoCommand
    {
    public:
        // Takes a copy of the working look before the push applies the new one. It has to be a
        // copy, because setWorkingLook writes into the working look object itself and a shared
        // handle would change with it.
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
    // A null look is pushed as well; its redo only refreshes the thumbnails and announces the
    // change.
    undoStack->push(new UndoApplyLook(this, look, tr("Apply Look")));
}

// Not undoable by itself; the command of setLook calls it for both directions.
void ProjectController::setWorkingLook(LookSP look)
{
    if (!project)
        return;
    const LookSP working = project->workingLook();
    // Copying a look onto itself would gain nothing, so neither thumbnails nor signals follow
    // either.
    if (look == working)
        return;
    if (look) {
        // Copies into the existing object instead of replacing it, so handles to the working look
        // stay valid; handles to its states do not.
        working->copyFrom(*look);
        // The copied states bring their own mute, solo and colour values, so what is derived from
        // them must be recomputed before any thumbnail is rendered.
        updateLights(kUpdateEnabled | kUpdateColors);
        updateParts(kUpdateMaterials);
    }
    // The thumbnails are brought up to date now, so the refresh that the
    // light update asked for is not wanted.
    thumbnailRefreshTimer->stop();
    updatePartThumbnails();
    updateLightThumbnails();
    // Carries the look that was applied, not the working look. On undo that is the command's
    // private copy, which a listener will not find among the project's looks.
    emit lookChanged(look);
}

// The reverse direction of setLook: the working look is the source and stays as it is, while the
// target look is overwritten.
void ProjectController::replaceLook(LookSP look)
{
    class UndoReplaceLook : public QUndoCommand
    {
    public:
        // The target's old content is copied now, since the first redo overwrites it.
        UndoReplaceLook(ProjectController *controller, const LookSP &target, const QString &text)
            : QUndoCommand(text)
            , m_controller(controller)
            , m_target(target)
            , m_saved(new Look(*target))
        {
        }
        ~UndoReplaceLook() override = default;

        void undo() override { copyInto(*m_saved); }
        // Reads the working look at the time of the redo; the stack has by then brought the
        // undoable edits back to where they stood at the first run.
        void redo() override { copyInto(*m_controller->project->workingLook()); }

    private:
        // The target's thumbnail is rendered at once and stored with its
        // hash, so the render step does not queue it again.
        void copyInto(const Look &source)
        {
            // The order matters: thumbnail and hash must both be made from the new content, or the
            // stored pair would describe different states of the look.
            m_target->copyFrom(source);
            m_target->setThumbnail(m_controller->lookThumbnail(m_target, m_target->filter), m_target->hash());
            emit m_controller->thumbnailChanged(m_target);
        }

        ProjectController *m_controller;
        LookSP m_target;
        LookSP m_saved;
    };

    if (!project || !look)
        return;
    undoStack->push(new UndoReplaceLook(this, look, tr("Replace Look")));
}

// Works in two stages: the original look is first taken out of the selection and, if needed, out
// of a doomed group, then the remaining rows are removed. Selecting just the original look
// therefore adds no step.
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
        // Walks from the original look up to the top level. If a group at any depth above it is
        // selected, removing that group would take the look along, so it has to move first.
        for (QModelIndex up = looksModel->parent(originalIndex); up.isValid() && !moveOriginal;
             up = looksModel->parent(up))
            moveOriginal = rows.contains(QPersistentModelIndex(up));
    }

    if (moveOriginal) {
        // The macro makes one step of move and removal. With the original look inside a selected
        // group, a single undo restores the group and puts the look back into it.
        undoStack->beginMacro(tr("Remove Looks"));
        // The invalid parent with row -1 means the top level, and rowCount() places the look after
        // the last row there.
        pushUndoMoveTreeItems<LookSP>(this, looksModel, {originalIndex}, QModelIndex(), -1,
                                      looksModel->rowCount(), tr("Reorder Looks"));
    }
    QModelIndexList remaining;
    for (const QPersistentModelIndex &row : qAsConst(rows)) {
        // A persistent index becomes invalid when its row has gone, and such a row must not reach
        // the removal.
        if (row.isValid())
            remaining.append(row);
    }
    if (!remaining.isEmpty())
        pushUndoRemoveTreeItems<LookSP>(this, looksModel, remaining, tr("Remove Looks"));
    // Tests the same flag as the start of the macro; a macro left open would swallow every later
    // command.
    if (moveOriginal)
        undoStack->endMacro();
}

// All edits of an effect chain end here. The effects are shared handles, not copies, so undo and
// redo bring back the very same objects, which later property commands may refer to.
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
        // With A, B in the filter and A, B, C in the command, redo leaves A, B, C in the filter
        // and A, B here, and undo swaps them back. This relies on redo and undo strictly
        // alternating, as QUndoStack makes them.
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
    // A copy to work on: the filter keeps its own chain until the command runs, so the old chain
    // is still there to be swapped out.
    QVector<EffectSP> chain = filter->effects;
    chain.append(effect);
    changeEffects(filter, chain, tr("Add Effect"));
}

void ProjectController::removeEffects(FilterSP filter, QVector<EffectSP> effects)
{
    if (!filter)
        return;
    QVector<EffectSP> chain = filter->effects;
    // An effect that is not in the chain changes nothing. The step is pushed even if no effect was
    // found.
    for (const EffectSP &effect : qAsConst(effects))
        chain.removeOne(effect);
    changeEffects(filter, chain, tr("Remove Effects"));
}

// Expects the effects in chain order. For A, B, C, D with B and C given, B moves first to B, A, C,
// D, then C to B, C, A, D; given as C, B the two moves would cancel out.
void ProjectController::moveEffectsUp(FilterSP filter, QVector<EffectSP> effects)
{
    if (!filter)
        return;
    QVector<EffectSP> chain = filter->effects;
    for (const EffectSP &effect : qAsConst(effects)) {
        const int i = chain.indexOf(effect);
        // Covers both an effect that is not found (-1) and the one already at the top.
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
        // Looked up anew in each round, as the previous move has shifted positions. For A, B, C, D
        // with B and C given, C moves first to A, B, D, C, then B to A, D, B, C.
        const int i = chain.indexOf(effects.at(k));
        if (i >= 0 && i < chain.size() - 1)
            chain.move(i, i + 1);
    }
    changeEffects(filter, chain, tr("Move Effects Down"));
}

// Replaces the whole list rather than adding to it. With a parent, the swap takes place when the
// parent is pushed.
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
        // With M1, M2 in the part and M3 in the command, one run leaves M3 in the part and M1, M2
        // here, ready for the next run in the other direction. A null part makes the step do
        // nothing.
        void swap()
        {
            if (!m_part)
                return;
            std::swap(m_materials, m_part->validMaterials);
            m_controller->renderProject();
            // Sent after the swap, so a listener that reads the part's list gets the new
            // materials.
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
