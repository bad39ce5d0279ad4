/*
 * Checks the picture folders and the waiting helpers by using them for real: images are written to
 * disk and read back, and the waits run on live timers. The folder tests rely on gtest's own
 * record of the running test, so their expected names repeat the suite and test names. The
 * screenshot test changes a variable of the whole process and puts it back at the end.
 */
#include "common/vkTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSize>
#include <QTimer>

namespace {

QImage filled(QRgb colour)
{
    // Four by two pixels, so (0, 0) and (3, 1) are opposite corners.
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

TEST(TestSupport, MismatchKeepsBothImagesInTheTestsArtifactFolder)
{
    const QString folder = VkTest::artifactDir();
    ASSERT_FALSE(folder.isEmpty());
    // This literal must change along with the test's name, since the folder is named after the
    // running test.
    EXPECT_EQ(QFileInfo(folder).fileName(), QStringLiteral("TestSupport.MismatchKeepsBothImagesInTheTestsArtifactFolder"));
    EXPECT_FALSE(folder.startsWith(VkTest::runFolder())) << "artefacts must outlive the run folder";

    const QString text = VkTest::saveMismatch(filled(qRgb(255, 0, 0)), filled(qRgb(0, 0, 255)), QStringLiteral("red"));
    const QString actual = QDir(folder).filePath(QStringLiteral("red-actual.png"));
    const QString expected = QDir(folder).filePath(QStringLiteral("red-expected.png"));
    EXPECT_TRUE(text.contains(actual)) << text.toStdString();
    EXPECT_TRUE(text.contains(expected)) << text.toStdString();
    EXPECT_EQ(QImage(actual).pixel(3, 1), qRgb(255, 0, 0));
    EXPECT_EQ(QImage(expected).pixel(0, 0), qRgb(0, 0, 255));
}

TEST(TestSupport, ScreenshotsFollowTheScreenshotVariable)
{
    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing; isNull() below tells them apart, so the restore is exact.
    const QByteArray saved = qgetenv("VK_UI_SCREENSHOT_DIR");
    qunsetenv("VK_UI_SCREENSHOT_DIR");
    EXPECT_EQ(VkTest::screenshotDir(), VkTest::artifactDir());

    // Neither shots nor nested exists yet, so this also needs missing parents to be created.
    const QString chosen = VkTest::runFolder() + QStringLiteral("/shots/nested");
    qputenv("VK_UI_SCREENSHOT_DIR", QFile::encodeName(chosen));
    const QString path = VkTest::saveScreenshot(filled(qRgb(0, 255, 0)), QStringLiteral("panel"));
    EXPECT_EQ(path, chosen + QStringLiteral("/panel.png"));
    EXPECT_TRUE(QFileInfo::exists(path));

    if (saved.isNull())
        qunsetenv("VK_UI_SCREENSHOT_DIR");
    else
        qputenv("VK_UI_SCREENSHOT_DIR", saved);
}

TEST(TestSupport, ParameterisedNamesMakeOneFolder)
{
    const QString folder = VkTest::artifactDir(QStringLiteral("Cases/Table.Row/2"));
    // Both slashes become underscores and the dot stays. With the slashes kept, the last path
    // component would be just 2.
    EXPECT_EQ(QFileInfo(folder).fileName(), QStringLiteral("Cases_Table.Row_2"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST(TestSupport, WaitsEndWhenTheValueArrivesAndNameBothValuesOnTimeout)
{
    QSize size(1, 2);
    // The timer can fire only while events are handled, which happens inside the wait below.
    QTimer::singleShot(20, [&size] { size = QSize(3, 4); });
    EXPECT_TRUE(VkTest::waitForEqual([&] { return size; }, QSize(3, 4)));
    EXPECT_TRUE(VkTest::waitUntil([&] { return size.width() == 3; }));

    // size is still 3x4 from the wait above and nothing changes it any more, so the short timeout
    // is sure to run out.
    const ::testing::AssertionResult late = VkTest::waitForEqual([&] { return size; }, QSize(5, 6), 50);
    EXPECT_FALSE(late);
    EXPECT_STREQ(late.message(), "after 50 ms: QSize(3x4), expected QSize(5x6)");
    EXPECT_FALSE(VkTest::waitUntil([] { return false; }, 50));
}

} // namespace
