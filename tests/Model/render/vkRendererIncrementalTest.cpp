#include <GL/glew.h>

#include "Model/vkMemoryProjectFile.h"
#include "common/vkLogCapture.h"
#include "Model/vkRendererTestSupport.h"

#include "Model/effects/vkEffect.h"
#include "Model/effects/vkEffectLibrary.h"
#include "Model/effects/vkEffectRegistry.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkView.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"
#include "Model/render/vkRendererProgramSet.h"
#include "Model/render/vkRendererPrograms.h"

#include "OpenGL/vkFramebufferObject.h"

#include <OpenGL/vkGLTestContext.h>

#include <vkPassRenderer.h>
#include <vkProjectBuilder.h>
#include <vkSceneDescription.h>

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <QDir>
#include <QImage>
#include <QPair>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>

namespace {

using Prax::PartStateSP;
using Prax::ProjectRenderer;
using VkTest::FloatPixels;

// The part given a second island of weight, far from its own pixels.
const char kIslandPart[] = "Base";

// A region as the trace gives it after the call's name: the box (x, y from
// the bottom, width, height), then the number of its rectangles and its
// area. A null box when the text has none.
struct TracedRegion
{
    QRect box;
    int area = 0;
};

TracedRegion tracedRegion(const QString &text, const QString &call)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QRegularExpression::escape(call)
                           + QStringLiteral("\\((\\d+),(\\d+),(\\d+),(\\d+);(\\d+),(\\d+)\\)"))
            .match(text);
    if (!match.hasMatch())
        return {};
    return {QRect(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                  match.captured(4).toInt()),
            match.captured(6).toInt()};
}

// Copies a block of the image's weighted pixels into its top left corner:
// the part's passes then have weight in two places apart, with empty tiles
// between them.
void addIsland(ProjectGen::PassImage &image)
{
    const int pixelBytes = image.channels * image.bytesPerSample();
    QVector<QPoint> weighted;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const char *pixel = image.pixels.constData() + y * image.rowBytes() + x * pixelBytes;
            if (std::any_of(pixel, pixel + pixelBytes, [](char byte) { return byte != 0; }))
                weighted.append(QPoint(x, y));
        }
    if (weighted.isEmpty())
        return;
    const int side = 6;
    const QPoint middle = weighted.at(weighted.size() / 2);
    const int fromX = std::max(0, middle.x() - side / 2);
    const int fromY = std::max(0, middle.y() - side / 2);
    for (int row = 0; row < side && fromY + row < image.height; ++row) {
        const int bytes = std::min(side, image.width - fromX) * pixelBytes;
        std::memcpy(image.pixels.data() + (2 + row) * image.rowBytes() + 2 * pixelBytes,
                    image.pixels.constData() + (fromY + row) * image.rowBytes() + fromX * pixelBytes, size_t(bytes));
    }
}

// Blacks out the image outside the rectangle (top row first): the light
// then lights one corner of the frame alone, like a spot.
void keepOnly(ProjectGen::PassImage &image, const QRect &kept)
{
    const int pixelBytes = image.channels * image.bytesPerSample();
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (!kept.contains(x, y))
                std::memset(image.pixels.data() + y * image.rowBytes() + x * pixelBytes, 0, size_t(pixelBytes));
}

// Gives a 16-bit RGB image an alpha channel of uneven fractions where it
// has weight: sums of such alphas come out differently in another order.
void addUnevenAlpha(ProjectGen::PassImage &image)
{
    if (image.channels != 3 || image.bitDepth != 16 || image.halfFloat)
        return;
    ProjectGen::PassImage rgba(image.kind, image.pass, image.objectIndex, image.width, image.height, 4, 16);
    rgba.entryName = image.entryName;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            bool weighted = false;
            for (int c = 0; c < 3; ++c) {
                rgba.setSample16(x, y, c, image.sample16(x, y, c));
                weighted = weighted || image.sample16(x, y, c) != 0;
            }
            rgba.setSample16(x, y, 3, weighted ? quint16(20000 + (x * 7919 + y * 104729) % 30011) : 0);
        }
    image = rgba;
}

// Every value of two buffers bit for bit; on a mismatch saves both.
void expectBitEqual(const FloatPixels &actual, const FloatPixels &expected, const QString &name)
{
    ASSERT_EQ(expected.width(), actual.width());
    ASSERT_EQ(expected.height(), actual.height());
    int differing = 0;
    QPoint first;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QVector4D a = actual.at(x, y);
            const QVector4D e = expected.at(x, y);
            if (std::memcmp(&a, &e, sizeof a) != 0 && differing++ == 0)
                first = QPoint(x, y);
        }
    EXPECT_EQ(differing, 0) << "first at (" << first.x() << ", " << first.y() << " from the bottom)\n"
                            << VkTest::saveMismatch(actual.toImage(), expected.toImage(), name).toStdString();
}

// Two 8-bit images, channel by channel, to within one step; on a mismatch
// saves both.
void expectWithinOneStep(const QImage &actual, const QImage &expected, QString name)
{
    ASSERT_EQ(expected.size(), actual.size());
    int differing = 0;
    int worst = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb a = actual.pixel(x, y);
            const QRgb e = expected.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)),
                                    std::abs(qBlue(a) - qBlue(e)), std::abs(qAlpha(a) - qAlpha(e))});
            if (d > 1) {
                ++differing;
                worst = std::max(worst, d);
            }
        }
    if (differing)
        ADD_FAILURE() << differing << " pixels differ by more than one step, by up to " << worst << "\n"
                      << VkTest::saveMismatch(actual, expected, name.replace(QLatin1Char(' '), QLatin1Char('-')))
                             .toStdString();
}

// A buffer of the renderer's float format, or of its default one like
// the object IDs', cleared and bound, with the viewport over it.
std::unique_ptr<OpenGL::FramebufferObject> boundPlainBuffer(const QSize &size, bool halfFloat)
{
    auto buffer = halfFloat ? std::make_unique<OpenGL::FramebufferObject>(QStringLiteral("_plain"), size,
                                                                          OpenGL::FramebufferObject::NoAttachment,
                                                                          GL_TEXTURE_2D, GL_RGBA16F)
                            : std::make_unique<OpenGL::FramebufferObject>(QStringLiteral("_plain"), size, GL_TEXTURE_2D);
    buffer->bind();
    glViewport(0, 0, size.width(), size.height());
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return buffer;
}

bool isMissing(const OpenGL::Texture &texture)
{
    return texture.isNull() || texture == OpenGL::Texture::BlackTexture();
}

// Output sizes where a pass texel covers one pixel, less and more.
struct SizeRow
{
    const char *name;
    QSize size;
};
QVector<SizeRow> sizeRows(const QSize &projectSize)
{
    return {{"project size", projectSize}, {"half size", projectSize / 2}, {"one and a half", projectSize * 3 / 2}};
}

// A generated product small enough to render in a blink: a transparent
// body, a roughness pass, and parts whose shading windows lie inside the
// frame, so that a redraw confined to one part has edges to get wrong.
struct GeneratedProject
{
    QSharedPointer<Prax::Project> project;
    QVector<int> frames;
    QString error;
};

// The products the edit sequences run on: the bottle alone, and the
// bottle among beads, whose reflections of the bottle make dozens of small
// islands a redraw must reach one by one.
struct Product
{
    const char *name;
    QSize size;
    int parts;
};
const Product kProducts[] = {
    {"SevenParts", QSize(192, 128), 7}, {"EightParts", QSize(192, 128), 8}, {"Parts64", QSize(320, 180), 64}};

// The test lists name a product by its name, not by its bytes.
void PrintTo(const Product &product, std::ostream *stream)
{
    *stream << product.name;
}

// With unevenAlpha the middle light lights the middle alone, and the
// other two lights' light passes have alphas whose sums depend on their
// order.
GeneratedProject generate(const Product &product = kProducts[0], bool unevenAlpha = false)
{
    GeneratedProject result;
    ProjectGen::GenOptions options;
    options.size = product.size;
    options.viewCount = 1;
    options.frameCount = 2;
    options.partCount = product.parts;
    options.lightCount = 3;
    options.samplesPerAxis = 2;
    ProjectGen::SceneDescription scene;
    if (!ProjectGen::SceneDescription::make(options, &scene, &result.error))
        return result;

    auto *file = new VkTest::MemoryProjectFile;
    QScopedPointer<Prax::ProjectFile> fileOwner(file);
    float maxDepth = 1.0f;
    const ProjectGen::ViewDesc &viewDesc = scene.views.first();
    const ProjectGen::PassRenderer passRenderer(scene);
    int island = -1;
    for (int i = 0; i < scene.parts.size(); ++i)
        if (scene.parts.at(i).name == QLatin1String(kIslandPart))
            island = i;
    if (island < 0) {
        result.error = QStringLiteral("The generated product has no part %1").arg(kIslandPart);
        return result;
    }
    const int spot = scene.lights.size() - 1;
    for (int frame = viewDesc.startFrame; frame <= viewDesc.endFrame; ++frame) {
        ProjectGen::FramePasses passes = passRenderer.renderFrame(0, frame);
        for (ProjectGen::PassImage &image : passes.images) {
            if (image.kind == ProjectGen::PassKind::Part && image.objectIndex == island)
                addIsland(image);
            if (image.kind == ProjectGen::PassKind::Light && image.objectIndex == spot)
                keepOnly(image, QRect(image.width * 2 / 3, image.height / 3, image.width / 4, image.height / 3));
            if (unevenAlpha && image.kind == ProjectGen::PassKind::Light) {
                if (image.objectIndex == 1)
                    keepOnly(image, QRect(image.width / 4, image.height / 4, image.width / 3, image.height / 2));
                else if (image.pass == QLatin1String("LightPass"))
                    addUnevenAlpha(image);
            }
        }
        QVector<QByteArray> pngs;
        if (!ProjectGen::PassRenderer::encodeFrame(passes, &pngs, &result.error))
            return result;
        for (int i = 0; i < passes.images.size(); ++i)
            file->entries.insert(passes.images[i].entryName, pngs[i]);
        maxDepth = passes.maxDepth > 0.0f ? passes.maxDepth : 1.0f;
        result.frames.append(frame);
    }

    auto project = QSharedPointer<Prax::Project>::create();
    project->m_projectFile.reset(fileOwner.take());
    if (!ProjectGen::ProjectBuilder::buildExport(scene, maxDepth, project.data(), &result.error))
        return result;
    ProjectGen::ProjectBuilder::dressWorkingLook(scene, project.data());
    result.project = project;
    return result;
}

// Cancels a render when the renderer logs the given stage.
class CancelAtStage : public log4cplus::Appender
{
public:
    CancelAtStage(ProjectRenderer *renderer, const QString &stage)
        : m_renderer(renderer)
        , m_stage(stage)
    {
    }
    ~CancelAtStage() override { destructorImpl(); }
    void close() override {}

protected:
    void append(const log4cplus::spi::InternalLoggingEvent &event) override
    {
        const QString message = QString::fromStdString(LOG4CPLUS_TSTRING_TO_STRING(event.getMessage()));
        if (message.endsWith(QLatin1Char('.') + m_stage))
            m_renderer->cancelRendering();
    }

private:
    ProjectRenderer *m_renderer;
    QString m_stage;
};

class RendererIncrementalTest : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        GeneratedProject generated = generate();
        ASSERT_TRUE(generated.project) << generated.error.toStdString();
        m_project = generated.project;
        m_frames = generated.frames;
        if (!Prax::EffectRegistry::Instance()->createEffect(QStringLiteral("vignette")))
            Prax::readAllEffectFiles();
        m_filter = Prax::FilterSP::create();
        m_filter->name = QStringLiteral("Per pixel");
        for (const char *id : {"color-correct", "vignette"}) {
            const Prax::EffectSP effect = Prax::EffectRegistry::Instance()->createEffect(QLatin1String(id));
            ASSERT_TRUE(effect) << id;
            m_filter->effects.append(effect);
        }
        m_full.reset(new ProjectRenderer(m_project, QSize()));
        m_full->setIncrementalRendering(false);
        m_incremental.reset(new ProjectRenderer(m_project, QSize()));
        ASSERT_TRUE(m_incremental->isIncrementalRendering());
    }
    void TearDown() override
    {
        m_full.reset();
        m_incremental.reset();
        m_project.clear();
    }

    void both(const std::function<void(ProjectRenderer &)> &action)
    {
        action(*m_full);
        action(*m_incremental);
    }

    // The look rendered: the working look until a step switches.
    Prax::LookSP look() const { return m_otherLook ? m_otherLook : m_project->workingLook(); }
    Prax::PartStateSP partState(int i) const { return look()->partStates.at(i); }
    Prax::MaterialSP material(int i) const { return partState(i)->effectiveMaterial; }

    // Every readable output of the two renderers, bit for bit.
    void expectSameOutputs(const std::string &step)
    {
        for (int output = 0; output <= ProjectRenderer::kRefractionPartsBuffer; ++output) {
            SCOPED_TRACE(step + ", output " + std::to_string(output));
            const auto which = ProjectRenderer::FramebufferOutput(output);
            OpenGL::FramebufferObject *fullBuffer = m_full->outputFramebuffer(which);
            OpenGL::FramebufferObject *incrementalBuffer = m_incremental->outputFramebuffer(which);
            ASSERT_EQ(fullBuffer == nullptr, incrementalBuffer == nullptr);
            if (!fullBuffer)
                continue;
            const FloatPixels expected(fullBuffer);
            const FloatPixels actual(incrementalBuffer);
            ASSERT_EQ(expected.width(), actual.width());
            ASSERT_EQ(expected.height(), actual.height());
            int differing = 0;
            QPoint first(-1, -1);
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x) {
                    const QVector4D a = actual.at(x, y);
                    const QVector4D e = expected.at(x, y);
                    if (std::memcmp(&a, &e, sizeof(a)) != 0) {
                        if (differing++ == 0)
                            first = QPoint(x, y);
                    }
                }
            if (differing) {
                const QVector4D a = actual.at(first.x(), first.y());
                const QVector4D e = expected.at(first.x(), first.y());
                const QString base = QDir(VkTest::artifactDir())
                                         .filePath(QStringLiteral("incremental-%1-output%2")
                                                       .arg(QString::fromStdString(step))
                                                       .arg(output)
                                                       .replace(QLatin1Char(' '), QLatin1Char('-')));
                actual.toImage().save(base + QStringLiteral("-actual.png"));
                expected.toImage().save(base + QStringLiteral("-expected.png"));
                ADD_FAILURE() << differing << " pixels differ; first at (" << first.x() << ", " << first.y()
                              << " from the bottom): incremental (" << a.x() << ", " << a.y() << ", " << a.z()
                              << ", " << a.w() << ") full (" << e.x() << ", " << e.y() << ", " << e.z() << ", "
                              << e.w() << "); images in " << base.toStdString();
            }
        }
    }

    // Starts a sequence on a newly generated project and new renderers.
    void restart(const Product &product = kProducts[0], bool unevenAlpha = false)
    {
        GeneratedProject generated = generate(product, unevenAlpha);
        ASSERT_TRUE(generated.project) << generated.error.toStdString();
        m_full.reset();
        m_incremental.reset();
        m_otherLook.clear();
        m_project = generated.project;
        m_frames = generated.frames;
        m_full.reset(new ProjectRenderer(m_project, QSize()));
        m_full->setIncrementalRendering(false);
        m_incremental.reset(new ProjectRenderer(m_project, QSize()));
    }

    int partNamed(const std::function<bool(const Prax::Part &)> &test) const
    {
        for (int i = 0; i < m_project->m_parts.size(); ++i)
            if (test(*m_project->m_parts.at(i)))
                return i;
        return -1;
    }

    // The image and every float output of a renderer that kept its buffers
    // through a sequence of edits, against a new renderer that draws the
    // edited scene once over the whole frame.
    void expectSameAsFresh(ProjectRenderer &kept, const std::string &step)
    {
        ProjectRenderer fresh(m_project, kept.outputSize());
        fresh.setIncrementalRendering(false);
        fresh.setFilter(kept.filter());
        fresh.setInteractivePart(kept.interactivePart());
        fresh.setInteractiveLight(kept.interactiveLight());
        fresh.setView(kept.view());
        fresh.setFrame(kept.frame());
        fresh.renderLook(look());
        const std::string mode = kept.isIncrementalRendering() ? "incremental" : "full";
        for (int output = 0; output <= ProjectRenderer::kRefractionPartsBuffer; ++output) {
            SCOPED_TRACE(step + ", " + mode + ", output " + std::to_string(output));
            const auto which = ProjectRenderer::FramebufferOutput(output);
            ASSERT_EQ(fresh.outputFramebuffer(which) == nullptr, kept.outputFramebuffer(which) == nullptr);
            if (!fresh.outputFramebuffer(which))
                continue;
            const FloatPixels expected(fresh.outputFramebuffer(which));
            const FloatPixels actual(kept.outputFramebuffer(which));
            ASSERT_EQ(expected.width(), actual.width());
            ASSERT_EQ(expected.height(), actual.height());
            int differing = 0;
            float worst = 0.0f;
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x)
                    for (int c = 0; c < 4; ++c) {
                        const float d = std::fabs(actual.at(x, y)[c] - expected.at(x, y)[c]);
                        if (!(d <= 1e-3f)) {
                            ++differing;
                            worst = std::max(worst, d);
                        }
                    }
            if (differing)
                ADD_FAILURE() << differing << " values differ by more than 1e-3, by up to " << worst << "\n"
                              << VkTest::saveMismatch(
                                     actual.toImage(), expected.toImage(),
                                     QStringLiteral("fresh-%1-%2-output%3")
                                         .arg(QString::fromStdString(step), QString::fromStdString(mode))
                                         .arg(output)
                                         .replace(QLatin1Char(' '), QLatin1Char('-')))
                                     .toStdString();
        }
        SCOPED_TRACE(step + ", " + mode + ", image");
        expectWithinOneStep(kept.outputImage().convertToFormat(QImage::Format_ARGB32),
                            fresh.outputImage().convertToFormat(QImage::Format_ARGB32),
                            QStringLiteral("fresh-%1-%2-image")
                                .arg(QString::fromStdString(step), QString::fromStdString(mode)));
    }

    // Outputs 0 to 7 of both kept renderers, bit for bit, against a new
    // renderer that draws the scene once with the same interactive part
    // and light; false when any differs.
    bool expectBitEqualToFresh(const std::string &step)
    {
        const int failuresBefore = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        ProjectRenderer fresh(m_project, m_incremental->outputSize());
        fresh.setIncrementalRendering(false);
        fresh.setFilter(m_incremental->filter());
        fresh.setInteractivePart(m_incremental->interactivePart());
        fresh.setInteractiveLight(m_incremental->interactiveLight());
        fresh.setView(m_incremental->view());
        fresh.setFrame(m_incremental->frame());
        fresh.renderLook(look());
        for (ProjectRenderer *kept : {m_full.get(), m_incremental.get()}) {
            const std::string mode = kept->isIncrementalRendering() ? "incremental" : "full";
            for (int output = 0; output <= ProjectRenderer::kObjectIDBuffer; ++output) {
                SCOPED_TRACE(step + ", " + mode + ", output " + std::to_string(output));
                const auto which = ProjectRenderer::FramebufferOutput(output);
                EXPECT_EQ(fresh.outputFramebuffer(which) == nullptr, kept->outputFramebuffer(which) == nullptr);
                if (!fresh.outputFramebuffer(which) || !kept->outputFramebuffer(which))
                    continue;
                expectBitEqual(FloatPixels(kept->outputFramebuffer(which)), FloatPixels(fresh.outputFramebuffer(which)),
                               QStringLiteral("exact-%1-%2-output%3")
                                   .arg(QString::fromStdString(step), QString::fromStdString(mode))
                                   .arg(output)
                                   .replace(QLatin1Char(' '), QLatin1Char('-')));
            }
        }
        return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() == failuresBefore;
    }

    QSharedPointer<Prax::Project> m_project;
    QVector<int> m_frames;
    Prax::FilterSP m_filter;
    Prax::LookSP m_otherLook;
    std::unique_ptr<ProjectRenderer> m_full;
    std::unique_ptr<ProjectRenderer> m_incremental;
};

// The edit sequences, run on each product.
class RendererIncrementalProductTest : public RendererIncrementalTest, public ::testing::WithParamInterface<Product>
{
protected:
    void SetUp() override
    {
        RendererIncrementalTest::SetUp();
        if (!HasFatalFailure())
            restart(GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(Products, RendererIncrementalProductTest, ::testing::ValuesIn(kProducts),
                         [](const ::testing::TestParamInfo<Product> &row) { return std::string(row.param.name); });

// The same sequence of edits through a renderer that redraws only what an
// edit changes and through one that reruns every stage it triggers: every
// readable output must come out identical after each step.
TEST_P(RendererIncrementalProductTest, EditsGiveTheSameOutputsAsTheFullPipeline)
{
    const int body = [this] {
        for (int i = 0; i < m_project->m_parts.size(); ++i)
            if (m_project->m_parts.at(i)->opacity < 1.0f)
                return i;
        return -1;
    }();
    ASSERT_GE(body, 0) << "the generated product has no transparent part";
    ASSERT_FALSE(m_project->loadTexture(m_project->currentView(), m_frames.first(), QStringLiteral("Roughness"))
                     .isNull());
    const int cap = body == 1 ? 2 : 1;
    const int island = [this] {
        for (int i = 0; i < m_project->m_parts.size(); ++i)
            if (m_project->m_parts.at(i)->name == QLatin1String(kIslandPart))
                return i;
        return -1;
    }();
    ASSERT_GE(island, 0);

    // region: the edit touched the interactive part alone, after a render
    // that left a complete image, so the incremental renderer must redraw
    // a region of the output rather than the whole frame. islands: that
    // region must be made of separate pieces, one of them the top left
    // corner, where the island part has its second island.
    struct Step
    {
        const char *name;
        std::function<void()> edit;
        bool region = false;
        bool islands = false;
    };
    auto spot = [&] { return look()->lightStates.last(); };
    const Step steps[] = {
        {"first render", [&] { both([&](ProjectRenderer &r) {
             r.setFilter(m_filter);
             r.setInteractivePart(partState(cap));
         }); }},
        {"colour", [&] { material(cap)->color = QColor(200, 40, 30); }, true},
        {"colour again", [&] { material(cap)->color = QColor(20, 140, 230); }, true},
        {"material swap same reflectivity", [&] {
             auto swapped = Prax::MaterialSP::create();
             swapped->color = QColor(90, 200, 60);
             swapped->reflectivity = material(cap)->reflectivity;
             partState(cap)->effectiveMaterial = swapped;
         }, true},
        {"material swap other reflectivity", [&] {
             auto swapped = Prax::MaterialSP::create();
             swapped->color = QColor(240, 220, 60);
             swapped->reflectivity = 0.15f;
             partState(cap)->effectiveMaterial = swapped;
         }, true},
        {"reflectivity drag 1", [&] { material(cap)->reflectivity = 0.3f; }, true},
        {"reflectivity drag 2", [&] { material(cap)->reflectivity = 0.45f; }, true},
        {"reflectivity override", [&] { material(cap)->overrideReflectivity = true; }, true},
        {"colour after override", [&] { material(cap)->color = QColor(10, 10, 90); }, true},
        {"light colour", [&] { look()->lightStates.first()->effectiveColor = QVector4D(0.9f, 0.6f, 0.3f, 1.0f); }},
        // The last light lights a corner alone: its light passes are
        // redrawn there, and the output over that region.
        {"spot light colour", [&] { spot()->effectiveColor = QVector4D(0.3f, 0.9f, 0.5f, 1.0f); }, true},
        {"spot light brighter", [&] { spot()->effectiveColor = QVector4D(1.5f, 2.7f, 1.5f, 1.0f); }, true},
        {"spot light off", [&] { spot()->enabled = false; }},
        {"spot light on", [&] { spot()->enabled = true; }},
        {"colour after light", [&] { material(cap)->color = QColor(130, 30, 160); }, true},
        {"filter off", [&] { both([](ProjectRenderer &r) { r.setFilter(Prax::FilterSP()); }); }},
        {"colour unfiltered", [&] { material(cap)->color = QColor(250, 250, 250); }, true},
        {"filter on", [&] { both([&](ProjectRenderer &r) { r.setFilter(m_filter); }); }},
        {"transparent part interactive", [&] { both([&](ProjectRenderer &r) { r.setInteractivePart(partState(body)); }); }},
        {"transparent part colour", [&] { material(body)->color = QColor(255, 120, 0); }, true},
        {"transparent part reflectivity", [&] { material(body)->reflectivity = 0.8f; }, true},
        {"interactive part disabled", [&] { partState(body)->enabled = false; }, true},
        {"interactive part enabled", [&] { partState(body)->enabled = true; }, true},
        {"another interactive part", [&] { both([&](ProjectRenderer &r) { r.setInteractivePart(partState(0)); }); }},
        {"its colour", [&] { material(0)->color = QColor(60, 60, 60); }, true},
        {"part with two islands", [&] { both([&](ProjectRenderer &r) { r.setInteractivePart(partState(island)); }); }},
        {"colour of two islands", [&] { material(island)->color = QColor(250, 20, 120); }, true, true},
        {"reflectivity of two islands", [&] { material(island)->reflectivity = 0.7f; }, true, true},
        {"colour of two islands again", [&] { material(island)->color = QColor(20, 250, 120); }, true, true},
        {"back to the first part", [&] { both([&](ProjectRenderer &r) { r.setInteractivePart(partState(0)); }); }},
        {"another look", [&] {
             m_otherLook = Prax::LookSP::create(*look());
             m_otherLook->lightStates.last()->effectiveColor = QVector4D(0.2f, 0.4f, 1.0f, 1.0f);
             // Copied states share their materials; the part edited next
             // gets its own.
             auto own = Prax::MaterialSP::create();
             own->color = material(0)->color;
             own->reflectivity = material(0)->reflectivity;
             partState(0)->effectiveMaterial = own;
             both([&](ProjectRenderer &r) { r.setInteractivePart(partState(0)); });
         }},
        {"another frame", [&] { both([&](ProjectRenderer &r) { r.setFrame(m_frames.last()); }); }},
        {"colour on another frame", [&] { material(0)->color = QColor(200, 200, 20); }, true},
        {"thumbnail between edits", [&] {
             both([&](ProjectRenderer &r) { r.renderPartThumbnail(m_project->m_parts.at(cap)); });
             material(0)->color = QColor(20, 200, 200);
         }},
        {"colour after thumbnail", [&] { material(0)->color = QColor(120, 100, 80); }, true},
        {"output size", [&] { both([](ProjectRenderer &r) { r.setOutputSize(QSize(288, 200)); }); }},
        {"colour at another size", [&] { material(0)->color = QColor(220, 60, 140); }, true},
        {"reflectivity at another size", [&] { material(0)->reflectivity = 0.05f; }, true},
        {"size back", [&] { both([&](ProjectRenderer &r) { r.setOutputSize(m_project->m_size); }); }},
        {"colour at full size", [&] { material(0)->color = QColor(70, 160, 90); }, true},
    };

    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.edit();
        const Prax::LookSP rendered = look();
        m_full->renderLook(rendered);
        VkTest::LogCapture log("OpenGL.ProjectRenderer");
        m_incremental->renderLook(rendered);
        // The whole frame's blur runs only around the reflections' tiles,
        // which leave part of this product's frame out: the other parts'
        // kept blur, or the interactive part's own.
        if (&step == &steps[0]) {
            EXPECT_GE(log.texts().filter(QStringLiteral(".blurRegion(")).size()
                          + log.texts().filter(QStringLiteral(".blurredOthersRegion(")).size(),
                      1)
                << log.texts().join(QLatin1Char('\n')).toStdString();
        }
        // An edit of the interactive part alone keeps the other parts'
        // blurred reflections, or blurs them again where it redrew them.
        if (step.region) {
            EXPECT_TRUE(log.texts().filter(QStringLiteral(".blurredOthers(whole)")).isEmpty())
                << log.texts().join(QLatin1Char('\n')).toStdString();
        }
        const QStringList regions = log.texts().filter(QStringLiteral(".renderOutputRegion("));
        EXPECT_EQ(regions.size() == 1, step.region) << log.texts().join(QLatin1Char('\n')).toStdString();
        if (step.islands && regions.size() == 1) {
            const TracedRegion region = tracedRegion(regions.first(), QStringLiteral("renderOutputRegion"));
            ASSERT_FALSE(region.box.isNull()) << regions.first().toStdString();
            const QRect &box = region.box;
            const QSize size = m_incremental->outputSize();
            EXPECT_TRUE(box.contains(QPoint(2, size.height() - 3))) << regions.first().toStdString();
            EXPECT_LT(region.area, box.width() * box.height() * 9 / 10) << regions.first().toStdString();
        }
        // Over the kept sum the blur is needed only a pixel around the
        // pixels the edit changed; the output stage's region reaches at
        // least 8 pixels further, for its own linear passes.
        const QStringList blurs = log.texts().filter(QStringLiteral(".blurRegion("));
        if (step.region && regions.size() == 1 && blurs.size() == 1) {
            const QRect output = tracedRegion(regions.first(), QStringLiteral("renderOutputRegion")).box;
            const QRect blur = tracedRegion(blurs.first(), QStringLiteral("blurRegion")).box;
            const QRect frame(QPoint(0, 0), m_incremental->outputSize());
            // Where the output region meets the frame's edge, it was cut
            // there and says nothing of the reach.
            const QRect inner = output.adjusted(output.left() == frame.left() ? 0 : 7,
                                                output.top() == frame.top() ? 0 : 7,
                                                output.right() == frame.right() ? 0 : -7,
                                                output.bottom() == frame.bottom() ? 0 : -7);
            EXPECT_TRUE(inner.contains(blur))
                << blurs.first().toStdString() << " " << regions.first().toStdString();
        }
        expectSameOutputs(step.name);
        if (HasFailure())
            return;
    }
}

// Blending a part over what a buffer already holds is not idempotent where
// its coverage lies between 0 and 1: a renderer that redraws the edited
// part over its own earlier draws drifts at the part's edges with every
// edit. After each step of a long sequence both kept renderers must match
// a new renderer that draws the edited scene once.
TEST_P(RendererIncrementalProductTest, EditsLeaveNoTraceAgainstAFreshRender)
{
    struct Sequence
    {
        const char *name;
        // Which part is edited first, and the edits, in order.
        std::function<int()> first;
        QVector<QPair<const char *, std::function<void(int &)>>> steps;
    };
    auto interactive = [this](int i) { both([&](ProjectRenderer &r) { r.setInteractivePart(partState(i)); }); };
    auto mute = [this](int i, bool on) {
        partState(i)->mute = on;
        look()->updateEnabledState(m_project.data());
    };
    auto otherLook = [this](int) {
        m_otherLook = Prax::LookSP::create(*look());
        m_otherLook->lightStates.last()->effectiveColor = QVector4D(0.2f, 0.4f, 1.0f, 1.0f);
        both([&](ProjectRenderer &r) { r.setInteractivePart(PartStateSP()); });
    };
    auto otherFrame = [this](int) {
        const int next = m_full->frame() == m_frames.first() ? m_frames.last() : m_frames.first();
        both([&](ProjectRenderer &r) { r.setFrame(next); });
    };
    auto body = [this] { return partNamed([](const Prax::Part &p) { return p.opacity < 1.0f; }); };
    auto island = [this] {
        return partNamed([](const Prax::Part &p) { return p.name == QLatin1String(kIslandPart); });
    };
    auto opaque = [this] {
        return partNamed([](const Prax::Part &p) { return p.opacity == 1.0f && p.name != QLatin1String(kIslandPart); });
    };
    using Step = QPair<const char *, std::function<void(int &)>>;
    auto colour = [this](QColor c) { return [this, c](int &i) { material(i)->color = c; }; };
    auto reflectivity = [this](float v) { return [this, v](int &i) { material(i)->reflectivity = v; }; };
    auto overriding = [this](bool on) { return [this, on](int &i) { material(i)->overrideReflectivity = on; }; };
    auto muting = [=](bool on) { return [=](int &i) { mute(i, on); }; };
    auto swapMaterial = [this](QColor c, float v) {
        return [this, c, v](int &i) {
            auto swapped = Prax::MaterialSP::create();
            swapped->color = c;
            swapped->reflectivity = v;
            partState(i)->effectiveMaterial = swapped;
        };
    };
    auto switchTo = [=](std::function<int()> which) {
        return [=](int &i) {
            i = which();
            interactive(i);
        };
    };
    auto inLook = [=](int &i) {
        otherLook(i);
        interactive(i);
    };

    const Sequence sequences[] = {
        {"one part edited again and again",
         opaque,
         {Step("colour", colour(QColor(200, 40, 30))), Step("reflectivity", reflectivity(0.3f)),
          Step("mute", muting(true)), Step("unmute", muting(false)),
          Step("material", swapMaterial(QColor(20, 140, 230), 0.15f)), Step("override", overriding(true)),
          Step("colour with override", colour(QColor(240, 220, 60))), Step("reflectivity 0.9", reflectivity(0.9f)),
          Step("mute again", muting(true)), Step("reflectivity while muted", reflectivity(0.6f)),
          Step("unmute again", muting(false)), Step("override off", overriding(false)),
          Step("reflectivity 0.1", reflectivity(0.1f)), Step("colour again", colour(QColor(10, 200, 90))),
          Step("another look", inLook), Step("reflectivity in it", reflectivity(0.75f)),
          Step("another frame", otherFrame), Step("colour on it", colour(QColor(130, 30, 160))),
          Step("reflectivity on it", reflectivity(0.2f))}},
        {"the transparent body",
         body,
         {Step("colour", colour(QColor(255, 120, 0))), Step("reflectivity", reflectivity(0.8f)),
          Step("mute", muting(true)), Step("unmute", muting(false)), Step("override", overriding(true)),
          Step("switch to an opaque part", switchTo(opaque)), Step("its reflectivity", reflectivity(0.4f)),
          Step("its colour", colour(QColor(60, 60, 60))), Step("back to the body", switchTo(body)),
          Step("body reflectivity", reflectivity(0.05f)), Step("another frame", otherFrame),
          Step("body colour", colour(QColor(30, 90, 250))), Step("another look", inLook),
          Step("body material", swapMaterial(QColor(250, 250, 250), 0.95f)), Step("mute in the look", muting(true))}},
        {"two islands and the lights",
         island,
         {Step("colour", colour(QColor(250, 20, 120))), Step("reflectivity", reflectivity(0.7f)),
          Step("light colour",
               [this](int &) { look()->lightStates.first()->effectiveColor = QVector4D(0.9f, 0.6f, 0.3f, 1.0f); }),
          Step("spot light colour",
               [this](int &) { look()->lightStates.last()->effectiveColor = QVector4D(0.3f, 0.9f, 0.5f, 1.0f); }),
          Step("spot light off", [this](int &) { look()->lightStates.last()->enabled = false; }),
          Step("spot light on", [this](int &) { look()->lightStates.last()->enabled = true; }),
          Step("override", overriding(true)), Step("reflectivity with override", reflectivity(0.35f)),
          Step("mute", muting(true)), Step("unmute", muting(false)), Step("switch to the body", switchTo(body)),
          Step("body reflectivity", reflectivity(0.5f)), Step("back to the islands", switchTo(island)),
          Step("override off", overriding(false)), Step("another look", inLook), Step("another frame", otherFrame),
          Step("reflectivity at the end", reflectivity(0.25f))}},
    };

    for (const Sequence &sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        restart(GetParam());
        if (HasFatalFailure())
            return;
        int part = sequence.first();
        ASSERT_GE(part, 0);
        ASSERT_GE(sequence.steps.size(), 10);
        both([&](ProjectRenderer &r) {
            r.setFilter(m_filter);
            r.setInteractivePart(partState(part));
        });
        const Step start("first render", [](int &) {});
        for (const Step &step : QVector<Step>{start} + sequence.steps) {
            step.second(part);
            both([&](ProjectRenderer &r) { r.renderLook(look()); });
            expectSameAsFresh(*m_full, step.first);
            expectSameAsFresh(*m_incremental, step.first);
            if (HasFailure())
                return;
        }
    }
}

// Every kind of edit, made where it may leave a trace: on the interactive
// part, on another part while one is interactive, and on a part with none
// interactive. A light edit is made while that part is muted. Each row
// starts new kept renderers and makes the edit, sets it back, makes it
// again, has another part's edit redraw the whole frame and sets it back
// once more; after every step both kept renderers must give what a new
// renderer gives for the scene, bit for bit, in outputs 0 to 7.
TEST_P(RendererIncrementalProductTest, EveryEditKindOnEveryTargetLeavesNoTrace)
{
    auto named = [this](const char *name) {
        return partNamed([name](const Prax::Part &p) { return p.name == QLatin1String(name); });
    };
    const int cap = named("Cap");
    const int other = named("Label");
    const int bystander = named("Neck");
    const int body = partNamed([](const Prax::Part &p) { return p.opacity < 1.0f; });
    ASSERT_GE(cap, 0);
    ASSERT_GE(other, 0);
    ASSERT_GE(bystander, 0);
    ASSERT_GE(body, 0);
    ASSERT_NE(body, cap);
    ASSERT_NE(body, other);
    const float bodyOpacity = m_project->m_parts.at(body)->opacity;
    ASSERT_GE(look()->lightStates.size(), 2);

    QImage checker(4, 4, QImage::Format_ARGB32);
    for (int y = 0; y < checker.height(); ++y)
        for (int x = 0; x < checker.width(); ++x)
            checker.setPixel(x, y, (x + y) % 2 ? qRgba(250, 30, 60, 255) : qRgba(20, 90, 240, 255));
    auto layer = Prax::TextureSP::create();
    layer->identifier = 11;
    layer->glTexture = OpenGL::Texture(QStringLiteral("checker"), checker);

    auto mute = [this](int i, bool on) {
        partState(i)->mute = on;
        look()->updateEnabledState(m_project.data());
    };
    auto solo = [this](int i, bool on) {
        partState(i)->solo = on;
        look()->updateEnabledState(m_project.data());
    };
    auto swapMaterial = [this](int i, QColor c, float v) {
        auto swapped = Prax::MaterialSP::create();
        swapped->color = c;
        swapped->reflectivity = v;
        partState(i)->effectiveMaterial = swapped;
    };
    auto spot = [this] { return look()->lightStates.last(); };
    auto key = [this] { return look()->lightStates.first(); };

    // A kind's edit and the one that sets it back; a light edit leaves the
    // part alone.
    struct Kind
    {
        const char *name;
        std::function<void(int)> edit;
        std::function<void(int)> back;
        bool light = false;
        // Undoes at the end of a row what the edit changed beside the part.
        std::function<void()> restore = [] {};
    };
    const Kind kinds[] = {
        {"colour", [&](int i) { material(i)->color = QColor(200, 40, 30); },
         [&](int i) { material(i)->color = QColor(20, 140, 230); }},
        {"reflectivity", [&](int i) { material(i)->reflectivity = 0.7f; },
         [&](int i) { material(i)->reflectivity = 0.2f; }},
        {"material", [&](int i) { swapMaterial(i, QColor(90, 200, 60), 0.55f); },
         [&](int i) { swapMaterial(i, QColor(240, 220, 60), 0.15f); }},
        {"texture",
         [&](int i) {
             material(i)->texture = layer;
             material(i)->textureOpacity = 0.8f;
         },
         [&](int i) { material(i)->texture.clear(); }},
        {"mute", [&](int i) { mute(i, true); }, [&](int i) { mute(i, false); }},
        {"solo", [&](int i) { solo(i, true); }, [&](int i) { solo(i, false); }},
        // The opacity of a layer, the decal's.
        {"opacity",
         [&](int i) {
             material(i)->decal = layer;
             material(i)->decalOpacity = 0.3f;
         },
         [&](int i) { material(i)->decalOpacity = 0.9f; }},
        {"light colour", [&](int) { spot()->effectiveColor = QVector4D(0.3f, 0.9f, 0.5f, 1.0f); },
         [&](int) { spot()->effectiveColor = QVector4D(1.5f, 0.7f, 0.4f, 1.0f); }, true},
        {"light drag",
         [&](int) {
             both([&](ProjectRenderer &r) { r.setInteractiveLight(key()); });
             key()->effectiveColor = QVector4D(0.9f, 0.6f, 0.3f, 1.0f);
         },
         [&](int) {
             key()->effectiveColor = QVector4D(0.5f, 0.8f, 1.1f, 1.0f);
             both([&](ProjectRenderer &r) { r.setInteractiveLight(Prax::LightStateSP()); });
         },
         true},
        // The part's own opacity, which a script may set: while the body
        // stays transparent, and while the part is the only transparent
        // one, so that setting it back leaves no transparent part at all.
        {"part opacity", [&](int i) { m_project->m_parts.at(i)->opacity = 0.5f; },
         [&](int i) { m_project->m_parts.at(i)->opacity = 1.0f; }},
        {"part opacity alone",
         [&](int i) {
             m_project->m_parts.at(body)->opacity = 1.0f;
             m_project->m_parts.at(i)->opacity = 0.5f;
         },
         [&](int i) { m_project->m_parts.at(i)->opacity = 1.0f; }, false,
         [&] { m_project->m_parts.at(body)->opacity = bodyOpacity; }},
    };
    struct Target
    {
        const char *name;
        int part;
        bool capInteractive;
    };
    const Target targets[] = {
        {"on the interactive part", cap, true}, {"on another part", other, true}, {"with no part interactive", cap, false}};

    int shade = 0;
    auto wholeFrame = [&](int) {
        shade = (shade + 1) % 2;
        material(bystander)->color = shade ? QColor(160, 60, 200) : QColor(60, 200, 160);
    };
    for (const Kind &kind : kinds) {
        for (const Target &target : targets) {
            const std::string row = std::string(kind.name) + " " + target.name;
            SCOPED_TRACE(row);
            m_full.reset(new ProjectRenderer(m_project, QSize()));
            m_full->setIncrementalRendering(false);
            m_incremental.reset(new ProjectRenderer(m_project, QSize()));
            both([&](ProjectRenderer &r) {
                r.setFilter(m_filter);
                r.setInteractivePart(target.capInteractive ? partState(cap) : PartStateSP());
            });
            using Step = QPair<const char *, std::function<void(int)>>;
            QVector<Step> steps{Step("first render", [](int) {})};
            if (kind.light)
                steps.append(Step("part muted", [&](int i) { mute(i, true); }));
            steps += {Step("edit", kind.edit), Step("set back", kind.back), Step("edit again", kind.edit),
                      Step("whole frame", wholeFrame), Step("set back after the whole frame", kind.back)};
            if (kind.light)
                steps.append(Step("part unmuted", [&](int i) { mute(i, false); }));
            // After a difference the row's steps still run, so that the
            // next row starts from the scene it expects, but only the first
            // difference is reported.
            bool same = true;
            for (const Step &step : steps) {
                step.second(target.part);
                both([&](ProjectRenderer &r) { r.renderLook(look()); });
                if (same)
                    same = expectBitEqualToFresh(row + ", " + step.first);
            }
            kind.restore();
            if (HasFatalFailure())
                return;
        }
    }
}

// Making a part interactive changes only how it is drawn, not what: the
// combination draws it on its own, where the part passes would have drawn
// it with the others. The image and the diffuse output of a look must come
// out the same whichever part is selected, for an opaque part, for a
// transparent one (whose diffuse the part passes draw at its opacity) and
// for a disabled one, with the diffuse layer on and off.
TEST_F(RendererIncrementalTest, TheInteractivePartChangesNothingInTheImage)
{
    const int body = partNamed([](const Prax::Part &p) { return p.opacity < 1.0f; });
    const int opaque =
        partNamed([](const Prax::Part &p) { return p.opacity == 1.0f && p.name != QLatin1String(kIslandPart); });
    const int disabled = partNamed([](const Prax::Part &p) { return p.name == QLatin1String(kIslandPart); });
    ASSERT_GE(body, 0);
    ASSERT_GE(opaque, 0);
    ASSERT_GE(disabled, 0);
    partState(disabled)->mute = true;
    look()->updateEnabledState(m_project.data());
    ASSERT_FALSE(partState(disabled)->enabled);

    struct Part
    {
        const char *name;
        int index;
    };
    const Part parts[] = {{"opaque part", opaque}, {"transparent part", body}, {"disabled part", disabled}};
    struct Output
    {
        const char *name;
        qint32 output;
        qint32 options;
    };
    const Output outputs[] = {
        {"final output", ProjectRenderer::kFinalOutput, -1},
        {"diffuse output", ProjectRenderer::kDiffuseOutput, -1},
        {"final output without diffuse", ProjectRenderer::kFinalOutput, ~qint32(ProjectRenderer::kDiffuse)},
        {"diffuse output without diffuse", ProjectRenderer::kDiffuseOutput, ~qint32(ProjectRenderer::kDiffuse)},
    };
    auto render = [this](ProjectRenderer &renderer, const Output &output, const PartStateSP &interactive) {
        renderer.renderOutput = output.output;
        renderer.renderOptions = output.options;
        renderer.setInteractivePart(interactive);
        renderer.renderLook(look());
        return renderer.outputImage().convertToFormat(QImage::Format_ARGB32);
    };
    for (const Output &output : outputs) {
        SCOPED_TRACE(output.name);
        ProjectRenderer none(m_project, QSize());
        const QImage expected = render(none, output, PartStateSP());
        // One renderer goes from part to part, as a selection does; each
        // part is also rendered by a renderer that never had another.
        ProjectRenderer kept(m_project, QSize());
        for (const Part &part : parts) {
            SCOPED_TRACE(part.name);
            ProjectRenderer fresh(m_project, QSize());
            const QImage images[] = {render(fresh, output, partState(part.index)),
                                     render(kept, output, partState(part.index))};
            for (const QImage &actual : images)
                expectWithinOneStep(actual, expected,
                                    QStringLiteral("interactive-%1-%2")
                                        .arg(QLatin1String(part.name), QLatin1String(output.name)));
        }
        // Deselected, the kept renderer is back where it started.
        expectWithinOneStep(render(kept, output, PartStateSP()), expected,
                            QStringLiteral("deselected-%1").arg(QLatin1String(output.name)));
    }
}

// A drag on one light's colour or intensity redraws the light buffers as
// the kept sums of the other lights plus that light's colour, added last,
// from the drag's start, when its caller makes the light interactive, to
// its release. After every step of drags on several lights, with the
// lights and the parts edited otherwise in between, both renderers must
// hold exactly what a new renderer given the same interactive light draws
// over the whole frame; after a release and after edits outside a drag
// that is a render in the look's order, and the sums must be kept only
// while a drag goes on. Run again on a product whose light passes have
// uneven alphas, which the drags must leave summed in the look's order.
TEST_F(RendererIncrementalTest, ALightDragGivesWhatAFreshRenderGives)
{
    const int key = 0;
    const int middle = 1;
    const int spot = look()->lightStates.size() - 1;
    ASSERT_GT(spot, middle);
    auto light = [this](int i) { return look()->lightStates.at(i); };
    auto colour = [=](int i, QColor c) {
        return [=] {
            light(i)->color = c;
            look()->updateEffectiveColors(m_project.data());
        };
    };
    auto intensity = [=](int i, float value) {
        return [=] {
            light(i)->intensity = value;
            look()->updateEffectiveColors(m_project.data());
        };
    };
    auto enabled = [=](int i, bool on) {
        return [=] {
            light(i)->enabled = on;
            look()->updateEffectiveColors(m_project.data());
        };
    };
    // The drag's first step: the light made interactive with the edit.
    auto drag = [=](int i, std::function<void()> edit) {
        return [=] {
            both([&](ProjectRenderer &r) { r.setInteractiveLight(light(i)); });
            edit();
        };
    };
    auto release = [=] { both([&](ProjectRenderer &r) { r.setInteractiveLight(Prax::LightStateSP()); }); };

    // interactive: the light drawn last after the step, -1 for none. sums:
    // how the drag's sums of the other lights came about in the light
    // buffers, "drawn" or "kept"; null when none were used.
    struct Step
    {
        const char *name;
        std::function<void()> edit;
        int interactive;
        const char *sums;
    };
    const Step steps[] = {
        {"first render",
         [&] {
             look()->updateEffectiveColors(m_project.data());
             both([&](ProjectRenderer &r) {
                 r.setFilter(m_filter);
                 r.setInteractivePart(partState(1));
             });
         },
         -1, nullptr},
        // Edits outside a drag keep the look's order, however many in a
        // row change one light, and one set back gives the first image.
        {"spot intensity 0", intensity(spot, 0.0f), -1, nullptr},
        {"spot intensity 1", intensity(spot, 1.0f), -1, nullptr},
        {"spot colour", colour(spot, QColor(80, 230, 120)), -1, nullptr},
        {"spot drag starts", drag(spot, colour(spot, QColor(230, 120, 80))), spot, nullptr},
        {"spot brighter", intensity(spot, 2.5f), spot, "drawn"},
        {"spot intensity 0 in the drag", intensity(spot, 0.0f), spot, "kept"},
        {"spot intensity back", intensity(spot, 1.2f), spot, "kept"},
        {"drag then release", release, -1, nullptr},
        {"key light drag starts", drag(key, colour(key, QColor(255, 214, 170))), key, nullptr},
        {"key light again", colour(key, QColor(170, 200, 255)), key, "drawn"},
        {"key light intensity", intensity(key, 0.7f), key, "kept"},
        {"part colour between steps", [&] { material(1)->color = QColor(200, 40, 30); }, key, nullptr},
        {"key light after the part", intensity(key, 1.4f), key, "drawn"},
        {"key light once more", colour(key, QColor(250, 250, 200)), key, "kept"},
        {"key light released", release, -1, nullptr},
        {"spot once after the key light", colour(spot, QColor(200, 200, 40)), -1, nullptr},
        {"key light off", enabled(key, false), -1, nullptr},
        {"key light on", enabled(key, true), -1, nullptr},
        {"spot drag", drag(spot, intensity(spot, 0.5f)), spot, nullptr},
        {"spot drag on", intensity(spot, 0.9f), spot, "drawn"},
        // The renderer drops a light the look it draws does not hold.
        {"another look",
         [&] {
             m_otherLook = Prax::LookSP::create(*look());
             both([&](ProjectRenderer &r) { r.setInteractivePart(partState(1)); });
         },
         -1, nullptr},
        {"spot in that look", drag(spot, colour(spot, QColor(40, 90, 250))), spot, nullptr},
        {"spot in that look again", colour(spot, QColor(90, 40, 250)), spot, "drawn"},
        {"another frame", [&] { both([&](ProjectRenderer &r) { r.setFrame(m_frames.last()); }); }, spot, nullptr},
        {"spot on that frame", intensity(spot, 1.6f), spot, "drawn"},
        {"spot on that frame again", intensity(spot, 0.3f), spot, "kept"},
        {"middle light", drag(middle, colour(middle, QColor(255, 90, 200))), middle, nullptr},
        {"middle light again", colour(middle, QColor(90, 255, 200)), middle, "drawn"},
        {"middle light brighter", intensity(middle, 1.8f), middle, "kept"},
        {"middle light released", release, -1, nullptr},
    };

    for (const bool uneven : {false, true}) {
        SCOPED_TRACE(uneven ? "uneven light alphas" : "opaque light passes");
        if (uneven)
            restart(kProducts[0], true);
        ASSERT_FALSE(HasFatalFailure());
        qint64 bufferBytes = 0;
        for (const Step &step : steps) {
            SCOPED_TRACE(step.name);
            step.edit();
            const Prax::LookSP rendered = look();
            m_full->renderLook(rendered);
            VkTest::LogCapture log("OpenGL.ProjectRenderer");
            m_incremental->renderLook(rendered);
            const Prax::LightStateSP expected = step.interactive >= 0 ? light(step.interactive) : Prax::LightStateSP();
            EXPECT_EQ(m_incremental->interactiveLight(), expected);
            EXPECT_EQ(m_full->interactiveLight(), expected);
            const QStringList sums = log.texts().filter(QStringLiteral(".interactiveLight("));
            const QSize size = m_incremental->outputSize();
            if (&step == &steps[0])
                bufferBytes = m_incremental->bufferBytes();
            if (step.sums) {
                for (int output : {ProjectRenderer::kLightPassBuffer, ProjectRenderer::kUnaffectedBuffer}) {
                    const QString sum = QStringLiteral(".interactiveLight(%1,%2)").arg(output).arg(step.sums);
                    EXPECT_EQ(sums.filter(sum).size(), 1)
                        << output << ": " << log.texts().join(QLatin1Char('\n')).toStdString();
                }
                // Two more RGBA16F buffers of the output's size.
                EXPECT_EQ(m_incremental->bufferBytes(), bufferBytes + 2 * qint64(size.width()) * size.height() * 8);
            } else {
                EXPECT_TRUE(sums.isEmpty()) << sums.join(QLatin1Char('\n')).toStdString();
                EXPECT_EQ(m_incremental->bufferBytes(), bufferBytes);
            }
            expectSameOutputs(step.name);

            ProjectRenderer fresh(m_project, size);
            fresh.setIncrementalRendering(false);
            fresh.setFilter(m_incremental->filter());
            fresh.setInteractivePart(m_incremental->interactivePart());
            fresh.setInteractiveLight(m_incremental->interactiveLight());
            fresh.setView(m_incremental->view());
            fresh.setFrame(m_incremental->frame());
            fresh.renderLook(rendered);
            for (int output = 0; output <= ProjectRenderer::kRefractionPartsBuffer; ++output) {
                SCOPED_TRACE("output " + std::to_string(output));
                const auto which = ProjectRenderer::FramebufferOutput(output);
                ASSERT_TRUE(fresh.outputFramebuffer(which));
                expectBitEqual(FloatPixels(m_incremental->outputFramebuffer(which)),
                               FloatPixels(fresh.outputFramebuffer(which)),
                               QStringLiteral("light-drag-%1-output%2")
                                   .arg(QLatin1String(step.name))
                                   .arg(output)
                                   .replace(QLatin1Char(' '), QLatin1Char('-')));
            }
            if (HasFailure())
                return;
        }
    }
}

// A render cut short leaves half-drawn buffers behind; the render after it
// must not build on them. Both renderers are cut short at the same step of
// the pipeline: the stages inside differ between them.
// The unaffected light draws each part only over its mask's weighted tiles
// and the background without its neighbour search away from every part.
// Against the plain sum (every light's background over the whole frame,
// every part over its whole window, in the same order) output 2 must come
// out bit for bit the same, with a part's weight also in the frame's
// corner, after a light edit, and at sizes where a mask texel covers one
// pixel, less or more.
TEST_F(RendererIncrementalTest, TheConfinedUnaffectedLightIsThePlainSum)
{
    ASSERT_GE(partNamed([](const Prax::Part &part) { return part.name == QLatin1String(kIslandPart); }), 0);
    const Prax::LightStateSP edited = look()->lightStates.first();
    const QColor original = edited->color;
    for (const SizeRow &row : sizeRows(m_project->m_size)) {
        SCOPED_TRACE(row.name);
        for (bool incremental : {false, true}) {
            SCOPED_TRACE(incremental ? "incremental" : "full");
            ProjectRenderer renderer(m_project, row.size);
            renderer.setIncrementalRendering(incremental);
            renderer.setFrame(m_frames.first());
            edited->color = original;
            look()->updateEffectiveColors(m_project.data());
            renderer.renderLook(look());
            // A light's colour alone: the incremental renderer redraws the
            // region where that light has weight.
            edited->color = QColor(120, 200, 255);
            look()->updateEffectiveColors(m_project.data());
            renderer.renderLook(look());
            ASSERT_TRUE(renderer.outputFramebuffer(ProjectRenderer::kUnaffectedBuffer));

            Prax::RendererProgramSet &programs = *Prax::RendererProgramSet::forCurrentContext();
            ASSERT_TRUE(programs.unaffectedLightBackground && programs.unaffectedLightPart);
            const std::unique_ptr<OpenGL::FramebufferObject> plain = boundPlainBuffer(row.size, true);
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE);
            for (const Prax::LightStateSP &light : look()->lightStates) {
                if (!light->enabled || !light->light)
                    continue;
                const OpenGL::Texture source = m_project->loadTexture(light->light, renderer.view(),
                                                                      renderer.frame(), QStringLiteral("Unaffected"));
                programs.unaffectedLightBackground->execute(1.0f, m_project->m_mergedPartsTexture, source,
                                                            light->effectiveColor);
                for (const PartStateSP &state : look()->partStates) {
                    const OpenGL::Texture mask =
                        m_project->loadTexture(state->part, renderer.view(), renderer.frame(), QStringLiteral("UV"));
                    if (isMissing(mask))
                        continue;
                    const float reflectivity = state->effectiveMaterial ? state->effectiveMaterial->reflectivity : 1.0f;
                    programs.unaffectedLightPart->execute(reflectivity, mask, source, light->effectiveColor);
                }
            }
            glDisable(GL_BLEND);
            plain->release();
            expectBitEqual(FloatPixels(renderer.outputFramebuffer(ProjectRenderer::kUnaffectedBuffer)),
                           FloatPixels(plain.get()),
                           QStringLiteral("unaffected-%1-%2").arg(QLatin1String(row.name)).arg(incremental ? 1 : 0));
        }
    }
    edited->color = original;
    look()->updateEffectiveColors(m_project.data());
}

// Each part's object-ID draw is confined to where its passes have weight:
// elsewhere its fragments have alpha 0 and leave the pixel as it was. The
// image must be the plain one, every part drawn over the whole frame.
TEST_F(RendererIncrementalTest, TheConfinedObjectIDsAreThePlainDraw)
{
    for (const SizeRow &row : sizeRows(m_project->m_size)) {
        SCOPED_TRACE(row.name);
        ProjectRenderer renderer(m_project, row.size);
        renderer.setFrame(m_frames.last());
        renderer.renderLook(look());
        ASSERT_TRUE(renderer.outputFramebuffer(ProjectRenderer::kObjectIDBuffer));

        Prax::RendererProgramSet &programs = *Prax::RendererProgramSet::forCurrentContext();
        ASSERT_TRUE(programs.objectID);
        const std::unique_ptr<OpenGL::FramebufferObject> plain = boundPlainBuffer(row.size, false);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        for (int i = 0; i < look()->partStates.size(); ++i) {
            const PartStateSP &state = look()->partStates.at(i);
            OpenGL::Texture uv =
                m_project->loadTexture(state->part, renderer.view(), renderer.frame(), QStringLiteral("UV"));
            OpenGL::Texture refraction =
                m_project->loadTexture(state->part, renderer.view(), renderer.frame(), QStringLiteral("RefrShading"));
            if (isMissing(uv))
                uv = OpenGL::Texture::TransparentTexture();
            if (isMissing(refraction))
                refraction = OpenGL::Texture::TransparentTexture();
            programs.objectID->execute(uv, refraction, row.size, float(i + 1) / 255.0f);
        }
        glDisable(GL_BLEND);
        plain->release();
        expectBitEqual(FloatPixels(renderer.outputFramebuffer(ProjectRenderer::kObjectIDBuffer)),
                       FloatPixels(plain.get()), QStringLiteral("object-ids-%1").arg(QLatin1String(row.name)));
    }
}

// Each part's draws into the reflectivity and the part layers are confined
// to where its pass has weight: elsewhere they add zero or are discarded.
// Every layer must be the plain one, each part drawn over its whole window.
TEST_F(RendererIncrementalTest, TheConfinedPartLayersAreThePlainDraws)
{
    auto settingsOf = [](const PartStateSP &state) {
        // The generated materials are plain colours: no texture or decal
        // layer, each drawn with its neutral stand-in.
        Prax::MaterialSettings settings;
        settings.diffuse = state->effectiveMaterial ? state->effectiveMaterial->diffuse : 1.0f;
        settings.color = state->effectiveColor();
        settings.texture.texture = OpenGL::Texture::WhiteTexture();
        settings.decal.texture = OpenGL::Texture::TransparentTexture();
        return settings;
    };
    for (const PartStateSP &state : look()->partStates)
        ASSERT_TRUE(!state->effectiveMaterial
                    || (!state->effectiveMaterial->texture && !state->effectiveMaterial->decal));

    for (const SizeRow &row : sizeRows(m_project->m_size)) {
        SCOPED_TRACE(row.name);
        ProjectRenderer renderer(m_project, row.size);
        renderer.setFrame(m_frames.last());
        renderer.renderLook(look());
        Prax::RendererProgramSet &programs = *Prax::RendererProgramSet::forCurrentContext();
        ASSERT_TRUE(programs.scaling && programs.diffusePart && programs.reflectionPart && programs.refractionPart);
        const Prax::ViewSP view = renderer.view();
        const int frame = renderer.frame();
        auto pass = [&](const PartStateSP &state, const char *name) {
            const OpenGL::Texture texture = m_project->loadTexture(state->part, view, frame, QLatin1String(name));
            return isMissing(texture) ? OpenGL::Texture() : texture;
        };
        OpenGL::FramebufferObject *reflectivity = renderer.outputFramebuffer(ProjectRenderer::kReflectivityBuffer);
        ASSERT_TRUE(reflectivity);
        ASSERT_TRUE(renderer.outputFramebuffer(ProjectRenderer::kRefractionPartsBuffer));

        {
            SCOPED_TRACE("reflectivity");
            OpenGL::Texture coefficient = m_project->loadTexture(view, frame, QStringLiteral("ReflCoef"));
            if (coefficient.isNull())
                coefficient = OpenGL::Texture::WhiteTexture();
            OpenGL::FramebufferObject plain(QStringLiteral("_plainReflectivity"), row.size,
                                            OpenGL::FramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_R16F);
            plain.bind();
            glViewport(0, 0, row.size.width(), row.size.height());
            glDisable(GL_SCISSOR_TEST);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            programs.scaling->execute(OpenGL::Texture::WhiteTexture(), coefficient, false, 1.0f);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
            for (const PartStateSP &state : look()->partStates) {
                const OpenGL::Texture uv = pass(state, "UV");
                if (uv.isNull())
                    continue;
                const Prax::MaterialSP &material = state->effectiveMaterial;
                programs.scaling->execute(uv, coefficient, material && material->overrideReflectivity,
                                          material ? material->reflectivity : 1.0f);
            }
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glDisable(GL_BLEND);
            plain.release();
            expectBitEqual(FloatPixels(reflectivity), FloatPixels(&plain),
                           QStringLiteral("reflectivity-%1").arg(QLatin1String(row.name)));
        }

        struct LayerRow
        {
            const char *name;
            ProjectRenderer::FramebufferOutput output;
            std::function<void(const PartStateSP &)> draw;
        };
        const QVector<LayerRow> layers = {
            {"diffuse", ProjectRenderer::kDiffusePartsBuffer,
             [&](const PartStateSP &state) {
                 const OpenGL::Texture uv = pass(state, "UV");
                 if (!uv.isNull())
                     programs.diffusePart->draw(settingsOf(state), uv, state->part->opacity);
             }},
            {"reflections", ProjectRenderer::kReflectionPartsBuffer,
             [&](const PartStateSP &state) {
                 const OpenGL::Texture shading = pass(state, "ReflShading");
                 if (!shading.isNull())
                     programs.reflectionPart->draw(settingsOf(state), shading, reflectivity->texture());
             }},
            {"refractions", ProjectRenderer::kRefractionPartsBuffer,
             [&](const PartStateSP &state) {
                 const OpenGL::Texture shading = pass(state, "RefrShading");
                 if (!shading.isNull())
                     programs.refractionPart->draw(settingsOf(state), shading);
             }},
        };
        for (const LayerRow &layer : layers) {
            SCOPED_TRACE(layer.name);
            const std::unique_ptr<OpenGL::FramebufferObject> plain = boundPlainBuffer(row.size, true);
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE);
            for (const PartStateSP &state : look()->partStates)
                if (state->enabled)
                    layer.draw(state);
            glDisable(GL_BLEND);
            plain->release();
            expectBitEqual(FloatPixels(renderer.outputFramebuffer(layer.output)), FloatPixels(plain.get()),
                           QStringLiteral("%1-%2").arg(QLatin1String(layer.name), QLatin1String(row.name)));
        }
    }
}

TEST_F(RendererIncrementalTest, ACancelledRenderIsFollowedByACompleteOne)
{
    both([&](ProjectRenderer &r) {
        r.setFilter(m_filter);
        r.setInteractivePart(partState(1));
        r.renderLook(look());
    });
    expectSameOutputs("before");

    log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("OpenGL.ProjectRenderer"));
    const log4cplus::LogLevel level = logger.getLogLevel();
    logger.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    int shade = 0;
    for (const char *stage : {"lightsStage", "partsStage", "outputStage", "renderUnaffectedLight", "renderFilter"}) {
        SCOPED_TRACE(stage);
        shade += 50;
        material(1)->color = QColor(shade, 90, 30);
        material(1)->reflectivity = material(1)->reflectivity == 0.5f ? 0.25f : 0.5f;
        both([&](ProjectRenderer &r) {
            log4cplus::SharedAppenderPtr cancel(new CancelAtStage(&r, QLatin1String(stage)));
            logger.addAppender(cancel);
            r.renderLook(look());
            logger.removeAppender(cancel);
        });
        EXPECT_TRUE(m_full->wasCancelled());
        EXPECT_TRUE(m_incremental->wasCancelled());
        material(1)->color = QColor(30, 90, shade);
        both([&](ProjectRenderer &r) { r.renderLook(look()); });
        expectSameOutputs(std::string("after cancelling at ") + stage);
    }
    logger.setLogLevel(level);
}

// What a renderer holds apart from the other lights' sums, which it may
// keep while a light is dragged (two RGBA16F buffers of the output's size
// beyond the first render's).
qint64 scratchBytes(const ProjectRenderer &renderer, qint64 first)
{
    const qint64 bytes = renderer.bufferBytes();
    const qint64 sums = 2 * qint64(renderer.outputSize().width()) * renderer.outputSize().height() * 8;
    return renderer.interactiveLight() && bytes == first + sums ? first : bytes;
}

// The renderer's scratch buffers change hands between stages: a region's
// redraw keeps the last image aside and writes the kept reflection sum only
// where the edit changed it, a one-pass effect and a many-pass one pass
// their buffers on differently, and a render cut short must give back what
// it borrowed. In any order of looks with and without a filter, part and
// light edits and renders cut short, each complete render must match a
// fresh one, and no render may make a buffer the first one did not.
TEST_F(RendererIncrementalTest, SharedScratchBuffersLeaveNoTraceAndAreNotMadeAgain)
{
    const int part =
        partNamed([](const Prax::Part &p) { return p.opacity == 1.0f && p.name != QLatin1String(kIslandPart); });
    ASSERT_GE(part, 0);
    const Prax::EffectSP bloom = Prax::EffectRegistry::Instance()->createEffect(QStringLiteral("bloom"));
    ASSERT_TRUE(bloom);
    ASSERT_GT(bloom->numPasses(), 1);
    bloom->setProperty(QStringLiteral("uAmount"), 1.0f);
    auto manyPasses = Prax::FilterSP::create();
    manyPasses->name = QStringLiteral("Many passes");
    manyPasses->effects.append(bloom);

    auto filter = [this](Prax::FilterSP f) { return [this, f] { both([&](ProjectRenderer &r) { r.setFilter(f); }); }; };
    auto colour = [this, part](QColor c) { return [this, part, c] { material(part)->color = c; }; };
    auto light = [this](bool spot, QVector4D c) {
        return
            [this, spot, c] { (spot ? look()->lightStates.last() : look()->lightStates.first())->effectiveColor = c; };
    };
    struct Step
    {
        const char *name;
        std::function<void()> edit;
        // The stage the render is cut short at; null for a complete one.
        const char *cancelAt = nullptr;
    };
    const Step steps[] = {
        {"first render",
         [&] {
             both([&](ProjectRenderer &r) {
                 r.setFilter(m_filter);
                 r.setInteractivePart(partState(part));
             });
         }},
        {"part colour", colour(QColor(200, 40, 30))},
        {"light colour", light(false, QVector4D(0.9f, 0.6f, 0.3f, 1.0f))},
        {"spot light colour", light(true, QVector4D(0.3f, 0.9f, 0.5f, 1.0f))},
        {"no filter", filter(Prax::FilterSP())},
        {"part colour without a filter", colour(QColor(20, 140, 230))},
        {"spot light without a filter", light(true, QVector4D(1.5f, 0.7f, 0.2f, 1.0f))},
        {"many-pass filter", filter(manyPasses)},
        {"part colour under it", colour(QColor(90, 200, 60))},
        {"light colour under it", light(false, QVector4D(0.4f, 0.8f, 1.2f, 1.0f))},
        {"one-pass filter", filter(m_filter)},
        {"part colour cut short in the combination", colour(QColor(240, 220, 60)), "renderUnaffectedLight"},
        {"part colour after it", colour(QColor(10, 10, 90))},
        {"part colour cut short at the filter", colour(QColor(130, 30, 160)), "renderFilter"},
        {"spot light after it", light(true, QVector4D(0.2f, 0.4f, 1.0f, 1.0f))},
        {"part colour cut short at the alpha", colour(QColor(250, 250, 250)), "renderEmbedAlphaComponent"},
        {"part reflectivity after it", [&] { material(part)->reflectivity = 0.7f; }},
        {"light colour at the end", light(false, QVector4D(1.1f, 0.9f, 0.6f, 1.0f))},
    };

    log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("OpenGL.ProjectRenderer"));
    const log4cplus::LogLevel level = logger.getLogLevel();
    logger.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    qint64 firstBytes[2] = {0, 0};
    int regionRenders = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.edit();
        int which = 0;
        for (ProjectRenderer *renderer : {m_full.get(), m_incremental.get()}) {
            log4cplus::SharedAppenderPtr cancel;
            if (step.cancelAt) {
                cancel = log4cplus::SharedAppenderPtr(new CancelAtStage(renderer, QLatin1String(step.cancelAt)));
                logger.addAppender(cancel);
            }
            {
                VkTest::LogCapture log("OpenGL.ProjectRenderer");
                renderer->renderLook(look());
                regionRenders += log.texts().filter(QStringLiteral(".renderOutputRegion(")).size();
            }
            if (step.cancelAt) {
                logger.removeAppender(cancel);
                EXPECT_TRUE(renderer->wasCancelled());
            } else {
                expectSameAsFresh(*renderer, step.name);
            }
            if (&step == &steps[0])
                firstBytes[which] = renderer->bufferBytes();
            EXPECT_EQ(scratchBytes(*renderer, firstBytes[which]), firstBytes[which])
                << (renderer == m_full.get() ? "full" : "incremental");
            ++which;
        }
        if (HasFailure())
            break;
    }
    logger.setLogLevel(level);
    // Without regions redrawn, the sequence would not hand buffers round.
    EXPECT_GE(regionRenders, 6);
}

// Without parts the image is the light pass alone, drawn straight into the
// final slot while a region's redraw keeps the last image aside: that slot
// must take a scratch buffer, not a new one, and give it back after.
TEST_F(RendererIncrementalTest, ARegionRedrawWithoutPartsMakesNoBuffer)
{
    m_project->m_parts.clear();
    m_project->workingLook()->partStates.clear();
    const Prax::LightStateSP spot = look()->lightStates.last();
    qint64 firstBytes = 0;
    int regionRenders = 0;
    for (float red : {0.3f, 1.4f, 0.8f}) {
        SCOPED_TRACE(std::to_string(red));
        spot->effectiveColor = QVector4D(red, 0.9f, 0.5f, 1.0f);
        {
            VkTest::LogCapture log("OpenGL.ProjectRenderer");
            m_incremental->renderLook(look());
            regionRenders += log.texts().filter(QStringLiteral(".renderOutputRegion(")).size();
        }
        expectSameAsFresh(*m_incremental, "spot light");
        if (firstBytes == 0)
            firstBytes = m_incremental->bufferBytes();
        EXPECT_EQ(scratchBytes(*m_incremental, firstBytes), firstBytes);
    }
    EXPECT_EQ(regionRenders, 2);
}

// The viewer's renderer can have its buffers made and cleared ahead, while
// the preload waits for its decodes. From its first render on it must draw
// what a renderer that makes them inside that render draws, and its first
// render must find every buffer it needs already there.
TEST_F(RendererIncrementalTest, PreparedBuffersRenderAsBuffersMadeInTheFirstRender)
{
    // Both incremental: the first renderer makes its buffers as it goes,
    // the second has them made ahead.
    m_full->setIncrementalRendering(true);
    EXPECT_EQ(m_incremental->bufferBytes(), 0);
    m_incremental->prepareBuffers();
    const qint64 prepared = m_incremental->bufferBytes();
    EXPECT_GT(prepared, 0);

    // Beside them, while a part is interactive, one buffer keeps the other
    // parts' blurred reflections; it goes with the part.
    const QSize size = m_incremental->outputSize();
    const qint64 blurredOthers = qint64(size.width()) * size.height() * 8;
    struct Step
    {
        const char *name;
        std::function<void()> edit;
        qint64 kept;
    };
    const Step steps[] = {
        {"first render", [&] { both([&](ProjectRenderer &r) {
             r.setFilter(m_filter);
             r.setInteractivePart(partState(1));
         }); }, blurredOthers},
        {"part colour", [&] { material(1)->color = QColor(200, 40, 30); }, blurredOthers},
        {"light colour", [&] { look()->lightStates.first()->effectiveColor = QVector4D(0.9f, 0.6f, 0.3f, 1.0f); },
         blurredOthers},
        {"another frame", [&] { both([&](ProjectRenderer &r) { r.setFrame(m_frames.last()); }); }, blurredOthers},
        {"part colour there", [&] { material(1)->color = QColor(20, 140, 230); }, blurredOthers},
        {"no part interactive", [&] { both([&](ProjectRenderer &r) { r.setInteractivePart(PartStateSP()); }); }, 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.edit();
        both([&](ProjectRenderer &r) { r.renderLook(look()); });
        expectSameOutputs(step.name);
        EXPECT_EQ(m_incremental->bufferBytes(), prepared + step.kept);
        EXPECT_EQ(m_full->bufferBytes(), prepared + step.kept);
        if (HasFailure())
            return;
    }
}

} // namespace
