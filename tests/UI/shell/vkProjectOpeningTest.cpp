/*
 * Opens project files through the application's controller and checks what the user is left with:
 * message boxes, project windows, live controllers and the recent files. The inputs are small
 * archives built on the spot, copies of a generated project, and paths that are no regular file. A
 * PromptRecorder stands in for the boxes, so a test queues its answer before the call that asks
 * and reads the recorded messages afterwards. Window counts are compared with the fixture's
 * m_windowsBefore, not with zero. The closing and quitting tests also depend on the order of the
 * application's windows, and flush deferred deletes before they check whether a window is gone.
 */
#include <GL/glew.h>

#include "UI/vkPromptRecorder.h"
#include "UI/vkTestApplication.h"
#include "UI/vkApplicationWindowsTest.h"
#include "UI/vkUITestSupport.h"
#include "common/vkTestSupport.h"

#include "UI/common/vkActionIds.h"
#include "UI/common/vkActionManager.h"
#include "UI/common/vkIActionTarget.h"
#include "UI/shell/vkApplicationController.h"
#include "UI/controller/vkProjectController.h"
#include "UI/viewer/vkProjectViewer.h"
#include "UI/window/vkProjectWindow.h"
#include "UI/common/vkRecentFiles.h"
#include "UI/common/vkSharedGLWidget.h"

#include "Model/project/vkProject.h"

#include <Model/vkProjectTestSupport.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include <sys/stat.h>

using Prax::ApplicationController;

namespace {

using VkUITest::projectWindows;

// A window that may refuse to close, as a project window with unsaved
// changes does when its save question is cancelled.
class ClosingWidget : public QWidget
{
public:
    explicit ClosingWidget(bool agrees) : m_agrees(agrees) {}

protected:
    // An event left unaccepted makes QWidget::close() return false and keeps the window shown,
    // which is how a refusal reaches the caller.
    void closeEvent(QCloseEvent *event) override { event->setAccepted(m_agrees); }

private:
    bool m_agrees;
};

// A focusable window that starts a chain of command targets of its own,
// as a tool window does.
class LoneTarget : public QLineEdit, public Vostrek::UI::IActionTarget
{
};

// Shows window and gives widget in it the focus, as a click would.
void focusIn(QWidget *window, QWidget *widget)
{
    // The order matters: the window has to be on screen before it can be activated, and a widget
    // gets the keyboard focus only in the active window. The events processed last let the focus
    // change reach whoever listens for it.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, VkTest::kExposeTimeoutMs));
    QApplication::setActiveWindow(window);
    widget->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
}

// The Assets.xml of a project with the given size. The sizes are written unchecked, so a test can
// ask for one that must be refused: (4097, 10) gives width="4097" height="10".
QByteArray assetsWithSize(int width, int height)
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<prax>\n<project width=\"%1\" height=\"%2\"/>\n</prax>\n")
        .arg(width)
        .arg(height)
        .toUtf8();
}

// The least Project.xml that still opens. It stays the same in the size tests, so the size in
// Assets.xml alone decides between opening and refusal.
const QByteArray kProjectXml("<?xml version=\"1.0\"?>\n<prax>\n<project/>\n</prax>\n");

// Opening through the application's controller.
class ProjectOpeningTest : public VkUITest::ApplicationWindowsTest
{
};

// Shared by the two tests that open a pipe, so that the same wording is expected directly, through
// a link and on each route.
const char kNotARegularFile[] =
    "File is not a regular file: a pipe, a device or a socket cannot be opened as a project.";

// A refused project gives exactly one error box, and adds no window, no controller and no entry to
// the recent files.
TEST_F(ProjectOpeningTest, RefusedProjectsReportAndLeaveNothingBehind)
{
    // A folder with a project's extension: the refusal has to come from what the path is, not from
    // its name.
    QDir().mkpath(path("Folder.pxi"));
    // mkfifo returns 0 on success. Nothing ever writes to the pipe, so an opening that tried to
    // read it would wait for good.
    ASSERT_EQ(mkfifo(QFile::encodeName(path("Pipe.pxi")).constData(), 0600), 0);
    // The link itself is harmless to look at; the check has to follow it to the pipe behind it.
    ASSERT_TRUE(QFile::link(path("Pipe.pxi"), path("LinkToPipe.pxi")));
    // One pixel over the 4096 limit in width alone; the height of 10 is well inside it.
    // LargestSizeOpens covers the other side of the limit.
    VkTest::makeArchive(path("Large.pxi"), {{QStringLiteral("Assets.xml"), assetsWithSize(4097, 10)},
                                            {QStringLiteral("Project.xml"), kProjectXml}});
    // One side of zero is enough for a project without an image, even though the other side is 10.
    VkTest::makeArchive(path("Empty.pxi"), {{QStringLiteral("Assets.xml"), assetsWithSize(0, 10)},
                                            {QStringLiteral("Project.xml"), kProjectXml}});
    const struct {
        const char *name;
        QString file;
        QString text;
    } cases[] = {
        {"missing", path("Missing.pxi"), QStringLiteral("File doesn't exist.")},
        {"folder", path("Folder.pxi"), QStringLiteral("File is a folder.")},
        {"pipe", path("Pipe.pxi"), QLatin1String(kNotARegularFile)},
        {"link to a pipe", path("LinkToPipe.pxi"), QLatin1String(kNotARegularFile)},
        {"too large", path("Large.pxi"),
         QStringLiteral("The project is too large to be rendered by Tavrine. The maximum size is 4096 x 4096.")},
        {"no size", path("Empty.pxi"), QStringLiteral("The project has no image: its size is 0 x 10.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so that the count of one below is this case's own box.
        VkTest::PromptRecorder prompts;
        const int controllers = m_app->controllers().size();
        EXPECT_FALSE(m_app->openFile(c.file));
        // Has to be fatal: the lines below index the first message, which does not exist if no box
        // came.
        ASSERT_EQ(prompts.messageCount(), 1);
        EXPECT_EQ(prompts.messages[0].icon, QMessageBox::Critical);
        EXPECT_EQ(prompts.messages[0].title, QStringLiteral("Error"));
        // Both values go into one arg() call, which fills the markers in a single pass; a percent
        // sign in the path is then not taken for a marker.
        EXPECT_EQ(prompts.messages[0].text, QStringLiteral("Can't open project %1\n%2").arg(c.file, c.text));
        EXPECT_EQ(projectWindows().size(), m_windowsBefore);
        EXPECT_EQ(m_app->controllers().size(), controllers);
        EXPECT_FALSE(m_app->recentFiles()->files().contains(c.file));
    }
}

// A pipe would block the archive's reader, and the whole application with
// it, whichever way the path came in.
TEST_F(ProjectOpeningTest, APipeIsRefusedOnEveryWayOfOpening)
{
    const QString pipe = path("Pipe.pxi");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const struct
    {
        const char *name;
        // Each route gets the recorder because the dialog's route must queue an answer in it; the
        // others leave it alone.
        std::function<void(VkTest::PromptRecorder &)> open;
    } routes[] = {
        {"direct", [&](VkTest::PromptRecorder &) { m_app->openFile(pipe); }},
        {"open dialog",
         [&](VkTest::PromptRecorder &prompts) {
             // Queued before open() is called, since the dialog asks for its file during that
             // call.
             prompts.answerFile({pipe});
             // The signal is emitted by hand, so the pipe needs no entry in the recent files,
             // which would not take a project that failed to open.
             m_app->open();
         }},
        {"recent entry", [&](VkTest::PromptRecorder &) { emit m_app->recentFiles()->openRecentFile(pipe); }},
        {"hand-over",
         [&](VkTest::PromptRecorder &) {
             // The event queue takes ownership of a posted event and deletes it, hence the new.
             // Processing events right away delivers it before the checks run.
             QCoreApplication::postEvent(m_app, new QFileOpenEvent(pipe));
             QCoreApplication::processEvents();
         }},
    };
    for (const auto &route : routes) {
        SCOPED_TRACE(route.name);
        VkTest::PromptRecorder prompts;
        // Not every route hands back a result, so the refusal is read from the box and the window
        // count.
        route.open(prompts);
        ASSERT_EQ(prompts.messageCount(), 1);
        EXPECT_EQ(prompts.messages[0].icon, QMessageBox::Critical);
        EXPECT_EQ(prompts.messages[0].text,
                  QStringLiteral("Can't open project %1\n%2").arg(pipe, QLatin1String(kNotARegularFile)));
        EXPECT_EQ(projectWindows().size(), m_windowsBefore);
    }
}

// 4096 x 4096 is the largest size allowed, on both sides at once: it opens without a box and keeps
// its size.
TEST_F(ProjectOpeningTest, LargestSizeOpens)
{
    VkTest::makeArchive(path("Largest.pxi"), {{QStringLiteral("Assets.xml"), assetsWithSize(4096, 4096)},
                                              {QStringLiteral("Project.xml"), kProjectXml}});
    VkTest::PromptRecorder prompts;
    ASSERT_TRUE(m_app->openFile(path("Largest.pxi")));
    EXPECT_EQ(prompts.messageCount(), 0);
    ASSERT_EQ(projectWindows().size(), m_windowsBefore + 1);
    EXPECT_EQ(projectWindows().last()->controller()->project->m_size, QSize(4096, 4096));
}

TEST_F(ProjectOpeningTest, BrokenProjectXmlNamesTheLine)
{
    const QByteArray broken("<?xml version=\"1.0\"?>\n<prax>\n<project <\n</prax>\n");
    // Assets.xml is valid here, so the error can only come from Project.xml.
    VkTest::makeArchive(path("Broken.pxi"), {{QStringLiteral("Assets.xml"), assetsWithSize(64, 48)},
                                             {QStringLiteral("Project.xml"), broken}});
    VkTest::PromptRecorder prompts;
    EXPECT_FALSE(m_app->openFile(path("Broken.pxi")));
    ASSERT_EQ(prompts.messageCount(), 1);
    EXPECT_EQ(prompts.messages[0].title, QStringLiteral("Error"));
    EXPECT_EQ(prompts.messages[0].textFormat, Qt::RichText);
    // Only the start is compared; what follows the line number is the parser's own description.
    EXPECT_TRUE(prompts.messages[0].text.startsWith(
        QStringLiteral("<b>Can't read the project file</b><p>An error occurred reading the file <b>%1</b>\nProject.xml: Line 3: ")
            .arg(path("Broken.pxi"))))
        << prompts.messages[0].text.toStdString();
    EXPECT_EQ(projectWindows().size(), m_windowsBefore);
    EXPECT_FALSE(m_app->recentFiles()->files().contains(path("Broken.pxi")));
}

TEST_F(ProjectOpeningTest, OpensShowsListsAndReactivates)
{
    const QString file = copyProject(QStringLiteral("Car.pxi"));
    VkTest::PromptRecorder prompts;
    // The loading's progress processes events: the same path asked for
    // meanwhile is being opened already.
    int nestedCalls = 0;
    bool nestedResult = false;
    // A zero timer fires only when events are processed. openFile() has not returned by then, so
    // the nested call runs in the middle of the first opening.
    QTimer::singleShot(0, m_app, [&] {
        ++nestedCalls;
        nestedResult = m_app->openFile(file);
    });
    ASSERT_TRUE(m_app->openFile(file));
    // Checked before anything else can process events: a count of one proves that the nested call
    // came during the opening, not after it.
    EXPECT_EQ(nestedCalls, 1);
    EXPECT_TRUE(nestedResult);
    EXPECT_EQ(prompts.messageCount(), 0);
    ASSERT_EQ(projectWindows().size(), m_windowsBefore + 1);
    Prax::ProjectWindow *window = projectWindows().last();
    EXPECT_TRUE(window->isVisible());
    // Qt shows the [*] as the modified mark or as nothing, but windowTitle() returns it as it was
    // set.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Car[*]"));
    EXPECT_TRUE(m_app->controllers().contains(window->controller()));
    EXPECT_TRUE(m_app->recentFiles()->files().contains(file));

    // Again, by another spelling of the same file: nothing new opens.
    EXPECT_TRUE(m_app->openFile(m_folder.path() + QStringLiteral("/./Car.pxi")));
    EXPECT_EQ(projectWindows().size(), m_windowsBefore + 1);

    // Kept for the comparison after the delete; from then on it is only an address and must not be
    // dereferenced.
    Prax::ProjectController *controller = window->controller();
    delete window;
    EXPECT_FALSE(m_app->controllers().contains(controller));
}

// The project window of file, or null.
Prax::ProjectWindow *windowOf(const QString &file)
{
    // Comparing QFileInfo objects instead of strings lets two spellings of one path match. A
    // window without a controller or a project is passed over.
    for (Prax::ProjectWindow *window : projectWindows()) {
        if (window->controller() && window->controller()->project
            && QFileInfo(window->controller()->project->projectFilePath()) == QFileInfo(file))
            return window;
    }
    return nullptr;
}

// Closes the window as the user does; it goes once the event loop runs.
void closeWindow(Prax::ProjectWindow *window)
{
    // The window must not be null. The QPointer becomes null when the window is destroyed, which
    // tells a window that is gone from one that is merely hidden. A failed ASSERT leaves only this
    // helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
    QPointer<Prax::ProjectWindow> closing(window);
    ASSERT_TRUE(window->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(closing.isNull());
}

// An entry of the Open Recent menu that is neither first nor last opens its
// project, which goes to the front of the list; closed again, the project
// opens again whichever way it is asked for.
TEST_F(ProjectOpeningTest, ARecentProjectOpensFromTheMenuAndAgainAfterItsWindowClosed)
{
    Prax::RecentFiles *recent = m_app->recentFiles();
    // The test compares the whole list, so entries from earlier openings have to go first.
    recent->clearRecentFiles();
    QStringList files;
    for (const char *name : {"One.pxi", "Two.pxi", "Three.pxi", "Four.pxi"}) {
        files << copyProject(QLatin1String(name));
        ASSERT_TRUE(m_app->openFile(files.last()));
    }
    const QString three = files.at(2);
    // The newest comes first: opening One, Two, Three, Four gives Four, Three, Two, One. Three is
    // thus at index 1, neither first nor last.
    ASSERT_EQ(recent->files(), (QStringList{files.at(3), three, files.at(1), files.at(0)}));
    ASSERT_NO_FATAL_FAILURE(closeWindow(windowOf(three)));
    // This one menu is used to the end of the test, so its actions have to follow each change of
    // the list.
    QMenu *menu = recent->createMenu();

    VkTest::PromptRecorder prompts;
    menu->actions().at(1)->trigger();
    ASSERT_NE(windowOf(three), nullptr) << "the second entry opened nothing";
    // Three moves from index 1 to the front and the others keep their order: Three, Four, Two,
    // One.
    EXPECT_EQ(recent->files(), (QStringList{three, files.at(3), files.at(1), files.at(0)}));
    EXPECT_EQ(menu->actions().at(0)->text(), three);

    const struct
    {
        const char *name;
        std::function<void()> open;
    } routes[] = {
        {"the recent menu",
         [&] {
             // The row is looked up at each use, because opening a project reorders the list;
             // indexOf() gives -1 for a missing entry.
             const int row = recent->files().indexOf(three);
             ASSERT_GE(row, 0) << "the project left the recent files";
             menu->actions().at(row)->trigger();
         }},
        {"the open dialog",
         [&] {
             prompts.answerFile({three});
             m_app->open();
         }},
        {"a drop or a later launch's hand-over",
         [&] {
             QCoreApplication::postEvent(m_app, new QFileOpenEvent(three));
             QCoreApplication::processEvents();
         }},
        {"the path", [&] { m_app->openFile(three); }},
    };
    for (const auto &route : routes) {
        SCOPED_TRACE(route.name);
        ASSERT_NO_FATAL_FAILURE(closeWindow(windowOf(three)));
        route.open();
        EXPECT_NE(windowOf(three), nullptr) << "the closed project did not open again";
        EXPECT_EQ(recent->files().first(), three);
        // Still four: opening a listed project moves its entry and adds no second one.
        EXPECT_EQ(recent->files().size(), 4);
        // The next round would pass a null window to closeWindow(), which dereferences it.
        if (!windowOf(three))
            break;
    }
    // One recorder covers the menu and all the routes, so none of these openings may have shown a
    // box.
    EXPECT_EQ(prompts.messageCount(), 0);
}

// A project window's chain of command targets ends at the application: the
// application's commands are bound while the focus is in the window, and
// unbound while it is in a chain that does not reach the application.
TEST_F(ProjectOpeningTest, AProjectWindowsCommandsChainUpToTheApplication)
{
    ASSERT_TRUE(m_app->openFile(copyProject(QStringLiteral("Car.pxi"))));
    Prax::ProjectWindow *window = projectWindows().last();
    QAction *open = Vostrek::UI::ActionManager::instance()->action(
        QLatin1String(Vostrek::UI::ActionIds::kApplicationOpen));
    ASSERT_TRUE(open);

    LoneTarget lone;
    // The lone widget is both window and focus widget. It goes first, so that the command is seen
    // unbound before the project window's focus binds it.
    focusIn(&lone, &lone);
    EXPECT_FALSE(open->isEnabled());
    focusIn(window, window->viewer());
    EXPECT_TRUE(open->isEnabled());
}

// Records, for every close event its window receives, the controller the
// window names at that moment.
class CloseWatcher : public QObject
{
public:
    // An event filter sees the close event before the window's own handler does, so the controller
    // is noted as it stands when the close arrives.
    explicit CloseWatcher(Prax::ProjectWindow *window) : m_window(window) { window->installEventFilter(this); }
    // Plain addresses, to be compared and never dereferenced, since a controller may be gone by
    // then.
    QList<const void *> controllersSeen;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Close)
            controllersSeen.append(m_window->controller());
        // False passes the event on, so watching does not change how the window closes.
        return false;
    }

private:
    Prax::ProjectWindow *m_window;
};

// The last project's controller going tells the application that no project
// is left, and its quit closes every window, the one being destroyed
// among them: that close must not reach the controller half destroyed.
TEST_F(ProjectOpeningTest, ClosingTheLastProjectDoesNotReachItsGoneController)
{
    const QString file = copyProject(QStringLiteral("Last.pxi"));
    VkTest::PromptRecorder prompts;
    ASSERT_TRUE(m_app->openFile(file));
    // The quit under test follows only when the last controller goes, so this project has to be
    // the only one.
    ASSERT_EQ(m_app->controllers().size(), 1);
    Prax::ProjectWindow *window = projectWindows().last();
    // The quit ends at the first window that refuses to close: the
    // fixture's refusing window goes after the project's.
    m_app->removeWindow(&m_guard);
    m_app->addWindow(&m_guard);
    CloseWatcher watcher(window);
    delete window;
    EXPECT_TRUE(m_app->controllers().isEmpty());
    // Without a recorded close the loop below would check nothing and pass.
    ASSERT_FALSE(watcher.controllersSeen.isEmpty());
    for (const void *controller : qAsConst(watcher.controllersSeen))
        EXPECT_EQ(controller, nullptr);
    EXPECT_EQ(prompts.messageCount(), 0);
}

TEST_F(ProjectOpeningTest, OldArchiveOpensReadOnlyWithAWarning)
{
    const QString file = copyProject(QStringLiteral("Old.pxi"));
    QByteArray bytes = VkTest::readDisk(file);
    // This one byte is the only difference from a copy of the project that is not reported as old.
    bytes[11] = 3;
    VkTest::writeDisk(file, bytes);
    VkTest::PromptRecorder prompts;
    ASSERT_TRUE(m_app->openFile(file));
    ASSERT_EQ(prompts.messageCount(), 1);
    EXPECT_EQ(prompts.messages[0].title, QStringLiteral("Warning"));
    EXPECT_TRUE(prompts.messages[0].text.startsWith(
        QStringLiteral("This project was created in an older version of Tavrine and will be opened in read-only")));
    ASSERT_EQ(projectWindows().size(), m_windowsBefore + 1);
    EXPECT_EQ(projectWindows().last()->windowTitle(), QStringLiteral("Old[*] [Read-only]"));
}

// Yes loads the autosave and keeps it, No opens the project's own file and removes the autosave,
// Cancel opens nothing and leaves the autosave alone.
TEST_F(ProjectOpeningTest, NewerAutosaveIsOffered)
{
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes, QMessageBox::Cancel}) {
        SCOPED_TRACE(answer == QMessageBox::No ? "No" : answer == QMessageBox::Yes ? "Yes" : "Cancel");
        // A folder for each answer, so that an autosave kept or removed in one round cannot affect
        // the next.
        QTemporaryDir folder;
        const QString file = QDir(folder.path()).filePath(QStringLiteral("Auto.pxi"));
        QString error;
        ASSERT_TRUE(QFile::copy(VkUITest::generatedProjectPath(&error), file));
        // QFile::copy() carries the permissions over, and the source may be read-only. The
        // autosave is copied from this file and has to open for writing below.
        QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::WriteOwner);
        const QString autosave = file + QStringLiteral("~tmp");
        ASSERT_TRUE(QFile::copy(file, autosave));
        {
            QFile touched(autosave);
            ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
            // Both copies are made within moments and could bear the same time. A minute ahead
            // makes the autosave newer whatever the file system's time resolution.
            ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        }
        VkTest::PromptRecorder prompts;
        prompts.answerMessage(answer);
        const bool opened = m_app->openFile(file);
        ASSERT_GE(prompts.messageCount(), 1);
        EXPECT_EQ(prompts.messages[0].title, QString());
        EXPECT_EQ(prompts.messages[0].text,
                  QStringLiteral("A newer version of this project exists. Would you like to load the auto-save file?"));
        EXPECT_EQ(prompts.messages[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(prompts.messageCount(), 1);
        if (answer == QMessageBox::Cancel) {
            EXPECT_FALSE(opened);
            EXPECT_EQ(projectWindows().size(), m_windowsBefore);
            EXPECT_TRUE(QFile::exists(autosave));
            continue;
        }
        ASSERT_TRUE(opened);
        EXPECT_EQ(QFile::exists(autosave), answer == QMessageBox::Yes);
        ASSERT_EQ(projectWindows().size(), m_windowsBefore + 1);
        Prax::ProjectWindow *window = projectWindows().last();
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Auto[*]"));
        // Even after a recovery the project goes by its own path, not by the autosave's.
        EXPECT_EQ(window->controller()->project->projectFilePath(), file);
        EXPECT_TRUE(m_app->recentFiles()->files().contains(file));
        EXPECT_FALSE(m_app->recentFiles()->files().contains(autosave));

        // The recovered work is in the autosave only: unsaved until saved,
        // so closing asks; a cancelled question keeps the window and the
        // autosave.
        const bool recovered = answer == QMessageBox::Yes;
        EXPECT_EQ(window->isWindowModified(), recovered);
        EXPECT_EQ(window->controller()->isModified(), recovered);
        QPointer<Prax::ProjectWindow> closing(window);
        prompts.answerMessage(QMessageBox::Cancel);
        // The queued Cancel is used only by the recovered project, whose close() then returns
        // false. The unmodified one closes without asking.
        EXPECT_EQ(window->close(), !recovered);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (recovered) {
            ASSERT_EQ(prompts.messageCount(), 2) << "closing the recovered project asked nothing";
            EXPECT_EQ(prompts.messages[1].title, QStringLiteral("Unsaved Changes"));
            EXPECT_EQ(prompts.messages[1].text, QStringLiteral("Save changes to 'Auto' before closing?"));
            EXPECT_FALSE(closing.isNull());
            EXPECT_TRUE(QFile::exists(autosave));
        } else {
            EXPECT_EQ(prompts.messageCount(), 1);
            EXPECT_TRUE(closing.isNull());
        }
        // Deletes the recovered window, which the cancelled question kept, without asking again.
        // After No the pointer is already null and this does nothing.
        delete closing;
    }
}

TEST_F(ProjectOpeningTest, RecoveryWhoseOwnFileFailsIsAbandonedKeepingTheAutosave)
{
    // Here the autosave is the good copy and the project's own file is the damaged one. Answering
    // Yes is still not enough to open it.
    const QString file = path("Damaged.pxi");
    const QString autosave = file + QStringLiteral("~tmp");
    QString error;
    ASSERT_TRUE(QFile::copy(VkUITest::generatedProjectPath(&error), autosave));
    QFile::setPermissions(autosave, QFile::permissions(autosave) | QFileDevice::WriteOwner);
    VkTest::writeDisk(file, QByteArray("not a project archive"));
    {
        QFile touched(autosave);
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    }
    VkTest::PromptRecorder prompts;
    prompts.answerMessage(QMessageBox::Yes);
    EXPECT_FALSE(m_app->openFile(file));
    // First the question about the autosave, then the error, which names the project's own file.
    ASSERT_EQ(prompts.messageCount(), 2);
    EXPECT_EQ(prompts.messages[1].title, QStringLiteral("Error"));
    EXPECT_TRUE(prompts.messages[1].text.startsWith(QStringLiteral("Can't open project %1\n").arg(file)))
        << prompts.messages[1].text.toStdString();
    EXPECT_EQ(projectWindows().size(), m_windowsBefore);
    EXPECT_TRUE(QFile::exists(autosave));
}

// A window that refuses to close (its save question cancelled) ends the
// quit: the windows after it are not asked and stay; those before it have
// closed.
TEST_F(ProjectOpeningTest, QuitEndsAtAWindowThatRefuses)
{
    for (const bool refusingFirst : {true, false}) {
        SCOPED_TRACE(refusingFirst ? "refusing window first" : "refusing window second");
        // The fixture's own refusing window goes last.
        m_app->removeWindow(&m_guard);
        auto *refusing = new ClosingWidget(false);
        // Quitting may destroy this window, and the QPointer shows whether it did. The refusing
        // one outlives the quit and is deleted by hand below.
        QPointer<ClosingWidget> agreeing = new ClosingWidget(true);
        if (refusingFirst)
            m_app->addWindow(refusing);
        m_app->addWindow(agreeing);
        if (!refusingFirst)
            m_app->addWindow(refusing);
        m_app->addWindow(&m_guard);
        refusing->show();
        agreeing->show();
        m_app->quit();
        // Runs the pending deletes, so that a window closed by the quit is really gone when the
        // pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(refusing->isVisible());
        // With the refusing window first the quit never reaches this one, which stays; with it
        // second, this one has already closed and is gone.
        EXPECT_EQ(agreeing.isNull(), !refusingFirst);
        if (agreeing) {
            EXPECT_TRUE(agreeing->isVisible()) << "a window after the refusing one was closed";
            // Taken off the application's list before the delete, so that the next round starts
            // without it.
            m_app->removeWindow(agreeing);
            delete agreeing;
        }
        m_app->removeWindow(refusing);
        delete refusing;
    }
}

} // namespace
