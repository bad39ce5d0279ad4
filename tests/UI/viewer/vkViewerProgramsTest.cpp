/*
 * Draws with the two viewer shader programs and reads single pixels or the whole image back to
 * compare them with computed colours. DrawTextureProgram is checked for its optional sRGB
 * encoding, in a float target and in the window, and for sharp enlargement; ObjectHighlightProgram
 * for its fill and outline. OpenGL state lasts from one draw to the next, so each test sets the
 * viewport it needs, and blending is turned off where the shader's own output is to be read. The
 * GLEW header has to come before other headers that include OpenGL.
 */
#include <GL/glew.h>

#include "OpenGL/vkGLTestContext.h"

#include "UI/viewer/vkViewTransform.h"
#include "UI/viewer/vkViewerPrograms.h"

#include "Model/settings/vkSettingsNames.h"

#include "OpenGL/vkFramebufferObject.h"
#include "OpenGL/vkTexture.h"

#include <QGLWidget>
#include <QImage>
#include <QMatrix4x4>
#include <QSettings>
#include <QVector4D>

#include <array>
#include <memory>

namespace {

void setDisplaySRGB(bool on)
{
    QSettings().setValue(QLatin1String(Prax::SettingsNamesModel::kDisplaySRGB), on);
}

// A half-float source of one colour, as the renderer's output is.
std::unique_ptr<OpenGL::FramebufferObject> solidSource(const QSize &size, const std::array<float, 4> &value)
{
    // Half floats keep small values that eight bits would distort: 0.002 * 255 is 0.51, which
    // would be stored as 1/255, almost twice as much.
    auto source = std::make_unique<OpenGL::FramebufferObject>(
        QStringLiteral("source"), size, OpenGL::FramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA16F_ARB);
    source->bind();
    glViewport(0, 0, size.width(), size.height());
    glClearColor(value[0], value[1], value[2], value[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    source->release();
    return source;
}

std::array<float, 4> readPixel(int x, int y)
{
    // No colour drawn here has a component of -9, so a read that fails shows up in the comparison.
    std::array<float, 4> pixel = {-9, -9, -9, -9};
    // Reads from the framebuffer bound at the time, so callers must do this before they release
    // their target.
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, pixel.data());
    return pixel;
}

class ViewerProgramsTest : public GLTest
{
protected:
    // Stored settings outlive a test, so the next one is given a linear display again.
    void TearDown() override { setDisplaySRGB(false); }
};

TEST_F(ViewerProgramsTest, DrawTextureEncodesToSRGBOnlyWhenAsked)
{
    const auto source = solidSource(QSize(4, 4), {0.5f, 0.002f, 0.0f, 1.0f});
    // 0.5 encodes to 1.055 * 0.5^(1/2.4) - 0.055 = 0.7354. 0.002 lies below 0.0031308, where sRGB
    // is a straight line, and gives 12.92 * 0.002 = 0.02584. Alpha is not encoded.
    const struct {
        bool displaySRGB;
        std::array<float, 4> expected;
    } cases[] = {
        {true, {0.7354f, 0.02584f, 0.0f, 1.0f}},
        {false, {0.5f, 0.002f, 0.0f, 1.0f}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.displaySRGB ? "display sRGB" : "linear display");
        Prax::DrawTextureProgram program(c.displaySRGB);
        ASSERT_TRUE(program.isLinked()) << program.log().toStdString();
        EXPECT_EQ(program.encodesSRGB(), c.displaySRGB);
        OpenGL::FramebufferObject target(QStringLiteral("target"), QSize(4, 4),
                                         OpenGL::FramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA16F_ARB);
        target.bind();
        glViewport(0, 0, 4, 4);
        glDisable(GL_BLEND);
        // With an identity matrix the image fills the viewport, and as it has one colour, the
        // choice of pixel to read does not matter.
        program.execute(source->texture(), QSize(4, 4), QMatrix4x4());
        const std::array<float, 4> pixel = readPixel(2, 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(pixel[size_t(i)], c.expected[size_t(i)], 0.002) << "component " << i;
        target.release();
    }
}

TEST_F(ViewerProgramsTest, DrawTextureInTheEightBitWindow)
{
    const auto source = solidSource(QSize(8, 8), {0.5f, 0.5f, 0.5f, 1.0f});
    QGLWidget *window = VkTest::glTestWidget();
    const struct {
        bool displaySRGB;
        // 0.7354 * 255 is 187.5 and 0.5 * 255 is 127.5; the tolerance of 1 allows for rounding
        // either way.
        int expected;
    } cases[] = {{true, 188}, {false, 128}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.displaySRGB ? "display sRGB" : "linear display");
        Prax::DrawTextureProgram program(c.displaySRGB);
        window->makeCurrent();
        // Framebuffer 0 is the window itself, not an offscreen target.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, 8, 8);
        glDisable(GL_BLEND);
        program.execute(source->texture(), QSize(8, 8), QMatrix4x4());
        unsigned char pixel[4] = {0, 0, 0, 0};
        // Nothing swaps the buffers, so what was drawn is still in the back buffer.
        glReadBuffer(GL_BACK);
        glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_NEAR(int(pixel[0]), c.expected, 1);
        EXPECT_NEAR(int(pixel[1]), c.expected, 1);
    }
}

TEST_F(ViewerProgramsTest, ZoomedInImageShowsSharpBlocks)
{
    // A 4x2 image of distinct pixels, zoomed 4 times into a 16x8 view.
    QImage image(4, 2, QImage::Format_ARGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, y, qRgb(40 + 60 * x, 30 + 100 * y, 200 - 40 * x));
    OpenGL::Texture texture(QStringLiteral("blocks"), image);
    Prax::DrawTextureProgram program(false);
    OpenGL::FramebufferObject target(QStringLiteral("view"), QSize(16, 8), GL_TEXTURE_2D);

    ViewTransform transform;
    transform.zoomTo(QPointF(0, 0), 4.0f);
    // As the layer builds it: the program's projection is over the image
    // size, the view is 16x8.
    QMatrix4x4 modelView;
    // 4/16 and 2/8 are both a quarter, which the zoom of 4 brings back to 1, so the image exactly
    // fills the view.
    modelView.scale(4.0f / 16.0f, 2.0f / 8.0f);
    modelView *= transform.glMatrix();

    target.bind();
    glViewport(0, 0, 16, 8);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    program.execute(texture, QSize(4, 2), modelView);
    target.release();
    const QImage view = target.toImage();
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            SCOPED_TRACE(testing::Message() << "view pixel " << x << "," << y);
            // Integer division finds the source pixel of a block: view pixel (7, 3) shows image
            // pixel (1, 0). Exact equality would fail if neighbouring pixels were mixed at a
            // block's border.
            EXPECT_EQ(view.pixel(x, y), image.pixel(x / 4, y / 4));
        }
    }
}

TEST_F(ViewerProgramsTest, HighlightTintsInsideAndOutlinesTheEdge)
{
    // Coverage: an 8x8 square in the middle of a 32x32 pass.
    QImage uv(32, 32, QImage::Format_ARGB32);
    uv.fill(qRgba(0, 0, 0, 0));
    // Rows and columns 12 to 19 of 32 lie symmetrically, so the square stays in place even if the
    // rows are counted from the other end.
    for (int y = 12; y < 20; ++y)
        for (int x = 12; x < 20; ++x)
            uv.setPixel(x, y, qRgba(255, 255, 255, 255));
    OpenGL::Texture coverage(QStringLiteral("uv"), uv);
    QImage empty(32, 32, QImage::Format_ARGB32);
    // Left fully transparent, so that the coverage alone decides what is highlighted.
    empty.fill(qRgba(0, 0, 0, 0));
    OpenGL::Texture refraction(QStringLiteral("refr"), empty);

    Prax::ObjectHighlightProgram program;
    ASSERT_TRUE(program.isLinked()) << program.log().toStdString();
    OpenGL::FramebufferObject target(QStringLiteral("overlay"), QSize(32, 32), OpenGL::FramebufferObject::NoAttachment,
                                     GL_TEXTURE_2D, GL_RGBA16F_ARB);
    // The two colours differ in all four components, so a reading tells which of them was drawn.
    const QVector4D fill(0.2f, 0.4f, 0.6f, 0.3f);
    const QVector4D stroke(1.0f, 0.5f, 0.0f, 0.8f);
    target.bind();
    glViewport(0, 0, 32, 32);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);
    program.execute(coverage, refraction, fill, stroke, QSize(32, 32), 1.0f, 0.0f, QMatrix4x4());

    const auto inside = readPixel(16, 16);
    // The colour is not multiplied by alpha: 0.2 stays 0.2 and does not become 0.2 * 0.3 = 0.06.
    EXPECT_NEAR(inside[0], 0.2f, 0.01f);
    EXPECT_NEAR(inside[3], 0.3f, 0.01f);
    const auto outside = readPixel(3, 3);
    for (float v : outside)
        EXPECT_NEAR(v, 0.0f, 1e-3f);
    // On the square's left edge the outline shows the stroke colour.
    const auto edge = readPixel(12, 16);
    EXPECT_NEAR(edge[0], 1.0f, 0.02f);
    EXPECT_NEAR(edge[1], 0.5f, 0.02f);
    EXPECT_NEAR(edge[3], 0.8f, 0.02f);
    target.release();
}

} // namespace
