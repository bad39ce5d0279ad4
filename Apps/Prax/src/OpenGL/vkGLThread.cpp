/*
 * Names the thread that owns the shared GL objects and turns away calls made from another one.
 */
#include "OpenGL/vkGLThread.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace OpenGL {

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("OpenGL.Thread"));
    return s_logger;
}

std::atomic<bool> s_asserts{true};

} // namespace

QThread *glThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application ? application->thread() : nullptr;
}

// The error is logged before the assert, so the message is out even if the assert ends the
// process. Where Q_ASSERT_X compiles to nothing, the false result alone stops the call.
bool checkOwningThread(const QThread *owner, const char *call)
{
    if (!owner || QThread::currentThread() == owner)
        return true;
    LOG4CPLUS_ERROR(logger(), call << " called off the thread that owns its GL objects; refused");
    if (s_asserts.load())
        Q_ASSERT_X(false, call, "called off the thread that owns its GL objects");
    return false;
}

void setThreadGuardAsserts(bool on)
{
    s_asserts.store(on);
}

} // namespace OpenGL
