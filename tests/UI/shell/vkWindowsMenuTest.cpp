/*
 * Tests a menu that lists windows and activates the chosen one, first with plain widgets, then
 * with project windows opened through the application controller. The first test checks that
 * entries come and go with their windows. The fixture tests open copies of project files, build a
 * menu from the resulting windows and trigger or read its entries. The last one carries file names
 * holding Qt's marks through opening, editing, undo and Save As, comparing the native title at
 * each step.
 */
#include "UI/vkApplicationWindowsTest.h"

#include "UI/vkPromptRecorder.h"

#include "UI/shell/vkWindowsMenu.h"
#include "UI/controller/vkProjectController.h"

#include "common/vkTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QTest>
#include <QUndoStack>
#include <QWindow>

#include <memory>

using Prax::WindowsMenu;

namespace {

// Keeps the menu's order, so comparing the result with a list checks the order of the entries as
// well as their wording.
QStringList texts(const QMenu &menu)
{
    QStringList result;
    for (QAction *action : menu.actions())
        result << action->text();
    return result;
}

// The window system grants activation later, not within the call, so this waits for it. False
// means it did not come within the timeout.
bool activate(QWidget *window)
{
    window->raise();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window, VkTest::kExposeTimeoutMs);
}

} // namespace

TEST(WindowsMenu, EntriesFollowAddedRemovedAndDestroyedWindows)
{
    QMenu menu;
    // On the heap, so that it can be destroyed in mid-test while the menu and the other window
    // live on.
    auto first = std::make_unique<QWidget>();
    first->setWindowTitle(QStringLiteral("Chair.pxi[*]"));
    QWidget second;
    second.setWindowTitle(QStringLiteral("[*]Table[*].pxi"));
    WindowsMenu windows(&menu, {first.get(), &second});
    EXPECT_EQ(texts(menu), QStringList({QStringLiteral("Chair.pxi"), QStringLiteral("Table.pxi")}))
        << "the modified marker never shows";

    QWidget stranger;
    windows.removeWindow(&stranger);
    EXPECT_EQ(menu.actions().size(), 2) << "a window never added changes nothing";

    // The title is taken once.
    second.setWindowTitle(QStringLiteral("Renamed"));
    EXPECT_EQ(texts(menu).at(1), QStringLiteral("Table.pxi"));

    // Looked up while the window still exists, since the window is the key. Reading the entry
    // after the reset relies on it being taken out of the menu without being deleted.
    QAction *firstEntry = windows.action(first.get());
    first.reset();
    EXPECT_EQ(texts(menu), QStringList({QStringLiteral("Table.pxi")})) << "a destroyed window's entry goes";
    EXPECT_EQ(firstEntry->parent(), &menu) << "the entry stays the menu's child";

    // Here the window is still alive: removal by call must clear the entry and the lookup just as
    // destruction does.
    windows.removeWindow(&second);
    EXPECT_TRUE(menu.actions().isEmpty());
    EXPECT_EQ(windows.action(&second), nullptr);
}

// A suite name of its own: GoogleTest does not let TEST and TEST_F share one.
class WindowsMenuTest : public VkUITest::ApplicationWindowsTest
{
};

TEST_F(WindowsMenuTest, ListsTheControllersWindowsAndActivatesTheChosenOne)
{
    ASSERT_TRUE(m_app->openFile(copyProject(QStringLiteral("Chair.pxi"))));
    ASSERT_TRUE(m_app->openFile(copyProject(QStringLiteral("Table.pxi"))));
    // The controller's list may hold windows of other kinds, so the cast picks out the project
    // windows.
    QList<QWidget *> projects;
    for (QWidget *window : m_app->windows()) {
        if (qobject_cast<Prax::ProjectWindow *>(window))
            projects << window;
    }
    ASSERT_EQ(projects.size(), 2);
    Prax::ProjectWindow *chair = VkUITest::projectWindows().at(m_windowsBefore);
    Prax::ProjectWindow *table = VkUITest::projectWindows().at(m_windowsBefore + 1);
    // Marks the window as changed, so the search for "[*]" in the entries below covers a modified
    // window too.
    table->setWindowModified(true);

    QMenu menu;
    WindowsMenu windows(&menu, projects);
    // Ties the menu to the controller, so that a window the controller drops also loses its entry.
    QObject::connect(m_app, &Prax::ApplicationController::windowRemoved, &windows, &WindowsMenu::removeWindow);
    const QStringList entries = texts(menu);
    ASSERT_EQ(entries.size(), 2);
    for (const QString &entry : entries)
        EXPECT_FALSE(entry.contains(QStringLiteral("[*]"))) << entry.toStdString();
    EXPECT_TRUE(entries.at(0).contains(QStringLiteral("Chair"))) << entries.at(0).toStdString();
    EXPECT_TRUE(entries.at(1).contains(QStringLiteral("Table"))) << entries.at(1).toStdString();

    // The table window is made active first. Otherwise the chair window might be active already,
    // and the wait after its trigger would prove nothing.
    ASSERT_TRUE(activate(table));
    windows.action(chair)->trigger();
    EXPECT_TRUE(QTest::qWaitFor([chair] { return QApplication::activeWindow() == chair; }, VkTest::kExposeTimeoutMs));
    windows.action(table)->trigger();
    EXPECT_TRUE(QTest::qWaitFor([table] { return QApplication::activeWindow() == table; }, VkTest::kExposeTimeoutMs));

    // An older entry of a window added again activates nothing.
    QAction *older = windows.action(chair);
    windows.addWindow(chair);
    EXPECT_EQ(menu.actions().size(), 3);
    older->trigger();
    // There is no event to wait for when nothing should happen, so the test gives a wrong
    // activation 300 ms to show itself.
    QTest::qWait(300);
    EXPECT_EQ(QApplication::activeWindow(), table);

    menu.popup(table->geometry().center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu, VkTest::kExposeTimeoutMs));
    VkTest::saveScreenshot(&menu, QStringLiteral("windows-menu"));
    menu.hide();

    chair->close();
    // Polls the lookup, as the entry may go only once events are processed. Of the three entries
    // two then remain: the table's and the chair's older one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !windows.action(chair); }, VkTest::kExposeTimeoutMs))
        << "a closed window's entry goes";
    EXPECT_EQ(menu.actions().size(), 2) << "the older entry of the window added twice stays";
}

// A project's name as its file has it, whatever it holds of Qt's modified
// mark "[*]" or of a menu's mnemonic mark "&": shown as typed in the title
// bar, with the mark added once changed, and in the Windows menu; after a
// Save As the title names the new file as typed too.
TEST_F(WindowsMenuTest, TitlesAndEntriesShowTheFileNameAsTyped)
{
    // The mark stands in the middle, doubled, at the end, alone and repeated. The doubled one
    // matters because Qt reads "[*][*]" in a window title as an escaped "[*]", so a name passed on
    // unchanged would lose one mark.
    const char *const names[] = {"x[*]y & z", "p[*][*]q", "a[*]", "[*]", "R&D [*]x[*]"};
    // Taken by reference, so that &raw - names gives the index, 0 to 4, that numbers the
    // screenshots.
    for (const char *const &raw : names) {
        const QString name = QString::fromUtf8(raw);
        SCOPED_TRACE(raw);
        const int before = VkUITest::projectWindows().size();
        ASSERT_TRUE(m_app->openFile(copyProject(name + QStringLiteral(".pxi"))));
        // Makes sure a window was added, so that last() is the one just opened and not an earlier
        // one.
        ASSERT_EQ(VkUITest::projectWindows().size(), before + 1);
        Prax::ProjectWindow *window = VkUITest::projectWindows().last();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, VkTest::kExposeTimeoutMs));
        ASSERT_TRUE(window->windowHandle());
        // What the title bar shows is the native window's title.
        auto shown = [window] { return window->windowHandle()->title().toStdString(); };
        EXPECT_EQ(shown(), name.toStdString());

        QMenu menu;
        WindowsMenu windows(&menu, {window});
        QAction *entry = windows.action(window);
        ASSERT_TRUE(entry);
        // What the menu draws: the text less its mnemonic marks.
        EXPECT_EQ(entry->iconText().toStdString(), name.toStdString());
        // A single "&" before a letter makes a mnemonic: "R&D" left as it is would give Alt+D and
        // underline the D.
        EXPECT_TRUE(QKeySequence::mnemonic(entry->text()).isEmpty())
            << "a letter is underlined: " << entry->text().toStdString();

        // An empty command is enough: pushing it takes the stack off its clean state and undoing
        // it returns there, and the title must follow both ways.
        QUndoStack *stack = window->controller()->undoStack;
        stack->push(new QUndoCommand(QStringLiteral("Change")));
        EXPECT_EQ(shown(), name.toStdString() + '*');
        stack->undo();
        EXPECT_EQ(shown(), name.toStdString());

        const QString copy = name + QStringLiteral(" 2");
        VkTest::PromptRecorder prompts;
        // The answer is set up before the call, because saveAs runs to its end, file prompt
        // included, before invokeMethod returns.
        prompts.answerFile({path(copy + QStringLiteral(".pxi"))});
        // Save As starts from a changed project, so the title must lose its "*" as well as take
        // the new name.
        stack->push(new QUndoCommand(QStringLiteral("Change")));
        ASSERT_TRUE(QMetaObject::invokeMethod(window, "saveAs"));
        EXPECT_EQ(prompts.messageCount(), 0);
        EXPECT_EQ(window->windowFilePath(), path(copy + QStringLiteral(".pxi")));
        EXPECT_EQ(shown(), copy.toStdString());
        stack->push(new QUndoCommand(QStringLiteral("Change")));
        EXPECT_EQ(shown(), copy.toStdString() + '*');
        VkTest::saveScreenshot(window, QStringLiteral("title-as-typed-%1").arg(&raw - names));
        stack->setClean();
        // The window goes before the WindowsMenu and the menu, which last until the end of this
        // pass, so its entry is dropped while both still exist.
        delete window;
    }
}
