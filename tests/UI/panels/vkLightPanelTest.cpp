/*
 * Exercises the light panel as a whole: a real project is opened in a temporary folder, a
 * controller and light model are built on it, and a panel is created on top. Tests then pick rows,
 * click buttons, filter, rename or switch between presentation and editing modes. Results are read
 * back from the proxy model, the light editor, the working look's states and the undo stack. Row
 * lookups go through proxy or view models, while selection through the light list takes indexes of
 * the source model, so the two kinds of index must not be mixed.
 */
#include "UI/vkUITestSupport.h"

#include "UI/vkFilterSteps.h"

#include "common/vkTestSupport.h"

#include "UI/widgets/vkFilteredTreeView.h"
#include "UI/widgets/vkFilteredGridView.h"
#include "UI/widgets/vkGenericPanelButton.h"
#include "UI/widgets/vkGridViewBranch.h"
#include "UI/widgets/vkGridViewHeader.h"
#include "UI/widgets/vkLeafList.h"
#include "UI/panels/vkLightEditor.h"
#include "UI/panels/vkLightList.h"
#include "UI/models/vkLightModel.h"
#include "UI/panels/vkLightPanel.h"
#include "UI/panels/vkLightPanelButtons.h"
#include "UI/panels/vkLightProxyModel.h"
#include "UI/panels/vkLightsDelegates.h"
#include "UI/controller/vkProjectController.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/common/vkToolButton.h"

#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkLight.h"
#include "Model/project/vkProject.h"

#include "OpenGL/vkScopedGLContext.h"

#include <property/vkProperty.h>
#include <property/vkPropertyEditor.h>
#include <property/vkPropertyEditorPanel.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <functional>
#include <memory>

namespace {

using Prax::LightSP;
using Prax::LightStateSP;

// Owns the project, controller and panel for one test. The panel holds a raw pointer to the
// controller, and the light model points into the project, so they must be released in the order
// panel, controller, project.
class LightPanelTest : public ::testing::Test
{
protected:
    // A failed ASSERT here returns from SetUp, and gtest then skips the test body but still runs
    // TearDown, which therefore has to cope with a project or controller that was never made.
    void SetUp() override
    {
        m_savedIconPaths = QDir::searchPaths(QStringLiteral("icons"));
        QDir::setSearchPaths(QStringLiteral("icons"), {QStringLiteral(":/Resources/Icons")});
        // Splitter sizes stored by an earlier run would otherwise shape the layout of the panel
        // under test.
        QSettings().remove(QStringLiteral("lightPanel.splitterSizes"));
        sharedGLWidget();
        ASSERT_TRUE(m_folder.isValid());
        QString error;
        m_project = VkUITest::openProject(m_folder.path(), &error);
        ASSERT_TRUE(m_project) << error.toStdString();
        m_controller = VkUITest::makeController(m_project);
        // The model is given pointers to the project's tree and lists rather than copies, so the
        // project has to outlive it.
        m_controller->lightsModel = new Prax::LightModel(m_project->m_lightTree.data(), &m_project->m_lights,
                                                         &m_project->m_lightGroups, m_controller.get());
        // Tests index lights 0 and 1 and take the first group without checking again, so a project
        // without them must stop here.
        ASSERT_GE(m_project->m_lights.size(), 2);
        ASSERT_FALSE(m_project->m_lightGroups.isEmpty());
    }

    // Undoes SetUp in reverse: the users of the project go first, then the project, then the
    // settings and search paths that are shared by the whole process and would leak into later
    // tests.
    void TearDown() override
    {
        m_panel.reset();
        m_controller.reset();
        {
            // The project is released inside this scope, with the shared widget's GL context; the
            // inner braces end the scope before the remaining cleanup.
            Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
            m_project.reset();
        }
        QSettings().remove(QStringLiteral("lightPanel.splitterSizes"));
        QDir::setSearchPaths(QStringLiteral("icons"), m_savedIconPaths);
    }

    Prax::LightPanel *makePanel()
    {
        // The new panel is constructed before reset() deletes the old one, so both exist for a
        // moment. A test that needs the old panel gone first must reset m_panel itself.
        m_panel.reset(new Prax::LightPanel(m_controller.get(), nullptr));
        // A panel opens on its grid page, while button() and several tests work on the tree.
        m_panel->lightList()->setToTreeView();
        return m_panel.get();
    }

    // A new panel as it opens, on its grid page, shown; null when it does
    // not open on the grid or is not exposed.
    Prax::LightPanel *showGridPanel()
    {
        m_panel.reset(new Prax::LightPanel(m_controller.get(), nullptr));
        Prax::LightPanel *panel = m_panel.get();
        // On a null return the panel stays owned by m_panel and is deleted in TearDown; callers
        // only have to assert the result.
        if (panel->lightList()->currentPage() != Prax::FilteredTree::GridPage)
            return nullptr;
        panel->resize(300, 800);
        panel->show();
        return QTest::qWaitForWindowExposed(panel, VkTest::kExposeTimeoutMs) ? panel : nullptr;
    }

    // Lets the grid lay out its tiles after a change.
    void settleGrid()
    {
        // Handling events before updateSizes() in each pass lets a later pass act on layout work
        // that an earlier one queued. One pass would leave such work pending when the test
        // measures tiles.
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            m_panel->lightList()->gridView()->updateSizes();
        }
    }

    // The proxy row showing the light (or group), depth first.
    static QModelIndex find(const QAbstractItemModel *model, const QString &name,
                            const QModelIndex &parent = QModelIndex())
    {
        // Compares the display text of column 0 and tests a row before its children, so with equal
        // names the outer or earlier row wins. For "Fill Light" under "Studio", Studio is compared
        // first, then its child matches. An invalid index means no row shows that name, which
        // tests use as proof that a row is filtered out. The result is not persistent: look it up
        // again after the model changes.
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

    // Asks the current working look on each call, because applying a look replaces its state
    // objects. Keeping an old result would compare against a state no longer in use.
    LightStateSP state(const LightSP &light) const { return m_project->workingLook()->stateForLight(light); }

    // The tree delegate's button at a position.
    QSharedPointer<Prax::GenericPanelButton> button(int position) const
    {
        // Matches on the button's own position field, not its place in the list: 0 is solo, 1 mute
        // and 2 lock. An unknown position gives a null pointer, so callers assert the result
        // before use.
        auto *delegate = qobject_cast<Prax::LightsTreeViewDelegate *>(m_panel->lightList()->treeView()->itemDelegate());
        for (const QSharedPointer<Prax::GenericPanelButton> &b : delegate->buttons) {
            if (b->position == position)
                return b;
        }
        return {};
    }

    QStringList m_savedIconPaths;
    // Declared before the project so that, as members are destroyed in reverse order, the folder
    // is removed after the project opened in it.
    QTemporaryDir m_folder;
    QSharedPointer<Prax::Project> m_project;
    std::unique_ptr<Prax::ProjectController> m_controller;
    std::unique_ptr<Prax::LightPanel> m_panel;
};

TEST_F(LightPanelTest, TheFilterNeverMovesTheEditorOffThePickedLight)
{
    Prax::LightPanel *panel = makePanel();
    panel->resize(300, 800);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, VkTest::kExposeTimeoutMs));
    Prax::LightList *list = panel->lightList();
    LightSP fill;
    // qAsConst keeps the range loop from detaching the project's shared vector. The light is found
    // by name because the filter texts below are chosen to match that name.
    for (const LightSP &light : qAsConst(m_project->m_lights)) {
        if (light->name == QLatin1String("Fill Light"))
            fill = light;
    }
    ASSERT_TRUE(fill);
    // "ill" keeps Studio {Fill Light}; widened to "i" it brings back Key
    // Light before it and Effects {Rim Light} after it. "Key" hides it.
    const QVector<VkUITest::FilterStep> steps = VkUITest::filterSteps(QStringLiteral("ill"), QStringLiteral("Key"));
    // An ASSERT that fails inside the lambda returns from the lambda alone, so it ends one step
    // and not the whole test.
    VkUITest::forEachPageAndStep(list, steps, [&](const VkUITest::FilterStep &step) {
        const QModelIndex row = find(list->proxyModel(), QStringLiteral("Fill Light"));
        ASSERT_TRUE(row.isValid());
        // ClearAndSelect drops whatever the previous step left selected, so every step starts from
        // the same single pick.
        list->currentView()->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
        // Proves the editor was on the picked light before the filter changes; otherwise an empty
        // editor after the "Key" step could pass without the filter having done anything.
        ASSERT_EQ(panel->lightEditor()->lightStates(), QVector<LightStateSP>{state(fill)});
        step.apply(list->filterField());
        // When the filter hides the pick, both selection and editor must become empty. With "Key",
        // Key Light is still listed, and moving the current row to it would let the user edit a
        // light they never picked.
        const QVector<LightStateSP> expected =
            step.keepsPick ? QVector<LightStateSP>{state(fill)} : QVector<LightStateSP>();
        EXPECT_EQ(list->selectedLightStates(), expected);
        // What the editor shows and edits.
        EXPECT_EQ(panel->lightEditor()->lightStates(), expected);
    });
}

TEST_F(LightPanelTest, ProxyHidesHiddenAndLockedLightsAndAnswersWorkingLookStates)
{
    const LightSP first = m_project->m_lights[0];
    const LightSP second = m_project->m_lights[1];
    Prax::LightPanel *panel = makePanel();
    m_controller->changeEditMode(Prax::kPresentationMode);
    const QAbstractItemModel *proxy = panel->proxyModel();

    const QModelIndex row = find(proxy, first->name);
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(row.data(Prax::TreeObjectModelBase::ObjectRole).value<LightStateSP>(), state(first));
    // The state behind a row can be read through ObjectRole but not replaced through the proxy:
    // setData must report failure.
    EXPECT_FALSE(panel->proxyModel()->setData(row, QVariant(), Prax::TreeObjectModelBase::ObjectRole));

    second->hidden = true;
    first->locked = true;
    // The flags above are plain writes to the lights. The controller is already in presentation
    // mode, so the test counts on this call filtering the rows again even though the value does
    // not change.
    panel->proxyModel()->setEditing(false);
    EXPECT_FALSE(find(proxy, first->name).isValid());
    EXPECT_FALSE(find(proxy, second->name).isValid());

    // Editing lists locked lights but never hidden ones.
    m_controller->changeEditMode(Prax::kEditingMode);
    EXPECT_TRUE(find(proxy, first->name).isValid());
    EXPECT_FALSE(find(proxy, second->name).isValid());

    // A group whose lights are all locked or hidden has no row outside editing.
    second->hidden = false;
    // Both flags are cleared so that the group check below depends on the locks set on the group's
    // own children.
    first->locked = false;
    const LightSP group = m_project->m_lightGroups.first();
    const auto *node = Prax::TreeObjectNode<LightSP, LightSP>::findNode(m_project->m_lightTree.data(), group.data());
    ASSERT_TRUE(node);
    // Covers direct children only. A node holds its object in item or in groupObject depending on
    // isItem, so reading the wrong one would miss nested groups. The group itself is left
    // unlocked: it must vanish because nothing below it is listed.
    for (const auto *child : node->children)
        (child->isItem ? child->item : child->groupObject)->locked = true;
    m_controller->changeEditMode(Prax::kPresentationMode);
    EXPECT_FALSE(find(proxy, group->name).isValid());
    // Editing lists locked lights again, so the group has rows to show and comes back.
    m_controller->changeEditMode(Prax::kEditingMode);
    EXPECT_TRUE(find(proxy, group->name).isValid());
}

TEST_F(LightPanelTest, ButtonsActOnTheRowTheSelectionOrWithAltOnEveryState)
{
    Prax::LightPanel *panel = makePanel();
    Prax::LightList *list = panel->lightList();
    const QAbstractItemModel *proxy = panel->proxyModel();
    const LightSP a = m_project->m_lights[0];
    const LightSP b = m_project->m_lights[1];
    // A starts muted while B is soloed and not muted, so one click on mute can show a flip in both
    // directions and its effect on solo.
    state(a)->mute = true;
    state(b)->mute = false;
    state(b)->solo = true;
    const QModelIndex rowA = find(proxy, a->name);
    ASSERT_TRUE(rowA.isValid());

    const QSharedPointer<Prax::GenericPanelButton> solo = button(0);
    const QSharedPointer<Prax::GenericPanelButton> mute = button(1);
    const QSharedPointer<Prax::GenericPanelButton> lock = button(2);
    ASSERT_TRUE(solo && mute && lock);
    // A tool tip names what a click would do, not the present state: A is muted, so its mute
    // button offers to unmute.
    EXPECT_EQ(mute->toolTip(rowA), QStringLiteral("Unmute this light"));
    EXPECT_EQ(solo->toolTip(rowA), QStringLiteral("Make this light solo"));
    // The lock button shows only while editing.
    EXPECT_FALSE(lock->isVisible(rowA));

    // A and B selected: a click on A's mute flips each on its own.
    list->select(m_controller->lightsModel->indexOf(Prax::TreeObjectNode<LightSP, LightSP>::findNode(
                     m_project->m_lightTree.data(), a.data())),
                 QItemSelectionModel::ClearAndSelect);
    // Select adds B to the selection, where ClearAndSelect would have dropped A. Both indexes come
    // from the source model, unlike the proxy rows the buttons take.
    list->select(m_controller->lightsModel->indexOf(Prax::TreeObjectNode<LightSP, LightSP>::findNode(
                     m_project->m_lightTree.data(), b.data())),
                 QItemSelectionModel::Select);
    ASSERT_EQ(list->selectedLightStates().size(), 2);
    EXPECT_EQ(panel->lightEditor()->lightStates().size(), 2);
    // The first argument says whether Alt is held. Without it, A goes from muted to unmuted and B
    // from unmuted to muted; muting B also clears its solo flag. The undo text stays "Mute
    // Selected Lights" even though A was unmuted.
    mute->clicked(false, find(proxy, a->name));
    EXPECT_FALSE(state(a)->mute);
    EXPECT_TRUE(state(b)->mute);
    EXPECT_FALSE(state(b)->solo);
    EXPECT_EQ(m_controller->undoStack->undoText(), QStringLiteral("Mute Selected Lights"));

    // Alt: every light and group takes the inverse of A's flag.
    state(a)->mute = true;
    state(b)->solo = true;
    // With Alt, A's mute flag is inverted once, from true to false, and that one value goes to all
    // states instead of each being flipped. B's solo flag, set just before, must be cleared as
    // well.
    mute->clicked(true, find(proxy, a->name));
    const Prax::LookSP look = m_project->workingLook();
    // Adding the two vectors gives one joined copy, so lights and groups are checked by the same
    // loop, whether or not they were selected.
    for (const LightStateSP &s : look->lightStates + look->lightGroupStates) {
        SCOPED_TRACE(s->light->name.toStdString());
        EXPECT_FALSE(s->mute);
        EXPECT_FALSE(s->solo);
    }

    // A muted group's tool tip.
    const LightSP group = m_project->m_lightGroups.first();
    state(group)->mute = true;
    const QModelIndex groupRow = find(proxy, group->name);
    ASSERT_TRUE(groupRow.isValid());
    EXPECT_EQ(mute->toolTip(groupRow), QStringLiteral("Unmute this lights' group"));
    EXPECT_EQ(lock->toolTip(groupRow), QStringLiteral("Lock this group"));
}

TEST_F(LightPanelTest, OnItsGridPageItOpensWithNothingSelectedAndTheEditorChangesNothing)
{
    Prax::LightPanel *panel = showGridPanel();
    ASSERT_TRUE(panel);
    settleGrid();
    EXPECT_TRUE(panel->lightList()->selectedIndexes().isEmpty());
    Prax::LightEditor *editor = panel->lightEditor();
    EXPECT_FALSE(editor->isEnabled());
    EXPECT_FALSE(editor->shownState());

    // What a drag of the intensity would ask for: no state, listed or not,
    // changes, and no step is made.
    QVector<float> intensities;
    // Intensities are recorded by position and compared by position afterwards, so the order of
    // the states must stay the same. Groups are recorded too, since a change could land on a state
    // with no tile of its own.
    for (const LightStateSP &state : m_project->workingLook()->lightStates)
        intensities.append(state->intensity);
    QVector<float> groupIntensities;
    for (const LightStateSP &state : m_project->workingLook()->lightGroupStates)
        groupIntensities.append(state->intensity);
    QVector<Vostrek::PropertyUI::PropertyEditor *> editors;
    // Taking a property from the editor's own panel sends the change down the same path as a
    // user's drag.
    editor->panel()->getEditors(editors, Vostrek::PropertyUI::kPropertyTypeFloat);
    ASSERT_FALSE(editors.isEmpty());
    editor->setValue(editors.first()->property(), 4.0f, Prax::LightEditor::NoChangeFlags);
    for (int i = 0; i < intensities.size(); ++i)
        EXPECT_FLOAT_EQ(m_project->workingLook()->lightStates[i]->intensity, intensities[i]) << i;
    for (int i = 0; i < groupIntensities.size(); ++i)
        EXPECT_FLOAT_EQ(m_project->workingLook()->lightGroupStates[i]->intensity, groupIntensities[i]) << i;
    // A step that changes nothing would still clutter the user's undo history, so the count is
    // checked as well as the values.
    EXPECT_EQ(m_controller->undoStack->count(), 0);
}

TEST_F(LightPanelTest, GroupSelectionEnablesRemoveAndTheEditorFollows)
{
    Prax::LightPanel *panel = makePanel();
    m_controller->changeEditMode(Prax::kEditingMode);
    // Needed for the visibility checks at the end: isVisible() is false for any child of a window
    // that is not shown, so without this they would pass in either mode.
    panel->show();
    EXPECT_FALSE(panel->removeGroupButton()->isEnabled());
    EXPECT_FALSE(panel->lightEditor()->isEnabled());
    const LightSP group = m_project->m_lightGroups.first();
    // Groups live in the same node tree as lights, so a group is found and selected through the
    // same lookup.
    const QModelIndex source = m_controller->lightsModel->indexOf(
        Prax::TreeObjectNode<LightSP, LightSP>::findNode(m_project->m_lightTree.data(), group.data()));
    panel->lightList()->select(source, QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(panel->removeGroupButton()->isEnabled());
    EXPECT_EQ(panel->lightEditor()->shownState(), state(group));

    // Presentation hides the group buttons.
    m_controller->changeEditMode(Prax::kPresentationMode);
    EXPECT_FALSE(panel->removeGroupButton()->isVisible());
    EXPECT_FALSE(panel->addLightGroupButton()->isVisible());
    EXPECT_EQ(panel->lightList()->treeView()->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(LightPanelTest, RenamingInPlaceOnlyWhileEditingOnBothPages)
{
    // A new panel opens on the grid, so the grid must follow the mode as
    // the tree does.
    Prax::LightPanel *panel = showGridPanel();
    ASSERT_TRUE(panel);
    Prax::LightList *list = panel->lightList();
    GridView *grid = list->gridView();
    const auto settle = [this] { settleGrid(); };
    // Names are renamed from a tile's strip below its picture, a group's
    // header, and on the tree from right of a row's icon, clear of the
    // buttons at its bottom right.
    const auto doubleClick = [grid](QAbstractItemView *view, const QModelIndex &row) {
        // Mouse events go to the widget that really receives them, and the point must be in that
        // widget's coordinates. For the tree that is the viewport: 8 pixels right of the icon's
        // width and 3 below the row's top.
        QWidget *target = view->viewport();
        QPoint at = view->visualRect(row).topLeft() + QPoint(view->iconSize().width() + 8, 3);
        if (view == grid) {
            // A group row has a branch of its own with a header; a light's row has none, and its
            // tile sits in the leaf list of its parent's branch.
            if (GridViewBranch *branch = grid->branchFor(row)) {
                target = branch->header();
                at = branch->header()->label()->geometry().center();
            } else {
                // visualRect() answers in the grid viewport's coordinates, while the click goes to
                // the leaf list's viewport, hence the mapping. The point lies 6 pixels below the
                // picture's height, inside the name strip.
                target = grid->branchFor(row.parent())->leafList()->viewport();
                at = target->mapFrom(grid->viewport(),
                                     grid->visualRect(row).topLeft() + QPoint(8, grid->iconSize().height() + 6));
            }
        }
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(target, Qt::LeftButton, Qt::NoModifier, at);
    };
    const auto pressF2 = [](QAbstractItemView *view, const QModelIndex &row) {
        view->setCurrentIndex(row);
        QTest::keyClick(view, Qt::Key_F2);
    };
    // Compared as an exact set, so a missing or an additional trigger fails the test on either
    // page.
    const QAbstractItemView::EditTriggers editingTriggers =
        QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed;

    const struct {
        const char *name;
        Prax::Mode mode;
        bool renames;
    } modes[] = {
        {"presentation", Prax::kPresentationMode, false},
        {"editing", Prax::kEditingMode, true},
    };
    const struct {
        const char *name;
        int page;
    } pages[] = {{"grid", Prax::FilteredTree::GridPage}, {"tree", Prax::FilteredTree::TreePage}};
    const struct {
        const char *name;
        std::function<void(QAbstractItemView *, const QModelIndex &)> start;
    } triggers[] = {{"F2", pressF2}, {"double click", doubleClick}};
    const QString names[] = {m_project->m_lights[0]->name, m_project->m_lightGroups.first()->name};

    // Runs 2 modes, 2 pages, 2 names and 2 triggers, 16 cases in all; an editor must open in the 8
    // editing cases and in none of the others.
    for (const auto &mode : modes) {
        m_controller->changeEditMode(mode.mode);
        for (const auto &page : pages) {
            if (page.page == Prax::FilteredTree::TreePage)
                list->setToTreeView();
            else
                list->setToSectionView();
            // Double clicks are aimed by tile and header geometry, which is out of date until the
            // grid is laid out again after a mode or page change.
            settle();
            QAbstractItemView *view = list->currentView();
            SCOPED_TRACE(std::string(mode.name) + " on the " + page.name + " page");
            EXPECT_EQ(view->editTriggers(), mode.renames ? editingTriggers : QAbstractItemView::NoEditTriggers);
            for (const QString &name : names) {
                for (const auto &trigger : triggers) {
                    // The parentheses build a QString first and convert it, because two plain C
                    // strings cannot be added.
                    SCOPED_TRACE(trigger.name + (" on " + name).toStdString());
                    // Searched in the view's own model, since a view accepts only indexes of that
                    // model, and searched again for each trigger rather than kept across edits.
                    const QModelIndex row = find(view->model(), name);
                    ASSERT_TRUE(row.isValid());
                    trigger.start(view, row);
                    QApplication::processEvents();
                    QLineEdit *editor = view->findChild<QLineEdit *>();
                    EXPECT_EQ(editor != nullptr, mode.renames);
                    if (!editor)
                        continue;
                    EXPECT_EQ(editor->text(), name);
                    // Escape closes the editor without committing, so the name stays as it was for
                    // the next trigger and no undo step is made.
                    QTest::keyClick(editor, Qt::Key_Escape);
                    // Item views dispose of a closed editor with deleteLater(). Deferred deletes
                    // are flushed explicitly here; otherwise the next findChild() could return the
                    // old line edit and count it as newly opened.
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    ASSERT_FALSE(view->findChild<QLineEdit *>());
                }
            }
        }
    }
    EXPECT_EQ(m_controller->undoStack->count(), 0);
}

TEST_F(LightPanelTest, TheEditorFollowsTheWorkingLookThroughApplyingALookAndItsUndo)
{
    // Applying a look, and undoing that, gives the working look new state
    // objects: the editor must show and change those, not the ones that
    // went with the old working look.
    const LightSP light = m_project->m_lights[0];
    Prax::LightPanel *panel = makePanel();
    m_controller->changeEditMode(Prax::kEditingMode);
    const QModelIndex source = m_controller->lightsModel->indexOf(
        Prax::TreeObjectNode<LightSP, LightSP>::findNode(m_project->m_lightTree.data(), light.data()));
    panel->lightList()->select(source, QItemSelectionModel::ClearAndSelect);
    Prax::LightEditor *editor = panel->lightEditor();
    ASSERT_EQ(editor->shownState(), state(light));

    ASSERT_FALSE(m_project->m_looks.isEmpty());
    // Holding the shared pointer keeps the old state alive, so its address cannot be reused and
    // the inequality below really proves a new object.
    const LightStateSP before = state(light);
    m_controller->setLook(m_project->m_looks.last());
    ASSERT_NE(state(light), before);
    EXPECT_EQ(editor->shownState(), state(light));
    m_controller->undoStack->undo();
    // state() is evaluated again after the undo, so the editor is compared with the state now in
    // the working look, not with the one from the applied look.
    EXPECT_EQ(editor->shownState(), state(light));

    // A change made in the editor now reaches the working look.
    namespace P = Vostrek::PropertyUI;
    // Built by hand instead of taken from the panel, with a range of 0 to 5. It lives on the stack
    // and outlasts the setValue() call that takes its address.
    P::Property intensity(QStringLiteral("intensity"), QStringLiteral("Intensity"), P::kPropertyTypeFloat,
                          QVariant::fromValue(0.0f), QVariant::fromValue(5.0f), QVariant());
    // Relative to the present value, so the change is real whatever the project holds: from 1.0 it
    // would go to 1.5, and undo must bring back 1.0. A start above 4.5 would leave the property's
    // range.
    const float target = state(light)->intensity + 0.5f;
    editor->setValue(&intensity, QVariant::fromValue(target), P::IPropertyEditorDelegate::NoChangeFlags);
    EXPECT_FLOAT_EQ(state(light)->intensity, target);
    m_controller->undoStack->undo();
    EXPECT_FLOAT_EQ(state(light)->intensity, target - 0.5f);
}

TEST_F(LightPanelTest, SplitterSurvivesReopening)
{
    Prax::LightPanel *panel = makePanel();
    panel->resize(300, 600);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, VkTest::kExposeTimeoutMs));
    QSplitter *splitter = panel->lightSplitter();
    // A splitter's handle 0 is always hidden; handle 1 is the one between the first two widgets.
    QWidget *handle = splitter->handle(1);
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, start);
    // Made by hand because a splitter handle ignores moves without the left button held. A move
    // event carries that in buttons(), the fifth argument, while button() is NoButton since no
    // button changed.
    QMouseEvent move(QEvent::MouseMove, start + QPoint(0, -80), handle->mapToGlobal(start + QPoint(0, -80)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, start + QPoint(0, -80));
    const QList<int> sizes = splitter->sizes();
    // Checked before the panel is destroyed, so the sizes are stored by the drag itself. Without
    // this, two panels with equal default sizes would pass the comparison at the end.
    ASSERT_TRUE(QSettings().contains(QStringLiteral("lightPanel.splitterSizes")));

    // Destroyed before makePanel() so that the two panels never overlap, as in a real close and
    // reopen.
    m_panel.reset();
    panel = makePanel();
    // The same 300 by 600 as before: a splitter shares out its space by the available size, so
    // another height would give other numbers even with the sizes restored.
    panel->resize(300, 600);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, VkTest::kExposeTimeoutMs));
    EXPECT_EQ(panel->lightSplitter()->sizes(), sizes);
}

TEST_F(LightPanelTest, GridTilesAndGroupHeadersCarryTheLightButtons)
{
    Prax::LightPanel *panel = showGridPanel();
    ASSERT_TRUE(panel);
    Prax::LightList *list = panel->lightList();
    GridView *grid = list->gridView();
    const auto settle = [this] { settleGrid(); };
    settle();
    // Tiles take the panel's width left of the grid's scroll bar.
    const QScrollBar *bar = grid->verticalScrollBar();
    const QSize image = m_project->m_size;
    // The width is 300 - 14 = 286, less the scroll bar if it shows; the height is worked out from
    // 286 without that reduction. Multiplying before dividing keeps precision in integers: a 1920
    // by 1080 image gives 286 * 1080 / 1920 = 160. The actual size is polled, but the expected one
    // is computed once, with the bar as it is now.
    ASSERT_TRUE(VkTest::waitForEqual([&] { return grid->iconSize(); },
                                     QSize(300 - 14 - (bar->isVisible() ? bar->width() : 0),
                                           (300 - 14) * image.height() / image.width())));

    const LightSP light = m_project->m_lights[0];
    const LightSP group = m_project->m_lightGroups.first();
    const QModelIndex tile = find(grid->model(), light->name);
    const QModelIndex groupRow = find(grid->model(), group->name);
    ASSERT_TRUE(tile.isValid() && groupRow.isValid());
    // A tile belongs to its parent group's branch, whereas a group's header, used below, belongs
    // to the group's own branch.
    GridViewBranch *branch = grid->branchFor(tile.parent());
    ASSERT_TRUE(branch);
    LeafList *leaves = branch->leafList();
    auto *delegate = qobject_cast<Prax::LightsGridViewDelegate *>(leaves->itemDelegate());
    ASSERT_TRUE(delegate);
    ASSERT_EQ(delegate->buttons.size(), 3);
    GridViewHeader *header = grid->branchFor(groupRow)->header();
    ASSERT_TRUE(header);
    ASSERT_EQ(header->buttons().size(), 3);
    // The index in each list must equal the button's position, because the code below picks solo,
    // mute and lock by index.
    for (int position = 0; position < 3; ++position) {
        SCOPED_TRACE(position);
        EXPECT_EQ(delegate->buttons.at(position)->position, position);
        EXPECT_EQ(header->buttons().at(position)->position, position);
    }
    EXPECT_EQ(delegate->buttons.at(1)->toolTip(tile), QStringLiteral("Mute this light"));
    EXPECT_EQ(header->buttons().at(1)->toolTip(groupRow), QStringLiteral("Mute this lights' group"));

    // A click on the tile's M mutes its light and selects nothing.
    const QRect square = delegate->buttons.at(1)->buttonRect(grid->visualRect(tile));
    QTest::mouseClick(leaves->viewport(), Qt::LeftButton, Qt::NoModifier,
                      leaves->viewport()->mapFrom(grid->viewport(), square.center()));
    EXPECT_TRUE(state(light)->mute);
    EXPECT_EQ(m_controller->undoStack->undoText(), QStringLiteral("Mute Selected Lights"));
    // The button has to consume the click; if it also reached the tile, muting a light would
    // change what the editor shows.
    EXPECT_TRUE(list->selectedLightStates().isEmpty());

    // The header's S solos the group's state.
    QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier,
                      header->buttons().at(0)->buttonRect(header->buttonArea()).center());
    EXPECT_TRUE(state(group)->solo);
    EXPECT_EQ(m_controller->undoStack->undoText(), QStringLiteral("Solo Selected Lights"));
    // Two clicks, two steps: the solo click must neither merge with the mute before it nor add a
    // step of its own for clearing flags.
    EXPECT_EQ(m_controller->undoStack->count(), 2);

    // While editing, a tile of an effectively locked light is dimmed.
    m_controller->changeEditMode(Prax::kEditingMode);
    settle();
    // The effective flag is set directly, without locking the light or a group. isItemLocked()
    // reads it when called, so clearing it below takes effect with no new layout.
    light->effectiveLocked = true;
    const QModelIndex lockedTile = find(grid->model(), light->name);
    ASSERT_TRUE(lockedTile.isValid());
    // Branch and delegate are fetched again instead of reusing the pointers from before the mode
    // change and the new layout.
    auto *editingDelegate =
        qobject_cast<Prax::LightsGridViewDelegate *>(grid->branchFor(lockedTile.parent())->leafList()->itemDelegate());
    ASSERT_TRUE(editingDelegate);
    EXPECT_TRUE(editingDelegate->isItemLocked(lockedTile));
    EXPECT_TRUE(editingDelegate->buttons.at(2)->isVisible(lockedTile));
    light->effectiveLocked = false;
    EXPECT_FALSE(editingDelegate->isItemLocked(lockedTile));
    VkTest::saveScreenshot(panel, QStringLiteral("light-panel-grid"));
}

TEST_F(LightPanelTest, Screenshot)
{
    Prax::LightPanel *panel = makePanel();
    // Written straight to the state before the panel is shown, so the picture includes a muted
    // light next to the selected second one.
    m_project->workingLook()->stateForLight(m_project->m_lights[0])->mute = true;
    panel->resize(300, 600);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, VkTest::kExposeTimeoutMs));
    panel->lightList()->select(m_controller->lightsModel->indexOf(Prax::TreeObjectNode<LightSP, LightSP>::findNode(
                                   m_project->m_lightTree.data(), m_project->m_lights[1].data())),
                               QItemSelectionModel::ClearAndSelect);
    // An empty result means no screenshot was saved, and fails the test.
    EXPECT_FALSE(VkTest::saveScreenshot(panel, QStringLiteral("light-panel")).isEmpty());
}

} // namespace
