/*
 * Drives ViewerPanel, a scene item that holds a client widget beside a grip 6 pixels wide, through
 * a real view. The fixture makes scene coordinates equal viewport pixels, so mouse and wheel
 * events sent to the viewport can be aimed with the panel's own position. setShown() changes the
 * reported state at once but moves the panel over time, so the tests call waitForSlide() before
 * they check where it rests. A panel added with addPanel() belongs to the scene and starts hidden.
 */
#include "UI/viewer/vkViewerPanel.h"
#include "UI/viewer/vkBubbleItem.h"
#include "UI/widgets/vkViewerPanelClient.h"
#include "common/vkTestSupport.h"

#include <common/vkTestSupport.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneWheelEvent>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace {

// Builds a client without a parent, since a graphics proxy can embed only a top-level widget. The
// name ties it to its saved size: a client called lookPanel gets the size stored under
// lookPanel/geometry. The minimum and maximum width later bound how far the grip can be dragged.
QWidget *panelClient(const QString &name, const QSize &minimum, int maximumWidth = QWIDGETSIZE_MAX)
{
    auto *client = new QWidget;
    client->setObjectName(name);
    client->setMinimumSize(minimum);
    client->setMaximumWidth(maximumWidth);
    return client;
}

// Lets a slide run to its end.
void waitForSlide()
{
    // qWait() runs the event loop, without which the animation would not advance. Twice the
    // duration leaves room for late timer ticks.
    QTest::qWait(2 * Prax::ViewerPanel::kSlideDuration);
}

// Moves hold the left button unless hovering.
void sendMouse(QWidget *viewport, QEvent::Type type, const QPoint &pos, bool hovering = false)
{
    // Qt names no button as the cause of a move and reports only those held down. On a release the
    // held set no longer contains the button let go.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease || hovering ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, viewport->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

// Presses at from, moves through to and releases there.
void drag(QWidget *viewport, const QPoint &from, const QPoint &to)
{
    sendMouse(viewport, QEvent::MouseButtonPress, from);
    // The stop halfway makes the resize follow more than one move, as a real drag does.
    sendMouse(viewport, QEvent::MouseMove, (from + to) / 2);
    sendMouse(viewport, QEvent::MouseMove, to);
    sendMouse(viewport, QEvent::MouseButtonRelease, to);
}

// Takes the wheel events that get past the items above it, as the pan and
// zoom layer does under the panels.
class WheelRecorder : public QGraphicsRectItem
{
public:
    explicit WheelRecorder(const QRectF &rect)
        : QGraphicsRectItem(rect)
    {
    }
    // Counts the events that the items above let through; a test resets it before each case.
    int wheels = 0;

protected:
    void wheelEvent(QGraphicsSceneWheelEvent *event) override
    {
        ++wheels;
        event->accept();
    }
};

// A scene of 800x600 shown one to one in a view of the same size, as the
// project viewer shows its scene.
class ViewerPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_scene = std::make_unique<QGraphicsScene>(0, 0, 800, 600);
        m_view = std::make_unique<QGraphicsView>(m_scene.get());
        // A frame or scroll bars would take room from the viewport, and the default alignment
        // would centre a scene smaller than it. With all of them off, the viewport point (x, y) is
        // the scene point (x, y), which the tests rely on.
        m_view->setFrameShape(QFrame::NoFrame);
        m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // As the viewer's: moves without a button reach the scene.
        m_view->viewport()->setMouseTracking(true);
        m_view->resize(800, 600);
        m_view->show();
        // A failed assertion in SetUp() keeps the test body from running, so no test sends events
        // to a window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get(), VkTest::kExposeTimeoutMs));
    }

    void TearDown() override
    {
        // Settings outlive the test, so a size stored for lookPanel would otherwise be picked up
        // by a later client of that name.
        QSettings().remove(QStringLiteral("lookPanel"));
        // The view goes before the scene it shows; the scene then deletes the panels still in it.
        m_view.reset();
        m_scene.reset();
    }

    Prax::ViewerPanel *addPanel(QWidget *client, Prax::ViewerPanel::Side side)
    {
        auto *panel = new Prax::ViewerPanel(client, side);
        // The scene owns the panel from here on. Deleting the panel earlier is allowed and takes
        // it out of the scene.
        m_scene->addItem(panel);
        return panel;
    }

    // Shows the panel and lets it slide in.
    Prax::ViewerPanel *showPanel(QWidget *client, Prax::ViewerPanel::Side side)
    {
        Prax::ViewerPanel *panel = addPanel(client, side);
        panel->setShown(true);
        waitForSlide();
        return panel;
    }

    std::unique_ptr<QGraphicsScene> m_scene;
    std::unique_ptr<QGraphicsView> m_view;
};

TEST_F(ViewerPanelTest, ClientGetsItsSavedSizeOrItsMinimum)
{
    const struct
    {
        const char *name;
        QVariant saved;
        QSize client;
    } cases[] = {
        {"nothing saved: the minimum", QVariant(), QSize(220, 300)},
        {"saved: its size, not its place", QRect(40, 50, 280, 410), QSize(280, 410)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QSettings settings;
        if (c.saved.isValid())
            settings.setValue(QStringLiteral("lookPanel/geometry"), c.saved);
        else
            settings.remove(QStringLiteral("lookPanel/geometry"));
        // The setting has to be in place before this point, because the client already has its
        // size when the panel's constructor returns.
        QWidget *client = panelClient(QStringLiteral("lookPanel"), QSize(220, 300));
        Prax::ViewerPanel panel(client, Prax::ViewerPanel::Left);
        EXPECT_EQ(client->size(), c.client);
        // The grip adds its 6 pixels to the width only; the height is the client's.
        EXPECT_EQ(panel.size(), QSizeF(c.client.width() + 6, c.client.height()));
        EXPECT_EQ(panel.proxy()->geometry(), QRectF(0, 0, c.client.width(), c.client.height()));
        EXPECT_FALSE(panel.isVisible());
        EXPECT_FALSE(panel.isShown());
    }
}

TEST_F(ViewerPanelTest, SlidesInFromBeyondItsEdgeAndOutAgain)
{
    // Hidden on the left or at the top means minus the panel's own size, -226 or -300; on the
    // right or at the bottom it means one pixel past the scene, 801 or 601. Shown on the right is
    // 800 - 226 = 574. Left and right panels also go to y 0, while top and bottom ones keep the x
    // of 30 set below.
    const struct
    {
        const char *name;
        Prax::ViewerPanel::Side side;
        QPointF hidden;
        QPointF shown;
    } cases[] = {
        {"left", Prax::ViewerPanel::Left, QPointF(-226, 0), QPointF(0, 0)},
        {"right, 800 wide", Prax::ViewerPanel::Right, QPointF(801, 0), QPointF(574, 0)},
        {"top keeps x", Prax::ViewerPanel::Top, QPointF(30, -300), QPointF(30, 0)},
        {"bottom keeps x", Prax::ViewerPanel::Bottom, QPointF(30, 601), QPointF(30, 300)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Prax::ViewerPanel *panel = addPanel(panelClient(QStringLiteral("panel"), QSize(220, 300)), c.side);
        ASSERT_EQ(panel->size(), QSizeF(226, 300));
        panel->setPos(30, 77);

        panel->setShown(true);
        EXPECT_TRUE(panel->isShown());
        EXPECT_TRUE(panel->isVisible()) << "visible at once";
        // No event loop has run since setShown(), so this is the exact start of the slide and not
        // some point along it.
        EXPECT_EQ(panel->pos(), c.hidden) << "starts beyond its edge";
        waitForSlide();
        EXPECT_EQ(panel->pos(), c.shown);

        // Already shown: no slide starts, so a moved panel stays put.
        panel->setPos(c.shown + QPointF(0, 5));
        panel->setShown(true);
        waitForSlide();
        EXPECT_EQ(panel->pos(), c.shown + QPointF(0, 5));

        panel->setShown(false);
        EXPECT_FALSE(panel->isShown());
        // The slide out begins at the resting place, so the shift by 5 is dropped at once.
        EXPECT_EQ(panel->pos(), c.shown);
        EXPECT_TRUE(panel->isVisible()) << "visible while sliding out";
        waitForSlide();
        EXPECT_EQ(panel->pos(), c.hidden);
        // The panel becomes invisible only at the end of the slide, or the movement could not be
        // seen.
        EXPECT_FALSE(panel->isVisible());
        // Leaves the scene empty for the next case.
        delete panel;
    }
}

TEST_F(ViewerPanelTest, ShowingAgainWhileSlidingOutKeepsThePanel)
{
    Prax::ViewerPanel *panel =
        showPanel(panelClient(QStringLiteral("panel"), QSize(220, 300)), Prax::ViewerPanel::Left);
    panel->setShown(false);
    // Called before the event loop runs again, so the slide out has barely begun and has to be
    // given up.
    panel->setShown(true);
    waitForSlide();
    EXPECT_TRUE(panel->isVisible()) << "the first slide's end must not hide it";
    EXPECT_EQ(panel->pos(), QPointF(0, 0));
}

TEST_F(ViewerPanelTest, GripDragResizesWithinTheClientsWidthBounds)
{
    // On a right panel the grip covers x 0 to 5 and the client starts at 6; on a left one the
    // client covers 0 to 219 and the grip 220 to 225. The cases press on both sides of these
    // borders. Client widths of 220 to 300 make panels of 226 to 306, so a right panel dragged too
    // far ends at 800 - 306 = 494, its right edge still at 800.
    const struct
    {
        const char *name;
        Prax::ViewerPanel::Side side;
        int grabX; // in the panel
        int dx;
        QRectF geometry;
    } cases[] = {
        {"right, 40 to the left: wider, right edge kept", Prax::ViewerPanel::Right, 2, -40, QRectF(534, 0, 266, 300)},
        {"right, past the maximum", Prax::ViewerPanel::Right, 2, -200, QRectF(494, 0, 306, 300)},
        {"right, past the minimum", Prax::ViewerPanel::Right, 5, 100, QRectF(574, 0, 226, 300)},
        {"left, 40 to the right: wider, left edge kept", Prax::ViewerPanel::Left, 222, 40, QRectF(0, 0, 266, 300)},
        {"left, 40 to the left", Prax::ViewerPanel::Left, 220, -40, QRectF(0, 0, 226, 300)},
        {"right, pressed on the client", Prax::ViewerPanel::Right, 6, -40, QRectF(574, 0, 226, 300)},
        {"left, pressed on the client", Prax::ViewerPanel::Left, 219, 40, QRectF(0, 0, 226, 300)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Prax::ViewerPanel *panel = showPanel(panelClient(QStringLiteral("panel"), QSize(220, 300), 300), c.side);
        ASSERT_EQ(panel->size(), QSizeF(226, 300));
        // grabX counts from the panel's left edge, so the panel's position is added to get a
        // viewport point.
        const QPoint from = panel->pos().toPoint() + QPoint(c.grabX, 100);
        drag(m_view->viewport(), from, from + QPoint(c.dx, 0));
        EXPECT_EQ(panel->geometry(), c.geometry);
        EXPECT_EQ(panel->proxy()->size(), c.geometry.size() - QSizeF(6, 0)) << "the client fills the rest";
        delete panel;
    }
}

TEST_F(ViewerPanelTest, GripShowsTheSplitCursor)
{
    Prax::ViewerPanel *panel =
        showPanel(panelClient(QStringLiteral("panel"), QSize(220, 300)), Prax::ViewerPanel::Right);
    EXPECT_FALSE(panel->hasCursor());
    // The first move enters the panel, the second moves over it.
    sendMouse(m_view->viewport(), QEvent::MouseMove, QPoint(574 + 2, 100), true);
    sendMouse(m_view->viewport(), QEvent::MouseMove, QPoint(574 + 3, 100), true);
    ASSERT_TRUE(panel->hasCursor());
    EXPECT_EQ(panel->cursor().shape(), Qt::SplitHCursor);
    // The view takes over the cursor of the item under the mouse, so this checks what is really
    // displayed.
    EXPECT_EQ(m_view->viewport()->cursor().shape(), Qt::SplitHCursor);
}

TEST_F(ViewerPanelTest, WheelOverThePanelStopsThere)
{
    // Covers the whole scene, so that it catches a wheel event wherever the panel does not stop
    // it. It is added first because items of equal z value stack in the order they were added.
    auto *beneath = new WheelRecorder(QRectF(0, 0, 800, 600));
    m_scene->addItem(beneath);
    showPanel(panelClient(QStringLiteral("panel"), QSize(220, 300)), Prax::ViewerPanel::Right);
    const struct
    {
        const char *name;
        QPoint pos;
        int wheels;
    } cases[] = {
        {"over the grip", QPoint(576, 100), 0},
        {"over the client", QPoint(700, 100), 0},
        {"beside the panel", QPoint(300, 100), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        beneath->wheels = 0;
        // An angle delta of 120 is one notch of an ordinary wheel.
        QWheelEvent wheel(QPointF(c.pos), QPointF(m_view->viewport()->mapToGlobal(c.pos)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_view->viewport(), &wheel);
        EXPECT_EQ(beneath->wheels, c.wheels);
    }
}

// Points bubbles at a fixed place in the client.
class AnchoredClient : public Prax::ViewerPanelClient
{
public:
    // Given in the client's coordinates; the panel has to add its own position and, on the right
    // side, the width of the grip.
    QPoint popupAnchor() const override { return QPoint(20, 150); }
};

TEST_F(ViewerPanelTest, PopupsPointIntoTheClientAndCloseWithThePanel)
{
    auto *client = new AnchoredClient;
    client->setObjectName(QStringLiteral("panel"));
    client->setMinimumSize(220, 300);
    Prax::ViewerPanel *panel = showPanel(client, Prax::ViewerPanel::Right);
    // The client starts 6 pixels into the panel at x 574.
    EXPECT_EQ(panel->popupAnchorScenePos(), QPointF(574 + 6 + 20, 150));

    auto makeBubble = [panel] {
        auto *content = new QWidget;
        content->resize(100, 60);
        auto *bubble = new Prax::BubbleItem(content);
        bubble->setAnchorItem(panel);
        return bubble;
    };
    Prax::BubbleItem *first = makeBubble();
    Prax::BubbleItem *second = makeBubble();

    // A bubble is in no scene until showItem() adds it to the panel's; setting the anchor item is
    // not enough.
    panel->showItem(first, {});
    EXPECT_EQ(first->scene(), m_scene.get());
    EXPECT_TRUE(first->isOpen());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(panel->currentPopup(), first);
    // Above the anchor: the arrow's tip, 15 below the body, is on it.
    EXPECT_EQ(first->arrowAlignment(), Qt::AlignBottom);
    // The anchor (600, 150) lies 58 to the right of the bubble's origin and 96 below it, the
    // arrow's 15 included.
    EXPECT_EQ(first->pos(), QPointF(600 - 58, 150 - 96));

    panel->showItem(second, {});
    EXPECT_FALSE(first->isOpen()) << "a second bubble closes the first";
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(second->isOpen());
    EXPECT_EQ(panel->currentPopup(), second);

    // A bubble follows its panel.
    panel->setPos(panel->pos() - QPointF(100, 0));
    // The anchor went from x 600 to 500, and the bubble moved along without another showItem().
    EXPECT_EQ(second->pos(), QPointF(500 - 58, 150 - 96));

    VkTest::saveScreenshot(m_view.get(), QStringLiteral("panel-with-bubble"));

    panel->setShown(false);
    waitForSlide();
    // Closing does not delete a bubble: it can still be asked for its state after the event loop
    // has run.
    EXPECT_FALSE(second->isOpen()) << "sliding out closes the bubble";
    EXPECT_FALSE(second->isVisible());
    EXPECT_FALSE(panel->currentPopup());
}

TEST_F(ViewerPanelTest, NoViewNoPopup)
{
    Prax::ViewerPanel *panel = addPanel(new Prax::ViewerPanelClient, Prax::ViewerPanel::Right);
    QGraphicsScene unseen(0, 0, 800, 600);
    // removeItem() hands the panel back to the caller, and addItem() gives it to the second scene,
    // which no view shows and which deletes the panel when the test ends.
    m_scene->removeItem(panel);
    unseen.addItem(panel);
    auto *bubble = new Prax::BubbleItem(new QWidget);
    bubble->setAnchorItem(panel);
    panel->showItem(bubble, {});
    EXPECT_FALSE(bubble->scene());
    EXPECT_FALSE(bubble->isOpen());
    EXPECT_FALSE(panel->currentPopup());
    // The bubble was never put into a scene, so nothing else would delete it.
    delete bubble;
}

} // namespace
