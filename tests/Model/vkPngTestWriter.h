#pragma once

#include <QByteArray>
#include <QRect>
#include <QVector>

#include <functional>

#include <utility>
#include <vector>

namespace VkTest {

// A PNG made with libpng for the decoder tests. Samples are given top row
// first, as numbers (8- or 16-bit, or palette indices, or 1-bit values).
struct PngRecipe {
    PngRecipe() = default;
    PngRecipe(int w, int h, int depth, int type, std::vector<unsigned> values = {})
        : width(w)
        , height(h)
        , bitDepth(depth)
        , colorType(type)
        , samples(std::move(values))
    {
    }
    PngRecipe markedBeforeData() const
    {
        PngRecipe copy = *this;
        copy.halfMarkerBeforeData = true;
        return copy;
    }
    PngRecipe markedAfterData() const
    {
        PngRecipe copy = *this;
        copy.halfMarkerAfterData = true;
        return copy;
    }

    int width = 1;
    int height = 1;
    int bitDepth = 8;
    int colorType = 0;
    std::vector<unsigned> samples;
    // RGB triplets for a palette image.
    std::vector<unsigned char> palette;
    // tRNS: alpha per palette entry, or the one transparent grey value.
    std::vector<unsigned char> paletteAlpha;
    int transparentGrey = -1;
    bool halfMarkerBeforeData = false;
    bool halfMarkerAfterData = false;
    bool interlaced = false;
};

QByteArray writePng(const PngRecipe &recipe);

// Samples a pixel has in an image of the colour type (grey, grey and alpha,
// RGB, RGBA).
int channelsOf(int colorType);

// A recipe whose samples inside setTopDown (top row first) are value(i), i
// the sample's index, and zero elsewhere: a byte a reader leaves unwritten
// or puts in the wrong place shows.
PngRecipe sparseRecipe(int width, int height, int depth, int colorType, const QRect &setTopDown,
                       const std::function<unsigned(size_t)> &value);

// A valid signature and header claiming the given size, then a token
// image-data chunk: enough for a reader to size its buffers.
QByteArray pngHeaderOnly(unsigned width, unsigned height, int bitDepth, int colorType);

} // namespace VkTest
