/*
 * Turns the passes of one rendered frame into pictures. `toDisplayImage` maps a single pass to
 * 8-bit colours, `preview` lights and combines the passes pixel by pixel, and `sheet` places both
 * in a grid of tiles. The preview computes in linear light: suggested colours are converted on the
 * way in, sums may exceed 1, and clamping and sRGB encoding come last. `toDisplayImage` does no
 * such encoding, so its bytes are proportional to the stored values.
 */
#include "vkContactSheet.h"

#include "vkProjectBuilder.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ProjectGen {

namespace {

// A colour in linear light. Values above 1 are kept while light is summed, and `toSrgbByte` clamps
// them at the end. The product of two colours filters channel by channel.
struct Rgb
{
    float r = 0.0f, g = 0.0f, b = 0.0f;
    Rgb() = default;
    Rgb(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}
    Rgb operator+(const Rgb &o) const { return {r + o.r, g + o.g, b + o.b}; }
    Rgb operator*(const Rgb &o) const { return {r * o.r, g * o.g, b * o.b}; }
    Rgb operator*(float s) const { return {r * s, g * s, b * s}; }
};

Rgb maxOf(const Rgb &a, const Rgb &b)
{
    return {std::max(a.r, b.r), std::max(a.g, b.g), std::max(a.b, b.b)};
}

float toLinear(float v)
{
    return v < 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

// A linear 0.5 encodes to about 0.735 and so to byte 188. Clamping comes first, so strong light
// saturates instead of overflowing the byte.
int toSrgbByte(float v)
{
    v = std::max(0.0f, std::min(1.0f, v));
    const float s = v < 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
    return int(std::lround(s * 255.0f));
}

Rgb linearColour(const QColor &c)
{
    return {toLinear(float(c.redF())), toLinear(float(c.greenF())), toLinear(float(c.blueF()))};
}

// The part's colour at a surface point; marked, the label gets stripes so
// that a wrong surface coordinate shows at once.
Rgb surfaceColour(const PartDesc &part, float u, float v, ContactSheet::Surfaces surfaces)
{
    const Rgb base = linearColour(part.suggestedColor);
    if (surfaces != ContactSheet::Surfaces::Marked || part.zarnIdentifier != QLatin1String("Label"))
        return base;
    // Eight pairs of stripes run across u: u = 0.05 leaves a fraction of 0.4 and keeps the plain
    // colour, u = 0.1 leaves 0.8 and gets the darkened one. The pale band around v = 0.5 goes over
    // both.
    const bool stripe = std::fmod(u * 8.0f, 1.0f) < 0.5f;
    const bool band = v > 0.4f && v < 0.6f;
    if (band)
        return Rgb(0.9f, 0.9f, 0.9f);
    return stripe ? base : base * 0.35f;
}

// What the looks' filter leaves of a pixel at (x, y): the vignette darkens
// towards the edges, an ellipse of the image's aspect.
float vignetteFactor(float x, float y, int width, int height)
{
    // Both offsets end up in units of the image height, so equal pixel distances from the centre
    // darken equally. At 1920 x 1080 the left edge lies 0.89 from the centre and the top edge 0.5.
    const float dx = (x / float(width) - 0.5f) * float(width) / float(height);
    const float dy = y / float(height) - 0.5f;
    const float inner = std::max(0.0f, ProjectBuilder::kVignetteRadius - 0.5f * ProjectBuilder::kVignetteSoftness);
    // The small extra term keeps `outer - inner` above zero when the softness is 0; the division
    // below relies on it.
    const float outer = ProjectBuilder::kVignetteRadius + 0.5f * ProjectBuilder::kVignetteSoftness + 0.0001f;
    // The ramp from `inner` to `outer` is smoothed at both ends: halfway, t = 0.5 gives 0.25 * 2 =
    // 0.5, so half of the opacity is taken away.
    const float t = std::max(0.0f, std::min(1.0f, (std::sqrt(dx * dx + dy * dy) - inner) / (outer - inner)));
    return 1.0f - t * t * (3.0f - 2.0f * t) * ProjectBuilder::kVignetteOpacity;
}

} // namespace

QImage ContactSheet::toDisplayImage(const PassImage &image, float maxDepth)
{
    QImage out(image.width, image.height, QImage::Format_RGB32);
    const bool isUv = image.kind == PassKind::Part && image.pass == QLatin1String("UV");
    const bool isShading = image.kind == PassKind::Part && !isUv;
    for (int y = 0; y < image.height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < image.width; ++x) {
            float r = 0.0f, g = 0.0f, b = 0.0f;
            if (image.halfFloat) {
                const float d = image.value(x, y, 0);
                // A frame in which nothing was hit has a largest depth of 0; the value is then
                // used undivided.
                r = g = b = maxDepth > 0.0f ? d / maxDepth : d;
            } else if (isUv) {
                // The stored u and v are means over the samples that hit the part, so they don't
                // fade at its edges until multiplied by the coverage here. The constant share of
                // blue keeps covered pixels visible where u and v are both near 0.
                const float a = image.value(x, y, 3);
                r = image.value(x, y, 0) * a;
                g = image.value(x, y, 1) * a;
                b = 0.25f * a;
            } else if (isShading) {
                // Here u and v are stored already multiplied by the weight in channel 2, so they
                // need no further scaling.
                const float w = image.value(x, y, 2);
                r = image.value(x, y, 0);
                g = image.value(x, y, 1);
                b = w;
            } else if (image.channels >= 3) {
                r = image.value(x, y, 0);
                g = image.value(x, y, 1);
                b = image.value(x, y, 2);
            } else {
                r = g = b = image.value(x, y, 0);
            }
            auto byte = [](float v) { return int(std::lround(std::max(0.0f, std::min(1.0f, v)) * 255.0f)); };
            line[x] = qRgb(byte(r), byte(g), byte(b));
        }
    }
    return out;
}

QImage ContactSheet::preview(const SceneDescription &scene, const FramePasses &passes, Surfaces surfaces)
{
    const int width = scene.options.size.width();
    const int height = scene.options.size.height();
    QImage out(width, height, QImage::Format_RGB32);
    out.fill(Qt::black);
    const PassImage *env = passes.find(PassKind::Project, -1, QStringLiteral("EnvMask"));
    const PassImage *coef = passes.find(PassKind::Project, -1, QStringLiteral("ReflCoef"));
    // Both masks are read for every pixel without another check, so a frame lacking either gives a
    // black picture.
    if (!env || !coef)
        return out;
    // These point into `passes.images` and are indexed like the scene's parts and lights. A pass
    // that isn't found stays in the list as null, which keeps the indices aligned; the loops below
    // skip that part or light.
    QVector<const PassImage *> uv, refl, refr, lightPass, unaffected;
    for (int i = 0; i < scene.parts.size(); ++i) {
        uv.append(passes.find(PassKind::Part, i, QStringLiteral("UV")));
        refl.append(passes.find(PassKind::Part, i, QStringLiteral("ReflShading")));
        refr.append(passes.find(PassKind::Part, i, QStringLiteral("RefrShading")));
    }
    QVector<Rgb> lightColours;
    for (int l = 0; l < scene.lights.size(); ++l) {
        lightPass.append(passes.find(PassKind::Light, l, QStringLiteral("LightPass")));
        unaffected.append(passes.find(PassKind::Light, l, QStringLiteral("Unaffected")));
        lightColours.append(linearColour(scene.lights.at(l).color) * scene.lights.at(l).intensity);
    }

    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            Rgb diffuse, reflections, refractions;
            float background = 1.0f, reflectiveCover = 0.0f;
            Rgb tint(1.0f, 1.0f, 1.0f);
            const float k = coef->value(x, y, 0);
            for (int i = 0; i < scene.parts.size(); ++i) {
                const PartDesc &part = scene.parts.at(i);
                if (!uv.at(i) || !refl.at(i) || !refr.at(i))
                    continue;
                const float a = uv.at(i)->value(x, y, 3);
                if (a > 0.0f) {
                    diffuse = diffuse + surfaceColour(part, uv.at(i)->value(x, y, 0), uv.at(i)->value(x, y, 1), surfaces) * (a * part.opacity);
                    background -= a;
                    // Decides how much of the untinted highlight a pixel shows: all of it on the
                    // backdrop, only the reflective share on a part. Half covered by a part of
                    // reflectivity 0.4, a pixel gets 0.5 + 0.5 * 0.4 = 0.7.
                    reflectiveCover += a * part.suggestedReflectivity;
                    if (part.opacity < 1.0f) {
                        const float m = a * (1.0f - part.opacity);
                        const Rgb c = linearColour(part.suggestedColor);
                        // Moves the tint from white towards the part's colour by the share it lets
                        // through: a channel of 0.2 with m = 0.5 gives 1 - 0.8 * 0.5 = 0.6.
                        // Several clear parts multiply their tints.
                        tint = tint * Rgb(1.0f + (c.r - 1.0f) * m, 1.0f + (c.g - 1.0f) * m, 1.0f + (c.b - 1.0f) * m);
                    }
                }
                const float rw = refl.at(i)->value(x, y, 2);
                // Dividing by the weight recovers the mean surface coordinate: a stored 0.12 with
                // weight 0.2 means u = 0.6. The test also guards that division.
                if (rw > 0.0f)
                    reflections = reflections + surfaceColour(part, refl.at(i)->value(x, y, 0) / rw, refl.at(i)->value(x, y, 1) / rw, surfaces) * (rw * k);
                const float tw = refr.at(i)->value(x, y, 2);
                if (tw > 0.0f)
                    refractions = refractions + surfaceColour(part, refr.at(i)->value(x, y, 0) / tw, refr.at(i)->value(x, y, 1) / tw, surfaces) * tw;
            }
            // Each coverage was rounded to 16 bits on its own, so their sum can pass 1 by a trace.
            background = std::max(0.0f, background);
            Rgb light, unaffectedLight;
            for (int l = 0; l < scene.lights.size(); ++l) {
                if (!lightPass.at(l) || !unaffected.at(l))
                    continue;
                const Rgb lp(lightPass.at(l)->value(x, y, 0), lightPass.at(l)->value(x, y, 1), lightPass.at(l)->value(x, y, 2));
                const Rgb un(unaffected.at(l)->value(x, y, 0), unaffected.at(l)->value(x, y, 1), unaffected.at(l)->value(x, y, 2));
                light = light + lp * lightColours.at(l);
                unaffectedLight = unaffectedLight + un * lightColours.at(l) * (background + reflectiveCover);
            }
            const float e = env->value(x, y, 0);
            const Rgb r = reflections + refractions * tint;
            // The light pass already holds the backdrop's own brightness, so `light * e` needs no
            // colour. Per channel the brighter of backdrop and lit parts wins, then reflections
            // and refractions are added on top.
            Rgb c = maxOf(light * e, light * diffuse + unaffectedLight) + light * r;
            if (surfaces == Surfaces::AsOpened)
                c = c * vignetteFactor(float(x) + 0.5f, float(y) + 0.5f, width, height);
            line[x] = qRgb(toSrgbByte(c.r), toSrgbByte(c.g), toSrgbByte(c.b));
        }
    }
    return out;
}

QImage ContactSheet::sheet(const SceneDescription &scene, const FramePasses &passes, int tileWidth)
{
    const int width = scene.options.size.width();
    const int height = scene.options.size.height();
    tileWidth = std::max(16, tileWidth);
    // Multiplying before dividing keeps the aspect in whole numbers: a 320 pixel tile of a 1920 x
    // 1080 frame is 180 high. The lower limits keep odd sizes from giving an empty tile or a
    // division by zero.
    const int imageHeight = std::max(1, tileWidth * height / std::max(1, width));
    const int labelHeight = 18;
    const int tileHeight = imageHeight + labelHeight;
    const int columns = 6;
    const int count = passes.images.size() + 1;
    // Rounds up, so that a partly filled last row still gets its space: 19 tiles give (19 + 5) / 6
    // = 4 rows.
    const int rows = (count + columns - 1) / columns;
    QImage out(columns * tileWidth, rows * tileHeight, QImage::Format_RGB32);
    out.fill(QColor(40, 40, 40));

    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    // Tiles fill row by row from the top left: index 7 lands in the second column of the second
    // row.
    auto drawTile = [&](int index, const QImage &picture, const QString &label) {
        const int x = (index % columns) * tileWidth;
        const int y = (index / columns) * tileHeight;
        painter.drawImage(QRect(x, y, tileWidth, imageHeight), picture);
        painter.setPen(QColor(230, 230, 230));
        painter.drawText(QRect(x + 3, y + imageHeight, tileWidth - 6, labelHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         label);
    };
    drawTile(0, preview(scene, passes), QStringLiteral("Preview"));
    for (int i = 0; i < passes.images.size(); ++i) {
        const PassImage &image = passes.images.at(i);
        QString label = image.pass;
        if (image.kind == PassKind::Part)
            label = scene.parts.at(image.objectIndex).name + QLatin1Char('/') + image.pass;
        else if (image.kind == PassKind::Light)
            label = scene.lights.at(image.objectIndex).name + QLatin1Char('/') + image.pass;
        drawTile(i + 1, toDisplayImage(image, passes.maxDepth), label);
    }
    // The painter must let go of `out` before it is returned; its destructor would run only after
    // the return value is made.
    painter.end();
    return out;
}

} // namespace ProjectGen
