#pragma once

#include <QRect>
#include <QVector>

namespace OpenGL {

// Confines the drawing on the current thread to a set of rectangles for the
// life of a stack object: every ShaderProgram::drawQuad draws once per
// rectangle, each under its own scissor, and clear() clears each. The
// rectangles must not overlap, or blended draws would add twice there.
// Framebuffer pixels, y up. The scissor test is on while one is installed
// and off once the outermost ends. GL thread only.
class ScopedScissorRegion
{
public:
    explicit ScopedScissorRegion(const QVector<QRect> &rects);
    ~ScopedScissorRegion();
    ScopedScissorRegion(const ScopedScissorRegion &) = delete;
    ScopedScissorRegion &operator=(const ScopedScissorRegion &) = delete;

    void setRects(const QVector<QRect> &rects);
    const QVector<QRect> &rects() const { return m_rects; }

    // The innermost region installed on this thread; null without one.
    static const ScopedScissorRegion *current();
    // glClear of the bound framebuffer in each rectangle of the current
    // region, or over the whole of it without one.
    static void clear(unsigned mask);

private:
    QVector<QRect> m_rects;
    ScopedScissorRegion *m_previous = nullptr;
};

} // namespace OpenGL
