/*
 * Tests a bubble with an arrow in a graphics scene: where it lies about its anchor, what room its
 * margins leave and what closes it. Placement and margins are checked on a bare item against fixed
 * numbers. The fixture instead shows a docked panel in a real view, lets the panel open the bubble
 * and sends keys and clicks through the view. Counters in the bubble's content and in the item
 * beneath tell which input was taken and which went through.
 */
#include "UI/viewer/vkBubbleItem.h"
#include "UI/viewer/vkViewerPanel.h"
#include "UI/widgets/vkViewerPanelClient.h"

#include <common/vkTestSupport.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include <memory>

namespace {

// Counts the keys it is given.
class KeyRecorder : public QWidget
{
public:
    // A plain QWidget accepts no keyboard focus, so without this policy the content could not be
    // given the keys.
    KeyRecorder() { setFocusPolicy(Qt::StrongFocus); }
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        ++keys;
        event->accept();
    }
};

// Records the presses that reach the image beneath the bubble.
class PressRecorder : public QGraphicsRectItem
{
public:
    explicit PressRecorder(const QRectF &rect)
        : QGraphicsRectItem(rect)
    {
    }
    int presses = 0;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override
    {
        ++presses;
        // Accepting the press makes this item the scene's mouse grabber, so the release comes here
        // too.
        event->accept();
    }
};

// Points bubbles at the middle of the scene's height, 20 into the client.
class AnchoredClient : public Prax::ViewerPanelClient
{
public:
    // In the client's coordinates. With the panel at x 574 and its client 6 further in, this is
    // 574 + 6 + 20 = 600 in the scene.
    QPoint popupAnchor() const override { return QPoint(20, 300); }
};

// True when the outline passes through the point: the arrow's tip is one
// of its corners.
bool pathHasPoint(const QPainterPath &path, const QPointF &point)
{
    // Goes through the raw elements of the path, so the control points of a curve count as well as
    // its corners.
    for (int i = 0; i < path.elementCount(); ++i) {
        if (QPointF(path.elementAt(i)) == point)
            return true;
    }
    return false;
}

// The widget is made without a parent, as a widget embedded in a scene should be. Its size is
// fixed here because the expected bubble sizes are worked out from it.
QWidget *content(const QSize &size)
{
    auto *widget = new QLabel(QStringLiteral("Bubble"));
    widget->setAlignment(Qt::AlignCenter);
    widget->resize(size);
    return widget;
}

TEST(BubbleItem, SitsOnTheSideOfTheAnchorWhereItFits)
{
    QGraphicsScene scene(0, 0, 800, 600);
    auto *bubble = new Prax::BubbleItem(content(QSize(200, 100)));
    scene.addItem(bubble);
    const struct
    {
        const char *name;
        QPointF anchor;
        Qt::Alignment alignment;
        QSizeF size;
        // The item's top left corner in the scene. In the middle case it is centred on the anchor,
        // 400 - 216 / 2 = 292, and ends at it, 300 - 136 = 164. With the anchor at y 100 it would
        // start at -36, so it is flipped and starts at the anchor instead.
        QPointF pos;
        // How far the anchor lies from the item's middle. Near the left, 50 - 108 = -58, and the
        // tip is at 108 - 58 = 50. Near the right edge, 780 - 583 - 108 = 89, but the tip stops at
        // 214 - 23 = 191, where the offset alone would give 197.
        int arrowOffset;
        QPointF tip; // in the item
        QRectF content;
    } cases[] = {
        {"middle: above, arrow below", QPointF(400, 300), Qt::AlignBottom, QSizeF(216, 136), QPointF(292, 164), 0,
         QPointF(108, 129), QRectF(8, 8, 200, 100)},
        // The arrow's middle stops 23 from the body's right end (2 + 212).
        {"near the right edge: pushed in, arrow follows", QPointF(780, 300), Qt::AlignBottom, QSizeF(216, 136),
         QPointF(583, 164), 89, QPointF(191, 129), QRectF(8, 8, 200, 100)},
        {"near the top: flipped below, arrow above", QPointF(400, 100), Qt::AlignTop, QSizeF(216, 136),
         QPointF(292, 100), 0, QPointF(108, 7), QRectF(8, 28, 200, 100)},
        {"near the top and the left: flipped, pushed in", QPointF(50, 60), Qt::AlignTop, QSizeF(216, 136),
         QPointF(0, 60), -58, QPointF(50, 7), QRectF(8, 28, 200, 100)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Positioning can flip the arrow to the other side, so each case starts again from the
        // bottom.
        bubble->setArrowAlignment(Qt::AlignBottom);
        // An empty rectangle makes the anchor a single point.
        bubble->positionAt(QRectF(c.anchor, QSizeF(0, 0)));
        EXPECT_EQ(bubble->arrowAlignment(), c.alignment);
        EXPECT_EQ(bubble->size(), c.size);
        EXPECT_EQ(bubble->pos(), c.pos);
        EXPECT_EQ(bubble->arrowOffset(), c.arrowOffset);
        EXPECT_TRUE(pathHasPoint(bubble->bubblePath(), c.tip));
        EXPECT_EQ(bubble->proxy()->geometry(), c.content) << "the content sits inside the margins";
    }
}

TEST(BubbleItem, MarginsGiveTheArrowsEdgeRoomForTheArrow)
{
    Prax::BubbleItem bubble(content(QSize(200, 100)));
    const struct
    {
        // The side with the arrow gets 28 and the others 8. For an arrow on the left the width is
        // 28 + 200 + 8 = 236 and the height 8 + 100 + 8 = 116.
        Qt::Alignment alignment;
        QMarginsF margins;
        QSizeF size;
    } cases[] = {
        {Qt::AlignTop, QMarginsF(8, 28, 8, 8), QSizeF(216, 136)},
        {Qt::AlignBottom, QMarginsF(8, 8, 8, 28), QSizeF(216, 136)},
        {Qt::AlignLeft, QMarginsF(28, 8, 8, 8), QSizeF(236, 116)},
        {Qt::AlignRight, QMarginsF(8, 8, 28, 8), QSizeF(236, 116)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.alignment));
        bubble.setArrowAlignment(c.alignment);
        qreal left = 0, top = 0, right = 0, bottom = 0;
        bubble.getWindowFrameMargins(&left, &top, &right, &bottom);
        EXPECT_EQ(QMarginsF(left, top, right, bottom), c.margins);
        EXPECT_EQ(bubble.effectiveSizeHint(Qt::PreferredSize), c.size);
        EXPECT_EQ(bubble.proxy()->size(), QSizeF(200, 100)) << "the content keeps its size";
    }
}

// A right-docked panel shown in an 800x600 view, one to one, with a button
// in its client on which a click keeps bubbles open.
class BubbleItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_scene = std::make_unique<QGraphicsScene>(0, 0, 800, 600);
        m_beneath = new PressRecorder(QRectF(0, 0, 800, 600));
        m_scene->addItem(m_beneath);
        m_view = std::make_unique<QGraphicsView>(m_scene.get());
        // With no frame, no scroll bars and the scene aligned to the top left, a viewport point
        // equals the scene point of the same numbers. The click positions in the tests depend on
        // that.
        m_view->setFrameShape(QFrame::NoFrame);
        m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_view->resize(800, 600);
        m_view->show();
        m_view->activateWindow();
        // Keys and focus need an active window, so the rest of the set-up waits for it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_view.get()));

        auto *client = new AnchoredClient;
        client->setObjectName(QStringLiteral("bubblePanel"));
        client->setMinimumSize(220, 600);
        m_inside = new QWidget(client);
        m_inside->setGeometry(10, 10, 100, 40);
        m_panel = new Prax::ViewerPanel(client, Prax::ViewerPanel::Right);
        m_scene->addItem(m_panel);
        m_panel->setShown(true);
        // Waits twice the length of the slide, so that the panel has come to rest before its
        // position is read. It then takes up the last 800 - 574 = 226 of the scene's width.
        QTest::qWait(2 * Prax::ViewerPanel::kSlideDuration);
        ASSERT_EQ(m_panel->pos(), QPointF(574, 0));

        m_content = new KeyRecorder;
        m_content->resize(200, 100);
        m_bubble = new Prax::BubbleItem(m_content);
        m_bubble->setAnchorItem(m_panel);
    }

    // The view does not own the scene it shows, so it goes first. The scene then deletes the items
    // it holds.
    void TearDown() override
    {
        m_view.reset();
        m_scene.reset();
    }

    // Opens the bubble through the panel, passing the widget on which a click must not close it.
    // The expected position is the anchor less half the bubble's width and its whole height: 600 -
    // 108 = 492 and 300 - 136 = 164.
    void popup()
    {
        m_panel->showItem(m_bubble, {m_inside});
        // The anchor is at (600, 300): the bubble lies above it.
        ASSERT_EQ(m_bubble->pos(), QPointF(492, 164));
        ASSERT_TRUE(m_bubble->isOpen());
        ASSERT_TRUE(m_bubble->isVisible());
    }

    std::unique_ptr<QGraphicsScene> m_scene;
    std::unique_ptr<QGraphicsView> m_view;
    PressRecorder *m_beneath = nullptr;
    QWidget *m_inside = nullptr;
    Prax::ViewerPanel *m_panel = nullptr;
    KeyRecorder *m_content = nullptr;
    Prax::BubbleItem *m_bubble = nullptr;
};

TEST_F(BubbleItemTest, EscapeClosesItAndGoesNoFurther)
{
    popup();
    EXPECT_TRUE(m_content->hasFocus());
    EXPECT_EQ(m_scene->activePanel(), m_bubble);
    // The key is sent to the view and not to the content, so it takes the real path through the
    // scene to the focused item.
    QTest::keyClick(m_view.get(), Qt::Key_A);
    EXPECT_EQ(m_content->keys, 1) << "other keys reach the content";
    EXPECT_TRUE(m_bubble->isOpen());

    VkTest::saveScreenshot(m_view.get(), QStringLiteral("bubble-over-panel"));

    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    // The count is still 1: Escape closed the bubble without reaching the content's key handler.
    EXPECT_EQ(m_content->keys, 1);
    EXPECT_FALSE(m_bubble->isOpen());
    EXPECT_FALSE(m_bubble->isVisible());

    // Closed, the bubble no longer watches the scene.
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_FALSE(m_bubble->isVisible());
    EXPECT_EQ(m_beneath->presses, 1);
}

TEST_F(BubbleItemTest, ClickOutsideClosesItAndStillActs)
{
    const struct
    {
        const char *name;
        // In panel terms, 574 is the panel's left edge and 6 the way to its client. The widget
        // that keeps the bubble open spans 10 to 110 across the client, so 50 hits it and 150
        // falls beside it.
        QPoint pos;
        bool staysOpen;
        // Closing the bubble does not decide this count: a press on the panel closes it but stays
        // with the panel, while one on the image closes it and is counted.
        int pressesBeneath;
    } cases[] = {
        {"on the bubble's body", QPoint(600, 200), true, 0},
        {"on a widget that keeps it open", QPoint(574 + 6 + 50, 30), true, 0},
        {"on the panel beside that widget", QPoint(574 + 6 + 150, 30), false, 0},
        {"on the image", QPoint(100, 100), false, 1},
        // Inside the item's rectangle, beside the arrow.
        {"beside the arrow", QPoint(492 + 4, 164 + 132), false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        popup();
        // Reset after the popup, so that only this case's click is counted.
        m_beneath->presses = 0;
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, c.pos);
        EXPECT_EQ(m_bubble->isOpen(), c.staysOpen);
        EXPECT_EQ(m_bubble->isVisible(), c.staysOpen);
        EXPECT_EQ(m_beneath->presses, c.pressesBeneath) << "the press is not swallowed";
        // Two cases leave the bubble open, and the next popup must start from a closed one. In the
        // other cases it is closed already.
        m_bubble->closeBubble();
    }
}

} // namespace
