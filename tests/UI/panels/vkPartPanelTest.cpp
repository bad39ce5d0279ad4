/*
 * Tests the panel that shows a project's parts and part groups on a tree page and a grid page:
 * filtering, selection, drops, row buttons, modes and undo. A fixture opens a project in a
 * temporary folder, puts a controller and a source model over it, and tests build the panel on
 * top; teardown runs the other way round. Source indexes go into the list's select() and come out
 * of its move requests, while proxy indexes serve for geometry and for what a page shows. The edit
 * mode decides which rows the proxy lets through, so the mode is set before rows are looked up.
 */
#include "UI/vkFilterSteps.h"
#include "UI/vkRowButtonDelegate.h"
#include "UI/vkUITestSupport.h"

#include "common/vkTestSupport.h"

#include "UI/common/vkActionManager.h"
#include "UI/widgets/vkFilteredGridView.h"
#include "UI/widgets/vkFilteredTree.h"
#include "UI/widgets/vkFilteredTreeView.h"
#include "UI/widgets/vkGenericPanelButton.h"
#include "UI/widgets/vkGenericPanelDelegate.h"
#include "UI/panels/vkPartList.h"
#include "UI/models/vkPartModel.h"
#include "UI/panels/vkPartPanel.h"
#include "UI/panels/vkPartProxyModel.h"
#include "UI/panels/vkPartsGridViewDelegate.h"
#include "UI/controller/vkProjectController.h"
#include "UI/viewer/vkProjectViewer.h"
#include "UI/window/vkProjectWindow.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/common/vkToolButton.h"
#include "UI/widgets/vkTreeFilterProxyModel.h"
#include "UI/viewer/vkViewerPanel.h"

#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/project/vkProject.h"

#include "OpenGL/vkScopedGLContext.h"

#include <vkSearchField.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QGLWidget>
#include <QGraphicsProxyWidget>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

#include <memory>

namespace {

using Prax::FilteredTree;
using Prax::PartList;
using Prax::PartSP;
using Prax::PartStateSP;

// The generated project's parts in their tree, a controller with its part
// model over it, and the panel.
class PartPanelTest : public ::testing::Test
{
protected:
    // Builds the stack from the bottom up: icon path, shared GL widget, project, controller,
    // model. The ASSERTs stop at the first layer that fails, since each later one dereferences or
    // is given the one before.
    void SetUp() override
    {
        // The search path is global to the process, so the old value is kept and put back in
        // TearDown; otherwise tests that run later would look for their icons here.
        m_savedIconPaths = QDir::searchPaths(QStringLiteral("icons"));
        QDir::setSearchPaths(QStringLiteral("icons"), {QStringLiteral(":/Resources/Icons")});
        sharedGLWidget();
        ASSERT_TRUE(m_folder.isValid());
        QString error;
        m_project = VkUITest::openProject(m_folder.path(), &error);
        ASSERT_TRUE(m_project) << error.toStdString();
        m_controller = VkUITest::makeController(m_project);
        // The model gets the addresses of lists that live inside the project, not copies, so the
        // project has to outlive it. The controller's partsModel is the one model that model()
        // hands to the tests.
        m_controller->partsModel = new Prax::PartModel(m_project->m_partTree.data(), &m_project->m_parts,
                                                       &m_project->m_partGroups, m_controller.get());
    }

    // Takes the stack down in the reverse order: the panel was given a raw pointer to the
    // controller, and the model behind the controller points into the project.
    void TearDown() override
    {
        m_panel.reset();
        m_controller.reset();
        {
            // The project is released inside its own scope with the shared widget's GL context
            // current, and the scope ends before the icon path is restored. The reset drops the
            // fixture's reference; the project is destroyed here only if nobody else still holds
            // one.
            Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
            m_project.reset();
        }
        QDir::setSearchPaths(QStringLiteral("icons"), m_savedIconPaths);
    }

    // Replaces the fixture's panel. The new one is constructed before reset() deletes the old, so
    // on a second call both exist for a moment. It has no parent widget, which leaves m_panel as
    // its owner; the returned pointer is valid until the next call or TearDown.
    Prax::PartPanel *makePanel()
    {
        m_panel.reset(new Prax::PartPanel(m_controller.get(), nullptr));
        return m_panel.get();
    }

    // The rows of a model as "Group(child, child)" text, depth first.
    static QString dump(const QAbstractItemModel *model, const QModelIndex &parent = QModelIndex())
    {
        // Parentheses appear only around existing children, so a group whose children are filtered
        // out reads like a plain part: "Bottle(Pump)" is a Pump with no visible rows. A model
        // without rows gives an empty string. Only column 0 is read.
        QStringList rows;
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            QString text = index.data().toString();
            if (model->rowCount(index) > 0)
                text += QLatin1Char('(') + dump(model, index) + QLatin1Char(')');
            rows.append(text);
        }
        return rows.join(QStringLiteral(", "));
    }

    // The first row showing name, depth first.
    static QModelIndex find(const QAbstractItemModel *model, const QString &name,
                            const QModelIndex &parent = QModelIndex())
    {
        // A row is tested before its children, and its children before its next sibling, so of two
        // equal names the one higher up in the tree wins. The match is exact and case-sensitive.
        // The result belongs to the model passed in: pass model() for a source index, the proxy
        // for a view index. An invalid index means that no row shows the name, which for a proxy
        // can just mean it is filtered out.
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

    // Looks through the parts first and then the groups, so a part wins over a group of the same
    // name; a group comes back as its base type. An unknown name gives a null pointer, which many
    // callers dereference at once, so they must use names the project has.
    PartSP part(const QString &name) const
    {
        for (const PartSP &p : qAsConst(m_project->m_parts)) {
            if (p->name == name)
                return p;
        }
        for (const Prax::PartGroupSP &g : qAsConst(m_project->m_partGroups)) {
            if (g->name == name)
                return g;
        }
        return PartSP();
    }

    // Asks the working look anew on each call, so a test sees the state as it is at that moment
    // and not as it was when the test began.
    PartStateSP state(const QString &name) const { return m_project->workingLook()->stateForPart(part(name)); }

    // Keeps the order it is given, so comparisons made with it also check the order of the states.
    // A null state, or one without a part, shows as a marker in the list instead of crashing the
    // test.
    QStringList names(const QVector<PartStateSP> &states) const
    {
        QStringList result;
        for (const PartStateSP &s : states)
            result.append(s && s->part ? s->part->name : QStringLiteral("<null>"));
        return result;
    }

    // Sorted by name, so the expected lists are alphabetical and say nothing about the order in
    // which rows were picked. It reads the selection of the page that is current; the other page
    // can have a different one.
    QStringList selectedNames(const FilteredTree *tree) const
    {
        QStringList result;
        for (const QModelIndex &index : tree->selectedIndexes())
            result.append(index.data().toString());
        result.sort();
        return result;
    }

    // Goes through m_controller, so it can't be used once a test has given the controller away.
    Prax::PartModel *model() const { return m_controller->partsModel; }

    QStringList m_savedIconPaths;
    // Declared ahead of the project so that it is destroyed after it: QTemporaryDir deletes its
    // folder on destruction, and the project was opened there.
    QTemporaryDir m_folder;
    QSharedPointer<Prax::Project> m_project;
    std::unique_ptr<Prax::ProjectController> m_controller;
    std::unique_ptr<Prax::PartPanel> m_panel;
};

TEST_F(PartPanelTest, FilterKeepsTheAncestorsOfANestedMatchOnly)
{
    // A bare filter proxy over the source model, without the panel, so no mode, lock or collapse
    // rule takes part and all eleven rows are there to start with.
    Prax::TreeFilterProxyModel proxy(nullptr);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy.setSourceModel(model());
    // Pins the generated tree that later tests count in. Bottle's rows are Body 0, Label 1, Base
    // 2, Liquid 3 and Pump 4; Pump's are Cap 0, Neck 1 and Spout 2.
    ASSERT_EQ(dump(model()).toStdString(), "Bottle(Body, Label, Base, Liquid, Pump(Cap, Neck, Spout)), Beads(Bead 1)");
    struct Case
    {
        const char *text;
        const char *rows;
    };
    // A match keeps its ancestors but not its children: "PUMP" matches whatever the case and
    // leaves Pump without Cap, Neck and Spout. "b" drops Liquid and the whole Pump, as none of
    // those names has the letter. "d." has to match nothing: taken as a regular expression it
    // would find the "dy" of Body.
    const Case cases[] = {
        {"", "Bottle(Body, Label, Base, Liquid, Pump(Cap, Neck, Spout)), Beads(Bead 1)"},
        {"cap", "Bottle(Pump(Cap))"},
        {"PUMP", "Bottle(Pump)"},
        {"b", "Bottle(Body, Label, Base), Beads(Bead 1)"},
        {"d.", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        proxy.setFilterFixedString(QString::fromLatin1(c.text));
        EXPECT_EQ(dump(&proxy).toStdString(), c.rows);
    }
}

TEST_F(PartPanelTest, ProxyHidesByKindAndModeAndAnswersWorkingLookStates)
{
    // The panel is built in the mode the controller starts in, which is not the editing mode; the
    // first dump depends on that.
    Prax::PartPanel *panel = makePanel();
    const Prax::PartProxyModel *proxy = panel->proxyModel();
    // Not editing: the locked neck goes, the collapsed beads hide their bead.
    EXPECT_EQ(dump(proxy).toStdString(), "Bottle(Body, Label, Base, Liquid, Pump(Cap, Spout)), Beads");
    const QModelIndex beads = find(proxy, QStringLiteral("Beads"));
    // The proxy answers ObjectRole with the working look's state for the row's part, where the
    // test compares the shared pointers themselves and so asks for the very same object.
    EXPECT_EQ(beads.data(Prax::TreeObjectModelBase::ObjectRole).value<PartStateSP>(), state(QStringLiteral("Beads")));
    const QModelIndex cap = find(proxy, QStringLiteral("Cap"));
    EXPECT_EQ(cap.data(Prax::TreeObjectModelBase::ObjectRole).value<PartStateSP>(), state(QStringLiteral("Cap")));
    // Writing the object role through the proxy must be refused, even with a valid state of
    // another part. The cast is needed only because the panel hands out the proxy as const.
    EXPECT_FALSE(const_cast<Prax::PartProxyModel *>(proxy)->setData(
        cap, QVariant::fromValue(state(QStringLiteral("Body"))), Prax::TreeObjectModelBase::ObjectRole));

    // A group left with nothing to show goes too, outside the editing mode.
    part(QStringLiteral("Cap"))->locked = true;
    part(QStringLiteral("Spout"))->hidden = true;
    // The two flags were written straight to the parts, so the mode change is what comes between
    // them and the next dump. Cap and Neck are locked and Spout is hidden, which leaves Pump with
    // nothing to show.
    m_controller->changeEditMode(Prax::kPresentationMode);
    EXPECT_EQ(dump(proxy).toStdString(), "Bottle(Body, Label, Base, Liquid), Beads");
    // Editing brings locked rows back, Cap and Neck, but not the hidden Spout. Beads stays closed,
    // since collapsing hides children in both modes.
    m_controller->changeEditMode(Prax::kEditingMode);
    EXPECT_EQ(dump(proxy).toStdString(), "Bottle(Body, Label, Base, Liquid, Pump(Cap, Neck)), Beads");

    // Collapsing re-filters at once; the collapsed group stands for its parts.
    m_controller->applyObjectProperty(part(QStringLiteral("Bottle")), QStringLiteral("collapsed"), true);
    EXPECT_EQ(dump(proxy).toStdString(), "Bottle, Beads");
    m_controller->applyObjectProperty(part(QStringLiteral("Bottle")), QStringLiteral("collapsed"), false);
    m_controller->applyObjectProperty(part(QStringLiteral("Beads")), QStringLiteral("collapsed"), false);
    EXPECT_EQ(dump(proxy).toStdString(), "Bottle(Body, Label, Base, Liquid, Pump(Cap, Neck)), Beads(Bead 1)");
}

TEST_F(PartPanelTest, SelectedStatesFollowTheKindAndDropRowsBelowSelectedOnes)
{
    Prax::PartPanel *panel = makePanel();
    PartList *list = panel->partList();
    list->setToTreeView();
    struct Case
    {
        const char *what;
        QStringList rows;
        PartList::SelectionKind kind;
        QStringList states;
    };
    // The expected states put rows nearer the top level first, whatever the order of picking:
    // Beads, a top-level row, comes before Body although Body is selected first. An expanded group
    // such as Bottle yields nothing for PartStates, while the collapsed Beads counts there as a
    // part and under GroupStates as a group.
    const Case cases[] = {
        {"parts", {"Body", "Cap"}, PartList::PartStates, {"Body", "Cap"}},
        {"a collapsed group is a part", {"Body", "Beads"}, PartList::PartStates, {"Beads", "Body"}},
        {"an expanded group is not", {"Bottle"}, PartList::PartStates, {}},
        {"a part below a selected group goes with it", {"Pump", "Cap"}, PartList::AllStates, {"Pump"}},
        {"groups only", {"Pump", "Body", "Beads"}, PartList::GroupStates, {"Beads", "Pump"}},
        {"everything", {"Bottle", "Beads"}, PartList::AllStates, {"Bottle", "Beads"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The rows of a case are added one by one with Select, which keeps what is already
        // selected, so the leftovers of the case before have to go first.
        list->treeView()->selectionModel()->clearSelection();
        for (const QString &name : c.rows)
            list->select(find(model(), name), QItemSelectionModel::Select);
        EXPECT_EQ(names(list->selectedStates(c.kind)), c.states);
    }
    list->treeView()->selectionModel()->clearSelection();
    list->select(find(model(), QStringLiteral("Beads")), QItemSelectionModel::Select);
    // The panel's own answer agrees with the PartStates kind here: a collapsed group is reported
    // as one part.
    EXPECT_EQ(names(panel->selectedPartStates()), QStringList{QStringLiteral("Beads")});
}

TEST_F(PartPanelTest, SelectPartClearsAHidingSearchAndRefusesLockedParts)
{
    Prax::PartPanel *panel = makePanel();
    PartList *list = panel->partList();
    list->setToTreeView();
    // Attached before the first selection, because a spy records only what is emitted after it was
    // made. The check below asks for at least one signal, not an exact number.
    QSignalSpy changed(panel, &Prax::PartPanel::selectionChanged);

    list->setFilterText(QStringLiteral("Body"));
    panel->selectPart(part(QStringLiteral("Cap")), false);
    // With "Body" as the filter, Cap has no row to select. The panel empties the search field to
    // get the row back and only then can the selection hold Cap.
    EXPECT_TRUE(list->filterField()->text().isEmpty());
    EXPECT_EQ(selectedNames(list), QStringList{QStringLiteral("Cap")});
    EXPECT_GE(changed.count(), 1);

    // The second argument makes the call a toggle on top of the present selection: Body is not
    // selected and is added, then Cap is selected and is taken out, which leaves Body alone.
    panel->selectPart(part(QStringLiteral("Body")), true);
    EXPECT_EQ(selectedNames(list), (QStringList{QStringLiteral("Body"), QStringLiteral("Cap")}));
    panel->selectPart(part(QStringLiteral("Cap")), true);
    EXPECT_EQ(selectedNames(list), QStringList{QStringLiteral("Body")});

    // The neck is locked: in the editing mode its row is there, and picking
    // it still clears the selection.
    m_controller->changeEditMode(Prax::kEditingMode);
    // Gives the selection something to lose, so that the empty result after picking Neck shows a
    // clearing and not just a selection that was empty before.
    panel->selectPart(part(QStringLiteral("Body")), false);
    ASSERT_TRUE(part(QStringLiteral("Neck"))->effectiveLocked);
    panel->selectPart(part(QStringLiteral("Neck")), false);
    EXPECT_TRUE(selectedNames(list).isEmpty());

    panel->selectPart(part(QStringLiteral("Body")), false);
    // A null part is a valid argument and means that nothing was picked: without the toggle it
    // clears the selection.
    panel->selectPart(PartSP(), false);
    EXPECT_TRUE(selectedNames(list).isEmpty());
}

TEST_F(PartPanelTest, NextPartWrapsOverItemRowsInTreeOrder)
{
    Prax::PartPanel *panel = makePanel();
    PartList *list = panel->partList();
    list->setToTreeView();
    list->treeView()->expandAll();
    QStringList visited;
    // Six parts can be reached, so eight steps go once round and two further. Neck is left out
    // because it is locked and the panel is not editing. With no current row the first step lands
    // on the first part.
    for (int i = 0; i < 8; ++i) {
        panel->nextPart();
        visited.append(list->treeView()->currentIndex().data().toString());
    }
    // Beads is collapsed: a group row, skipped; its bead is hidden.
    EXPECT_EQ(visited, (QStringList{"Body", "Label", "Base", "Liquid", "Cap", "Spout", "Body", "Label"}));
    visited.clear();
    // Starts from Label, where the forward walk ended: one step back is Body, the next wraps to
    // Spout at the end, then comes Cap.
    for (int i = 0; i < 3; ++i) {
        panel->previousPart();
        visited.append(list->treeView()->currentIndex().data().toString());
    }
    EXPECT_EQ(visited, (QStringList{"Body", "Spout", "Cap"}));

    // Groups only: the walk visits them in tree order and wraps.
    visited.clear();
    // The walk goes on from Cap inside Pump, so the next group in tree order is Beads. After the
    // wrap come Bottle and Pump. The collapsed Beads, skipped by the walk over parts, is a normal
    // stop here.
    for (int i = 0; i < 4; ++i) {
        list->selectNext(FilteredTree::GroupRows);
        visited.append(list->treeView()->currentIndex().data().toString());
    }
    EXPECT_EQ(visited, (QStringList{"Beads", "Bottle", "Pump", "Beads"}));
}

TEST_F(PartPanelTest, SelectAllSelectsEveryRowOfThePage)
{
    Prax::PartPanel *panel = makePanel();
    panel->partList()->setToTreeView();
    panel->selectAll();
    // Nine of the eleven source rows: Neck is locked and Bead 1 sits in a collapsed group, so the
    // proxy has no row for them. Groups are selected along with the parts.
    EXPECT_EQ(selectedNames(panel->partList()),
              (QStringList{"Base", "Beads", "Body", "Bottle", "Cap", "Label", "Liquid", "Pump", "Spout"}));
    panel->clearSelection();
    EXPECT_TRUE(selectedNames(panel->partList()).isEmpty());
}

// Tree-page drops of part rows: where the move goes, in source rows.
class TreeDropTest : public PartPanelTest
{
protected:
    // What one drop led to. A row of -2 means that no move was requested; it can't be -1, because
    // that is a real answer and stands for appending to the parent.
    struct Drop
    {
        QModelIndex parent;
        int row = -2;
        QStringList moved;
        bool accepted = false;
    };

    // Plays a whole drag over the tree's viewport and reports the move request that came out of
    // it. The names in dragged are packed by the source model; when data is given it is carried
    // instead, the names are ignored and the caller keeps ownership. The point is in viewport
    // coordinates, so the tree has to be laid out and shown before.
    Drop drop(FilteredTree *tree, const QStringList &dragged, const QPoint &point,
              Qt::DropAction action = Qt::MoveAction, QMimeData *data = nullptr)
    {
        QModelIndexList indexes;
        for (const QString &name : dragged)
            indexes.append(find(model(), name));
        std::unique_ptr<QMimeData> made(data ? nullptr : model()->mimeData(indexes));
        // The spy must exist before the events are sent: sendEvent() delivers them at once, and
        // the request is emitted while the drop event is being handled.
        QSignalSpy moves(tree, &FilteredTree::moveItems);
        QMimeData *carried = data ? data : made.get();
        // Qt delivers a drop to the widget that accepted the drag's entry.
        // The tree page lets in only drags it started itself, and a drag
        // made here has no source: the page is opened to outside drags for
        // the test, which changes nothing of how it takes the drop.
        QWidget *viewport = tree->treeView()->viewport();
        tree->treeView()->setDragDropMode(QAbstractItemView::DragDrop);
        QDragEnterEvent enter(point, action, carried, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(point, action, carried, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QDropEvent event(point, action, carried, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
        // Back to the mode that takes only the page's own drags, so that the next call and the
        // rest of the test start from the same setting.
        tree->treeView()->setDragDropMode(QAbstractItemView::InternalMove);
        Drop result;
        result.accepted = event.isAccepted();
        // The signal's arguments are the target parent, the row in it and the moved rows. Without
        // a request the result keeps its defaults, so row stays -2; more than one request for a
        // single drop fails the check below.
        if (moves.count() == 1) {
            result.parent = moves.at(0).at(0).value<QModelIndex>();
            result.row = moves.at(0).at(1).toInt();
            for (const QModelIndex &index : moves.at(0).at(2).value<QModelIndexList>())
                result.moved.append(index.data().toString());
        }
        EXPECT_LE(moves.count(), 1);
        return result;
    }

    // A point in the lower middle of a row, clear of the between-rows bands.
    static QPoint onRow(const FilteredTree *tree, const QModelIndex &proxyIndex)
    {
        // The index must come from the proxy the tree shows. A row inside a closed group has no
        // rectangle, which is why the test that aims at nested rows expands the tree first.
        const QRect rect = tree->treeView()->visualRect(proxyIndex);
        return QPoint(rect.center().x(), rect.center().y() + 1);
    }
};

TEST_F(TreeDropTest, DropsBecomeMoveRequestsInSourceRows)
{
    Prax::PartPanel *panel = makePanel();
    PartList *list = panel->partList();
    list->setToTreeView();
    list->treeView()->expandAll();
    // Tall enough to leave empty space under the last row, which the drop below the rows aims at.
    // Rows get their final rectangles once the window is exposed, so the wait comes before any
    // point is computed.
    panel->resize(300, 600);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, VkTest::kExposeTimeoutMs));
    // Targets are looked up here, in the tree as it is seen, but the expected parents and rows are
    // in the source. The panel is not editing, so the requests change nothing and each drop meets
    // the same tree.
    const QAbstractItemModel *proxy = list->proxyModel();

    // On an item: below it.
    Drop d = drop(list, {QStringLiteral("Spout")}, onRow(list, find(proxy, QStringLiteral("Body"))));
    EXPECT_EQ(d.parent, find(model(), QStringLiteral("Bottle")));
    // Body is row 0 of Bottle, so the place below it is row 1.
    EXPECT_EQ(d.row, 1);
    EXPECT_EQ(d.moved, QStringList{QStringLiteral("Spout")});
    EXPECT_TRUE(d.accepted);

    // On a group: appended into it.
    d = drop(list, {QStringLiteral("Body")}, onRow(list, find(proxy, QStringLiteral("Pump"))));
    EXPECT_EQ(d.parent, find(model(), QStringLiteral("Pump")));
    // -1 means the end of the group, so a receiver needs no row count.
    EXPECT_EQ(d.row, -1);

    // Below the rows: after the last top-level row.
    d = drop(list, {QStringLiteral("Body")}, QPoint(20, list->treeView()->viewport()->height() - 3));
    // An invalid parent is the top level. Bottle and Beads are rows 0 and 1 there, so 2 is the
    // place after both.
    EXPECT_FALSE(d.parent.isValid());
    EXPECT_EQ(d.row, 2);

    // With the neck hidden (not editing), a drop below Cap lands before
    // Spout as seen, which is source row 2 of the pump.
    d = drop(list, {QStringLiteral("Body")}, onRow(list, find(proxy, QStringLiteral("Cap"))));
    EXPECT_EQ(d.parent, find(model(), QStringLiteral("Pump")));
    // Below Cap is proxy row 1, where Spout stands. Passed on unmapped, 1 would put the part ahead
    // of the hidden Neck instead of after it.
    EXPECT_EQ(d.row, 2);
    // Below the last row of a filtered group: the group's end in the source.
    d = drop(list, {QStringLiteral("Body")}, onRow(list, find(proxy, QStringLiteral("Spout"))));
    // The proxy shows two rows in Pump and the source has three; the end has to be counted in the
    // source, so it is 3 and not 2.
    EXPECT_EQ(d.row, 3);
}

TEST_F(TreeDropTest, DropsOfAnotherModelOrKindAreNotMoves)
{
    Prax::PartPanel *panel = makePanel();
    PartList *list = panel->partList();
    list->setToTreeView();
    panel->resize(300, 600);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, VkTest::kExposeTimeoutMs));
    const QPoint point = onRow(list, list->proxyModel()->index(0, 0));

    // Rows of another window's part tree.
    QTemporaryDir otherFolder;
    QString error;
    QSharedPointer<Prax::Project> other = VkUITest::openProject(otherFolder.path(), &error);
    ASSERT_TRUE(other) << error.toStdString();
    {
        // The foreign model lives only in this block and goes before its project, whose lists it
        // points into. It is of the same type and has a row named Body too, so what tells the
        // drags apart is the model they come from.
        Prax::PartModel otherModel(other->m_partTree.data(), &other->m_parts, &other->m_partGroups, nullptr);
        std::unique_ptr<QMimeData> foreign(otherModel.mimeData({find(&otherModel, QStringLiteral("Body"))}));
        Drop d = drop(list, {}, point, Qt::MoveAction, foreign.get());
        // Both are checked: no move was requested, and the drop event was not accepted either.
        EXPECT_EQ(d.row, -2);
        EXPECT_FALSE(d.accepted);
    }
    {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        // Released with the GL context current, as TearDown does for the fixture's own project.
        other.reset();
    }

    // A copy is not a move; text is not a tree drag.
    EXPECT_EQ(drop(list, {QStringLiteral("Body")}, point, Qt::CopyAction).row, -2);
    QMimeData text;
    text.setText(QStringLiteral("Body"));
    EXPECT_EQ(drop(list, {}, point, Qt::MoveAction, &text).row, -2);
}

TEST_F(PartPanelTest, ARowButtonClickKeepsTheSelection)
{
    Prax::PartPanel *panel = makePanel();
    PartList *list = panel->partList();
    list->setToTreeView();
    QTreeView *view = list->treeView();
    // Given the view as its parent, since setItemDelegate() does not take ownership of a delegate.
    auto *delegate = new VkUITest::RowButtonDelegate(view);
    view->setItemDelegate(delegate);
    panel->resize(300, 400);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, VkTest::kExposeTimeoutMs));
    // Two rows are selected because a plain click on one of them would narrow the selection to
    // that row; with a single row selected, a kept selection and a replaced one would look the
    // same.
    list->select(find(model(), QStringLiteral("Bottle")), QItemSelectionModel::ClearAndSelect);
    list->select(find(model(), QStringLiteral("Beads")), QItemSelectionModel::Select);
    const QRect beads = view->visualRect(find(list->proxyModel(), QStringLiteral("Beads")));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      VkUITest::RowButtonDelegate::buttonPoint(beads));
    EXPECT_EQ(delegate->clicks, 1);
    EXPECT_EQ(selectedNames(list), (QStringList{QStringLiteral("Beads"), QStringLiteral("Bottle")}));
    // The counterpart: the same row clicked in its middle, away from the button, does replace the
    // selection.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, beads.center());
    EXPECT_EQ(selectedNames(list), QStringList{QStringLiteral("Beads")});
}

TEST_F(PartPanelTest, TheFilterNeverMovesTheSelectionOffThePickedPart)
{
    Prax::PartPanel *panel = makePanel();
    panel->resize(300, 600);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, VkTest::kExposeTimeoutMs));
    PartList *list = panel->partList();
    // "Spo" keeps Bottle {Pump {Spout}}; widened to "S" it brings Base and
    // Beads back around it. "Cap" hides it.
    const QVector<VkUITest::FilterStep> steps = VkUITest::filterSteps(QStringLiteral("Spo"), QStringLiteral("Cap"));
    VkUITest::forEachPageAndStep(list, steps, [&](const VkUITest::FilterStep &step) {
        // The pick is made anew for each step, so what one step did to the selection does not
        // decide the next.
        list->select(find(model(), QStringLiteral("Spout")), QItemSelectionModel::ClearAndSelect);
        // Makes Spout the current row as well, as after a user's click. NoUpdate moves the current
        // index and leaves the selection alone.
        list->currentView()->selectionModel()->setCurrentIndex(find(list->proxyModel(), QStringLiteral("Spout")),
                                                               QItemSelectionModel::NoUpdate);
        step.apply(list->filterField());
        // A step either keeps Spout visible, and then it stays the one selected row, or hides it,
        // and then nothing is selected. A neighbour must not take its place.
        const QStringList expected = step.keepsPick ? QStringList{QStringLiteral("Spout")} : QStringList();
        EXPECT_EQ(selectedNames(list), expected);
        // The states the viewer outlines and the buttons act on.
        EXPECT_EQ(names(panel->selectedPartStates()), expected);
    });
}

TEST_F(PartPanelTest, InsertedRowBecomesTheOnlySelectedRow)
{
    Prax::PartPanel *panel = makePanel();
    PartList *list = panel->partList();
    list->setToTreeView();
    // An empty group shows only while editing.
    m_controller->changeEditMode(Prax::kEditingMode);
    // An older selection has to be there, otherwise the test could not tell replacing it from
    // adding to it.
    list->select(find(model(), QStringLiteral("Bottle")), QItemSelectionModel::ClearAndSelect);
    // An invalid parent adds the group at the top level, behind Beads.
    model()->addGroup(QModelIndex());
    EXPECT_EQ(selectedNames(list), QStringList{QStringLiteral("New Group")});
    EXPECT_EQ(list->treeView()->currentIndex().data().toString(), QStringLiteral("New Group"));
    // The grid page too, and under a filter that keeps the new row.
    EXPECT_EQ(list->gridView()->currentIndex().data().toString(), QStringLiteral("New Group"));
    list->setFilterText(QStringLiteral("Group"));
    model()->addGroup(QModelIndex());
    for (QAbstractItemView *page :
         {static_cast<QAbstractItemView *>(list->treeView()), static_cast<QAbstractItemView *>(list->gridView())}) {
        const QModelIndexList rows = page->selectionModel()->selectedIndexes();
        // Stops here if the count is wrong, because first() below needs a row to return.
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.first(), page->currentIndex());
        // Compared by source position and not by name, as the first New Group passes the filter
        // too. The new group is the last top-level row.
        EXPECT_EQ(list->proxyModel()->mapToSource(rows.first()), model()->index(model()->rowCount() - 1, 0));
    }
}

TEST_F(PartPanelTest, IconsFollowThePanelWidthAndTheProjectsAspect)
{
    m_project->m_size = QSize(1920, 1080);
    Prax::PartPanel *panel = makePanel();
    panel->resize(300, 500);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, VkTest::kExposeTimeoutMs));
    EXPECT_EQ(panel->width(), 300);
    // A third of the panel's 300 pixels gives 100, and 100 x 1080 / 1920 is 56.25, which ends as
    // 56.
    EXPECT_EQ(panel->partList()->treeView()->iconSize(), QSize(100, 56));

    // The grid's tiles take the width left of its scroll bar, once the bar
    // comes or goes.
    PartList *list = panel->partList();
    QScrollBar *bar = list->gridView()->verticalScrollBar();
    list->setFilterText(QStringLiteral("Cap"));
    // The filter leaves a single part to show, so the bar is no longer needed. It goes only when
    // the event loop has run the layout, hence the wait.
    ASSERT_TRUE(VkTest::waitUntil([&] { return !bar->isVisible(); }));
    // Resizing a widget to the size it already has does nothing, so the width is changed by one
    // pixel and back to make the icon size be worked out without the bar. 286 x 1080 / 1920 is
    // 160.875, which ends as 160.
    panel->resize(301, 500);
    panel->resize(300, 500);
    EXPECT_EQ(list->gridView()->iconSize(), QSize(286, 160));
    list->setFilterText(QString());
    ASSERT_TRUE(VkTest::waitUntil([&] { return bar->isVisible(); }));
    // Here the bar's return alone has to bring the new size, with no resize to help. Only the
    // width gives way to the bar; the height stays 160.
    ASSERT_TRUE(VkTest::waitForEqual([&] { return list->gridView()->iconSize(); }, QSize(286 - bar->width(), 160)));
}

TEST_F(PartPanelTest, ModeDecidesEditingAndTheGroupButtons)
{
    Prax::PartPanel *panel = makePanel();
    // isVisible() is false for any child of a window that is not shown, so without this the checks
    // for hidden buttons would pass on their own and those for visible ones could not.
    panel->show();
    m_controller->changeEditMode(Prax::kPresentationMode);
    EXPECT_EQ(panel->partList()->treeView()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(panel->removeGroupButton()->isVisible());
    EXPECT_FALSE(panel->addPartGroupButton()->isVisible());
    EXPECT_FALSE(panel->proxyModel()->isEditing());
    m_controller->changeEditMode(Prax::kEditingMode);
    EXPECT_EQ(panel->partList()->treeView()->editTriggers(),
              QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    EXPECT_TRUE(panel->removeGroupButton()->isVisible());
    EXPECT_TRUE(panel->proxyModel()->isEditing());
}

TEST_F(PartPanelTest, ValidMaterialsOfTheFirstSelectedPart)
{
    Prax::PartPanel *panel = makePanel();
    panel->partList()->setToTreeView();
    panel->selectPart(part(QStringLiteral("Cap")), false);
    QSet<Prax::Material *> expected;
    for (const Prax::MaterialSP &m : qAsConst(part(QStringLiteral("Cap"))->validMaterials))
        expected.insert(m.data());
    // An empty list means that there is no restriction, so Cap must have rules of its own for this
    // comparison to test them.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(panel->validMaterialSet(), expected);
    // A part without rules allows every material.
    panel->selectPart(part(QStringLiteral("Body")), false);
    ASSERT_TRUE(part(QStringLiteral("Body"))->validMaterials.isEmpty());
    EXPECT_EQ(panel->validMaterialSet().size(), m_project->m_materials.size());
    // Nothing selected keeps the last set.
    panel->clearSelection();
    // The set still has the size it had for Body: an empty selection does not empty it.
    EXPECT_EQ(panel->validMaterialSet().size(), m_project->m_materials.size());
}

TEST_F(PartPanelTest, TogglingAValidMaterialIsOneUndoStep)
{
    Prax::PartPanel *panel = makePanel();
    panel->partList()->setToTreeView();
    const Prax::PartSP cap = part(QStringLiteral("Cap"));
    const QVector<Prax::MaterialSP> before = cap->validMaterials;
    // With a single material, removing it would leave an empty list, and that stands for every
    // material instead of none.
    ASSERT_GE(before.size(), 2);
    panel->selectPart(cap, false);
    QSignalSpy changed(panel, &Prax::PartPanel::selectionChanged);
    QUndoStack *stack = m_controller->undoStack;
    // Counts are compared with this start value and not with zero, so the check does not depend on
    // what the stack holds already.
    const int steps = stack->count();

    panel->toggleValidMaterial(before.first());
    // The toggled material was in the list and is taken out; the others keep their order.
    EXPECT_EQ(cap->validMaterials, before.mid(1));
    EXPECT_EQ(stack->count(), steps + 1);
    EXPECT_EQ(changed.count(), 1);
    stack->undo();
    EXPECT_EQ(cap->validMaterials, before);

    // Adding every other material leaves the list empty: every material.
    // (The set is read again at a selection change, not at an undo.)
    panel->clearSelection();
    // Selecting Cap again makes the panel read the list that the undo restored. The toggles work
    // from the panel's set, and that would still lack the first material.
    panel->selectPart(cap, false);
    for (const Prax::MaterialSP &m : qAsConst(m_project->m_materials)) {
        if (!before.contains(m))
            panel->toggleValidMaterial(m);
    }
    // When the last missing material is added, the list would name all of them, and it is stored
    // as empty instead. The loop ends there, so no toggle follows to start a new list.
    EXPECT_TRUE(cap->validMaterials.isEmpty());

    // A group row or nothing selected changes no part.
    panel->clearSelection();
    const int clearedSteps = stack->count();
    panel->toggleValidMaterial(before.first());
    EXPECT_EQ(stack->count(), clearedSteps);
}

TEST_F(PartPanelTest, GridPageStepsThroughAGroupsItemsBeforeItsSubGroups)
{
    // The pump's section moved to the front of the bottle's rows.
    const QModelIndex bottle = find(model(), QStringLiteral("Bottle"));
    // Row 4 is Pump, behind Body, Label, Base and Liquid. The node is taken out and put in at row
    // 0 before the panel is made, so both pages are built over the changed order.
    auto *pump = model()->takeNode(bottle, 4);
    ASSERT_TRUE(pump);
    ASSERT_TRUE(model()->insertNode(bottle, 0, pump));
    Prax::PartPanel *panel = makePanel();
    PartList *list = panel->partList();
    struct Case
    {
        int page;
        QStringList order;
    };
    // Both pages have the same rows and differ only in the walk. The tree goes strictly from top
    // to bottom and so enters Pump first; the grid finishes Bottle's own parts before it goes into
    // Pump. The seventh entry is the wrap to the start.
    const Case cases[] = {
        {FilteredTree::TreePage, {"Cap", "Spout", "Body", "Label", "Base", "Liquid", "Cap"}},
        {FilteredTree::GridPage, {"Body", "Label", "Base", "Liquid", "Cap", "Spout", "Body"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        if (c.page == FilteredTree::TreePage)
            list->setToTreeView();
        else
            list->setToSectionView();
        ASSERT_EQ(list->currentPage(), c.page);
        // clear() drops the current index too, which clearSelection() would not, so that the walk
        // starts at the first part of the page and not next to an earlier stop.
        list->currentView()->selectionModel()->clear();
        QStringList visited;
        for (int i = 0; i < c.order.size(); ++i) {
            panel->nextPart();
            visited.append(list->currentView()->currentIndex().data().toString());
        }
        EXPECT_EQ(visited, c.order);
    }
}

TEST_F(PartPanelTest, PagesKeepTheirOwnSelection)
{
    Prax::PartPanel *panel = makePanel();
    PartList *list = panel->partList();
    QSignalSpy switched(list, &FilteredTree::viewChanged);
    // The panel opens on the grid page, which is why tests that need the tree switch to it first.
    EXPECT_EQ(list->currentPage(), FilteredTree::GridPage);
    EXPECT_TRUE(list->viewButton(FilteredTree::GridPage)->isChecked());
    panel->selectPart(part(QStringLiteral("Cap")), false);
    EXPECT_EQ(selectedNames(list), QStringList{QStringLiteral("Cap")});
    // Only the press is sent at this point: the page changes on it, before the button is released.
    QTest::mousePress(list->viewButton(FilteredTree::TreePage), Qt::LeftButton);
    EXPECT_EQ(list->currentPage(), FilteredTree::TreePage);
    EXPECT_EQ(switched.count(), 1);
    // Cap was selected on the grid page, and the tree page has not been given a selection yet.
    // Going back to the grid below finds Cap still selected.
    EXPECT_TRUE(selectedNames(list).isEmpty());
    QTest::mouseRelease(list->viewButton(FilteredTree::TreePage), Qt::LeftButton);
    list->setToSectionView();
    EXPECT_EQ(selectedNames(list), QStringList{QStringLiteral("Cap")});
    panel->clearSelection();
    EXPECT_TRUE(selectedNames(list).isEmpty());
}

TEST_F(PartPanelTest, MuteAndSoloFlipEachSelectedRowAsOneStep)
{
    Prax::PartPanel *panel = makePanel();
    PartList *list = panel->partList();
    list->setToTreeView();
    QUndoStack *stack = m_controller->undoStack;

    // A part below a selected group goes with the group: only the group's
    // own state changes.
    list->select(find(model(), QStringLiteral("Pump")), QItemSelectionModel::ClearAndSelect);
    list->select(find(model(), QStringLiteral("Cap")), QItemSelectionModel::Select);
    const int steps = stack->count();
    panel->muteSelected();
    // One call is one undo step however many rows are selected, so a single undo takes back the
    // whole click.
    EXPECT_EQ(stack->count(), steps + 1);
    EXPECT_TRUE(state(QStringLiteral("Pump"))->mute);
    // Cap was selected as well, but it lies below the selected Pump and is left out, as in the
    // state list of AllStates.
    EXPECT_FALSE(state(QStringLiteral("Cap"))->mute);

    // A mixed selection stays mixed, each row flipped, and muting clears solo.
    state(QStringLiteral("Body"))->mute = true;
    // The start is written to the states directly, past the undo stack: Body is muted, Label is
    // solo. Flipping mute then unmutes Body and mutes Label, and Label loses its solo.
    state(QStringLiteral("Label"))->solo = true;
    list->select(find(model(), QStringLiteral("Body")), QItemSelectionModel::ClearAndSelect);
    list->select(find(model(), QStringLiteral("Label")), QItemSelectionModel::Select);
    panel->muteSelected();
    EXPECT_FALSE(state(QStringLiteral("Body"))->mute);
    EXPECT_TRUE(state(QStringLiteral("Label"))->mute);
    EXPECT_FALSE(state(QStringLiteral("Body"))->solo);
    EXPECT_FALSE(state(QStringLiteral("Label"))->solo);

    // Neither row is solo now, so both flip to solo, and Label's mute from the call before goes:
    // mute and solo exclude each other in both directions.
    panel->soloSelected();
    EXPECT_TRUE(state(QStringLiteral("Body"))->solo);
    EXPECT_TRUE(state(QStringLiteral("Label"))->solo);
    EXPECT_FALSE(state(QStringLiteral("Label"))->mute);

    // Locking is for the editing mode only.
    const int before = stack->count();
    panel->lockSelected();
    // Outside the editing mode the call must leave no trace, not even an empty undo step.
    EXPECT_EQ(stack->count(), before);
    EXPECT_FALSE(part(QStringLiteral("Body"))->locked);
    m_controller->changeEditMode(Prax::kEditingMode);
    list->select(find(model(), QStringLiteral("Body")), QItemSelectionModel::ClearAndSelect);
    panel->lockSelected();
    EXPECT_TRUE(part(QStringLiteral("Body"))->locked);
}

TEST_F(PartPanelTest, ActionsFollowTheSelectionAndTheMode)
{
    Vostrek::UI::ActionManager *actions = Vostrek::UI::ActionManager::instance();
    // The actions are looked up by these ids in a manager reached through a static instance(), so
    // they are created before the panel that switches them on and off.
    QAction *mute = actions->createAction(QStringLiteral("vostrek.application.mutePart"), QStringLiteral("Mute"));
    QAction *solo = actions->createAction(QStringLiteral("vostrek.application.soloPart"), QStringLiteral("Solo"));
    QAction *lock = actions->createAction(QStringLiteral("vostrek.application.lockPart"), QStringLiteral("Lock"));
    Prax::PartPanel *panel = makePanel();
    panel->clearSelection();
    panel->partList()->setToTreeView();
    EXPECT_FALSE(mute->isEnabled());
    EXPECT_FALSE(solo->isEnabled());
    // A group is enough for mute and solo. Lock stays off for now because the mode is not the
    // editing one.
    panel->partList()->select(find(model(), QStringLiteral("Bottle")), QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(mute->isEnabled());
    EXPECT_TRUE(solo->isEnabled());
    EXPECT_FALSE(lock->isEnabled());
    m_controller->changeEditMode(Prax::kEditingMode);
    panel->partList()->select(find(model(), QStringLiteral("Body")), QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(lock->isEnabled());
    panel->clearSelection();
    EXPECT_FALSE(mute->isEnabled());
    // The panel goes before the actions it has been updating. They are then removed by hand,
    // because the manager does not belong to the fixture and would carry them into later tests.
    // The checks above are EXPECTs, which don't return, so this part is reached even when one
    // fails.
    m_panel.reset();
    for (const char *id : {"vostrek.application.mutePart", "vostrek.application.soloPart",
                           "vostrek.application.lockPart"})
        actions->removeAction(QLatin1String(id));
}

TEST_F(PartPanelTest, DropsMoveOnlyInTheEditingMode)
{
    Prax::PartPanel *panel = makePanel();
    PartList *list = panel->partList();
    QUndoStack *stack = m_controller->undoStack;
    const QString before = dump(model());
    // A source index, as the list's own requests carry. The first request changes nothing, so the
    // index can be used again for the second.
    const QModelIndexList body{find(model(), QStringLiteral("Body"))};
    m_controller->changeEditMode(Prax::kPresentationMode);
    // Emits the list's request directly, without any drag, so that only the panel's handling of it
    // is tested. The row -1 asks for the end of Pump.
    Q_EMIT list->moveItems(find(model(), QStringLiteral("Pump")), -1, body);
    EXPECT_EQ(dump(model()), before);
    EXPECT_EQ(stack->count(), 0);
    m_controller->changeEditMode(Prax::kEditingMode);
    Q_EMIT list->moveItems(find(model(), QStringLiteral("Pump")), -1, body);
    EXPECT_EQ(stack->count(), 1);
    // A drop onto a group appends at its end.
    EXPECT_EQ(dump(model()).toStdString(), "Bottle(Label, Base, Liquid, Pump(Cap, Neck, Spout, Body)), Beads(Bead 1)");
    stack->undo();
    // Undo brings Body back to its old row 0 of Bottle and not just back into the group.
    EXPECT_EQ(dump(model()), before);
}

TEST_F(PartPanelTest, GroupButtonsAddAndRemoveGroups)
{
    Prax::PartPanel *panel = makePanel();
    PartList *list = panel->partList();
    list->setToTreeView();
    m_controller->changeEditMode(Prax::kEditingMode);
    list->select(find(model(), QStringLiteral("Body")), QItemSelectionModel::ClearAndSelect);
    QTest::mouseClick(panel->addPartGroupButton(), Qt::LeftButton);
    // The new group takes the place of the selected part, row 0, and the part moves into it. The
    // first 38 characters reach just past Base, far enough to show that the rows behind it did not
    // move.
    EXPECT_EQ(dump(model()).left(38).toStdString(), "Bottle(New Group(Body), Label, Base, L");
    // Removing needs a selected group; the parts stay.
    list->select(find(model(), QStringLiteral("Body")), QItemSelectionModel::ClearAndSelect);
    const int steps = m_controller->undoStack->count();
    QTest::mouseClick(panel->removeGroupButton(), Qt::LeftButton);
    // With only a part selected the button does nothing, although that part lies inside a group.
    EXPECT_EQ(m_controller->undoStack->count(), steps);
    list->select(find(model(), QStringLiteral("New Group")), QItemSelectionModel::ClearAndSelect);
    // Body comes out behind Pump, not at row 0 where the group was.
    QTest::mouseClick(panel->removeGroupButton(), Qt::LeftButton);
    // The group's parts go to its parent's end.
    EXPECT_EQ(dump(model()).toStdString(), "Bottle(Label, Base, Liquid, Pump(Cap, Neck, Spout), Body), Beads(Bead 1)");
}

// The part rows' lock and collapse buttons on the tree page, clicked as a
// user does.
class PartButtonsTest : public PartPanelTest
{
protected:
    void SetUp() override
    {
        PartPanelTest::SetUp();
        // A failed ASSERT in the base SetUp() returns only from that function, so the failure has
        // to be asked for here.
        if (HasFatalFailure())
            return;
        m_view = nullptr;
    }

    // Has to run before the helpers below, which use m_view and m_delegate. The mode is set before
    // expandAll(), so that rows which appear only while editing are there to be expanded, and the
    // height leaves room for all rows, as a click needs its row inside the viewport.
    void open(Prax::Mode mode)
    {
        Prax::PartPanel *panel = makePanel();
        m_controller->changeEditMode(mode);
        panel->partList()->setToTreeView();
        m_view = panel->partList()->treeView();
        m_view->expandAll();
        panel->resize(300, 900);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, VkTest::kExposeTimeoutMs));
        // Null if the tree has a delegate of another type, in which case there are no buttons to
        // ask.
        m_delegate = dynamic_cast<Prax::GenericPanelDelegate *>(m_view->itemDelegate());
        ASSERT_TRUE(m_delegate);
    }

    // Searches the model of the view, so the result is a proxy index: right for visualRect() and
    // the buttons, wrong for the list's select(). It is invalid while the row is filtered out.
    QModelIndex row(const QString &name) const { return find(m_view->model(), name); }

    // The names of the buttons shown on a row, rightmost first.
    QStringList buttonsOn(const QString &name) const
    {
        QStringList result;
        const QModelIndex index = row(name);
        // Buttons are told apart by their tooltips, which also name the action they would take
        // now. The position in this list is the one clickButton() takes: 0 is the lock, 1 the
        // collapse button.
        for (const auto &button : m_delegate->buttons) {
            if (button->isVisible(index))
                result.append(button->toolTip(index));
        }
        return result;
    }

    // Clicks where the button at the given position belongs on the row. It doesn't ask whether the
    // button is shown, so a test can also click the empty place of a hidden one.
    void clickButton(const QString &name, int position, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QModelIndex index = row(name);
        ASSERT_TRUE(index.isValid()) << name.toStdString();
        const int frame = m_view->frameWidth();
        const QRect square = m_delegate->buttons.at(position)->buttonRect(m_view->visualRect(index));
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, modifiers, square.center() + QPoint(frame, frame));
    }

    Prax::FilteredTreeView *m_view = nullptr;
    Prax::GenericPanelDelegate *m_delegate = nullptr;
};

TEST_F(PartButtonsTest, ButtonsShowOnlyInTheEditingMode)
{
    open(Prax::kPresentationMode);
    EXPECT_TRUE(buttonsOn(QStringLiteral("Body")).isEmpty());
    EXPECT_TRUE(buttonsOn(QStringLiteral("Bottle")).isEmpty());
    // A click at a button's place selects the row as usual.
    clickButton(QStringLiteral("Body"), 0);
    EXPECT_EQ(selectedNames(m_panel->partList()), QStringList{QStringLiteral("Body")});

    m_controller->changeEditMode(Prax::kEditingMode);
    m_view->expandAll();
    EXPECT_EQ(buttonsOn(QStringLiteral("Body")), QStringList{QStringLiteral("Lock this part")});
    EXPECT_EQ(buttonsOn(QStringLiteral("Neck")), QStringList{QStringLiteral("Unlock this part")});
    EXPECT_EQ(buttonsOn(QStringLiteral("Pump")),
              (QStringList{QStringLiteral("Lock this group"), QStringLiteral("Collapse this group")}));
    EXPECT_EQ(buttonsOn(QStringLiteral("Beads")),
              (QStringList{QStringLiteral("Lock this group"), QStringLiteral("Uncollapse this part")}));
    // Its own flag, not the group's lock, names the action.
    part(QStringLiteral("Pump"))->locked = true;
    // The flag was set directly, so the effective values have to be worked out again before Cap
    // counts as locked through its group.
    m_project->updateEffectiveParts();
    ASSERT_TRUE(part(QStringLiteral("Cap"))->effectiveLocked);
    EXPECT_EQ(buttonsOn(QStringLiteral("Cap")), QStringList{QStringLiteral("Lock this part")});
    EXPECT_EQ(buttonsOn(QStringLiteral("Pump")).first(), QStringLiteral("Unlock this group"));
}

TEST_F(PartButtonsTest, LockActsOnTheSelectionOrWithAltOnEverything)
{
    // Body starts locked and Label unlocked, so flipping each row and setting both to one value
    // would give different results.
    part(QStringLiteral("Body"))->locked = true;
    m_project->updateEffectiveParts();
    open(Prax::kEditingMode);
    PartList *list = m_panel->partList();
    list->select(find(model(), QStringLiteral("Body")), QItemSelectionModel::ClearAndSelect);
    list->select(find(model(), QStringLiteral("Label")), QItemSelectionModel::Select);

    // Body is part of the selection, so the click acts on both rows: Body is unlocked and Label
    // locked, in one undo step.
    clickButton(QStringLiteral("Body"), 0);
    EXPECT_FALSE(part(QStringLiteral("Body"))->locked);
    EXPECT_TRUE(part(QStringLiteral("Label"))->locked);
    EXPECT_EQ(selectedNames(list), (QStringList{QStringLiteral("Body"), QStringLiteral("Label")}));
    EXPECT_EQ(m_controller->undoStack->count(), 1);
    m_controller->undoStack->undo();
    // Back to a locked Body, since the Alt click below takes its direction from the clicked row.
    ASSERT_TRUE(part(QStringLiteral("Body"))->locked);

    // With Alt every part and group takes the inverse of the clicked row.
    clickButton(QStringLiteral("Body"), 0, Qt::AltModifier);
    for (const PartSP &p : qAsConst(m_project->m_parts))
        EXPECT_FALSE(p->locked) << p->name.toStdString();
    for (const Prax::PartGroupSP &g : qAsConst(m_project->m_partGroups))
        EXPECT_FALSE(g->locked) << g->name.toStdString();

    // A row outside the selection acts alone; the selection stays.
    clickButton(QStringLiteral("Liquid"), 0);
    EXPECT_TRUE(part(QStringLiteral("Liquid"))->locked);
    EXPECT_FALSE(part(QStringLiteral("Body"))->locked);
    EXPECT_FALSE(part(QStringLiteral("Label"))->locked);
    EXPECT_EQ(selectedNames(list), (QStringList{QStringLiteral("Body"), QStringLiteral("Label")}));
}

TEST_F(PartButtonsTest, CollapseActsOnTheSelectedGroupsOnly)
{
    open(Prax::kEditingMode);
    PartList *list = m_panel->partList();
    // The selection mixes an open group, a collapsed group and a part, and the click goes to just
    // one of them.
    list->select(find(model(), QStringLiteral("Pump")), QItemSelectionModel::ClearAndSelect);
    list->select(find(model(), QStringLiteral("Beads")), QItemSelectionModel::Select);
    list->select(find(model(), QStringLiteral("Body")), QItemSelectionModel::Select);
    clickButton(QStringLiteral("Pump"), 1);
    // Each group flips its own flag; the part is left alone.
    EXPECT_TRUE(qSharedPointerCast<Prax::PartGroup>(part(QStringLiteral("Pump")))->collapsed);
    // Beads was collapsed and opens while Pump closes. The pointer cast is not checked at run
    // time, so it may be used only for names that are groups.
    EXPECT_FALSE(qSharedPointerCast<Prax::PartGroup>(part(QStringLiteral("Beads")))->collapsed);
    EXPECT_EQ(m_controller->undoStack->count(), 1);
    // The collapsed group hides its parts at once.
    EXPECT_FALSE(row(QStringLiteral("Cap")).isValid());
    // The other half of the re-filter: Beads is open now, so its bead has a row for the first
    // time.
    EXPECT_TRUE(row(QStringLiteral("Bead 1")).isValid());
}

TEST_F(PartButtonsTest, GridTilesOfLockedPartsAreDimmedWhileEditing)
{
    open(Prax::kEditingMode);
    // Made here on the stack for the grid view, next to the tree's own delegate, so both can be
    // asked about the same locked row and give different answers.
    Prax::PartsGridViewDelegate delegate(m_panel->partList(), m_panel->partList()->gridView());
    EXPECT_TRUE(delegate.isItemLocked(row(QStringLiteral("Neck"))));
    EXPECT_FALSE(delegate.isItemLocked(row(QStringLiteral("Cap"))));
    EXPECT_EQ(delegate.buttons.size(), 2);
    // Tree rows never are.
    EXPECT_FALSE(m_delegate->isItemLocked(row(QStringLiteral("Neck"))));
}

TEST_F(PartPanelTest, WindowShowsThePanelsTwoPages)
{
    // The window owns the controller from here on.
    Prax::ProjectController *controller = m_controller.release();
    // From release() on, m_controller is empty: model() must not be called in this test, while
    // part() still works because it goes through m_project. The panel is the window's own, so
    // makePanel() is not used either.
    controller->updatePartThumbnails();
    QPointer<Prax::ProjectWindow> window = new Prax::ProjectWindow;
    ASSERT_TRUE(window->initialise(controller, nullptr));
    Prax::PartPanel *panel = window->partPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(window->panel(Prax::ProjectWindow::PartsRow)->proxy()->widget(), panel);
    window->resize(1000, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, VkTest::kExposeTimeoutMs));
    // The slot is called by its name, so a misspelt or renamed one shows only at run time, as a
    // false result.
    ASSERT_TRUE(QMetaObject::invokeMethod(window, "showPartsEditor", Q_ARG(bool, true)));
    Prax::ViewerPanel *host = window->panel(Prax::ProjectWindow::PartsRow);
    // The row reaches its place some time after the call, so its position is waited for; clicks
    // and screenshots need it settled.
    ASSERT_TRUE(VkTest::waitForEqual([&] { return host->pos(); }, QPointF(0, 0)));
    EXPECT_TRUE(panel->selectedPartStates().isEmpty());

    // Switched by the page buttons, as a user does.
    QTest::mouseClick(panel->partList()->viewButton(FilteredTree::GridPage), Qt::LeftButton);
    EXPECT_EQ(panel->partList()->currentPage(), FilteredTree::GridPage);
    panel->selectPart(part(QStringLiteral("Cap")), false);
    // Lets the event loop run, so that the selection is painted before the picture is taken.
    QTest::qWait(150);
    VkTest::saveScreenshot(VkUITest::windowShot(window), QStringLiteral("PartPanelGridPage"));
    QTest::mouseClick(panel->partList()->viewButton(FilteredTree::TreePage), Qt::LeftButton);
    EXPECT_EQ(panel->partList()->currentPage(), FilteredTree::TreePage);
    panel->partList()->treeView()->expandAll();
    // Selected a second time because each page keeps its own selection; the tree was expanded
    // before so that Cap's row can be seen.
    panel->selectPart(part(QStringLiteral("Cap")), false);
    QTest::qWait(150);
    VkTest::saveScreenshot(VkUITest::windowShot(window), QStringLiteral("PartPanelTreePage"));
    // The window goes here, and the controller it owns with it, before TearDown() releases the
    // project that they use.
    delete window.data();
}

} // namespace
