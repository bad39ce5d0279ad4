/*
 * Looks up two edit actions in the action manager and remembers each in a static guarded pointer
 * of its own.
 */
#include "UI/common/vkEditActions.h"

#include "UI/common/vkActionIds.h"
#include "UI/common/vkActionManager.h"

#include <QAction>
#include <QPointer>

namespace Prax {

namespace {

QAction *editAction(QPointer<QAction> &found, const char *identifier)
{
    // The pointer turns null when its action is deleted, so a lost action is looked up again, as a
    // failed lookup is.
    if (!found) {
        Vostrek::UI::ActionManager *manager = Vostrek::UI::ActionManager::instance();
        found = manager ? manager->action(QLatin1String(identifier)) : nullptr;
    }
    return found;
}

} // namespace

QAction *editDeleteAction()
{
    static QPointer<QAction> s_action;
    return editAction(s_action, Vostrek::UI::ActionIds::kEditDelete);
}

QAction *editDuplicateAction()
{
    static QPointer<QAction> s_action;
    return editAction(s_action, Vostrek::UI::ActionIds::kEditDuplicate);
}

} // namespace Prax
