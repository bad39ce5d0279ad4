#pragma once

#include <QtGlobal>

class QIODevice;
class QString;

namespace Prax {

struct TextureInfo;

// Largest decoded image accepted, in bytes; a larger one (or a crafted
// header claiming one) fails like a corrupt file.
extern const quint64 kMaxDecodedImageBytes;

// Decodes a PNG read from the device's current position into info: pixels
// bottom row first, 16-bit samples little-endian, GL formats from the
// colour type, and the box of the pixels with any non-zero sample. A text
// chunk "Is Half Float" before the image data marks 16-bit samples as
// half floats. Every chunk is measured against the bytes there are before
// libpng allocates for it: one whose length runs past the end of the data,
// or a text chunk over 64 KiB, fails the image. On failure logs on
// "Model.TextureManager", puts the message (libpng's or the chunk check's)
// into *error when given and returns false; info is then unspecified. The
// pixels are written into info.data's buffer when it is ours alone and
// large enough (a buffer handed from decode to decode), else into a new
// one. No shared state: decodes may run on several threads at once.
bool readPng(QIODevice *device, TextureInfo &info, QString *error = nullptr);

// Sets the data window and the empty flag of a decoded image from its
// pixels; all-zero images get the window (0, 0)-(1, 1), clamped to the image.
void computeDataWindow(TextureInfo &info);

} // namespace Prax
