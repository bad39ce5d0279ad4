#pragma once

#include "UI/common/vkUIFwd.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QUndoGroup;
class QWidget;

namespace Vostrek {
namespace UI {

class IActionTarget;

// The process-wide registry of commands: every QAction exists once, is
// found by its identifier ("vostrek.project.save") and stays disabled until
// the target holding the keyboard focus binds it. The manager watches the
// focus of the whole application and activates and deactivates the chains
// of IActionTarget objects accordingly. It also holds the undo group of
// every project's undo stack. Made by the first instance() call, after the
// QApplication exists, and never deleted; owns its actions. GUI thread.
class ActionManager : public QObject
{
    Q_OBJECT

public:
    static ActionManager *instance();

    // A disabled action named by the identifier, owned by the manager,
    // registered in place of any earlier action of that identifier (which is
    // not deleted). shortcut is portable ASCII text such as "Ctrl+Shift+S".
    QAction *createAction(const QString &identifier, const QString &text, const char *shortcut = nullptr);
    // Registers an action made elsewhere, and disables it.
    void registerAction(const QString &identifier, QAction *action);
    int removeAction(const QString &identifier);
    QAction *action(const QString &identifier) const;
    // Adds the registered action to the widget (a menu, a window); nothing
    // when the identifier is unknown.
    void addActionToWidget(const QString &identifier, QWidget *widget);

    // A menu without parent, named by the identifier; the caller gives it a
    // home.
    QMenu *createMenu(const QString &identifier);
    // The registered menu, or null (the identifier then gets an empty entry).
    QMenu *menu(const QString &identifier);

    QUndoGroup *undoGroup() const { return m_undoGroup; }

    // The innermost active target, or null.
    static IActionTarget *currentTarget();
    // Makes the first target among object and its QObject ancestors the
    // current one: the part of the old chain it does not share is
    // deactivated, then the new chain down to the shared part is activated,
    // innermost first. Nothing changes when no ancestor is a target.
    static void makeTargetActive(QObject *object);
    // The same, unless object's target is already in the active chain: a
    // click into a window that holds the commands leaves a panel of it that
    // has them active.
    static void activateTargetOf(QObject *object);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class IActionTarget;

    ActionManager();
    ~ActionManager() override;

    static void forgetTarget(IActionTarget *target);

    QMap<QString, QMenu *> m_menus;
    // Guarded: an action deleted by someone else is no longer handed out.
    QMap<QString, QPointer<QAction>> m_actions;
    QUndoGroup *m_undoGroup = nullptr;
};

} // namespace UI
} // namespace Vostrek
