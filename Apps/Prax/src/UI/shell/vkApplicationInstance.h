#pragma once

#include "UI/shell/vkIpcQueue.h"

#include <QString>
#include <QStringList>

class QObject;

namespace Prax {

class ApplicationInstanceThread;

// Keeps the application to one process per user: the first launch owns the
// shared queue and listens on it, a later one hands its files or a focus
// request over and ends. Made by main before the QApplication and destroyed
// after it; main thread only.
class ApplicationInstance
{
public:
    // Message layout: an int32 type, then the path as UTF-16 units ending in
    // a 0 unit.
    enum MessageType { OpenFile = 0, Focus = 1 };
    static constexpr int kSlotCount = 3;
    static constexpr int kSlotSize = 4100;
    static constexpr int kMaxPathUnits = 2047;
    // How long a sender keeps trying while the queue is full.
    static constexpr int kSendTimeoutMs = 5000;
    static constexpr int kSendPauseMs = 10;

    explicit ApplicationInstance(const QString &key);
    ~ApplicationInstance();
    ApplicationInstance(const ApplicationInstance &) = delete;
    ApplicationInstance &operator=(const ApplicationInstance &) = delete;

    // True when this process goes on as the application: it made the queue
    // and listens, or the queue cannot be used at all (it then runs without
    // hand-over). False when another process owns the queue.
    bool start();
    bool isListening() const { return m_listener != nullptr; }
    // Stops listening and gives the queue up, as the destructor does. Called
    // as the event loop ends: a launch from then on becomes the application
    // itself rather than hand its files to a process that opens nothing
    // more. What is queued and unread, what the listener posted to the
    // receiver that it never got, and the handed-over files that the
    // receiver did not open (unopened) wait for the next owner.
    void release(const QStringList &unopened = QStringList());

    // Where the listener posts its events; main sets it once the
    // application controller exists.
    void setEventReceiver(QObject *receiver);

    // Throws std::invalid_argument "File name is too long" for a path of
    // more than kMaxPathUnits units. False, logged, when the message could
    // not be queued in time or the queue failed.
    bool sendFile(const QString &path);
    bool sendFocus();
    // Whether any send of this process failed.
    bool hasSendFailed() const { return m_sendFailed; }

    // Hands a later launch's files over to the running owner, in order, or
    // a request to come to the front when there are none. True when the
    // launch has nothing left to do. False when a send failed or timed out
    // (the owner is stopped or hangs, or another process keeps the queue's
    // lock): the launch then runs on its own, as one that cannot use the
    // queue does. It has said why and let go of the queue, which stays the
    // owner's with what was handed over. A path too long for a message is
    // logged and passed by.
    bool handOver(const QStringList &files);
    // The files this launch opens itself, in a window of its own, after
    // handOver returned false: the one whose send failed and those after it.
    QStringList filesToOpenAlone() const { return m_filesToOpenAlone; }

    IpcQueue &queue() { return m_queue; }

private:
    bool sendMessage(const char *message);
    static QString fullQueueText();
    void requeueUnopened(const QStringList &unopened);

    IpcQueue m_queue;
    ApplicationInstanceThread *m_listener = nullptr;
    QObject *m_receiver = nullptr;
    bool m_sendFailed = false;
    // Why the last send failed, in words for the console.
    QString m_sendFailure;
    QStringList m_filesToOpenAlone;
};

} // namespace Prax
