/*
 * Polls the shared queue on a thread of its own and turns each message of a known type into a Qt
 * event for the receiver. A mutex serves as the stop signal: it is locked from construction until
 * stop(), and the loop ends once it can take it. Each pass takes at most one message, so a burst
 * of files is posted in queue order over several passes. ApplicationInstance calls stop(), then
 * wait(), before deleting the thread.
 */
#include "UI/shell/vkApplicationInstanceThread.h"

#include "UI/shell/vkApplicationInstance.h"
#include "UI/shell/vkIpcQueue.h"

#include <vkStreamQt.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileOpenEvent>
#include <QFocusEvent>
#include <QVector>

#include <cstring>

namespace Prax {

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("UI.ApplicationInstance"));
    return s_logger;
}

} // namespace

ApplicationInstanceThread::ApplicationInstanceThread(IpcQueue *queue)
    : m_queue(queue)
{
    // Locked before run() can start, by the creating thread, which must also be the one to unlock
    // it.
    m_stopMutex.lock();
}

ApplicationInstanceThread::~ApplicationInstanceThread()
{
    // After stop() the mutex is no longer held here, and unlocking it twice is undefined.
    if (!m_stopped)
        m_stopMutex.unlock();
}

void ApplicationInstanceThread::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_stopMutex.unlock();
}

void ApplicationInstanceThread::run()
{
    QVector<char> buffer(ApplicationInstance::kSlotSize, 0);
    bool lockFailing = false;
    try {
        // The timed wait is also the pause between passes, and stop() cuts it short.
        while (!m_stopMutex.tryLock(kPollMs)) {
            QObject *receiver = m_receiver.loadAcquire();
            // With no receiver set, messages stay in the queue rather than being taken and lost.
            if (!receiver)
                continue;
            try {
                try {
                    takeMessage(buffer.data(), receiver);
                } catch (const std::out_of_range &error) {
                    // A header another process wrote wrong: the queue is
                    // emptied and stays in use.
                    LOG4CPLUS_ERROR(logger(), "Resetting the IPC queue: " << error.what());
                    m_queue->reset();
                }
                // Also reached after a successful reset, so a later lock failure is logged afresh.
                lockFailing = false;
            } catch (const lock_error &error) {
                // Nothing was read: the message waits for a later pass.
                // Reported once for each run of failed passes.
                if (!lockFailing)
                    LOG4CPLUS_ERROR(logger(), "Skipping the IPC queue: " << error.what());
                lockFailing = true;
            }
        }
        m_stopMutex.unlock();
    } catch (const std::exception &error) {
        LOG4CPLUS_ERROR(logger(), "Some serious problem with IPC queue: " << error.what());
    }
}

bool ApplicationInstanceThread::takeMessage(char *buffer, QObject *receiver)
{
    const int size = ApplicationInstance::kSlotSize;
    if (!m_queue->receive(buffer, size))
        return false;
    qint32 type = -1;
    std::memcpy(&type, buffer, sizeof type);
    if (type == ApplicationInstance::OpenFile) {
        // Never past the slot, whatever the sender left in it.
        const auto *units = reinterpret_cast<const ushort *>(buffer + 4);
        int length = 0;
        // The largest path ends at byte 4 + 2047 * 2 = 4098, leaving two of the slot's 4100 bytes
        // for the closing 0 unit.
        while (length < ApplicationInstance::kMaxPathUnits && units[length] != 0)
            ++length;
        const QString path = QDir::fromNativeSeparators(QString::fromUtf16(units, length));
        // Each handed-over file leaves a trace from here to its window.
        LOG4CPLUS_INFO(logger(), "Received " << path << " from a later launch");
        // Posting is thread-safe and hands the event to Qt, which deletes it after delivery in the
        // receiver's thread.
        QCoreApplication::postEvent(receiver, new QFileOpenEvent(path));
    } else if (type == ApplicationInstance::Focus) {
        QCoreApplication::postEvent(receiver, new QFocusEvent(QEvent::FocusIn, Qt::OtherFocusReason));
    } else {
        LOG4CPLUS_ERROR(logger(), "Ignoring an IPC message of unknown type " << type);
    }
    return true;
}

} // namespace Prax
