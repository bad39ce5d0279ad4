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
