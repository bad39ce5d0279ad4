#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace Prax {

// One decoded pass image, laid out for a GL upload: rows of rowBytes bytes,
// the bottom image row first, 16-bit samples little-endian. The data window
// is inclusive and counts y from the bottom row. GL enums are kept as
// unsigned ints so that this header needs no GL header.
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

    int bytesPerPixel() const { return components * (bitDepth / 8); }
};

} // namespace Prax
