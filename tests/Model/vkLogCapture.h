/*
 * Hooks its own appender into a named log4cplus logger and turns each event that passes the level
 * into one line of text. The constructor sets the level and adds the appender; the destructor
 * undoes both, so a capture fits the scope of one test. The appender reaches the list of messages
 * through a plain pointer to its owner.
 */
#pragma once

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <QString>
#include <QStringList>

namespace VkTest {

// Collects the messages of one logger for the life of the object.
class LogCapture
{
public:
    explicit LogCapture(const char *loggerName, log4cplus::LogLevel level = log4cplus::TRACE_LOG_LEVEL)
        : m_logger(log4cplus::Logger::getInstance(LOG4CPLUS_TEXT(loggerName)))
        , m_appender(new Appender(this))
        , m_oldLevel(m_logger.getLogLevel())
    {
        m_logger.setLogLevel(level);
        m_logger.addAppender(m_appender);
    }
    ~LogCapture()
    {
        // Must happen before this object is gone: a later event would otherwise write through a
        // dangling owner pointer.
        m_logger.removeAppender(m_appender);
        m_logger.setLogLevel(m_oldLevel);
    }

    // "LEVEL message" per event, in order.
    QStringList messages;

private:
    class Appender : public log4cplus::Appender
    {
    public:
        explicit Appender(LogCapture *owner)
            : m_owner(owner)
        {
        }
        // destructorImpl() calls the virtual close(), so it has to run while this class's override
        // still exists.
        ~Appender() override { destructorImpl(); }
        void close() override {}

    protected:
        void append(const log4cplus::spi::InternalLoggingEvent &event) override
        {
            // Tested from the highest threshold down, so FATAL comes out as ERROR and TRACE as
            // DEBUG.
            const QString level = event.getLogLevel() >= log4cplus::ERROR_LOG_LEVEL  ? QStringLiteral("ERROR")
                                  : event.getLogLevel() >= log4cplus::WARN_LOG_LEVEL ? QStringLiteral("WARN")
                                  : event.getLogLevel() >= log4cplus::INFO_LOG_LEVEL ? QStringLiteral("INFO")
                                                                                     : QStringLiteral("DEBUG");
            m_owner->messages.append(level + QLatin1Char(' ')
                                     + QString::fromLocal8Bit(event.getMessage().c_str()));
        }

    private:
        LogCapture *m_owner;
    };

    log4cplus::Logger m_logger;
    log4cplus::SharedAppenderPtr m_appender;
    // Read in the initialiser list, before the constructor's body changes the level; it needs
    // m_logger declared ahead of it.
    log4cplus::LogLevel m_oldLevel;
};

} // namespace VkTest
