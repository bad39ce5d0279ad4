/*
 * Runs RenderTask::render() on a real project and checks the files it leaves, the outcome of each
 * job, the questions asked and the signals sent. The fixture provides an output folder and builds
 * look tasks; PromptRecorder answers boxes and dialogs in the user's place, and
 * HookedProgressManager lets a test step in during a run. These helpers and the signal spies have
 * to be in place before render(), because the run is over when it returns. Images are compared
 * with those of a separate ProjectRenderer, or file against file by hash.
 */
#include <GL/glew.h>

#include "UI/vkPromptRecorder.h"
#include "UI/vkUITestSupport.h"

#include "UI/batch/vkRenderJob.h"
#include "UI/batch/vkRenderTask.h"
#include "UI/common/vkSharedGLWidget.h"

#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkView.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"

#include "OpenGL/vkScopedGLContext.h"

#include <common/vkTestSupport.h>

#include <vkProgressManager.h>
#include <vkProgressTask.h>

#include <gtest/gtest.h>

#include <QBitArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include <functional>

namespace {

using Prax::RenderJob;
using Prax::RenderTask;

// Shows nothing; lets a test act when a task reports its progress.
class HookedProgressManager : public Vostrek::UI::ProgressManager
{
public:
    // The former manager is read in the initializer list, before the body installs this one; the
    // other way round the object would remember itself.
    HookedProgressManager()
        : m_previous(defaultManager())
    {
        setDefaultManager(this);
    }
    // Puts the former manager back, so the default never points to a destroyed object. Several of
    // these must be destroyed in the reverse order of their creation.
    ~HookedProgressManager() override { setDefaultManager(m_previous); }

    void taskStarted(Vostrek::UI::ProgressTask *) override { }
    void taskChanged(Vostrek::UI::ProgressTask *task) override
    {
        // A test may leave the hook unset, and calling an empty std::function throws.
        if (changed)
            changed(task);
    }
    void taskFinished(Vostrek::UI::ProgressTask *) override { }

    // Called from inside render(), so whatever it captures by reference has to live until the run
    // ends.
    std::function<void(Vostrek::UI::ProgressTask *)> changed;

private:
    // Borrowed, not owned: it is only handed back to setDefaultManager() and never deleted.
    Vostrek::UI::ProgressManager *m_previous;
};

// Returns an empty array if the file cannot be opened. Two missing files therefore have equal
// hashes, and a test that expects them to differ fails.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
}

// The largest difference of any channel of any pixel; -1 for other sizes.
int largestDifference(const QImage &a, const QImage &b)
{
    // Two null images have equal sizes and no pixel to compare, so they give 0 and not -1.
    if (a.size() != b.size())
        return -1;
    // Brings both images to one format, so that only the colour values count and not how they are
    // stored.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            // Takes the maximum, not a sum: (10, 20, 30, 255) against (12, 20, 25, 255) gives 5.
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

// Lists the outcomes in job order, so a test can compare a whole run with one expected list.
QList<RenderJob::Outcome> outcomes(const RenderTask &task)
{
    QList<RenderJob::Outcome> result;
    for (const Prax::RenderJobSP &job : task.jobs())
        result << job->outcome;
    return result;
}

class RenderTaskTest : public VkUITest::ProjectFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProjectFixture::SetUp());
        // ownRender() makes this widget's context current, so a missing widget has to stop the
        // test here.
        ASSERT_TRUE(sharedGLWidget());
        ASSERT_GE(project->m_looks.size(), 2);
        view = project->currentView();
        ASSERT_TRUE(view);
        out = QDir(m_folder.path()).filePath(QStringLiteral("out"));
        // The folder must exist before a task runs: a save into a missing folder fails and ends
        // the run.
        ASSERT_TRUE(QDir().mkpath(out));
    }

    // The image a renderer of its own makes of look, as the viewer's
    // display shows it.
    QImage ownRender(const Prax::LookSP &look, const QSize &size) const
    {
        // Declared before the renderer, so it is destroyed after it and the context is still
        // current when the renderer gives up its GL objects.
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        Prax::ProjectRenderer renderer(project, size);
        renderer.outputSRGB = true;
        // View and frame are set before the look is rendered. The frame is always the view's
        // first, so the result can be compared only with jobs for that frame.
        renderer.setView(view);
        renderer.setFrame(view->startFrame);
        renderer.renderLook(look);
        return renderer.outputImage();
    }

    // The working look comes first, so job 0 belongs to it and job 1 to the project's second look.
    QVector<Prax::LookSP> twoLooks() const { return {project->workingLook(), project->m_looks.at(1)}; }

    // Builds a task for the given looks without a filter, for the view's first frame if no frames
    // are named. The fixture owns it and the next call deletes it, so an earlier pointer must not
    // be used after that.
    RenderTask *looksTask(const QString &fileName, const QVector<Prax::LookSP> &looks, const QSize &size,
                          const QVector<int> &frames = {})
    {
        m_task.reset(new RenderTask(project, {view}, looks, {Prax::FilterSP()},
                                    frames.isEmpty() ? QVector<int>{view->startFrame} : frames,
                                    QDir(out).filePath(fileName), QStringLiteral("png"), 100, false, size));
        return m_task.get();
    }

    Prax::ViewSP view;
    QString out;
    std::unique_ptr<RenderTask> m_task;
};

TEST_F(RenderTaskTest, EachLookIsWrittenWholeAtItsSizeAsTheRendererShowsIt)
{
    const QSize size(40, 30);
    RenderTask *task = looksTask(QStringLiteral("{project}_{look}_{filter}_{frame}.{format}"), twoLooks(), size);
    QSignalSpy finished(task, &RenderTask::finished);
    VkTest::PromptRecorder prompts;
    task->render();

    EXPECT_EQ(prompts.messageCount(), 0);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toString(), QString());
    ASSERT_EQ(task->jobs().size(), 2);
    EXPECT_EQ(outcomes(*task), (QList<RenderJob::Outcome>{RenderJob::Written, RenderJob::Written}));
    // Hidden files are listed too, so a temporary file left under a dot name would raise the count
    // above two.
    const QStringList files = QDir(out).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(files.size(), 2) << files.join(QLatin1Char(' ')).toStdString();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QImage written(task->jobs()[i]->path);
        ASSERT_FALSE(written.isNull()) << task->jobs()[i]->path.toStdString();
        EXPECT_EQ(written.size(), size);
        const QImage expected = ownRender(twoLooks()[i], size);
        const int difference = largestDifference(written, expected);
        // largestDifference() returns -1 for different sizes, which would pass the upper limit
        // below; this line rules it out.
        EXPECT_GE(difference, 0);
        // Lets each channel be off by one step of 255, which leaves room for rounding but not for
        // a wrong look.
        EXPECT_LE(difference, 1)
            << VkTest::saveMismatch(written, expected, QStringLiteral("look-%1").arg(i)).toStdString();
    }
    // The two looks must give different files, otherwise a task that rendered the same look twice
    // could go unnoticed.
    EXPECT_NE(fileHash(task->jobs()[0]->path), fileHash(task->jobs()[1]->path));

    // A size below 1 takes the project's.
    RenderTask *full = looksTask(QStringLiteral("full.png"), {project->workingLook()}, QSize(0, 30));
    // Only the width is below 1, yet the height of 30 is not used either: the image gets the
    // project's full size. The task from the first half was deleted when this one was made.
    full->render();
    EXPECT_EQ(QImage(QDir(out).filePath(QStringLiteral("full.png"))).size(), project->m_size);
}

TEST_F(RenderTaskTest, MasksAndUtilityPassesWriteTheirFiles)
{
    const QSize size(32, 24);
    // The bits are addressed by the RenderJob output values, so the array has to be longer than
    // the largest value set below.
    QBitArray passes(7);
    passes.setBit(RenderJob::kAlpha);
    passes.setBit(RenderJob::kSurfaceID);
    RenderTask utility(project, {view}, {view->startFrame}, QDir(out).filePath(QStringLiteral("{pass}.{format}")),
                       QStringLiteral("png"), 100, size, passes);
    utility.render();
    // The index starts at 1 again in each task, so the masks are called mask_1 and mask_2 although
    // two utility jobs ran before.
    RenderTask masks(project, {view}, project->m_parts.mid(0, 2), {view->startFrame},
                     QDir(out).filePath(QStringLiteral("mask_{index}.{format}")), QStringLiteral("png"), 100, size);
    masks.render();

    for (const QString &name : {QStringLiteral("Alpha.png"), QStringLiteral("SurfaceID.png"),
                                QStringLiteral("mask_1.png"), QStringLiteral("mask_2.png")}) {
        SCOPED_TRACE(name.toStdString());
        const QImage image(QDir(out).filePath(name));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), size);
    }
    EXPECT_EQ(outcomes(utility), (QList<RenderJob::Outcome>{RenderJob::Written, RenderJob::Written}));
    EXPECT_EQ(outcomes(masks), (QList<RenderJob::Outcome>{RenderJob::Written, RenderJob::Written}));
    // Different content shows that each pass rendered its own output and not the same picture
    // under two names.
    EXPECT_NE(fileHash(QDir(out).filePath(QStringLiteral("Alpha.png"))),
              fileHash(QDir(out).filePath(QStringLiteral("SurfaceID.png"))));
}

TEST_F(RenderTaskTest, ExistingFilesAreReplacedOnlyWhenTheUserSaysSo)
{
    const QString name = QStringLiteral("{look}.png");
    // Nothing exists yet, so this run goes through without a question and creates the files the
    // cases below are asked about.
    RenderTask *first = looksTask(name, twoLooks(), QSize(16, 12));
    first->render();
    ASSERT_EQ(outcomes(*first), (QList<RenderJob::Outcome>{RenderJob::Written, RenderJob::Written}));
    // The paths are copied because looksTask() deletes the first task in the loop below.
    const QString current = first->jobs()[0]->path;
    const QString second = first->jobs()[1]->path;
    const QByteArray before = fileHash(current);

    // The order matters: Yes comes last because it replaces the files whose hash and width the
    // other two cases expect unchanged. No still ends with the finished signal, since the run took
    // place and kept each file, whereas Cancel sends none and leaves the jobs NotRun.
    const struct
    {
        const char *name;
        QMessageBox::StandardButton answer;
        int finished;
        QList<RenderJob::Outcome> outcomes;
        bool replaced;
    } cases[] = {
        {"Cancel renders nothing", QMessageBox::Cancel, 0, {RenderJob::NotRun, RenderJob::NotRun}, false},
        {"No keeps every existing file", QMessageBox::No, 1, {RenderJob::KeptExisting, RenderJob::KeptExisting}, false},
        {"Yes replaces them", QMessageBox::Yes, 1, {RenderJob::Written, RenderJob::Written}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A larger size makes a different file.
        RenderTask *task = looksTask(name, twoLooks(), QSize(20, 15));
        QSignalSpy finished(task, &RenderTask::finished);
        VkTest::PromptRecorder prompts;
        // The answer has to be set before render(), which asks during the call.
        prompts.answerMessage(c.answer);
        task->render();
        // One question covers both existing files; the user is not asked once per job.
        ASSERT_EQ(prompts.messageCount(), 1);
        EXPECT_EQ(prompts.messages[0].title, QStringLiteral("Overwrite?"));
        EXPECT_EQ(prompts.messages[0].text, QStringLiteral("Do you want to overwrite existing render passes?"));
        EXPECT_EQ(prompts.messages[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(prompts.messages[0].defaultButton, QMessageBox::NoButton);
        EXPECT_EQ(finished.count(), c.finished);
        EXPECT_EQ(outcomes(*task), c.outcomes);
        // Compares two truth values: the hash must change exactly in the case that replaces the
        // files.
        EXPECT_EQ(fileHash(current) != before, c.replaced);
        // The second file is judged by its width, 16 from the first run or 20 from this one, so
        // the answer is shown to hold for it as well.
        EXPECT_EQ(QImage(second).width(), c.replaced ? 20 : 16);
    }
}

TEST_F(RenderTaskTest, AFailedSaveStopsTheRunWithOneBoxAndKeepsTheFilesBefore)
{
    // Each look goes into a folder of its name; the second look's is missing.
    ASSERT_TRUE(QDir(out).mkdir(QStringLiteral("Current")));
    // The third entry repeats the working look, whose folder exists. It could be saved, so its
    // NotRun below comes from the stop after the failure and not from a failure of its own.
    const QVector<Prax::LookSP> looks{project->workingLook(), project->m_looks.at(1), project->workingLook()};
    RenderTask *task = looksTask(QStringLiteral("{look}/image.png"), looks, QSize(16, 12));
    QSignalSpy finished(task, &RenderTask::finished);
    VkTest::PromptRecorder prompts;
    task->render();

    ASSERT_EQ(prompts.messageCount(), 1);
    EXPECT_EQ(prompts.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(prompts.messages[0].title, QStringLiteral("Error"));
    EXPECT_EQ(prompts.messages[0].text,
              QStringLiteral("<b>Can't save image.</b><p>Check the permissions on the folder."));
    // A failed run still sends finished once, unlike a cancelled one.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(outcomes(*task), (QList<RenderJob::Outcome>{RenderJob::Written, RenderJob::Failed, RenderJob::NotRun}));
    EXPECT_FALSE(task->jobs()[1]->failure.isEmpty());
    EXPECT_FALSE(QImage(task->jobs()[0]->path).isNull());
    // The missing folder is not created on the way, so neither it nor the file may exist.
    EXPECT_FALSE(QFileInfo::exists(task->jobs()[1]->path));
    // Nothing half-written is left beside the first file.
    EXPECT_EQ(QDir(QDir(out).filePath(QStringLiteral("Current"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("image.png")});
}

TEST_F(RenderTaskTest, ACancelStopsBeforeTheNextJobWithoutSignal)
{
    QVector<Prax::LookSP> looks = twoLooks();
    // Adds the third and fourth look. mid() would quietly return fewer, and the percentages below
    // need exactly four jobs.
    looks << project->m_looks.mid(2, 2);
    ASSERT_EQ(looks.size(), 4);
    RenderTask *task = looksTask(QStringLiteral("{index}.png"), looks, QSize(16, 12));
    QSignalSpy finished(task, &RenderTask::finished);
    // Installed before render(), so that the progress task of the run reports to it.
    HookedProgressManager manager;
    QImage progressShot;
    manager.changed = [&](Vostrek::UI::ProgressTask *progress) {
        // The task hands out its progress object during the run only; after render() it must be
        // null again.
        EXPECT_EQ(progress, task->progressTask());
        EXPECT_EQ(progress->title(), QStringLiteral("Rendering"));
        EXPECT_EQ(progress->maximum(), 100);
        // Job 2 of 4 reports 50: the user cancels while it renders.
        if (progress->progress() == 50 && !progress->isCancelled())
            progress->cancel();
    };
    task->render();

    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(task->progressTask(), nullptr);
    // The cancel comes during job 2, which is still finished and written. Jobs 3 and 4 are not
    // started.
    EXPECT_EQ(
        outcomes(*task),
        (QList<RenderJob::Outcome>{RenderJob::Written, RenderJob::Written, RenderJob::NotRun, RenderJob::NotRun}));
    EXPECT_EQ(QDir(out).entryList(QDir::Files), (QStringList{QStringLiteral("1.png"), QStringLiteral("2.png")}));
}

TEST_F(RenderTaskTest, PassImagesAreLoadedOncePerFrameChange)
{
    // With a single frame both entries of the frame list would be the same and no change of frame
    // could be seen.
    ASSERT_GT(view->endFrame, view->startFrame);
    RenderTask *task =
        looksTask(QStringLiteral("{frame}_{look}.png"), twoLooks(), QSize(16, 12), {view->startFrame, view->endFrame});
    QSignalSpy loaded(task, &RenderTask::frameLoaded);
    task->render();
    // Two frames with two looks make four jobs, but the passes are loaded only when the frame
    // changes, so twice and not four times.
    ASSERT_EQ(loaded.count(), 2);
    EXPECT_EQ(loaded.at(0).at(1).toInt(), view->startFrame);
    EXPECT_EQ(loaded.at(1).at(1).toInt(), view->endFrame);
    EXPECT_EQ(task->jobs().size(), 4);
    // The project is left on the last frame rendered; the task does not return to the one before.
    EXPECT_EQ(project->currentFrame(), view->endFrame);
    // Each frame's image is its own.
    EXPECT_NE(fileHash(task->jobs()[0]->path), fileHash(task->jobs()[2]->path));
}

TEST_F(RenderTaskTest, EachViewIsRenderedFromItsOwnPasses)
{
    // A second view over the same frames, whose passes the project lacks:
    // its images come out of the missing passes, not the first view's.
    auto back = Prax::ViewSP::create();
    back->name = QStringLiteral("Back");
    back->identifier = 900;
    back->startFrame = view->startFrame;
    back->endFrame = view->endFrame;
    project->m_views.append(back);
    // Both views use the same frame number, so the second load below can only come from the change
    // of view.
    RenderTask task(project, {view, back}, {project->workingLook()}, {Prax::FilterSP()}, {view->startFrame},
                    QDir(out).filePath(QStringLiteral("{view}_{index}.png")), QStringLiteral("png"), 100, false,
                    QSize(16, 12));
    QSignalSpy loaded(&task, &RenderTask::frameLoaded);
    task.render();
    ASSERT_EQ(task.jobs().size(), 2);
    EXPECT_EQ(QFileInfo(task.jobs()[0]->path).fileName(),
              RenderTask::sanitizeName(view->name) + QStringLiteral("_1.png"));
    // The index runs on from one view to the next, hence 2 and not 1.
    EXPECT_EQ(QFileInfo(task.jobs()[1]->path).fileName(), QStringLiteral("Back_2.png"));
    ASSERT_EQ(loaded.count(), 2);
    EXPECT_EQ(loaded.at(0).at(0).value<Prax::ViewSP>(), view);
    EXPECT_EQ(loaded.at(1).at(0).value<Prax::ViewSP>(), back);
    EXPECT_NE(fileHash(task.jobs()[0]->path), fileHash(task.jobs()[1]->path));
    // Demands an exact match with a fresh render of the first view; 0 also rules out the -1 for
    // different sizes.
    EXPECT_EQ(largestDifference(QImage(task.jobs()[0]->path), ownRender(project->workingLook(), QSize(16, 12))), 0);
}

TEST_F(RenderTaskTest, NoJobMeansNoQuestionNoProgressAndNoSignal)
{
    // The only frame lies five past the end of the view, so no job is made and render() has
    // nothing to do.
    RenderTask *task = looksTask(QStringLiteral("{look}.png"), twoLooks(), QSize(16, 12), {view->endFrame + 5});
    QSignalSpy finished(task, &RenderTask::finished);
    HookedProgressManager manager;
    int reports = 0;
    manager.changed = [&](Vostrek::UI::ProgressTask *) { ++reports; };
    // Serves both halves of the test, so the message count is checked before the second task runs.
    VkTest::PromptRecorder prompts;
    task->render();
    EXPECT_TRUE(task->jobs().isEmpty());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(prompts.messageCount(), 0);

    // An empty template asks for the file; a cancel renders nothing.
    RenderTask untitled(project, {view}, {project->workingLook()}, {Prax::FilterSP()}, {view->startFrame}, QString(),
                        QStringLiteral("png"), 100, false, QSize(16, 12));
    untitled.render();
    ASSERT_EQ(prompts.fileDialogs.size(), 1);
    EXPECT_EQ(prompts.fileDialogs[0].caption, QStringLiteral("Render Project"));
    // The dialog has to open in the project's own folder, as there is no template to take a folder
    // from.
    EXPECT_EQ(prompts.fileDialogs[0].directory, Prax::projectDirectory(project.data()));
    EXPECT_TRUE(untitled.jobs().isEmpty());
}

} // namespace
