#include <GL/glew.h>

#include "Model/vkMemoryProjectFile.h"
#include "Model/vkRendererTestSupport.h"

#include "Model/effects/vkCompiledEffect.h"
#include "Model/effects/vkEffect.h"
#include "Model/effects/vkEffectContext.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkTreeObjectNode.h"
#include "Model/objects/vkView.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"

#include "OpenGL/vkFramebufferObject.h"

#include <OpenGL/vkGLTestContext.h>

#include <vkPassImage.h>

#include <QImage>
#include <QSize>

#include <cmath>

namespace {

using Prax::ProjectRenderer;
using VkTest::FloatPixels;
using VkTest::MemoryProjectFile;

const QSize kSize(4, 2);

QVector4D rgba(float r, float g, float b, float a)
{
    return QVector4D(r, g, b, a);
}

// An image of the small project, given bottom row first as GL sees it.
QByteArray png(int channels, const QVector<QVector4D> &bottomUp)
{
    ProjectGen::PassImage image(ProjectGen::PassKind::Part, QStringLiteral("x"), 0, kSize.width(), kSize.height(),
                                channels, 16);
    for (int y = 0; y < kSize.height(); ++y)
        for (int x = 0; x < kSize.width(); ++x)
            for (int c = 0; c < channels; ++c)
                image.setSample16(x, kSize.height() - 1 - y, c,
                                  quint16(std::lround(bottomUp[y * kSize.width() + x][c] * 65535.0f)));
    QByteArray bytes;
    QString error;
    EXPECT_TRUE(image.toPng(&bytes, &error)) << error.toStdString();
    return bytes;
}

QVector<QVector4D> everywhere(const QVector4D &value)
{
    return QVector<QVector4D>(kSize.width() * kSize.height(), value);
}

// Surface coordinate (0.25, 0.75) under the given coverage.
QVector<QVector4D> coverage(std::initializer_list<float> values)
{
    QVector<QVector4D> pixels;
    for (float v : values)
        pixels.append(rgba(0.25f, 0.75f, 0, v));
    return pixels;
}

QVector<QVector4D> grey(std::initializer_list<float> values)
{
    QVector<QVector4D> pixels;
    for (float v : values)
        pixels.append(rgba(v, v, v, 1));
    return pixels;
}

float decode(float v)
{
    return v < 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float encode(float v)
{
    return v < 0.04045f / 12.92f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

QVector4D encode(const QVector4D &v)
{
    return QVector4D(encode(v.x()), encode(v.y()), encode(v.z()), encode(v.w()));
}

QVector4D mul(const QVector4D &a, const QVector4D &b)
{
    return a * b;
}

QVector4D maxOf(const QVector4D &a, const QVector4D &b)
{
    return QVector4D(qMax(a.x(), b.x()), qMax(a.y(), b.y()), qMax(a.z(), b.z()), qMax(a.w(), b.w()));
}

// Image pixels (top row first in a QImage) as floats, bottom row first.
QVector4D imagePixel(const QImage &image, int x, int yFromBottom)
{
    const QRgb p = image.pixel(x, image.height() - 1 - yFromBottom);
    return QVector4D(qRed(p), qGreen(p), qBlue(p), qAlpha(p)) / 255.0f;
}

// Four by two pixels, reflections off: part A covers the bottom row at
// 1, 1, 0.5, 0 and the top row fully; light L1 lights everything at 0.5.
// No unaffected light, environment mask or alpha pass unless a test adds
// them.
class RendererCompositeTest : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        m_project = QSharedPointer<Prax::Project>::create();
        m_project->m_size = kSize;
        m_project->m_reflectionsEnabled = false;
        m_file = new MemoryProjectFile;
        m_project->m_projectFile.reset(m_file);
        static int s_identifier = 1000;
        for (const char *name : {"CA", "CB"}) {
            auto part = Prax::PartSP::create();
            part->identifier = ++s_identifier;
            part->name = part->zarnIdentifier = QString::fromLatin1(name) + QString::number(s_identifier);
            m_project->m_parts.append(part);
        }
        for (const char *name : {"CL1", "CL2"}) {
            auto light = Prax::LightSP::create();
            light->identifier = ++s_identifier;
            light->name = light->zarnIdentifier = QString::fromLatin1(name) + QString::number(s_identifier);
            m_project->m_lights.append(light);
        }
        auto view = Prax::ViewSP::create();
        view->identifier = ++s_identifier;
        view->name = view->zarnIdentifier = QStringLiteral("CV%1").arg(s_identifier);
        m_project->m_views.append(view);
        m_project->m_currentFrame = 1;

        putPart(0, "UV", png(4, coverage({1, 1, 0.5f, 0, 1, 1, 1, 1})));
        putLight(0, "LightPass", png(3, everywhere(rgba(0.5f, 0.5f, 0.5f, 1))));

        m_look = m_project->workingLook();
        m_material = Prax::MaterialSP::create();
        m_material->color = QColor::fromRgbF(0.8, 0.4, 0.2, 1.0);
        m_look->partStates.at(0)->effectiveMaterial = m_material;
        m_look->partStates.at(1)->enabled = false;
        m_look->lightStates.at(0)->effectiveColor = rgba(1, 1, 1, 1);
        m_look->lightStates.at(1)->enabled = false;
    }

    void TearDown() override
    {
        m_look.clear();
        m_material.clear();
        m_project.clear();
    }

    void putPart(int index, const char *pass, const QByteArray &bytes)
    {
        m_file->entries.insert(Prax::ProjectFile::partPassEntryPath(*m_project->m_parts.at(index),
                                                                     *m_project->m_views.first(), 1,
                                                                     QString::fromLatin1(pass)),
                               bytes);
    }
    void putLight(int index, const char *pass, const QByteArray &bytes)
    {
        m_file->entries.insert(Prax::ProjectFile::lightPassEntryPath(*m_project->m_lights.at(index),
                                                                      *m_project->m_views.first(), 1,
                                                                      QString::fromLatin1(pass)),
                               bytes);
    }
    void putProject(const char *pass, const QByteArray &bytes)
    {
        m_file->entries.insert(
            Prax::ProjectFile::projectPassEntryPath(*m_project->m_views.first(), 1, QString::fromLatin1(pass)), bytes);
    }

    static FloatPixels final(ProjectRenderer &renderer)
    {
        return FloatPixels(renderer.outputFramebuffer(ProjectRenderer::kFinalOutputBuffer));
    }

    QVector4D colour() const
    {
        return rgba(float(m_material->color.redF()), float(m_material->color.greenF()),
                    float(m_material->color.blueF()), 1);
    }

    QSharedPointer<Prax::Project> m_project;
    MemoryProjectFile *m_file = nullptr;
    Prax::LookSP m_look;
    Prax::MaterialSP m_material;
};

// One light at 0.5 and the material colour: colour = L x D, D being the
// colour times the coverage; alpha stripped to 1. Drawing the part as the
// interactive one gives the same image.
TEST_F(RendererCompositeTest, OneLightAndAMaterialColour)
{
    const float cover[8] = {1, 1, 0.5f, 0, 1, 1, 1, 1};
    QVector<QVector4D> expected;
    for (float c : cover) {
        QVector4D v = colour() * c * 0.5f;
        v.setW(1);
        expected.append(v);
    }
    for (bool interactive : {false, true}) {
        SCOPED_TRACE(interactive ? "interactive" : "in the parts layer");
        ProjectRenderer renderer(m_project, QSize());
        if (interactive)
            renderer.setInteractivePart(m_look->partStates.at(0));
        renderer.renderProject();
        VkTest::expectPixels(final(renderer), expected, 3e-3f, QStringLiteral("composite-%1").arg(interactive));
    }
}

// Two lights summed, then max(L x E, L x D + U): where the environment
// mask is bright it wins over the lit colour, where it is dark the colour
// shows.
TEST_F(RendererCompositeTest, EnvironmentMaximumWithTwoLights)
{
    putPart(0, "UV", png(4, coverage({1, 1, 1, 1, 1, 1, 1, 1})));
    putLight(1, "LightPass", png(3, everywhere(rgba(0.25f, 0.25f, 0.25f, 1))));
    const float mask[8] = {0, 0.2f, 0.6f, 1, 1, 0.6f, 0.2f, 0};
    putProject("EnvMask", png(3, grey({mask[0], mask[1], mask[2], mask[3], mask[4], mask[5], mask[6], mask[7]})));
    m_look->lightStates.at(0)->effectiveColor = rgba(1, 0.5f, 0.25f, 1);
    m_look->lightStates.at(1)->enabled = true;
    m_look->lightStates.at(1)->effectiveColor = rgba(1, 1, 1, 1);
    m_material->color = QColor::fromRgbF(0.5, 0.5, 0.5, 1.0);

    const QVector4D light = rgba(0.5f, 0.25f, 0.125f, 1) + rgba(0.25f, 0.25f, 0.25f, 1);
    struct Case {
        const char *name;
        int options;
    };
    const Case cases[] = {{"environment on", -1}, {"environment off", ~int(ProjectRenderer::kEnvironment)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVector<QVector4D> expected;
        for (float e : mask) {
            const QVector4D lit = mul(light, rgba(0.5f, 0.5f, 0.5f, 1));
            const QVector4D environment = c.options == -1 ? light * e : QVector4D();
            QVector4D v = maxOf(environment, lit);
            v.setW(1);
            expected.append(v);
        }
        ProjectRenderer renderer(m_project, QSize());
        renderer.renderOptions = c.options;
        renderer.renderProject();
        VkTest::expectPixels(final(renderer), expected, 3e-3f, QStringLiteral("environment-%1").arg(c.options));
    }
}

// A one-pixel texture, sRGB (128, 64, 255), at half opacity over the
// colour (0.8, 0.4, 0.2): Multiply fades the texture towards white, Normal
// towards the colour. Shown through the diffuse output, whose alpha is the
// buffer's 1 plus the coverage.
TEST_F(RendererCompositeTest, TexturedLayerInMultiplyAndNormalBlending)
{
    QImage pixel(1, 1, QImage::Format_ARGB32);
    pixel.fill(qRgba(128, 64, 255, 255));
    auto texture = Prax::TextureSP::create();
    texture->identifier = 7;
    texture->glTexture = OpenGL::Texture(QStringLiteral("layer"), pixel);
    m_material->texture = texture;
    m_material->textureOpacity = 0.5f;

    const QVector4D t(decode(128 / 255.0f), decode(64 / 255.0f), 1, 1);
    const QVector4D c = colour();
    const QVector4D white(1, 1, 1, 1);
    struct Case {
        const char *name;
        int mode;
        QVector4D surface;
    };
    const QVector4D multiplied = white + (t - white) * 0.5f;
    const QVector4D normal = c + (t - c) * 0.5f;
    const Case cases[] = {{"multiply", 1, c * (1 - multiplied.w()) + mul(c, multiplied)},
                          {"normal", 0, c * (1 - normal.w()) + normal}};
    const float cover[8] = {1, 1, 0.5f, 0, 1, 1, 1, 1};
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        m_material->textureBlendingMode = cs.mode;
        QVector<QVector4D> expected;
        for (float k : cover) {
            QVector4D v = cs.surface * k;
            v.setW(1 + cs.surface.w() * k);
            expected.append(v);
        }
        ProjectRenderer renderer(m_project, QSize());
        renderer.renderOutput = ProjectRenderer::kDiffuseOutput;
        renderer.renderProject();
        VkTest::expectPixels(final(renderer), expected, 3e-3f, QStringLiteral("texture-%1").arg(cs.mode));
    }
}

// A one-pixel decal, sRGB (200, 100, 50) at alpha 128, over the plain
// colour: all four channels are decoded from sRGB, invert flips the colour
// after decoding, an unpremultiplied decal has its colour multiplied by
// its alpha first, and the blending mode decides how it covers the colour.
TEST_F(RendererCompositeTest, DecalLayerInvertPremultiplyAndBlending)
{
    QImage pixel(1, 1, QImage::Format_ARGB32);
    pixel.fill(qRgba(200, 100, 50, 128));
    auto decal = Prax::TextureSP::create();
    decal->identifier = 8;
    decal->glTexture = OpenGL::Texture(QStringLiteral("decal"), pixel);
    m_material->decal = decal;

    const QVector4D c = colour();
    const QVector4D decoded(decode(200 / 255.0f), decode(100 / 255.0f), decode(50 / 255.0f), decode(128 / 255.0f));
    struct Case {
        const char *name;
        bool invert;
        bool unpremultiplied;
        int mode;
    };
    const Case cases[] = {{"normal", false, true, 0},
                          {"normal, premultiplied", false, false, 0},
                          {"normal, inverted", true, true, 0},
                          {"multiply", false, true, 1}};
    const float cover[8] = {1, 1, 0.5f, 0, 1, 1, 1, 1};
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        m_material->decalInvert = cs.invert;
        m_material->decalUnpremultiplied = cs.unpremultiplied;
        m_material->decalBlendingMode = cs.mode;
        QVector4D d = decoded;
        if (cs.invert)
            d = QVector4D(1 - d.x(), 1 - d.y(), 1 - d.z(), d.w());
        if (cs.unpremultiplied)
            d = QVector4D(d.x() * d.w(), d.y() * d.w(), d.z() * d.w(), d.w());
        const QVector4D surface = cs.mode > 0 ? c * (1 - d.w()) + mul(c, d) : c * (1 - d.w()) + d;
        QVector<QVector4D> expected;
        for (float k : cover) {
            QVector4D v = surface * k;
            v.setW(1 + surface.w() * k);
            expected.append(v);
        }
        ProjectRenderer renderer(m_project, QSize());
        renderer.renderOutput = ProjectRenderer::kDiffuseOutput;
        renderer.renderProject();
        VkTest::expectPixels(final(renderer), expected, 3e-3f,
                             QStringLiteral("decal-%1").arg(QString::fromLatin1(cs.name)));
    }
}

// The sRGB step encodes all four channels, and premultiplying after it
// uses the encoded alpha; without kDisplayTransform nothing is encoded.
TEST_F(RendererCompositeTest, SRGBOnAndOff)
{
    putProject("Alpha", png(3, grey({0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f})));
    const float cover[8] = {1, 1, 0.5f, 0, 1, 1, 1, 1};
    struct Case {
        const char *name;
        bool srgb;
        int options;
        bool premultiply;
    };
    const Case cases[] = {{"off", false, -1, false},
                          {"on", true, -1, false},
                          {"on without display transform", true, ~int(ProjectRenderer::kDisplayTransform), false},
                          {"on, premultiplied", true, -1, true},
                          {"off, premultiplied", false, -1, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool encoded = c.srgb && c.options == -1;
        QVector<QVector4D> expected;
        for (float k : cover) {
            QVector4D v = colour() * k * 0.5f;
            v.setW(0.5f);
            if (encoded)
                v = encode(v);
            if (c.premultiply)
                v = QVector4D(v.toVector3D() * v.w(), v.w());
            else
                v.setW(1);
            expected.append(v);
        }
        ProjectRenderer renderer(m_project, QSize());
        renderer.outputSRGB = c.srgb;
        renderer.renderOptions = c.options;
        renderer.premultiplyAlpha = c.premultiply;
        renderer.renderProject();
        VkTest::expectPixels(final(renderer), expected, 3e-3f, QStringLiteral("srgb-%1").arg(int(&c - cases)));
    }
}

// Grey lighting L = 0.25 (half the brightest channel of 0.5) with the
// part's coverage overlaid in red at 0.8; a collapsed group sums its parts'
// coverage, clamped to 1.
TEST_F(RendererCompositeTest, PartThumbnailAndGroupThumbnail)
{
    putPart(0, "UV", png(4, coverage({1, 0.75f, 0.5f, 0, 0, 0, 0, 0})));
    putPart(1, "UV", png(4, coverage({0, 0, 0.6f, 0, 0, 0, 0, 0.25f})));
    auto thumbnail = [](float m) {
        const float l = 0.25f;
        const float a = m;
        const float overlay = a > 0.5f ? 1 - 2 * (1 - l) * (1 - a) : 2 * a * l;
        const float strength = 0.8f * m;
        return rgba(l + (overlay - l) * strength, l * (1 - strength), l * (1 - strength), 1);
    };

    ProjectRenderer renderer(m_project, QSize());
    const QImage part = renderer.renderPartThumbnail(m_project->m_parts.at(0));
    ASSERT_EQ(part.size(), kSize);
    const float partCover[8] = {1, 0.75f, 0.5f, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(VkTest::near4(imagePixel(part, i % 4, i / 4), thumbnail(partCover[i]), 2.5f / 255.0f));
    }

    auto group = Prax::PartGroupSP::create();
    group->collapsed = true;
    using Node = Prax::Project::PartTree;
    auto *groupNode = new Node(QStringLiteral("Both"), true, group,
                               {new Node(m_project->m_parts.at(0), nullptr), new Node(m_project->m_parts.at(1), nullptr)},
                               nullptr);
    m_project->m_partTree.reset(new Node(QStringLiteral("root"), true, {groupNode}, nullptr));
    const QImage merged = renderer.renderPartThumbnail(group);
    ASSERT_FALSE(group->mergedUVTexture.isNull());
    const float groupCover[8] = {1, 0.75f, 1, 0, 0, 0, 0, 0.25f};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(VkTest::near4(imagePixel(merged, i % 4, i / 4), thumbnail(groupCover[i]), 2.5f / 255.0f));
    }
    // The merged masks are kept on the group.
    const OpenGL::Texture kept = group->mergedUVTexture;
    renderer.renderPartThumbnail(group);
    EXPECT_TRUE(group->mergedUVTexture == kept);
}

// The mask steepens the coverage: m (2m - 1) above one half, black at or
// below; a part without pass images covers nothing. sRGB encodes it.
TEST_F(RendererCompositeTest, PartMask)
{
    putPart(0, "UV", png(4, coverage({1, 0.75f, 0.5f, 0.25f, 0, 0, 0, 0})));
    const float cover[8] = {1, 0.75f, 0.5f, 0.25f, 0, 0, 0, 0};
    for (bool srgb : {false, true}) {
        SCOPED_TRACE(srgb ? "sRGB" : "linear");
        ProjectRenderer renderer(m_project, QSize());
        renderer.outputSRGB = srgb;
        const QImage mask = renderer.renderPartMask(m_project->m_parts.at(0));
        ASSERT_EQ(mask.size(), kSize);
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            const float m = cover[i];
            const float v = m > 0.5f ? m * (2 * m - 1) : 0.0f;
            const float shown = srgb ? encode(v) : v;
            EXPECT_TRUE(VkTest::near4(imagePixel(mask, i % 4, i / 4), rgba(shown, shown, shown, 1), 2.5f / 255.0f));
        }
        const QImage none = renderer.renderPartMask(m_project->m_parts.at(1));
        EXPECT_TRUE(VkTest::near4(imagePixel(none, 0, 0), rgba(0, 0, 0, 1), 1.0f / 255.0f));
    }
}

// The light's pass times its colour in the look; the next look render
// rebuilds the look's image afterwards.
TEST_F(RendererCompositeTest, LightThumbnailThenLookAgain)
{
    m_look->lightStates.at(0)->effectiveColor = rgba(1.5f, 1, 0, 1);
    ProjectRenderer renderer(m_project, QSize());
    renderer.renderProject();
    const QImage thumbnail = renderer.renderLightThumbnail(m_project->m_lights.at(0));
    EXPECT_TRUE(VkTest::near4(imagePixel(thumbnail, 1, 1), rgba(0.75f, 0.5f, 0, 1), 1.5f / 255.0f));
    EXPECT_EQ(renderer.storedDigests().output, 0u);
    renderer.renderProject();
    EXPECT_TRUE(VkTest::near4(final(renderer).at(0, 0), rgba(0.8f * 0.75f, 0.4f * 0.5f, 0, 1), 3e-3f));
}

// An effect that fills its target with a colour and counts compiles.
class FillEffect : public Prax::Effect
{
public:
    explicit FillEffect(int *compiles, QVector4D colour)
        : m_compiles(compiles)
        , m_colour(colour)
    {
        zarnIdentifier = QStringLiteral("test-fill");
    }
    Prax::Effect *clone() const override { return new FillEffect(m_compiles, m_colour); }
    Prax::CompiledEffect *compile() override
    {
        ++*m_compiles;
        return new Prax::CompiledEffect;
    }
    int numPasses() const override { return 1; }
    void execute(const Prax::EffectContext &context, Prax::CompiledEffect *) override
    {
        m_lastInput = context.inputTexture;
        glDisable(GL_BLEND);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(m_colour.x(), m_colour.y(), m_colour.z(), m_colour.w());
        glClear(GL_COLOR_BUFFER_BIT);
    }

    OpenGL::Texture m_lastInput;

private:
    int *m_compiles;
    QVector4D m_colour;
};

// Effects of one kind compile once per renderer and run in list order;
// a disabled effect is skipped, and kFilter off leaves the composite.
TEST_F(RendererCompositeTest, FilterRunsEffectsInOrderCompilingOnce)
{
    int compiles = 0;
    auto filter = QSharedPointer<Prax::Filter>::create();
    auto first = QSharedPointer<FillEffect>::create(&compiles, rgba(0.25f, 0.5f, 0.75f, 1));
    auto second = QSharedPointer<FillEffect>::create(&compiles, rgba(0.125f, 0.25f, 0.375f, 1));
    filter->effects = {first, second};

    ProjectRenderer renderer(m_project, QSize());
    renderer.setFilter(filter);
    renderer.renderProject();
    EXPECT_EQ(compiles, 1);
    EXPECT_TRUE(VkTest::near4(final(renderer).at(3, 1), rgba(0.125f, 0.25f, 0.375f, 1), 1e-3f));
    // The second effect read what the first left in the final slot.
    EXPECT_TRUE(second->m_lastInput != first->m_lastInput);

    second->enabled = false;
    filter->name = QStringLiteral("changed");
    renderer.renderProject();
    EXPECT_EQ(compiles, 1);
    EXPECT_TRUE(VkTest::near4(final(renderer).at(3, 1), rgba(0.25f, 0.5f, 0.75f, 1), 1e-3f));

    renderer.renderOptions = ~int(ProjectRenderer::kFilter);
    renderer.renderProject();
    EXPECT_TRUE(VkTest::near4(final(renderer).at(0, 0), rgba(0.4f, 0.2f, 0.1f, 1), 3e-3f));
}

// Utility outputs replace the image: the alpha pass as it is, the
// surface IDs as full hues where a part wins, the debug view any buffer.
TEST_F(RendererCompositeTest, UtilityAndDebugOutputs)
{
    putProject("Alpha", png(3, grey({0.25f, 0.25f, 0.25f, 0.25f, 0.75f, 0.75f, 0.75f, 0.75f})));
    ProjectRenderer renderer(m_project, QSize());
    renderer.renderOutput = ProjectRenderer::kAlphaOutput;
    renderer.renderProject();
    EXPECT_TRUE(VkTest::near4(final(renderer).at(0, 0), rgba(0.25f, 0.25f, 0.25f, 1), 3e-3f));
    EXPECT_TRUE(VkTest::near4(final(renderer).at(0, 1), rgba(0.75f, 0.75f, 0.75f, 1), 3e-3f));

    renderer.renderOutput = ProjectRenderer::kSurfaceIDOutput;
    renderer.renderProject();
    // Part position 1 has hue 0: red; the uncovered pixel stays clear.
    EXPECT_TRUE(VkTest::near4(final(renderer).at(0, 0), rgba(1, 0, 0, 1), 3e-3f));
    EXPECT_TRUE(VkTest::near4(final(renderer).at(3, 0), rgba(0, 0, 0, 0), 3e-3f));

    renderer.renderOutput = ProjectRenderer::kDebugOutput;
    renderer.debugFramebuffer = ProjectRenderer::kLightPassBuffer;
    renderer.renderProject();
    EXPECT_TRUE(VkTest::near4(final(renderer).at(3, 0), rgba(0.5f, 0.5f, 0.5f, 1), 3e-3f));
}

// Refraction adds the surface colour times the weight in blue, alpha
// included; reflection adds no alpha. Pixels of weight 0 inside the pass's
// window add nothing instead of dividing by zero.
TEST_F(RendererCompositeTest, RefractionAndReflectionWeights)
{
    m_project->m_reflectionsEnabled = true;
    const float weights[8] = {0.5f, 0, 1, 0.25f, 0, 0, 0, 0.5f};
    QVector<QVector4D> shading;
    for (float w : weights)
        shading.append(rgba(0.25f * w, 0.75f * w, w, 1));
    putPart(0, "RefrShading", png(3, shading));
    putPart(0, "ReflShading", png(3, shading));
    putProject("ReflCoef", png(3, everywhere(rgba(0.5f, 0.5f, 0.5f, 1))));

    ProjectRenderer renderer(m_project, QSize());
    renderer.renderOptions = ~int(ProjectRenderer::kAdjustReflectivity);
    renderer.renderProject();
    QVector<QVector4D> refraction;
    QVector<QVector4D> reflection;
    for (float w : weights) {
        refraction.append(rgba(0.8f * w, 0.4f * w, 0.2f * w, 1 + w));
        reflection.append(rgba(0.8f * w * 0.5f, 0.4f * w * 0.5f, 0.2f * w * 0.5f, 1));
    }
    VkTest::expectPixels(FloatPixels(renderer.outputFramebuffer(ProjectRenderer::kRefractionPartsBuffer)), refraction,
                         3e-3f, QStringLiteral("refraction-weights"));
    VkTest::expectPixels(FloatPixels(renderer.outputFramebuffer(ProjectRenderer::kReflectionPartsBuffer)), reflection,
                         3e-3f, QStringLiteral("reflection-weights"));
    const FloatPixels image = final(renderer);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_FALSE(std::isnan(image.at(x, y)[c])) << x << "," << y;
}

// A part at half opacity tints the refracted light behind it by its colour
// in proportion to its coverage times its transparency, and adds only half
// its diffuse colour: colour = L x D + L x R x (1 + (C - 1) x k).
TEST_F(RendererCompositeTest, TransparentPartTintsTheRefractions)
{
    m_project->m_reflectionsEnabled = true;
    m_project->m_parts.at(0)->opacity = 0.5f;
    const float cover[8] = {1, 1, 0.5f, 0, 1, 1, 1, 1};
    const float weights[8] = {0.5f, 0, 1, 0.25f, 0, 1, 0.5f, 0.5f};
    QVector<QVector4D> shading;
    for (float w : weights)
        shading.append(rgba(0.25f * w, 0.75f * w, w, 1));
    putPart(0, "RefrShading", png(3, shading));

    for (bool tint : {true, false}) {
        SCOPED_TRACE(tint ? "tinted" : "transparency off");
        ProjectRenderer renderer(m_project, QSize());
        if (!tint)
            renderer.renderOptions = ~int(ProjectRenderer::kTransparency);
        renderer.renderProject();
        QVector<QVector4D> expected;
        for (int i = 0; i < 8; ++i) {
            const float k = tint ? cover[i] * 0.5f : 0.0f;
            QVector4D refracted = colour() * weights[i];
            refracted = refracted + (refracted * colour() - refracted) * k;
            QVector4D v = (colour() * cover[i] * 0.5f + refracted) * 0.5f;
            v.setW(1);
            expected.append(v);
        }
        VkTest::expectPixels(final(renderer), expected, 3e-3f, QStringLiteral("transparency-%1").arg(tint));
    }
}

// The roughness blur averages the reflections over a box of int(20 x
// roughness) pixels each way, first along x, then along y, counting only
// samples of the same object; samples beyond the edge repeat the edge
// pixel, and a pixel of no object keeps its value.
TEST_F(RendererCompositeTest, RoughnessBlursReflectionsWithinEachObject)
{
    m_project->m_reflectionsEnabled = true;
    const float cover[8] = {1, 1, 0.5f, 0, 1, 1, 1, 1};
    const float weights[8] = {0.5f, 0, 1, 0.25f, 0, 1, 0.5f, 0.5f};
    QVector<QVector4D> shading;
    for (float w : weights)
        shading.append(rgba(0.25f * w, 0.75f * w, w, 1));
    putPart(0, "ReflShading", png(3, shading));
    putProject("ReflCoef", png(3, everywhere(rgba(1, 1, 1, 1))));
    // 20 x 0.125 = 2.5: two pixels each way.
    putProject("Roughness", png(3, everywhere(rgba(0.125f, 0.125f, 0.125f, 1))));

    const int w = kSize.width();
    const int h = kSize.height();
    // Part A owns the pixels where it covers at least half.
    auto id = [&](int x, int y) { return cover[y * w + x] >= 0.5f ? 1 : 0; };
    QVector<QVector4D> reflected;
    for (float weight : weights)
        reflected.append(colour() * weight);
    auto blur = [&](const QVector<QVector4D> &in, int dx, int dy) {
        QVector<QVector4D> out(in.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (id(x, y) == 0) {
                    out[y * w + x] = in[y * w + x];
                    continue;
                }
                QVector4D sum;
                int count = 0;
                for (int i = -2; i <= 2; ++i) {
                    const int sx = qBound(0, x + i * dx, w - 1);
                    const int sy = qBound(0, y + i * dy, h - 1);
                    if (id(sx, sy) == id(x, y)) {
                        sum += in[sy * w + sx];
                        ++count;
                    }
                }
                out[y * w + x] = sum / float(count);
            }
        return out;
    };

    for (bool blurry : {true, false}) {
        SCOPED_TRACE(blurry ? "blurred" : "sharp");
        ProjectRenderer renderer(m_project, QSize());
        renderer.renderOptions = ~int(ProjectRenderer::kAdjustReflectivity);
        if (!blurry)
            renderer.renderOptions &= ~int(ProjectRenderer::kBlurryReflections);
        renderer.renderProject();
        const QVector<QVector4D> r = blurry ? blur(blur(reflected, 1, 0), 0, 1) : reflected;
        QVector<QVector4D> expected;
        for (int i = 0; i < w * h; ++i) {
            QVector4D v = (colour() * cover[i] + r[i]) * 0.5f;
            v.setW(1);
            expected.append(v);
        }
        VkTest::expectPixels(final(renderer), expected, 3e-3f, QStringLiteral("roughness-%1").arg(blurry));
    }
}

// The watermark's glyph alpha never goes past 1, so the blend never
// subtracts the image beneath: no value below 0 and no NaN after sRGB.
TEST_F(RendererCompositeTest, WatermarkStaysWithinRange)
{
    // A bright image, so that an alpha above 1 would drive it negative.
    m_look->lightStates.at(0)->effectiveColor = rgba(8, 8, 8, 1);
    ProjectRenderer renderer(m_project, QSize(64, 48));
    renderer.showWatermark = true;
    renderer.outputSRGB = true;
    renderer.renderProject();
    const FloatPixels pixels = final(renderer);
    bool anyWhite = false;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) {
            const QVector4D v = pixels.at(x, y);
            for (int c = 0; c < 4; ++c) {
                ASSERT_FALSE(std::isnan(v[c])) << x << "," << y;
                ASSERT_GE(v[c], -1e-4f) << x << "," << y;
            }
            anyWhite = anyWhite || v.x() > 0.99f;
        }
    // Without an image the glyphs are white rectangles; the centre one
    // covers the middle of the output at full opacity.
    EXPECT_TRUE(anyWhite);
    EXPECT_TRUE(VkTest::near4(pixels.at(32, 24), rgba(1, 1, 1, 1), 3e-3f));
}

} // namespace
