// Preloading every pass of one frame against the sum of the passes'
// single-threaded decode times divided by the cores the preload uses; and
// opening again the project just dropped.

#include <GL/glew.h>

#include "vkBenchSupport.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkView.h"
#include "Model/passes/vkPassImageDecoder.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/passes/vkTextureInfo.h"
#include "Model/project/vkProject.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QThreadPool>
#include <QVector>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

// The bytes of every pass a frame preload decodes, read from the archive
// the way the preload reads them.
QVector<QByteArray> passBytes(Prax::Project &project, const Prax::ViewSP &view, int frame)
{
    const bool reflections = project.m_reflectionsEnabled;
    QStringList partPasses;
    if (reflections)
        partPasses << QStringLiteral("ReflShading") << QStringLiteral("RefrShading");
    partPasses << QStringLiteral("UV");
    const QStringList lightPasses{QStringLiteral("LightPass"), QStringLiteral("Unaffected")};
    QStringList projectPasses{QStringLiteral("Alpha"), QStringLiteral("Depth"), QStringLiteral("EnvMask")};
    if (reflections)
        projectPasses << QStringLiteral("ReflCoef") << QStringLiteral("Roughness");

    Prax::ProjectFile *file = project.m_projectFile.data();
    QVector<QByteArray> bytes;
    for (const Prax::PartSP &part : project.m_parts)
        for (const QString &pass : partPasses)
            bytes.append(file->readPartPass(part, view, frame, pass));
    for (const Prax::LightSP &light : project.m_lights)
        for (const QString &pass : lightPasses)
            bytes.append(file->readLightPass(light, view, frame, pass));
    for (const QString &pass : projectPasses)
        bytes.append(file->readProjectPass(view, frame, pass));
    return bytes;
}

// Set in the processes this benchmark starts for its cold runs.
const char *const kColdRunVariable = "VK_BENCH_PRELOAD_COLD_RUN";
constexpr int kColdRuns = 3;

// The first preload of a new process, once in each of kColdRuns processes
// of its own: what opening a project pays that later preloads do not
// (first touches of the memory its decodes and textures take, the workers'
// archive connections, the thread pool). Seconds; empty when a run failed.
QVector<double> coldRuns()
{
    QVector<double> seconds;
    for (int i = 0; i < kColdRuns; ++i) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(kColdRunVariable), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--benchmark_filter=^Preload/")});
        if (!process.waitForFinished(600000))
            return {};
        const QString output = QString::fromLocal8Bit(process.readAll());
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("cold run: ([0-9.]+) ms")).match(output);
        if (!match.hasMatch())
            return {};
        seconds.append(match.captured(1).toDouble() / 1e3);
    }
    return seconds;
}

// CPU time of every thread of this process, in seconds, and its page
// faults so far.
struct ProcessUsage {
    double cpuSeconds = 0.0;
    long pageFaults = 0;
};

ProcessUsage processUsage()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    ProcessUsage result;
    result.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.pageFaults = usage.ru_minflt + usage.ru_majflt;
    return result;
}

double median(QVector<double> values)
{
    if (values.isEmpty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void BM_Preload(benchmark::State &state)
{
    if (qEnvironmentVariableIsSet(kColdRunVariable)) {
        const QSharedPointer<Prax::Project> project = VkBench::openProjectAtStartFrame(state);
        if (!project)
            return;
        QStringList errors;
        VkBench::Stopwatch watch;
        const bool loaded =
            Prax::ProjectTextureManager::Instance()->initializeTexturesForFrame(project.data(), errors, nullptr);
        const double seconds = watch.elapsed();
        std::printf("cold run: %.1f ms%s\n", seconds * 1e3, loaded ? "" : " (failed)");
        std::fflush(stdout);
        Prax::ProjectTextureManager::Instance()->clearTextureCache();
        state.SkipWithError("a cold run only");
        return;
    }
    const QVector<double> cold = coldRuns();

    const QSharedPointer<Prax::Project> project = VkBench::openProjectAtStartFrame(state);
    if (!project)
        return;
    const Prax::ViewSP view = project->currentView();
    QString error;
    // Not part of the floor, but told beside it: the preload reads the same
    // entries before it can decode them.
    VkBench::Stopwatch readWatch;
    const QVector<QByteArray> bytes = passBytes(*project, view, view->startFrame);
    const double readSeconds = readWatch.elapsed();
    const int tasks = bytes.size();
    const int cores = std::min(QThreadPool::globalInstance()->maxThreadCount(), tasks);
    const int missing = int(std::count_if(bytes.begin(), bytes.end(), [](const QByteArray &b) { return b.isEmpty(); }));

    Prax::ProjectTextureManager *manager = Prax::ProjectTextureManager::Instance();
    double figureTotal = 0.0;
    double floorTotal = 0.0;
    double decodeTotal = 0.0;
    double largestPass = 0.0;
    QVector<double> runs;
    // What the preload's threads spent (workers' reads and decodes, the
    // uploads): the floor counts the decodes alone, so this bounds the
    // speed-up even with every core free.
    double preloadCpuTotal = 0.0;
    long preloadFaultsTotal = 0;
    int cached = 0;
    for (auto _ : state) {
        manager->clearTextureCache();
        glFinish();

        double decodeSum = 0.0;
        for (const QByteArray &image : bytes) {
            if (image.isEmpty())
                continue;
            QByteArray copy = image;
            QBuffer device(&copy);
            device.open(QIODevice::ReadOnly);
            Prax::TextureInfo info;
            VkBench::Stopwatch watch;
            Prax::readPng(&device, info);
            const double seconds = watch.elapsed();
            decodeSum += seconds;
            largestPass = std::max(largestPass, seconds);
        }
        decodeTotal += decodeSum;
        floorTotal += decodeSum / cores;

        QStringList errors;
        const ProcessUsage before = processUsage();
        VkBench::Stopwatch watch;
        const bool loaded = manager->initializeTexturesForFrame(project.data(), errors, nullptr);
        const double seconds = watch.elapsed();
        const ProcessUsage after = processUsage();
        preloadCpuTotal += after.cpuSeconds - before.cpuSeconds;
        preloadFaultsTotal += after.pageFaults - before.pageFaults;
        VkBench::makeGLCurrent(&error);
        if (!loaded) {
            state.SkipWithError(qPrintable(errors.join(QStringLiteral("; "))));
            return;
        }
        cached = manager->cachedTextureCount();
        runs.append(seconds);
        figureTotal += seconds;
        state.SetIterationTime(seconds);
    }
    manager->clearTextureCache();
    const double speedUp = figureTotal > 0 ? decodeTotal / figureTotal : 0.0;
    // The first preload of this process follows the cold runs' and is
    // still not warm: the others show the steady state.
    const double warmMedian = median(runs.mid(1));
    const double coldMedian = median(cold);
    const double decodeMean = state.iterations() ? decodeTotal / double(state.iterations()) : 0.0;
    // No preload can beat the longest single decode: the speed-up is
    // bounded by the total over the largest.
    const double bound = largestPass > 0.0 ? decodeMean / largestPass : 0.0;
    // 0.8 of the cores, or what the largest pass leaves of it.
    const double targetSpeedUp = bound > 0.0 ? std::min(0.8 * cores, bound) : 0.8 * cores;
    const double iterations = state.iterations() ? double(state.iterations()) : 1.0;
    const double preloadCpuMean = preloadCpuTotal / iterations;
    const double cpuBound = preloadCpuMean > 0.0 ? decodeMean * cores / preloadCpuMean : 0.0;
    VkBench::reportFigure(state, figureTotal, floorTotal, cores / targetSpeedUp, "ms",
                          QStringLiteral("%1 passes (%2 missing), %3 textures cached; speed-up %4 on %5 cores "
                                         "(target at least %6); single-threaded decode %7 ms, reading the entries %8 ms a frame; "
                                         "cold median %9 ms (%13 processes of their own), warm median %10 ms (speed-up %11), "
                                         "bound %12; cold / warm %14 (target at most 1.5); "
                                         "the preload's CPU on all threads %15 ms and %16 page faults a run, "
                                         "so at most %17 with every core free")
                              .arg(tasks)
                              .arg(missing)
                              .arg(cached)
                              .arg(speedUp, 0, 'f', 2)
                              .arg(cores)
                              .arg(targetSpeedUp, 0, 'f', 2)
                              .arg(state.iterations() ? decodeTotal * 1e3 / double(state.iterations()) : 0.0, 0,
                                   'f', 1)
                              .arg(readSeconds * 1e3, 0, 'f', 1)
                              .arg(coldMedian * 1e3, 0, 'f', 1)
                              .arg(warmMedian * 1e3, 0, 'f', 1)
                              .arg(warmMedian > 0.0 ? decodeMean / warmMedian : 0.0, 0, 'f', 2)
                              .arg(bound, 0, 'f', 1)
                              .arg(cold.size())
                              .arg(warmMedian > 0.0 ? coldMedian / warmMedian : 0.0, 0, 'f', 2)
                              .arg(preloadCpuMean * 1e3, 0, 'f', 1)
                              .arg(qint64(double(preloadFaultsTotal) / iterations))
                              .arg(cpuBound, 0, 'f', 2));
}

// Opening again the project just dropped: its passes left the cache with
// it, so its preload decodes them again. The floor is the same open and
// preload while another open copy of the same file keeps the passes cached,
// as every reopen found them while the cache kept the passes of projects
// no one held. The note gives the resident memory after the process's
// first open and drop and after the last drop: what the reopens left.
void BM_ReopenJustClosed(benchmark::State &state)
{
    QString error;
    Prax::ProjectTextureManager *manager = Prax::ProjectTextureManager::Instance();
    const auto openAndPreload = [&](QSharedPointer<Prax::Project> *project) {
        glFinish();
        VkBench::Stopwatch watch;
        *project = VkBench::openProjectAtStartFrame(state);
        if (!*project)
            return -1.0;
        QStringList errors;
        const bool loaded = manager->initializeTexturesForFrame(project->data(), errors, nullptr);
        VkBench::makeGLCurrent(&error);
        glFinish();
        if (!loaded) {
            state.SkipWithError(qPrintable(errors.join(QStringLiteral("; "))));
            return -1.0;
        }
        return watch.elapsed();
    };
    manager->clearTextureCache();
    {
        // The process's first open pays for what later ones find made.
        QSharedPointer<Prax::Project> first;
        if (openAndPreload(&first) < 0)
            return;
    }
    const qint64 residentBefore = VkBench::statusBytes("VmRSS");
    double figureTotal = 0.0;
    double floorTotal = 0.0;
    int cachedAfterDrop = 0;
    for (auto _ : state) {
        QSharedPointer<Prax::Project> reopened;
        const double reopen = openAndPreload(&reopened);
        QSharedPointer<Prax::Project> other;
        const double whileHeld = reopen < 0 ? -1.0 : openAndPreload(&other);
        if (whileHeld < 0)
            return;
        other.reset();
        reopened.reset();
        cachedAfterDrop = manager->cachedTextureCount();
        figureTotal += reopen;
        floorTotal += whileHeld;
        state.SetIterationTime(reopen);
    }
    const qint64 residentAfter = VkBench::statusBytes("VmRSS");
    VkBench::reportFigure(state, figureTotal, floorTotal, 0.0, "ms",
                          QStringLiteral("open and preload of the project just dropped, against the same while "
                                         "another copy holds its passes; %1 passes cached after each drop; "
                                         "resident %2 MB after the first open and drop, %3 MB after the last")
                              .arg(cachedAfterDrop)
                              .arg(double(residentBefore) / (1 << 20), 0, 'f', 0)
                              .arg(double(residentAfter) / (1 << 20), 0, 'f', 0));
}

} // namespace

BENCHMARK(BM_Preload)->Name("Preload")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
// Not under "Preload/": the cold runs start this program with that filter.
BENCHMARK(BM_ReopenJustClosed)
    ->Name("Reopen/JustClosed")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

int main(int argc, char **argv)
{
    return VkBench::main(argc, argv, VkBench::Kind::GL);
}
