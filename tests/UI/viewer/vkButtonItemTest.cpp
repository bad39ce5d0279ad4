#include "UI/viewer/vkButtonItem.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QSignalSpy>

namespace {

void sendMouse(QGraphicsScene &scene, QEvent::Type type, const QPointF &scenePos)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(scenePos);
    event.setButton(Qt::LeftButton);
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
    event.setButtonDownScenePos(Qt::LeftButton, scenePos);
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
    ASSERT_EQ(button->size(), QSizeF(48, 48));
    QSignalSpy triggered(&action, &QAction::triggered);

    const struct {
        const char *name;
        QVector<QPointF> moves;
        int triggers;
    } cases[] = {
        {"released inside", {QPointF(130, 130)}, 1},
        {"released outside", {QPointF(200, 200)}, 0},
        {"out and back inside", {QPointF(200, 200), QPointF(110, 140)}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        triggered.clear();
        sendMouse(scene, QEvent::GraphicsSceneMousePress, QPointF(120, 120));
        EXPECT_TRUE(button->isPressed());
        QPointF last(120, 120);
        for (const QPointF &move : c.moves) {
            sendMouse(scene, QEvent::GraphicsSceneMouseMove, move);
            last = move;
        }
        EXPECT_EQ(button->isPressed(), c.triggers == 1);
        sendMouse(scene, QEvent::GraphicsSceneMouseRelease, last);
        EXPECT_FALSE(button->isPressed());
        EXPECT_EQ(triggered.size(), c.triggers);
    }
    EXPECT_FALSE(action.isChecked()) << "two triggers check and uncheck the action";

    action.setEnabled(false);
    triggered.clear();
    sendMouse(scene, QEvent::GraphicsSceneMousePress, QPointF(120, 120));
    EXPECT_FALSE(button->isPressed());
    sendMouse(scene, QEvent::GraphicsSceneMouseRelease, QPointF(120, 120));
    EXPECT_EQ(triggered.size(), 0) << "a disabled action is not triggered";
}

} // namespace
