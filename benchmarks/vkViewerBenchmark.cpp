// A pan step in the project viewer on the sample: the view transform moves
// by a pixel, the viewer paints (the renderer's repaint without change,
// output 0 drawn through the transform) and swaps, finished with glFinish.
// Its floor, measured in the same iterations: F (one full-screen
// textured-quad pass into an RGBA16F buffer of the project's size) plus the
// same window's swap of a cleared frame.

#include <GL/glew.h>

#include "vkBenchSupport.h"

#include "UI/vkProjectController.h"
#include "UI/vkProjectViewLayer.h"
#include "UI/vkProjectViewer.h"
#include "UI/vkSharedGLWidget.h"

#include "Model/vkLook.h"
#include "Model/vkProject.h"
#include "Model/vkProjectTextureManager.h"

#include "OpenGL/vkDrawTexturedQuadProgram.h"
#include "OpenGL/vkFramebufferObject.h"
#include "OpenGL/vkScopedGLContext.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGLWidget>
#include <QMatrix4x4>
#include <QStringList>
#include <QTest>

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

} // namespace

BENCHMARK(BM_PanStep)->Name("Viewer/PanStep")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char **argv)
{
    return VkBench::main(argc, argv, VkBench::Kind::GL);
}
