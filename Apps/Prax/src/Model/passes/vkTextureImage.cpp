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

// The image in bytes as the reader of format (detected when empty) makes
// it; *used gets the format that read it.
QImage readImage(const QByteArray &bytes, const QByteArray &format, QString *error, QByteArray *used = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    const QImage image = reader.read();
    if (image.isNull() && error)
        *error = reader.errorString();
    if (used && !image.isNull()) {
        // A reader detecting the format does not say which it found.
        QBuffer probe;
        probe.setData(bytes);
        probe.open(QIODevice::ReadOnly);
        *used = format.isEmpty() ? QImageReader::imageFormat(&probe).toLower() : format.toLower();
    }
    return image;
}

// Whether the data of an image the reader of format made ends before the
// image does. Most readers make what they can of a file cut short and fill
// the rest without a word (BMP, GIF among them), so the reader is asked
// to read the bytes again twice, once followed by zeros and once by ones:
// a reader that stops where its image ends reads neither, and makes one
// image of both; one that ran out of data reads into them, and the two
// differ. PNG and JPEG are judged by walking their own structure instead,
// XBM by its closing brace.
bool endsBeforeImage(const QByteArray &bytes, const QByteArray &format)
{
    if (format == "png" || format == "jpeg" || format == "jpg")
        return false;
    // A C array in text, which no bytes after it change: whole when it
    // is closed.
    if (format == "xbm")
        return !bytes.contains('}');
    constexpr int kPadding = 4096;
    const QImage zeros = readImage(bytes + QByteArray(kPadding, '\0'), format, nullptr);
    const QImage ones = readImage(bytes + QByteArray(kPadding, char(0xff)), format, nullptr);
    return zeros != ones;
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
            QByteArray used;
            image = readImage(bytes, format, format == kTga && !tgaNamed ? nullptr : &reason, &used);
            if (image.isNull())
                continue;
            if (endsBeforeImage(bytes, used.isEmpty() ? format : used)) {
                reason = QStringLiteral("The image data ends before the image does: the file is cut short");
                image = QImage();
            }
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
