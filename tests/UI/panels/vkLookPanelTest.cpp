/*
 * Drives the looks panel through its list, buttons, menu actions and window slots, then compares
 * the project, the looks tree as text, the selection and the undo stack with what is expected. One
 * fixture puts a bare panel over a controller that renders with a recording double; the other
 * opens whole project windows, where the panel sits in the viewer's scene and has to slide in
 * before it can be clicked. Tests name a look, turn the name into a source or proxy index, act on
 * it, and read the outcome. Actions, icon search paths and settings are shared by the whole
 * process, so state left there reaches later tests. Both fixtures destroy widgets before the
 * project, and release the project with the shared GL context current.
 */
#include <GL/glew.h>

#include "UI/vkUITestSupport.h"

#include "UI/vkFilterSteps.h"
#include "UI/vkPromptRecorder.h"
#include "UI/vkTestApplication.h"
#include "common/vkTestSupport.h"
#include "vkProjectArchive.h"
#include "vkSceneDescription.h"

#include "UI/common/vkActionIds.h"
#include "UI/common/vkActionManager.h"
#include "UI/widgets/vkFilteredGridView.h"
#include "UI/widgets/vkFilteredTree.h"
#include "UI/widgets/vkFilteredTreeView.h"
#include "UI/widgets/vkGenericGridViewDelegate.h"
#include "UI/widgets/vkGridViewBranch.h"
#include "UI/widgets/vkGridViewHeader.h"
#include "UI/widgets/vkLeafList.h"
#include "UI/widgets/vkIItemElementFactory.h"
#include "UI/panels/vkLightList.h"
#include "UI/panels/vkPartList.h"
#include "UI/panels/vkLightPanel.h"
#include "UI/panels/vkLookPanel.h"
#include "UI/panels/vkLookPanelDelegateFactory.h"
#include "UI/panels/vkPartPanel.h"
#include "UI/models/vkLightModel.h"
#include "UI/models/vkLooksObjectModel.h"
#include "UI/models/vkPartModel.h"
#include "UI/controller/vkProjectController.h"
#include "UI/viewer/vkProjectViewer.h"
#include "UI/window/vkProjectWindow.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/widgets/vkSortFilterProxyModelWithRejectingID.h"
#include "UI/common/vkToolButton.h"
#include "UI/viewer/vkViewerPanel.h"

#include "Model/documents/vkXMLProjectReader.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLook.h"
#include "Model/project/vkProject.h"
#include "Model/settings/vkSettingsNames.h"

#include "OpenGL/vkScopedGLContext.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QGLContext>
#include <QGLWidget>
#include <QGraphicsProxyWidget>
#include <QListView>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <functional>
#include <memory>

namespace {

using Prax::FilteredTree;
using Prax::LookSP;
using LookNode = Prax::TreeObjectNode<LookSP, Prax::ZarnObjectSP>;
using VkUITest::RecordingThumbnailRenderer;

// The tree as text: names in row order, a group's children in brackets.
QString describeTree(const LookNode *node)
{
    QStringList parts;
    for (const LookNode *child : node->children) {
        QString text = child->displayName();
        // A group prints its brackets even with no children, so an empty one reads "New Group[]"
        // and cannot be mistaken for a look named "New Group". Groups within groups nest their
        // brackets through the recursion.
        if (!child->isItem)
            text += QLatin1Char('[') + describeTree(child) + QLatin1Char(']');
        parts << text;
    }
    return parts.join(QLatin1Char(','));
}

// The generated project ("Original", then the group "Variations" holding
// "Ocean", "Sunset" and "Striped Label") behind a set-up controller that
// renders with the recording double, and the panel over it.
class LookPanelTest : public ::testing::Test
{
protected:
    // A fatal failure in here skips the test body but still runs TearDown, so TearDown has to cope
    // with a controller or project that was never made. The tree is asserted at the end of the
    // loading so that a changed generated project fails here once, and not as a puzzling mismatch
    // in the tests that spell the tree out.
    void SetUp() override
    {
        // Search paths belong to the process and not to this fixture. The old list is kept before
        // it is replaced, and TearDown puts it back for the tests that follow.
        m_savedIconPaths = QDir::searchPaths(QStringLiteral("icons"));
        QDir::setSearchPaths(QStringLiteral("icons"), {QStringLiteral(":/Resources/Icons")});
        sharedGLWidget();
        ASSERT_TRUE(m_folder.isValid());
        QString error;
        m_project = VkUITest::openProject(m_folder.path(), &error);
        ASSERT_TRUE(m_project) << error.toStdString();
        m_controller.reset(new Prax::ProjectController);
        // Set before the project is handed over, so that a renderer asked for while the project is
        // being set is already the recording double and not a GL one.
        m_controller->thumbnailRendererFactory = VkUITest::recordingRendererFactory(&m_made);
        ASSERT_TRUE(m_controller->setProject(m_project, nullptr));
        ASSERT_TRUE(m_controller->looksModel);
        ASSERT_EQ(tree(), "Original,Variations[Ocean,Sunset,Striped Label]");
        // The window makes these before its panels.
        Vostrek::UI::ActionManager *manager = Vostrek::UI::ActionManager::instance();
        // The manager is shared by the process and keeps actions made by an earlier test. The
        // lookup comes first so that no second action is created under an id that is already
        // taken.
        for (const char *id : {"vostrek.application.removeLook", "vostrek.application.duplicateLook",
                               "vostrek.application.updateLook", "vostrek.application.loadSelectedLook"}) {
            if (!manager->action(QLatin1String(id)))
                manager->createAction(QLatin1String(id), QLatin1String(id), nullptr);
        }
        // The vector holds plain pointers: clearing it forgets the renderers made during set-up
        // and deletes none of them.
        m_made.clear();
    }

    // The panel goes first because it was built on the raw controller pointer. The controller and
    // then the project are released inside the scope, which keeps the shared widget's context
    // current for whatever GL objects they let go of. Leaving this to the member destructors would
    // keep the same order but lose the context.
    void TearDown() override
    {
        m_panel.reset();
        {
            Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
            m_controller.reset();
            m_project.reset();
        }
        QDir::setSearchPaths(QStringLiteral("icons"), m_savedIconPaths);
    }

    // The mode is changed after the panel exists, so the panel meets it as a change and has to
    // react to it. The fixture owns the panel: the returned pointer is good until the next
    // makePanel or TearDown. The default is the editing mode because the original look is listed
    // there and hidden in the presentation mode.
    Prax::LookPanel *makePanel(Prax::Mode mode = Prax::kEditingMode)
    {
        m_panel.reset(new Prax::LookPanel(m_controller.get(), nullptr));
        m_controller->changeEditMode(mode);
        return m_panel.get();
    }

    static QAction *action(const char *id) { return Vostrek::UI::ActionManager::instance()->action(QLatin1String(id)); }

    std::string tree() const { return describeTree(m_controller->looksModel->root()).toStdString(); }

    // Gives an index of the source model, which is valid whether or not the filter or the mode
    // hides the row. Code that talks to a view has to map it through the panel's proxy first. An
    // unknown name gives an invalid index.
    QModelIndex sourceIndex(const QString &name) const
    {
        const LookNode *node = find(m_controller->looksModel->root(), name);
        return node ? m_controller->looksModel->indexOf(node) : QModelIndex();
    }

    // Searches depth first and returns the first match, so with two equal names the upper one
    // wins. Groups match as well as looks, which lets tests select "Variations" by name. Returns
    // null when nothing below the node has the name.
    static const LookNode *find(const LookNode *node, const QString &name)
    {
        for (const LookNode *child : node->children) {
            if (child->displayName() == name)
                return child;
            if (const LookNode *below = find(child, name))
                return below;
        }
        return nullptr;
    }

    // Searches the project's flat list of looks and not the tree, so a group's name gives null
    // here although find would return its node. The tests use the null result to show that a look
    // is gone.
    LookSP look(const QString &name) const
    {
        for (const LookSP &l : qAsConst(m_project->m_looks)) {
            if (l->name == name)
                return l;
        }
        return LookSP();
    }

    // Selects the rows of the page shown, the first also made current.
    void select(const QStringList &names)
    {
        FilteredTree *list = m_panel->looksList();
        // Drops the current row together with the selection. With an empty list of names the page
        // is therefore left without a current row too, so a command cannot fall back on one.
        list->currentView()->selectionModel()->clear();
        for (const QString &name : names) {
            const QModelIndex index = sourceIndex(name);
            // A fatal assertion returns from this helper alone; the calling test carries on with
            // whatever was selected up to then.
            ASSERT_TRUE(index.isValid()) << name.toStdString();
            list->select(index, QItemSelectionModel::Select);
        }
        if (!names.isEmpty()) {
            // NoUpdate moves the current row without touching the selection built above. The
            // list's own select is handed a source index, while the selection model belongs to the
            // view and needs the proxy's index, hence the mapping here.
            list->currentView()->selectionModel()->setCurrentIndex(
                m_panel->proxyModel()->mapFromSource(sourceIndex(names.first())), QItemSelectionModel::NoUpdate);
        }
    }

    // Gives an empty string when nothing is selected, which tests compare with "". Several names
    // come in the order the list reports them, which need not be the order in which they were
    // picked.
    std::string selectedNames() const
    {
        QStringList result;
        for (const QModelIndex &index : m_panel->looksList()->selectedIndexes())
            result << index.data().toString();
        return result.join(QLatin1Char(',')).toStdString();
    }

    // What a renderer was made for and asked, kept when it goes.
    struct Gone
    {
        QSize size;
        // The arguments of the recorded calls as text, one entry for each call, so a single
        // setOutputSRGB(true) reads as the list {"1"}. A second call would make the list longer
        // and fail the comparison.
        QStringList outputSRGB;
        QStringList filters;
        QStringList looks;
        // The context that was current while the renderer was being destroyed. Noting it lets a
        // test check that the renderer went while the shared context was there to free its GL
        // objects.
        const QGLContext *current = nullptr;
    };

    // Renderers made from here on report to m_gone when destroyed.
    void recordRenderers()
    {
        m_controller->thumbnailRendererFactory = [this](const QSharedPointer<Prax::Project> &, const QSize &size) {
            auto *renderer = new RecordingThumbnailRenderer(size);
            // Runs while the renderer is on its way out, so size and arguments are copied into
            // m_gone by value. Capturing the fixture is sound because TearDown resets the
            // controller, and the factory with it, while the fixture is still alive.
            renderer->destroyed = [this, renderer] {
                m_gone.append({renderer->size, renderer->arguments(QStringLiteral("setOutputSRGB")),
                               renderer->arguments(QStringLiteral("setFilter")),
                               renderer->arguments(QStringLiteral("renderLook")), QGLContext::currentContext()});
            };
            return renderer;
        };
    }

    // Filled in the order in which renderers are destroyed, not made. A test that expects one
    // renderer for each action has to clear it before the action.
    QVector<Gone> m_gone;
    QStringList m_savedIconPaths;
    QTemporaryDir m_folder;
    QSharedPointer<Prax::Project> m_project;
    QVector<RecordingThumbnailRenderer *> m_made;
    std::unique_ptr<Prax::ProjectController> m_controller;
    // Declared after the controller and the project, so that plain member destruction would also
    // take the panel first.
    std::unique_ptr<Prax::LookPanel> m_panel;
};

// Walks both pages of the list through the filter steps. Each step picks Striped Label, changes
// the filter text, and then runs Load and Delete only where their actions are enabled. Where the
// step keeps the pick, exactly that look is applied and removed; where it hides the pick, the
// selection is empty and neither command may touch a neighbouring row.
TEST_F(LookPanelTest, TheFilterNeverMovesTheSelectionOffThePickedLook)
{
    Prax::LookPanel *panel = makePanel();
    panel->resize(300, 600);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, VkTest::kExposeTimeoutMs));
    FilteredTree *list = panel->looksList();
    QUndoStack *stack = m_controller->undoStack;
    QVector<LookSP> applied;
    // The panel is the context object of the connection, so the connection ends when the panel is
    // destroyed. Collecting the looks in a vector shows both which look was applied and that it
    // happened once.
    QObject::connect(m_controller.get(), &Prax::ProjectController::lookChanged, panel,
                     [&applied](LookSP l) { applied.append(l); });
    const std::string all = "Original,Variations[Ocean,Sunset,Striped Label]";
    // "Stri" keeps Variations {Striped Label}; widened to "S" it brings
    // Sunset back just above it. "Ocean" hides it.
    const QVector<VkUITest::FilterStep> steps = VkUITest::filterSteps(QStringLiteral("Stri"), QStringLiteral("Ocean"));
    VkUITest::forEachPageAndStep(list, steps, [&](const VkUITest::FilterStep &step) {
        ASSERT_EQ(tree(), all);
        const int before = stack->index();
        select({QStringLiteral("Striped Label")});
        step.apply(list->filterField());
        EXPECT_EQ(selectedNames(), step.keepsPick ? "Striped Label" : "");

        // Load Selected Look and Delete Selected Look, as the window's
        // actions run them: only while enabled.
        applied.clear();
        if (action("vostrek.application.loadSelectedLook")->isEnabled())
            panel->applyLook();
        if (step.keepsPick) {
            EXPECT_EQ(applied, QVector<LookSP>{look(QStringLiteral("Striped Label"))});
        } else {
            EXPECT_TRUE(applied.isEmpty());
        }
        if (action("vostrek.application.removeLook")->isEnabled())
            panel->removeLook();
        EXPECT_EQ(tree(), step.keepsPick ? "Original,Variations[Ocean,Sunset]" : all);
        // Takes back whatever this step pushed. When the pick was kept, that is Apply Look and
        // Remove Looks, so the index drops by two; when it was hidden the index has not moved. The
        // next step relies on this, as it starts by asserting the full tree.
        stack->setIndex(before);
    });
    // The list page shows the picked row among the others again.
    list->setToTreeView();
    list->setFilterText(QStringLiteral("Stri"));
    select({QStringLiteral("Striped Label")});
    VkUITest::clearFilterByButton(list->filterField());
    // Lets events run for a moment so that the refilled list is laid out and painted before the
    // picture is taken.
    QTest::qWait(150);
    EXPECT_FALSE(VkTest::saveScreenshot(panel, QStringLiteral("LookPanelFilterCleared")).isEmpty());
}

// The mode and the filter text are separate conditions on a row. "Orig" matches the original look
// by name and nothing else, so the count of zero shows that the mode hides it even when the text
// asks for it. Clearing the text must not bring it back either.
TEST_F(LookPanelTest, TheOriginalLookIsHiddenOnlyInThePresentationMode)
{
    Prax::LookPanel *panel = makePanel(Prax::kPresentationMode);
    FilteredTree *list = panel->looksList();
    const QAbstractItemModel *proxy = panel->proxyModel();
    list->setFilterText(QStringLiteral("Orig"));
    EXPECT_FALSE(panel->proxyModel()->mapFromSource(sourceIndex(QStringLiteral("Original"))).isValid());
    EXPECT_EQ(proxy->rowCount(), 0);
    list->setFilterText(QString());
    EXPECT_FALSE(panel->proxyModel()->mapFromSource(sourceIndex(QStringLiteral("Original"))).isValid());
    EXPECT_TRUE(panel->proxyModel()->mapFromSource(sourceIndex(QStringLiteral("Ocean"))).isValid());

    // Only the mode changes here, with no new filter text and no new panel, so the proxy has to
    // filter again because of the mode alone. The look returns to its old place, row 0.
    m_controller->changeEditMode(Prax::kEditingMode);
    EXPECT_TRUE(panel->proxyModel()->mapFromSource(sourceIndex(QStringLiteral("Original"))).isValid());
    EXPECT_EQ(proxy->index(0, 0).data().toString(), QStringLiteral("Original"));
}

TEST_F(LookPanelTest, ControlsFollowTheSelection)
{
    Prax::LookPanel *panel = makePanel();
    // An original look alone in a group.
    select({QStringLiteral("Original")});
    // With a look selected, a new group is put around it. This gives the table below a group whose
    // only look is the original one, and leaves Variations as it was.
    panel->addGroup();
    ASSERT_EQ(tree(), "New Group[Original],Variations[Ocean,Sunset,Striped Label]");

    // The rules behind the columns: Delete needs something besides the original look, though any
    // group counts; Duplicate needs a selected look row, the original included; Update needs one
    // look that is not the original. So "Original" with "Ocean" can be removed and duplicated but
    // not updated, and New Group can only be removed.
    const struct
    {
        const char *name;
        QStringList rows;
        bool remove;
        bool duplicate;
        bool update;
    } cases[] = {
        {"nothing", {}, false, false, false},
        {"the original look", {"Original"}, false, true, false},
        {"the original and another look", {"Original", "Ocean"}, true, true, false},
        {"one look", {"Sunset"}, true, true, true},
        {"a group of three", {"Variations"}, true, false, false},
        {"a group holding only the original", {"New Group"}, true, false, false},
    };
    QSignalSpy selections(panel, &Prax::LookPanel::selectionChanged);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        select(c.rows);
        EXPECT_EQ(panel->removeLookButton()->isEnabled(), c.remove);
        EXPECT_EQ(action("vostrek.application.removeLook")->isEnabled(), c.remove);
        EXPECT_EQ(panel->duplicateLookButton()->isEnabled(), c.duplicate);
        EXPECT_EQ(action("vostrek.application.duplicateLook")->isEnabled(), c.duplicate);
        // Load has no column of its own: in each of these cases it is expected on exactly when
        // Duplicate is.
        EXPECT_EQ(action("vostrek.application.loadSelectedLook")->isEnabled(), c.duplicate);
        EXPECT_EQ(panel->updateLookButton()->isEnabled(), c.update);
        EXPECT_EQ(action("vostrek.application.updateLook")->isEnabled(), c.update);
        EXPECT_TRUE(panel->addLookButton()->isEnabled());
        EXPECT_TRUE(panel->addLookGroupButton()->isEnabled());
        // Reading the last emission of an empty spy is not allowed, so the test stops here if the
        // signal never came.
        ASSERT_FALSE(selections.isEmpty());
        // select changes the selection in several steps, so only the last emission is compared. It
        // counts rows and not looks: picking Variations gives 1, although three looks lie under
        // it.
        EXPECT_EQ(selections.last().at(0).value<QModelIndexList>().size(), c.rows.size());
    }
}

TEST_F(LookPanelTest, ANewLookCopiesTheSceneWithAThumbnailAndGoesWhereTheSelectionSays)
{
    Prax::LookPanel *panel = makePanel();
    // A new look goes to the end of the group that the selection points to, whether by the group's
    // own row or by a look inside it. With nothing selected, or with a selection that also holds a
    // top-level look, it goes to the end of the top level. It never lands right after the selected
    // look: with Sunset picked it still comes after Striped Label.
    const struct
    {
        const char *name;
        QStringList rows;
        const char *tree;
    } cases[] = {
        {"nothing selected", {}, "Original,Variations[Ocean,Sunset,Striped Label],Look 1"},
        {"a group", {"Variations"}, "Original,Variations[Ocean,Sunset,Striped Label,Look 1]"},
        {"a look in a group", {"Sunset"}, "Original,Variations[Ocean,Sunset,Striped Label,Look 1]"},
        {"a group and a top-level look",
         {"Original", "Variations"},
         "Original,Variations[Ocean,Sunset,Striped Label],Look 1"},
    };
    // Stored in the settings so that the renderer is told to write sRGB; the recorded "1" below is
    // this value.
    QSettings().setValue(QLatin1String(Prax::SettingsNamesModel::kDisplaySRGB), true);
    recordRenderers();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        select(c.rows);
        // Emptied for each case, because each addLook makes a renderer of its own and the count of
        // one below is meant for this case alone.
        m_gone.clear();
        panel->addLook();
        EXPECT_EQ(tree(), c.tree);
        EXPECT_EQ(m_controller->undoStack->undoText(), QStringLiteral("Add Look"));
        const LookSP added = look(QStringLiteral("Look 1"));
        ASSERT_TRUE(added);
        EXPECT_NE(added->identifier, 1);
        // The new look takes its part states from the working look, so both hold the same number
        // of them.
        EXPECT_EQ(added->partStates.size(), m_project->workingLook()->partStates.size());
        // A new row is the only selected one.
        EXPECT_EQ(selectedNames(), "Look 1");

        // One renderer for the thumbnail of the working look, at 360 pixels
        // wide and the project's aspect, gone with the shared context current.
        ASSERT_EQ(m_gone.size(), 1);
        // The multiplication comes first: 48 * 360 is 17280, and divided by 64 that gives 270.
        // Dividing first in integers would give 360 / 64 = 5 and a height of 240.
        EXPECT_EQ(m_gone[0].size, QSize(360, 48 * 360 / 64));
        EXPECT_EQ(m_gone[0].outputSRGB, QStringList{QStringLiteral("1")});
        // Expects the name of the project's first filter, or a single empty string when the
        // project has none: setFilter is called once in either case.
        EXPECT_EQ(m_gone[0].filters,
                  QStringList{m_project->m_filters.isEmpty() ? QString() : m_project->m_filters.first()->name});
        // The picture is taken of the working look, which the new look copies, so it is the
        // working look's name that the renderer records and not "Look 1".
        EXPECT_EQ(m_gone[0].looks, QStringList{m_project->workingLook()->name});
        EXPECT_EQ(m_gone[0].current, sharedGLWidget()->context());
        EXPECT_EQ(added->thumbnail().availableSizes().value(0), QSize(360, 270));

        // Each case starts from the same tree and expects the free name "Look 1" again, so the
        // look just added has to be undone. The undo must also take it out of the project's list
        // and not just out of the tree.
        m_controller->undoStack->undo();
        EXPECT_EQ(tree(), "Original,Variations[Ocean,Sunset,Striped Label]");
        EXPECT_FALSE(look(QStringLiteral("Look 1")));
    }
}

TEST_F(LookPanelTest, TheThumbnailLeavesThePreviousContextCurrent)
{
    Prax::LookPanel *panel = makePanel();
    recordRenderers();
    QGLWidget other;
    // Makes a context current that is not the shared one. The two checks below then differ: the
    // renderer must go under the shared context, while the caller gets this one back. With the
    // shared context current beforehand, a missing restore would go unnoticed.
    other.makeCurrent();
    panel->addLook();
    ASSERT_EQ(m_gone.size(), 1);
    EXPECT_EQ(m_gone[0].current, sharedGLWidget()->context());
    EXPECT_EQ(QGLContext::currentContext(), other.context());
}

TEST_F(LookPanelTest, ApplyingTakesTheActivatedOrCurrentLookRowAndSkipsGroups)
{
    Prax::LookPanel *panel = makePanel();
    FilteredTree *list = panel->looksList();
    const QModelIndex ocean = panel->proxyModel()->mapFromSource(sourceIndex(QStringLiteral("Ocean")));
    // Emitted by hand in place of the list's own signal. It carries an index of the proxy, unlike
    // moveItems, which other tests emit with source indexes.
    Q_EMIT list->activated(ocean);
    EXPECT_EQ(m_controller->undoStack->undoText(), QStringLiteral("Apply Look"));
    EXPECT_EQ(m_controller->undoStack->count(), 1);

    // A group row, or no row, applies nothing.
    Q_EMIT list->activated(panel->proxyModel()->mapFromSource(sourceIndex(QStringLiteral("Variations"))));
    // Removes the current row as well as the selection, so the call below has no row at all to act
    // on.
    list->currentView()->selectionModel()->clear();
    panel->applyLook();
    EXPECT_EQ(m_controller->undoStack->count(), 1);

    // Selecting alone applies nothing; the load command applies the current row.
    select({QStringLiteral("Sunset")});
    EXPECT_EQ(m_controller->undoStack->count(), 1);
    // No activation took place here, so the look comes from the current row that select has set.
    // The count goes from 1 to 2, which shows that selecting alone pushed nothing.
    panel->applyLook();
    EXPECT_EQ(m_controller->undoStack->count(), 2);
}

// Stepping goes over look rows and skips the group row. From Striped Label, the last of three,
// next wraps to Ocean, the first; previous from Ocean wraps back to Striped Label. Each move also
// applies the look it reaches, which makes two steps on the stack.
TEST_F(LookPanelTest, NextAndPreviousWrapOverLookRowsAndApplyThem)
{
    Prax::LookPanel *panel = makePanel(Prax::kPresentationMode);
    panel->looksList()->setToTreeView();
    panel->looksList()->treeView()->expandAll();
    // Original is hidden: the look rows are Ocean, Sunset, Striped Label.
    select({QStringLiteral("Striped Label")});
    panel->nextLook();
    EXPECT_EQ(selectedNames(), "Ocean");
    EXPECT_EQ(m_controller->undoStack->undoText(), QStringLiteral("Apply Look"));
    panel->previousLook();
    EXPECT_EQ(selectedNames(), "Striped Label");
    EXPECT_EQ(m_controller->undoStack->count(), 2);

    // A single look is applied again.
    select({QStringLiteral("Sunset"), QStringLiteral("Ocean")});
    m_controller->removeLooks(panel->looksList()->selectedIndexes());
    select({QStringLiteral("Striped Label")});
    // Read after the removal, so that the difference below counts the step of nextLook alone. With
    // one look left, next wraps onto that same look and still applies it.
    const int before = m_controller->undoStack->count();
    panel->nextLook();
    EXPECT_EQ(selectedNames(), "Striped Label");
    EXPECT_EQ(m_controller->undoStack->count(), before + 1);
    EXPECT_EQ(m_controller->undoStack->undoText(), QStringLiteral("Apply Look"));
}

TEST_F(LookPanelTest, DuplicatingNamesTheCopiesAndSkipsGroupRows)
{
    Prax::LookPanel *panel = makePanel();
    // Written straight into the look and not through the model, so no undo step is pushed for it.
    // The undo at the end of the test therefore takes back the duplicate and leaves this name in
    // place.
    look(QStringLiteral("Sunset"))->name = QStringLiteral("Studio copy 2");
    select({QStringLiteral("Studio copy 2")});
    panel->duplicateLook();
    EXPECT_EQ(m_controller->undoStack->undoText(), QStringLiteral("Duplicate Looks"));
    // The copy's name drops the "copy 2" ending of its source and takes the first free number:
    // with "Studio copy 2" taken and "Studio copy 1" free, it becomes "Studio copy 1" and not
    // "Studio copy 2 copy 1". It is placed directly below its source.
    EXPECT_EQ(tree(), "Original,Variations[Ocean,Studio copy 2,Studio copy 1,Striped Label]");

    // Only a group, or nothing, selected: no copy and no step.
    const int before = m_controller->undoStack->count();
    select({QStringLiteral("Variations")});
    panel->duplicateLook();
    select({});
    panel->duplicateLook();
    EXPECT_EQ(m_controller->undoStack->count(), before);
    m_controller->undoStack->undo();
    EXPECT_EQ(tree(), "Original,Variations[Ocean,Studio copy 2,Striped Label]");
}

TEST_F(LookPanelTest, ARenamedDuplicateKeepsItsNameThroughUndoAndRedo)
{
    // The rename step holds the copy it renamed: a redo of the duplicate
    // must bring that very look back, or the rename's redo goes nowhere.
    Prax::LookPanel *panel = makePanel();
    QUndoStack *stack = m_controller->undoStack;
    select({QStringLiteral("Ocean")});
    panel->duplicateLook();
    ASSERT_EQ(tree(), "Original,Variations[Ocean,Ocean copy 1,Sunset,Striped Label]");
    // Kept across the undo and redo so that the comparison at the end is with this very object. A
    // redo that built a fresh copy would carry an equal tree but fail there.
    const LookSP copy = look(QStringLiteral("Ocean copy 1"));
    ASSERT_TRUE(m_controller->looksModel->setData(sourceIndex(QStringLiteral("Ocean copy 1")), QStringLiteral("Teal"),
                                                  Qt::EditRole));
    const std::string after = "Original,Variations[Ocean,Teal,Sunset,Striped Label]";
    ASSERT_EQ(tree(), after);

    stack->undo();
    stack->undo();
    EXPECT_EQ(tree(), "Original,Variations[Ocean,Sunset,Striped Label]");
    // Four looks are the original and the three of the group. The copy has to leave the project's
    // own list on undo as well as the tree, and return to it on redo, which makes five.
    EXPECT_EQ(m_project->m_looks.size(), 4);
    stack->redo();
    stack->redo();
    EXPECT_EQ(tree(), after);
    EXPECT_EQ(look(QStringLiteral("Teal")), copy);
    EXPECT_EQ(m_project->m_looks.size(), 5);
}

TEST_F(LookPanelTest, UpdatingCopiesTheSceneIntoTheCurrentLookButNeverTheOriginal)
{
    Prax::LookPanel *panel = makePanel();
    const LookSP ocean = look(QStringLiteral("Ocean"));
    // Gives the working look Sunset's content, so that it differs from Ocean. Without a
    // difference, an update of Ocean could not be told from no update.
    m_project->workingLook()->copyFrom(*look(QStringLiteral("Sunset")));

    // A group row current: the one look it shows, never the first of
    // several.
    select({QStringLiteral("Variations")});
    // currentLook gives Ocean, the first look below the group row, even with three shown. That is
    // why copyLook cannot rely on it alone and has to check how many looks the group shows.
    EXPECT_EQ(panel->currentLook(), ocean);
    panel->copyLook();
    EXPECT_EQ(m_controller->undoStack->count(), 0) << "the group shows three looks";
    EXPECT_FALSE(ocean->hash() == m_project->workingLook()->hash());
    // Narrowed to "Oce", the group shows Ocean alone, so the same group row now names one look and
    // the update goes through.
    panel->looksList()->setFilterText(QStringLiteral("Oce"));
    select({QStringLiteral("Variations")});
    panel->copyLook();
    EXPECT_EQ(m_controller->undoStack->undoText(), QStringLiteral("Replace Look"));
    EXPECT_EQ(ocean->hash(), m_project->workingLook()->hash());
    panel->looksList()->setFilterText(QString());

    const int before = m_controller->undoStack->count();
    // The original look is refused even when it is picked alone, and no step may be pushed for the
    // attempt.
    select({QStringLiteral("Original")});
    panel->copyLook();
    EXPECT_EQ(m_controller->undoStack->count(), before);
}

// The original look cannot be removed, so deleting the group around it has to move it out first.
// It ends at the bottom of the top level and not in the place the group had. The group, Ocean and
// that move share one step: a single undo restores both groups in full.
TEST_F(LookPanelTest, RemovingAGroupKeepsTheOriginalLookInOneStep)
{
    Prax::LookPanel *panel = makePanel();
    select({QStringLiteral("Original")});
    panel->addGroup();
    EXPECT_EQ(m_controller->undoStack->undoText(), QStringLiteral("Add Look Group"));
    ASSERT_EQ(tree(), "New Group[Original],Variations[Ocean,Sunset,Striped Label]");
    const int before = m_controller->undoStack->count();

    select({QStringLiteral("New Group"), QStringLiteral("Ocean")});
    panel->removeLook();
    EXPECT_EQ(tree(), "Variations[Sunset,Striped Label],Original");
    EXPECT_EQ(m_controller->undoStack->count(), before + 1);
    EXPECT_EQ(m_controller->undoStack->undoText(), QStringLiteral("Remove Looks"));
    m_controller->undoStack->undo();
    EXPECT_EQ(tree(), "New Group[Original],Variations[Ocean,Sunset,Striped Label]");
}

// The signal carries a target group, a row and the dragged looks, with source indexes throughout.
// The row is the gap to insert into: 1 in Variations lies between Ocean and Sunset. An invalid
// target stands for the top level.
TEST_F(LookPanelTest, ADropIntoAGroupIsOneReorderStep)
{
    Prax::LookPanel *panel = makePanel(Prax::kPresentationMode);
    FilteredTree *list = panel->looksList();
    // Dropped between the group's first two looks.
    Q_EMIT list->moveItems(sourceIndex(QStringLiteral("Variations")), 1, {sourceIndex(QStringLiteral("Original"))});
    EXPECT_EQ(tree(), "Variations[Ocean,Original,Sunset,Striped Label]");
    EXPECT_EQ(m_controller->undoStack->undoText(), QStringLiteral("Reorder Looks"));
    EXPECT_EQ(m_controller->undoStack->count(), 1);
    m_controller->undoStack->undo();
    EXPECT_EQ(tree(), "Original,Variations[Ocean,Sunset,Striped Label]");

    // Onto the top level: the target is the root.
    Q_EMIT list->moveItems(QModelIndex(), 2, {sourceIndex(QStringLiteral("Ocean"))});
    // Row 2 was the gap after Original and Variations, which is the end of the top level.
    EXPECT_EQ(tree(), "Original,Variations[Sunset,Striped Label],Ocean");
}

TEST_F(LookPanelTest, IconsFollowThePanelWidthAndTheProjectsAspect)
{
    // Set before the panel is made, so that the panel works out its first icon sizes from this
    // aspect.
    m_project->m_size = QSize(1920, 1080);
    Prax::LookPanel *panel = makePanel();
    QScrollBar *bar = panel->looksList()->gridView()->verticalScrollBar();
    // One tile: no scroll bar.
    panel->looksList()->setFilterText(QStringLiteral("Ocean"));
    panel->resize(300, 700);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, VkTest::kExposeTimeoutMs));
    // The height follows the project's aspect and is cut to whole pixels: 100 * 1080 / 1920 is
    // 56.25, so 56. The grid's tile below is 286 wide in a panel of 300, and 286 * 1080 / 1920 is
    // 160.875, so 160.
    EXPECT_EQ(panel->looksList()->treeView()->iconSize(), QSize(100, 56));
    // Scroll bars come and go with a later layout pass and not at the resize itself, so the test
    // waits for the bar before it reads sizes that depend on it.
    ASSERT_TRUE(QTest::qWaitFor([bar] { return !bar->isVisible(); }, VkTest::kExposeTimeoutMs));
    EXPECT_EQ(panel->looksList()->gridView()->iconSize(), QSize(286, 160));

    // Every tile in a short panel: the bar's width comes off the tiles.
    panel->looksList()->setFilterText(QString());
    panel->resize(300, 400);
    ASSERT_TRUE(QTest::qWaitFor([bar] { return bar->isVisible(); }, VkTest::kExposeTimeoutMs));
    // The bar takes its width off the tile's width, while the height stays at 160.
    EXPECT_EQ(panel->looksList()->gridView()->iconSize(), QSize(286 - bar->width(), 160));
}

TEST_F(LookPanelTest, GridTilesCarryTheLooksTypeIconAndGroupsNoButtons)
{
    Prax::LookPanel *panel = makePanel();
    const QSharedPointer<Prax::IItemElementFactory> factory = panel->looksList()->gridView()->elementFactory();
    ASSERT_TRUE(factory);
    QListView leaf;
    // Declared after the list view it is parented to, so it is destroyed first and detaches itself
    // from its parent. The other way round, the view would delete its child and this pointer would
    // then delete it again.
    std::unique_ptr<Prax::GenericGridViewDelegate> delegate(factory->createGridViewDelegate(&leaf));
    ASSERT_TRUE(delegate);
    EXPECT_EQ(delegate->parent(), &leaf);
    EXPECT_FALSE(delegate->typeIcon.isNull());
    QVector<QSharedPointer<Prax::GenericPanelButton>> buttons;
    factory->createButtons(buttons);
    EXPECT_TRUE(buttons.isEmpty());
}

// The edit menu has one Delete and one Duplicate entry, shared by whichever target is active. The
// panel may switch them only between setActive(true) and setActive(false), and then by its own
// selection.
TEST_F(LookPanelTest, TheEditMenusDeleteAndDuplicateFollowTheActivePanel)
{
    ASSERT_TRUE(VkTest::applicationController());
    QAction *remove = action(Vostrek::UI::ActionIds::kEditDelete);
    QAction *duplicate = action(Vostrek::UI::ActionIds::kEditDuplicate);
    ASSERT_TRUE(remove && duplicate);
    Prax::LookPanel *panel = makePanel();

    // Becoming active with nothing selected leaves both off: they would do
    // nothing.
    panel->setActive(true);
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(duplicate->isEnabled());
    // The panel's own commands, which the entries would give, do nothing.
    panel->duplicateLook();
    panel->removeLook();
    EXPECT_EQ(m_controller->undoStack->count(), 0);

    select({QStringLiteral("Ocean")});
    duplicate->trigger();
    EXPECT_EQ(m_controller->undoStack->undoText(), QStringLiteral("Duplicate Looks"));
    // Picked anew, because the duplicate may have moved the selection. The tree below shows that
    // Ocean itself went and its copy stayed.
    select({QStringLiteral("Ocean")});
    remove->trigger();
    EXPECT_EQ(m_controller->undoStack->undoText(), QStringLiteral("Remove Looks"));
    EXPECT_EQ(tree(), "Original,Variations[Ocean copy 1,Sunset,Striped Label]");

    panel->setActive(false);
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(duplicate->isEnabled());
    // Another target's entries are left alone by the panel's selection.
    remove->setEnabled(true);
    // The entry was just switched on as another target would do it. Clearing the selection of a
    // panel that is no longer active must not switch it off again.
    select({});
    EXPECT_TRUE(remove->isEnabled());
    const int before = m_controller->undoStack->count();
    select({QStringLiteral("Sunset")});
    // The entry is enabled and Sunset is picked, yet the panel is inactive, so the trigger must
    // not reach it. An unchanged count shows that the panel has let go of the entry.
    remove->trigger();
    EXPECT_EQ(m_controller->undoStack->count(), before);
}

// Project windows over generated projects, set up as the application does,
// with the application controller's actions and the GL thumbnail renderer.
class LookPanelWindowTest : public ::testing::Test
{
protected:
    // Opens no project: each test opens the one it needs through openWindow. The application
    // controller has to exist first, as the tests look up actions and do not create them.
    void SetUp() override
    {
        ASSERT_TRUE(VkTest::applicationController());
        sharedGLWidget();
        ASSERT_TRUE(m_folder.isValid());
    }

    void TearDown() override
    {
        // The window goes before the project it shows. The guarded pointer is null if the test has
        // already closed the window, and deleting null does nothing.
        delete m_window.data();
        // Cleared once the window is gone, so that a geometry stored on the way out cannot size
        // the window of the next test.
        QSettings().remove(QLatin1String(Prax::SettingsNamesUI::kWindowGeometry));
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        m_project.reset();
    }

    // A small scene of the given size, written and opened as a user's file.
    QSharedPointer<Prax::Project> generate(const QSize &size, QString *error)
    {
        ProjectGen::GenOptions options;
        options.size = size;
        options.viewCount = 1;
        options.frameCount = 1;
        options.partCount = 2;
        options.lightCount = 1;
        options.samplesPerAxis = 1;
        ProjectGen::SceneDescription scene;
        // The size is part of the name, as in "Generated1920x1080.pxi", so a test that generates
        // several projects in the same folder does not overwrite one with another.
        const QString path =
            m_folder.filePath(QStringLiteral("Generated%1x%2.pxi").arg(size.width()).arg(size.height()));
        // The archive is written only if the scene could be made. Each failure in this method
        // returns a null project with the reason in error, which therefore must not be null: it is
        // dereferenced further down.
        if (!ProjectGen::SceneDescription::make(options, &scene, error)
            || !ProjectGen::ProjectArchive::write(scene, path, error))
            return {};
        QSharedPointer<Prax::Project> project(new Prax::Project);
        if (!project->open(path, *error, false))
            return {};
        // The reader does its parsing while it is being constructed, so errors can be asked for
        // right away. Opening the archive alone is not enough; this fills the project.
        Prax::XMLProjectReader reader(project.data(), path, false);
        if (reader.hasError()) {
            *error = reader.errorString();
            return {};
        }
        return project;
    }

    // The thumbnails come from the GL renderer only when asked: the
    // recording double is quicker.
    Prax::ProjectWindow *openWindow(const QSharedPointer<Prax::Project> &project, bool glThumbnails = false)
    {
        // Kept by the fixture so that the project outlives the window and can be released under
        // the GL context in TearDown. A test that opens a second window has to delete the first
        // one and reset the project itself, as these members hold just one of each.
        m_project = project;
        auto *controller = new Prax::ProjectController;
        if (!glThumbnails)
            controller->thumbnailRendererFactory = VkUITest::recordingRendererFactory();
        QString error;
        // EXPECT and not ASSERT, because a fatal assertion can be used only in a function that
        // returns void. A failure here is reported, but the window is still made and returned.
        EXPECT_TRUE(controller->setProject(project, nullptr, &error)) << error.toStdString();
        m_window = new Prax::ProjectWindow;
        EXPECT_TRUE(m_window->initialise(controller, nullptr));
        return m_window;
    }

    // Shows the window and gives its viewer the focus, as a click would.
    void activate()
    {
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window, VkTest::kExposeTimeoutMs));
        // Asks for the activation explicitly, so that the focus set below counts as the
        // application's focus. The events are then run, so that the change of focus has been
        // handled before the caller goes on.
        QApplication::setActiveWindow(m_window);
        m_window->viewer()->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }

    // Opens the test's project in a shown window of 1000 x 700 and slides
    // its looks panel in; the panel's host in *host when asked for.
    void openWithLooksPanel(Prax::ProjectWindow **window, Prax::ViewerPanel **host = nullptr)
    {
        QString error;
        *window = openWindow(VkUITest::openProject(m_folder.path(), &error));
        ASSERT_TRUE(m_project) << error.toStdString();
        (*window)->resize(1000, 700);
        activate();
        // Called by name through the meta-object, so it works whatever the slot's access. The
        // result is false when no such slot exists, and the assertion catches a renamed slot.
        ASSERT_TRUE(QMetaObject::invokeMethod(*window, "showLooksEditor", Q_ARG(bool, true)));
        Prax::ViewerPanel *panelHost = (*window)->panel(Prax::ProjectWindow::LooksRow);
        // The panel slides in over time. Waiting for its resting place at (0, 0) matters to tests
        // that turn a row into a point of the viewer: a point measured during the slide would
        // miss. Callers wrap this helper in ASSERT_NO_FATAL_FAILURE, since an assertion here
        // returns from the helper alone.
        ASSERT_TRUE(VkTest::waitForEqual([&] { return panelHost->pos(); }, QPointF(0, 0)));
        if (host)
            *host = panelHost;
    }

    LookSP look(const QString &name) const
    {
        for (const LookSP &l : qAsConst(m_project->m_looks)) {
            if (l->name == name)
                return l;
        }
        return LookSP();
    }

    // Finds the look's row in the source model and maps it to the proxy. The result is invalid
    // when the look is unknown, filtered out or hidden by the mode, but stays valid when its group
    // is merely closed. It finds looks only, so tests reach a group as the parent of one of its
    // looks.
    QModelIndex proxyIndex(const QString &name) const
    {
        Prax::LooksObjectModel *model = m_window->controller()->looksModel;
        const LookSP target = look(name);
        // Held in a std::function so that the lambda can call itself by name for the rows below
        // each index.
        std::function<QModelIndex(const QModelIndex &)> find = [&](const QModelIndex &parent) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                // The test for a null target matters: a row without a look gives a null pointer
                // for this role, so an unknown name would otherwise match the first group.
                if (index.data(Prax::TreeObjectModelBase::ObjectRole).value<LookSP>() == target && target)
                    return index;
                const QModelIndex below = find(index);
                if (below.isValid())
                    return below;
            }
            return QModelIndex();
        };
        return m_window->lookPanel()->proxyModel()->mapFromSource(find(QModelIndex()));
    }

    QTemporaryDir m_folder;
    QSharedPointer<Prax::Project> m_project;
    // A guarded pointer, which turns null when the window deletes itself on closing. A test checks
    // for that, and TearDown depends on it.
    QPointer<Prax::ProjectWindow> m_window;

    static QAction *action(const char *id) { return Vostrek::UI::ActionManager::instance()->action(QLatin1String(id)); }
};

TEST_F(LookPanelWindowTest, ANewLooksThumbnailIs360WideWithTheProjectsAspect)
{
    // The width is fixed at 360 and the height is cut to whole pixels: 360 * 1080 / 1920 is 202.5,
    // so 202, and 360 * 3000 / 1000 is 1080. The tall case shows that the height is not capped at
    // the width.
    const struct
    {
        QSize project;
        QSize thumbnail;
    } cases[] = {
        {{1920, 1080}, {360, 202}},
        {{1000, 3000}, {360, 1080}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.project.width()).arg(c.project.height()).toStdString());
        QString error;
        const QSharedPointer<Prax::Project> project = generate(c.project, &error);
        ASSERT_TRUE(project) << error.toStdString();
        Prax::ProjectWindow *window = openWindow(project, true);
        ASSERT_TRUE(window->lookPanel());
        QMetaObject::invokeMethod(window, "addLook");
        const LookSP added = look(QStringLiteral("Look 1"));
        ASSERT_TRUE(added);
        const QList<QSize> sizes = added->thumbnail().availableSizes();
        // Exactly one picture is stored, at the size rendered; a second, scaled one would fail
        // here.
        ASSERT_EQ(sizes.size(), 1);
        EXPECT_EQ(sizes.first(), c.thumbnail);
        // A render of the product, not an empty picture.
        const QImage image = added->thumbnail().pixmap(sizes.first()).toImage();
        // The middle of the picture is compared with a corner. In an empty or evenly filled
        // picture the two would be equal.
        EXPECT_NE(image.pixel(0, 0), image.pixel(image.width() / 2, image.height() / 2));
        // Done inside the loop because the next round replaces the window and the project held by
        // the fixture. The window goes first, and the project under the shared context, in the
        // same order as TearDown.
        delete m_window.data();
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        m_project.reset();
    }
}

TEST_F(LookPanelWindowTest, LookCommandsOfTheWindowAreUndoStepsOfThePanel)
{
    QString error;
    Prax::ProjectWindow *window = openWindow(VkUITest::openProject(m_folder.path(), &error));
    ASSERT_TRUE(m_project) << error.toStdString();
    Prax::LookPanel *panel = window->lookPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(window->panel(Prax::ProjectWindow::LooksRow)->proxy()->widget(), panel);
    // The panel names the window as its parent target, so the two form a chain and the window's
    // commands stay within reach while the panel is the current target.
    EXPECT_EQ(panel->parentTarget(), window);
    QUndoStack *stack = window->controller()->undoStack;
    activate();

    // The window opens in the presentation mode: the original look is not
    // listed until the editing mode.
    EXPECT_FALSE(proxyIndex(QStringLiteral("Original")).isValid());
    window->controller()->changeEditMode(Prax::kEditingMode);
    EXPECT_TRUE(proxyIndex(QStringLiteral("Original")).isValid());
    window->controller()->changeEditMode(Prax::kPresentationMode);
    EXPECT_FALSE(proxyIndex(QStringLiteral("Original")).isValid());

    // The panel's selection reaches the controller.
    panel->looksList()->currentView()->selectionModel()->setCurrentIndex(proxyIndex(QStringLiteral("Sunset")),
                                                                         QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(window->controller()->selectedLooks, QVector<LookSP>{look(QStringLiteral("Sunset"))});

    // The order counts: each command acts on the selection and the looks that the ones before it
    // left, starting with Sunset picked. Each one has to push exactly one step, under the text
    // given.
    const struct
    {
        const char *action;
        const char *undoText;
    } steps[] = {
        {"vostrek.application.loadSelectedLook", "Apply Look"},
        {"vostrek.application.duplicateLook", "Duplicate Looks"},
        {"vostrek.application.updateLook", "Replace Look"},
        {"vostrek.application.nextLook", "Apply Look"},
        {"vostrek.application.removeLook", "Remove Looks"},
        {"vostrek.application.addLook", "Add Look"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.action);
        // Hides the fixture's helper of the same name, which is why the manager is asked directly
        // here.
        QAction *action = Vostrek::UI::ActionManager::instance()->action(QLatin1String(step.action));
        ASSERT_TRUE(action);
        const int before = stack->count();
        action->trigger();
        EXPECT_EQ(stack->count(), before + 1);
        EXPECT_EQ(stack->undoText(), QLatin1String(step.undoText));
    }
    EXPECT_TRUE(look(QStringLiteral("Sunset copy 1")));
}

TEST_F(LookPanelWindowTest, ControlEqualsAddsALookThatControlZTakesBackLeavingNothingToSave)
{
    QString error;
    Prax::ProjectWindow *window = openWindow(VkUITest::openProject(m_folder.path(), &error));
    ASSERT_TRUE(m_project) << error.toStdString();
    activate();
    EXPECT_FALSE(window->isWindowModified());
    const int looks = m_project->m_looks.size();

    QTest::keyClick(window, Qt::Key_Equal, Qt::ControlModifier);
    ASSERT_TRUE(look(QStringLiteral("Look 1")));
    EXPECT_EQ(m_project->m_looks.size(), looks + 1);
    // Nothing selected: the end of the top level.
    Prax::LooksObjectModel *model = window->controller()->looksModel;
    // The last top-level row is the new look, in line with the rule that an empty selection adds
    // to the end of the top level.
    EXPECT_EQ(model->index(model->rowCount() - 1, 0).data().toString(), QStringLiteral("Look 1"));
    EXPECT_TRUE(window->isWindowModified());

    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(look(QStringLiteral("Look 1")));
    EXPECT_EQ(m_project->m_looks.size(), looks);
    // The title follows the stack's clean state: undoing the one step brings the stack back to
    // where it was clean, so the project counts as saved.
    EXPECT_FALSE(window->isWindowModified());

    // The close follows the clean title: nothing to save, no question.
    VkTest::PromptRecorder prompts;
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    // A window that closes through deleteLater waits for an event loop to delete it, and a
    // simulated key press does not run one. Delivering the deferred deletes here lets the guarded
    // pointer turn null before it is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(prompts.messageCount(), 0);
    EXPECT_FALSE(m_window);
}

TEST_F(LookPanelWindowTest, Screenshot)
{
    Prax::ProjectWindow *window = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWithLooksPanel(&window));
    Prax::LookPanel *panel = window->lookPanel();
    // A newly opened panel starts on the grid page, so the picture taken below is of the grid
    // without any switch.
    EXPECT_EQ(panel->looksList()->currentPage(), FilteredTree::GridPage);
    panel->looksList()->currentView()->selectionModel()->setCurrentIndex(proxyIndex(QStringLiteral("Sunset")),
                                                                         QItemSelectionModel::ClearAndSelect);
    QTest::qWait(150);
    EXPECT_FALSE(VkTest::saveScreenshot(VkUITest::windowShot(window), QStringLiteral("LookPanelGridPage")).isEmpty());
}

TEST_F(LookPanelWindowTest, FocusInThePanelGivesItTheEditMenuAndKeepsTheWindowsCommands)
{
    Prax::ProjectWindow *window = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWithLooksPanel(&window));
    Prax::LookPanel *panel = window->lookPanel();
    QUndoStack *stack = window->controller()->undoStack;
    QAction *remove = action(Vostrek::UI::ActionIds::kEditDelete);
    QAction *duplicate = action(Vostrek::UI::ActionIds::kEditDuplicate);
    ASSERT_TRUE(remove && duplicate);

    panel->looksList()->gridView()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    // The focus alone makes the panel the current target; nothing has called setActive here. The
    // checks that follow depend on it, since the edit entries belong to the current target.
    ASSERT_EQ(Vostrek::UI::ActionManager::currentTarget(), panel);
    // Nothing picked yet: nothing to remove or copy.
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(duplicate->isEnabled());
    panel->looksList()->currentView()->selectionModel()->setCurrentIndex(proxyIndex(QStringLiteral("Sunset")),
                                                                         QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(duplicate->isEnabled());
    duplicate->trigger();
    EXPECT_EQ(stack->undoText(), QStringLiteral("Duplicate Looks"));
    EXPECT_TRUE(look(QStringLiteral("Sunset copy 1")));
    // The window's own commands stay bound while the panel has the focus.
    QTest::keyClick(window, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(stack->undoText(), QStringLiteral("Add Look"));

    // The viewer keeps the window's focus while a panel in its scene has
    // the scene's: it is told of the focus coming back as a click would.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(window->viewer(), &focusIn);
    // With the window as the current target both entries go off, whatever is still selected in the
    // panel: they follow the target first and the selection second.
    ASSERT_EQ(Vostrek::UI::ActionManager::currentTarget(), window);
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(duplicate->isEnabled());
}

// Clicks the viewer where the given widget of a panel in its scene shows,
// as a user does: the view hands the click to the scene and on to the panel.
void clickThroughViewer(Prax::ProjectWindow *window, Prax::ProjectWindow::PanelRow row, QWidget *target)
{
    // Carries the middle of the target through four coordinate systems: the widget, the panel that
    // hosts it, the scene and the viewer's viewport. A point in the panel can be used as a point
    // of its proxy item as it stands. The target has to lie inside the hosted panel, which has to
    // be in its final place and in sight.
    Prax::ViewerPanel *host = window->panel(row);
    QWidget *client = host->proxy()->widget();
    const QPointF inClient = target->mapTo(client, target->rect().center());
    const QPoint inViewer = window->viewer()->mapFromScene(host->proxy()->mapToScene(inClient));
    QTest::mouseClick(window->viewer()->viewport(), Qt::LeftButton, Qt::NoModifier, inViewer);
}

TEST_F(LookPanelWindowTest, FocusComingBackToTheViewerGivesTheWindowTheEditMenu)
{
    QString error;
    Prax::ProjectWindow *window = openWindow(VkUITest::openProject(m_folder.path(), &error));
    ASSERT_TRUE(m_project) << error.toStdString();
    window->resize(1000, 700);
    activate();
    ASSERT_TRUE(QMetaObject::invokeMethod(window, "showLooksEditor", Q_ARG(bool, true)));
    ASSERT_TRUE(QMetaObject::invokeMethod(window, "showLightsEditor", Q_ARG(bool, true)));
    Prax::ViewerPanel *looks = window->panel(Prax::ProjectWindow::LooksRow);
    Prax::ViewerPanel *lights = window->panel(Prax::ProjectWindow::LightsRow);
    ASSERT_TRUE(VkTest::waitForEqual([&] { return looks->pos(); }, QPointF(0, 0)));
    // The light panel rests against the right edge, so its final x is the window's 1000 less its
    // own width, while the look panel rests at the left edge. Both have to be at rest before
    // points are worked out.
    ASSERT_TRUE(VkTest::waitForEqual([&] { return lights->pos(); }, QPointF(1000 - lights->size().width(), 0)));
    Prax::LookPanel *panel = window->lookPanel();
    // The viewports are used and not the views themselves, because a scroll area receives its
    // mouse clicks there.
    QWidget *grid = panel->looksList()->gridView()->viewport();
    QWidget *lightTree = window->lightPanel()->lightList()->currentView()->viewport();
    QAction *remove = action(Vostrek::UI::ActionIds::kEditDelete);
    QAction *duplicate = action(Vostrek::UI::ActionIds::kEditDuplicate);
    ASSERT_TRUE(remove && duplicate);
    // Left of the light panel and right of the look panel: only the image.
    const QPoint onImage(500, 200);

    const struct
    {
        const char *name;
        std::function<void()> leaveThePanel;
    } cases[] = {
        {"a click on the image",
         [&] { QTest::mouseClick(window->viewer()->viewport(), Qt::LeftButton, Qt::NoModifier, onImage); }},
        {"a click into the light panel, which has no commands of its own",
         [&] { clickThroughViewer(window, Prax::ProjectWindow::LightsRow, lightTree); }},
        {"the scene's focus cleared", [&] { window->viewer()->scene()->setFocusItem(nullptr); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has to start with the panel as the current target, so the click into the grid
        // is repeated. Without it, the second case would begin with the window already in charge
        // and prove nothing.
        clickThroughViewer(window, Prax::ProjectWindow::LooksRow, grid);
        ASSERT_EQ(Vostrek::UI::ActionManager::currentTarget(), panel);
        EXPECT_TRUE(remove->isEnabled());
        EXPECT_TRUE(duplicate->isEnabled());

        c.leaveThePanel();
        EXPECT_EQ(Vostrek::UI::ActionManager::currentTarget(), window);
        EXPECT_FALSE(remove->isEnabled());
        EXPECT_FALSE(duplicate->isEnabled());
    }

    // Another window taking the focus leaves the panel its commands.
    clickThroughViewer(window, Prax::ProjectWindow::LooksRow, grid);
    ASSERT_EQ(Vostrek::UI::ActionManager::currentTarget(), panel);
    {
        // Lives in its own block, so that it is destroyed before the project window is activated
        // again below.
        QWidget other;
        other.setFocusPolicy(Qt::StrongFocus);
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other, VkTest::kExposeTimeoutMs));
        QApplication::setActiveWindow(&other);
        other.setFocus(Qt::ActiveWindowFocusReason);
        QApplication::processEvents();
        EXPECT_FALSE(window->isActiveWindow());
        // Losing the activation to another window is not the same as the focus moving within this
        // one: the panel stays the target, and its entries stay on for when the user comes back.
        EXPECT_EQ(Vostrek::UI::ActionManager::currentTarget(), panel);
        EXPECT_TRUE(remove->isEnabled());
    }
    QApplication::setActiveWindow(window);
    QApplication::processEvents();
    EXPECT_EQ(Vostrek::UI::ActionManager::currentTarget(), panel);

    // The panel sliding away takes its commands with it.
    ASSERT_TRUE(QMetaObject::invokeMethod(window, "showLooksEditor", Q_ARG(bool, false)));
    // The panel slides out over time, so the test waits until it is hidden before it asks who the
    // target is.
    ASSERT_TRUE(VkTest::waitUntil([&] { return !looks->isVisible(); }));
    EXPECT_EQ(Vostrek::UI::ActionManager::currentTarget(), window);
    EXPECT_FALSE(remove->isEnabled());
}

// Every look command acts on the selection the list shows, or on nothing:
// never on the row Qt leaves current, nor on a pick the user cannot see.
// Each state is reached as a user reaches it; each command is tried from
// its menu entry, its panel button and the window's own slot.
TEST_F(LookPanelWindowTest, LookCommandsActOnlyOnTheSelectionTheListShows)
{
    Prax::ProjectWindow *window = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWithLooksPanel(&window));
    Prax::LookPanel *panel = window->lookPanel();
    FilteredTree *list = panel->looksList();
    QUndoStack *stack = window->controller()->undoStack;
    ASSERT_EQ(list->currentPage(), FilteredTree::GridPage);

    // The same command by its menu entry, its window slot and, where there is one, its panel
    // button. Load has no button, so its pointer is null and the check is skipped.
    const struct
    {
        const char *action;
        const char *slot;
        Prax::ToolButton *button;
    } commands[] = {
        {"vostrek.application.loadSelectedLook", "applyLook", nullptr},
        {"vostrek.application.updateLook", "updateLook", panel->updateLookButton()},
        {"vostrek.application.removeLook", "removeLook", panel->removeLookButton()},
        {"vostrek.application.duplicateLook", "duplicateLook", panel->duplicateLookButton()},
    };
    // Selects the row and makes it current, on whichever page is showing. A hidden look maps to an
    // invalid index, so the callers pick while the look can still be seen.
    auto pick = [&](const QString &name) {
        list->currentView()->selectionModel()->setCurrentIndex(proxyIndex(name),
                                                               QItemSelectionModel::ClearAndSelect);
    };
    // Looked up afresh on each call and not kept, since the branch may be replaced when the grid
    // is filled again. Null when the group has no branch or the branch has no header.
    auto groupBox = [&] {
        GridViewBranch *branch = list->gridView()->branchFor(proxyIndex(QStringLiteral("Sunset")).parent());
        return branch && branch->header() ? branch->header()->checkBox() : nullptr;
    };
    // The group is reached as the parent of Sunset, because proxyIndex finds looks only. Sunset
    // has to be in the list when this is called.
    auto variations = [&] { return proxyIndex(QStringLiteral("Sunset")).parent(); };

    // Each state has a way in and a way back. The way back has to leave Sunset visible again, as
    // the next round starts by picking it.
    const struct
    {
        const char *name;
        std::function<void()> reach;
        std::function<void()> undo;
    } states[] = {
        {"nothing selected but a current row",
         [&] {
             pick(QStringLiteral("Striped Label"));
             action("vostrek.application.removeLook")->trigger();
             ASSERT_FALSE(look(QStringLiteral("Striped Label")));
             // The point of this state: after the removal the view still has a current row,
             // although nothing is selected. A command that read the current row would act on a
             // neighbour.
             ASSERT_TRUE(list->currentView()->currentIndex().isValid());
         },
         [&] { stack->undo(); }},
        {"the pick hidden by a closed group of the grid page",
         [&] {
             pick(QStringLiteral("Sunset"));
             QCheckBox *box = groupBox();
             ASSERT_TRUE(box && box->isChecked());
             QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
             ASSERT_FALSE(box->isChecked());
             // The pick is still selected, merely out of sight. The commands therefore cannot go
             // by the selection alone but have to ask whether the row is shown.
             ASSERT_EQ(list->selectedIndexes().size(), 1);
         },
         [&] { groupBox()->click(); }},
        {"the pick hidden by a collapsed branch of the list page",
         [&] {
             list->setToTreeView();
             list->treeView()->expandAll();
             pick(QStringLiteral("Sunset"));
             list->treeView()->collapse(variations());
             ASSERT_EQ(list->selectedIndexes().size(), 1);
         },
         [&] { list->setToSectionView(); }},
        {"the pick hidden by the filter field",
         [&] {
             pick(QStringLiteral("Sunset"));
             QTest::keyClicks(list->filterField(), QStringLiteral("Ocean"));
             ASSERT_FALSE(proxyIndex(QStringLiteral("Sunset")).isValid());
         },
         [&] { list->filterField()->clear(); }},
        {"nothing selected, the window deactivated and activated again",
         [&] {
             pick(QStringLiteral("Sunset"));
             list->currentView()->selectionModel()->clearSelection();
             // Giving the commands up and taking them back makes the window work out each entry's
             // state anew. It must not switch them all on without looking at the selection.
             window->setActive(false);
             window->setActive(true);
         },
         [] {}},
    };
    for (const auto &state : states) {
        SCOPED_TRACE(state.name);
        // A shown pick enables every command: the rows below are not empty
        // for want of a selection.
        pick(QStringLiteral("Sunset"));
        for (const auto &command : commands) {
            SCOPED_TRACE(command.action);
            EXPECT_TRUE(action(command.action)->isEnabled());
        }
        ASSERT_NO_FATAL_FAILURE(state.reach());
        // Noted after the state is reached, because reaching it may itself push a step, such as
        // the removal in the first state. Hashes are compared by content, so an update or load
        // that pushed no step would show as well.
        const Vostrek::Base::Hash working = m_project->workingLook()->hash();
        const Vostrek::Base::Hash sunset = look(QStringLiteral("Sunset"))->hash();
        const int steps = stack->count();
        const int looks = m_project->m_looks.size();
        for (const auto &command : commands) {
            SCOPED_TRACE(command.action);
            EXPECT_FALSE(action(command.action)->isEnabled());
            if (command.button) {
                EXPECT_FALSE(command.button->isEnabled());
            }
            // Goes past the disabled entry and calls the slot itself, so the command's own check
            // is tested and not just the greying of the menu.
            ASSERT_TRUE(QMetaObject::invokeMethod(window, command.slot));
        }
        EXPECT_EQ(stack->count(), steps);
        EXPECT_EQ(m_project->m_looks.size(), looks);
        EXPECT_TRUE(m_project->workingLook()->hash() == working);
        EXPECT_TRUE(look(QStringLiteral("Sunset"))->hash() == sunset);
        state.undo();
    }

    // The group opened again shows the pick: the commands come back with it.
    pick(QStringLiteral("Sunset"));
    QCheckBox *box = groupBox();
    ASSERT_TRUE(box);
    // Sunset stays picked through both clicks, so the entry has to go off and on because the row
    // disappears and reappears and not because of a new pick.
    box->click();
    EXPECT_FALSE(action("vostrek.application.removeLook")->isEnabled());
    box->click();
    EXPECT_TRUE(action("vostrek.application.removeLook")->isEnabled());
    action("vostrek.application.loadSelectedLook")->trigger();
    EXPECT_EQ(stack->undoText(), QStringLiteral("Apply Look"));

    // A group row picked alone is no look to load: nothing is applied.
    {
        list->currentView()->selectionModel()->setCurrentIndex(variations(), QItemSelectionModel::ClearAndSelect);
        const Vostrek::Base::Hash working = m_project->workingLook()->hash();
        const int steps = stack->count();
        EXPECT_FALSE(action("vostrek.application.loadSelectedLook")->isEnabled());
        ASSERT_TRUE(QMetaObject::invokeMethod(window, "applyLook"));
        EXPECT_EQ(stack->count(), steps);
        EXPECT_TRUE(m_project->workingLook()->hash() == working);
    }

    // The part and light commands follow their panels' selections the same
    // way when the window takes the commands back.
    window->partPanel()->clearSelection();
    // With parts and lights both unselected, the window has to find the mute and solo entries off
    // when it becomes active again below.
    window->lightPanel()->lightList()->currentView()->selectionModel()->clearSelection();
    window->setActive(false);
    window->setActive(true);
    for (const char *id : {"vostrek.application.mutePart", "vostrek.application.soloPart",
                           "vostrek.application.muteLight", "vostrek.application.soloLight"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(action(id)->isEnabled());
    }
    // The editing mode's commands act in no other mode: taking the commands
    // back leaves them off in the presentation mode.
    ASSERT_EQ(window->controller()->editMode, Prax::kPresentationMode);
    for (const char *id : {"vostrek.application.lockPart", "vostrek.application.lockLight",
                           "vostrek.application.showMaterials", "vostrek.application.showEffects"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(action(id)->isEnabled());
    }
}

// A group row stands for what the user sees of it: picked alone it is no
// look to load or duplicate; it names a look to update only while that look
// shows; Delete takes the group. No rename, undo or filter picks a row the
// user did not: a picked look that leaves the list leaves nothing picked.
TEST_F(LookPanelWindowTest, AGroupRowStandsForWhatTheUserSeesAndNothingPicksForTheUser)
{
    Prax::ProjectWindow *window = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWithLooksPanel(&window));
    Prax::LookPanel *panel = window->lookPanel();
    FilteredTree *list = panel->looksList();
    QUndoStack *stack = window->controller()->undoStack;
    const char *const load = "vostrek.application.loadSelectedLook";
    const char *const update = "vostrek.application.updateLook";
    const char *const remove = "vostrek.application.removeLook";
    const char *const duplicate = "vostrek.application.duplicateLook";
    auto pick = [&](const QModelIndex &index) {
        list->currentView()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    };
    auto variations = [&] { return proxyIndex(QStringLiteral("Sunset")).parent(); };
    auto groupBox = [&] {
        GridViewBranch *branch = list->gridView()->branchFor(variations());
        return branch && branch->header() ? branch->header()->checkBox() : nullptr;
    };
    // Every command's menu entry off (a trigger of an entry that is off
    // does nothing, and would prove nothing), and its window slot given,
    // which acts on the selection whatever the entry says.
    auto giveAll = [&](std::initializer_list<std::pair<const char *, const char *>> commands) {
        for (const auto &command : commands) {
            EXPECT_FALSE(action(command.first)->isEnabled()) << command.first;
            ASSERT_TRUE(QMetaObject::invokeMethod(window, command.second));
        }
    };
    // Steps and looks show whether anything was pushed, added or removed. The two hashes show
    // whether a look was applied to the working look or written into Sunset.
    struct Unchanged
    {
        int steps;
        int looks;
        Vostrek::Base::Hash working;
        Vostrek::Base::Hash sunset;
    };
    auto snapshot = [&] {
        return Unchanged{stack->count(), int(m_project->m_looks.size()), m_project->workingLook()->hash(),
                         look(QStringLiteral("Sunset"))->hash()};
    };
    auto expectUnchanged = [&](const Unchanged &before) {
        EXPECT_EQ(stack->count(), before.steps);
        EXPECT_EQ(int(m_project->m_looks.size()), before.looks);
        EXPECT_TRUE(m_project->workingLook()->hash() == before.working);
        EXPECT_TRUE(look(QStringLiteral("Sunset"))->hash() == before.sunset);
    };

    // The same cases run on both pages, as each page has its own view and its own way of showing a
    // group. The tree is expanded first because a collapsed branch would count as hidden.
    for (const bool gridPage : {true, false}) {
        SCOPED_TRACE(gridPage ? "grid page" : "list page");
        if (gridPage) {
            list->setToSectionView();
        } else {
            list->setToTreeView();
            list->treeView()->expandAll();
        }

        {
            SCOPED_TRACE("the group row of three looks picked alone");
            pick(variations());
            EXPECT_FALSE(action(load)->isEnabled());
            EXPECT_FALSE(action(duplicate)->isEnabled());
            EXPECT_FALSE(panel->duplicateLookButton()->isEnabled());
            EXPECT_TRUE(action(remove)->isEnabled()) << "Delete takes the group";
            const Unchanged before = snapshot();
            giveAll({{load, "applyLook"}, {duplicate, "duplicateLook"}});
            expectUnchanged(before);
        }

        // The name serves only to label the trace: both rounds rename Sunset to "Dawn" and take it
        // back. The second round runs after a rename that has been undone, with a used editor
        // already behind it.
        for (const char *name : {"Sunset", "Dawn"}) {
            SCOPED_TRACE(std::string("a picked look renamed out of the filter, then back: ") + name);
            QTest::keyClicks(list->filterField(), QStringLiteral("Sun"));
            ASSERT_FALSE(proxyIndex(QStringLiteral("Ocean")).isValid());
            pick(proxyIndex(QStringLiteral("Sunset")));
            ASSERT_EQ(list->selectedIndexes().size(), 1);
            // Renamed in place, in the editor of the view that shows it.
            QAbstractItemView *tiles = list->treeView();
            if (gridPage) {
                // On the grid page a group's tiles belong to a list view of their own inside the
                // group's branch, so the editor opens there and not in the grid itself.
                GridViewBranch *branch = list->gridView()->branchFor(variations());
                ASSERT_TRUE(branch && branch->leafList());
                tiles = branch->leafList();
            }
            // The last rename's editor goes first.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            tiles->edit(proxyIndex(QStringLiteral("Sunset")));
            // Takes the first line edit found below the view. An editor that was closed but still
            // waiting to be deleted would be found in place of the new one, which is why deferred
            // deletes were delivered before this.
            auto *editor = tiles->findChild<QLineEdit *>();
            ASSERT_TRUE(editor) << "no editor opened";
            editor->selectAll();
            QTest::keyClicks(editor, QStringLiteral("Dawn"));
            QTest::keyClick(editor, Qt::Key_Return);
            QApplication::processEvents();
            ASSERT_TRUE(look(QStringLiteral("Dawn")));
            ASSERT_FALSE(proxyIndex(QStringLiteral("Dawn")).isValid());
            // "Dawn" does not contain "Sun", so the row leaves the list as the rename is
            // committed. When a selected row goes, a neighbour could take its place in the
            // selection; here nothing may be selected, or the delete below would remove a look the
            // user never picked.
            EXPECT_TRUE(list->selectedIndexes().isEmpty()) << "a row was picked for the user";
            EXPECT_FALSE(action(remove)->isEnabled());
            const int looks = m_project->m_looks.size();
            ASSERT_TRUE(QMetaObject::invokeMethod(window, "removeLook"));
            EXPECT_EQ(int(m_project->m_looks.size()), looks);
            // The rename undone brings the look back into the list, unpicked.
            stack->undo();
            ASSERT_TRUE(proxyIndex(QStringLiteral("Sunset")).isValid());
            EXPECT_TRUE(list->selectedIndexes().isEmpty());
            list->filterField()->clear();
            EXPECT_TRUE(list->selectedIndexes().isEmpty());
        }
    }
    list->setToSectionView();

    // A group holding one look, closed, its row picked: the look it would
    // stand for is not shown, and Update leaves it alone. Opened, the look
    // shows, and Update takes it.
    pick(proxyIndex(QStringLiteral("Ocean")));
    action(remove)->trigger();
    pick(proxyIndex(QStringLiteral("Striped Label")));
    action(remove)->trigger();
    ASSERT_FALSE(look(QStringLiteral("Ocean")));
    ASSERT_FALSE(look(QStringLiteral("Striped Label")));
    // Makes the working look differ from Sunset, the one look left in the group, so that an update
    // of Sunset would show in its hash.
    m_project->workingLook()->copyFrom(*look(QStringLiteral("Original")));
    ASSERT_FALSE(m_project->workingLook()->hash() == look(QStringLiteral("Sunset"))->hash());
    QCheckBox *box = groupBox();
    ASSERT_TRUE(box && box->isChecked());
    box->click();
    ASSERT_FALSE(box->isChecked());
    pick(variations());
    {
        SCOPED_TRACE("a closed group of one look, its row picked");
        EXPECT_FALSE(action(update)->isEnabled());
        EXPECT_FALSE(panel->updateLookButton()->isEnabled());
        EXPECT_FALSE(action(load)->isEnabled());
        // Delete stays on for a closed group: it takes the group as a whole, so it does not matter
        // that its looks are out of sight.
        EXPECT_TRUE(action(remove)->isEnabled());
        const Unchanged before = snapshot();
        giveAll({{update, "updateLook"}, {load, "applyLook"}, {duplicate, "duplicateLook"}});
        expectUnchanged(before);
    }
    box->click();
    ASSERT_TRUE(box->isChecked());
    // The pick has not moved since the group was closed. Opening the group is enough to bring the
    // update back, because the one look it stands for is visible again.
    EXPECT_TRUE(action(update)->isEnabled()) << "the group's one look shows";
    action(update)->trigger();
    EXPECT_EQ(stack->undoText(), QStringLiteral("Replace Look"));
    EXPECT_TRUE(look(QStringLiteral("Sunset"))->hash() == m_project->workingLook()->hash());
    VkTest::saveScreenshot(window->grab().toImage(), QStringLiteral("look-panel-group-row"));
}

// The list page's look rows are as high as their thumbnails after an open,
// as after a look is made with the project open: no row is cut to a strip.
TEST_F(LookPanelWindowTest, ListRowsAreSizedFromTheThumbnailsAfterAnOpen)
{
    Prax::ProjectWindow *window = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWithLooksPanel(&window));
    Prax::LookPanel *panel = window->lookPanel();
    FilteredTree *list = panel->looksList();
    list->setToTreeView();
    list->treeView()->expandAll();
    const QAbstractItemModel *proxy = panel->proxyModel();
    // Every look row's height, by name.
    auto heights = [&] {
        // Collects heights by name, and a second look of the same name would replace the first, so
        // the count check further down relies on unique names. The tree has to be expanded, as a
        // row in a collapsed branch has no visible rectangle to measure.
        QMap<QString, int> rows;
        std::function<void(const QModelIndex &)> measure = [&](const QModelIndex &parent) {
            for (int row = 0; row < proxy->rowCount(parent); ++row) {
                const QModelIndex index = proxy->index(row, 0, parent);
                if (index.data(Prax::TreeObjectModelBase::IsItemRole).toBool())
                    rows.insert(index.data().toString(), list->treeView()->visualRect(index).height());
                else
                    measure(index);
            }
        };
        measure(QModelIndex());
        return rows;
    };
    // Two conditions: each look has a thumbnail, and the controller has none under way. The first
    // alone could hold while a picture is still being replaced, and the rows might change height
    // after being measured.
    auto thumbnailsDone = [&] {
        for (const LookSP &l : qAsConst(m_project->m_looks)) {
            if (l->thumbnail().isNull())
                return false;
        }
        return !window->controller()->hasPendingThumbnails();
    };
    ASSERT_TRUE(VkTest::waitForEqual(thumbnailsDone, true));
    QApplication::processEvents();
    const QMap<QString, int> opened = heights();
    ASSERT_FALSE(opened.isEmpty());

    panel->addLook();
    ASSERT_TRUE(VkTest::waitForEqual(thumbnailsDone, true));
    QApplication::processEvents();
    const QMap<QString, int> made = heights();
    ASSERT_EQ(made.size(), opened.size() + 1);
    int madeHeight = 0;
    // The new look is recognised as the one row whose name was not there before, so the test does
    // not depend on the name it is given.
    for (auto it = made.cbegin(); it != made.cend(); ++it) {
        if (!opened.contains(it.key()))
            madeHeight = it.value();
    }
    // Compared with the icon height first. Otherwise rows that were all cut to the same thin strip
    // would pass the equality check below.
    ASSERT_GE(madeHeight, list->treeView()->iconSize().height());
    for (auto it = opened.cbegin(); it != opened.cend(); ++it)
        EXPECT_EQ(it.value(), madeHeight) << it.key().toStdString();
    VkTest::saveScreenshot(window->grab().toImage(), QStringLiteral("look-panel-list-rows"));
}

// A row the user cannot see (in a closed group, or filtered out) is never
// edited from the keyboard: F2 opens nothing, and text typed there searches
// and renames nothing.
TEST_F(LookPanelWindowTest, NoKeyEditsARowTheUserCannotSee)
{
    Prax::ProjectWindow *window = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWithLooksPanel(&window));
    Prax::LookPanel *panel = window->lookPanel();
    FilteredTree *list = panel->looksList();
    QUndoStack *stack = window->controller()->undoStack;
    const QString name = QStringLiteral("Striped Label");
    ASSERT_TRUE(look(name));
    ASSERT_TRUE(proxyIndex(name).parent().isValid()) << "the look is in no group";
    // Counts the open editors by their kind: line edits below the list that are visible, leaving
    // out the filter field, which is always one of them.
    auto editors = [&] {
        int open = 0;
        for (QLineEdit *editor : list->findChildren<QLineEdit *>()) {
            if (editor != list->filterField() && editor->isVisible())
                ++open;
        }
        return open;
    };
    // The keys go where the user's keys go: the widget with the focus.
    auto pressKeys = [&] {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        const int steps = stack->index();
        QTest::keyClick(focus, Qt::Key_F2);
        QApplication::processEvents();
        EXPECT_EQ(editors(), 0) << "an editor opened on a hidden row";
        // The focus is asked for again before each burst of keys. If F2 had opened an editor, the
        // editor would have the focus by now, so the text and Return would go into it and rename
        // the hidden look, which the checks below would catch.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Hidden"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(stack->index(), steps);
        EXPECT_TRUE(look(name)) << "the hidden look was renamed";
        EXPECT_FALSE(look(QStringLiteral("Hidden")));
    };
    // Has to run while the row is still shown: the tests first pick it and then hide it, which
    // leaves a selected or current row out of sight.
    auto pickAndFocus = [&] {
        const QModelIndex index = proxyIndex(name);
        list->currentView()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        list->currentView()->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    };
    for (const bool gridPage : {true, false}) {
        SCOPED_TRACE(gridPage ? "grid page" : "list page");
        if (gridPage) {
            list->setToSectionView();
        } else {
            list->setToTreeView();
            list->treeView()->expandAll();
        }
        {
            SCOPED_TRACE("its group closed");
            pickAndFocus();
            const QModelIndex group = proxyIndex(name).parent();
            QCheckBox *box = nullptr;
            if (gridPage) {
                GridViewBranch *branch = list->gridView()->branchFor(group);
                ASSERT_TRUE(branch && branch->header());
                box = branch->header()->checkBox();
                ASSERT_TRUE(box->isChecked());
                box->click();
                // Closing the section hides its tiles, which may have held the focus. The grid
                // view is given it explicitly so that the keys have somewhere in the list to go.
                list->gridView()->setFocus(Qt::OtherFocusReason);
            } else {
                list->treeView()->collapse(group);
            }
            QApplication::processEvents();
            // isShown is asked with a source index. This check holds the premise of the case: the
            // row must still exist in the proxy but not be visible.
            ASSERT_FALSE(list->isShown(panel->proxyModel()->mapToSource(proxyIndex(name))));
            pressKeys();
            // A box was found only on the grid page, so a null pointer here means the list page,
            // where the tree is expanded again instead.
            if (box)
                box->click();
            else
                list->treeView()->expandAll();
        }
        {
            SCOPED_TRACE("filtered out");
            pickAndFocus();
            QTest::keyClicks(list->filterField(), QStringLiteral("Sun"));
            ASSERT_FALSE(proxyIndex(name).isValid());
            // The keys go to the focus widget. If that were the filter field, the text "Hidden"
            // would change the filter and the list would never be tested.
            list->currentView()->setFocus(Qt::OtherFocusReason);
            QApplication::processEvents();
            pressKeys();
            list->filterField()->clear();
        }
    }
    // A row picked and shown is still renamed with F2.
    list->setToTreeView();
    list->treeView()->expandAll();
    pickAndFocus();
    QTest::keyClick(list->treeView(), Qt::Key_F2);
    QApplication::processEvents();
    // The counterpart of the cases above: if F2 never opened an editor, all of them would pass
    // without proving anything. Escape then closes it without renaming the look.
    EXPECT_EQ(editors(), 1) << "F2 opened no editor on the row picked and shown";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
}

// Looks > Select All picks every row the list shows, groups and looks:
// Load and Duplicate act on the looks the list shows (every one, or those a
// filter leaves), as they do for a group picked together with one of its
// looks.
TEST_F(LookPanelWindowTest, SelectAllAndAGroupWithItsLookGiveLoadAndDuplicateTheLooksShown)
{
    Prax::ProjectWindow *window = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWithLooksPanel(&window));
    Prax::LookPanel *panel = window->lookPanel();
    FilteredTree *list = panel->looksList();
    QUndoStack *stack = window->controller()->undoStack;
    const char *const load = "vostrek.application.loadSelectedLook";
    const char *const duplicate = "vostrek.application.duplicateLook";
    const QAbstractItemModel *proxy = panel->proxyModel();
    // Counts look rows in the proxy, going into groups without counting them. In the presentation
    // mode, without a filter, that gives the three looks of Variations; with "Sun" it gives Sunset
    // alone. Whether a branch is open is not considered.
    std::function<int(const QModelIndex &)> shownLooks = [&](const QModelIndex &parent) {
        int count = 0;
        for (int row = 0; row < proxy->rowCount(parent); ++row) {
            const QModelIndex index = proxy->index(row, 0, parent);
            count += index.data(Prax::TreeObjectModelBase::IsItemRole).toBool() ? 1 : shownLooks(index);
        }
        return count;
    };
    // Duplicate copies exactly the looks shown picked, and Load applies
    // one; each is one step, taken back.
    auto expectLoadAndDuplicate = [&](int looksShownPicked) {
        // Load and Duplicate are both expected on, whatever mix of group and look rows is picked.
        // The stack's index is compared and not its count, because a step that is undone stays in
        // the count until another is pushed.
        EXPECT_TRUE(action(load)->isEnabled());
        EXPECT_TRUE(action(duplicate)->isEnabled());
        EXPECT_TRUE(panel->duplicateLookButton()->isEnabled());
        const int looks = m_project->m_looks.size();
        const int steps = stack->index();
        action(load)->trigger();
        ASSERT_EQ(stack->index(), steps + 1);
        EXPECT_EQ(stack->undoText(), QStringLiteral("Apply Look"));
        stack->undo();
        action(duplicate)->trigger();
        EXPECT_EQ(int(m_project->m_looks.size()), looks + looksShownPicked);
        ASSERT_EQ(stack->index(), steps + 1);
        EXPECT_EQ(stack->undoText(), QStringLiteral("Duplicate Looks"));
        stack->undo();
        EXPECT_EQ(int(m_project->m_looks.size()), looks);
    };
    for (const bool gridPage : {true, false}) {
        SCOPED_TRACE(gridPage ? "grid page" : "list page");
        if (gridPage) {
            list->setToSectionView();
        } else {
            list->setToTreeView();
            list->treeView()->expandAll();
        }
        for (const QString &filter : {QString(), QStringLiteral("Sun")}) {
            SCOPED_TRACE(filter.isEmpty() ? "no filter" : "filtered");
            list->filterField()->clear();
            QTest::keyClicks(list->filterField(), filter);
            const int shown = shownLooks(QModelIndex());
            ASSERT_GE(shown, 1);
            action("vostrek.application.selectAllLooks")->trigger();
            // Guards the premise: with a group row among the selected rows there must be more rows
            // than looks, at least 4 against 3 without a filter. If only looks were picked, the
            // mixed case would not be tested.
            ASSERT_GT(list->selectedIndexes().size(), shown) << "Select All picks the group rows too";
            expectLoadAndDuplicate(shown);
        }
        list->filterField()->clear();
        {
            SCOPED_TRACE("a group and one of its looks picked");
            const QModelIndex sunset = proxyIndex(QStringLiteral("Sunset"));
            list->currentView()->selectionModel()->setCurrentIndex(sunset.parent(), QItemSelectionModel::ClearAndSelect);
            list->currentView()->selectionModel()->select(sunset, QItemSelectionModel::Select);
            // One and not three: once a look is picked beside its group, the group row adds
            // nothing, and the copy is of Sunset alone.
            expectLoadAndDuplicate(1);
        }
    }
    // A group's name with markup in it shows in its header as typed.
    list->setToSectionView();
    // Holds a tag pair, a bare angle bracket and an entity. Treated as rich text, the tags would
    // disappear and the entity would turn into a single character, so the label's text and its
    // format are both checked.
    const QString marked = QStringLiteral("x<b>y</b>z a<b c &amp;");
    const QModelIndex group = proxyIndex(QStringLiteral("Sunset")).parent();
    ASSERT_TRUE(panel->proxyModel()->setData(group, marked, Qt::EditRole));
    QApplication::processEvents();
    GridViewBranch *branch = list->gridView()->branchFor(proxyIndex(QStringLiteral("Sunset")).parent());
    ASSERT_TRUE(branch && branch->header());
    EXPECT_EQ(branch->header()->label()->textFormat(), Qt::PlainText);
    // Only the end is compared, so that anything the header puts in front of the name is left
    // open.
    EXPECT_TRUE(branch->header()->label()->text().endsWith(marked)) << branch->header()->label()->text().toStdString();
    VkTest::saveScreenshot(window->grab().toImage(), QStringLiteral("look-panel-select-all"));
}

// Stands in for what a view does for a drag it started itself: takes the
// drag on entry and on every move (only a real drag loop tells the view it
// is the source). Counts the drops that reach the view.
class DragTaker : public QObject
{
public:
    // Counts drop events that pass through the filter on their way to the watched view. Tests
    // expect exactly 1 for one gesture.
    int drops = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
            // The cast holds for both cases because Qt derives the enter event from the move
            // event. Returning true keeps the event from the view, which would otherwise judge the
            // drag by a source it does not have.
            static_cast<QDragMoveEvent *>(event)->acceptProposedAction();
            return true;
        case QEvent::Drop:
            ++drops;
            // Lets the drop go on to the view, since the view's own handling of it is what is
            // being tested.
            return false;
        default:
            return false;
        }
    }
};

// Drops data through the window's viewer onto the middle of row's rect in
// the tree view, as the pointer would: enter, move and drop at that point.
// Whether the move was accepted; the drop's action, as the drag's source
// reads it, goes to *dropAction when that is not null.
bool dropThroughViewer(Prax::ProjectWindow *window, Prax::ViewerPanel *host, QWidget *panel,
                       Prax::FilteredTreeView *treeView, const QModelIndex &row, QMimeData *data,
                       Qt::DropAction *dropAction = nullptr)
{
    // A row in a collapsed branch has an empty rectangle, so the branch has to be expanded before
    // this is called. The point is then carried from the tree's viewport through the panel and the
    // scene to the viewer, much as for a click. The panel passed in has to be the widget that the
    // host's proxy holds.
    const QRect onRow = treeView->visualRect(row);
    EXPECT_TRUE(onRow.isValid());
    const QPointF inClient = treeView->viewport()->mapTo(panel, onRow.center());
    const QPoint at = window->viewer()->mapFromScene(host->proxy()->mapToScene(inClient));
    QWidget *viewport = window->viewer()->viewport();
    // The three events are sent to the viewer's viewport by hand, in the order a real drag
    // produces them. The scene works out which item is under the pointer from the enter and move,
    // so a drop alone would not find the panel.
    QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    // Starts the event off as a move. A receiver that has done the work itself changes the action,
    // and that change is what the caller reads back.
    drop.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(viewport, &drop);
    if (dropAction)
        *dropAction = drop.dropAction();
    return move.isAccepted();
}

TEST_F(LookPanelWindowTest, ALookDroppedThroughTheViewerMovesOnceAsOneUndoStep)
{
    Prax::ProjectWindow *window = nullptr;
    Prax::ViewerPanel *host = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWithLooksPanel(&window, &host));
    Prax::LookPanel *panel = window->lookPanel();
    panel->looksList()->setToTreeView();
    Prax::FilteredTreeView *treeView = panel->looksList()->treeView();
    treeView->expandAll();
    QApplication::processEvents();
    QUndoStack *stack = window->controller()->undoStack;
    const int steps = stack->count();

    const QModelIndex dragged = panel->proxyModel()->mapToSource(proxyIndex(QStringLiteral("Striped Label")));
    ASSERT_TRUE(dragged.isValid());
    // The model makes a new data object and the caller has to delete it, hence the owning pointer.
    // It must live until the drop has been handled, since the events only point to it.
    std::unique_ptr<QMimeData> data(window->controller()->looksModel->mimeData({dragged}));
    ASSERT_TRUE(data);
    DragTaker taker;
    treeView->viewport()->installEventFilter(&taker);

    // Onto the middle of Ocean's row: the look goes below it.
    Qt::DropAction dropAction = Qt::MoveAction;
    // The action passed in starts as a move, so the last check of the test fails unless the drop
    // really reports something else.
    ASSERT_TRUE(dropThroughViewer(window, host, panel, treeView, proxyIndex(QStringLiteral("Ocean")), data.get(),
                                  &dropAction));

    // One gesture must reach the view as one drop; a second would move the look twice or push a
    // second step.
    EXPECT_EQ(taker.drops, 1);
    Prax::LooksObjectModel *model = window->controller()->looksModel;
    const QModelIndexList groups =
        model->match(model->index(0, 0), Qt::DisplayRole, QStringLiteral("Variations"), 1, Qt::MatchExactly);
    ASSERT_EQ(groups.size(), 1);
    const QModelIndex group = groups.first();
    QStringList order;
    for (int row = 0; row < model->rowCount(group); ++row)
        order << model->index(row, 0, group).data().toString();
    EXPECT_EQ(order.join(QLatin1Char(',')).toStdString(), "Ocean,Striped Label,Sunset");
    EXPECT_EQ(stack->count(), steps + 1);
    EXPECT_EQ(stack->undoText(), QStringLiteral("Reorder Looks"));
    // The panel's move did the work: the drag's source must not take the
    // row out as well.
    EXPECT_EQ(dropAction, Qt::IgnoreAction);
}

// The commands follow what the pick shows after any change of what is
// shown, not only after a pick: a group row picked stands for the looks
// shown below it, and typing or clearing the filter, renaming a look into
// it, or removing looks changes that set with the pick left alone. Each
// command's entry and button follow the set, and the command, reached by its
// key or its slot, asks the same rule when it runs.
TEST_F(LookPanelWindowTest, TheCommandsFollowWhatThePickShowsAfterEveryChangeOfWhatIsShown)
{
    Prax::ProjectWindow *window = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWithLooksPanel(&window));
    Prax::LookPanel *panel = window->lookPanel();
    FilteredTree *list = panel->looksList();
    QUndoStack *stack = window->controller()->undoStack;
    Prax::LooksObjectModel *model = window->controller()->looksModel;
    const char *const update = "vostrek.application.updateLook";
    const char *const load = "vostrek.application.loadSelectedLook";
    const char *const duplicate = "vostrek.application.duplicateLook";
    const char *const remove = "vostrek.application.removeLook";
    // The working look is none of the looks: an update shows in the look.
    m_project->workingLook()->copyFrom(*look(QStringLiteral("Original")));
    for (const char *name : {"Ocean", "Sunset", "Striped Label"})
        ASSERT_FALSE(m_project->workingLook()->hash() == look(QLatin1String(name))->hash()) << name;
    auto sourceOf = [&](const QString &name) { return panel->proxyModel()->mapToSource(proxyIndex(name)); };
    // Works out the present name from the new one: for "Sunrise" it looks for Ocean, and for any
    // other name it looks for "Sunrise". It searches the source model, so the look is found even
    // when the filter hides it.
    auto renameOcean = [&](const QString &to) {
        const QModelIndexList found =
            model->match(model->index(0, 0), Qt::DisplayRole,
                         to == QLatin1String("Sunrise") ? QStringLiteral("Ocean") : QStringLiteral("Sunrise"), 1,
                         Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1);
        ASSERT_TRUE(model->setData(found.first(), to, Qt::EditRole));
    };
    auto typeFilter = [&](const QString &text) {
        list->filterField()->clear();
        QTest::keyClicks(list->filterField(), text);
    };
    // One entry for each look, with its name and content hash. Comparing two such lists catches a
    // rename, an update, an added or removed look and a change of order in one go.
    auto hashes = [&] {
        QStringList result;
        for (const LookSP &l : qAsConst(m_project->m_looks))
            result << l->name + QLatin1Char('=') + QString::number(l->hash().value(), 16);
        return result;
    };

    // The steps build on each other, with the group row picked throughout. Renamed to "Sunrise"
    // while "Sun" is typed, Ocean joins Sunset and makes two looks shown, so Update goes off;
    // undone, it is one again. The last step leaves Ocean alone in the group without any filter.
    const struct
    {
        const char *change;
        std::function<void()> make;
        // The one look Update takes, or none when the group shows another
        // number of looks.
        const char *single;
    } steps[] = {
        {"the group picked with its three looks shown", [&] {}, nullptr},
        {"\"Oce\" typed: one look shown", [&] { typeFilter(QStringLiteral("Oce")); }, "Ocean"},
        {"the filter cleared: three looks shown", [&] { list->filterField()->clear(); }, nullptr},
        {"\"Sun\" typed", [&] { typeFilter(QStringLiteral("Sun")); }, "Sunset"},
        {"a look renamed into the filter", [&] { renameOcean(QStringLiteral("Sunrise")); }, nullptr},
        {"the rename undone: out of the filter again", [&] { stack->undo(); }, "Sunset"},
        {"the filter cleared again", [&] { list->filterField()->clear(); }, nullptr},
        {"two looks of the group removed",
         [&] {
             window->controller()->removeLooks(
                 {sourceOf(QStringLiteral("Sunset")), sourceOf(QStringLiteral("Striped Label"))});
         },
         "Ocean"},
    };
    for (const bool gridPage : {true, false}) {
        SCOPED_TRACE(gridPage ? "grid page" : "list page");
        list->filterField()->clear();
        if (gridPage) {
            list->setToSectionView();
        } else {
            list->setToTreeView();
            list->treeView()->expandAll();
        }
        list->currentView()->selectionModel()->setCurrentIndex(proxyIndex(QStringLiteral("Sunset")).parent(),
                                                               QItemSelectionModel::ClearAndSelect);
        // The focus goes to the viewer so that the key presses below are handled as the window's
        // shortcuts and not typed into the list.
        window->viewer()->setFocus(Qt::OtherFocusReason);
        for (const auto &step : steps) {
            SCOPED_TRACE(step.change);
            ASSERT_NO_FATAL_FAILURE(step.make());
            QApplication::processEvents();
            // The pick itself must stay the one group row. Otherwise a changed command state could
            // come from a new selection and not from what is shown.
            ASSERT_EQ(list->selectedIndexes().size(), 1) << "the pick moved";
            const bool single = step.single != nullptr;
            EXPECT_EQ(action(update)->isEnabled(), single);
            EXPECT_EQ(panel->updateLookButton()->isEnabled(), single);
            // A group row is no look to load or duplicate; Delete takes it.
            EXPECT_FALSE(action(load)->isEnabled());
            EXPECT_FALSE(action(duplicate)->isEnabled());
            EXPECT_TRUE(action(remove)->isEnabled());
            // The index is used because undone steps stay in the stack's count.
            const int done = stack->index();
            const QStringList before = hashes();
            if (single) {
                // The key the user presses: it updates the one look shown.
                QTest::keyClick(window, Qt::Key_Equal, Qt::ShiftModifier);
                ASSERT_EQ(stack->index(), done + 1);
                EXPECT_EQ(stack->undoText(), QStringLiteral("Replace Look"));
                EXPECT_TRUE(look(QLatin1String(step.single))->hash() == m_project->workingLook()->hash());
                // The update is taken back at once. The steps share one stack, and the undo that
                // ends each page has to meet the removal of the two looks there, not an update
                // left on top of it.
                stack->undo();
                EXPECT_EQ(hashes(), before);
            } else {
                // The key and the slot both: nothing to update.
                QTest::keyClick(window, Qt::Key_Equal, Qt::ShiftModifier);
                ASSERT_TRUE(QMetaObject::invokeMethod(window, "updateLook"));
                // Clicking a disabled button does nothing in Qt, so this checks that the button is
                // really off. The slots around it are called directly and have to refuse by
                // themselves.
                panel->updateLookButton()->click();
                ASSERT_TRUE(QMetaObject::invokeMethod(window, "applyLook"));
                ASSERT_TRUE(QMetaObject::invokeMethod(window, "duplicateLook"));
                EXPECT_EQ(stack->index(), done);
                EXPECT_EQ(hashes(), before);
            }
        }
        // The looks back; the undo picks them, and the next page starts
        // from the group again.
        stack->undo();
        ASSERT_TRUE(look(QStringLiteral("Sunset")));
    }
    VkTest::saveScreenshot(window->grab().toImage(), QStringLiteral("look-panel-rule-after-changes"));
}

// A drop that puts looks back where they stand changes nothing: no step is
// pushed and the project stays saved, on either page; a drop one row
// further moves the look as one step.
TEST_F(LookPanelWindowTest, ADropOntoItsOwnPlaceIsNoStep)
{
    Prax::ProjectWindow *window = nullptr;
    Prax::ViewerPanel *host = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWithLooksPanel(&window, &host));
    Prax::LookPanel *panel = window->lookPanel();
    FilteredTree *list = panel->looksList();
    QUndoStack *stack = window->controller()->undoStack;
    Prax::LooksObjectModel *model = window->controller()->looksModel;
    ASSERT_FALSE(window->isWindowModified());
    // Lists the group that Sunset is in, read from the source model, so the order seen is the
    // stored one and not that of a view.
    auto order = [&] {
        const QModelIndex group = panel->proxyModel()->mapToSource(proxyIndex(QStringLiteral("Sunset")).parent());
        QStringList names;
        for (int row = 0; row < model->rowCount(group); ++row)
            names << model->index(row, 0, group).data().toString();
        return names.join(QLatin1Char(',')).toStdString();
    };
    ASSERT_EQ(order(), "Ocean,Sunset,Striped Label");

    // The grid page: the move the drop point asks for goes to the panel as
    // the page's drop hands it over.
    list->setToSectionView();
    QApplication::processEvents();
    // The height is a fraction of the tile measured from its top, so 0.75 lies in the lower half.
    // The grid translates the point into a group and a row, and the move is then emitted as the
    // page's own drop would do it. No drag events are involved here, unlike on the list page.
    auto gridDrop = [&](const QString &dragged, const QString &onto, double height) {
        const QModelIndex source = panel->proxyModel()->mapToSource(proxyIndex(dragged));
        const QRect tile = list->gridView()->visualRect(proxyIndex(onto));
        ASSERT_TRUE(tile.isValid());
        const QPoint at(tile.center().x(), tile.top() + int(tile.height() * height));
        QModelIndex parent;
        int row = -1;
        list->gridView()->dropTarget(at, {source}, &parent, &row);
        Q_EMIT list->moveItems(parent, row, {source});
        list->invalidateFilter();
        QApplication::processEvents();
    };
    // The list page: a drop through the viewer onto the middle of a row,
    // which puts the look below that row.
    auto listDrop = [&](const QString &dragged, const QString &onto, double) {
        Prax::FilteredTreeView *treeView = list->treeView();
        const QModelIndex source = panel->proxyModel()->mapToSource(proxyIndex(dragged));
        std::unique_ptr<QMimeData> data(model->mimeData({source}));
        ASSERT_TRUE(data);
        DragTaker taker;
        // The filter lives only for this one drop and takes itself off the viewport when it is
        // destroyed, so each drop starts with a count of zero.
        treeView->viewport()->installEventFilter(&taker);
        dropThroughViewer(window, host, panel, treeView, proxyIndex(onto), data.get());
        EXPECT_EQ(taker.drops, 1);
        QApplication::processEvents();
    };
    using Drop = std::function<void(const QString &, const QString &, double)>;
    // In these cases the grid puts a look before the tile it is dropped on, while the list puts it
    // below the row. Ocean dropped on Sunset therefore stays put on the grid but gives
    // "Sunset,Ocean,Striped Label" in the list. On the grid the same order comes from dropping it
    // on Striped Label. A null after means that nothing may change.
    const struct
    {
        const char *name;
        Drop drop;
        QString dragged;
        QString onto;
        double height;
        const char *after;
    } drops[] = {
        {"grid: onto the lower half of the tile below", gridDrop, QStringLiteral("Ocean"), QStringLiteral("Sunset"),
         0.75, nullptr},
        {"grid: onto the upper half of the tile below", gridDrop, QStringLiteral("Ocean"), QStringLiteral("Sunset"),
         0.25, nullptr},
        {"grid: onto its own tile", gridDrop, QStringLiteral("Sunset"), QStringLiteral("Sunset"), 0.5, nullptr},
        {"grid: onto the tile two below", gridDrop, QStringLiteral("Ocean"), QStringLiteral("Striped Label"), 0.5,
         "Sunset,Ocean,Striped Label"},
        {"list: onto the row above", listDrop, QStringLiteral("Sunset"), QStringLiteral("Ocean"), 0.5, nullptr},
        {"list: onto the row below", listDrop, QStringLiteral("Ocean"), QStringLiteral("Sunset"), 0.5,
         "Sunset,Ocean,Striped Label"},
    };
    for (const auto &d : drops) {
        SCOPED_TRACE(d.name);
        // The page is chosen by the start of the case's name. The grid cases have to come first,
        // since nothing here switches back from the list page.
        if (QLatin1String(d.name).startsWith(QLatin1String("list"))) {
            list->setToTreeView();
            list->treeView()->expandAll();
            QApplication::processEvents();
        }
        const int steps = stack->index();
        ASSERT_NO_FATAL_FAILURE(d.drop(d.dragged, d.onto, d.height));
        if (!d.after) {
            EXPECT_EQ(order(), "Ocean,Sunset,Striped Label");
            // A move that changes nothing must not even push an empty step: the title would then
            // show the project as modified.
            EXPECT_EQ(stack->index(), steps) << stack->undoText().toStdString();
            EXPECT_FALSE(window->isWindowModified());
            continue;
        }
        EXPECT_EQ(order(), d.after);
        ASSERT_EQ(stack->index(), steps + 1);
        EXPECT_EQ(stack->undoText(), QStringLiteral("Reorder Looks"));
        EXPECT_TRUE(window->isWindowModified());
        // Restores the order for the next case and, as the stack is clean again at this index, the
        // saved state as well.
        stack->undo();
        EXPECT_EQ(order(), "Ocean,Sunset,Striped Label");
        EXPECT_FALSE(window->isWindowModified());
    }

    // The part and light trees reorder through the same move: a part or a
    // light put back in its own place is no step either.
    Prax::ProjectController *controller = window->controller();
    const int steps = stack->index();
    controller->moveParts({controller->partsModel->index(0, 0)}, QModelIndex(), -1, 1);
    controller->moveLights({controller->lightsModel->index(0, 0)}, QModelIndex(), -1, 0);
    EXPECT_EQ(stack->index(), steps) << stack->undoText().toStdString();
    EXPECT_FALSE(window->isWindowModified());
}


// Each panel's grid page shows a section's tiles and then its sub-groups in
// their model order: a group's header dragged onto the page lands where the
// page shows the drop point. Put back where it stands (below its own
// section, onto its parent's header, beside the last tile before it) it
// moves nothing, pushes no step and leaves the project saved; dropped below
// the last section it goes last, onto the tiles first among the groups. The
// last tile dropped beside itself stays before the groups as well.
TEST_F(LookPanelWindowTest, AGroupDroppedOnAGridLandsWhereThePageShowsIt)
{
    Prax::ProjectWindow *window = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWithLooksPanel(&window));
    // Tall enough for every panel to show room below its last section.
    window->resize(1000, 1040);
    Prax::ProjectController *controller = window->controller();
    QUndoStack *stack = controller->undoStack;
    // Parts and lights move in the editing mode only; the original look
    // shows there as a tile.
    controller->changeEditMode(Prax::kEditingMode);
    // A second top-level look group, the project then saved as it is.
    window->lookPanel()->looksList()->currentView()->clearSelection();
    // The selection was cleared first so that the group is added empty at the top level and is not
    // put around a look. It becomes the last group, after Variations.
    window->lookPanel()->addGroup();
    // Declares the present state as saved, so that the cases below can use the modified flag to
    // tell a real move from none, although a step has already been pushed.
    stack->setClean();
    ASSERT_FALSE(window->isWindowModified());

    // Writes any of the three models as text, with a group's children in brackets, so the result
    // does not depend on the kind of item. An empty group shows as "New Group()".
    std::function<QString(const QAbstractItemModel *, const QModelIndex &)> dump =
        [&dump](const QAbstractItemModel *model, const QModelIndex &parent) {
            QStringList rows;
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                QString text = index.data().toString();
                if (!index.data(Prax::TreeObjectModelBase::IsItemRole).toBool())
                    text += QLatin1Char('(') + dump(model, index) + QLatin1Char(')');
                rows.append(text);
            }
            return rows.join(QStringLiteral(", "));
        };
    auto find = [](const QAbstractItemModel *model, const QString &name) {
        const QModelIndexList found =
            model->match(model->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly | Qt::MatchRecursive);
        // Gives an invalid index when nothing matches, where taking the first element of an empty
        // list would not be allowed.
        return found.value(0);
    };

    // The three kinds of drop point. Each is worked out from the laid-out page further down,
    // because the pixel positions depend on the panel and its contents.
    enum Where { BelowTheSections, OntoTheParentsHeader, BesideTheLastTile };
    // A null after marks a drop that leaves the group where it stands. Variations is the first
    // group, so beside the last tile is its own place, while below the sections it moves behind
    // New Group. For New Group the two points have the opposite effect.
    const struct
    {
        const char *name;
        const char *show;
        Prax::ProjectWindow::PanelRow row;
        const char *dragged;
        Where where;
        const char *after;
    } drops[] = {
        {"looks: the last group below the sections", "showLooksEditor", Prax::ProjectWindow::LooksRow, "New Group",
         BelowTheSections, nullptr},
        {"looks: the first group beside the last tile", "showLooksEditor", Prax::ProjectWindow::LooksRow, "Variations",
         BesideTheLastTile, nullptr},
        {"looks: the first group below the sections", "showLooksEditor", Prax::ProjectWindow::LooksRow, "Variations",
         BelowTheSections, "Original, New Group(), Variations(Ocean, Sunset, Striped Label)"},
        {"looks: the last group beside the last tile", "showLooksEditor", Prax::ProjectWindow::LooksRow, "New Group",
         BesideTheLastTile, "Original, New Group(), Variations(Ocean, Sunset, Striped Label)"},
        {"looks: the last look beside its own tile", "showLooksEditor", Prax::ProjectWindow::LooksRow, "Original",
         BesideTheLastTile, nullptr},
        {"parts: a nested group onto its parent's header", "showPartsEditor", Prax::ProjectWindow::PartsRow, "Pump",
         OntoTheParentsHeader, nullptr},
        {"parts: a nested group beside its parent's last tile", "showPartsEditor", Prax::ProjectWindow::PartsRow,
         "Pump", BesideTheLastTile, nullptr},
        {"lights: the last group below the sections", "showLightsEditor", Prax::ProjectWindow::LightsRow, "Effects",
         BelowTheSections, nullptr},
        {"lights: the first group below the sections", "showLightsEditor", Prax::ProjectWindow::LightsRow, "Studio",
         BelowTheSections, "Effects(Rim Light), Studio(Key Light, Fill Light)"},
    };
    for (const auto &d : drops) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(QMetaObject::invokeMethod(window, d.show, Q_ARG(bool, true)));
        Prax::ViewerPanel *host = window->panel(d.row);
        ASSERT_TRUE(host->isShown());
        // Slid in once it stays where it is.
        QPointF previous(-1, -1);
        // Polls the position and pauses 60 ms each time; two equal readings in a row count as at
        // rest. The first reading is compared with (-1, -1), so it does not pass by itself for a
        // panel resting at either edge.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const QPointF now = host->pos();
            const bool still = now == previous;
            previous = now;
            QTest::qWait(60);
            return still;
        }));
        FilteredTree *list = window->lookPanel()->looksList();
        if (d.row == Prax::ProjectWindow::PartsRow)
            list = window->partPanel()->partList();
        else if (d.row == Prax::ProjectWindow::LightsRow)
            list = window->lightPanel()->lightList();
        list->setToSectionView();
        Prax::FilteredGridView *grid = list->gridView();
        // Repeats the layout several times, so that the sizes of nested sections have settled
        // before the drop points are measured from them.
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            grid->updateSizes();
        }
        const QAbstractItemModel *model = list->sourceModel();
        const QString before = dump(model, QModelIndex());
        const QModelIndex dragged = find(model, QLatin1String(d.dragged));
        ASSERT_TRUE(dragged.isValid());
        const QModelIndex shown = list->proxyModel()->mapFromSource(dragged);
        // For a top-level group the parent index is invalid, and the grid gives the branch of the
        // page itself. For a nested group such as Pump it is the section that contains it.
        GridViewBranch *parent = grid->branchFor(shown.parent());
        ASSERT_TRUE(parent);

        // The point in the page's viewport, as the pointer leaves the drag.
        QPoint at;
        switch (d.where) {
        case BelowTheSections: {
            // The last section that shows, skipping hidden ones. The point lies 8 pixels below its
            // bottom edge, in the free room that the taller window was made for.
            const GridViewBranch *last = nullptr;
            for (const GridViewBranch *child : parent->childBranches()) {
                if (!child->isHidden())
                    last = child;
            }
            ASSERT_TRUE(last);
            at = last->mapTo(grid->viewport(), QPoint(20, last->height() + 8));
            break;
        }
        case OntoTheParentsHeader:
            ASSERT_TRUE(parent->header());
            at = parent->header()->mapTo(grid->viewport(), parent->header()->rect().center());
            break;
        case BesideTheLastTile: {
            QRect tile;
            // Each look, part or light row overwrites the one before, so the rectangle of the last
            // tile remains. Group rows are passed over.
            for (int r = 0; r < grid->model()->rowCount(shown.parent()); ++r) {
                const QModelIndex index = grid->model()->index(r, 0, shown.parent());
                if (index.data(Prax::TreeObjectModelBase::IsItemRole).toBool())
                    tile = grid->visualRect(index);
            }
            ASSERT_TRUE(tile.isValid());
            // Just right of it, clear of any tile.
            at = QPoint(tile.right() + 4, tile.center().y());
            break;
        }
        }
        // A point outside the viewport could never be reached by a pointer, and its result would
        // mean nothing. The message gives the numbers needed to adjust the window's size.
        ASSERT_TRUE(grid->viewport()->rect().contains(at))
            << "the point is out of sight: " << at.x() << "," << at.y() << " in " << grid->viewport()->width() << "x"
            << grid->viewport()->height();

        const int steps = stack->index();
        QModelIndex target;
        int row = -1;
        // Asks the grid which group and which row belong to the point, then hands the answer on as
        // the page's drop does. The dragged index is passed along, so the grid can take the
        // group's present place into account.
        grid->dropTarget(at, {dragged}, &target, &row);
        Q_EMIT list->moveItems(target, row, {dragged});
        list->invalidateFilter();
        QApplication::processEvents();
        if (!d.after) {
            EXPECT_EQ(dump(model, QModelIndex()).toStdString(), before.toStdString());
            EXPECT_EQ(stack->index(), steps) << stack->undoText().toStdString();
            EXPECT_FALSE(window->isWindowModified());
            continue;
        }
        EXPECT_EQ(dump(model, QModelIndex()).toStdString(), d.after);
        ASSERT_EQ(stack->index(), steps + 1);
        EXPECT_TRUE(window->isWindowModified());
        // The difference of the two pointers is the number of the case in the table, which gives
        // each picture a name of its own.
        VkTest::saveScreenshot(VkUITest::windowShot(window),
                               QStringLiteral("grid-group-drop-%1").arg(int(&d - drops)));
        stack->undo();
        EXPECT_EQ(dump(model, QModelIndex()).toStdString(), before.toStdString());
        EXPECT_FALSE(window->isWindowModified());
    }
}

// Changes of what a pick shows that come from the model alone, with the
// pick itself left as it is: a look shown anew under the picked group, a
// change of the layout (the mode hiding the original look), a reset of the
// looks and a group closed by its header. Each entry and button of the
// commands follows at once, as after a pick.
TEST_F(LookPanelWindowTest, TheCommandsFollowChangesThatLeaveThePickAlone)
{
    Prax::ProjectWindow *window = nullptr;
    ASSERT_NO_FATAL_FAILURE(openWithLooksPanel(&window));
    Prax::LookPanel *panel = window->lookPanel();
    FilteredTree *list = panel->looksList();
    Prax::ProjectController *controller = window->controller();
    Prax::LooksObjectModel *model = controller->looksModel;
    auto typeFilter = [&](const QString &text) {
        list->filterField()->clear();
        QTest::keyClicks(list->filterField(), text);
    };
    auto pick = [&](const QModelIndex &proxyRow) {
        list->currentView()->selectionModel()->setCurrentIndex(proxyRow, QItemSelectionModel::ClearAndSelect);
    };
    // Load also stands for Duplicate: the check below expects the two to be equal in each case.
    struct Commands
    {
        bool update;
        bool load;
    };
    // The first function leads up to the pick and the second makes the change without picking
    // anything. The states expected after each are given as update and load. The first case picks
    // a group that shows one look, so update is on and load is off.
    const struct
    {
        const char *change;
        // The pick and what leads up to it, then the change.
        std::function<void()> before;
        std::function<void()> make;
        Commands picked;
        Commands after;
    } rows[] = {
        {"a look shown anew under the picked group",
         [&] {
             // Ocean renamed twice, the second time out of the filter typed
             // next; undoing that rename alone brings it back into view.
             for (const char *to : {"Sunrise", "Wave"}) {
                 // The first pass turns Ocean into "Sunrise", the second turns "Sunrise" into
                 // "Wave", so the name to look for depends on the new one. These are two steps,
                 // and one undo leads back to "Sunrise" and not to Ocean.
                 const QModelIndexList found =
                     model->match(model->index(0, 0), Qt::DisplayRole,
                                  to[0] == 'S' ? QStringLiteral("Ocean") : QStringLiteral("Sunrise"), 1,
                                  Qt::MatchExactly | Qt::MatchRecursive);
                 ASSERT_EQ(found.size(), 1);
                 ASSERT_TRUE(model->setData(found.first(), QLatin1String(to), Qt::EditRole));
             }
             typeFilter(QStringLiteral("Sun"));
             pick(proxyIndex(QStringLiteral("Sunset")).parent());
         },
         [&] {
             controller->undoStack->undo();
             // "Sunrise" matches the typed "Sun", so the group now shows two looks. Update goes
             // off because it no longer stands for one, though the pick is the same row.
             ASSERT_TRUE(proxyIndex(QStringLiteral("Sunrise")).isValid());
         },
         {true, false}, {false, false}},
        {"the looks reset", [&] { pick(proxyIndex(QStringLiteral("Sunset"))); },
         [&] { model->addMissingItems(m_project->m_looks); }, {true, true}, {false, false}},
        {"the picked group closed by its header",
         [&] {
             // Narrows the group to one look, so that its row allows an update. Closing the group
             // then takes that look out of sight, and update must go off.
             typeFilter(QStringLiteral("Stri"));
             pick(proxyIndex(QStringLiteral("Striped Label")).parent());
         },
         [&] {
             GridViewBranch *branch =
                 list->gridView()->branchFor(proxyIndex(QStringLiteral("Striped Label")).parent());
             ASSERT_TRUE(branch && branch->header());
             QCheckBox *box = branch->header()->checkBox();
             ASSERT_TRUE(box->isChecked());
             // The section is laid out anew after the filter: clicked once
             // it shows at its size.
             ASSERT_TRUE(QTest::qWaitFor([&] {
                 // Lays the page out on each poll, since the checkbox can be clicked by position
                 // only once it is visible and has a size.
                 list->gridView()->updateSizes();
                 return box->isVisible() && !box->size().isEmpty();
             }));
             QTest::qWait(150);
             QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
             ASSERT_FALSE(box->isChecked());
         },
         {true, false}, {false, false}},
        {"the original look hidden by the presentation mode",
         [&] {
             controller->changeEditMode(Prax::kEditingMode);
             // The original look can be duplicated and loaded but never updated, hence the pair
             // expected here. Going back to the presentation mode hides it and leaves nothing to
             // act on.
             pick(proxyIndex(QStringLiteral("Original")));
         },
         [&] { controller->changeEditMode(Prax::kPresentationMode); }, {false, true}, {false, false}},
    };
    list->setToSectionView();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.change);
        // A change of mode takes the panel in; it shows for each change.
        if (!panel->isVisible()) {
            ASSERT_TRUE(QMetaObject::invokeMethod(window, "showLooksEditor", Q_ARG(bool, true)));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }));
        ASSERT_NO_FATAL_FAILURE(row.before());
        QApplication::processEvents();
        auto expectCommands = [&](const Commands &expected) {
            EXPECT_EQ(action("vostrek.application.updateLook")->isEnabled(), expected.update);
            EXPECT_EQ(panel->updateLookButton()->isEnabled(), expected.update);
            EXPECT_EQ(action("vostrek.application.loadSelectedLook")->isEnabled(), expected.load);
            EXPECT_EQ(action("vostrek.application.duplicateLook")->isEnabled(), expected.load);
            EXPECT_EQ(panel->duplicateLookButton()->isEnabled(), expected.load);
        };
        {
            SCOPED_TRACE("picked");
            expectCommands(row.picked);
        }
        ASSERT_NO_FATAL_FAILURE(row.make());
        // Runs the events that the change has queued. The commands have to be right after this one
        // pass, without any further input to the list.
        QApplication::processEvents();
        {
            SCOPED_TRACE("changed");
            expectCommands(row.after);
        }
        VkTest::saveScreenshot(VkUITest::windowShot(window),
                               QStringLiteral("look-commands-after-%1").arg(int(&row - rows)));
        // Clears the typed text so that the next case can find its looks. The renames of the first
        // case stay in place: Ocean is still called "Sunrise" afterwards, so later cases must not
        // look for it under its old name.
        list->filterField()->clear();
    }
}

} // namespace
