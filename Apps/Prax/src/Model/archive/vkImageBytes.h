#pragma once

#include <QByteArray>

namespace Prax {

// What the bytes of an image file tell of its whole without decoding it:
// whether it ends where its format says it does. Thread-free.
namespace ImageBytes {

// Whether bytes are a JPEG whose data ends before its end-of-image marker.
bool isCutShortJpeg(const QByteArray &bytes);

// Whether bytes that begin as a PNG or a JPEG reach their own end: a PNG's
// chunks, walked from the signature, reach its IEND chunk; a JPEG's markers
// reach its end marker after its last scan. Bytes after that end are the
// file's own (some tools write them) and do not count. A page of a project
// file zeroed where it lies reads as zeros with no error, and a decoder may
// make an image of what is left. Other bytes are not judged: true.
bool endsWhole(const QByteArray &bytes);

} // namespace ImageBytes

} // namespace Prax
