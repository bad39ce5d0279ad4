/*
 * Shows a real ProjectViewer window over a project and checks what it draws and how it routes
 * input to its layers and panels. The fixture builds project, controller and viewer in that order
 * and drops them in reverse. The drawing tests change state on the view layer, grab the window
 * through frame() and count the pixels that differ from another grab. The panel tests instead
 * compare geometry after slides and resizes, or send hand-made events to the viewport. The last
 * test does without the fixture and draws a full-size sample. GLEW's header stands first because
 * it must precede any header that pulls in gl.h.
 */
#include <GL/glew.h>

#include "UI/vkUITestSupport.h"
#include "common/vkTestSupport.h"

#include "UI/viewer/vkPanZoomLayer.h"
#include "UI/controller/vkProjectController.h"
#include "UI/viewer/vkProjectViewLayer.h"
#include "UI/viewer/vkProjectViewer.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/viewer/vkViewerHandle.h"
#include "UI/viewer/vkViewerPanel.h"
#include "UI/viewer/vkViewerPrograms.h"

#include "Model/documents/vkXMLProjectReader.h"
#include "Model/effects/vkEffect.h"
#include "Model/effects/vkEffectLibrary.h"
#include "Model/effects/vkEffectRegistry.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkTreeObjectNode.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"
#include "Model/settings/vkSettingsNames.h"

#include "OpenGL/vkFramebufferObject.h"
#include "OpenGL/vkScopedGLContext.h"
#include "OpenGL/vkShaderProgram.h"
#include "OpenGL/vkTexture.h"

#include <common/vkTestSupport.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QGLWidget>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImage>
#include <QMimeData>
#include <QPaintEvent>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

namespace {

// A widget inside a panel's client that records the drops it receives.
class DropRecorder : public QWidget
{
public:
    // Qt passes over widgets without this flag when it looks for a drop target.
    explicit DropRecorder(QWidget *parent) : QWidget(parent) { setAcceptDrops(true); }
    int drops = 0;
    // In this widget's own coordinates, so a test can check the whole mapping from viewport
    // through panel and client. Each drop overwrites it and the actions; only the count adds up.
    QPoint position;
    Qt::DropActions actions;

protected:
    void dropEvent(QDropEvent *event) override
    {
        ++drops;
        position = event->pos();
        actions = event->possibleActions();
        event->acceptProposedAction();
    }
};

// Counts the paints it gets; placed in a viewer's scene.
class PaintCounter : public QGraphicsRectItem
{
public:
    // Ten by ten at the scene's origin, so it lies inside any exposed strip that starts at the top
    // left corner.
    PaintCounter() : QGraphicsRectItem(0, 0, 10, 10) {}
    int paints = 0;
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override { ++paints; }
};

// A handle that reports its own destruction through a counter outside itself, since its members
// cannot be read once it is deleted.
class CountedHandle : public Prax::ViewerHandle
{
public:
    explicit CountedHandle(int *deleted) : m_deleted(deleted) {}
    ~CountedHandle() override { ++*m_deleted; }
    void paint(QPainter *) override { ++paints; }
    int paints = 0;

private:
    // Borrowed: the int must outlive the handle, because the destructor writes to it.
    int *m_deleted;
};

// Returns a widget without a parent. The panel built around it takes it over, so callers don't
// delete it.
QWidget *panelClient(const QString &name, int width, int height)
{
    auto *client = new QWidget;
    client->setObjectName(name);
    // A panel sizes a client without a saved size to its minimum.
    client->setMinimumSize(width, height);
    client->resize(width, height);
    return client;
}

// Lets the panels' slides run to their ends.
void waitForSlides()
{
    // qWait keeps the event loop running, which the slides need to advance. Twice the duration
    // leaves slack for timers that start or fire late.
    QTest::qWait(2 * Prax::ViewerPanel::kSlideDuration);
}

// The generated 64x48 project in a viewer of the same size, identity
// transform: a viewer pixel is an image pixel.
class ProjectViewerTest : public ::testing::Test
{
protected:
    // A failed ASSERT here makes gtest skip the test body but still run TearDown, so the members
    // may be null by then.
    void SetUp() override
    {
        QString error;
        m_project = VkUITest::openProject(m_folder.path(), &error);
        ASSERT_TRUE(m_project) << error.toStdString();
        sharedGLWidget();
        {
            // Creating textures needs a current GL context. The block gives it up before the
            // viewer's window is created.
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
        // Pixels can only be relied on once the window system has exposed the window, so the tests
        // must not start before that.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_viewer.get(), VkTest::kExposeTimeoutMs));
        // Set last, so that it replaces whatever showing and sizing the viewer left in the
        // transform.
        layer()->viewTransform.setTransform(QVector2D(0, 0), QVector2D(1, 1), 0);
    }

    // Runs after failed tests too, so a display setting written by one test does not reach the
    // next. The viewer goes first because it was given a bare pointer to the controller, which in
    // turn was made from the project.
    void TearDown() override
    {
        QSettings().remove(QLatin1String(Prax::SettingsNamesModel::kDisplaySRGB));
        m_viewer.reset();
        m_controller.reset();
        m_project.reset();
    }

    Prax::ProjectViewLayer *layer() const { return m_viewer->viewLayer(); }

    // repaint() paints before it returns, so the grab holds every state change made up to this
    // call; update() would only queue a paint. The tests also call this just to make the layer
    // refresh values it works out while painting. The cast relies on the viewer using a QGLWidget
    // as its viewport. The grab keeps alpha, and the fixed format makes two grabs comparable pixel
    // by pixel.
    QImage frame()
    {
        auto *gl = static_cast<QGLWidget *>(m_viewer->viewport());
        gl->repaint();
        return gl->grabFrameBuffer(true).convertToFormat(QImage::Format_ARGB32);
    }

    Prax::PartSP partNamed(const QString &name) const
    {
        for (const Prax::PartSP &part : m_project->m_parts)
            if (part->name == name)
                return part;
        return {};
    }

    // A group node of the part tree with at least one item below it.
    Prax::Project::PartTree *firstGroupNode(Prax::Project::PartTree *node) const
    {
        // Depth first: a child is tested before its own descendants, and those before the next
        // sibling. The node passed in is not tested itself, and the result is null when no group
        // qualifies.
        for (Prax::Project::PartTree *child : node->children) {
            if (!child->isItem && child->groupObject && !child->children.isEmpty())
                return child;
            if (Prax::Project::PartTree *found = firstGroupNode(child))
                return found;
        }
        return nullptr;
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlives the project
    // opened from it.
    QTemporaryDir m_folder;
    QSharedPointer<Prax::Project> m_project;
    std::unique_ptr<Prax::ProjectController> m_controller;
    std::unique_ptr<Prax::ProjectViewer> m_viewer;
};

// Counts a pixel once if any of its channels differs, alpha included, with no tolerance. The loops
// run over the size of a, so b must be at least as large; callers compare sizes first or grab both
// images from a viewer of unchanged size.
int differingPixels(const QImage &a, const QImage &b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++count;
    return count;
}

TEST_F(ProjectViewerTest, ShowsTheRenderedProject)
{
    // Grabbed before the output buffer is read, so that both images come from the same paint.
    const QImage shown = frame();
    ASSERT_EQ(shown.size(), QSize(64, 48));
    QImage rendered;
    {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        rendered = layer()->renderer()->outputBufferImage(Prax::ProjectRenderer::kFinalOutputBuffer);
    }
    ASSERT_EQ(rendered.size(), QSize(64, 48));
    // Display sRGB is off: the viewer shows the output's values.
    int close = 0;
    // Only red is compared, and one level of difference is allowed for rounding. Of the 64 * 48 =
    // 3072 pixels, at least 3070 must agree.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            if (std::abs(qRed(shown.pixel(x, y)) - qRed(rendered.pixel(x, y))) <= 1)
                ++close;
    EXPECT_GE(close, 64 * 48 - 2);
    // Not a blank viewer.
    QImage flat(shown.size(), shown.format());
    // Filled with the corner pixel's colour, so the count below is the number of pixels unlike
    // that corner. More than 307 of the 3072 must be.
    flat.fill(shown.pixel(0, 0));
    EXPECT_GT(differingPixels(shown, flat), 64 * 48 / 10);
}

TEST_F(ProjectViewerTest, OutputOneShowsTheAlphaPassAndZeroReturns)
{
    // Kept both as the image the alpha pass must differ from and as the one that output 0 must
    // bring back.
    const QImage finalImage = frame();
    layer()->setOutput(1);
    EXPECT_EQ(layer()->renderer()->renderOutput, 1);
    const QImage alpha = frame();
    EXPECT_GT(differingPixels(finalImage, alpha), 64 * 48 / 10);
    // The alpha pass is grey.
    for (int y = 0; y < 48; y += 7)
        for (int x = 0; x < 64; x += 7)
            EXPECT_EQ(qRed(alpha.pixel(x, y)), qGreen(alpha.pixel(x, y)));
    layer()->setOutput(0);
    // An exact match: switching outputs must leave nothing behind in the final image.
    EXPECT_EQ(differingPixels(finalImage, frame()), 0);
}

// The window's image drawing as it was before it picked a program version
// and a filter per draw and skipped the clear under a covering image: one
// program with a per-pixel sRGB branch, linear minification, always a
// clear. The frames the viewer shows must not differ from it by a pixel.
class ReferenceTextureProgram : public OpenGL::ShaderProgram
{
public:
    // Compiles and links at once, so a GL context must be current when an object is made. Errors
    // are not reported here; the test reads them through isLinked() and log().
    ReferenceTextureProgram()
    {
        addShaderFromSourceCode(OpenGL::Shader::Vertex,
                                "#version 120\n"
                                "attribute highp vec2 aVertexPosition;\n"
                                "attribute highp vec2 aTextureCoord;\n"
                                "uniform highp mat4 uMVMatrix;\n"
                                "uniform highp mat4 uPMatrix;\n"
                                "varying highp vec2 vTextureCoord;\n"
                                "void main()\n"
                                "{\n"
                                "    gl_Position = uPMatrix * uMVMatrix * vec4(aVertexPosition, 0.0, 1.0);\n"
                                "    vTextureCoord = aTextureCoord;\n"
                                "}\n");
        // The encoding is a straight line near black and a power curve above it. For example 0.5
        // becomes 1.055 * 0.5^(1/2.4) - 0.055, about 0.735. Alpha goes through the same function,
        // which leaves 0 and 1 as they are.
        addShaderFromSourceCode(OpenGL::Shader::Fragment,
                                "#version 120\n"
                                "varying highp vec2 vTextureCoord;\n"
                                "uniform sampler2D uTexture;\n"
                                "uniform bool uDisplaySRGB;\n"
                                "float encodeSRGB(float v)\n"
                                "{\n"
                                "    if (v < 0.0031308049535603713)\n"
                                "        return 12.92 * v;\n"
                                "    return 1.055 * pow(v, 1.0 / 2.4) - 0.055;\n"
                                "}\n"
                                "void main()\n"
                                "{\n"
                                "    vec4 c = texture2D(uTexture, vTextureCoord);\n"
                                "    if (uDisplaySRGB)\n"
                                "        c = vec4(encodeSRGB(c.r), encodeSRGB(c.g), encodeSRGB(c.b), encodeSRGB(c.a));\n"
                                "    gl_FragColor = c;\n"
                                "}\n");
        link();
    }
};

TEST_F(ProjectViewerTest, FramesMatchTheUnoptimisedDrawing)
{
    ReferenceTextureProgram reference;
    auto *gl = static_cast<QGLWidget *>(m_viewer->viewport());
    const QSize imageSize = m_project->m_size;
    // At zoom 1 the image exactly fills the view, so a shift uncovers a border that must show the
    // clear colour. Half a pixel puts the samples between texels, where the filter matters. Zoom
    // 1.5 makes the image 96 by 72, so an offset of -4 still covers the 64 by 48 view. Zoom 0.5
    // makes it 32 by 24, which tests minification with background around it.
    const struct {
        const char *name;
        float zoom;
        QVector2D translation;
    } placements[] = {
        {"1:1 covering", 1.0f, QVector2D(0, 0)},
        {"1:1 shifted by whole pixels", 1.0f, QVector2D(5, -3)},
        {"1:1 shifted by half a pixel", 1.0f, QVector2D(0.5f, 0)},
        {"zoomed in covering", 1.5f, QVector2D(-4, -4)},
        {"zoomed out", 0.5f, QVector2D(3, 2)},
    };
    for (const bool srgb : {false, true}) {
        // The viewer picks the setting up at its next paint. TearDown removes it again.
        QSettings().setValue(QLatin1String(Prax::SettingsNamesModel::kDisplaySRGB), srgb);
        for (const auto &placement : placements) {
            SCOPED_TRACE(testing::Message() << placement.name << (srgb ? ", sRGB" : ", linear"));
            layer()->viewTransform.setTransform(placement.translation, QVector2D(placement.zoom, placement.zoom), 0);
            // Must be grabbed before the drawing below, which overwrites the same window
            // framebuffer.
            const QImage shown = frame();

            // The raw GL calls that follow act on whatever context is current, and they are meant
            // for the viewport's own.
            gl->makeCurrent();
            if (!reference.isLinked())
                FAIL() << reference.log().toStdString();
            const int width = int(layer()->boundingRect().width());
            const int height = int(layer()->boundingRect().height());
            // Framebuffer 0 is the window itself, which is what the grab at the end reads.
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glViewport(0, 0, width, height);
            // Stale content the clear must remove.
            glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            // Alpha is cleared to 0 as well, since the grabs include alpha and the comparison
            // counts it.
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            // With blending on, the texture's alpha would mix its colours with the cleared
            // background instead of replacing it.
            glDisable(GL_BLEND);
            QMatrix4x4 modelView;
            // The product applies the view transform to a vertex first and this scale second. The
            // scale turns viewer pixels into image units, which the projection below spans. In a
            // viewer 128 wide, a 64 wide image would get a factor of 0.5, so x = 128 lands on 64,
            // the right edge. Here both sizes are 64 by 48 and the factors are 1.
            modelView.scale(float(imageSize.width()) / float(width), float(imageSize.height()) / float(height));
            modelView *= layer()->viewTransform.glMatrix();
            QMatrix4x4 projection;
            // Bottom is 0 and top is the image height, so y grows upwards as it does in a
            // framebuffer's texture and the image is not flipped.
            projection.ortho(0.0f, float(imageSize.width()), 0.0f, float(imageSize.height()), -1.0f, 1.0f);
            OpenGL::FramebufferObject *output =
                layer()->renderer()->outputFramebuffer(Prax::ProjectRenderer::kFinalOutputBuffer);
            ASSERT_TRUE(output);
            const OpenGL::Texture texture = output->texture();
            reference.bind();
            texture.bind(0, GL_LINEAR);
            // Filters belong to the texture, not to the program, so the viewer's paint may have
            // left others on it. Linear when shrinking and nearest when enlarging are the
            // reference's fixed choice.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            // Uniforms are set on the bound program, so this has to come after bind(). The 0 is
            // the texture unit that the texture was bound to above.
            reference.setUniformValue("uTexture", 0);
            reference.setUniformValue("uPMatrix", projection);
            reference.setUniformValue("uMVMatrix", modelView);
            reference.setUniformValue("uDisplaySRGB", srgb ? 1 : 0);
            Prax::drawLayerQuad(&reference, imageSize.width(), imageSize.height());
            reference.release();
            texture.unbind(0, false);
            // The grab reads the framebuffer without painting the widget, so it returns the
            // reference drawing and not another frame of the viewer.
            const QImage expected = gl->grabFrameBuffer(true).convertToFormat(QImage::Format_ARGB32);

            ASSERT_EQ(shown.size(), expected.size());
            EXPECT_EQ(differingPixels(shown, expected), 0);
        }
    }
}

TEST_F(ProjectViewerTest, OverlayTexturesOfGroupsAndParts)
{
    Prax::Project::PartTree *groupNode = firstGroupNode(m_project->partTree());
    ASSERT_TRUE(groupNode);
    const Prax::PartGroupSP group = groupNode->groupObject;
    OpenGL::Texture coverage;
    OpenGL::Texture refraction;
    // Held to the end of the test because the thumbnail rendering below needs a current context.
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());

    // An expanded group has no overlay of its own, even if merged textures from an earlier
    // collapse are still there.
    group->collapsed = false;
    EXPECT_FALSE(Prax::ProjectViewLayer::partOverlayTextures(m_project.data(), group, &coverage, &refraction));

    group->collapsed = true;
    // A collapsed group needs its merged textures. Emptying this one makes the call fail until
    // renderPartThumbnail() has filled it again.
    group->mergedUVTexture = OpenGL::Texture();
    EXPECT_FALSE(Prax::ProjectViewLayer::partOverlayTextures(m_project.data(), group, &coverage, &refraction));
    layer()->renderer()->renderPartThumbnail(group);
    ASSERT_FALSE(group->mergedUVTexture.isNull());
    EXPECT_TRUE(Prax::ProjectViewLayer::partOverlayTextures(m_project.data(), group, &coverage, &refraction));
    EXPECT_EQ(coverage, group->mergedUVTexture);
    EXPECT_EQ(refraction, group->mergedRefrShadingTexture);

    // A single part needs no thumbnail first; its coverage is as wide as the project, 64 pixels.
    const Prax::PartSP part = m_project->m_parts.first();
    EXPECT_TRUE(Prax::ProjectViewLayer::partOverlayTextures(m_project.data(), part, &coverage, &refraction));
    EXPECT_EQ(coverage.width(), m_project->m_size.width());
}

TEST_F(ProjectViewerTest, SelectionOutlinesFollowTheOwnLock)
{
    // Taken before anything is selected; every later count in this test is measured against it.
    const QImage plain = frame();
    Prax::Project::PartTree *groupNode = firstGroupNode(m_project->partTree());
    ASSERT_TRUE(groupNode);
    Prax::PartSP part;
    // Looks only at direct children and keeps the last item found. The part must sit right in the
    // group for the group's lock to apply to it.
    for (Prax::Project::PartTree *child : groupNode->children)
        if (child->isItem)
            part = child->item;
    ASSERT_TRUE(part);

    // Only a part's own lock suppresses its outline. A lock that comes from the group leaves the
    // outline in place, which the third case pins down.
    const struct {
        const char *name;
        bool ownLock;
        bool groupLock;
        bool collapsed;
        bool outlined;
    } cases[] = {
        {"unlocked part", false, false, false, true},
        {"locked on its own", true, false, false, false},
        {"locked through its group", false, true, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        part->locked = c.ownLock;
        groupNode->groupObject->locked = c.groupLock;
        // Has to follow each change of a lock and come before the selection, so the layer works
        // with the new state.
        m_project->updateEffectiveParts();
        layer()->setSelectedParts({part});
        const int changed = differingPixels(plain, frame());
        if (c.outlined)
            EXPECT_GT(changed, 0);
        else
            EXPECT_EQ(changed, 0);
    }
    // Clears the locks so that none of the cases above affects the group checks below.
    part->locked = false;
    groupNode->groupObject->locked = false;
    m_project->updateEffectiveParts();

    // An expanded group is not outlined; collapsed, it is outlined whole.
    const Prax::PartGroupSP group = groupNode->groupObject;
    group->collapsed = false;
    layer()->setSelectedParts({group});
    EXPECT_EQ(differingPixels(plain, frame()), 0);
    group->collapsed = true;
    {
        // Fills the group's merged textures, without which a collapsed group has no overlay to
        // draw.
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        layer()->renderer()->renderPartThumbnail(group);
    }
    // The selection was not set again after collapsing, so the layer has to look at the group's
    // state when it draws.
    EXPECT_GT(differingPixels(plain, frame()), 0);

    // Overlays off: nothing but the image.
    layer()->setShowOverlays(false);
    EXPECT_EQ(differingPixels(plain, frame()), 0);
    // Switched back on first, so that the next zero is due to the temporary hiding alone.
    layer()->setShowOverlays(true);
    layer()->hideOverlaysTemporarily();
    EXPECT_EQ(differingPixels(plain, frame()), 0);
    layer()->showOverlaysTemporarily();
    // The outline returns without a new selection: hiding overlays must not drop what is selected.
    EXPECT_GT(differingPixels(plain, frame()), 0);
}

TEST_F(ProjectViewerTest, HoverTintsUnlockedPartsOnly)
{
    const QImage plain = frame();
    const Prax::PartSP part = m_project->m_parts.first();
    layer()->setHoveredPart(part);
    EXPECT_EQ(layer()->hoveredPart(), part);
    EXPECT_GT(differingPixels(plain, frame()), 0);
    part->locked = true;
    m_project->updateEffectiveParts();
    // Moves the hover to another part first, so that the next call is a real change and not a
    // repeat of the part already hovered.
    layer()->setHoveredPart(m_project->m_parts.last());
    layer()->setHoveredPart(part);
    // Hovering a locked part clears the hover; it does not leave the previous part tinted.
    EXPECT_FALSE(layer()->hoveredPart());
    EXPECT_EQ(differingPixels(plain, frame()), 0);
}

TEST_F(ProjectViewerTest, LensDistortionSumsTheEnabledLensEffects)
{
    // The effect files are read first so that the registry can create the lens effect by its key.
    Prax::readAllEffectFiles();
    const Prax::FilterSP filter(new Prax::Filter);
    const Prax::EffectSP first = Prax::EffectRegistry::Instance()->createEffect(QStringLiteral("lens"));
    const Prax::EffectSP second = Prax::EffectRegistry::Instance()->createEffect(QStringLiteral("lens"));
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->name, QStringLiteral("Lens"));
    first->setProperty(QStringLiteral("uLensDistortion"), 0.2f);
    second->setProperty(QStringLiteral("uLensDistortion"), 0.1f);
    filter->effects = {first, second};
    layer()->setFilter(filter);
    // The image is thrown away. The frame is needed because the layer works the distortion out
    // while painting.
    frame();
    // 0.2 + 0.1, with a tolerance because neither number is exact as a float.
    EXPECT_NEAR(layer()->lensDistortion(), 0.3f, 1e-6);
    second->enabled = false;
    frame();
    EXPECT_NEAR(layer()->lensDistortion(), 0.2f, 1e-6);
    // The effect is still enabled with 0.2, but the layer goes by the exact name "Lens", so the
    // sum falls to 0.
    first->name = QStringLiteral("Lens copy");
    frame();
    EXPECT_FLOAT_EQ(layer()->lensDistortion(), 0.0f);
    layer()->setFilter(Prax::FilterSP());
    frame();
    EXPECT_FLOAT_EQ(layer()->lensDistortion(), 0.0f);
}

TEST_F(ProjectViewerTest, ReplacingHandlesDeletesTheOldOnes)
{
    int deleted = 0;
    auto *a = new CountedHandle(&deleted);
    auto *b = new CountedHandle(&deleted);
    // The layer takes ownership of both pointers; the test must not delete them.
    layer()->setEffectHandles({a, b});
    frame();
    // The window system may cause extra paints, so the exact count is open. Both handles must
    // still have been painted equally often.
    EXPECT_GE(a->paints, 1);
    EXPECT_EQ(b->paints, a->paints);
    layer()->hideOverlaysTemporarily();
    // Read after hiding, so the next frame must leave the count as it is.
    const int painted = a->paints;
    frame();
    EXPECT_EQ(a->paints, painted);
    // Deletes both handles although overlays are hidden. From here a and b dangle, and only the
    // outside counter may be read.
    layer()->setEffectHandles({});
    EXPECT_EQ(deleted, 2);
    EXPECT_TRUE(layer()->effectHandles().isEmpty());
    EXPECT_FALSE(layer()->grabbedHandle());
}

// A resize while panels slide (the window maximised as a panel opens)
// puts them where the new size wants them, not where the slide was going.
TEST_F(ProjectViewerTest, AResizeDuringASlidePlacesThePanelsForTheNewSize)
{
    auto *opening =
        new Prax::ViewerPanel(panelClient(QStringLiteral("lightPanel"), 300, 200), Prax::ViewerPanel::Right);
    auto *closing =
        new Prax::ViewerPanel(panelClient(QStringLiteral("lookPanel"), 300, 200), Prax::ViewerPanel::Left);
    m_viewer->addItem(opening);
    m_viewer->addItem(closing);
    // The closing panel must first be fully open, or it would have nothing to slide away from.
    closing->setShown(true);
    waitForSlides();
    ASSERT_TRUE(closing->isVisible());

    // Both slides start here and no events run before the resize, so it is sure to arrive while
    // they are under way.
    opening->setShown(true);
    closing->setShown(false);
    m_viewer->resize(800, 600);
    QApplication::processEvents();
    // Gives a slide that survived the resize time to reach its old target, which the checks below
    // would then notice.
    waitForSlides();

    // A panel is its client plus 6 pixels for the grip, 300 + 6 = 306 wide, and takes the viewer's
    // full height. On the right it starts at 800 - 306 = 494.
    EXPECT_EQ(opening->geometry(), QRectF(494, 0, 306, 600));
    EXPECT_TRUE(opening->isVisible());
    EXPECT_FALSE(closing->isVisible());
    // A closed panel is parked far outside the scene but still takes its height from the new size.
    EXPECT_EQ(closing->geometry(), QRectF(-10000, -10000, 306, 600));
}

TEST_F(ProjectViewerTest, ResizeLaysOutTheScenesLayersAndPanels)
{
    auto *left = new Prax::ViewerPanel(panelClient(QStringLiteral("lookPanel"), 300, 200), Prax::ViewerPanel::Left);
    auto *right =
        new Prax::ViewerPanel(panelClient(QStringLiteral("lightPanel"), 300, 200), Prax::ViewerPanel::Right);
    auto *hidden =
        new Prax::ViewerPanel(panelClient(QStringLiteral("materialPanel"), 300, 200), Prax::ViewerPanel::Right);
    m_viewer->addItem(left);
    m_viewer->addItem(right);
    m_viewer->addItem(hidden);
    left->setShown(true);
    right->setShown(true);
    waitForSlides();
    m_viewer->resize(800, 600);
    QApplication::processEvents();

    EXPECT_EQ(m_viewer->scene()->sceneRect(), QRectF(0, 0, 800, 600));
    EXPECT_EQ(m_viewer->sceneRect(), QRectF(0, 0, 800, 600));
    EXPECT_EQ(layer()->geometry(), QRectF(0, 0, 800, 600));
    EXPECT_EQ(m_viewer->panZoomLayer()->geometry(), QRectF(0, 0, 800, 600));
    EXPECT_EQ(layer()->viewTransform.viewRect(), QRectF(0, 0, 800, 600));
    EXPECT_EQ(left->geometry(), QRectF(0, 0, 306, 600));
    EXPECT_EQ(right->geometry(), QRectF(494, 0, 306, 600));
    // Parked 10000 to the left of and above its place: 494 - 10000 = -9506 and 0 - 10000 = -10000.
    // It overlaps the other right panel's slot because only one of them is shown.
    EXPECT_EQ(hidden->geometry(), QRectF(-9506, -10000, 306, 600));
    // In the order they were added, hidden ones included.
    EXPECT_EQ(m_viewer->panels(), QVector<Prax::ViewerPanel *>({left, right, hidden}));
}

TEST_F(ProjectViewerTest, StripsLessTallThanTheViewerAreNotDrawn)
{
    // The scene owns the item from addItem() on.
    auto *counter = new PaintCounter;
    m_viewer->scene()->addItem(counter);
    // The height alone decides. A strip 10 wide and 48 tall is painted, while one of full width
    // that is a single pixel short, 47 of 48, is skipped. The counter lies inside both, so a count
    // of 0 means that nothing was drawn.
    const struct {
        const char *name;
        QRect rect;
        int paints;
    } cases[] = {
        {"full height, part of the width", QRect(0, 0, 10, 48), 1},
        {"less tall than the viewer", QRect(0, 0, 64, 47), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        counter->paints = 0;
        // Sent straight to the viewport, so the exposed area is exactly this rectangle and Qt
        // cannot merge it with other pending updates.
        QPaintEvent event(c.rect);
        QApplication::sendEvent(m_viewer->viewport(), &event);
        EXPECT_EQ(counter->paints, c.paints);
    }
}

TEST_F(ProjectViewerTest, DropsReachTheWidgetInsideAPanel)
{
    auto *client = panelClient(QStringLiteral("materialPanel"), 200, 300);
    auto *list = new DropRecorder(client);
    // Set off from the client's corner, so that a missing step in the coordinate mapping would
    // change the recorded position.
    list->setGeometry(20, 40, 150, 200);
    auto *panel = new Prax::ViewerPanel(client, Prax::ViewerPanel::Right);
    m_viewer->addItem(panel);
    panel->setShown(true);
    waitForSlides();
    m_viewer->resize(800, 600);
    QApplication::processEvents();
    // The panel is 206 wide at x 594; its client starts 6 pixels in.
    ASSERT_TRUE(VkTest::waitForEqual([&] { return panel->geometry(); }, QRectF(594, 0, 206, 600)));

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"))});
    // Qt hands a drop to the widget that accepted the drag on entry.
    const QPoint atList(600 + 30, 50);
    QDragEnterEvent enter(atList, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_viewer->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(atList, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(Qt::CopyAction);
    QApplication::sendEvent(m_viewer->viewport(), &drop);
    EXPECT_EQ(list->drops, 1);
    // The viewport's (630, 50) less the client's corner at (600, 0) is (30, 50); less the list's
    // corner at (20, 40) it is (10, 10).
    EXPECT_EQ(list->position, QPoint(10, 10));
    // The drop offered copy and move, but the widget must be offered only the action chosen above.
    EXPECT_EQ(list->actions, Qt::DropActions(Qt::CopyAction));
}

TEST_F(ProjectViewerTest, WheelOverAPanelDoesNotZoomTheImage)
{
    auto *panel = new Prax::ViewerPanel(panelClient(QStringLiteral("lightPanel"), 200, 300), Prax::ViewerPanel::Right);
    m_viewer->addItem(panel);
    // Resized before the panel opens, so it slides straight to its final place at 800 - 206 = 594.
    m_viewer->resize(800, 600);
    panel->setShown(true);
    waitForSlides();
    ASSERT_TRUE(VkTest::waitForEqual([&] { return panel->geometry(); }, QRectF(594, 0, 206, 600)));
    // The panel covers x from 594 to 800, and its first 6 pixels are the grip. So 596 hits the
    // grip, 700 the client, and 300 the image beside the panel.
    const struct {
        const char *name;
        QPoint pos;
        bool zooms;
    } cases[] = {
        {"over the panel's client", QPoint(700, 100), false},
        {"over its grip", QPoint(596, 100), false},
        {"over the image", QPoint(300, 100), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Read again for each case, so a zoom in one case does not count in the next.
        const float zoom = layer()->viewTransform.zoom();
        // An angle delta of 120 is one notch of an ordinary wheel. The position is given both in
        // the viewport and on the screen, as a real event has it.
        QWheelEvent wheel(QPointF(c.pos), QPointF(m_viewer->viewport()->mapToGlobal(c.pos)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_viewer->viewport(), &wheel);
        EXPECT_EQ(layer()->viewTransform.zoom() != zoom, c.zooms);
    }
}

TEST_F(ProjectViewerTest, DragThatNoItemAcceptsIsIgnored)
{
    // Until the layer takes materials and textures, make it refuse.
    layer()->setAcceptDrops(false);
    QMimeData data;
    data.setText(QStringLiteral("nothing"));
    // Qt sends an enter before any move, so the test keeps to that order.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_viewer->viewport(), &enter);
    QDragMoveEvent move(QPoint(21, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_viewer->viewport(), &move);
    EXPECT_FALSE(move.isAccepted());
    // Checked apart from acceptance: the event starts out with copy as its action, and the viewer
    // must reset that too.
    EXPECT_EQ(move.dropAction(), Qt::IgnoreAction);
}

TEST_F(ProjectViewerTest, DestroyingTheViewerDestroysThePanelsClients)
{
    // A QPointer turns null when its object is destroyed, so it can be asked afterwards where a
    // plain pointer would dangle.
    QPointer<QWidget> client = panelClient(QStringLiteral("partPanel"), 200, 300);
    m_viewer->addItem(new Prax::ViewerPanel(client, Prax::ViewerPanel::Left));
    // The viewer takes its panels with it, and each panel its client. TearDown resets the same
    // pointer again, which does nothing when it is empty.
    m_viewer.reset();
    EXPECT_TRUE(client.isNull());
}

// The 1920x1080 sample in a 1920x1080 viewer, fitted and turned, with the
// tint of a hovered part; saved for a person to look at when
// VK_UI_SCREENSHOT_DIR names a folder.
TEST(ProjectViewerScreenshotTest, SampleFittedAndRotatedWithHoveredPart)
{
    QString error;
    QSharedPointer<Prax::Project> project(new Prax::Project);
    ASSERT_TRUE(project->open(QStringLiteral(VK_SAMPLE_PROJECT), error, true)) << error.toStdString();
    {
        // Reading happens in the constructor, so errors can be asked for right away.
        Prax::XMLProjectReader reader(project.data(), QStringLiteral(VK_SAMPLE_PROJECT), false);
        ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    }
    ASSERT_EQ(project->m_size, QSize(1920, 1080));
    {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        QStringList errors;
        Prax::ProjectTextureManager::Instance()->initializeTexturesForFrame(project.data(), errors, nullptr);
    }
    const Prax::LookSP look = project->workingLook();
    look->updateEnabledState(project.data());
    look->updateEffectiveColors(project.data());
    look->updateEffectiveMaterials(project.data());
    QSettings().setValue(QLatin1String(Prax::SettingsNamesModel::kDisplaySRGB), true);
    auto controller = VkUITest::makeController(project);
    {
        // The block ends the viewer's life before the controller and project it shows are released
        // below.
        Prax::ProjectViewer viewer(controller.get());
        viewer.resize(1920, 1080);
        viewer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer, VkTest::kExposeTimeoutMs));
        // Fitting comes first; turning about the viewer's centre (960, 540) afterwards keeps the
        // fitted size and the centre in place.
        viewer.panZoomLayer()->zoomToFit();
        viewer.viewLayer()->viewTransform.rotateAbout(QPointF(960, 540), 12.0f);
        Prax::PartSP hovered;
        // The last part named "Label" wins if there are several. The assertion below stops the
        // test if the sample has none.
        for (const Prax::PartSP &part : project->m_parts)
            if (part->name == QLatin1String("Label"))
                hovered = part;
        ASSERT_TRUE(hovered);
        viewer.viewLayer()->setHoveredPart(hovered);
        // A locked part would be refused and leave the hover empty, and the picture would then
        // lack its tint.
        ASSERT_EQ(viewer.viewLayer()->hoveredPart(), hovered);
        auto *gl = static_cast<QGLWidget *>(viewer.viewport());
        gl->repaint();
        // Grabbed without alpha, so the saved picture is opaque.
        const QImage shot = gl->grabFrameBuffer(false);
        ASSERT_EQ(shot.size(), QSize(1920, 1080));
        // Rotated and fitted, the corners show no image; the centre does.
        EXPECT_EQ(qRed(shot.pixel(2, 2)) + qGreen(shot.pixel(2, 2)) + qBlue(shot.pixel(2, 2)), 0);
        // Samples every tenth pixel of the middle 720 by 480 area, 48 rows of 72, or 3456 points.
        // More than a quarter, 864, must be brighter than near black.
        int lit = 0;
        for (int y = 300; y < 780; y += 10)
            for (int x = 600; x < 1320; x += 10)
                if (qGray(shot.pixel(x, y)) > 10)
                    ++lit;
        EXPECT_GT(lit, 48 * 72 / 4);
        // Empty when the variable is not set; the test then writes no file and the checks above
        // are all it does.
        const QString folder = QString::fromLocal8Bit(qgetenv("VK_UI_SCREENSHOT_DIR"));
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            EXPECT_TRUE(shot.save(QDir(folder).filePath(QStringLiteral("viewer-sample-fitted-rotated-hover.png"))));
        }
    }
    // No fixture cleans up after this test, so it removes the setting itself.
    QSettings().remove(QLatin1String(Prax::SettingsNamesModel::kDisplaySRGB));
    controller.reset();
    // Kept current while the last reference held here goes, since freeing GL textures needs a
    // context.
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    project.reset();
}

} // namespace
