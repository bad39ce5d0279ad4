/*
 * Writes small PNG images in memory, decodes them with readPng, and compares the pixel bytes and
 * the description left in TextureInfo: format, row size, data window and weighted tiles. Recipes
 * list samples from the top row down, while the decoder delivers the bottom row first, so expected
 * bytes and y coordinates are turned over. Later tests feed damaged or lying files and check that
 * the returned error and the single log line agree. glew.h comes first because it has to precede
 * other OpenGL headers.
 */
#include <GL/glew.h>

#include "Model/vkPngTestWriter.h"

#include "Model/passes/vkPassImageDecoder.h"
#include "Model/passes/vkTextureInfo.h"

#include "common/vkLogCapture.h"

#include <gtest/gtest.h>

#include <png.h>

#include <QBuffer>
#include <QTemporaryFile>

#include <vector>

namespace {

using VkTest::PngRecipe;

// QBuffer ignores setData once it is open, so the bytes go in first. The error pointer may stay
// null.
bool decode(const QByteArray &bytes, Prax::TextureInfo &info, QString *error = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return Prax::readPng(&buffer, info, error);
}

// Copies the whole array, so a comparison also catches a wrong length and not just wrong bytes.
std::vector<unsigned char> bytesOf(const Prax::TextureInfo &info)
{
    return std::vector<unsigned char>(info.data.constBegin(), info.data.constEnd());
}

TEST(PassImageDecoderTest, FormatTable)
{
    // 2 x 2 images; samples top row first. expected: the decoded bytes,
    // bottom row first, 16-bit samples little-endian.
    PngRecipe palette(2, 2, 8, PNG_COLOR_TYPE_PALETTE);
    // Entry 0 is (10, 20, 30) and entry 1 is (40, 50, 60). The samples 0 1 over 1 0 come out as
    // the bottom row first: 40 50 60 10 20 30, then 10 20 30 40 50 60.
    palette.palette = {10, 20, 30, 40, 50, 60};
    palette.samples = {0, 1, 1, 0};
    // Copied after the colours and samples are filled in and before any alpha is set, so the two
    // recipes differ only in alpha.
    PngRecipe paletteAlpha = palette;
    PngRecipe greyWithTransparent7(2, 1, 8, PNG_COLOR_TYPE_GRAY, {7, 9});
    // Pixels equal to 7 become fully transparent and the rest opaque, so the samples 7 and 9
    // decode to 7 0 9 255 with two components.
    greyWithTransparent7.transparentGrey = 7;
    paletteAlpha.paletteAlpha = {0, 200};

    // Samples below 8 bits are widened, so a set 1-bit pixel gives 255 and the depth reads 8. The
    // marker turns 16-bit samples into half floats only when it stands before the image data;
    // after the data it comes too late, and at 8 bits it has no effect. The sample bytes are the
    // same either way: 0x3c00 gives 00 3c under both types.
    const struct Case {
        const char *name;
        PngRecipe recipe;
        int bitDepth;
        int components;
        GLenum type;
        GLenum format;
        GLenum internalFormat;
        std::vector<unsigned char> expected;
    } cases[] = {
        {"grey 8", PngRecipe(2, 2, 8, PNG_COLOR_TYPE_GRAY, {1, 2, 3, 4}), 8, 1, GL_UNSIGNED_BYTE, GL_RED, GL_LUMINANCE8,
         {3, 4, 1, 2}},
        {"grey 16", PngRecipe(2, 1, 16, PNG_COLOR_TYPE_GRAY, {0x1234, 0xabcd}), 16, 1, GL_UNSIGNED_SHORT, GL_RED,
         GL_LUMINANCE16, {0x34, 0x12, 0xcd, 0xab}},
        {"grey 16, marker before data",
         PngRecipe(2, 1, 16, PNG_COLOR_TYPE_GRAY, {0x3c00, 0x8000}).markedBeforeData(), 16, 1, GL_HALF_FLOAT, GL_RED,
         GL_LUMINANCE16F_ARB, {0x00, 0x3c, 0x00, 0x80}},
        {"grey 16, marker after data",
         PngRecipe(2, 1, 16, PNG_COLOR_TYPE_GRAY, {0x3c00, 0x8000}).markedAfterData(), 16, 1, GL_UNSIGNED_SHORT,
         GL_RED, GL_LUMINANCE16, {0x00, 0x3c, 0x00, 0x80}},
        {"grey 1 bit", PngRecipe(4, 1, 1, PNG_COLOR_TYPE_GRAY, {1, 0, 1, 1}), 8, 1, GL_UNSIGNED_BYTE, GL_RED, GL_LUMINANCE8,
         {255, 0, 255, 255}},
        {"grey 8 with tRNS", greyWithTransparent7, 8, 2, GL_UNSIGNED_BYTE, GL_RG,
         GL_RG8, {7, 0, 9, 255}},
        {"grey alpha 8", PngRecipe(1, 2, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {1, 2, 3, 4}), 8, 2, GL_UNSIGNED_BYTE, GL_RG, GL_RG8,
         {3, 4, 1, 2}},
        {"grey alpha 16, marker", PngRecipe(1, 1, 16, PNG_COLOR_TYPE_GRAY_ALPHA, {0x0102, 0x0304}).markedBeforeData(), 16, 2,
         GL_HALF_FLOAT, GL_RG, GL_RG16, {2, 1, 4, 3}},
        {"RGB 8", PngRecipe(1, 1, 8, PNG_COLOR_TYPE_RGB, {1, 2, 3}), 8, 3, GL_UNSIGNED_BYTE, GL_RGB, GL_RGB8, {1, 2, 3}},
        {"RGB 16", PngRecipe(1, 1, 16, PNG_COLOR_TYPE_RGB, {0x0102, 0x0304, 0x0506}), 16, 3, GL_UNSIGNED_SHORT, GL_RGB,
         GL_RGB16, {2, 1, 4, 3, 6, 5}},
        {"RGB 16, marker", PngRecipe(1, 1, 16, PNG_COLOR_TYPE_RGB, {0x0102, 0x0304, 0x0506}).markedBeforeData(), 16, 3,
         GL_HALF_FLOAT, GL_RGB, GL_RGB16F_ARB, {2, 1, 4, 3, 6, 5}},
        {"RGBA 8", PngRecipe(1, 2, 8, PNG_COLOR_TYPE_RGB_ALPHA, {1, 2, 3, 4, 5, 6, 7, 8}), 8, 4, GL_UNSIGNED_BYTE, GL_RGBA,
         GL_RGBA8, {5, 6, 7, 8, 1, 2, 3, 4}},
        {"RGBA 8, marker changes nothing",
         PngRecipe(1, 2, 8, PNG_COLOR_TYPE_RGB_ALPHA, {1, 2, 3, 4, 5, 6, 7, 8}).markedBeforeData(), 8, 4, GL_UNSIGNED_BYTE,
         GL_RGBA, GL_RGBA8, {5, 6, 7, 8, 1, 2, 3, 4}},
        {"RGBA 16", PngRecipe(1, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA, {0x0102, 0x0304, 0x0506, 0x0708}), 16, 4, GL_UNSIGNED_SHORT,
         GL_RGBA, GL_RGBA16, {2, 1, 4, 3, 6, 5, 8, 7}},
        {"RGBA 16, marker", PngRecipe(1, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA, {0x0102, 0x0304, 0x0506, 0x0708}).markedBeforeData(),
         16, 4, GL_HALF_FLOAT, GL_RGBA, GL_RGBA16F_ARB, {2, 1, 4, 3, 6, 5, 8, 7}},
        {"palette", palette, 8, 3, GL_UNSIGNED_BYTE, GL_RGB, GL_RGB8, {40, 50, 60, 10, 20, 30, 10, 20, 30, 40, 50, 60}},
        {"palette with tRNS", paletteAlpha, 8, 4, GL_UNSIGNED_BYTE, GL_RGBA, GL_RGBA8,
         {40, 50, 60, 200, 10, 20, 30, 0, 10, 20, 30, 0, 40, 50, 60, 200}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray png = VkTest::writePng(c.recipe);
        ASSERT_FALSE(png.isEmpty());
        Prax::TextureInfo info;
        ASSERT_TRUE(decode(png, info));
        EXPECT_EQ(info.width, c.recipe.width);
        EXPECT_EQ(info.height, c.recipe.height);
        EXPECT_EQ(info.bitDepth, c.bitDepth);
        EXPECT_EQ(info.components, c.components);
        EXPECT_EQ(info.type, c.type);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.internalFormat, c.internalFormat);
        // Rows are packed without padding: one RGB pixel takes 1 * 3 * 8 / 8 = 3 bytes, not 4. A
        // 1-bit image is measured by its decoded depth of 8.
        EXPECT_EQ(info.rowBytes, quint64(c.recipe.width * c.components * c.bitDepth / 8));
        EXPECT_EQ(bytesOf(info), c.expected);
    }
}

// A preload decodes every pass into a buffer an earlier, larger pass left
// its pixels in: whatever the kind of image, not a byte of them may show.
TEST(PassImageDecoderTest, DecodingIntoAUsedBufferLeavesNothingOfItsPixels)
{
    // Sparse samples (mostly zero), so that a byte left unwritten is seen.
    auto pattern = [](int width, int height, int depth, int type) {
        PngRecipe recipe(width, height, depth, type);
        const int channelCount = VkTest::channelsOf(type);
        // The largest value the depth can hold: 255 for 8 bits, 1 for 1 bit.
        const unsigned maxValue = (1u << depth) - 1;
        recipe.samples.assign(size_t(width * height * channelCount), 0);
        // Sets every seventh sample to a value from 1 to the maximum, never 0. At 8 bits sample 7
        // is 7 * 2654435761 modulo 2^32 = 1401181143, whose remainder by 255 is 3, so it becomes
        // 4. At 1 bit the remainder is 0 and the sample becomes 1.
        for (size_t i = 0; i < recipe.samples.size(); i += 7)
            recipe.samples[i] = (unsigned(i) * 2654435761u) % maxValue + 1;
        return recipe;
    };
    auto interlaced = [](PngRecipe recipe) {
        recipe.interlaced = true;
        return recipe;
    };
    PngRecipe palette(5, 3, 8, PNG_COLOR_TYPE_PALETTE);
    palette.palette = {0, 0, 0, 10, 20, 30};
    palette.samples = {0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0};

    // PNG interlacing works in 8 x 8 tiles. In a 5 x 3 image one pass starts at row 4 and so has
    // no pixels at all, and the pass starting at column 4 has a single one.
    const struct Case {
        const char *name;
        PngRecipe recipe;
    } cases[] = {
        {"grey 8", pattern(37, 23, 8, PNG_COLOR_TYPE_GRAY)},
        {"grey 16, half floats", pattern(37, 23, 16, PNG_COLOR_TYPE_GRAY).markedBeforeData()},
        {"grey 1 bit", pattern(13, 5, 1, PNG_COLOR_TYPE_GRAY)},
        {"grey alpha 8", pattern(9, 31, 8, PNG_COLOR_TYPE_GRAY_ALPHA)},
        {"RGB 16", pattern(37, 23, 16, PNG_COLOR_TYPE_RGB)},
        {"RGBA 8", pattern(37, 23, 8, PNG_COLOR_TYPE_RGB_ALPHA)},
        {"RGBA 16", pattern(37, 23, 16, PNG_COLOR_TYPE_RGB_ALPHA)},
        {"palette", palette},
        {"interlaced grey 8", interlaced(pattern(37, 23, 8, PNG_COLOR_TYPE_GRAY))},
        {"interlaced RGBA 16, smaller than a pass's tile", interlaced(pattern(5, 3, 16, PNG_COLOR_TYPE_RGB_ALPHA))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray png = VkTest::writePng(c.recipe);
        // Decoding into an empty TextureInfo gives the reference for the second decode.
        Prax::TextureInfo fresh;
        ASSERT_TRUE(decode(png, fresh));

        Prax::TextureInfo used;
        used.data.reserve(64 * 1024);
        // A byte of 0xee that survives differs from the mostly zero samples. The largest image
        // here needs 37 * 23 * 4 * 2 = 6808 bytes, so 65536 leave no need for a new allocation.
        used.data.fill(char(0xee), 64 * 1024);
        const void *buffer = used.data.constData();
        ASSERT_TRUE(decode(png, used));
        // Without this check a decoder that took a fresh buffer would pass the comparison below
        // and prove nothing.
        EXPECT_EQ(static_cast<const void *>(used.data.constData()), buffer) << "the used buffer was not decoded into";
        EXPECT_EQ(bytesOf(used), bytesOf(fresh));
        EXPECT_EQ(used.rowBytes, fresh.rowBytes);
        // Packs the four window bounds into one value, so a single comparison covers them.
        EXPECT_EQ(QRect(QPoint(used.minX, used.minY), QPoint(used.maxX, used.maxY)),
                  QRect(QPoint(fresh.minX, fresh.minY), QPoint(fresh.maxX, fresh.maxY)));
        EXPECT_EQ(used.weightedTiles, fresh.weightedTiles);
    }
}

// 16-bit samples arrive big-endian and are swapped only inside the data
// window (outside it every byte is zero): each sample of the window, at its
// edges and in rows whose length is no multiple of the swap's step, must
// come out low byte first.
TEST(PassImageDecoderTest, SixteenBitSamplesAreLittleEndianAcrossTheWindow)
{
    // Samples set inside the rectangle (top row first), zero elsewhere;
    // high and low bytes differ.
    auto sparse = [](int width, int height, int type, QRect setTopDown) {
        // Values run from 0x0100 to 0xfeff, so the high byte is never zero and a set sample always
        // counts for the window. Sample 0 is 0x0100 and must decode to 00 01.
        return VkTest::sparseRecipe(width, height, 16, type, setTopDown,
                                    [](size_t i) { return 0x0100u + unsigned(i * 2654435761u) % 0xfe00u; });
    };
    auto interlaced = [](PngRecipe recipe) {
        recipe.interlaced = true;
        return recipe;
    };
    // Grey with one transparent value gains an alpha sample per pixel.
    PngRecipe transparent = sparse(11, 3, PNG_COLOR_TYPE_GRAY, QRect(2, 0, 7, 3));
    // Row 1, column 4 lies inside the set rectangle and takes the value declared transparent on
    // the next line.
    transparent.samples[size_t(1 * 11 + 4)] = 0x1234;
    transparent.transparentGrey = 0x1234;
    std::vector<unsigned> transparentDecoded;
    // Each grey sample is followed by its alpha: 0 for the transparent value, 0xffff for others,
    // including the zeros outside the rectangle. The expected row therefore has 22 samples instead
    // of 11.
    for (unsigned sample : transparent.samples) {
        transparentDecoded.push_back(sample);
        transparentDecoded.push_back(sample == 0x1234u ? 0u : 0xffffu);
    }

    // The rectangles' rows are 54, 8, 6, 132 and 78 bytes long in the first five cases, which
    // covers very short rows and rows of uneven length. An empty decodedTopDown means the samples
    // come out as they went in.
    const struct Case {
        const char *name;
        PngRecipe recipe;
        std::vector<unsigned> decodedTopDown;
    } cases[] = {
        {"RGB, window inside, 54-byte rows", sparse(37, 23, PNG_COLOR_TYPE_RGB, QRect(5, 4, 9, 6)), {}},
        {"RGBA, one pixel at the right edge", sparse(37, 5, PNG_COLOR_TYPE_RGB_ALPHA, QRect(36, 2, 1, 1)), {}},
        {"grey, three samples", sparse(40, 3, PNG_COLOR_TYPE_GRAY, QRect(7, 1, 3, 1)), {}},
        {"grey alpha, whole image", sparse(33, 4, PNG_COLOR_TYPE_GRAY_ALPHA, QRect(0, 0, 33, 4)), {}},
        {"interlaced RGB", interlaced(sparse(19, 11, PNG_COLOR_TYPE_RGB, QRect(3, 2, 13, 8))), {}},
        {"grey with a transparent value", transparent, transparentDecoded},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned> &samples = c.decodedTopDown.empty() ? c.recipe.samples : c.decodedTopDown;
        // Taken from the list and not from the width, because it must include the channels and any
        // alpha sample added by decoding.
        const size_t rowSamples = samples.size() / size_t(c.recipe.height);
        std::vector<unsigned char> expected;
        // Walks the rows from the last to the first, because the decoder puts the bottom row at
        // the start, and splits each sample low byte first.
        for (int row = c.recipe.height - 1; row >= 0; --row) {
            for (size_t i = 0; i < rowSamples; ++i) {
                const unsigned sample = samples[size_t(row) * rowSamples + i];
                expected.push_back(static_cast<unsigned char>(sample & 0xff));
                expected.push_back(static_cast<unsigned char>(sample >> 8));
            }
        }
        Prax::TextureInfo info;
        ASSERT_TRUE(decode(VkTest::writePng(c.recipe), info));
        EXPECT_EQ(info.bitDepth, 16);
        EXPECT_EQ(bytesOf(info), expected);
    }
}

TEST(PassImageDecoderTest, InterlacedImageLandsBottomRowFirst)
{
    // Interlacing fills rows over several passes, so each pass has to reach the same turned-over
    // row. The top row 1 2 3 must end up last.
    PngRecipe recipe(3, 3, 8, PNG_COLOR_TYPE_GRAY, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    recipe.interlaced = true;
    Prax::TextureInfo info;
    ASSERT_TRUE(decode(VkTest::writePng(recipe), info));
    EXPECT_EQ(bytesOf(info), (std::vector<unsigned char>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
}

TEST(PassImageDecoderTest, DataWindows)
{
    // Points are given as column and row counted from the top; a row r shows up in the window as y
    // = height - 1 - r.
    auto grey = [](int width, int height, std::vector<std::pair<int, int>> setTopDown, unsigned value = 1) {
        PngRecipe recipe(width, height, 8, PNG_COLOR_TYPE_GRAY);
        recipe.samples.assign(size_t(width * height), 0);
        for (const auto &p : setTopDown)
            recipe.samples[size_t(p.second * width + p.first)] = value;
        return recipe;
    };
    PngRecipe alphaOnly(4, 2, 8, PNG_COLOR_TYPE_RGB_ALPHA);
    alphaOnly.samples.assign(32, 0);
    // Row 1, column 3, fourth channel: index (1 * 4 + 3) * 4 + 3 = 31, the last sample. Colour is
    // zero everywhere, so only a test that includes alpha finds this pixel.
    alphaOnly.samples[(1 * 4 + 3) * 4 + 3] = 9;
    // 0x8000 is negative zero as a half float. It equals zero as a number but has a set bit, so
    // the window must be found from the stored bits.
    PngRecipe negativeZero(3, 1, 16, PNG_COLOR_TYPE_GRAY, {0, 0x8000, 0});
    negativeZero.halfMarkerBeforeData = true;

    // Bounds are inclusive. In the 100 x 50 case the rows 0 and 5 become y = 49 and y = 44. An
    // image of zeros is flagged empty and still gets a window of 2 x 2 pixels at the origin, cut
    // down where the image is smaller, so the bounds stay inside the image.
    const struct Case {
        const char *name;
        PngRecipe recipe;
        bool empty;
        int minX, maxX, minY, maxY;
    } cases[] = {
        {"two pixels in 100 x 50", grey(100, 50, {{10, 0}, {20, 5}}), false, 10, 20, 44, 49},
        {"rows scanned by their last set pixel", grey(5, 3, {{4, 0}, {0, 2}}), false, 0, 4, 0, 2},
        {"only alpha set", alphaOnly, false, 3, 3, 0, 0},
        {"half negative zero counts", negativeZero, false, 1, 1, 0, 0},
        {"all zero", grey(4, 4, {}), true, 0, 1, 0, 1},
        {"all zero, one pixel, clamped", grey(1, 1, {}), true, 0, 0, 0, 0},
        {"all zero, one row, clamped", grey(3, 1, {}), true, 0, 1, 0, 0},
        {"single pixel bottom-left", grey(3, 3, {{0, 2}}), false, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Prax::TextureInfo info;
        ASSERT_TRUE(decode(VkTest::writePng(c.recipe), info));
        EXPECT_EQ(info.empty, c.empty);
        EXPECT_EQ(info.minX, c.minX);
        EXPECT_EQ(info.maxX, c.maxX);
        EXPECT_EQ(info.minY, c.minY);
        EXPECT_EQ(info.maxY, c.maxY);
    }
}

// The renderer redraws only where a pass has weight: a tile left out of the
// runs would leave stale pixels behind, an extra one only costs time. Each
// run is cut down to its weighted pixels in steps of four, so that a small
// island costs its own few pixels rather than its tile's.
TEST(PassImageDecoderTest, WeightedTiles)
{
    auto grey = [](int width, int height, std::vector<std::pair<int, int>> setTopDown) {
        PngRecipe recipe(width, height, 8, PNG_COLOR_TYPE_GRAY);
        recipe.samples.assign(size_t(width * height), 0);
        for (const auto &p : setTopDown)
            recipe.samples[size_t(p.second * width + p.first)] = 1;
        return recipe;
    };
    PngRecipe alphaOnly(40, 2, 8, PNG_COLOR_TYPE_RGB_ALPHA);
    alphaOnly.samples.assign(40 * 2 * 4, 0);
    // Row 1, column 35, alpha channel; row 1 of 2 is y = 0 after turning over.
    alphaOnly.samples[(1 * 40 + 35) * 4 + 3] = 9;
    PngRecipe half(70, 1, 16, PNG_COLOR_TYPE_GRAY);
    half.samples.assign(70, 0);
    // The low byte of 0x3c00 is zero, so the pixel is found only if the high byte is looked at
    // too.
    half.samples[40] = 0x3c00;
    half.halfMarkerBeforeData = true;

    // The expected rectangles fit tiles of 32 pixels. Columns 1, 40, 70 and 99 fall in four
    // adjoining tiles and make one run; 5 and 90 have an empty tile between them and make two.
    // Each run shrinks to multiples of 4: columns 10 to 20 become 8 to 23, and y 44 to 49 would
    // reach 51 but is clipped at height 50, giving QRect(8, 44, 16, 6).
    const struct Case {
        const char *name;
        PngRecipe recipe;
        QVector<QRect> tiles;
    } cases[] = {
        {"two pixels in one tile, clipped at the image's top", grey(100, 50, {{10, 0}, {20, 5}}),
         {QRect(8, 44, 16, 6)}},
        {"islands apart, rows bottom first", grey(100, 70, {{5, 69}, {90, 69}, {40, 0}}),
         {QRect(4, 0, 4, 4), QRect(88, 0, 4, 4), QRect(40, 68, 4, 2)}},
        {"neighbouring tiles make one run up to a clipped last tile", grey(100, 10, {{1, 9}, {40, 9}, {70, 3}, {99, 0}}),
         {QRect(0, 0, 100, 10)}},
        {"empty tiles between the row's first and last", grey(100, 10, {{1, 2}, {99, 7}}),
         {QRect(0, 4, 4, 4), QRect(96, 0, 4, 4)}},
        {"a tile whose weight is in a later row", grey(70, 40, {{3, 39}, {68, 39}, {40, 38}}), {QRect(0, 0, 70, 4)}},
        {"weight in the middle of a run's tiles", grey(100, 40, {{50, 20}, {52, 21}, {34, 22}}),
         {QRect(32, 16, 24, 4)}},
        {"only alpha set", alphaOnly, {QRect(32, 0, 4, 2)}},
        {"16-bit samples", half, {QRect(40, 0, 4, 1)}},
        {"all zero", grey(64, 64, {}), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Prax::TextureInfo info;
        ASSERT_TRUE(decode(VkTest::writePng(c.recipe), info));
        EXPECT_EQ(info.weightedTiles, c.tiles);
    }
}

TEST(PassImageDecoderTest, BadInputFailsWithLibpngMessage)
{
    const QByteArray good = VkTest::writePng(PngRecipe(4, 4, 8, PNG_COLOR_TYPE_GRAY, std::vector<unsigned>(16, 3)));
    QByteArray corruptData = good;
    // A PNG ends with the 12-byte IEND chunk, and the chunk before it ends with a 4-byte checksum,
    // so this byte lies in that chunk's data. The exclusive or with a nonzero value is certain to
    // change it.
    corruptData[corruptData.size() - 20] = char(corruptData[corruptData.size() - 20] ^ 0x55);
    // In the wrapping case width times height is nearly 2^62, and 8 bytes per pixel bring the
    // product to about 2^65, beyond 64 bits. A size check made on the wrapped product could let it
    // through.
    const struct Case {
        const char *name;
        QByteArray bytes;
        const char *libpngMessage;
    } cases[] = {
        {"not a PNG", QByteArray("this is not an image at all"), "Not a PNG file"},
        {"empty", QByteArray(), "unexpected end of data"},
        {"truncated", good.left(good.size() / 2), "unexpected end of data"},
        {"corrupt chunk", corruptData, ""},
        // A header that would need a 80 GB buffer: refused before anything
        // is allocated.
        {"huge header", VkTest::pngHeaderOnly(100000, 100000, 16, PNG_COLOR_TYPE_RGB_ALPHA), "Image too large"},
        {"wrapping header", VkTest::pngHeaderOnly(0x7fffffffu, 0x7fffffffu, 16, PNG_COLOR_TYPE_RGB_ALPHA), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each case, so the count of one message below belongs to this case
        // alone.
        VkTest::LogCapture log("Model.TextureManager");
        Prax::TextureInfo info;
        QString error;
        EXPECT_FALSE(decode(c.bytes, info, &error));
        ASSERT_EQ(log.texts().size(), 1) << log.texts().join(QLatin1Char('\n')).toStdString();
        const QString message = log.texts().first();
        EXPECT_TRUE(message.startsWith(QStringLiteral("Failed to read .png file - "))) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String(c.libpngMessage))) << message.toStdString();
        EXPECT_FALSE(error.isEmpty());
        // The caller's error text is the tail of the log line, so both report the same cause.
        EXPECT_TRUE(message.endsWith(error)) << message.toStdString();
    }
}

// The claimed length is separate from the data, so a chunk can lie about its size. The checksum is
// four zero bytes, so these chunks suit cases that must fail on the length, before any checksum is
// compared.
QByteArray chunk(const char *type, quint32 claimedLength, const QByteArray &data)
{
    QByteArray bytes;
    // PNG lengths are big-endian: 70000 is 0x00011170 and gives 00 01 11 70.
    for (int shift : {24, 16, 8, 0})
        bytes.append(char((claimedLength >> shift) & 0xff));
    return bytes + QByteArray(type, 4) + data + QByteArray(4, '\0');
}

// A chunk is measured against the bytes there are before libpng allocates
// what it claims: a 58-byte file claiming a 1.5 GB text chunk fails at
// once, through a buffer and through any other device alike.
TEST(PassImageDecoderTest, ChunksAreMeasuredBeforeLibpngAllocates)
{
    const QByteArray good = VkTest::writePng(PngRecipe(4, 4, 8, PNG_COLOR_TYPE_GRAY, std::vector<unsigned>(16, 3)));
    // Signature and header chunk.
    const QByteArray head = good.left(33);
    // The signature has 8 bytes and the header chunk 4 + 4 + 13 + 4 = 25, so the cut at 33 leaves
    // the remaining chunks whole.
    const QByteArray tail = good.mid(33);
    // The explicit 14 keeps the zero byte after the 13 letters, which in a text chunk separates
    // the keyword from the text.
    const QByteArray marker("Is Half Float\0", 14);
    // The whole chunk has 4 + 4 + 14 + 4 = 26 bytes and is cut to 25. After its length and type 17
    // bytes remain, and 4 of those are due to the checksum, which leaves the 13 named in the
    // expected message.
    const QByteArray tiny = head + chunk("tEXt", 1550000000u, marker).left(25);
    ASSERT_EQ(tiny.size(), 58);

    // 0x80000000 is one more than the largest length PNG allows. The 70000-byte chunk is really
    // there, so only the limit on text can refuse it. Cutting 16 bytes removes IEND and the
    // checksum of the chunk before it.
    const struct Case {
        const char *name;
        QByteArray bytes;
        const char *message;
    } cases[] = {
        {"58 bytes claiming 1.5 GB", tiny, "chunk tEXt claims 1550000000 bytes, 13 are left"},
        {"length beyond 31 bits", head + chunk("zTXt", 0x80000000u, marker) + tail, "chunk zTXt claims 2147483648"},
        {"whole text chunk over the limit", head + chunk("iTXt", 70000, QByteArray(70000, 'x')) + tail,
         "text chunk of 70000 bytes is over the limit of 65536"},
        {"image data past the end", good.left(good.size() - 16), "unexpected end of data (chunk IDAT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Runs each case through a QBuffer and through a file, since the number of bytes left must
        // be found for either kind of device.
        for (const bool throughFile : {false, true}) {
            VkTest::LogCapture log("Model.TextureManager");
            Prax::TextureInfo info;
            QString error;
            QTemporaryFile file;
            if (throughFile) {
                ASSERT_TRUE(file.open());
                file.write(c.bytes);
                // Writing leaves the position at the end, where a reader would find no data at
                // all.
                file.seek(0);
                EXPECT_FALSE(Prax::readPng(&file, info, &error));
            } else {
                EXPECT_FALSE(decode(c.bytes, info, &error));
            }
            EXPECT_TRUE(error.contains(QLatin1String(c.message))) << error.toStdString();
            ASSERT_EQ(log.texts().size(), 1);
            // Full equality: the log line is the prefix and the returned error, with nothing
            // between or after.
            EXPECT_EQ(log.texts().first(), QStringLiteral("Failed to read .png file - ") + error);
        }
    }

    // A text chunk within the limit, before or after the image data, reads.
    Prax::TextureInfo info;
    QString error;
    EXPECT_TRUE(decode(VkTest::writePng(PngRecipe(2, 2, 16, PNG_COLOR_TYPE_GRAY, {1, 2, 3, 4}).markedBeforeData()),
                       info, &error))
        << error.toStdString();
    EXPECT_EQ(info.type, GLenum(GL_HALF_FLOAT));
    // A marker behind the image data is still read and measured, so this covers the chunks that
    // follow the pixels.
    EXPECT_TRUE(decode(VkTest::writePng(PngRecipe(2, 2, 16, PNG_COLOR_TYPE_GRAY, {1, 2, 3, 4}).markedAfterData()),
                       info, &error))
        << error.toStdString();
    EXPECT_EQ(info.width, 2);
}

TEST(PassImageDecoderTest, NoDeviceFails)
{
    // A null device is reported by the return value alone here, as no error string is passed
    // either.
    Prax::TextureInfo info;
    EXPECT_FALSE(Prax::readPng(nullptr, info));
}

} // namespace
