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

const QString kCutShort = QStringLiteral("The image data ends before the image does: the file is cut short");

// The image in bytes as the reader of format (detected when empty) makes
// it, read once from a buffer as from a plain file, so that each reader
// reads as it does there (the TIFF reader maps a buffer's memory); null when
// it makes none, with the reader's reason in *error, or when the bytes end
// before its format says they do (*cutShort). Most readers make what they
// can of data that runs out and fill the rest without a word.
QImage readImage(const QByteArray &bytes, const QByteArray &format, QString *error, bool *cutShort)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    const QByteArray used = reader.format().toLower();
    QImage image = reader.read();
    *cutShort = !image.isNull() && ImageBytes::isCutShort(bytes, used, image.size());
    if (image.isNull())
        *error = reader.errorString();
    else if (*cutShort)
        image = QImage();
    return image;
}

} // namespace

QImage decode(const QByteArray &bytes, const QString &path, QString *error)
{
    QString reason = QStringLiteral("The file is empty");
    QImage image;
    // A JPEG's own structure tells its end before any decoding, and tells
    // it as the project file's check of a stored JPEG does.
    if (ImageBytes::isCutShortJpeg(bytes)) {
        reason = QStringLiteral("The JPEG data ends before its end marker: the file is cut short");
    } else if (!bytes.isEmpty()) {
        // The reason told is that of the detection, or of the format the
        // name gives; TGA, when the name does not give it, is a guess and
        // tells none.
        const bool tgaNamed = suffixFormat(path) == kTga;
        for (const QByteArray &format : formatsToTry(path)) {
            QString why;
            bool cutShort = false;
            image = readImage(bytes, format, &why, &cutShort);
            if (cutShort) {
                reason = kCutShort;
                break;
            }
            if (!image.isNull())
                break;
            if (format != kTga || tgaNamed)
                reason = why;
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
