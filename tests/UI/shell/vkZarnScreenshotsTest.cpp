// The shell's dialogs in the application's own style, for a person to look
// at: the style plug-in is loaded as Qt loads it at start-up.
#include "UI/vkApplicationWindowsTest.h"

#include "UI/shell/vkGeneralSettingsPage.h"
#include "UI/shell/vkSettingsDialog.h"
#include "UI/shell/vkStartupDialog.h"
#include "UI/shell/vkTextureSettingsPage.h"

#include "common/vkTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHoverEvent>
#include <QListWidget>
#include <QPluginLoader>
#include <QSettings>
#include <QStyle>
#include <QStylePlugin>
#include <QTest>

namespace {

class ZarnScreenshotsTest : public VkUITest::ApplicationWindowsTest
{
protected:
    // The base class sets up first; the style and its sheet are then laid over whatever it
    // prepared.
    void SetUp() override
    {
        ApplicationWindowsTest::SetUp();
        // Static, so the tests share one loader and the plug-in object it holds.
        static QPluginLoader loader(QStringLiteral(VK_STYLE_PLUGIN_FILE));
        auto *plugin = qobject_cast<QStylePlugin *>(loader.instance());
        ASSERT_TRUE(plugin) << loader.errorString().toStdString();
        // A new style for each test, because QApplication::setStyle takes ownership and deletes
        // the style it replaces.
        QStyle *style = plugin->create(QStringLiteral("zarn"));
        ASSERT_TRUE(style);
        QApplication::setStyle(style);
        qApp->setStyleSheet(QStringLiteral("file:///:/Resources/ZarnStyle/stylesheet.css"));
    }
    void TearDown() override
    {
        // The sheet holds for the whole application, so it is cleared before the base class takes
        // its own things down.
        qApp->setStyleSheet(QString());
        ApplicationWindowsTest::TearDown();
    }
};

// The window grey of the style's sheet.
bool isZarnGrey(const QImage &shot)
{
    // Samples near the bottom left corner, two pixels in from each edge: in a shot 400 high that
    // is row 397 of 0 to 399. Lightness runs from 0 to 255, so a light window background fails the
    // test.
    const QColor corner(shot.pixel(2, shot.height() - 3));
    return corner.lightness() < 80;
}

} // namespace

TEST_F(ZarnScreenshotsTest, SettingsDialogOnEachPage)
{
    Vostrek::UI::SettingsDialog dialog;
    dialog.addPage(new Prax::GeneralSettingsPage(nullptr), true);
    dialog.addPage(new Prax::TextureSettingsPage(nullptr), true);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, VkTest::kExposeTimeoutMs));
    const char *names[] = {"settings-general-zarn", "settings-textures-zarn"};
    // Rows follow the order of the addPage calls, and names has the same order.
    for (int row = 0; row < 2; ++row) {
        dialog.categoryList()->setCurrentRow(row);
        // Lets the events of the page change be handled before the dialog is grabbed.
        QTest::qWait(50);
        const QImage shot = dialog.grab().toImage();
        EXPECT_TRUE(isZarnGrey(shot)) << names[row];
        EXPECT_FALSE(VkTest::saveScreenshot(shot, QLatin1String(names[row])).isEmpty());
    }
}

TEST_F(ZarnScreenshotsTest, StartupDialogWithAHoveredBadge)
{
    QSettings().setValue(QStringLiteral("showStartupDialog"), 1);
    Prax::RecentFiles *recent = m_app->recentFiles();
    // Emptied first, so that the list is filled from the two copies added here.
    recent->clearRecentFiles();
    recent->addRecentFile(copyProject(QStringLiteral("Chair.pxi")));
    recent->addRecentFile(copyProject(QStringLiteral("Table.pxi")));
    ASSERT_TRUE(m_app->showStartupDialog());
    Prax::StartupDialog *dialog = m_app->startupDialog();
    dialog->refreshRecentProjects();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, VkTest::kExposeTimeoutMs));
    QListWidget *list = dialog->list();
    const QRect first = list->visualRect(list->model()->index(0, 0));
    // The hover is sent straight to the viewport, at the middle of the first row, so the picture
    // does not depend on where the real pointer is. The old position (-1, -1) lies outside, as if
    // the pointer had just come in.
    QHoverEvent hover(QEvent::HoverMove, first.center(), QPoint(-1, -1));
    QApplication::sendEvent(list->viewport(), &hover);
    list->viewport()->repaint();
    const QImage shot = dialog->grab().toImage();
    EXPECT_TRUE(isZarnGrey(shot));
    EXPECT_FALSE(VkTest::saveScreenshot(shot, QStringLiteral("startup-dialog-zarn")).isEmpty());
    dialog->hide();
    QSettings().setValue(QStringLiteral("showStartupDialog"), 0);
}
