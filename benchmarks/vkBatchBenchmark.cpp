/*
 * Measures what the render task costs beyond rendering the same looks and saving them directly.
 * The project, its looks and one frame's textures are prepared once per call, then every iteration
 * times both ways. The task's time becomes the iteration's time, the other way's is summed beside
 * it, and the two totals meet in VkBench::reportFigure(). VkBench::main() has to run first, since
 * it makes the bench context that opening the project needs.
 */
#include <GL/glew.h>

#include "vkBenchSupport.h"

#include "UI/batch/vkRenderJob.h"
#include "UI/batch/vkRenderTask.h"
#include "UI/common/vkSharedGLWidget.h"

#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkView.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"

#include "OpenGL/vkScopedGLContext.h"

#include <QDir>
#include <QFile>
#include <QGLWidget>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

namespace {

constexpr int kJobs = 8;
constexpr int kQuality = 50;

// Takes hidden files too but leaves subfolders alone; the list of names is complete before the
// first removal.
void removeFiles(const QString &folder)
{
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : names)
        QFile::remove(QDir(folder).filePath(name));
}

// Eight look jobs of one frame through the render task (render, PNG through
// QSaveFile, progress and its event processing), against the same look
// renders saved by QImage::save to plain files.
void BM_LookJobs(benchmark::State &state)
{
    const QSharedPointer<Prax::Project> project = VkBench::openProjectAtStartFrame(state);
    if (!project)
        return;
    // The library may enter this function several times while it settles the iteration count, but
    // the widget's deletion must be registered once.
    static bool s_sharedWidgetMade = false;
    if (!s_sharedWidgetMade) {
        s_sharedWidgetMade = true;
        sharedGLWidget();
        VkBench::atExit([] { delete sharedGLWidget(); });
    }
    QVector<Prax::LookSP> looks;
    QVector<Prax::LookSP> available = project->m_looks;
    available.prepend(project->workingLook());
    // The working look was put in front, so the list is never empty and the modulo has a divisor.
    // With three looks the eight jobs take 0, 1, 2, 0, 1, 2, 0, 1.
    for (int i = 0; i < kJobs; ++i)
        looks << available.at(i % available.size());
    const Prax::ViewSP view = project->currentView();
    const int frame = project->currentFrame();
    const QSize size = project->m_size;
    {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        QStringList errors;
        Prax::ProjectTextureManager::Instance()->initializeTexturesForFrame(project.data(), errors, nullptr);
    }

    // One untimed task first: the renderer's programs and the PNG writer
    // are made once per process, and neither side should pay for them.
    {
        QTemporaryDir warmUp;
        Prax::RenderTask task(project, {view}, looks.mid(0, 1), {Prax::FilterSP()}, {frame},
                              QDir(warmUp.path()).filePath(QStringLiteral("{index}.png")), QStringLiteral("png"),
                              kQuality, false, size);
        task.render();
    }

    QTemporaryDir taskFolder;
    QTemporaryDir plainFolder;
    const QString pathTemplate = QDir(taskFolder.path()).filePath(QStringLiteral("{index}.png"));
    double figureTotal = 0.0;
    double floorTotal = 0.0;
    // Both sides alternate in going first, so neither always meets the
    // caches the other left.
    auto runFloor = [&] {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        // Work the other side left queued ends before the clock starts; the glFinish() after the
        // loop brings this side's own GPU work into its time.
        glFinish();
        VkBench::Stopwatch watch;
        Prax::ProjectRenderer renderer(project, size);
        renderer.outputSRGB = true;
        renderer.setView(view);
        renderer.setFrame(frame);
        for (int i = 0; i < kJobs; ++i) {
            renderer.setFilter(Prax::FilterSP());
            renderer.renderLook(looks.at(i));
            renderer.outputImage().save(QDir(plainFolder.path()).filePath(QStringLiteral("%1.png").arg(i + 1)), "png",
                                        kQuality);
        }
        glFinish();
        return watch.elapsed();
    };
    bool written = true;
    auto runTask = [&] {
        Prax::RenderTask task(project, {view}, looks, {Prax::FilterSP()}, {frame}, pathTemplate, QStringLiteral("png"),
                              kQuality, false, size);
        VkBench::Stopwatch watch;
        task.render();
        {
            Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
            glFinish();
        }
        const double seconds = watch.elapsed();
        // Checked after the time is taken. One job that is not written keeps the flag false, which
        // ends the benchmark with an error.
        for (const Prax::RenderJobSP &job : task.jobs())
            written = written && job->outcome == Prax::RenderJob::Written;
        return seconds;
    };
    int i = 0;
    for (auto _ : state) {
        double seconds = 0.0;
        if (i++ % 2) {
            seconds = runTask();
            floorTotal += runFloor();
        } else {
            floorTotal += runFloor();
            seconds = runTask();
        }
        figureTotal += seconds;
        // With manual timing this value alone counts, so the floor run and the file removal
        // neither lengthen the iteration nor help to reach the minimum time.
        state.SetIterationTime(seconds);
        if (!written) {
            state.SkipWithError("A job was not written");
            return;
        }
        // Existing files would make the task ask before overwriting.
        removeFiles(taskFolder.path());
        removeFiles(plainFolder.path());
    }
    // Two iterations that total 4 s give 4 / 2 / 8 = 0.250 s a job in the note.
    VkBench::reportFigure(state, figureTotal, floorTotal, 1.15, "s",
                          QStringLiteral("%1 look jobs at %2x%3 through the render task, against the same renders "
                                         "saved to plain files; %4 s a job")
                              .arg(kJobs)
                              .arg(size.width())
                              .arg(size.height())
                              .arg(state.iterations() ? figureTotal / state.iterations() / kJobs : 0.0, 0, 'f', 3));
}

} // namespace

BENCHMARK(BM_LookJobs)->Name("Batch/LookJobs")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char **argv)
{
    return VkBench::main(argc, argv, VkBench::Kind::GL);
}
