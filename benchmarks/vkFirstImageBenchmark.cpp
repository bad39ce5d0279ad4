// The first image of a project in a new process, as the application makes
// it: open, preload the frame while the viewer's renderer makes its
// buffers in the preload's wait, and render the working look (the
// renderers' programs were made at start-up). Alone in its process because
// the share group's programs, and the driver's code for each drawing
// state, are made only once per process; the other render figures see them
// warm. VK_BENCH_BUFFERS_IN_FIRST_RENDER=1 makes the renderer after the
// preload instead, its buffers in its first render, for a comparison in
// another process.

#include <GL/glew.h>

#include "vkBenchSupport.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QString>

namespace {

// Mesa's compiled shaders there at start. The bench's user folders are new
// each run, so only a MESA_SHADER_CACHE_DIR kept from an earlier run brings
// any: scripts/bench runs this program twice on one such folder.
int s_shaderCacheFiles = 0;

int countShaderCacheFiles()
{
    const QString folder = QString::fromLocal8Bit(qgetenv("MESA_SHADER_CACHE_DIR"));
    if (folder.isEmpty())
        return 0;
    int files = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++files;
    }
    return files;
}

// The floor is the same open and preload plus a later whole-frame render,
// so the ratio shows what the first render adds.
void BM_FirstImage(benchmark::State &state)
{
    const bool buffersInPreload = qgetenv("VK_BENCH_BUFFERS_IN_FIRST_RENDER") != "1";
    for (auto _ : state) {
        VkBench::FirstImageTimes t;
        if (!VkBench::measureFirstImage(state, &t, buffersInPreload))
            return;
        state.SetIterationTime(t.firstImage);
        const QString buffers = buffersInPreload
                                    ? QStringLiteral("the renderer's buffers made in the preload's wait in %1 ms")
                                          .arg(qRound(t.buffers * 1e3))
                                    : QStringLiteral("the renderer's buffers made in its first render");
        VkBench::reportFigure(state, t.firstImage, t.opened + t.later, 0.0, "ms",
                              QStringLiteral("open, preload (%1 of %2 programs made before; %3) and the first "
                                             "image in a new process: %4 ms; against the same open and preload "
                                             "and a later whole-frame render: %5 + %6 ms; Mesa's shader cache: %7")
                                  .arg(t.programsMadeAhead)
                                  .arg(t.programs)
                                  .arg(buffers)
                                  .arg(qRound(t.firstImage * 1e3))
                                  .arg(qRound(t.opened * 1e3))
                                  .arg(qRound(t.later * 1e3))
                                  .arg(s_shaderCacheFiles == 0
                                           ? QStringLiteral("empty at start")
                                           : QStringLiteral("%1 files at start").arg(s_shaderCacheFiles)));
    }
}

} // namespace

BENCHMARK(BM_FirstImage)->Name("Render/FirstImageInNewProcess")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    s_shaderCacheFiles = countShaderCacheFiles();
    return VkBench::main(argc, argv, VkBench::Kind::GL);
}
