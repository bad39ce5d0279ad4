#pragma once

#include "OpenGL/vkTexture.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

namespace OpenGL {

// A named off-screen render target whose one colour attachment is a Texture
// named "FBO:" + name. Binding locks the texture in GPU memory, release
// unlocks it; while the framebuffer lives its texture is never moved out,
// though it counts against the texture budget. Used on the thread whose
// context is current; the context must be current when it is destroyed.
class FramebufferObject : public QObject
{
    Q_OBJECT

public:
    // Accepted for compatibility; the framebuffer has a colour buffer only.
    enum Attachment {
        NoAttachment = 0,
        CombinedDepthStencil = 1,
        Depth = 2
    };

    FramebufferObject(const QString &name, const QSize &size, unsigned target);
    FramebufferObject(const QString &name, int width, int height, unsigned target);
    FramebufferObject(const QString &name, const QSize &size, Attachment attachment, unsigned target,
                      unsigned internalFormat);
    FramebufferObject(const QString &name, int width, int height, Attachment attachment, unsigned target,
                      unsigned internalFormat);
    ~FramebufferObject() override;

    // bind() and release() come in pairs; release() always leaves
    // framebuffer 0 bound.
    bool bind();
    bool release();
    bool isBound() const { return m_bound; }

    // The colour buffer as 8-bit ARGB, first row at the top.
    QImage toImage() const;
    const Texture &texture() const { return m_texture; }
    unsigned framebufferId() const { return m_framebufferId; }

private:
    void create(const QString &name, int width, int height, Attachment attachment, unsigned target,
                unsigned internalFormat);

    unsigned m_framebufferId = 0;
    Texture m_texture;
    bool m_bound = false;
};

} // namespace OpenGL
