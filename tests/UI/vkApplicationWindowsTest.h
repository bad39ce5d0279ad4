#pragma once

#include "UI/vkTestApplication.h"
#include "UI/vkUITestSupport.h"

#include "UI/shell/vkApplicationController.h"
#include "UI/window/vkProjectWindow.h"
#include "UI/common/vkRecentFiles.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

namespace VkUITest {

// Base fixture of tests through the application's controller and its real
// project windows. A window that refuses to close stays listed during each
// test, so that closing the last project never ends the test program; the
// project windows left at the end are deleted and the recent files cleared.
class ApplicationWindowsTest : public ::testing::Test
{
protected:
    class RefusingWidget : public QWidget
    {
    protected:
        void closeEvent(QCloseEvent *event) override { event->ignore(); }
    };

    void SetUp() override
    {
        m_app = VkTest::applicationController();
        ASSERT_TRUE(m_app);
        m_app->addWindow(&m_guard);
        m_windowsBefore = projectWindows().size();
    }

    void TearDown() override
    {
        for (Prax::ProjectWindow *window : projectWindows())
            delete window;
        m_app->removeWindow(&m_guard);
        m_app->recentFiles()->clearRecentFiles();
    }

    QString path(const QString &name) const { return QDir(m_folder.path()).filePath(name); }

    // A copy of the generated project under name.
    QString copyProject(const QString &name)
    {
        QString error;
        const QString target = path(name);
        EXPECT_TRUE(copyGeneratedProject(target, &error)) << error.toStdString();
        return target;
    }

    Prax::ApplicationController *m_app = nullptr;
    RefusingWidget m_guard;
    int m_windowsBefore = 0;
    QTemporaryDir m_folder;
};

} // namespace VkUITest
