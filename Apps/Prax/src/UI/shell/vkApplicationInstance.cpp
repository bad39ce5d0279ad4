#include "UI/shell/vkApplicationInstance.h"

#include "UI/shell/vkApplicationInstanceThread.h"

#include <vkStreamQt.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileOpenEvent>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <cstring>

namespace Prax {

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("UI.ApplicationInstance"));
    return s_logger;
}

QVector<char> fileMessage(const QString &path)
{
    QVector<char> message(ApplicationInstance::kSlotSize, 0);
    const qint32 type = ApplicationInstance::OpenFile;
    std::memcpy(message.data(), &type, sizeof type);
    std::memcpy(message.data() + 4, path.utf16(), size_t(path.size()) * 2);
    return message;
}

// Takes the file-open events sent to one receiver before anybody else sees
// them, while it is installed on the application object.
class FileOpenCatcher : public QObject
{
public:
    explicit FileOpenCatcher(QObject *receiver)
        : m_receiver(receiver)
    {
    }

    QStringList files;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_receiver || event->type() != QEvent::FileOpen)
            return false;
        files << static_cast<QFileOpenEvent *>(event)->file();
        return true;
    }

private:
    QObject *m_receiver;
};

} // namespace

ApplicationInstance::ApplicationInstance(const QString &key)
    : m_queue(key, kSlotCount, kSlotSize)
{
}

ApplicationInstance::~ApplicationInstance()
{
    release();
}

void ApplicationInstance::release(const QStringList &unopened)
{
    if (m_listener) {
        m_listener->stop();
        m_listener->wait();
        delete m_listener;
        m_listener = nullptr;
        requeueUnopened(unopened);
    }
    m_queue.detach();
}

// The files the listener took while the event loop was ending were posted to
// a receiver that will never see them: they go back into the queue after
// the unopened ones, which came first, and the detach then keeps the queue
// for the next owner.
void ApplicationInstance::requeueUnopened(const QStringList &unopened)
{
    QStringList files = unopened;
    if (m_receiver && QCoreApplication::instance()) {
        FileOpenCatcher catcher(m_receiver);
        QCoreApplication::instance()->installEventFilter(&catcher);
        QCoreApplication::sendPostedEvents(m_receiver, QEvent::FileOpen);
        QCoreApplication::instance()->removeEventFilter(&catcher);
        files += catcher.files;
    }
    for (const QString &path : qAsConst(files)) {
        try {
            if (m_queue.send(fileMessage(path).constData(), kSlotSize))
                LOG4CPLUS_INFO(logger(), "Put " << path << " back into the queue for the next instance");
            else
                LOG4CPLUS_WARN(logger(), "Dropped " << path << ": the queue is full, it cannot wait for the next "
                                                                "instance");
        } catch (const std::exception &error) {
            LOG4CPLUS_ERROR(logger(), "Cannot keep " << path << " for the next instance: " << error.what());
        }
    }
}

bool ApplicationInstance::start()
{
    try {
        if (!m_queue.createOrAttach())
            return false;
    } catch (const std::runtime_error &error) {
        // Every name held by other queues, or no shared memory at all: this
        // launch runs on its own rather than end with nothing shown.
        LOG4CPLUS_ERROR(logger(), "Cannot create IPC queue: " << error.what());
        return true;
    }
    delete m_listener;
    m_listener = new ApplicationInstanceThread(&m_queue);
    m_listener->setReceiver(m_receiver);
    m_listener->start();
    m_listener->setPriority(QThread::LowPriority);
    return true;
}

void ApplicationInstance::setEventReceiver(QObject *receiver)
{
    m_receiver = receiver;
    if (m_listener)
        m_listener->setReceiver(receiver);
}

bool ApplicationInstance::sendFile(const QString &path)
{
    if (path.size() > kMaxPathUnits)
        throw std::invalid_argument("File name is too long");
    const QVector<char> message = fileMessage(path);
    try {
        if (sendMessage(message.constData())) {
            LOG4CPLUS_INFO(logger(), "Handed " << path << " over to the running instance");
            return true;
        }
        LOG4CPLUS_ERROR(logger(), "Sending of " << path << " timed out: the running application takes no messages");
        m_sendFailure = fullQueueText();
    } catch (const std::exception &error) {
        LOG4CPLUS_ERROR(logger(), "Sending of " << path << " was unsuccessful because of error: " << error.what());
        m_sendFailure = QString::fromLocal8Bit(error.what());
    }
    m_sendFailed = true;
    return false;
}

bool ApplicationInstance::sendFocus()
{
    QVector<char> message(kSlotSize, 0);
    const qint32 type = Focus;
    std::memcpy(message.data(), &type, sizeof type);
    try {
        if (sendMessage(message.constData()))
            return true;
        LOG4CPLUS_ERROR(logger(), "Sending of focus event timed out: the running application takes no messages");
        m_sendFailure = fullQueueText();
    } catch (const std::exception &error) {
        LOG4CPLUS_ERROR(logger(), "Sending of focus event was unsuccessful because of error: " << error.what());
        m_sendFailure = QString::fromLocal8Bit(error.what());
    }
    m_sendFailed = true;
    return false;
}

// An owner that takes no messages (stopped, hung, or shut out by another
// process that keeps the queue's lock) would otherwise leave the launch with
// nothing shown. Once one send failed the rest would fail as well, each only
// after its own wait, so the launch keeps them all. What went into the queue
// before stays there for the owner, and this launch writes nothing more:
// the queue is the owner's still, who reads it once it runs again.
bool ApplicationInstance::handOver(const QStringList &files)
{
    m_filesToOpenAlone.clear();
    if (files.isEmpty()) {
        if (sendFocus())
            return true;
        LOG4CPLUS_WARN(logger(),
                       "Running on its own: the running instance cannot be brought to the front (" << m_sendFailure
                                                                                                   << ")");
        m_queue.detach();
        return false;
    }
    for (int i = 0; i < files.size(); ++i) {
        try {
            if (sendFile(files.at(i)))
                continue;
        } catch (const std::invalid_argument &) {
            LOG4CPLUS_ERROR(logger(), "Cannot send file: " << files.at(i));
            continue;
        }
        m_filesToOpenAlone = files.mid(i);
        LOG4CPLUS_WARN(logger(),
                       "Opening " << m_filesToOpenAlone.join(QStringLiteral(", "))
                                  << " in a window of this launch's own: the running instance cannot take "
                                  << (m_filesToOpenAlone.size() == 1 ? "it" : "them") << " (" << m_sendFailure << ")");
        m_queue.detach();
        return false;
    }
    return true;
}

QString ApplicationInstance::fullQueueText()
{
    return QStringLiteral("its queue stayed full for %1 seconds").arg(kSendTimeoutMs / 1000);
}

// A queue nobody drains (its owner hangs) would keep a sender forever.
bool ApplicationInstance::sendMessage(const char *message)
{
    QElapsedTimer clock;
    clock.start();
    while (!m_queue.send(message, kSlotSize)) {
        if (clock.elapsed() >= kSendTimeoutMs)
            return false;
        QThread::msleep(kSendPauseMs);
    }
    return true;
}

} // namespace Prax
