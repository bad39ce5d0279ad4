#include <GL/glew.h>

#include "Model/objects/vkTexture.h"

#include "Model/objects/vkHashOperators.h"
#include "Model/settings/vkSettingsNames.h"

#include "OpenGL/vkFramebufferObject.h"
#include "OpenGL/vkShaderProgram.h"

#include <QGLContext>
#include <QImage>
#include <QMatrix4x4>
#include <QPainter>
#include <QPen>
#include <QPixmap>

namespace Prax {

namespace {

constexpr int kPreviewSize = 128;

// Shared by every texture and kept for the life of the process, in the
// share group of the context current at the first preview.
OpenGL::ShaderProgram *previewProgram()
{
    static OpenGL::ShaderProgram *s_program = [] {
        auto *program = new OpenGL::ShaderProgram;
        program->addShaderFromSourceFile(OpenGL::Shader::Vertex, QStringLiteral(":/Shaders/Default.vsh"));
        program->addShaderFromSourceFile(OpenGL::Shader::Fragment, QStringLiteral(":/Shaders/From_sRGB.fsh"));
        program->addShaderFromSourceFile(OpenGL::Shader::Fragment, QStringLiteral(":/Shaders/TextureThumbnail.fsh"));
        program->link();
        return program;
    }();
    return s_program;
}

} // namespace

void Texture::setProperty(const QString &key, const QVariant &value)
{
    if (key == QLatin1String("filename"))
        filename = value.toString();
    else if (key == QLatin1String("fullFilepath"))
        fullFilepath = value.toString();
    else if (key == QLatin1String("reference"))
        reference = value.toBool();
    else
        ZarnObject::setProperty(key, value);
}

QVariant Texture::property(const QString &key) const
{
    if (key == QLatin1String("filename"))
        return filename;
    if (key == QLatin1String("fullFilepath"))
        return fullFilepath;
    if (key == QLatin1String("reference"))
        return reference;
    return ZarnObject::property(key);
}

Vostrek::Base::Hash Texture::hash() const
{
    Vostrek::Base::Hash h = ZarnObject::hash();
    h.append(filename.toUtf8().constData(), -1);
    hashAppendInt32(h, revision);
    hashAppendBool(h, displaySRGB());
    return h;
}

const QPixmap &Texture::missingImagePixmap()
{
    // Never freed: a pixmap must not outlive the application object, and
    // this one lives as long as the process.
    static const QPixmap *s_missing = [] {
        auto *pixmap = new QPixmap(48, 48);
        pixmap->fill(Qt::black);
        QPainter painter(pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QBrush(Qt::gray), 3, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        painter.drawLine(QPointF(6, 6), QPointF(42, 42));
        painter.drawLine(QPointF(42, 6), QPointF(6, 42));
        return pixmap;
    }();
    return *s_missing;
}

QImage Texture::drawPreview() const
{
    // Drawn off screen in the shared context; without a current context
    // there is nothing to draw with.
    if (!QGLContext::currentContext())
        return QImage();
    OpenGL::ShaderProgram *program = previewProgram();

    // The viewport, clear colour and blending are left as set here; every
    // drawing code of the application sets its own.
    OpenGL::FramebufferObject target(QStringLiteral("texture thumbnail"), QSize(kPreviewSize, kPreviewSize),
                                     OpenGL::FramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA8);
    target.bind();
    glViewport(0, 0, kPreviewSize, kPreviewSize);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);

    program->bind();
    glTexture.bind(0, GL_LINEAR);
    glTexParameteri(glTexture.target(), GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(glTexture.target(), GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    program->setUniformValue("uTexture", 0);
    program->setUniformValue("uTextureMatrix", QMatrix4x4());
    program->setUniformValue("uDisplaySRGB", int(displaySRGB()));
    program->drawQuad(kPreviewSize, kPreviewSize);
    glTexture.unbind(0, false);
    program->release();
    target.release();
    return target.toImage();
}

QIcon Texture::thumbnail() const
{
    if (glTexture.isNull())
        return QIcon(missingImagePixmap());
    const Vostrek::Base::Hash h = hash();
    if (h == thumbnailHash)
        return m_thumbnail;
    const QImage preview = drawPreview();
    // Nothing drawn (no GL context): keep the old icon and stay stale, so
    // the next call tries again.
    if (preview.isNull())
        return m_thumbnail;
    storeThumbnail(QPixmap::fromImage(preview), h);
    return m_thumbnail;
}

} // namespace Prax
