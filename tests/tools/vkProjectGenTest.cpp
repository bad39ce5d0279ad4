/*
 * Checks a generator that turns options into a scene description and the scene into PNG passes.
 * Except for the test of refused options, the tests start from one small scene, and their literal
 * sizes and counts follow from its options. A scene is rendered either whole, into a map from
 * entry name to PNG bytes, or one frame at a time as unencoded images. Where pixels or formats
 * matter in the written files, the bytes go through the libpng decoder below, so the tests see
 * what a reader of the file would see. Tests share no state and can run in any order.
 */
#include "vkPassRenderer.h"
#include "vkSceneDescription.h"

#include <gtest/gtest.h>

#include <Imath/half.h>
#include <png.h>

#include <QMap>
#include <QSet>
#include <QStringList>
#include <QtEndian>

#include <cmath>
#include <csetjmp>
#include <cstring>

using namespace ProjectGen;

namespace {

// Decodes a PNG the way the product's pass loader does: text chunks count
// only when they come before the pixel data, 16-bit samples are swapped to
// little-endian and rows land bottom row first.
struct Decoded
{
    // Stays false in a default-built object, which is also what QMap::value returns for an unknown
    // name, so asserting on it catches missing entries too.
    bool ok = false;
    int width = 0, height = 0, bitDepth = 0, colourType = -1, channels = 0;
    // PNG has no float sample type, so the 16 bits look the same either way and only a text chunk
    // tells them apart.
    bool halfFloat = false;
    QByteArray data;  // bottom row first, 16-bit little-endian

    // Takes y from the top although rows are stored bottom first. Integer samples come back as 0
    // to 1, half floats unscaled.
    float value(int x, int yFromTop, int channel) const
    {
        // With height 48, yFromTop 0 gives row 47, the last one in data.
        const int row = height - 1 - yFromTop;
        if (bitDepth == 8)
            return quint8(data.at((row * width + x) * channels + channel)) / 255.0f;
        // The index counts samples, so it is doubled for bytes: in a four-channel image, x 1, row
        // 0, channel 3 is sample 7 at byte 14. Rows are packed without padding.
        const quint16 raw = qFromLittleEndian<quint16>(data.constData() + ((row * width + x) * channels + channel) * 2);
        if (halfFloat) {
            Imath::half h;
            h.setBits(raw);
            return float(h);
        }
        return raw / 65535.0f;
    }
};

// Read position over borrowed bytes; the array must outlive the read.
struct ReadState
{
    const QByteArray *bytes;
    int offset;
};

// The libpng read callback must deliver exactly the requested length or raise an error; it has no
// way to report a short read.
void readBytes(png_structp png, png_bytep out, png_size_t length)
{
    auto *state = static_cast<ReadState *>(png_get_io_ptr(png));
    // png_error does not return: it jumps back to the setjmp in decode, so the copy below is never
    // reached with too few bytes left.
    if (state->offset + int(length) > state->bytes->size())
        png_error(png, "read past the end");
    std::memcpy(out, state->bytes->constData() + state->offset, length);
    state->offset += int(length);
}

// Empty input fails at the first read, of the signature, and comes back with ok false. Callers can
// therefore pass the result of a failed map lookup straight in.
Decoded decode(const QByteArray &bytes)
{
    Decoded d;
    ReadState state{&bytes, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp returns zero when first called; a later libpng error lands here again with a non-zero
    // value. After that only ok has a meaning in the result.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        d.ok = false;
        return d;
    }
    png_set_read_fn(png, &state, readBytes);
    png_read_info(png, info);
    // PNG stores 16-bit samples high byte first, while value() reads them low byte first. The swap
    // has to be requested before png_read_update_info.
    if (png_get_bit_depth(png, info) == 16)
        png_set_swap(png);
    // Brings the info struct in line with the requested transformations, so the row size read
    // below fits the rows delivered.
    png_read_update_info(png, info);
    d.width = int(png_get_image_width(png, info));
    d.height = int(png_get_image_height(png, info));
    d.bitDepth = png_get_bit_depth(png, info);
    d.colourType = png_get_color_type(png, info);
    d.channels = png_get_channels(png, info);
    png_textp texts = nullptr;
    // Asked before any pixel is read, so a marker written after the image data would not be in
    // this list and halfFloat would stay false.
    const int textCount = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < textCount; ++i) {
        if (std::strcmp(texts[i].key, "Is Half Float") == 0)
            d.halfFloat = true;
    }
    const size_t rowBytes = png_get_rowbytes(png, info);
    d.data.resize(int(rowBytes) * d.height);
    QVector<png_bytep> rows(d.height);
    // libpng delivers the top row first; pointer 0 aims at the last stored row, which flips the
    // image without a second copy.
    for (int i = 0; i < d.height; ++i)
        rows[i] = reinterpret_cast<png_bytep>(d.data.data()) + (d.height - 1 - i) * rowBytes;
    png_read_image(png, rows.data());
    // Reads on to the end chunk, so a file cut off after its pixels also counts as a failure.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    d.ok = true;
    return d;
}

// Uses EXPECT because the fatal ASSERT macros return without a value and cannot be used in a
// function that returns one.
SceneDescription smallScene()
{
    GenOptions options;
    options.size = QSize(64, 48);
    options.viewCount = 2;
    options.frameCount = 3;
    options.partCount = 8;  // the bottle's seven parts and one bead
    options.lightCount = 4;
    SceneDescription scene;
    QString error;
    EXPECT_TRUE(SceneDescription::make(options, &scene, &error)) << error.toStdString();
    return scene;
}

// Renders every pass of the scene and keeps the bytes by entry name. maxDepth may be null and is
// handed on to renderAll.
QMap<QString, QByteArray> renderAllEntries(const SceneDescription &scene, float *maxDepth = nullptr)
{
    QMap<QString, QByteArray> entries;
    QStringList order;
    QString error;
    const PassRenderer renderer(scene);
    const bool ok = renderer.renderAll(
        [&](const QString &entry, const QByteArray &png) {
            // Checked before the insert, since QMap would silently replace the earlier image and
            // hide a name used twice.
            EXPECT_FALSE(entries.contains(entry)) << entry.toStdString();
            entries.insert(entry, png);
            return true;
        },
        maxDepth, &error);
    EXPECT_TRUE(ok) << error.toStdString();
    return entries;
}

} // namespace

TEST(ProjectGen, SameOptionsGiveTheSameBytes)
{
    const SceneDescription scene = smallScene();
    const QMap<QString, QByteArray> first = renderAllEntries(scene);
    const QMap<QString, QByteArray> second = renderAllEntries(scene);
    // Has to hold before the loop: value() returns an empty array for a name the second run lacks.
    ASSERT_EQ(first.keys(), second.keys());
    for (auto it = first.constBegin(); it != first.constEnd(); ++it)
        EXPECT_TRUE(it.value() == second.value(it.key())) << it.key().toStdString();

    // A different seed moves the beads, so the images differ.
    GenOptions options = scene.options;
    // The options are copied from the first scene, so the seed is the only difference.
    options.seed = 2;
    SceneDescription other;
    ASSERT_TRUE(SceneDescription::make(options, &other, nullptr));
    const QMap<QString, QByteArray> reseeded = renderAllEntries(other);
    EXPECT_FALSE(reseeded.value(QStringLiteral("Views/Front/ProjectPasses/Alpha_0001.png"))
                 == first.value(QStringLiteral("Views/Front/ProjectPasses/Alpha_0001.png")));
}

TEST(ProjectGen, EveryPassEntryIsWritten)
{
    const SceneDescription scene = smallScene();
    const QMap<QString, QByteArray> entries = renderAllEntries(scene);

    QSet<QString> expected;
    for (const ViewDesc &view : scene.views) {
        for (int frame = view.startFrame; frame <= view.endFrame; ++frame) {
            for (const char *pass : kProjectPassNames)
                expected.insert(passEntryName(PassKind::Project, view.name, QString(), QString::fromLatin1(pass), frame));
            for (const PartDesc &part : scene.parts) {
                for (const char *pass : kPartPassNames)
                    expected.insert(passEntryName(PassKind::Part, view.name, part.zarnIdentifier, QString::fromLatin1(pass), frame));
            }
            for (const LightDesc &light : scene.lights) {
                for (const char *pass : kLightPassNames)
                    expected.insert(passEntryName(PassKind::Light, view.name, light.zarnIdentifier, QString::fromLatin1(pass), frame));
            }
        }
    }
    // 2 views x 3 frames x (6 project passes + 3 passes x 8 parts + 2 passes x 4 lights) = 6 x 38
    // = 228. Names that collide would shrink the set and fail here.
    EXPECT_EQ(expected.size(), 2 * 3 * (6 + 3 * 8 + 2 * 4));
    const QStringList keys = entries.keys();
    // Comparing sets catches surplus entries as well as missing ones.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()), expected);

    // The layout the loader builds its entry names from, pinned as text.
    for (const char *entry : {"Views/Front/ProjectPasses/Depth_0001.png", "Views/ThreeQuarter/ProjectPasses/Normals_0003.png",
                              "Views/Front/Materials/Body/UV_0002.png", "Views/ThreeQuarter/Materials/Bead1/RefrShading_0001.png",
                              "Views/Front/Lights/KeyLight/LightPass_0003.png", "Views/Front/Lights/AccentLight1/Unaffected_0001.png"}) {
        SCOPED_TRACE(entry);
        EXPECT_TRUE(entries.contains(QString::fromLatin1(entry)));
        EXPECT_TRUE(entries.value(QString::fromLatin1(entry)).startsWith("\x89PNG"));
    }
    // Frame numbers are padded to four digits but not cut: 12345 keeps all five.
    EXPECT_EQ(passEntryName(PassKind::Part, QStringLiteral("Front"), QStringLiteral("Cap"), QStringLiteral("UV"), 12345),
              QStringLiteral("Views/Front/Materials/Cap/UV_12345.png"));
}

TEST(ProjectGen, PassesHaveTheFormatsTheLoaderExpects)
{
    const SceneDescription scene = smallScene();
    const QMap<QString, QByteArray> entries = renderAllEntries(scene);
    const struct {
        const char *entry;
        int colourType;
        int bitDepth;
        bool halfFloat;
    } cases[] = {
        {"Views/Front/ProjectPasses/Alpha_0001.png", PNG_COLOR_TYPE_GRAY, 8, false},
        {"Views/Front/ProjectPasses/Depth_0001.png", PNG_COLOR_TYPE_GRAY, 16, true},
        {"Views/Front/ProjectPasses/EnvMask_0001.png", PNG_COLOR_TYPE_GRAY, 8, false},
        {"Views/Front/ProjectPasses/ReflCoef_0001.png", PNG_COLOR_TYPE_GRAY, 8, false},
        {"Views/Front/ProjectPasses/Roughness_0001.png", PNG_COLOR_TYPE_GRAY, 8, false},
        {"Views/Front/ProjectPasses/Normals_0001.png", PNG_COLOR_TYPE_RGB, 8, false},
        {"Views/Front/Materials/Label/UV_0001.png", PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
        {"Views/Front/Materials/Label/ReflShading_0001.png", PNG_COLOR_TYPE_RGB, 16, false},
        {"Views/Front/Materials/Liquid/RefrShading_0001.png", PNG_COLOR_TYPE_RGB, 16, false},
        {"Views/Front/Lights/RimLight/LightPass_0001.png", PNG_COLOR_TYPE_RGB, 16, false},
        {"Views/Front/Lights/RimLight/Unaffected_0001.png", PNG_COLOR_TYPE_RGB, 16, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        // A missing entry decodes as empty bytes and stops at the next assertion, with the trace
        // naming it.
        const Decoded d = decode(entries.value(QString::fromLatin1(c.entry)));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, 64);
        EXPECT_EQ(d.height, 48);
        EXPECT_EQ(d.colourType, c.colourType);
        EXPECT_EQ(d.bitDepth, c.bitDepth);
        EXPECT_EQ(d.halfFloat, c.halfFloat);
    }
}

TEST(ProjectGen, PartCoverageAddsUpToAlpha)
{
    const SceneDescription scene = smallScene();
    const PassRenderer renderer(scene);
    for (int view = 0; view < scene.views.size(); ++view) {
        SCOPED_TRACE(scene.views.at(view).name.toStdString());
        const FramePasses passes = renderer.renderFrame(view, 2);
        QVector<QByteArray> pngs;
        QString error;
        ASSERT_TRUE(PassRenderer::encodeFrame(passes, &pngs, &error)) << error.toStdString();
        QMap<QString, Decoded> decoded;
        // The encoded images are in the same order as passes.images, so index i pairs each PNG
        // with its name.
        for (int i = 0; i < pngs.size(); ++i)
            decoded.insert(passes.images.at(i).entryName, decode(pngs.at(i)));
        const QString viewName = scene.views.at(view).name;
        const Decoded alpha = decoded.value(passEntryName(PassKind::Project, viewName, QString(), QStringLiteral("Alpha"), 2));
        ASSERT_TRUE(alpha.ok);

        int partial = 0, covered = 0, empty = 0, worst = 0;
        float worstDifference = 0.0f;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                float sum = 0.0f;
                // Channel 3 of a part's UV pass holds its coverage; over all parts these must sum
                // to the project's alpha.
                for (const PartDesc &part : scene.parts)
                    sum += decoded.value(passEntryName(PassKind::Part, viewName, part.zarnIdentifier, QStringLiteral("UV"), 2)).value(x, y, 3);
                const float a = alpha.value(x, y, 0);
                const float difference = std::fabs(sum - a);
                if (difference > worstDifference) {
                    worstDifference = difference;
                    // Packs the position into one number, unpacked in the failure message: 1000
                    // stands for x 40, y 15.
                    worst = y * 64 + x;
                }
                // Exact comparison is fine here, because the 8-bit values 0 and 255 decode to
                // exactly 0 and 1.
                if (a == 0.0f)
                    ++empty;
                else if (a == 1.0f)
                    ++covered;
                else
                    ++partial;
            }
        }
        // Rounding alpha to 8 bits can cost half a step, about 0.002. The extra 0.0001 covers
        // eight 16-bit roundings, together about 0.00006.
        EXPECT_LE(worstDifference, 0.5f / 255.0f + 1e-4f) << "at pixel " << worst % 64 << ", " << worst / 64;
        // A plausible frame: product, background and soft silhouettes.
        EXPECT_GT(covered, 100);
        EXPECT_GT(empty, 100);
        EXPECT_GT(partial, 10);
    }
}

TEST(ProjectGen, SmallPartsHaveTightDataWindows)
{
    const SceneDescription scene = smallScene();
    const PassRenderer renderer(scene);
    const FramePasses passes = renderer.renderFrame(0, 1);
    const PassImage *spout = passes.find(PassKind::Part, 6, QStringLiteral("UV"));
    ASSERT_TRUE(spout);
    // The index 6 above relies on the order of the parts; this stops the test if that order
    // changes.
    ASSERT_EQ(scene.parts.at(6).zarnIdentifier, QStringLiteral("Spout"));
    // The loader keeps only the box of non-zero pixels; everything outside
    // the part's silhouette must be exactly zero for the box to be small.
    int minX = 64, maxX = -1, minY = 48, maxY = -1;
    for (int y = 0; y < spout->height; ++y) {
        for (int x = 0; x < spout->width; ++x) {
            bool set = false;
            for (int c = 0; c < spout->channels; ++c)
                set = set || spout->sample16(x, y, c) != 0;
            // A pixel counts if any channel is non-zero, so stray UV values under zero coverage
            // would widen the box too.
            if (set) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    // The bounds start inverted, so an image without any set pixel leaves maxX at -1 and fails
    // here.
    ASSERT_GE(maxX, minX) << "the spout is not in the picture";
    // Integer division makes the limit 153 pixels: a 12 x 12 box passes, a 13 x 12 box does not.
    EXPECT_LT((maxX - minX + 1) * (maxY - minY + 1), 64 * 48 / 20);
}

TEST(ProjectGen, DepthIsMarkedHalfFloatWithBackgroundZero)
{
    const SceneDescription scene = smallScene();
    float maxDepth = 0.0f;
    const QMap<QString, QByteArray> entries = renderAllEntries(scene, &maxDepth);
    const Decoded depth = decode(entries.value(QStringLiteral("Views/Front/ProjectPasses/Depth_0001.png")));
    ASSERT_TRUE(depth.ok);
    ASSERT_TRUE(depth.halfFloat);
    float largest = 0.0f;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x)
            largest = std::max(largest, depth.value(x, y, 0));
    }
    // Distances in scene units: the camera stands about eight units away.
    EXPECT_GT(largest, 5.0f);
    // Also fails if renderAll leaves maxDepth at its initial 0, as largest is above 5 by now.
    EXPECT_LE(largest, maxDepth);
    EXPECT_FLOAT_EQ(depth.value(32, 0, 0), 0.0f) << "the backdrop above the horizon has no depth";
    const float centre = depth.value(32, 24, 0);
    EXPECT_GT(centre, 6.0f);
    EXPECT_LT(centre, 9.0f);
}

TEST(ProjectGen, OptionsOutOfRangeAreRefused)
{
    // Each case changes one option and leaves the others at their defaults, so a refusal can be
    // traced to that value.
    const struct {
        const char *name;
        GenOptions options;
    } cases[] = {
        {"zero width", [] { GenOptions o; o.size = QSize(0, 48); return o; }()},
        {"too tall", [] { GenOptions o; o.size = QSize(64, 5000); return o; }()},
        {"no views", [] { GenOptions o; o.viewCount = 0; return o; }()},
        {"no frames", [] { GenOptions o; o.frameCount = 0; return o; }()},
        {"negative parts", [] { GenOptions o; o.partCount = -1; return o; }()},
        {"negative lights", [] { GenOptions o; o.lightCount = -1; return o; }()},
        {"no samples", [] { GenOptions o; o.samplesPerAxis = 0; return o; }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SceneDescription scene;
        QString error;
        EXPECT_FALSE(SceneDescription::make(c.options, &scene, &error));
        // A refusal must also come with a message.
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(ProjectGen, SceneDescribesWhatTheExporterWrites)
{
    const SceneDescription scene = smallScene();
    // Fatal checks, because the at() calls further down need these elements to exist.
    ASSERT_EQ(scene.parts.size(), 8);
    ASSERT_EQ(scene.lights.size(), 4);
    ASSERT_EQ(scene.views.size(), 2);
    QSet<int> partIds, lightIds;
    QSet<QString> partIdents;
    for (const PartDesc &part : scene.parts) {
        partIds.insert(part.identifier);
        partIdents.insert(part.zarnIdentifier);
        // The identifier becomes one folder level in the entry name, and a slash would split it
        // into two.
        EXPECT_FALSE(part.zarnIdentifier.contains(QLatin1Char('/')));
    }
    for (const LightDesc &light : scene.lights)
        lightIds.insert(light.identifier);
    // Duplicates collapse in a set, so a full count means that all identifiers differ.
    EXPECT_EQ(partIds.size(), 8);
    EXPECT_EQ(partIdents.size(), 8);
    EXPECT_EQ(lightIds.size(), 4);
    EXPECT_EQ(scene.views.at(0).startFrame, 1);
    // The end frame is inclusive: three frames run from 1 to 3.
    EXPECT_EQ(scene.views.at(0).endFrame, 3);
    EXPECT_EQ(scene.project.size, QSize(64, 48));
    EXPECT_LT(scene.parts.at(0).opacity, 1.0f) << "the clear body lets the liquid show";
}
