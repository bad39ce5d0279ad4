#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <functional>
#include <memory>

class QEvent;
class QWidget;

namespace Prax {

// Keeps everything but the save itself from asking the user anything while
// a save or copy runs anywhere in the process. A save's progress re-enters
// the event loop, and a box or dialog opened from there runs a loop of its
// own above the save, which then cannot go on, nor end on Cancel, until the
// box is answered.
//
// From the first moment of a save to its end the gate holds the user's input
// to every window that was already there: only the windows that appear
// during the save (its progress box and its own questions) take input, and
// none of them blocks the others, so that input reaches the gate the same
// way whether a box shows or not. What the gate holds is kept, and given
// after the last save has ended, in the order it came:
// - typing, clicks, drags and the wheel go to the widget they were given to,
//   while it lives and its window is open, so that a field holds what was
//   typed and a drag whose button was let go during the save ends there;
// - a command given by key or menu runs on the window it was given to, once
//   for that window and command, not at all once that window has gone or
//   been closed;
// - a window's close, a file handed over by the system or a later launch,
//   and every entry point that code reaches directly (deferWhileHeld).
// A drag and drop cannot wait for its drag, which ends with the drop: a drop
// onto a held window is refused, and the dragged data stays where it was.
// The process's one instance; GUI thread only.
class SaveGate : public QObject
{
public:
    static SaveGate &instance();

    // Holds the gate for as long as the handle lives; holds nest.
    std::shared_ptr<void> hold();
    bool isHeld() const { return m_holds > 0; }

    // While the gate is held: queues call to run after the last hold ends,
    // once for the same context and key however often it comes, and returns
    // true. Returns false and does nothing otherwise. A call whose context
    // is gone by then does not run, nor does one whose context is a widget
    // whose window was open then and has been closed since.
    bool deferWhileHeld(QObject *context, const QByteArray &key, std::function<void()> call);

    // Marks, for as long as the handle lives, that a save waits in the event
    // loop (its progress steps, its own question): code that runs meanwhile
    // is reached from the event loop (a timer, a file watcher), not from the
    // save.
    std::shared_ptr<void> waitInEventLoop();
    // Whether the gate is held and the code now running was reached from the
    // event loop a save waits in: a box it asks for would open inside the
    // save.
    bool isInsideASave() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SaveGate() = default;

    void release();
    void runDeferred();
    // Whether input the user gave waits in the queue.
    bool holdsInput() const;
    // Whether input to the widget's window goes on while the gate is held.
    bool takesInput(const QObject *receiver) const;
    // Keeps a copy of the input event for its receiver; false for an event
    // the gate cannot keep.
    bool holdInput(QObject *receiver, const QEvent *event);
    bool deferCommand(QObject *command, QObject *origin, std::function<void()> call);
    bool defer(QObject *context, const QByteArray &key, std::function<void()> call, QWidget *window);

    struct Deferred
    {
        QPointer<QObject> context;
        QByteArray key;
        std::function<void()> call;
        // The context's window, when it was open as the call was queued.
        QPointer<QWidget> openWindow;
    };

    int m_holds = 0;
    // Event loops a save waits in, and how many of them were there when the
    // first hold began (a save started from a loading's progress step).
    int m_waits = 0;
    int m_waitsAtHold = 0;
    bool m_running = false;
    QVector<Deferred> m_deferred;
    // The windows shown since the gate was raised: the save's own.
    QVector<QPointer<QWidget>> m_ownWindows;
};

} // namespace Prax
