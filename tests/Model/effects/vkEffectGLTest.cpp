/*
 * Runs effects through compile and execute in a real GL context and checks the pixels and uniforms
 * that result. EffectRun chains the passes: each draws into its own float target, whose texture is
 * the input of the next, and pixel() reads the last one. The EffectGL tests use the built-in
 * effects from the global registry, and the CustomEffectGL tests build their own definitions. The
 * last test needs no context and covers reading effect files from a folder. glew.h has to come
 * before any other GL header, so it stays the first include.
 */
#include <GL/glew.h>

#include "Model/effects/vkBasicCompiledEffect.h"
#include "Model/effects/vkBasicEffect.h"
#include "Model/effects/vkBasicEffectDefinition.h"
#include "Model/effects/vkEffectContext.h"
#include "Model/effects/vkEffectFactory.h"
#include "Model/effects/vkEffectLibrary.h"
#include "Model/effects/vkEffectRegistry.h"
#include "Model/objects/vkTexture.h"
#include "Model/vkModelTestSupport.h"
#include "OpenGL/vkFramebufferObject.h"
#include "OpenGL/vkShaderProgram.h"

#include <OpenGL/vkGLTestContext.h>
#include "common/vkLogCapture.h"
#include <property/vkProperty.h>
#include <property/vkPropertyValueTypes.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QVector4D>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A project whose answers a test can set directly. The overrides read the public fields at the
// time of the call, so values have to be set before the effect is executed.
class TestProject : public VkTest::FakeProject
{
public:
    QString projectFilePath() const override { return m_path; }
    bool isDepthInverted() const override { return m_depthInverted; }
    float maxDepth() const override { return m_maxDepth; }

    QString m_path = QStringLiteral("/projects/test.pxi");
    bool m_depthInverted = false;
    float m_maxDepth = 10.0f;
};

// The registry is shared by the whole test program, so the built-in effects are read once and not
// again for each test that asks for one.
void readBuiltInEffectsOnce()
{
    static bool s_read = false;
    if (!s_read) {
        s_read = true;
        Prax::readAllEffectFiles();
    }
}

// Creates a new effect on each call, so properties set in one test do not carry over into another.
Prax::EffectSP builtIn(const char *identifier)
{
    readBuiltInEffectsOnce();
    return Prax::EffectRegistry::Instance()->createEffect(QLatin1String(identifier));
}

// The sRGB curve to linear light, worked out on the CPU for comparison with the shader. It is
// linear near black and a power above that: 64/255 = 0.251 gives about 0.051.
double decode(double v)
{
    return v < 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The filmic curve before normalising. At 0 it gives 0.002 / 0.06 - 0.01 / 0.30 = 0, so black
// stays black. The test divides by filmic(11.2), about 0.867, which makes 11.2 the input that
// reaches full white; an input of 1 ends at about 0.463.
double filmic(double x)
{
    return (x * (0.22 * x + 0.10 * 0.30) + 0.20 * 0.01) / (x * (0.22 * x + 0.30) + 0.20 * 0.30) - 0.01 / 0.30;
}

// Runs every pass of an effect over an input image into float targets, as
// the renderer chains them, and keeps the targets for reading.
class EffectRun
{
public:
    EffectRun(const Prax::EffectSP &effect, const QImage &input, Prax::EffectContext context = Prax::EffectContext())
        : m_compiled(effect->compile())
    {
        // The context is a copy, so the caller's stays as it was. inputTexture remains the
        // original image for all passes, while texture changes from pass to pass and starts out as
        // the same image.
        const OpenGL::Texture inputTexture(QStringLiteral("input"), input);
        context.inputTexture = inputTexture;
        context.texture = inputTexture;
        if (context.renderScale.isNull())
            context.renderScale = QVector2D(1, 1);
        for (int pass = 0; pass < effect->numPasses(); ++pass) {
            // Float targets keep results exact and let them exceed 1, which the bloom test relies
            // on: 8-bit targets would cut off its alpha of 2.
            m_targets.emplace_back(new OpenGL::FramebufferObject(QStringLiteral("pass %1").arg(pass), input.size(),
                                                                 OpenGL::FramebufferObject::NoAttachment,
                                                                 GL_TEXTURE_2D, GL_RGBA32F));
            OpenGL::FramebufferObject &target = *m_targets.back();
            target.bind();
            glViewport(0, 0, input.width(), input.height());
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            // With blending on, the result would be mixed with the cleared target, and the alpha a
            // shader writes could not be checked.
            glDisable(GL_BLEND);
            context.pass = pass;
            effect->execute(context, m_compiled.get());
            target.release();
            // This is the link in the chain: the next pass samples what this one has drawn. Each
            // pass has its own target, so none reads from the texture it is drawing to.
            context.texture = target.texture();
        }
    }

    // GL rows run bottom-up; x and y count from the bottom-left pixel.
    QVector4D pixel(int x, int y)
    {
        // glReadPixels takes its data from the bound framebuffer, so the last target is bound
        // again for the reading. Results of earlier passes cannot be read this way.
        m_targets.back()->bind();
        float values[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, values);
        m_targets.back()->release();
        return QVector4D(values[0], values[1], values[2], values[3]);
    }

    // The cast is unchecked and holds because the effects run here compile to a
    // BasicCompiledEffect. The pointer belongs to this object and ends with it.
    Prax::BasicCompiledEffect *compiled() const { return static_cast<Prax::BasicCompiledEffect *>(m_compiled.get()); }

private:
    std::unique_ptr<Prax::CompiledEffect> m_compiled;
    std::vector<std::unique_ptr<OpenGL::FramebufferObject>> m_targets;
};

// With one colour everywhere, blurring or sampling a little off the pixel centre gives the same
// colour again, so expected values do not depend on the filter's details.
QImage uniformImage(const QColor &color, int size = 8)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// The default tolerance is about one step of an 8-bit channel, 1/255 = 0.0039.
void expectNear(const QVector4D &actual, const QVector4D &expected, float tolerance = 0.004f)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

// glGetUniformfv writes as many floats as the uniform has, whatever count says, so the buffer has
// room for a 4x4 matrix and is cut down afterwards. A uniform that the program does not have
// leaves the zeros in place.
QVector<float> uniformFloats(OpenGL::ShaderProgram *program, const char *name, int count)
{
    QVector<float> values(16, 0.0f);
    program->bind();
    glGetUniformfv(program->programId(), glGetUniformLocation(program->programId(), name), values.data());
    program->release();
    values.resize(count);
    return values;
}

// For a sampler the value is its texture unit. If the program has no such active uniform, GL
// reports an error and does not touch the variable, so -1 comes back.
int uniformInt(OpenGL::ShaderProgram *program, const char *name)
{
    GLint value = -1;
    glGetUniformiv(program->programId(), glGetUniformLocation(program->programId(), name), &value);
    return value;
}

} // namespace

class EffectGL : public GLTest
{
};

// Indices are counted from 0, so the built-in effects must be the first ones registered in this
// program. FolderReadByNameIgnoringCase adds its effects behind them and therefore has to run
// later.
TEST_F(EffectGL, BuiltInEffectsAreRegisteredInFileOrderAndEveryPassLinks)
{
    readBuiltInEffectsOnce();
    const QStringList expected = {"noise", "backdrop", "bloom", "color-correct", "defocus",
                                  "denoise", "image", "lens", "tonemapping", "vignette"};
    const QVector<Prax::EffectFactory *> &factories = Prax::EffectRegistry::Instance()->factories();
    ASSERT_GE(factories.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected.at(i).toStdString());
        EXPECT_EQ(factories.at(i)->identifier(), expected.at(i));
        Prax::EffectSP effect = builtIn(expected.at(i).toLatin1().constData());
        ASSERT_TRUE(effect);
        EXPECT_EQ(effect->numPasses(), expected.at(i) == QLatin1String("bloom") ? 8 : 1);
        std::unique_ptr<Prax::CompiledEffect> compiled(effect->compile());
        // Checks the type that EffectRun::compiled() takes for granted in the other tests.
        auto *basic = dynamic_cast<Prax::BasicCompiledEffect *>(compiled.get());
        ASSERT_NE(basic, nullptr);
        ASSERT_EQ(basic->programs.size(), effect->numPasses());
        for (OpenGL::ShaderProgram *program : basic->programs)
            EXPECT_TRUE(program->isLinked()) << program->log().toStdString();
    }
}

TEST_F(EffectGL, TonemappingCurves)
{
    // Four grey levels side by side.
    QImage input(4, 1, QImage::Format_ARGB32);
    // Covers both ends of the range and two values between them. The alpha of 200 differs from
    // full, which shows that the curves change the colour and leave alpha alone.
    const int levels[] = {0, 64, 128, 255};
    for (int x = 0; x < 4; ++x)
        input.setPixelColor(x, 0, QColor(levels[x], levels[x], levels[x], 200));

    const struct {
        const char *what;
        int curve;
        float amount;
        double (*expected)(double);
        double mixAmount;
    } cases[] = {
        {"filmic in full", 0, 1.0f, [](double x) { return filmic(x) / filmic(11.2); }, 1.0},
        {"filmic at the default quarter", 0, 0.25f, [](double x) { return filmic(x) / filmic(11.2); }, 0.25},
        {"Reinhard", 1, 1.0f, [](double x) { return x / (x + 1.0); }, 1.0},
        {"sRGB to linear", 2, 1.0f, decode, 1.0},
        {"unknown curve passes through", 7, 1.0f, [](double x) { return x; }, 1.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Prax::EffectSP effect = builtIn("tonemapping");
        // The curve is a choice and is set as text, "0" to "2" for the known ones, though the
        // shader receives a number.
        effect->setProperty(QStringLiteral("uEffect"), QStringLiteral("%1").arg(c.curve));
        effect->setProperty(QStringLiteral("uAmount"), c.amount);
        EffectRun run(effect, input);
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(levels[x]);
            const double v = levels[x] / 255.0;
            // The amount blends between the input and the curve. For white and the filmic curve at
            // a quarter: 1 + (0.463 - 1) * 0.25 is about 0.866.
            const double expected = v + (c.expected(v) - v) * c.mixAmount;
            expectNear(run.pixel(x, 0), QVector4D(expected, expected, expected, 200 / 255.0));
        }
    }
}

TEST_F(EffectGL, DefaultsThatLeaveTheImageAlone)
{
    const QColor colour(51, 102, 204, 255);
    const QVector4D expected(51 / 255.0f, 102 / 255.0f, 204 / 255.0f, 1.0f);
    for (const char *identifier : {"color-correct", "bloom", "image", "denoise", "lens", "tonemapping"}) {
        SCOPED_TRACE(identifier);
        Prax::EffectSP effect = builtIn(identifier);
        // Tone mapping is the exception in this list: its default amount changes the image, so it
        // is turned off by hand.
        if (QLatin1String(identifier) == QLatin1String("tonemapping"))
            effect->setProperty(QStringLiteral("uAmount"), 0.0f);
        EffectRun run(effect, uniformImage(colour));
        expectNear(run.pixel(4, 4), expected, 0.006f);
    }
}

// On a uniform image the blurred highlights equal the input, so adding them in full doubles it:
// 0.251 becomes 0.502, and alpha goes from 1 to 2. With the threshold at 0.9, a grey of 0.251 does
// not count as a highlight and the image stays as it was.
TEST_F(EffectGL, BloomAddsTheBlurredHighlightsToItsInput)
{
    const struct {
        const char *what;
        float threshold;
        float factor;
    } cases[] = {
        {"everything is a highlight", 0.0f, 2.0f},
        {"nothing reaches the threshold", 0.9f, 1.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Prax::EffectSP effect = builtIn("bloom");
        effect->setProperty(QStringLiteral("uAmount"), 1.0f);
        effect->setProperty(QStringLiteral("uThreshold"), c.threshold);
        effect->setProperty(QStringLiteral("uRadius"), 3.0f);
        EffectRun run(effect, uniformImage(QColor(64, 64, 64, 255)));
        const float v = 64 / 255.0f;
        expectNear(run.pixel(2, 5), QVector4D(v * c.factor, v * c.factor, v * c.factor, c.factor));
        // The last pass reads the effect's input at the first image unit.
        EXPECT_EQ(uniformInt(run.compiled()->programs.last(), "uInputTexture"), 4);
        // The previous pass is at unit 0 and the effect's own input at unit 4. Mixing them up
        // would add the blur to itself instead of to the image.
        EXPECT_EQ(uniformInt(run.compiled()->programs.last(), "uTexture"), 0);
    }
}

TEST_F(EffectGL, VignetteDarkensTowardsOpaqueBlack)
{
    Prax::EffectSP effect = builtIn("vignette");
    // A larger image than elsewhere, so that the pixel at the centre and the one in the corner lie
    // clearly inside and outside the darkened area.
    EffectRun run(effect, uniformImage(QColor(Qt::white), 64));
    expectNear(run.pixel(32, 32), QVector4D(1, 1, 1, 1));
    expectNear(run.pixel(0, 0), QVector4D(0, 0, 0, 1));
    // A missing colour arrives as opaque black.
    EXPECT_EQ(uniformFloats(run.compiled()->programs.first(), "uColour", 4), QVector<float>({0, 0, 0, 1}));
}

TEST_F(EffectGL, ParameterUniforms)
{
    Prax::EffectSP backdrop = builtIn("backdrop");
    // The two entries are not mirror images of each other, so a transposed matrix would put them
    // in the wrong places and be noticed.
    QMatrix3x3 transform;
    transform(2, 0) = 0.3f;
    transform(0, 1) = 0.7f;
    backdrop->setProperty(QStringLiteral("uXfrm"), QVariant::fromValue(transform));
    backdrop->setProperty(QStringLiteral("uColour1"), QStringLiteral("0.25 0.5 0.75 1"));
    backdrop->setProperty(QStringLiteral("uType"), QStringLiteral("1"));
    backdrop->setProperty(QStringLiteral("uOpacity"), 0.25f);
    // A parameter named like a standard uniform is overwritten by it.
    backdrop->setProperty(QStringLiteral("uSize"), QVector2D(99, 99));
    // A scale that is set is kept by EffectRun, which fills in (1, 1) only for a null one. Two
    // different numbers show that X and Y are not swapped.
    Prax::EffectContext context;
    context.renderScale = QVector2D(0.5f, 0.25f);
    EffectRun run(backdrop, uniformImage(Qt::black, 8), context);
    OpenGL::ShaderProgram *program = run.compiled()->programs.first();
    // The shader's mat3 holds element (r, c) in column c: at c * 3 + r.
    const QVector<float> matrix = uniformFloats(program, "uXfrm", 9);
    EXPECT_FLOAT_EQ(matrix[2], 0.3f);
    EXPECT_FLOAT_EQ(matrix[3], 0.7f);
    EXPECT_FLOAT_EQ(matrix[0], 1.0f);
    // Colours keep 16 bits per channel.
    const QVector<float> colour = uniformFloats(program, "uColour1", 4);
    // The tolerance is tight on purpose. With 8 bits, 0.25 would become 64/255 = 0.25098, which is
    // off by about 0.001 and would fail.
    expectNear(QVector4D(colour[0], colour[1], colour[2], colour[3]), QVector4D(0.25f, 0.5f, 0.75f, 1.0f), 0.0001f);
    EXPECT_EQ(uniformInt(program, "uType"), 1);
    EXPECT_EQ(uniformFloats(program, "uOpacity", 1), QVector<float>({0.25f}));
    // The input is 8x8, so the standard value has replaced the 99 set above.
    EXPECT_EQ(uniformFloats(program, "uSize", 2), QVector<float>({8, 8}));
    EXPECT_EQ(uniformFloats(program, "uRenderScale", 2), QVector<float>({0.5f, 0.25f}));
}

// The project supplies the depth range and its direction, and the context supplies the depth
// texture, which takes the first image unit, 4. Both project values differ from TestProject's
// defaults, so a uniform that was never set would show.
TEST_F(EffectGL, DepthUniformsAndTexturesComeFromTheContext)
{
    QSharedPointer<TestProject> project(new TestProject);
    project->m_maxDepth = 12.5f;
    project->m_depthInverted = true;
    Prax::EffectContext context;
    context.project = project;
    context.depthTexture = OpenGL::Texture(QStringLiteral("depth"), uniformImage(Qt::white, 2));
    EffectRun run(builtIn("defocus"), uniformImage(Qt::gray), context);
    OpenGL::ShaderProgram *program = run.compiled()->programs.first();
    EXPECT_EQ(uniformFloats(program, "uMaxDepth", 1), QVector<float>({12.5f}));
    EXPECT_EQ(uniformInt(program, "uDepthInvert"), 1);
    EXPECT_EQ(uniformInt(program, "uDepthTexture"), 4);
    // No property was set on this effect, so 100 is the default that its definition gives for the
    // strength.
    EXPECT_EQ(uniformFloats(program, "uStrength", 1), QVector<float>({100.0f}));
}

TEST_F(EffectGL, ImageChoiceBindsAtTheFirstImageUnitWithItsSize)
{
    QSharedPointer<TestProject> project(new TestProject);
    Vostrek::PropertyUI::TextureChoice choice;
    choice.name = QStringLiteral("logo-for-size-test");
    // Width and height differ so that a swapped size would be noticed; scaled() ignores the
    // proportions unless told otherwise.
    choice.image = uniformImage(QColor(255, 0, 0), 6).scaled(6, 3);
    Prax::EffectSP image = builtIn("image");
    image->setProperty(QStringLiteral("uImage"), QVariant::fromValue(choice));
    Prax::EffectContext context;
    context.project = project;
    EffectRun run(image, uniformImage(QColor(0, 0, 255), 8), context);
    OpenGL::ShaderProgram *program = run.compiled()->programs.first();
    EXPECT_EQ(uniformInt(program, "uImage"), 4);
    EXPECT_EQ(uniformFloats(program, "uImageSize", 2), QVector<float>({6, 3}));
    // The image covers the centre, in front, fully opaque.
    expectNear(run.pixel(4, 4), QVector4D(1, 0, 0, 1));
}

class CustomEffectGL : public GLTest
{
protected:
    // A definition of one pass that shows its one image parameter.
    std::unique_ptr<Prax::BasicEffectDefinition> pictureDefinition(const QString &type)
    {
        // BasicEffect receives this definition as a plain pointer, so a test has to keep the
        // returned object for as long as its effects are used. The property and the pass are
        // handed over to the definition and not deleted here.
        std::unique_ptr<Prax::BasicEffectDefinition> definition(new Prax::BasicEffectDefinition);
        definition->addParameter(new Vostrek::PropertyUI::Property(QStringLiteral("uPicture"),
                                                                   QStringLiteral("Picture"), type));
        auto *pass = new Prax::BasicEffectDefinition::Pass;
        // Writes the sampled picture out unchanged, alpha included, so the pixel read back tells
        // directly which image was bound.
        pass->addFragmentShader(QStringLiteral("#version 120\nuniform sampler2D uPicture;\nvarying vec2 vTextureCoord;\n"
                                               "void main() { gl_FragColor = texture2D(uPicture, vTextureCoord); }"));
        definition->addPass(pass);
        return definition;
    }
};

// Runs the same effect against one path in four states: no file, a folder, a readable image and an
// image replaced later. The order matters, because a failed reading must not be remembered, while
// a successful one is.
TEST_F(CustomEffectGL, UnreadableImageFileIsTransparentAndNotKept)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("picture.png"));
    auto definition = pictureDefinition(QStringLiteral("string"));
    Prax::EffectSP effect(new Prax::BasicEffect(definition.get()));
    effect->setProperty(QStringLiteral("uPicture"), path);
    QSharedPointer<TestProject> project(new TestProject);
    Prax::EffectContext context;
    context.project = project;

    {
        // The capture is limited to this block, so exactly one message is expected from the first
        // run and later runs do not count.
        VkTest::LogCapture log("OpenGL.BasicEffect");
        EffectRun missing(effect, uniformImage(Qt::white, 4), context);
        expectNear(missing.pixel(1, 1), QVector4D(0, 0, 0, 0));
        EXPECT_TRUE(log.texts().filter(QStringLiteral("cannot read the image")).size() == 1) << log.texts().join('\n').toStdString();
    }

    // A folder of that name is never opened as an image.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("picture.png")));
    EffectRun folderRun(effect, uniformImage(Qt::white, 4), context);
    expectNear(folderRun.pixel(1, 1), QVector4D(0, 0, 0, 0));
    ASSERT_TRUE(QDir(folder.path()).rmdir(QStringLiteral("picture.png")));

    // Once the file is there it is read, and from then on kept.
    ASSERT_TRUE(uniformImage(QColor(0, 255, 0), 2).save(path));
    EffectRun found(effect, uniformImage(Qt::white, 4), context);
    expectNear(found.pixel(1, 1), QVector4D(0, 1, 0, 1));
    // The file on disk is now red, but the next run still shows green: the image read first is
    // used again, and a changed file is not noticed.
    ASSERT_TRUE(uniformImage(QColor(255, 0, 0), 2).save(path));
    EffectRun cached(effect, uniformImage(Qt::white, 4), context);
    expectNear(cached.pixel(1, 1), QVector4D(0, 1, 0, 1));
}

TEST_F(CustomEffectGL, TextureChoiceFallsBackToTheProjectTexture)
{
    QSharedPointer<TestProject> project(new TestProject);
    Prax::TextureSP texture(new Prax::Texture);
    texture->filename = QStringLiteral("wood.png");
    texture->glTexture = OpenGL::Texture(QStringLiteral("wood.png"), uniformImage(QColor(0, 0, 255), 2));
    // The project's texture already has its GL texture, so the lookup by file name is all that is
    // under test and no image file is needed.
    project->m_textures.append(texture);
    auto definition = pictureDefinition(QStringLiteral("texture"));

    const struct {
        const char *what;
        QString name;
        QVector4D expected;
    } cases[] = {
        {"a project texture of that name", QStringLiteral("wood.png"), QVector4D(0, 0, 1, 1)},
        {"no texture of that name", QStringLiteral("stone.png"), QVector4D(0, 0, 0, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Prax::EffectSP effect(new Prax::BasicEffect(definition.get()));
        // The property holds just a name and no TextureChoice with an image, which is what sends
        // the effect to the project's textures. A name that is not found there gives a transparent
        // picture, not an error.
        effect->setProperty(QStringLiteral("uPicture"), c.name);
        Prax::EffectContext context;
        context.project = project;
        EffectRun run(effect, uniformImage(Qt::white, 4), context);
        expectNear(run.pixel(1, 1), c.expected);
    }
}

TEST_F(CustomEffectGL, CompilationOfPasses)
{
    Prax::BasicEffectDefinition definition;
    const auto addPass = [&definition](const QStringList &fragments) {
        auto *pass = new Prax::BasicEffectDefinition::Pass;
        for (const QString &entry : fragments)
            pass->addFragmentShader(entry);
        definition.addPass(pass);
    };
    // Declares luma() without a body. GLSL accepts that while compiling, so a missing body shows
    // up when the program is linked.
    const QString usesLuma = QStringLiteral("#version 120\nuniform sampler2D uTexture;\nvarying vec2 vTextureCoord;\n"
                                            "float luma(vec4 color);\n"
                                            "void main() { gl_FragColor = vec4(luma(texture2D(uTexture, vTextureCoord))); }");
    // The four passes are: one with no shaders at all, which must still link; one that brings in
    // the shared luma piece; one that lacks it; and one that misspells it, as names after the @
    // are case-sensitive.
    addPass({});
    addPass({QStringLiteral("@luma"), usesLuma});
    addPass({usesLuma});
    addPass({QStringLiteral("@Luma"), usesLuma});
    Prax::BasicEffect effect(&definition);

    std::unique_ptr<Prax::CompiledEffect> compiled(effect.compile());
    auto *basic = static_cast<Prax::BasicCompiledEffect *>(compiled.get());
    ASSERT_EQ(basic->programs.size(), 4);
    EXPECT_TRUE(basic->programs[0]->isLinked());
    EXPECT_TRUE(basic->programs[1]->isLinked());
    EXPECT_FALSE(basic->programs[2]->isLinked());
    EXPECT_FALSE(basic->programs[3]->isLinked());

    // The shaders made for source entries go with their programs; the
    // shared built-in pieces stay.
    QVector<GLuint> own;
    // The ids are copied because the program objects are gone after the reset below. A shader
    // whose parent is the program belongs to it; any other parent marks a shared piece.
    QVector<GLuint> shared;
    for (OpenGL::ShaderProgram *program : basic->programs) {
        for (OpenGL::Shader *shader : program->shaders())
            (shader->parent() == program ? own : shared).append(shader->shaderId());
    }
    ASSERT_EQ(own.size(), 4);
    compiled.reset();
    // GL keeps a deleted shader alive while it is attached to a program, so a false answer shows
    // that the programs have let go of it as well.
    for (GLuint id : own)
        EXPECT_FALSE(glIsShader(id));
    for (GLuint id : shared)
        EXPECT_TRUE(glIsShader(id));
}

// A compiled effect may outlive the effect that made it and be executed by another with the same
// definition. The trace must then name the effect that is running.
TEST_F(CustomEffectGL, TraceNamesTheExecutingEffect)
{
    Prax::BasicEffectDefinition definition;
    definition.addPass(new Prax::BasicEffectDefinition::Pass);
    std::unique_ptr<Prax::CompiledEffect> compiled;
    {
        // Ends with the block, so the execution below would go wrong if the compiled effect still
        // looked back at its maker.
        Prax::BasicEffect compiledFrom(&definition);
        compiledFrom.name = QStringLiteral("Gone");
        compiled.reset(compiledFrom.compile());
    }
    Prax::BasicEffect running(&definition);
    running.name = QStringLiteral("Running");
    const OpenGL::Texture input(QStringLiteral("input"), uniformImage(Qt::white, 2));
    Prax::EffectContext context;
    context.texture = input;
    VkTest::LogCapture log("OpenGL.BasicEffect");
    running.execute(context, compiled.get());
    EXPECT_TRUE(log.texts().contains(QStringLiteral("BasicEffect::execute( Running, 0 )")))
        << log.texts().join('\n').toStdString();
    // The flag is traced even though no property was set, so enabled is passed on as part of every
    // execution with this pass.
    EXPECT_TRUE(log.texts().contains(QStringLiteral("  setUniformValue: enabled = true")));
}

TEST(EffectFiles, FolderReadByNameIgnoringCase)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A failing ASSERT inside the lambda leaves just the lambda, not the test. Both %1 are filled
    // by the single arg() call, so name and id are equal.
    const auto write = [&folder](const QString &fileName, const QString &identifier) {
        QFile file(folder.filePath(fileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<effects><effect name=\"%1\" id=\"%1\"><pass/></effect></effects>")
                       .arg(identifier)
                       .toUtf8());
    };
    // The files are created in the opposite order to the expected one, so creation order cannot
    // pass for sorting by name.
    write(QStringLiteral("b.sfx"), QStringLiteral("second-from-folder"));
    write(QStringLiteral("A.sfx"), QStringLiteral("first-from-folder"));
    write(QStringLiteral("notes.txt"), QStringLiteral("not-an-effect"));
    // A folder with the right ending must be left out, as the text file with the wrong ending is.
    // Neither counts towards the two files read.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("c.sfx")));

    // The registry may already hold effects from earlier tests, so new ones are counted from its
    // present size, and the two additions must follow it in file order.
    const int before = Prax::EffectRegistry::Instance()->factories().size();
    EXPECT_EQ(Prax::readEffectFiles(folder.path()), 2);
    const QVector<Prax::EffectFactory *> &factories = Prax::EffectRegistry::Instance()->factories();
    ASSERT_EQ(factories.size(), before + 2);
    EXPECT_EQ(factories.at(before)->identifier(), QStringLiteral("first-from-folder"));
    EXPECT_EQ(factories.at(before + 1)->identifier(), QStringLiteral("second-from-folder"));
    // The bundle keeps its resources beside the executable's folder.
    EXPECT_TRUE(Prax::bundleEffectsFolder().endsWith(QStringLiteral("/Resources/Effects")));
}
