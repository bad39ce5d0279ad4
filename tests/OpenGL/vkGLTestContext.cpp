/*
 * Makes one GL widget on first use and keeps it for the rest of the run, together with the reason
 * if setup failed. glTestWidget() creates it; makeGLCurrent() goes through that call, then either
 * activates the context or hands out the stored reason.
 */
#include <GL/glew.h>

#include "vkGLTestContext.h"

#include <QGLContext>
#include <QGLFormat>
#include <QGLWidget>

namespace VkTest {

namespace {

QGLWidget *s_widget = nullptr;
QString s_failure;

void createWidget()
{
    QGLFormat format;
    format.setAlpha(true);
    s_widget = new QGLWidget(format);
    s_widget->resize(64, 64);
    s_widget->show();
    if (!s_widget->isValid()) {
        s_failure = QStringLiteral("No GL context could be made on display '%1' (QGLWidget is not valid)")
                        .arg(QString::fromLocal8Bit(qgetenv("DISPLAY")));
        return;
    }
    s_widget->makeCurrent();
    if (QGLContext::currentContext() != s_widget->context()) {
        s_failure = QStringLiteral("The test GL context cannot be made current");
        return;
    }
    // Lets GLEW load entry points of extensions the driver does not list.
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    if (result != GLEW_OK) {
        s_failure = QStringLiteral("glewInit failed: %1")
                        .arg(QString::fromLatin1(reinterpret_cast<const char *>(glewGetErrorString(result))));
        return;
    }
    // Drops an error glewInit() may leave behind, which a later glGetError() would otherwise
    // report.
    glGetError();
    if (!GLEW_VERSION_2_0)
        s_failure = QStringLiteral("OpenGL 2.0 is not available");
}

} // namespace

QGLWidget *glTestWidget()
{
    // A failed attempt also leaves s_widget set, so setup is not retried.
    if (!s_widget)
        createWidget();
    return s_widget;
}

bool makeGLCurrent(QString *error)
{
    glTestWidget();
    if (s_failure.isEmpty()) {
        s_widget->makeCurrent();
        if (QGLContext::currentContext() == s_widget->context())
            return true;
        *error = QStringLiteral("The test GL context cannot be made current");
        return false;
    }
    *error = s_failure;
    return false;
}

} // namespace VkTest
