#include "UI/shell/vkAboutScreen.h"
#include "UI/common/vkResourcePaths.h"
#include "common/vkTestSupport.h"

#include "Model/settings/vkVersion.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopWidget>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

using namespace Vostrek::About;

namespace {

// Writes the picture for a person to look at when VK_UI_SCREENSHOT_DIR names
// a folder.
void saveScreenshot(const QImage &image, const QString &name)
{
    const QString folder = QString::fromLocal8Bit(qgetenv("VK_UI_SCREENSHOT_DIR"));
    // An unset variable and an empty one both read as an empty string, so an ordinary run writes
    // no files.
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // A failed save fails the calling test but lets it go on; a folder that could not be made
    // shows up here too.
    EXPECT_TRUE(image.save(QDir(folder).filePath(name + QStringLiteral(".png"))));
}

// Pixels that differ between the two images inside the rectangle.
int differingPixels(const QImage &a, const QImage &b, const QRect &rect)
{
    int count = 0;
    // QRect's bottom() and right() name the last row and column inside the rectangle, hence <=.
    // Both images must cover the rectangle, as no bounds are checked here.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                ++count;
        }
    }
    return count;
}

class AboutScreenTest : public ::testing::Test
{
protected:
    void SetUp() override { Prax::installResourceSearchPaths(); }
};

} // namespace

TEST_F(AboutScreenTest, TheBoxIsCentredAndKeptOnTheDesktop)
{
    const QSize box(700, 318);
    // The box is centred, then held between 0 and desktop minus box. On the parent at (100, 100)
    // it lands at 100 + (1000 - 700) / 2 = 250 and 100 + (600 - 318) / 2 = 241. For the parent at
    // (1500, 900) centring gives (1550, 941), cut to 1920 - 700 = 1220 and 1080 - 318 = 762. On
    // the 600 by 300 desktop the upper limit is itself negative, and 0 wins.
    const struct {
        const char *name;
        QRect parent;
        QSize desktop;
        QPoint expected;
    } cases[] = {
        {"no parent: centred on the desktop", QRect(), QSize(1920, 1080), QPoint(610, 381)},
        {"centred on the parent", QRect(100, 100, 1000, 600), QSize(1920, 1080), QPoint(250, 241)},
        {"parent off the left and top edges", QRect(-900, -500, 1000, 600), QSize(1920, 1080), QPoint(0, 0)},
        {"parent off the right and bottom edges", QRect(1500, 900, 800, 400), QSize(1920, 1080),
         QPoint(1220, 762)},
        {"desktop smaller than the picture", QRect(), QSize(600, 300), QPoint(0, 0)},
        {"desktop smaller, parent elsewhere", QRect(400, 400, 100, 100), QSize(600, 300), QPoint(0, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AboutScreen::placement(box, c.parent, c.desktop), c.expected);
    }
}

TEST_F(AboutScreenTest, AboutBoxShowsThePictureTheTextsAndTheNotice)
{
    QWidget parent;
    // The parent is never shown; its geometry is enough. Centring gives 50 + (900 - 700) / 2 = 150
    // and 60 + (500 - 318) / 2 = 151 where the desktop has room.
    parent.setGeometry(50, 60, 900, 500);
    AboutScreen about(&parent);
    about.initialise();
    EXPECT_EQ(about.sizeHint(), QSize(700, 318)) << "the edition picture is among the resources";
    EXPECT_EQ(about.windowFlags() & (Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
              Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    EXPECT_EQ(about.size(), QSize(700, 318)) << "the box is the picture, whatever the button's font";
    EXPECT_EQ(about.pos(), AboutScreen::placement(QSize(700, 318), parent.geometry(),
                                                  QApplication::desktop()->geometry().size()));

    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about, VkTest::kExposeTimeoutMs));
    auto *button = about.findChild<QPushButton *>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Show Copyright Information"));
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    // Off the picture's divider line (y 260 to 264, x 48 to 300) and its
    // text column, below the colour wheel, inside the picture.
    const QRect place = button->geometry();
    // bottom() is the button's last row, so the extra 1 makes this the number of free rows below
    // it.
    EXPECT_EQ(about.height() - place.bottom() - 1, AboutScreen::kButtonBottom);
    EXPECT_EQ(place.left(), AboutScreen::kButtonLeft);
    EXPECT_FALSE(place.intersects(QRect(48, 260, 253, 5))) << "on the divider line";
    EXPECT_GT(place.top(), 270) << "over the colour wheel";
    EXPECT_TRUE(QRect(QPoint(0, 0), about.size()).contains(place));

    const QImage shot = about.grab().toImage();
    saveScreenshot(shot, QStringLiteral("about-box"));
    // Converted to the grab's format, so that a difference in pixel format alone does not count as
    // drawing.
    const QImage picture = QImage(QStringLiteral("icons:SplashLM.jpg")).convertToFormat(shot.format());
    // The area holds 250 * 26 = 6500 pixels; more than 50 changed ones show that text was painted
    // without depending on the font.
    EXPECT_GT(differingPixels(shot, picture, QRect(48, 282, 250, 26)), 50) << "the two text lines are drawn";

    QTest::mouseClick(button, Qt::LeftButton);
    AboutCopyrightWindow *notice = about.copyrightWindow();
    ASSERT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->geometry(), about.geometry()) << "the notice covers the about box exactly";
    auto *text = notice->findChild<QTextEdit *>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->textCursor().position(), 0) << "opens at its first line";
    EXPECT_TRUE(text->toPlainText().startsWith(QStringLiteral("Tavrine Lumidor is built with")));
    saveScreenshot(notice->grab().toImage(), QStringLiteral("about-notice"));
    auto *close = notice->findChild<QPushButton *>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QStringLiteral("Close"));
    // Light text on a dark button, whatever the application's style.
    for (QPushButton *shown : {button, close}) {
        SCOPED_TRACE(shown->text().toStdString());
        const QImage face = shown->grab().toImage();
        // Each starts at the opposite end of the 0 to 255 range, so the first pixel read replaces
        // both.
        int darkest = 255;
        int lightest = 0;
        // The outer two pixels on each side are left out, so a frame cannot pass for the face or
        // the text.
        for (int y = 2; y < face.height() - 2; ++y) {
            for (int x = 2; x < face.width() - 2; ++x) {
                const int lightness = QColor(face.pixel(x, y)).lightness();
                darkest = std::min(darkest, lightness);
                lightest = std::max(lightest, lightness);
            }
        }
        EXPECT_LT(darkest, 80);
        EXPECT_GT(lightest - darkest, 120) << "the text stands out from the button";
    }
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(about.isVisible()) << "closing the notice returns to the about box";

    // Row 40 is well above the button, whose top was checked to be below 270, so the click meets
    // the picture.
    QTest::mouseClick(&about, Qt::LeftButton, Qt::NoModifier, QPoint(600, 40));
    EXPECT_FALSE(about.isVisible()) << "a click on the picture dismisses the box";
}

TEST_F(AboutScreenTest, AboutBoxRunsModallyAndEscapeClosesIt)
{
    AboutScreen about(nullptr);
    about.initialise();
    // Queued before exec(), which blocks: the key press runs inside the dialog's own event loop.
    // Were Escape ignored, exec() would not return.
    QTimer::singleShot(0, &about, [&about] {
        (void)QTest::qWaitForWindowExposed(&about, VkTest::kExposeTimeoutMs);
        QTest::keyClick(&about, Qt::Key_Escape);
    });
    EXPECT_EQ(about.exec(), int(QDialog::Rejected));
}

TEST_F(AboutScreenTest, SplashShowsThePictureWithTheVersionLine)
{
    EXPECT_EQ(versionText(), QStringLiteral("Version %1.%2v2  (%3)  %4")
                                 .arg(Prax::kVersionMajor)
                                 .arg(Prax::kVersionMinor)
                                 .arg(Prax::kVersionBuildNumber)
                                 .arg(QLatin1String(Prax::kVersionBuildDateTime)));
    // Written out, unlike the check above that follows the constants: a new version or build
    // number must be entered here as well.
    EXPECT_TRUE(versionText().startsWith(QStringLiteral("Version 1.2v2  (142)  ")));
    EXPECT_TRUE(copyrightText().contains(QStringLiteral("Tavrine")));
    EXPECT_TRUE(noticeText().endsWith(QLatin1Char('\n')));

    SplashScreen splash;
    EXPECT_EQ(splash.pixmap().size(), QSize(700, 318));
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash, VkTest::kExposeTimeoutMs));
    const QImage shot = splash.grab().toImage();
    saveScreenshot(shot, QStringLiteral("splash"));
    const QImage picture = splash.pixmap().toImage().convertToFormat(shot.format());
    EXPECT_GT(differingPixels(shot, picture, QRect(48, 282, 250, 26)), 50) << "the two text lines are drawn";
    // Here not one pixel may differ; the area lies right of and above the text lines.
    EXPECT_EQ(differingPixels(shot, picture, QRect(320, 0, 380, 270)), 0) << "nothing else is drawn over it";
}
