// Rendering a look as the viewer does on a repaint, each figure against F:
// one full-screen textured-quad pass into an RGBA16F buffer of the
// project's size, finished with glFinish, measured in the same iterations.

#include <GL/glew.h>

#include "vkBenchSupport.h"

#include "Model/effects/vkEffect.h"
#include "Model/looks/vkFilter.h"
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

#include "OpenGL/vkDrawTexturedQuadProgram.h"
#include "OpenGL/vkFramebufferObject.h"

#include <benchmark/benchmark.h>

#include <QColor>
#include <QMatrix4x4>
#include <QRect>
#include <QStringList>

#include <functional>
#include <memory>

namespace {

// F: one full-screen textured-quad pass between two RGBA16F buffers of the
// given size. Made and destroyed with the bench context current.
class FloorPass
{
public:
    explicit FloorPass(const QSize &size)
        : m_size(size)
        , m_source(QStringLiteral("_benchFloorSource"), size, OpenGL::FramebufferObject::NoAttachment,
                   GL_TEXTURE_2D, GL_RGBA16F)
        , m_target(QStringLiteral("_benchFloorTarget"), size, OpenGL::FramebufferObject::NoAttachment,
                   GL_TEXTURE_2D, GL_RGBA16F)
    {
        m_source.bind();
        glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        m_source.release();
    }

    // In seconds, the GL work finished.
    double run()
    {
        glFinish();
        VkBench::Stopwatch watch;
        m_target.bind();
        glViewport(0, 0, m_size.width(), m_size.height());
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        m_quad.execute(m_source.texture(), QMatrix4x4(), m_size);
        m_target.release();
        glFinish();
        return watch.elapsed();
    }

private:
    QSize m_size;
    OpenGL::DrawTexturedQuadProgram m_quad;
    OpenGL::FramebufferObject m_source;
    OpenGL::FramebufferObject m_target;
};

// The project, read once per run with both frames the benchmarks switch
// between preloaded into the texture cache: what is measured is
// compositing, not decoding.
struct SharedProject
{
    QSharedPointer<Prax::Project> project;
    Prax::ViewSP view;
    int frames[2] = {0, 0};
    // F in seconds before any pass image was loaded: nothing else held GPU
    // memory then, so it cannot include a texture budget's evictions.
    double idleFloor = 0.0;
    QString error;
};

SharedProject &sharedProject()
{
    static SharedProject shared;
    static bool loaded = false;
    if (loaded)
        return shared;
    loaded = true;
    if (!VkBench::makeGLCurrent(&shared.error))
        return shared;
    QSharedPointer<Prax::Project> project = VkBench::openProject(&shared.error);
    if (!project)
        return shared;
    const Prax::ViewSP view = project->currentView();
    if (!view) {
        shared.error = QStringLiteral("The project has no view");
        return shared;
    }
    shared.frames[0] = view->startFrame;
    shared.frames[1] = view->endFrame > view->startFrame ? view->startFrame + 1 : view->startFrame;
    {
        FloorPass floor(project->m_size);
        floor.run();
        constexpr int kIdleFloorPasses = 10;
        for (int i = 0; i < kIdleFloorPasses; ++i)
            shared.idleFloor += floor.run() / kIdleFloorPasses;
    }
    for (int frame : shared.frames) {
        project->m_currentFrame = frame;
        QStringList errors;
        Prax::ProjectTextureManager::Instance()->initializeTexturesForFrame(project.data(), errors, nullptr);
        VkBench::makeGLCurrent(&shared.error);
    }
    project->m_currentFrame = shared.frames[0];
    const Prax::LookSP look = project->workingLook();
    look->updateEnabledState(project.data());
    look->updateEffectiveColors(project.data());
    look->updateEffectiveMaterials(project.data());
    shared.project = project;
    shared.view = view;
    VkBench::atExit([] {
        sharedProject().project.reset();
        sharedProject().view.reset();
    });
    return shared;
}

// A viewer's renderer with the floor pass beside it. Destroyed with the
// bench context current.
class Scene
{
public:
    bool setUp(QString *error)
    {
        SharedProject &shared = sharedProject();
        if (!shared.project) {
            *error = shared.error;
            return false;
        }
        if (!VkBench::makeGLCurrent(error))
            return false;
        project = shared.project;
        look = project->workingLook();
        size = project->m_size;
        renderer = std::make_unique<Prax::ProjectRenderer>(project, size);
        renderer->setView(shared.view);
        renderer->setFrame(shared.frames[0]);
        m_quad = std::make_unique<OpenGL::DrawTexturedQuadProgram>();
        m_floor = std::make_unique<FloorPass>(size);
        // Stands in for the viewer's window, which shows output 0 in 8 bits.
        m_display = std::make_unique<OpenGL::FramebufferObject>(
            QStringLiteral("_benchDisplay"), size, OpenGL::FramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA8);
        // The first render makes buffers and programs; the second is a
        // repaint without change. Neither is measured.
        repaint();
        repaint();
        return true;
    }

    ~Scene()
    {
        QString ignored;
        VkBench::makeGLCurrent(&ignored);
    }

    // F, in seconds.
    double floorPass() { return m_floor->run(); }

    // What the viewer does on a repaint: render the look, show output 0.
    // In seconds, the GL work finished.
    double repaint(const Prax::LookSP &which = Prax::LookSP())
    {
        glFinish();
        VkBench::Stopwatch watch;
        renderer->renderLook(which ? which : look);
        if (OpenGL::FramebufferObject *output = renderer->outputFramebuffer(Prax::ProjectRenderer::kFinalOutputBuffer))
            drawQuad(output->texture(), *m_display);
        glFinish();
        return watch.elapsed();
    }

    QSharedPointer<Prax::Project> project;
    Prax::LookSP look;
    QSize size;
    std::unique_ptr<Prax::ProjectRenderer> renderer;

private:
    void drawQuad(const OpenGL::Texture &texture, OpenGL::FramebufferObject &target)
    {
        target.bind();
        glViewport(0, 0, size.width(), size.height());
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        m_quad->execute(texture, QMatrix4x4(), size);
        target.release();
    }

    std::unique_ptr<OpenGL::DrawTexturedQuadProgram> m_quad;
    std::unique_ptr<FloorPass> m_floor;
    std::unique_ptr<OpenGL::FramebufferObject> m_display;
};

// Runs change(i) untimed, then a timed repaint, and F beside each.
void measure(benchmark::State &state, Scene &scene, double target, const std::function<void(int)> &change,
             const QString &note, const std::function<Prax::LookSP(int)> &lookFor = {})
{
    double figureTotal = 0.0;
    double floorTotal = 0.0;
    int i = 0;
    for (auto _ : state) {
        floorTotal += scene.floorPass();
        if (change)
            change(i);
        const double seconds = scene.repaint(lookFor ? lookFor(i) : Prax::LookSP());
        figureTotal += seconds;
        state.SetIterationTime(seconds);
        ++i;
    }
    const int lights = scene.project->m_lights.size();
    const int parts = scene.project->m_parts.size();
    QString text = QStringLiteral("in F at %1x%2, N=%3 lights, P=%4 parts; F before any pass image %5 ms")
                       .arg(scene.size.width())
                       .arg(scene.size.height())
                       .arg(lights)
                       .arg(parts)
                       .arg(sharedProject().idleFloor * 1e3, 0, 'f', 2);
    if (!note.isEmpty())
        text += QStringLiteral("; ") + note;
    VkBench::reportFigure(state, figureTotal, floorTotal, target, "ms", text);
}

#define VK_SCENE_OR_FAIL(scene)                                                                                   \
    Scene scene;                                                                                                   \
    {                                                                                                              \
        QString setUpError;                                                                                        \
        if (!scene.setUp(&setUpError)) {                                                                           \
            state.SkipWithError(qPrintable(setUpError));                                                           \
            return;                                                                                                \
        }                                                                                                          \
    }

// Every stage: another frame reruns the object IDs, the merged parts and
// all digests. Buffers and programs exist already, as they do after the
// viewer's first paint.
void BM_FullRender(benchmark::State &state)
{
    VK_SCENE_OR_FAIL(scene)
    const SharedProject &shared = sharedProject();
    if (shared.frames[0] == shared.frames[1]) {
        state.SkipWithError("The project has one frame only; a full render needs a second to switch to");
        return;
    }
    measure(state, scene, 40.0, [&](int i) { scene.renderer->setFrame(shared.frames[(i + 1) % 2]); },
            QStringLiteral("frames %1 and %2 in turn").arg(shared.frames[0]).arg(shared.frames[1]));
}

// Another look: all digests change, the object IDs and merged parts stay.
// The saved look that differs most from the working look is taken; one
// with the same states would rightly render nothing.
void BM_OtherLook(benchmark::State &state)
{
    VK_SCENE_OR_FAIL(scene)
    Prax::LookSP other;
    int mostDifferences = 0;
    for (const Prax::LookSP &candidate : scene.project->m_looks) {
        candidate->updateEnabledState(scene.project.data());
        candidate->updateEffectiveColors(scene.project.data());
        candidate->updateEffectiveMaterials(scene.project.data());
        int differences = 0;
        for (int i = 0; i < candidate->partStates.size() && i < scene.look->partStates.size(); ++i)
            if (candidate->partStates[i]->hash() != scene.look->partStates[i]->hash())
                ++differences;
        for (int i = 0; i < candidate->lightStates.size() && i < scene.look->lightStates.size(); ++i)
            if (candidate->lightStates[i]->hash() != scene.look->lightStates[i]->hash())
                ++differences;
        if (differences > mostDifferences) {
            mostDifferences = differences;
            other = candidate;
        }
    }
    if (!other) {
        state.SkipWithError("No saved look differs from the working look");
        return;
    }
    measure(
        state, scene, 28.0, {}, QStringLiteral("the working look and \"%1\" in turn").arg(other->name),
        [&](int i) { return i % 2 == 0 ? other : scene.look; });
}

// The interactive part's material changes. With sameReflectivity the two
// materials agree on the reflectivity setting, so the other parts are not
// redrawn; otherwise the design redraws them all.
void partMaterialEdit(benchmark::State &state, bool sameReflectivity)
{
    VK_SCENE_OR_FAIL(scene)
    Prax::PartStateSP edited;
    for (const Prax::PartStateSP &partState : scene.look->partStates)
        if (partState && partState->enabled) {
            edited = partState;
            break;
        }
    if (!edited) {
        state.SkipWithError("The working look has no enabled part");
        return;
    }
    const QVector<Prax::MaterialSP> &materials = scene.project->m_materials;
    Prax::MaterialSP first;
    Prax::MaterialSP second;
    for (int a = 0; a < materials.size() && !second; ++a)
        for (int b = a + 1; b < materials.size() && !second; ++b) {
            const bool same = materials[a]->reflectivity == materials[b]->reflectivity
                              && materials[a]->overrideReflectivity == materials[b]->overrideReflectivity;
            if (same == sameReflectivity) {
                first = materials[a];
                second = materials[b];
            }
        }
    if (!second) {
        state.SkipWithError(sameReflectivity ? "No two materials share a reflectivity setting"
                                             : "No two materials differ in their reflectivity setting");
        return;
    }
    const auto apply = [&](const Prax::MaterialSP &material) {
        edited->material = material;
        scene.look->updateEffectiveMaterials(scene.project.data());
    };
    scene.renderer->setInteractivePart(edited);
    apply(first);
    scene.repaint();
    const int lights = scene.project->m_lights.size();
    measure(state, scene, sameReflectivity ? 2.0 * lights + 12.0 : 0.0,
            [&](int i) { apply(i % 2 == 0 ? second : first); },
            QStringLiteral("part \"%1\" between \"%2\" and \"%3\"")
                .arg(edited->part ? edited->part->name : QString(), first->name, second->name));
}

void BM_PartMaterial(benchmark::State &state)
{
    partMaterialEdit(state, true);
}

void BM_PartMaterialReflectivity(benchmark::State &state)
{
    partMaterialEdit(state, false);
}

// A colour slider dragged on the interactive part: its own copy of the
// material changes colour at every repaint, nothing else does. The other
// parts, the lights and the filter stay, so the renderer redraws only what
// the part covers: the first enabled part, or with smallest the one whose
// coverage window is smallest.
void partColorEdit(benchmark::State &state, bool smallest)
{
    VK_SCENE_OR_FAIL(scene)
    Prax::PartStateSP edited;
    qint64 editedArea = 0;
    for (const Prax::PartStateSP &partState : scene.look->partStates) {
        if (!partState || !partState->enabled || !partState->effectiveMaterial || !partState->part)
            continue;
        const QRect window = scene.project
                                 ->loadTexture(partState->part, scene.renderer->view(), scene.renderer->frame(),
                                               QStringLiteral("UV"))
                                 .dataWindow();
        const qint64 area = qint64(window.width()) * window.height();
        // A part without coverage here draws nothing and is never edited.
        if (area <= 1)
            continue;
        if (!edited || (smallest && area < editedArea)) {
            edited = partState;
            editedArea = area;
        }
        if (!smallest)
            break;
    }
    if (!edited) {
        state.SkipWithError("The working look has no enabled part with a material");
        return;
    }
    const Prax::MaterialSP previous = edited->material;
    auto own = Prax::MaterialSP::create();
    own->reflectivity = edited->effectiveMaterial->reflectivity;
    own->overrideReflectivity = edited->effectiveMaterial->overrideReflectivity;
    own->diffuse = edited->effectiveMaterial->diffuse;
    edited->material = own;
    scene.look->updateEffectiveMaterials(scene.project.data());
    scene.renderer->setInteractivePart(edited);
    scene.repaint();
    const QColor colors[2] = {QColor(200, 60, 40), QColor(40, 120, 220)};
    measure(
        state, scene, 8.0, [&](int i) { own->color = colors[i % 2]; },
        QStringLiteral("part \"%1\", coverage window %2 % of the frame")
            .arg(edited->part ? edited->part->name : QString())
            .arg(100.0 * double(editedArea) / (double(scene.size.width()) * scene.size.height()), 0, 'f', 1));
    edited->material = previous;
    scene.look->updateEffectiveMaterials(scene.project.data());
}

void BM_PartColor(benchmark::State &state)
{
    partColorEdit(state, false);
}

void BM_PartColorSmallest(benchmark::State &state)
{
    partColorEdit(state, true);
}

// A reflectivity slider dragged on the interactive part: its own copy of
// the material changes reflectivity at every repaint, nothing else does;
// the render behind a step of the material editor's reflectivity row.
void BM_PartReflectivity(benchmark::State &state)
{
    VK_SCENE_OR_FAIL(scene)
    Prax::PartStateSP edited;
    for (const Prax::PartStateSP &partState : scene.look->partStates)
        if (partState && partState->enabled && partState->effectiveMaterial && partState->part) {
            edited = partState;
            break;
        }
    if (!edited) {
        state.SkipWithError("The working look has no enabled part with a material");
        return;
    }
    const Prax::MaterialSP previous = edited->material;
    auto own = Prax::MaterialSP::create(*edited->effectiveMaterial);
    edited->material = own;
    scene.look->updateEffectiveMaterials(scene.project.data());
    scene.renderer->setInteractivePart(edited);
    scene.repaint();
    const float values[2] = {0.3f, 0.9f};
    measure(
        state, scene, 0.0, [&](int i) { own->reflectivity = values[i % 2]; },
        QStringLiteral("part \"%1\"").arg(edited->part ? edited->part->name : QString()));
    edited->material = previous;
    scene.look->updateEffectiveMaterials(scene.project.data());
}

void BM_LightColor(benchmark::State &state)
{
    VK_SCENE_OR_FAIL(scene)
    Prax::LightStateSP edited;
    for (const Prax::LightStateSP &lightState : scene.look->lightStates)
        if (lightState && lightState->enabled) {
            edited = lightState;
            break;
        }
    if (!edited) {
        state.SkipWithError("The working look has no enabled light");
        return;
    }
    // As the light editor's drag makes it: the light is interactive from
    // the drag's start, whose whole redraw is not a step's.
    scene.renderer->setInteractiveLight(edited);
    scene.repaint();
    const QColor colors[2] = {QColor(255, 214, 170), QColor(170, 200, 255)};
    measure(
        state, scene, 12.0,
        [&](int i) {
            edited->color = colors[i % 2];
            scene.look->updateEffectiveColors(scene.project.data());
        },
        QStringLiteral("light \"%1\"").arg(edited->light ? edited->light->name : QString()));
}

void BM_Repaint(benchmark::State &state)
{
    VK_SCENE_OR_FAIL(scene)
    measure(state, scene, 1.5, {}, QStringLiteral("no change since the last render"));
}

// The project's first filter holding a vignette, and that effect; nulls
// when there is none.
Prax::FilterSP vignetteFilter(const Prax::Project *project, Prax::EffectSP *vignette)
{
    for (const Prax::FilterSP &filter : project->m_filters)
        for (const Prax::EffectSP &effect : filter->effects)
            if (effect && effect->zarnIdentifier == QLatin1String("vignette")) {
                *vignette = effect;
                return filter;
            }
    return Prax::FilterSP();
}

// One parameter of the vignette changed, then the repaint, with the filter
// on the renderer. Its target comes from the same iterations: a repaint of
// the same filtered look without a change, plus 2 F.
void BM_FilterParameter(benchmark::State &state)
{
    VK_SCENE_OR_FAIL(scene)
    Prax::EffectSP vignette;
    const Prax::FilterSP filter = vignetteFilter(scene.project.data(), &vignette);
    if (!filter) {
        state.SkipWithError("No filter of the project holds a vignette");
        return;
    }
    const QVariant original = vignette->property(QStringLiteral("uRadius"));
    scene.renderer->setFilter(filter);
    scene.repaint();
    scene.repaint();
    const float radii[2] = {0.35f, 0.5f};
    double figureTotal = 0.0;
    double floorTotal = 0.0;
    double unchangedTotal = 0.0;
    int i = 0;
    for (auto _ : state) {
        floorTotal += scene.floorPass();
        unchangedTotal += scene.repaint();
        vignette->setProperty(QStringLiteral("uRadius"), radii[i % 2]);
        const double seconds = scene.repaint();
        figureTotal += seconds;
        state.SetIterationTime(seconds);
        ++i;
    }
    const double unchangedRatio = floorTotal > 0.0 ? unchangedTotal / floorTotal : 0.0;
    VkBench::reportFigure(state, figureTotal, floorTotal, unchangedRatio + 2.0, "ms",
                          QStringLiteral("in F at %1x%2, filter \"%3\"; the unchanged repaint %4 F")
                              .arg(scene.size.width())
                              .arg(scene.size.height())
                              .arg(filter->name)
                              .arg(unchangedRatio, 0, 'f', 1));
    vignette->setProperty(QStringLiteral("uRadius"), original);
    scene.renderer->setFilter(Prax::FilterSP());
}

// From opening the project to the first image of a new renderer, as the
// application does it: open, preload the frame (the viewer's renderer and
// its buffers made in its wait) and render the working look. The floor is the same open and preload and
// the same whole-frame render once the renderer has made its programs and
// buffers (another frame and back), so the ratio shows what the first
// render adds.
void BM_OpenToFirstImage(benchmark::State &state)
{
    double figureTotal = 0.0;
    double floorTotal = 0.0;
    for (auto _ : state) {
        VkBench::FirstImageTimes t;
        if (!VkBench::measureFirstImage(state, &t))
            return;
        figureTotal += t.firstImage;
        floorTotal += t.opened + t.later;
        state.SetIterationTime(t.firstImage);
    }
    VkBench::reportFigure(state, figureTotal, floorTotal, 0.0, "ms",
                          QStringLiteral("open, preload and the first image of a new renderer, against the same "
                                         "open and preload and a later whole-frame render"));
}

} // namespace

BENCHMARK(BM_FullRender)->Name("Render/Full")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OtherLook)->Name("Render/OtherLook")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PartMaterial)
    ->Name("Render/PartMaterial")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_PartMaterialReflectivity)
    ->Name("Render/PartMaterialReflectivity")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_PartColor)->Name("Render/PartColor")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PartColorSmallest)
    ->Name("Render/PartColorSmallest")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_PartReflectivity)
    ->Name("Render/PartReflectivity")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_LightColor)->Name("Render/LightColor")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FilterParameter)
    ->Name("Render/FilterParameter")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_Repaint)->Name("Render/Repaint")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
// Last: it empties the texture cache the others rely on.
BENCHMARK(BM_OpenToFirstImage)
    ->Name("Render/OpenToFirstImage")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

int main(int argc, char **argv)
{
    return VkBench::main(argc, argv, VkBench::Kind::GL);
}
