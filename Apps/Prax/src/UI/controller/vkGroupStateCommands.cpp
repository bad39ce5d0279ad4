/*
 * Undo commands that keep the looks' group states in step with the project's groups. On redo the
 * state commands drop, from each look and the working look, the states whose group the project no
 * longer has, and keep the former lists in a snapshot that undo puts back. The change commands run
 * their child commands and then have the controller update its parts or lights. Pruning goes by
 * the groups present at that moment, so a group has to leave the project before the redo runs.
 */
#include "UI/controller/vkGroupStateCommands.h"

#include "UI/controller/vkProjectController.h"

#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/project/vkProject.h"

namespace Prax {

namespace {

// Locks, enabled states, group thumbnails and materials or colours.
const int kGroupUpdateFlags = 7;

bool isGroupOf(const Project &project, const PartStateSP &state)
{
    // Groups are matched by object identity, not by name. A state without a part belongs to no
    // group, so prune() drops it.
    if (!state || !state->part)
        return false;
    for (const PartGroupSP &group : project.m_partGroups) {
        if (group.data() == state->part.data())
            return true;
    }
    return false;
}

bool isGroupOf(const Project &project, const LightStateSP &state)
{
    return state && state->light && project.m_lightGroups.contains(state->light);
}

// Keeps the states of groups still in the project, the same objects in the
// same order; the lists from before go to the snapshot.
template <class State>
void prune(Project &project, QVector<QSharedPointer<State>> Look::*list,
           QVector<QVector<QSharedPointer<State>>> &snapshot)
{
    // Taken afresh on every redo, so undo returns to the lists as they were just before the latest
    // one.
    snapshot.clear();
    QVector<LookSP> looks = project.m_looks;
    // The working look goes last, where restore() expects it: two looks give three lists, 0 and 1
    // for the looks and 2 for the working look.
    looks.append(project.workingLook());
    for (const LookSP &look : qAsConst(looks)) {
        const QVector<QSharedPointer<State>> states = (*look).*list;
        snapshot.append(states);
        QVector<QSharedPointer<State>> kept;
        for (const QSharedPointer<State> &state : states) {
            if (isGroupOf(project, state))
                kept.append(state);
        }
        (*look).*list = kept;
    }
}

// Lists are matched to looks by position alone, so the project must hold the same looks in the
// same order as when prune() ran.
template <class State>
void restore(Project &project, QVector<QSharedPointer<State>> Look::*list,
             const QVector<QVector<QSharedPointer<State>>> &snapshot)
{
    Q_ASSERT(snapshot.size() == project.m_looks.size() + 1);
    // Nothing was pruned yet, and last() below needs at least one list.
    if (snapshot.isEmpty())
        return;
    // Stops short of the last list, which is the working look's and must not land in a saved look.
    for (int i = 0; i < project.m_looks.size() && i < snapshot.size() - 1; ++i)
        project.m_looks.at(i).data()->*list = snapshot.at(i);
    project.workingLook().data()->*list = snapshot.last();
}

} // namespace

UndoRemovePartGroupState::UndoRemovePartGroupState(QSharedPointer<Project> project_, QUndoCommand *parent)
    : QUndoCommand(parent)
    , project(std::move(project_))
{
}

UndoRemovePartGroupState::~UndoRemovePartGroupState() = default;

void UndoRemovePartGroupState::undo()
{
    if (project)
        restore(*project, &Look::partGroupStates, snapshot);
}

void UndoRemovePartGroupState::redo()
{
    if (project)
        prune(*project, &Look::partGroupStates, snapshot);
}

UndoRemoveLightGroupState::UndoRemoveLightGroupState(QSharedPointer<Project> project_, QUndoCommand *parent)
    : QUndoCommand(parent)
    , project(std::move(project_))
{
}

UndoRemoveLightGroupState::~UndoRemoveLightGroupState() = default;

void UndoRemoveLightGroupState::undo()
{
    if (project)
        restore(*project, &Look::lightGroupStates, snapshot);
}

void UndoRemoveLightGroupState::redo()
{
    if (project)
        prune(*project, &Look::lightGroupStates, snapshot);
}

// Undo and redo use the controller unchecked, so it must outlive the command.
UndoPartGroupChange::UndoPartGroupChange(ProjectController *controller_, const QString &text)
    : QUndoCommand(text)
    , controller(controller_)
{
}

UndoPartGroupChange::~UndoPartGroupChange() = default;

void UndoPartGroupChange::undo()
{
    // The base class undoes the children in reverse order; the update follows so that it sees the
    // groups and states already put back.
    QUndoCommand::undo();
    controller->updateParts(kGroupUpdateFlags);
}

void UndoPartGroupChange::redo()
{
    QUndoCommand::redo();
    controller->updateParts(kGroupUpdateFlags);
}

UndoLightGroupChange::UndoLightGroupChange(ProjectController *controller_, const QString &text)
    : QUndoCommand(text)
    , controller(controller_)
{
}

UndoLightGroupChange::~UndoLightGroupChange() = default;

void UndoLightGroupChange::undo()
{
    QUndoCommand::undo();
    controller->updateLights(kGroupUpdateFlags);
}

void UndoLightGroupChange::redo()
{
    // Children first, in the order they were added, so that the lights are updated from the
    // finished change.
    QUndoCommand::redo();
    controller->updateLights(kGroupUpdateFlags);
}

} // namespace Prax
