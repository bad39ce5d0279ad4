/*
 * Tests the application controller that the test program has already started: start-up, the shared
 * actions, settings, the window list, file-open requests, quitting and the data folder. The tests
 * get the controller from the same helper, so what one leaves behind, such as the active state or
 * a settings key, is there for the next. Requests for dialogs and message boxes go to a
 * PromptRecorder, where the tests count and read them, and log lines are read from a LogCapture. A
 * path that doesn't exist stands for a file to open: the resulting error message shows that an
 * opening was tried.
 */
#include "UI/vkPromptRecorder.h"
#include "UI/vkTestApplication.h"

#include "UI/shell/vkAboutScreen.h"
#include "UI/common/vkActionIds.h"
#include "UI/common/vkActionManager.h"
#include "UI/shell/vkApplicationController.h"
#include "UI/common/vkApplicationStartupHandler.h"
#include "UI/common/vkRecentFiles.h"

#include "common/vkLogCapture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QSplashScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

using Prax::ApplicationController;
using Vostrek::UI::ActionManager;

TEST(ApplicationController, StartUpFinishesOnceWithTheSplashGone)
{
    ApplicationController *controller = VkTest::applicationController();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(ApplicationController::instance(), controller);
    EXPECT_TRUE(controller->isGuiEnabled());

    // The launch event posted by the constructor arrived while the splash
    // was being drawn, so the initialise step finished start-up itself.
    EXPECT_EQ(VkTest::startupFinishedCount(), 1);
    // The spy sees only what is emitted from here on; the first finish is covered by the count
    // above.
    QSignalSpy finished(controller, &ApplicationController::startupFinished);
    // postEvent takes ownership of the event, so it is made on the heap, and it is delivered only
    // by the processEvents call that follows.
    QCoreApplication::postEvent(qApp, new QEvent(QEvent::Type(applicationStartupEventType())));
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.size(), 0) << "a later launch event finishes nothing again";
    // The list includes hidden top-level widgets, so a splash that was merely hidden would be
    // found as well.
    for (QWidget *widget : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<QSplashScreen *>(widget), nullptr) << "the splash is deleted";

    // Here the bundle has no defaults file: the warning says so and no key
    // is copied.
    const QList<Prax::MessageRequest> boxes = VkTest::startupMessages();
    // Stops the test here on another count, since the checks below index the first box.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Warning"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("The default application configuration file could not be loaded. "
                                            "Resetting preferences to defaults will have no effect."));
    EXPECT_EQ(boxes[0].buttons, QMessageBox::Ok);

    ASSERT_NE(controller->recentFiles(), nullptr);
    // A missing key would read as an empty string, so this also requires that the key is there.
    EXPECT_EQ(QSettings().value(QStringLiteral("addSampleContent")).toString(), QStringLiteral("false"));
}

TEST(ApplicationController, ApplicationActionsExistDisabledUntilTheControllerBindsItsFour)
{
    ApplicationController *controller = VkTest::applicationController();
    using namespace Vostrek::UI::ActionIds;
    const struct {
        const char *id;
        const char *text;
        const char *shortcut;
        // The enabled state expected once the controller is active: true for the first four rows,
        // false for the other eleven.
        bool boundByController;
    } actions[] = {
        {kApplicationAbout, "About Tavrine Lumidor...", nullptr, true},
        {kApplicationOpen, "Open...", "Ctrl+O", true},
        {kApplicationQuit, "Quit", "Ctrl+Q", true},
        {kApplicationPreferences, "Preferences...", "Ctrl+,", true},
        {kProjectSave, "Save", "Ctrl+S", false},
        {kProjectSaveAs, "Save As...", "Ctrl+Shift+S", false},
        {kProjectClose, "Close", "Ctrl+W", false},
        {kEditCut, "Cut", "Ctrl+X", false},
        {kEditCopy, "Copy", "Ctrl+C", false},
        {kEditPaste, "Paste", "Ctrl+V", false},
        {kEditDelete, "Delete", "Backspace", false},
        {kEditDuplicate, "Duplicate", "Ctrl+D", false},
        {kEditSelectAll, "Select All", "Ctrl+A", false},
        {kEditSelectNone, "Select None", "Ctrl+Shift+A", false},
        {kApplicationFullscreen, "Fullscreen", "Ctrl+Shift+F", false},
    };
    // Gives the test a known start, whatever state start-up or an earlier test left.
    controller->setActive(false);
    for (const auto &a : actions) {
        SCOPED_TRACE(a.id);
        QAction *action = ActionManager::instance()->action(QLatin1String(a.id));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->objectName(), QLatin1String(a.id));
        EXPECT_EQ(action->text(), QLatin1String(a.text));
        // A row without a shortcut must have an empty key sequence, not just any.
        EXPECT_EQ(action->shortcut(), a.shortcut ? QKeySequence(QLatin1String(a.shortcut)) : QKeySequence());
        EXPECT_FALSE(action->isEnabled());
    }

    controller->setActive(true);
    // The same table is walked again, so an action enabled by mistake is caught as well as one
    // left disabled.
    for (const auto &a : actions) {
        SCOPED_TRACE(a.id);
        EXPECT_EQ(ActionManager::instance()->action(QLatin1String(a.id))->isEnabled(), a.boundByController);
    }

    // Bound: Open asks for a project through the prompter.
    {
        // Lives only in this block, so it is gone before the about box is opened below.
        VkTest::PromptRecorder prompts;
        ActionManager::instance()->action(QLatin1String(kApplicationOpen))->trigger();
        ASSERT_EQ(prompts.fileDialogs.size(), 1);
        EXPECT_EQ(prompts.fileDialogs[0].caption, QStringLiteral("Open Project File"));
        EXPECT_EQ(prompts.fileDialogs[0].filter, QStringLiteral("PraxColor files (*.pxi);;All files (*.*)"));
    }

    // About shows the about box modally.
    bool aboutShown = false;
    // Queued before the trigger, which does not return while the modal box is open; the timer then
    // fires inside the box's event loop and waits up to 5 seconds for a modal widget.
    QTimer::singleShot(0, [&aboutShown] {
        QWidget *modal = nullptr;
        (void)QTest::qWaitFor([&] { return (modal = QApplication::activeModalWidget()) != nullptr; }, 5000);
        // The cast of a null pointer or of another kind of widget gives null, so aboutShown stays
        // false in both cases.
        aboutShown = qobject_cast<Vostrek::About::AboutScreen *>(modal) != nullptr;
        // Whatever is modal gets closed, even the wrong widget, so that the trigger below can
        // return and the test can fail instead of hanging.
        if (modal)
            modal->close();
    });
    ActionManager::instance()->action(QLatin1String(kApplicationAbout))->trigger();
    EXPECT_TRUE(aboutShown);

    controller->setActive(false);
    for (const auto &a : actions)
        EXPECT_FALSE(ActionManager::instance()->action(QLatin1String(a.id))->isEnabled()) << a.id;
}

TEST(ApplicationController, InputSRGBIsReadAtEveryCall)
{
    ApplicationController *controller = VkTest::applicationController();
    // With the key absent the default is seen, which is false.
    QSettings().remove(QStringLiteral("display/inputSRGB"));
    EXPECT_FALSE(controller->inputSRGB());
    // Each QSettings() is a temporary, but objects for the same settings within a process see each
    // other's changes at once. A value remembered by the controller from an earlier call would
    // fail one of the next two checks.
    QSettings().setValue(QStringLiteral("display/inputSRGB"), true);
    EXPECT_TRUE(controller->inputSRGB());
    QSettings().setValue(QStringLiteral("display/inputSRGB"), false);
    EXPECT_FALSE(controller->inputSRGB());
}

TEST(ApplicationController, WindowListFollowsAddedRemovedAndDestroyedWindows)
{
    ApplicationController *controller = VkTest::applicationController();
    // Plain pointers: a destroyed window must not be looked at.
    QVector<QWidget *> added;
    QVector<QWidget *> removed;
    // The controller outlives this test. The lambdas are tied to this object, which is declared
    // after the two vectors and so destroyed before them: the connections end before the vectors
    // they write to.
    QObject context;
    QObject::connect(controller, &ApplicationController::windowAdded, &context,
                     [&added](QWidget *window) { added.append(window); });
    QObject::connect(controller, &ApplicationController::windowRemoved, &context,
                     [&removed](QWidget *window) { removed.append(window); });

    auto *first = new QWidget;
    auto *second = new QWidget;
    controller->addWindow(first);
    controller->addWindow(second);
    EXPECT_EQ(added, QVector<QWidget *>({first, second}));

    controller->removeWindow(first);
    // The second call is deliberate: the window is no longer listed by then.
    controller->removeWindow(first);
    EXPECT_EQ(removed, QVector<QWidget *>({first, first})) << "announced even when the window was not listed";

    // Never removed by hand, so its destruction has to take it off the list; the announcement
    // still carries its address, which is only compared.
    delete second;
    ASSERT_EQ(removed.size(), 3);
    EXPECT_EQ(removed.at(2), second) << "a destroyed window leaves the list";
    // Removed twice already, yet its destruction is still noticed. As it is not found in the list,
    // the fourth announcement carries null.
    delete first;
    ASSERT_EQ(removed.size(), 4) << "still connected: its destruction is announced as well";
    EXPECT_EQ(removed.at(3), nullptr) << "no longer listed";
}

TEST(ApplicationController, FileOpenRequestsCountOnlyWhenSentToTheApplicationOrTheController)
{
    ApplicationController *controller = VkTest::applicationController();
    VkTest::PromptRecorder prompts;
    const QString missing = QStringLiteral("/nowhere/missing.pxi");

    // On its way to some other object, the event is that object's.
    QObject other;
    // sendEvent delivers at once and leaves ownership with the caller, so the event can live on
    // the stack. An event filter on the application would see it too, although it is meant for
    // another object.
    QFileOpenEvent toOther(missing);
    QCoreApplication::sendEvent(&other, &toOther);
    EXPECT_EQ(prompts.messageCount(), 0);

    // The casts give both pointers one type, which the braced list needs.
    for (QObject *receiver : {static_cast<QObject *>(qApp), static_cast<QObject *>(controller)}) {
        SCOPED_TRACE(receiver->metaObject()->className());
        VkTest::LogCapture log("UI.ApplicationController", log4cplus::INFO_LOG_LEVEL);
        // The recorder serves both passes; without this the second would count the first one's
        // message.
        prompts.messages.clear();
        QCoreApplication::postEvent(receiver, new QFileOpenEvent(missing));
        QCoreApplication::processEvents();
        ASSERT_EQ(prompts.messageCount(), 1) << "opened, and refused by the usual checks";
        EXPECT_EQ(prompts.messages.at(0).text,
                  QStringLiteral("Can't open project %1\nFile doesn't exist.").arg(missing));
        EXPECT_TRUE(log.messages.contains(QStringLiteral("INFO Did not open %1: its error was reported").arg(missing)))
            << log.messages.join(QLatin1Char('\n')).toStdString();
    }
}

namespace {

// A window that runs something when asked to close, and refuses.
class RefusingWindow : public QWidget
{
public:
    // The callback runs inside the close event, which lets a test act in the middle of a quit.
    explicit RefusingWindow(std::function<void()> onClose)
        : m_onClose(std::move(onClose))
    {
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        m_onClose();
        // An ignored close event makes QWidget::close() return false and keeps the window open.
        event->ignore();
    }

private:
    std::function<void()> m_onClose;
};

} // namespace

// A later launch may hand a file over while the application quits: opened
// then, its window would go with the quit. It waits, and opens once a
// window refuses to close and the quit is given up.
TEST(ApplicationController, AFileHandedOverDuringAQuitOpensOnlyOnceTheQuitIsGivenUp)
{
    ApplicationController *controller = VkTest::applicationController();
    VkTest::PromptRecorder prompts;
    VkTest::LogCapture log("UI.ApplicationController", log4cplus::INFO_LOG_LEVEL);
    const QString missing = QStringLiteral("/nowhere/late.pxi");
    // Stays -1 if the window is never asked to close, so the check for 0 below cannot pass without
    // the callback having run.
    int promptsWhileQuitting = -1;
    QStringList unopenedWhileQuitting;
    // The callback uses the locals by reference; those it needs are declared before the window and
    // so outlive it.
    RefusingWindow window([&] {
        QFileOpenEvent handedOver(missing);
        // Sent, not posted: the controller has dealt with the request by the time the next line
        // counts the prompts.
        QCoreApplication::sendEvent(controller, &handedOver);
        promptsWhileQuitting = prompts.messageCount();
        unopenedWhileQuitting = controller->unopenedFiles();
    });
    controller->addWindow(&window);
    // The window refuses, so the call returns. No events are processed between here and the
    // checks, so an opening merely posted for later would not be counted.
    controller->quit();
    // The controller outlives this window on the stack, so it is taken off the list while it still
    // exists.
    controller->removeWindow(&window);

    EXPECT_EQ(promptsWhileQuitting, 0) << "opened while quitting";
    EXPECT_EQ(unopenedWhileQuitting, QStringList({missing}));
    ASSERT_EQ(prompts.messageCount(), 1) << "not opened once the quit was given up";
    EXPECT_EQ(prompts.messages.at(0).text, QStringLiteral("Can't open project %1\nFile doesn't exist.").arg(missing));
    EXPECT_TRUE(controller->unopenedFiles().isEmpty());
    // What became of the file can be traced.
    const QStringList traced = log.messages.filter(missing).filter(QStringLiteral("INFO "));
    EXPECT_EQ(traced, QStringList({QStringLiteral("INFO Keeping %1 until the quit is given up").arg(missing),
                                   QStringLiteral("INFO The quit was given up: opening %1").arg(missing)}))
        << log.messages.join(QLatin1Char('\n')).toStdString();
}

TEST(ApplicationController, TheDataFolderIsThePlatformsApplicationDataFolder)
{
    ApplicationController *controller = VkTest::applicationController();
    VkTest::PromptRecorder prompts;
    const QString folder = controller->dataFolder();
    EXPECT_EQ(folder, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    EXPECT_TRUE(QDir(folder).exists()) << "made when missing";
    // Making the folder, or finding it there, shows no message box.
    EXPECT_EQ(prompts.messageCount(), 0);
}

// A file where a folder of the path should be: the error box names the
// folder, and the folder is still returned.
TEST(ApplicationController, ADataFolderThatCannotBeMadeGivesItsErrorBox)
{
    ApplicationController *controller = VkTest::applicationController();
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString blocker = scratch.filePath(QStringLiteral("data"));
    {
        // Only the empty file left behind matters: no folder can be made below a path that is a
        // file. The block closes it before the controller is asked.
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // Qt reads this variable at each call on Linux, so the expected path and the controller's
    // folder are both worked out while it points at the file.
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker));
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    VkTest::PromptRecorder prompts;
    const QString folder = controller->dataFolder();
    // Put back before the first ASSERT that follows, which would leave the function on failure and
    // let later tests run with the blocked folder.
    qputenv("XDG_DATA_HOME", saved);

    // Confirms that the variable took effect; otherwise the checks below would concern the
    // ordinary data folder.
    ASSERT_TRUE(expected.startsWith(blocker + QLatin1Char('/'))) << expected.toStdString();
    EXPECT_EQ(folder, expected);
    EXPECT_FALSE(QFileInfo::exists(folder));
    ASSERT_EQ(prompts.messageCount(), 1);
    const Prax::MessageRequest &box = prompts.messages.at(0);
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.title, QStringLiteral("Error"));
    EXPECT_EQ(box.text, QStringLiteral("Can't create the data folder %1\nFile doesn't exist.").arg(folder));
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(box.parent, nullptr);
}
