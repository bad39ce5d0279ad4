// A user's texture decoded as every way in decodes it (a script's texture,
// the watermark, a project's open, an import, the reference watcher), its
// check that the data reaches the end of the image included, against one
// plain read of the same bytes by Qt's reader: in time, and in the peak
// resident memory the decode adds. 4096x4096 in BMP, TIFF and WEBP, whose
// structure the check walks by its declared sizes, JPEG, whose scan it
// searches for its end marker, and SVG, whose XML it reads to the root's
// end, with PNG as the control.

#include "vkBenchSupport.h"

#include "Model/passes/vkTextureImage.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <malloc.h>

#include <functional>

namespace {

constexpr int kSide = 4096;

// A picture of smooth ramps with fine detail, so that the compressed
// formats neither shrink it to nothing nor take minutes to write it.
QImage picture()
{
    QImage image(kSide, kSide, QImage::Format_ARGB32);
    for (int y = 0; y < kSide; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < kSide; ++x)
            line[x] = qRgba(x / 16, y / 16, (x ^ y) & 0xff, 255 - ((x * y) >> 16 & 0x3f));
    }
    return image;
}

// A grid of squares in many colours, drawn at 4096x4096.
QByteArray svgPicture()
{
    constexpr int kCells = 64;
    constexpr int kCell = kSide / kCells;
    QByteArray text = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\""
        + QByteArray::number(kSide) + "\" height=\"" + QByteArray::number(kSide) + "\">\n";
    for (int y = 0; y < kCells; ++y) {
        for (int x = 0; x < kCells; ++x) {
            const QByteArray colour = QByteArray::number((x * 4) << 16 | (y * 4) << 8 | (x ^ y) * 4, 16);
            text += "<rect x=\"" + QByteArray::number(x * kCell) + "\" y=\"" + QByteArray::number(y * kCell)
                + "\" width=\"" + QByteArray::number(kCell) + "\" height=\"" + QByteArray::number(kCell)
                + "\" fill=\"#" + colour.rightJustified(6, '0') + "\" fill-opacity=\"0.8\"/>\n";
        }
    }
    return text + "</svg>\n";
}

QByteArray encoded(const char *format)
{
    if (qstrcmp(format, "svg") == 0)
        return svgPicture();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(picture()))
        bytes.clear();
    return bytes;
}

QImage plainRead(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).read();
}

// Starts a new peak at the current resident size (Linux 4.0 and later),
// with what earlier reads freed given back to the system first.
bool resetPeak()
{
    malloc_trim(0);
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// The peak resident growth while read runs, in MB; negative when the
// process status cannot be read or its peak not reset.
double peakGrowth(const std::function<QImage()> &read)
{
    if (!resetPeak())
        return -1.0;
    const qint64 before = VkBench::statusBytes("VmRSS");
    const QImage image = read();
    const qint64 peak = VkBench::statusBytes("VmHWM");
    if (before < 0 || peak < 0 || image.isNull())
        return -1.0;
    return double(peak - before) / (1024.0 * 1024.0);
}

QString note(const char *format, const QByteArray &bytes, const char *what)
{
    return QStringLiteral("%1x%1 %2 of %3 MB, %4")
        .arg(kSide)
        .arg(QString::fromLatin1(format).toUpper())
        .arg(double(bytes.size()) / (1024.0 * 1024.0), 0, 'f', 1)
        .arg(QString::fromLatin1(what));
}

void BM_Time(benchmark::State &state, const char *format)
{
    const QByteArray bytes = encoded(format);
    if (bytes.isEmpty()) {
        state.SkipWithError("the image cannot be written in this format");
        return;
    }
    const QString path = QStringLiteral("texture.") + QString::fromLatin1(format);
    double figure = 0.0;
    double floor = 0.0;
    for (auto _ : state) {
        VkBench::Stopwatch watch;
        if (plainRead(bytes).isNull()) {
            state.SkipWithError("Qt's reader does not read the image");
            return;
        }
        floor += watch.elapsed();
        QString error;
        watch.restart();
        const bool decoded = !Prax::TextureImage::decode(bytes, path, &error).isNull();
        const double seconds = watch.elapsed();
        if (!decoded) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        figure += seconds;
        state.SetIterationTime(seconds);
    }
    VkBench::reportFigure(state, figure, floor, 1.5, "ms", note(format, bytes, "floor one plain QImageReader read"));
}

void BM_Memory(benchmark::State &state, const char *format)
{
    const QByteArray bytes = encoded(format);
    if (bytes.isEmpty()) {
        state.SkipWithError("the image cannot be written in this format");
        return;
    }
    const QString path = QStringLiteral("texture.") + QString::fromLatin1(format);
    double figure = 0.0;
    double floor = 0.0;
    for (auto _ : state) {
        const double plain = peakGrowth([&bytes] { return plainRead(bytes); });
        VkBench::Stopwatch watch;
        const double decode = peakGrowth([&bytes, &path] { return Prax::TextureImage::decode(bytes, path); });
        state.SetIterationTime(watch.elapsed());
        if (plain < 0 || decode < 0) {
            state.SkipWithError("the peak cannot be measured, or the image was not read");
            return;
        }
        floor += plain;
        figure += decode;
    }
    VkBench::reportFigure(state, figure, floor, 1.5, "MB",
                          note(format, bytes, "peak resident growth; floor the same of one plain read"));
}

} // namespace

BENCHMARK_CAPTURE(BM_Time, BMP, "bmp")->Name("TextureDecode/BMP")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_Time, TIFF, "tiff")->Name("TextureDecode/TIFF")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_Time, WEBP, "webp")->Name("TextureDecode/WEBP")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_Time, JPEG, "jpeg")->Name("TextureDecode/JPEG")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_Time, SVG, "svg")->Name("TextureDecode/SVG")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_Time, PNG, "png")->Name("TextureDecode/PNG")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_Memory, BMP, "bmp")->Name("TextureDecode/BMP/Memory")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Memory, TIFF, "tiff")->Name("TextureDecode/TIFF/Memory")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Memory, WEBP, "webp")->Name("TextureDecode/WEBP/Memory")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Memory, JPEG, "jpeg")->Name("TextureDecode/JPEG/Memory")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Memory, SVG, "svg")->Name("TextureDecode/SVG/Memory")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Memory, PNG, "png")->Name("TextureDecode/PNG/Memory")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    return VkBench::main(argc, argv, VkBench::Kind::Logic);
}
