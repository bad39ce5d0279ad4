#pragma once

#include <zlib.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>

#include <cstring>
#include <vector>

// Image files made by our own code for the tests: Qt's writers, and writers
// of our own for what Qt writes not at all (GIF, MNG, SVG) or not in every
// form (tiled TIFF).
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

inline void appendLittleEndian(QByteArray *bytes, qint64 value, int length)
{
    for (int i = 0; i < length; ++i)
        *bytes += char((value >> (8 * i)) & 0xff);
}

inline void appendBigEndian(QByteArray *bytes, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        *bytes += char((value >> shift) & 0xff);
}

// A PNG-style chunk: length, type, data and the CRC of type and data.
inline QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray bytes;
    appendBigEndian(&bytes, quint32(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    bytes += body;
    appendBigEndian(&bytes, quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))));
    return bytes;
}

// An MNG of one frame: its header, the chunks of a PNG of the image and its
// end. Qt reads MNG but writes none.
inline QByteArray mngOf(const QImage &image)
{
    const QByteArray png = imageFile(image, "png");
    QByteArray header;
    appendBigEndian(&header, quint32(image.width()));
    appendBigEndian(&header, quint32(image.height()));
    // Ticks a second, layers, frames, play time, simplicity.
    for (const quint32 value : {1u, 1u, 1u, 0u, 0u})
        appendBigEndian(&header, value);
    return QByteArray("\x8aMNG\r\n\x1a\n", 8) + pngChunk("MHDR", header) + png.mid(8) + pngChunk("MEND", QByteArray());
}

// An SVG of rows of coloured squares, a comment before its root, over 4096
// bytes when rows is large. None after it: cut before one, the file is a
// whole document.
inline QByteArray svgOf(int columns, int rows)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- drawn by the test -->\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\""
        + QByteArray::number(columns * 2) + "\" height=\"" + QByteArray::number(rows * 2) + "\">\n";
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            text += "  <rect x=\"" + QByteArray::number(x * 2) + "\" y=\"" + QByteArray::number(y * 2)
                + "\" width=\"2\" height=\"2\" fill=\""
                + QColor::fromHsv((x * 37 + y * 11) % 360, 200, 220).name().toLatin1() + "\"/>\n";
        }
    }
    return text + "</svg>\n";
}

inline QByteArray gzipOf(const QByteArray &bytes)
{
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    QByteArray out(int(deflateBound(&stream, uLong(bytes.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const bool finished = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    out.resize(int(stream.total_out));
    deflateEnd(&stream);
    return finished ? out : QByteArray();
}

// PackBits: runs of three or more equal bytes as a repeat, the rest as
// literals, 128 bytes at most each.
inline QByteArray packBits(const QByteArray &data)
{
    QByteArray out;
    int at = 0;
    while (at < data.size()) {
        int run = 1;
        while (at + run < data.size() && run < 128 && data.at(at + run) == data.at(at))
            ++run;
        if (run >= 3) {
            out += char(1 - run);
            out += data.at(at);
            at += run;
            continue;
        }
        int literal = 0;
        while (at + literal < data.size() && literal < 128
               && !(at + literal + 2 < data.size() && data.at(at + literal) == data.at(at + literal + 1)
                    && data.at(at + literal) == data.at(at + literal + 2)))
            ++literal;
        out += char(literal - 1);
        out += data.mid(at, literal);
        at += literal;
    }
    return out;
}

// TIFF's LZW: codes of 9 to 12 bits, high bit first, between a clear code
// and the end code; the code width grows as libtiff's encoder grows it,
// once the next free code no longer fits, and the table starts again when
// it is full.
inline QByteArray tiffLzw(const QByteArray &data)
{
    constexpr int kClear = 256;
    constexpr int kEnd = 257;
    constexpr int kFirst = 258;
    constexpr int kFull = 4094;
    QByteArray out;
    quint32 pending = 0;
    int pendingBits = 0;
    int width = 9;
    const auto put = [&](int code) {
        pending = (pending << width) | quint32(code);
        pendingBits += width;
        while (pendingBits >= 8) {
            pendingBits -= 8;
            out += char((pending >> pendingBits) & 0xff);
        }
        pending &= (1u << pendingBits) - 1;
    };
    QHash<quint32, int> table;
    int next = kFirst;
    // After each new entry: the table full starts again, else the width
    // grows when the next code needs it.
    const auto grow = [&] {
        if (next == kFull) {
            put(kClear);
            table.clear();
            next = kFirst;
            width = 9;
        } else if (next > (1 << width) - 1) {
            ++width;
        }
    };
    put(kClear);
    int prefix = -1;
    for (const char byte : data) {
        const int c = quint8(byte);
        if (prefix < 0) {
            prefix = c;
            continue;
        }
        const quint32 key = quint32(prefix) << 8 | quint32(c);
        const auto found = table.constFind(key);
        if (found != table.constEnd()) {
            prefix = found.value();
            continue;
        }
        put(prefix);
        table.insert(key, next++);
        prefix = c;
        grow();
    }
    if (prefix >= 0) {
        put(prefix);
        ++next;
        grow();
    }
    put(kEnd);
    if (pendingBits > 0)
        out += char((pending << (8 - pendingBits)) & 0xff);
    return out;
}

// A tiled TIFF of the image, tile by tile, in grey (1 sample), RGB (3) or
// RGBA with unassociated alpha (4), uncompressed (1), LZW (5), PackBits
// (32773) or Deflate (8), its directory last, as common tools write it.
// Qt's writer writes strips only.
inline QByteArray tiledTiffOf(const QImage &image, int tile, int samples, int compression)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int across = (argb.width() + tile - 1) / tile;
    const int down = (argb.height() + tile - 1) / tile;
    QByteArray bytes("II*\0\0\0\0\0", 8);
    QList<quint32> offsets;
    QList<quint32> counts;
    for (int ty = 0; ty < down; ++ty) {
        for (int tx = 0; tx < across; ++tx) {
            QByteArray data(tile * tile * samples, '\0');
            for (int y = 0; y < tile && ty * tile + y < argb.height(); ++y) {
                for (int x = 0; x < tile && tx * tile + x < argb.width(); ++x) {
                    const QRgb pixel = argb.pixel(tx * tile + x, ty * tile + y);
                    char *sample = data.data() + (y * tile + x) * samples;
                    if (samples == 1) {
                        sample[0] = char(qGray(pixel));
                        continue;
                    }
                    sample[0] = char(qRed(pixel));
                    sample[1] = char(qGreen(pixel));
                    sample[2] = char(qBlue(pixel));
                    if (samples == 4)
                        sample[3] = char(qAlpha(pixel));
                }
            }
            if (compression == 32773)
                data = packBits(data);
            else if (compression == 5)
                data = tiffLzw(data);
            else if (compression == 8)
                data = qCompress(data).mid(4);
            offsets << quint32(bytes.size());
            counts << quint32(data.size());
            bytes += data;
            if (bytes.size() % 2)
                bytes += char(0);
        }
    }
    // Values too long for their entry, stored before the directory.
    const auto stored = [&bytes](const QList<quint32> &values, int length) {
        const quint32 at = quint32(bytes.size());
        for (const quint32 value : values)
            appendLittleEndian(&bytes, value, length);
        return at;
    };
    struct Entry
    {
        int tag;
        int type;
        quint32 count;
        quint32 value;
    };
    QList<quint32> bits;
    for (int i = 0; i < samples; ++i)
        bits << 8;
    std::vector<Entry> entries = {
        {256, 4, 1, quint32(argb.width())},
        {257, 4, 1, quint32(argb.height())},
        {258, 3, quint32(samples), samples > 2 ? stored(bits, 2) : 8},
        {259, 3, 1, quint32(compression)},
        {262, 3, 1, samples == 1 ? 1u : 2u},
        {277, 3, 1, quint32(samples)},
        {284, 3, 1, 1},
        {322, 3, 1, quint32(tile)},
        {323, 3, 1, quint32(tile)},
        {324, 4, quint32(offsets.size()), offsets.size() > 1 ? stored(offsets, 4) : offsets.first()},
        {325, 4, quint32(counts.size()), counts.size() > 1 ? stored(counts, 4) : counts.first()},
    };
    if (samples == 4)
        entries.push_back({338, 3, 1, 2});
    QByteArray directory;
    appendLittleEndian(&directory, bytes.size(), 4);
    bytes.replace(4, 4, directory);
    appendLittleEndian(&bytes, qint64(entries.size()), 2);
    for (const Entry &entry : entries) {
        appendLittleEndian(&bytes, entry.tag, 2);
        appendLittleEndian(&bytes, entry.type, 2);
        appendLittleEndian(&bytes, entry.count, 4);
        appendLittleEndian(&bytes, entry.value, 4);
    }
    appendLittleEndian(&bytes, 0, 4);
    return bytes;
}

} // namespace VkTest
