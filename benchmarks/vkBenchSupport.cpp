/*
 * Runs a benchmark program in an environment of its own and prints its figures against their
 * floors and targets. main() points the user folders at a temporary directory before it makes the
 * Qt application, creates a GL context if the program's kind asks for one, and runs the benchmarks
 * through the reporter. The project helpers rely on that context. Benchmarks hand their totals to
 * reportFigure(), whose counters and label the reporter reads back for the closing table, so the
 * two must agree on names and label layout.
 */
#include <GL/glew.h>

#include "vkBenchSupport.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/documents/vkXMLProjectReader.h"
#include "Model/effects/vkEffectLibrary.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkView.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"
#include "Model/render/vkRendererProgramSet.h"

#include "OpenGL/Utils/vkMemory.h"

#include <vkHugePages.h>

#include <log4cplus/configurator.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGLContext>
#include <QGLFormat>
#include <QGLWidget>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

namespace VkBench {

namespace {

// Null in a program without GL, which is how makeGLCurrent() tells. Made by createGLWidget() and
// deleted at the end of main().
QGLWidget *s_glWidget = nullptr;
std::vector<std::function<void()>> s_cleanups;

// Has to run before the application object exists and the effect files are read, so that whatever
// looks up these folders from then on finds the temporary ones.
void isolateUserFolders(const QString &root)
{
    for (const auto &folder : makeUserFolders(root))
        qputenv(folder.first.toLatin1().constData(), QFile::encodeName(folder.second));
}

// Needs a QApplication. On failure the error text is set and main() ends the program.
bool createGLWidget(QString *error)
{
    QGLFormat format;
    format.setAlpha(true);
    s_glWidget = new QGLWidget(format);
    s_glWidget->resize(64, 64);
    s_glWidget->show();
    if (!s_glWidget->isValid()) {
        *error = QStringLiteral("No GL context could be made on display '%1'")
                     .arg(QString::fromLocal8Bit(qgetenv("DISPLAY")));
        return false;
    }
    s_glWidget->makeCurrent();
    // GLEW loads its entry points from the current context, hence makeCurrent() first; the flag
    // has it load those the driver provides without listing their extension in the way GLEW looks
    // for it.
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    if (result != GLEW_OK) {
        *error = QStringLiteral("glewInit failed: %1")
                     .arg(QString::fromLatin1(reinterpret_cast<const char *>(glewGetErrorString(result))));
        return false;
    }
    // glewInit() can itself leave a GL error behind; reading it here keeps a later check from
    // blaming other code.
    glGetError();
    if (!GLEW_VERSION_2_0) {
        *error = QStringLiteral("OpenGL 2.0 is not available");
        return false;
    }
    return true;
}

// Keeps every reported run and, at the end, prints one line per figure:
// what was measured, its floor, the ratio and the target it is held to.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    // Colours only on a terminal: the bench script keeps the output in files.
    SummaryReporter()
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular)
    {
    }

    // Aggregates such as the mean over repetitions are left out, so that the closing table holds
    // measured runs. The runs are copied because the vector belongs to the caller.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration)
                m_runs.push_back(run);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-34s %12s %12s %9s %9s  %s\n", "Figure", "Measured", "Floor", "Ratio", "Target", "");
        for (const Run &run : m_runs) {
            // The figure's own name, without the run settings appended to it.
            std::string name = run.benchmark_name();
            // "Batch/LookJobs/min_time:2.000/manual_time" becomes "Batch/LookJobs". A setting that
            // is not in the name gives npos, and substr() then keeps the whole name.
            for (const char *setting : {"/min_time:", "/iterations:", "/manual_time"})
                name = name.substr(0, name.find(setting));
            if (run.error_occurred) {
                std::printf("%-34s FAILED: %s\n", name.c_str(), run.error_message.c_str());
                // An error makes the program's exit code 1; a figure that misses its target does
                // not.
                m_failed = true;
                continue;
            }
            // A counter that was not set reads as 0, which for the target means that there is
            // none.
            const auto value = [&run](const char *key) {
                const auto it = run.counters.find(key);
                return it == run.counters.end() ? 0.0 : double(it->second.value);
            };
            // The label starts with the unit, and what follows the first space is the note printed
            // below the figure. Without a space the whole label is the unit.
            const std::string unit = run.report_label.substr(0, run.report_label.find(' '));
            const double ratio = value("ratio");
            const double target = value("target");
            std::string verdict;
            if (target > 0)
                verdict = ratio <= target ? "met" : "NOT met";
            // std::to_string() writes six decimals and the cut to eight characters does not round:
            // 12.345678 is shown as 12.34567.
            const std::string figure = std::to_string(value("figure")).substr(0, 8) + " " + unit;
            const std::string floor = std::to_string(value("floor")).substr(0, 8) + " " + unit;
            char targetText[32] = "-";
            if (target > 0)
                std::snprintf(targetText, sizeof targetText, "%.2f", target);
            std::printf("%-34s %12s %12s %9.2f %9s  %s\n", name.c_str(), figure.c_str(), floor.c_str(), ratio,
                        targetText, verdict.c_str());
            const std::string::size_type space = run.report_label.find(' ');
            if (space != std::string::npos)
                std::printf("    %s\n", run.report_label.substr(space + 1).c_str());
        }
        std::fflush(stdout);
    }

    bool failed() const { return m_failed; }

private:
    std::vector<Run> m_runs;
    bool m_failed = false;
};

} // namespace

// An unset and an empty variable are treated alike: both give the sample project set at build
// time.
QString projectPath()
{
    const QString fromEnvironment = QString::fromLocal8Bit(qgetenv("VK_BENCH_PROJECT"));
    return fromEnvironment.isEmpty() ? QStringLiteral(VK_BENCH_SAMPLE_PROJECT) : fromEnvironment;
}

// Returns an empty pointer with the error text set when a step fails. Opening comes first, then
// the reader fills the project while it is constructed, so its error state can be asked at once.
QSharedPointer<Prax::Project> openProject(QString *error)
{
    const QString path = projectPath();
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("No project at %1 (build the sample project, or set VK_BENCH_PROJECT)").arg(path);
        return {};
    }
    QSharedPointer<Prax::Project> project(new Prax::Project);
    QString openError;
    if (!project->open(path, openError, true)) {
        *error = QStringLiteral("Cannot open %1: %2").arg(path, openError);
        return {};
    }
    Prax::XMLProjectReader reader(project.data(), path, false);
    if (reader.hasError()) {
        *error = QStringLiteral("Cannot read %1: %2").arg(path, reader.errorString());
        return {};
    }
    return project;
}

bool makeGLCurrent(QString *error)
{
    if (!s_glWidget) {
        *error = QStringLiteral("This program was started without a GL context");
        return false;
    }
    s_glWidget->makeCurrent();
    // makeCurrent() returns nothing, so the outcome is checked by asking which context is current
    // now.
    if (QGLContext::currentContext() != s_glWidget->context()) {
        *error = QStringLiteral("The bench GL context cannot be made current");
        return false;
    }
    return true;
}

// On failure the state is already marked with the error, so a caller that gets an empty pointer
// has only to return.
QSharedPointer<Prax::Project> openProjectAtStartFrame(benchmark::State &state)
{
    QString error;
    if (!makeGLCurrent(&error)) {
        state.SkipWithError(qPrintable(error));
        return {};
    }
    const QSharedPointer<Prax::Project> project = openProject(&error);
    if (!project) {
        state.SkipWithError(qPrintable(error));
        return {};
    }
    const Prax::ViewSP view = project->currentView();
    if (!view) {
        state.SkipWithError("The project has no view");
        return {};
    }
    project->m_currentFrame = view->startFrame;
    return project;
}

// The opened and firstImage times are read from one watch that starts before the project is
// opened: 2.0 s and 2.5 s mean that the first render took 0.5 s. The time for buffers is a part of
// opened and is set only when the renderer is made during the texture preload.
bool measureFirstImage(benchmark::State &state, FirstImageTimes *times, bool buffersInPreload)
{
    QString error;
    glFinish();
    Stopwatch watch;
    const QSharedPointer<Prax::Project> project = openProjectAtStartFrame(state);
    if (!project)
        return false;
    QStringList errors;
    std::unique_ptr<Prax::ProjectRenderer> renderer;
    std::function<void()> makeRenderer;
    if (buffersInPreload) {
        makeRenderer = [&] {
            Stopwatch buffers;
            renderer = std::make_unique<Prax::ProjectRenderer>(project, project->m_size);
            renderer->prepareBuffers();
            times->buffers = buffers.elapsed();
        };
    }
    Prax::ProjectTextureManager::Instance()->initializeTexturesForFrame(project.data(), errors, nullptr,
                                                                        makeRenderer);
    // The bench context is taken again so that glFinish() and the program count below speak of the
    // context the rendering uses.
    makeGLCurrent(&error);
    glFinish();
    times->opened = watch.elapsed();
    // Counted before the first render; the count taken at the end shows by its difference how many
    // programs the renders had to add.
    times->programsMadeAhead = Prax::RendererProgramSet::forCurrentContext()->compiledCount();
    const Prax::LookSP look = project->workingLook();
    look->updateEnabledState(project.data());
    look->updateEffectiveColors(project.data());
    look->updateEffectiveMaterials(project.data());
    // Still empty unless the preload callback has made it; its construction then counts towards
    // the first image.
    if (!renderer)
        renderer = std::make_unique<Prax::ProjectRenderer>(project, project->m_size);
    renderer->renderLook(look);
    glFinish();
    times->firstImage = watch.elapsed();

    const Prax::ViewSP view = project->currentView();
    // A view of frames 1 to 10 gives 2, a view of the single frame 5 gives 5 again. Rendering
    // another frame in between makes the later time that of coming back to a frame, not of
    // repeating the last one.
    const int other = view->endFrame > view->startFrame ? view->startFrame + 1 : view->startFrame;
    renderer->setFrame(other);
    renderer->renderLook(look);
    renderer->setFrame(view->startFrame);
    glFinish();
    Stopwatch again;
    renderer->renderLook(look);
    glFinish();
    times->later = again.elapsed();
    times->programs = Prax::RendererProgramSet::forCurrentContext()->compiledCount();

    // The renderer goes first, then the cached textures, so that the next measurement has to load
    // its textures anew.
    renderer.reset();
    Prax::ProjectTextureManager::Instance()->clearTextureCache();
    return true;
}

// Cleanups run in the order they were added, with the bench context current, and only in a program
// that has one.
void atExit(const std::function<void()> &cleanup)
{
    s_cleanups.push_back(cleanup);
}

// Takes totals in seconds over all iterations, and the library divides the two averaged counters
// by the iteration count. With "ms", ten iterations and totals of 0.5 and 0.4, it shows 50 ms
// against 40 ms and a ratio of 1.25. The unit must not contain a space, since the reporter splits
// the label there.
void reportFigure(benchmark::State &state, double figure, double floor, double target, const char *unit,
                  const QString &note)
{
    const double scale = QLatin1String(unit) == QLatin1String("ms") ? 1e3 : 1.0;
    state.counters["figure"] = benchmark::Counter(figure * scale, benchmark::Counter::kAvgIterations);
    state.counters["floor"] = benchmark::Counter(floor * scale, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = floor > 0 ? figure / floor : 0.0;
    if (target > 0)
        state.counters["target"] = target;
    QString label = QLatin1String(unit);
    if (!note.isEmpty())
        label += QLatin1Char(' ') + note;
    state.SetLabel(label.toStdString());
}

int main(int argc, char **argv, Kind kind)
{
    // Measured on the same pages as the application's.
    Vostrek::Base::RestartWithHugePages(argv);
    // Declared before the other objects here, so it is destroyed after them and logging lasts
    // until they are gone.
    log4cplus::Initializer logInitializer;
    // Errors only: the figures are what this program prints.
    log4cplus::BasicConfigurator::doConfigure();
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::ERROR_LOG_LEVEL);

    // Takes the library's own options out of argv; whatever is left over is reported as unknown
    // and ends the program.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    QTemporaryDir runFolder;
    if (!runFolder.isValid()) {
        std::fprintf(stderr, "Cannot create a temporary folder for the run\n");
        return 1;
    }
    isolateUserFolders(runFolder.path());
    // A fixed locale keeps file name encoding and text output the same on machines with other
    // settings; LC_ALL outranks any single LC_ variable already set.
    qputenv("LANG", "C.UTF-8");
    qputenv("LC_ALL", "C.UTF-8");

    std::unique_ptr<QCoreApplication> app;
    if (kind == Kind::GL) {
        if (qgetenv("DISPLAY").isEmpty()) {
            std::fprintf(stderr, "This benchmark needs an X display: run it through scripts/bench, which starts "
                                 "Xvfb when there is none\n");
            return 1;
        }
        // Qt picks its platform plugin while the application object is constructed, so both
        // variables have to be set before that.
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_glx");
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrine"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("tavrine.com"));
    QCoreApplication::setApplicationName(QStringLiteral("TavrineLumidorBench"));
    Prax::readAllEffectFiles();

    std::printf("Project: %s\nCores: %d\n", qPrintable(projectPath()), QThread::idealThreadCount());
    if (kind == Kind::GL) {
        QString error;
        if (!createGLWidget(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("GL: %s, %s\n", reinterpret_cast<const char *>(glGetString(GL_RENDERER)),
                    reinterpret_cast<const char *>(glGetString(GL_VERSION)));
        // The limit the texture manager applies once it is made: several
        // figures depend on whether the project's textures fit in it.
        std::printf("GPU texture budget: %llu MB\n",
                    static_cast<unsigned long long>(OpenGL::textureGpuCacheSizeKB() >> 10));
        // As the application does in its first idle turns once its shared
        // context exists: a project opened later finds the renderers'
        // programs made.
        Prax::RendererProgramSet::forCurrentContext()->compileAll();
    }
    // With output going to a file, these lines would otherwise sit in the buffer during the runs.
    std::fflush(stdout);

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The order matters: the cleanups and the texture cache release GL objects, which needs the
    // context that goes away with the widget.
    if (s_glWidget) {
        s_glWidget->makeCurrent();
        for (const auto &cleanup : s_cleanups)
            cleanup();
        // The cache is static: empty it while its textures' context lives.
        Prax::ProjectTextureManager::Instance()->clearTextureCache();
        delete s_glWidget;
        s_glWidget = nullptr;
    }
    return reporter.failed() ? 1 : 0;
}

// Creates the folders and returns pairs of variable and path without touching the environment; a
// root of "/tmp/run" gives HOME as "/tmp/run/home".
QVector<QPair<QString, QString>> makeUserFolders(const QString &root)
{
    const struct {
        const char *variable;
        const char *folder;
    } folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_RUNTIME_DIR", "runtime"},
    };
    QVector<QPair<QString, QString>> result;
    for (const auto &f : folders) {
        const QString path = root + QLatin1Char('/') + QLatin1String(f.folder);
        QDir().mkpath(path);
        // Owner-only access is what programs expect of XDG_RUNTIME_DIR; the other folders simply
        // get the same.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        result.append({QLatin1String(f.variable), path});
    }
    return result;
}

// A pid of 0 means the calling process. Gives -1 when the status cannot be opened or has no such
// field in kB.
qint64 statusBytes(const char *field, qint64 pid)
{
    QFile status(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    // The multiline option lets ^ match at the start of any line, so a field is not found inside a
    // longer name. A line "VmRSS: 2048 kB" gives 2048 * 1024 = 2097152.
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(field)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() * 1024 : -1;
}

} // namespace VkBench
