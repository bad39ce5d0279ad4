#include "OpenGL/vkScopedGLContext.h"

#include <QOpenGLContext>

namespace Vostrek {
namespace OpenGL {

ScopedGLContext::~ScopedGLContext()
{
    if (m_previousContext != m_scopedContext) {
        if (m_scopedContext)
            m_scopedContext->doneCurrent();
        if (m_previousContext)
            m_previousContext->makeCurrent();
    }
}

void ScopedGLContext::onAboutToDestroyContext(const QGLContext *context)
{
    if (context == m_previousContext)
        m_previousContext = nullptr;
}

// A QGLContext goes together with the QOpenGLContext underneath it, which
// announces its end; this file stays free of GLEW for that reason.
void ScopedGLContext::followPreviousContext()
{
    if (!m_previousContext || m_previousContext == m_scopedContext || !m_previousContext->contextHandle())
        return;
    const QGLContext *previous = m_previousContext;
    connect(m_previousContext->contextHandle(), &QOpenGLContext::aboutToBeDestroyed, this,
            [this, previous] { onAboutToDestroyContext(previous); }, Qt::DirectConnection);
}

QObject *currentShareGroup()
{
    const QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? context->shareGroup() : nullptr;
}

} // namespace OpenGL
} // namespace Vostrek
