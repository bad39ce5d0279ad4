#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

// Image files made by our own code for the tests: Qt's writers, and a GIF
// writer of its own, as Qt writes none.
namespace VkTest {

// A grey GIF of the image, its LZW codes kept at 9 bits by a clear code
// every 250 pixels: Qt reads GIF but writes none.
inline QByteArray gifOf(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    QByteArray bytes("GIF89a");
    auto word = [&](int value) {
        bytes += char(value & 0xff);
        bytes += char((value >> 8) & 0xff);
    };
    word(grey.width());
    word(grey.height());
    bytes += char(0xf7);
    bytes += char(0);
    bytes += char(0);
    for (int i = 0; i < 256; ++i)
        bytes += QByteArray(3, char(i));
    bytes += char(0x2c);
    word(0);
    word(0);
    word(grey.width());
    word(grey.height());
    bytes += char(0);
    bytes += char(8);
    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    auto code = [&](int value) {
        bits |= quint32(value) << count;
        count += 9;
        while (count >= 8) {
            data += char(bits & 0xff);
            bits >>= 8;
            count -= 8;
        }
    };
    int sinceClear = 0;
    code(256);
    for (int y = 0; y < grey.height(); ++y) {
        for (int x = 0; x < grey.width(); ++x) {
            if (sinceClear++ == 250) {
                code(256);
                sinceClear = 1;
            }
            code(grey.constScanLine(y)[x]);
        }
    }
    code(257);
    if (count > 0)
        data += char(bits & 0xff);
    for (int at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        bytes += char(block.size());
        bytes += block;
    }
    bytes += char(0);
    bytes += char(0x3b);
    return bytes;
}

// An image with detail in every row, so that each format codes it in
// many bytes and no run of equal pixels shortens it.
inline QImage noiseImage(int width, int height, quint32 seed = 12345)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 state = seed;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            image.setPixel(x, y, qRgb(int(state >> 24), int((state >> 16) & 0xff), int((state >> 8) & 0xff)));
        }
    }
    return image;
}

// The image as a file of format ("gif" by gifOf, the others by Qt's
// writer); empty when no writer makes one.
inline QByteArray imageFile(const QImage &image, const char *format)
{
    if (QByteArray(format) == "gif")
        return gifOf(image);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, format) ? bytes : QByteArray();
}

} // namespace VkTest
