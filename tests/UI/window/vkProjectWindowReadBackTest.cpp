#include <GL/glew.h>

#include "UI/vkApplicationWindowsTest.h"
#include "UI/vkPromptRecorder.h"
#include "UI/vkUITestSupport.h"

#include "UI/controller/vkProjectController.h"
#include "UI/window/vkProjectWindow.h"

#include "Model/archive/vkPraxColorFile.h"
#include "Model/archive/vkSqlProjectFile.h"
#include "Model/looks/vkLook.h"
#include "Model/project/vkProject.h"

#include <common/vkDescriptorLimit.h>
#include <common/vkReadOnlyFolder.h>
#include <common/vkTestSupport.h>

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The project's own file, with what happens to the file on disk between a
// save's commit and its read-back: set up by before, taken back by after.
class ReadBackUnder : public Prax::SqlProjectFile
{
public:
    using SqlProjectFile::SqlProjectFile;

    bool readsBack(const QVector<QPair<QString, QByteArray>> &entries, QString *error,
                   const Progress &progress) override
    {
        // Copies: a hook may replace itself.
        if (const std::function<void()> hook = before)
            hook();
        const bool read = SqlProjectFile::readsBack(entries, error, progress);
        if (const std::function<void()> hook = after)
            hook();
        return read;
    }

    std::function<void()> before;
    std::function<void()> after;
};

// A save whose read-back fails for another reason than damage landed, and
// the file is whole: the window says the save may be in the file but could
// not be checked, in the system's or the database's words, and does not call
// the file damaged, blame the folder, or offer another name for it. The work
// stays unsaved, with its side file, and the next save, the cause gone,
// succeeds.
class ProjectWindowReadBackTest : public VkUITest::ApplicationWindowsTest
{
};

TEST_F(ProjectWindowReadBackTest, AReadBackThatFailsForAnotherReasonThanDamageShowsTheSaveFailureBox)
{
    enum class Cause { NoDescriptorLeft, Locked, Unreadable };
    struct Case
    {
        const char *name;
        Cause cause;
        const char *words;
    };
    const Case cases[] = {
        {"no descriptor left", Cause::NoDescriptorLeft, "Too many open files"},
        {"another program holds the file locked", Cause::Locked, "database is locked"},
        {"the file made unreadable to its user", Cause::Unreadable, "Permission denied"},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = copyProject(QStringLiteral("Project%1.pxi").arg(++round));
        {
            VkTest::PromptRecorder prompts;
            ASSERT_TRUE(m_app->openFile(file));
            ASSERT_EQ(prompts.messageCount(), 0);
        }
        QPointer<Prax::ProjectWindow> window;
        for (Prax::ProjectWindow *open : VkUITest::projectWindows()) {
            if (open->controller() && open->controller()->project
                && open->controller()->project->projectFilePath() == file)
                window = open;
        }
        ASSERT_TRUE(window);
        window->show();
        Prax::ProjectController *controller = window->controller();
        Prax::Project *project = controller->project.data();
        QCoreApplication::processEvents();

        // The window's file opened again in its place: it shares the
        // window's lock, as a reopen does.
        auto *hooked = new ReadBackUnder(file, nullptr);
        hooked->adoptWriterLock(project->m_projectFile->writerLock());
        QString error;
        ASSERT_TRUE(hooked->open(&error, false)) << error.toStdString();
        project->m_projectFile.reset(hooked);

        std::unique_ptr<VkTest::DescriptorLimit> limit;
        // Root reads whatever the permissions say, unless it obeys them.
        std::unique_ptr<VkTest::PermissionsObeyed> obeyed;
        Prax::PraxColorFile other(file.toStdString());
        switch (c.cause) {
        case Cause::NoDescriptorLeft:
            hooked->before = [&limit] { limit.reset(new VkTest::DescriptorLimit); };
            hooked->after = [&limit] { limit.reset(); };
            break;
        case Cause::Locked:
            // Once: the lock is let go after the save's own read-back.
            hooked->before = [&other, hooked] {
                hooked->before = nullptr;
                std::string otherError;
                ASSERT_TRUE(other.open(otherError, false)) << otherError;
                ASSERT_EQ(sqlite3_exec(other.databaseHandle(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
                          SQLITE_OK);
            };
            hooked->after = [&other, hooked] {
                hooked->after = nullptr;
                sqlite3_exec(other.databaseHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
                other.close();
            };
            break;
        case Cause::Unreadable:
            hooked->before = [&file, &obeyed] {
                QFile::setPermissions(file, QFileDevice::Permissions());
                obeyed.reset(new VkTest::PermissionsObeyed);
            };
            hooked->after = [&file, &obeyed] {
                obeyed.reset();
                QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            };
            break;
        }

        const QString edit = QStringLiteral("Edited %1").arg(round);
        controller->setObjectProperty({project->workingLook()}, QStringLiteral("name"), QStringLiteral("Name"), edit);
        ASSERT_TRUE(project->saveToTmpFile());
        const QString side = project->tmpFilePath();
        {
            VkTest::PromptRecorder prompts;
            ASSERT_TRUE(QMetaObject::invokeMethod(window, "save"));
            ASSERT_EQ(prompts.messageCount(), 1);
            const Prax::MessageRequest &box = prompts.messages.first();
            EXPECT_EQ(box.icon, QMessageBox::Warning);
            EXPECT_EQ(box.title, QStringLiteral("Save"));
            EXPECT_EQ(box.text,
                      QStringLiteral("The project may have been saved into the file %1, but the file "
                                     "could not be read back to check the save, so the changes stay "
                                     "marked unsaved.")
                          .arg(file));
            EXPECT_EQ(box.informativeText, QStringLiteral("The saved project could not be read back from its file: %1.")
                                               .arg(QLatin1String(c.words)));
            EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            EXPECT_TRUE(prompts.fileDialogs.isEmpty());
        }
        EXPECT_TRUE(window->isWindowModified());
        EXPECT_TRUE(controller->isModified());
        EXPECT_TRUE(QFileInfo::exists(side)) << "the side file stays";
        EXPECT_EQ(project->projectFilePath(), file);
        // The save landed in a file that reads whole.
        {
            Prax::Project reopened;
            ASSERT_TRUE(reopened.open(file, error, true)) << error.toStdString();
            EXPECT_TRUE(reopened.m_projectFile->readFile(QStringLiteral("Project.xml")).contains(edit.toUtf8()));
        }

        hooked->before = nullptr;
        hooked->after = nullptr;
        {
            VkTest::PromptRecorder prompts;
            ASSERT_TRUE(QMetaObject::invokeMethod(window, "save"));
            EXPECT_EQ(prompts.messageCount(), 0);
        }
        EXPECT_FALSE(window->isWindowModified());
        EXPECT_FALSE(QFileInfo::exists(side));
        if (round == 1)
            VkTest::saveScreenshot(VkUITest::windowShot(window), QStringLiteral("read-back-not-damage-saved"));
        delete window;
    }
}

} // namespace
