/*
 * Tests that run a real project window over a freshly opened project and check its title, panels,
 * controller ownership and geometry. Each fixture test gets its window from makeWindow(), which
 * also sets up the project and controller, and then hands that controller to initialise(). Window
 * and controller are watched through pointers that turn null on deletion, so the tests can see who
 * deletes what. GLEW's header comes first because it refuses to follow gl.h.
 */
#include <GL/glew.h>

#include "UI/vkUITestSupport.h"
#include "common/vkTestSupport.h"

#include "UI/viewer/vkPanZoomLayer.h"
#include "UI/controller/vkProjectController.h"
#include "UI/viewer/vkProjectViewer.h"
#include "UI/window/vkProjectWindow.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/viewer/vkViewerPanel.h"

#include "Model/project/vkIProgressListener.h"
#include "Model/project/vkProject.h"
#include "Model/settings/vkSettingsNames.h"

#include "OpenGL/vkScopedGLContext.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QGraphicsProxyWidget>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

namespace {

// Answers yes from the very first query, so initialise() is cancelled at whatever point it first
// asks. The progress calls are ignored.
class CancellingListener : public Prax::IProgressListener
{
public:
    bool isCancelled() override { return true; }
    void setTotal(int) override { }
    void step(int) override { }
    void setProgress(int, int) override { }
};

class ProjectWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { sharedGLWidget(); }

    void TearDown() override
    {
        // RestoresTheSavedGeometry writes this key to persistent settings; left there, the
        // rectangle would reach later tests.
        QSettings().remove(QLatin1String(Prax::SettingsNamesUI::kWindowGeometry));
        // Null when the test has already deleted its window, and then this does nothing.
        delete m_window.data();
        // The project reference is dropped after the window is gone and while this scope is still
        // open, so if it is the last one the project is destroyed inside the scope.
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        m_project.reset();
    }

    // A window over a fresh copy of the generated project; the window owns
    // the controller.
    Prax::ProjectWindow *makeWindow(bool readOnly = false)
    {
        QString error;
        m_project = VkUITest::openProject(m_folder.path(), &error, readOnly);
        // EXPECT, since gtest's fatal assertions need a function returning void; after a failed
        // open the function still runs on.
        EXPECT_TRUE(m_project) << error.toStdString();
        m_window = new Prax::ProjectWindow;
        // The raw pointer is only watched by m_controller, so a test must pass it to initialise()
        // for the window to take it over.
        m_controller = VkUITest::makeController(m_project).release();
        return m_window;
    }

    // Declared first and so destroyed last: the folder outlives the other members.
    QTemporaryDir m_folder;
    QSharedPointer<Prax::Project> m_project;
    QPointer<Prax::ProjectWindow> m_window;
    QPointer<Prax::ProjectController> m_controller;
};

TEST_F(ProjectWindowTest, TitleNamesTheProjectAndMarksChangesAndReadOnly)
{
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        Prax::ProjectWindow *window = makeWindow(readOnly);
        ASSERT_TRUE(window->initialise(m_controller, nullptr));
        const QString base = QFileInfo(m_project->projectFilePath()).baseName();
        // windowTitle() returns the text with its [*] placeholder, which Qt shows as an asterisk
        // only while the window is modified.
        EXPECT_EQ(window->windowTitle(), base + (readOnly ? QStringLiteral("[*] [Read-only]") : QStringLiteral("[*]")));
        EXPECT_EQ(window->windowFilePath(), m_project->projectFilePath());
        EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
        EXPECT_EQ(m_controller->editMode, Prax::kPresentationMode);
        EXPECT_FALSE(window->isWindowModified());
        // An empty command is enough: it moves the stack off its clean index, and setClean() then
        // makes the new index the clean one.
        m_controller->undoStack->push(new QUndoCommand(QStringLiteral("Change")));
        EXPECT_TRUE(window->isWindowModified());
        m_controller->undoStack->setClean();
        EXPECT_FALSE(window->isWindowModified());
        // The next round's makeWindow() overwrites the members, so each round tears down its own
        // window and project, in the order TearDown() uses.
        delete window;
        EXPECT_TRUE(m_controller.isNull());
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        m_project.reset();
    }
}

TEST_F(ProjectWindowTest, FivePanelsHostNamedClientsOverTheViewer)
{
    Prax::ProjectWindow *window = makeWindow();
    ASSERT_TRUE(window->initialise(m_controller, nullptr));
    struct Row
    {
        Prax::ProjectWindow::PanelRow row;
        const char *name;
        Prax::ViewerPanel::Side side;
        int minimumWidth;
    };
    const Row rows[] = {
        {Prax::ProjectWindow::LooksRow, "lookPanel", Prax::ViewerPanel::Left, 220},
        {Prax::ProjectWindow::LightsRow, "lightPanel", Prax::ViewerPanel::Right, 220},
        {Prax::ProjectWindow::PartsRow, "partPanel", Prax::ViewerPanel::Left, 220},
        {Prax::ProjectWindow::MaterialsRow, "materialPanel", Prax::ViewerPanel::Right, 300},
        {Prax::ProjectWindow::EffectsRow, "filterPanel", Prax::ViewerPanel::Right, 300},
    };
    // Fatal, and together with the lookups below it rules out extra panels outside the table.
    ASSERT_EQ(window->viewer()->panels().size(), 5);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Prax::ViewerPanel *panel = window->panel(row.row);
        ASSERT_TRUE(panel);
        EXPECT_TRUE(window->viewer()->panels().contains(panel));
        EXPECT_EQ(panel->side(), row.side);
        ASSERT_TRUE(panel->proxy()->widget());
        EXPECT_EQ(panel->proxy()->widget()->objectName(), QLatin1String(row.name));
        EXPECT_EQ(panel->proxy()->widget()->minimumWidth(), row.minimumWidth);
        EXPECT_FALSE(panel->isShown());
    }
}

TEST_F(ProjectWindowTest, CancelledLoadingBuildsNoPanelsButKeepsTheController)
{
    Prax::ProjectWindow *window = makeWindow();
    CancellingListener listener;
    // Cancelling makes initialise() return false, yet the window has already taken the controller
    // and still deletes it at its own end.
    EXPECT_FALSE(window->initialise(m_controller, &listener));
    EXPECT_TRUE(window->viewer());
    EXPECT_TRUE(window->viewer()->panels().isEmpty());
    EXPECT_EQ(window->controller(), m_controller.data());
    delete window;
    EXPECT_TRUE(m_controller.isNull());
}

TEST_F(ProjectWindowTest, InitialisingWithAnotherControllerDeletesTheFirst)
{
    Prax::ProjectWindow *window = makeWindow();
    // Keeps watching the first controller once m_controller points to the second.
    QPointer<Prax::ProjectController> first = m_controller;
    CancellingListener listener;
    EXPECT_FALSE(window->initialise(first, &listener));
    m_controller = VkUITest::makeController(m_project).release();
    ASSERT_TRUE(window->initialise(m_controller, nullptr));
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(window->controller(), m_controller.data());
}

TEST(ProjectWindowGeometryTest, SavedGeometryIsBroughtOntoTheAvailableArea)
{
    // The area spans x 0 to 1000 and y 20 to 720. A 400 by 300 window off to the right lands at x
    // 1000 - 400 = 600, one below at y 720 - 300 = 420. Reaching 200 past the right edge is left
    // alone, but a top edge above the area is moved down even though part of the window shows.
    const QRect area(0, 20, 1000, 700);
    struct Case
    {
        const char *name;
        QRect saved;
        QRect expected;
    };
    const Case cases[] = {
        {"inside stays", QRect(10, 30, 400, 300), QRect(10, 30, 400, 300)},
        {"larger is shrunk", QRect(0, 20, 3000, 2000), QRect(0, 20, 1000, 700)},
        {"off to the right", QRect(5000, 100, 400, 300), QRect(600, 100, 400, 300)},
        {"off to the left", QRect(-900, 100, 400, 300), QRect(0, 100, 400, 300)},
        {"below", QRect(100, 3000, 400, 300), QRect(100, 420, 400, 300)},
        {"above the top", QRect(100, -50, 400, 300), QRect(100, 20, 400, 300)},
        {"partly right stays", QRect(800, 100, 400, 300), QRect(800, 100, 400, 300)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Prax::ProjectWindow::clampGeometry(c.saved, area), c.expected);
    }
}

TEST_F(ProjectWindowTest, RestoresTheSavedGeometry)
{
    // Written before the window exists, so the value is there whenever the window reads it.
    QSettings().setValue(QLatin1String(Prax::SettingsNamesUI::kWindowGeometry), QRect(40, 50, 500, 400));
    Prax::ProjectWindow *window = makeWindow();
    ASSERT_TRUE(window->initialise(m_controller, nullptr));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, VkTest::kExposeTimeoutMs));
    // Without a window manager frame and client are the same.
    EXPECT_EQ(window->frameGeometry(), QRect(40, 50, 500, 400));
}

TEST_F(ProjectWindowTest, PanelsOpenAtTheirSavedSizeAndSlideToTheirEdge)
{
    QSettings settings;
    // Only the size matters here: the position 7, 9 must not show up in the final place checked
    // below.
    settings.setValue(QStringLiteral("materialPanel/geometry"), QRect(7, 9, 420, 500));
    settings.remove(QStringLiteral("lookPanel/geometry"));
    Prax::ProjectWindow *window = makeWindow();
    ASSERT_TRUE(window->initialise(m_controller, nullptr));
    // Removes the whole group, which TearDown() does not clear. It has to wait until initialise()
    // has returned, or the saved size could be gone before it is used.
    settings.remove(QStringLiteral("materialPanel"));
    window->resize(1000, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, VkTest::kExposeTimeoutMs));

    Prax::ViewerPanel *materials = window->panel(Prax::ProjectWindow::MaterialsRow);
    Prax::ViewerPanel *looks = window->panel(Prax::ProjectWindow::LooksRow);
    // The panel is 6 wider than its client: 420 saved gives 426, and the minimum of 220 gives 226.
    EXPECT_EQ(materials->size().width(), 426) << "the saved width";
    EXPECT_EQ(looks->size().width(), 226) << "nothing saved: the client's minimum";

    // Called by name through the meta-object; invokeMethod() returns false if no member matches
    // the name and argument type.
    ASSERT_TRUE(QMetaObject::invokeMethod(window, "showMaterialsEditor", Q_ARG(bool, true)));
    ASSERT_TRUE(QMetaObject::invokeMethod(window, "showLooksEditor", Q_ARG(bool, true)));
    const int viewerWidth = window->viewer()->width();
    // The panel slides, so its position is polled until it settles. Its right edge then meets the
    // viewer's: in a viewer 1000 wide, x would be 574.
    ASSERT_TRUE(VkTest::waitForEqual([&] { return materials->pos(); }, QPointF(viewerWidth - 426, 0)));
    ASSERT_TRUE(VkTest::waitForEqual([&] { return looks->pos(); }, QPointF(0, 0)));
    EXPECT_TRUE(materials->isVisible());
    EXPECT_TRUE(looks->isVisible());
}

} // namespace
