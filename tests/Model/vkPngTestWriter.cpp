/*
 * Turns a recipe of plain sample numbers into PNG bytes in memory, through libpng for whole images
 * and by hand for a bare header with token data. writePng() sets up the header, palette,
 * transparency and text, packs the samples into rows and lets libpng append its output to a byte
 * array. The order of the libpng calls decides where the text chunk lands, before or after the
 * image data. sparseRecipe() only prepares a recipe, which still has to go through writePng().
 */
#include "vkPngTestWriter.h"

#include <png.h>
#include <zlib.h>

#include <QtEndian>

namespace VkTest {

namespace {

// libpng calls this many times for one file; the I/O pointer is the array given to
// png_set_write_fn().
void writeToArray(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), int(length));
}

// Passed instead of null, because libpng would then install its stdio flush, which takes the I/O
// pointer for a FILE.
void flushNothing(png_structp) {}

int channels(int colorType)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    // Grey and palette images both have one sample a pixel, a palette image's being the index.
    default:
        return 1;
    }
}

void appendChunk(QByteArray &out, const char *type, const QByteArray &data)
{
    char length[4];
    qToBigEndian<quint32>(quint32(data.size()), length);
    out.append(length, 4);
    // Type and data are joined first because the CRC runs over both, while the length above counts
    // the data alone.
    QByteArray body = QByteArray(type, 4) + data;
    out.append(body);
    char crc[4];
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))), crc);
    out.append(crc, 4);
}

} // namespace

QByteArray writePng(const PngRecipe &recipe)
{
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return QByteArray();
    }
    png_set_write_fn(png, &out, writeToArray, flushNothing);
    // The fastest level: it affects the size of the file but not the decoded pixels.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(recipe.width), png_uint_32(recipe.height), recipe.bitDepth, recipe.colorType,
                 recipe.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Takes whole triplets only: seven bytes give two colours and the last byte is left out.
    // Adding to i, not subtracting from the unsigned size, keeps an empty palette from wrapping
    // round.
    for (size_t i = 0; i + 2 < recipe.palette.size(); i += 3)
        palette.push_back(png_color{recipe.palette[i], recipe.palette[i + 1], recipe.palette[i + 2]});
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    png_color_16 transparent{};
    // Alpha per palette entry wins over a transparent grey when a recipe has both; a negative grey
    // means none.
    if (!recipe.paletteAlpha.empty()) {
        png_set_tRNS(png, info, recipe.paletteAlpha.data(), int(recipe.paletteAlpha.size()), nullptr);
    } else if (recipe.transparentGrey >= 0) {
        transparent.gray = png_uint_16(recipe.transparentGrey);
        png_set_tRNS(png, info, nullptr, 0, &transparent);
    }
    // Arrays and not literals, since png_text holds pointers to non-const characters.
    char key[] = "Is Half Float";
    char text[] = "1";
    png_text marker{};
    marker.compression = PNG_TEXT_COMPRESSION_NONE;
    marker.key = key;
    marker.text = text;
    // Text set before png_write_info() is written ahead of the image data; text set after
    // png_write_image() waits for png_write_end() and follows it.
    if (recipe.halfMarkerBeforeData)
        png_set_text(png, info, &marker, 1);
    png_write_info(png, info);

    // Pack the samples into PNG rows: big-endian 16-bit, or bits packed
    // from the most significant end.
    const int samplesPerRow = recipe.width * channels(recipe.colorType);
    // Rounded up to whole bytes: ten 1-bit grey pixels need (10 + 7) / 8 = 2.
    const size_t rowBytes = (size_t(samplesPerRow) * size_t(recipe.bitDepth) + 7) / 8;
    std::vector<std::vector<png_byte>> rows(size_t(recipe.height), std::vector<png_byte>(rowBytes, 0));
    for (int y = 0; y < recipe.height; ++y) {
        for (int s = 0; s < samplesPerRow; ++s) {
            // The recipe must hold at least height * samplesPerRow samples, as the index is not
            // checked.
            const unsigned value = recipe.samples[size_t(y * samplesPerRow + s)];
            auto &row = rows[size_t(y)];
            if (recipe.bitDepth == 16) {
                row[size_t(2 * s)] = png_byte(value >> 8);
                row[size_t(2 * s + 1)] = png_byte(value & 0xff);
            } else if (recipe.bitDepth == 8) {
                row[size_t(s)] = png_byte(value);
            } else {
                // At 1 bit, sample 9 starts at bit 9 and so goes into byte 1 with a shift of 8 - 1
                // - 1 = 6. The rows start as zeros for the OR to work, and a value must fit its
                // depth or it spills into its neighbours.
                const int bit = s * recipe.bitDepth;
                const int shift = 8 - recipe.bitDepth - (bit % 8);
                row[size_t(bit / 8)] |= png_byte(value << shift);
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto &row : rows)
        pointers.push_back(row.data());
    // Takes all rows at once because Adam7 goes over the image in several passes.
    png_write_image(png, pointers.data());
    if (recipe.halfMarkerAfterData)
        png_set_text(png, info, &marker, 1);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

int channelsOf(int colorType)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    default:
        return 1;
    }
}

PngRecipe sparseRecipe(int width, int height, int depth, int colorType, const QRect &setTopDown,
                       const std::function<unsigned(size_t)> &value)
{
    PngRecipe recipe(width, height, depth, colorType);
    const int channels = channelsOf(colorType);
    recipe.samples.assign(size_t(width * height * channels), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!setTopDown.contains(x, y))
                continue;
            for (int c = 0; c < channels; ++c) {
                // Counts samples, not pixels: in an RGB image 4 wide, the blue sample at x 1, y 2
                // is (2 * 4 + 1) * 3 + 2 = 29.
                const size_t i = size_t((y * width + x) * channels + c);
                recipe.samples[i] = value(i);
            }
        }
    }
    return recipe;
}

QByteArray pngHeaderOnly(unsigned width, unsigned height, int bitDepth, int colorType)
{
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    // The last three bytes, compression, filter and interlace method, stay zero.
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = char(bitDepth);
    header[9] = char(colorType);
    appendChunk(out, "IHDR", header);
    // Sixteen zeros are no zlib stream: a reader gets past the header, and decoding the pixels
    // then fails.
    appendChunk(out, "IDAT", QByteArray(16, '\0'));
    appendChunk(out, "IEND", QByteArray());
    return out;
}

} // namespace VkTest
