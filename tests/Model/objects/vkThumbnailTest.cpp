/*
 * Checks the icon that model objects keep beside a hash saying which state it was drawn for. The
 * tests set a colour, an image or an empty icon, ask for the thumbnail, and compare sizes, cache
 * keys and single pixels read back through imageOf. Drawing and stamping happen inside thumbnail()
 * and setThumbnail(), so thumbnailHash is compared after one of them has run. QPixmap needs a
 * running QGuiApplication, so these tests do too.
 */
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkSwatch.h"
#include "Model/objects/vkTexture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

namespace {

// Asks for the first size the icon offers in that mode, so no scaling blurs the pixels. An icon
// without sizes gives an invalid QSize and thus a null image, which the size checks catch.
QImage imageOf(const QIcon &icon, QIcon::Mode mode = QIcon::Normal)
{
    return icon.pixmap(icon.availableSizes(mode).value(0), mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST(SwatchThumbnail, EncodedSquare)
{
    // The levels follow the sRGB curve: 0.002 lies on its straight part, 12.92 * 0.002 = 0.02584,
    // or 6.6 of 255, so 6 and 7 both pass; 0.5 lies on the power part and gives about 187.
    const struct {
        const char *what;
        QColor color;
        double expected; // encoded grey level, 0..1
    } cases[] = {
        {"mid grey, alpha dropped", QColor::fromRgbF(0.5, 0.5, 0.5, 0.3), 0.735},
        {"linear toe", QColor::fromRgbF(0.002, 0.002, 0.002), 0.02584},
        {"white", QColor::fromRgbF(1, 1, 1), 1.0},
        {"black", QColor::fromRgbF(0, 0, 0), 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Prax::Swatch swatch;
        swatch.setColor(c.color);
        const QImage image = imageOf(swatch.thumbnail());
        ASSERT_EQ(image.size(), QSize(64, 64));
        for (const QPoint p : {QPoint(0, 0), QPoint(63, 63), QPoint(32, 17), QPoint(63, 0)}) {
            const QColor pixel = image.pixelColor(p);
            EXPECT_NEAR(pixel.red(), c.expected * 255, 1.0);
            EXPECT_NEAR(pixel.green(), c.expected * 255, 1.0);
            EXPECT_NEAR(pixel.blue(), c.expected * 255, 1.0);
            EXPECT_EQ(pixel.alpha(), 255);
        }
        EXPECT_EQ(swatch.thumbnailHash, swatch.hash());
        // The selected mode shows the same picture.
        EXPECT_EQ(imageOf(swatch.thumbnail(), QIcon::Selected).pixelColor(10, 10), image.pixelColor(10, 10));
    }
}

TEST(SwatchThumbnail, RedrawnOnlyAfterAChange)
{
    Prax::Swatch swatch;
    swatch.setColor(QColor(Qt::red));
    // The key identifies the icon's contents, so an equal key on the second call means nothing was
    // drawn in between.
    const qint64 first = swatch.thumbnail().cacheKey();
    EXPECT_EQ(swatch.thumbnail().cacheKey(), first);
    swatch.setColor(QColor(Qt::blue));
    const QIcon redrawn = swatch.thumbnail();
    EXPECT_NE(redrawn.cacheKey(), first);
    // Pure blue has only the channels 0 and 1, which encoding leaves as they are, so exact
    // equality works here.
    EXPECT_EQ(imageOf(redrawn).pixelColor(5, 5), QColor(Qt::blue));
}

TEST(TextureThumbnail, MissingImageCross)
{
    Prax::Texture texture;
    Vostrek::Base::Hash stamp;
    stamp.append(quint64(42));
    texture.setThumbnail(QIcon(), stamp);

    // The null icon set above comes back as a 48 x 48 picture, while the stamp given with it stays
    // 42.
    const QImage image = imageOf(texture.thumbnail());
    ASSERT_EQ(image.size(), QSize(48, 48));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(24, 6), QColor(Qt::black));
    // On both diagonals the grey pen.
    for (const QPoint p : {QPoint(24, 24), QPoint(12, 12), QPoint(36, 12), QPoint(12, 36)}) {
        // Packs the point into one number for the failure text: (36, 12) shows as 3612.
        SCOPED_TRACE(p.x() * 100 + p.y());
        const QColor pixel = image.pixelColor(p);
        EXPECT_NEAR(pixel.red(), 160, 10);
        EXPECT_EQ(pixel.red(), pixel.green());
    }
    EXPECT_EQ(texture.thumbnailHash, stamp);
    EXPECT_EQ(texture.thumbnail().cacheKey() != 0, true);
    EXPECT_EQ(&Prax::Texture::missingImagePixmap(), &Prax::Texture::missingImagePixmap());
}

TEST(MaterialThumbnail, SwatchBadgeIsRedWithWhiteShadow)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::black);
    Prax::Material::paintSwatchBadge(pixmap);
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int red = 0;
    int white = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const QColor c = image.pixelColor(x, y);
            // The two conditions exclude each other, so no pixel counts twice, and blended pink
            // edge pixels with a middling green count as neither.
            if (c.red() > 200 && c.green() < 60)
                ++red;
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
                ++white;
        }
    }
    EXPECT_GT(red, 50);
    EXPECT_GT(white, 5);
    // The letter stands in the lower left: the top right corner stays clear.
    EXPECT_EQ(image.pixelColor(62, 1), QColor(Qt::black));
}

TEST(ZarnObjectThumbnail, PixmapFormAlsoServesSelectedMode)
{
    Prax::Swatch swatch;
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::green);
    swatch.setThumbnail(image, Vostrek::Base::Hash());
    EXPECT_EQ(swatch.thumbnailHash, swatch.hash());
    // Naming the base class bypasses the swatch's own thumbnail(), so this looks at the stored
    // icon itself.
    EXPECT_FALSE(swatch.ZarnObject::thumbnail().availableSizes(QIcon::Selected).isEmpty());
    EXPECT_EQ(imageOf(swatch.thumbnail(), QIcon::Selected).pixelColor(4, 4), QColor(Qt::green));
}

TEST(MaterialThumbnail, WithoutAGLContextStaysStaleAndTriesAgain)
{
    // No GL context in this test program: nothing can be drawn, and the
    // material must neither crash nor mark an empty picture as current.
    Prax::Material material;
    const QIcon icon = material.thumbnail();
    EXPECT_TRUE(icon.isNull());
    EXPECT_NE(material.thumbnailHash, material.hash());
}
