#include <GL/glew.h>

#include "UI/common/vkSharedGLWidget.h"

#include "Model/render/vkRendererProgramSet.h"
#include "OpenGL/vkScopedGLContext.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QGLContext>
#include <QGLFormat>
#include <QGLWidget>
#include <QTimer>

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("OpenGL.Context"));
    return s_logger;
}

// Not reset by the owner: the widget is deleted once, at the end of main.
QGLWidget *s_sharedWidget = nullptr;
SharedGLWidgetOwner *s_owner = nullptr;

} // namespace

QGLWidget *sharedGLWidget()
{
    if (!s_sharedWidget) {
        s_sharedWidget = new QGLWidget(QGLFormat::defaultFormat());
        s_sharedWidget->makeCurrent();
        // The application controller checks the GL version afterwards; a
        // failure here only shows in the log.
        const GLenum result = glewInit();
        LOG4CPLUS_DEBUG(logger(), "sharedGLWidget(): valid: " << (s_sharedWidget->isValid() ? 1 : 0)
                                                               << " glewInit: " << result);
    }
    return s_sharedWidget;
}

const QGLContext *sharedGLContext()
{
    return sharedGLWidget()->context();
}

// Qt 5 makes a QGLContext only for a widget's window, so the new context
// is made for the hidden widget: it can be made current on that window,
// whose format it shares, and the window stays as it is.
QGLContext *CreateGLContext()
{
    auto *context = new QGLContext(QGLFormat::defaultFormat(), sharedGLWidget());
    const bool created = context->create(sharedGLContext());
    LOG4CPLUS_INFO(logger(), "CreateGLContext(): created: " << (created ? 1 : 0) << " valid: "
                                                            << (context->isValid() ? 1 : 0) << " sharing: "
                                                            << (context->isSharing() ? 1 : 0));
    return context;
}

void compileRendererProgramsWhenIdle()
{
    QGLWidget *widget = sharedGLWidget();
    // A child of the widget: it ends with the share group, never after.
    auto *timer = new QTimer(widget);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, widget, [widget, timer] {
        Vostrek::OpenGL::ScopedGLContext scope(widget);
        if (!Prax::RendererProgramSet::forCurrentContext()->compileNext()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

SharedGLWidgetOwner::SharedGLWidgetOwner()
{
    s_owner = this;
}

SharedGLWidgetOwner::~SharedGLWidgetOwner()
{
    delete sharedGLWidget();
}

SharedGLWidgetOwner *SharedGLWidgetOwner::instance()
{
    return s_owner;
}
