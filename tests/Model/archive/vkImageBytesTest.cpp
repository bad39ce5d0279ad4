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

TEST(ImageBytesTest, AnImageEndsWholeWhenItsOwnStructureReachesItsEnd)
{
    const QImage image = noise(48, 32);
    const QByteArray png = encoded(image, "PNG");
    const QByteArray jpeg = encoded(image, "JPG");
    ASSERT_TRUE(png.size() > 2000 && jpeg.size() > 500) << png.size() << " " << jpeg.size();
    const QByteArray restarts = jpegWithRestarts();
    // Where the IDAT chunk's data lies: behind its length and type.
    const int idat = png.indexOf("IDAT");
    ASSERT_GT(idat, 0);

    const struct
    {
        const char *name;
        QByteArray bytes;
        bool whole;
    } cases[] = {
        {"a PNG", png, true},
        {"a PNG followed by text", png + "written by a tool\n", true},
        {"a PNG followed by zeros", png + QByteArray(700, '\0'), true},
        {"a PNG followed by a second image", png + encoded(noise(4, 2), "PNG"), true},
        {"a PNG cut inside its IDAT chunk", png.left(idat + 4 + 200), false},
        {"a PNG cut just before IEND", png.left(png.size() - 12), false},
        {"a PNG cut inside IEND", png.left(png.size() - 3), false},
        {"a PNG with zeros over its last chunk", zeroedTail(png, 12), false},
        {"a PNG with a page of zeros over its last chunks", zeroedTail(png, 1024), false},
        {"a PNG signature alone", png.left(8), false},
        {"a JPEG", jpeg, true},
        {"a JPEG followed by text", jpeg + "written by a tool\n", true},
        {"a JPEG followed by a second image", jpeg + encoded(noise(4, 2), "JPG"), true},
        {"a JPEG cut in its scan", jpeg.left(jpeg.size() / 2 + 100), false},
        {"a JPEG with zeros over its end", zeroedTail(jpeg, 300), false},
        {"a JPEG with restart markers", restarts, true},
        {"a JPEG with restart markers cut after one",
         restarts.left(restarts.indexOf(QByteArray::fromHex("ffd2")) + 2), false},
        {"a JPEG with restart markers cut inside an interval",
         restarts.left(restarts.indexOf(QByteArray::fromHex("ffd3")) - 10), false},
        {"bytes of no image kind", QByteArray("just text"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Prax::ImageBytes::endsWhole(c.bytes), c.whole);
    }
}

} // namespace
