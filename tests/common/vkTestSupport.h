#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTest>

#include <string>

class QImage;
class QWidget;

// Helpers shared by the test executables.
namespace VkTest {

// How long a test waits for a window to show: the wait ends as soon as it
// does, but a machine running many GL tests at once can take longer than
// Qt's five seconds.
const int kExposeTimeoutMs = 30000;

// How long a test waits for what the event loop brings about (a layout
// settling, a slide finishing); the wait ends as soon as it holds.
const int kWaitTimeoutMs = 30000;

// Handles events until done() holds or timeoutMs passes. Wrap the call in
// ASSERT_TRUE: Qt's QTRY_ macros only `return` on a timeout, which under
// gtest ends the test as passed without its remaining checks.
template <typename Condition>
::testing::AssertionResult waitUntil(Condition done, int timeoutMs = kWaitTimeoutMs)
{
    if (QTest::qWaitFor(done, timeoutMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "still false after " << timeoutMs << " ms";
}

// Like waitUntil(actual() == expected); a timeout names both values.
template <typename Getter, typename T>
::testing::AssertionResult waitForEqual(Getter actual, const T &expected, int timeoutMs = kWaitTimeoutMs)
{
    if (QTest::qWaitFor([&] { return actual() == expected; }, timeoutMs))
        return ::testing::AssertionSuccess();
    const auto describe = [](const T &value) {
        char *text = QTest::toString(value);
        const std::string described = text ? text : "(a value Qt cannot print)";
        delete[] text;
        return described;
    };
    return ::testing::AssertionFailure() << "after " << timeoutMs << " ms: " << describe(actual()) << ", expected "
                                         << describe(expected);
}

// The temporary folder that holds HOME and the XDG folders of this run.
QString runFolder();

// The display the GL tests draw on (set up by the test main), or empty.
QString glDisplay();

// The folder kept after the run for the pictures of one test:
// <build>/test-artifacts/<Suite.Test>/, created on demand. Without a name it
// is the folder of the running gtest test. Failure images go here, so a
// person can look at them once the run's temporary folder is gone.
QString artifactDir(const QString &test = QString());

// Where screenshots for a person go: $VK_UI_SCREENSHOT_DIR when set (all
// tests share it), otherwise the running test's artefact folder.
QString screenshotDir();

// Saves a picture as <screenshotDir()>/<name>.png and returns its path, or
// an empty string when it could not be written.
QString saveScreenshot(const QImage &image, const QString &name);
QString saveScreenshot(QWidget *widget, const QString &name);

// Saves <name>-actual.png and <name>-expected.png into the running test's
// artefact folder and returns a line naming both paths, for the failure text.
QString saveMismatch(const QImage &actual, const QImage &expected, const QString &name);

} // namespace VkTest
