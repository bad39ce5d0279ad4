#include "UI/vkPromptRecorder.h"
#include "UI/vkUITestSupport.h"

#include "UI/controller/vkProjectController.h"
#include "UI/models/vkTreeCommands.h"
#include "UI/models/vkTreeObjectModel.h"
#include "UI/models/vkTreeSelection.h"

#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkTreeObjectNode.h"
#include "Model/objects/vkZarnObjectHelpers.h"
#include "Model/project/vkProject.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringList>
#include <QUndoStack>

namespace {

using Prax::MaterialSP;
using Prax::PartSP;
using Prax::PartStateSP;

// Four materials of our own at the top of the tree, M1 to M4, and the
// group "G" holding G1 and G2. Part A accepts M1, M2 and M4 and shows M1
// in the working look and in the look L; part B shows M2 in the working
// look; part C shows M3 and accepts nothing.
class MaterialCommandsTest : public VkUITest::ProjectFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProjectFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(setUpRecordingController());
        model = controller->materialsModel;
        ASSERT_TRUE(model);
        for (const char *name : {"M1", "M2", "M3", "M4", "G1", "G2"})
            add(QString::fromLatin1(name));
        Prax::pushUndoAddTreeGroup<MaterialSP>(controller.get(), model, {index("G1"), index("G2")},
                                               QStringLiteral("Add Group"), QStringLiteral("G"),
                                               Prax::ZarnObjectSP());
        ASSERT_GE(project->m_parts.size(), 3);
        ASSERT_GE(project->m_looks.size(), 2);
        partA = project->m_parts.at(0);
        partB = project->m_parts.at(1);
        partC = project->m_parts.at(2);
        look = project->m_looks.at(1);
        partA->validMaterials = {material("M1"), material("M2"), material("M4")};
        partB->validMaterials = {material("M2"), material("M3")};
        partC->validMaterials.clear();
        for (const PartSP &part : project->m_parts) {
            state(working(), part)->material.reset();
            state(look, part)->material.reset();
        }
        for (const Prax::PartGroupSP &group : project->m_partGroups) {
            state(working(), group, true)->material.reset();
            state(look, group, true)->material.reset();
        }
        state(working(), partA)->material = material("M1");
        state(look, partA)->material = material("M1");
        state(working(), partB)->material = material("M2");
        state(working(), partC)->material = material("M3");
        controller->undoStack->clear();
    }

    Prax::LookSP working() const { return project->workingLook(); }

    void add(const QString &name)
    {
        MaterialSP m(new Prax::Material);
        m->name = name;
        m->identifier = Prax::ZarnObjectHelpers::uniqueIdentifier(project->m_materials);
        Prax::pushUndoAddTreeItem<MaterialSP>(controller.get(), model, QModelIndex(), m, QStringLiteral("Add"));
        materials.append(m);
    }

    MaterialSP material(const QString &name) const
    {
        for (const MaterialSP &m : materials)
            if (m->name == name)
                return m;
        return {};
    }

    // A material's row, else the top-level group row of that name.
    QModelIndex index(const QString &name) const
    {
        if (const MaterialSP m = material(name))
            return Prax::findTreeIndex<MaterialSP>(model, m);
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString() == name)
                return model->index(row, 0);
        return {};
    }

    QModelIndexList indexes(const QStringList &names) const
    {
        QModelIndexList result;
        for (const QString &name : names)
            result.append(index(name));
        return result;
    }

    static PartStateSP state(const Prax::LookSP &in, const PartSP &part, bool group = false)
    {
        for (const PartStateSP &s : group ? in->partGroupStates : in->partStates)
            if (s->part == part)
                return s;
        return {};
    }

    // Which of our materials the project still has, in our order.
    QStringList present() const
    {
        QStringList result;
        for (const MaterialSP &m : materials)
            if (project->m_materials.contains(m))
                result.append(m->name);
        return result;
    }

    Prax::TreeObjectModel<MaterialSP, Prax::ZarnObjectSP> *model = nullptr;
    QVector<MaterialSP> materials;
    PartSP partA, partB, partC;
    Prax::LookSP look;
};

// The questions a removal asks, the buttons they offer and what goes for
// each answer; a Cancel leaves everything as it was.
TEST_F(MaterialCommandsTest, QuestionsAndAnswers)
{
    const QString m1Uses = QStringLiteral("Part '%1' in Look '%2'\n    Part '%1' in the active Look");
    const struct
    {
        const char *name;
        QStringList rows;
        bool ask;
        QList<QMessageBox::StandardButton> answers;
        // The texts of the questions, "" for a text not checked.
        QStringList questions;
        QMessageBox::StandardButtons buttons;
        QStringList removed;
    } cases[] = {
        {"an unused material goes without a word", {"M4"}, true, {}, {}, {}, {"M4"}},
        {"the only used material: two buttons", {"M1"}, true, {QMessageBox::Yes},
         {QStringLiteral("The Material 'M1' is used 2 times, by :\n\n    %1\n\nAre you sure you want to remove it?")
              .arg(m1Uses.arg(partA->name, look->name))},
         QMessageBox::Yes | QMessageBox::Cancel, {"M1"}},
        {"one use", {"M2", "M4"}, true, {QMessageBox::Yes},
         {QStringLiteral("The Material 'M2' is used by Part '%1' in the active Look\n\nAre you sure you want to "
                         "remove it?")
              .arg(partB->name)},
         QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::Cancel, {"M2", "M4"}},
        {"Yes to All asks no more", {"M1", "M2", "G1"}, true, {QMessageBox::YesToAll}, {""},
         QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::Cancel, {"M1", "M2", "G1"}},
        {"Cancel on the second of three", {"M1", "M2", "G1"}, true, {QMessageBox::Yes, QMessageBox::Cancel},
         {"", ""}, QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::Cancel, {}},
        {"No skips the row", {"M1", "M2"}, true, {QMessageBox::No, QMessageBox::Yes}, {"", ""},
         QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::Cancel, {"M2"}},
        {"without asking", {"M1", "M2"}, false, {}, {}, {}, {"M1", "M2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VkTest::PromptRecorder prompts;
        for (QMessageBox::StandardButton answer : c.answers)
            prompts.answerMessage(answer);
        const QStringList before = present();
        const int steps = controller->undoStack->count();
        controller->removeMaterials(indexes(c.rows), c.ask);
        ASSERT_EQ(prompts.messageCount(), c.questions.size());
        for (int i = 0; i < c.questions.size(); ++i) {
            EXPECT_EQ(prompts.messages.at(i).title, QStringLiteral("Are You Sure?"));
            EXPECT_EQ(prompts.messages.at(i).buttons, c.buttons);
            EXPECT_EQ(prompts.messages.at(i).defaultButton, QMessageBox::Cancel);
            if (!c.questions.at(i).isEmpty()) {
                EXPECT_EQ(prompts.messages.at(i).text, c.questions.at(i));
            }
        }
        QStringList expected = before;
        for (const QString &name : c.removed)
            expected.removeAll(name);
        EXPECT_EQ(present(), expected);
        if (c.removed.isEmpty()) {
            EXPECT_EQ(controller->undoStack->count(), steps);
        } else {
            ASSERT_EQ(controller->undoStack->count(), steps + 1);
            EXPECT_EQ(controller->undoStack->text(steps), QStringLiteral("Remove Materials"));
            controller->undoStack->undo();
            EXPECT_EQ(present(), before);
        }
        // The next case starts from the same project.
        while (controller->undoStack->canUndo())
            controller->undoStack->undo();
        controller->undoStack->clear();
    }
}

// A part whose every valid material goes (or that has none) keeps what the
// working look shows on it, silently; the others go.
TEST_F(MaterialCommandsTest, TheWorkingLookKeepsWhatNothingCouldReplace)
{
    partA->validMaterials = {material("M1"), material("M2")};
    EXPECT_EQ(controller->removableMaterials(indexes({"M1", "M2", "M3", "M4"})),
              (QSet<MaterialSP>{material("M4")}));
    EXPECT_EQ(controller->removableMaterials(indexes({"M1", "M4"})), (QSet<MaterialSP>{material("M1"), material("M4")}));

    VkTest::PromptRecorder prompts;
    controller->removeMaterials(indexes({"M3"}), true);
    EXPECT_EQ(prompts.messageCount(), 0);
    EXPECT_EQ(controller->undoStack->count(), 0);

    // M1 stays on A, so M2 goes from A's list and B falls back to M3.
    partB->validMaterials = {material("M2"), material("M3")};
    controller->removeMaterials(indexes({"M1", "M2"}), false);
    EXPECT_EQ(prompts.messageCount(), 0);
    EXPECT_EQ(present(), (QStringList{"M1", "M3", "M4", "G1", "G2"}));
    EXPECT_EQ(partA->validMaterials, (QVector<MaterialSP>{material("M1")}));
    EXPECT_EQ(state(working(), partB)->material, material("M3"));
}

// Group rows: an unused or empty group goes whole without a question; a
// group with used materials is asked about even when asking is off; a group
// holding a protected material keeps it and loses the rest.
TEST_F(MaterialCommandsTest, Groups)
{
    VkTest::PromptRecorder prompts;
    controller->removeMaterials(indexes({"G"}), true);
    EXPECT_EQ(prompts.messageCount(), 0);
    EXPECT_FALSE(index("G").isValid());
    EXPECT_EQ(present(), (QStringList{"M1", "M2", "M3", "M4"}));
    controller->undoStack->undo();
    EXPECT_TRUE(index("G").isValid());
    EXPECT_EQ(model->rowCount(index("G")), 2);

    // Used: asked whatever ask says; No keeps the group.
    state(look, partB)->material = material("G1");
    prompts.answerMessage(QMessageBox::No);
    controller->removeMaterials(indexes({"G"}), false);
    ASSERT_EQ(prompts.messageCount(), 1);
    EXPECT_EQ(prompts.messages.at(0).text,
              QStringLiteral("The Group G contains Materials used in the scene.\n\nAre you sure you want to remove it?"));
    EXPECT_EQ(prompts.messages.at(0).buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(prompts.messages.at(0).defaultButton, QMessageBox::No);
    EXPECT_TRUE(index("G").isValid());
    EXPECT_EQ(controller->undoStack->count(), 1);

    // G2 is all that part C can show: it stays in the group, G1 goes.
    partC->validMaterials.clear();
    state(working(), partC)->material = material("G2");
    prompts.answerMessage(QMessageBox::Yes);
    controller->removeMaterials(indexes({"G"}), true);
    EXPECT_EQ(prompts.messageCount(), 2);
    ASSERT_TRUE(index("G").isValid());
    EXPECT_EQ(model->rowCount(index("G")), 1);
    EXPECT_EQ(present(), (QStringList{"M1", "M2", "M3", "M4", "G2"}));
    EXPECT_EQ(state(look, partB)->material, material("M3"));

    // A group left with protected materials only stays; an empty one goes.
    controller->undoStack->undo();
    controller->removeMaterials(indexes({"G1"}), false);
    const int steps = controller->undoStack->count();
    controller->removeMaterials(indexes({"G"}), true);
    EXPECT_TRUE(index("G").isValid());
    EXPECT_EQ(controller->undoStack->count(), steps);
    Prax::pushUndoAddTreeGroup<MaterialSP>(controller.get(), model, {}, QStringLiteral("Add Group"),
                                           QStringLiteral("E"), Prax::ZarnObjectSP());
    ASSERT_TRUE(index("E").isValid());
    controller->removeMaterials(indexes({"E"}), true);
    EXPECT_FALSE(index("E").isValid());
    EXPECT_EQ(prompts.messageCount(), 2);
}

// Redo falls every state back to its part's last remaining valid material
// (none when none is left); undo restores every state and every valid list
// in its order, as often as it is repeated.
TEST_F(MaterialCommandsTest, RedoAndUndoRestoreStatesAndValidLists)
{
    const QVector<MaterialSP> listA = partA->validMaterials;
    const QVector<MaterialSP> listB = partB->validMaterials;
    const int rowM1 = index("M1").row();
    QSignalSpy validChanged(controller.get(), &Prax::ProjectController::validMaterialsChanged);
    controller->removeMaterials(indexes({"M1", "M2"}), false);
    ASSERT_EQ(controller->undoStack->count(), 1);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(partA->validMaterials, (QVector<MaterialSP>{material("M4")}));
        EXPECT_EQ(partB->validMaterials, (QVector<MaterialSP>{material("M3")}));
        EXPECT_EQ(state(working(), partA)->material, material("M4"));
        EXPECT_EQ(state(look, partA)->material, material("M4"));
        EXPECT_EQ(state(working(), partB)->material, material("M3"));
        EXPECT_EQ(present(), (QStringList{"M3", "M4", "G1", "G2"}));
        controller->undoStack->undo();
        EXPECT_EQ(partA->validMaterials, listA);
        EXPECT_EQ(partB->validMaterials, listB);
        EXPECT_EQ(state(working(), partA)->material, material("M1"));
        EXPECT_EQ(state(look, partA)->material, material("M1"));
        EXPECT_EQ(state(working(), partB)->material, material("M2"));
        EXPECT_EQ(present(), (QStringList{"M1", "M2", "M3", "M4", "G1", "G2"}));
        EXPECT_EQ(index("M1").row(), rowM1);
        controller->undoStack->redo();
    }
    ASSERT_FALSE(validChanged.isEmpty());
    EXPECT_FALSE(validChanged.last().at(0).value<PartSP>());

    // A state whose part has nothing left shows no material.
    controller->undoStack->undo();
    partC->validMaterials = {material("M3")};
    state(working(), partC)->material = material("M4");
    state(look, partC)->material = material("M3");
    controller->removeMaterials(indexes({"M3"}), false);
    EXPECT_EQ(partC->validMaterials, QVector<MaterialSP>());
    EXPECT_EQ(state(look, partC)->material, MaterialSP());
}

// The removal finds its rows again by position: undoing past a move, which
// replaces the tree's nodes, and redoing again reaches no freed node
// (checked by the sanitizer runs), and the rows come back where they were.
TEST_F(MaterialCommandsTest, RedoAfterUndoingPastAMove)
{
    QUndoStack *stack = controller->undoStack;
    ASSERT_TRUE(Prax::pushUndoMoveTreeItems<MaterialSP>(controller.get(), model, indexes({"M4"}), QModelIndex(),
                                                        index("G").row(), 0, QStringLiteral("Reorder")));
    controller->removeMaterials(indexes({"M4", "M3"}), false);
    add(QStringLiteral("X"));
    const QStringList after = present();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        stack->undo();
        stack->undo();
        stack->undo();
        EXPECT_EQ(present(), (QStringList{"M1", "M2", "M3", "M4", "G1", "G2"}));
        EXPECT_EQ(index("M4").parent(), QModelIndex());
        stack->redo();
        EXPECT_EQ(index("M4").parent(), index("G"));
        stack->redo();
        stack->redo();
        EXPECT_EQ(present(), after);
    }
    EXPECT_FALSE(index("M4").isValid());
}

} // namespace
