/*
 * Draws with the renderer's shader programs into a small half-float framebuffer and compares the
 * pixels with values worked out on the CPU. A drawing test clears the target, which also binds it,
 * then sets any blending it needs, executes the programs on tiny textures, releases the target and
 * reads it back. Pixel lists run from the bottom row up and from left to right. One further test
 * draws nothing and checks that the programs link.
 */
#include <GL/glew.h>

#include <OpenGL/vkGLTestContext.h>
#include "Model/vkRendererTestSupport.h"

#include "Model/render/vkRendererPrograms.h"
#include "OpenGL/vkFramebufferObject.h"
#include "OpenGL/vkTexture.h"

#include <Imath/half.h>

#include <QRect>
#include <QSize>
#include <QVector4D>
#include <QVector>

#include <cmath>
#include <memory>

namespace {

using VkTest::FloatPixels;

// Eight pixels, so a full source or expected list has eight entries. Width and height differ, so
// swapped axes would show.
const QSize kSize(4, 2);

// A half-float pass texture of the full size that stores only window, its
// pixels given bottom row first.
OpenGL::Texture passTexture(const QSize &full, const QRect &window, const QVector<QVector4D> &pixels)
{
    OpenGL::Texture texture(QStringLiteral("pass"), full.width(), full.height(), 1, GL_RGBA16F, 0);
    // Set before the upload, because halves holds just the window's pixels: a 2 by 1 window gives
    // 16 bytes, a full 4 by 2 image 64.
    texture.setDataWindow(window);
    QVector<Imath::half> halves;
    for (const QVector4D &p : pixels)
        for (int i = 0; i < 4; ++i)
            halves.append(Imath::half(p[i]));
    // The call passes a bare pointer without a length, so pixels must hold exactly width times
    // height entries of the window.
    texture.update(reinterpret_cast<const unsigned char *>(halves.constData()), 0);
    return texture;
}

QVector4D rgba(float r, float g, float b, float a)
{
    return QVector4D(r, g, b, a);
}

// Owns the framebuffer that the drawing tests share. It is made anew for each test, once the base
// class has set up GL, and given up in TearDown.
class RendererProgramsTest : public GLTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before any GL object is made.
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        m_target.reset(new OpenGL::FramebufferObject(QStringLiteral("target"), kSize,
                                                     OpenGL::FramebufferObject::NoAttachment, GL_TEXTURE_2D,
                                                     GL_RGBA16F));
    }

    void TearDown() override { m_target.reset(); }

    // Leaves the target bound, so the programs executed next draw into it; the caller releases it
    // before reading pixels. Blending is off afterwards, so a test that wants it must enable it
    // after this call.
    void clearTarget(const QVector4D &colour)
    {
        m_target->bind();
        glViewport(0, 0, kSize.width(), kSize.height());
        glDisable(GL_BLEND);
        // glClear obeys the colour mask, so a mask left by an earlier draw would keep old values
        // in some channels.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(colour.x(), colour.y(), colour.z(), colour.w());
        glClear(GL_COLOR_BUFFER_BIT);
    }

    std::unique_ptr<OpenGL::FramebufferObject> m_target;
};

TEST_F(RendererProgramsTest, EveryProgramLinks)
{
    // Holding the programs through their base class lets one loop check them all and name the
    // failing one in the trace.
    struct Case {
        const char *name;
        std::unique_ptr<OpenGL::ShaderProgram> program;
    };
    Case cases[] = {
        {"strip alpha", std::make_unique<Prax::StripAlphaPassProgram>()},
        {"premultiply", std::make_unique<Prax::PremultiplyAlphaPassProgram>()},
        {"surface ID", std::make_unique<Prax::SurfaceIDRenderProgram>()},
        {"object ID", std::make_unique<Prax::ObjectIDProgram>()},
        {"clamped texture", std::make_unique<Prax::DrawClampedTextureProgram>()},
        {"embed alpha", std::make_unique<Prax::EmbedAlphaPassProgram>()},
        {"scaling", std::make_unique<Prax::ScalingProgram>()},
        {"light pass", std::make_unique<Prax::LightPassProgram>()},
        {"unaffected background", std::make_unique<Prax::UnaffectedLightBackgroundProgram>()},
        {"unaffected part", std::make_unique<Prax::UnaffectedLightPartProgram>()},
        {"diffuse part", std::make_unique<Prax::DiffusePartProgram>()},
        {"reflection part", std::make_unique<Prax::ReflectionPartProgram>()},
        {"refraction part", std::make_unique<Prax::RefractionPartProgram>()},
        {"environment", std::make_unique<Prax::EnvironmentPassProgram>()},
        {"transparency", std::make_unique<Prax::TransparencyProgram>()},
        {"blur", std::make_unique<Prax::BlurProgram>()},
        {"sRGB", std::make_unique<Prax::DrawsRGBProgram>()},
        {"watermark", std::make_unique<Prax::WatermarkProgram>()},
        {"light thumbnail", std::make_unique<Prax::LightThumbnailProgram>()},
        {"part thumbnail", std::make_unique<Prax::PartThumbnailProgram>()},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.program->isLinked()) << c.program->log().toStdString();
    }
}

TEST_F(RendererProgramsTest, StripAndPremultiplyAlpha)
{
    // The pixels include a colour above 1, which a half-float texture keeps, and white with alpha
    // 0, which strip turns into opaque white and premultiply into all zeros.
    const QVector<QVector4D> source = {rgba(0.5f, 0.25f, 1.0f, 0.5f), rgba(1.0f, 1.0f, 1.0f, 0.0f),
                                       rgba(2.0f, 0.5f, 0.0f, 1.0f), rgba(0.0f, 0.75f, 0.5f, 0.25f),
                                       rgba(0.5f, 0.5f, 0.5f, 0.5f), rgba(0.0f, 0.0f, 0.0f, 0.0f),
                                       rgba(1.0f, 0.0f, 0.0f, 0.75f), rgba(0.25f, 0.25f, 0.25f, 1.0f)};
    const OpenGL::Texture texture = passTexture(kSize, QRect(QPoint(0, 0), kSize), source);

    struct Case {
        const char *name;
        std::unique_ptr<Prax::CustomTexturedQuadProgram> program;
        bool premultiply;
    };
    Case cases[] = {{"strip", std::make_unique<Prax::StripAlphaPassProgram>(), false},
                    {"premultiply", std::make_unique<Prax::PremultiplyAlphaPassProgram>(), true}};
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        // 0.3 occurs in none of the expected pixels, so a pixel the program failed to write would
        // stand out.
        clearTarget(rgba(0.3f, 0.3f, 0.3f, 0.3f));
        c.program->execute(texture, kSize);
        m_target->release();
        // The first source pixel (0.5, 0.25, 1, 0.5) becomes (0.5, 0.25, 1, 1) when stripped and
        // (0.25, 0.125, 0.5, 0.5) when premultiplied.
        QVector<QVector4D> expected;
        for (const QVector4D &p : source)
            expected.append(c.premultiply ? QVector4D(p.toVector3D() * p.w(), p.w()) : QVector4D(p.toVector3D(), 1.0f));
        VkTest::expectPixels(FloatPixels(m_target.get()), expected, 1e-3f, QString::fromLatin1(c.name));
    }
}

// Hue h at full saturation and value, by the conversion the program uses.
QVector4D hueColour(int position0)
{
    // Takes the position as an angle in radians and turns it into sixths of a turn, so position 1
    // gives about 0.955. The loops below wrap the result into the range from 0 up to, but not
    // including, 6.
    double h = position0 * 3.0 / 3.141592653;
    while (h < 0.0)
        h += 6.0;
    while (h >= 6.0)
        h -= 6.0;
    h /= 6.0;
    // Red, green and blue read the same hue wheel a third of a turn apart. For position 1 the hue
    // is 0.159 of a turn: red clamps to 1, green has fraction 0.826 and gives 0.955, and blue
    // clamps to 0.
    const double offsets[3] = {1.0, 2.0 / 3.0, 1.0 / 3.0};
    float rgb[3];
    for (int i = 0; i < 3; ++i) {
        const double f = h + offsets[i] - std::floor(h + offsets[i]);
        rgb[i] = float(qBound(0.0, std::fabs(f * 6.0 - 3.0) - 1.0, 1.0));
    }
    return QVector4D(rgb[0], rgb[1], rgb[2], 1.0f);
}

TEST_F(RendererProgramsTest, SurfaceIDHuesFollowThePartPosition)
{
    // Object-ID bytes: red names the 1-based position, alpha marks a part.
    const int positions[8] = {1, 2, 3, 0, 7, 4, 5, 6};
    QVector<unsigned char> bytes;
    for (int p : positions) {
        // Position 0 stands for no part and gets alpha 0, so its pixel must come out fully
        // transparent.
        bytes << static_cast<unsigned char>(p) << 0 << 0 << static_cast<unsigned char>(p ? 255 : 0);
    }
    OpenGL::Texture ids(QStringLiteral("ids"), kSize.width(), kSize.height(), 1, GL_RGBA8, 0);
    ids.update(bytes.constData(), 0);

    // The grey start value shows that pixels without a part are written as zeros and not just
    // skipped.
    clearTarget(rgba(0.3f, 0.3f, 0.3f, 0.3f));
    Prax::SurfaceIDRenderProgram program;
    program.execute(ids, kSize);
    m_target->release();

    QVector<QVector4D> expected;
    for (int p : positions)
        expected.append(p ? hueColour(p - 1) : QVector4D(0, 0, 0, 0));
    // The first part is pure red, the seventh close to red again.
    EXPECT_TRUE(VkTest::near4(expected[0], rgba(1, 0, 0, 1), 1e-6f));
    // These checks pin the CPU helper itself, so a mistake made alike in helper and shader does
    // not go unnoticed.
    EXPECT_TRUE(VkTest::near4(hueColour(1), rgba(1, 0.954f, 0, 1), 1e-3f));
    EXPECT_NEAR(hueColour(6).z(), 0.27f, 0.01f);
    VkTest::expectPixels(FloatPixels(m_target.get()), expected, 2e-3f, QStringLiteral("surface-id"));
}

// One part's coverage reaches one pixel beyond the right and top edges of
// its data window (the edge texel repeats there) and none below or left.
TEST_F(RendererProgramsTest, ObjectIDsOvershootOnePixelAndLastCoveringPartWins)
{
    clearTarget(rgba(0, 0, 0, 0));
    // Must follow clearTarget, which turns blending off. With this function an output of alpha 1
    // replaces the pixel and an output of alpha 0 leaves it as it was.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // First part: bottom row, columns 1 and 2, coverage 1 and exactly 0.5.
    const OpenGL::Texture uvA = passTexture(kSize, QRect(1, 0, 2, 1), {rgba(0, 0, 0, 1.0f), rgba(0, 0, 0, 0.5f)});
    // Second part: top row, columns 2 and 3, coverage 0.625 and 0.375 (too little).
    const OpenGL::Texture uvB = passTexture(kSize, QRect(2, 1, 2, 1), {rgba(0, 0, 0, 0.625f), rgba(0, 0, 0, 0.375f)});
    // A refraction pass counts by its blue channel.
    const OpenGL::Texture refrC = passTexture(kSize, QRect(0, 1, 1, 1), {rgba(0, 0, 0.75f, 0)});
    const OpenGL::Texture transparentUV = OpenGL::Texture::TransparentTexture();

    Prax::ObjectIDProgram program;
    // The ID is passed as a fraction of 255, the value an 8-bit red channel holds for that number.
    // This part covers columns 1 to 3 of both rows once its overshoot is counted, and the later
    // calls draw over it, so their order decides the result.
    program.execute(uvA, OpenGL::Texture::TransparentTexture(), kSize, 1.0f / 255.0f);
    program.execute(uvB, OpenGL::Texture::TransparentTexture(), kSize, 2.0f / 255.0f);
    program.execute(transparentUV, refrC, kSize, 3.0f / 255.0f);
    m_target->release();

    // Red carries the part number, green and blue the coverage, and alpha is 1 wherever a part was
    // drawn.
    auto id = [](int p, float coverage) { return rgba(p / 255.0f, coverage, coverage, 1.0f); };
    const QVector4D none(0, 0, 0, 0);
    const QVector<QVector4D> expected = {
        // bottom row: column 3 is part 1's overshoot
        none, id(1, 1.0f), id(1, 0.5f), id(1, 0.5f),
        // top row: part 3 comes from its refraction pass and overshoots
        // into column 1 over part 1's upward overshoot; part 2 wins column
        // 2, is not covered in column 3, where part 1's overshoot stays
        id(3, 0.75f), id(3, 0.75f), id(2, 0.625f), id(1, 0.5f)};
    VkTest::expectPixels(FloatPixels(m_target.get()), expected, 1e-3f, QStringLiteral("object-ids"));
}

TEST_F(RendererProgramsTest, ClampedTextureDrawsTheWindowWhereItLies)
{
    clearTarget(rgba(0, 0, 0, 0));
    glEnable(GL_BLEND);
    // Plain addition, alpha included. Both windows cover column 2 of the bottom row, where (0.5,
    // 0, 0, 0.5) and (0, 1, 0, 1) add up to (0.5, 1, 0, 1.5); the float target keeps the alpha
    // above 1.
    glBlendFunc(GL_ONE, GL_ONE);
    const OpenGL::Texture a = passTexture(kSize, QRect(1, 0, 2, 1), {rgba(0.25f, 0, 0, 1), rgba(0.5f, 0, 0, 0.5f)});
    const OpenGL::Texture b = passTexture(kSize, QRect(2, 0, 1, 2), {rgba(0, 1, 0, 1), rgba(0, 0.5f, 0, 0.75f)});
    Prax::DrawClampedTextureProgram program;
    program.execute(a);
    program.execute(b);
    // An empty window adds nothing.
    OpenGL::Texture empty = passTexture(kSize, QRect(0, 0, 4, 2), QVector<QVector4D>(8, rgba(1, 1, 1, 1)));
    // The window shrinks after white pixels were uploaded, so if the program drew regardless of
    // it, the sums would change visibly.
    empty.setDataWindow(QRect(0, 0, 0, 0));
    program.execute(empty);
    m_target->release();
    const QVector4D none(0, 0, 0, 0);
    VkTest::expectPixels(FloatPixels(m_target.get()),
                         {none, rgba(0.25f, 0, 0, 1), rgba(0.5f, 1, 0, 1.5f), none,
                          none, none, rgba(0, 0.5f, 0, 0.75f), none},
                         1e-3f, QStringLiteral("merged"));
}

} // namespace
