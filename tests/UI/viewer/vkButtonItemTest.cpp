/*
 * Tests a button item that stands for a QAction in a graphics scene: a click on it triggers the
 * action, and its look follows the action's state. Mouse events are built by hand and sent to the
 * scene, so no view is needed. The first test follows a press through its moves to the release.
 * The fixture's tests draw the scene into an image and read single pixels, or watch the scene's
 * changed signal.
 */
#include "UI/viewer/vkButtonItem.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>

#include <functional>

namespace {

void sendMouse(QGraphicsScene &scene, QEvent::Type type, const QPointF &scenePos)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(scenePos);
    event.setButton(Qt::LeftButton);
    // buttons() tells what is held once the event has happened, so a release reports none.
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
    event.setButtonDownScenePos(Qt::LeftButton, scenePos);
    // The scene finds the item under a press by its scene position. An item that accepts the press
    // becomes the mouse grabber and gets the later moves and the release even when they lie
    // outside it.
    QApplication::sendEvent(&scene, &event);
}

TEST(ButtonItem, TriggersOnlyWhenReleasedInside)
{
    QAction action(QStringLiteral("Show"), nullptr);
    action.setCheckable(true);
    QGraphicsScene scene(0, 0, 400, 300);
    auto *button = new Prax::ButtonItem(&action, QIcon(), nullptr);
    scene.addItem(button);
    button->setPos(100, 100);
    // The size fixes what counts as inside: at (100, 100) the button reaches to 148 both ways, so
    // (130, 130) and (110, 140) are in it and (200, 200) is not.
    ASSERT_EQ(button->size(), QSizeF(48, 48));
    QSignalSpy triggered(&action, &QAction::triggered);

    const struct {
        const char *name;
        bool enabled;
        // The last move is also the place of the release.
        QVector<QPointF> moves;
        int triggers;
    } cases[] = {
        {"released inside", true, {QPointF(130, 130)}, 1},
        {"released outside", true, {QPointF(200, 200)}, 0},
        {"out and back inside", true, {QPointF(200, 200), QPointF(110, 140)}, 1},
        {"disabled, released inside", false, {QPointF(130, 130)}, 0},
        {"disabled, out and back inside", false, {QPointF(200, 200), QPointF(110, 140)}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        action.setEnabled(c.enabled);
        triggered.clear();
        sendMouse(scene, QEvent::GraphicsSceneMousePress, QPointF(120, 120));
        EXPECT_EQ(button->isPressed(), c.enabled);
        QPointF last(120, 120);
        for (const QPointF &move : c.moves) {
            sendMouse(scene, QEvent::GraphicsSceneMouseMove, move);
            last = move;
        }
        // Before the release, the pressed state already tells its outcome: it drops when the
        // pointer is outside and returns when it comes back. A disabled button stays unpressed
        // throughout.
        EXPECT_EQ(button->isPressed(), c.triggers == 1);
        sendMouse(scene, QEvent::GraphicsSceneMouseRelease, last);
        EXPECT_FALSE(button->isPressed());
        EXPECT_EQ(triggered.size(), c.triggers);
    }
    EXPECT_FALSE(action.isChecked()) << "two triggers check and uncheck the action";
}

// The button drawn over white in a 400 x 300 scene at (100, 100), with a
// plain red icon so that the tint and the icon's extent show in pixels.
class ButtonItemLook : public ::testing::Test
{
protected:
    void SetUp() override
    {
        action.setCheckable(true);
        QPixmap red(48, 48);
        red.fill(Qt::red);
        button = new Prax::ButtonItem(&action, QIcon(red), nullptr);
        scene.addItem(button);
        button->setPos(100, 100);
    }

    // The tint set while drawing reaches the pixels on the next drawing.
    QImage render()
    {
        QImage image;
        // Each pass starts on a fresh white image, so the one returned holds the second drawing
        // alone.
        for (int pass = 0; pass < 2; ++pass) {
            image = QImage(400, 300, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            // Source and target are both 400 x 300, so one scene unit is one pixel and scene
            // points can be used to read the image.
            scene.render(&painter, QRectF(image.rect()), scene.sceneRect());
        }
        return image;
    }

    // With no button held and no item grabbing the mouse, the scene turns a move into hover events
    // for the items under it.
    void hover(const QPointF &scenePos)
    {
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseMove);
        event.setScenePos(scenePos);
        event.setButtons(Qt::NoButton);
        QApplication::sendEvent(&scene, &event);
    }

    // Declared before the scene: members are destroyed in reverse order, so the button goes with
    // the scene while its action still exists.
    QAction action{QStringLiteral("Show"), nullptr};
    QGraphicsScene scene{0, 0, 400, 300};
    Prax::ButtonItem *button = nullptr;
};

TEST_F(ButtonItemLook, CheckedShowsTheIconsColoursUncheckedAGreyTint)
{
    const QPoint centre(124, 124);
    const struct {
        const char *name;
        bool checked;
    } cases[] = {{"checked", true}, {"unchecked", false}, {"checked again", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The third case goes back to checked, which shows that the grey tint is taken off again
        // and not just put on.
        action.setChecked(c.checked);
        const QColor pixel = render().pixelColor(centre);
        if (c.checked) {
            EXPECT_NEAR(pixel.red(), 255, 3);
            EXPECT_NEAR(pixel.green(), 0, 3);
            EXPECT_NEAR(pixel.blue(), 0, 3);
        } else {
            // Grey, and lighter than the red's own grey value: the tint is
            // screened over the grey picture.
            EXPECT_NEAR(pixel.red(), pixel.green(), 3);
            EXPECT_NEAR(pixel.green(), pixel.blue(), 3);
            // qGray of pure red is 255 * 11 / 32, or 87, so the pixel must be above 107. The upper
            // bound of 230 keeps it apart from the white background.
            EXPECT_GT(pixel.red(), qGray(QColor(Qt::red).rgb()) + 20);
            EXPECT_LT(pixel.red(), 230);
        }
    }
}

TEST_F(ButtonItemLook, HoverGrowsTheIconToTheWholeButtonOnlyWhenEnabled)
{
    // Checked, so that the icon is drawn in its own red, which the pixel tests look for.
    action.setChecked(true);
    // Two pixels inside the button's left edge: outside the icon at rest,
    // inside it when the icon grows by its 4-pixel margin.
    const QPoint edge(102, 124);
    const QPoint centre(124, 124);
    const struct {
        const char *name;
        bool hoverEnabled;
        // (300, 250) is off the button and (120, 120) on it. At rest the icon spans 104 to 144, so
        // the edge pixel at 102 stays white; grown, it spans 100 to 148 and covers that pixel.
        QPointF mouse;
        bool hovered;
    } cases[] = {
        {"at rest", true, QPointF(300, 250), false},
        {"hovered", true, QPointF(120, 120), true},
        {"left again", true, QPointF(300, 250), false},
        {"hover disabled", false, QPointF(120, 120), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        button->setHoverEnabled(c.hoverEnabled);
        hover(c.mouse);
        EXPECT_EQ(button->isHovered(), c.hovered);
        const QImage image = render();
        EXPECT_EQ(image.pixelColor(centre).red(), 255);
        const QColor atEdge = image.pixelColor(edge);
        if (c.hovered) {
            EXPECT_NEAR(atEdge.green(), 0, 3);
        } else {
            EXPECT_EQ(atEdge, QColor(Qt::white));
        }
        // Moves the pointer away, so that the next case does not start with a hover left over from
        // this one.
        hover(QPointF(300, 250));
    }
}

TEST_F(ButtonItemLook, AnActionChangeRepaintsTheButton)
{
    // The button shows the action's state, so a change made elsewhere (a
    // menu, a shortcut) must reach the screen without a click on it.
    QSignalSpy changed(&scene, &QGraphicsScene::changed);
    // The scene gathers its updates and emits changed() from the event loop. Drawing once and
    // handling events clears what the set-up left pending.
    render();
    QApplication::processEvents();
    changed.clear();
    const QRectF area = button->sceneBoundingRect();
    const struct {
        const char *name;
        // The action starts unchecked and enabled, so each step really alters it. Setting a value
        // it already has would emit nothing.
        std::function<void()> change;
    } cases[] = {
        {"checked", [this] { action.setChecked(true); }},
        {"unchecked", [this] { action.setChecked(false); }},
        {"disabled", [this] { action.setEnabled(false); }},
        {"renamed", [this] { action.setText(QStringLiteral("Hide")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        changed.clear();
        c.change();
        QApplication::processEvents();
        ASSERT_FALSE(changed.isEmpty());
        bool covered = false;
        for (const QVariantList &call : qAsConst(changed)) {
            // One reported rectangle must hold the whole button; several partial ones do not add
            // up to a pass.
            for (const QRectF &rect : call.at(0).value<QList<QRectF>>())
                covered = covered || rect.contains(area);
        }
        EXPECT_TRUE(covered);
        // Drawing can itself ask for another update, as the tint is set while drawing. This
        // flushes it, so that it is not counted for the next case.
        render();
        QApplication::processEvents();
    }
    // Nothing repaints without a change.
    changed.clear();
    QApplication::processEvents();
    EXPECT_TRUE(changed.isEmpty());
}

} // namespace
