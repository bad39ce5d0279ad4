/*
 * Gathers the messages of a log4cplus logger in a string list for the lifetime of an object. The
 * constructor sets the logger's level to TRACE and attaches an appender that writes into the list;
 * the destructor detaches it and puts the old level back.
 */
#pragma once

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <QString>
#include <QStringList>

// Collects the messages of one logger while it lives, at every level.
class LogCapture
{
public:
    explicit LogCapture(const char *loggerName)
        : m_logger(log4cplus::Logger::getInstance(LOG4CPLUS_C_STR_TO_TSTRING(loggerName)))
        , m_previousLevel(m_logger.getLogLevel())
        , m_appender(new Collector(&m_messages))
    {
        m_logger.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
        m_logger.addAppender(m_appender);
    }
    ~LogCapture()
    {
        // Detached before m_messages dies, because the collector holds a bare pointer to that
        // list.
        m_logger.removeAppender(m_appender);
        m_logger.setLogLevel(m_previousLevel);
    }
    // A copy's destructor would detach the appender from under the original.
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const QStringList &messages() const { return m_messages; }
    void clear() { m_messages.clear(); }

private:
    class Collector : public log4cplus::Appender
    {
    public:
        explicit Collector(QStringList *messages)
            : m_target(messages)
        {
        }
        // log4cplus needs this call in the derived destructor, while the override of close() can
        // still be reached.
        ~Collector() override { destructorImpl(); }
        void close() override {}

    protected:
        void append(const log4cplus::spi::InternalLoggingEvent &event) override
        {
            m_target->append(QString::fromStdString(LOG4CPLUS_TSTRING_TO_STRING(event.getMessage())));
        }

    private:
        QStringList *m_target;
    };

    log4cplus::Logger m_logger;
    log4cplus::LogLevel m_previousLevel;
    QStringList m_messages;
    log4cplus::SharedAppenderPtr m_appender;
};
