#pragma once

#include <QByteArray>

namespace Prax {

// What the bytes of an image file tell of its whole without decoding it.
// Thread-free.
namespace ImageBytes {

// Whether bytes are a JPEG whose data ends before its end-of-image marker.
bool isCutShortJpeg(const QByteArray &bytes);

} // namespace ImageBytes

} // namespace Prax
