// Peak resident memory of a viewer's renderer at the project's size,
// against the bytes of the pixels it must hold: its output buffers and the
// merged-parts texture its first render makes. A program of its own, since
// the peak is the whole process's, and the driver's code for each drawing
// state, made on the first draws in a process, is part of it.

#include <GL/glew.h>

#include "vkBenchSupport.h"

#include "Model/looks/vkLook.h"
#include "Model/objects/vkView.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"

#include "OpenGL/vkTexture.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QStringList>
#include <QThreadPool>

#include <malloc.h>

#include <memory>

namespace {

// Starts a new peak at the current resident size (Linux 4.0 and later).
// Memory the preload's decodes freed goes back to the system first:
// reused, it would hide part of the growth, by as much as the decodes
// still running happened to free.
bool resetPeak()
{
    QThreadPool::globalInstance()->waitForDone();
    glFinish();
    malloc_trim(0);
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

struct Growth
{
    double peak = 0.0;  // MB
    double pixels = 0.0; // MB
    bool peakReset = false;
};

// A renderer made, rendering its first image and gone again; false when
// the process status cannot be read.
bool measureRenderer(const QSharedPointer<Prax::Project> &project, Growth *growth, double *seconds)
{
    // Made anew with the renderer, as on a project's first render.
    project->m_mergedPartsTexture = OpenGL::Texture();
    growth->peakReset = resetPeak();
    const qint64 before = growth->peakReset ? VkBench::statusBytes("VmRSS") : VkBench::statusBytes("VmHWM");
    VkBench::Stopwatch watch;
    auto renderer = std::make_unique<Prax::ProjectRenderer>(project, project->m_size);
    renderer->renderProject();
    glFinish();
    *seconds = watch.elapsed();
    const qint64 peak = VkBench::statusBytes("VmHWM");
    if (before < 0 || peak < 0)
        return false;
    qint64 pixels = renderer->bufferBytes();
    if (const OpenGL::TextureData *merged = project->m_mergedPartsTexture.data())
        pixels += qint64(merged->byteSize());
    growth->peak = double(peak - before) / (1024.0 * 1024.0);
    growth->pixels = double(pixels) / (1024.0 * 1024.0);
    renderer.reset();
    return true;
}

void BM_RendererMemory(benchmark::State &state)
{
    const QSharedPointer<Prax::Project> project = VkBench::openProjectAtStartFrame(state);
    if (!project)
        return;
    QString error;
    // The passes live in the texture manager's cache, shared by every
    // renderer: loaded before the peak is taken.
    QStringList errors;
    Prax::ProjectTextureManager::Instance()->initializeTexturesForFrame(project.data(), errors, nullptr);
    VkBench::makeGLCurrent(&error);
    const Prax::LookSP look = project->workingLook();
    look->updateEnabledState(project.data());
    look->updateEffectiveColors(project.data());
    look->updateEffectiveMaterials(project.data());
    glFinish();

    Growth growth;
    for (auto _ : state) {
        double seconds = 0.0;
        if (!measureRenderer(project, &growth, &seconds)) {
            state.SkipWithError("/proc/self/status cannot be read");
            return;
        }
        state.SetIterationTime(seconds);
    }
    Prax::ProjectTextureManager::Instance()->clearTextureCache();
    VkBench::reportFigure(state, growth.peak * state.iterations(), growth.pixels * state.iterations(), 0.0, "MB",
                          QStringLiteral("%1x%2, peak resident growth while a renderer is made and renders its "
                                         "first image%3")
                              .arg(project->m_size.width())
                              .arg(project->m_size.height())
                              .arg(growth.peakReset
                                       ? QString()
                                       : QStringLiteral(" (the peak could not be reset: a lower bound)")));
}

} // namespace

BENCHMARK(BM_RendererMemory)->Name("Memory/Renderer")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    return VkBench::main(argc, argv, VkBench::Kind::GL);
}
