#include "UI/common/vkSaveGate.h"

#include "UI/common/vkActionConnectionList.h"
#include "UI/common/vkActionManager.h"
#include "UI/common/vkIActionTarget.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFileOpenEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>

namespace Prax {

namespace {

// The key of each held input event begins so.
const QByteArray kInputKey = QByteArrayLiteral("input:");

// The window a context lives in: its own for a widget, its nearest widget
// ancestor's for another object; null for one outside every window.
QWidget *windowOf(QObject *object)
{
    for (QObject *o = object; o; o = o->parent()) {
        if (auto *widget = qobject_cast<QWidget *>(o))
            return widget->window();
    }
    return nullptr;
}

// A copy of an input event the gate keeps for later; null for a kind it
// does not keep.
std::shared_ptr<QEvent> copyOf(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        const auto *e = static_cast<const QMouseEvent *>(event);
        auto copy = std::make_shared<QMouseEvent>(e->type(), e->localPos(), e->windowPos(), e->screenPos(),
                                                  e->button(), e->buttons(), e->modifiers(), e->source());
        copy->setTimestamp(e->timestamp());
        return copy;
    }
    case QEvent::Wheel: {
        const auto *e = static_cast<const QWheelEvent *>(event);
        auto copy = std::make_shared<QWheelEvent>(e->position(), e->globalPosition(), e->pixelDelta(), e->angleDelta(),
                                                  e->buttons(), e->modifiers(), e->phase(), e->inverted(), e->source());
        copy->setTimestamp(e->timestamp());
        return copy;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto *e = static_cast<const QKeyEvent *>(event);
        auto copy = std::make_shared<QKeyEvent>(e->type(), e->key(), e->modifiers(), e->nativeScanCode(),
                                                e->nativeVirtualKey(), e->nativeModifiers(), e->text(),
                                                e->isAutoRepeat(), ushort(e->count()));
        copy->setTimestamp(e->timestamp());
        return copy;
    }
    case QEvent::ContextMenu: {
        const auto *e = static_cast<const QContextMenuEvent *>(event);
        return std::make_shared<QContextMenuEvent>(e->reason(), e->pos(), e->globalPos(), e->modifiers());
    }
    case QEvent::InputMethod:
        return std::make_shared<QInputMethodEvent>(*static_cast<const QInputMethodEvent *>(event));
    default:
        return nullptr;
    }
}

} // namespace

SaveGate &SaveGate::instance()
{
    static SaveGate *s_gate = new SaveGate;
    return *s_gate;
}

std::shared_ptr<void> SaveGate::hold()
{
    if (m_holds++ == 0) {
        m_ownWindows.clear();
        m_waitsAtHold = m_waits;
        // Installed anew at each first hold: the filter installed last sees
        // an event first, before the application's own filters act on it.
        if (qApp)
            qApp->installEventFilter(this);
    }
    return std::shared_ptr<void>(nullptr, [this](void *) { release(); });
}

void SaveGate::release()
{
    Q_ASSERT(m_holds > 0);
    if (m_holds == 0 || --m_holds > 0)
        return;
    if (qApp)
        qApp->removeEventFilter(this);
    m_ownWindows.clear();
    // Once the event loop has unwound the save's own frames.
    if (!m_deferred.isEmpty())
        QTimer::singleShot(0, this, [this] { runDeferred(); });
}

std::shared_ptr<void> SaveGate::waitInEventLoop()
{
    ++m_waits;
    return std::shared_ptr<void>(nullptr, [this](void *) { --m_waits; });
}

bool SaveGate::isInsideASave() const
{
    return isHeld() && m_waits > m_waitsAtHold;
}

bool SaveGate::deferWhileHeld(QObject *context, const QByteArray &key, std::function<void()> call)
{
    return defer(context, key, std::move(call), windowOf(context));
}

bool SaveGate::defer(QObject *context, const QByteArray &key, std::function<void()> call, QWidget *window)
{
    if (!isHeld())
        return false;
    const bool queued = std::any_of(m_deferred.cbegin(), m_deferred.cend(), [&](const Deferred &deferred) {
        return deferred.context == context && deferred.key == key;
    });
    if (!queued)
        m_deferred.append({context, key, std::move(call), window && window->isVisible() ? window : nullptr});
    return true;
}

bool SaveGate::holdInput(QObject *receiver, const QEvent *event)
{
    std::shared_ptr<QEvent> copy = copyOf(event);
    if (!copy)
        return false;
    // A key of its own for each: input is never merged.
    static quint64 s_sequence = 0;
    const QByteArray key = kInputKey + QByteArray::number(++s_sequence);
    QPointer<QObject> guarded(receiver);
    return deferWhileHeld(receiver, key, [guarded, copy] {
        if (guarded)
            QCoreApplication::sendEvent(guarded, copy.get());
    });
}

// The command is given to the object its action was bound to when it came
// (a window, or the application for its own commands), else to the chain
// of the innermost active target: after the save it runs there, whichever
// window the user has gone on to since, and the commands are bound again to
// what has the focus then.
bool SaveGate::deferCommand(QObject *command, QObject *origin, std::function<void()> call)
{
    const QByteArray key = "command:" + QByteArray::number(quintptr(origin), 16);
    QPointer<QObject> target(origin);
    const bool hadTarget = origin;
    return defer(
        command, key,
        [target, hadTarget, call] {
            if (hadTarget && !target)
                return;
            using Vostrek::UI::ActionManager;
            QPointer<QObject> before = dynamic_cast<QObject *>(ActionManager::currentTarget());
            if (target)
                ActionManager::makeTargetActive(target);
            call();
            if (before)
                ActionManager::makeTargetActive(before);
            ActionManager::makeTargetActive(QApplication::focusWidget());
        },
        windowOf(origin));
}

void SaveGate::runDeferred()
{
    // One already running (a command's box runs the event loop) goes on
    // with what comes meanwhile; a command that meets a new save leaves the
    // rest for that save's end.
    if (m_running)
        return;
    const QScopedValueRollback<bool> running(m_running, true);
    while (!isHeld() && !m_deferred.isEmpty()) {
        const Deferred entry = m_deferred.takeFirst();
        const bool windowClosed = entry.openWindow.isNull() ? false : !entry.openWindow->isVisible();
        if (!entry.context || windowClosed)
            continue;
        entry.call();
    }
}

bool SaveGate::holdsInput() const
{
    return std::any_of(m_deferred.cbegin(), m_deferred.cend(),
                       [](const Deferred &deferred) { return deferred.key.startsWith(kInputKey); });
}

bool SaveGate::takesInput(const QObject *receiver) const
{
    const auto *widget = qobject_cast<const QWidget *>(receiver);
    if (!widget)
        return true;
    const QWidget *window = widget->window();
    return std::any_of(m_ownWindows.cbegin(), m_ownWindows.cend(),
                       [window](const QPointer<QWidget> &own) { return own == window; });
}

bool SaveGate::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show: {
        // Not a window given back by the window system: it was there before.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->isWindow() && !event->spontaneous() && !takesInput(widget))
            m_ownWindows.append(widget);
        return false;
    }
    case QEvent::MouseMove:
        // Hovering goes on, unless it would overtake input held before it: a
        // drag whose release waits would follow the pointer.
        if (static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton && !holdsInput())
            return false;
        Q_FALLTHROUGH();
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
        if (takesInput(watched))
            return false;
        holdInput(watched, event);
        return true;
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        // Not taken: the platform gives the same as mouse input, which is held.
        if (takesInput(watched))
            return false;
        event->ignore();
        return true;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        // Refused where it is shown: the drag ends with the drop, and its
        // data stays with its source.
        if (takesInput(watched))
            return false;
        static_cast<QDropEvent *>(event)->ignore();
        return true;
    case QEvent::Shortcut: {
        if (auto *action = qobject_cast<QAction *>(watched)) {
            const QList<QWidget *> widgets = action->associatedWidgets();
            if (std::any_of(widgets.cbegin(), widgets.cend(), [this](QWidget *w) { return takesInput(w); })
                && !widgets.isEmpty())
                return false;
            QObject *origin = Vostrek::UI::ActionConnectionList::boundTarget(action);
            if (!origin)
                origin = dynamic_cast<QObject *>(Vostrek::UI::ActionManager::currentTarget());
            QPointer<QAction> guarded(action);
            deferCommand(action, origin, [guarded] {
                if (guarded && guarded->isEnabled())
                    guarded->trigger();
            });
            return true;
        }
        if (auto *shortcut = qobject_cast<QShortcut *>(watched)) {
            if (takesInput(shortcut->parentWidget()))
                return false;
            QPointer<QShortcut> guarded(shortcut);
            deferWhileHeld(shortcut, QByteArrayLiteral("activated"), [guarded] {
                if (guarded && guarded->isEnabled())
                    emit guarded->activated();
            });
            return true;
        }
        return false;
    }
    case QEvent::Close: {
        // Its question comes after the save, and its answer is carried out.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || !widget->isWindow() || widget->windowType() == Qt::Popup || takesInput(widget))
            return false;
        event->ignore();
        QPointer<QWidget> guarded(widget);
        deferWhileHeld(widget, QByteArrayLiteral("close"), [guarded] {
            if (guarded)
                guarded->close();
        });
        return true;
    }
    case QEvent::FileOpen: {
        // From the system or a later launch: opened after the save.
        const QString file = static_cast<QFileOpenEvent *>(event)->file();
        QPointer<QObject> receiver(watched);
        deferWhileHeld(watched, "open:" + file.toUtf8(), [receiver, file] {
            if (receiver)
                QCoreApplication::postEvent(receiver, new QFileOpenEvent(file));
        });
        return true;
    }
    default:
        return false;
    }
}

} // namespace Prax
