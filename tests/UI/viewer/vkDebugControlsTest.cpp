/*
 * Clicks the buttons of a viewer layer's debug window and checks what the layer's renderer then
 * holds and what the viewer paints. The fixture opens a generated project, builds a controller and
 * a viewer on it, and asks the layer for its controls, which the layer makes and keeps. From there
 * a click travels from a button to the renderer's public fields, and frame() repaints the viewport
 * to show the effect in pixels. Images are compared with an earlier grab from the same test, so no
 * stored reference pictures are needed.
 */
#include <GL/glew.h>

#include "UI/vkUITestSupport.h"

#include "UI/common/vkSharedGLWidget.h"
#include "UI/controller/vkProjectController.h"
#include "UI/viewer/vkDebugControls.h"
#include "UI/viewer/vkProjectViewLayer.h"
#include "UI/viewer/vkProjectViewer.h"

#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLook.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"

#include "OpenGL/vkFramebufferObject.h"
#include "OpenGL/vkScopedGLContext.h"

#include <common/vkTestSupport.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGLWidget>
#include <QImage>
#include <QPointer>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using Prax::DebugControls;
using Prax::ProjectRenderer;

// A click on the indicator: the form stretches the buttons, and a click
// past their text does nothing.
void clickIndicator(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
}

// Counts the pixels that differ over the area both images share, adding 1 or 0 for each. Images of
// unequal size are compared on their overlap, so a leftover edge adds nothing and an empty image
// gives 0.
int differingPixels(const QImage &a, const QImage &b)
{
    int count = 0;
    for (int y = 0; y < qMin(a.height(), b.height()); ++y)
        for (int x = 0; x < qMin(a.width(), b.width()); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

// The generated 64x48 project with its vignette filter in a viewer of the
// same size, and the layer's debug controls shown.
class DebugControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        m_project = VkUITest::openProject(m_folder.path(), &error);
        ASSERT_TRUE(m_project) << error.toStdString();
        ASSERT_FALSE(m_project->m_filters.isEmpty());
        {
            Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
            QStringList errors;
            Prax::ProjectTextureManager::Instance()->initializeTexturesForFrame(m_project.data(), errors, nullptr);
        }
        const Prax::LookSP look = m_project->workingLook();
        look->updateEnabledState(m_project.data());
        look->updateEffectiveColors(m_project.data());
        look->updateEffectiveMaterials(m_project.data());
        m_controller = VkUITest::makeController(m_project);
        m_viewer = std::make_unique<Prax::ProjectViewer>(m_controller.get());
        m_viewer->resize(64, 48);
        m_viewer->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_viewer.get(), VkTest::kExposeTimeoutMs));
        // With no offset, a scale of 1 and no rotation, the 64 x 48 project fills the 64 x 48
        // viewer pixel for pixel.
        layer()->viewTransform.setTransform(QVector2D(0, 0), QVector2D(1, 1), 0);
        layer()->setFilter(m_project->m_filters.first());

        EXPECT_EQ(layer()->debugControls(), nullptr) << "made on the first request";
        layer()->showDebugControls(true);
        controls = layer()->debugControls();
        ASSERT_NE(controls, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controls, VkTest::kExposeTimeoutMs));
    }

    void TearDown() override
    {
        // The viewer was given a raw pointer to the controller, so it goes first. A test that has
        // already dropped the viewer can pass through here too, as resetting an empty pointer does
        // nothing.
        m_viewer.reset();
        m_controller.reset();
        m_project.reset();
    }

    Prax::ProjectViewLayer *layer() const { return m_viewer->viewLayer(); }
    ProjectRenderer *renderer() const { return layer()->renderer(); }

    QImage frame()
    {
        auto *gl = static_cast<QGLWidget *>(m_viewer->viewport());
        // repaint() draws at once, where update() would wait for the event loop, so the grab shows
        // the renderer's present settings.
        gl->repaint();
        return gl->grabFrameBuffer(true).convertToFormat(QImage::Format_ARGB32);
    }

    QTemporaryDir m_folder;
    QSharedPointer<Prax::Project> m_project;
    std::unique_ptr<Prax::ProjectController> m_controller;
    std::unique_ptr<Prax::ProjectViewer> m_viewer;
    // Not owned: the window belongs to the layer, and this pointer dangles once m_viewer is reset.
    DebugControls *controls = nullptr;
};

TEST_F(DebugControlsTest, ShowsEveryControlAndChangesNothingUntilTouched)
{
    EXPECT_TRUE(controls->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(controls->parentWidget(), nullptr);
    const QStringList features = {"Full Light Pass", "Unaffected Light",  "Diffuse",   "Reflections",
                                  "Refractions",     "Environment",       "Filter",    "Display Transform",
                                  "Watermark",       "Blurry Reflections", "Transparency", "Adjust Reflectivity"};
    for (int i = 0; i < DebugControls::kFeatureCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(controls->featureBox(i)->text(), features.at(i));
        EXPECT_TRUE(controls->featureBox(i)->isChecked());
    }
    EXPECT_EQ(controls->outputButton(0)->text(), QStringLiteral("Final Output"));
    EXPECT_EQ(controls->outputButton(6)->text(), QStringLiteral("Debug Output"));
    EXPECT_EQ(controls->debugBufferButton(7)->text(), QStringLiteral("Object IDs"));
    EXPECT_EQ(controls->debugBufferButton(10)->text(), QStringLiteral("Temporary3"));
    EXPECT_EQ(controls->proxyButton(2)->text(), QStringLiteral("Proxy x4"));
    EXPECT_EQ(controls->proxyButton(3)->text(), QStringLiteral("Proxy x8"));
    EXPECT_TRUE(controls->outputButton(0)->isChecked());
    EXPECT_TRUE(controls->debugBufferButton(0)->isChecked());
    EXPECT_TRUE(controls->proxyButton(0)->isChecked());
    // The renderer keeps its own settings until the first change.
    EXPECT_EQ(renderer()->debugFramebuffer, -1);
    VkTest::saveScreenshot(controls, QStringLiteral("debug-controls"));

    layer()->showDebugControls(false);
    EXPECT_FALSE(controls->isVisible());
    layer()->showDebugControls(true);
    EXPECT_EQ(layer()->debugControls(), controls) << "one window per layer";
    EXPECT_TRUE(controls->isVisible());

    // A QPointer clears itself when its object is deleted, whereas controls would go on holding
    // the old address.
    QPointer<DebugControls> watched(controls);
    m_viewer.reset();
    EXPECT_TRUE(watched.isNull()) << "the controls go with their layer";
}

TEST_F(DebugControlsTest, FeatureBoxesClearTheirBitsAndTheViewerFollows)
{
    const QImage filtered = frame();
    clickIndicator(controls->featureBox(8));
    clickIndicator(controls->featureBox(6));
    EXPECT_FALSE(controls->featureBox(6)->isChecked());
    // Box i stands for bit i of renderOptions, where -1 has every bit set. Boxes 6 and 8 clear 64
    // and 256, and -1 - 64 - 256 is -321.
    EXPECT_EQ(renderer()->renderOptions, -321);
    // No output or buffer button was touched, yet both fields hold the window's choices: the first
    // change hands over the whole state, not just the box that was clicked.
    EXPECT_EQ(renderer()->renderOutput, ProjectRenderer::kFinalOutput);
    EXPECT_EQ(renderer()->debugFramebuffer, ProjectRenderer::kFinalOutputBuffer);
    const QImage unfiltered = frame();
    EXPECT_GT(differingPixels(filtered, unfiltered), 64 * 48 / 10) << "the vignette is gone";

    clickIndicator(controls->featureBox(6));
    clickIndicator(controls->featureBox(8));
    EXPECT_EQ(renderer()->renderOptions, -1);
    EXPECT_EQ(differingPixels(filtered, frame()), 0);
}

TEST_F(DebugControlsTest, OutputAndDebugBufferButtonsChooseWhatTheViewerShows)
{
    const QImage finalImage = frame();
    clickIndicator(controls->outputButton(ProjectRenderer::kDebugOutput));
    clickIndicator(controls->debugBufferButton(ProjectRenderer::kObjectIDBuffer));
    EXPECT_EQ(renderer()->renderOutput, ProjectRenderer::kDebugOutput);
    EXPECT_EQ(renderer()->debugFramebuffer, ProjectRenderer::kObjectIDBuffer);
    EXPECT_GT(differingPixels(finalImage, frame()), 64 * 48 / 10);

    // Only the output is switched back; the Object IDs button stays checked. Equal pixels then
    // show that the buffer choice has no effect on the final output.
    clickIndicator(controls->outputButton(ProjectRenderer::kFinalOutput));
    EXPECT_EQ(renderer()->renderOutput, ProjectRenderer::kFinalOutput);
    EXPECT_EQ(differingPixels(finalImage, frame()), 0);
}

TEST_F(DebugControlsTest, ProxyLevelsDivideTheProjectSize)
{
    // Level n divides each side by 2 to the power n and drops the remainder: 1001 gives 250 at
    // level 2 and 125 at level 3. The second row clicks a button that is already checked, so the
    // new size must come through without any button changing its state.
    const struct
    {
        QSize project;
        int level;
        QSize output;
    } cases[] = {
        {QSize(1920, 1080), 2, QSize(480, 270)},
        {QSize(1001, 1080), 2, QSize(250, 270)},
        {QSize(1001, 1001), 3, QSize(125, 125)},
        {QSize(1920, 1080), 0, QSize(1920, 1080)},
    };
    const QSize own = m_project->m_size;
    for (const auto &row : cases) {
        SCOPED_TRACE(row.level);
        // Only the size is read; it is put back before any paint.
        m_project->m_size = row.project;
        clickIndicator(controls->proxyButton(row.level));
        EXPECT_EQ(renderer()->outputSize(), row.output);
        m_project->m_size = own;
    }

    // The generated project renders at a quarter of its size.
    clickIndicator(controls->proxyButton(2));
    EXPECT_EQ(renderer()->outputSize(), QSize(16, 12));
    frame();
    {
        // outputSize() is a computed figure, so the buffer that was really painted is measured as
        // well. Reading it needs a current GL context, and the paint has to come first.
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        EXPECT_EQ(renderer()->outputBufferImage(ProjectRenderer::kFinalOutputBuffer).size(), QSize(16, 12));
    }
    clickIndicator(controls->proxyButton(0));
    EXPECT_EQ(renderer()->outputSize(), QSize(64, 48));
}

} // namespace
