/*
 * Tests how ViewerButtonGroup lines up its visible buttons, where it is placed in a window, how it
 * is held inside the scene rectangle and how it fades. Fixture builds a scene with a group of
 * three buttons and calls layoutButtons(), which has to be called again after a button's
 * visibility changes. The scene owns the group, so the tests delete nothing themselves.
 */
#include "UI/viewer/vkViewerButtonGroup.h"

#include "UI/viewer/vkButtonItem.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGraphicsScene>
#include <QPixmap>
#include <QPropertyAnimation>

namespace {

// A group in a 400 × 300 scene with three buttons of a square icon.
struct Fixture
{
    explicit Fixture(int buttonSize, const QRectF &sceneRect = QRectF(0, 0, 400, 300))
        : scene(sceneRect)
        , action(QStringLiteral("Show"), nullptr)
    {
        QPixmap pixmap(buttonSize, buttonSize);
        pixmap.fill(Qt::white);
        group = new Prax::ViewerButtonGroup(&scene);
        for (int i = 0; i < 3; ++i)
            buttons << new Prax::ButtonItem(&action, QIcon(pixmap), group);
        group->layoutButtons();
    }

    // Declared first and so destroyed last; it takes the group with it.
    QGraphicsScene scene;
    QAction action;
    Prax::ViewerButtonGroup *group = nullptr;
    QList<Prax::ButtonItem *> buttons;
};

TEST(ViewerButtonGroup, LaysTheVisibleButtonsOutTwentyApart)
{
    for (const int b : {40, 48}) {
        SCOPED_TRACE(b);
        Fixture f(b);
        EXPECT_EQ(f.group->scene(), &f.scene);
        // The width is a margin of 4, three buttons, two gaps of 20 and 2 at the right end: 166
        // for buttons of 40. Each button starts b + 20 after the one before.
        EXPECT_EQ(f.group->boundingRect(), QRectF(0, 0, 3 * b + 46, b + 4));
        EXPECT_EQ(f.buttons[0]->pos(), QPointF(4, 4));
        EXPECT_EQ(f.buttons[1]->pos(), QPointF(b + 24, 4));
        EXPECT_EQ(f.buttons[2]->pos(), QPointF(2 * b + 44, 4));

        // A hidden button leaves no gap: the third moves to the second's place and the width
        // shrinks by b + 20, from 166 to 106 for buttons of 40.
        f.buttons[1]->setVisible(false);
        f.group->layoutButtons();
        EXPECT_EQ(f.group->boundingRect().width(), 2 * b + 26);
        EXPECT_EQ(f.buttons[2]->pos(), QPointF(b + 24, 4));
    }
}

TEST(ViewerButtonGroup, IsCentredEightyEightAboveTheWindowsBottom)
{
    // x is half the width left over, (1024 - 160) / 2 = 432, and y is 768 - 88 = 680. An odd
    // remainder keeps its half pixel, as 429.5 shows.
    EXPECT_EQ(Prax::ViewerButtonGroup::placement(QSize(1024, 768), 160), QPointF(432, 680));
    EXPECT_EQ(Prax::ViewerButtonGroup::placement(QSize(1025, 600), 166), QPointF(429.5, 512));
}

TEST(ViewerButtonGroup, StaysInsideTheScene)
{
    Fixture f(40);  // 166 × 44 in 400 × 300
    // The largest position that still fits is (400 - 166, 300 - 44), that is (234, 256). Each axis
    // is limited on its own.
    const struct
    {
        const char *name;
        QPointF moveTo;
        QPointF expected;
    } cases[] = {
        {"inside", QPointF(100, 100), QPointF(100, 100)},
        {"past the left edge", QPointF(-30, 100), QPointF(0, 100)},
        {"past the right edge", QPointF(300, 100), QPointF(234, 100)},
        {"above the top", QPointF(100, -5), QPointF(100, 0)},
        {"past the bottom", QPointF(100, 290), QPointF(100, 256)},
        {"out at the top left", QPointF(-50, -50), QPointF(0, 0)},
        {"out at the bottom right", QPointF(900, 900), QPointF(234, 256)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A plain setPos() is enough: the group corrects the position itself.
        f.group->setPos(c.moveTo);
        EXPECT_EQ(f.group->pos(), c.expected);
    }

    // Wider than the scene: only kept from leaving to the left.
    Fixture narrow(40, QRectF(0, 0, 100, 300));
    // The right-hand limit would be 100 - 166 = -66, which conflicts with the left-hand limit of
    // 0, so only the latter applies.
    narrow.group->setPos(50, 10);
    EXPECT_EQ(narrow.group->pos(), QPointF(50, 10));
    narrow.group->setPos(-20, 10);
    EXPECT_EQ(narrow.group->pos(), QPointF(0, 10));
}

TEST(ViewerButtonGroup, FadesOutOnceAndComesBackAtOnce)
{
    Fixture f(40);
    EXPECT_TRUE(f.group->isShown());
    // The group is already shown, so this call must not create an animation.
    f.group->setShown(true);
    EXPECT_TRUE(f.group->findChildren<QPropertyAnimation *>().isEmpty());

    f.group->setShown(false);
    // The repeated call must not start a second fade beside the first.
    f.group->setShown(false);
    const QList<QPropertyAnimation *> fades = f.group->findChildren<QPropertyAnimation *>();
    ASSERT_EQ(fades.size(), 1);
    EXPECT_EQ(fades.first()->propertyName(), QByteArray("opacity"));
    EXPECT_EQ(fades.first()->duration(), 150);
    EXPECT_EQ(fades.first()->startValue().toReal(), 1.0);
    EXPECT_EQ(fades.first()->endValue().toReal(), 0.0);
    EXPECT_EQ(fades.first()->easingCurve().type(), QEasingCurve::InQuad);
    EXPECT_EQ(fades.first()->state(), QAbstractAnimation::Running);
    // The state asked for is reported at once, although the fade has only begun.
    EXPECT_FALSE(f.group->isShown());

    // Showing again mid-fade stops it: the box stays at full opacity.
    f.group->setShown(true);
    EXPECT_EQ(f.group->opacity(), 1.0);
    // A stopped animation may remain a child until it is deleted later, so both outcomes are
    // accepted.
    EXPECT_TRUE(f.group->findChildren<QPropertyAnimation *>().isEmpty() ||
                f.group->findChildren<QPropertyAnimation *>().first()->state() == QAbstractAnimation::Stopped);
    EXPECT_TRUE(f.group->isVisible());
}

} // namespace
