// Figures of the project viewer on the sample. A pan step: the view
// transform moves by a pixel, the viewer paints (the renderer's repaint without change,
// output 0 drawn through the transform) and swaps, finished with glFinish.
// Its floor, measured in the same iterations: F (one full-screen
// textured-quad pass into an RGBA16F buffer of the project's size) plus the
// same window's swap of a cleared frame.

#include <GL/glew.h>

#include "vkBenchSupport.h"

#include "UI/editors/vkEffectEditor.h"
#include "UI/editors/vkMaterialEditor.h"
#include "UI/panels/vkLightEditor.h"
#include "UI/viewer/vkMaterialPicker.h"
#include "UI/controller/vkProjectController.h"
#include "UI/viewer/vkProjectViewLayer.h"
#include "UI/viewer/vkProjectViewer.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/viewer/vkViewerHandle.h"

#include "Model/effects/vkEffect.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"

#include "OpenGL/vkDrawTexturedQuadProgram.h"
#include "OpenGL/vkFramebufferObject.h"
#include "OpenGL/vkScopedGLContext.h"

#include <property/vkProperty.h>
#include <property/vkPropertyEditor.h>
#include <property/vkPropertyEditorPanel.h>

#include <vkColorWheel.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QColor>
#include <QGraphicsSceneMouseEvent>
#include <QGLWidget>
#include <QMatrix4x4>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>

namespace {

void BM_PanStep(benchmark::State &state)
{
    QString error;
    const QSharedPointer<Prax::Project> project = VkBench::openProject(&error);
    if (!project) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    QGLWidget *shared = sharedGLWidget();
    if (!shared->isValid()) {
        state.SkipWithError("The shared GL widget has no valid context");
        return;
    }
    {
        Vostrek::OpenGL::ScopedGLContext scope(shared);
        QStringList errors;
        Prax::ProjectTextureManager::Instance()->initializeTexturesForFrame(project.data(), errors, nullptr);
    }
    const Prax::LookSP look = project->workingLook();
    look->updateEnabledState(project.data());
    look->updateEffectiveColors(project.data());
    look->updateEffectiveMaterials(project.data());

    const QSize size = project->m_size;
    auto controller = std::make_unique<Prax::ProjectController>();
    controller->project = project;
    auto viewer = std::make_unique<Prax::ProjectViewer>(controller.get());
    viewer->resize(size);
    viewer->show();
    if (!QTest::qWaitForWindowExposed(viewer.get())) {
        state.SkipWithError("The viewer window was not exposed");
        return;
    }
    auto *window = static_cast<QGLWidget *>(viewer->viewport());
    ViewTransform &transform = viewer->viewLayer()->viewTransform;
    transform.fit(QRectF(0, 0, size.width(), size.height()), QRectF(0, 0, size.width(), size.height()),
                  ViewTransform::Fit);

    std::unique_ptr<OpenGL::DrawTexturedQuadProgram> quad;
    std::unique_ptr<OpenGL::FramebufferObject> floorSource;
    std::unique_ptr<OpenGL::FramebufferObject> floorTarget;
    {
        Vostrek::OpenGL::ScopedGLContext scope(shared);
        quad = std::make_unique<OpenGL::DrawTexturedQuadProgram>();
        floorSource = std::make_unique<OpenGL::FramebufferObject>(QStringLiteral("_benchFloorSource"), size,
                                                                  OpenGL::FramebufferObject::NoAttachment,
                                                                  GL_TEXTURE_2D, GL_RGBA16F);
        floorTarget = std::make_unique<OpenGL::FramebufferObject>(QStringLiteral("_benchFloorTarget"), size,
                                                                  OpenGL::FramebufferObject::NoAttachment,
                                                                  GL_TEXTURE_2D, GL_RGBA16F);
    }
    const auto floorPass = [&] {
        double seconds = 0.0;
        {
            Vostrek::OpenGL::ScopedGLContext scope(shared);
            glFinish();
            VkBench::Stopwatch watch;
            floorTarget->bind();
            glViewport(0, 0, size.width(), size.height());
            glDisable(GL_BLEND);
            quad->execute(floorSource->texture(), QMatrix4x4(), size);
            floorTarget->release();
            glFinish();
            seconds += watch.elapsed();
        }
        window->makeCurrent();
        glFinish();
        VkBench::Stopwatch watch;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, size.width(), size.height());
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        window->swapBuffers();
        glFinish();
        return seconds + watch.elapsed();
    };
    const auto panStep = [&](int i) {
        window->makeCurrent();
        glFinish();
        VkBench::Stopwatch watch;
        transform.translateBy(QVector2D(i % 2 == 0 ? 1.0f : -1.0f, 0.0f));
        window->repaint();
        window->makeCurrent();
        glFinish();
        return watch.elapsed();
    };
    // The first paint makes the renderer's buffers and the programs.
    panStep(0);
    panStep(1);

    double figureTotal = 0.0;
    double floorTotal = 0.0;
    int i = 0;
    for (auto _ : state) {
        floorTotal += floorPass();
        const double seconds = panStep(i++);
        figureTotal += seconds;
        state.SetIterationTime(seconds);
    }
    VkBench::reportFigure(state, figureTotal, floorTotal, 1.5, "ms",
                          QStringLiteral("in F + a swap of a cleared frame, viewer %1x%2")
                              .arg(size.width())
                              .arg(size.height()));

    viewer.reset();
    controller.reset();
    // The cached passes belong to the shared widget's objects, not to the
    // bench context that is current when the program ends.
    Vostrek::OpenGL::ScopedGLContext scope(shared);
    quad.reset();
    floorSource.reset();
    floorTarget.reset();
    Prax::ProjectTextureManager::Instance()->clearTextureCache();
}

// The edit steps' scene: a controller set up on the sample, its viewer shown
// at the project's size and fitted, the floor's buffers and an 8-bit buffer
// standing in for the window. Torn down with the shared context current.
struct EditScene
{
    QSharedPointer<Prax::Project> project;
    QGLWidget *shared = nullptr;
    std::unique_ptr<Prax::ProjectController> controller;
    std::unique_ptr<Prax::ProjectViewer> viewer;
    QGLWidget *window = nullptr;
    Prax::ProjectViewLayer *layer = nullptr;
    QSize size;
    std::unique_ptr<OpenGL::DrawTexturedQuadProgram> quad;
    std::unique_ptr<OpenGL::FramebufferObject> floorSource;
    std::unique_ptr<OpenGL::FramebufferObject> floorTarget;
    std::unique_ptr<OpenGL::FramebufferObject> display;

    bool open(benchmark::State &state)
    {
        QString error;
        project = VkBench::openProject(&error);
        if (!project) {
            state.SkipWithError(qPrintable(error));
            return false;
        }
        shared = sharedGLWidget();
        if (!shared->isValid()) {
            shared = nullptr;
            state.SkipWithError("The shared GL widget has no valid context");
            return false;
        }
        controller = std::make_unique<Prax::ProjectController>();
        if (!controller->setProject(project, nullptr, &error)) {
            state.SkipWithError(qPrintable(error));
            return false;
        }
        // Drawn here, not in the background while the figures run.
        controller->renderPendingThumbnails();
        size = project->m_size;
        viewer = std::make_unique<Prax::ProjectViewer>(controller.get());
        viewer->resize(size);
        viewer->show();
        if (!QTest::qWaitForWindowExposed(viewer.get())) {
            state.SkipWithError("The viewer window was not exposed");
            return false;
        }
        window = static_cast<QGLWidget *>(viewer->viewport());
        layer = viewer->viewLayer();
        layer->viewTransform.fit(QRectF(0, 0, size.width(), size.height()),
                                 QRectF(0, 0, size.width(), size.height()), ViewTransform::Fit);

        Vostrek::OpenGL::ScopedGLContext scope(shared);
        quad = std::make_unique<OpenGL::DrawTexturedQuadProgram>();
        floorSource = std::make_unique<OpenGL::FramebufferObject>(QStringLiteral("_benchFloorSource"), size,
                                                                  OpenGL::FramebufferObject::NoAttachment,
                                                                  GL_TEXTURE_2D, GL_RGBA16F);
        floorTarget = std::make_unique<OpenGL::FramebufferObject>(QStringLiteral("_benchFloorTarget"), size,
                                                                  OpenGL::FramebufferObject::NoAttachment,
                                                                  GL_TEXTURE_2D, GL_RGBA16F);
        display = std::make_unique<OpenGL::FramebufferObject>(QStringLiteral("_benchDisplay"), size,
                                                              OpenGL::FramebufferObject::NoAttachment, GL_TEXTURE_2D,
                                                              GL_RGBA8);
        return true;
    }

    ~EditScene()
    {
        viewer.reset();
        controller.reset();
        if (!shared)
            return;
        Vostrek::OpenGL::ScopedGLContext scope(shared);
        quad.reset();
        floorSource.reset();
        floorTarget.reset();
        display.reset();
        Prax::ProjectTextureManager::Instance()->clearTextureCache();
    }

    void drawQuad(const OpenGL::Texture &texture, OpenGL::FramebufferObject &target)
    {
        target.bind();
        glViewport(0, 0, size.width(), size.height());
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        quad->execute(texture, QMatrix4x4(), size);
        target.release();
    }

    // F, in seconds.
    double floorPass()
    {
        Vostrek::OpenGL::ScopedGLContext scope(shared);
        glFinish();
        VkBench::Stopwatch watch;
        drawQuad(floorSource->texture(), *floorTarget);
        glFinish();
        return watch.elapsed();
    }
};

// A colour-wheel step on the one selected part, as a drag of the material
// picker's wheel makes it: the wheel's signal, the colour change through
// the controller (an undo step merged with the drag's previous ones, the
// render step with the material's thumbnail) and the viewer's repaint with
// the part interactive and the selection outline hidden for the drag,
// finished with glFinish. Its target comes from the
// same iterations: the renderer's own step for the same change (the part's
// colour set, the look rendered, output 0 drawn) in F, plus 2 F.
void BM_ColorWheelStep(benchmark::State &state)
{
    EditScene scene;
    if (!scene.open(state))
        return;
    const QSharedPointer<Prax::Project> &project = scene.project;
    const QSize size = scene.size;
    QGLWidget *shared = scene.shared;
    QGLWidget *window = scene.window;
    Prax::ProjectViewLayer *layer = scene.layer;
    Prax::ProjectController *controller = scene.controller.get();

    // The part: the first unlocked, drawn part whose material no other part
    // of the working look wears, so that the step changes that part alone.
    const Prax::LookSP look = project->workingLook();
    Prax::PartStateSP edited;
    for (const Prax::PartStateSP &candidate : look->partStates) {
        if (!candidate || !candidate->enabled || !candidate->part || candidate->part->effectiveLocked
            || !candidate->material || candidate->material->swatch)
            continue;
        int wearers = 0;
        for (const Prax::PartStateSP &other : look->partStates)
            if (other && other->effectiveMaterial == candidate->material)
                ++wearers;
        if (wearers == 1) {
            edited = candidate;
            break;
        }
    }
    if (!edited) {
        state.SkipWithError("No unlocked part wears a material of its own");
        return;
    }
    const Prax::MaterialSP material = edited->material;
    const QColor original = material->color;

    // What the window does for one selected part; the scene owns the picker.
    // As in the window, a drag of the wheel hides the selection outline
    // until it ends.
    auto *picker = new Prax::MaterialPicker(controller, scene.viewer.get());
    QObject::connect(picker, &Prax::MaterialPicker::beginColorChange, layer,
                     &Prax::ProjectViewLayer::hideOverlaysTemporarily);
    QObject::connect(picker, &Prax::MaterialPicker::endColorChange, layer,
                     &Prax::ProjectViewLayer::showOverlaysTemporarily);
    layer->renderer()->setInteractivePart(edited);
    layer->setSelectedParts({edited->part});
    picker->setMaterials({material});
    picker->selectMaterial(material);
    picker->setShown(true);
    QTest::qWait(200);

    // Two hues in turn, as a drag across the wheel gives them.
    const float hues[2] = {0.05f, 0.6f};
    const auto rendererStep = [&](int i) {
        Vostrek::OpenGL::ScopedGLContext scope(shared);
        glFinish();
        VkBench::Stopwatch watch;
        material->color = QColor::fromHsvF(double(hues[i % 2]), 0.7, 0.8);
        layer->renderer()->renderProject();
        if (OpenGL::FramebufferObject *output =
                layer->renderer()->outputFramebuffer(Prax::ProjectRenderer::kFinalOutputBuffer))
            scene.drawQuad(output->texture(), *scene.display);
        glFinish();
        return watch.elapsed();
    };
    const auto wheelStep = [&](int i) {
        window->makeCurrent();
        glFinish();
        VkBench::Stopwatch watch;
        Q_EMIT picker->colorWheel()->hsvChanged(hues[(i + 1) % 2], 0.6f, 0.9f);
        window->repaint();
        window->makeCurrent();
        glFinish();
        const double seconds = watch.elapsed();
        // The updates the step queued paint here, untimed.
        QApplication::processEvents();
        return seconds;
    };
    // The press on the wheel that starts the drag; the steps are its moves.
    Q_EMIT picker->colorWheel()->startDragSignal();
    // The first steps make the buffers, programs and the first undo entry.
    rendererStep(0);
    wheelStep(0);
    wheelStep(1);

    double figureTotal = 0.0;
    double floorTotal = 0.0;
    double rendererTotal = 0.0;
    int i = 0;
    for (auto _ : state) {
        floorTotal += scene.floorPass();
        rendererTotal += rendererStep(i);
        const double seconds = wheelStep(i);
        figureTotal += seconds;
        state.SetIterationTime(seconds);
        ++i;
    }
    const double rendererRatio = floorTotal > 0.0 ? rendererTotal / floorTotal : 0.0;
    VkBench::reportFigure(state, figureTotal, floorTotal, rendererRatio + 2.0, "ms",
                          QStringLiteral("in F, part \"%1\"; the renderer's step %2 F, viewer %3x%4")
                              .arg(edited->part->name)
                              .arg(rendererRatio, 0, 'f', 1)
                              .arg(size.width())
                              .arg(size.height()));

    Q_EMIT picker->colorWheel()->stopDragSignal();
    material->color = original;
}

// One step of a drag of the light editor's intensity slider, as the slider
// makes it: the editor's value set (a change merged with the drag's
// previous ones through the controller, the light's colours updated and
// the render step) and the viewer's repaint, finished with glFinish. The
// same iterations time the renderer's own step for a light's colour (the
// colour set, the look rendered, output 0 drawn), shown beside it: a light
// drag should cost what a part colour drag costs, 12 F at most.
void BM_IntensityDragStep(benchmark::State &state)
{
    EditScene scene;
    if (!scene.open(state))
        return;
    const QSharedPointer<Prax::Project> &project = scene.project;
    const QSize size = scene.size;
    QGLWidget *shared = scene.shared;
    QGLWidget *window = scene.window;
    Prax::ProjectViewLayer *layer = scene.layer;
    Prax::ProjectController *controller = scene.controller.get();

    const Prax::LookSP look = project->workingLook();
    Prax::LightStateSP edited;
    for (const Prax::LightStateSP &lightState : look->lightStates)
        if (lightState && lightState->enabled) {
            edited = lightState;
            break;
        }
    if (!edited) {
        state.SkipWithError("The working look has no enabled light");
        return;
    }
    const QColor originalColor = edited->color;
    const float originalIntensity = edited->intensity;

    // The light panel's editor with the light selected in it.
    auto editor = std::make_unique<Prax::LightEditor>(controller, nullptr);
    editor->setLightStates({edited});
    QVector<Vostrek::PropertyUI::PropertyEditor *> floats;
    editor->panel()->getEditors(floats, Vostrek::PropertyUI::kPropertyTypeFloat);
    Vostrek::PropertyUI::Property *intensity = floats.isEmpty() ? nullptr : floats.first()->property();
    if (!intensity || intensity->name != QLatin1String("intensity")) {
        state.SkipWithError("The light editor has no intensity row");
        return;
    }

    const QColor colors[2] = {QColor(255, 214, 170), QColor(170, 200, 255)};
    const auto rendererStep = [&](int i) {
        Vostrek::OpenGL::ScopedGLContext scope(shared);
        glFinish();
        VkBench::Stopwatch watch;
        edited->color = colors[i % 2];
        look->updateEffectiveColors(project.data());
        layer->renderer()->renderProject();
        if (OpenGL::FramebufferObject *output =
                layer->renderer()->outputFramebuffer(Prax::ProjectRenderer::kFinalOutputBuffer))
            scene.drawQuad(output->texture(), *scene.display);
        glFinish();
        return watch.elapsed();
    };
    // Two values in turn, as a drag to and fro gives them.
    const float intensities[2] = {0.8f, 1.3f};
    const auto dragStep = [&](int i, Prax::LightEditor::ChangeFlags flags) {
        window->makeCurrent();
        glFinish();
        VkBench::Stopwatch watch;
        editor->setValue(intensity, QVariant::fromValue(intensities[i % 2]), flags);
        window->repaint();
        window->makeCurrent();
        glFinish();
        const double seconds = watch.elapsed();
        // The updates the step queued paint here, untimed.
        QApplication::processEvents();
        return seconds;
    };
    // The first steps make the buffers, programs and the drag's first undo
    // entry. They leave the colour and the intensity that the first timed
    // steps change, so every timed step has something to render.
    rendererStep(1);
    dragStep(0, Prax::LightEditor::NoChangeFlags);
    dragStep(1, Prax::LightEditor::ContinuedChange);

    double figureTotal = 0.0;
    double floorTotal = 0.0;
    double rendererTotal = 0.0;
    int i = 0;
    for (auto _ : state) {
        floorTotal += scene.floorPass();
        rendererTotal += rendererStep(i);
        const double seconds = dragStep(i, Prax::LightEditor::ContinuedChange);
        figureTotal += seconds;
        state.SetIterationTime(seconds);
        ++i;
    }
    const double rendererRatio = floorTotal > 0.0 ? rendererTotal / floorTotal : 0.0;
    VkBench::reportFigure(state, figureTotal, floorTotal, 12.0, "ms",
                          QStringLiteral("in F, light \"%1\"; the renderer's light-colour step %2 F, viewer %3x%4")
                              .arg(edited->light ? edited->light->name : QString())
                              .arg(rendererRatio, 0, 'f', 1)
                              .arg(size.width())
                              .arg(size.height()));

    edited->color = originalColor;
    edited->intensity = originalIntensity;
    editor.reset();
}

// One step of a drag of the material editor's reflectivity row on the
// material of the one selected part, as the row's slider makes it: the
// editor's value set (a change of every selected material merged with the
// drag's previous ones through the controller, the render step with the
// material's thumbnail) and the viewer's repaint with the part interactive,
// finished with glFinish. Its target comes from the same iterations: the
// renderer's own step for the same change (the reflectivity set, the look
// rendered, output 0 drawn) in F, plus 2 F.
void BM_MaterialReflectivityStep(benchmark::State &state)
{
    EditScene scene;
    if (!scene.open(state))
        return;
    const QSharedPointer<Prax::Project> &project = scene.project;
    const QSize size = scene.size;
    QGLWidget *shared = scene.shared;
    QGLWidget *window = scene.window;
    Prax::ProjectViewLayer *layer = scene.layer;
    Prax::ProjectController *controller = scene.controller.get();

    // The part: the first unlocked, drawn part whose material no other part
    // of the working look wears, so that the step changes that part alone.
    const Prax::LookSP look = project->workingLook();
    Prax::PartStateSP edited;
    for (const Prax::PartStateSP &candidate : look->partStates) {
        if (!candidate || !candidate->enabled || !candidate->part || candidate->part->effectiveLocked
            || !candidate->material)
            continue;
        int wearers = 0;
        for (const Prax::PartStateSP &other : look->partStates)
            if (other && other->effectiveMaterial == candidate->material)
                ++wearers;
        if (wearers == 1) {
            edited = candidate;
            break;
        }
    }
    if (!edited) {
        state.SkipWithError("No unlocked part wears a material of its own");
        return;
    }
    const Prax::MaterialSP material = edited->material;
    const float original = material->reflectivity;

    // The editor with the part's material selected, as the window has it.
    auto editor = std::make_unique<Prax::MaterialEditor>(controller, nullptr);
    editor->setSelectedMaterial(material);
    QVector<Vostrek::PropertyUI::PropertyEditor *> rows;
    editor->pagePanel(Prax::MaterialEditor::ColorBit)->getEditors(rows, Vostrek::PropertyUI::kPropertyTypePercent);
    Vostrek::PropertyUI::Property *reflectivity = nullptr;
    for (Vostrek::PropertyUI::PropertyEditor *row : rows)
        if (row->property()->name == QLatin1String("reflectivity"))
            reflectivity = row->property();
    if (!reflectivity || editor->currentMaterial() != material) {
        state.SkipWithError("The material editor shows no reflectivity row for the part's material");
        return;
    }
    // The material chosen in the editor, its part interactive; no part is
    // outlined, as when the material was picked in the editor's tree.
    layer->renderer()->setInteractivePart(edited);

    // Two values in turn, as a drag to and fro gives them; the renderer's
    // own steps take others, so that every step has something to render.
    const float values[2] = {0.3f, 0.9f};
    const float rendererValues[2] = {0.35f, 0.85f};
    const auto rendererStep = [&](int i) {
        Vostrek::OpenGL::ScopedGLContext scope(shared);
        glFinish();
        VkBench::Stopwatch watch;
        material->reflectivity = rendererValues[i % 2];
        layer->renderer()->renderProject();
        if (OpenGL::FramebufferObject *output =
                layer->renderer()->outputFramebuffer(Prax::ProjectRenderer::kFinalOutputBuffer))
            scene.drawQuad(output->texture(), *scene.display);
        glFinish();
        return watch.elapsed();
    };
    const auto dragStep = [&](int i, Prax::MaterialEditor::ChangeFlags flags) {
        window->makeCurrent();
        glFinish();
        VkBench::Stopwatch watch;
        editor->setValue(reflectivity, QVariant::fromValue(values[(i + 1) % 2]), flags);
        window->repaint();
        window->makeCurrent();
        glFinish();
        const double seconds = watch.elapsed();
        // The updates the step queued paint here, untimed.
        QApplication::processEvents();
        return seconds;
    };
    // The first steps make the buffers, programs and the drag's first undo
    // entry.
    rendererStep(0);
    dragStep(0, Prax::MaterialEditor::NoChangeFlags);
    dragStep(1, Prax::MaterialEditor::ContinuedChange);

    double figureTotal = 0.0;
    double floorTotal = 0.0;
    double rendererTotal = 0.0;
    int i = 0;
    for (auto _ : state) {
        floorTotal += scene.floorPass();
        rendererTotal += rendererStep(i);
        const double seconds = dragStep(i, Prax::MaterialEditor::ContinuedChange);
        figureTotal += seconds;
        state.SetIterationTime(seconds);
        ++i;
    }
    const double rendererRatio = floorTotal > 0.0 ? rendererTotal / floorTotal : 0.0;
    VkBench::reportFigure(state, figureTotal, floorTotal, rendererRatio + 2.0, "ms",
                          QStringLiteral("in F, part \"%1\"; the renderer's reflectivity step %2 F, viewer %3x%4")
                              .arg(edited->part->name)
                              .arg(rendererRatio, 0, 'f', 1)
                              .arg(size.width())
                              .arg(size.height()));

    editor.reset();
    material->reflectivity = original;
}

// The project's first filter holding a vignette, and that effect, given to
// the viewer's layer as the window gives the selected filter; null when
// there is none.
Prax::FilterSP showVignette(EditScene &scene, Prax::EffectSP *vignette)
{
    for (const Prax::FilterSP &filter : scene.project->m_filters)
        for (const Prax::EffectSP &effect : filter->effects)
            if (effect && effect->zarnIdentifier == QLatin1String("vignette")) {
                *vignette = effect;
                scene.layer->setFilter(filter);
                return filter;
            }
    return Prax::FilterSP();
}

Vostrek::PropertyUI::Property *parameterNamed(const Prax::EffectSP &effect, const char *name)
{
    for (Vostrek::PropertyUI::Property *property : effect->properties())
        if (property && property->name == QLatin1String(name))
            return property;
    return nullptr;
}

// Times one step of an edit of the vignette against the renderer's own step
// for the same value (the value set, the look rendered, output 0 drawn):
// edit(i) is the step as the user makes it, direct(i) sets the value alone.
// The target is the renderer's step in F plus 2 F.
void measureVignetteStep(benchmark::State &state, EditScene &scene, const std::function<void(int)> &edit,
                         const std::function<void(int)> &direct, const QString &what)
{
    const auto rendererStep = [&](int i) {
        Vostrek::OpenGL::ScopedGLContext scope(scene.shared);
        glFinish();
        VkBench::Stopwatch watch;
        direct(i);
        scene.layer->renderer()->renderProject();
        if (OpenGL::FramebufferObject *output =
                scene.layer->renderer()->outputFramebuffer(Prax::ProjectRenderer::kFinalOutputBuffer))
            scene.drawQuad(output->texture(), *scene.display);
        glFinish();
        return watch.elapsed();
    };
    const auto editStep = [&](int i) {
        scene.window->makeCurrent();
        glFinish();
        VkBench::Stopwatch watch;
        edit(i);
        scene.window->repaint();
        scene.window->makeCurrent();
        glFinish();
        const double seconds = watch.elapsed();
        // The updates the step queued paint here, untimed.
        QApplication::processEvents();
        return seconds;
    };
    // The first steps make the buffers, programs and the first undo entry;
    // every timed step then changes the value.
    rendererStep(0);
    editStep(0);
    rendererStep(1);
    editStep(1);

    double figureTotal = 0.0;
    double floorTotal = 0.0;
    double rendererTotal = 0.0;
    int i = 0;
    for (auto _ : state) {
        floorTotal += scene.floorPass();
        rendererTotal += rendererStep(i);
        const double seconds = editStep(i);
        figureTotal += seconds;
        state.SetIterationTime(seconds);
        ++i;
    }
    const double rendererRatio = floorTotal > 0.0 ? rendererTotal / floorTotal : 0.0;
    VkBench::reportFigure(state, figureTotal, floorTotal, rendererRatio + 2.0, "ms",
                          QStringLiteral("in F, %1; the renderer's step %2 F, viewer %3x%4")
                              .arg(what)
                              .arg(rendererRatio, 0, 'f', 1)
                              .arg(scene.size.width())
                              .arg(scene.size.height()));
}

// One step of a drag of the vignette's radius slider in its effect editor:
// the editor's value set (merged with the drag's previous changes through
// the controller, with the render step) and the viewer's repaint, finished
// with glFinish.
void BM_VignetteSliderStep(benchmark::State &state)
{
    EditScene scene;
    if (!scene.open(state))
        return;
    Prax::EffectSP vignette;
    if (!showVignette(scene, &vignette)) {
        state.SkipWithError("No filter of the project holds a vignette");
        return;
    }
    Vostrek::PropertyUI::Property *radius = parameterNamed(vignette, "uRadius");
    if (!radius) {
        state.SkipWithError("The vignette has no radius");
        return;
    }
    const QVariant original = vignette->property(radius->name);
    auto editor = std::make_unique<Prax::EffectEditor>(scene.controller.get(), vignette, nullptr);
    // Each value differs from the one before, whichever step set it.
    const float radii[4] = {0.35f, 0.4f, 0.45f, 0.5f};
    bool first = true;
    measureVignetteStep(
        state, scene,
        [&](int i) {
            editor->setValue(radius, QVariant::fromValue(radii[(2 * i + 1) % 4]),
                             first ? Prax::EffectEditor::NoChangeFlags : Prax::EffectEditor::ContinuedChange);
            first = false;
        },
        [&](int i) { vignette->setProperty(radius->name, radii[(2 * i) % 4]); },
        QStringLiteral("the vignette's radius"));
    editor.reset();
    vignette->setProperty(radius->name, original);
}

// One move of a drag of the vignette's centre on the canvas: the handle's
// move (its own undo step through the controller, with the render step) and
// the viewer's repaint, finished with glFinish.
void BM_HandleDragStep(benchmark::State &state)
{
    EditScene scene;
    if (!scene.open(state))
        return;
    Prax::EffectSP vignette;
    if (!showVignette(scene, &vignette)) {
        state.SkipWithError("No filter of the project holds a vignette");
        return;
    }
    Vostrek::PropertyUI::Property *centre = parameterNamed(vignette, "uCentre");
    if (!centre) {
        state.SkipWithError("The vignette has no centre");
        return;
    }
    const QVariant original = vignette->property(centre->name);
    Prax::ViewerHandle handle(scene.controller.get(), &scene.layer->viewTransform, vignette, centre);
    // Each value differs from the one before, whichever step set it.
    const QVector2D centres[4] = {QVector2D(0.45f, 0.5f), QVector2D(0.5f, 0.45f), QVector2D(0.55f, 0.5f),
                                  QVector2D(0.5f, 0.55f)};
    measureVignetteStep(
        state, scene,
        [&](int i) {
            QGraphicsSceneMouseEvent move(QEvent::GraphicsSceneMouseMove);
            move.setPos(handle.positionFromValue(centres[(2 * i + 1) % 4]));
            handle.mouseMoveEvent(&move);
        },
        [&](int i) { vignette->setProperty(centre->name, QVariant::fromValue(centres[(2 * i) % 4])); },
        QStringLiteral("the vignette's centre"));
    vignette->setProperty(centre->name, original);
}

} // namespace

BENCHMARK(BM_VignetteSliderStep)
    ->Name("Viewer/VignetteSliderStep")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_HandleDragStep)
    ->Name("Viewer/HandleDragStep")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_PanStep)->Name("Viewer/PanStep")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ColorWheelStep)
    ->Name("Viewer/ColorWheelStep")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_IntensityDragStep)
    ->Name("Viewer/IntensityDragStep")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_MaterialReflectivityStep)
    ->Name("Viewer/MaterialReflectivityStep")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

int main(int argc, char **argv)
{
    return VkBench::main(argc, argv, VkBench::Kind::GL);
}
