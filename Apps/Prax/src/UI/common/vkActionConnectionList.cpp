/*
 * Binds a list of actions to the slots of whichever object is active. connectAction only records
 * pairs; setTarget makes or drops the connections, so a pair added later takes effect at the next
 * setTarget. The map behind boundTarget is shared by every list and holds the latest binding of
 * each action. Where two lists share an action, clear the old list before binding the new one,
 * because unbinding drops the action's receivers and map entry whichever list made them.
 */
#include "UI/common/vkActionConnectionList.h"

#include "UI/common/vkActionManager.h"
#include "UI/common/vkIActionTarget.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QAction>
#include <QByteArray>
#include <QHash>
#include <QObject>

namespace Vostrek {
namespace UI {

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("UI.ActionManager"));
    return s_logger;
}

// Qt's string form of the two signals, with the signal method code.
const char kToggledSignal[] = "2toggled(bool)";
const char kTriggeredSignal[] = "2triggered()";

// Where each listed action runs now, over every list.
QHash<const QAction *, QPointer<QObject>> &boundTargets()
{
    // The QPointer values turn null when a target is destroyed, so an entry left behind reads as
    // unbound.
    static QHash<const QAction *, QPointer<QObject>> s_targets;
    return s_targets;
}

} // namespace

QObject *ActionConnectionList::boundTarget(const QAction *action)
{
    return boundTargets().value(action);
}

void ActionConnectionList::connectAction(QAction *action, const char *slot)
{
    if (!action) {
        LOG4CPLUS_DEBUG(logger(), "ActionConnectionList::connectAction: null action for slot " << slot);
        return;
    }
    LOG4CPLUS_DEBUG(logger(), "ActionConnectionList::connectAction: connect "
                                  << action->objectName().toStdString() << " to slot " << slot);
    m_connections.append(qMakePair(QPointer<QAction>(action), slot));
}

void ActionConnectionList::connectAction(const QString &identifier, const char *slot)
{
    connectAction(ActionManager::instance()->action(identifier), slot);
}

// The string forms are this list's interface: each target names its slots
// by signature, so the connections are made by name.
void ActionConnectionList::setTarget(QObject *target)
{
    m_target = target;
    // The watch on the former target goes first; otherwise its later destruction would disable
    // actions that are bound to the new one.
    QObject::disconnect(m_targetWatch);
    if (target) {
        QList<QPointer<QAction>> actions;
        for (const auto &connection : qAsConst(m_connections))
            actions.append(connection.first);
        // A target destroyed while bound is not deactivated first.
        m_targetWatch = QObject::connect(target, &QObject::destroyed, target, [actions] {
            // Works on a captured copy of the actions and not on the list, and skips those deleted
            // since.
            for (const QPointer<QAction> &action : actions) {
                if (action)
                    action->setEnabled(false);
            }
        });
    }
    const IActionTarget *commands = dynamic_cast<const IActionTarget *>(target);
    // Walks a copy, so the loop holds even if code reacting to setEnabled changes the list.
    const auto connections = m_connections;
    for (const auto &connection : connections) {
        QAction *action = connection.first;
        const char *slot = connection.second;
        if (!action)
            continue;
        // "1setGrid(bool)" on a checkable action uses toggled(bool); "1save()" uses triggered()
        // even there.
        const bool toggles = action->isCheckable() && QByteArray(slot).contains("(bool)");
        const char *signal = toggles ? kToggledSignal : kTriggeredSignal;
        if (target) {
            LOG4CPLUS_DEBUG(logger(), "    connect " << action->text().toStdString() << " to " << slot);
            action->setProperty("connectedTo", QStringLiteral("%1 %2 %3")
                                                   .arg(QString::fromLatin1(target->metaObject()->className()),
                                                        target->objectName(), QString::fromLatin1(slot)));
        } else {
            LOG4CPLUS_DEBUG(logger(), "    disconnect " << action->text().toStdString());
            action->setProperty("connectedTo", QString());
        }
        // A null receiver matches every receiver of this signal. Without this, binding twice would
        // run the slot twice per click.
        QObject::disconnect(action, signal, nullptr, nullptr);
        if (target)
            boundTargets().insert(action, target);
        else
            boundTargets().remove(action);
        if (target) {
            action->setEnabled(!commands || commands->isActionEnabled(action));
            QObject::connect(action, signal, target, slot);
        } else {
            action->setEnabled(false);
        }
    }
}

} // namespace UI
} // namespace Vostrek
