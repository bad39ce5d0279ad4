/*
 * Drives a progress listener against a recording manager and checks the percentages, the cancel
 * flag and the GL context it leaves behind. The fixture installs the manager as the default one
 * before a test makes its listener, so the listener's task arrives in taskStarted and its changes
 * in taskChanged. A step also processes pending events; several tests queue a zero timer so that
 * their code runs inside the next step.
 */
#include "UI/common/vkProgressListener.h"

#include "UI/common/vkSharedGLWidget.h"

#include "OpenGL/vkScopedGLContext.h"

#include <vkProgressManager.h>
#include <vkProgressTask.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGLContext>
#include <QGLWidget>
#include <QList>
#include <QTimer>

namespace {

using Vostrek::UI::ProgressManager;
using Vostrek::UI::ProgressTask;

// Stands in for the progress window: keeps the tasks and every percentage
// they show.
class RecordingProgressManager : public ProgressManager
{
public:
    RecordingProgressManager() { setDefaultManager(this); }
    ~RecordingProgressManager() override { setDefaultManager(nullptr); }

    void taskStarted(ProgressTask *task) override { tasks.append(task); }
    void taskChanged(ProgressTask *task) override
    {
        // A percentage equal to the last one is left out, so steps that show the same value add no
        // entry.
        if (values.isEmpty() || values.last() != task->progress())
            values.append(task->progress());
        messages.append(task->message());
    }
    void taskFinished(ProgressTask *task) override { tasks.removeAll(task); }

    QList<ProgressTask *> tasks;
    QList<int> values;
    QStringList messages;
};

class ProgressListenerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(sharedGLWidget()->isValid()) << "no GL context on the test display"; }

    // Built before the test body runs and destroyed after it, so it outlives the listeners made
    // there.
    RecordingProgressManager manager;
};

TEST_F(ProgressListenerTest, StepsReportTheirShareOfTheTotal)
{
    {
        Prax::ProgressListener listener(QStringLiteral("Saving"), QStringLiteral("project.tavrine"));
        ASSERT_EQ(manager.tasks.size(), 1);
        ProgressTask *task = manager.tasks.first();
        EXPECT_EQ(task->title(), QStringLiteral("Saving"));
        EXPECT_EQ(task->message(), QStringLiteral("project.tavrine"));
        EXPECT_EQ(task->maximum(), 100);
        EXPECT_EQ(task->showDelayMs(), 600);
        EXPECT_EQ(task->progress(), 0);
        manager.values.clear();

        listener.setTotal(3);
        for (int k = 0; k < 3; ++k)
            listener.step(1);
        // Shares are cut down, not rounded: 2 of 3 is 66.7 percent and shows as 66.
        EXPECT_EQ(manager.values, QList<int>({33, 66, 100}));
        EXPECT_FALSE(listener.isCancelled());
    }
    EXPECT_TRUE(manager.tasks.isEmpty()) << "the display goes with the listener";

    Prax::ProgressListener positioned(QStringLiteral("Loading"), QString());
    manager.values.clear();
    positioned.setTotal(10);
    // Shows 4 of 10 as 40 and leaves 2 as the increment, so the next step moves to 6 and shows 60.
    positioned.setProgress(4, 2);
    positioned.step(1);
    EXPECT_EQ(manager.values, QList<int>({40, 60})) << "a step goes on from position + increment";
}

TEST_F(ProgressListenerTest, WithoutATotalStepsCountWholeHundreds)
{
    Prax::ProgressListener listener(QStringLiteral("Loading"), QString());
    ProgressTask *task = manager.tasks.first();
    listener.step(1);
    EXPECT_EQ(task->progress(), 100);
    listener.step(1);
    listener.step(5);
    EXPECT_EQ(task->progress(), 100) << "200 and more are held at the task's maximum";
    EXPECT_EQ(manager.values, QList<int>({100}));
}

TEST_F(ProgressListenerTest, AZeroStepRepeatsTheValueAndStillProcessesEvents)
{
    Prax::ProgressListener listener(QStringLiteral("Loading"), QString());
    listener.setTotal(4);
    // The first step moves on by 1 even with 0 as its argument, since the argument is the
    // increment for the step after it. The steps 0, 0 and 1 therefore show 1 of 4, and the last
    // one moves to 2 of 4.
    listener.step(0);
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    listener.step(0);
    EXPECT_TRUE(ran);
    listener.step(1);
    EXPECT_EQ(manager.values, QList<int>({25})) << "the same position three times";
    listener.step(1);
    EXPECT_EQ(manager.values, QList<int>({25, 50}));
}

TEST_F(ProgressListenerTest, APaintDuringAStepLeavesTheEarlierContextCurrent)
{
    Prax::ProgressListener listener(QStringLiteral("Loading"), QString());
    listener.setTotal(2);
    QGLWidget viewer(nullptr, sharedGLWidget());
    viewer.resize(32, 32);
    viewer.show();
    ASSERT_TRUE(viewer.isValid());
    // Delivers the events of the first showing now, before the contexts are compared.
    QCoreApplication::processEvents();

    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    ASSERT_EQ(QGLContext::currentContext(), sharedGLWidget()->context());
    const QGLContext *currentDuringPaint = nullptr;
    QTimer::singleShot(0, &viewer, [&] {
        viewer.repaint();
        currentDuringPaint = QGLContext::currentContext();
    });
    // Processing events fires the timer and its repaint; the listener must then put back the
    // context that scope made current.
    listener.step(1);
    EXPECT_EQ(currentDuringPaint, viewer.context()) << "the paint made the viewer's context current";
    EXPECT_EQ(QGLContext::currentContext(), sharedGLWidget()->context());

    // With no context current before the step, none is afterwards.
    sharedGLWidget()->doneCurrent();
    QTimer::singleShot(0, &viewer, [&] { viewer.makeCurrent(); });
    listener.step(1);
    EXPECT_EQ(QGLContext::currentContext(), nullptr);
}

TEST_F(ProgressListenerTest, CancellingTheTaskIsSeenByTheListener)
{
    Prax::ProgressListener listener(QStringLiteral("Loading"), QString());
    listener.setTotal(5);
    listener.step(1);
    ASSERT_FALSE(listener.isCancelled());
    // Queued rather than called, so the cancel arrives while the next step processes events.
    QTimer::singleShot(0, manager.tasks.first(), &ProgressTask::cancel);
    listener.step(1);
    EXPECT_TRUE(listener.isCancelled());
    listener.step(1);
    EXPECT_EQ(manager.values.last(), 60) << "the listener itself never stops an operation";
}

} // namespace
