/*
 * Tests a filterable list widget through its public interface: the layout and its stored setting,
 * icon scaling, filtering, selection steps, drops and clicks on row buttons; a last test compares
 * how tool buttons are drawn. The fixture derives a list name from the running test and from it
 * the settings key that is read back and removed afterwards. Rows are addressed through the proxy
 * model, so row numbers count what the filter lets through. Tests that depend on geometry or
 * painting show their window and wait until it is exposed, so they need a display.
 */
#include "UI/vkFilterSteps.h"
#include "UI/vkRowButtonDelegate.h"

#include "common/vkTestSupport.h"

#include "UI/widgets/vkButtonListView.h"
#include "UI/widgets/vkFilteredList.h"
#include "UI/common/vkToolButton.h"

#include <vkSearchField.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTest>
#include <QUrl>

namespace {

using Prax::FilteredList;

// Each test names its own list, so the settings of one never reach another.
class FilteredListTest : public ::testing::Test
{
protected:
    // Runs after a failed assertion too, so a failing test leaves no stored layout behind for its
    // next run.
    void TearDown() override { QSettings().remove(key()); }

    // In the test SetModelSelectsTheFirstRow this gives "testSetModelSelectsTheFirstRowList". It
    // works only while a test is running, as current_test_info() is null otherwise.
    QString name() const
    {
        return QStringLiteral("test%1List").arg(QString::fromLatin1(
            ::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    // Has to match the key the widget itself builds from its name, since the tests both plant
    // values under it and read back what the widget wrote.
    QString key() const { return name() + QStringLiteral("View"); }
    // Invalid when nothing is stored, which the tests use to tell "not written" from any written
    // value.
    QVariant stored() const { return QSettings().value(key()); }

    // Reads the view's own model, so the result is what the filter leaves, in the order shown.
    static QStringList visibleRows(const FilteredList &list)
    {
        QStringList rows;
        const QAbstractItemModel *model = list.listView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            rows.append(model->index(row, 0).data().toString());
        return rows;
    }

    static QList<int> selectedRows(const FilteredList &list)
    {
        QList<int> rows;
        for (const QModelIndex &index : list.listView()->selectionModel()->selectedRows())
            rows.append(index.row());
        // The selection model promises no row order, so the rows are sorted to make comparisons
        // with a fixed list stable.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};

TEST_F(FilteredListTest, FirstLayoutFollowsTheStoredValueAndTheOptions)
{
    struct Case
    {
        const char *name;
        const char *storedValue;  // null: nothing stored
        int options;
        int mode;
    };
    // The stored value counts for a switchable list alone. "icon" under ListOnly still gives the
    // list layout, and "list" under a fixed icon option still gives icons; a switchable list with
    // nothing stored starts as a list.
    const Case cases[] = {
        {"switchable, stored icon", "icon", FilteredList::Switchable, FilteredList::IconMode},
        {"switchable, stored list", "list", FilteredList::Switchable, FilteredList::ListMode},
        {"switchable, nothing stored", nullptr, FilteredList::Switchable, FilteredList::ListMode},
        {"list only, stored icon", "icon", FilteredList::ListOnly, FilteredList::ListMode},
        {"no vertical scroll, nothing stored", nullptr, FilteredList::IconsNoVerticalScroll, FilteredList::IconMode},
        {"no horizontal scroll, stored list", "list", FilteredList::IconsNoHorizontalScroll,
         FilteredList::IconMode},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one key, and building a switchable list can write to it, so without this
        // a case could read what the one before left.
        QSettings().remove(key());
        if (c.storedValue)
            QSettings().setValue(key(), QString::fromLatin1(c.storedValue));
        FilteredList list(name(), nullptr, nullptr, c.options, QAbstractItemView::SingleSelection);
        EXPECT_EQ(list.mode(), c.mode);
        // The mode, the view's own mode, its iconView property and its wrapping must agree; a
        // switch that updated just some of them would fail here.
        const bool icons = c.mode == FilteredList::IconMode;
        EXPECT_EQ(list.listView()->viewMode(), icons ? QListView::IconMode : QListView::ListMode);
        EXPECT_EQ(list.listView()->property("iconView").toBool(), icons);
        EXPECT_EQ(list.listView()->isWrapping(), icons);
        if (c.options == FilteredList::Switchable) {
            // The button of the layout shown is the checked one.
            EXPECT_EQ(list.viewButton(FilteredList::IconMode)->isChecked(), icons);
            EXPECT_EQ(list.viewButton(FilteredList::ListMode)->isChecked(), !icons);
        }
    }
}

TEST_F(FilteredListTest, SwitchesStoreTheLayoutOnlyWhenTheyHappen)
{
    FilteredList list(name(), nullptr, nullptr, FilteredList::Switchable, QAbstractItemView::SingleSelection);
    // Nothing was stored before, so building the list has already written its starting layout.
    EXPECT_EQ(stored().toString(), QStringLiteral("list"));
    list.setToIconView();
    EXPECT_EQ(stored().toString(), QStringLiteral("icon"));
    EXPECT_EQ(list.mode(), FilteredList::IconMode);
    // The same layout again writes nothing.
    QSettings().remove(key());
    // With the key removed beforehand, any write would bring it back; its staying absent proves
    // that a repeated switch stores nothing. The list layout is probed the same way below.
    list.setToIconView();
    EXPECT_FALSE(stored().isValid());
    list.setToListView();
    EXPECT_EQ(stored().toString(), QStringLiteral("list"));
    QSettings().remove(key());
    list.setToListView();
    EXPECT_FALSE(stored().isValid());

    // The next list of the same name opens as the last one was left.
    list.setToIconView();
    // Built while the first list still exists, so the layout must have been stored at the switch
    // and not when a list is destroyed.
    FilteredList next(name(), nullptr, nullptr, FilteredList::Switchable, QAbstractItemView::SingleSelection);
    EXPECT_EQ(next.mode(), FilteredList::IconMode);
    EXPECT_TRUE(next.viewButton(FilteredList::IconMode)->isChecked());
}

TEST_F(FilteredListTest, SwitchesTheOptionsForbidChangeNothing)
{
    {
        FilteredList list(name(), nullptr, nullptr, FilteredList::ListOnly, QAbstractItemView::SingleSelection);
        // Removed after construction, so that a value found later can only come from the refused
        // switch.
        QSettings().remove(key());
        list.setToIconView();
        EXPECT_EQ(list.mode(), FilteredList::ListMode);
        EXPECT_EQ(list.listView()->viewMode(), QListView::ListMode);
        EXPECT_FALSE(stored().isValid());
        // Its buttons never show.
        list.show();
        // A child of a window that is not shown is invisible anyway, so the check means something
        // only after show().
        EXPECT_FALSE(list.viewButton(FilteredList::ListMode)->isVisible());
    }
    for (const int options : {int(FilteredList::IconsNoVerticalScroll), int(FilteredList::IconsNoHorizontalScroll)}) {
        SCOPED_TRACE(options);
        FilteredList list(name(), nullptr, nullptr, options, QAbstractItemView::SingleSelection);
        QSettings().remove(key());
        list.setToListView();
        EXPECT_EQ(list.mode(), FilteredList::IconMode);
        EXPECT_EQ(list.listView()->viewMode(), QListView::IconMode);
        EXPECT_FALSE(stored().isValid());
        // Each fixed icon layout switches off the one scroll bar it is named after and leaves the
        // other to appear as needed.
        EXPECT_EQ(list.listView()->verticalScrollBarPolicy(),
                  options == FilteredList::IconsNoVerticalScroll ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
        EXPECT_EQ(list.listView()->horizontalScrollBarPolicy(),
                  options == FilteredList::IconsNoHorizontalScroll ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    }
}

// Sizes are kept per layout. Those of the layout shown act at once; those of the other wait for
// the switch, and switching back must restore 64×32 from 128×64, so neither set may overwrite the
// other.
TEST_F(FilteredListTest, SizesApplyOnlyToTheLayoutShown)
{
    FilteredList list(name(), nullptr, nullptr, FilteredList::Switchable, QAbstractItemView::SingleSelection);
    list.setToIconView();
    list.setIconSize(FilteredList::IconMode, QSize(64, 32));
    list.setGridSize(FilteredList::IconMode, QSize(70, 50));
    EXPECT_EQ(list.listView()->iconSize(), QSize(64, 32));
    EXPECT_EQ(list.listView()->gridSize(), QSize(70, 50));
    // The list sizes wait for the list layout.
    list.setIconSize(FilteredList::ListMode, QSize(128, 64));
    list.setGridSize(FilteredList::ListMode, QSize(128, 68));
    EXPECT_EQ(list.listView()->iconSize(), QSize(64, 32));
    list.setToListView();
    EXPECT_EQ(list.listView()->iconSize(), QSize(128, 64));
    EXPECT_EQ(list.listView()->gridSize(), QSize(128, 68));
    list.setToIconView();
    EXPECT_EQ(list.listView()->iconSize(), QSize(64, 32));
}

TEST_F(FilteredListTest, ResizeScalesTheIconsOfTheFixedIconLayouts)
{
    struct Case
    {
        const char *name;
        int options;
        QSize widget;
    };
    const Case cases[] = {
        {"no vertical scroll", FilteredList::IconsNoVerticalScroll, QSize(300, 200)},
        {"no horizontal scroll", FilteredList::IconsNoHorizontalScroll, QSize(300, 200)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FilteredList list(name(), nullptr, nullptr, c.options, QAbstractItemView::SingleSelection);
        list.setIconSize(FilteredList::IconMode, QSize(40, 20));
        // Resized before it is shown; waiting for the exposure lets the layout settle before sizes
        // are read.
        list.resize(c.widget);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, VkTest::kExposeTimeoutMs));
        // The bar's width depends on the style, so it is asked for instead of written as a number.
        // It also stands for the height of the horizontal bar in the first case.
        const int bar = list.listView()->verticalScrollBar()->sizeHint().width();
        // With a bar of 20 pixels, for example, the first case scales 40×20 to cover 300×180,
        // which gives 360×180: the full height, running past the width. The second fits it into
        // 280×200, which gives 280×140. Both keep the 2:1 ratio.
        const QSize expected = c.options == FilteredList::IconsNoVerticalScroll
            ? QSize(40, 20).scaled(c.widget.width(), c.widget.height() - bar, Qt::KeepAspectRatioByExpanding)
            : QSize(40, 20).scaled(c.widget.width() - bar, c.widget.height(), Qt::KeepAspectRatio);
        EXPECT_EQ(list.listView()->iconSize(), expected);
        // The grid cell is 16 pixels higher than the icon and just as wide, so 280×140 icons sit
        // in cells of 280×156.
        EXPECT_EQ(list.listView()->gridSize(), expected + QSize(0, 16));
        // The stored size is the base of the next resize, not the result.
        EXPECT_EQ(list.iconSize(FilteredList::IconMode), QSize(40, 20));
    }
}

TEST_F(FilteredListTest, FilterIsLiteralAndIgnoresCase)
{
    // The rows are chosen so that a pattern match would show: as a regular expression "a.b" would
    // also find "axb", and as a wildcard "R*" would also find "stars".
    QStringListModel model({QStringLiteral("a.b"), QStringLiteral("axb"), QStringLiteral("A.B copy"),
                            QStringLiteral("star*"), QStringLiteral("stars")});
    FilteredList list(name(), nullptr, nullptr, FilteredList::Switchable, QAbstractItemView::SingleSelection);
    list.setModel(&model);
    struct Case
    {
        const char *text;
        QStringList rows;
    };
    // An empty text lists everything. "[" is not a valid regular expression, but as plain text it
    // simply matches no row.
    const Case cases[] = {
        {"", model.stringList()},
        {"a.b", {QStringLiteral("a.b"), QStringLiteral("A.B copy")}},
        {"R*", {QStringLiteral("star*")}},
        {"[", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Typed into the field, as a user does.
        list.filterField()->setText(QString::fromLatin1(c.text));
        // Read without running the event loop, so the filter has to act within setText; a delayed
        // filter would fail here.
        EXPECT_EQ(visibleRows(list), c.rows);
    }
}

TEST_F(FilteredListTest, SetModelSelectsTheFirstRow)
{
    FilteredList list(name(), nullptr, nullptr, FilteredList::Switchable, QAbstractItemView::SingleSelection);
    // Setting an empty model must not signal, as there is no row to select; the model with three
    // rows must signal once, for the selection of its first row.
    QSignalSpy changed(&list, &FilteredList::selectionChanged);
    QStringListModel empty;
    list.setModel(&empty);
    EXPECT_TRUE(selectedRows(list).isEmpty());
    EXPECT_EQ(changed.count(), 0);
    QStringListModel three({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    list.setModel(&three);
    EXPECT_EQ(selectedRows(list), QList<int>{0});
    // The list hands back the model it was given, not the proxy between that model and the view.
    EXPECT_EQ(list.sourceModel(), &three);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(FilteredListTest, NextAndPreviousWrapAround)
{
    QStringListModel model({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    FilteredList list(name(), nullptr, nullptr, FilteredList::Switchable, QAbstractItemView::SingleSelection);
    list.setModel(&model);
    // Taken after setModel, because a Qt item view gets a new selection model when a model is set
    // on it and an earlier pointer would be out of date.
    QItemSelectionModel *selection = list.listView()->selectionModel();
    struct Step
    {
        const char *what;
        int before;  // -1: nothing selected
        bool next;
        int after;
    };
    // Three rows, so the step after row 2 is row 0 and the one before row 0 is row 2. With nothing
    // selected the step enters from outside: next takes the first row, previous the last.
    const Step steps[] = {
        {"next from the first", 0, true, 1},
        {"next from the last wraps", 2, true, 0},
        {"next with nothing selected", -1, true, 0},
        {"previous from the middle", 1, false, 0},
        {"previous from the first wraps", 0, false, 2},
        {"previous with nothing selected", -1, false, 2},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        // clearSelection leaves the current index alone, so the cases with nothing selected may
        // still have a current row; the step has to go by the selection.
        selection->clearSelection();
        if (s.before >= 0)
            selection->select(list.proxyModel()->index(s.before, 0), QItemSelectionModel::SelectCurrent);
        if (s.next)
            list.selectNext();
        else
            list.selectPrevious();
        EXPECT_EQ(selectedRows(list), QList<int>{s.after});
    }

    // Of several selected rows, the step goes from the last (or first) one.
    FilteredList extended(name(), nullptr, nullptr, FilteredList::Switchable, QAbstractItemView::ExtendedSelection);
    extended.setModel(&model);
    QItemSelectionModel *several = extended.listView()->selectionModel();
    const QAbstractItemModel *proxy = extended.proxyModel();
    // Rows 0 and 1 are selected, so next must reach row 2; counting from the first selected row
    // would end on row 1, which is selected already. The mirrored case selects rows 1 and 2 and
    // expects row 0.
    several->select(QItemSelection(proxy->index(0, 0), proxy->index(1, 0)), QItemSelectionModel::ClearAndSelect);
    extended.selectNext();
    EXPECT_TRUE(several->isSelected(proxy->index(2, 0)));
    several->select(QItemSelection(proxy->index(1, 0), proxy->index(2, 0)), QItemSelectionModel::ClearAndSelect);
    extended.selectPrevious();
    EXPECT_TRUE(several->isSelected(proxy->index(0, 0)));
}

TEST_F(FilteredListTest, TheFilterKeepsThePickOnARowItListsAndDropsAHiddenOne)
{
    // "Cyp" keeps Cypress; widened to "C" it brings back Cedar before it.
    // "Elm" hides Cypress.
    QStringListModel model({QStringLiteral("Birch"), QStringLiteral("Cedar"), QStringLiteral("Cypress"),
                            QStringLiteral("Elm"), QStringLiteral("Fir")});
    // Both modes must behave alike, although an extended selection could keep rows that a single
    // one drops.
    for (const auto mode : {QAbstractItemView::SingleSelection, QAbstractItemView::ExtendedSelection}) {
        FilteredList list(name(), nullptr, nullptr, FilteredList::Switchable, mode);
        list.setModel(&model);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, VkTest::kExposeTimeoutMs));
        QItemSelectionModel *selection = list.listView()->selectionModel();
        for (const VkUITest::FilterStep &step : VkUITest::filterSteps(QStringLiteral("Cyp"), QStringLiteral("Elm"))) {
            SCOPED_TRACE(std::string(mode == QAbstractItemView::SingleSelection ? "single: " : "extended: ")
                         + step.name);
            // All five rows have to be listed again before the pick, because index(2, 0) is a
            // proxy row and is Cypress only without a filter.
            list.setFilterText(QString());
            selection->setCurrentIndex(list.proxyModel()->index(2, 0), QItemSelectionModel::ClearAndSelect);
            // The pick must follow the item and not the row number: "Cyp" moves Cypress from row 2
            // to row 0, and "C" moves it back to row 2, behind Birch, whose c matches as well, and
            // Cedar.
            step.apply(list.filterField());
            QStringList picked;
            for (const QModelIndex &index : selection->selectedRows())
                picked << index.data().toString();
            const QString expected = step.keepsPick ? QStringLiteral("Cypress") : QString();
            // Joined into one string, so that an additional selected row shows up in the failure
            // message. When the pick is hidden, nothing may be selected and the current index must
            // be invalid, whose data reads as an empty string.
            EXPECT_EQ(picked.join(QLatin1Char(',')).toStdString(), expected.toStdString());
            EXPECT_EQ(selection->currentIndex().data().toString().toStdString(), expected.toStdString());
        }
    }
}

TEST_F(FilteredListTest, DroppedFilesArriveAsOneListOfLocalPaths)
{
    FilteredList list(name(), nullptr, nullptr, FilteredList::Switchable, QAbstractItemView::ExtendedSelection);
    QSignalSpy dropped(&list, &FilteredList::droppedUrls);
    QMimeData files;
    // b comes before a to show that the order is kept and not sorted. The last URL is not a local
    // file, so its local path is empty, and it must still hold its place in the list.
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/b.png")), QUrl::fromLocalFile(QStringLiteral("/tmp/a.png")),
                   QUrl(QStringLiteral("http://example.invalid/c.png"))});
    QMimeData text;
    text.setText(QStringLiteral("/tmp/a.png"));
    const QPoint point(10, 10);

    // Without accepted drops the drag is refused at once.
    QDragEnterEvent refused(point, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    // Clears the flag first, so that an accepted event afterwards is the widget's doing.
    refused.ignore();
    QApplication::sendEvent(&list, &refused);
    EXPECT_FALSE(refused.isAccepted());

    list.setAcceptedDrops(FilteredList::UrlDrops);
    QDragEnterEvent enter(point, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QApplication::sendEvent(&list, &enter);
    EXPECT_TRUE(enter.isAccepted());

    // Sent after an accepted drag enter, as in a real drag, where Qt offers a drop only to a
    // widget that took the enter.
    QDropEvent onList(point, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&list, &onList);
    // Fatal, since the next check reads the first recorded signal and would go out of range
    // without one.
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.at(0).at(0).toStringList(),
              (QStringList{QStringLiteral("/tmp/b.png"), QStringLiteral("/tmp/a.png"), QString()}));

    // Files dropped on the list view reach the list as well.
    QDragEnterEvent enterView(point, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    // Drag events of an item view go to its viewport and not to the view itself, so they are sent
    // there.
    QApplication::sendEvent(list.listView()->viewport(), &enterView);
    EXPECT_TRUE(enterView.isAccepted());
    QDropEvent onView(point, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.listView()->viewport(), &onView);
    EXPECT_EQ(dropped.count(), 2);

    // The text looks like a path but carries no URLs, so the count must stay at 2.
    QDragEnterEvent enterText(point, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&list, &enterText);
    QDropEvent textDrop(point, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&list, &textDrop);
    EXPECT_EQ(dropped.count(), 2);
}

TEST_F(FilteredListTest, ARowButtonClickKeepsTheSelection)
{
    QStringListModel model({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    FilteredList list(name(), nullptr, nullptr, FilteredList::ListOnly, QAbstractItemView::ExtendedSelection);
    list.setModel(&model);
    Prax::ButtonListView *view = list.listView();
    // Parented to the view because setItemDelegate does not take ownership.
    auto *delegate = new VkUITest::RowButtonDelegate(view);
    view->setItemDelegate(delegate);
    list.resize(200, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, VkTest::kExposeTimeoutMs));
    const QAbstractItemModel *proxy = list.proxyModel();
    // Worked out at each click from the proxy row, in viewport coordinates, which is what
    // mouseClick on the viewport expects.
    auto rowRect = [&](int row) { return view->visualRect(proxy->index(row, 0)); };
    // Two rows are selected, because a plain click would reduce the selection to one; that makes a
    // click the button failed to keep to itself visible.
    view->selectionModel()->select(QItemSelection(proxy->index(0, 0), proxy->index(1, 0)),
                                   QItemSelectionModel::ClearAndSelect);

    // On a row of the selection: the button acts, the selection stays.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      VkUITest::RowButtonDelegate::buttonPoint(rowRect(1)));
    EXPECT_EQ(delegate->clicks, 1);
    EXPECT_EQ(selectedRows(list), (QList<int>{0, 1}));
    // The press on the button sets this marker so that the release leaves the selection alone; the
    // release must have used it up.
    EXPECT_FALSE(view->property("ignoreNextMouseRelease").toBool());

    // On a row outside it: nothing selected either, and the marker that no
    // release spent does not hold up the next plain click.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      VkUITest::RowButtonDelegate::buttonPoint(rowRect(2)));
    EXPECT_EQ(delegate->clicks, 2);
    EXPECT_EQ(selectedRows(list), (QList<int>{0, 1}));
    // An ordinary click away from the button must again select its row alone, so the selection of
    // rows 0 and 1 shrinks to row 0.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rowRect(0).center());
    EXPECT_EQ(selectedRows(list), QList<int>{0});
}

TEST(ToolButtonTest, DrawsAutoRaisedWhateverTheFlagSays)
{
    QWidget window;
    auto *ours = new Prax::ToolButton(&window);
    auto *raised = new QToolButton(&window);
    auto *plain = new QToolButton(&window);
    int x = 0;
    // The cast gives the list a single element type, which a braced range needs.
    for (QToolButton *button : {static_cast<QToolButton *>(ours), raised, plain}) {
        button->setText(QStringLiteral("Add"));
        // Same text and same size, so the images can differ only in how the buttons are drawn.
        // They start at 0, 70 and 140, and the last ends at 200, inside the 220 pixels of the
        // window.
        button->setGeometry(x, 0, 60, 24);
        x += 70;
    }
    // The flag is switched off on purpose: the button has to look like the raised one in spite of
    // it.
    ours->setAutoRaise(false);
    raised->setAutoRaise(true);
    plain->setAutoRaise(false);
    window.resize(220, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, VkTest::kExposeTimeoutMs));
    const QImage oursImage = ours->grab().toImage();
    EXPECT_EQ(oursImage, raised->grab().toImage());
    // Shows that the style draws the two kinds differently at all; otherwise the equality above
    // would prove nothing.
    EXPECT_NE(oursImage, plain->grab().toImage());
    VkTest::saveScreenshot(&window, QStringLiteral("ToolButtons"));
}

} // namespace
