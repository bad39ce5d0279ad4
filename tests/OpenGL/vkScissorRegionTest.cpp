/*
 * Checks that a scissor region confines clears and draws to a list of rectangles, on a half-float
 * target read back pixel by pixel. While a ScopedScissorRegion is the innermost one it is
 * current() and the scissor test is on; when it ends, the enclosing region takes over, or none.
 * Clears go through the static clear(), which without a region covers the whole target.
 */
#include <GL/glew.h>

#include "vkGLTestContext.h"

#include "OpenGL/vkDrawTexturedQuadProgram.h"
#include "OpenGL/vkFramebufferObject.h"
#include "OpenGL/vkScissorRegion.h"
#include "OpenGL/vkTexture.h"

#include <QMatrix4x4>
#include <QRect>
#include <QVector4D>

#include <vector>

namespace {

class ScissorRegionTest : public GLTest
{
};

// A blended draw inside a region must reach each of its pixels exactly once
// and no pixel outside it; a clear likewise.
TEST_F(ScissorRegionTest, ClearsAndDrawsEachRectangleOnceAndNothingElse)
{
    const QSize size(8, 4);
    OpenGL::FramebufferObject target(QStringLiteral("region"), size, OpenGL::FramebufferObject::NoAttachment,
                                     GL_TEXTURE_2D, GL_RGBA16F_ARB);
    OpenGL::DrawTexturedQuadProgram program;
    target.bind();
    glViewport(0, 0, size.width(), size.height());
    glDisable(GL_BLEND);
    glClearColor(0.25f, 0.0f, 0.0f, 0.0f);
    OpenGL::ScopedScissorRegion::clear(GL_COLOR_BUFFER_BIT);

    // The rectangles do not overlap, so a pixel belongs to one at most. They cover x 0 to 1 over
    // the full height, and x 5 to 6 with y 1 to 2.
    const QVector<QRect> rects{QRect(0, 0, 2, 4), QRect(5, 1, 2, 2)};
    {
        OpenGL::ScopedScissorRegion region(rects);
        EXPECT_EQ(OpenGL::ScopedScissorRegion::current(), &region);
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
        glClearColor(0.0f, 0.5f, 0.0f, 0.0f);
        OpenGL::ScopedScissorRegion::clear(GL_COLOR_BUFFER_BIT);
        // Adding white to the cleared (0, 0.5, 0, 0) gives (1, 1.5, 1, 1). A pixel drawn twice
        // would hold (2, 2.5, 2, 2), which the half-float buffer keeps without clamping.
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        program.execute(OpenGL::Texture::WhiteTexture(), QMatrix4x4(), size);
        glDisable(GL_BLEND);
        {
            OpenGL::ScopedScissorRegion inner({QRect(0, 0, 1, 1)});
            EXPECT_EQ(OpenGL::ScopedScissorRegion::current(), &inner);
        }
        EXPECT_EQ(OpenGL::ScopedScissorRegion::current(), &region);
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    }
    EXPECT_EQ(OpenGL::ScopedScissorRegion::current(), nullptr);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

    std::vector<float> pixels(size_t(size.width() * size.height() * 4));
    glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_FLOAT, pixels.data());
    target.release();
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            const bool inside = rects[0].contains(x, y) || rects[1].contains(x, y);
            // 0.25, 1 and 1.5 are exact in half floats, so the comparison needs no tolerance.
            const QVector4D expected = inside ? QVector4D(1.0f, 1.5f, 1.0f, 1.0f) : QVector4D(0.25f, 0.0f, 0.0f, 0.0f);
            const float *p = &pixels[size_t((y * size.width() + x) * 4)];
            EXPECT_EQ(QVector4D(p[0], p[1], p[2], p[3]), expected);
        }
}

} // namespace
