// The application as a user starts it. Each launch runs a copy of the
// bundle (bin/ and Resources/) on the project, with user folders of its
// own, and reads the viewer's "First frame shown at <epoch ms> ms" line;
// the copy's logger.properties writes every line at once, so the line
// arrives while the application runs. The floors are measured in this
// program, between the launches.
//
// Launch/FirstImage*: launch to the first frame the viewer has shown,
// against open, preload and a later whole-frame render in this process
// (the pieces of Render/FirstImageInNewProcess); the median of a few
// launches, with new user folders each time (Mesa's shader cache empty)
// and with the folders an earlier launch filled.
//
// Memory/Application: the launched application's peak resident size with
// the project open, once its thumbnails are done, against the bytes it
// holds on purpose: the viewer renderer's buffers and merged-parts
// texture, the frame's pass textures, the thumbnail renderer's buffers,
// the project's own textures and the RAM copies the texture cache keeps of
// the passes, each made here as the application makes it.

#include <GL/glew.h>

#include "vkBenchSupport.h"

#include "UI/controller/vkProjectController.h"

#include "Model/looks/vkLook.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"

#include "OpenGL/vkTexture.h"

#include <vkHugePages.h>

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>

#include <unistd.h>

#include <algorithm>
#include <memory>

namespace {

const int kLaunches = 3;
const int kLaunchTimeoutMs = 120000;
// Idle: less CPU than this over the window, all threads together.
const double kIdleCpuSeconds = 0.05;
const int kIdleWindowMs = 1000;
const int kIdleTimeoutMs = 60000;
const char kStartupFinished[] = "Start-up finished";

// A copy of the bundle the bench built, with a logger.properties that
// flushes each line: a killed application keeps nothing back.
class Bundle
{
public:
    bool make(QString *error)
    {
        const QString source = QString::fromLocal8Bit(qgetenv("VK_BENCH_BUNDLE"));
        const QString bundle = source.isEmpty() ? QStringLiteral(VK_BENCH_BUNDLE_DIR) : source;
        if (!m_folder.isValid()) {
            *error = QStringLiteral("Cannot create a folder for the bundle's copy");
            return false;
        }
        for (const char *part : {"bin", "Resources"}) {
            const QString from = bundle + QLatin1Char('/') + QLatin1String(part);
            if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), from, m_folder.path()}) != 0) {
                *error = QStringLiteral("Cannot copy %1 (build the application first)").arg(from);
                return false;
            }
        }
        QFile properties(m_folder.filePath(QStringLiteral("bin/logger.properties")));
        if (!properties.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            *error = QStringLiteral("Cannot write %1").arg(properties.fileName());
            return false;
        }
        QTextStream(&properties) << "log4cplus.rootLogger=INFO, console\n"
                                    "log4cplus.appender.console=log4cplus::ConsoleAppender\n"
                                    "log4cplus.appender.console.ImmediateFlush=true\n"
                                    "log4cplus.appender.console.layout=log4cplus::PatternLayout\n"
                                    "log4cplus.appender.console.layout.ConversionPattern=%c|%m%n\n";
        // The single-instance queue is named through a file in the
        // temporary folder: one of our own keeps other launches apart.
        QDir().mkpath(temporaryFolder());
        // The application may write into the project it opens (autosave):
        // it gets a copy, the floors read the original.
        const QFileInfo original(VkBench::projectPath());
        QDir().mkpath(m_folder.filePath(QStringLiteral("projects")));
        if (!QFile::copy(original.absoluteFilePath(), project())) {
            *error = QStringLiteral("Cannot copy the project %1").arg(original.absoluteFilePath());
            return false;
        }
        return true;
    }

    QString program() const { return m_folder.filePath(QStringLiteral("bin/TavrineLumidor")); }
    QString project() const
    {
        return m_folder.filePath(QStringLiteral("projects/") + QFileInfo(VkBench::projectPath()).fileName());
    }
    QString temporaryFolder() const { return m_folder.filePath(QStringLiteral("tmp")); }

private:
    QTemporaryDir m_folder;
};

// HOME and the XDG folders of one user; a launch that reuses them finds the
// caches and settings an earlier one left.
class UserFolders
{
public:
    QProcessEnvironment environment(const Bundle &bundle) const
    {
        QProcessEnvironment result = QProcessEnvironment::systemEnvironment();
        for (const auto &folder : VkBench::makeUserFolders(m_root.path()))
            result.insert(folder.first, folder.second);
        result.insert(QStringLiteral("TMPDIR"), bundle.temporaryFolder());
        // This program started again with huge pages; the application
        // decides for itself, as it does when a user starts it.
        const QString tunables = QString::fromStdString(Vostrek::Base::WithoutHugePageTunable(
            result.value(QStringLiteral("GLIBC_TUNABLES")).toStdString()));
        if (tunables.isEmpty())
            result.remove(QStringLiteral("GLIBC_TUNABLES"));
        else
            result.insert(QStringLiteral("GLIBC_TUNABLES"), tunables);
        return result;
    }

    // Mesa's compiled shaders: their files and bytes.
    QPair<int, qint64> shaderCache() const
    {
        int files = 0;
        qint64 bytes = 0;
        QDirIterator it(m_root.filePath(QStringLiteral("cache/mesa_shader_cache")), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++files;
            bytes += it.fileInfo().size();
        }
        return {files, bytes};
    }

private:
    QTemporaryDir m_root;
};

struct Launch
{
    double firstFrame = -1.0; // seconds from the start to the line; < 0 without one
    qint64 peakBytes = -1;    // VmHWM once idle, when asked for
    qint64 residentBytes = -1; // VmRSS then
    QString failure;
};

// CPU seconds of every thread of the process so far; < 0 once it is gone.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1.0;
    const QByteArray text = stat.readAll();
    // Fields after the command, which may hold spaces: state is field 3,
    // utime and stime are 14 and 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1.0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

QString lastLines(const QString &output)
{
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.mid(qMax(0, lines.size() - 8)).join(QStringLiteral(" / "));
}

// Starts the application with arguments and waits for the marker in its
// log; with waitForIdle, then until it has been idle a while, for its
// peak resident size. Ends it either way.
Launch launchApplication(const Bundle &bundle, const UserFolders &user, const QStringList &arguments,
                         const QString &marker, bool waitForIdle)
{
    static const QRegularExpression firstFrameLine(QStringLiteral("First frame shown at (\\d+) ms"));
    Launch result;
    QProcess process;
    process.setProcessEnvironment(user.environment(bundle));
    process.setProcessChannelMode(QProcess::MergedChannels);
    const qint64 startedAt = QDateTime::currentMSecsSinceEpoch();
    process.start(bundle.program(), arguments);
    if (!process.waitForStarted(10000)) {
        result.failure = QStringLiteral("The application did not start: %1").arg(process.errorString());
        return result;
    }
    const qint64 pid = process.processId();
    QString output;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kLaunchTimeoutMs && !output.contains(marker)) {
        if (process.state() == QProcess::NotRunning)
            break;
        process.waitForReadyRead(50);
        output += QString::fromLocal8Bit(process.readAll());
    }
    if (!output.contains(marker)) {
        result.failure = QStringLiteral("No \"%1\" from the application: %2").arg(marker, lastLines(output));
    } else {
        const QRegularExpressionMatch match = firstFrameLine.match(output);
        if (match.hasMatch())
            result.firstFrame = double(match.captured(1).toLongLong() - startedAt) / 1e3;
        if (waitForIdle) {
            // The thumbnails follow the first frame; the peak is taken once
            // they, and whatever else the open started, are done.
            double before = cpuSeconds(pid);
            QElapsedTimer window;
            window.start();
            while (clock.elapsed() < kLaunchTimeoutMs + kIdleTimeoutMs && before >= 0.0) {
                process.waitForReadyRead(100);
                output += QString::fromLocal8Bit(process.readAll());
                if (window.elapsed() < kIdleWindowMs)
                    continue;
                const double now = cpuSeconds(pid);
                if (now >= 0.0 && now - before < kIdleCpuSeconds)
                    break;
                before = now;
                window.restart();
            }
            result.peakBytes = VkBench::statusBytes("VmHWM", pid);
            result.residentBytes = VkBench::statusBytes("VmRSS", pid);
            if (result.peakBytes < 0)
                result.failure = QStringLiteral("/proc/%1/status cannot be read").arg(pid);
        }
    }
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    return result;
}

Bundle *sharedBundle(benchmark::State &state)
{
    static std::unique_ptr<Bundle> s_bundle;
    static QString s_error;
    if (!s_bundle && s_error.isEmpty()) {
        auto bundle = std::make_unique<Bundle>();
        if (bundle->make(&s_error))
            s_bundle = std::move(bundle);
    }
    if (!s_bundle)
        state.SkipWithError(qPrintable(s_error));
    return s_bundle.get();
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    const int n = values.size();
    if (n == 0)
        return 0.0;
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

QString milliseconds(const QVector<double> &seconds)
{
    QStringList texts;
    for (double s : seconds)
        texts << QString::number(qRound(s * 1e3));
    return texts.join(QStringLiteral(" / "));
}

QString cacheText(const QPair<int, qint64> &cache)
{
    return QStringLiteral("%1 files, %2 KB").arg(cache.first).arg(cache.second / 1024);
}

void BM_LaunchFirstImage(benchmark::State &state, bool warm)
{
    Bundle *bundle = sharedBundle(state);
    if (!bundle)
        return;
    const QStringList arguments = {bundle->project()};
    const QString marker = QStringLiteral("First frame shown at ");
    for (auto _ : state) {
        // A user's second launch: the folders of the first, its caches filled.
        std::unique_ptr<UserFolders> kept;
        QString cacheNote;
        if (warm) {
            kept = std::make_unique<UserFolders>();
            const Launch filling = launchApplication(*bundle, *kept, arguments, marker, false);
            if (!filling.failure.isEmpty()) {
                state.SkipWithError(qPrintable(filling.failure));
                return;
            }
            cacheNote = QStringLiteral("user folders of an earlier launch, Mesa's shader cache in them: %1")
                            .arg(cacheText(kept->shaderCache()));
        }
        QVector<double> launches;
        QVector<double> floors;
        QStringList leftCaches;
        for (int i = 0; i < kLaunches; ++i) {
            VkBench::FirstImageTimes times;
            if (!VkBench::measureFirstImage(state, &times))
                return;
            floors << times.opened + times.later;
            const UserFolders fresh;
            const UserFolders &user = warm ? *kept : fresh;
            const Launch launch = launchApplication(*bundle, user, arguments, marker, false);
            if (launch.failure.isEmpty() && launch.firstFrame < 0.0) {
                state.SkipWithError("The first-frame line holds no time");
                return;
            }
            if (!launch.failure.isEmpty()) {
                state.SkipWithError(qPrintable(launch.failure));
                return;
            }
            launches << launch.firstFrame;
            if (!warm)
                leftCaches << cacheText(fresh.shaderCache());
        }
        if (!warm)
            cacheNote = QStringLiteral("new user folders each time (Mesa's shader cache empty; each launch left "
                                       "one of %1)")
                            .arg(leftCaches.join(QStringLiteral(" / ")));
        const double figure = median(launches);
        const double floor = median(floors);
        state.SetIterationTime(figure);
        VkBench::reportFigure(state, figure, floor, 1.3, "ms",
                              QStringLiteral("launch to the viewer's first frame, median of %1 ms; %2; floor: "
                                             "open, preload and a later whole-frame render in this process, "
                                             "median of %3 ms")
                                  .arg(milliseconds(launches))
                                  .arg(cacheNote)
                                  .arg(milliseconds(floors)));
    }
}

// What the application holds on purpose with the project open, made here
// the way it makes it, in bytes.
struct HeldBytes
{
    qint64 renderer = 0;   // the viewer renderer's buffers and the merged-parts texture
    qint64 passes = 0;     // the frame's pass textures in the texture manager's cache
    qint64 thumbnails = 0; // the thumbnail renderer's buffers
    qint64 textures = 0;   // the project's own textures in the residency cache
    qint64 ramCopies = 0;  // the residency cache's RAM copies: every pass keeps one from its upload
    qint64 sum() const { return renderer + passes + thumbnails + textures + ramCopies; }
};

bool measureHeldBytes(benchmark::State &state, HeldBytes *held)
{
    const QSharedPointer<Prax::Project> project = VkBench::openProjectAtStartFrame(state);
    if (!project)
        return false;
    Prax::ProjectTextureManager *manager = Prax::ProjectTextureManager::Instance();
    QStringList errors;
    manager->initializeTexturesForFrame(project.data(), errors, nullptr);
    held->passes = qint64(manager->cacheTotalCost()) * 256;
    const quint64 texturesBefore = OpenGL::textureCacheCounters().totalBytes;
    manager->initializeTextures(project.data(), errors, nullptr);
    held->textures = qint64(OpenGL::textureCacheCounters().totalBytes - texturesBefore);
    // Before any render: a render may move textures out of GL into these
    // copies, and then the GL bytes above would count them twice.
    held->ramCopies = qint64(OpenGL::textureCacheCounters().ramBytes);

    const Prax::LookSP look = project->workingLook();
    look->updateEnabledState(project.data());
    look->updateEffectiveColors(project.data());
    look->updateEffectiveMaterials(project.data());
    const QSize size = project->m_size;
    {
        auto renderer = std::make_unique<Prax::ProjectRenderer>(project, size);
        renderer->renderLook(look);
        held->renderer = renderer->bufferBytes();
        if (!project->m_mergedPartsTexture.isNull())
            held->renderer += qint64(project->m_mergedPartsTexture.data()->byteSize());
    }
    {
        // As the controller's factory makes it, and with a part's and a
        // light's thumbnail drawn, whose buffers it keeps.
        const int width = Prax::ProjectController::kThumbnailWidth;
        auto thumbnails = std::make_unique<Prax::ProjectRenderer>(
            project, QSize(width, size.width() > 0 ? size.height() * width / size.width() : 0));
        thumbnails->setLook(look);
        thumbnails->renderLook(look);
        if (!project->m_parts.isEmpty())
            thumbnails->renderPartThumbnail(project->m_parts.first());
        if (!project->m_lights.isEmpty())
            thumbnails->renderLightThumbnail(project->m_lights.first());
        held->thumbnails = thumbnails->bufferBytes();
    }
    manager->clearTextureCache();
    return true;
}

double megabytes(qint64 bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

void BM_ApplicationMemory(benchmark::State &state)
{
    Bundle *bundle = sharedBundle(state);
    if (!bundle)
        return;
    const QStringList arguments = {bundle->project()};
    for (auto _ : state) {
        const UserFolders empty;
        const Launch alone = launchApplication(*bundle, empty, {}, QLatin1String(kStartupFinished), true);
        const UserFolders user;
        const Launch opened =
            launchApplication(*bundle, user, arguments, QStringLiteral("First frame shown at "), true);
        for (const Launch *launch : {&alone, &opened}) {
            if (!launch->failure.isEmpty()) {
                state.SkipWithError(qPrintable(launch->failure));
                return;
            }
        }
        HeldBytes held;
        if (!measureHeldBytes(state, &held))
            return;
        state.SetIterationTime(opened.firstFrame);
        const qint64 rest = opened.peakBytes - held.sum();
        VkBench::reportFigure(
            state, megabytes(opened.peakBytes), megabytes(held.sum()), 1.2, "MB",
            QStringLiteral("peak resident size of the application with the project open, thumbnails done; "
                           "held on purpose: renderer buffers %1 + frame's pass textures %2 + thumbnail "
                           "renderer %3 + project textures %4 + the texture cache's RAM copies %8 MB; the rest "
                           "%5 MB, of which the application without a project peaks at %6 MB; resident once "
                           "idle: %7 MB")
                .arg(megabytes(held.renderer), 0, 'f', 1)
                .arg(megabytes(held.passes), 0, 'f', 1)
                .arg(megabytes(held.thumbnails), 0, 'f', 1)
                .arg(megabytes(held.textures), 0, 'f', 1)
                .arg(megabytes(rest), 0, 'f', 1)
                .arg(megabytes(alone.peakBytes), 0, 'f', 1)
                .arg(megabytes(opened.residentBytes), 0, 'f', 1)
                .arg(megabytes(held.ramCopies), 0, 'f', 1));
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_LaunchFirstImage, cold, false)
    ->Name("Launch/FirstImageColdCaches")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_LaunchFirstImage, warm, true)
    ->Name("Launch/FirstImageWarmCaches")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_ApplicationMemory)->Name("Memory/Application")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    return VkBench::main(argc, argv, VkBench::Kind::GL);
}
