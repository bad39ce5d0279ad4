#include "UI/common/vkSaveGate.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileOpenEvent>
#include <QMouseEvent>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace Prax {

SaveGate &SaveGate::instance()
{
    static SaveGate *s_gate = new SaveGate;
    return *s_gate;
}

std::shared_ptr<void> SaveGate::hold()
{
    if (m_holds++ == 0 && qApp) {
        m_ownWindows.clear();
        // Installed anew at each first hold: the filter installed last sees
        // an event first, before the application's own filters act on it.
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

bool SaveGate::deferWhileHeld(QObject *context, const QByteArray &key, std::function<void()> call)
{
    if (!isHeld())
        return false;
    const bool queued = std::any_of(m_deferred.cbegin(), m_deferred.cend(), [&](const Deferred &deferred) {
        return deferred.context == context && deferred.key == key;
    });
    if (!queued)
        m_deferred.append({context, key, std::move(call)});
    return true;
}

// One that meets a new save (a deferred Save, then a deferred Export) waits
// for it again through its own entry point.
void SaveGate::runDeferred()
{
    const QVector<Deferred> deferred = std::move(m_deferred);
    m_deferred.clear();
    for (const Deferred &entry : deferred) {
        if (entry.context)
            entry.call();
    }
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
        // Hovering goes on; a drag begun before the save does not.
        if (static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton)
            return false;
        return !takesInput(watched);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return !takesInput(watched);
    case QEvent::Shortcut: {
        // A command given by its key runs after the save.
        if (auto *action = qobject_cast<QAction *>(watched)) {
            const QList<QWidget *> widgets = action->associatedWidgets();
            if (std::any_of(widgets.cbegin(), widgets.cend(), [this](QWidget *w) { return takesInput(w); })
                && !widgets.isEmpty())
                return false;
            QPointer<QAction> guarded(action);
            deferWhileHeld(action, QByteArrayLiteral("trigger"), [guarded] {
                if (guarded)
                    guarded->trigger();
            });
            return true;
        }
        if (auto *shortcut = qobject_cast<QShortcut *>(watched)) {
            if (takesInput(shortcut->parentWidget()))
                return false;
            deferWhileHeld(shortcut, QByteArrayLiteral("activated"), [shortcut] { emit shortcut->activated(); });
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
        deferWhileHeld(widget, QByteArrayLiteral("close"), [widget] { widget->close(); });
        return true;
    }
    case QEvent::FileOpen: {
        // From the system or a later launch: opened after the save.
        const QString file = static_cast<QFileOpenEvent *>(event)->file();
        deferWhileHeld(watched, "open:" + file.toUtf8(),
                       [watched, file] { QCoreApplication::postEvent(watched, new QFileOpenEvent(file)); });
        return true;
    }
    default:
        return false;
    }
}

} // namespace Prax
