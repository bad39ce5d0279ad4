/*
 * Draws material and texture thumbnails with OpenGL and compares single pixels with colours worked
 * out by hand. Each test sets up an object, asks for its thumbnail, turns the icon into an image
 * and samples it. The expected values depend on the display setting: linear values appear as they
 * are on a linear display and are encoded for sRGB. Other tests compare cache keys to see that an
 * icon is reused until the hash changes. GLEW has to be included before other OpenGL headers, so
 * its include stays first.
 */
#include <GL/glew.h>

#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkSwatch.h"
#include "Model/objects/vkTexture.h"
#include "Model/vkModelTestSupport.h"

#include <OpenGL/vkGLTestContext.h>

#include <QImage>
#include <QPixmap>

#include <cmath>

namespace {

// Converts to ARGB32, which is not premultiplied, so the colour channels can be compared without
// dividing by alpha. For an icon without sizes, value(0) returns an invalid QSize instead of
// reading past the end of the list.
QImage imageOf(const QIcon &icon)
{
    return icon.pixmap(icon.availableSizes().value(0)).toImage().convertToFormat(QImage::Format_ARGB32);
}

double encode(double v)
{
    return v < 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// The inverse, sRGB to linear: a byte of 128 is 0.502 and becomes about 0.216.
double decode(double v)
{
    return v < 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

void expectPixel(const QImage &image, const QPoint &at, double r, double g, double b, double a, double tolerance = 1.5)
{
    const QColor pixel = image.pixelColor(at);
    EXPECT_NEAR(pixel.red(), r * 255, tolerance);
    EXPECT_NEAR(pixel.green(), g * 255, tolerance);
    EXPECT_NEAR(pixel.blue(), b * 255, tolerance);
    EXPECT_NEAR(pixel.alpha(), a * 255, tolerance);
}

// A uniform image gives the same colour wherever and however it is sampled, so the tests do not
// depend on texture coordinates or filtering.
QImage filled(const QColor &color)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

Prax::TextureSP loadedTexture(const QColor &color, qint32 identifier)
{
    Prax::TextureSP texture(new Prax::Texture);
    texture->identifier = identifier;
    texture->filename = QStringLiteral("paint.png");
    texture->glTexture = OpenGL::Texture(QStringLiteral("paint.png"), filled(color));
    return texture;
}

} // namespace

class MaterialThumbnailGL : public GLTest
{
};

TEST_F(MaterialThumbnailGL, SphereCentreAndCorners)
{
    // A texture sample of 128 (sRGB) decodes to this linear level.
    const double red128 = decode(128 / 255.0);
    // An identifier of -1 means no texture is linked at all, whereas 0 links one that must be
    // skipped when drawing. Blending mode 0 replaces the colour and 1 multiplies it: red is then
    // 0.2 * 0.216, or about 0.043, and green is 0.4 * 0 = 0.
    const struct {
        const char *what;
        bool displaySRGB;
        qint32 textureIdentifier; // 0: the texture does not belong to the project
        qint32 blendingMode;
        float diffuse;
        double expected[3];
    } cases[] = {
        {"plain colour, linear display", false, -1, 1, 1.0f, {0.2, 0.4, 0.6}},
        {"plain colour, sRGB display", true, -1, 1, 1.0f, {encode(0.2), encode(0.4), encode(0.6)}},
        {"diffuse scales the colour", false, -1, 1, 0.5f, {0.1, 0.2, 0.3}},
        {"texture covering", false, 3, 0, 1.0f, {red128, 0.0, 0.0}},
        {"texture multiplying", false, 3, 1, 1.0f, {0.2 * red128, 0.0, 0.0}},
        {"texture outside the project draws as absent", false, 0, 0, 1.0f, {0.2, 0.4, 0.6}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The guard has to outlive the last check in the loop body, because material.hash()
        // depends on the display setting and is compared with the stored thumbnail hash.
        VkTest::ScopedDisplaySRGB display(c.displaySRGB);
        Prax::Material material;
        material.color = QColor::fromRgbF(0.2, 0.4, 0.6);
        material.diffuse = c.diffuse;
        material.textureBlendingMode = c.blendingMode;
        if (c.textureIdentifier >= 0)
            material.texture = loadedTexture(QColor(128, 0, 0), c.textureIdentifier);

        const QImage image = imageOf(material.thumbnail());
        // An ASSERT rather than an EXPECT: it ends the test before pixels outside a wrongly sized
        // image are read.
        ASSERT_EQ(image.size(), QSize(64, 64));
        // The centre shows the colour without shading, so it can be compared directly. The corners
        // lie outside the sphere and must stay fully transparent.
        expectPixel(image, QPoint(32, 32), c.expected[0], c.expected[1], c.expected[2], 1.0);
        for (const QPoint corner : {QPoint(0, 0), QPoint(63, 0), QPoint(0, 63), QPoint(63, 63)})
            expectPixel(image, corner, 0, 0, 0, 0);
        EXPECT_EQ(material.thumbnailHash, material.hash());
    }
}

TEST_F(MaterialThumbnailGL, DecalCoversTheColourWhereItIsOpaque)
{
    VkTest::ScopedDisplaySRGB display(false);
    Prax::Material material;
    material.color = QColor::fromRgbF(0.2, 0.4, 0.6);
    material.decal = loadedTexture(QColor(0, 0, 255), 5);
    const QImage image = imageOf(material.thumbnail());
    expectPixel(image, QPoint(32, 32), 0, 0, 1, 1);

    // The opacity has to count in the hash, or the cached, fully blue icon would come back. Half
    // of each layer gives 0.2 * 0.5 = 0.1 for red and 0.6 * 0.5 + 1 * 0.5 = 0.8 for blue.
    material.decalOpacity = 0.5f;
    expectPixel(imageOf(material.thumbnail()), QPoint(32, 32), 0.1, 0.2, 0.3 + 0.5, 1);
}

TEST_F(MaterialThumbnailGL, RedrawnOnlyWhenTheHashChanges)
{
    Prax::Material material;
    material.color = QColor(Qt::green);
    const qint64 first = material.thumbnail().cacheKey();
    // An equal cache key means the stored icon was handed out again rather than drawn anew.
    EXPECT_EQ(material.thumbnail().cacheKey(), first);

    {
        VkTest::ScopedDisplaySRGB display(true);
        EXPECT_NE(material.thumbnail().cacheKey(), first);
    }
    material.color = QColor(Qt::blue);
    const QImage image = imageOf(material.thumbnail());
    // Channels of exactly 0 or 1 are the same in linear and sRGB, so this check holds under either
    // display setting.
    expectPixel(image, QPoint(32, 32), 0, 0, 1, 1);
}

TEST_F(MaterialThumbnailGL, SwatchColourAndBadge)
{
    VkTest::ScopedDisplaySRGB display(false);
    Prax::SwatchSP swatch(new Prax::Swatch);
    swatch->setColor(QColor::fromRgbF(0.0, 0.5, 0.0));
    Prax::Material material;
    material.color = QColor(Qt::white);
    material.swatch = swatch;

    const QImage image = imageOf(material.thumbnail());
    ASSERT_EQ(image.size(), QSize(64, 64));
    // Sampled at x = 40, to the right of the area searched for the letter below, so the badge
    // cannot cover this pixel.
    expectPixel(image, QPoint(40, 32), 0, 0.5, 0, 1);
    // The red letter sits in the bottom-left corner.
    int redPixels = 0;
    // The green body never passes the red threshold, so only the letter is counted. A minimum
    // count is used instead of an exact one because the shape and smoothing of a letter vary with
    // the font.
    for (int y = 20; y < 64; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.red() > 200 && pixel.green() < 60 && pixel.blue() < 60)
                ++redPixels;
        }
    }
    EXPECT_GT(redPixels, 20);
}

class TextureThumbnailGL : public GLTest
{
};

TEST_F(TextureThumbnailGL, PreviewOfTheImage)
{
    const struct {
        const char *what;
        bool displaySRGB;
        QColor color;
        double expected[4];
    } cases[] = {
        {"sRGB display shows the bytes", true, QColor(128, 64, 255), {128 / 255.0, 64 / 255.0, 1.0, 1.0}},
        {"linear display decodes", false, QColor(128, 64, 255), {decode(128 / 255.0), decode(64 / 255.0), 1.0, 1.0}},
    };
    // Unlike the sphere, the preview fills the icon to its corners. The image bytes are taken as
    // sRGB: 128 stays 128 on an sRGB display and becomes about 55 on a linear one, while 255 is
    // unchanged by both.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        VkTest::ScopedDisplaySRGB display(c.displaySRGB);
        Prax::TextureSP texture = loadedTexture(c.color, 1);
        const QImage image = imageOf(texture->thumbnail());
        ASSERT_EQ(image.size(), QSize(128, 128));
        for (const QPoint p : {QPoint(64, 64), QPoint(0, 0), QPoint(127, 127)})
            expectPixel(image, p, c.expected[0], c.expected[1], c.expected[2], c.expected[3]);
        EXPECT_EQ(texture->thumbnailHash, texture->hash());
    }
}

TEST_F(TextureThumbnailGL, RedrawnAfterANewImage)
{
    Prax::TextureSP texture = loadedTexture(QColor(Qt::red), 1);
    const qint64 first = texture->thumbnail().cacheKey();
    EXPECT_EQ(texture->thumbnail().cacheKey(), first);

    texture->glTexture = OpenGL::Texture(QStringLiteral("paint.png"), filled(Qt::blue));
    // Both images carry the same file name, and code that swaps glTexture directly raises the
    // revision itself.
    ++texture->revision;
    VkTest::ScopedDisplaySRGB display(true);
    const QImage image = imageOf(texture->thumbnail());
    expectPixel(image, QPoint(64, 64), 0, 0, 1, 1);
}
