// Peak resident memory of a viewer's renderer at the project's size,
// against the bytes of the pixels it must hold: its output buffers and the
// merged-parts texture its first render makes. A program of its own, since
// the peak is the whole process's.

#include <GL/glew.h>

#include "vkBenchSupport.h"

#include "Model/vkLook.h"
#include "Model/vkProject.h"
#include "Model/vkProjectRenderer.h"
#include "Model/vkProjectTextureManager.h"
#include "Model/vkView.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <memory>

namespace {

// A field of /proc/self/status in bytes; -1 when it cannot be read.
qint64 statusBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(field)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() * 1024 : -1;
}

// Starts a new peak at the current resident size (Linux 4.0 and later).
bool resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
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

    double figure = 0.0;
    double floor = 0.0;
    bool peakReset = false;
    for (auto _ : state) {
        peakReset = resetPeak();
        const qint64 before = peakReset ? statusBytes("VmRSS") : statusBytes("VmHWM");
        VkBench::Stopwatch watch;
        auto renderer = std::make_unique<Prax::ProjectRenderer>(project, project->m_size);
        const bool hadMergedParts = !project->m_mergedPartsTexture.isNull();
        renderer->renderProject();
        glFinish();
        state.SetIterationTime(watch.elapsed());
        const qint64 peak = statusBytes("VmHWM");
        if (before < 0 || peak < 0) {
            state.SkipWithError("/proc/self/status cannot be read");
            return;
        }
        qint64 pixels = renderer->bufferBytes();
        if (!hadMergedParts)
            pixels += qint64(project->m_size.width()) * project->m_size.height() * 8;
        figure = double(peak - before) / (1024.0 * 1024.0);
        floor = double(pixels) / (1024.0 * 1024.0);
        renderer.reset();
    }
    Prax::ProjectTextureManager::Instance()->clearTextureCache();
    VkBench::reportFigure(state, figure * state.iterations(), floor * state.iterations(), 0.0, "MB",
                          QStringLiteral("%1x%2, peak resident growth while a renderer is made and renders its "
                                         "first image%3")
                              .arg(project->m_size.width())
                              .arg(project->m_size.height())
                              .arg(peakReset ? QString()
                                             : QStringLiteral(" (the peak could not be reset: a lower bound)")));
}

} // namespace

BENCHMARK(BM_RendererMemory)->Name("Memory/Renderer")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    return VkBench::main(argc, argv, VkBench::Kind::GL);
}
