/*
 * Checks the project renderer's output buffers pixel by pixel, once on a hand-made 4 by 2 project
 * and once on a generated 64 by 48 one. Each fixture builds a project in memory, puts encoded PNG
 * passes into its project file under entry names, and sets materials and light colours on the
 * working look. A test then constructs a renderer, calls renderProject() and compares an output
 * framebuffer with expected values. Those values are written out by hand for the small project and
 * computed from the generator's own pass images for the other. View, frame or light changes are
 * made before the next renderProject() call, which has to pick them up.
 */
#include <GL/glew.h>

#include "Model/vkMemoryProjectFile.h"
#include "Model/vkRendererTestSupport.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkView.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"

#include "OpenGL/vkFramebufferObject.h"

#include <OpenGL/vkGLTestContext.h>

#include <vkPassImage.h>
#include <vkPassRenderer.h>
#include <vkProjectBuilder.h>
#include <vkSceneDescription.h>

#include <QHash>
#include <QImage>
#include <QSize>

#include <cmath>

namespace {

using Prax::ProjectRenderer;
using VkTest::FloatPixels;
using VkTest::MemoryProjectFile;

// Pixel lists below hold eight values, indexed y * 4 + x with y counted from the bottom: index 0
// is the bottom-left pixel, 3 the bottom-right, 7 the top-right.
const QSize kSize(4, 2);

// An image of the small project, given bottom row first as GL sees it.
QByteArray png(int channels, int bitDepth, const QVector<QVector4D> &bottomUp)
{
    // Kind and name are the same for all callers, light and project passes included; the entry
    // path chosen in the put helpers decides which pass the bytes stand for.
    ProjectGen::PassImage image(ProjectGen::PassKind::Part, QStringLiteral("x"), 0, kSize.width(), kSize.height(),
                                channels, bitDepth);
    const float scale = bitDepth == 16 ? 65535.0f : 255.0f;
    for (int y = 0; y < kSize.height(); ++y)
        for (int x = 0; x < kSize.width(); ++x)
            for (int c = 0; c < channels; ++c) {
                // Rounds to the nearest step instead of truncating. The 0.6 coverage becomes 39321
                // of 65535 and a coefficient of 0.2 becomes 51 of 255, so neither adds a
                // quantisation error to the expected values.
                const int value = int(std::lround(bottomUp[y * kSize.width() + x][c] * scale));
                // PassImage counts rows from the top, the lists from the bottom: y = 0 goes to row
                // 1 and y = 1 to row 0. Without the flip part A would land in the top row.
                const int row = kSize.height() - 1 - y;
                if (bitDepth == 16)
                    image.setSample16(x, row, c, quint16(value));
                else
                    image.setSample8(x, row, c, quint8(value));
            }
    QByteArray bytes;
    QString error;
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void. On
    // failure the test is marked failed and the bytes are still returned.
    EXPECT_TRUE(image.toPng(&bytes, &error)) << error.toStdString();
    return bytes;
}

// One value per pixel, with alpha fixed at 1. It serves both as input for one-channel images,
// where png() reads only the first component, and as an expected opaque colour.
QVector<QVector4D> grey(std::initializer_list<float> values)
{
    QVector<QVector4D> pixels;
    for (float v : values)
        pixels.append(QVector4D(v, v, v, 1.0f));
    return pixels;
}

// Coverage without any colour, so the non-zero pixels of the image are just the covered ones.
QVector<QVector4D> alphaOnly(std::initializer_list<float> values)
{
    QVector<QVector4D> pixels;
    for (float v : values)
        pixels.append(QVector4D(0, 0, 0, v));
    return pixels;
}

QVector<QVector4D> everywhere(const QVector4D &value)
{
    return QVector<QVector4D>(kSize.width() * kSize.height(), value);
}

QVector4D rgba(float r, float g, float b, float a)
{
    return QVector4D(r, g, b, a);
}

// Four by two pixels: part A covers the bottom-left pair, part B the
// top-right pair (the last pixel at 0.6), part C has no pass images at all.
// Light 1 lights everything, light 2 only the bottom-left pixel, light 3 is
// muted. A second view moves part A to the bottom-right corner.
class RendererPassesTest : public GLTest
{
protected:
    // Builds the project first, then its pass files, then the look, since entry paths need the
    // parts, lights and views, and the look's states are addressed by the same indexes as the
    // parts and lights.
    void SetUp() override
    {
        GLTest::SetUp();
        // A fatal assertion in the base SetUp() returns only from that function, so the failure
        // has to be tested here before going on without a usable context.
        if (HasFatalFailure())
            return;
        m_project = QSharedPointer<Prax::Project>::create();
        m_project->m_size = kSize;
        auto *file = new MemoryProjectFile;
        // The project owns the file through m_projectFile; m_file is a plain second pointer for
        // the put helpers and is valid only as long as the project lives.
        m_file = file;
        m_project->m_projectFile.reset(file);
        // One counter runs through all three kinds, so no identifier repeats: parts get 1 to 3,
        // lights 4 to 6, views 7 and 8.
        int identifier = 0;
        for (const char *name : {"A", "B", "C"}) {
            auto part = Prax::PartSP::create();
            part->identifier = ++identifier;
            part->name = part->zarnIdentifier = QString::fromLatin1(name);
            m_project->m_parts.append(part);
        }
        for (const char *name : {"L1", "L2", "L3"}) {
            auto light = Prax::LightSP::create();
            light->identifier = ++identifier;
            light->name = light->zarnIdentifier = QString::fromLatin1(name);
            m_project->m_lights.append(light);
        }
        for (const char *name : {"V1", "V2"}) {
            auto view = Prax::ViewSP::create();
            view->identifier = ++identifier;
            view->name = view->zarnIdentifier = QString::fromLatin1(name);
            m_project->m_views.append(view);
        }
        // Must match the frame number 1 that the put helpers write into the entry paths, or the
        // renderer would be asked for a frame that has no passes.
        m_project->m_currentFrame = 1;

        const Prax::ViewSP v1 = m_project->m_views.at(0);
        const Prax::ViewSP v2 = m_project->m_views.at(1);
        const Prax::PartSP a = m_project->m_parts.at(0);
        const Prax::PartSP b = m_project->m_parts.at(1);
        putPart(a, v1, "UV", png(4, 16, alphaOnly({1, 1, 0, 0, 0, 0, 0, 0})));
        putPart(b, v1, "UV", png(4, 16, alphaOnly({0, 0, 0, 0, 0, 0, 1, 0.6f})));
        putPart(a, v2, "UV", png(4, 16, alphaOnly({0, 0, 0, 1, 0, 0, 0, 0})));
        // These coefficients are multiples of 51/255, so eight bits hold them exactly.
        putProject(v1, "ReflCoef", png(1, 8, grey({0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0.8f, 0.6f, 0.4f})));
        putProject(v2, "ReflCoef", png(1, 8, grey({0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0.8f, 0.6f, 0.4f})));
        for (const Prax::ViewSP &view : m_project->m_views) {
            putLight(0, view, "LightPass", png(3, 16, everywhere(rgba(0.5f, 0.25f, 0.125f, 1))));
            putLight(0, view, "Unaffected", png(3, 16, everywhere(rgba(0.5f, 0.5f, 0.5f, 1))));
            // Black except for index 0. The same list is reused for both passes of light 2, with
            // only that corner pixel rewritten in between.
            QVector<QVector4D> corner = everywhere(rgba(0, 0, 0, 1));
            corner[0] = rgba(0.2f, 0.2f, 0.2f, 1);
            putLight(1, view, "LightPass", png(3, 16, corner));
            corner[0] = rgba(0.4f, 0.4f, 0.4f, 1);
            putLight(1, view, "Unaffected", png(3, 16, corner));
            // Light 3 is white everywhere, so if its muting were ignored each pixel would come out
            // clearly brighter.
            putLight(2, view, "LightPass", png(3, 16, everywhere(rgba(1, 1, 1, 1))));
            putLight(2, view, "Unaffected", png(3, 16, everywhere(rgba(1, 1, 1, 1))));
        }

        // partStates and lightStates follow the order of m_parts and m_lights, so index 1 is part
        // B or light 2 below.
        m_look = m_project->workingLook();
        // A: reflectivity 0.5; B: 0.25 overriding the coefficient; C: 0,
        // which would darken the whole frame if its missing pass counted.
        const float reflectivity[3] = {0.5f, 0.25f, 0.0f};
        for (int i = 0; i < 3; ++i) {
            auto material = Prax::MaterialSP::create();
            material->reflectivity = reflectivity[i];
            // Only B overrides: its 0.25 replaces the coefficient, while A's 0.5 multiplies it.
            material->overrideReflectivity = i == 1;
            m_look->partStates.at(i)->effectiveMaterial = material;
        }
        const QVector4D colours[3] = {rgba(1, 0.5f, 2, 1), rgba(0.5f, 0.5f, 0.5f, 1), rgba(1, 1, 1, 1)};
        for (int i = 0; i < 3; ++i) {
            m_look->lightStates.at(i)->effectiveColor = colours[i];
            m_look->lightStates.at(i)->enabled = i != 2;
        }
    }

    void TearDown() override
    {
        // Releases the look before the project. Once the project is gone m_file dangles and must
        // not be used.
        m_look.clear();
        m_project.clear();
    }

    void putPart(const Prax::PartSP &part, const Prax::ViewSP &view, const char *pass, const QByteArray &bytes)
    {
        m_file->entries.insert(
            Prax::ProjectFile::partPassEntryPath(*part, *view, 1, QString::fromLatin1(pass)), bytes);
    }
    void putLight(int index, const Prax::ViewSP &view, const char *pass, const QByteArray &bytes)
    {
        m_file->entries.insert(Prax::ProjectFile::lightPassEntryPath(*m_project->m_lights.at(index), *view, 1,
                                                                      QString::fromLatin1(pass)),
                               bytes);
    }
    void putProject(const Prax::ViewSP &view, const char *pass, const QByteArray &bytes)
    {
        m_file->entries.insert(Prax::ProjectFile::projectPassEntryPath(*view, 1, QString::fromLatin1(pass)), bytes);
    }

    FloatPixels buffer(ProjectRenderer &renderer, ProjectRenderer::FramebufferOutput output)
    {
        return FloatPixels(renderer.outputFramebuffer(output));
    }

    QSharedPointer<Prax::Project> m_project;
    MemoryProjectFile *m_file = nullptr;
    Prax::LookSP m_look;
};

// Expected object ID pixel. Position counts parts from 1, so part A gives red 1/255 and red 0 is
// left for no part; green and blue both carry the coverage.
QVector4D id(int position, float coverage)
{
    return rgba(position / 255.0f, coverage, coverage, 1);
}

// Red names the part; a part's coverage repeats one pixel beyond the right
// and top edges of its window. Part C, without passes, covers nothing.
TEST_F(RendererPassesTest, ObjectIDsAndAViewChange)
{
    // With an empty QSize the outputs are expected at the project's own size, and without a
    // setView() call the first view is rendered.
    ProjectRenderer renderer(m_project, QSize());
    renderer.renderProject();
    const QVector4D none(0, 0, 0, 0);
    // A's window is x 0 to 1, y 0; one pixel more to the right and up makes it x 0 to 2, y 0 to 1.
    // That includes index 6, which B also covers, and there the later part wins. Index 7 is B at
    // its partial coverage of 0.6.
    VkTest::expectPixels(buffer(renderer, ProjectRenderer::kObjectIDBuffer),
                         {id(1, 1), id(1, 1), id(1, 1), none, id(1, 1), id(1, 1), id(2, 1), id(2, 0.6f)}, 2e-3f,
                         QStringLiteral("object-ids-view1"));
    // The merged coverage of the parts (C adds nothing).
    ASSERT_FALSE(m_project->m_mergedPartsTexture.isNull());

    // In this view A has just the pixel (3, 0). Its repeat to the right falls outside the frame,
    // the one above gives (3, 1), hence indexes 3 and 7.
    renderer.setView(m_project->m_views.at(1));
    renderer.renderProject();
    VkTest::expectPixels(buffer(renderer, ProjectRenderer::kObjectIDBuffer),
                         {none, none, none, id(1, 1), none, none, none, id(1, 1)}, 2e-3f,
                         QStringLiteral("object-ids-view2"));
    // The other view has no part B and no dark corner: reflectivity is the
    // coefficient except under A.
    const FloatPixels reflectivity = buffer(renderer, ProjectRenderer::kReflectivityBuffer);
    // The two pixels reach 0.4 in different ways. At (3, 0) the coefficient 0.8 is halved by A. At
    // (3, 1) the coefficient is already 0.4 and stays as it is, because the repeated edge pixel
    // that counts for object IDs does not count for reflectivity.
    EXPECT_TRUE(VkTest::near4(reflectivity.at(3, 0), rgba(0.4f, 0.4f, 0.4f, 1), 3e-3f));
    EXPECT_TRUE(VkTest::near4(reflectivity.at(3, 1), rgba(0.4f, 0.4f, 0.4f, 1), 3e-3f));
}

// Coefficient c, scaled by A's reflectivity under A, replaced by B's
// under B (blended by coverage at 0.6); without the override B scales c.
TEST_F(RendererPassesTest, ReflectivityWithAndWithoutOverride)
{
    // b1 is expected at index 6, where B covers fully, and b2 at index 7, where it covers 0.6.
    struct Case {
        const char *name;
        bool override;
        float b1, b2;
    };
    // At index 7 the coefficient is 0.4. With the override the result is 0.25 * 0.6 + 0.4 * 0.4 =
    // 0.31; without it B contributes 0.4 * 0.25 = 0.1, giving 0.06 + 0.16 = 0.22.
    const Case cases[] = {{"override", true, 0.25f, 0.25f * 0.6f + 0.4f * 0.4f},
                          {"no override", false, 0.6f * 0.25f, 0.6f * (0.4f * 0.25f) + 0.4f * 0.4f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Changes the shared look before the renderer is built, so each case starts with a fresh
        // renderer.
        m_look->partStates.at(1)->effectiveMaterial->overrideReflectivity = c.override;
        ProjectRenderer renderer(m_project, QSize());
        renderer.renderProject();
        // Only indexes 0 and 1 are halved by A. Index 2 keeps its 0.6 although the object ID
        // buffer assigns that pixel to A.
        const QVector<QVector4D> expected = grey({0.2f * 0.5f, 0.4f * 0.5f, 0.6f, 0.8f, 1.0f, 0.8f, c.b1, c.b2});
        VkTest::expectPixels(buffer(renderer, ProjectRenderer::kReflectivityBuffer), expected, 3e-3f,
                             QStringLiteral("reflectivity-%1").arg(c.override));
    }
}

// Light 1 everywhere, light 2 in its pixel and one pixel right and up,
// light 3 muted; alpha adds each enabled light's colour alpha.
TEST_F(RendererPassesTest, FullLightSumsTheEnabledLights)
{
    ProjectRenderer renderer(m_project, QSize());
    renderer.renderProject();
    // Light 1's pass (0.5, 0.25, 0.125) times its colour (1, 0.5, 2) gives (0.5, 0.125, 0.25).
    // Alpha is 2 because two enabled lights each add 1, even where light 2 is black.
    const QVector4D one = rgba(0.5f, 0.125f, 0.25f, 2);
    // Adds light 2's 0.2 * 0.5 = 0.1 to each colour channel. Its window is pixel (0, 0), so the
    // repeat reaches indexes 0, 1, 4 and 5.
    const QVector4D both = rgba(0.6f, 0.225f, 0.35f, 2);
    VkTest::expectPixels(buffer(renderer, ProjectRenderer::kLightPassBuffer),
                         {both, both, one, one, both, both, one, one}, 3e-3f, QStringLiteral("full-light"));

    // Muting light 1 as well leaves light 2 alone.
    m_look->lightStates.at(0)->enabled = false;
    // The same renderer is used again on purpose: it has to notice the changed look and must not
    // add to the sums of the previous render.
    renderer.renderProject();
    const QVector4D two = rgba(0.1f, 0.1f, 0.1f, 1);
    // Alpha stays 1 outside light 2's window, since the enabled light still counts there with
    // black.
    const QVector4D dark = rgba(0, 0, 0, 1);
    VkTest::expectPixels(buffer(renderer, ProjectRenderer::kLightPassBuffer),
                         {two, two, dark, dark, two, two, dark, dark}, 3e-3f, QStringLiteral("light-two"));
}

// Unaffected light: the background where no part covers, each part by its
// coverage times reflectivity; light 2 is black beyond its one pixel. Only
// the parts' coverage counts: coordinates in their passes' colour, inside
// and outside their coverage, change nothing.
TEST_F(RendererPassesTest, UnaffectedLightWeighsBackgroundAndParts)
{
    // Each weight is the uncovered share plus coverage times reflectivity. A gives 0.5 and B 0.25
    // where they cover fully; at index 7 it is 0.4 + 0.6 * 0.25 = 0.55. C's reflectivity of 0 must
    // not show up anywhere.
    const float weights[8] = {0.5f, 0.5f, 1, 1, 1, 1, 0.25f, 0.4f + 0.6f * 0.25f};
    QVector<QVector4D> expected;
    // Light 1's pass is 0.5 in each channel, and its colour (1, 0.5, 2) turns that into (0.5,
    // 0.25, 1) before weighting.
    for (float w : weights)
        expected.append(rgba(0.5f * w, 0.25f * w, 1.0f * w, 2));
    // Light 2 adds pass 0.4 times colour 0.5 times A's weight 0.5, which is 0.1, at index 0 alone.
    // Alpha is not raised again because the 2 above already counts both lights.
    expected[0] += rgba(0.5f * 0.4f * 0.5f, 0.5f * 0.4f * 0.5f, 0.5f * 0.4f * 0.5f, 0);
    const Prax::ViewSP v1 = m_project->m_views.at(0);
    // Alpha equals that of the plain pass, but colour at indexes 2, 3 and 7 widens the box of
    // non-zero pixels to the whole frame. A renderer that took the box or the colour for coverage
    // would fail here.
    const QVector<QVector4D> aColoured = {rgba(0.9f, 0.3f, 0.7f, 1), rgba(0.2f, 0.8f, 0.1f, 1), rgba(1, 1, 1, 0),
                                          rgba(0.6f, 0.6f, 0.6f, 0), rgba(0, 0, 0, 0), rgba(0, 0, 0, 0),
                                          rgba(0, 0, 0, 0), rgba(0.5f, 0.5f, 0.5f, 0)};
    const QVector<QVector4D> bColoured = {rgba(0, 0, 0, 0), rgba(0.7f, 0.7f, 0.7f, 0), rgba(0, 0, 0, 0),
                                          rgba(0, 0, 0, 0), rgba(0, 0, 0, 0), rgba(0, 0, 0, 0),
                                          rgba(0.4f, 0.9f, 0.2f, 1), rgba(0.8f, 0.1f, 0.5f, 0.6f)};
    for (bool coloured : {false, true}) {
        SCOPED_TRACE(coloured ? "coordinates in the colour" : "alpha only");
        if (coloured) {
            putPart(m_project->m_parts.at(0), v1, "UV", png(4, 16, aColoured));
            putPart(m_project->m_parts.at(1), v1, "UV", png(4, 16, bColoured));
            // The entries were replaced under unchanged paths, so textures cached from the first
            // round have to be dropped for the new bytes to be read.
            Prax::ProjectTextureManager::Instance()->clearTextureCache();
        }
        // The merged coverage is stored on the project, not on the renderer, so it would outlive
        // the first round's renderer. Resetting it makes each round build it from its own passes.
        m_project->m_mergedPartsTexture = OpenGL::Texture();
        ProjectRenderer renderer(m_project, QSize());
        renderer.renderProject();
        VkTest::expectPixels(buffer(renderer, ProjectRenderer::kUnaffectedBuffer), expected, 4e-3f,
                             QStringLiteral("unaffected"));
    }
}

// The generated product at 64 x 48: expected pixels are worked out from the
// pass images themselves, with each texture's window being the bounding box
// of its non-zero pixels and the lookups reaching one pixel beyond its
// right and top edges.
class GeneratedProjectTest : public GLTest
{
protected:
    // Bounds are inclusive and y counts from the bottom. The defaults remain only for an image
    // without a non-zero sample, where a lookup reads 0 inside the window as well as outside.
    struct Window
    {
        int x0 = 0, y0 = 0, x1 = 1, y1 = 1;
    };

    // Any channel counts, so a pixel with colour but zero alpha still widens the window.
    static Window windowOf(const ProjectGen::PassImage &image)
    {
        Window w;
        bool any = false;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                for (int c = 0; c < image.channels; ++c) {
                    const bool nonZero = image.bitDepth == 16 ? image.sample16(x, y, c) != 0
                                                              : image.sample8(x, y, c) != 0;
                    if (!nonZero)
                        continue;
                    const int fromBottom = image.height - 1 - y;
                    // The first hit replaces the defaults; merging with them would pull the origin
                    // into the box of an image whose content lies elsewhere.
                    if (!any) {
                        w = Window{x, fromBottom, x, fromBottom};
                        any = true;
                    }
                    w.x0 = qMin(w.x0, x);
                    w.x1 = qMax(w.x1, x);
                    w.y0 = qMin(w.y0, fromBottom);
                    w.y1 = qMax(w.y1, fromBottom);
                }
        return w;
    }

    // The clamped lookup of one channel at a frame pixel (y from the
    // bottom); inside is false where the lookup sees nothing.
    static float lookup(const ProjectGen::PassImage &image, const Window &w, int x, int y, int channel)
    {
        // The extra pixel is on the right and top only. With x1 = 10, x = 11 still reads column 10
        // and x = 12 yields 0; on the left, x0 - 1 already yields 0.
        const bool in = x >= w.x0 && x <= w.x1 + 1 && y >= w.y0 && y <= w.y1 + 1;
        if (!in)
            return 0.0f;
        const int tx = qMin(x, w.x1);
        const int ty = qMin(y, w.y1);
        // Turns the bottom-up row back into the image's top-down one: at height 48, y = 0 reads
        // row 47.
        return image.value(tx, image.height - 1 - ty, channel);
    }

    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        ProjectGen::GenOptions options;
        options.size = QSize(64, 48);
        options.viewCount = 2;
        options.frameCount = 2;
        options.partCount = 4;
        options.lightCount = 3;
        QString error;
        ASSERT_TRUE(ProjectGen::SceneDescription::make(options, &m_scene, &error)) << error.toStdString();

        m_project = QSharedPointer<Prax::Project>::create();
        auto *file = new MemoryProjectFile;
        m_project->m_projectFile.reset(file);
        ASSERT_TRUE(ProjectGen::ProjectBuilder::buildExport(m_scene, 0.0f, m_project.data(), &error))
            << error.toStdString();

        ProjectGen::PassRenderer renderer(m_scene);
        // Pairs of view index and frame number. Their order fixes the indexes into m_frames that
        // the test's steps refer to.
        const QVector<QPair<int, int>> frames = {{0, m_scene.views[0].startFrame},
                                                 {0, m_scene.views[0].startFrame + 1},
                                                 {1, m_scene.views[1].startFrame}};
        for (const auto &f : frames) {
            const ProjectGen::FramePasses passes = renderer.renderFrame(f.first, f.second);
            QVector<QByteArray> pngs;
            ASSERT_TRUE(ProjectGen::PassRenderer::encodeFrame(passes, &pngs, &error)) << error.toStdString();
            // encodeFrame() gives the PNGs in the order of passes.images, so one index pairs each
            // file with its entry name.
            for (int i = 0; i < passes.images.size(); ++i)
                file->entries.insert(passes.images[i].entryName, pngs[i]);
            // Keeps the unencoded images, from which the expected buffers are computed without
            // going through the renderer.
            m_frames.append(passes);
        }

        const Prax::LookSP look = m_project->workingLook();
        // Gives each part a newly created material, so no part state depends on a material the
        // export may have set.
        for (const Prax::PartStateSP &state : look->partStates)
            state->effectiveMaterial = Prax::MaterialSP::create();
        // One colour per light, so the list must be as long as lightCount. The third is bright but
        // muted below, which makes it easy to see if it leaks into a sum.
        m_colours = {QVector4D(1, 0.5f, 0.25f, 1), QVector4D(0.25f, 1, 0.5f, 1), QVector4D(4, 4, 4, 1)};
        for (int i = 0; i < look->lightStates.size(); ++i) {
            look->lightStates[i]->effectiveColor = m_colours[i];
            look->lightStates[i]->enabled = i != 2;
        }
    }

    void TearDown() override { m_project.clear(); }

    // Works through the parts in scene order, so where two reach the threshold the later one
    // overwrites the earlier, as B does over A in the small project.
    QVector<QVector4D> expectedObjectIDs(const ProjectGen::FramePasses &passes) const
    {
        const int w = m_scene.options.size.width();
        const int h = m_scene.options.size.height();
        QVector<QVector4D> expected(w * h, QVector4D(0, 0, 0, 0));
        for (int part = 0; part < m_scene.parts.size(); ++part) {
            const ProjectGen::PassImage *uv = passes.find(ProjectGen::PassKind::Part, part, QStringLiteral("UV"));
            const ProjectGen::PassImage *refr =
                passes.find(ProjectGen::PassKind::Part, part, QStringLiteral("RefrShading"));
            const Window uvWindow = uv ? windowOf(*uv) : Window();
            const Window refrWindow = refr ? windowOf(*refr) : Window();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Coverage is the larger of the UV pass's alpha and the third channel of
                    // RefrShading, each looked up in its own window. A pass that is not found
                    // counts as 0.
                    const float a = qMax(uv ? lookup(*uv, uvWindow, x, y, 3) : 0.0f,
                                         refr ? lookup(*refr, refrWindow, x, y, 2) : 0.0f);
                    // Below one half a part leaves the pixel to whatever was there before:
                    // coverage 0.4 over an earlier part keeps the earlier ID. From 0.5 on, the
                    // actual coverage is stored, not 1.
                    if (a >= 0.5f)
                        expected[y * w + x] = QVector4D((part + 1) / 255.0f, a, a, 1);
                }
        }
        return expected;
    }

    QVector<QVector4D> expectedLightSum(const ProjectGen::FramePasses &passes) const
    {
        const int w = m_scene.options.size.width();
        const int h = m_scene.options.size.height();
        QVector<QVector4D> expected(w * h, QVector4D(0, 0, 0, 0));
        // Stops at two because the third light is muted in SetUp().
        for (int light = 0; light < 2; ++light) {
            const ProjectGen::PassImage *image =
                passes.find(ProjectGen::PassKind::Light, light, QStringLiteral("LightPass"));
            const Window window = image ? windowOf(*image) : Window();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Alpha starts at 1 and is never looked up, so each enabled light adds its
                    // colour's alpha even where its pass is black or absent; the sum is 2
                    // throughout.
                    QVector4D texel(0, 0, 0, 1);
                    for (int c = 0; c < 3 && image; ++c)
                        texel[c] = lookup(*image, window, x, y, c);
                    // The product is taken per component: a texel of 0.5 grey under the first
                    // light adds (0.5, 0.25, 0.125, 1).
                    expected[y * w + x] += texel * m_colours[light];
                }
        }
        return expected;
    }

    ProjectGen::SceneDescription m_scene;
    QSharedPointer<Prax::Project> m_project;
    QVector<ProjectGen::FramePasses> m_frames;
    QVector<QVector4D> m_colours;
};

TEST_F(GeneratedProjectTest, ObjectIDsAndLightsFollowViewAndFrame)
{
    // One renderer serves all steps, so anything wrongly kept from the previous frame or view
    // shows up as a mismatch in the next.
    ProjectRenderer renderer(m_project, QSize());
    // view indexes m_views, frame is the number given to the renderer, and passes indexes
    // m_frames; the three must describe the same picture.
    struct Step {
        const char *name;
        int view;
        int frame;
        int passes;
    };
    const Step steps[] = {{"first frame", 0, m_scene.views[0].startFrame, 0},
                          {"next frame", 0, m_scene.views[0].startFrame + 1, 1},
                          {"other view", 1, m_scene.views[1].startFrame, 2}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        renderer.setView(m_project->m_views.at(step.view));
        renderer.setFrame(step.frame);
        renderer.renderProject();
        const ProjectGen::FramePasses &passes = m_frames[step.passes];
        VkTest::expectPixels(FloatPixels(renderer.outputFramebuffer(ProjectRenderer::kObjectIDBuffer)),
                             expectedObjectIDs(passes), 1.5f / 255.0f,
                             QStringLiteral("generated-ids-%1").arg(step.passes));
        const FloatPixels lights(renderer.outputFramebuffer(ProjectRenderer::kLightPassBuffer));
        const QVector<QVector4D> expected = expectedLightSum(passes);
        // The light tolerance grows with the brightest expected colour channel but never drops
        // below that for 1. A peak of 3 allows 6e-3. Alpha is left out, as its constant 2 would
        // loosen the check for dark frames.
        float largest = 1.0f;
        for (const QVector4D &v : expected)
            largest = qMax(largest, qMax(v.x(), qMax(v.y(), v.z())));
        VkTest::expectPixels(lights, expected, 2e-3f * largest, QStringLiteral("generated-lights-%1").arg(step.passes));
    }
}

} // namespace
