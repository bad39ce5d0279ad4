#include "Model/archive/vkImageBytes.h"

#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <zlib.h>

#include <cctype>
#include <cstring>

namespace Prax {

namespace ImageBytes {

namespace {

// A file's bytes read by position. The walks ask has() before each read,
// so that a header or a length that runs past the end tells "cut" and
// never reads beyond the data.
class Bytes
{
public:
    explicit Bytes(const QByteArray &bytes)
        : m_data(reinterpret_cast<const unsigned char *>(bytes.constData()))
        , m_size(bytes.size())
    {
    }

    qint64 size() const { return m_size; }
    bool has(qint64 at, qint64 count) const { return at >= 0 && count >= 0 && at <= m_size - count; }
    unsigned char at(qint64 pos) const { return m_data[pos]; }
    const unsigned char *data() const { return m_data; }

    // An unsigned number of length bytes at pos; the caller has checked has().
    quint64 little(qint64 pos, int length) const
    {
        quint64 value = 0;
        for (int i = length - 1; i >= 0; --i)
            value = (value << 8) | m_data[pos + i];
        return value;
    }
    quint64 big(qint64 pos, int length) const
    {
        quint64 value = 0;
        for (int i = 0; i < length; ++i)
            value = (value << 8) | m_data[pos + i];
        return value;
    }
    bool startsWith(const char *prefix, qint64 length) const
    {
        return m_size >= length && std::memcmp(m_data, prefix, size_t(length)) == 0;
    }
    // Whether the bytes are a beginning of prefix, or start with it whole.
    bool couldStartWith(const char *prefix, qint64 length) const
    {
        return std::memcmp(m_data, prefix, size_t(qMin(length, m_size))) == 0;
    }

private:
    const unsigned char *m_data;
    qint64 m_size;
};

// Lengths read from a file may be anything; sums of them stay below this,
// far beyond any file's size, so that they never overflow.
constexpr quint64 kBeyondAnyFile = quint64(1) << 62;

qint64 clamped(quint64 value)
{
    return qint64(qMin(value, kBeyondAnyFile));
}

// Whether rows of rowLength bytes, count of them, run past the end from at;
// the product may be far beyond any file.
bool runsPast(const Bytes &b, qint64 at, qint64 rowLength, qint64 count)
{
    return double(rowLength) * double(count) > double(b.size() - at);
}

// A side no image reader takes.
constexpr qint64 kLargestSide = qint64(1) << 29;

// PNG and MNG: chunks of a length, a type, data and a CRC, up to the end
// chunk with its CRC.
bool chunksCutShort(const Bytes &b, const char *signature, const char *endType)
{
    if (!b.couldStartWith(signature, 8))
        return false;
    qint64 pos = 8;
    for (;;) {
        if (!b.has(pos, 8))
            return true;
        const qint64 length = clamped(b.big(pos, 4));
        const bool end = std::memcmp(b.data() + pos + 4, endType, 4) == 0;
        pos += 12 + length;
        if (pos > b.size())
            return true;
        if (end)
            return false;
    }
}

// GIF: blocks up to the trailer; extensions and image data in sub-blocks
// that end with an empty one.
bool gifCutShort(const Bytes &b)
{
    if (!b.couldStartWith("GIF87a", 6) && !b.couldStartWith("GIF89a", 6))
        return false;
    qint64 pos = 6;
    const auto colourTable = [](unsigned char packed) -> qint64 {
        return (packed & 0x80) ? qint64(3) << ((packed & 7) + 1) : 0;
    };
    // Whether the sub-blocks from pos run out before their terminator.
    const auto subBlocksRunOut = [&b, &pos] {
        for (;;) {
            if (pos >= b.size())
                return true;
            const int length = b.at(pos++);
            if (length == 0)
                return false;
            pos += length;
        }
    };
    if (!b.has(pos, 7))
        return true;
    pos += 7 + colourTable(b.at(10));
    for (;;) {
        if (pos >= b.size())
            return true;
        switch (b.at(pos++)) {
        case 0x3b:
            return false;
        case 0x21:
            // The label, then the sub-blocks.
            ++pos;
            if (subBlocksRunOut())
                return true;
            break;
        case 0x2c:
            if (!b.has(pos, 9))
                return true;
            pos += 9 + colourTable(b.at(pos + 8));
            // The LZW code size, then the sub-blocks.
            ++pos;
            if (subBlocksRunOut())
                return true;
            break;
        default:
            return false;
        }
    }
}

// BMP: the pixels from the offset the file header gives, their size from
// the info header, run-length data up to its end-of-bitmap mark.
bool bmpCutShort(const Bytes &b)
{
    if (!b.couldStartWith("BM", 2))
        return false;
    if (!b.has(0, 18))
        return true;
    const qint64 offset = qint64(b.little(10, 4));
    const qint64 infoSize = qint64(b.little(14, 4));
    if (infoSize < 12)
        return false;
    if (!b.has(14, infoSize))
        return true;
    qint64 width = 0;
    qint64 height = 0;
    int bits = 0;
    quint64 compression = 0;
    if (infoSize == 12) {
        width = qint64(b.little(18, 2));
        height = qint64(b.little(20, 2));
        bits = int(b.little(24, 2));
    } else {
        if (infoSize < 20)
            return false;
        width = qint32(b.little(18, 4));
        height = qint32(b.little(22, 4));
        bits = int(b.little(28, 2));
        compression = infoSize >= 24 ? b.little(30, 4) : 0;
    }
    height = qAbs(height);
    if (width < 0 || offset < 14 + infoSize)
        return false;
    if (offset > b.size())
        return true;
    if (compression == 0 || compression == 3 || compression == 6) {
        const qint64 stride = (width * bits + 31) / 32 * 4;
        return runsPast(b, offset, stride, height);
    }
    if (compression != 1 && compression != 2)
        return false;
    // Runs of a count and a value; a zero count escapes to the end of a
    // line, of the bitmap, a move, or a run of literal pixels padded to a
    // whole word.
    qint64 pos = offset;
    for (;;) {
        if (!b.has(pos, 2))
            return true;
        const int count = b.at(pos);
        const int value = b.at(pos + 1);
        pos += 2;
        if (count != 0 || value == 0)
            continue;
        if (value == 1)
            return false;
        if (value == 2) {
            pos += 2;
            continue;
        }
        const qint64 literal = compression == 1 ? value : (value + 1) / 2;
        pos += (literal + 1) & ~qint64(1);
    }
}

// ICO and CUR: each image lies where the directory says.
bool iconCutShort(const Bytes &b)
{
    if (b.size() < 4)
        return b.couldStartWith("\0\0", 2);
    const quint64 type = b.little(2, 2);
    if (b.little(0, 2) != 0 || (type != 1 && type != 2))
        return false;
    if (!b.has(0, 6))
        return true;
    const qint64 count = qint64(b.little(4, 2));
    if (!b.has(6, 16 * count))
        return true;
    for (qint64 entry = 6; entry < 6 + 16 * count; entry += 16) {
        if (!b.has(qint64(b.little(entry + 12, 4)), qint64(b.little(entry + 8, 4))))
            return true;
    }
    return false;
}

// ICNS: its length first, then elements of a type and a length.
bool icnsCutShort(const Bytes &b)
{
    if (!b.couldStartWith("icns", 4))
        return false;
    if (!b.has(0, 8))
        return true;
    const qint64 length = qint64(b.big(4, 4));
    if (length > b.size())
        return true;
    for (qint64 pos = 8; pos < length;) {
        if (!b.has(pos, 8))
            return true;
        const qint64 element = qint64(b.big(pos + 4, 4));
        if (element < 8)
            return false;
        pos += element;
        if (pos > b.size())
            return true;
    }
    return false;
}

// WEBP: a RIFF file, as long as its header says.
bool webpCutShort(const Bytes &b)
{
    if (!b.couldStartWith("RIFF", 4))
        return false;
    if (!b.has(0, 12))
        return true;
    if (std::memcmp(b.data() + 8, "WEBP", 4) != 0)
        return false;
    return 8 + qint64(b.little(4, 4)) > b.size();
}

// TIFF: every directory in the chain whole, every value stored outside its
// entry, and every strip or tile where its offset and byte count put it.
bool tiffCutShort(const Bytes &b)
{
    const bool little = b.couldStartWith("II", 2);
    if (!little && !b.couldStartWith("MM", 2))
        return false;
    if (!b.has(0, 4))
        return true;
    const auto number = [&b, little](qint64 pos, int length) {
        return little ? b.little(pos, length) : b.big(pos, length);
    };
    const quint64 magic = number(2, 2);
    if (magic != 42 && magic != 43)
        return false;
    const bool bigTiff = magic == 43;
    // Offsets and counts in the header and directories.
    const int word = bigTiff ? 8 : 4;
    const int countLength = bigTiff ? 8 : 2;
    const int entryLength = bigTiff ? 20 : 12;
    if (!b.has(0, bigTiff ? 16 : 8))
        return true;
    const auto typeLength = [](quint64 type) -> qint64 {
        switch (type) {
        case 1:
        case 2:
        case 6:
        case 7:
            return 1;
        case 3:
        case 8:
            return 2;
        case 4:
        case 9:
        case 11:
        case 13:
            return 4;
        case 5:
        case 10:
        case 12:
        case 16:
        case 17:
        case 18:
            return 8;
        default:
            return 0;
        }
    };
    QSet<quint64> seen;
    quint64 directory = number(bigTiff ? 8 : 4, word);
    while (directory != 0) {
        // A chain that comes back on itself has no end to reach.
        if (seen.contains(directory))
            return false;
        seen.insert(directory);
        const qint64 start = clamped(directory);
        if (!b.has(start, countLength))
            return true;
        const qint64 entries = clamped(number(start, countLength));
        if (entries > b.size() || !b.has(start + countLength, entries * entryLength + word))
            return true;
        struct Array
        {
            qint64 at = -1;
            qint64 count = 0;
            qint64 length = 0;
        };
        Array offsets;
        Array byteCounts;
        for (qint64 i = 0; i < entries; ++i) {
            const qint64 entry = start + countLength + i * entryLength;
            const quint64 tag = number(entry, 2);
            const qint64 length = typeLength(number(entry + 2, 2));
            const qint64 count = clamped(number(entry + 4, word));
            if (length == 0)
                continue;
            if (count > b.size())
                return true;
            const qint64 value = entry + 4 + word;
            Array array{value, count, length};
            if (count * length > word) {
                array.at = clamped(number(value, word));
                if (!b.has(array.at, count * length))
                    return true;
            }
            if (tag == 273 || tag == 324)
                offsets = array;
            else if (tag == 279 || tag == 325)
                byteCounts = array;
        }
        // Without byte counts a reader guesses them; nothing tells where
        // the data ends.
        if (offsets.at >= 0 && byteCounts.at >= 0) {
            for (qint64 i = 0; i < qMin(offsets.count, byteCounts.count); ++i) {
                const qint64 offset = clamped(number(offsets.at + i * offsets.length, int(offsets.length)));
                const qint64 count = clamped(number(byteCounts.at + i * byteCounts.length, int(byteCounts.length)));
                if (count > 0 && !b.has(offset, count))
                    return true;
            }
        }
        directory = number(start + countLength + entries * entryLength, word);
    }
    return false;
}

// WBMP: a type and a fixed header byte, the size in multi-byte numbers,
// then rows of bits padded to a byte.
bool wbmpCutShort(const Bytes &b)
{
    qint64 pos = 0;
    // A number of seven bits a byte, the high bit telling that more follow;
    // -1 when the data runs out in it.
    const auto next = [&b, &pos]() -> qint64 {
        qint64 value = 0;
        for (int i = 0; i < 5; ++i) {
            if (pos >= b.size())
                return -1;
            const unsigned char c = b.at(pos++);
            value = (value << 7) | (c & 0x7f);
            if (!(c & 0x80))
                return value;
        }
        return -2;
    };
    const qint64 type = next();
    if (type != 0)
        return type == -1;
    if (pos >= b.size())
        return true;
    if (b.at(pos++) & 0x80)
        return false;
    const qint64 width = next();
    const qint64 height = width >= 0 ? next() : width;
    if (width < 0 || height < 0)
        return width == -1 || height == -1;
    return runsPast(b, pos, (width + 7) / 8, height);
}

// Qt's TGA reader takes a file only with its footer last, in the file's
// last 26 bytes, and reads the pixels from the header on: pixels that end
// short of their count would be read on into the footer. The header tells
// where an uncompressed image's pixels end.
bool tgaCutShort(const Bytes &b)
{
    constexpr int kHeader = 18;
    constexpr int kFooter = 26;
    if (!b.has(0, kHeader))
        return false;
    const quint64 type = b.at(2);
    if (type < 1 || type > 3)
        return false;
    const qint64 mapEntries = b.at(1) ? qint64(b.little(5, 2)) : 0;
    const qint64 mapEntryBytes = (b.at(7) + 7) / 8;
    const qint64 pixelBytes = (b.at(16) + 7) / 8;
    const qint64 end =
        kHeader + b.at(0) + mapEntries * mapEntryBytes + qint64(b.little(12, 2)) * qint64(b.little(14, 2)) * pixelBytes;
    return end > b.size() - kFooter;
}

// C source of an XBM or XPM: blanks and comments between its tokens.
qint64 skipBlanks(const Bytes &b, qint64 pos)
{
    while (pos < b.size()) {
        const unsigned char c = b.at(pos);
        if (std::isspace(c)) {
            ++pos;
        } else if (c == '/' && pos + 1 == b.size()) {
            // The data runs out in what may open a comment.
            return b.size();
        } else if (c == '/' && b.at(pos + 1) == '*') {
            pos += 2;
            while (pos + 1 < b.size() && !(b.at(pos) == '*' && b.at(pos + 1) == '/'))
                ++pos;
            pos += 2;
        } else if (c == '/' && b.at(pos + 1) == '/') {
            while (pos < b.size() && b.at(pos) != '\n')
                ++pos;
        } else {
            break;
        }
    }
    return qMin(pos, b.size());
}

// The position just after the '{' that opens the C array, comments
// skipped; -1 when the data runs out before it.
qint64 arrayStart(const Bytes &b)
{
    qint64 pos = 0;
    for (;;) {
        pos = skipBlanks(b, pos);
        if (pos >= b.size())
            return -1;
        if (b.at(pos++) == '{')
            return pos;
    }
}

enum class Text {
    Whole,
    RunsOut,
    Malformed
};

// After the array's last element: its '}' and the ';' that ends the
// declaration.
Text arrayEnd(const Bytes &b, qint64 pos)
{
    pos = skipBlanks(b, pos);
    if (pos >= b.size())
        return Text::RunsOut;
    if (b.at(pos) != ';')
        return Text::Malformed;
    return Text::Whole;
}

// XBM: the values in the array after its '{' (the names and comments
// before it may hold "0x" too), one byte of eight pixels each, a row
// padded to a whole byte, then the end of the array.
bool xbmCutShort(const Bytes &b, const QSize &size)
{
    qint64 pos = arrayStart(b);
    if (pos < 0)
        return true;
    qint64 values = 0;
    for (;;) {
        pos = skipBlanks(b, pos);
        if (pos >= b.size())
            return true;
        const unsigned char c = b.at(pos);
        if (c == '}')
            break;
        if (c == ',') {
            ++pos;
            continue;
        }
        if (!std::isalnum(c))
            return false;
        // A value up to the next separator; one that runs into the end of
        // the data may lack digits.
        while (pos < b.size() && std::isalnum(b.at(pos)))
            ++pos;
        if (pos >= b.size())
            return true;
        ++values;
    }
    const Text end = arrayEnd(b, pos + 1);
    if (end == Text::Malformed)
        return false;
    return end == Text::RunsOut || values < qint64((size.width() + 7) / 8) * size.height();
}

// XPM: quoted strings in the array, the first telling the height and the
// number of colours, each colour and each row a string of its own.
bool xpmCutShort(const Bytes &b)
{
    qint64 pos = arrayStart(b);
    if (pos < 0)
        return true;
    qint64 strings = 0;
    qint64 needed = -1;
    for (;;) {
        pos = skipBlanks(b, pos);
        if (pos >= b.size())
            return true;
        const unsigned char c = b.at(pos);
        if (c == '}')
            break;
        if (c == ',') {
            ++pos;
            continue;
        }
        if (c != '"')
            return false;
        const qint64 start = ++pos;
        while (pos < b.size() && b.at(pos) != '"')
            ++pos;
        if (pos >= b.size())
            return true;
        if (strings++ == 0) {
            const QList<QByteArray> values =
                QByteArray::fromRawData(reinterpret_cast<const char *>(b.data()) + start, int(pos - start))
                    .simplified()
                    .split(' ');
            bool heightRead = false;
            bool coloursRead = false;
            if (values.size() >= 3)
                needed = 1 + values.at(1).toLongLong(&heightRead) + values.at(2).toLongLong(&coloursRead);
            if (!heightRead || !coloursRead)
                return false;
        }
        ++pos;
    }
    const Text end = arrayEnd(b, pos + 1);
    if (end == Text::Malformed)
        return false;
    return end == Text::RunsOut || strings < needed;
}

// PBM, PGM and PPM: a header of numbers after blanks and comments; the
// plain kinds (P1 to P3) hold their values as text, the raw ones (P4 to
// P6) as bytes after one blank.
bool pnmCutShort(const Bytes &b)
{
    if (b.size() < 2)
        return b.couldStartWith("P", 1);
    const char kind = char(b.at(1));
    if (b.at(0) != 'P' || kind < '1' || kind > '6')
        return false;
    qint64 pos = 2;
    // The next number; *open when it runs into the end of the data. A plain
    // bitmap's values are single digits.
    const auto next = [&b, &pos](qint64 *value, bool *open, int maxDigits) {
        while (pos < b.size()) {
            const unsigned char c = b.at(pos);
            if (c == '#') {
                while (pos < b.size() && b.at(pos) != '\n' && b.at(pos) != '\r')
                    ++pos;
            } else if (std::isspace(c)) {
                ++pos;
            } else {
                break;
            }
        }
        if (pos >= b.size() || !std::isdigit(b.at(pos)))
            return false;
        *value = 0;
        int digits = 0;
        for (; pos < b.size() && std::isdigit(b.at(pos)) && digits != maxDigits; ++digits, ++pos)
            *value = qMin(*value * 10 + (b.at(pos) - '0'), qint64(1) << 40);
        *open = pos >= b.size() && digits != maxDigits;
        return true;
    };
    const bool bitmap = kind == '1' || kind == '4';
    qint64 width = 0;
    qint64 height = 0;
    qint64 largest = 1;
    bool open = false;
    if (!next(&width, &open, -1) || open || !next(&height, &open, -1) || open)
        return pos >= b.size() || open;
    if (!bitmap && (!next(&largest, &open, -1) || open))
        return pos >= b.size() || open;
    // Sizes beyond any reader's; the product of their values would overflow.
    if (width > kLargestSide || height > kLargestSide)
        return false;
    const qint64 samples = kind == '3' || kind == '6' ? 3 : 1;
    if (kind >= '4') {
        const qint64 row = bitmap ? (width + 7) / 8 : width * samples * (largest > 255 ? 2 : 1);
        return runsPast(b, pos + 1, row, height);
    }
    const qint64 needed = width * height * samples;
    qint64 value = 0;
    for (qint64 found = 0; found < needed; ++found) {
        if (!next(&value, &open, bitmap ? 1 : -1))
            return true;
    }
    // A last number with no blank after it is whole only when no further
    // digit could belong to it.
    return open && value * 10 <= largest;
}

// A gzip file's members, each whole with its trailer; the text they hold
// goes to *text. Multiple members follow one another.
bool gzipCutShort(const QByteArray &bytes, QByteArray *text)
{
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    // 16 + the window bits: the gzip wrapper, whose trailer inflate checks
    // before it tells the end of a member.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    constexpr int kChunk = 1 << 16;
    bool cut = false;
    for (;;) {
        const int before = text->size();
        text->resize(before + kChunk);
        stream.next_out = reinterpret_cast<Bytef *>(text->data() + before);
        stream.avail_out = kChunk;
        const int result = inflate(&stream, Z_NO_FLUSH);
        text->resize(before + kChunk - int(stream.avail_out));
        if (result == Z_STREAM_END) {
            if (stream.avail_in < 2 || stream.next_in[0] != 0x1f || stream.next_in[1] != 0x8b
                || inflateReset(&stream) != Z_OK)
                break;
        } else if (result == Z_BUF_ERROR && stream.avail_in == 0) {
            cut = true;
            break;
        } else if (result != Z_OK && result != Z_BUF_ERROR) {
            break;
        } else if (stream.avail_in == 0 && stream.avail_out != 0) {
            cut = true;
            break;
        }
    }
    inflateEnd(&stream);
    return cut;
}

// SVG: an XML document whose root element ends, gzipped as a whole when it
// starts with gzip's signature.
bool svgCutShort(const QByteArray &bytes)
{
    QByteArray text;
    if (bytes.startsWith("\x1f\x8b")) {
        if (gzipCutShort(bytes, &text))
            return true;
    } else {
        text = bytes;
    }
    QXmlStreamReader xml(text);
    while (!xml.atEnd())
        xml.readNext();
    return xml.error() == QXmlStreamReader::PrematureEndOfDocumentError;
}

} // namespace

namespace {

using CutShortCheck = bool (*)(const QByteArray &bytes, const QSize &size);

// The walk of each format's structure, by the lower-case name of its reader.
const QHash<QByteArray, CutShortCheck> &cutShortChecks()
{
    static const QHash<QByteArray, CutShortCheck> s_checks = [] {
        const CutShortCheck png = [](const QByteArray &bytes, const QSize &) {
            return chunksCutShort(Bytes(bytes), "\x89PNG\r\n\x1a\n", "IEND");
        };
        const CutShortCheck mng = [](const QByteArray &bytes, const QSize &) {
            return chunksCutShort(Bytes(bytes), "\x8aMNG\r\n\x1a\n", "MEND");
        };
        const CutShortCheck jpeg = [](const QByteArray &bytes, const QSize &) { return isCutShortJpeg(bytes); };
        const CutShortCheck gif = [](const QByteArray &bytes, const QSize &) { return gifCutShort(Bytes(bytes)); };
        const CutShortCheck bmp = [](const QByteArray &bytes, const QSize &) { return bmpCutShort(Bytes(bytes)); };
        const CutShortCheck icon = [](const QByteArray &bytes, const QSize &) { return iconCutShort(Bytes(bytes)); };
        const CutShortCheck icns = [](const QByteArray &bytes, const QSize &) { return icnsCutShort(Bytes(bytes)); };
        const CutShortCheck webp = [](const QByteArray &bytes, const QSize &) { return webpCutShort(Bytes(bytes)); };
        const CutShortCheck tiff = [](const QByteArray &bytes, const QSize &) { return tiffCutShort(Bytes(bytes)); };
        const CutShortCheck wbmp = [](const QByteArray &bytes, const QSize &) { return wbmpCutShort(Bytes(bytes)); };
        const CutShortCheck tga = [](const QByteArray &bytes, const QSize &) { return tgaCutShort(Bytes(bytes)); };
        const CutShortCheck xbm = [](const QByteArray &bytes, const QSize &size) {
            return xbmCutShort(Bytes(bytes), size);
        };
        const CutShortCheck xpm = [](const QByteArray &bytes, const QSize &) { return xpmCutShort(Bytes(bytes)); };
        const CutShortCheck pnm = [](const QByteArray &bytes, const QSize &) { return pnmCutShort(Bytes(bytes)); };
        const CutShortCheck svg = [](const QByteArray &bytes, const QSize &) { return svgCutShort(bytes); };
        return QHash<QByteArray, CutShortCheck>{
            {"png", png},   {"mng", mng},   {"jpeg", jpeg}, {"jpg", jpeg}, {"gif", gif},   {"bmp", bmp},
            {"ico", icon},  {"cur", icon},  {"icns", icns}, {"webp", webp}, {"tif", tiff}, {"tiff", tiff},
            {"wbmp", wbmp}, {"tga", tga},   {"xbm", xbm},   {"xpm", xpm},   {"pbm", pnm},  {"pgm", pnm},
            {"ppm", pnm},   {"svg", svg},   {"svgz", svg}};
    }();
    return s_checks;
}

} // namespace

bool isCutShort(const QByteArray &bytes, const QByteArray &format, const QSize &size)
{
    const CutShortCheck check = cutShortChecks().value(format);
    return check && check(bytes, size);
}

bool knowsFormat(const QByteArray &format)
{
    return cutShortChecks().contains(format);
}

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

} // namespace ImageBytes

} // namespace Prax
