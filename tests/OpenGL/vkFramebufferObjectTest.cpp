/*
 * Draws into, clears and reads back offscreen framebuffers in the shared GL context, and compares
 * the pixels with values worked out on the CPU. A drawing test makes the target, binds it, sets
 * the viewport, clears, draws, reads back and releases. Pixel checks go through glReadPixels,
 * whose rows run bottom-up, or through toImage(), which is expected to give them top-down. Lock
 * counts and the framebuffer binding are compared around some calls, since drawing and reading
 * back must leave them as they were.
 */
#include <GL/glew.h>

#include "vkGLTestContext.h"

#include "OpenGL/vkDrawColoredQuadProgram.h"
#include "OpenGL/vkDrawTexturedQuadProgram.h"
#include "OpenGL/vkFramebufferObject.h"
#include "OpenGL/vkTexture.h"

#include <common/vkTestSupport.h>

#include <QColor>
#include <QImage>

#include <array>
#include <vector>

namespace {

class FramebufferObjectTest : public GLTest
{
protected:
    // Saves both images into the test's artefact folder when pixels differ.
    void expectSameImage(const QImage &actual, const QImage &expected, const char *name)
    {
        // Both sides are brought to one format first, because QImage calls images of different
        // formats unequal even when their pixels agree. Alpha takes part in the comparison.
        const bool same = actual.convertToFormat(QImage::Format_ARGB32) == expected.convertToFormat(QImage::Format_ARGB32);
        if (!same)
            ADD_FAILURE() << name << ": pixels differ\n"
                          << VkTest::saveMismatch(actual, expected, QString::fromLatin1(name)).toStdString();
    }
};

// Eight distinct colours, so a flip, a mirrored row or swapped channels cannot pass unnoticed;
// (128, 64, 32) adds values between 0 and full.
QImage sourceImage()
{
    QImage image(4, 2, QImage::Format_ARGB32);
    const QRgb top[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    const QRgb bottom[] = {qRgb(0, 0, 0), qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(128, 64, 32)};
    for (int x = 0; x < 4; ++x) {
        image.setPixel(x, 0, top[x]);
        image.setPixel(x, 1, bottom[x]);
    }
    return image;
}

TEST_F(FramebufferObjectTest, TexturedQuadInHalfFloatBufferReadsBackUpright)
{
    const QImage source = sourceImage();
    OpenGL::Texture texture(QStringLiteral("source"), source);
    OpenGL::FramebufferObject target(QStringLiteral("output"), QSize(4, 2), OpenGL::FramebufferObject::NoAttachment,
                                     GL_TEXTURE_2D, GL_RGBA16F_ARB);
    EXPECT_EQ(target.texture().name(), QStringLiteral("FBO:output"));
    // Four channels of two-byte half floats make 8 bytes.
    EXPECT_EQ(target.texture().data()->bytesPerPixel(), 8);

    OpenGL::DrawTexturedQuadProgram program;
    target.bind();
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, 4, 2);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // A lock that execute() took on the texture and did not give back would raise this count.
    const int locksBefore = texture.data()->lockCount();
    program.execute(texture, QMatrix4x4(), QSize(4, 2));
    EXPECT_EQ(texture.data()->lockCount(), locksBefore);

    // GL rows are bottom-up: the image's top row is the buffer's last row.
    std::vector<float> pixels(4 * 2 * 4);
    glReadPixels(0, 0, 4, 2, GL_RGBA, GL_FLOAT, pixels.data());
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            const QColor expected = source.pixelColor(x, 1 - y);
            // Four floats per pixel, four pixels per row: x = 3, y = 1 starts at (1 * 4 + 3) * 4 =
            // 28.
            const float *p = &pixels[size_t((y * 4 + x) * 4)];
            // Half floats just above 0.5 lie about 0.0005 apart, so 128 / 255 is not met exactly;
            // 1e-3 leaves room for that rounding.
            EXPECT_NEAR(p[0], expected.redF(), 1e-3);
            EXPECT_NEAR(p[1], expected.greenF(), 1e-3);
            EXPECT_NEAR(p[2], expected.blueF(), 1e-3);
            EXPECT_NEAR(p[3], 1.0, 1e-3);
        }
    }
    // Read while the target is bound: toImage() must leave that binding in place.
    expectSameImage(target.toImage(), source, "textured-quad-bound");
    EXPECT_TRUE(target.isBound());
    target.release();

    // Starts at -1 so that an unanswered query cannot pass for binding 0.
    GLint framebuffer = -1;
    const int locks = target.texture().data()->lockCount();
    // With the target released, toImage() must end with framebuffer 0 bound and the texture's lock
    // count unchanged.
    expectSameImage(target.toImage(), source, "textured-quad-unbound");
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(framebuffer, 0);
    EXPECT_EQ(target.texture().data()->lockCount(), locks);
}

TEST_F(FramebufferObjectTest, ColouredQuadKeepsValuesAboveOneInHalfFloat)
{
    OpenGL::FramebufferObject target(QStringLiteral("coloured"), 64, 64, OpenGL::FramebufferObject::Depth,
                                     GL_TEXTURE_2D, GL_RGBA16F_ARB);
    OpenGL::DrawColoredQuadProgram program;
    target.bind();
    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    QMatrix4x4 projection;
    // One unit per pixel with y upward, so the rectangle's numbers are also glReadPixels
    // coordinates.
    projection.ortho(0, 64, 0, 64, -1, 1);
    program.execute(GL_TRIANGLE_FAN, projection, QVector4D(2.5f, -1.0f, 0.25f, 1.0f), QRectF(10, 20, 30, 40));

    // The rectangle covers x 10 to 39 and y 20 to 59. The first three points are its middle, first
    // and last pixel; (40, 40) and (25, 60) lie just past its right and top edges. A clamping
    // buffer would turn 2.5 and -1 into 1 and 0.
    const struct {
        int x, y;
        std::array<float, 4> expected;
    } cases[] = {
        {25, 40, {2.5f, -1.0f, 0.25f, 1.0f}},
        {10, 20, {2.5f, -1.0f, 0.25f, 1.0f}},
        {39, 59, {2.5f, -1.0f, 0.25f, 1.0f}},
        {5, 5, {0, 0, 0, 0}},
        {40, 40, {0, 0, 0, 0}},
        {25, 60, {0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "pixel " << c.x << "," << c.y);
        // -9 matches no expected value, so a read that delivers nothing fails.
        float pixel[4] = {-9, -9, -9, -9};
        glReadPixels(c.x, c.y, 1, 1, GL_RGBA, GL_FLOAT, pixel);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(pixel[i], c.expected[size_t(i)]);
    }
    target.release();
}

// A one-channel buffer reads back as the grey its red channel holds,
// upright; an odd width checks the rows' alignment.
TEST_F(FramebufferObjectTest, OneChannelBufferReadsBackAsGrey)
{
    OpenGL::FramebufferObject target(QStringLiteral("grey"), QSize(5, 3), OpenGL::FramebufferObject::NoAttachment,
                                     GL_TEXTURE_2D, GL_R16F);
    EXPECT_EQ(target.texture().data()->bytesPerPixel(), 2);
    target.bind();
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    // The buffer stores red alone, so the green and blue 0.9 must leave no trace in the grey.
    glClearColor(0.2f, 0.9f, 0.9f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The bottom row brighter than the rest.
    glEnable(GL_SCISSOR_TEST);
    // Limits the second clear to GL row 0, which is the image's last row.
    glScissor(0, 0, 5, 1);
    glClearColor(0.6f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    target.release();

    // 0.2 * 255 = 51 and 0.6 * 255 = 153; the brighter row is y = 0 in GL and y = 2 in the image.
    QImage expected(5, 3, QImage::Format_ARGB32);
    expected.fill(qRgb(51, 51, 51));
    for (int x = 0; x < 5; ++x)
        expected.setPixel(x, 2, qRgb(153, 153, 153));
    expectSameImage(target.toImage(), expected, "one-channel");
}

TEST_F(FramebufferObjectTest, DefaultFormatIsEightBitRgba)
{
    OpenGL::FramebufferObject target(QStringLiteral("ids"), QSize(8, 4), GL_TEXTURE_2D);
    // The level query reads the texture bound on the active unit, so the target's texture has to
    // be bound first.
    target.texture().bind(0, GL_NEAREST);
    GLint format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    target.texture().unbind(0, false);
    EXPECT_EQ(format, GL_RGBA8);
    EXPECT_EQ(target.texture().data()->bytesPerPixel(), 4);
}

} // namespace
