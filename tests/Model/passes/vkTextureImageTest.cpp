#include <GL/glew.h>

#include "Model/archive/vkImageBytes.h"
#include "Model/passes/vkTextureImage.h"
#include "OpenGL/vkTexture.h"

#include "OpenGL/vkGLTestContext.h"

#include <Model/vkImageFixtures.h>

#include <zlib.h>

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSet>
#include <QTemporaryDir>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

// The mean of the image's channels, which the last level of a full mipmap
// chain holds.
QColor meanColour(const QImage &image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    double sums[4] = {0, 0, 0, 0};
    for (int y = 0; y < rgba.height(); ++y) {
        for (int x = 0; x < rgba.width(); ++x) {
            const QColor c = rgba.pixelColor(x, y);
            sums[0] += c.red();
            sums[1] += c.green();
            sums[2] += c.blue();
            sums[3] += c.alpha();
        }
    }
    const double n = double(rgba.width()) * rgba.height();
    return QColor(int(std::lround(sums[0] / n)), int(std::lround(sums[1] / n)), int(std::lround(sums[2] / n)),
                  int(std::lround(sums[3] / n)));
}

QImage checker(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, (x + y) % 2 ? QColor(240, 30, 10) : QColor(20, 60, 200));
    }
    return image;
}

QImage ramp(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor(x * 255 / width, 90, y * 255 / height, 255 - x * 3));
    }
    return image;
}

// An uncompressed true-colour TGA, bottom row first; Qt reads TGA but
// writes none.
QByteArray tgaOf(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QByteArray bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = char(argb.width() & 0xff);
    bytes[13] = char(argb.width() >> 8);
    bytes[14] = char(argb.height() & 0xff);
    bytes[15] = char(argb.height() >> 8);
    bytes[16] = 32;
    bytes[17] = 8;
    for (int y = argb.height() - 1; y >= 0; --y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            bytes.append(char(qBlue(pixel))).append(char(qGreen(pixel))).append(char(qRed(pixel)));
            bytes.append(char(qAlpha(pixel)));
        }
    }
    // The TrueVision 2.0 footer, without which Qt's reader takes none.
    bytes.append(QByteArray(8, '\0')).append("TRUEVISION-XFILE.").append('\0');
    return bytes;
}

class TextureImageTest : public GLTest
{
};

// Every way in hands its image to upload: what it makes must carry the whole
// mipmap chain the material programs sample through, each level the size GL
// expects, and the last level the image's mean colour. A texture without
// its chain samples as black.
TEST_F(TextureImageTest, AnUploadCarriesTheWholeMipmapChainOfTheImageGiven)
{
    struct Row {
        const char *name;
        QImage image;
    };
    QImage single(1, 1, QImage::Format_RGB32);
    single.fill(QColor(12, 200, 99));
    const std::vector<Row> rows = {
        {"1x1", single},
        {"2x2 checker", checker(2, 2)},
        {"64x64 checker", checker(64, 64)},
        {"37x23 ramp with alpha, no power of two", ramp(37, 23)},
        {"1x40 column", ramp(1, 40)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QString error;
        const QImage decoded = Prax::TextureImage::decodeForTexture(encoded(row.image, "PNG"), QString(), &error);
        ASSERT_FALSE(decoded.isNull()) << error.toStdString();
        const OpenGL::Texture texture = Prax::TextureImage::upload(QStringLiteral("Test"), decoded);
        ASSERT_FALSE(texture.isNull());
        ASSERT_NE(texture, OpenGL::Texture::WhiteTexture());
        texture.bind(0, GL_LINEAR);
        const int width = row.image.width();
        const int height = row.image.height();
        int level = 0;
        for (; (width >> level) > 0 || (height >> level) > 0; ++level) {
            GLint w = 0;
            GLint h = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
            EXPECT_EQ(w, qMax(1, width >> level)) << "level " << level;
            EXPECT_EQ(h, qMax(1, height >> level)) << "level " << level;
        }
        unsigned char last[4] = {0, 0, 0, 0};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, level - 1, GL_RGBA, GL_UNSIGNED_BYTE, last);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        texture.unbind(0, false);
        const QColor mean = meanColour(row.image);
        // Each halving rounds; a few steps of it stay within this.
        const int tolerance = 6;
        EXPECT_LE(std::abs(last[0] - mean.red()), tolerance) << int(last[0]) << " vs " << mean.red();
        EXPECT_LE(std::abs(last[1] - mean.green()), tolerance) << int(last[1]) << " vs " << mean.green();
        EXPECT_LE(std::abs(last[2] - mean.blue()), tolerance) << int(last[2]) << " vs " << mean.blue();
        EXPECT_LE(std::abs(last[3] - mean.alpha()), tolerance) << int(last[3]) << " vs " << mean.alpha();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    EXPECT_EQ(Prax::TextureImage::upload(QStringLiteral("None"), QImage()), OpenGL::Texture::WhiteTexture());
}

// One image is judged alike whatever way it came in by: with or without a
// name, and under a name whose suffix is not its format.
TEST_F(TextureImageTest, AnImageIsDecodedAlikeWhateverItsName)
{
    const QImage image = ramp(5, 3);
    const QByteArray tga = tgaOf(image);
    const QByteArray png = encoded(image, "PNG");
    struct Row {
        const char *name;
        QByteArray bytes;
        QString path;
    };
    const std::vector<Row> rows = {
        {"TGA without a name", tga, QString()},
        {"TGA named .tga", tga, QStringLiteral("stripes.tga")},
        {"TGA named .png", tga, QStringLiteral("stripes.png")},
        {"TGA named without a suffix", tga, QStringLiteral("Textures/12")},
        {"PNG named .jpg", png, QStringLiteral("stripes.jpg")},
        {"PNG without a name", png, QString()},
    };
    const QImage expected = image.convertToFormat(QImage::Format_ARGB32);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QString error;
        const QImage decoded = Prax::TextureImage::decodeForTexture(row.bytes, row.path, &error);
        ASSERT_FALSE(decoded.isNull()) << error.toStdString();
        EXPECT_EQ(decoded.convertToFormat(QImage::Format_ARGB32), expected);
        EXPECT_EQ(Prax::TextureImage::headerSize(row.bytes, row.path).isValid(), true);
    }

    struct Refused {
        const char *name;
        QByteArray bytes;
        QString path;
    };
    const std::vector<Refused> refused = {
        {"text named .png", QByteArrayLiteral("not an image"), QStringLiteral("notes.png")},
        {"text without a name", QByteArrayLiteral("not an image"), QString()},
        {"nothing", QByteArray(), QStringLiteral("empty.png")},
        {"a PNG cut in half", png.left(png.size() / 2), QStringLiteral("half.png")},
    };
    for (const Refused &row : refused) {
        SCOPED_TRACE(row.name);
        QString error;
        bool beyondLimit = true;
        EXPECT_TRUE(Prax::TextureImage::decodeForTexture(row.bytes, row.path, &error, &beyondLimit).isNull());
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(beyondLimit);
    }
}

// The CRC of a PNG chunk (its type and data), bit by bit.
quint32 pngCrc(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

// An image whose header claims more than GL takes is refused by that
// header, before its pixels are decoded (here far too few to make it); a
// JPEG whose data runs out between its restart markers is refused as cut
// short, not by whatever the decoder makes of it.
TEST_F(TextureImageTest, AHeaderBeyondTheLimitAndACutJpegAreRefusedBeforeDecoding)
{
    QByteArray huge = encoded(checker(4, 2), "PNG");
    // IHDR's width at bytes 16 to 19, its CRC after its 13 bytes of data.
    const quint32 width = 200000;
    for (int i = 0; i < 4; ++i)
        huge[16 + i] = char((width >> (24 - 8 * i)) & 0xff);
    const quint32 crc = pngCrc(huge.mid(12, 17));
    for (int i = 0; i < 4; ++i)
        huge[29 + i] = char((crc >> (24 - 8 * i)) & 0xff);
    // The pixels are a 4x2 image's: far too few to decode for that header.
    ASSERT_EQ(Prax::TextureImage::headerSize(huge, QString()), QSize(int(width), 2));
    QString error;
    bool beyondLimit = false;
    EXPECT_TRUE(Prax::TextureImage::decodeForTexture(huge, QStringLiteral("huge.png"), &error, &beyondLimit).isNull());
    EXPECT_TRUE(beyondLimit);
    EXPECT_TRUE(error.startsWith(QStringLiteral("The image is 200000x2 pixels, larger than the GL limit of ")))
        << error.toStdString();

    // Scan data with restart markers between its intervals, cut inside the
    // third interval.
    QByteArray jpeg = encoded(checker(16, 16), "JPG");
    const int scan = jpeg.indexOf(QByteArray::fromHex("ffda"));
    ASSERT_GT(scan, 0);
    const int data = scan + 2 + ((quint8(jpeg.at(scan + 2)) << 8) | quint8(jpeg.at(scan + 3)));
    QByteArray restarts = jpeg.left(data);
    for (int interval = 0; interval < 3; ++interval) {
        restarts += QByteArray(30, char(0x21 + interval));
        restarts += QByteArray::fromHex("ff00");
        restarts += char(0xff);
        restarts += char(0xd0 + interval);
    }
    restarts += QByteArray(12, char(0x33));
    error.clear();
    beyondLimit = true;
    EXPECT_TRUE(Prax::TextureImage::decodeForTexture(restarts, QStringLiteral("cut.jpg"), &error, &beyondLimit).isNull());
    EXPECT_FALSE(beyondLimit);
    EXPECT_EQ(error, QStringLiteral("The JPEG data ends before its end marker: the file is cut short"));
}

void appendLittle(QByteArray *bytes, qint64 value, int length)
{
    for (int i = 0; i < length; ++i)
        *bytes += char((value >> (8 * i)) & 0xff);
}

// A BMP of each kind Qt's reader takes: bits, compression (0 none, 1 RLE8,
// 2 RLE4, 3 bit masks), the old 12-byte header, rows from the top.
struct BmpKind
{
    const char *name;
    int bits;
    int compression;
    bool coreHeader;
    bool topDown;
};

// An 8-bit palette is the web's 216 colours and black after them, so that
// indices 0 and 255 are both black.
QRgb paletteColour(int bits, int index)
{
    if (bits == 8)
        return index < 216 ? qRgb(index / 36 * 51, index / 6 % 6 * 51, index % 6 * 51) : qRgb(0, 0, 0);
    return qRgb((index * 97) & 0xff, (index * 57) & 0xff, (index * 31) & 0xff);
}

// value(x, y) is a palette index up to 8 bits, else a colour.
QByteArray bmpOf(int width, int height, const BmpKind &kind, const std::function<quint32(int, int)> &value)
{
    QByteArray palette;
    const int colours = kind.bits <= 8 ? 1 << kind.bits : 0;
    for (int i = 0; i < colours; ++i) {
        const QRgb colour = paletteColour(kind.bits, i);
        palette += char(qBlue(colour));
        palette += char(qGreen(colour));
        palette += char(qRed(colour));
        if (!kind.coreHeader)
            palette += char(0);
    }
    QByteArray masks;
    if (kind.compression == 3) {
        for (const quint32 mask : kind.bits == 16 ? std::vector<quint32>{0xf800, 0x07e0, 0x001f}
                                                  : std::vector<quint32>{0xff0000, 0x00ff00, 0x0000ff})
            appendLittle(&masks, mask, 4);
    }
    QByteArray data;
    const int stride = (width * kind.bits + 31) / 32 * 4;
    for (int row = 0; row < height; ++row) {
        const int y = kind.topDown ? row : height - 1 - row;
        if (kind.compression == 1 || kind.compression == 2) {
            // Runs of one index, then the end of the line or of the image.
            for (int x = 0; x < width;) {
                const quint32 index = value(x, y);
                int run = 1;
                while (x + run < width && run < 255 && value(x + run, y) == index)
                    ++run;
                data += char(run);
                data += char(kind.compression == 1 ? index : (index << 4) | index);
                x += run;
            }
            data += char(0);
            data += char(row == height - 1 ? 1 : 0);
            continue;
        }
        QByteArray line(stride, '\0');
        for (int x = 0; x < width; ++x) {
            const quint32 v = value(x, y);
            switch (kind.bits) {
            case 1:
                line[x / 8] = char(line[x / 8] | ((v & 1) << (7 - x % 8)));
                break;
            case 4:
                line[x / 2] = char(line[x / 2] | ((v & 15) << (x % 2 ? 0 : 4)));
                break;
            case 8:
                line[x] = char(v);
                break;
            case 16: {
                const int packed = kind.compression == 3
                    ? (qRed(v) >> 3) << 11 | (qGreen(v) >> 2) << 5 | qBlue(v) >> 3
                    : (qRed(v) >> 3) << 10 | (qGreen(v) >> 3) << 5 | qBlue(v) >> 3;
                line[2 * x] = char(packed & 0xff);
                line[2 * x + 1] = char(packed >> 8);
                break;
            }
            default:
                // 24 and 32 bits; the fourth byte of 32 is unused.
                line[kind.bits / 8 * x] = char(qBlue(v));
                line[kind.bits / 8 * x + 1] = char(qGreen(v));
                line[kind.bits / 8 * x + 2] = char(qRed(v));
            }
        }
        data += line;
    }
    QByteArray info;
    if (kind.coreHeader) {
        appendLittle(&info, 12, 4);
        appendLittle(&info, width, 2);
        appendLittle(&info, height, 2);
        appendLittle(&info, 1, 2);
        appendLittle(&info, kind.bits, 2);
    } else {
        appendLittle(&info, 40, 4);
        appendLittle(&info, width, 4);
        appendLittle(&info, kind.topDown ? -height : height, 4);
        appendLittle(&info, 1, 2);
        appendLittle(&info, kind.bits, 2);
        appendLittle(&info, kind.compression, 4);
        appendLittle(&info, data.size(), 4);
        appendLittle(&info, 2835, 4);
        appendLittle(&info, 2835, 4);
        appendLittle(&info, colours, 4);
        appendLittle(&info, 0, 4);
    }
    const int offset = 14 + info.size() + masks.size() + palette.size();
    QByteArray bytes("BM");
    appendLittle(&bytes, offset + data.size(), 4);
    appendLittle(&bytes, 0, 4);
    appendLittle(&bytes, offset, 4);
    return bytes + info + masks + palette + data;
}

// Plain PBM (P1), PGM (P2) or PPM (P3) of the image, one row a line, a
// blank after each value.
QByteArray asciiPnmOf(const QImage &image, char kind)
{
    QByteArray bytes = QByteArray("P") + kind + "\n# made by the test\n" + QByteArray::number(image.width()) + ' '
        + QByteArray::number(image.height()) + '\n';
    if (kind != '1')
        bytes += "255\n";
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (kind == '1')
                bytes += qGray(pixel) < 128 ? "1 " : "0 ";
            else if (kind == '2')
                bytes += QByteArray::number(qGray(pixel)) + ' ';
            else
                bytes += QByteArray::number(qRed(pixel)) + ' ' + QByteArray::number(qGreen(pixel)) + ' '
                    + QByteArray::number(qBlue(pixel)) + ' ';
        }
        bytes += '\n';
    }
    return bytes;
}

QImage noise(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            image.setPixel(x, y, qRgb(seed >> 24, (seed >> 16) & 0xff, (seed >> 8) & 0xff));
        }
    }
    return image;
}

// The image as Qt's reader makes it of the whole file, with nothing of
// decode's in between.
QImage plainRead(const QByteArray &bytes, const QString &path)
{
    for (const QByteArray &format : {QByteArray(), QFileInfo(path).suffix().toLatin1()}) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        const QImage image = QImageReader(&buffer, format).read();
        if (!image.isNull())
            return image;
    }
    return QImage();
}

// The image as Qt's reader makes it of a plain file holding the bytes, with
// nothing of decode's in between.
QImage fileRead(const QByteArray &bytes, const QString &path)
{
    QTemporaryDir folder;
    QFile file(folder.filePath(QFileInfo(path).fileName()));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QImage();
    file.close();
    return QImageReader(file.fileName()).read();
}

// Where a file of size bytes is cut: everywhere in a small one; in a large
// one everywhere near its start and its end (headers, directories, end
// markers) and at even steps between, where only data lies.
std::vector<int> cutPoints(int size)
{
    constexpr int kAll = 6144;
    constexpr int kEnds = 768;
    std::vector<int> points;
    for (int at = 0; at < size; ++at) {
        if (size <= kAll || at < kEnds || at >= size - kEnds || at % ((size - 2 * kEnds) / 256 + 1) == 0)
            points.push_back(at);
    }
    return points;
}

// An image whose data ends before its format says it does is refused,
// whatever its format, kind and reader, at every point it may be cut, with
// a reason: short of its end marker (a GIF's trailer, the CRC of a PNG's
// or an MNG's end chunk, a gzip trailer, an SVG's root element, the "};"
// of an XBM or XPM) or of the data its headers declare (tiles and strips
// of a TIFF, a RIFF's length, an icon's directory). Only the blanks after a
// text image's end may go. The whole file, and the whole file with bytes
// after it, decodes as Qt's reader reads a plain file of it, an indexed
// one with its indices kept, a tiled TIFF to the pixels written. Readers
// fill what is missing with zeros or with memory never written (a BMP
// short of its last row's padding), and the two may look alike (an 8-bit
// BMP's indices 0 and 255 both black): the image itself must never be
// drawn from them. Every format the bundle reads has rows here.
TEST_F(TextureImageTest, AnImageCutShortIsRefusedAtEveryPointInEveryFormat)
{
    struct Kind
    {
        std::string name;
        QByteArray bytes;
        QString path;
        // Text: the blanks after its end may be cut.
        bool text;
        // For the BMPs: the index or colour each pixel was written with.
        std::function<quint32(int, int)> written;
        int bits;
        // Bytes that may follow the file; none after a TGA, whose footer
        // must come last, nor after a WBMP.
        QByteArray after;
        // When not null, the pixels the file holds.
        QImage pixels;
    };
    const QByteArray binaryAfter = QByteArray("\0\0\xff\xd9 written by a tool\n", 23);
    const QByteArray textAfter = QByteArrayLiteral("\n/* written by a tool */\n");
    std::vector<Kind> kinds;
    const auto add = [&kinds, &binaryAfter](const std::string &name, const QByteArray &bytes, const QString &path) {
        kinds.push_back({name, bytes, path, false, nullptr, 0, binaryAfter, QImage()});
    };
    const auto addText = [&kinds, &textAfter](const std::string &name, const QByteArray &bytes, const QString &path) {
        kinds.push_back({name, bytes, path, true, nullptr, 0, textAfter, QImage()});
    };
    const QImage image = noise(13, 7, 7);
    const std::vector<std::pair<const char *, QImage>> pictures = {
        {"colour", image},
        {"with alpha", image.convertToFormat(QImage::Format_ARGB32)},
        {"indexed", image.convertToFormat(QImage::Format_Indexed8)},
        {"one bit", image.convertToFormat(QImage::Format_Mono)},
    };
    for (const QByteArray &format : QImageWriter::supportedImageFormats()) {
        // One name a format.
        if (!QImageReader::supportedImageFormats().contains(format) || format == "jpg" || format == "tif")
            continue;
        const bool text = format == "xbm" || format == "xpm";
        for (const auto &picture : pictures) {
            const std::string name = format.toStdString() + ", " + picture.first;
            const QString path = QStringLiteral("image.") + QString::fromLatin1(format);
            if (text)
                addText(name, encoded(picture.second, format.constData()), path);
            else
                add(name, encoded(picture.second, format.constData()), path);
            // A WBMP has no signature; Qt's reader knows one by its pixels
            // filling the file to its end.
            if (format == "wbmp")
                kinds.back().after.clear();
        }
    }
    // Beyond the 4096 bytes JPEG's, GIF's and XPM's readers fill ahead at a
    // time, and the SVG reader's blocks.
    const QImage large = noise(80, 60, 11);
    add("jpeg, over 4096 bytes", encoded(large, "JPG"), QStringLiteral("large.jpg"));
    add("gif", VkTest::gifOf(image), QStringLiteral("image.gif"));
    add("gif, over 4096 bytes", VkTest::gifOf(large), QStringLiteral("large.gif"));
    addText("xpm, over 4096 bytes", encoded(large, "XPM"), QStringLiteral("large.xpm"));
    kinds.push_back({"tga", tgaOf(image), QStringLiteral("image.tga"), false, nullptr, 0, QByteArray(), QImage()});
    add("mng", VkTest::mngOf(image), QStringLiteral("image.mng"));
    add("mng, over 4096 bytes", VkTest::mngOf(large), QStringLiteral("large.mng"));
    const QByteArray svg = VkTest::svgOf(4, 3);
    const QByteArray largeSvg = VkTest::svgOf(24, 16);
    kinds.push_back({"svg", svg, QStringLiteral("image.svg"), true, nullptr, 0,
                     QByteArrayLiteral("\n<!-- a tool -->\n"), QImage()});
    kinds.push_back({"svg, over 4096 bytes", largeSvg, QStringLiteral("large.svg"), true, nullptr, 0,
                     QByteArrayLiteral("\n<!-- a tool -->\n"), QImage()});
    // Qt's SVG reader inflates whatever follows a gzip member as another.
    kinds.push_back(
        {"svgz", VkTest::gzipOf(svg), QStringLiteral("image.svgz"), false, nullptr, 0, QByteArray(), QImage()});
    kinds.push_back({"svgz, over 4096 bytes", VkTest::gzipOf(largeSvg), QStringLiteral("large.svgz"), false, nullptr, 0,
                     QByteArray(), QImage()});

    // TIFF: Qt's writer gives strips, plain or LZW; common tools give tiles.
    for (const auto &picture : pictures) {
        QByteArray lzw;
        QBuffer buffer(&lzw);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "tiff");
        writer.setCompression(1);
        ASSERT_TRUE(writer.write(picture.second));
        add(std::string("tiff LZW, ") + picture.first, lzw, QStringLiteral("image.tif"));
    }
    const QImage tiled = noise(53, 35, 5);
    QImage withAlpha = tiled.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < withAlpha.height(); ++y)
        withAlpha.setPixelColor(0, y, QColor(10, 20, 30, y * 7));
    const struct
    {
        const char *name;
        int samples;
        QImage pixels;
    } tileKinds[] = {
        {"grey", 1, tiled.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32)},
        {"RGB", 3, tiled},
        {"RGBA", 4, withAlpha},
    };
    const std::pair<const char *, int> compressions[] = {
        {"uncompressed", 1}, {"LZW", 5}, {"PackBits", 32773}, {"Deflate", 8}};
    for (const int tile : {16, 32, 48, 64, 128, 256}) {
        for (const auto &tileKind : tileKinds) {
            for (const auto &compression : compressions) {
                kinds.push_back({"tiff, " + std::to_string(tile) + "x" + std::to_string(tile) + " " + tileKind.name
                                     + " tiles, " + compression.first,
                                 VkTest::tiledTiffOf(tileKind.pixels, tile, tileKind.samples, compression.second),
                                 QStringLiteral("tiles.tif"), false, nullptr, 0, binaryAfter, tileKind.pixels});
            }
        }
    }

    const BmpKind bmpKinds[] = {
        {"1-bit", 1, 0, false, false},
        {"4-bit", 4, 0, false, false},
        {"8-bit, web palette", 8, 0, false, false},
        {"8-bit, rows from the top", 8, 0, false, true},
        {"4-bit RLE", 4, 2, false, false},
        {"8-bit RLE", 8, 1, false, false},
        {"16-bit 555", 16, 0, false, false},
        {"16-bit 565 masks", 16, 3, false, false},
        {"24-bit", 24, 0, false, false},
        {"32-bit", 32, 0, false, false},
        {"32-bit masks", 32, 3, false, false},
        {"8-bit, 12-byte header", 8, 0, true, false},
        {"24-bit, 12-byte header", 24, 0, true, false},
    };
    for (const BmpKind &kind : bmpKinds) {
        const int bits = kind.bits;
        // Black at index 0 down the first column, black at 255 in the rest.
        const std::function<quint32(int, int)> written = [bits, image](int x, int y) -> quint32 {
            if (bits > 8)
                return image.pixel(x, y);
            return x == 0 ? 0u : quint32((x * 7 + y * 3 + 255) % (1 << bits));
        };
        kinds.push_back({std::string("bmp ") + kind.name, bmpOf(13, 7, kind, written), QStringLiteral("image.bmp"),
                         false, written, bits, binaryAfter, QImage()});
    }

    // Text images: their values end with a blank and a line break; a last
    // value of 200 can take no further digit, so it is whole without them.
    QImage ending = image;
    ending.setPixel(12, 6, qRgb(200, 200, 200));
    for (const char kind : {'1', '2', '3'}) {
        const char letter = kind == '1' ? 'b' : kind == '2' ? 'g' : 'p';
        addText(std::string("ascii p") + kind, asciiPnmOf(ending, kind), QStringLiteral("image.p%1m").arg(letter));
    }
    // "123" cut to "12" is a number cut short, "123" is whole.
    QByteArray pgm = asciiPnmOf(ending, '2');
    pgm.chop(5);
    pgm += "123\n";
    addText("ascii pgm ending in 123", pgm, QStringLiteral("image.pgm"));
    const QByteArray xbm = encoded(image.convertToFormat(QImage::Format_Mono), "XBM");
    addText("xbm with a closing brace in a comment above its array", QByteArray("/* a comment } */\n") + xbm,
            QStringLiteral("image.xbm"));
    // "0x" before the values: in a comment, and in names made from a file
    // name.
    QByteArray named = xbm;
    named.replace("#define _", "#define icon_10x10_").replace("char _bits", "char icon_10x10_bits");
    addText("xbm with 0x in its names", named, QStringLiteral("icon_10x10.xbm"));
    addText("xbm with 0x in a comment", QByteArray("/* drawn with 0xED 0x41 0x10 0x20 */\n") + xbm,
            QStringLiteral("image.xbm"));
    const QByteArray largeXbm = encoded(noise(120, 90, 3).convertToFormat(QImage::Format_Mono), "XBM");
    addText("xbm over 4096 bytes with 0x in a comment and its names",
            QByteArray("/* 0x0x0x */\n")
                + QByteArray(largeXbm)
                      .replace("#define _", "#define icon_0x40_")
                      .replace("char _bits", "char icon_0x40_bits"),
            QStringLiteral("icon_0x40.xbm"));

    // Every format the bundle reads, judged and tried here.
    QSet<QByteArray> tried;
    for (const Kind &kind : kinds) {
        QBuffer buffer;
        buffer.setData(kind.bytes);
        buffer.open(QIODevice::ReadOnly);
        tried << QImageReader(&buffer).format() << QFileInfo(kind.path).suffix().toLatin1();
    }
    for (const QByteArray &format : QImageReader::supportedImageFormats()) {
        SCOPED_TRACE(format.toStdString());
        EXPECT_TRUE(Prax::ImageBytes::knowsFormat(format));
        const QByteArray name = format == "jpg" ? "jpeg" : format == "tif" ? "tiff" : format;
        EXPECT_TRUE(tried.contains(name));
    }

    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        QString error;
        const QImage whole = Prax::TextureImage::decode(kind.bytes, kind.path, &error);
        if (whole.isNull()) {
            ADD_FAILURE() << "the whole file is refused: " << error.toStdString();
            continue;
        }
        EXPECT_EQ(whole, fileRead(kind.bytes, kind.path));
        if (!kind.pixels.isNull()) {
            const QImage argb = whole.convertToFormat(QImage::Format_ARGB32);
            const QImage expected = kind.pixels.convertToFormat(QImage::Format_ARGB32);
            int differing = 0;
            for (int y = 0; y < expected.height(); ++y) {
                for (int x = 0; x < expected.width(); ++x) {
                    const QRgb a = argb.pixel(x, y);
                    const QRgb e = expected.pixel(x, y);
                    // Alpha, premultiplied on the way, rounds the colour.
                    const int tolerance = qAlpha(e) == 255 ? 0 : 255 / qMax(qAlpha(e), 1) + 1;
                    if (qAlpha(a) != qAlpha(e) || std::abs(qRed(a) - qRed(e)) > tolerance
                        || std::abs(qGreen(a) - qGreen(e)) > tolerance || std::abs(qBlue(a) - qBlue(e)) > tolerance)
                        ++differing;
                }
            }
            EXPECT_EQ(argb.size(), expected.size());
            EXPECT_EQ(differing, 0);
        }
        if (kind.written) {
            for (int y = 0; y < whole.height(); ++y) {
                for (int x = 0; x < whole.width(); ++x) {
                    if (kind.bits == 1) {
                        // The reader may order a two-colour table its own way.
                        ASSERT_EQ(whole.pixel(x, y), paletteColour(1, int(kind.written(x, y)))) << x << "," << y;
                    } else if (kind.bits <= 8) {
                        ASSERT_EQ(whole.format(), QImage::Format_Indexed8);
                        ASSERT_EQ(quint32(whole.pixelIndex(x, y)), kind.written(x, y)) << x << "," << y;
                    } else if (kind.bits >= 24) {
                        ASSERT_EQ(whole.pixel(x, y) | 0xff000000u, kind.written(x, y) | 0xff000000u)
                            << x << "," << y;
                    }
                }
            }
        }
        if (!kind.after.isEmpty()) {
            const QByteArray followed = kind.bytes + kind.after;
            EXPECT_EQ(fileRead(followed, kind.path), whole) << "a plain read of the file with bytes after it";
            EXPECT_EQ(Prax::TextureImage::decode(followed, kind.path, &error), whole) << error.toStdString();
        }
        int spare = 0;
        while (kind.text && spare < kind.bytes.size()
               && std::isspace(quint8(kind.bytes.at(kind.bytes.size() - 1 - spare))))
            ++spare;
        QList<int> wrong;
        const std::vector<int> points = cutPoints(kind.bytes.size());
        for (const int size : points) {
            error.clear();
            const QImage cut = Prax::TextureImage::decode(kind.bytes.left(size), kind.path, &error);
            const bool keepsImage = kind.bytes.size() - size <= spare;
            if (keepsImage ? cut != whole : !cut.isNull() || error.isEmpty())
                wrong << size;
        }
        EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " of " << points.size()
                                     << " cut points judged wrong, the first keeping "
                                     << (wrong.isEmpty() ? 0 : wrong.first()) << " of " << kind.bytes.size()
                                     << " bytes";
    }
}

// A file that ends where it should but whose image is short: a TGA's
// pixels that end before their count, the footer after them, which Qt's
// reader takes as pixels; an icon without the mask its directory gives,
// which the reader does not read for an image with alpha of its own.
TEST_F(TextureImageTest, AnImageShortOfItsDataIsRefusedThoughItsFileEndsAsItsFormatDoes)
{
    const QImage image = noise(5, 3, 3);
    QByteArray tga = tgaOf(image);
    tga.remove(18 + 4 * 15 - 3, 3);
    QByteArray icon = encoded(image.convertToFormat(QImage::Format_ARGB32), "ICO");
    icon.chop(4);
    const struct
    {
        const char *name;
        QByteArray bytes;
        QString path;
    } rows[] = {
        {"tga three bytes short of its pixels", tga, QStringLiteral("short.tga")},
        {"icon short of the last row of its mask", icon, QStringLiteral("short.ico")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(plainRead(row.bytes, row.path).isNull());
        QString error;
        EXPECT_TRUE(Prax::TextureImage::decode(row.bytes, row.path, &error).isNull());
        EXPECT_EQ(error, QStringLiteral("The image data ends before the image does: the file is cut short"));
    }
}

} // namespace
