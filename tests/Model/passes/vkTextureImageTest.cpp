#include <GL/glew.h>

#include "Model/passes/vkTextureImage.h"
#include "OpenGL/vkTexture.h"

#include "OpenGL/vkGLTestContext.h"

#include <Model/vkImageFixtures.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cmath>
#include <cstdlib>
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

// An image whose data ends before the image does is refused whatever its
// format, at every point it may be cut, with the reason; the whole image of
// each format reads.
TEST_F(TextureImageTest, AnImageCutShortIsRefusedInEveryFormat)
{
    QImage image(40, 24, QImage::Format_RGB32);
    quint32 state = 7;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1103515245u + 12345u;
            image.setPixel(x, y, qRgb(state >> 24, (state >> 16) & 0xff, (state >> 8) & 0xff));
        }
    }
    QList<QByteArray> formats;
    for (const QByteArray &format : QImageWriter::supportedImageFormats()) {
        if (QImageReader::supportedImageFormats().contains(format))
            formats << format;
    }
    formats << "tga" << "gif";
    for (const QByteArray &format : qAsConst(formats)) {
        SCOPED_TRACE(format.toStdString());
        const QByteArray whole = format == "tga" ? tgaOf(image)
            : format == "gif"                    ? VkTest::gifOf(image)
                                                 : encoded(image, format.constData());
        if (whole.isEmpty())
            continue;
        const QString name = QStringLiteral("image.") + QString::fromLatin1(format);
        QString error;
        ASSERT_FALSE(Prax::TextureImage::decode(whole, name, &error).isNull()) << error.toStdString();
        for (const double at : {0.3, 0.5, 0.9}) {
            SCOPED_TRACE(at);
            const QByteArray cut = whole.left(int(whole.size() * at));
            error.clear();
            EXPECT_TRUE(Prax::TextureImage::decode(cut, name, &error).isNull());
            EXPECT_FALSE(error.isEmpty());
        }
    }
}

} // namespace
