#pragma once

#include <QByteArray>
#include <QSize>

namespace Prax {

// What the bytes of an image file tell of its whole without decoding it.
// Thread-free.
namespace ImageBytes {

// Whether bytes are a JPEG whose data ends before its end-of-image marker.
bool isCutShortJpeg(const QByteArray &bytes);

// Whether bytes, taken as format (the lower-case name of a Qt image reader),
// end before what the format requires of them: its end marker, the data its
// headers declare, or for a text image (XBM, XPM, plain PBM, PGM and PPM)
// the values an image of size needs and the end of the text that holds
// them. Judged from the bytes alone, so it holds however a reader buffers,
// reads ahead or maps its file. Only data that runs out counts: bytes that
// are no structure of the format are left to the reader, and so is a
// format isCutShort does not know.
bool isCutShort(const QByteArray &bytes, const QByteArray &format, const QSize &size);

// Whether isCutShort knows the structure of format.
bool knowsFormat(const QByteArray &format);

} // namespace ImageBytes

} // namespace Prax
