/*
 * Keeps a per-thread chain of scissor regions, linked through m_previous, so they must end in
 * reverse order of construction.
 */
#include <GL/glew.h>

#include "OpenGL/vkScissorRegion.h"

namespace OpenGL {

namespace {

// GL state is per context and a context is current on one thread.
thread_local ScopedScissorRegion *t_current = nullptr;

} // namespace

ScopedScissorRegion::ScopedScissorRegion(const QVector<QRect> &rects)
    : m_rects(rects)
    , m_previous(t_current)
{
    t_current = this;
    glEnable(GL_SCISSOR_TEST);
}

ScopedScissorRegion::~ScopedScissorRegion()
{
    t_current = m_previous;
    if (!m_previous)
        glDisable(GL_SCISSOR_TEST);
}

void ScopedScissorRegion::setRects(const QVector<QRect> &rects)
{
    m_rects = rects;
}

const ScopedScissorRegion *ScopedScissorRegion::current()
{
    return t_current;
}

void ScopedScissorRegion::clear(unsigned mask)
{
    if (!t_current) {
        glClear(mask);
        return;
    }
    // An empty list clears nothing. The scissor box stays at the last rectangle, which is why
    // drawing code sets its own before each draw.
    for (const QRect &rect : t_current->m_rects) {
        glScissor(rect.x(), rect.y(), rect.width(), rect.height());
        glClear(mask);
    }
}

} // namespace OpenGL
