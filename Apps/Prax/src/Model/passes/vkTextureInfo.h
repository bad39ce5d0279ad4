#pragma once

#include <QByteArray>
#include <QRect>
#include <QVector>
#include <QtGlobal>

namespace Prax {

// One decoded pass image, laid out for a GL upload: rows of rowBytes bytes,
// the bottom image row first, 16-bit samples little-endian. The data window
// is inclusive and counts y from the bottom row. GL enums are kept as
// unsigned ints so that this header needs no GL header.
// Side, in pixels, of the square tiles a decoded image's weighted pixels are
// recorded in.
constexpr int kWeightTileSize = 32;
// The step a run of weighted tiles is cut down to its weight in.
constexpr int kWeightStep = 4;

struct TextureInfo
{
    QByteArray data;
    quint64 rowBytes = 0;
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int components = 0;
    unsigned type = 0;
    unsigned format = 0;
    unsigned internalFormat = 0;
    bool empty = true;
    int minX = 0;
    int maxX = 0;
    int minY = 0;
    int maxY = 0;
    // The tiles holding a pixel with a non-zero sample, as runs of tiles
    // along each row of tiles, each cut down to its weighted pixels in
    // steps of kWeightStep (clipped to the image), y up.
    QVector<QRect> weightedTiles;

    int bytesPerPixel() const { return components * (bitDepth / 8); }
};

} // namespace Prax
