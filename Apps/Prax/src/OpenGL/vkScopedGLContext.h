#pragma once

#include <QGLContext>
#include <QGLWidget>
#include <QObject>

namespace Vostrek {
namespace OpenGL {

// Makes a GL widget's context current for the life of a stack object and
// then makes the thread's previous context current again. Made and
// destroyed on one thread; the widget must outlive it, while the previous
// context may be destroyed in the meantime.
class ScopedGLContext : public QObject
{
    Q_OBJECT

public:
    explicit ScopedGLContext(QGLWidget *widget)
        : QObject(nullptr)
        , m_previousContext(const_cast<QGLContext *>(QGLContext::currentContext()))
        , m_scopedContext(widget ? widget->context() : nullptr)
    {
        if (m_previousContext != m_scopedContext) {
            if (m_previousContext)
                m_previousContext->doneCurrent();
            if (m_scopedContext)
                m_scopedContext->makeCurrent();
        }
        followPreviousContext();
    }
    ~ScopedGLContext() override;

    ScopedGLContext(const ScopedGLContext &) = delete;
    ScopedGLContext &operator=(const ScopedGLContext &) = delete;

public Q_SLOTS:
    void onAboutToDestroyContext(const QGLContext *context);

private:
    void followPreviousContext();

    QGLContext *m_previousContext;
    QGLContext *m_scopedContext;
};

// The share group of the thread's current context (a QOpenGLContextGroup),
// or null without one. GL objects made in one group are unknown to
// contexts of another.
QObject *currentShareGroup();

} // namespace OpenGL
} // namespace Vostrek
