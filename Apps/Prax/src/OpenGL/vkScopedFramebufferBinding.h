#pragma once

#include "OpenGL/vkFramebufferObject.h"

namespace OpenGL {

// Binds a framebuffer for the life of a stack object. Releasing leaves
// framebuffer 0 bound, as FramebufferObject::release() does; a binding
// released early does nothing more when it ends. GL thread only.
class ScopedFramebufferBinding
{
public:
    explicit ScopedFramebufferBinding(FramebufferObject &framebuffer)
        : m_framebuffer(&framebuffer)
    {
        m_framebuffer->bind();
    }
    ~ScopedFramebufferBinding() { release(); }
    ScopedFramebufferBinding(const ScopedFramebufferBinding &) = delete;
    ScopedFramebufferBinding &operator=(const ScopedFramebufferBinding &) = delete;

    void release()
    {
        if (!m_framebuffer)
            return;
        m_framebuffer->release();
        m_framebuffer = nullptr;
    }

private:
    FramebufferObject *m_framebuffer;
};

} // namespace OpenGL
