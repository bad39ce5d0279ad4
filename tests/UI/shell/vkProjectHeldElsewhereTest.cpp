#include <GL/glew.h>

#include "UI/vkApplicationWindowsTest.h"
#include "UI/vkPromptRecorder.h"
#include "UI/vkUITestSupport.h"
#include "common/vkFileLockHolder.h"
#include "common/vkReadOnlyFolder.h"

#include "UI/common/vkRecentFiles.h"
#include "UI/common/vkStagedFileCopy.h"
#include "UI/controller/vkProjectController.h"
#include "UI/shell/vkApplicationController.h"
#include "UI/window/vkProjectWindow.h"
#include "UI/window/vkTargetHold.h"

#include "Model/archive/vkPraxColorFile.h"
#include "Model/archive/vkSqlProjectFile.h"
#include "Model/objects/vkTexture.h"
#include "Model/project/vkProject.h"
#include "Model/settings/vkSettingsNames.h"

#include <Model/vkProjectTestSupport.h>

#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileOpenEvent>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>

#include <functional>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using VkUITest::projectWindows;

// Opening and saving while another process of the application has the
// project file open for writing (a forked child holding its lock).
class ProjectHeldElsewhereTest : public VkUITest::ApplicationWindowsTest
{
protected:
    // Closes the window answering its unsaved-changes question with answer.
    void closeWindow(Prax::ProjectWindow *window, VkTest::PromptRecorder &prompts, QMessageBox::StandardButton answer)
    {
        QPointer<Prax::ProjectWindow> closing(window);
        prompts.answerMessage(answer);
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete closing;
    }

    // The project window on the file at path, if any.
    static Prax::ProjectWindow *windowOn(const QString &path)
    {
        for (Prax::ProjectWindow *window : projectWindows()) {
            if (window->controller() && window->controller()->project
                && window->controller()->project->projectFilePath() == path)
                return window;
        }
        return nullptr;
    }
};

} // namespace

// Every way into a file another process writes asks, naming that process,
// and opens it read-only or not at all. The read-only window's Save says
// why and offers Save As; neither it nor closing it writes, renames or
// removes the file or the other process's side file.
TEST_F(ProjectHeldElsewhereTest, EveryWayInAsksAndOpensReadOnly)
{
    const QString file = copyProject(QStringLiteral("Held.pxi"));
    // The holder's autosave, newer than the file: not offered, not removed.
    // Written as the holder writes it, naming the file as its owner: the
    // read-only window has that file open, and only its read-only state
    // keeps it from taking the side file for its own.
    const QString side = file + QStringLiteral("~tmp");
    {
        Prax::Project holders;
        QString error;
        ASSERT_TRUE(holders.open(file, error, true)) << error.toStdString();
        ASSERT_FALSE(holders.m_projectFile->identity().isEmpty());
        ASSERT_TRUE(holders.saveToTmpFile(QByteArray("<prax/>"), QByteArray("<assets/>")));
    }
    {
        QFile touched(side);
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    }
    const QByteArray fileBytes = VkTest::readDisk(file);
    const QByteArray sideBytes = VkTest::readDisk(side);
    VkTest::FlockHolder holder(file);
    ASSERT_TRUE(holder.holds());
    const QString pid = QString::number(holder.pid());

    // The command line, a launch's own window and a hand-over in the
    // running instance open through openFile too.
    const struct
    {
        const char *name;
        std::function<void(VkTest::PromptRecorder &)> open;
    } routes[] = {
        {"command line or hand-over", [&](VkTest::PromptRecorder &) { m_app->openFile(file); }},
        {"open dialog",
         [&](VkTest::PromptRecorder &prompts) {
             prompts.answerFile({file});
             m_app->open();
         }},
        {"recent entry", [&](VkTest::PromptRecorder &) { emit m_app->recentFiles()->openRecentFile(file); }},
        {"file-open event",
         [&](VkTest::PromptRecorder &) {
             QCoreApplication::postEvent(m_app, new QFileOpenEvent(file));
             QCoreApplication::processEvents();
         }},
    };
    for (const auto &route : routes) {
        for (const QMessageBox::StandardButton answer : {QMessageBox::Cancel, QMessageBox::Open}) {
            SCOPED_TRACE(std::string(route.name) + (answer == QMessageBox::Open ? ", read-only" : ", cancelled"));
            VkTest::PromptRecorder prompts;
            prompts.answerMessage(answer);
            route.open(prompts);
            ASSERT_EQ(prompts.messageCount(), 1) << "asked once, and the autosave not offered";
            const Prax::MessageRequest &asked = prompts.messages.at(0);
            EXPECT_EQ(asked.title, QStringLiteral("Project Already Open"));
            EXPECT_EQ(asked.text,
                      QStringLiteral("The project %1 is open for writing in another window of Tavrine "
                                     "Lumidor (process %2).")
                          .arg(file, pid));
            EXPECT_EQ(asked.buttons, QMessageBox::Open | QMessageBox::Cancel);
            EXPECT_EQ(asked.buttonTexts.value(QMessageBox::Open), QStringLiteral("Open &Read-Only"));
            if (answer == QMessageBox::Cancel) {
                EXPECT_EQ(projectWindows().size(), m_windowsBefore);
                continue;
            }
            ASSERT_EQ(projectWindows().size(), m_windowsBefore + 1);
            Prax::ProjectWindow *window = projectWindows().last();
            EXPECT_EQ(window->windowTitle(), QStringLiteral("Held[*] [Read-only]"));
            Prax::Project *project = window->controller()->project.data();
            EXPECT_TRUE(project->isReadOnly());

            // Save says why and offers Save As, here cancelled.
            window->controller()->markUnsaved();
            const int dialogs = prompts.fileDialogs.size();
            prompts.answerMessage(QMessageBox::Cancel);
            ASSERT_TRUE(QMetaObject::invokeMethod(window, "save"));
            ASSERT_EQ(prompts.messageCount(), 2);
            EXPECT_EQ(prompts.messages.at(1).title, QStringLiteral("Save"));
            EXPECT_TRUE(prompts.messages.at(1).text.contains(QStringLiteral("(process %1)").arg(pid)))
                << prompts.messages.at(1).text.toStdString();
            EXPECT_EQ(prompts.messages.at(1).buttonTexts.value(QMessageBox::Save), QStringLiteral("Save &As..."));
            EXPECT_EQ(prompts.fileDialogs.size(), dialogs) << "Save As went on although cancelled";
            EXPECT_TRUE(window->controller()->isModified());

            // Closing asks as for any file; Don't Save leaves the side file.
            closeWindow(window, prompts, QMessageBox::Discard);
            ASSERT_EQ(prompts.messageCount(), 3);
            EXPECT_EQ(prompts.messages.at(2).title, QStringLiteral("Unsaved Changes"));
            EXPECT_EQ(projectWindows().size(), m_windowsBefore);
            EXPECT_EQ(VkTest::readDisk(file), fileBytes);
            EXPECT_EQ(VkTest::readDisk(side), sideBytes);
        }
    }

    // Save As gives the work a file of its own, written and writable, and
    // autosaved as any.
    {
        SCOPED_TRACE("Save As from the read-only window");
        QSettings settings;
        settings.setValue(QLatin1String(Prax::SettingsNamesUI::kAutoSaveEnabled), true);
        settings.setValue(QLatin1String(Prax::SettingsNamesUI::kAutoSaveInterval), 3600);
        VkTest::PromptRecorder prompts;
        prompts.answerMessage(QMessageBox::Open);
        ASSERT_TRUE(m_app->openFile(file));
        Prax::ProjectWindow *window = projectWindows().last();
        EXPECT_EQ(window->controller()->autoSaveTimerId, -1) << "a read-only window autosaves";
        window->controller()->markUnsaved();
        const QString mine = path(QStringLiteral("Mine.pxi"));
        prompts.answerMessage(QMessageBox::Save);
        prompts.answerFile({mine});
        ASSERT_TRUE(QMetaObject::invokeMethod(window, "save"));
        EXPECT_FALSE(window->controller()->isModified());
        EXPECT_EQ(window->controller()->project->projectFilePath(), mine);
        EXPECT_FALSE(window->controller()->project->isReadOnly());
        EXPECT_TRUE(window->controller()->project->heldElsewhereBy().isEmpty());
        EXPECT_FALSE(VkTest::anotherProcessCanLock(mine)) << "the new file is this window's";
        Prax::ProjectController *controller = window->controller();
        ASSERT_NE(controller->autoSaveTimerId, -1) << "the window with a file of its own does not autosave";
        controller->markUnsaved();
        QTimerEvent tick(controller->autoSaveTimerId);
        QCoreApplication::sendEvent(controller, &tick);
        EXPECT_TRUE(QFile::exists(mine + QStringLiteral("~tmp")));
        EXPECT_EQ(VkTest::readDisk(file), fileBytes);
        EXPECT_EQ(VkTest::readDisk(side), sideBytes);
        closeWindow(window, prompts, QMessageBox::Discard);
        settings.remove(QLatin1String(Prax::SettingsNamesUI::kAutoSaveEnabled));
        settings.remove(QLatin1String(Prax::SettingsNamesUI::kAutoSaveInterval));
    }

    // Once the holder is gone (killed, as a crash ends it), the file opens
    // for writing with no question but the autosave's.
    holder.kill();
    {
        SCOPED_TRACE("holder killed");
        VkTest::PromptRecorder prompts;
        prompts.answerMessage(QMessageBox::No);
        ASSERT_TRUE(m_app->openFile(file));
        ASSERT_EQ(prompts.messageCount(), 1);
        EXPECT_TRUE(prompts.messages.at(0).text.startsWith(QStringLiteral("A newer version of this project exists")));
        Prax::ProjectWindow *window = projectWindows().last();
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Held[*]"));
        EXPECT_FALSE(window->controller()->project->isReadOnly());
        EXPECT_FALSE(VkTest::anotherProcessCanLock(file));
        closeWindow(window, prompts, QMessageBox::Discard);
        EXPECT_TRUE(VkTest::anotherProcessCanLock(file)) << "closing the window let go of the file";
    }
}

// Every way a window writes or reopens its project file leaves that file
// locked by the window, and a file it left free: another process meeting
// it afterwards never writes it too. Save As onto the project's own name
// renames a new file over the old one, which the lock has to follow.
TEST_F(ProjectHeldElsewhereTest, EveryWriteLeavesTheFileHeldByItsWindow)
{
    QSettings settings;
    settings.setValue(QLatin1String(Prax::SettingsNamesUI::kAutoSaveEnabled), true);
    settings.setValue(QLatin1String(Prax::SettingsNamesUI::kAutoSaveInterval), 3600);
    enum class Way { Save, AutosaveTick, SaveAsOwnName, SaveAsNewName, SaveCopy, OpenedFromSideFile };
    const struct
    {
        const char *name;
        Way way;
    } rows[] = {
        {"Save", Way::Save},
        {"an autosave tick", Way::AutosaveTick},
        {"Save As onto its own name", Way::SaveAsOwnName},
        {"Save As onto a new name", Way::SaveAsNewName},
        {"Save a Copy", Way::SaveCopy},
        {"opened from its side file", Way::OpenedFromSideFile},
    };
    int index = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = copyProject(QStringLiteral("Written%1.pxi").arg(++index));
        const QString other = path(QStringLiteral("Other%1.pxi").arg(index));
        VkTest::PromptRecorder prompts;
        if (row.way == Way::OpenedFromSideFile) {
            const QString side = file + QStringLiteral("~tmp");
            ASSERT_TRUE(QFile::copy(file, side));
            QFile touched(side);
            ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
            ASSERT_TRUE(
                touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
            prompts.answerMessage(QMessageBox::Yes);
        }
        ASSERT_TRUE(m_app->openFile(file));
        Prax::ProjectWindow *window = projectWindows().last();
        Prax::ProjectController *controller = window->controller();
        ASSERT_FALSE(controller->project->isReadOnly());
        controller->markUnsaved();
        // The file the window is on once the way is done, and the one it
        // left, if any.
        QString held = file;
        QString left;
        switch (row.way) {
        case Way::Save:
            ASSERT_TRUE(QMetaObject::invokeMethod(window, "save"));
            break;
        case Way::AutosaveTick: {
            ASSERT_TRUE(controller->updateAutoSaveTimer());
            QTimerEvent tick(controller->autoSaveTimerId);
            QCoreApplication::sendEvent(controller, &tick);
            EXPECT_TRUE(QFile::exists(controller->project->tmpFilePath()));
            break;
        }
        case Way::SaveAsOwnName:
            prompts.answerFile({file});
            ASSERT_TRUE(QMetaObject::invokeMethod(window, "saveAs"));
            break;
        case Way::SaveAsNewName:
            prompts.answerFile({other});
            ASSERT_TRUE(QMetaObject::invokeMethod(window, "saveAs"));
            held = other;
            left = file;
            break;
        case Way::SaveCopy:
            prompts.answerFile({other});
            ASSERT_TRUE(QMetaObject::invokeMethod(window, "saveCopyAs"));
            ASSERT_TRUE(QFile::exists(other));
            left = other;
            break;
        case Way::OpenedFromSideFile:
            break;
        }
        EXPECT_EQ(controller->project->projectFilePath(), held);
        EXPECT_FALSE(VkTest::anotherProcessCanLock(held)) << "another process could write the window's file";
        if (!left.isEmpty()) {
            EXPECT_TRUE(VkTest::anotherProcessCanLock(left)) << "the window still holds a file it is not on";
        }
        closeWindow(window, prompts, QMessageBox::Discard);
        EXPECT_TRUE(VkTest::anotherProcessCanLock(held)) << "closing the window let go of the file";
    }
    settings.remove(QLatin1String(Prax::SettingsNamesUI::kAutoSaveEnabled));
    settings.remove(QLatin1String(Prax::SettingsNamesUI::kAutoSaveInterval));
}

// A window opened read-only beside the process that writes the file does
// not save onto that file under its own name either.
TEST_F(ProjectHeldElsewhereTest, AReadOnlyWindowsSaveAsOntoItsOwnNameIsRefused)
{
    const QString file = copyProject(QStringLiteral("Held.pxi"));
    const QByteArray fileBytes = VkTest::readDisk(file);
    VkTest::FlockHolder holder(file);
    ASSERT_TRUE(holder.holds());
    VkTest::PromptRecorder prompts;
    prompts.answerMessage(QMessageBox::Open);
    ASSERT_TRUE(m_app->openFile(file));
    Prax::ProjectWindow *window = projectWindows().last();
    ASSERT_TRUE(window->controller()->project->isReadOnly());
    window->controller()->markUnsaved();
    const int before = prompts.messageCount();
    prompts.answerFile({file});
    ASSERT_TRUE(QMetaObject::invokeMethod(window, "saveAs"));
    ASSERT_EQ(prompts.messageCount(), before + 1);
    EXPECT_TRUE(prompts.messages.last().text.startsWith(
        QStringLiteral("The file %1 is open for writing in another window").arg(file)))
        << prompts.messages.last().text.toStdString();
    EXPECT_EQ(VkTest::readDisk(file), fileBytes);
    EXPECT_TRUE(window->controller()->isModified());
    EXPECT_TRUE(window->controller()->project->isReadOnly());
    closeWindow(window, prompts, QMessageBox::Discard);
}

// Save As, Save a Copy and an export onto a file another process writes are
// refused, naming that process; the work stays in the window.
TEST_F(ProjectHeldElsewhereTest, WritingOntoAFileAnotherProcessHoldsIsRefused)
{
    const QString own = copyProject(QStringLiteral("Own.pxi"));
    const QString held = copyProject(QStringLiteral("Other.pxi"));
    const QByteArray heldBytes = VkTest::readDisk(held);
    VkTest::FlockHolder holder(held);
    ASSERT_TRUE(holder.holds());
    VkTest::PromptRecorder prompts;
    ASSERT_TRUE(m_app->openFile(own));
    Prax::ProjectWindow *window = projectWindows().last();
    window->controller()->markUnsaved();
    const struct
    {
        const char *command;
        const char *left;
    } cases[] = {
        {"saveAs", "the work stays in this window."},
        {"saveCopyAs", "the work stays in this window."},
        {"exportToTavrine", "nothing was exported."},
        {"exportTo3D", "nothing was exported."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        const int before = prompts.messageCount();
        prompts.answerFile({held});
        ASSERT_TRUE(QMetaObject::invokeMethod(window, c.command));
        ASSERT_EQ(prompts.messageCount(), before + 1);
        EXPECT_EQ(prompts.messages.last().title, QStringLiteral("Error"));
        EXPECT_EQ(prompts.messages.last().text,
                  QStringLiteral("The file %1 is open for writing in another window of Tavrine Lumidor (process "
                                 "%2).\nClose it there first or choose another name; %3")
                      .arg(held)
                      .arg(holder.pid())
                      .arg(QLatin1String(c.left)));
        EXPECT_EQ(VkTest::readDisk(held), heldBytes);
        EXPECT_EQ(window->controller()->project->projectFilePath(), own);
        EXPECT_TRUE(window->controller()->isModified());
    }
    closeWindow(window, prompts, QMessageBox::Discard);
}

// Don't Save removes the side file only when this project wrote it: one
// beside the path written for the file that replaced this one on disk is
// that project's.
TEST_F(ProjectHeldElsewhereTest, DontSaveLeavesAnotherProjectsSideFile)
{
    const QString file = copyProject(QStringLiteral("Replaced.pxi"));
    VkTest::PromptRecorder prompts;
    ASSERT_TRUE(m_app->openFile(file));
    Prax::ProjectWindow *window = projectWindows().last();
    window->controller()->markUnsaved();

    // Another project (a copy with an identity of its own) takes the path
    // and autosaves beside it.
    const QString other = path(QStringLiteral("Other.pxi"));
    {
        Prax::SqlProjectFile source(file, nullptr);
        QString error;
        ASSERT_TRUE(source.open(&error, true)) << error.toStdString();
        ASSERT_TRUE(source.copyTo(other, &error)) << error.toStdString();
    }
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::rename(other, file));
    const QString side = file + QStringLiteral("~tmp");
    {
        Prax::Project replacing;
        QString error;
        ASSERT_TRUE(replacing.open(file, error, false)) << error.toStdString();
        ASSERT_TRUE(replacing.saveToTmpFile(QByteArray("<prax/>"), QByteArray("<assets/>")));
    }
    ASSERT_TRUE(QFile::exists(side));
    closeWindow(window, prompts, QMessageBox::Discard);
    ASSERT_GE(prompts.messageCount(), 1);
    EXPECT_EQ(prompts.messages.last().title, QStringLiteral("Unsaved Changes"));
    EXPECT_TRUE(QFile::exists(side)) << "Don't Save removed another project's side file";
}

// The read-only window's Save tells what is true when it is chosen: the
// process that held the file when the window opened it may have ended, or
// another taken its place.
TEST_F(ProjectHeldElsewhereTest, TheReadOnlyWindowsSaveTellsWhoHoldsTheFileNow)
{
    const struct
    {
        const char *name;
        bool heldAgain;
    } rows[] = {
        {"the holder ended", false},
        {"another process took the file since", true},
    };
    int index = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = copyProject(QStringLiteral("Held%1.pxi").arg(++index));
        auto first = std::make_unique<VkTest::FlockHolder>(file);
        ASSERT_TRUE(first->holds());
        const qint64 firstPid = first->pid();
        VkTest::PromptRecorder prompts;
        prompts.answerMessage(QMessageBox::Open);
        ASSERT_TRUE(m_app->openFile(file));
        Prax::ProjectWindow *window = projectWindows().last();
        ASSERT_TRUE(window->controller()->project->isReadOnly());
        first->kill();
        std::unique_ptr<VkTest::FlockHolder> second;
        if (row.heldAgain) {
            second = std::make_unique<VkTest::FlockHolder>(file);
            ASSERT_TRUE(second->holds());
        }
        window->controller()->markUnsaved();
        prompts.answerMessage(QMessageBox::Cancel);
        ASSERT_TRUE(QMetaObject::invokeMethod(window, "save"));
        ASSERT_GE(prompts.messageCount(), 2);
        const Prax::MessageRequest &box = prompts.messages.last();
        EXPECT_EQ(box.title, QStringLiteral("Save"));
        EXPECT_FALSE(box.text.contains(QStringLiteral("(process %1)").arg(firstPid))) << box.text.toStdString();
        if (row.heldAgain) {
            EXPECT_EQ(box.text,
                      QStringLiteral("The file %1 is open for writing in another window of Tavrine Lumidor "
                                     "(process %2), and this window opened it read-only: a save here "
                                     "would overwrite what is saved there.")
                          .arg(file)
                          .arg(second->pid()));
        } else {
            EXPECT_EQ(box.text,
                      QStringLiteral("The file %1 is no longer open for writing elsewhere, but this window "
                                     "opened it read-only while it was: a save here would overwrite what "
                                     "was saved there since.")
                          .arg(file));
        }
        EXPECT_EQ(box.buttonTexts.value(QMessageBox::Save), QStringLiteral("Save &As..."));
        EXPECT_TRUE(window->controller()->project->isReadOnly());
        closeWindow(window, prompts, QMessageBox::Discard);
    }
}

// One process has one window on a file, whatever name the file is asked
// for by: another name of an open file brings its window forward.
TEST_F(ProjectHeldElsewhereTest, AnOpenFileUnderAnotherNameBringsItsWindowForward)
{
    const struct
    {
        const char *name;
        std::function<bool(const QString &, const QString &)> makeName;
    } rows[] = {
        {"a hard link",
         [](const QString &file, const QString &name) {
             return ::link(QFile::encodeName(file).constData(), QFile::encodeName(name).constData()) == 0;
         }},
        {"a symbolic link", [](const QString &file, const QString &name) { return QFile::link(file, name); }},
    };
    int index = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ++index;
        const QString file = copyProject(QStringLiteral("Named%1.pxi").arg(index));
        const QString other = path(QStringLiteral("Other%1.pxi").arg(index));
        ASSERT_TRUE(row.makeName(file, other));
        VkTest::PromptRecorder prompts;
        ASSERT_TRUE(m_app->openFile(file));
        Prax::ProjectWindow *window = projectWindows().last();
        EXPECT_TRUE(m_app->openFile(other));
        EXPECT_EQ(projectWindows().size(), m_windowsBefore + 1) << "a second window on the file";
        EXPECT_EQ(prompts.messageCount(), 0);
        EXPECT_EQ(window->controller()->project->projectFilePath(), file);
        for (Prax::ProjectWindow *opened : projectWindows()) {
            if (opened != window)
                closeWindow(opened, prompts, QMessageBox::Discard);
        }
        closeWindow(window, prompts, QMessageBox::Discard);
    }
}

// Two names of one file asked for while the first is still opening (one
// hand-over naming both, or two launches a moment apart) give one window,
// the only writer of the file.
TEST_F(ProjectHeldElsewhereTest, TwoNamesOfOneFileAskedForTogetherGiveOneWindow)
{
    const struct
    {
        const char *name;
        std::function<bool(const QString &, const QString &)> makeName;
    } rows[] = {
        {"a hard link",
         [](const QString &file, const QString &name) {
             return ::link(QFile::encodeName(file).constData(), QFile::encodeName(name).constData()) == 0;
         }},
        {"a symbolic link", [](const QString &file, const QString &name) { return QFile::link(file, name); }},
    };
    int index = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ++index;
        const QString file = copyProject(QStringLiteral("Together%1.pxi").arg(index));
        const QString other = path(QStringLiteral("Link%1.pxi").arg(index));
        ASSERT_TRUE(row.makeName(file, other));
        VkTest::PromptRecorder prompts;
        // The opening's progress runs the event loop: the second name
        // arrives there, before the first window is shown.
        bool firstDone = false;
        bool askedWhileOpening = false;
        bool secondResult = false;
        QTimer::singleShot(0, m_app, [&] {
            askedWhileOpening = !firstDone;
            secondResult = m_app->openFile(other);
        });
        ASSERT_TRUE(m_app->openFile(file));
        firstDone = true;
        QCoreApplication::processEvents();
        ASSERT_TRUE(askedWhileOpening) << "the second name came after the first window";
        EXPECT_TRUE(secondResult);
        EXPECT_EQ(prompts.messageCount(), 0) << prompts.messages.value(0).text.toStdString();
        ASSERT_EQ(projectWindows().size(), m_windowsBefore + 1) << "a second window on the file";
        Prax::ProjectWindow *window = projectWindows().last();
        EXPECT_EQ(window->controller()->project->projectFilePath(), file);
        EXPECT_FALSE(window->controller()->project->isReadOnly());
        EXPECT_FALSE(VkTest::anotherProcessCanLock(file));
        closeWindow(window, prompts, QMessageBox::Discard);
        EXPECT_TRUE(VkTest::anotherProcessCanLock(file)) << "the file stays held with no window on it";
    }
}

// A file this process writes is shared by nothing else of it: an opening
// that comes by a way the window list does not see (the list is looked at
// first) meets the lock and is asked about as a file held elsewhere.
TEST_F(ProjectHeldElsewhereTest, NoSecondWriterOfAFileThisProcessWrites)
{
    const QString file = copyProject(QStringLiteral("Written.pxi"));
    VkTest::PromptRecorder prompts;
    ASSERT_TRUE(m_app->openFile(file));
    Prax::ProjectWindow *window = projectWindows().last();
    Prax::Project second;
    QString error;
    EXPECT_FALSE(second.open(file, error, false));
    EXPECT_EQ(error, QStringLiteral("The file is open for writing in another window of Tavrine Lumidor (process %1).")
                         .arg(::getpid()));
    EXPECT_TRUE(second.open(file, error, true)) << error.toStdString();
    closeWindow(window, prompts, QMessageBox::Discard);
}

// Save As holds the file at the chosen name from the moment the name is
// accepted until the new file has taken it: at every step in between, a
// launch on that file meets its lock, an open here asks about it, and
// another window's Save As onto it is refused. A hard link of another
// window's file is that window's file.
TEST_F(ProjectHeldElsewhereTest, SaveAsHoldsItsTargetUntilTheRename)
{
    using Step = Prax::ProjectWindow::SaveAsStep;
    const QString pid = QString::number(::getpid());
    int index = 0;
    for (const Step step : {Step::OpenCopy, Step::SaveIntoCopy, Step::Rename}) {
        SCOPED_TRACE(int(step));
        ++index;
        const QString own = copyProject(QStringLiteral("Own%1.pxi").arg(index));
        const QString target = copyProject(QStringLiteral("Target%1.pxi").arg(index));
        const QString beside = copyProject(QStringLiteral("Beside%1.pxi").arg(index));
        VkTest::PromptRecorder prompts;
        ASSERT_TRUE(m_app->openFile(beside));
        ASSERT_TRUE(m_app->openFile(own));
        Prax::ProjectWindow *besideWindow = windowOn(beside);
        Prax::ProjectWindow *window = windowOn(own);
        ASSERT_TRUE(besideWindow && window && besideWindow != window);
        window->controller()->markUnsaved();
        bool looked = false;
        window->beforeSaveAsStep = [&](Step at, const QString &) {
            if (at != step)
                return;
            looked = true;
            EXPECT_FALSE(VkTest::anotherProcessCanLock(target)) << "a launch would open the target for writing";
            Prax::Project opening;
            QString error;
            EXPECT_FALSE(opening.open(target, error, false)) << "an open here would write the target";
            EXPECT_EQ(error,
                      QStringLiteral("The file is open for writing in another window of Tavrine Lumidor (process %1).")
                          .arg(pid));
            const int before = prompts.messageCount();
            // An open here and another window's Save As wait for this save
            // to end, asking nothing meanwhile.
            EXPECT_FALSE(m_app->openFile(target));
            besideWindow->controller()->markUnsaved();
            prompts.answerFile({target});
            const int dialogs = prompts.fileDialogs.size();
            ASSERT_TRUE(QMetaObject::invokeMethod(besideWindow, "saveAs"));
            EXPECT_EQ(prompts.fileDialogs.size(), dialogs);
            EXPECT_EQ(prompts.messageCount(), before);
        };
        prompts.answerFile({target});
        ASSERT_TRUE(QMetaObject::invokeMethod(window, "saveAs"));
        window->beforeSaveAsStep = nullptr;
        EXPECT_TRUE(looked);
        // Then it runs, and the name is the other window's file.
        const int waited = prompts.messageCount() + 1;
        for (int i = 0; i < 100 && prompts.messageCount() < waited; ++i)
            QTest::qWait(20);
        ASSERT_EQ(prompts.messageCount(), waited);
        EXPECT_EQ(prompts.messages.last().text,
                  QStringLiteral("The file %1 is open in another window.\nClose it there first or choose "
                                 "another name.")
                      .arg(target));
        EXPECT_EQ(besideWindow->controller()->project->projectFilePath(), beside);
        EXPECT_EQ(projectWindows().size(), m_windowsBefore + 2);
        EXPECT_EQ(window->controller()->project->projectFilePath(), target);
        EXPECT_FALSE(window->controller()->isModified());
        EXPECT_TRUE(VkTest::anotherProcessCanLock(own)) << "the file left stays held";

        // A hard link of the other window's file is that file.
        const QString link = path(QStringLiteral("Link%1.pxi").arg(index));
        ASSERT_EQ(::link(QFile::encodeName(beside).constData(), QFile::encodeName(link).constData()), 0);
        const QByteArray besideBytes = VkTest::readDisk(beside);
        for (const char *command : {"saveAs", "saveCopyAs", "exportToTavrine"}) {
            SCOPED_TRACE(command);
            const int before = prompts.messageCount();
            prompts.answerFile({link});
            ASSERT_TRUE(QMetaObject::invokeMethod(window, command));
            ASSERT_EQ(prompts.messageCount(), before + 1);
            EXPECT_EQ(prompts.messages.last().text,
                      QStringLiteral("The file %1 is open in another window.\nClose it there first or choose "
                                     "another name.")
                          .arg(link));
            EXPECT_EQ(VkTest::readDisk(beside), besideBytes);
            EXPECT_EQ(window->controller()->project->projectFilePath(), target);
        }
        closeWindow(window, prompts, QMessageBox::Discard);
        closeWindow(besideWindow, prompts, QMessageBox::Discard);
        EXPECT_TRUE(VkTest::anotherProcessCanLock(target));
    }
}

// Save As onto a name, and another program puts a file of its own there
// while Save As runs: at a name that was free (another instance's Save As
// onto it, at any of its steps), or over the file the user chose (made
// aside, renamed over it). The file there now is not one the user chose:
// while its writer holds it, the rename is refused naming it; once it lets
// go, the user is asked, and the file stays or is replaced as they answer.
// Either way the work stays in the window or in the file at the name, and no
// staged copy is left behind.
TEST_F(ProjectHeldElsewhereTest, AFilePutAtTheChosenNameWhileSaveAsRunsIsNeverReplacedUnasked)
{
    using Step = Prax::ProjectWindow::SaveAsStep;
    const QString other = copyProject(QStringLiteral("Theirs.pxi"));
    const QByteArray theirBytes = VkTest::readDisk(other);
    enum class Other { Holds, LetGoKept, LetGoReplaced };
    const struct
    {
        const char *name;
        bool chosenExists;
        Step step;
        Other other;
    } cases[] = {
        {"a free name taken before the copy opens, still written", false, Step::OpenCopy, Other::Holds},
        {"a free name taken while the save goes into the copy, still written", false, Step::SaveIntoCopy,
         Other::Holds},
        {"a free name taken just before the rename, still written", false, Step::Rename, Other::Holds},
        {"a free name taken and let go, the user keeps it", false, Step::SaveIntoCopy, Other::LetGoKept},
        {"a free name taken and let go, the user replaces it", false, Step::Rename, Other::LetGoReplaced},
        {"the chosen file renamed over before the copy opens, still written", true, Step::OpenCopy, Other::Holds},
        {"the chosen file renamed over just before the rename, still written", true, Step::Rename, Other::Holds},
        {"the chosen file renamed over and let go, the user keeps it", true, Step::SaveIntoCopy, Other::LetGoKept},
        {"the chosen file renamed over and let go, the user replaces it", true, Step::Rename,
         Other::LetGoReplaced},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ++index;
        const QString own = copyProject(QStringLiteral("Own%1.pxi").arg(index));
        const QString target = c.chosenExists ? copyProject(QStringLiteral("Chosen%1.pxi").arg(index))
                                              : path(QStringLiteral("N%1.pxi").arg(index));
        ASSERT_EQ(QFileInfo::exists(target), c.chosenExists);
        const QString aside = path(QStringLiteral("aside%1").arg(index));
        VkTest::PromptRecorder prompts;
        ASSERT_TRUE(m_app->openFile(own));
        Prax::ProjectWindow *window = windowOn(own);
        ASSERT_TRUE(window);
        window->controller()->markUnsaved();
        std::unique_ptr<VkTest::FlockHolder> holder;
        bool put = false;
        window->beforeSaveAsStep = [&](Step at, const QString &) {
            if (at != c.step || put)
                return;
            put = true;
            if (c.chosenExists) {
                ASSERT_TRUE(QFile::copy(other, aside));
                ASSERT_EQ(::rename(QFile::encodeName(aside).constData(), QFile::encodeName(target).constData()), 0);
            } else {
                ASSERT_TRUE(QFile::copy(other, target));
            }
            if (c.other == Other::Holds) {
                holder.reset(new VkTest::FlockHolder(target));
                ASSERT_TRUE(holder->holds());
            }
        };
        const QStringList entriesBefore =
            QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        prompts.answerFile({target});
        if (c.other != Other::Holds)
            prompts.answerMessage(c.other == Other::LetGoReplaced ? QMessageBox::Save : QMessageBox::Cancel);
        ASSERT_TRUE(QMetaObject::invokeMethod(window, "saveAs"));
        window->beforeSaveAsStep = nullptr;
        EXPECT_TRUE(put);
        ASSERT_TRUE(QFileInfo::exists(target));
        ASSERT_EQ(prompts.messageCount(), 1);
        const Prax::MessageRequest &box = prompts.messages.last();
        if (c.other == Other::Holds) {
            EXPECT_EQ(box.title, QStringLiteral("Error"));
            EXPECT_EQ(box.text,
                      QStringLiteral("The file %1 is open for writing in another window of Tavrine Lumidor (process "
                                     "%2).\nClose it there first or choose another name; the work stays in this "
                                     "window.")
                          .arg(target)
                          .arg(holder->pid()));
        } else {
            EXPECT_EQ(box.title, QStringLiteral("Replace File"));
            EXPECT_EQ(box.text,
                      QStringLiteral("The file %1 was made by someone else while this was being written.").arg(target));
            EXPECT_EQ(box.defaultButton, QMessageBox::Cancel);
        }
        if (c.other == Other::LetGoReplaced) {
            EXPECT_NE(VkTest::readDisk(target), theirBytes);
            EXPECT_EQ(window->controller()->project->projectFilePath(), target);
            EXPECT_FALSE(window->controller()->isModified());
        } else {
            EXPECT_EQ(VkTest::readDisk(target), theirBytes) << "the other program's file was replaced";
            EXPECT_EQ(window->controller()->project->projectFilePath(), own);
            EXPECT_TRUE(window->controller()->isModified());
        }
        // Nothing staged is left beside the name.
        QStringList expected = entriesBefore;
        if (!c.chosenExists)
            expected << QFileInfo(target).fileName();
        expected.sort();
        QStringList after = QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        after.removeAll(QFileInfo(own).fileName() + QStringLiteral("~tmp"));
        after.sort();
        EXPECT_EQ(after, expected);
        holder.reset();
        closeWindow(window, prompts, QMessageBox::Discard);
    }
}

// The one step every writer (Save a Copy, the looks exports) puts its
// staged file at a chosen name with: a name free when taken is never
// replaced by it, and a file chosen is replaced only while it is the one at
// the name. Any other file found there (put at the free name, or renamed
// over the one chosen) is refused while written elsewhere and asked about
// otherwise, the staged file waiting for the answer; the boxes say what is
// left, as fits the writer.
TEST_F(ProjectHeldElsewhereTest, EveryWriterReplacesOnlyTheFileChosenOrAgreedTo)
{
    const QString own = copyProject(QStringLiteral("Own.pxi"));
    VkTest::PromptRecorder prompts;
    ASSERT_TRUE(m_app->openFile(own));
    Prax::ProjectWindow *window = windowOn(own);
    ASSERT_TRUE(window);
    const Prax::ProjectController *controller = window->controller();
    using Writer = Prax::TargetHold::Writer;
    enum class There { Nothing, HeldFile, KeptFile, ReplacedFile };
    const struct
    {
        const char *name;
        bool chosenExists;
        There there;
        Prax::TargetHold::Placed placed;
        bool ours;
    } cases[] = {
        {"still free", false, There::Nothing, Prax::TargetHold::Placed::Done, true},
        {"taken and written elsewhere", false, There::HeldFile, Prax::TargetHold::Placed::Declined, false},
        {"taken, the user keeps it", false, There::KeptFile, Prax::TargetHold::Placed::Declined, false},
        {"taken, the user replaces it", false, There::ReplacedFile, Prax::TargetHold::Placed::Done, true},
        {"the file chosen, still there", true, There::Nothing, Prax::TargetHold::Placed::Done, true},
        {"another renamed over the file chosen, written elsewhere", true, There::HeldFile,
         Prax::TargetHold::Placed::Declined, false},
        {"another renamed over the file chosen, the user keeps it", true, There::KeptFile,
         Prax::TargetHold::Placed::Declined, false},
        {"another renamed over the file chosen, the user replaces it", true, There::ReplacedFile,
         Prax::TargetHold::Placed::Done, true},
    };
    int index = 0;
    for (const Writer writer : {Writer::Project, Writer::Export}) {
        const QString left = writer == Writer::Export ? QStringLiteral("nothing was exported.")
                                                      : QStringLiteral("the work stays in this window.");
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(writer == Writer::Export ? "export" : "project");
            const QString target = path(QStringLiteral("Copy%1.lkx").arg(++index));
            const QString source = path(QStringLiteral("source%1").arg(index));
            const QString theirs = path(QStringLiteral("theirs%1").arg(index));
            VkTest::writeDisk(source, "ours");
            if (c.chosenExists)
                VkTest::writeDisk(target, "chosen");
            const int before = prompts.messageCount();
            std::unique_ptr<VkTest::FlockHolder> holder;
            Prax::TargetHold hold(writer);
            ASSERT_TRUE(hold.take(controller, target));
            Prax::StagedFileCopy copy(target);
            ASSERT_TRUE(copy.copyFrom(source));
            if (c.there != There::Nothing) {
                // Made aside and renamed over the name, as programs save.
                VkTest::writeDisk(theirs, "theirs");
                ASSERT_EQ(::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(target).constData()), 0);
                if (c.there == There::HeldFile) {
                    holder.reset(new VkTest::FlockHolder(target));
                    ASSERT_TRUE(holder->holds());
                } else {
                    prompts.answerMessage(c.there == There::ReplacedFile ? QMessageBox::Save : QMessageBox::Cancel);
                }
            }
            EXPECT_EQ(hold.place(&copy, controller), c.placed);
            EXPECT_EQ(VkTest::readDisk(target), c.ours ? QByteArray("ours") : QByteArray("theirs"));
            ASSERT_EQ(prompts.messageCount(), before + (c.there == There::Nothing ? 0 : 1));
            if (c.there == There::HeldFile) {
                EXPECT_EQ(prompts.messages.last().text,
                          QStringLiteral("The file %1 is open for writing in another window of Tavrine Lumidor "
                                         "(process %2).\nClose it there first or choose another name; %3")
                              .arg(target)
                              .arg(holder->pid())
                              .arg(left));
            } else if (c.there != There::Nothing) {
                EXPECT_EQ(prompts.messages.last().title, QStringLiteral("Replace File"));
                EXPECT_EQ(prompts.messages.last().informativeText,
                          writer == Writer::Export
                              ? QStringLiteral("Replace it? Otherwise it stays as it is, and nothing is exported.")
                              : QStringLiteral("Replace it? Otherwise it stays as it is, nothing is written there, "
                                               "and the work stays in this window."));
            }
            if (c.placed == Prax::TargetHold::Placed::Declined) {
                EXPECT_EQ(VkTest::readDisk(copy.stagedPath()), QByteArray("ours")) << "the staged file waits";
            }
        }
    }
    closeWindow(window, prompts, QMessageBox::Discard);
}

// Every writer that cannot put its file at the chosen name says why in the
// system's words: a folder that does not exist (a "/" typed in a name), a
// name that is a file's and no folder's, a folder that appeared at a free
// name while Save As ran.
TEST_F(ProjectHeldElsewhereTest, EveryRefusalOfANameSaysWhy)
{
    using Step = Prax::ProjectWindow::SaveAsStep;
    const QString own = copyProject(QStringLiteral("Own.pxi"));
    const QString plain = copyProject(QStringLiteral("Plain.pxi"));
    VkTest::PromptRecorder prompts;
    ASSERT_TRUE(m_app->openFile(own));
    Prax::ProjectWindow *window = windowOn(own);
    ASSERT_TRUE(window);
    window->controller()->markUnsaved();
    const struct
    {
        const char *command;
        const char *name;
        const char *text;
        const char *words;
        bool folderAppears;
    } cases[] = {
        {"saveAs", "missing/N.pxi", "Can't write the file %1", "No such file or directory", false},
        {"saveCopyAs", "missing/N.pxi", "Can't write the file %1", "No such file or directory", false},
        {"exportToTavrine", "missing/N.lkx", "Can't write file %1\nNo such file or directory", nullptr, false},
        {"exportTo3D", "missing/N.lks", "Can't write file %1\nNo such file or directory", nullptr, false},
        {"saveAs", "Plain.pxi/N.pxi", "Can't write the file %1", "Not a directory", false},
        {"exportToTavrine", "Plain.pxi/N.lkx", "Can't write file %1\nNot a directory", nullptr, false},
        {"saveAs", "Appeared.pxi", "Can't write the file %1", "Is a directory", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.name);
        const QString target = path(QLatin1String(c.name));
        window->beforeSaveAsStep = [&](Step at, const QString &) {
            if (c.folderAppears && at == Step::Rename) {
                ASSERT_TRUE(QDir(m_folder.path()).mkdir(QLatin1String(c.name)));
            }
        };
        const int before = prompts.messageCount();
        prompts.answerFile({target});
        ASSERT_TRUE(QMetaObject::invokeMethod(window, c.command));
        window->beforeSaveAsStep = nullptr;
        ASSERT_EQ(prompts.messageCount(), before + 1);
        const Prax::MessageRequest &box = prompts.messages.last();
        EXPECT_EQ(box.title, QStringLiteral("Error"));
        EXPECT_EQ(box.text, QString::fromUtf8(c.text).arg(target));
        if (c.words) {
            EXPECT_EQ(box.informativeText, QLatin1String(c.words));
        }
        EXPECT_EQ(window->controller()->project->projectFilePath(), own);
        EXPECT_TRUE(window->controller()->isModified());
    }
    EXPECT_TRUE(QFileInfo(plain).isFile());
    closeWindow(window, prompts, QMessageBox::Discard);
}

// Two windows of one instance choosing one new name, through two spellings
// of its folder (a linked folder): one name. While the first writes there,
// the second cannot take it; its commands wait for the first's save and
// are then refused, and the first's file is whole at the end.
TEST_F(ProjectHeldElsewhereTest, OneNewNameThroughALinkedFolderIsOneName)
{
    using Step = Prax::ProjectWindow::SaveAsStep;
    const QString first = copyProject(QStringLiteral("First.pxi"));
    const QString second = copyProject(QStringLiteral("Second.pxi"));
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("real")));
    const QString linked = path(QStringLiteral("linked"));
    ASSERT_EQ(::symlink(QFile::encodeName(path(QStringLiteral("real"))).constData(),
                        QFile::encodeName(linked).constData()),
              0);
    const QString target = path(QStringLiteral("real/N.pxi"));
    const QString spelledOtherwise = linked + QStringLiteral("/N.pxi");
    const QString refused =
        QStringLiteral("The file %1 is open in another window.\nClose it there first or choose another name.")
            .arg(spelledOtherwise);
    VkTest::PromptRecorder prompts;
    ASSERT_TRUE(m_app->openFile(first));
    ASSERT_TRUE(m_app->openFile(second));
    Prax::ProjectWindow *firstWindow = windowOn(first);
    Prax::ProjectWindow *secondWindow = windowOn(second);
    ASSERT_TRUE(firstWindow && secondWindow);
    firstWindow->controller()->markUnsaved();
    secondWindow->controller()->markUnsaved();
    bool tried = false;
    firstWindow->beforeSaveAsStep = [&](Step at, const QString &) {
        if (at != Step::SaveIntoCopy || tried)
            return;
        tried = true;
        // The name held by the first window's save, taken under the other
        // spelling.
        {
            Prax::TargetHold hold;
            EXPECT_FALSE(hold.take(secondWindow->controller(), spelledOtherwise));
            ASSERT_EQ(prompts.messageCount(), 1);
            EXPECT_EQ(prompts.messages.last().text, refused);
        }
        for (const char *command : {"saveAs", "saveCopyAs", "exportToTavrine"}) {
            prompts.answerFile({spelledOtherwise});
            ASSERT_TRUE(QMetaObject::invokeMethod(secondWindow, command));
        }
        EXPECT_EQ(prompts.fileDialogs.size(), 1) << "a dialog opened in the middle of the save";
        EXPECT_FALSE(QFileInfo::exists(target));
    };
    prompts.answerFile({target});
    ASSERT_TRUE(QMetaObject::invokeMethod(firstWindow, "saveAs"));
    firstWindow->beforeSaveAsStep = nullptr;
    EXPECT_TRUE(tried);
    EXPECT_EQ(firstWindow->controller()->project->projectFilePath(), target);
    EXPECT_FALSE(firstWindow->controller()->isModified());
    const QByteArray saved = VkTest::readDisk(target);
    for (int i = 0; i < 100 && prompts.messageCount() < 4; ++i)
        QTest::qWait(20);
    ASSERT_EQ(prompts.messageCount(), 4);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(prompts.messages.at(i).text, refused);
    EXPECT_EQ(VkTest::readDisk(target), saved);
    EXPECT_EQ(secondWindow->controller()->project->projectFilePath(), second);
    EXPECT_TRUE(secondWindow->controller()->isModified());
    closeWindow(firstWindow, prompts, QMessageBox::Discard);
    closeWindow(secondWindow, prompts, QMessageBox::Discard);
}

// An autosave tick that comes while a save writes its batch (the save's
// progress runs the event loop) waits for the save: the database's locks on
// the file stay where they are, and another process still meets the
// writer's reserved byte. The autosave runs once the save is over.
TEST_F(ProjectHeldElsewhereTest, AnAutosaveTickInsideASaveLeavesTheSavesLocksInPlace)
{
    QSettings settings;
    settings.setValue(QLatin1String(Prax::SettingsNamesUI::kAutoSaveEnabled), true);
    settings.setValue(QLatin1String(Prax::SettingsNamesUI::kAutoSaveInterval), 3600);
    const QString file = copyProject(QStringLiteral("Autosaved.pxi"));
    VkTest::PromptRecorder prompts;
    ASSERT_TRUE(m_app->openFile(file));
    Prax::ProjectWindow *window = windowOn(file);
    ASSERT_TRUE(window);
    Prax::ProjectController *controller = window->controller();
    ASSERT_TRUE(controller->updateAutoSaveTimer());
    // Textures to write: the batch runs steps of progress, each with the
    // event loop.
    for (int i = 0; i < 3; ++i) {
        const Prax::TextureSP texture = Prax::TextureSP::create();
        texture->name = QStringLiteral("Written %1").arg(i);
        texture->filename = texture->name + QStringLiteral(".png");
        texture->identifier = 4200 + i;
        texture->fileData = QByteArray(200000, char('a' + i));
        controller->project->m_textures.append(texture);
    }
    controller->markUnsaved();

    bool inside = false;
    int afterTick = -2;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (inside || VkTest::posixLockMet(file, VkTest::kDatabaseReservedByte) != F_WRLCK)
            return;
        inside = true;
        QTimerEvent tick(controller->autoSaveTimerId);
        QCoreApplication::sendEvent(controller, &tick);
        afterTick = VkTest::posixLockMet(file, VkTest::kDatabaseReservedByte);
    });
    probe.start();
    ASSERT_TRUE(QMetaObject::invokeMethod(window, "save"));
    probe.stop();
    ASSERT_TRUE(inside) << "no step of the save came inside its batch";
    EXPECT_EQ(afterTick, F_WRLCK) << "the tick let go of the save's lock on the file";
    EXPECT_EQ(prompts.messageCount(), 0);
    EXPECT_FALSE(controller->isModified());
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("~tmp"))) << "a side file of work saved";
    EXPECT_EQ(VkTest::posixLockMet(file, VkTest::kDatabaseReservedByte), F_UNLCK);
    closeWindow(window, prompts, QMessageBox::Discard);
    settings.remove(QLatin1String(Prax::SettingsNamesUI::kAutoSaveEnabled));
    settings.remove(QLatin1String(Prax::SettingsNamesUI::kAutoSaveInterval));
}

// An autosave tick that comes inside any part of a save (the controller's
// save alone, the window's Save, Save As's copy before the controller's
// save begins) writes nothing then; the autosave runs once the save is
// over, and keeps the edit made meanwhile in the side file.
TEST_F(ProjectHeldElsewhereTest, AnAutosaveTickWaitsForEveryPartOfASaveAndRunsAfterIt)
{
    QSettings settings;
    settings.setValue(QLatin1String(Prax::SettingsNamesUI::kAutoSaveEnabled), true);
    settings.setValue(QLatin1String(Prax::SettingsNamesUI::kAutoSaveInterval), 3600);
    enum class Way { ControllerSave, WindowSave, SaveAsCopy };
    const struct
    {
        const char *name;
        Way way;
    } cases[] = {
        {"the controller's save alone", Way::ControllerSave},
        {"the window's Save", Way::WindowSave},
        {"Save As's copy", Way::SaveAsCopy},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = copyProject(QStringLiteral("Ticked%1.pxi").arg(++index));
        const QString target = path(QStringLiteral("TickedCopy%1.pxi").arg(index));
        VkTest::PromptRecorder prompts;
        ASSERT_TRUE(m_app->openFile(file));
        Prax::ProjectWindow *window = windowOn(file);
        ASSERT_TRUE(window);
        Prax::ProjectController *controller = window->controller();
        ASSERT_TRUE(controller->updateAutoSaveTimer());
        for (int i = 0; i < 3; ++i) {
            const Prax::TextureSP texture = Prax::TextureSP::create();
            texture->name = QStringLiteral("Written %1").arg(i);
            texture->filename = texture->name + QStringLiteral(".png");
            texture->identifier = 4300 + i;
            texture->fileData = QByteArray(200000, char('a' + i));
            controller->project->m_textures.append(texture);
        }
        controller->markUnsaved();
        const QString side = file + QStringLiteral("~tmp");
        ASSERT_FALSE(QFile::exists(side));

        // Inside: the batch of a save, or the staged copy being written.
        auto inside = [&] {
            if (c.way != Way::SaveAsCopy)
                return VkTest::posixLockMet(file, VkTest::kDatabaseReservedByte) == F_WRLCK;
            if (!window->isSaving() || controller->project->projectFilePath() != file)
                return false;
            const QStringList staged =
                QDir(m_folder.path()).entryList({QStringLiteral(".TickedCopy*")}, QDir::Files | QDir::Hidden);
            return !staged.isEmpty();
        };
        bool ticked = false;
        bool sideAtTick = true;
        QTimer probe;
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (ticked || !inside())
                return;
            ticked = true;
            QTimerEvent tick(controller->autoSaveTimerId);
            QCoreApplication::sendEvent(controller, &tick);
            sideAtTick = QFile::exists(side) || QFile::exists(target + QStringLiteral("~tmp"));
            // An edit while the save runs stays unsaved. Save As's copy
            // comes before its save, which would take the edit in: its
            // edit comes after that save.
            if (c.way != Way::SaveAsCopy)
                controller->markUnsaved();
        });
        window->beforeSaveAsStep = [&](Prax::ProjectWindow::SaveAsStep step, const QString &) {
            if (step == Prax::ProjectWindow::SaveAsStep::Reopen)
                controller->markUnsaved();
        };
        probe.start();
        if (c.way == Way::ControllerSave) {
            QString reason;
            EXPECT_TRUE(controller->save(&reason)) << reason.toStdString();
        } else if (c.way == Way::WindowSave) {
            ASSERT_TRUE(QMetaObject::invokeMethod(window, "save"));
        } else {
            prompts.answerFile({target});
            ASSERT_TRUE(QMetaObject::invokeMethod(window, "saveAs"));
        }
        probe.stop();
        window->beforeSaveAsStep = nullptr;
        ASSERT_TRUE(ticked) << "no step of the save came inside it";
        EXPECT_FALSE(sideAtTick) << "the tick autosaved inside the save";
        EXPECT_EQ(prompts.messageCount(), 0) << prompts.messages.value(0).text.toStdString();
        EXPECT_TRUE(controller->isModified());
        const QString now = controller->project->projectFilePath();
        EXPECT_EQ(now, c.way == Way::SaveAsCopy ? target : file);
        // The autosave that waited runs once the save has unwound.
        for (int i = 0; i < 100 && !QFile::exists(now + QStringLiteral("~tmp")); ++i)
            QTest::qWait(20);
        EXPECT_TRUE(QFile::exists(now + QStringLiteral("~tmp"))) << "the waiting autosave never ran";
        closeWindow(window, prompts, QMessageBox::Discard);
    }
    settings.remove(QLatin1String(Prax::SettingsNamesUI::kAutoSaveEnabled));
    settings.remove(QLatin1String(Prax::SettingsNamesUI::kAutoSaveInterval));
}

// A read-only window's Save asks again who holds the file, through the
// descriptor the window keeps: a read the window's database has under way
// keeps its shared lock, which a descriptor opened and closed beside it
// would drop.
TEST_F(ProjectHeldElsewhereTest, AReadOnlyWindowsSaveLeavesItsReadersLocksInPlace)
{
    const QString file = copyProject(QStringLiteral("Read.pxi"));
    VkTest::FlockHolder holder(file);
    ASSERT_TRUE(holder.holds());
    VkTest::PromptRecorder prompts;
    prompts.answerMessage(QMessageBox::Open);
    ASSERT_TRUE(m_app->openFile(file));
    Prax::ProjectWindow *window = windowOn(file);
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->controller()->project->isReadOnly());
    // A read under way in this process, as the window's pass-image readers
    // hold one: POSIX locks are the process's, whichever connection took
    // them.
    Prax::PraxColorFile reader(file.toStdString());
    std::string error;
    ASSERT_TRUE(reader.open(error, true)) << error;
    ASSERT_EQ(sqlite3_exec(reader.databaseHandle(), "BEGIN; SELECT count(*) FROM files;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(VkTest::posixLockMet(file, VkTest::kDatabaseSharedByte), F_RDLCK);

    window->controller()->markUnsaved();
    prompts.answerMessage(QMessageBox::Cancel);
    ASSERT_TRUE(QMetaObject::invokeMethod(window, "save"));
    EXPECT_EQ(prompts.messages.last().title, QStringLiteral("Save"));
    EXPECT_EQ(VkTest::posixLockMet(file, VkTest::kDatabaseSharedByte), F_RDLCK)
        << "asking who holds the file let go of the read's lock";
    sqlite3_exec(reader.databaseHandle(), "COMMIT", nullptr, nullptr, nullptr);
    EXPECT_EQ(VkTest::posixLockMet(file, VkTest::kDatabaseSharedByte), F_UNLCK);
    closeWindow(window, prompts, QMessageBox::Discard);
}

// A file the application cannot write (a read-only mount, a file without
// write permission) opens in a read-only window that holds no writers'
// lock: another launch opening it is not told it is open for writing here.
TEST_F(ProjectHeldElsewhereTest, AFileThatCannotBeWrittenOpensReadOnlyAndLeavesItFree)
{
    const QString file = copyProject(QStringLiteral("Unwritable.pxi"));
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    VkTest::PromptRecorder prompts;
    {
        const VkTest::PermissionsObeyed obeyed;
        ASSERT_TRUE(m_app->openFile(file));
    }
    Prax::ProjectWindow *window = projectWindows().last();
    EXPECT_TRUE(window->controller()->project->isReadOnly());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Unwritable[*] [Read-only]"));
    EXPECT_TRUE(VkTest::anotherProcessCanLock(file)) << "a read-only window holds the writers' lock";
    closeWindow(window, prompts, QMessageBox::Discard);
    ::chmod(QFile::encodeName(file).constData(), 0644);
}
