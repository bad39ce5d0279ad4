#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

class QAction;

namespace Vostrek {
namespace UI {

// The commands of one kind of IActionTarget, each with the slot it runs:
// setTarget connects them all to the active object, or disconnects and
// disables them all. Each target class keeps one list as a static of its
// unit, fills it on its first activation and reuses it for the life of the
// process. Slots are Qt's string signatures with their method code
// ("1save()"); the text is not copied, so pass string literals. GUI thread.
class ActionConnectionList
{
public:
    // A null action is logged and left out.
    void connectAction(QAction *action, const char *slot);
    // The registered action of the identifier; an unknown identifier is
    // logged and adds nothing.
    void connectAction(const QString &identifier, const char *slot);

    // Binds every listed action to target, dropping every other receiver of
    // the signal it uses: toggled(bool) for a checkable action whose slot
    // takes a bool, triggered() otherwise. Each is enabled as an
    // IActionTarget target says (isActionEnabled), else enabled. Null
    // unbinds and disables them all, and so does the bound target's
    // destruction: nothing is left enabled that would run nothing.
    void setTarget(QObject *target);
    void clearTarget() { setTarget(nullptr); }
    // The object the actions are bound to; null when unbound or when it has
    // been destroyed since.
    QObject *target() const { return m_target; }

    bool isEmpty() const { return m_connections.isEmpty(); }

    // The object a listed action runs its slot on now, whichever list binds
    // it; null when it is bound nowhere or its target has gone.
    static QObject *boundTarget(const QAction *action);

private:
    QList<QPair<QPointer<QAction>, const char *>> m_connections;
    QPointer<QObject> m_target;
    // Disables the actions when the bound target goes.
    QMetaObject::Connection m_targetWatch;
};

} // namespace UI
} // namespace Vostrek
