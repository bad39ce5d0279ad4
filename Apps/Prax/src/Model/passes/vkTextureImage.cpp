#include <GL/glew.h>

#include "Model/passes/vkTextureImage.h"

#include "OpenGL/vkTexture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

#include <cstring>

namespace Prax {

namespace TextureImage {

namespace {

// Whether bytes are a JPEG whose data ends before its end-of-image marker.
// libjpeg decodes such a file as far as it goes, fills the rest and only
// warns, so Qt's reader hands back an image of it; the reader's error state
// stays clear, and the warning goes to the process's message handler, which
// a thread-free reader cannot borrow. The walk follows the marker segments
// by their lengths (an embedded thumbnail's own end marker lies inside one)
// and each scan's coded data up to the next marker. Whatever follows the end
// marker is not looked at, and data that is no JPEG structure is left to the
// decoder to judge: only data that runs out counts as cut short.
bool isCutShortJpeg(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qint64 size = bytes.size();
    if (size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF)
        return false;
    qint64 pos = 2;
    while (pos < size) {
        if (data[pos] != 0xFF)
            return false;
        while (pos < size && data[pos] == 0xFF)
            ++pos;
        if (pos >= size)
            return true;
        const unsigned char marker = data[pos++];
        if (marker == 0xD9)
            return false;
        // The restart markers and TEM stand alone; every other has a length.
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue;
        if (pos + 2 > size)
            return true;
        const int length = (data[pos] << 8) | data[pos + 1];
        if (length < 2)
            return false;
        pos += length;
        if (pos > size)
            return true;
        if (marker != 0xDA)
            continue;
        // A scan's coded data: a 0xFF in it is followed by a stuffed zero,
        // a restart marker or fill bytes; anything else is the next marker.
        for (;;) {
            const void *found = std::memchr(data + pos, 0xFF, size_t(size - pos));
            if (!found)
                return true;
            pos = static_cast<const unsigned char *>(found) - data;
            if (pos + 1 >= size)
                return true;
            const unsigned char next = data[pos + 1];
            if (next == 0xFF)
                ++pos;
            else if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
                pos += 2;
            else
                break;
        }
    }
    return true;
}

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

QString sizeProblem(const QSize &size)
{
    OpenGL::maxTextureSize();
    return OpenGL::textureSizeProblem(size);
}

} // namespace

QImage decode(const QByteArray &bytes, const QString &path, QString *error)
{
    QString reason = QStringLiteral("The file is empty");
    QImage image;
    if (isCutShortJpeg(bytes)) {
        reason = QStringLiteral("The JPEG data ends before its end marker: the file is cut short");
    } else if (!bytes.isEmpty()) {
        // The reason told is that of the detection, or of the format the
        // name gives; the last try is a guess and tells none.
        const QByteArray suffix = suffixFormat(path);
        image = readImage(bytes, QByteArray(), &reason);
        if (image.isNull() && !suffix.isEmpty())
            image = readImage(bytes, suffix, &reason);
        if (image.isNull() && suffix != kTga)
            image = readImage(bytes, kTga, nullptr);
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
    QString problem = sizeProblem(headerSize(bytes, path));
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
        problem = sizeProblem(image.size());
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
