#include <vkDialogProgressManager.h>
#include <vkProgressTask.h>
#include <vkProgressWidget.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace Vostrek::UI;

TEST(ProgressTask, WithoutAnyManagerItStillAnswers)
{
    ProgressManager::setDefaultManager(nullptr);
    ProgressTask task(QStringLiteral("Rendering"), 100, 6, nullptr, nullptr);
    task.setMessage(QStringLiteral("frame 1"));
    task.setProgress(250);
    EXPECT_EQ(task.progress(), 100) << "clamped to the maximum";
    EXPECT_FALSE(task.isCancelled());
    task.cancel();
    EXPECT_TRUE(task.isCancelled());
}

TEST(DialogProgressManager, ShowsTasksAndPassesOnCancel)
{
    DialogProgressManager manager;
    EXPECT_EQ(ProgressManager::defaultManager(), &manager);
    {
        ProgressTask task(QStringLiteral("Saving"), 100, 0, nullptr, nullptr);
        EXPECT_EQ(task.manager(), &manager);
        ASSERT_NE(manager.dialog(), nullptr);
        EXPECT_TRUE(manager.dialog()->isVisible());
        ProgressWidget *row = manager.widgetOf(&task);
        ASSERT_NE(row, nullptr);

        task.setMessage(QStringLiteral("textures"));
        task.setProgress(40);
        QCoreApplication::processEvents();
        EXPECT_EQ(row->progressBar()->value(), 40);

        ProgressTask child(QStringLiteral("Textures"), 10, 0, &task);
        EXPECT_EQ(child.manager(), &manager) << "a sub-task shows where its parent does";
        QTest::mouseClick(row->cancelButton(), Qt::LeftButton);
        EXPECT_TRUE(task.isCancelled());
        EXPECT_TRUE(child.isCancelled()) << "cancelling a task cancels its sub-tasks";
        EXPECT_FALSE(row->cancelButton()->isEnabled());
    }
    EXPECT_FALSE(manager.dialog()->isVisible()) << "the window goes with the last task";
}

// A step that can no longer be given up offers no Cancel: neither the
// button nor Escape stops it, and the window stays up until it ends.
TEST(DialogProgressManager, ATaskPastGivingUpOffersNoCancel)
{
    DialogProgressManager manager;
    ProgressTask task(QStringLiteral("Saving"), 100, 0, nullptr, &manager);
    ProgressWidget *row = manager.widgetOf(&task);
    ASSERT_NE(row, nullptr);
    manager.dialog()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(manager.dialog(), 10000));
    EXPECT_TRUE(row->cancelButton()->isVisible());

    task.setCancellable(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(row->cancelButton()->isVisible());
    QTest::keyClick(manager.dialog(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(task.isCancelled());
    EXPECT_TRUE(manager.dialog()->isVisible()) << "Escape took the window of a task going on";
    task.cancel();
    EXPECT_FALSE(task.isCancelled());

    task.setCancellable(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(row->cancelButton()->isVisible());
    QTest::keyClick(manager.dialog(), Qt::Key_Escape);
    EXPECT_TRUE(task.isCancelled());
}

TEST(DialogProgressManager, QuickTasksAreNeverShown)
{
    DialogProgressManager manager;
    {
        ProgressTask task(QStringLiteral("Loading"), 100, 6, nullptr, &manager);
        task.setProgress(50);
        QCoreApplication::processEvents();
        EXPECT_EQ(manager.widgetOf(&task), nullptr);
    }
    // The pending show of the finished task must do nothing.
    QTest::qWait(700);
    EXPECT_TRUE(manager.dialog() == nullptr || !manager.dialog()->isVisible());

    auto slow = std::make_unique<ProgressTask>(QStringLiteral("Loading"), 100, 1, nullptr, &manager);
    EXPECT_TRUE(QTest::qWaitFor([&] { return manager.widgetOf(slow.get()) != nullptr; }, 10000))
        << "shown once its delay has passed";
    ASSERT_NE(manager.dialog(), nullptr);
    EXPECT_TRUE(manager.dialog()->isVisible());
    slow.reset();
    EXPECT_FALSE(manager.dialog()->isVisible());
}
