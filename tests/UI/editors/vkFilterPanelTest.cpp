/*
 * Tests the panel that lists a project's filters beside the editor for the selected one. A test
 * first arranges the project's filters, then calls makePanel(), which builds a controller and a
 * panel over them, and then adds or removes filters through the buttons. The checks compare the
 * panel's selection, the embedded editor, the project and the undo stack, which have to agree
 * after an edit. Adding also renders a thumbnail, which one test observes by replacing the
 * controller's renderer factory.
 */
#include "UI/vkUITestSupport.h"

#include "UI/common/vkSharedGLWidget.h"
#include "UI/common/vkToolButton.h"
#include "UI/controller/vkProjectController.h"
#include "UI/editors/vkFilterEditor.h"
#include "UI/editors/vkFilterPanel.h"
#include "UI/models/vkZarnObjectModel.h"
#include "UI/widgets/vkButtonListView.h"
#include "UI/widgets/vkFilteredList.h"

#include "Model/looks/vkFilter.h"
#include "Model/project/vkProject.h"

#include "OpenGL/vkScopedGLContext.h"

#include <common/vkTestSupport.h>

#include <vkSearchField.h>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

#include <memory>

namespace {

using Prax::FilterPanel;
using Prax::FilterSP;

// Builds a filter without going through the controller, so a test can start from names and
// identifiers of its choice and an empty undo stack.
Prax::FilterSP makeFilter(const QString &name, qint32 identifier)
{
    FilterSP filter(new Prax::Filter);
    filter->name = name;
    filter->identifier = identifier;
    return filter;
}

class FilterPanelTest : public VkUITest::ProjectFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProjectFixture::SetUp());
        sharedGLWidget();
    }

    void TearDown() override
    {
        // The panel holds a plain pointer to the controller, so it is destroyed before the base
        // fixture tears down.
        panel.reset();
        ProjectFixture::TearDown();
    }

    // A panel over the project as it is now.
    void makePanel()
    {
        // A test may call this repeatedly. The old panel goes first because the controller it was
        // built on is set up anew on the next line.
        panel.reset();
        ASSERT_NO_FATAL_FAILURE(setUpRecordingController());
        panel.reset(new FilterPanel(controller.get(), nullptr));
        panel->resize(320, 600);
    }

    // Counts the controller's whole list, not the rows left visible by the panel's filter text.
    int rows() const { return controller->filtersModel->rowCount(); }

    std::unique_ptr<FilterPanel> panel;
};

// The sample's filter shows at once; the editor follows the selection.
TEST_F(FilterPanelTest, StartsWithTheFirstFilterSelected)
{
    ASSERT_FALSE(project->m_filters.isEmpty());
    ASSERT_NO_FATAL_FAILURE(makePanel());
    EXPECT_EQ(panel->selectedFilter(), project->m_filters.first());
    EXPECT_EQ(panel->filterEditor()->filter(), project->m_filters.first());
    EXPECT_TRUE(panel->filterEditor()->isEnabled());
    EXPECT_TRUE(panel->removeButton()->isEnabled());
}

TEST_F(FilterPanelTest, WithoutFiltersEditorAndRemoveAreDisabled)
{
    // Emptied before the panel is built, so the panel never has a filter to select.
    project->m_filters.clear();
    ASSERT_NO_FATAL_FAILURE(makePanel());
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(panel->selectedFilter().isNull());
    EXPECT_FALSE(panel->filterEditor()->isEnabled());
    EXPECT_FALSE(panel->removeButton()->isEnabled());
    // Called directly because a disabled button takes no clicks. With nothing selected it must
    // return without an undo step.
    panel->removeFilter();
    EXPECT_EQ(controller->undoStack->count(), 0);
}

// Names are compared exactly; identifiers start above the count of filters
// and skip the ones taken.
TEST_F(FilterPanelTest, NewFilterNameAndIdentifier)
{
    struct Row
    {
        const char *label;
        QVector<QPair<QString, qint32>> filters;
        QString name;
        qint32 identifier;
    };
    // In the first row "New 1" is taken and "New 2" is the first free name. For "3 4" two filters
    // make the search start at 3; 3 and 4 are taken, so 5 is used. For "0 7" it starts at 3 as
    // well, which is free, so the larger 7 plays no part.
    const Row rows[] = {
        {"gap in the names", {{"New 1", 1}, {"New 3", 2}}, "New 2", 3},
        {"other case", {{"new 1", 1}}, "New 1", 2},
        {"1 2 3", {{"A", 1}, {"B", 2}, {"C", 3}}, "New 1", 4},
        {"3 4", {{"A", 3}, {"B", 4}}, "New 1", 5},
        {"0 7", {{"A", 0}, {"B", 7}}, "New 1", 3},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        project->m_filters.clear();
        for (const auto &filter : row.filters)
            project->m_filters.append(makeFilter(filter.first, filter.second));
        ASSERT_NO_FATAL_FAILURE(makePanel());
        QTest::mouseClick(panel->addButton(), Qt::LeftButton);
        // Makes sure exactly one filter was added before the last one is taken for it.
        ASSERT_EQ(project->m_filters.size(), row.filters.size() + 1);
        const FilterSP added = project->m_filters.last();
        EXPECT_EQ(added->name, row.name);
        EXPECT_EQ(added->identifier, row.identifier);
    }
}

// The new filter is empty, selected, shown in the editor and carries the
// working look without any filter, 256 wide, in sRGB; undo takes its row.
TEST_F(FilterPanelTest, AddSelectsTheNewFilterAndUndoRemovesIt)
{
    ASSERT_NO_FATAL_FAILURE(makePanel());
    const int before = rows();
    // What each renderer was asked, kept when it goes.
    struct Seen
    {
        QSize size;
        bool outputSRGB = false;
        QStringList filters;
    };
    QVector<Seen> seen;
    const Prax::ThumbnailRendererFactory recording = VkUITest::recordingRendererFactory();
    // The lambda refers to locals of this test, so the renderers it makes have to be used and
    // destroyed before the test returns.
    controller->thumbnailRendererFactory = [&](const QSharedPointer<Prax::Project> &p, const QSize &size) {
        auto *renderer = static_cast<VkUITest::RecordingThumbnailRenderer *>(recording(p, size));
        // The renderer is gone by the time the checks run, so its record is copied out at its
        // destruction. One entry therefore also means that one renderer was made and released.
        renderer->destroyed = [&seen, renderer] {
            seen.append({renderer->size, renderer->outputSRGB, renderer->arguments(QStringLiteral("setFilter"))});
        };
        return renderer;
    };
    QSignalSpy selection(panel.get(), &FilterPanel::selectionChanged);
    QTest::mouseClick(panel->addButton(), Qt::LeftButton);

    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Add Filter"));
    ASSERT_EQ(rows(), before + 1);
    const FilterSP added = project->m_filters.last();
    EXPECT_TRUE(added->effects.isEmpty());
    EXPECT_EQ(panel->selectedFilter(), added);
    EXPECT_EQ(panel->filterEditor()->filter(), added);
    EXPECT_GE(selection.count(), 1);

    ASSERT_EQ(seen.size(), 1);
    const QSize size = project->m_size;
    // Integer arithmetic that multiplies before it divides: a 1920x1080 project would give 256 *
    // 1080 / 1920 = 144. Dividing first would lose the proportions.
    EXPECT_EQ(seen.first().size, QSize(256, 256 * size.height() / size.width()));
    EXPECT_TRUE(seen.first().outputSRGB);
    // One call with an empty argument: the renderer is told to use no filter, rather than not
    // being told at all.
    EXPECT_EQ(seen.first().filters, QStringList{QString()});
    const QList<QSize> sizes = added->thumbnail().availableSizes();
    ASSERT_FALSE(sizes.isEmpty());
    EXPECT_EQ(sizes.first(), seen.first().size);

    controller->undoStack->undo();
    EXPECT_EQ(rows(), before);
    // The shared pointer in added keeps the filter alive after the undo, so the comparison is with
    // a valid object.
    EXPECT_FALSE(project->m_filters.contains(added));
}

// The new filter's row is the last row of the whole list: with a filter
// text hiding rows the filtered view has no such row, and nothing stays
// selected, whether the new name matches the text or not. The filter is
// added all the same and shows once the text is cleared.
TEST_F(FilterPanelTest, AddWhileTheFilterTextHidesRowsSelectsNothing)
{
    // The project starts with "Warm 1", "New 1" and "Warm 2", so the added filter becomes "New 2".
    // Under "Warm" two rows show before and after; under "New" one row becomes two.
    const struct
    {
        const char *label;
        const char *text;
        int shownBefore;
        int shownAfter;
    } cases[] = {
        {"the new name is hidden too", "Warm", 2, 2},
        {"the new name matches", "New", 1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        project->m_filters.clear();
        for (const auto &filter : {qMakePair(QStringLiteral("Warm 1"), 1), qMakePair(QStringLiteral("New 1"), 2),
                                   qMakePair(QStringLiteral("Warm 2"), 3)})
            project->m_filters.append(makeFilter(filter.first, filter.second));
        ASSERT_NO_FATAL_FAILURE(makePanel());
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        Prax::FilteredList *list = panel->filterList();
        QAbstractItemView *view = list->listView();
        list->filterField()->setFocus();
        QTest::keyClicks(list->filterField(), QLatin1String(c.text));
        // Confirms that the typed text is already hiding rows before the add button is clicked,
        // which is the situation under test.
        ASSERT_EQ(view->model()->rowCount(), c.shownBefore);

        QTest::mouseClick(panel->addButton(), Qt::LeftButton);
        ASSERT_EQ(project->m_filters.size(), 4);
        const FilterSP added = project->m_filters.last();
        EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Add Filter"));
        EXPECT_EQ(view->model()->rowCount(), c.shownAfter);
        EXPECT_FALSE(view->selectionModel()->hasSelection());
        EXPECT_TRUE(panel->selectedFilter().isNull());
        EXPECT_FALSE(panel->filterEditor()->isEnabled());
        EXPECT_FALSE(panel->removeButton()->isEnabled());

        list->filterField()->clear();
        ASSERT_EQ(view->model()->rowCount(), 4);
        // The whole list is back, and the new filter is its fourth and last row.
        EXPECT_EQ(view->model()->index(3, 0).data(Qt::DisplayRole).toString(), added->name);
        // The loop variable is a reference into the array, so the difference of the addresses is
        // the case's index, 0 or 1, and the two screenshots get different names.
        VkTest::saveScreenshot(panel.get(),
                               QStringLiteral("filter-panel-added-under-filter-text-%1").arg(int(&c - cases)));
    }
}

// After the removal nothing takes over the selection, so the editor loses its filter and is
// disabled along with the remove button. Undo is checked for the project's list alone.
TEST_F(FilterPanelTest, RemoveTakesTheSelectedFilterUntilUndo)
{
    ASSERT_NO_FATAL_FAILURE(makePanel());
    // Holds the removed filter, so the checks after the removal and after the undo compare the
    // same object.
    const FilterSP selected = panel->selectedFilter();
    ASSERT_TRUE(selected);
    QTest::mouseClick(panel->removeButton(), Qt::LeftButton);
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Remove Filter"));
    EXPECT_FALSE(project->m_filters.contains(selected));
    EXPECT_TRUE(panel->selectedFilter().isNull());
    EXPECT_TRUE(panel->filterEditor()->filter().isNull());
    EXPECT_FALSE(panel->filterEditor()->isEnabled());
    EXPECT_FALSE(panel->removeButton()->isEnabled());

    controller->undoStack->undo();
    EXPECT_TRUE(project->m_filters.contains(selected));
}

} // namespace
