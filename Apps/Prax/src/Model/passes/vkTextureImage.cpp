#include <GL/glew.h>

#include "Model/passes/vkTextureImage.h"

#include "Model/archive/vkImageBytes.h"
#include "OpenGL/vkTexture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

#include <cctype>
#include <cstring>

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

// The image's bytes as a device that tells what the reader asked of it.
// Unbuffered, so that each read a reader makes arrives here as it asked
// it; random access, as every reader may seek.
class ReadWatch : public QIODevice
{
public:
    explicit ReadWatch(const QByteArray &bytes) : m_bytes(bytes) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }

    // Whether a read asked for a byte beyond the end.
    bool askedPastEnd() const { return m_askedPastEnd; }
    // Whether a read found nothing left at all.
    bool askedWhenNoneLeft() const { return m_askedWhenNoneLeft; }
    void forget() { m_askedPastEnd = m_askedWhenNoneLeft = false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 at = pos();
        const qint64 count = qBound(qint64(0), m_bytes.size() - at, maxSize);
        if (count > 0)
            std::memcpy(data, m_bytes.constData() + at, size_t(count));
        if (count < maxSize)
            m_askedPastEnd = true;
        if (maxSize > 0 && count == 0)
            m_askedWhenNoneLeft = true;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray &m_bytes;
    bool m_askedPastEnd = false;
    bool m_askedWhenNoneLeft = false;
};

quint32 littleEndian(const QByteArray &bytes, int at, int length)
{
    quint32 value = 0;
    for (int i = length - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

// A text image (XBM, ASCII PBM, PGM, PPM) is whole when it holds the last
// of the values its size needs, and that value is known to have ended: a
// number running into the end of the data is whole only when no further
// digit could belong to it. Its reader reads a number on until a character
// that is none, so it asks past the end of a whole file that ends in a
// number, and stops at the last value of a file that holds more.
bool holdsAllXbmValues(const QByteArray &bytes, const QImage &image)
{
    // Two hex digits after each "0x", as the reader takes them, a row's
    // bits padded to a whole byte.
    const qint64 needed = qint64((image.width() + 7) / 8) * image.height();
    int at = 0;
    for (qint64 found = 0; found < needed; ++found) {
        at = bytes.indexOf("0x", at);
        if (at < 0 || at + 4 > bytes.size() || !std::isxdigit(quint8(bytes.at(at + 2)))
            || !std::isxdigit(quint8(bytes.at(at + 3))))
            return false;
        at += 4;
    }
    return true;
}

bool isAsciiPnm(const QByteArray &bytes, const QByteArray &format)
{
    return (format == "pbm" || format == "pgm" || format == "ppm") && bytes.size() > 1 && bytes.at(0) == 'P'
        && bytes.at(1) >= '1' && bytes.at(1) <= '3';
}

bool holdsAllPnmValues(const QByteArray &bytes, const QImage &image)
{
    const char kind = bytes.at(1);
    int at = 2;
    // The next number after blanks and comments; *open when it runs into
    // the end of the data. A bitmap's values are single digits.
    auto next = [&](qint64 *value, bool *open, int maxDigits) {
        while (at < bytes.size()) {
            const char c = bytes.at(at);
            if (c == '#') {
                while (at < bytes.size() && bytes.at(at) != '\n' && bytes.at(at) != '\r')
                    ++at;
            } else if (std::isspace(quint8(c))) {
                ++at;
            } else {
                break;
            }
        }
        if (at >= bytes.size() || !std::isdigit(quint8(bytes.at(at))))
            return false;
        *value = 0;
        int digits = 0;
        for (; at < bytes.size() && std::isdigit(quint8(bytes.at(at))) && digits != maxDigits; ++digits, ++at)
            *value = qMin(*value * 10 + (bytes.at(at) - '0'), qint64(1) << 40);
        *open = at >= bytes.size() && digits != maxDigits;
        return true;
    };
    qint64 width = 0;
    qint64 height = 0;
    qint64 largest = 1;
    bool open = false;
    if (!next(&width, &open, -1) || open || !next(&height, &open, -1) || open)
        return false;
    if (kind != '1' && (!next(&largest, &open, -1) || open))
        return false;
    const qint64 needed = qint64(image.width()) * image.height() * (kind == '3' ? 3 : 1);
    qint64 value = 0;
    for (qint64 found = 0; found < needed; ++found) {
        if (!next(&value, &open, kind == '1' ? 1 : -1))
            return false;
    }
    return !open || value * 10 > largest;
}

// Qt's TGA reader takes a file only with its footer last, in the file's
// last 26 bytes, and reads the pixels from the header on: pixels that end
// short of their count are read on into the footer, and the reader never
// asks past the end. The header tells where an uncompressed image's pixels
// end.
bool tgaPixelsRunIntoFooter(const QByteArray &bytes)
{
    constexpr int kHeader = 18;
    constexpr int kFooter = 26;
    if (bytes.size() < kHeader)
        return false;
    const int type = quint8(bytes.at(2));
    if (type < 1 || type > 3)
        return false;
    const qint64 mapEntries = quint8(bytes.at(1)) ? littleEndian(bytes, 5, 2) : 0;
    const qint64 mapEntryBytes = (quint8(bytes.at(7)) + 7) / 8;
    const qint64 pixelBytes = (quint8(bytes.at(16)) + 7) / 8;
    const qint64 end = kHeader + quint8(bytes.at(0)) + mapEntries * mapEntryBytes
        + qint64(littleEndian(bytes, 12, 2)) * littleEndian(bytes, 14, 2) * pixelBytes;
    return end > bytes.size() - kFooter;
}

// An icon's directory tells where each of its images lies; the reader
// skips the mask at the end of an image with alpha of its own, so never
// asks for it.
bool iconRunsPastEnd(const QByteArray &bytes)
{
    constexpr int kFirstEntry = 6;
    if (bytes.size() < kFirstEntry + 16)
        return false;
    const qint64 length = littleEndian(bytes, kFirstEntry + 8, 4);
    const qint64 offset = littleEndian(bytes, kFirstEntry + 12, 4);
    return offset + length > bytes.size();
}

// Readers that fill a buffer of their own ahead of what they decode (JPEG
// and GIF by 4096 bytes, XPM by lines of its own buffer) ask past the end
// of every file; for them only a read that finds nothing left tells that
// they wanted more.
bool readsAhead(const QByteArray &format)
{
    return format == "jpeg" || format == "jpg" || format == "gif" || format == "xpm";
}

// Whether the data of the image the reader made ends before the image
// does. Most readers make what they can of data that runs out and fill the
// rest without a word: BMP, GIF, TIFF and JPEG among them draw the missing
// part from zeros, a grey or memory never written. They are judged by what
// they asked of the bytes; the formats whose readers do not show it by
// their own structure.
bool endsBeforeImage(const QByteArray &bytes, const QByteArray &format, const ReadWatch &watch, const QImage &image)
{
    if (format == "xbm")
        return !holdsAllXbmValues(bytes, image);
    if (isAsciiPnm(bytes, format))
        return !holdsAllPnmValues(bytes, image);
    if (format == "tga" && tgaPixelsRunIntoFooter(bytes))
        return true;
    if ((format == "ico" || format == "cur") && iconRunsPastEnd(bytes))
        return true;
    return readsAhead(format) ? watch.askedWhenNoneLeft() : watch.askedPastEnd();
}

const QString kCutShort = QStringLiteral("The image data ends before the image does: the file is cut short");

// The image in bytes as the reader of format (detected when empty) makes
// it, read once; null when it makes none, with the reader's reason in
// *error, or when its data ends before the image (*cutShort).
QImage readImage(const QByteArray &bytes, const QByteArray &format, QString *error, bool *cutShort)
{
    ReadWatch watch(bytes);
    QImageReader reader(&watch, format);
    // Detection peeks at the headers of many formats: only what the
    // reader of the format found asks for counts.
    const QByteArray used = reader.format().toLower();
    watch.forget();
    QImage image = reader.read();
    *cutShort = !image.isNull() && endsBeforeImage(bytes, used, watch, image);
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
