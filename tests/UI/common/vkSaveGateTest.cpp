#include "UI/vkPromptRecorder.h"
#include "common/vkTestSupport.h"

#include "UI/common/vkPrompter.h"
#include "UI/common/vkSaveGate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <functional>
#include <memory>

using Prax::SaveGate;

namespace {

// A widget that writes down the input it is given, and takes a drop.
class InputLog : public QWidget
{
public:
    explicit InputLog(QWidget *parent)
        : QWidget(parent)
    {
        setAcceptDrops(true);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumSize(200, 120);
    }

    QStringList seen;

protected:
    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            seen << QStringLiteral("press");
            break;
        case QEvent::MouseButtonRelease:
            seen << QStringLiteral("release");
            break;
        case QEvent::MouseButtonDblClick:
            seen << QStringLiteral("double-click");
            break;
        case QEvent::MouseMove:
            seen << (static_cast<QMouseEvent *>(event)->buttons() ? QStringLiteral("drag") : QStringLiteral("hover"));
            break;
        case QEvent::Wheel:
            seen << QStringLiteral("wheel");
            break;
        case QEvent::KeyPress:
            seen << QStringLiteral("key ") + static_cast<QKeyEvent *>(event)->text();
            break;
        case QEvent::ContextMenu:
            seen << QStringLiteral("context menu");
            break;
        case QEvent::DragEnter:
            seen << QStringLiteral("drag enter");
            static_cast<QDropEvent *>(event)->acceptProposedAction();
            return true;
        case QEvent::Drop:
            seen << QStringLiteral("drop");
            static_cast<QDropEvent *>(event)->acceptProposedAction();
            return true;
        default:
            break;
        }
        return QWidget::event(event);
    }
};

// A window that was there before the save, with the widget that logs.
struct Window
{
    Window()
        : window(new QWidget)
        , log(new InputLog(window.get()))
    {
        window->setWindowTitle(QStringLiteral("Held"));
        (new QVBoxLayout(window.get()))->addWidget(log);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), VkTest::kExposeTimeoutMs));
        QApplication::setActiveWindow(window.get());
        log->setFocus();
    }

    QWindow *handle() const { return window->windowHandle(); }
    QPoint at(int x, int y) const { return log->mapTo(window.get(), QPoint(x, y)); }

    std::unique_ptr<QWidget> window;
    InputLog *log;
};

void runDeferred()
{
    // The gate gives what it held once the event loop has unwound the save.
    QTest::qWait(20);
    QApplication::processEvents();
}

} // namespace

// Whatever the user gives a window that was there before the save is kept
// and given to the widget after it, in order, as it came: nothing is lost
// and nothing is left half done. A drop cannot outlive its drag: it is
// refused where the drag shows it, and its data stays with its source.
TEST(SaveGate, InputHeldDuringASaveReachesItsWidgetAfterwardsInOrder)
{
    const struct
    {
        const char *name;
        std::function<void(Window &)> give;
        QStringList expected;
    } rows[] = {
        {"typing",
         [](Window &w) { QTest::keyClicks(w.log, QStringLiteral("xyz")); },
         {"key x", "key y", "key z"}},
        {"a click",
         [](Window &w) {
             QTest::mousePress(w.handle(), Qt::LeftButton, {}, w.at(20, 20));
             QTest::mouseRelease(w.handle(), Qt::LeftButton, {}, w.at(20, 20));
         },
         {"press", "release"}},
        {"a drag, then the pointer moved with no button held",
         [](Window &w) {
             QTest::mousePress(w.handle(), Qt::LeftButton, {}, w.at(20, 20));
             QTest::mouseMove(w.handle(), w.at(60, 40));
             QTest::mouseRelease(w.handle(), Qt::LeftButton, {}, w.at(60, 40));
             QTest::mouseMove(w.handle(), w.at(90, 50));
         },
         {"press", "drag", "release", "hover"}},
        {"the wheel",
         [](Window &w) {
             QWheelEvent wheel(QPointF(30, 30), QPointF(w.log->mapToGlobal(QPoint(30, 30))), QPoint(), QPoint(0, 120),
                               Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(w.log, &wheel);
         },
         {"wheel"}},
        {"a context menu asked for",
         [](Window &w) {
             QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10), w.log->mapToGlobal(QPoint(10, 10)));
             QApplication::sendEvent(w.log, &menu);
         },
         {"context menu"}},
        {"a drop",
         [](Window &w) {
             QMimeData data;
             data.setText(QStringLiteral("dragged"));
             QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(w.log, &enter);
             EXPECT_NE(enter.isAccepted(), SaveGate::instance().isHeld()) << "the drag shows the wrong answer";
             QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(w.log, &drop);
             EXPECT_NE(drop.isAccepted(), SaveGate::instance().isHeld()) << "the drop's answer is wrong";
         },
         {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Window window;
        // The pointer rests where the input begins.
        const auto rest = [&window] {
            QTest::mouseMove(window.handle(), window.at(20, 20));
            window.log->seen.clear();
        };
        // Outside a save the same input arrives at once.
        rest();
        row.give(window);
        const QStringList taken{QStringLiteral("drag enter"), QStringLiteral("drop")};
        EXPECT_EQ(window.log->seen, row.expected.isEmpty() ? taken : row.expected);
        rest();

        {
            const std::shared_ptr<void> hold = SaveGate::instance().hold();
            row.give(window);
            EXPECT_EQ(window.log->seen, QStringList()) << "given inside the save";
        }
        runDeferred();
        EXPECT_EQ(window.log->seen, row.expected);
    }
}

// A slider dragged when the save began and let go during it ends its drag
// there: the pointer moved afterwards with no button held moves nothing.
TEST(SaveGate, ADragLetGoDuringASaveEndsThere)
{
    QWidget window;
    auto *slider = new QSlider(Qt::Horizontal, &window);
    slider->setRange(0, 100);
    slider->setValue(10);
    slider->setFixedWidth(300);
    (new QVBoxLayout(&window))->addWidget(slider);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, VkTest::kExposeTimeoutMs));
    QApplication::setActiveWindow(&window);
    QWindow *handle = window.windowHandle();
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = option.sliderValue = slider->value();
    // On the handle, so that the press takes it.
    const QRect handleRect =
        slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    const QPoint grab = slider->mapTo(&window, handleRect.center());
    QTest::mousePress(handle, Qt::LeftButton, {}, grab);
    ASSERT_TRUE(slider->isSliderDown());
    {
        const std::shared_ptr<void> hold = SaveGate::instance().hold();
        QTest::mouseMove(handle, grab + QPoint(90, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grab + QPoint(90, 0));
        EXPECT_TRUE(slider->isSliderDown());
    }
    runDeferred();
    EXPECT_FALSE(slider->isSliderDown()) << "the drag goes on after its button was let go";
    const int released = slider->value();
    EXPECT_GT(released, 10) << "the drag given during the save was lost";
    QTest::mouseMove(handle, grab + QPoint(200, 0));
    QTest::mouseMove(handle, grab + QPoint(-5, 0));
    EXPECT_EQ(slider->value(), released) << "a plain move of the pointer drags the slider";
}

// A window that comes up during the save (its progress box, its own
// question) takes input at once; hovering elsewhere goes on while nothing
// is held, and waits behind input that is, so as not to overtake it.
TEST(SaveGate, OnlyTheSavesOwnWindowsTakeInputWhileItRuns)
{
    Window before;
    std::unique_ptr<Window> own;
    {
        const std::shared_ptr<void> hold = SaveGate::instance().hold();
        QTest::mouseMove(before.handle(), before.at(30, 30));
        EXPECT_EQ(before.log->seen, QStringList{QStringLiteral("hover")});
        own.reset(new Window);
        QTest::keyClicks(own->log, QStringLiteral("ok"));
        EXPECT_EQ(own->log->seen, (QStringList{QStringLiteral("key o"), QStringLiteral("key k")}));

        before.log->seen.clear();
        QTest::keyClicks(before.log, QStringLiteral("a"));
        QTest::mouseMove(before.handle(), before.at(40, 40));
        EXPECT_EQ(before.log->seen, QStringList());
    }
    runDeferred();
    EXPECT_EQ(before.log->seen, (QStringList{QStringLiteral("key a"), QStringLiteral("hover")}));
}

// What code defers runs once per context and key, in order, and not at all
// for a context that has gone or a window closed meanwhile.
TEST(SaveGate, DeferredCallsRunOncePerContextAndKeyWhileTheirWindowIsOpen)
{
    Window kept;
    Window closed;
    std::unique_ptr<Window> deleted(new Window);
    QStringList ran;
    {
        const std::shared_ptr<void> hold = SaveGate::instance().hold();
        SaveGate &gate = SaveGate::instance();
        EXPECT_TRUE(gate.deferWhileHeld(kept.window.get(), "save", [&] { ran << "save"; }));
        EXPECT_TRUE(gate.deferWhileHeld(kept.window.get(), "export", [&] { ran << "export"; }));
        EXPECT_TRUE(gate.deferWhileHeld(kept.window.get(), "save", [&] { ran << "save again"; }));
        // A close given first: the window is closed when its save comes.
        closed.window->close();
        EXPECT_TRUE(closed.window->isVisible()) << "closed inside the save";
        EXPECT_TRUE(gate.deferWhileHeld(closed.log, "save", [&] { ran << "closed window's save"; }));
        EXPECT_TRUE(gate.deferWhileHeld(deleted->log, "save", [&] { ran << "deleted window's save"; }));
        EXPECT_TRUE(gate.deferWhileHeld(&gate, "open", [&] { ran << "open"; }));
        deleted.reset();
    }
    EXPECT_FALSE(SaveGate::instance().deferWhileHeld(&SaveGate::instance(), "late", [&] { ran << "late"; }));
    runDeferred();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("save"), QStringLiteral("export"), QStringLiteral("open")}));
}

// A box asked for by code reached from the event loop a save waits in (a
// timer, a file watcher) opens after the save; one that only informs lets
// its caller go on at once, a question takes the answer Escape gives. The
// save's own question is asked at once.
TEST(SaveGate, ABoxAskedFromTheEventLoopDuringASaveOpensAfterIt)
{
    VkTest::PromptRecorder prompts;
    std::unique_ptr<Window> parent(new Window);
    QMessageBox::StandardButton informed = QMessageBox::NoButton;
    QMessageBox::StandardButton questioned = QMessageBox::NoButton;
    QMessageBox::StandardButton own = QMessageBox::NoButton;
    QStringList files;
    prompts.answerMessage(QMessageBox::Yes);
    {
        const std::shared_ptr<void> hold = SaveGate::instance().hold();
        {
            const std::shared_ptr<void> waiting = SaveGate::instance().waitInEventLoop();
            informed = Prax::Prompt::warning(nullptr, QStringLiteral("Warning"), QStringLiteral("Changed"));
            Prax::Prompt::warning(nullptr, QStringLiteral("Warning"), QStringLiteral("Changed"));
            Prax::Prompt::information(parent->window.get(), QStringLiteral("Gone"), QStringLiteral("Gone"));
            questioned = Prax::Prompt::question(nullptr, QStringLiteral("Reload?"), QStringLiteral("Reload it?"));
            files = Prax::Prompt::getOpenFileNames(nullptr, QStringLiteral("Choose"));
            EXPECT_EQ(prompts.messageCount(), 0) << "a box opened inside the save";
            EXPECT_TRUE(prompts.fileDialogs.isEmpty()) << "a dialog opened inside the save";
        }
        own = Prax::Prompt::question(nullptr, QStringLiteral("Replace File"), QStringLiteral("Replace it?"));
        EXPECT_EQ(prompts.messageCount(), 1);
        parent.reset();
    }
    EXPECT_EQ(informed, QMessageBox::Ok);
    EXPECT_EQ(questioned, QMessageBox::No);
    EXPECT_EQ(own, QMessageBox::Yes);
    EXPECT_TRUE(files.isEmpty());
    runDeferred();
    ASSERT_EQ(prompts.messageCount(), 2) << "the box asked from the event loop did not come, or came twice";
    EXPECT_EQ(prompts.messages.at(1).text, QStringLiteral("Changed"));
    EXPECT_TRUE(prompts.fileDialogs.isEmpty());
}
