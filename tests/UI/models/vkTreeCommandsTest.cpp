#include "UI/models/vkLooksObjectModel.h"
#include "UI/models/vkPartModel.h"
#include "UI/common/vkIndexList.h"
#include "UI/controller/vkProjectController.h"
#include "UI/models/vkTreeCommands.h"
#include "UI/models/vkTreeObjectModel.h"

#include "Model/looks/vkLook.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/project/vkProject.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QSignalSpy>
#include <QStringList>
#include <QUndoStack>

#include <memory>

namespace {

using Prax::LookSP;
using Prax::PartGroupSP;
using Prax::PartSP;
using LookNode = Prax::TreeObjectNode<LookSP, Prax::ZarnObjectSP>;
using PartNode = Prax::TreeObjectNode<PartSP, PartGroupSP>;
using MoveLooks = Prax::UndoMoveTreeItems<LookSP, Prax::ZarnObjectSP>;
using RemoveLooks = Prax::UndoRemoveTreeItems<LookSP, Prax::ZarnObjectSP>;
using AddLookGroup = Prax::UndoAddTreeGroup<LookSP, Prax::ZarnObjectSP>;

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

// A looks tree over a bare project (nothing here renders), built from a
// text in describe's form; looks are numbered in reading order.
class TreeCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_project.reset(new Prax::Project);
        m_controller.reset(new Prax::ProjectController);
        m_controller->project = m_project;
    }

    void TearDown() override
    {
        m_controller->undoStack->clear();
        m_model.reset();
        m_root.reset();
    }

    void build(const QString &text)
    {
        m_controller->undoStack->clear();
        m_model.reset();
        m_project->m_looks.clear();
        m_next = 1;
        int at = 0;
        m_root.reset(new LookNode(QStringLiteral("root"), true, parseList(text, at), nullptr));
        m_model.reset(new Prax::LooksObjectModel(m_root.get(), &m_project->m_looks, nullptr));
    }

    QVector<LookNode *> parseList(const QString &text, int &at)
    {
        QVector<LookNode *> nodes;
        while (at < text.size() && text.at(at) != QLatin1Char(']')) {
            QString name;
            while (at < text.size() && !QStringLiteral(",[]").contains(text.at(at)))
                name += text.at(at++);
            if (at < text.size() && text.at(at) == QLatin1Char('[')) {
                ++at;
                QVector<LookNode *> children = parseList(text, at);
                ++at; // ']'
                nodes.append(new LookNode(name, true, children, nullptr));
            } else if (!name.isEmpty()) {
                LookSP look(new Prax::Look);
                look->name = name;
                look->identifier = m_next++;
                m_project->m_looks.append(look);
                nodes.append(new LookNode(look, nullptr));
            }
            if (at < text.size() && text.at(at) == QLatin1Char(','))
                ++at;
        }
        return nodes;
    }

    QModelIndex at(std::initializer_list<int> path) const
    {
        QModelIndex index;
        for (int row : path)
            index = m_model->index(row, 0, index);
        return index;
    }

    QString tree() const { return describe(m_root.get()); }

    // The looks in display order, for identity checks.
    QVector<LookSP> shown() const { return m_root->collectItems(); }

    QStringList vectorNames() const
    {
        QStringList result;
        for (const LookSP &look : m_project->m_looks)
            result << look->name;
        return result;
    }

    QUndoStack *stack() const { return m_controller->undoStack; }

    QSharedPointer<Prax::Project> m_project;
    std::unique_ptr<Prax::ProjectController> m_controller;
    std::unique_ptr<LookNode> m_root;
    std::unique_ptr<Prax::LooksObjectModel> m_model;
    int m_next = 1;
};

// Moves within one parent, downwards and upwards, with undo restoring the
// order (and the very objects) exactly, and redo giving the same result.
TEST_F(TreeCommandsTest, MoveWithinOneParentAndBack)
{
    struct Case
    {
        QVector<int> rows;
        int row;
        const char *expected;
        int firstRow;
    };
    const Case cases[] = {
        {{0, 1}, 4, "C,D,A,B,E", 2},
        {{3, 4}, 1, "A,D,E,B,C", 1},
        // A negative row, as a drop onto the parent gives, and a row past
        // the end both append.
        {{3}, -5, "A,B,C,E,D", 4},
        {{0, 1}, -1, "C,D,E,A,B", 3},
        {{1, 2}, 99, "A,D,E,B,C", 3},
        {{0, 4}, 2, "B,A,E,C,D", 1},
    };
    for (const Case &c : cases) {
        build(QStringLiteral("A,B,C,D,E"));
        const QVector<LookSP> before = shown();
        QModelIndexList selection;
        for (int row : c.rows)
            selection << at({row});
        auto *move = new MoveLooks(m_model.get(), selection, QModelIndex(), -1, c.row);
        ASSERT_TRUE(move->isValid());
        stack()->push(move);
        const QString context = QStringLiteral("row %1").arg(c.row);
        EXPECT_EQ(tree(), QLatin1String(c.expected)) << context.toStdString();
        EXPECT_EQ(move->firstRow, c.firstRow) << context.toStdString();
        EXPECT_EQ(m_model->rowCount(), 5);
        stack()->undo();
        EXPECT_EQ(tree(), QStringLiteral("A,B,C,D,E")) << context.toStdString();
        EXPECT_EQ(shown(), before);
        stack()->redo();
        EXPECT_EQ(tree(), QLatin1String(c.expected)) << context.toStdString();
        stack()->undo();
        EXPECT_EQ(shown(), before);
        EXPECT_EQ(vectorNames(), QStringList({"A", "B", "C", "D", "E"}));
    }
}

TEST_F(TreeCommandsTest, MoveAcrossLevels)
{
    // Target row -1 names the root: rows go to the top level at the row.
    build(QStringLiteral("A,G[X,Y],B"));
    EXPECT_TRUE(Prax::pushUndoMoveTreeItems<LookSP>(m_controller.get(), m_model.get(), {at({1, 0})}, QModelIndex(),
                                                    -1, 1, QStringLiteral("Reorder Looks")));
    EXPECT_EQ(tree(), QStringLiteral("A,X,G[Y],B"));
    EXPECT_EQ(stack()->undoText(), QStringLiteral("Reorder Looks"));
    stack()->undo();
    EXPECT_EQ(tree(), QStringLiteral("A,G[X,Y],B"));

    // Into a group, from two parents; the target's path shifts because A
    // stood before it. Undo puts each back at its recorded place.
    build(QStringLiteral("A,G[X,Y],B,H[Z]"));
    stack()->push(new MoveLooks(m_model.get(), {at({0}), at({1, 1}), at({3, 0})}, QModelIndex(), 1, 1));
    EXPECT_EQ(tree(), QStringLiteral("G[X,A,Y,Z],B,H[]"));
    stack()->undo();
    EXPECT_EQ(tree(), QStringLiteral("A,G[X,Y],B,H[Z]"));
    stack()->redo();
    EXPECT_EQ(tree(), QStringLiteral("G[X,A,Y,Z],B,H[]"));
    stack()->undo();
    EXPECT_EQ(tree(), QStringLiteral("A,G[X,Y],B,H[Z]"));

    // Dropped onto a group (row -1): appended at its end, also from inside
    // it; undo puts every row back where it stood.
    build(QStringLiteral("A,G[X,Y,W],B"));
    stack()->push(new MoveLooks(m_model.get(), {at({0}), at({1, 0}), at({2})}, QModelIndex(), 1, -1));
    EXPECT_EQ(tree(), QStringLiteral("G[Y,W,A,X,B]"));
    stack()->undo();
    EXPECT_EQ(tree(), QStringLiteral("A,G[X,Y,W],B"));
    stack()->redo();
    EXPECT_EQ(tree(), QStringLiteral("G[Y,W,A,X,B]"));
    stack()->undo();
    EXPECT_EQ(tree(), QStringLiteral("A,G[X,Y,W],B"));

    // A group moved next to a sibling of the same name is renamed; undo
    // brings the old name back.
    build(QStringLiteral("G[X],H[G[Y]]"));
    stack()->push(new MoveLooks(m_model.get(), {at({0})}, QModelIndex(), 1, 0));
    EXPECT_EQ(tree(), QStringLiteral("H[G 1[X],G[Y]]"));
    stack()->undo();
    EXPECT_EQ(tree(), QStringLiteral("G[X],H[G[Y]]"));
}

TEST_F(TreeCommandsTest, MoveBeforeItsOwnParentTellsViewsTheRowsThatWent)
{
    // A nested group moved to the top level in front of its parent: the
    // insert shifts the parent's row before the old rows go. A view's
    // indexes of the rows below the moved group must go with them, else
    // they point at freed nodes (and an undo then crashes the view).
    build(QStringLiteral("A,G[H[X,Y],B]"));
    const QPersistentModelIndex below(at({1, 0, 0}));
    const QPersistentModelIndex group(at({1, 0}));
    QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsAboutToBeRemoved);
    EXPECT_TRUE(Prax::pushUndoMoveTreeItems<LookSP>(m_controller.get(), m_model.get(), {at({1, 0})}, QModelIndex(),
                                                    -1, 0, QStringLiteral("Reorder Looks")));
    EXPECT_EQ(tree(), QStringLiteral("H[X,Y],A,G[B]"));
    ASSERT_EQ(removed.size(), 1);
    const QModelIndex parent = removed.first().at(0).value<QModelIndex>();
    EXPECT_EQ(parent.row(), 2);
    EXPECT_EQ(m_model->nodeOf(parent), m_model->nodeAt({2}));
    EXPECT_FALSE(below.isValid());
    EXPECT_FALSE(group.isValid());

    stack()->undo();
    EXPECT_EQ(tree(), QStringLiteral("A,G[H[X,Y],B]"));
    stack()->redo();
    EXPECT_EQ(tree(), QStringLiteral("H[X,Y],A,G[B]"));
    stack()->undo();
    EXPECT_EQ(tree(), QStringLiteral("A,G[H[X,Y],B]"));
}

// The same drop can reach a view twice: the viewer hands a drop on a panel
// to the widget under the pointer and to its scene as well. The first
// delivery moves the rows (copies in, the dragged nodes destroyed); the
// drag must then offer no indexes to act on, or the second delivery reads
// nodes that are gone. Undo and redo still move the rows once.
TEST_F(TreeCommandsTest, ADragsRowsAreGoneOnceItsDropHasMovedThem)
{
    struct Case
    {
        const char *start;
        QVector<QVector<int>> dragged;
        QVector<int> targetParent;
        int targetRow;
        int row;
        const char *expected;
    };
    const Case cases[] = {
        // Within its group, to the end.
        {"G[A,B,C]", {{0, 0}}, {}, 0, 3, "G[B,C,A]"},
        // Dropped onto a group from the top level.
        {"A,G[X]", {{0}}, {}, 1, -1, "G[X,A]"},
        // Two looks from two parents into a nested group.
        {"A,G[X,H[Y]]", {{0}, {1, 0}}, {1}, 1, 0, "G[H[A,X,Y]]"},
        // A group with its looks into another group.
        {"G[X],H[Y]", {{0}}, {}, 1, 0, "H[G[X],Y]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        build(QLatin1String(c.start));
        QModelIndexList dragged;
        for (const QVector<int> &path : c.dragged) {
            QModelIndex index;
            for (int row : path)
                index = m_model->index(row, 0, index);
            dragged << index;
        }
        const std::unique_ptr<QMimeData> drag(m_model->mimeData(dragged));
        const Prax::IndexList *list = Prax::indexListOf(drag.get(), m_model.get());
        ASSERT_NE(list, nullptr);
        QModelIndex targetParent;
        for (int row : c.targetParent)
            targetParent = m_model->index(row, 0, targetParent);
        EXPECT_TRUE(Prax::pushUndoMoveTreeItems<LookSP>(m_controller.get(), m_model.get(), list->indexes(),
                                                        targetParent, c.targetRow, c.row,
                                                        QStringLiteral("Reorder Looks")));
        EXPECT_EQ(tree(), QLatin1String(c.expected));

        // What a second delivery of the drop finds.
        EXPECT_EQ(Prax::indexListOf(drag.get(), m_model.get()), nullptr);
        for (const QModelIndex &index : list->indexes())
            EXPECT_FALSE(index.isValid());
        EXPECT_EQ(list->indexes().size(), dragged.size());
        EXPECT_EQ(stack()->count(), 1);

        stack()->undo();
        EXPECT_EQ(tree(), QLatin1String(c.start));
        stack()->redo();
        EXPECT_EQ(tree(), QLatin1String(c.expected));
    }
}

TEST_F(TreeCommandsTest, MoveTakingItsTargetAlongIsRefused)
{
    build(QStringLiteral("G[H[X],Y],A"));
    QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
    // Groups dropped onto their own child or onto themselves.
    EXPECT_FALSE(Prax::pushUndoMoveTreeItems<LookSP>(m_controller.get(), m_model.get(), {at({0})}, at({0}), 0, 0,
                                                     QStringLiteral("Reorder Looks")));
    EXPECT_FALSE(Prax::pushUndoMoveTreeItems<LookSP>(m_controller.get(), m_model.get(), {at({0})}, QModelIndex(), 0,
                                                     0, QStringLiteral("Reorder Looks")));
    EXPECT_FALSE(Prax::pushUndoMoveTreeItems<LookSP>(m_controller.get(), m_model.get(), {at({0, 0})},
                                                     at({0, 0}), 0, 0, QStringLiteral("Reorder Looks")));
    EXPECT_EQ(stack()->count(), 0);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(tree(), QStringLiteral("G[H[X],Y],A"));

    // The command itself does nothing when pushed anyway.
    auto *move = new MoveLooks(m_model.get(), {at({0}), at({1})}, at({0}), 0, 0);
    EXPECT_FALSE(move->isValid());
    stack()->push(move);
    stack()->undo();
    stack()->redo();
    EXPECT_EQ(tree(), QStringLiteral("G[H[X],Y],A"));
}

// A move that puts its rows back where they stand (a drop onto its own
// place) is no step: nothing is pushed and the model tells the views of no
// row. One row further, the rows move.
TEST_F(TreeCommandsTest, AMoveToItsOwnPlaceIsNoStep)
{
    const struct
    {
        const char *name;
        QVector<QVector<int>> rows;
        QVector<int> target;
        int row;
        // Null: nothing moves.
        const char *expected;
    } cases[] = {
        {"a row before itself", {{0}}, {}, 0, nullptr},
        {"a row before the row below it", {{0}}, {}, 1, nullptr},
        {"a row before the row two below it", {{0}}, {}, 2, "B,A,C,G[X,Y,Z]"},
        {"a row before the row above it", {{1}}, {}, 0, "B,A,C,G[X,Y,Z]"},
        {"two rows before the first", {{0}, {1}}, {}, 0, nullptr},
        {"two rows before the second", {{0}, {1}}, {}, 1, nullptr},
        {"two rows before the row below them", {{0}, {1}}, {}, 2, nullptr},
        {"two rows apart, closed up", {{0}, {2}}, {}, 1, "A,C,B,G[X,Y,Z]"},
        {"the last row appended", {{3}}, {}, -1, nullptr},
        {"the last row past the end", {{3}}, {}, 99, nullptr},
        {"a group's row before its next one", {{3, 1}}, {3}, 2, nullptr},
        {"a group's row after its next one", {{3, 1}}, {3}, 3, "A,B,C,G[X,Z,Y]"},
        {"a group's row to the top level", {{3, 0}}, {}, 3, "A,B,C,X,G[Y,Z]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        build(QStringLiteral("A,B,C,G[X,Y,Z]"));
        QModelIndexList selection;
        for (const QVector<int> &path : c.rows)
            selection << Prax::TreeCommandSupport::indexAt(m_model.get(), path);
        const QModelIndex target = Prax::TreeCommandSupport::indexAt(m_model.get(), c.target);
        QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
        const bool pushed = Prax::pushUndoMoveTreeItems<LookSP>(
            m_controller.get(), m_model.get(), selection, target.isValid() ? target.parent() : QModelIndex(),
            target.isValid() ? target.row() : -1, c.row, QStringLiteral("Reorder Looks"));
        if (!c.expected) {
            EXPECT_FALSE(pushed);
            EXPECT_EQ(stack()->count(), 0);
            EXPECT_EQ(removed.count(), 0);
            EXPECT_EQ(inserted.count(), 0);
            EXPECT_EQ(tree(), QStringLiteral("A,B,C,G[X,Y,Z]"));
            continue;
        }
        EXPECT_TRUE(pushed);
        EXPECT_EQ(stack()->count(), 1);
        EXPECT_EQ(tree(), QLatin1String(c.expected));
        stack()->undo();
        EXPECT_EQ(tree(), QStringLiteral("A,B,C,G[X,Y,Z]"));
    }
}

TEST_F(TreeCommandsTest, AddGroupNamesAndTakesInSelection)
{
    build(QStringLiteral("A,B"));
    const QString text = QStringLiteral("Add Look Group");
    const QString name = QStringLiteral("New Group");
    for (int i = 0; i < 3; ++i)
        Prax::pushUndoAddTreeGroup<LookSP>(m_controller.get(), m_model.get(), {}, text, name, Prax::ZarnObjectSP());
    EXPECT_EQ(tree(), QStringLiteral("A,B,New Group[],New Group 1[],New Group 2[]"));
    stack()->undo();
    stack()->undo();
    EXPECT_EQ(tree(), QStringLiteral("A,B,New Group[]"));
    stack()->redo();
    EXPECT_EQ(tree(), QStringLiteral("A,B,New Group[],New Group 1[]"));

    // Rows selected inside a group: the new group goes there, at the first
    // selected row, and takes them in; one undo step restores the tree.
    build(QStringLiteral("A,G[X,Y,Z]"));
    const QVector<LookSP> before = shown();
    Prax::pushUndoAddTreeGroup<LookSP>(m_controller.get(), m_model.get(), {at({1, 2}), at({1, 1})}, text, name,
                                       Prax::ZarnObjectSP());
    EXPECT_EQ(tree(), QStringLiteral("A,G[X,New Group[Y,Z]]"));
    EXPECT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->undoText(), text);
    stack()->undo();
    EXPECT_EQ(tree(), QStringLiteral("A,G[X,Y,Z]"));
    EXPECT_EQ(shown(), before);
    stack()->redo();
    EXPECT_EQ(tree(), QStringLiteral("A,G[X,New Group[Y,Z]]"));

    // Add a group, move it into another, undo both, redo both.
    build(QStringLiteral("A,H[B]"));
    Prax::pushUndoAddTreeGroup<LookSP>(m_controller.get(), m_model.get(), {}, text, name, Prax::ZarnObjectSP());
    Prax::pushUndoMoveTreeItems<LookSP>(m_controller.get(), m_model.get(), {at({2})}, QModelIndex(), 1, 1,
                                        QStringLiteral("Reorder Looks"));
    EXPECT_EQ(tree(), QStringLiteral("A,H[B,New Group[]]"));
    stack()->undo();
    stack()->undo();
    EXPECT_EQ(tree(), QStringLiteral("A,H[B]"));
    stack()->redo();
    stack()->redo();
    EXPECT_EQ(tree(), QStringLiteral("A,H[B,New Group[]]"));
}

TEST_F(TreeCommandsTest, AddGroupUndoBeyondChildrenAnnouncesNothing)
{
    build(QStringLiteral("A"));
    auto *add = new AddLookGroup(m_model.get(), QModelIndex(), 5, QStringLiteral("G"), Prax::ZarnObjectSP());
    stack()->push(add); // a row the parent lacks: refused, the node stays held
    EXPECT_EQ(tree(), QStringLiteral("A"));
    QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
    stack()->undo();
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(tree(), QStringLiteral("A"));
}

TEST_F(TreeCommandsTest, RemoveAndUndoBringBackTheSameObjects)
{
    build(QStringLiteral("A,B,C,D,E"));
    const QVector<LookSP> before = shown();
    QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    stack()->push(new RemoveLooks(nullptr, m_model.get(), {at({3}), at({1})}));
    EXPECT_EQ(tree(), QStringLiteral("A,C,E"));
    EXPECT_EQ(vectorNames(), QStringList({"A", "C", "E"}));
    EXPECT_EQ(removed.count(), 2);
    stack()->undo();
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(vectorNames(), QStringList({"A", "B", "C", "D", "E"}));
    // Undo, redo, undo: the same objects come back again.
    stack()->redo();
    EXPECT_EQ(tree(), QStringLiteral("A,C,E"));
    stack()->undo();
    EXPECT_EQ(shown(), before);

    // A group with a look inside is recorded once; a look inside a group and
    // a top-level look after it come back at their rows, in either order.
    build(QStringLiteral("A,G[X,Y],B"));
    auto *remove = new RemoveLooks(nullptr, m_model.get(), {at({1, 1}), at({1})});
    EXPECT_EQ(remove->paths.size(), 1);
    stack()->push(remove);
    EXPECT_EQ(tree(), QStringLiteral("A,B"));
    stack()->undo();
    EXPECT_EQ(tree(), QStringLiteral("A,G[X,Y],B"));
    stack()->push(new RemoveLooks(nullptr, m_model.get(), {at({2}), at({1, 0})}));
    EXPECT_EQ(tree(), QStringLiteral("A,G[Y]"));
    stack()->undo();
    EXPECT_EQ(tree(), QStringLiteral("A,G[X,Y],B"));
}

TEST_F(TreeCommandsTest, RemoveAfterMoveSurvivesUndoAndRedo)
{
    // The move replaces its nodes by copies at every redo and undo; the
    // removal finds them again by row.
    build(QStringLiteral("A,G[X],B"));
    stack()->push(new MoveLooks(m_model.get(), {at({0})}, QModelIndex(), 1, 1));
    EXPECT_EQ(tree(), QStringLiteral("G[X,A],B"));
    stack()->push(new RemoveLooks(nullptr, m_model.get(), {at({0})}));
    EXPECT_EQ(tree(), QStringLiteral("B"));
    EXPECT_EQ(vectorNames(), QStringList({"B"}));
    stack()->undo();
    stack()->undo();
    EXPECT_EQ(tree(), QStringLiteral("A,G[X],B"));
    stack()->redo();
    stack()->redo();
    EXPECT_EQ(tree(), QStringLiteral("B"));
    stack()->undo();
    EXPECT_EQ(tree(), QStringLiteral("G[X,A],B"));

    // Destroyed while done: the nodes it holds go with it.
    stack()->redo();
    stack()->clear();
    EXPECT_EQ(tree(), QStringLiteral("B"));
}

TEST_F(TreeCommandsTest, RemovingSeveralNodesRendersOnce)
{
    build(QStringLiteral("A,B,C,D,E"));
    QSignalSpy rendered(m_controller.get(), &Prax::ProjectController::projectChanged);
    stack()->push(new RemoveLooks(m_controller.get(), m_model.get(), {at({0}), at({2}), at({4})}));
    EXPECT_EQ(tree(), QStringLiteral("B,D"));
    EXPECT_EQ(rendered.count(), 1);
    stack()->undo();
    EXPECT_EQ(tree(), QStringLiteral("A,B,C,D,E"));
    EXPECT_EQ(rendered.count(), 2);
}

// A group without an object keeps its name in its node, which a move
// replaces by a copy: the rename finds the node again by its row.
TEST_F(TreeCommandsTest, RenamedGroupMovedThenBothUndoneAndRedone)
{
    build(QStringLiteral("A,G[X],B"));
    m_model.reset(new Prax::LooksObjectModel(m_root.get(), &m_project->m_looks, m_controller.get()));
    ASSERT_TRUE(m_model->setData(at({1}), QStringLiteral("H")));
    EXPECT_EQ(tree(), QStringLiteral("A,H[X],B"));
    stack()->push(new MoveLooks(m_model.get(), {at({1})}, QModelIndex(), -1, 0));
    EXPECT_EQ(tree(), QStringLiteral("H[X],A,B"));
    ASSERT_EQ(stack()->count(), 2);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        stack()->undo();
        EXPECT_EQ(tree(), QStringLiteral("A,H[X],B"));
        stack()->undo();
        EXPECT_EQ(tree(), QStringLiteral("A,G[X],B"));
        EXPECT_EQ(vectorNames(), QStringList({"A", "X", "B"}));
        stack()->redo();
        stack()->redo();
        EXPECT_EQ(tree(), QStringLiteral("H[X],A,B"));
    }
    stack()->undo();
    stack()->undo();
    EXPECT_EQ(tree(), QStringLiteral("A,G[X],B"));
}

TEST_F(TreeCommandsTest, AddItemGoesLastUnderItsParent)
{
    build(QStringLiteral("A,G[X,Y]"));
    LookSP look(new Prax::Look);
    look->name = QStringLiteral("N");
    look->identifier = 9;
    Prax::pushUndoAddTreeItem<LookSP>(m_controller.get(), m_model.get(), at({1}), look, QStringLiteral("Add Look"));
    EXPECT_EQ(tree(), QStringLiteral("A,G[X,Y,N]"));
    EXPECT_EQ(m_project->m_looks.last(), look);
    stack()->undo();
    EXPECT_EQ(tree(), QStringLiteral("A,G[X,Y]"));
    EXPECT_FALSE(m_project->m_looks.contains(look));
    stack()->redo();
    EXPECT_EQ(m_model->data(at({1, 2}), Prax::TreeObjectModelBase::ObjectRole).value<LookSP>(), look);
}

TEST_F(TreeCommandsTest, DuplicateCopiesLooksBelowThemselves)
{
    using Duplicate = Prax::UndoDuplicateTreeItems<LookSP, Prax::ZarnObjectSP>;
    build(QStringLiteral("Blue,G[X],Red"));
    stack()->push(new Duplicate(m_controller.get(), m_model.get(), {at({0}), at({1})}));
    EXPECT_EQ(tree(), QStringLiteral("Blue,Blue copy 1,G[X],Red"));
    stack()->push(new Duplicate(m_controller.get(), m_model.get(), {at({1}), at({3})}));
    EXPECT_EQ(tree(), QStringLiteral("Blue,Blue copy 1,Blue copy 2,G[X],Red,Red copy 1"));
    const LookSP copy = shown().at(2);
    EXPECT_NE(copy->identifier, shown().at(1)->identifier);
    EXPECT_TRUE(m_project->m_looks.contains(copy));
    stack()->undo();
    EXPECT_EQ(tree(), QStringLiteral("Blue,Blue copy 1,G[X],Red"));
    EXPECT_FALSE(m_project->m_looks.contains(copy));
    stack()->redo();
    EXPECT_EQ(tree(), QStringLiteral("Blue,Blue copy 1,Blue copy 2,G[X],Red,Red copy 1"));
    // The same copy comes back: later steps on the stack hold it.
    EXPECT_EQ(shown().at(2), copy);
}

// In the parts tree a group's name lives in its shared group object: undo of
// a move that renamed it brings the old name back.
TEST(TreeCommandsPartsTest, MovedGroupGetsItsNameBack)
{
    QVector<PartSP> parts;
    QVector<PartGroupSP> groups;
    auto group = [&](const char *name, QVector<PartNode *> children) {
        PartGroupSP object(new Prax::PartGroup);
        object->identifier = int(groups.size()) + 1;
        groups.append(object);
        return new PartNode(QString::fromLatin1(name), true, object, children, nullptr);
    };
    PartNode *inner = group("G", {});
    std::unique_ptr<PartNode> root(
        new PartNode(QStringLiteral("root"), true, {group("G", {}), group("H", {inner})}, nullptr));
    const PartGroupSP moved = root->children.at(0)->groupObject;
    Prax::PartModel model(root.get(), &parts, &groups, nullptr);
    QUndoStack stack;
    stack.push(new Prax::UndoMoveTreeItems<PartSP, PartGroupSP>(&model, {model.index(0, 0)}, QModelIndex(), 1, 0));
    EXPECT_EQ(describe(root.get()), QStringLiteral("H[G 1[],G[]]"));
    EXPECT_EQ(moved->name, QStringLiteral("G 1"));
    stack.undo();
    EXPECT_EQ(describe(root.get()), QStringLiteral("G[],H[G[]]"));
    EXPECT_EQ(moved->name, QStringLiteral("G"));
    stack.redo();
    EXPECT_EQ(moved->name, QStringLiteral("G 1"));
}

} // namespace
