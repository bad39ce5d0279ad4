#include "vkStylePluginSupport.h"

#include <property/vkDoubleSpinBox.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace {

// Counts the mouse presses that get past the filters installed after it.
class PressRecorder : public QObject
{
public:
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

// Presses and releases go through the window, as the window system delivers
// them; moves are real pointer moves on the X server.
class SpinBoxDragTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        style = VkTest::createZarnStyle();
        ASSERT_NE(style, nullptr) << VkTest::zarnPluginLoader().errorString().toStdString();

        window = std::make_unique<QWidget>();
        auto *layout = new QGridLayout(window.get());
        spinBox = new QSpinBox(window.get());
        spinBox->setRange(-100, 100);
        doubleSpinBox = new QDoubleSpinBox(window.get());
        doubleSpinBox->setRange(-10.0, 10.0);
        doubleSpinBox->setSingleStep(0.1);
        propertySpinBox = new Vostrek::PropertyUI::DoubleSpinBox(window.get());
        propertySpinBox->setRange(-10.0, 10.0);
        propertySpinBox->setSingleStep(0.1);
        disabledSpinBox = new QSpinBox(window.get());
        disabledSpinBox->setValue(10);
        disabledSpinBox->setEnabled(false);
        // Before the style's filter, so it sees only what that one lets through.
        disabledSpinBox->installEventFilter(&disabledRecorder);
        button = new QPushButton(QStringLiteral("Other"), window.get());
        lineEdit = new QLineEdit(window.get());
        int row = 0;
        for (QWidget *w : {static_cast<QWidget *>(spinBox), static_cast<QWidget *>(doubleSpinBox),
                           static_cast<QWidget *>(propertySpinBox), static_cast<QWidget *>(disabledSpinBox),
                           static_cast<QWidget *>(button), static_cast<QWidget *>(lineEdit)}) {
            w->setStyle(style.get());
            layout->addWidget(w, row++, 0);
        }
        layout->setColumnStretch(1, 1);
        // Away from the screen's centre, where other tests' windows appear.
        window->setGeometry(1400, 600, 420, 300);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void TearDown() override
    {
        window.reset();
        style.reset();
    }

    // A point of the box outside its text field (on its arrows), in screen
    // coordinates.
    static QPoint pressPoint(QAbstractSpinBox *box)
    {
        const QPoint local(box->width() - 4, box->height() / 2);
        EXPECT_EQ(box->childAt(local), nullptr);
        return box->mapToGlobal(local);
    }

    // Moves the X pointer and waits until it stands at `expected`, then a
    // little longer: Qt drops a move to where it last saw the pointer, and
    // X events of a warp still queued would merge with the next move.
    static bool movePointer(const QPoint &to, const QPoint &expected)
    {
        QCursor::setPos(to);
        const bool isThere = QTest::qWaitFor([&] { return QCursor::pos() == expected; }, 3000);
        settle(50);
        return isThere;
    }

    static void settle(int milliseconds)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds)
            QTest::qWait(10);
    }

    void press(const QPoint &global, Qt::MouseButton which = Qt::LeftButton)
    {
        QWindow *handle = window->windowHandle();
        QTest::mousePress(handle, which, {}, handle->mapFromGlobal(global));
    }

    void release(const QPoint &global, Qt::MouseButton which = Qt::LeftButton)
    {
        QWindow *handle = window->windowHandle();
        QTest::mouseRelease(handle, which, {}, handle->mapFromGlobal(global));
    }

    // Press on the box, one move by (dx, dy), release. The filter puts the
    // pointer back at the press point after the move.
    void drag(QAbstractSpinBox *box, int dx, int dy, Qt::MouseButton which = Qt::LeftButton)
    {
        const QPoint start = pressPoint(box);
        ASSERT_TRUE(movePointer(start, start));
        // A right press makes Qt ask for a context menu too; a popup would
        // end the drag. Closed here so that a failure does not hang.
        bool isPopupShown = false;
        QTimer::singleShot(0, window.get(), [&isPopupShown] {
            if (QWidget *popup = QApplication::activePopupWidget()) {
                isPopupShown = true;
                popup->close();
            }
        });
        press(start, which);
        QTest::qWait(20);
        EXPECT_FALSE(isPopupShown);
        EXPECT_EQ(box->cursor().shape(), Qt::BlankCursor);
        EXPECT_TRUE(movePointer(start + QPoint(dx, dy), start)) << "the pointer was not put back";
        release(start, which);
        EXPECT_EQ(box->cursor().shape(), Qt::ArrowCursor);
        EXPECT_EQ(QCursor::pos(), start);
    }

    std::unique_ptr<QStyle> style;
    std::unique_ptr<QWidget> window;
    QSpinBox *spinBox = nullptr;
    QDoubleSpinBox *doubleSpinBox = nullptr;
    QDoubleSpinBox *propertySpinBox = nullptr;
    QSpinBox *disabledSpinBox = nullptr;
    QPushButton *button = nullptr;
    QLineEdit *lineEdit = nullptr;
    PressRecorder disabledRecorder;
};

// Right and up raise, left and down lower, a fifth of a step per pixel;
// integer boxes truncate toward zero.
TEST_F(SpinBoxDragTest, DragChangesTheValue)
{
    const struct {
        const char *name;
        bool isDouble;
        double start;
        int dx;
        int dy;
        Qt::MouseButton button;
        double expected;
    } cases[] = {
        {"3 px right stays", false, 10, 3, 0, Qt::LeftButton, 10},
        {"12 px right", false, 10, 12, 0, Qt::LeftButton, 12},
        {"5 px up", false, 10, 0, -5, Qt::LeftButton, 11},
        {"10 px left", false, 10, -10, 0, Qt::LeftButton, 8},
        {"right and down cancel", false, 10, 5, 5, Qt::LeftButton, 10},
        {"negative truncates toward zero", false, -5, 2, 0, Qt::LeftButton, -4},
        {"clamped to the range", false, 99, 12, 0, Qt::LeftButton, 100},
        {"right button drags too", false, 10, 12, 0, Qt::RightButton, 12},
        {"middle button drags too", false, 10, 0, -5, Qt::MiddleButton, 11},
        {"double: 10 right, 5 down", true, 1.0, 10, 5, Qt::LeftButton, 1.1},
        {"double: 10 left", true, 1.0, -10, 0, Qt::LeftButton, 0.8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.isDouble) {
            for (QDoubleSpinBox *box : {doubleSpinBox, propertySpinBox}) {
                SCOPED_TRACE(box->metaObject()->className());
                box->setValue(c.start);
                drag(box, c.dx, c.dy, c.button);
                EXPECT_NEAR(box->value(), c.expected, 1e-9);
            }
        } else {
            spinBox->setValue(int(c.start));
            drag(spinBox, c.dx, c.dy, c.button);
            EXPECT_EQ(spinBox->value(), int(c.expected));
        }
    }
}

// Each move is measured from the press point, and the value moves on from
// where the last move left it.
TEST_F(SpinBoxDragTest, EveryMoveStepsFromThePressPoint)
{
    spinBox->setValue(10);
    const QPoint start = pressPoint(spinBox);
    ASSERT_TRUE(movePointer(start, start));
    press(start);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(movePointer(start + QPoint(0, -5), start)) << "move " << i;
    release(start);
    EXPECT_EQ(spinBox->value(), 13);
}

TEST_F(SpinBoxDragTest, DisabledBoxKeepsItsPress)
{
    const QPoint start = pressPoint(disabledSpinBox);
    ASSERT_TRUE(movePointer(start, start));
    press(start);
    EXPECT_EQ(disabledRecorder.presses, 1);
    EXPECT_NE(disabledSpinBox->cursor().shape(), Qt::BlankCursor);
    // No drag: the pointer stays where it was moved.
    const QPoint moved = start + QPoint(12, 0);
    EXPECT_TRUE(movePointer(moved, moved));
    settle(200);
    EXPECT_EQ(QCursor::pos(), moved);
    release(moved);
    EXPECT_EQ(disabledSpinBox->value(), 10);
}

// Qt focuses the box before the filter takes the press; after the release
// the rest of the window behaves as before.
TEST_F(SpinBoxDragTest, LaterClickOnAnotherWidgetWorks)
{
    spinBox->setValue(10);
    const QPoint start = pressPoint(spinBox);
    ASSERT_TRUE(movePointer(start, start));
    press(start);
    EXPECT_TRUE(spinBox->hasFocus());
    ASSERT_TRUE(movePointer(start + QPoint(12, 0), start));
    release(start);
    ASSERT_EQ(spinBox->value(), 12);

    // The application no longer swallows moves: nothing puts the pointer back.
    const QPoint elsewhere = button->mapToGlobal(button->rect().center());
    EXPECT_TRUE(movePointer(elsewhere, elsewhere));
    settle(200);
    EXPECT_EQ(QCursor::pos(), elsewhere);
    EXPECT_EQ(spinBox->value(), 12);

    QSignalSpy clicked(button, &QPushButton::clicked);
    QWindow *handle = window->windowHandle();
    QTest::mouseClick(handle, Qt::LeftButton, {}, handle->mapFromGlobal(elsewhere));
    EXPECT_EQ(clicked.count(), 1);
    QTest::mouseClick(handle, Qt::LeftButton, {}, handle->mapFromGlobal(lineEdit->mapToGlobal(lineEdit->rect().center())));
    EXPECT_TRUE(lineEdit->hasFocus());
}

// A second press while a drag is under way is swallowed: the first box keeps
// the drag and gets its cursor back at the release.
TEST_F(SpinBoxDragTest, SecondPressDuringADragIsIgnored)
{
    spinBox->setValue(10);
    doubleSpinBox->setValue(1.0);
    const QPoint start = pressPoint(spinBox);
    ASSERT_TRUE(movePointer(start, start));
    press(start);
    press(pressPoint(doubleSpinBox), Qt::RightButton);
    EXPECT_NE(doubleSpinBox->cursor().shape(), Qt::BlankCursor);
    ASSERT_TRUE(movePointer(start + QPoint(0, -5), start));
    release(start, Qt::RightButton);
    // The first release ends the drag.
    EXPECT_EQ(spinBox->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(spinBox->value(), 11);
    EXPECT_DOUBLE_EQ(doubleSpinBox->value(), 1.0);
    release(start);
}

// A box deleted in the middle of a drag leaves nothing dangling: the release
// still ends the drag.
TEST_F(SpinBoxDragTest, BoxDeletedDuringADrag)
{
    const QPoint start = pressPoint(spinBox);
    ASSERT_TRUE(movePointer(start, start));
    press(start);
    delete spinBox;
    spinBox = nullptr;
    EXPECT_TRUE(movePointer(start + QPoint(12, 0), start));
    release(start);
    const QPoint elsewhere = start + QPoint(20, 0);
    EXPECT_TRUE(movePointer(elsewhere, elsewhere));
    settle(100);
    EXPECT_EQ(QCursor::pos(), elsewhere);
}

} // namespace
