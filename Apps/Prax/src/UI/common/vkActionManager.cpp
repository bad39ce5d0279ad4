/*
 * Keeps the application's actions and menus in maps by identifier, and turns focus events into
 * activation of command targets. The event filter hands the object that gained focus to
 * makeTargetActive, which finds its innermost target and walks parentTarget links to switch the
 * old chain off and the new one on, both up to a common target. The current target is file-level
 * state, so static functions and a target's destructor reach it without creating a manager.
 */
#include "UI/common/vkActionManager.h"

#include "UI/common/vkIActionTarget.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QMenu>
#include <QUndoGroup>
#include <QWidget>

namespace Vostrek {
namespace UI {

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("UI.ActionManager"));
    return s_logger;
}

// Longer than any chain the application builds; stops a walk should a
// chain ever loop back on itself.
const int kMaxChainLength = 64;

ActionManager *s_instance = nullptr;
// The innermost target of the active chain; the outer ones are reached from it through
// parentTarget. Not owned.
IActionTarget *s_currentTarget = nullptr;

const char *classNameOf(const QObject *object)
{
    // A null const char* must not be streamed into the log, so null gets a text of its own.
    return object ? object->metaObject()->className() : "0";
}

const char *classNameOf(IActionTarget *target)
{
    if (!target)
        return "None";
    // A cross-cast: IActionTarget does not derive from QObject, but the object behind it may have
    // both as bases.
    if (const auto *object = dynamic_cast<QObject *>(target))
        return object->metaObject()->className();
    return "IActionTarget";
}

bool chainContains(IActionTarget *chain, IActionTarget *target)
{
    // A null target or an empty chain gives false, since the loop ends at the first null.
    int length = 0;
    for (IActionTarget *t = chain; t && length < kMaxChainLength; t = t->parentTarget(), ++length) {
        if (t == target)
            return true;
    }
    Q_ASSERT(length < kMaxChainLength);
    return false;
}

// The innermost target among object and its ancestors; null when none is.
IActionTarget *targetOf(QObject *object)
{
    // Climbs QObject parents, starting with object itself, and not the parentTarget links; the two
    // paths may differ.
    IActionTarget *target = nullptr;
    for (QObject *o = object; o && !target; o = o->parent())
        target = dynamic_cast<IActionTarget *>(o);
    return target;
}

// The last element of the current chain that also occurs in the new one:
// with long chains that is the outermost shared target.
IActionTarget *commonTarget(IActionTarget *current, IActionTarget *next)
{
    // The walk goes on after a match, so a later one replaces it. With current chain A, W, S and
    // next chain B, W, S the result is S: makeTargetActive then deactivates A and W, and activates
    // B and W.
    IActionTarget *common = nullptr;
    int length = 0;
    for (IActionTarget *t = current; t && length < kMaxChainLength; t = t->parentTarget(), ++length) {
        if (chainContains(next, t))
            common = t;
    }
    return common;
}

} // namespace

ActionManager *ActionManager::instance()
{
    if (!s_instance)
        s_instance = new ActionManager;
    return s_instance;
}

ActionManager::ActionManager()
    : QObject(nullptr)
    , m_undoGroup(new QUndoGroup(this))
{
    // A filter on the application object sees the events of the GUI thread's objects before their
    // receivers do, so the application must exist by now.
    Q_ASSERT(qApp);
    if (qApp)
        qApp->installEventFilter(this);
}

ActionManager::~ActionManager() = default;

QAction *ActionManager::createAction(const QString &identifier, const QString &text, const char *shortcut)
{
    auto *action = new QAction(text, this);
    action->setObjectName(identifier);
    if (shortcut)
        action->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    registerAction(identifier, action);
    return action;
}

void ActionManager::registerAction(const QString &identifier, QAction *action)
{
    // A null action leaves an entry that action() reports just like an unknown identifier.
    m_actions.insert(identifier, action);
    if (action)
        action->setEnabled(false);
}

int ActionManager::removeAction(const QString &identifier)
{
    // Drops the map entry and returns 1, or 0 when there was none; the action itself is not
    // deleted.
    return m_actions.remove(identifier);
}

QAction *ActionManager::action(const QString &identifier) const
{
    return m_actions.value(identifier);
}

void ActionManager::addActionToWidget(const QString &identifier, QWidget *widget)
{
    QAction *registered = action(identifier);
    // The widget does not take ownership, so one action can sit in several menus and show the same
    // state in each.
    if (registered && widget)
        widget->addAction(registered);
}

QMenu *ActionManager::createMenu(const QString &identifier)
{
    auto *menu = new QMenu;
    menu->setObjectName(identifier);
    // A second menu of the same identifier takes over the entry; the earlier menu is not deleted.
    m_menus.insert(identifier, menu);
    return menu;
}

QMenu *ActionManager::menu(const QString &identifier)
{
    return m_menus[identifier];
}

IActionTarget *ActionManager::currentTarget()
{
    return s_currentTarget;
}

void ActionManager::forgetTarget(IActionTarget *target)
{
    // Compares addresses without calling the target, whose derived part is already destroyed when
    // its base destructor gets here. With no current target left, the next makeTargetActive
    // activates its whole new chain.
    if (s_currentTarget == target)
        s_currentTarget = nullptr;
}

void ActionManager::makeTargetActive(QObject *object)
{
    LOG4CPLUS_DEBUG(logger(), "makeTargetActive: " << classNameOf(object));

    IActionTarget *next = targetOf(object);
    // Focus moving between widgets of one target ends here, so its commands are not unbound and
    // bound again.
    if (!next || next == s_currentTarget)
        return;

    IActionTarget *common = commonTarget(s_currentTarget, next);
    LOG4CPLUS_DEBUG(logger(), " - common parent: " << classNameOf(common));

    int length = 0;
    for (IActionTarget *t = s_currentTarget; t && t != common && length < kMaxChainLength;
         t = t->parentTarget(), ++length)
        t->setActive(false);
    // Switched between the two walks: currentTarget() still gives the old target during
    // setActive(false) and already the new one during setActive(true).
    s_currentTarget = next;
    length = 0;
    for (IActionTarget *t = next; t && t != common && length < kMaxChainLength; t = t->parentTarget(), ++length)
        t->setActive(true);
}

void ActionManager::activateTargetOf(QObject *object)
{
    IActionTarget *target = targetOf(object);
    // With no current target nothing is contained, so the first call activates the chain.
    if (target && !chainContains(s_currentTarget, target))
        makeTargetActive(object);
}

// Losing the focus deactivates nothing: the last active chain keeps its
// commands until another target gains the focus.
bool ActionManager::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        LOG4CPLUS_DEBUG(logger(), "FocusIn: focusWidget = " << classNameOf(QApplication::focusWidget())
                                                            << " watched = " << classNameOf(watched));
        makeTargetActive(watched);
    } else if (event->type() == QEvent::FocusOut) {
        LOG4CPLUS_DEBUG(logger(), "FocusOut: focusWidget = " << classNameOf(QApplication::focusWidget()));
        // targetOf finds nothing for null, so this leaves the active chain as it is.
        makeTargetActive(nullptr);
    }
    // The filter just observes; the event goes on to its receiver.
    return false;
}

} // namespace UI
} // namespace Vostrek
