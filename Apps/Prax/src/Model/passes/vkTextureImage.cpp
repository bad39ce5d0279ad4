#include <GL/glew.h>

#include "Model/passes/vkTextureImage.h"

#include "Model/archive/vkImageBytes.h"
#include "OpenGL/vkTexture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

namespace Prax {

namespace TextureImage {

namespace {

// The one headerless format Qt reads.
const QByteArray kTga = QByteArrayLiteral("tga");

QByteArray suffixFormat(const QString &path)
{
    return QFileInfo(path).suffix().toLower().toLatin1();
}

// The formats decode tries, in its order: detection (empty), the suffix's,
// then TGA, each once.
QList<QByteArray> formatsToTry(const QString &path)
{
    QList<QByteArray> formats{QByteArray()};
    const QByteArray suffix = suffixFormat(path);
    if (!suffix.isEmpty())
        formats << suffix;
    if (suffix != kTga)
        formats << kTga;
    return formats;
}

QImage readImage(const QByteArray &bytes, const QByteArray &format, QString *error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    const QImage image = reader.read();
    if (image.isNull() && error)
        *error = reader.errorString();
    return image;
}

} // namespace

QImage decode(const QByteArray &bytes, const QString &path, QString *error)
{
    QString reason = QStringLiteral("The file is empty");
    QImage image;
    if (ImageBytes::isCutShortJpeg(bytes)) {
        reason = QStringLiteral("The JPEG data ends before its end marker: the file is cut short");
    } else if (!bytes.isEmpty()) {
        // The reason told is that of the detection, or of the format the
        // name gives; TGA, when the name does not give it, is a guess and
        // tells none.
        const bool tgaNamed = suffixFormat(path) == kTga;
        for (const QByteArray &format : formatsToTry(path)) {
            image = readImage(bytes, format, format == kTga && !tgaNamed ? nullptr : &reason);
            if (!image.isNull())
                break;
        }
    }
    if (image.isNull() && error)
        *error = reason;
    return image;
}

QSize headerSize(const QByteArray &bytes, const QString &path)
{
    for (const QByteArray &format : formatsToTry(path)) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        const QSize size = QImageReader(&buffer, format).size();
        if (size.isValid())
            return size;
    }
    return QSize();
}

QImage decodeForTexture(const QByteArray &bytes, const QString &path, QString *error, bool *beyondLimit)
{
    QString problem = OpenGL::textureSizeProblem(headerSize(bytes, path));
    QImage image;
    if (problem.isEmpty()) {
        image = decode(bytes, path, &problem);
        if (image.isNull()) {
            if (beyondLimit)
                *beyondLimit = false;
            if (error)
                *error = problem;
            return QImage();
        }
        // A format whose header tells no size.
        problem = OpenGL::textureSizeProblem(image.size());
    }
    if (beyondLimit)
        *beyondLimit = !problem.isEmpty();
    if (problem.isEmpty())
        return image;
    if (error)
        *error = problem;
    return QImage();
}

OpenGL::Texture upload(const QString &name, const QImage &image)
{
    if (image.isNull())
        return OpenGL::Texture::WhiteTexture();
    OpenGL::Texture texture(name, image);
    texture.bind(0, GL_LINEAR);
    glGenerateMipmap(texture.target());
    texture.unbind(0, false);
    return texture;
}

} // namespace TextureImage

} // namespace Prax
