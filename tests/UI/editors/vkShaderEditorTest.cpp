/*
 * Exercises a shader editor window's life cycle: its default layout, how a stored rectangle is
 * fitted to the screen, and when its geometry is written back. Tests and editor communicate
 * through one QSettings key, which the fixture removes before and after each test. A test that
 * needs a stored rectangle must write it before constructing the editor. Each editor is
 * heap-allocated and ends through closeAndWaitForDeletion(), so no test deletes one itself.
 */
#include "UI/editors/vkShaderEditor.h"

#include "Model/settings/vkSettingsNames.h"

#include <common/vkTestSupport.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTest>
#include <QTextEdit>

namespace {

using Prax::ShaderEditor;

QRect savedGeometry()
{
    // A missing key yields a null QRect, so a save that never happened fails the comparison with a
    // real frame.
    return QSettings().value(QLatin1String(Prax::SettingsNamesUI::kWindowGeometry)).toRect();
}

void setSavedGeometry(const QRect &rect)
{
    QSettings().setValue(QLatin1String(Prax::SettingsNamesUI::kWindowGeometry), rect);
}

// The editor deletes itself when closed.
::testing::AssertionResult closeAndWaitForDeletion(ShaderEditor *editor)
{
    // QPointer becomes null when the object is destroyed, so the raw pointer is not touched after
    // close().
    QPointer<ShaderEditor> watched(editor);
    editor->close();
    return VkTest::waitUntil([&] {
        // Deferred deletions need a running event loop to be delivered, and a test body has none,
        // so each poll flushes them explicitly. The null receiver means this covers every object
        // in the thread.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return watched.isNull();
    });
}

// On the test display's first screen, where the geometry is clamped.
class ShaderEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().remove(QLatin1String(Prax::SettingsNamesUI::kWindowGeometry));
        QScreen *screen = QGuiApplication::screens().value(0);
        ASSERT_NE(screen, nullptr);
        area = screen->availableGeometry();
        // The minimum leaves room for the fixed rectangles below: the "inside stays" row reaches
        // 540 by 450 from the area's corner.
        ASSERT_GT(area.width(), 800);
        ASSERT_GT(area.height(), 600);
    }
    void TearDown() override { QSettings().remove(QLatin1String(Prax::SettingsNamesUI::kWindowGeometry)); }

    QRect area;
};

TEST_F(ShaderEditorTest, WithoutASavedGeometryItKeepsTheDefaultOne)
{
    // Never shown, this widget supplies Qt's default geometry for comparison, which must happen
    // before the editor is shown.
    QWidget plain;
    auto *editor = new ShaderEditor;
    EXPECT_EQ(editor->geometry(), plain.geometry());
    EXPECT_EQ(editor->parentWidget(), nullptr);
    ASSERT_EQ(editor->splitter()->count(), 2);
    EXPECT_EQ(editor->splitter()->orientation(), Qt::Horizontal);
    EXPECT_EQ(editor->splitter()->widget(0), editor->leftPane());
    EXPECT_EQ(editor->splitter()->widget(1), editor->rightPane());

    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, VkTest::kExposeTimeoutMs));
    QTest::keyClicks(editor->leftPane(), QStringLiteral("void main() {}"));
    EXPECT_EQ(editor->leftPane()->toPlainText(), QStringLiteral("void main() {}"));
    EXPECT_TRUE(editor->rightPane()->toPlainText().isEmpty());
    VkTest::saveScreenshot(editor, QStringLiteral("shader-editor"));
    ASSERT_TRUE(closeAndWaitForDeletion(editor));
}

TEST_F(ShaderEditorTest, TheSavedGeometryIsBroughtOntoTheScreen)
{
    const struct
    {
        const char *name;
        QRect saved;
        // QRect::right() is left + width - 1. With an area spanning x 0 to 1279, the 400-wide row
        // saved at 1779 is expected at 1279 - 399 = 880, its last column on 1279.
        QRect expected;
    } cases[] = {
        {"inside stays", QRect(area.left() + 40, area.top() + 50, 500, 400),
         QRect(area.left() + 40, area.top() + 50, 500, 400)},
        {"larger is shrunk", QRect(area.topLeft(), area.size() + QSize(300, 200)), area},
        {"off to the right", QRect(area.right() + 500, area.top() + 100, 400, 300),
         QRect(area.right() - 399, area.top() + 100, 400, 300)},
        {"above the top", QRect(area.left() + 100, area.top() - 50, 400, 300),
         QRect(area.left() + 100, area.top(), 400, 300)},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // Closing an editor stores its geometry too, so each row must overwrite what the previous
        // one left.
        setSavedGeometry(row.saved);
        auto *editor = new ShaderEditor;
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, VkTest::kExposeTimeoutMs));
        EXPECT_EQ(editor->frameGeometry(), row.expected);
        ASSERT_TRUE(closeAndWaitForDeletion(editor));
    }
}

TEST_F(ShaderEditorTest, ClosingAndQuittingStoreTheFrameGeometry)
{
    auto *editor = new ShaderEditor;
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, VkTest::kExposeTimeoutMs));
    editor->setGeometry(area.left() + 30, area.top() + 40, 420, 330);
    // The window system may apply a resize later, so the frame is read only once the size has
    // arrived.
    ASSERT_TRUE(VkTest::waitForEqual([&] { return editor->geometry().size(); }, QSize(420, 330)));
    // Copied before closing, because the editor no longer exists when the comparison runs.
    QRect frame = editor->frameGeometry();
    ASSERT_TRUE(closeAndWaitForDeletion(editor));
    EXPECT_EQ(savedGeometry(), frame);

    // Without this, the value stored by the first close would still be there and the second editor
    // would start from it.
    QSettings().remove(QLatin1String(Prax::SettingsNamesUI::kWindowGeometry));
    editor = new ShaderEditor;
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, VkTest::kExposeTimeoutMs));
    editor->setGeometry(area.left() + 60, area.top() + 70, 380, 290);
    ASSERT_TRUE(VkTest::waitForEqual([&] { return editor->geometry().size(); }, QSize(380, 290)));
    frame = editor->frameGeometry();
    // What the application emits when the event loop is about to end.
    ASSERT_TRUE(QMetaObject::invokeMethod(qApp, "aboutToQuit"));
    // Checked while the editor is still open, since closing would store the geometry as well and
    // hide a missing save on quit.
    EXPECT_EQ(savedGeometry(), frame);
    EXPECT_TRUE(editor->isVisible()) << "quitting only saves";
    ASSERT_TRUE(closeAndWaitForDeletion(editor));
}

} // namespace
