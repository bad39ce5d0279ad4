// The first image of a project in a new process, as the application makes
// it: open, preload the frame (the renderers' programs are made in its
// waits), make the viewer's renderer and render the working look. Alone
// in its process because the share group's programs, and the driver's
// code for each drawing state, are made only once per process; the other
// render figures see them warm.

#include <GL/glew.h>

#include "vkBenchSupport.h"

#include "Model/vkLook.h"
#include "Model/vkProject.h"
#include "Model/vkProjectRenderer.h"
#include "Model/vkProjectTextureManager.h"
#include "Model/vkRendererProgramSet.h"
#include "Model/vkView.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <memory>

namespace {

// The floor is the same open and preload plus a later whole-frame render
// of the same renderer (another frame and back), so the ratio shows what
// the first render adds.
void BM_FirstImage(benchmark::State &state)
{
    QString error;
    for (auto _ : state) {
        glFinish();
        VkBench::Stopwatch watch;
        const QSharedPointer<Prax::Project> project = VkBench::openProjectAtStartFrame(state);
        if (!project)
            return;
        QStringList errors;
        Prax::ProjectTextureManager::Instance()->initializeTexturesForFrame(project.data(), errors, nullptr);
        VkBench::makeGLCurrent(&error);
        glFinish();
        const double opened = watch.elapsed();
        const int madeAhead = Prax::RendererProgramSet::forCurrentContext()->compiledCount();
        const Prax::LookSP look = project->workingLook();
        look->updateEnabledState(project.data());
        look->updateEffectiveColors(project.data());
        look->updateEffectiveMaterials(project.data());
        auto renderer = std::make_unique<Prax::ProjectRenderer>(project, project->m_size);
        renderer->renderLook(look);
        glFinish();
        const double seconds = watch.elapsed();

        const Prax::ViewSP view = project->currentView();
        const int other = view->endFrame > view->startFrame ? view->startFrame + 1 : view->startFrame;
        renderer->setFrame(other);
        renderer->renderLook(look);
        renderer->setFrame(view->startFrame);
        glFinish();
        VkBench::Stopwatch again;
        renderer->renderLook(look);
        glFinish();
        const double later = again.elapsed();

        state.SetIterationTime(seconds);
        VkBench::reportFigure(state, seconds, opened + later, 0.0, "ms",
                              QStringLiteral("open, preload (%1 of %2 programs made in its waits) and the first image "
                                             "in a new process: %3 ms; against the same open and preload and a "
                                             "later whole-frame render: %4 + %5 ms")
                                  .arg(madeAhead)
                                  .arg(Prax::RendererProgramSet::forCurrentContext()->compiledCount())
                                  .arg(qRound(seconds * 1e3))
                                  .arg(qRound(opened * 1e3))
                                  .arg(qRound(later * 1e3)));
        renderer.reset();
        Prax::ProjectTextureManager::Instance()->clearTextureCache();
    }
}

} // namespace

BENCHMARK(BM_FirstImage)->Name("Render/FirstImageInNewProcess")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    return VkBench::main(argc, argv, VkBench::Kind::GL);
}
