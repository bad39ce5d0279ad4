#pragma once

#include <QAtomicPointer>
#include <QMutex>
#include <QThread>

namespace Prax {

class IpcQueue;

// The first instance's listener: takes the messages of later launches out of
// the queue, one a pass, and posts each as an event to the receiver (a file
// to open, or a request to come to the front). Made and stopped by the
// ApplicationInstance on the main thread; runs at low priority.
class ApplicationInstanceThread : public QThread
{
    Q_OBJECT

public:
    // How long one pass waits for the stop signal.
    static constexpr int kPollMs = 1000;

    explicit ApplicationInstanceThread(IpcQueue *queue);
    ~ApplicationInstanceThread() override;

    // The object the events go to. Until there is one, messages stay in the
    // queue: an event posted to nobody would be lost.
    void setReceiver(QObject *receiver) { m_receiver.storeRelease(receiver); }

    // Main thread only.
    void stop();

protected:
    void run() override;

private:
    // True when a message was taken.
    bool takeMessage(char *buffer, QObject *receiver);

    IpcQueue *m_queue;
    QAtomicPointer<QObject> m_receiver;
    // Held by the main thread until stop(): the listener's timed lock on it
    // is both its pause and its stop signal.
    QMutex m_stopMutex;
    bool m_stopped = false;
};

} // namespace Prax
