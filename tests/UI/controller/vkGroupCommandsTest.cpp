#include "UI/vkUITestSupport.h"

#include "UI/controller/vkGroupStateCommands.h"
#include "UI/models/vkLightModel.h"
#include "UI/models/vkPartModel.h"
#include "UI/controller/vkProjectController.h"

#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/project/vkProject.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QUndoStack>

#include <algorithm>
#include <functional>
#include <memory>

using Prax::LightSP;
using Prax::LookSP;
using Prax::PartGroupSP;
using Prax::PartSP;
using Prax::ProjectController;

namespace {

// The tree as text: names in row order, a group's children in brackets.
template <class Node>
QString describe(const Node *node)
{
    QStringList parts;
    for (const Node *child : node->children) {
        QString text = child->displayName();
        if (!child->isItem)
            text += QLatin1Char('[') + describe(child) + QLatin1Char(']');
        parts << text;
    }
    return parts.join(QLatin1Char(','));
}

// The row of the first node showing name, searched depth first.
template <class Model>
QModelIndex find(const Model *model, const QString &name, const QModelIndex &parent = QModelIndex())
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (index.data().toString() == name)
            return index;
        const QModelIndex below = find(model, name, index);
        if (below.isValid())
            return below;
    }
    return QModelIndex();
}

class GroupCommandsTest : public VkUITest::ProjectFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProjectFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(setUpRecordingController());
        working = project->workingLook();
        looks = project->m_looks;
        looks.append(working);
    }

    std::string parts() const { return describe(controller->partsModel->root()).toStdString(); }
    std::string lights() const { return describe(controller->lightsModel->root()).toStdString(); }
    QModelIndex part(const QString &name) const { return find(controller->partsModel, name); }
    QModelIndex light(const QString &name) const { return find(controller->lightsModel, name); }

    // The part-group states of every look, working look last.
    // The one group of now that was not there before.
    template <class G>
    static G added(const QVector<G> &before, const QVector<G> &now)
    {
        G result;
        for (const G &group : now) {
            if (!before.contains(group)) {
                EXPECT_FALSE(result) << "more than one new group";
                result = group;
            }
        }
        return result;
    }

    QVector<QVector<Prax::PartStateSP>> partGroupStates() const
    {
        QVector<QVector<Prax::PartStateSP>> result;
        for (const LookSP &look : looks)
            result.append(look->partGroupStates);
        return result;
    }

    LookSP working;
    QVector<LookSP> looks;
};

// The new group's identifier is the smallest one above the number of groups
// that none of them uses.
TEST_F(GroupCommandsTest, ANewGroupTakesTheFirstFreeIdentifierAboveTheCount)
{
    ASSERT_EQ(project->m_partGroups.size(), 3);
    const struct
    {
        int ids[3];
        int expected;
    } cases[] = {{{1, 2, 4}, 5}, {{1, 7, 9}, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        for (int i = 0; i < 3; ++i)
            project->m_partGroups[i]->identifier = c.ids[i];
        const QVector<PartGroupSP> before = project->m_partGroups;
        controller->addPartGroup({});
        ASSERT_EQ(project->m_partGroups.size(), 4);
        const PartGroupSP group = added(before, project->m_partGroups);
        ASSERT_TRUE(group);
        EXPECT_EQ(group->identifier, c.expected);
        EXPECT_EQ(group->name, QStringLiteral("New Group"));
        controller->undoStack->undo();
        ASSERT_EQ(project->m_partGroups.size(), 3);
    }
}

// Without a selection the group goes last at the top level and every look,
// the working look too, gets a default state of its own for it; undo takes
// node and states away, redo gives back the very same state objects.
TEST_F(GroupCommandsTest, AddingAGroupGivesEveryLookAStateThatUndoAndRedoKeep)
{
    const std::string before = parts();
    const QVector<QVector<Prax::PartStateSP>> statesBefore = partGroupStates();
    const QVector<PartGroupSP> groupsBefore = project->m_partGroups;
    QSignalSpy locks(controller.get(), &ProjectController::partLockChanged);

    controller->addPartGroup({});
    ASSERT_EQ(controller->undoStack->count(), 1);
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Add Part Group"));
    EXPECT_EQ(parts(), before + ",New Group[]");
    // One recomputation first and one last.
    EXPECT_EQ(locks.count(), 2);
    const PartGroupSP group = added(groupsBefore, project->m_partGroups);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->name, QStringLiteral("New Group"));
    QVector<Prax::PartStateSP> newStates;
    const QVector<QVector<Prax::PartStateSP>> statesAfter = partGroupStates();
    for (int i = 0; i < looks.size(); ++i) {
        ASSERT_EQ(statesAfter.at(i).size(), statesBefore.at(i).size() + 1) << "look " << i;
        EXPECT_EQ(statesAfter.at(i).mid(0, statesBefore.at(i).size()), statesBefore.at(i));
        const Prax::PartStateSP state = statesAfter.at(i).last();
        EXPECT_EQ(state->part, group);
        EXPECT_FALSE(state->mute || state->solo || state->material);
        EXPECT_FALSE(newStates.contains(state));
        newStates.append(state);
    }

    controller->undoStack->undo();
    EXPECT_EQ(parts(), before);
    EXPECT_EQ(partGroupStates(), statesBefore);
    EXPECT_FALSE(project->m_partGroups.contains(group));

    controller->undoStack->redo();
    EXPECT_EQ(parts(), before + ",New Group[]");
    EXPECT_EQ(partGroupStates(), statesAfter);

    // A second one next to the first is numbered.
    const QVector<PartGroupSP> withOne = project->m_partGroups;
    controller->addPartGroup({});
    EXPECT_EQ(parts(), before + ",New Group[],New Group 1[]");
    const PartGroupSP second = added(withOne, project->m_partGroups);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name, QStringLiteral("New Group 1"));
}

// With rows selected the group takes the place of the first of them inside
// their parent and takes them in, in order; a row below a selected row
// comes along with it.
TEST_F(GroupCommandsTest, AddingAGroupAroundSelectedRows)
{
    const std::string before = parts();
    ASSERT_EQ(before, "Bottle[Body,Label,Base,Liquid,Pump[Cap,Neck,Spout]],Beads[Bead 1]");
    controller->addPartGroup({part(QStringLiteral("Liquid")), part(QStringLiteral("Label")),
                              part(QStringLiteral("Pump")), part(QStringLiteral("Cap"))});
    EXPECT_EQ(parts(), "Bottle[Body,New Group[Label,Liquid,Pump[Cap,Neck,Spout]],Base],Beads[Bead 1]");
    controller->undoStack->undo();
    EXPECT_EQ(parts(), before);
}

// Removing a group moves every part below it, depth first, to the end of
// its parent, removes it with its nested groups and drops their states
// from every look; one undo brings all of it back.
TEST_F(GroupCommandsTest, RemovingAGroupMovesItsPartsOutAndPrunesTheStates)
{
    const std::string before = parts();
    const QVector<QVector<Prax::PartStateSP>> statesBefore = partGroupStates();
    const PartGroupSP bottle = project->m_partGroups.first();
    ASSERT_EQ(bottle->name, QStringLiteral("Bottle"));
    const Prax::PartStateSP bottleState = working->stateForPart(bottle);
    ASSERT_TRUE(bottleState);
    bottleState->mute = true;

    // Only part rows: nothing to do.
    controller->removePartGroups({part(QStringLiteral("Body"))});
    EXPECT_EQ(controller->undoStack->count(), 0);

    controller->removePartGroups({part(QStringLiteral("Bottle")), part(QStringLiteral("Cap"))});
    ASSERT_EQ(controller->undoStack->count(), 1);
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Remove Part Groups"));
    EXPECT_EQ(parts(), "Beads[Bead 1],Body,Label,Base,Liquid,Cap,Neck,Spout");
    ASSERT_EQ(project->m_partGroups.size(), 1);
    for (const LookSP &look : qAsConst(looks)) {
        ASSERT_EQ(look->partGroupStates.size(), 1);
        EXPECT_EQ(look->partGroupStates.first()->part, project->m_partGroups.first());
    }

    controller->undoStack->undo();
    EXPECT_EQ(parts(), before);
    EXPECT_EQ(partGroupStates(), statesBefore);
    EXPECT_TRUE(working->stateForPart(bottle)->mute);
    controller->undoStack->redo();
    EXPECT_EQ(parts(), "Beads[Bead 1],Body,Label,Base,Liquid,Cap,Neck,Spout");
}

// A light group is a light: removing it moves its lights out and drops the
// light-group states the same way; adding one gives light-group states.
TEST_F(GroupCommandsTest, LightGroupsFollowTheSameRules)
{
    const std::string before = lights();
    const int groups = project->m_lightGroups.size();
    ASSERT_GE(groups, 1);
    const LightSP first = project->m_lightGroups.first();
    QSignalSpy lightLocks(controller.get(), &ProjectController::lightLockChanged);

    controller->removeLightGroups({light(first->name)});
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Remove Light Groups"));
    EXPECT_EQ(lightLocks.count(), 1);
    EXPECT_EQ(project->m_lightGroups.size(), groups - 1);
    for (const LookSP &look : qAsConst(looks)) {
        EXPECT_FALSE(look->stateForLight(first)) << look->name.toStdString();
        EXPECT_EQ(look->lightGroupStates.size(), groups - 1);
    }
    EXPECT_EQ(lights().find((first->name + QLatin1Char('[')).toStdString()), std::string::npos);
    controller->undoStack->undo();
    EXPECT_EQ(lights(), before);
    EXPECT_TRUE(working->stateForLight(first));

    const QVector<LightSP> groupsBefore = project->m_lightGroups;
    controller->addLightGroup({});
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Add Light Group"));
    EXPECT_EQ(lights(), before + ",New Group[]");
    const LightSP group = added(groupsBefore, project->m_lightGroups);
    ASSERT_TRUE(group);
    for (const LookSP &look : qAsConst(looks))
        EXPECT_EQ(look->lightGroupStates.last()->light, group);
}

// Moving rows changes no look's states and recomputes after the move and
// after its undo.
TEST_F(GroupCommandsTest, MovingPartsLeavesTheLooksAlone)
{
    const std::string before = parts();
    const QVector<QVector<Prax::PartStateSP>> statesBefore = partGroupStates();
    QSignalSpy locks(controller.get(), &ProjectController::partLockChanged);
    const QModelIndex beads = part(QStringLiteral("Beads"));
    controller->moveParts({part(QStringLiteral("Body"))}, QModelIndex(), beads.row(), 0);
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Reorder Parts"));
    EXPECT_EQ(parts(), "Bottle[Label,Base,Liquid,Pump[Cap,Neck,Spout]],Beads[Body,Bead 1]");
    EXPECT_EQ(locks.count(), 1);
    EXPECT_EQ(partGroupStates(), statesBefore);
    controller->undoStack->undo();
    EXPECT_EQ(parts(), before);
    EXPECT_EQ(locks.count(), 2);
}

// The state commands alone: a look keeps the states of groups still in the
// project, the same objects, and undo gives back the others with their
// values; a change command without children only recomputes.
TEST_F(GroupCommandsTest, PruneKeepsStatesByIdentityAndRestoreGivesBackTheRest)
{
    const PartGroupSP pump = project->m_partGroups.at(1);
    ASSERT_EQ(pump->name, QStringLiteral("Pump"));
    const QVector<QVector<Prax::PartStateSP>> statesBefore = partGroupStates();
    const Prax::PartStateSP pumpState = working->stateForPart(pump);
    pumpState->solo = true;
    project->m_partGroups.removeAll(pump);

    QUndoStack stack;
    stack.push(new Prax::UndoRemovePartGroupState(project));
    for (int i = 0; i < looks.size(); ++i) {
        QVector<Prax::PartStateSP> expected = statesBefore.at(i);
        expected.erase(std::remove_if(expected.begin(), expected.end(),
                                      [&](const Prax::PartStateSP &s) { return s->part == pump; }),
                       expected.end());
        EXPECT_EQ(looks.at(i)->partGroupStates, expected) << "look " << i;
    }
    stack.undo();
    EXPECT_EQ(partGroupStates(), statesBefore);
    EXPECT_TRUE(working->stateForPart(pump)->solo);

    QSignalSpy locks(controller.get(), &ProjectController::partLockChanged);
    stack.push(new Prax::UndoPartGroupChange(controller.get(), QString()));
    EXPECT_EQ(locks.count(), 1);
    stack.undo();
    EXPECT_EQ(locks.count(), 2);
}

} // namespace
