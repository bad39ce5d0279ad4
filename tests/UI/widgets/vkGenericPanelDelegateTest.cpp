/*
 * Tests the delegates that draw round buttons on list rows and grid tiles, by sending real mouse
 * events to a shown list view and by painting tiles into images whose pixels are then read.
 * Recording buttons note the clicks a delegate passes on and can be hidden per row. A button press
 * and the following release work together through a property on the view: it is set during the
 * press, and the view consumes it on release to keep its selection. Positions are worked out from
 * a 200 × 40 row in most tests, so the button squares, click points and sampled pixels share the
 * same coordinates.
 */
#include "common/vkTestSupport.h"

#include "UI/widgets/vkGenericGridViewDelegate.h"
#include "UI/widgets/vkGenericPanelButton.h"
#include "UI/widgets/vkGenericPanelDelegate.h"
#include "UI/controller/vkProjectController.h"

#include "Model/objects/vkTreeObjectModelBase.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>
#include <QToolTip>

#include <cstdlib>

namespace {

using Prax::GenericPanelButton;
using Prax::TreeObjectModelBase;

// Records its clicks; hidden at the rows named in hiddenRows.
class RecordingButton : public GenericPanelButton
{
public:
    RecordingButton(int position_, const QString &tip_)
        : GenericPanelButton(position_)
        , tip(tip_)
    {
    }

    struct Click
    {
        bool alternate;
        int row;
    };

    // Stores the row number and not the index, so a record stays readable whatever happens to the
    // model later.
    void clicked(bool alternate, const QModelIndex &index) override { clicks.append({alternate, index.row()}); }
    bool isVisible(const QModelIndex &index) const override { return !hiddenRows.contains(index.row()); }
    // Returned by reference, so the text has to live in the button and cannot be built on the fly.
    const QString &toolTip(const QModelIndex &) const override { return tip; }
    // Draws nothing, which leaves the plain disc colour at the centre of the square for the pixel
    // checks.
    void paintContents(QPainter *, const QRect &, const QModelIndex &) const override {}

    QString tip;
    QVector<int> hiddenRows;
    QVector<Click> clicks;
};

// A list view that keeps its selection on the release after a button press,
// as the panels' views do.
class HonouringListView : public QListView
{
public:
    // Decides what a mouse event does to the selection. An extended selection would otherwise
    // shrink to the released row, undoing what the button press preserved.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index, const QEvent *event) const override
    {
        // The event is tested first because a selection can also be changed without one.
        if (event && event->type() == QEvent::MouseButtonRelease && selectionMode() == ExtendedSelection
            && property("ignoreNextMouseRelease").toBool()) {
            // Cleared as it is used, so one button press guards one release and the next ordinary
            // click selects again. The method is const, hence the cast.
            const_cast<HonouringListView *>(this)->setProperty("ignoreNextMouseRelease", false);
            return QItemSelectionModel::NoUpdate;
        }
        return QListView::selectionCommand(index, event);
    }
};

// Three 200 × 40 rows without a frame, so row 0 spans (0, 0)–(199, 39);
// two buttons: "lock" at position 0 and "mute" at position 1, the latter
// hidden at row 2.
class PanelDelegateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int row = 0; row < 3; ++row) {
            auto *item = new QStandardItem(QStringLiteral("Row %1").arg(row));
            item->setData(QSize(200, 40), Qt::SizeHintRole);
            // Gives each row a tip of its own, so a tip shown away from the buttons would be
            // noticed.
            item->setToolTip(QStringLiteral("model tip"));
            m_model.appendRow(item);
        }
        m_view.setFrameShape(QFrame::NoFrame);
        m_view.setSpacing(0);
        m_view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        m_view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view.setModel(&m_model);
        m_delegate = new Prax::GenericPanelDelegate(&m_controller, &m_view, &m_view);
        // The test keeps its own shared handle to each button and reads from it the clicks that
        // the delegate delivers.
        m_lock = QSharedPointer<RecordingButton>::create(0, QStringLiteral("Lock this row"));
        m_mute = QSharedPointer<RecordingButton>::create(1, QStringLiteral("Mute this row"));
        m_mute->hiddenRows = {2};
        m_delegate->addButton(m_lock);
        m_delegate->addButton(m_mute);
        m_view.setItemDelegate(m_delegate);
        // Three rows of 40 px need 120 px, so all of them are in view and can be clicked without
        // scrolling.
        m_view.resize(200, 130);
        m_view.show();
        // Mouse events and row rectangles are of use only once the window is up, so the set-up
        // stops here if it does not appear.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view, VkTest::kExposeTimeoutMs));
    }

    QModelIndex index(int row) const { return m_model.index(row, 0); }
    // Turns a point within a row into viewport coordinates: (186, 29) in row 1 becomes (186, 69).
    QPoint at(int row, int x, int y) const { return m_view.visualRect(index(row)).topLeft() + QPoint(x, y); }
    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex &i : m_view.selectionModel()->selectedIndexes())
            rows.append(i.row());
        // The selection model promises no order, so the rows are sorted to compare with a fixed
        // list.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Asks the delegate as the view does; true when it showed a tip.
    bool showTip(int row, int x, int y)
    {
        const QPoint pos = at(row, x, y);
        QHelpEvent event(QEvent::ToolTip, pos, m_view.viewport()->mapToGlobal(pos));
        QStyleOptionViewItem option;
        option.initFrom(&m_view);
        // initFrom fills in the rectangle of the whole view; the buttons are placed within the
        // row's, so it is replaced.
        option.rect = m_view.visualRect(index(row));
        return m_delegate->helpEvent(&event, &m_view, option, index(row));
    }

    Prax::ProjectController m_controller;
    QStandardItemModel m_model;
    HonouringListView m_view;
    Prax::GenericPanelDelegate *m_delegate = nullptr;
    QSharedPointer<RecordingButton> m_lock;
    QSharedPointer<RecordingButton> m_mute;
};

// In a row ending at x = 199 the first square covers 179 to 192 and y 22 to 35, leaving 7 px to
// its right and 4 below. The next square starts 20 px further left and covers 159 to 172, so 6 px
// lie between them.
TEST(GenericPanelButtonTest, SquaresLineUpLeftwardsFromTheRightEdge)
{
    RecordingButton first(0, QString());
    RecordingButton second(1, QString());
    const QRect row(0, 0, 200, 40);
    EXPECT_EQ(first.buttonRect(row), QRect(179, 22, 14, 14));
    EXPECT_EQ(second.buttonRect(row), QRect(159, 22, 14, 14));
    EXPECT_EQ(first.buttonRect(row.translated(10, 100)), QRect(189, 122, 14, 14));
    EXPECT_EQ(GenericPanelButton::size(), QSize(14, 14));
    // The spacing runs from one left edge to the next, 179 to 159, and so includes the square's
    // own width of 14.
    EXPECT_EQ(GenericPanelButton::spacing(), 20);

    // A grey disc with a darker rim; nothing where the button is hidden.
    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        first.paint(&painter, row, QModelIndex());
        // The invalid index answers row -1.
        second.hiddenRows = {-1};
        second.paint(&painter, row, QModelIndex());
    }
    // The centre of the first square: 179 + 7 and 22 + 7.
    EXPECT_EQ(image.pixelColor(186, 29), QColor(96, 96, 96));
    // The rim is looked for over four rows around the top edge at y = 22, so its exact thickness
    // and smoothing do not matter. The disc is grey, so one channel is enough.
    int darkest = 255;
    for (int y = 21; y <= 24; ++y)
        darkest = qMin(darkest, image.pixelColor(186, y).red());
    EXPECT_LT(darkest, 90) << "the rim is darker than the disc";
    EXPECT_EQ(image.pixelColor(166, 29), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(179, 22), QColor(Qt::white)) << "the disc is inscribed in the square";
}

TEST_F(PanelDelegateTest, ClicksReachTheButtonUnderThePointer)
{
    // The points probe the limits of the squares. A QRect includes its last pixel, so x = 172 and
    // y = 35 still hit the second square, while 175 falls between 172 and 179, 196 lies beyond
    // 192, and y = 21 is one row too high.
    const struct {
        const char *name;
        QPoint point;
        int lockClicks;
        int muteClicks;
    } cases[] = {
        {"left edge of the rightmost square", QPoint(179, 22), 1, 0},
        {"right edge of the second square", QPoint(172, 35), 0, 1},
        {"between the squares", QPoint(175, 30), 0, 0},
        {"3 px inside the right edge", QPoint(196, 30), 0, 0},
        {"above the squares", QPoint(186, 21), 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_lock->clicks.clear();
        m_mute->clicks.clear();
        // Starts each case with nothing selected, so the rows found afterwards come from this
        // click alone.
        m_view.clearSelection();
        QTest::mouseClick(m_view.viewport(), Qt::LeftButton, Qt::NoModifier, at(0, c.point.x(), c.point.y()));
        EXPECT_EQ(m_lock->clicks.size(), c.lockClicks);
        EXPECT_EQ(m_mute->clicks.size(), c.muteClicks);
        const bool onButton = c.lockClicks + c.muteClicks > 0;
        // A click beside the buttons is an ordinary click that selects.
        EXPECT_EQ(selectedRows(), onButton ? QList<int>() : QList<int>{0});
    }
}

TEST_F(PanelDelegateTest, ButtonPressKeepsTheSelectionThroughTheRelease)
{
    // Two rows are selected because a release that wrongly selects would leave only row 1, which a
    // single selected row could not reveal.
    m_view.selectionModel()->select(QItemSelection(index(0), index(1)), QItemSelectionModel::ClearAndSelect);
    ASSERT_EQ(selectedRows(), (QList<int>{0, 1}));

    QTest::mousePress(m_view.viewport(), Qt::LeftButton, Qt::NoModifier, at(1, 186, 29));
    // Press and release are sent separately so that the property can be seen set between them and
    // cleared afterwards.
    EXPECT_TRUE(m_view.property("ignoreNextMouseRelease").toBool());
    EXPECT_TRUE(m_lock->clicks.isEmpty()) << "a press alone does not click";
    QTest::mouseRelease(m_view.viewport(), Qt::LeftButton, Qt::NoModifier, at(1, 186, 29));
    EXPECT_FALSE(m_view.property("ignoreNextMouseRelease").toBool());
    EXPECT_EQ(selectedRows(), (QList<int>{0, 1}));
    ASSERT_EQ(m_lock->clicks.size(), 1);
    EXPECT_FALSE(m_lock->clicks.at(0).alternate);
    EXPECT_EQ(m_lock->clicks.at(0).row, 1);

    // The same release outside a button selects the row alone.
    QTest::mouseClick(m_view.viewport(), Qt::LeftButton, Qt::NoModifier, at(1, 20, 10));
    EXPECT_EQ(selectedRows(), QList<int>{1});
}

TEST_F(PanelDelegateTest, AltGivesAnAlternateClick)
{
    // Row 2 hides only the mute button, so the lock button at (186, 29) still takes the click.
    QTest::mouseClick(m_view.viewport(), Qt::LeftButton, Qt::AltModifier, at(2, 186, 29));
    ASSERT_EQ(m_lock->clicks.size(), 1);
    EXPECT_TRUE(m_lock->clicks.at(0).alternate);
    EXPECT_EQ(m_lock->clicks.at(0).row, 2);
}

TEST_F(PanelDelegateTest, HiddenButtonIsNeitherHitNorExplained)
{
    // Row 2 hides the mute button: its square is an ordinary place.
    QTest::mouseClick(m_view.viewport(), Qt::LeftButton, Qt::NoModifier, at(2, 166, 29));
    EXPECT_TRUE(m_mute->clicks.isEmpty());
    EXPECT_EQ(selectedRows(), QList<int>{2});
    EXPECT_FALSE(showTip(2, 166, 29));

    // The same point on row 0, where the button is visible, does explain itself; the refusal above
    // is thus due to the row and not to the position.
    EXPECT_TRUE(showTip(0, 166, 29));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Mute this row"));
    EXPECT_TRUE(showTip(2, 186, 29));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Lock this row"));
    // Away from the buttons the model's tip is not shown.
    EXPECT_FALSE(showTip(0, 20, 10));
    // The tip is shared by the whole application, so it is taken down before another test runs.
    QToolTip::hideText();
}

// A grid tile's delegate that dims rows marked locked in the model.
class LockAwareGridDelegate : public Prax::GenericGridViewDelegate
{
public:
    using Prax::GenericGridViewDelegate::GenericGridViewDelegate;
    // Carries the locked flag that addRow stores in the model to the delegate's painting.
    bool isItemLocked(const QModelIndex &index) const override { return TreeObjectModelBase::isLocked(index); }
};

// A picture whose red channel counts the column and green the row.
QIcon rampIcon(int width, int height)
{
    // A painted pixel thereby tells which source pixel it came from. A colour channel holds 0 to
    // 255, so neither side may exceed 256 pixels.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x, y, 0));
    }
    return QIcon(QPixmap::fromImage(image));
}

// The view is never shown and gets no model here; it only lends the delegate its icon size and
// style, and the tests call the delegate directly.
class GridDelegateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_view.setIconSize(QSize(100, 100));
        m_delegate = new LockAwareGridDelegate(&m_controller, &m_view, &m_view, QString());
        m_delegate->addButton(QSharedPointer<RecordingButton>::create(0, QStringLiteral("Lock")));
        m_delegate->addButton(QSharedPointer<RecordingButton>::create(1, QStringLiteral("Mute")));
    }

    // The model owns the new item, and the returned index is good only until the model is cleared.
    QModelIndex addRow(const QString &name, const QIcon &icon, bool locked)
    {
        auto *item = new QStandardItem(icon, name);
        item->setData(true, TreeObjectModelBase::IsItemRole);
        item->setData(locked, TreeObjectModelBase::LockedRole);
        m_model.appendRow(item);
        return item->index();
    }

    // The tile drawn over white into a picture of its own size.
    QImage paintTile(const QModelIndex &index, const QSize &size)
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QStyleOptionViewItem option;
        option.initFrom(&m_view);
        // Placed at the origin, so image coordinates are tile coordinates.
        option.rect = QRect(QPoint(0, 0), size);
        QPainter painter(&image);
        m_delegate->paint(&painter, option, index);
        return image;
    }

    Prax::ProjectController m_controller;
    QStandardItemModel m_model;
    QListView m_view;
    LockAwareGridDelegate *m_delegate = nullptr;
};

TEST_F(GridDelegateTest, LockedTileIsDimmedInTheEditingModeOnly)
{
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QModelIndex locked = addRow(QStringLiteral("Locked"), QIcon(QPixmap::fromImage(red)), true);
    const QModelIndex free = addRow(QStringLiteral("Free"), QIcon(QPixmap::fromImage(red)), false);
    const QSize tile(200, 40);
    // Lies above the label, which starts at y = 19 in a tile of this size, so only the picture is
    // sampled; the other point is the centre of the first button.
    const QPoint picture(100, 8);
    const QPoint disc(186, 29);

    const struct {
        const char *name;
        Prax::Mode mode;
        QModelIndex index;
        bool dimmed;
    } cases[] = {
        {"locked, editing mode", Prax::kEditingMode, locked, true},
        {"locked, presentation mode", Prax::kPresentationMode, locked, false},
        {"free, editing mode", Prax::kEditingMode, free, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The delegate holds the controller's address, so the next paint follows the new mode
        // without further notice.
        m_controller.editMode = c.mode;
        const QImage image = paintTile(c.index, tile);
        const QColor at = image.pixelColor(picture);
        // Red over white has a full red channel at any opacity, so only green and blue can show
        // the dimming: 0.85 × 255 is about 217, against 0 for an undimmed picture.
        EXPECT_EQ(at.red(), 255);
        if (c.dimmed) {
            // 15 % red over white.
            EXPECT_NEAR(at.green(), 217, 3);
            EXPECT_NEAR(at.blue(), 217, 3);
        } else {
            EXPECT_EQ(at.green(), 0);
        }
        EXPECT_EQ(image.pixelColor(disc), QColor(96, 96, 96)) << "buttons stay opaque";
        if (c.dimmed)
            VkTest::saveScreenshot(image, QStringLiteral("grid-tile-locked-dimmed"));
    }
}

TEST_F(GridDelegateTest, PictureIsCroppedAroundItsCentre)
{
    // Tiles of 100 × 123 leave a 98 × 100 picture area at (1, 1).
    const QSize tile(100, 123);
    // The picture is scaled by the larger of the two ratios so that it covers the area, and the
    // excess is cut evenly. For 200 × 50 that is 100 / 50 = 2, so 98 / 2 = 49 columns show, about
    // 76 to 124. For 50 × 200 it is 98 / 50 = 1.96, so 100 / 1.96, about 51, rows show, 75 to 125.
    const struct {
        const char *name;
        QSize picture;
        QPoint first;
        QPoint last;
        // Expected (red, green) at the area's first and last pixel.
        int firstRed, firstGreen, lastRed, lastGreen;
    } cases[] = {
        // 200 × 50: half scale, 49 of 200 columns around 100, all rows.
        {"wide", QSize(200, 50), QPoint(1, 1), QPoint(98, 100), 76, 0, 124, 49},
        // 50 × 200: all 50 columns, 51 of 200 rows around 100.
        {"tall", QSize(50, 200), QPoint(1, 1), QPoint(98, 100), 0, 75, 49, 125},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Invalidates the index of the previous case, so the row is added and its index taken
        // afresh each time.
        m_model.clear();
        const QModelIndex index = addRow(QStringLiteral("Ramp"), rampIcon(c.picture.width(), c.picture.height()), false);
        const QImage image = paintTile(index, tile);
        const QColor first = image.pixelColor(c.first);
        const QColor last = image.pixelColor(c.last);
        // Smooth scaling blends neighbouring source pixels, hence the tolerance of 3.
        EXPECT_NEAR(first.red(), c.firstRed, 3);
        EXPECT_NEAR(first.green(), c.firstGreen, 3);
        EXPECT_NEAR(last.red(), c.lastRed, 3);
        EXPECT_NEAR(last.green(), c.lastGreen, 3);
        VkTest::saveScreenshot(image, QStringLiteral("grid-tile-cropped-%1").arg(QLatin1String(c.name)));
    }

    // A picture that offers no size leaves the area blank.
    m_model.clear();
    const QModelIndex empty = addRow(QStringLiteral("Empty"), QIcon(), false);
    const QImage image = paintTile(empty, tile);
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::white));
}

TEST_F(GridDelegateTest, TileMetricsLeaveRoomForEveryButton)
{
    const QModelIndex item = addRow(QStringLiteral("Item"), QIcon(), false);
    auto *group = new QStandardItem(QStringLiteral("Group"));
    // Set by hand because addRow marks its rows as items.
    group->setData(false, TreeObjectModelBase::IsItemRole);
    m_model.appendRow(group);

    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 40);
    // The size does not follow the 200 × 40 rectangle in the option; groups take no room at all.
    EXPECT_EQ(m_delegate->sizeHint(option, item), QSize(100, 123));
    EXPECT_EQ(m_delegate->sizeHint(option, group->index()), QSize(0, 0));
    // Two buttons, the second hidden or not: the label ends 50 px inside.
    EXPECT_EQ(m_delegate->labelRect(option.rect), QRect(QPoint(30, 19), QPoint(149, 38)));
    QLineEdit editor;
    m_delegate->updateEditorGeometry(&editor, option, item);
    // The editor is the label's rectangle moved 2 px left and 1 px up, with the same size of 120 ×
    // 20.
    EXPECT_EQ(editor.geometry(), QRect(QPoint(28, 18), QPoint(147, 37)));

    // Group rows draw nothing.
    const QImage image = paintTile(group->index(), QSize(200, 40));
    QImage white(200, 40, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    // Both images share size, format and background, so a single drawn pixel would make them
    // differ.
    EXPECT_EQ(image, white);
}

} // namespace
