/*
 * Builds an off-screen framebuffer around one colour texture, lets callers draw into it, and
 * copies it back into a QImage. The constructors all lead to create(), the ones without a format
 * asking for GL_RGBA8. Between bind() and release() the texture is locked in GPU memory and
 * m_bound is set; toImage() reads that flag to decide whether it has to bind for itself.
 * Construction ends with framebuffer 0 bound, so a new object still needs bind() before it is
 * drawn to.
 */
#include <GL/glew.h>

#include "OpenGL/vkFramebufferObject.h"

namespace OpenGL {

FramebufferObject::FramebufferObject(const QString &name, const QSize &size, unsigned target)
{
    create(name, size.width(), size.height(), NoAttachment, target, GL_RGBA8);
}

FramebufferObject::FramebufferObject(const QString &name, int width, int height, unsigned target)
{
    create(name, width, height, NoAttachment, target, GL_RGBA8);
}

FramebufferObject::FramebufferObject(const QString &name, const QSize &size, Attachment attachment,
                                     unsigned target, unsigned internalFormat)
{
    create(name, size.width(), size.height(), attachment, target, internalFormat);
}

FramebufferObject::FramebufferObject(const QString &name, int width, int height, Attachment attachment,
                                     unsigned target, unsigned internalFormat)
{
    create(name, width, height, attachment, target, internalFormat);
}

FramebufferObject::~FramebufferObject()
{
    glDeleteFramebuffers(1, &m_framebufferId);
    // A texture kept beyond its framebuffer (the merged parts) is an image
    // like any other from now on.
    m_texture.setFramebufferAttached(false);
}

void FramebufferObject::create(const QString &name, int width, int height, Attachment, unsigned target,
                               unsigned internalFormat)
{
    glGenFramebuffers(1, &m_framebufferId);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebufferId);

    m_texture = Texture(QStringLiteral("FBO:") + name, width, height, 1, internalFormat, 0);
    m_texture.setFramebufferAttached(true);
    m_texture.bind(0, GL_LINEAR);
    // The null pointer allocates storage without uploading pixels, so the contents are undefined
    // until the first clear or draw.
    glTexImage2D(target, 0, GLint(internalFormat), width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, m_texture.id(), 0);
    m_texture.unbind(0, true);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool FramebufferObject::bind()
{
    m_bound = true;
    m_texture.lockInGpu();
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebufferId);
    return true;
}

bool FramebufferObject::release()
{
    m_bound = false;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    m_texture.unlockInGpu(true);
    return true;
}

QImage FramebufferObject::toImage() const
{
    const bool wasBound = m_bound;
    // bind() and release() change the flag and the texture's lock, hence the cast in a const
    // method.
    auto *self = const_cast<FramebufferObject *>(this);
    // glReadPixels reads the bound framebuffer. A buffer the caller has already bound stays bound
    // afterwards; otherwise framebuffer 0 is left bound.
    if (!wasBound)
        self->bind();
    const int width = m_texture.width();
    const int height = m_texture.height();
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull() && m_texture.data() && m_texture.data()->pixelFormat() == GL_RED) {
        // A one-channel buffer is sampled as grey: it reads back the same.
        // Its rows are four-byte aligned, as GL packs them by default.
        QImage red(width, height, QImage::Format_Grayscale8);
        glReadPixels(0, 0, width, height, GL_RED, GL_UNSIGNED_BYTE, red.bits());
        // GL's first row is the bottom one, so rows are copied in reverse: with height 4, image
        // row 0 comes from row 3. qRgb sets alpha to 255, which keeps the grey values valid as
        // premultiplied pixels.
        for (int y = 0; y < height; ++y) {
            const uchar *from = red.constScanLine(height - 1 - y);
            auto *to = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                to[x] = qRgb(from[x], from[x], from[x]);
        }
    } else if (!image.isNull()) {
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
        Texture::convertFromGLImage(image, width, height, true, true);
    }
    if (!wasBound)
        self->release();
    return image;
}

} // namespace OpenGL
