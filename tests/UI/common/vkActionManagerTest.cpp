/*
 * Tests how shared QAction objects follow the keyboard focus from one command target to the next.
 * Stub targets append their activations and slot runs to g_calls, so the expected lists check
 * order as well as content. The focus tests build a live window and move real focus; the manager
 * then calls setActive along the target chain, and a target hands itself to its connection list,
 * which binds the actions. The remaining tests drive the lists and the registry directly. The
 * manager outlives a single test, so the registered identifiers differ from test to test.
 */
#include "UI/common/vkActionConnectionList.h"
#include "UI/common/vkActionIds.h"
#include "UI/common/vkActionManager.h"
#include "UI/common/vkIActionTarget.h"

#include "common/vkLogCapture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QUndoGroup>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

using Vostrek::UI::ActionConnectionList;
using Vostrek::UI::ActionManager;
using Vostrek::UI::IActionTarget;

namespace {

// What the stub targets did, in order: "window on", "texture off", and the
// slots they ran ("material remove").
QStringList g_calls;

// Outermost target of the chain, and not a widget. An expected call list without "controller on"
// or "controller off" therefore also checks that activation stopped below it.
class StubController : public QObject, public IActionTarget
{
    Q_OBJECT

public:
    explicit StubController(const QString &name) { setObjectName(name); }
    void setActive(bool active) override { g_calls << objectName() + (active ? " on" : " off"); }
};

// A panel or window that owns commands; its children are plain focusable
// widgets that reach it through their QObject parents.
class StubTarget : public QWidget, public IActionTarget
{
    Q_OBJECT

public:
    // The widget parent and the parent target are separate arguments: the first lets a focused
    // child be traced to its target, the second is the chain that activation follows. The window,
    // for one, has no widget parent but does have the controller as parent target.
    StubTarget(const QString &name, QWidget *parent, IActionTarget *parentTarget)
        : QWidget(parent)
    {
        setObjectName(name);
        setParentTarget(parentTarget);
        auto *layout = new QVBoxLayout(this);
        // Two fields, so that focus can also move without leaving the target. For "texture" they
        // are named texture0 and texture1.
        for (int i = 0; i < 2; ++i) {
            auto *field = new QLineEdit(this);
            field->setObjectName(name + QString::number(i));
            layout->addWidget(field);
            fields.append(field);
        }
    }

    void setActive(bool active) override
    {
        g_calls << objectName() + (active ? " on" : " off");
        // Passing null on deactivation releases the commands. The guard is needed because a target
        // without a list still takes part in focus changes.
        if (list)
            list->setTarget(active ? this : nullptr);
    }

    // Consulted when a list binds to this target, so a test that changes the set binds again
    // before it checks the actions.
    bool isActionEnabled(const QAction *action) const override { return !disabled.contains(action); }

    // Not owned. A test that points this at a local list must reset it before the list goes out of
    // scope, because the fixture's targets live until TearDown.
    ActionConnectionList *list = nullptr;
    QList<QLineEdit *> fields;
    // The commands the target says cannot run now.
    QSet<const QAction *> disabled;

public slots:
    // These slots are found by text such as "1remove()", where the leading 1 is the mark that Qt's
    // SLOT macro adds. Renaming one or changing its parameters still compiles and breaks the
    // connection at run time.
    void remove() { g_calls << objectName() + " remove"; }
    void showPanel(bool on) { g_calls << objectName() + (on ? " show" : " hide"); }
    void showOverlays() { g_calls << objectName() + " overlays"; }
};

// The chains of the application: controller <- window <- material editor <-
// texture editor, with a viewer widget directly inside the window.
class ActionManagerFocus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Called first so that the manager exists before the first focus change below.
        ActionManager::instance();
        controller = std::make_unique<StubController>(QStringLiteral("controller"));
        window = std::make_unique<StubTarget>(QStringLiteral("window"), nullptr, controller.get());
        // Owned through the widget parent: the window deletes material, and material deletes
        // texture.
        material = new StubTarget(QStringLiteral("material"), window.get(), window.get());
        texture = new StubTarget(QStringLiteral("texture"), material, material);
        viewer = new QLineEdit(window.get());
        viewer->setObjectName(QStringLiteral("viewer"));
        window->layout()->addWidget(viewer);
        window->layout()->addWidget(material);
        material->layout()->addWidget(texture);
        window->show();
        // A widget gets the keyboard focus only while its window is active, so the activation has
        // to be complete before focus() is called.
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Starting from the viewer makes the window the current target. The calls recorded on the
        // way are then dropped, so a test sees just its own moves.
        focus(viewer);
        ASSERT_EQ(ActionManager::currentTarget(), window.get());
        g_calls.clear();
    }

    void TearDown() override
    {
        // The window goes before the controller because it holds a plain pointer to it as parent
        // target.
        window.reset();
        controller.reset();
        g_calls.clear();
    }

    // The assertion ends this helper and not the calling test, which carries on with the failure
    // recorded.
    static void focus(QWidget *widget)
    {
        widget->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), widget);
    }

    // Declared before the window, so that it would also be destroyed after it without TearDown.
    std::unique_ptr<StubController> controller;
    std::unique_ptr<StubTarget> window;
    // Plain pointers into the window's tree, valid until the window is reset. A test that deletes
    // one itself sets the pointer to null.
    StubTarget *material = nullptr;
    StubTarget *texture = nullptr;
    QLineEdit *viewer = nullptr;
};

// The old chain is window, controller; the new one is texture, material, window, controller. The
// controller is the outermost target they share and stays untouched, while the window, though
// shared as well, goes off and comes on again after the editors inside it. Activation runs from
// the inside out.
TEST_F(ActionManagerFocus, MovingIntoANestedEditorReactivatesUpToTheOutermostSharedTarget)
{
    VkTest::LogCapture log("UI.ActionManager");
    focus(texture->fields[0]);
    EXPECT_EQ(g_calls, QStringList({"window off", "texture on", "material on", "window on"}));
    EXPECT_EQ(ActionManager::currentTarget(), texture);
    EXPECT_TRUE(log.messages.contains(QStringLiteral("DEBUG FocusIn: focusWidget = QLineEdit watched = QLineEdit")))
        << log.messages.join('\n').toStdString();
    EXPECT_TRUE(log.messages.contains(QStringLiteral("DEBUG makeTargetActive: QLineEdit")));
    EXPECT_TRUE(log.messages.contains(QStringLiteral("DEBUG  - common parent: StubController")));

    // The way back releases the three targets from the inside out, then activates the window
    // alone, since the viewer sits directly in it.
    g_calls.clear();
    focus(viewer);
    EXPECT_EQ(g_calls, QStringList({"texture off", "material off", "window off", "window on"}));
}

// Both fields lead to the same nearest target, so the second move has nothing to switch.
TEST_F(ActionManagerFocus, FocusWithinOneTargetOrLeavingAloneChangesNothing)
{
    focus(texture->fields[0]);
    g_calls.clear();
    focus(texture->fields[1]);
    EXPECT_TRUE(g_calls.isEmpty()) << g_calls.join(", ").toStdString();

    // No widget has the focus after this, but the texture editor stays current and keeps its
    // commands.
    texture->fields[1]->clearFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(g_calls.isEmpty()) << "a lost focus deactivates nothing: " << g_calls.join(", ").toStdString();
    EXPECT_EQ(ActionManager::currentTarget(), texture);

    // No target among the ancestors: the current one stays.
    QLineEdit stray;
    // A window of its own without a parent, so the search from it upwards ends without finding a
    // target.
    stray.show();
    QApplication::setActiveWindow(&stray);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stray));
    stray.setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(ActionManager::currentTarget(), texture);
}

// Both editors bind the same action. Activation goes from texture out to material, and the later
// binding replaces the earlier one, so material's slot runs even though the focus is inside
// texture. The window has no list and takes no part.
TEST_F(ActionManagerFocus, ASharedIdentifierEndsBoundToTheAncestor)
{
    ActionManager *manager = ActionManager::instance();
    QAction *deleteAction = manager->createAction(QStringLiteral("test.shared.delete"), QStringLiteral("Delete"), "Backspace");
    EXPECT_FALSE(deleteAction->isEnabled()) << "created disabled";
    EXPECT_EQ(deleteAction->shortcut(), QKeySequence(Qt::Key_Backspace));
    // Two lists may hold the same action. Entering it names the slot; the receiver comes later,
    // when setActive passes the target to the list.
    ActionConnectionList textureList;
    textureList.connectAction(QStringLiteral("test.shared.delete"), "1remove()");
    ActionConnectionList materialList;
    materialList.connectAction(QStringLiteral("test.shared.delete"), "1remove()");
    texture->list = &textureList;
    material->list = &materialList;

    focus(texture->fields[0]);
    EXPECT_TRUE(deleteAction->isEnabled());
    g_calls.clear();
    deleteAction->trigger();
    EXPECT_EQ(g_calls, QStringList({"material remove"}));
    // The property describes the current binding as class name, object name and slot text, which
    // makes it visible which target won.
    EXPECT_EQ(deleteAction->property("connectedTo").toString(), QStringLiteral("StubTarget material 1remove()"));

    // Both editors are deactivated and clear their lists. The window that comes on has no list to
    // bind the action again.
    focus(viewer);
    EXPECT_FALSE(deleteAction->isEnabled()) << "unbound when the editors lose the focus to the viewer";
    g_calls.clear();
    deleteAction->trigger();
    EXPECT_TRUE(g_calls.isEmpty());
    // The lists are locals and die before TearDown destroys the targets, so the pointers to them
    // must be cleared here.
    texture->list = nullptr;
    material->list = nullptr;
}

// The manager has to drop its pointer when the target dies. Calling setActive(false) on it at that
// point would reach an object already being destroyed.
TEST_F(ActionManagerFocus, ADestroyedCurrentTargetIsForgottenWithoutACall)
{
    focus(texture->fields[0]);
    g_calls.clear();
    delete texture;
    texture = nullptr;
    EXPECT_EQ(ActionManager::currentTarget(), nullptr);
    EXPECT_FALSE(g_calls.contains(QStringLiteral("texture off")));
    // With no current target left there is nothing to deactivate, and the next focus change must
    // still find the window.
    focus(viewer);
    EXPECT_EQ(ActionManager::currentTarget(), window.get());
}

// Binding cuts connections made outside the list too: the lambda ran once before setTarget and its
// counter must stay at 1 afterwards.
TEST(ActionConnectionList, BindingDropsEveryOtherReceiver)
{
    QAction *action = ActionManager::instance()->createAction(QStringLiteral("test.bind.save"), QStringLiteral("Save"));
    int elsewhere = 0;
    QObject context;
    QObject::connect(action, &QAction::triggered, &context, [&elsewhere] { ++elsewhere; });
    // The action is still disabled, as createAction leaves it, and the trigger is nevertheless
    // expected to reach the lambda. The silence after clearTarget below thus shows a cut
    // connection and not just a disabled action.
    action->trigger();
    ASSERT_EQ(elsewhere, 1);

    StubTarget target(QStringLiteral("window"), nullptr, nullptr);
    ActionConnectionList list;
    list.connectAction(action, "1remove()");
    g_calls.clear();
    list.setTarget(&target);
    action->trigger();
    EXPECT_EQ(elsewhere, 1);
    EXPECT_EQ(g_calls, QStringList({"window remove"}));

    list.clearTarget();
    EXPECT_FALSE(action->isEnabled());
    EXPECT_EQ(action->property("connectedTo").toString(), QString());
    g_calls.clear();
    action->trigger();
    EXPECT_TRUE(g_calls.isEmpty());
}

// Binding asks the target which of its commands can run: a command that
// follows a selection stays off while nothing it acts on is selected, also
// when its window takes the commands back. A plain object enables them all.
TEST(ActionConnectionList, BindingEnablesWhatTheTargetSaysCanRun)
{
    ActionManager *manager = ActionManager::instance();
    QAction *load = manager->createAction(QStringLiteral("test.state.load"), QStringLiteral("Load"));
    QAction *save = manager->createAction(QStringLiteral("test.state.save"), QStringLiteral("Save"));
    ActionConnectionList list;
    list.connectAction(load, "1remove()");
    list.connectAction(save, "1showOverlays()");
    StubTarget target(QStringLiteral("window"), nullptr, nullptr);
    target.disabled.insert(load);

    // The second round binds again after a clear. The target must be asked anew, or load would
    // come back enabled.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        list.setTarget(&target);
        EXPECT_FALSE(load->isEnabled());
        EXPECT_TRUE(save->isEnabled());
        list.clearTarget();
        EXPECT_FALSE(save->isEnabled());
    }
    // The same target now permits both commands, and binding it once more must pick that up.
    target.disabled.clear();
    list.setTarget(&target);
    EXPECT_TRUE(load->isEnabled());

    // A plain QObject has no isActionEnabled to ask, so both actions are switched on.
    QObject plain;
    list.setTarget(&plain);
    EXPECT_TRUE(load->isEnabled());
    EXPECT_TRUE(save->isEnabled());
    list.clearTarget();

    // A target destroyed while it holds the commands takes them along: its
    // window closed, nothing is left enabled that would run nothing.
    auto *doomed = new StubTarget(QStringLiteral("doomed"), nullptr, nullptr);
    // Nothing is in the new target's disabled set, so both actions start enabled and their later
    // state comes from the deletion.
    list.setTarget(doomed);
    EXPECT_TRUE(save->isEnabled());
    delete doomed;
    EXPECT_FALSE(load->isEnabled());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(list.target());
    // Bound to another since, the target's end leaves them alone.
    auto *earlier = new StubTarget(QStringLiteral("earlier"), nullptr, nullptr);
    list.setTarget(earlier);
    // Rebinding must also end the list's interest in the earlier target. Otherwise its deletion
    // would disable actions that now belong to another one.
    list.setTarget(&target);
    delete earlier;
    EXPECT_TRUE(save->isEnabled());
    list.clearTarget();
}

// The signal depends on the action and the slot together. In the first row setChecked(true)
// already runs showPanel(true), and the trigger flips the state back to false, giving "window
// hide". In the other two rows the slot waits for the trigger, so setChecked leaves no call.
TEST(ActionConnectionList, CheckableActionsWithABoolSlotFollowToggled)
{
    const struct {
        const char *name;
        bool checkable;
        const char *slot;
        QStringList afterSetChecked; // toggled alone
        QStringList afterTrigger;
    } cases[] = {
        {"checkable, bool slot", true, "1showPanel(bool)", {"window show"}, {"window hide"}},
        {"checkable, plain slot", true, "1showOverlays()", {}, {"window overlays"}},
        {"plain, plain slot", false, "1showOverlays()", {}, {"window overlays"}},
    };
    StubTarget target(QStringLiteral("window"), nullptr, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QAction *action = ActionManager::instance()->createAction(QStringLiteral("test.kind.") + QLatin1String(c.name),
                                                                  QStringLiteral("Show"));
        // Set before the action enters the list, because the choice between toggled and triggered
        // depends on it.
        action->setCheckable(c.checkable);
        ActionConnectionList list;
        list.connectAction(action, c.slot);
        list.setTarget(&target);
        g_calls.clear();
        if (c.checkable)
            action->setChecked(true);
        EXPECT_EQ(g_calls, c.afterSetChecked);
        // Cleared between the two steps, so that a slot run by setChecked is not counted for the
        // trigger.
        g_calls.clear();
        action->trigger();
        EXPECT_EQ(g_calls, c.afterTrigger);
    }
}

// A list looks the identifier up when connectAction is called and keeps the action it found.
// Registering the identifier again changes what action() returns, but olderList still binds first,
// and second stays disabled.
TEST(ActionConnectionList, ARecreatedActionReplacesTheEntryButNotOlderLists)
{
    ActionManager *manager = ActionManager::instance();
    const QString id = QStringLiteral("test.replace.open");
    QAction *first = manager->createAction(id, QStringLiteral("Open..."), "Ctrl+O");
    ActionConnectionList olderList;
    olderList.connectAction(id, "1remove()");
    QAction *second = manager->createAction(id, QStringLiteral("Open..."), "Ctrl+O");
    ASSERT_NE(first, second);
    EXPECT_EQ(manager->action(id), second);
    EXPECT_EQ(first->parent(), manager) << "the earlier action is kept, not deleted";

    StubTarget target(QStringLiteral("window"), nullptr, nullptr);
    olderList.setTarget(&target);
    EXPECT_TRUE(first->isEnabled());
    EXPECT_FALSE(second->isEnabled());
}

// An identifier without an action is skipped with a log line, and the list stays empty. Comparing
// the whole message list also rules out further output.
TEST(ActionConnectionList, AnUnregisteredIdentifierAddsNothing)
{
    VkTest::LogCapture log("UI.ActionManager");
    ActionConnectionList list;
    list.connectAction(QStringLiteral("test.nothing.here"), "1remove()");
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(log.messages,
              QStringList{QStringLiteral("DEBUG ActionConnectionList::connectAction: null action for slot 1remove()")});

    log.clear();
    QAction *action = ActionManager::instance()->createAction(QStringLiteral("test.nothing.there"), QStringLiteral("X"));
    // Passing the action itself needs no look-up by identifier.
    list.connectAction(action, "1remove()");
    EXPECT_FALSE(list.isEmpty());
    EXPECT_EQ(log.messages, QStringList{QStringLiteral(
                                "DEBUG ActionConnectionList::connectAction: connect test.nothing.there to slot 1remove()")});
}

TEST(ActionManager, RegistryLookUps)
{
    ActionManager *manager = ActionManager::instance();
    EXPECT_EQ(manager->action(QStringLiteral("test.lookup.none")), nullptr);
    QWidget widget;
    // An unknown identifier leaves the widget as it was.
    manager->addActionToWidget(QStringLiteral("test.lookup.none"), &widget);
    EXPECT_TRUE(widget.actions().isEmpty());

    auto *made = new QAction(QStringLiteral("Made elsewhere"), &widget);
    manager->registerAction(QStringLiteral("test.lookup.made"), made);
    // Registering an action made elsewhere disables it, just as for one made by createAction: it
    // stays off until something binds it.
    EXPECT_FALSE(made->isEnabled());
    manager->addActionToWidget(QStringLiteral("test.lookup.made"), &widget);
    EXPECT_EQ(widget.actions(), QList<QAction *>{made});
    // The result is the number of entries removed, so a repeated call gives 0.
    EXPECT_EQ(manager->removeAction(QStringLiteral("test.lookup.made")), 1);
    EXPECT_EQ(manager->removeAction(QStringLiteral("test.lookup.made")), 0);

    EXPECT_EQ(manager->menu(QStringLiteral("test.lookup.menu")), nullptr);
    QMenu *menu = manager->createMenu(QStringLiteral("test.lookup.menu"));
    EXPECT_EQ(manager->menu(QStringLiteral("test.lookup.menu")), menu);
    // The menu has no parent to delete it, so the test does that itself.
    EXPECT_EQ(menu->parent(), nullptr);
    delete menu;
    EXPECT_NE(manager->undoGroup(), nullptr);
}

// Pins the table's size, its first and last entries and its spelling. A new identifier means
// changing the count here, and one added at the end also moves the last index from 44.
TEST(ActionIds, StandardIdentifiersAreDistinctAndWellFormed)
{
    using namespace Vostrek::UI::ActionIds;
    // Three parts: the fixed prefix, one of six groups, then letters alone. A digit or a fourth
    // part does not match.
    const QRegularExpression form(QStringLiteral("^vostrek\\.(application|project|edit|viewer|file|menu)\\.[a-zA-Z]+$"));
    QSet<QString> seen;
    for (const char *id : kStandardActionIdentifiers) {
        const QString text = QString::fromLatin1(id);
        EXPECT_TRUE(form.match(text).hasMatch()) << id;
        EXPECT_FALSE(seen.contains(text)) << id;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 45);
    EXPECT_STREQ(kStandardActionIdentifiers[0], "vostrek.application.new");
    EXPECT_STREQ(kStandardActionIdentifiers[44], "vostrek.menu.recentFiles");
    EXPECT_STREQ(kEditZoomToActualSize, "vostrek.edit.zoomToActualSize");
    EXPECT_STREQ(kProjectSaveAs, "vostrek.project.saveAs");
}

} // namespace

#include "vkActionManagerTest.moc"
