#include "Model/archive/vkImageBytes.h"

#include <Model/vkImageFixtures.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cctype>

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

void appendNumber(QByteArray *bytes, quint64 value, int length, bool bigEndian)
{
    for (int i = 0; i < length; ++i) {
        const int shift = 8 * (bigEndian ? length - 1 - i : i);
        *bytes += char((value >> shift) & 0xff);
    }
}

// A grey TIFF of pages of width x height, one strip each, in either byte
// order, or as a BigTIFF; each page's directory before its strip.
QByteArray greyTiff(int width, int height, int pages, bool bigEndian, bool bigTiff)
{
    const int word = bigTiff ? 8 : 4;
    const int countLength = bigTiff ? 8 : 2;
    const int entryLength = bigTiff ? 20 : 12;
    QByteArray bytes(bigEndian ? "MM" : "II");
    appendNumber(&bytes, bigTiff ? 43 : 42, 2, bigEndian);
    if (bigTiff) {
        appendNumber(&bytes, 8, 2, bigEndian);
        appendNumber(&bytes, 0, 2, bigEndian);
    }
    appendNumber(&bytes, bytes.size() + word, word, bigEndian);
    constexpr int kEntries = 9;
    for (int page = 0; page < pages; ++page) {
        const qint64 directory = bytes.size();
        const qint64 strip = directory + countLength + kEntries * entryLength + word;
        const qint64 next = page + 1 < pages ? strip + width * height : 0;
        appendNumber(&bytes, kEntries, countLength, bigEndian);
        const auto entry = [&](int tag, int type, quint64 value) {
            appendNumber(&bytes, tag, 2, bigEndian);
            appendNumber(&bytes, type, 2, bigEndian);
            appendNumber(&bytes, 1, word, bigEndian);
            // A value sits at the start of its field.
            const int length = type == 3 ? 2 : type == 16 ? 8 : 4;
            appendNumber(&bytes, value, length, bigEndian);
            appendNumber(&bytes, 0, word - length, bigEndian);
        };
        entry(256, 3, quint64(width));
        entry(257, 3, quint64(height));
        entry(258, 3, 8);
        entry(259, 3, 1);
        entry(262, 3, 1);
        entry(273, bigTiff ? 16 : 4, quint64(strip));
        entry(277, 3, 1);
        entry(278, 3, quint64(height));
        entry(279, 4, quint64(width * height));
        appendNumber(&bytes, quint64(next), word, bigEndian);
        for (int i = 0; i < width * height; ++i)
            bytes += char((i * 23 + page * 80) & 0xff);
    }
    return bytes;
}

// A GIF of two frames with the extensions tools add: a comment, the
// animation's loop, each frame's timing; the second frame with a colour
// table of its own.
QByteArray animatedGif()
{
    const QByteArray single = VkTest::gifOf(noise(4, 2));
    // The header and its colour table, then the frame up to the trailer.
    const int frameAt = 13 + 3 * 256;
    QByteArray frame = single.mid(frameAt, single.size() - 1 - frameAt);
    QByteArray bytes = single.left(frameAt);
    bytes += QByteArray::fromHex("21fe0b") + "made by a t" + QByteArray(1, '\0');
    bytes += QByteArray::fromHex("21ff0b") + "NETSCAPE2.0" + QByteArray::fromHex("0301000000");
    bytes += QByteArray::fromHex("21f904040a000000") + frame;
    frame[9] = char(0x87);
    frame.insert(10, single.mid(13, 3 * 256));
    return bytes + QByteArray::fromHex("21f904040a000000") + frame + QByteArray::fromHex("3b");
}

// An 8-bit RLE BMP of 6x3 drawn with a run, a literal run of an odd length
// (padded to a whole word), a move and the end marks.
QByteArray rleBmp()
{
    // A run of two, three literals padded to a word, the line's end; a run
    // of six, the line's end; a move of two, a run of four, the bitmap's end.
    const QByteArray data = QByteArray::fromHex("02010003020304000000060200000002020004030001");
    QByteArray bytes("BM");
    const int offset = 14 + 40 + 4 * 256;
    appendNumber(&bytes, quint64(offset + data.size()), 4, false);
    appendNumber(&bytes, 0, 4, false);
    appendNumber(&bytes, offset, 4, false);
    for (const quint64 value : {40, 6, 3})
        appendNumber(&bytes, value, 4, false);
    appendNumber(&bytes, 1, 2, false);
    appendNumber(&bytes, 8, 2, false);
    appendNumber(&bytes, 1, 4, false);
    appendNumber(&bytes, quint64(data.size()), 4, false);
    for (const quint64 value : {2835, 2835, 256, 0})
        appendNumber(&bytes, value, 4, false);
    for (int i = 0; i < 256; ++i)
        appendNumber(&bytes, quint64(i * 0x010101), 4, false);
    return bytes + data;
}

// An icon of two images, each a PNG where the directory says.
QByteArray twoImageIcon()
{
    const QByteArray first = encoded(noise(16, 16), "PNG");
    const QByteArray second = encoded(noise(32, 32), "PNG");
    QByteArray bytes;
    appendNumber(&bytes, 0, 2, false);
    appendNumber(&bytes, 1, 2, false);
    appendNumber(&bytes, 2, 2, false);
    qint64 at = 6 + 2 * 16;
    for (const QByteArray *image : {&first, &second}) {
        const int side = image == &first ? 16 : 32;
        bytes += char(side);
        bytes += char(side);
        bytes += QByteArray(2, '\0');
        appendNumber(&bytes, 1, 2, false);
        appendNumber(&bytes, 32, 2, false);
        appendNumber(&bytes, quint64(image->size()), 4, false);
        appendNumber(&bytes, quint64(at), 4, false);
        at += image->size();
    }
    return bytes + first + second;
}

// The structures of each format beyond what its writer in Qt makes: byte
// orders, directories and pages, extensions, runs and moves, images after
// the first, comments between values, several gzip members. Each whole
// file reads, and is whole with bytes after it; every cut of it is cut
// short but for the blanks after a text's end. Bytes that are no structure
// of the format are left to the reader, and a directory chain that comes
// back on itself ends the walk.
TEST(ImageBytesTest, EveryStructureOfEachFormatIsWholeOnlyToItsEnd)
{
    const QByteArray svg("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"2\">"
                         "<rect width=\"4\" height=\"2\" fill=\"#3366cc\"/></svg>\n");
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *format;
        QSize size;
        bool text;
    } wholes[] = {
        {"tiff, big-endian, two pages", greyTiff(5, 3, 2, true, false), "tiff", QSize(5, 3), false},
        {"tiff, little-endian, two pages", greyTiff(5, 3, 2, false, false), "tiff", QSize(5, 3), false},
        {"bigtiff", greyTiff(5, 3, 1, false, true), "tiff", QSize(5, 3), false},
        {"gif with extensions and two frames", animatedGif(), "gif", QSize(4, 2), false},
        {"bmp, 8-bit RLE with literals and a move", rleBmp(), "bmp", QSize(6, 3), false},
        {"icon of two images", twoImageIcon(), "ico", QSize(16, 16), false},
        {"xpm with comments between its strings",
         QByteArray("/* XPM */\nstatic char *x[] = {\n/* size */ \"2 2 2 1\",\n\". c #ff0000\",\n"
                    "\"# c #0000ff\", // blue\n/* rows */\n\".#\",\n\"#.\"\n};\n"),
         "xpm", QSize(2, 2), true},
        {"pgm, 16-bit raw", QByteArray("P5\n# deep\n2 2\n65535\n") + QByteArray::fromHex("0102030405060708"), "pgm",
         QSize(2, 2), false},
        {"svgz of two gzip members", VkTest::gzipOf(svg.left(30)) + VkTest::gzipOf(svg.mid(30)), "svgz", QSize(4, 2),
         false},
    };
    for (const auto &whole : wholes) {
        SCOPED_TRACE(whole.name);
        QBuffer buffer;
        buffer.setData(whole.bytes);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(QImageReader(&buffer, whole.format).read().size(), whole.size) << "Qt's reader takes it";
        EXPECT_FALSE(Prax::ImageBytes::isCutShort(whole.bytes, whole.format, whole.size));
        EXPECT_FALSE(
            Prax::ImageBytes::isCutShort(whole.bytes + QByteArray("\n\0\0 tail", 8), whole.format, whole.size));
        int spare = 0;
        while (whole.text && std::isspace(quint8(whole.bytes.at(whole.bytes.size() - 1 - spare))))
            ++spare;
        QList<int> wrong;
        for (int size = 0; size < whole.bytes.size() - spare; ++size) {
            if (!Prax::ImageBytes::isCutShort(whole.bytes.left(size), whole.format, whole.size))
                wrong << size;
        }
        EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " cuts taken as whole, the first keeping "
                                     << (wrong.isEmpty() ? 0 : wrong.first()) << " of " << whole.bytes.size();
    }

    QByteArray looping = greyTiff(5, 3, 1, false, false);
    // The next directory's offset pointing back at the first.
    looping.replace(8 + 2 + 9 * 12, 4, QByteArray::fromHex("08000000"));
    QByteArray unknownBlock = animatedGif();
    unknownBlock[unknownBlock.indexOf(QByteArray::fromHex("21f904"))] = char(0x77);
    QByteArray lowOffset = rleBmp();
    lowOffset[10] = char(20);
    lowOffset[11] = char(0);
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *format;
    } malformed[] = {
        {"tiff whose directories come back to the first", looping, "tiff"},
        {"gif with a block of no kind", unknownBlock, "gif"},
        {"bmp whose pixels would start inside its header", lowOffset, "bmp"},
        {"xpm with a number among its strings", QByteArray("static char *x[] = {\"1 1 1 1\", 5, \"a c #000\", \"a\"};"),
         "xpm"},
        {"a format of no known structure", QByteArray(10, 'x'), "pic"},
    };
    for (const auto &row : malformed) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(Prax::ImageBytes::isCutShort(row.bytes, row.format, QSize(1, 1)));
    }
}

} // namespace
