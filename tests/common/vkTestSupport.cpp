/*
 * Works out where a test's pictures go and writes them there as PNG files. A folder's name comes
 * from the running gtest test or from the caller, is reduced to plain characters, and the folder
 * is made on request. An empty string stands for failure and is passed from step to step up to the
 * caller. The two globals at the top are filled by the test main before the tests run.
 */
#include "common/vkTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QWidget>

namespace VkTest {

QString g_runFolder;
QString g_glDisplay;

QString runFolder()
{
    return g_runFolder;
}

QString glDisplay()
{
    return g_glDisplay;
}

namespace {

QString runningTestName()
{
    // gtest has no current test while none is running; pictures saved then share one folder.
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info)
        return QStringLiteral("no-test");
    return QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name());
}

// Parameterised tests carry '/' in their names; a folder name must not.
QString folderName(const QString &name)
{
    QString safe = name;
    // Names that differ only in replaced characters, such as A/1 and A_1, end up in the same
    // folder.
    safe.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._+-]")), QStringLiteral("_"));
    return safe;
}

QString savedPath(const QImage &image, const QString &folder, const QString &fileName)
{
    const QString path = QDir(folder).filePath(fileName);
    // The folder is checked first because QDir takes an empty path as the current directory, where
    // the picture would land otherwise.
    return !folder.isEmpty() && image.save(path, "PNG") ? path : QString();
}

} // namespace

QString artifactDir(const QString &test)
{
    const QString path = QStringLiteral(VK_TEST_ARTIFACT_ROOT) + QLatin1Char('/')
                         + folderName(test.isEmpty() ? runningTestName() : test);
    // mkpath also succeeds on an existing folder, so later calls in a test, and later runs, reuse
    // it and overwrite pictures of the same name.
    if (!QDir().mkpath(path))
        return QString();
    return path;
}

QString screenshotDir()
{
    const QString folder = qEnvironmentVariable("VK_UI_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return artifactDir();
    if (!QDir().mkpath(folder))
        return QString();
    // The variable may hold a relative path; an absolute one still leads to the picture from
    // another directory.
    return QDir(folder).absolutePath();
}

QString saveScreenshot(const QImage &image, const QString &name)
{
    return savedPath(image, screenshotDir(), name + QStringLiteral(".png"));
}

QString saveScreenshot(QWidget *widget, const QString &name)
{
    if (!widget)
        return QString();
    return saveScreenshot(widget->grab().toImage(), name);
}

QString saveMismatch(const QImage &actual, const QImage &expected, const QString &name)
{
    const QString folder = artifactDir();
    const QString actualPath = savedPath(actual, folder, name + QStringLiteral("-actual.png"));
    const QString expectedPath = savedPath(expected, folder, name + QStringLiteral("-expected.png"));
    // One failed image is enough to get here, so the other may still be in the folder.
    if (actualPath.isEmpty() || expectedPath.isEmpty())
        return QStringLiteral("could not save the images into '%1'").arg(folder);
    return QStringLiteral("actual: %1 expected: %2").arg(actualPath, expectedPath);
}

} // namespace VkTest
