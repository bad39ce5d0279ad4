#include <GL/glew.h>

#include "UI/vkApplicationWindowsTest.h"
#include "UI/vkPromptRecorder.h"
#include "UI/vkUITestSupport.h"
#include "common/vkFileLockHolder.h"

#include "UI/controller/vkProjectController.h"
#include "UI/shell/vkApplicationController.h"
#include "UI/window/vkProjectWindow.h"

#include "Model/project/vkProject.h"

#include <Model/vkProjectTestSupport.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>

namespace {

using VkUITest::projectWindows;

// Writing onto a file another process holds (a forked child holding its
// lock) while still other processes' locks come and go, as on a desktop
// with a database program or a browser running.
class ProjectHeldUnderLockTrafficTest : public VkUITest::ApplicationWindowsTest
{
protected:
    void closeWindow(Prax::ProjectWindow *window, VkTest::PromptRecorder &prompts)
    {
        QPointer<Prax::ProjectWindow> closing(window);
        prompts.answerMessage(QMessageBox::Discard);
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete closing;
    }
};

} // namespace

// Save As, Save a Copy and Export To Tavrine onto the held file, from a
// window of its own, and Save As onto its own name from a window opened
// read-only beside the holder: refused every time, the file untouched.
TEST_F(ProjectHeldUnderLockTrafficTest, WritingOntoAHeldFileIsRefusedEveryTime)
{
    const QString own = copyProject(QStringLiteral("Own.pxi"));
    const QString held = copyProject(QStringLiteral("Held.pxi"));
    const QByteArray heldBytes = VkTest::readDisk(held);
    VkTest::FlockHolder holder(held);
    ASSERT_TRUE(holder.holds());
    QTemporaryDir churnFolder;
    ASSERT_TRUE(churnFolder.isValid());
    VkTest::LockChurn churn(VkTest::LockChurn::makeFiles(churnFolder.path(), 400));
    ASSERT_TRUE(churn.runs());

    const struct
    {
        const char *name;
        bool readOnlyWindow;
        const char *command;
    } rows[] = {
        {"Save As from a window of its own", false, "saveAs"},
        {"Save a Copy from a window of its own", false, "saveCopyAs"},
        {"Export To Tavrine from a window of its own", false, "exportToTavrine"},
        {"Save As onto its own name from the read-only window", true, "saveAs"},
    };
    constexpr int kAttempts = 30;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        VkTest::PromptRecorder prompts;
        if (row.readOnlyWindow)
            prompts.answerMessage(QMessageBox::Open);
        ASSERT_TRUE(m_app->openFile(row.readOnlyWindow ? held : own));
        Prax::ProjectWindow *window = projectWindows().last();
        ASSERT_EQ(window->controller()->project->isReadOnly(), row.readOnlyWindow);
        window->controller()->markUnsaved();
        const QString current = window->controller()->project->projectFilePath();
        int wentThrough = 0;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            const int before = prompts.messageCount();
            prompts.answerFile({held});
            ASSERT_TRUE(QMetaObject::invokeMethod(window, row.command));
            const bool refused = prompts.messageCount() == before + 1
                && prompts.messages.last().title == QStringLiteral("Error")
                && prompts.messages.last().text.startsWith(
                    QStringLiteral("The file %1 is open for writing in ").arg(held));
            if (!refused)
                ++wentThrough;
            if (!refused || VkTest::readDisk(held) != heldBytes
                || window->controller()->project->projectFilePath() != current)
                break;
        }
        EXPECT_EQ(wentThrough, 0) << "of " << kAttempts << " attempts";
        EXPECT_EQ(VkTest::readDisk(held), heldBytes);
        EXPECT_EQ(window->controller()->project->projectFilePath(), current);
        EXPECT_TRUE(window->controller()->isModified());
        closeWindow(window, prompts);
    }
}
