/*
 * Tests the loading, tinting and caching of icons by comparing rendered pixels. Test images are
 * drawn in memory, saved to a temporary folder and loaded through makeIcon or standardIcon, while
 * the shipped images come in through the "icons:" search path. That path is state of the whole
 * process, so the fixture sets it and puts it back. The standard icons are cached as well, which
 * makes the order of requests matter in the last test.
 */
#include "UI/common/vkIcons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStringList>
#include <QTemporaryDir>

namespace {

// The icon search path as main sets it, restored after each test.
class IconsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = QDir::searchPaths(QStringLiteral("icons"));
        QDir::setSearchPaths(QStringLiteral("icons"), {QStringLiteral(":/Resources/Icons")});
    }
    void TearDown() override { QDir::setSearchPaths(QStringLiteral("icons"), m_saved); }

    QStringList m_saved;
};

// Left half opaque orange, right half fully transparent.
QImage halfTransparentImage()
{
    // A new QImage has undefined contents, hence the fill before painting. Columns 0 to 3 become
    // orange, and columns 4 to 7 stay transparent.
    QImage image(8, 4, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(0, 0, 4, 4, QColor(240, 160, 40));
    return image;
}

// Converts to one fixed format, so that comparing two results compares their pixels. A QIcon
// shrinks an image to fit but does not enlarge it: a 6 by 6 image comes back as 4 by 4.
QImage stateImage(const QIcon &icon, QIcon::Mode mode, QIcon::State state)
{
    return icon.pixmap(QSize(8, 4), mode, state).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST_F(IconsTest, EveryPanelImageIsInTheResources)
{
    const struct {
        const char *name;
        int size;
    } images[] = {
        {"Add.png", 16},        {"Remove.png", 16}, {"FBListView.png", 16}, {"FBIconView.png", 16},
        {"folderNew.png", 16},  {"Red.png", 10},    {"Amber.png", 10},      {"Green.png", 10},
        {"AddTexture.png", 32},
    };
    for (const auto &image : images) {
        SCOPED_TRACE(image.name);
        const QPixmap pixmap(QStringLiteral("icons:") + QLatin1String(image.name));
        ASSERT_FALSE(pixmap.isNull());
        EXPECT_EQ(pixmap.size(), QSize(image.size, image.size));
        EXPECT_TRUE(pixmap.hasAlphaChannel());
    }
    // A missing file has to give a null icon, which callers can test for.
    EXPECT_TRUE(makeIcon(QStringLiteral("icons:NoSuchImage.png"), QPalette::Shadow).isNull());
}

TEST_F(IconsTest, TransparentPixelsStayTransparentInEveryState)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("half.png"));
    const QImage source = halfTransparentImage();
    ASSERT_TRUE(source.save(path));

    const QIcon icon = makeIcon(path, QPalette::Shadow);
    ASSERT_FALSE(icon.isNull());
    const QImage plain = stateImage(icon, QIcon::Normal, QIcon::Off);
    // The normal state must be the source image without a tint. It then serves as the reference
    // for the tinted states.
    EXPECT_EQ(plain, source.convertToFormat(QImage::Format_ARGB32_Premultiplied));

    const struct {
        const char *name;
        QIcon::Mode mode;
        QIcon::State state;
    } tinted[] = {
        {"selected", QIcon::Selected, QIcon::Off},
        {"checked", QIcon::Normal, QIcon::On},
        {"hovered", QIcon::Active, QIcon::Off},
    };
    for (const auto &c : tinted) {
        SCOPED_TRACE(c.name);
        const QImage image = stateImage(icon, c.mode, c.state);
        ASSERT_EQ(image.size(), source.size());
        for (int y = 0; y < image.height(); ++y) {
            // Starts at column 4, the transparent half. In premultiplied form a fully transparent
            // pixel is 0, so a tint that leaked into it would show here.
            for (int x = 4; x < image.width(); ++x)
                ASSERT_EQ(image.pixel(x, y), 0u) << x << "," << y;
        }
        // A pixel of the orange half must change its colour and keep its full opacity.
        EXPECT_EQ(qAlpha(image.pixel(1, 1)), 255);
        EXPECT_NE(image.pixel(1, 1), plain.pixel(1, 1));
    }
}

// With white as source and full strength the palette colour alone decides the result. The
// tolerance of 1 per channel leaves room for rounding.
TEST_F(IconsTest, FullTintOfWhiteIsThePaletteColourLightened)
{
    QImage white(2, 2, QImage::Format_ARGB32);
    white.fill(Qt::white);
    const QColor expected = QApplication::palette().brush(QPalette::Current, QPalette::Shadow).color().lighter(120);
    const QImage tinted = tintImage(white, QPalette::Shadow, 1.0f);
    EXPECT_EQ(tinted.format(), QImage::Format_ARGB32_Premultiplied);
    const QColor got = tinted.pixelColor(1, 1);
    EXPECT_NEAR(got.red(), expected.red(), 1);
    EXPECT_NEAR(got.green(), expected.green(), 1);
    EXPECT_NEAR(got.blue(), expected.blue(), 1);
    EXPECT_EQ(got.alpha(), 255);
}

TEST_F(IconsTest, StandardIconIsBuiltOnceFromItsImage)
{
    // A folder of our own ahead of the resources: the first request reads
    // its image, a changed image afterwards is not read again.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QDir::setSearchPaths(QStringLiteral("icons"), {folder.path(), QStringLiteral(":/Resources/Icons")});
    const QString path = folder.filePath(QStringLiteral("FBIconView.png"));
    QImage blue(6, 6, QImage::Format_ARGB32);
    blue.fill(QColor(0, 0, 255));
    ASSERT_TRUE(blue.save(path));

    // This has to be the first request for this kind and role in the process. An icon cached
    // earlier would hold the shipped image instead of the blue one.
    const QIcon first = standardIcon(IconViewIcon, QPalette::Highlight);
    const QImage firstImage = stateImage(first, QIcon::Normal, QIcon::Off);
    EXPECT_EQ(firstImage.pixelColor(2, 2), QColor(0, 0, 255));

    QImage green(6, 6, QImage::Format_ARGB32);
    green.fill(QColor(0, 255, 0));
    ASSERT_TRUE(green.save(path));
    // Qt's own pixmap cache would hide the change within the same second.
    QPixmapCache::clear();
    // makeIcon reads the file again and gets green. That proves the change is visible on disk, so
    // the unchanged icon below can come only from the cache.
    EXPECT_EQ(stateImage(makeIcon(QStringLiteral("icons:FBIconView.png"), QPalette::Highlight), QIcon::Normal,
                         QIcon::Off)
                  .pixelColor(2, 2),
              QColor(0, 255, 0));

    const QIcon second = standardIcon(IconViewIcon, QPalette::Highlight);
    // Compares the tinted states too, since the cached icon must keep its whole set of images.
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Selected}) {
        EXPECT_EQ(stateImage(second, mode, QIcon::Off), stateImage(first, mode, QIcon::Off));
    }
    EXPECT_EQ(stateImage(second, QIcon::Normal, QIcon::On), stateImage(first, QIcon::Normal, QIcon::On));

    // The resource kinds load from the application's own images.
    QDir::setSearchPaths(QStringLiteral("icons"), {QStringLiteral(":/Resources/Icons")});
    EXPECT_FALSE(standardIcon(AddIcon, QPalette::Shadow).isNull());
    EXPECT_FALSE(standardIcon(RemoveIcon, QPalette::Shadow).isNull());
}

} // namespace
