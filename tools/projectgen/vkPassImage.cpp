/*
 * Stores the samples of a pass image and encodes them as PNG through libpng. The accessors and
 * `toPng` share one layout, tightly packed rows with big-endian 16-bit samples, which is PNG's
 * own, so rows go to the encoder without conversion. The callbacks at the top collect the output
 * in memory and carry libpng's errors back to `toPng`.
 */
#include "vkPassImage.h"

#include <Imath/half.h>
#include <png.h>

#include <QVector>
#include <QtEndian>

#include <csetjmp>

namespace ProjectGen {

namespace {

// Handed to libpng as both its output and its error pointer. It has to outlive the writer, and
// `message` keeps the latest warning or error.
struct WriteState
{
    QByteArray *out = nullptr;
    QString message;
};

void writeData(png_structp png, png_bytep data, png_size_t length)
{
    auto *state = static_cast<WriteState *>(png_get_io_ptr(png));
    state->out->append(reinterpret_cast<const char *>(data), int(length));
}

void flushData(png_structp)
{
}

// libpng requires that an error handler does not return, so this jumps back to the `setjmp` in
// `toPng` once the text is saved.
void errorHandler(png_structp png, png_const_charp message)
{
    auto *state = static_cast<WriteState *>(png_get_error_ptr(png));
    state->message = QString::fromUtf8(message);
    png_longjmp(png, 1);
}

void warningHandler(png_structp png, png_const_charp message)
{
    auto *state = static_cast<WriteState *>(png_get_error_ptr(png));
    state->message = QString::fromUtf8(message);
}

int colourType(int channels)
{
    switch (channels) {
    case 1:
        return PNG_COLOR_TYPE_GRAY;
    case 2:
        return PNG_COLOR_TYPE_GRAY_ALPHA;
    case 3:
        return PNG_COLOR_TYPE_RGB;
    default:
        return PNG_COLOR_TYPE_RGB_ALPHA;
    }
}

} // namespace

// Pixels start as zeros, so whatever a renderer leaves unwritten reads as 0, which for a coverage
// or weight means nothing there.
PassImage::PassImage(PassKind kind_, const QString &pass_, int objectIndex_, int width_, int height_, int channels_,
                     int bitDepth_)
    : kind(kind_)
    , pass(pass_)
    , objectIndex(objectIndex_)
    , width(width_)
    , height(height_)
    , channels(channels_)
    , bitDepth(bitDepth_)
    , pixels(width_ * height_ * channels_ * (bitDepth_ / 8), '\0')
{
}

quint16 PassImage::sample16(int x, int y, int channel) const
{
    // Samples of a pixel lie side by side, two bytes each: with width 4 and 3 channels, channel 1
    // at (1, 2) starts at byte (2 * 4 + 1) * 6 + 2 = 56. Coordinates are not range checked.
    const int offset = (y * width + x) * channels * 2 + channel * 2;
    return qFromBigEndian<quint16>(pixels.constData() + offset);
}

void PassImage::setSample16(int x, int y, int channel, quint16 value)
{
    const int offset = (y * width + x) * channels * 2 + channel * 2;
    qToBigEndian<quint16>(value, pixels.data() + offset);
}

quint8 PassImage::sample8(int x, int y, int channel) const
{
    return quint8(pixels.at((y * width + x) * channels + channel));
}

void PassImage::setSample8(int x, int y, int channel, quint8 value)
{
    pixels.data()[(y * width + x) * channels + channel] = char(value);
}

float PassImage::value(int x, int y, int channel) const
{
    if (bitDepth == 8)
        return sample8(x, y, channel) / 255.0f;
    const quint16 raw = sample16(x, y, channel);
    if (halfFloat) {
        Imath::half h;
        h.setBits(raw);
        return float(h);
    }
    return raw / 65535.0f;
}

bool PassImage::toPng(QByteArray *png, QString *error) const
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!png)
        return fail(QStringLiteral("No buffer for the PNG image."));
    // The row pointers made below are trusted by libpng, so the buffer's size must match the
    // layout exactly.
    if (width < 1 || height < 1 || channels < 1 || channels > 4 || (bitDepth != 8 && bitDepth != 16)
        || pixels.size() != rowBytes() * height)
        return fail(QStringLiteral("The pass image %1 has an invalid layout.").arg(pass));

    // Encoding goes into a local buffer that is handed over at the end, so a failure leaves the
    // caller's array as it was.
    QByteArray out;
    WriteState state;
    state.out = &out;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, errorHandler, warningHandler);
    if (!writer)
        return fail(QStringLiteral("Cannot start the PNG encoder."));
    png_infop info = png_create_info_struct(writer);
    if (!info) {
        png_destroy_write_struct(&writer, nullptr);
        return fail(QStringLiteral("Cannot start the PNG encoder."));
    }
    // Rows are collected before the jump point, so nothing that needs
    // destruction is created after it.
    QVector<png_bytep> rows(height);
    for (int y = 0; y < height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(const_cast<char *>(pixels.constData())) + y * rowBytes();

    // Returns 0 on the first pass and 1 when `errorHandler` jumps back, from any libpng call
    // below.
    if (setjmp(png_jmpbuf(writer))) {
        png_destroy_write_struct(&writer, &info);
        return fail(QStringLiteral("Cannot encode the pass image %1: %2").arg(pass, state.message));
    }
    png_set_write_fn(writer, &state, writeData, flushData);
    // Pass images are large and mostly empty; fast compression keeps a full
    // HD project quick to make and still small.
    png_set_compression_level(writer, 1);
    // This filter stores each byte as its difference from the one above, so rows that repeat turn
    // into zeros and compress well even at the fastest level.
    png_set_filter(writer, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_IHDR(writer, info, png_uint_32(width), png_uint_32(height), bitDepth, colourType(channels),
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_text marker{};
    if (halfFloat && bitDepth == 16) {
        marker.compression = PNG_TEXT_COMPRESSION_NONE;
        marker.key = const_cast<png_charp>("Is Half Float");
        marker.text = const_cast<png_charp>("1");
        marker.text_length = 1;
        // Has to come before `png_write_info`, which writes the chunks set so far.
        png_set_text(writer, info, &marker, 1);
    }
    png_write_info(writer, info);
    png_write_image(writer, rows.data());
    png_write_end(writer, nullptr);
    png_destroy_write_struct(&writer, &info);
    *png = out;
    return true;
}

} // namespace ProjectGen
