/*
 * Checks how RenderTask plans its work: the expansion of path templates, the cleaning of names,
 * the order and numbering of the jobs, and the progress a job reports. The plain tests call
 * functions directly or open a project of their own, while those on RenderJobsTest use the
 * fixture's project. Both kinds pass a template to generateRenderJobs(), which fills a vector with
 * jobs and returns whether a target already exists. None of the tests calls render(), so only
 * paths and job fields are looked at, never images.
 */
#include "UI/vkUITestSupport.h"

#include "UI/batch/vkLookRenderJob.h"
#include "UI/batch/vkMaskRenderJob.h"
#include "UI/batch/vkRenderTask.h"
#include "UI/batch/vkUtilityRenderJob.h"

#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkView.h"
#include "Model/project/vkProject.h"

#include <common/vkLogCapture.h>

#include <vkProgressTask.h>

#include <gtest/gtest.h>

#include <QBitArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using Prax::RenderJob;
using Prax::RenderTask;

// The fields of expandTemplate a case sets; the others are empty.
struct Names
{
    QString project = QStringLiteral("Shoe Box");
    QString view = QStringLiteral("Front");
    QString look;
    QString part;
    QString filter;
    QString pass;
    int frame = 7;
    int index = 1;
};

// Fixes what no case varies: the format png, the type Look and the size 640 x 480.
QString expand(const QString &pathTemplate, const Names &n)
{
    return RenderTask::expandTemplate(pathTemplate, n.project, n.view, n.look, n.part, n.filter, QStringLiteral("png"),
                                      QStringLiteral("Look"), n.pass, 640, 480, n.frame, n.index);
}

TEST(RenderNamesTest, TemplatesExpandTheirKnownKeysAndLeaveEverythingElse)
{
    // Each of these changes just the field its cases are about; the rest keeps the defaults, such
    // as frame 7 and index 1.
    Names current;
    current.look = QStringLiteral("Current");
    Names red;
    red.look = QStringLiteral("Red: Night/Day");
    Names bigFrame;
    bigFrame.frame = 12345;
    Names smallFrame;
    smallFrame.frame = 3;
    Names indexed;
    indexed.index = 12;
    Names dots;
    dots.look = QStringLiteral("..");
    Names controls;
    controls.look = QStringLiteral("A\tB\nC");
    Names quotes;
    quotes.filter = QStringLiteral("it's \"x\";a\\b");
    // Cleaning works on the inserted values, not on the template, so the slashes of /out/ stay
    // while those in a look's name go. In "Red: Night/Day" the colon, the space and the slash each
    // become one underscore, which gives Red__Night_Day. Control characters are dropped instead of
    // replaced. The project name is the exception and keeps its space.
    const struct
    {
        const char *name;
        QString pathTemplate;
        Names names;
        QString expected;
    } cases[] = {
        {"the project name is kept as it is", QStringLiteral("/out/{project}_{look}_{frame}.{format}"), current,
         QStringLiteral("/out/Shoe Box_Current_0007.png")},
        {"separators in a name become underscores", QStringLiteral("{look}"), red, QStringLiteral("Red__Night_Day")},
        {"keys are case-sensitive", QStringLiteral("{Look}"), current, QStringLiteral("{Look}")},
        {"unknown keys stay", QStringLiteral("a{foo}b"), current, QStringLiteral("a{foo}b")},
        {"empty braces are no placeholder", QStringLiteral("a{}b"), current, QStringLiteral("a{}b")},
        {"doubled braces stay as written", QStringLiteral("{{look}}"), current, QStringLiteral("{{look}}")},
        {"a frame wider than four digits", QStringLiteral("{frame}"), bigFrame, QStringLiteral("12345")},
        {"a short frame is padded", QStringLiteral("{frame}"), smallFrame, QStringLiteral("0003")},
        {"the index is plain", QStringLiteral("{index}-{index}"), indexed, QStringLiteral("12-12")},
        {"size, type and view", QStringLiteral("{view}_{type}_{width}x{height}"), current,
         QStringLiteral("Front_Look_640x480")},
        {"a name that would climb out of the folder", QStringLiteral("/out/{look}.png"), dots,
         QStringLiteral("/out/_.png")},
        {"control characters go", QStringLiteral("{look}"), controls, QStringLiteral("ABC")},
        {"quotes, semicolons and backslashes", QStringLiteral("{filter}"), quotes, QStringLiteral("it_s__x__a_b")},
        {"what a job does not have expands to nothing", QStringLiteral("[{part}{pass}{filter}]"), current,
         QStringLiteral("[]")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expand(c.pathTemplate, c.names), c.expected);
    }
}

TEST(RenderNamesTest, CleanedNamesAreNeverEmptyOrADotFolder)
{
    // An empty name, "." and ".." would vanish from a path or lead to another folder, so they
    // become one underscore. The control characters are removed first, which leaves nothing of
    // "\x01\x02" and so gives an underscore too. Three dots are an ordinary name and stay, as do
    // letters outside ASCII.
    const struct
    {
        QString name;
        QString expected;
    } cases[] = {
        {QStringLiteral(""), QStringLiteral("_")},        {QStringLiteral("."), QStringLiteral("_")},
        {QStringLiteral(".."), QStringLiteral("_")},      {QStringLiteral("\x01\x02"), QStringLiteral("_")},
        {QStringLiteral("..."), QStringLiteral("...")},   {QStringLiteral("a/b"), QStringLiteral("a_b")},
        {QStringLiteral("Grün"), QStringLiteral("Grün")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(RenderTask::sanitizeName(c.name), c.expected);
    }
}

TEST(RenderNamesTest, ProgressIsTheIntegerShareOfTheJobsDone)
{
    // The share is cut off, not rounded: 1 of 3 gives 33, and 1 of 200, half a percent, gives 0.
    const struct
    {
        int index;
        int count;
        int expected;
    } cases[] = {{3, 4, 75}, {1, 3, 33}, {1, 200, 0}, {200, 200, 100}};
    Prax::UtilityRenderJob job(QStringLiteral("/out/a.png"), RenderJob::kAlpha, 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 of %2").arg(c.index).arg(c.count).toStdString());
        // A new task for each case, so a value left by the case before cannot pass for the
        // expected one.
        Vostrek::UI::ProgressTask task(QStringLiteral("Rendering"), 100, 6);
        job.progress(task, RenderJob::Position(c.index, c.count));
        EXPECT_EQ(task.progress(), c.expected);
        EXPECT_EQ(task.message(), QStringLiteral("/out/a.png"));
    }
}

// Checks in SetUp() that the project has the view, the two looks and the filter the tests take by
// index, so a poorer project fails here and not with an access out of range in a test.
class RenderJobsTest : public VkUITest::ProjectFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure inside the base SetUp() returns only from that function; this wrapper
        // makes it end this one as well, before project is used.
        ASSERT_NO_FATAL_FAILURE(ProjectFixture::SetUp());
        ASSERT_FALSE(project->m_views.isEmpty());
        ASSERT_GE(project->m_looks.size(), 2);
        ASSERT_FALSE(project->m_filters.isEmpty());
        view = project->m_views.first();
        // Only a path: the folder is not created here, so no target exists until a test makes one.
        folder = QDir(m_folder.path()).filePath(QStringLiteral("out"));
    }

    // Cuts off the folder and the slash after it. This holds only for templates that begin with
    // folder and a slash, since the prefix itself is not compared.
    QString pathOf(const Prax::RenderJobSP &job) const { return job->path.mid(folder.size() + 1); }

    Prax::ViewSP view;
    QString folder;
};

TEST_F(RenderJobsTest, LookJobsRunLooksOuterAndFiltersInnerNumberedFromOne)
{
    const Prax::LookSP second = project->m_looks.at(1);
    const Prax::FilterSP filter = project->m_filters.first();
    // The null filter stands for rendering without a filter and counts as an entry of its own. Two
    // looks, two filters and one frame make 2 * 2 * 1 = 4 jobs.
    RenderTask task(project, {view}, {project->workingLook(), second}, {Prax::FilterSP(), filter}, {view->startFrame},
                    folder + QStringLiteral("/{index}_{look}_{filter}.{format}"), QStringLiteral("png"), 90, true,
                    QSize(32, 24));
    // Must exist before the jobs are generated, as the number and order of the captured messages
    // are checked below.
    VkTest::LogCapture log("UI.Render.Task");
    QVector<Prax::RenderJobSP> jobs;
    // False because none of the targets exists yet.
    EXPECT_FALSE(task.generateRenderJobs(jobs, folder + QStringLiteral("/{index}_{look}_{filter}.{format}")));
    ASSERT_EQ(jobs.size(), 4);
    const QString secondName = RenderTask::sanitizeName(second->name);
    const QString filterName = RenderTask::sanitizeName(filter->name);
    // The working look appears as Current and the null filter as none. The other names are cleaned
    // before they enter the path, so the expected ones go through sanitizeName() as well.
    const QStringList expected = {
        QStringLiteral("1_Current_none.png"), QStringLiteral("2_Current_%1.png").arg(filterName),
        QStringLiteral("3_%1_none.png").arg(secondName), QStringLiteral("4_%1_%2.png").arg(secondName, filterName)};
    for (int i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pathOf(jobs[i]), expected[i]);
        EXPECT_EQ(jobs[i]->frame, view->startFrame);
        EXPECT_EQ(jobs[i]->view, view);
        const auto *look = dynamic_cast<Prax::LookRenderJob *>(jobs[i].data());
        ASSERT_TRUE(look);
        EXPECT_TRUE(look->embedAlpha);
        // Filters are the inner loop, so the even jobs have the null filter and the odd ones the
        // real filter.
        EXPECT_EQ(look->filter, i % 2 ? filter : Prax::FilterSP());
    }
    // One message for the call and one for each job: 1 + 4 = 5. The first is written before the
    // jobs are made, which is why it counts 0 of them.
    ASSERT_EQ(log.texts().size(), 5);
    EXPECT_TRUE(log.texts().first().startsWith(QStringLiteral("generateRenderJobs(0 job(s), ")));
    EXPECT_EQ(log.texts().at(1),
              QStringLiteral("generateRenderJobs(): New Look render job:\n\tpath:   %1\n\tframe:  "
                             "%2\n\tlook:   Current\n\tfilter: none\n\talpha:  1")
                  .arg(jobs[0]->path)
                  .arg(view->startFrame));

    // An existing target is reported.
    ASSERT_TRUE(QDir().mkpath(folder));
    // One existing target among the four, here the third, is enough for the call to return true.
    // The folder had to be made first because opening a QFile does not create folders.
    QFile existing(jobs[2]->path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    QVector<Prax::RenderJobSP> again;
    EXPECT_TRUE(task.generateRenderJobs(again, folder + QStringLiteral("/{index}_{look}_{filter}.{format}")));
}

TEST_F(RenderJobsTest, UtilityAndMaskJobsFollowThePassBitsAndParts)
{
    // Four of the seven bits are set but only two jobs may follow, kAlpha and kSurfaceID; the
    // other set bits must be passed over without a job.
    QBitArray passes(7);
    for (int bit : {0, 1, 5, 6})
        passes.setBit(bit);
    RenderTask utility(project, {view}, {view->startFrame}, QString(), QStringLiteral("png"), 90, QSize(32, 24),
                       passes);
    QVector<Prax::RenderJobSP> jobs;
    // A utility job has neither look nor part, so both placeholders expand to nothing and the path
    // ends with the pass.
    utility.generateRenderJobs(jobs, folder + QStringLiteral("/{type}_{pass}{look}{part}.{format}"));
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(pathOf(jobs[0]), QStringLiteral("Utility_Alpha.png"));
    EXPECT_EQ(pathOf(jobs[1]), QStringLiteral("Utility_SurfaceID.png"));
    // The cast to a reference throws if the job is of another type, so a wrong type cannot slip
    // through as a null pointer.
    EXPECT_EQ(dynamic_cast<Prax::UtilityRenderJob &>(*jobs[0]).output, int(RenderJob::kAlpha));
    EXPECT_EQ(dynamic_cast<Prax::UtilityRenderJob &>(*jobs[1]).output, int(RenderJob::kSurfaceID));

    // mid() returns fewer parts if the project has fewer, hence the size check before the loop
    // uses two.
    const QVector<Prax::PartSP> parts = project->m_parts.mid(0, 2);
    ASSERT_EQ(parts.size(), 2);
    RenderTask masks(project, {view}, parts, {view->startFrame}, QString(), QStringLiteral("png"), 90, QSize());
    // Starts from an empty vector, so the count and the indices below belong to mask jobs alone.
    jobs.clear();
    masks.generateRenderJobs(jobs, folder + QStringLiteral("/{type}_{part}.{format}"));
    ASSERT_EQ(jobs.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pathOf(jobs[i]), QStringLiteral("Mask_%1.png").arg(RenderTask::sanitizeName(parts[i]->name)));
        EXPECT_EQ(dynamic_cast<Prax::MaskRenderJob &>(*jobs[i]).part, parts[i]);
    }
}

TEST_F(RenderJobsTest, FramesOutsideAViewAndEmptyListsMakeNoJob)
{
    // Each case spoils one input and leaves the others usable. The frames lie just one step
    // outside the view, which pins both ends of its range. An empty filter list is not the same as
    // a list with the null filter: the first makes no job, the second makes one without a filter.
    const struct
    {
        const char *name;
        QVector<Prax::LookSP> looks;
        QVector<Prax::FilterSP> filters;
        QVector<int> frames;
    } cases[] = {
        {"a frame after the view", {project->workingLook()}, {Prax::FilterSP()}, {view->endFrame + 1}},
        {"a frame before the view", {project->workingLook()}, {Prax::FilterSP()}, {view->startFrame - 1}},
        {"no look", {}, {Prax::FilterSP()}, {view->startFrame}},
        {"no filter", {project->workingLook()}, {}, {view->startFrame}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The task's own template is empty here; the paths come from the one handed to
        // generateRenderJobs().
        RenderTask task(project, {view}, c.looks, c.filters, c.frames, QString(), QStringLiteral("png"), 90, false,
                        QSize());
        QVector<Prax::RenderJobSP> jobs;
        EXPECT_FALSE(task.generateRenderJobs(jobs, folder + QStringLiteral("/{look}.png")));
        EXPECT_TRUE(jobs.isEmpty());
    }

    // Each frame of the view gets its jobs, numbered on across frames.
    QVector<int> frames;
    // Both startFrame and endFrame belong to the view, so the loop includes the last one.
    for (int frame = view->startFrame; frame <= view->endFrame; ++frame)
        frames << frame;
    RenderTask task(project, {view}, {project->workingLook()}, {Prax::FilterSP()}, frames, QString(),
                    QStringLiteral("png"), 90, false, QSize());
    QVector<Prax::RenderJobSP> jobs;
    task.generateRenderJobs(jobs, folder + QStringLiteral("/{frame}_{index}.png"));
    ASSERT_EQ(jobs.size(), frames.size());
    // The index does not start again at a new frame. With a view starting at frame 1 the names
    // would be 0001_1.png, 0002_2.png and so on.
    for (int i = 0; i < jobs.size(); ++i)
        EXPECT_EQ(pathOf(jobs[i]), QStringLiteral("%1_%2.png").arg(frames[i], 4, 10, QLatin1Char('0')).arg(i + 1));
}

TEST(RenderNamesTest, TheProjectNameIsTheProjectFilesFolder)
{
    // Removes itself and its content at the end of the test. It is declared before the project, so
    // the project is gone by then.
    QTemporaryDir root;
    const QString shoeBox = QDir(root.path()).filePath(QStringLiteral("Shoe Box"));
    ASSERT_TRUE(QDir().mkpath(shoeBox));
    QString error;
    const QSharedPointer<Prax::Project> project = VkUITest::openProject(shoeBox, &error);
    ASSERT_TRUE(project) << error.toStdString();
    // The directory must come back exactly as it was passed in, since its last part supplies the
    // project name in the paths.
    EXPECT_EQ(Prax::projectDirectory(project.data()), shoeBox);
    const Prax::ViewSP view = project->currentView();
    ASSERT_TRUE(view);
    RenderTask task(project, {view}, {project->workingLook()}, {Prax::FilterSP()}, {view->startFrame}, QString(),
                    QStringLiteral("png"), 90, false, QSize());
    QVector<Prax::RenderJobSP> jobs;
    task.generateRenderJobs(jobs, QStringLiteral("/out/{project}_{look}_{frame}.{format}"));
    ASSERT_EQ(jobs.size(), 1);
    // The space in Shoe Box is kept, as the project name is not cleaned like a look's. The job is
    // never run, so nothing is written to /out.
    EXPECT_EQ(jobs[0]->path,
              QStringLiteral("/out/Shoe Box_Current_%1.png").arg(view->startFrame, 4, 10, QLatin1Char('0')));
}

} // namespace
