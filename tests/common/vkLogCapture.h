#pragma once

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <QString>
#include <QStringList>

namespace VkTest {

// Collects the events of one logger while it lives. The logger's level is
// set to level meanwhile and restored afterwards.
class LogCapture
{
public:
    explicit LogCapture(const char *loggerName, log4cplus::LogLevel level = log4cplus::TRACE_LOG_LEVEL)
        : m_logger(log4cplus::Logger::getInstance(LOG4CPLUS_C_STR_TO_TSTRING(loggerName)))
        , m_previousLevel(m_logger.getLogLevel())
        , m_appender(new Collector(this))
    {
        m_logger.setLogLevel(level);
        m_logger.addAppender(m_appender);
    }
    ~LogCapture()
    {
        m_logger.removeAppender(m_appender);
        m_logger.setLogLevel(m_previousLevel);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // The message texts alone, in order.
    const QStringList &texts() const { return m_texts; }
    void clear()
    {
        messages.clear();
        m_texts.clear();
    }

    // "LEVEL message" per event, in order; LEVEL is ERROR, WARN, INFO or
    // DEBUG (TRACE counts as DEBUG, FATAL as ERROR).
    QStringList messages;

private:
    class Collector : public log4cplus::Appender
    {
    public:
        explicit Collector(LogCapture *owner)
            : m_owner(owner)
        {
        }
        ~Collector() override { destructorImpl(); }
        void close() override {}

    protected:
        void append(const log4cplus::spi::InternalLoggingEvent &event) override
        {
            const log4cplus::LogLevel level = event.getLogLevel();
            const QString levelName = level >= log4cplus::ERROR_LOG_LEVEL  ? QStringLiteral("ERROR")
                                      : level >= log4cplus::WARN_LOG_LEVEL ? QStringLiteral("WARN")
                                      : level >= log4cplus::INFO_LOG_LEVEL ? QStringLiteral("INFO")
                                                                           : QStringLiteral("DEBUG");
            const QString text = QString::fromStdString(LOG4CPLUS_TSTRING_TO_STRING(event.getMessage()));
            m_owner->m_texts.append(text);
            m_owner->messages.append(levelName + QLatin1Char(' ') + text);
        }

    private:
        LogCapture *m_owner;
    };

    log4cplus::Logger m_logger;
    log4cplus::LogLevel m_previousLevel;
    QStringList m_texts;
    log4cplus::SharedAppenderPtr m_appender;
};

} // namespace VkTest
