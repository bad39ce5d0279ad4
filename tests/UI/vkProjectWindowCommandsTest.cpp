/*
 * Tests the menus of project windows and the actions those windows share: the order of entries,
 * which project an action reaches once the focus moves, saving by key, and the disabled state of a
 * read-only project. openWindow() builds a project, its controller and a window and appends them
 * to m_opened, so index 0 is the window opened first. Shared actions follow the focused window, so
 * tests call activate() before they trigger an action, send a key or read an enabled state. GLEW's
 * header comes first because it must precede the other OpenGL headers.
 */
#include <GL/glew.h>

#include "UI/vkPromptRecorder.h"
#include "UI/vkTestApplication.h"
#include "vkUITestSupport.h"

#include "UI/vkActionIds.h"
#include "UI/vkActionManager.h"
#include "UI/vkApplicationController.h"
#include "UI/vkProjectController.h"
#include "UI/vkProjectViewLayer.h"
#include "UI/vkProjectViewer.h"
#include "UI/vkProjectWindow.h"
#include "UI/vkSharedGLWidget.h"
#include "UI/vkViewerPanel.h"

#include "Model/vkProject.h"
#include "Model/vkProjectRenderer.h"
#include "Model/vkSettingsNames.h"

#include "OpenGL/vkScopedGLContext.h"

#include <common/vkTestSupport.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoGroup>
#include <QUndoStack>

#include <memory>
#include <vector>

namespace {

using Vostrek::UI::ActionManager;

// Looks in the one manager that all windows share. The result is null as long as no window has
// made the action, which one test relies on.
QAction *registered(const char *identifier)
{
    return ActionManager::instance()->action(QLatin1String(identifier));
}

// A menu's entries as their texts, "-" for a separator and the title for
// a submenu.
QStringList entries(QMenu *menu)
{
    QStringList texts;
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions)
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// The title is compared with its mnemonic mark, so "&File" matches and "File" does not. Null means
// that no menu bar entry has the title.
QMenu *menuTitled(QMainWindow *window, const QString &title)
{
    const QList<QAction *> actions = window->menuBar()->actions();
    for (QAction *action : actions) {
        if (action->text() == title)
            return action->menu();
    }
    return nullptr;
}

// Counts its redos and undos.
class CountingCommand : public QUndoCommand
{
public:
    // The counter is borrowed and touched only by redo() and undo(), not on destruction. A local
    // of the test is therefore enough, even though the undo stack holding the command lives on
    // until TearDown().
    CountingCommand(int *counter)
        : QUndoCommand(QStringLiteral("Count"))
        , m_counter(counter)
    {
    }
    // Pushing a command onto a QUndoStack runs redo() at once, so a counter that starts at 0 reads
    // 1 right after the push.
    void redo() override { ++*m_counter; }
    void undo() override { --*m_counter; }

private:
    int *m_counter;
};

// Project windows over their own copies of the generated project, with the
// test executable's application controller and its actions behind them.
class ProjectWindowCommandsTest : public ::testing::Test
{
protected:
    // The members' order matters: they are destroyed from last to first, so the project is let go
    // before the temporary folder that holds its file. The QPointers own nothing and turn null
    // when their object is deleted elsewhere.
    struct Opened
    {
        std::unique_ptr<QTemporaryDir> folder;
        QSharedPointer<Prax::Project> project;
        QPointer<Prax::ProjectController> controller;
        QPointer<Prax::ProjectWindow> window;
    };

    void SetUp() override
    {
        ASSERT_TRUE(VkTest::applicationController());
        sharedGLWidget();
    }

    void TearDown() override
    {
        // Deleting is harmless for a window that is already gone, as its QPointer is then null.
        for (Opened &opened : m_opened)
            delete opened.window.data();
        // Removed after the windows, so that a geometry stored while they go away is not left for
        // a later test.
        QSettings().remove(QLatin1String(Prax::SettingsNamesUI::kWindowGeometry));
        // Freeing OpenGL objects needs a current context, so one is held while the projects are
        // released.
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        m_opened.clear();
    }

    // Returns null only if the project does not open; a failed initialise() is reported but the
    // window is still returned. The checks are non-fatal because a fatal assertion cannot be used
    // in a function that returns a value.
    Prax::ProjectWindow *openWindow(bool readOnly = false)
    {
        Opened opened;
        opened.folder.reset(new QTemporaryDir);
        QString error;
        opened.project = VkUITest::openProject(opened.folder->path(), &error, readOnly);
        EXPECT_TRUE(opened.project) << error.toStdString();
        if (!opened.project)
            return nullptr;
        // release() ends the unique pointer's ownership. The fixture only watches the controller
        // from here and does not delete it itself.
        opened.controller = VkUITest::makeController(opened.project).release();
        opened.window = new Prax::ProjectWindow;
        EXPECT_TRUE(opened.window->initialise(opened.controller, nullptr));
        m_opened.push_back(std::move(opened));
        // The local was moved from, so the window is read from the stored element.
        return m_opened.back().window;
    }

    // Shows the window and gives its viewer the focus, as a click would.
    static void activate(Prax::ProjectWindow *window)
    {
        window->show();
        // A failure here leaves activate() only; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QApplication::setActiveWindow(window);
        window->viewer()->setFocus(Qt::OtherFocusReason);
        // Delivers the focus events still queued, so that the actions are bound to this window
        // when the caller looks at them.
        QApplication::processEvents();
    }

    std::vector<Opened> m_opened;
};

TEST_F(ProjectWindowCommandsTest, MenusHoldTheirEntriesInOrder)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    QStringList titles;
    for (QAction *action : window->menuBar()->actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&View", "&Looks", "&Parts", "&Lights", "&Help"}));

    // Whole lists are compared, so an entry added, renamed, moved or dropped in a menu needs the
    // same change here.
    const struct
    {
        const char *title;
        QStringList entries;
    } menus[] = {
        {"&File",
         {"Open...", "Open Recent", "-", "Save", "Save As...", "Close", "-", "Export To Tavrine...", "-", "Quit"}},
        {"&Edit", {"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Delete", "Duplicate", "-", "Preferences..."}},
        {"&View",
         {"Zoom In", "Zoom Out", "Zoom To Fit", "Zoom To Fill", "Actual Size", "Half Size", "Fullscreen", "-",
          "Show Overlays", "-", "Alpha Output", "Surface ID Output", "Diffuse Output", "-", "Looks", "Parts",
          "Lights"}},
        {"&Looks",
         {"Previous Look", "Next Look", "Select All Looks", "-", "Load Selected Look", "-", "Create Look",
          "Delete Selected Look", "-", "Duplicate Selected Look", "Update Selected Look"}},
        {"&Parts",
         {"Previous Part", "Next Part", "Select All Parts", "-", "Select Previous Material", "Select Next Material"}},
        {"&Lights",
         {"Previous Light", "Next Light", "Select All Lights", "-", "Mute Selected Light", "Solo Selected Light"}},
        {"&Help", {"User Guide", "Demo Content", "Tavrine Website", "-", "About Tavrine Lumidor..."}},
    };
    for (const auto &menu : menus) {
        SCOPED_TRACE(menu.title);
        QMenu *built = menuTitled(window, QLatin1String(menu.title));
        ASSERT_TRUE(built);
        EXPECT_EQ(entries(built), menu.entries);
    }
    EXPECT_EQ(window->undoAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    EXPECT_EQ(window->redoAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    EXPECT_TRUE(registered("vostrek.application.showAlpha")->actionGroup());
    // Action groups are exclusive by default; this one has to let its members be checked
    // independently of each other.
    EXPECT_FALSE(registered("vostrek.application.showAlpha")->actionGroup()->isExclusive());
}

TEST_F(ProjectWindowCommandsTest, ASecondWindowReusesTheActionsWithItsOwnUndoAndFocusRebindsThem)
{
    // Each test runs in its own process: the first window makes the actions.
    ASSERT_FALSE(registered("vostrek.application.render"));
    Prax::ProjectWindow *first = openWindow();
    ASSERT_TRUE(first);
    QAction *render = registered("vostrek.application.render");
    QAction *escape = registered("vostrek.application.escape");
    QAction *showLooks = registered("vostrek.application.showLooks");
    ASSERT_TRUE(render && escape && showLooks);

    Prax::ProjectWindow *second = openWindow();
    ASSERT_TRUE(second);
    // Shared actions are compared by address: opening another window must not replace them, and
    // the same object sits in both View menus. The undo actions are the exception, one for each
    // window.
    EXPECT_EQ(registered("vostrek.application.render"), render);
    EXPECT_EQ(registered("vostrek.application.showLooks"), showLooks);
    EXPECT_TRUE(menuTitled(second, "&View")->actions().contains(showLooks));
    EXPECT_TRUE(menuTitled(first, "&View")->actions().contains(showLooks));
    EXPECT_NE(first->undoAction(), second->undoAction());
    // Neither window has been activated yet; at this point the escape action belongs to the first
    // one alone.
    EXPECT_TRUE(first->actions().contains(escape));
    EXPECT_FALSE(second->actions().contains(escape));

    int firstCount = 0;
    int secondCount = 0;
    m_opened[0].controller->undoStack->push(new CountingCommand(&firstCount));
    m_opened[1].controller->undoStack->push(new CountingCommand(&secondCount));

    // Two rounds toggle each panel twice, so it ends as it began: hidden at first, shown in round
    // 0, hidden again in round 1. Switching windows between the toggles shows that the check mark
    // is read anew from the focused window.
    for (int round = 0; round < 2; ++round) {
        for (int index : {0, 1}) {
            SCOPED_TRACE(index);
            Prax::ProjectWindow *window = m_opened[size_t(index)].window;
            Prax::ProjectWindow *other = m_opened[size_t(1 - index)].window;
            activate(window);
            EXPECT_EQ(ActionManager::instance()->undoGroup()->activeStack(),
                      m_opened[size_t(index)].controller->undoStack);
            EXPECT_TRUE(showLooks->isEnabled());
            // The check mark shows this window's panel; the entry moves it alone.
            const bool wasShown = window->panel(Prax::ProjectWindow::LooksRow)->isShown();
            // Both states are read before the trigger, as the checks after it compare against
            // them.
            const bool otherShown = other->panel(Prax::ProjectWindow::LooksRow)->isShown();
            EXPECT_EQ(showLooks->isChecked(), wasShown);
            showLooks->trigger();
            EXPECT_NE(window->panel(Prax::ProjectWindow::LooksRow)->isShown(), wasShown);
            EXPECT_EQ(other->panel(Prax::ProjectWindow::LooksRow)->isShown(), otherShown);
            EXPECT_EQ(showLooks->isChecked(), !wasShown);
        }
    }
    // Each window's panel went in and out again; the other never followed.
    EXPECT_FALSE(first->panel(Prax::ProjectWindow::LooksRow)->isShown());
    EXPECT_FALSE(second->panel(Prax::ProjectWindow::LooksRow)->isShown());

    activate(first);
    // Both counters stand at 1 here. Undoing in the first window takes its own to 0 and must leave
    // the other at 1.
    first->undoAction()->trigger();
    EXPECT_EQ(firstCount, 0);
    EXPECT_EQ(secondCount, 1);
    activate(second);
    // Now by key: both windows have an undo action of their own, and only the active window's may
    // answer. secondCount goes from 1 to 0 and back to 1 with the redo, while firstCount stays at
    // 0.
    QTest::keyClick(second, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(secondCount, 0);
    QTest::keyClick(second, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(secondCount, 1);
    EXPECT_EQ(firstCount, 0);
}

TEST_F(ProjectWindowCommandsTest, ControlSSavesTheActiveWindowsProjectAndRemovesTheSideFile)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    // This reference is good only until another window is opened, since growing the vector moves
    // its elements.
    Opened &opened = m_opened.back();
    activate(window);
    int count = 0;
    opened.controller->undoStack->push(new CountingCommand(&count));
    // The side file has to exist before the save, or its absence afterwards would prove nothing.
    ASSERT_TRUE(opened.project->saveToTmpFile());
    ASSERT_TRUE(QFileInfo::exists(opened.project->tmpFilePath()));
    EXPECT_TRUE(window->isWindowModified());

    // Installed before the key press, so a message box raised by the save would be answered and
    // counted instead of blocking the test.
    VkTest::PromptRecorder prompts;
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(prompts.messageCount(), 0);
    EXPECT_FALSE(opened.controller->isModified());
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_FALSE(QFileInfo::exists(opened.project->tmpFilePath()));
}

TEST_F(ProjectWindowCommandsTest, AReadOnlyWindowKeepsSaveAndSaveAsDisabled)
{
    Prax::ProjectWindow *writable = openWindow();
    Prax::ProjectWindow *readOnly = openWindow(true);
    ASSERT_TRUE(writable && readOnly);
    // The actions are looked up once and shared by both windows, so the same two objects must
    // change state as the focus moves from the read-only window to the writable one.
    QAction *save = registered(Vostrek::UI::ActionIds::kProjectSave);
    QAction *saveAs = registered(Vostrek::UI::ActionIds::kProjectSaveAs);
    activate(readOnly);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(saveAs->isEnabled());
    // Closing stays possible, so being read-only disables the two save actions and not the
    // project's actions as a whole.
    EXPECT_TRUE(registered(Vostrek::UI::ActionIds::kProjectClose)->isEnabled());
    activate(writable);
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(saveAs->isEnabled());
}

} // namespace
