#include "UI/common/vkApplicationStartupHandler.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

int s_startupEventType = 0;

} // namespace

// On this platform the launch is complete as soon as the event loop runs:
// the event is posted now and delivered at the first event processing.
void registerApplicationStartupHandler()
{
    if (s_startupEventType != 0)
        return;
    s_startupEventType = QEvent::registerEventType();
    if (auto *application = QCoreApplication::instance())
        QCoreApplication::postEvent(application, new QEvent(QEvent::Type(s_startupEventType)));
}

int applicationStartupEventType()
{
    return s_startupEventType;
}

void setFullScreenCapable(QWidget *, bool)
{
}
