#include <GL/glew.h>

#include "Model/passes/vkPassImageDecoder.h"

#include "Model/passes/vkTextureInfo.h"

#include <vkHugePages.h>
#include <vkStreamQt.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <png.h>

#include <QBuffer>
#include <QIODevice>
#include <QString>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <utility>
#include <vector>

namespace Prax {

const quint64 kMaxDecodedImageBytes = quint64(1) << 30;

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("Model.TextureManager"));
    return s_logger;
}

const char kHalfFloatKeyword[] = "Is Half Float";

// Pass images carry one short text chunk (the half-float marker); a text
// chunk above this is refused before libpng allocates it.
constexpr quint32 kMaxTextChunkBytes = 64 * 1024;
// What libpng may allocate for any other ancillary chunk (a colour profile
// is the largest we expect), and the side length it accepts in a header:
// absurd headers stop there, kMaxDecodedImageBytes bounds the rest.
constexpr png_alloc_size_t kMaxAncillaryChunkBytes = 8 * 1024 * 1024;
constexpr png_uint_32 kMaxImageSide = 1u << 17;

quint32 bigEndian32(const uchar *bytes)
{
    return (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) | quint32(bytes[3]);
}

// libpng allocates what a chunk claims before it reads the chunk, so a
// 58-byte file can ask for gigabytes. The bytes are all here: every chunk is
// measured against what is left before libpng sees any of them. A file that
// is no PNG at all is left to libpng, which says so.
bool checkChunks(const char *data, qint64 size, QString *message)
{
    static const uchar kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const auto *bytes = reinterpret_cast<const uchar *>(data);
    if (size < 8 || std::memcmp(bytes, kSignature, 8) != 0)
        return true;
    qint64 position = 8;
    while (size - position >= 8) {
        const quint32 length = bigEndian32(bytes + position);
        const QString type = QString::fromLatin1(reinterpret_cast<const char *>(bytes + position + 4), 4);
        const qint64 left = size - position - 12;
        if (length > 0x7fffffffu || qint64(length) > left) {
            *message = QStringLiteral("Read error: unexpected end of data (chunk %1 claims %2 bytes, %3 are left)")
                           .arg(type)
                           .arg(length)
                           .arg(qMax<qint64>(0, left));
            return false;
        }
        if ((type == QLatin1String("tEXt") || type == QLatin1String("zTXt") || type == QLatin1String("iTXt"))
            && length > kMaxTextChunkBytes) {
            *message = QStringLiteral("text chunk of %1 bytes is over the limit of %2")
                           .arg(length)
                           .arg(kMaxTextChunkBytes);
            return false;
        }
        if (type == QLatin1String("IEND"))
            break;
        position += 12 + qint64(length);
    }
    return true;
}

// Per decode, so that decodes on several workers keep their own message.
struct DecodeState {
    char message[256];
};

void storeMessage(png_structp png, png_const_charp message)
{
    auto *state = static_cast<DecodeState *>(png_get_error_ptr(png));
    if (state && message)
        qstrncpy(state->message, message, sizeof(state->message));
}

void onWarning(png_structp png, png_const_charp message)
{
    storeMessage(png, message);
}

[[noreturn]] void onError(png_structp png, png_const_charp message)
{
    storeMessage(png, message);
    png_longjmp(png, 1);
}

void readFromDevice(png_structp png, png_bytep data, png_size_t length)
{
    auto *device = static_cast<QIODevice *>(png_get_io_ptr(png));
    const qint64 read = device->read(reinterpret_cast<char *>(data), qint64(length));
    if (read != qint64(length))
        png_error(png, "Read error: unexpected end of data");
}

// Gives data the size of the image. A buffer of our own large enough is
// written over in place: its pages were touched by an earlier image. A new
// one is advised onto huge pages: every 4 KB of fresh memory otherwise
// costs a page fault at its first write, a pass of the frame's size is
// several megabytes, and on a worker thread the allocator's own huge-page
// setting does not reach it.
void sizeImageBuffer(QByteArray &data, quint64 bytes)
{
    if (data.isDetached() && quint64(data.capacity()) >= bytes) {
        data.resize(int(bytes));
        return;
    }
    QByteArray fresh(int(bytes), Qt::Uninitialized);
    Vostrek::Base::AdviseHugePages(fresh.data(), size_t(bytes));
    data = std::move(fresh);
}

enum class DecodeResult { Ok, UnsupportedColorType };

// Runs under libpng's error return: an error leaves this frame by longjmp,
// so it keeps no local with a destructor. Everything it fills lives in the
// caller's frame.
DecodeResult decode(png_structp png, png_infop pngInfo, TextureInfo &info, std::vector<png_bytep> &rows,
                    int &colorType)
{
    png_read_info(png, pngInfo);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    png_get_IHDR(png, pngInfo, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);

    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_expand(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand(png);
    if (png_get_valid(png, pngInfo, PNG_INFO_tRNS))
        png_set_expand(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_expand_gray_1_2_4_to_8(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, pngInfo);

    png_get_IHDR(png, pngInfo, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);

    bool halfFloat = false;
    png_textp texts = nullptr;
    int textCount = 0;
    png_get_text(png, pngInfo, &texts, &textCount);
    for (int i = 0; i < textCount; ++i) {
        if (texts[i].key && std::strcmp(texts[i].key, kHalfFloatKeyword) == 0)
            halfFloat = true;
    }

    // 64-bit, with a limit: a crafted header must not wrap the size of the
    // buffer that libpng then writes whole rows into.
    const quint64 rowBytes = png_get_rowbytes(png, pngInfo);
    const quint64 totalBytes = rowBytes * quint64(height);
    if (width == 0 || height == 0 || rowBytes == 0 || rowBytes > kMaxDecodedImageBytes
        || totalBytes > kMaxDecodedImageBytes)
        png_error(png, "Image too large");

    info.width = int(width);
    info.height = int(height);
    info.bitDepth = bitDepth;
    info.rowBytes = rowBytes;
    sizeImageBuffer(info.data, totalBytes);
    rows.resize(height);
    auto *base = reinterpret_cast<png_bytep>(info.data.data());
    // The first PNG row is the top one; GL wants the bottom row first.
    for (png_uint_32 i = 0; i < height; ++i)
        rows[i] = base + quint64(height - 1 - i) * rowBytes;

    png_read_image(png, rows.data());
    png_read_end(png, nullptr);

    const bool is16 = bitDepth == 16;
    info.type = is16 ? (halfFloat ? GL_HALF_FLOAT : GL_UNSIGNED_SHORT) : GL_UNSIGNED_BYTE;
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
        info.components = 1;
        info.format = GL_RED;
        info.internalFormat = is16 ? (halfFloat ? GL_LUMINANCE16F_ARB : GL_LUMINANCE16) : GL_LUMINANCE8;
        break;
    case PNG_COLOR_TYPE_RGB:
        info.components = 3;
        info.format = GL_RGB;
        info.internalFormat = is16 ? (halfFloat ? GL_RGB16F_ARB : GL_RGB16) : GL_RGB8;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        // There is no two-channel half-float format here: the half samples
        // keep the 16-bit storage and GL converts them by the pixel type.
        info.components = 2;
        info.format = GL_RG;
        info.internalFormat = is16 ? GL_RG16 : GL_RG8;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        info.components = 4;
        info.format = GL_RGBA;
        info.internalFormat = is16 ? (halfFloat ? GL_RGBA16F_ARB : GL_RGBA16) : GL_RGBA8;
        break;
    default:
        return DecodeResult::UnsupportedColorType;
    }
    return DecodeResult::Ok;
}

// The scans below read eight bytes at a time: most of a pass is zero, and
// a sample is zero exactly when all its bytes are.
quint64 loadWord(const uchar *bytes)
{
    quint64 word;
    std::memcpy(&word, bytes, sizeof(word));
    return word;
}

// The first byte that is not zero, or count.
int firstNonZeroByte(const uchar *bytes, int count)
{
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        if (loadWord(bytes + i) | loadWord(bytes + i + 8) | loadWord(bytes + i + 16) | loadWord(bytes + i + 24))
            break;
    }
    for (; i < count; ++i) {
        if (bytes[i])
            return i;
    }
    return count;
}

// The last byte that is not zero, or -1.
int lastNonZeroByte(const uchar *bytes, int count)
{
    int end = count;
    for (; end >= 32; end -= 32) {
        const uchar *block = bytes + end - 32;
        if (loadWord(block) | loadWord(block + 8) | loadWord(block + 16) | loadWord(block + 24))
            break;
    }
    for (int i = end - 1; i >= 0; --i) {
        if (bytes[i])
            return i;
    }
    return -1;
}

// Appends the runs of marked tiles of one row of tiles, each cut down to
// the weighted pixels in it, in steps of kWeightStep pixels: a small
// island in a tile then costs the renderer its own few pixels, not the
// tile's.
void appendTileRuns(const TextureInfo &info, int tileRow, std::vector<char> &marks, QVector<QRect> &tiles,
                    int pixelBytes)
{
    const int columns = int(marks.size());
    const int top = tileRow * kWeightTileSize;
    const int bottom = qMin(top + kWeightTileSize, info.height);
    const int rowLength = info.width * pixelBytes;
    const auto *bytes = reinterpret_cast<const uchar *>(info.data.constData());
    const auto down = [](int value) { return value / kWeightStep * kWeightStep; };
    const auto up = [](int value) { return (value + kWeightStep - 1) / kWeightStep * kWeightStep; };
    for (int t = 0; t < columns;) {
        if (!marks[size_t(t)]) {
            ++t;
            continue;
        }
        const int begin = t;
        while (t < columns && marks[size_t(t)])
            ++t;
        const int start = begin * kWeightTileSize * pixelBytes;
        const int length = qMin(t * kWeightTileSize * pixelBytes, rowLength) - start;
        int minX = info.width;
        int maxX = -1;
        int minY = bottom;
        int maxY = -1;
        for (int y = top; y < bottom; ++y) {
            const uchar *row = bytes + quint64(y) * info.rowBytes + start;
            const int first = firstNonZeroByte(row, length);
            if (first == length)
                continue;
            minX = qMin(minX, (start + first) / pixelBytes);
            maxX = qMax(maxX, (start + lastNonZeroByte(row, length)) / pixelBytes);
            minY = qMin(minY, y);
            maxY = y;
        }
        if (maxY < 0)
            continue;
        const int x = down(minX);
        const int y = qMax(top, down(minY));
        tiles.append(QRect(x, y, qMin(up(maxX + 1), info.width) - x, qMin(up(maxY + 1), bottom) - y));
    }
    std::fill(marks.begin(), marks.end(), 0);
}

void scanWindow(TextureInfo &info, int sampleBytes, int &minX, int &maxX, int &minY, int &maxY)
{
    const int pixelBytes = info.components * sampleBytes;
    const int rowLength = info.width * pixelBytes;
    const int tileBytes = kWeightTileSize * pixelBytes;
    const auto *bytes = reinterpret_cast<const uchar *>(info.data.constData());
    std::vector<char> marks(size_t((info.width + kWeightTileSize - 1) / kWeightTileSize), 0);
    bool marked = false;
    for (int y = 0; y < info.height; ++y) {
        if (y % kWeightTileSize == 0 && marked) {
            appendTileRuns(info, y / kWeightTileSize - 1, marks, info.weightedTiles, pixelBytes);
            marked = false;
        }
        const uchar *row = bytes + quint64(y) * info.rowBytes;
        const int first = firstNonZeroByte(row, rowLength);
        if (first == rowLength)
            continue;
        const int last = lastNonZeroByte(row, rowLength);
        const int firstTile = first / tileBytes;
        const int lastTile = last / tileBytes;
        marks[size_t(firstTile)] = 1;
        marks[size_t(lastTile)] = 1;
        // Tiles between are looked into only until their first weight.
        for (int t = firstTile + 1; t < lastTile; ++t) {
            if (!marks[size_t(t)] && firstNonZeroByte(row + t * tileBytes, tileBytes) != tileBytes)
                marks[size_t(t)] = 1;
        }
        marked = true;
        minX = qMin(minX, first / pixelBytes);
        maxX = qMax(maxX, last / pixelBytes);
        minY = qMin(minY, y);
        maxY = y;
    }
    if (marked)
        appendTileRuns(info, (info.height - 1) / kWeightTileSize, marks, info.weightedTiles, pixelBytes);
}

// PNG stores 16-bit samples big-endian. libpng's own swap goes sample by
// sample over the whole image; here it goes eight bytes at a time over the
// data window only, since every byte outside it is zero either way.
void swapWindowSamples(TextureInfo &info)
{
    if (info.bitDepth != 16 || info.empty)
        return;
    const quint64 pixelBytes = quint64(info.bytesPerPixel());
    const quint64 begin = quint64(info.minX) * pixelBytes;
    const quint64 count = quint64(info.maxX - info.minX + 1) * pixelBytes;
    constexpr quint64 kLowBytes = 0x00ff00ff00ff00ffull;
    auto *bytes = reinterpret_cast<uchar *>(info.data.data());
    for (int y = info.minY; y <= info.maxY; ++y) {
        uchar *row = bytes + quint64(y) * info.rowBytes + begin;
        quint64 i = 0;
        for (; i + 8 <= count; i += 8) {
            quint64 word;
            std::memcpy(&word, row + i, sizeof(word));
            word = ((word & kLowBytes) << 8) | ((word >> 8) & kLowBytes);
            std::memcpy(row + i, &word, sizeof(word));
        }
        for (; i < count; i += 2)
            std::swap(row[i], row[i + 1]);
    }
}

} // namespace

void computeDataWindow(TextureInfo &info)
{
    int minX = info.width;
    int maxX = 0;
    int minY = info.height;
    int maxY = 0;
    const quint64 needed = quint64(info.rowBytes) * quint64(qMax(0, info.height));
    info.weightedTiles.clear();
    const bool consistent = info.width > 0 && info.height > 0 && info.components > 0
        && info.rowBytes >= quint64(info.width) * quint64(info.bytesPerPixel())
        && quint64(info.data.size()) >= needed;
    Q_ASSERT(consistent);
    if (consistent) {
        scanWindow(info, info.bitDepth == 16 ? 2 : 1, minX, maxX, minY, maxY);
    }
    if (minY > maxY || minX > maxX) {
        info.empty = true;
        // Two by two pixels, but never outside a smaller image.
        info.minX = 0;
        info.minY = 0;
        info.maxX = qMax(0, qMin(1, info.width - 1));
        info.maxY = qMax(0, qMin(1, info.height - 1));
        return;
    }
    info.empty = false;
    info.minX = minX;
    info.maxX = maxX;
    info.minY = minY;
    info.maxY = maxY;
}

namespace {

// Runs libpng over a device whose chunks were checked.
bool decodeChecked(QIODevice *device, TextureInfo &info, QString *error)
{
    DecodeState state;
    qstrncpy(state.message, "libpng error", sizeof(state.message));

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
    if (!png) {
        LOG4CPLUS_ERROR(logger(), "Failed to read .png file; png library mismatch");
        if (error)
            *error = QStringLiteral("png library mismatch");
        return false;
    }
    png_infop pngInfo = png_create_info_struct(png);
    if (!pngInfo) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        LOG4CPLUS_ERROR(logger(), "Failed to read .png file; can't create information field");
        if (error)
            *error = QStringLiteral("can't create information field");
        return false;
    }
    png_set_read_fn(png, device, readFromDevice);
    png_set_chunk_malloc_max(png, kMaxAncillaryChunkBytes);
    // zlib's Adler-32 of the inflated pixels costs about as much as the
    // data-window scan; every image-data chunk's CRC over the compressed
    // bytes still catches a damaged file.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);

    // Declared before the error return is armed, so that a longjmp back
    // here skips no destructor.
    std::vector<png_bytep> rows;
    int colorType = 0;
    bool failed = false;
    DecodeResult result = DecodeResult::Ok;
    if (setjmp(png_jmpbuf(png)) == 0)
        result = decode(png, pngInfo, info, rows, colorType);
    else
        failed = true;
    png_destroy_read_struct(&png, &pngInfo, nullptr);

    if (failed) {
        const QString message = QString::fromLatin1(state.message);
        LOG4CPLUS_ERROR(logger(), "Failed to read .png file - " << message);
        if (error)
            *error = message;
        return false;
    }
    if (result == DecodeResult::UnsupportedColorType) {
        LOG4CPLUS_ERROR(logger(), "Failed to read .png file; unsupported color scheme: " << colorType);
        if (error)
            *error = QStringLiteral("unsupported color scheme: %1").arg(colorType);
        return false;
    }
    computeDataWindow(info);
    swapWindowSamples(info);
    return true;
}

} // namespace

bool readPng(QIODevice *device, TextureInfo &info, QString *error)
{
    if (!device)
        return false;

    // The chunks are checked in place in a buffer; any other device is read
    // into one first.
    QBuffer whole;
    const char *data = nullptr;
    qint64 size = 0;
    if (auto *buffer = qobject_cast<QBuffer *>(device)) {
        data = buffer->data().constData() + buffer->pos();
        size = buffer->data().size() - buffer->pos();
    } else {
        whole.setData(device->readAll());
        whole.open(QIODevice::ReadOnly);
        data = whole.data().constData();
        size = whole.data().size();
        device = &whole;
    }
    QString chunkError;
    if (!checkChunks(data, size, &chunkError)) {
        LOG4CPLUS_ERROR(logger(), "Failed to read .png file - " << chunkError);
        if (error)
            *error = chunkError;
        return false;
    }
    return decodeChecked(device, info, error);
}

} // namespace Prax
