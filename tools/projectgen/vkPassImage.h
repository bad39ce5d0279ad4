#pragma once

#include "vkSceneDescription.h"

#include <QByteArray>
#include <QString>

namespace ProjectGen {

// One rendered pass image, held as a PNG stores it: rows top first, 16-bit
// samples big-endian. Plain value; safe to hand between threads.
struct PassImage
{
    PassKind kind = PassKind::Project;
    QString pass;        // the pass name ("UV", "Depth", ...)
    int objectIndex = -1;  // index into the scene's parts or lights; -1 for a project pass
    QString entryName;   // archive entry the image belongs under
    int width = 0;
    int height = 0;
    int channels = 1;    // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
    int bitDepth = 8;    // 8 or 16
    bool halfFloat = false;  // 16-bit samples are IEEE halves, marked in the file
    QByteArray pixels;

    PassImage() = default;
    PassImage(PassKind kind, const QString &pass, int objectIndex, int width, int height, int channels, int bitDepth);

    int bytesPerSample() const { return bitDepth / 8; }
    int rowBytes() const { return width * channels * bytesPerSample(); }

    // Samples of 16-bit images, as stored (raw integer or half bits).
    quint16 sample16(int x, int y, int channel) const;
    void setSample16(int x, int y, int channel, quint16 value);
    quint8 sample8(int x, int y, int channel) const;
    void setSample8(int x, int y, int channel, quint8 value);
    // The sample as a value in 0..1 (integers) or the half's value.
    float value(int x, int y, int channel) const;

    // Encodes the image as PNG. A half-float image carries the text chunk
    // "Is Half Float" before its pixel data, where the decoder looks for it.
    bool toPng(QByteArray *png, QString *error) const;
};

} // namespace ProjectGen
