#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <functional>
#include <memory>

namespace Prax {

// Keeps everything but the save itself from asking the user anything while
// a save or copy runs anywhere in the process. A save's progress re-enters
// the event loop, and a box or dialog opened from there runs a loop of its
// own above the save, which then cannot go on, nor end on Cancel, until the
// box is answered.
//
// From the first moment of a save to its end the gate holds the user's input
// to every window that was already there: only the windows that appear
// during the save (its progress box and its own questions) take input. A
// command given meanwhile by key or menu, a window's close, a file handed
// over by the system or a later launch, and every entry point that code
// reaches directly (deferWhileHeld) run once each after the last save has
// ended, in the order they came. The process's one instance; GUI thread only.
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
    // is gone by then does not run.
    bool deferWhileHeld(QObject *context, const QByteArray &key, std::function<void()> call);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SaveGate() = default;

    void release();
    void runDeferred();
    // Whether input to the widget's window goes on while the gate is held.
    bool takesInput(const QObject *receiver) const;

    struct Deferred
    {
        QPointer<QObject> context;
        QByteArray key;
        std::function<void()> call;
    };

    int m_holds = 0;
    QVector<Deferred> m_deferred;
    // The windows shown since the gate was raised: the save's own.
    QVector<QPointer<QWidget>> m_ownWindows;
};

} // namespace Prax
