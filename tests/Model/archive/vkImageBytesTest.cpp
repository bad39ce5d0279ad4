#include "Model/archive/vkImageBytes.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <vector>

namespace {

// A small image with detail in every row, so that its coded data spans
// several hundred bytes.
QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 state = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            image.setPixel(x, y, qRgb(state >> 24, (state >> 16) & 0xff, (state >> 8) & 0xff));
        }
    }
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// bytes with a run of zeros over count bytes from the end, as a page read
// as zeros leaves an image that ends in it.
QByteArray zeroedTail(QByteArray bytes, int count)
{
    bytes.replace(bytes.size() - count, count, QByteArray(count, '\0'));
    return bytes;
}

// A JPEG's markers around scan data that carries restart markers between
// its intervals, ending with its end marker.
QByteArray jpegWithRestarts()
{
    QByteArray bytes = QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffda0008010100003f00");
    for (int interval = 0; interval < 6; ++interval) {
        bytes += QByteArray(40, char(0x35 + interval));
        // A stuffed 0xFF inside the interval's data.
        bytes += QByteArray::fromHex("ff00");
        bytes += QByteArray(20, char(0x12));
        bytes += char(0xff);
        bytes += char(0xd0 + interval % 8);
    }
    bytes += QByteArray(30, char(0x44));
    return bytes + QByteArray::fromHex("ffd9");
}

// A JPEG is cut short when its markers and scan data run out before its
// end marker; bytes after that marker are the file's own, and bytes of no
// JPEG structure are left to the decoder.
TEST(ImageBytesTest, AJpegIsCutShortWhenItsDataRunsOutBeforeItsEndMarker)
{
    const QImage image = noise(48, 32);
    const QByteArray jpeg = encoded(image, "JPG");
    ASSERT_GT(jpeg.size(), 500);
    const QByteArray restarts = jpegWithRestarts();

    const struct
    {
        const char *name;
        QByteArray bytes;
        bool cutShort;
    } cases[] = {
        {"a JPEG", jpeg, false},
        {"a JPEG followed by text", jpeg + "written by a tool\n", false},
        {"a JPEG followed by a second image", jpeg + encoded(noise(4, 2), "JPG"), false},
        {"a JPEG cut in its scan", jpeg.left(jpeg.size() / 2 + 100), true},
        {"a JPEG with zeros over its end", zeroedTail(jpeg, 300), true},
        {"a JPEG with restart markers", restarts, false},
        {"a JPEG with restart markers cut after one", restarts.left(restarts.indexOf(QByteArray::fromHex("ffd2")) + 2),
         true},
        {"a JPEG with restart markers cut inside an interval",
         restarts.left(restarts.indexOf(QByteArray::fromHex("ffd3")) - 10), true},
        {"a PNG", encoded(image, "PNG"), false},
        {"bytes of no image kind", QByteArray("just text"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Prax::ImageBytes::isCutShortJpeg(c.bytes), c.cutShort);
    }
}

} // namespace
