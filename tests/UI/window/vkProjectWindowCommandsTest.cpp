/*
 * Runs project windows over generated project files in temporary folders and checks what their
 * commands do to menus, files, undo stacks, dialogs and settings. The fixture keeps each window
 * with its folder, project and controller in m_opened, and the tests call the window's slots by
 * name, trigger shared actions or send keys. Recorders stand in for the prompts and the progress
 * display, answer them and note what was asked. Faults come from size limits, permissions,
 * overwritten bytes and second connections to the archive; hashes, archive entries and titles then
 * show what was kept.
 */
#include <GL/glew.h>

#include "UI/vkPromptRecorder.h"
#include "UI/vkTestApplication.h"
#include "UI/vkUITestSupport.h"
#include "common/vkTestSupport.h"

#include "UI/common/vkActionIds.h"
#include "UI/common/vkActionManager.h"
#include "UI/shell/vkApplicationController.h"
#include "UI/viewer/vkPanZoomLayer.h"
#include "UI/controller/vkProjectController.h"
#include "UI/viewer/vkProjectViewLayer.h"
#include "UI/viewer/vkProjectViewer.h"
#include "UI/window/vkProjectWindow.h"
#include "UI/common/vkRecentFiles.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/viewer/vkViewerButtonGroup.h"
#include "UI/viewer/vkViewerHandle.h"
#include "UI/viewer/vkViewerPanel.h"
#include "UI/panels/vkLookPanel.h"
#include "UI/widgets/vkFilteredTree.h"

#include "Model/archive/vkPraxColorFile.h"
#include "Model/archive/vkProjectFile.h"
#include "Model/exchange/vkLumidorLooksFile.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkTexture.h"
#include "Model/passes/vkTextureImage.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"
#include "Model/settings/vkSettingsNames.h"

#include "OpenGL/vkScopedGLContext.h"

#include <Model/vkImageFixtures.h>
#include <Model/vkProjectTestSupport.h>
#include <common/vkFileSizeLimit.h>
#include <common/vkReadOnlyFolder.h>
#include <common/vkTestSupport.h>

#include <gtest/gtest.h>

#include <vkDialogProgressManager.h>
#include <vkSearchField.h>
#include <vkProgressManager.h>
#include <vkProgressTask.h>

#include <QAction>
#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QHash>
#include <QLineEdit>
#include <QImage>
#include <QBuffer>
#include <QCloseEvent>
#include <QColor>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QMessageBox>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoGroup>
#include <QUndoStack>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Vostrek::UI::ActionManager;

// Looks the identifier up in the one ActionManager of the process, so the result is the same
// QAction whichever window is active. It is null until a window has registered the action, which
// the test of the second window uses to prove that it starts without them.
QAction *registered(const char *identifier)
{
    return ActionManager::instance()->action(QLatin1String(identifier));
}

// A menu's entries as their texts, "-" for a separator and the title for
// a submenu.
QStringList entries(QMenu *menu)
{
    QStringList texts;
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions)
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// The comparison takes the text with its mnemonic, so "&File" finds the menu and "File" does not.
// Null means that no entry of the bar has this title.
QMenu *menuTitled(QMainWindow *window, const QString &title)
{
    const QList<QAction *> actions = window->menuBar()->actions();
    for (QAction *action : actions) {
        if (action->text() == title)
            return action->menu();
    }
    return nullptr;
}

// Counts its redos and undos.
class CountingCommand : public QUndoCommand
{
public:
    // QUndoStack::push() calls redo() at once, so a pushed command leaves its counter at 1, an
    // undo takes it to 0 and a redo back to 1. The command keeps a bare pointer: the counter must
    // live as long as the command may still be undone or redone. Most tests push one merely to
    // make the project count as modified.
    CountingCommand(int *counter)
        : QUndoCommand(QStringLiteral("Count"))
        , m_counter(counter)
    {
    }
    void redo() override { ++*m_counter; }
    void undo() override { --*m_counter; }

private:
    int *m_counter;
};

// A path that cannot be opened gives an empty array, not a failure. Two hashes of a missing file,
// or of a folder, are therefore equal, and a test can compare before and after without asking
// first whether a file was there.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
}

// The documents a project file holds, read from a project of its own.
QByteArray savedDocuments(const QString &path)
{
    // A project that does not open gives a text starting with "<unreadable> ", which differs from
    // the documents of a good read and so fails an equality check. The two documents are joined,
    // which lets a caller look for a name without knowing which of them holds it.
    QString error;
    Prax::Project project;
    if (!project.open(path, error, true))
        return QByteArray("<unreadable> ") + error.toUtf8();
    return project.m_projectFile->readFile(QStringLiteral("Project.xml")) +
           project.m_projectFile->readFile(QStringLiteral("Assets.xml"));
}

// A change that makes the saved documents several times larger than the
// whole project file, so that saving it must grow the file.
void makeLargeEdit(Prax::Project *project, qint64 fileSize)
{
    // A file of 40,000 bytes gets a name of 120,000 letters. The name goes into the saved
    // documents, so with a size limit set to the file's present size the save cannot fit. The
    // field is written directly and makes no undo step; callers push a command when the project
    // must count as modified.
    project->m_name = QString(int(fileSize * 3), QLatin1Char('n'));
}

// Records the addresses the help commands open.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    // QDesktopServices finds this slot by the string "record" through the meta-object. That needs
    // Q_OBJECT and the .moc included at the end of the file, and a renamed slot would still
    // compile while the help test stopped recording.
    void record(const QUrl &url) { urls.append(url); }
};

// Project windows over their own copies of the generated project, with the
// test executable's application controller and its actions behind them.
class ProjectWindowCommandsTest : public ::testing::Test
{
protected:
    // What belongs to one window. The folder is declared first and so destroyed last, after the
    // struct's handle on the project whose file lies in it. Controller and window are QPointers:
    // they turn null when a window closes and deletes itself, and tests read that as "closed". The
    // unique_ptr makes the struct movable but not copyable.
    struct Opened
    {
        std::unique_ptr<QTemporaryDir> folder;
        QSharedPointer<Prax::Project> project;
        QPointer<Prax::ProjectController> controller;
        QPointer<Prax::ProjectWindow> window;
    };

    void SetUp() override
    {
        ASSERT_TRUE(VkTest::applicationController());
        sharedGLWidget();
    }

    // Windows go first, while their projects still exist. Deleting through a QPointer that has
    // turned null does nothing, so tests that closed their window need no special care. A test may
    // also call this itself between rows: the later call finds m_opened empty and has nothing left
    // to delete.
    void TearDown() override
    {
        for (Opened &opened : m_opened)
            delete opened.window.data();
        // The saved geometry outlives the process, and without this line the next test's windows
        // would find the frame a closed window stored.
        QSettings().remove(QLatin1String(Prax::SettingsNamesUI::kWindowGeometry));
        // The projects released by the next line hold textures uploaded to OpenGL, so the shared
        // context is made current before the last handles of the fixture go.
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        m_opened.clear();
    }

    // Returns null after recording a failure, because ASSERT macros cannot be used in a function
    // that returns a value; callers assert the pointer themselves. A reference into m_opened must
    // be taken after the last openWindow() call, since another push_back may move the elements to
    // new storage.
    Prax::ProjectWindow *openWindow(bool readOnly = false)
    {
        Opened opened;
        opened.folder.reset(new QTemporaryDir);
        QString error;
        opened.project = VkUITest::openProject(opened.folder->path(), &error, readOnly);
        EXPECT_TRUE(opened.project) << error.toStdString();
        if (!opened.project)
            return nullptr;
        // release() gives up the unique_ptr's ownership, and the window receives the bare pointer
        // in initialise(). TearDown deletes windows and not controllers, so nothing in the fixture
        // would free a controller that was never handed over.
        opened.controller = VkUITest::makeController(opened.project).release();
        opened.window = new Prax::ProjectWindow;
        EXPECT_TRUE(opened.window->initialise(opened.controller, nullptr));
        m_opened.push_back(std::move(opened));
        return m_opened.back().window;
    }

    // A texture of a 37x23 PNG (or of a larger image in format, followed
    // by tail), drawn by the window as it decodes the file, and saved into
    // the window's file; null after a failure.
    Prax::TextureSP storedTexture(Prax::ProjectWindow *window, const char *format = nullptr,
                                  const QByteArray &tail = QByteArray())
    {
        // Works on the window opened last, so the window passed in must be that one: the texture
        // goes into this entry's project, while the save is invoked on the argument.
        Opened &opened = m_opened.back();
        QImage image(37, 23, QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            // Each channel stays within 0 to 255 over the whole image: red reaches 36 * 6 = 216,
            // green falls from 255 to 255 - 22 * 9 = 57, and blue is taken modulo 256.
            // Neighbouring pixels differ, so a shifted or cut image does not compare equal.
            for (int x = 0; x < image.width(); ++x)
                image.setPixelColor(x, y, QColor(x * 6, 255 - y * 9, (x * y) % 256));
        }
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        }
        const Prax::TextureSP texture = Prax::TextureSP::create();
        texture->name = QStringLiteral("Stored");
        texture->filename = QStringLiteral("Stored.png");
        texture->identifier = 4747;
        texture->fileData = png;
        if (format) {
            // The bytes in another format replace the PNG, with the tail after the image's own
            // end. The image to upload is then decoded from these very bytes, so that what the
            // window draws agrees with a lossy format such as JPEG too, where the noise before
            // encoding would differ from the decoded pixels.
            texture->fileData = VkTest::imageFile(VkTest::noiseImage(96, 64), format) + tail;
            texture->filename = QStringLiteral("Stored.") + QLatin1String(format);
            image = Prax::TextureImage::decode(texture->fileData, texture->filename);
            if (image.isNull()) {
                ADD_FAILURE() << "no " << format << " image";
                return {};
            }
        }
        {
            Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
            texture->glTexture = Prax::TextureImage::upload(texture->name, image);
        }
        opened.project->m_textures.append(texture);
        // The append above goes past the controller and its undo stack, so the project has to be
        // marked by hand before the save.
        opened.controller->markUnsaved();
        VkTest::PromptRecorder prompts;
        invoke(window, "save");
        // Both conditions matter: the saved flag shows that the texture's bytes were taken over,
        // and the message count that nothing was asked or reported on the way. messages.value(0)
        // gives an empty request when the list is empty, so the failure text can be built in
        // either case.
        if (!texture->saved || prompts.messageCount() != 0) {
            ADD_FAILURE() << "the texture was not saved: " << prompts.messages.value(0).text.toStdString();
            return {};
        }
        return texture;
    }

    // Shows the window and gives its viewer the focus, as a click would.
    static void activate(Prax::ProjectWindow *window)
    {
        // The steps depend on one another: a window must be exposed before it can become active,
        // and the focus change and activation reach the application's handlers when the events are
        // processed at the end. A failed ASSERT here leaves this helper alone, not the test that
        // called it.
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, VkTest::kExposeTimeoutMs));
        QApplication::setActiveWindow(window);
        window->viewer()->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }

    // Runs a slot the window's actions would run.
    static void invoke(Prax::ProjectWindow *window, const char *slot)
    {
        // The slot is found by its name, and a wrong name makes invokeMethod return false. Window
        // and caller share a thread, so the call is direct and returns when the command has ended,
        // including the events it processed on its way. Checks can follow at once.
        ASSERT_TRUE(QMetaObject::invokeMethod(window, slot));
    }

    // The window's folder, without the project file's own autosave.
    static QStringList folderFiles(const Opened &opened)
    {
        // Hidden files are included because a staged copy has a name starting with a dot and would
        // otherwise go unnoticed. Subfolders are left out. Sorting by name lets tests compare the
        // result with a literal list, such as Bike.pxi before Project.pxi.
        return QDir(opened.folder->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // In the order of opening, so back() is the newest window and, with two windows open, index 0
    // is the first.
    std::vector<Opened> m_opened;
};

TEST_F(ProjectWindowCommandsTest, MenusHoldTheirEntriesInOrder)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    QStringList titles;
    // The titles are compared as a whole list, so a menu added, dropped or moved fails here before
    // the entries of the single menus are looked at.
    for (QAction *action : window->menuBar()->actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&View", "&Looks", "&Parts", "&Lights", "&Help"}));

    const struct
    {
        const char *title;
        QStringList entries;
    } menus[] = {
        {"&File",
         {"Open...", "Open Recent", "-", "Save", "Save As...", "Close", "-", "Export To Tavrine...", "-", "Quit"}},
        {"&Edit", {"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Delete", "Duplicate", "-", "Preferences..."}},
        {"&View",
         {"Zoom In", "Zoom Out", "Zoom To Fit", "Zoom To Fill", "Actual Size", "Half Size", "Fullscreen", "-",
          "Show Overlays", "-", "Alpha Output", "Surface ID Output", "Diffuse Output", "-", "Looks", "Parts",
          "Lights"}},
        {"&Looks",
         {"Previous Look", "Next Look", "Select All Looks", "-", "Load Selected Look", "-", "Create Look",
          "Delete Selected Look", "-", "Duplicate Selected Look", "Update Selected Look"}},
        {"&Parts",
         {"Previous Part", "Next Part", "Select All Parts", "-", "Select Previous Material", "Select Next Material"}},
        {"&Lights",
         {"Previous Light", "Next Light", "Select All Lights", "-", "Mute Selected Light", "Solo Selected Light"}},
        {"&Help", {"User Guide", "Demo Content", "Tavrine Website", "-", "About Tavrine Lumidor..."}},
    };
    for (const auto &menu : menus) {
        SCOPED_TRACE(menu.title);
        QMenu *built = menuTitled(window, QLatin1String(menu.title));
        ASSERT_TRUE(built);
        EXPECT_EQ(entries(built), menu.entries);
    }
    EXPECT_EQ(window->undoAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    EXPECT_EQ(window->redoAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    // The group ties the output actions together without being exclusive. An exclusive
    // QActionGroup would not let the checked action be switched off by triggering it again, which
    // the test of the outputs expects; unchecking the others is therefore not the group's doing.
    EXPECT_TRUE(registered("vostrek.application.showAlpha")->actionGroup());
    EXPECT_FALSE(registered("vostrek.application.showAlpha")->actionGroup()->isExclusive());
}

TEST_F(ProjectWindowCommandsTest, ASecondWindowReusesTheActionsWithItsOwnUndoAndFocusRebindsThem)
{
    // Each test runs in its own process: the first window makes the actions.
    ASSERT_FALSE(registered("vostrek.application.render"));
    Prax::ProjectWindow *first = openWindow();
    ASSERT_TRUE(first);
    QAction *render = registered("vostrek.application.render");
    QAction *escape = registered("vostrek.application.escape");
    QAction *showLooks = registered("vostrek.application.showLooks");
    ASSERT_TRUE(render && escape && showLooks);

    Prax::ProjectWindow *second = openWindow();
    ASSERT_TRUE(second);
    EXPECT_EQ(registered("vostrek.application.render"), render);
    EXPECT_EQ(registered("vostrek.application.showLooks"), showLooks);
    EXPECT_TRUE(menuTitled(second, "&View")->actions().contains(showLooks));
    EXPECT_TRUE(menuTitled(first, "&View")->actions().contains(showLooks));
    // The undo and redo actions are the exception to the sharing: a window has its own pair bound
    // to its own stack, while the two lookups above gave the same objects as for the first window.
    EXPECT_NE(first->undoAction(), second->undoAction());
    // Opening the second window does not take the Escape action away from the first. The handover
    // belongs to activation, which the loop below goes through.
    EXPECT_TRUE(first->actions().contains(escape));
    EXPECT_FALSE(second->actions().contains(escape));

    int firstCount = 0;
    int secondCount = 0;
    m_opened[0].controller->undoStack->push(new CountingCommand(&firstCount));
    m_opened[1].controller->undoStack->push(new CountingCommand(&secondCount));

    // Two rounds over both windows toggle each looks panel twice, in and out. That is why both are
    // hidden after the loop, and it makes each window take the actions back after the other had
    // them.
    for (int round = 0; round < 2; ++round) {
        for (int index : {0, 1}) {
            SCOPED_TRACE(index);
            Prax::ProjectWindow *window = m_opened[size_t(index)].window;
            Prax::ProjectWindow *other = m_opened[size_t(1 - index)].window;
            activate(window);
            // The undo group is shared by the process. Its active stack has to follow the
            // activated window, or Undo would work on the other window's commands.
            EXPECT_EQ(ActionManager::instance()->undoGroup()->activeStack(),
                      m_opened[size_t(index)].controller->undoStack);
            EXPECT_TRUE(showLooks->isEnabled());
            // The check mark shows this window's panel; the entry moves it alone.
            const bool wasShown = window->panel(Prax::ProjectWindow::LooksRow)->isShown();
            const bool otherShown = other->panel(Prax::ProjectWindow::LooksRow)->isShown();
            EXPECT_EQ(showLooks->isChecked(), wasShown);
            showLooks->trigger();
            EXPECT_NE(window->panel(Prax::ProjectWindow::LooksRow)->isShown(), wasShown);
            EXPECT_EQ(other->panel(Prax::ProjectWindow::LooksRow)->isShown(), otherShown);
            EXPECT_EQ(showLooks->isChecked(), !wasShown);
        }
    }
    // Each window's panel went in and out again; the other never followed.
    EXPECT_FALSE(first->panel(Prax::ProjectWindow::LooksRow)->isShown());
    EXPECT_FALSE(second->panel(Prax::ProjectWindow::LooksRow)->isShown());

    activate(first);
    // Both counters stand at 1 from the pushes. This undo takes the first to 0 and leaves the
    // second at 1. After the switch, Ctrl+Z and Ctrl+Shift+Z take the second to 0 and back to 1,
    // with the first still at 0.
    first->undoAction()->trigger();
    EXPECT_EQ(firstCount, 0);
    EXPECT_EQ(secondCount, 1);
    activate(second);
    QTest::keyClick(second, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(secondCount, 0);
    QTest::keyClick(second, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(secondCount, 1);
    EXPECT_EQ(firstCount, 0);
}

TEST_F(ProjectWindowCommandsTest, ControlSSavesTheActiveWindowsProjectAndRemovesTheSideFile)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    Opened &opened = m_opened.back();
    activate(window);
    int count = 0;
    opened.controller->undoStack->push(new CountingCommand(&count));
    // The side file is written directly instead of waiting for the autosave. Its presence is
    // asserted here, so that its absence after the save proves a removal.
    ASSERT_TRUE(opened.project->saveToTmpFile());
    ASSERT_TRUE(QFileInfo::exists(opened.project->tmpFilePath()));
    EXPECT_TRUE(window->isWindowModified());

    VkTest::PromptRecorder prompts;
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(prompts.messageCount(), 0);
    EXPECT_FALSE(opened.controller->isModified());
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_FALSE(QFileInfo::exists(opened.project->tmpFilePath()));
}

TEST_F(ProjectWindowCommandsTest, AReadOnlyWindowKeepsSaveAndSaveAsDisabled)
{
    // Both windows exist before either is activated, so the enabled state seen below comes from
    // the activation and not from the order of opening. Save and Save As are the same two QActions
    // throughout; they are switched off for the read-only window and on again for the writable
    // one.
    Prax::ProjectWindow *writable = openWindow();
    Prax::ProjectWindow *readOnly = openWindow(true);
    ASSERT_TRUE(writable && readOnly);
    QAction *save = registered(Vostrek::UI::ActionIds::kProjectSave);
    QAction *saveAs = registered(Vostrek::UI::ActionIds::kProjectSaveAs);
    activate(readOnly);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(saveAs->isEnabled());
    EXPECT_TRUE(registered(Vostrek::UI::ActionIds::kProjectClose)->isEnabled());
    activate(writable);
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(saveAs->isEnabled());
}

TEST_F(ProjectWindowCommandsTest, SaveAsMovesTheWindowOntoTheChosenFile)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    Opened &opened = m_opened.back();
    const QString previous = opened.project->projectFilePath();
    const QString bike = QDir(opened.folder->path()).filePath(QStringLiteral("Bike.pxi"));
    int count = 0;
    // The pushed command is what marks the project as modified; the name written in the next line
    // is the actual change that can be looked up in the saved documents.
    opened.controller->undoStack->push(new CountingCommand(&count));
    opened.project->m_name = QStringLiteral("Renamed before saving");
    // The autosave of the work beside the file the window leaves.
    ASSERT_TRUE(opened.project->saveToTmpFile());
    ASSERT_TRUE(QFileInfo::exists(previous + QStringLiteral("~tmp")));

    VkTest::PromptRecorder prompts;
    // The answer is queued before the command runs, and the recorder returns it in place of a
    // dialog. The request it was given stays in fileDialogs for the checks that follow.
    prompts.answerFile({bike});
    invoke(window, "saveAs");
    EXPECT_EQ(prompts.messageCount(), 0);
    ASSERT_EQ(prompts.fileDialogs.size(), 1);
    const Prax::FileDialogRequest &dialog = prompts.fileDialogs.first();
    EXPECT_EQ(dialog.kind, Prax::FileDialogRequest::SaveFile);
    EXPECT_EQ(dialog.parent, window);
    EXPECT_EQ(dialog.caption, QStringLiteral("Save Project"));
    EXPECT_EQ(dialog.directory, QFileInfo(previous).absoluteFilePath());
    EXPECT_EQ(dialog.filter, QStringLiteral("PraxColor files (*.pxi);;All files (*.*)"));
    EXPECT_EQ(dialog.selectedFilter, QStringLiteral("PraxColor files (*.pxi)"));
    EXPECT_EQ(dialog.defaultSuffix, QStringLiteral("pxi"));

    // "[*]" is Qt's placeholder for the modified mark. windowTitle() returns it literally whether
    // the window is modified or not, so the mark is checked separately through isWindowModified().
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Bike[*]"));
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(window->windowFilePath(), bike);
    EXPECT_EQ(opened.project->projectFilePath(), bike);
    EXPECT_FALSE(opened.controller->isModified());
    EXPECT_EQ(Prax::ApplicationController::instance()->recentFiles()->files().value(0), bike);
    // Nothing of the temporary copy is left; the previous file stays, and
    // its side file goes with the work it held, as after a save: the next
    // open of the previous file offers nothing of the new one.
    EXPECT_EQ(folderFiles(opened), (QStringList{"Bike.pxi", "Project.pxi"}));

    // The new file holds the change and opens as a project; the previous
    // one does not.
    QString error;
    Prax::Project reopened;
    ASSERT_TRUE(reopened.open(bike, error, true)) << error.toStdString();
    EXPECT_TRUE(reopened.m_projectFile->readFile(QStringLiteral("Assets.xml")).contains("Renamed before saving"));
    Prax::Project previousProject;
    // The other half of the check: had the work been saved into the open archive and then copied,
    // the new file would look right while the previous one had changed as well.
    ASSERT_TRUE(previousProject.open(previous, error, true)) << error.toStdString();
    EXPECT_FALSE(previousProject.m_projectFile->readFile(QStringLiteral("Assets.xml")).contains("Renamed before saving"));
}

// Answers as PromptRecorder does, and runs an action while the file dialog
// is open, as another program may write to a file meanwhile.
class PromptsWithDialogAction : public VkTest::PromptRecorder
{
public:
    // Runs before the queued answer is returned, which places it after the command has started and
    // before it can use the chosen name. Left empty, the class behaves like its base.
    std::function<void()> whileDialogOpen;

    QStringList showFileDialog(const Prax::FileDialogRequest &request, QString *selectedFilter) override
    {
        if (whileDialogOpen)
            whileDialogOpen();
        return PromptRecorder::showFileDialog(request, selectedFilter);
    }
};

// Save as onto the project's own file goes the way any other name goes: a
// copy of the archive beside it, saved into and renamed over it, then names
// the window after the file. Whatever fails, the window keeps the archive it
// had open: the file stays as it was, and a later Ctrl+S or Save As
// elsewhere saves the work. A file whose header was overwritten while the
// dialog was open is replaced by a whole new file of the work.
TEST_F(ProjectWindowCommandsTest, SaveAsOntoItsOwnFileSavesThereAndNamesTheWindowAfterIt)
{
    enum class Then { Save, SaveAsElsewhere };
    // The header and the lack of room are independent faults, and the outcome follows from their
    // combination. An overwritten header alone still succeeds, because the work can be written
    // into a new file; lack of room fails with or without it. The last column chooses how the work
    // is saved after that.
    const struct
    {
        const char *name;
        bool headerOverwritten;
        bool noRoom;
        // The box, when the command fails; its text names the file.
        const char *failure;
        Then then;
    } cases[] = {
        {"saved", false, false, nullptr, Then::Save},
        {"the save finds no room, then Ctrl+S", false, true, "Can't write the file %1\nThere is not enough space on "
                                                              "its disk.", Then::Save},
        {"the save finds no room, then Save As elsewhere", false, true, "Can't write the file %1\nThere is not "
                                                                         "enough space on its disk.",
         Then::SaveAsElsewhere},
        {"the reopening fails on a header overwritten", true, false, nullptr, Then::Save},
        {"the reopening fails, and the new file finds no room, then Save As elsewhere", true, true,
         "Can't write the file %1\nThere is not enough space on its disk.", Then::SaveAsElsewhere},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Prax::ProjectWindow *window = openWindow();
        ASSERT_TRUE(window);
        Opened &opened = m_opened.back();
        const QString current = opened.project->projectFilePath();
        // The size before any edit, used for the edit and for the limit alike: the name grows to
        // three times this number, while no file may grow past it.
        const qint64 size = QFileInfo(current).size();
        const QByteArray before = savedDocuments(current);
        const QString title = window->windowTitle();
        ASSERT_EQ(title, QStringLiteral("Project[*]"));
        int count = 0;
        opened.controller->undoStack->push(new CountingCommand(&count));
        opened.project->m_name = QStringLiteral("Renamed before saving");
        if (c.noRoom)
            makeLargeEdit(opened.project.data(), size);
        ASSERT_TRUE(opened.project->saveToTmpFile());
        const QStringList recent = Prax::ApplicationController::instance()->recentFiles()->files();

        PromptsWithDialogAction prompts;
        prompts.answerFile({current});
        QByteArray damagedBytes;
        if (c.headerOverwritten) {
            // Runs inside the file dialog, after the side file was written and before the command
            // reads the project file again. An ASSERT that fails in here returns from the lambda
            // alone. damagedBytes receives the hash of the overwritten file, for comparison after
            // a failed command.
            prompts.whileDialogOpen = [&] {
                QFile file(current);
                ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                ASSERT_EQ(file.write(QByteArray(64, 'x')), 64);
                file.close();
                damagedBytes = fileHash(current);
            };
        }
        {
            // The limit is lifted at the closing brace, before the checks and the later save.
            // Without lack of room the pointer is null and nothing is limited.
            std::unique_ptr<VkTest::FileSizeLimit> limit(c.noRoom ? new VkTest::FileSizeLimit(size) : nullptr);
            invoke(window, "saveAs");
        }
        ASSERT_EQ(prompts.fileDialogs.size(), 1);
        EXPECT_EQ(prompts.fileDialogs.first().directory, current) << "the dialog offers the project's own file";
        EXPECT_EQ(opened.project->projectFilePath(), current);
        EXPECT_EQ(window->windowFilePath(), current);
        ASSERT_TRUE(QFileInfo::exists(current));

        if (c.failure) {
            ASSERT_EQ(prompts.messageCount(), 1);
            EXPECT_EQ(prompts.messages.first().title, QStringLiteral("Error"));
            EXPECT_EQ(prompts.messages.first().text, QString::fromUtf8(c.failure).arg(current));
            EXPECT_EQ(prompts.messages.first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            // With its header overwritten the file cannot be read as a project, so its hash is
            // compared with the one taken in the dialog. Otherwise the two documents are read and
            // compared with those from before the command.
            if (c.headerOverwritten) {
                EXPECT_EQ(fileHash(current), damagedBytes) << "the file stays as it was";
            } else {
                EXPECT_EQ(savedDocuments(current), before);
            }
            EXPECT_EQ(window->windowTitle(), title);
            EXPECT_TRUE(window->isWindowModified());
            EXPECT_TRUE(opened.controller->isModified());
            EXPECT_EQ(Prax::ApplicationController::instance()->recentFiles()->files(), recent);
            // The side file may hold the only copy of the work.
            EXPECT_EQ(folderFiles(opened), (QStringList{"Project.pxi", "Project.pxi~tmp"}));
        } else {
            EXPECT_EQ(prompts.messageCount(), 0) << prompts.messages.value(0).text.toStdString() << " / "
                                                 << prompts.messages.value(0).informativeText.toStdString();
            EXPECT_EQ(window->windowTitle(), QStringLiteral("Project[*]"));
            // The project takes its name from the file once it has moved onto it, while the
            // documents just written hold the name it had before. That is why the field and the
            // saved documents, checked a few lines below, differ after a successful command.
            EXPECT_EQ(opened.project->m_name, QStringLiteral("Project.pxi"));
            EXPECT_FALSE(window->isWindowModified());
            EXPECT_FALSE(opened.controller->isModified());
            EXPECT_EQ(Prax::ApplicationController::instance()->recentFiles()->files().value(0), current);
            EXPECT_EQ(folderFiles(opened), (QStringList{"Project.pxi"}));
            EXPECT_TRUE(savedDocuments(current).contains("Renamed before saving"));
        }

        // The window still has a file to save from.
        opened.project->m_name = QStringLiteral("Renamed afterwards");
        opened.controller->undoStack->push(new CountingCommand(&count));
        VkTest::PromptRecorder later;
        QString savedTo = current;
        if (c.then == Then::Save) {
            invoke(window, "save");
        } else {
            QTemporaryDir elsewhere;
            ASSERT_TRUE(elsewhere.isValid());
            savedTo = QDir(elsewhere.path()).filePath(QStringLiteral("Bike.pxi"));
            // The temporary folder's object ends with this block, but the project has just been
            // saved into the folder and is read from it below. Automatic removal is switched off
            // here, and the folder is removed by hand at the end of the row.
            elsewhere.setAutoRemove(false);
            later.answerFile({savedTo});
            invoke(window, "saveAs");
        }
        EXPECT_EQ(later.messageCount(), 0) << later.messages.value(0).text.toStdString() << " / "
                                           << later.messages.value(0).informativeText.toStdString();
        EXPECT_FALSE(opened.controller->isModified());
        EXPECT_EQ(opened.project->projectFilePath(), savedTo);
        EXPECT_TRUE(savedDocuments(savedTo).contains("Renamed afterwards"));
        if (savedTo != current)
            QDir(QFileInfo(savedTo).absolutePath()).removeRecursively();
    }
}

TEST_F(ProjectWindowCommandsTest, ExportToTavrineWritesEveryLookAndSaysHowItWent)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    Opened &opened = m_opened.back();
    const QString folder = QFileInfo(opened.project->projectFilePath()).absolutePath();
    const QString target = QDir(folder).filePath(QStringLiteral("Looks.lkx"));

    VkTest::PromptRecorder prompts;
    prompts.answerFile({target});
    invoke(window, "exportToTavrine");
    ASSERT_EQ(prompts.fileDialogs.size(), 1);
    const Prax::FileDialogRequest &dialog = prompts.fileDialogs.first();
    EXPECT_EQ(dialog.kind, Prax::FileDialogRequest::SaveFile);
    EXPECT_EQ(dialog.parent, window);
    EXPECT_EQ(dialog.caption, QStringLiteral("Export to Tavrine"));
    // The suggested name is built with the folder of the project file and QDir::separator(). This
    // holds for the first export; the later dialogs depend on the folder used before.
    EXPECT_EQ(dialog.directory, folder + QDir::separator() + QStringLiteral("Export.lkx"));
    EXPECT_EQ(dialog.filter, QStringLiteral("Lumidor Look files (*.lkx)"));
    ASSERT_EQ(prompts.messageCount(), 1);
    EXPECT_EQ(prompts.messages[0].title, QStringLiteral("Success"));
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("The file %1 was successfully exported.").arg(target));
    EXPECT_GT(QFileInfo(target).size(), 0);

    // A folder that does not exist takes no file, and the box says so; the
    // next dialog starts in the folder of the last export.
    const QString unwritable = QDir(folder).filePath(QStringLiteral("missing/Looks.lkx"));
    prompts.answerFile({unwritable});
    invoke(window, "exportToTavrine");
    ASSERT_EQ(prompts.messageCount(), 2);
    EXPECT_EQ(prompts.messages[1].title, QStringLiteral("Error"));
    EXPECT_EQ(prompts.messages[1].text,
              QStringLiteral("Can't write file %1\nNo such file or directory").arg(unwritable));
    EXPECT_FALSE(QFileInfo::exists(unwritable));

    // The project's own file, by any name for it: refused for what it is,
    // and the project stays.
    const QString current = opened.project->projectFilePath();
    const QByteArray projectBefore = fileHash(current);
    // For a folder /tmp/abc this gives /tmp/abc/../abc/Project.pxi: another string for the same
    // file. A comparison of path texts would let it through, and the export would replace the open
    // project.
    const QString ownByAnotherName =
        QDir(folder).filePath(QStringLiteral("../%1/%2"))
            .arg(QFileInfo(folder).fileName(), QFileInfo(current).fileName());
    for (const QString &own : {current, ownByAnotherName}) {
        SCOPED_TRACE(own.toStdString());
        // A second recorder inside the loop takes the prompts over until the end of the round. The
        // outer one neither sees nor counts them, which the totals at the end of the test depend
        // on.
        VkTest::PromptRecorder refused;
        refused.answerFile({own});
        invoke(window, "exportToTavrine");
        ASSERT_EQ(refused.messageCount(), 1);
        EXPECT_EQ(refused.messages[0].icon, QMessageBox::Critical);
        EXPECT_EQ(refused.messages[0].title, QStringLiteral("Error"));
        EXPECT_EQ(refused.messages[0].text,
                  QStringLiteral("The file %1 is the open project's own file: a looks file written there would "
                                 "replace the project.\nChoose another name.")
                      .arg(own));
        EXPECT_EQ(fileHash(current), projectBefore);
        EXPECT_EQ(opened.project->projectFilePath(), current);
    }

    // Cancelled: nothing written, nothing said.
    invoke(window, "exportToTavrine");
    EXPECT_EQ(prompts.fileDialogs.size(), 3);
    EXPECT_EQ(prompts.messageCount(), 2);
    EXPECT_FALSE(opened.controller->isModified());
}

// A looks export that writes nothing says why: a refusal and a full disk as
// a save says them, with the system's words beside them, anything else in
// the system's words. What stood at the chosen name stays, and nothing is
// left beside it.
TEST_F(ProjectWindowCommandsTest, AFailedLooksExportSaysWhyAndKeepsWhatWasThere)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    Opened &opened = m_opened.back();
    const QDir folder(opened.folder->path());
    // Looks files several times larger than the first pages of a new one, so
    // that a limit on a file's size stops the export halfway.
    makeLargeEdit(opened.project.data(), QFileInfo(opened.project->projectFilePath()).size());
    const QString earlier = QStringLiteral("an earlier export");
    // The last path creates a folder named Taken.lkx with another folder inside, so the chosen
    // name is a folder that is not empty.
    for (const char *made : {"Locked", "Full", "Taken.lkx/inside"})
        ASSERT_TRUE(folder.mkpath(QLatin1String(made)));
    // The two looks files stand for an earlier export that must survive. Plain.txt is a file that
    // one row uses as if it were a folder.
    for (const char *written : {"Locked/Looks.lkx", "Full/Looks.lkx", "Plain.txt"}) {
        QFile file(folder.filePath(QLatin1String(written)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(earlier.toUtf8());
    }
    // The placeholder stays in the text until the row runs; the path is filled in with arg() at
    // the check.
    const QString cannot = QStringLiteral("Can't write file %1\n");

    enum class Fault { None, ReadOnlyFolder, FileSizeLimit };
    // The first three rows need no fault from outside, since the path alone makes them fail. In
    // the last two the main text explains the cause in the application's words, and the system's
    // text moves to the informative line: "File too large" is what the system says of a write past
    // a size limit.
    const struct
    {
        const char *name;
        const char *path;
        Fault fault;
        QString text;
        QString informative;
    } cases[] = {
        {"the folder does not exist", "Missing/Looks.lkx", Fault::None, cannot + "No such file or directory", ""},
        {"a file stands where the folder should", "Plain.txt/Looks.lkx", Fault::None, cannot + "Not a directory", ""},
        {"a folder stands at the name", "Taken.lkx", Fault::None, cannot + "Is a directory", ""},
        {"the folder refuses new files", "Locked/Looks.lkx", Fault::ReadOnlyFolder,
         cannot + "Check the permissions on the folder.", "Permission denied"},
        {"the disk has no room", "Full/Looks.lkx", Fault::FileSizeLimit,
         cannot + "There is not enough space on its disk.", "File too large"},
    };
    for (const char *slot : {"exportToTavrine", "exportTo3D"}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(slot) + ": " + c.name);
            const QString path = folder.filePath(QLatin1String(c.path));
            const QString parent = QFileInfo(path).absolutePath();
            // Taken before the command, so a staged file left beside the target shows up as a
            // difference. For a parent that does not exist, or is a file, the list is empty before
            // and after.
            const QStringList before = QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            const QByteArray hash = fileHash(path);
            VkTest::PromptRecorder prompts;
            prompts.answerFile({path});
            {
                std::unique_ptr<VkTest::ReadOnlyFolder> locked(
                    c.fault == Fault::ReadOnlyFolder ? new VkTest::ReadOnlyFolder(parent) : nullptr);
                if (locked) {
                    // Checks the fault itself. A process that is not bound by permissions could
                    // write into the folder regardless, and the row would then fail later for a
                    // reason that is hard to see.
                    ASSERT_TRUE(locked->refusesNewFiles());
                }
                // Declared after the lock and so released before it; both end with the block, and
                // the checks below run without either. The size used here is tested again at the
                // end of the test.
                std::unique_ptr<VkTest::FileSizeLimit> limit(
                    c.fault == Fault::FileSizeLimit ? new VkTest::FileSizeLimit(16 * 1024) : nullptr);
                invoke(window, slot);
            }
            ASSERT_EQ(prompts.messageCount(), 1);
            const Prax::MessageRequest &box = prompts.messages.first();
            EXPECT_EQ(box.icon, QMessageBox::Critical);
            EXPECT_EQ(box.title, QStringLiteral("Error"));
            EXPECT_EQ(box.text, c.text.arg(path));
            EXPECT_EQ(box.informativeText, c.informative);
            EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            EXPECT_EQ(fileHash(path), hash);
            EXPECT_EQ(QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        }
    }
    // The same folders take the export once nothing stands in the way.
    VkTest::PromptRecorder prompts;
    const QString path = folder.filePath(QStringLiteral("Full/Looks.lkx"));
    prompts.answerFile({path});
    invoke(window, "exportToTavrine");
    ASSERT_EQ(prompts.messageCount(), 1);
    EXPECT_EQ(prompts.messages.first().text, QStringLiteral("The file %1 was successfully exported.").arg(path));
    // The finished export is larger than 16,384 bytes, the limit used above. This shows that the
    // limited export was stopped by the limit and not by something else.
    EXPECT_GT(QFileInfo(path).size(), 16 * 1024);
}

// A folder that takes the staged copy but whose file at the chosen name
// refuses to be replaced (another user's file in a shared folder with the
// sticky bit) is no matter of the folder's permissions: the box says what
// refused, and nothing changes.
TEST_F(ProjectWindowCommandsTest, ARefusedRenameInAWritableFolderSaysTheFileRefusedIt)
{
    // chown() to another user needs root, so the test is skipped, not failed, for an ordinary
    // user.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user takes root";
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    Opened &opened = m_opened.back();
    const QString current = opened.project->projectFilePath();
    const QString shared = QDir(opened.folder->path()).filePath(QStringLiteral("Shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    const QString target = QDir(shared).filePath(QStringLiteral("Theirs.pxi"));
    {
        QFile theirs(target);
        ASSERT_TRUE(theirs.open(QIODevice::WriteOnly));
        theirs.write("another user's file");
    }
    const uid_t other = 65534;
    // In a folder with the sticky bit a file may be replaced by its own owner, by the folder's
    // owner or by a privileged process. File and folder are both given away, because a folder
    // still owned by the test's user would allow the rename.
    ASSERT_EQ(::chown(QFile::encodeName(target).constData(), other, other), 0);
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), other, other), 0);
    // The leading 0 makes the mode octal: 0777 lets everybody create files in the folder, which
    // the staged copy needs, and the 1 before it is the sticky bit, which refuses the rename.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QByteArray targetHash = fileHash(target);
    const QByteArray currentHash = fileHash(current);

    for (const char *slot : {"saveAs", "saveCopyAs"}) {
        SCOPED_TRACE(slot);
        int count = 0;
        opened.controller->undoStack->push(new CountingCommand(&count));
        VkTest::PromptRecorder prompts;
        prompts.answerFile({target});
        {
            // Covers the command alone. The test runs as root, whose privileges would otherwise
            // let the rename through; the preparation above and the checks below run outside the
            // guard.
            VkTest::PermissionsObeyed obeyed;
            invoke(window, slot);
        }
        ASSERT_EQ(prompts.messageCount(), 1);
        const Prax::MessageRequest &box = prompts.messages.first();
        EXPECT_EQ(box.title, QStringLiteral("Error"));
        EXPECT_EQ(box.text,
                  QStringLiteral("Can't replace the file %1\nThe file there may not be replaced: it "
                                 "belongs to another user, or it is protected.")
                      .arg(target));
        EXPECT_EQ(box.informativeText, QStringLiteral("Nothing was written there."));
        // The system's own words for the refused replace.
        EXPECT_EQ(box.detailedText, QStringLiteral("Operation not permitted"));
        EXPECT_EQ(fileHash(target), targetHash);
        EXPECT_EQ(fileHash(current), currentHash);
        // Hidden files are listed too, so a staged copy left behind in the shared folder would
        // appear beside the one name expected.
        EXPECT_EQ(QDir(shared).entryList(QDir::Files | QDir::Hidden), QStringList(QStringLiteral("Theirs.pxi")));
        EXPECT_EQ(opened.project->projectFilePath(), current);
        EXPECT_TRUE(opened.controller->isModified());
    }
    // The window still saves into its own file.
    VkTest::PromptRecorder prompts;
    invoke(window, "save");
    EXPECT_EQ(prompts.messageCount(), 0);
    EXPECT_FALSE(opened.controller->isModified());
}

// Each step of the switch to the new file can fail: the staged copy does
// not open, the save into it fails, the rename onto the chosen name is
// refused, the file at that name does not open. The window is then as it
// was before Save As: on the file it held (never on the staged name), the
// textures imported since the last save unsaved with their bytes, the title
// marked; the next save writes those textures. Each step's file is broken
// where the step meets it.
TEST_F(ProjectWindowCommandsTest, AFailedSwitchToTheNewFileGivesNothingUp)
{
    using Step = Prax::ProjectWindow::SaveAsStep;
    // Four steps, each with another name and with the project's own. The own name matters because
    // the chosen file and the file to keep are then the same one, and the last step fails after
    // the file was already replaced.
    const struct
    {
        const char *name;
        Step step;
        bool ownName;
    } cases[] = {
        {"another name, the copy does not open", Step::OpenCopy, false},
        {"another name, the save into the copy fails", Step::SaveIntoCopy, false},
        {"another name, the rename is refused", Step::Rename, false},
        {"another name, the new file does not open", Step::Reopen, false},
        {"own name, the copy does not open", Step::OpenCopy, true},
        {"own name, the save into the copy fails", Step::SaveIntoCopy, true},
        {"own name, the rename is refused", Step::Rename, true},
        {"own name, the file does not open again", Step::Reopen, true},
    };
    // Another file's bytes over the header: the file is no project file.
    auto overwriteHeader = [](const QString &path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.write(QByteArray(64, 'x')), 64);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Prax::ProjectWindow *window = openWindow();
        ASSERT_TRUE(window);
        Opened &opened = m_opened.back();
        const QString current = opened.project->projectFilePath();
        const QString folder = opened.folder->path();
        const QString target = c.ownName ? current : QDir(folder).filePath(QStringLiteral("Other.pxi"));

        // A texture imported since the last save: its bytes are in memory
        // only.
        const Prax::TextureSP imported = Prax::TextureSP::create();
        imported->name = QStringLiteral("Imported");
        imported->filename = QStringLiteral("Imported.png");
        imported->identifier = 4242;
        imported->fileData = QByteArray("the only copy of the imported image");
        opened.project->m_textures.append(imported);
        opened.controller->markUnsaved();
        ASSERT_FALSE(imported->saved);
        const QByteArray bytes = imported->fileData;
        ASSERT_FALSE(bytes.isEmpty());
        const QString entry = Prax::ProjectFile::textureEntryPath(*imported);
        ASSERT_TRUE(window->isWindowModified());

        // The rename meets a folder at the chosen name; the project's own
        // file waits beside it meanwhile.
        const QString aside = current + QStringLiteral(".aside");
        bool renameBroken = false;
        // The window calls this before a step, with the path the step is about to work on. Calls
        // for other steps return at once, so the command runs normally up to the step of this row.
        window->beforeSaveAsStep = [&](Step step, const QString &path) {
            if (step != c.step)
                return;
            if (step == Step::Rename) {
                if (c.ownName) {
                    // With the own name the project file stands where the folder has to go. It is
                    // moved aside first and brought back after the command.
                    ASSERT_TRUE(QFile::rename(path, aside));
                }
                // mkpath() creates the folder at the chosen name together with one inside it. A
                // file cannot be renamed over a folder, so the step fails there.
                ASSERT_TRUE(QDir().mkpath(QDir(path).filePath(QStringLiteral("in the way"))));
                renameBroken = true;
                return;
            }
            overwriteHeader(path);
        };
        VkTest::PromptRecorder prompts;
        prompts.answerFile({target});
        invoke(window, "saveAs");
        // The hook refers to variables of this round, while the window lives until TearDown. It
        // has to be cleared before the round ends, and before the save below.
        window->beforeSaveAsStep = nullptr;
        // The folder is cleared away and the project file put back before anything is checked,
        // since the next save needs the file at its name. The flag guards against removing
        // anything when the command did not get as far as the rename.
        if (renameBroken) {
            ASSERT_TRUE(QDir(target).removeRecursively());
            if (c.ownName) {
                ASSERT_TRUE(QFile::rename(aside, current));
            }
        }

        ASSERT_EQ(prompts.messageCount(), 1);
        EXPECT_EQ(prompts.messages.first().icon, QMessageBox::Critical);
        EXPECT_EQ(opened.project->projectFilePath(), current);
        EXPECT_EQ(window->windowFilePath(), current);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Project[*]"));
        EXPECT_TRUE(window->isWindowModified());
        EXPECT_TRUE(opened.controller->isModified());
        EXPECT_FALSE(imported->saved);
        // Compared with the copy taken before the command: a save into the staged file may already
        // have released the bytes from memory, and giving up the switch has to bring them back.
        EXPECT_EQ(imported->fileData, bytes);
        // No staged copy is left behind.
        for (const QString &name : folderFiles(opened))
            EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();

        // The next save writes the texture: into the window's own file, or,
        // where the own name now holds the file Save As wrote, into another
        // one the user names.
        const QString elsewhere = QDir(folder).filePath(QStringLiteral("Later.pxi"));
        // True in one row alone. There the rename has succeeded and the header was overwritten
        // afterwards, so the file at the project's name is no longer the one the window holds
        // open. The save then reports this and goes on to a new name; in the other rows it writes
        // to the current file without a word.
        const bool fileReplaced = c.ownName && c.step == Step::Reopen;
        VkTest::PromptRecorder later;
        if (fileReplaced) {
            later.answerMessage(QMessageBox::Save);
            later.answerFile({elsewhere});
        }
        invoke(window, "save");
        EXPECT_EQ(later.messageCount(), fileReplaced ? 1 : 0) << later.messages.value(0).text.toStdString();
        const QString savedTo = fileReplaced ? elsewhere : current;
        EXPECT_EQ(opened.project->projectFilePath(), savedTo);
        EXPECT_FALSE(window->isWindowModified());
        EXPECT_TRUE(imported->saved);
        // Read from the archive on disk, under the entry path worked out before the command. The
        // flag above says that the texture counts as saved; this shows that its bytes really
        // arrived.
        EXPECT_EQ(VkTest::archiveEntries(savedTo).value(entry), bytes);
    }
}

// What comes into the window while Save As saves into its copy (the save's
// progress runs the event loop) stays when Save As fails afterwards: a
// texture imported then, or one read again from its file, goes back
// unsaved with the bytes the failed save took, and the next save writes it.
TEST_F(ProjectWindowCommandsTest, WhatSaveAsTakesInWhileItRunsIsKeptWhenItFails)
{
    using Step = Prax::ProjectWindow::SaveAsStep;
    enum class Change { Imported, ReadAgain };
    const struct
    {
        const char *name;
        Change change;
    } rows[] = {
        {"a texture imported during the save into the copy", Change::Imported},
        {"a texture read again from its file during the save into the copy", Change::ReadAgain},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Prax::ProjectWindow *window = openWindow();
        ASSERT_TRUE(window);
        Opened &opened = m_opened.back();
        const QString current = opened.project->projectFilePath();
        const QString target = QDir(opened.folder->path()).filePath(QStringLiteral("Other.pxi"));
        Prax::TextureSP texture;
        // The texture that is read again has to be in the file already, so it is stored by a save
        // of its own first. The imported one is created later, inside the hook.
        if (row.change == Change::ReadAgain) {
            texture = storedTexture(window);
            ASSERT_TRUE(texture);
        }
        // The text ends with the row's name, so the bytes differ between the rows and from the
        // image stored earlier. Finding them in the archive proves that this very change was
        // written.
        const QByteArray bytes = QByteArray("the image as it came in during the save, ") + row.name;
        int count = 0;
        opened.controller->undoStack->push(new CountingCommand(&count));
        // One hook does two things at two steps. Before the save into the copy it brings in the
        // change, which that save then takes along; before the rename it puts a folder in the way,
        // so that the command fails after the bytes were taken.
        window->beforeSaveAsStep = [&](Step step, const QString &path) {
            if (step == Step::SaveIntoCopy) {
                if (row.change == Change::Imported) {
                    texture = Prax::TextureSP::create();
                    texture->name = QStringLiteral("Imported");
                    texture->filename = QStringLiteral("Imported.png");
                    texture->identifier = 4343;
                    opened.project->m_textures.append(texture);
                } else {
                    // The object stays the same and its revision goes up, as for an image read
                    // anew. Bytes and flag are then set for both kinds of change below.
                    ++texture->revision;
                }
                texture->fileData = bytes;
                texture->saved = false;
            } else if (step == Step::Rename) {
                ASSERT_TRUE(QDir().mkpath(QDir(path).filePath(QStringLiteral("in the way"))));
            }
        };
        VkTest::PromptRecorder prompts;
        prompts.answerFile({target});
        invoke(window, "saveAs");
        window->beforeSaveAsStep = nullptr;
        // The folder in the way is removed at once. The target did not exist before the command,
        // so nothing has to be put back in its place.
        ASSERT_TRUE(QDir(target).removeRecursively());
        ASSERT_EQ(prompts.messageCount(), 1);
        ASSERT_TRUE(texture);
        EXPECT_EQ(opened.project->projectFilePath(), current);
        EXPECT_FALSE(texture->saved);
        EXPECT_EQ(texture->fileData, bytes);
        EXPECT_TRUE(window->isWindowModified());

        VkTest::PromptRecorder later;
        invoke(window, "save");
        EXPECT_EQ(later.messageCount(), 0) << later.messages.value(0).text.toStdString();
        EXPECT_FALSE(window->isWindowModified());
        EXPECT_EQ(VkTest::archiveEntries(current).value(Prax::ProjectFile::textureEntryPath(*texture)), bytes);
    }
}

// Every writer carries every texture the window draws, by one rule: the
// stored image when its pages read and it decodes, else the image the
// window draws. A stored image another program took out of the file or cut
// short, or over whose end a page reads as zeros on disk (in any format: for
// BMP and TIFF the zeros are valid pixels), goes as the window draws it
// with Save As, Save a Copy and the looks exports; Ctrl+S says the file is
// damaged. A page of zeros over a pass image, which no window draws, is
// told by every command that meets it. One texture the window cannot draw
// either fails the export, naming it, and what was at the chosen name stays.
TEST_F(ProjectWindowCommandsTest, EveryWriterCarriesEveryTextureTheWindowDrawsOrSaysWhy)
{
    enum class Writer {
        Save,
        SaveAs,
        SaveCopy,
        Export
    };
    enum class Fault {
        RowTakenOut,
        // Removed from the project since the last save, whose documents
        // still name it.
        RemovedRowTakenOut,
        CutShort,
        NotDrawnEither,
        ZeroPage,
        PassZeroPage
    };
    // Bytes a tool left after the PNG's end: the page of zeros over the
    // file's end then lies over its IEND chunk and them, and what the
    // image's rows hold still decodes.
    const QByteArray trailer(960, '\x5a');
    // A null format means the small generated PNG; a named one means a larger noise image in that
    // format. The writer selects the slot to call, the fault what happens to the file between the
    // first save and that call.
    const struct
    {
        const char *name;
        Writer writer;
        Fault fault;
        const char *format;
    } cases[] = {
        {"export, its row taken out", Writer::Export, Fault::RowTakenOut, nullptr},
        {"export, its image cut short", Writer::Export, Fault::CutShort, nullptr},
        {"export, its row taken out and not drawn by the window", Writer::Export, Fault::NotDrawnEither, nullptr},
        {"export, a BMP's last page zeros", Writer::Export, Fault::ZeroPage, "bmp"},
        {"export, a GIF's last page zeros", Writer::Export, Fault::ZeroPage, "gif"},
        {"export, a TIFF's last page zeros", Writer::Export, Fault::ZeroPage, "tiff"},
        {"export, a PNG's end zeros", Writer::Export, Fault::ZeroPage, "png"},
        {"export, a JPEG's last page zeros", Writer::Export, Fault::ZeroPage, "jpeg"},
        {"Save As, its row taken out", Writer::SaveAs, Fault::RowTakenOut, nullptr},
        {"Save As, a BMP's last page zeros", Writer::SaveAs, Fault::ZeroPage, "bmp"},
        {"Save As, a GIF's last page zeros", Writer::SaveAs, Fault::ZeroPage, "gif"},
        {"Save As, a TIFF's last page zeros", Writer::SaveAs, Fault::ZeroPage, "tiff"},
        {"Save As, a PNG's end zeros", Writer::SaveAs, Fault::ZeroPage, "png"},
        {"Save As, a JPEG's last page zeros", Writer::SaveAs, Fault::ZeroPage, "jpeg"},
        {"Save As, a pass image's last page zeros", Writer::SaveAs, Fault::PassZeroPage, nullptr},
        {"Save a Copy, its row taken out", Writer::SaveCopy, Fault::RowTakenOut, nullptr},
        {"Save a Copy after the texture was removed, its row taken out", Writer::SaveCopy,
         Fault::RemovedRowTakenOut, nullptr},
        {"Save a Copy, a BMP's last page zeros", Writer::SaveCopy, Fault::ZeroPage, "bmp"},
        {"Save a Copy, a GIF's last page zeros", Writer::SaveCopy, Fault::ZeroPage, "gif"},
        {"Save a Copy, a TIFF's last page zeros", Writer::SaveCopy, Fault::ZeroPage, "tiff"},
        {"Save a Copy, a PNG's end zeros", Writer::SaveCopy, Fault::ZeroPage, "png"},
        {"Save a Copy, a JPEG's last page zeros", Writer::SaveCopy, Fault::ZeroPage, "jpeg"},
        {"Save a Copy, a pass image's last page zeros", Writer::SaveCopy, Fault::PassZeroPage, nullptr},
        {"Ctrl+S, a BMP's last page zeros", Writer::Save, Fault::ZeroPage, "bmp"},
        {"Ctrl+S, a GIF's last page zeros", Writer::Save, Fault::ZeroPage, "gif"},
        {"Ctrl+S, a TIFF's last page zeros", Writer::Save, Fault::ZeroPage, "tiff"},
        {"Ctrl+S, a PNG's end zeros", Writer::Save, Fault::ZeroPage, "png"},
        {"Ctrl+S, a JPEG's last page zeros", Writer::Save, Fault::ZeroPage, "jpeg"},
        {"Ctrl+S, a pass image's last page zeros", Writer::Save, Fault::PassZeroPage, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Prax::ProjectWindow *window = openWindow();
        ASSERT_TRUE(window);
        Opened &opened = m_opened.back();
        const QString current = opened.project->projectFilePath();
        // The null check comes first because QByteArray is compared with "png" for named formats
        // alone. The other formats get an empty tail, and the page of zeros then lies over their
        // own data.
        const QByteArray tail = c.format && QByteArray(c.format) == "png" ? trailer : QByteArray();
        const Prax::TextureSP texture = storedTexture(window, c.format, tail);
        ASSERT_TRUE(texture);
        // The looks' textures travel with an export.
        bool used = false;
        for (const Prax::LookSP &look : qAsConst(opened.project->m_looks)) {
            for (const Prax::PartStateSP &state : look->partStates) {
                // The first part with a material is enough: the export gathers textures through
                // the looks, so one reference brings this texture along. The flag keeps the
                // remaining materials as they were.
                if (state->material && !used) {
                    state->material->texture = texture;
                    used = true;
                }
            }
        }
        ASSERT_TRUE(used) << "no look gives a part a material";
        // After the save the bytes are in the file alone. If they were still in memory, the
        // writers would have no reason to read the damaged entry, and the rows would test nothing.
        ASSERT_TRUE(texture->fileData.isNull()) << "the saved texture keeps its bytes";
        const QString entry = Prax::ProjectFile::textureEntryPath(*texture);
        const QByteArray storedBytes = VkTest::archiveEntries(current).value(entry);
        QImage drawn;
        {
            Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
            // The picture expected in the output, read back from the texture the window draws
            // with. The context must be current for that, and the fixed format makes the
            // comparison at the end one of pixels.
            drawn = texture->glTexture.toImage().convertToFormat(QImage::Format_ARGB32);
        }
        ASSERT_FALSE(drawn.isNull());

        // Another program at work on the file.
        QString passEntry;
        if (c.fault == Fault::ZeroPage || c.fault == Fault::PassZeroPage) {
            QStringList targets{entry};
            // The choice falls on one of the pass images, listed by their path. Entries over 4,000
            // bytes span several pages of 1,024, so one can be found that holds nothing but image
            // data. The name of the entry hit comes back in passEntry.
            if (c.fault == Fault::PassZeroPage) {
                targets.clear();
                const QMap<QString, QByteArray> entries = VkTest::archiveEntries(current);
                for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
                    if (it.key().startsWith(QLatin1String("Views/")) && it.value().size() > 4000)
                        targets << it.key();
                }
            }
            const qint64 offset = VkTest::offsetZeroedSilently(current, targets, -1, &passEntry);
            ASSERT_GE(offset, 0) << "no page of its own";
            QFile disk(current);
            ASSERT_TRUE(disk.open(QIODevice::ReadWrite));
            // Rounds the offset down to the start of its page, with pages of 1,024 bytes counted
            // from byte 64. For offset 3,000: (3000 - 64) / 1024 is 2 in whole numbers, so the
            // write starts at 64 + 2 * 1024 = 2112 and covers the bytes up to 3135.
            ASSERT_TRUE(disk.seek(64 + (offset - 64) / 1024 * 1024));
            ASSERT_EQ(disk.write(QByteArray(1024, '\0')), 1024);
        }
        {
            Prax::PraxColorFile other(current.toStdString());
            std::string error;
            ASSERT_TRUE(other.open(error, false)) << error;
            if (c.fault == Fault::RowTakenOut || c.fault == Fault::RemovedRowTakenOut || c.fault == Fault::CutShort
                || c.fault == Fault::NotDrawnEither) {
                // Three of these faults need no more than the missing entry. For the image cut
                // short the entry is removed as well, and added again below without its last 20
                // bytes.
                ASSERT_TRUE(other.removeFile(error, entry.toStdString())) << error;
            }
            if (c.fault == Fault::CutShort) {
                const QByteArray cut = storedBytes.left(storedBytes.size() - 20);
                ASSERT_TRUE(other.addFile(error, entry.toStdString(), cut.constData(), cut.size())) << error;
            }
            // A write of its own elsewhere in the file: the window's
            // connection then lets go of the pages it held.
            ASSERT_TRUE(other.addFile(error, "Other", "other", 5)) << error;
            ASSERT_TRUE(other.removeFile(error, "Other")) << error;
            other.close();
        }
        // This second handle keeps the OpenGL texture alive while the window's own is emptied, so
        // it can be put back after the command. Both changes are made with the context current.
        const OpenGL::Texture drawnTexture = texture->glTexture;
        if (c.fault == Fault::NotDrawnEither) {
            Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
            texture->glTexture = OpenGL::Texture();
        }
        int count = 0;
        opened.controller->undoStack->push(new CountingCommand(&count));
        if (c.fault == Fault::RemovedRowTakenOut) {
            // The removal goes through the controller, which notes the texture among the deleted
            // ones. The documents in the file were written before that and still name it, so a
            // copy of the last save has to include its image.
            opened.controller->removeTexture(texture);
            ASSERT_TRUE(opened.project->m_deletedTextures.contains(texture));
            // The list model of the texture panel takes it out of the
            // project's list; this window made no panel.
            opened.project->m_textures.removeAll(texture);
            ASSERT_FALSE(opened.project->m_textures.contains(texture));
        }

        const QString target =
            QDir(QFileInfo(current).absolutePath())
                .filePath(c.writer == Writer::Export ? QStringLiteral("Looks.lkx") : QStringLiteral("Written.pxi"));
        if (c.writer == Writer::Export)
            VkTest::writeDisk(target, "an earlier export");
        VkTest::PromptRecorder prompts;
        prompts.answerFile({target});
        // Ctrl+S's offer of Save As is declined: the box is what counts.
        if (c.writer == Writer::Save)
            prompts.answerMessage(QMessageBox::Cancel);
        switch (c.writer) {
        case Writer::Save:
            invoke(window, "save");
            break;
        case Writer::SaveAs:
            invoke(window, "saveAs");
            break;
        case Writer::SaveCopy:
            invoke(window, "saveCopyAs");
            break;
        case Writer::Export:
            invoke(window, "exportToTavrine");
            break;
        }
        if (c.fault == Fault::NotDrawnEither) {
            Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
            texture->glTexture = drawnTexture;
        }

        // The save in place writes nothing into the damaged file, and the row ends here: there is
        // no target to read. The box's text names the file between its fixed beginning and end,
        // hence the two partial comparisons.
        if (c.writer == Writer::Save) {
            ASSERT_EQ(prompts.messageCount(), 1);
            const QString text = prompts.messages.first().text;
            EXPECT_TRUE(text.startsWith(QStringLiteral("The file "))
                        && text.endsWith(QStringLiteral(" is damaged and cannot hold the project any more.")))
                << text.toStdString();
            EXPECT_TRUE(window->isWindowModified());
            continue;
        }
        if (c.fault == Fault::PassZeroPage) {
            // Named, and left out once the user agrees.
            ASSERT_EQ(prompts.messageCount(), 1);
            EXPECT_TRUE(prompts.messages.first().text.startsWith(
                QStringLiteral("Some entries of the file %1 can no longer be read").arg(current)))
                << prompts.messages.first().text.toStdString();
            // The command has gone on after the box, and the new archive is read as a whole. It
            // must hold something, and must lack just the entry whose page was zeroed, so the name
            // kept in passEntry is looked up.
            const QMap<QString, QByteArray> written = VkTest::archiveEntries(target);
            EXPECT_FALSE(written.isEmpty());
            EXPECT_FALSE(written.contains(passEntry));
            continue;
        }
        if (c.fault == Fault::NotDrawnEither) {
            ASSERT_EQ(prompts.messageCount(), 1);
            const Prax::MessageRequest &box = prompts.messages.first();
            EXPECT_EQ(box.title, QStringLiteral("Error"));
            EXPECT_TRUE(box.text.startsWith(QStringLiteral("Can't write file %1\nThe image of the texture Stored can "
                                                           "be read neither from the project's file nor from the "
                                                           "window.")
                                                .arg(target)))
                << box.text.toStdString();
            // The target held a few bytes from before the command. Finding them unchanged shows
            // that the failed export did not replace the file or shorten it.
            EXPECT_EQ(VkTest::readDisk(target), QByteArray("an earlier export"));
            continue;
        }
        QByteArray bytes;
        if (c.writer == Writer::Export) {
            ASSERT_EQ(prompts.messageCount(), 1);
            EXPECT_EQ(prompts.messages.first().text,
                      QStringLiteral("The file %1 was successfully exported.").arg(target));
            Prax::LumidorLooksFile exported(target.toStdString());
            std::string error;
            ASSERT_TRUE(exported.open(error, true)) << error;
            // A looks file stores the image under the texture's identifier, here "Textures/4747",
            // and not under the entry path of the project archive used in the other branch.
            ASSERT_TRUE(exported.readWholeFile(error, "Textures/" + std::to_string(texture->identifier), bytes))
                << "the export does not hold the texture: " << error;
        } else {
            EXPECT_EQ(prompts.messageCount(), 0) << prompts.messages.value(0).text.toStdString();
            // An entry that is missing gives an empty array, which yields a null image below and
            // fails with the message given there.
            bytes = VkTest::archiveEntries(target).value(entry);
            if (c.writer == Writer::SaveAs) {
                EXPECT_EQ(opened.project->projectFilePath(), target);
                EXPECT_FALSE(window->isWindowModified());
            } else {
                EXPECT_EQ(opened.project->projectFilePath(), current);
                EXPECT_TRUE(window->isWindowModified());
            }
        }
        const QImage written = QImage::fromData(bytes);
        ASSERT_FALSE(written.isNull()) << "the file written has no image for the texture";
        // Pixels are compared and not bytes, because an image taken from the window may be encoded
        // anew. QImage also compares the format, so both sides are converted to the same one
        // first.
        EXPECT_EQ(written.convertToFormat(QImage::Format_ARGB32), drawn);
    }
}

// A read-back looks up every texture the project holds as saved: one the
// file has no entry for fails the save, which then leaves the title marked.
TEST_F(ProjectWindowCommandsTest, ASavedTextureMissingFromTheFileFailsTheSave)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    Opened &opened = m_opened.back();
    // Held as saved, under an identifier the file has no entry for.
    const Prax::TextureSP stranger = Prax::TextureSP::create();
    stranger->name = QStringLiteral("Stranger");
    stranger->filename = QStringLiteral("Stranger.png");
    stranger->identifier = 999999;
    // The flag claims that the file holds the texture, so the save has no bytes to write for it.
    // The lookup under 999999 then finds nothing, and the save must fail instead of reporting
    // success.
    stranger->saved = true;
    opened.project->m_textures.append(stranger);
    int count = 0;
    opened.controller->undoStack->push(new CountingCommand(&count));

    VkTest::PromptRecorder prompts;
    prompts.answerMessage(QMessageBox::Cancel);
    invoke(window, "save");
    ASSERT_GE(prompts.messageCount(), 1);
    EXPECT_TRUE(opened.controller->isModified());
    EXPECT_TRUE(window->isWindowModified());
    opened.project->m_textures.removeOne(stranger);
}

// Stands in for the progress window: every task with the values it shows,
// and whether it still runs.
class TaskRecorder : public Vostrek::UI::ProgressManager
{
public:
    struct Task
    {
        QString title;
        QString message;
        // The progress values in the order they came, with repeats in a row dropped. Their number
        // tells how many steps were visible, which the test of long saves compares.
        QVector<int> values;
        bool running = true;
        // Whether Cancel was offered once the task was under way.
        bool offeredCancel = false;
    };
    QVector<Task> tasks;
    // A task with this message is cancelled as soon as it is under way and
    // offers Cancel, as a user's press would.
    QString cancelTaskNamed;

    // The initialiser reads the present default manager before the body replaces it, and the
    // destructor puts it back. Recorders may therefore be nested as long as the inner one ends
    // first.
    TaskRecorder()
        : m_previous(defaultManager())
    {
        setDefaultManager(this);
    }
    ~TaskRecorder() override { setDefaultManager(m_previous); }

    void taskStarted(Vostrek::UI::ProgressTask *task) override
    {
        // The size before the append is the index of the new element. Tasks stay in the list after
        // they end, so an index returned by running() remains valid for the recorder's lifetime.
        m_index.insert(task, tasks.size());
        tasks.append({task->title(), task->message(), {}, true});
    }
    void taskChanged(Vostrek::UI::ProgressTask *task) override
    {
        Task &recorded = tasks[m_index.value(task)];
        recorded.message = task->message();
        // Values 0, 10, 10, 50 are recorded as 0, 10, 50. A change of the message alone adds no
        // value.
        if (recorded.values.isEmpty() || recorded.values.last() != task->progress())
            recorded.values.append(task->progress());
        // A task counts as offering Cancel once it is cancellable with a progress above 0; being
        // cancellable at 0 is not enough. The flag stays set even when the task stops offering it
        // later.
        if (task->progress() > 0 && task->isCancellable())
            recorded.offeredCancel = true;
        // The cancel comes from inside the task's own change notice. isCancelled() is checked so
        // that a further notice of the same task does not cancel it a second time.
        if (!cancelTaskNamed.isEmpty() && task->message() == cancelTaskNamed && recorded.offeredCancel
            && !task->isCancelled())
            task->cancel();
    }
    // take() also removes the pointer from the map, so a later task that happens to get the same
    // address is entered afresh and does not write into this record.
    void taskFinished(Vostrek::UI::ProgressTask *task) override { tasks[m_index.take(task)].running = false; }

    // The running task with this message, or -1.
    int running(const QString &message) const
    {
        for (int i = 0; i < tasks.size(); ++i) {
            if (tasks.at(i).running && tasks.at(i).message == message)
                return i;
        }
        return -1;
    }

private:
    Vostrek::UI::ProgressManager *m_previous;
    QHash<Vostrek::UI::ProgressTask *, int> m_index;
};

// A file command of another window that comes while a save's copy runs
// (its progress lets events through) waits until that save has ended: its
// dialog never opens in the middle of the save, which goes on to its end,
// or ends at once when cancelled; the command then runs by itself. So it
// is whether the progress box shows at once (over every window, modal) or
// after its delay.
TEST_F(ProjectWindowCommandsTest, AnotherWindowsFileCommandWaitsForTheSaveUnderWay)
{
    const struct
    {
        const char *name;
        bool boxAtOnce;
        bool cancel;
    } cases[] = {
        {"the box after its delay, the save run to its end", false, false},
        {"the box after its delay, the save cancelled", false, true},
        {"the box at once, the save run to its end", true, false},
        {"the box at once, Cancel pressed in it", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Prax::ProjectWindow *first = openWindow();
        ASSERT_TRUE(first);
        // The project is kept by pointer and the folder's path by value, because opening the
        // second window may move the elements of m_opened. The project object itself stays where
        // it is.
        Prax::Project *firstProject = m_opened.back().project.data();
        const QString firstFile = firstProject->projectFilePath();
        const QString firstTarget = QDir(m_opened.back().folder->path()).filePath(QStringLiteral("First.pxi"));
        Prax::ProjectWindow *second = openWindow();
        ASSERT_TRUE(second);
        Prax::Project *secondProject = m_opened.back().project.data();
        const QString secondTarget = QDir(m_opened.back().folder->path()).filePath(QStringLiteral("Second.pxi"));

        // The real box when it shows at once, else a recorder of the task.
        std::unique_ptr<TaskRecorder> recorder;
        std::unique_ptr<Vostrek::UI::DialogProgressManager> boxes;
        // The real boxes are installed by hand, so the manager from before has to be remembered
        // and put back after the command. The recorder does the same in its own constructor and
        // destructor.
        Vostrek::UI::ProgressManager *previous = Vostrek::UI::ProgressManager::defaultManager();
        if (c.boxAtOnce) {
            qputenv("VK_PROGRESS_SHOW_DELAY_TENTHS", "0");
            Vostrek::UI::ProgressManager::setDefaultManager(nullptr);
            boxes.reset(new Vostrek::UI::DialogProgressManager);
        } else {
            recorder.reset(new TaskRecorder);
            if (c.cancel)
                recorder->cancelTaskNamed = firstTarget;
        }
        VkTest::PromptRecorder prompts;
        // Answers are used in the order they are queued. The first belongs to the save under way,
        // the second to the command that has to wait; a dialog opened too early would use up the
        // second inside the save.
        prompts.answerFile({firstTarget});
        prompts.answerFile({secondTarget});
        bool under = false;
        int dialogsBefore = -1;
        int dialogsAfter = -1;
        // A timer with no delay fires as soon as events are processed. The save below does that
        // while it copies, so the lambda runs in the middle of it. The flag under confirms this,
        // and the test stops if it does not hold.
        QTimer::singleShot(0, second, [&] {
            QWidget *box = boxes ? boxes->dialog() : nullptr;
            under = c.boxAtOnce ? box && box->isVisible() : recorder->running(firstTarget) >= 0;
            dialogsBefore = prompts.fileDialogs.size();
            // Returns without a dialog, since the command is put off. The counts on either side of
            // the call show this directly, before the first save goes on.
            invoke(second, "saveAs");
            dialogsAfter = prompts.fileDialogs.size();
            if (c.boxAtOnce && c.cancel && box) {
                // Presses the visible Cancel button of the real box. With the recorder no button
                // exists, and the cancel comes from cancelTaskNamed instead.
                for (QPushButton *button : box->findChildren<QPushButton *>()) {
                    if (button->text() == QStringLiteral("Cancel") && button->isVisible())
                        QTest::mouseClick(button, Qt::LeftButton);
                }
            }
        });
        invoke(first, "saveAs");
        // The variable and the manager belong to the process and would change the next row. The
        // box goes before the earlier manager is made the default again.
        if (c.boxAtOnce) {
            qunsetenv("VK_PROGRESS_SHOW_DELAY_TENTHS");
            boxes.reset();
            Vostrek::UI::ProgressManager::setDefaultManager(previous);
        }
        recorder.reset();
        ASSERT_TRUE(under) << "the command did not come while the copy ran";
        EXPECT_EQ(dialogsBefore, 1);
        EXPECT_EQ(dialogsAfter, dialogsBefore) << "a dialog opened in the middle of the save";
        // A cancelled save leaves the first window on its old file with nothing at the new name;
        // otherwise both have moved on. The waiting command must not have run in either case by
        // the time the first one returns.
        EXPECT_EQ(firstProject->projectFilePath(), c.cancel ? firstFile : firstTarget);
        EXPECT_EQ(QFileInfo::exists(firstTarget), !c.cancel);
        EXPECT_EQ(prompts.fileDialogs.size(), 1) << "the waiting command ran inside the save";
        EXPECT_EQ(prompts.messageCount(), 0) << prompts.messages.value(0).text.toStdString();
        // Then the second window's Save As runs, with its dialog.
        for (int i = 0; i < 100 && prompts.fileDialogs.size() < 2; ++i)
            QTest::qWait(20);
        ASSERT_EQ(prompts.fileDialogs.size(), 2);
        EXPECT_EQ(prompts.fileDialogs.last().parent, second);
        EXPECT_EQ(secondProject->projectFilePath(), secondTarget);
    }
}

// Watches for the modal dialogs that do not go through the prompter (the
// render, preferences and about dialogs): records each with whether a save
// ran when it was up, and closes it.
class ModalWatcher : public QObject
{
public:
    struct Seen
    {
        QByteArray className;
        bool duringSave;
    };
    QVector<Seen> seen;

    // Both conditions are passed as functions because they change while the watcher lives: whether
    // a save runs, and which widget is the progress box at the moment, if there is one.
    ModalWatcher(std::function<bool()> saving, std::function<QWidget *()> progressBox)
        : m_saving(std::move(saving))
        , m_progressBox(std::move(progressBox))
    {
        // Looks every 10 ms at the active modal widget. The progress box is part of the save and
        // must stay, and message boxes are left to the prompter. Whether a save runs is recorded
        // before reject(), since closing the dialog lets the program go on.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || dialog == m_progressBox() || qobject_cast<QMessageBox *>(dialog))
                return;
            seen.append({dialog->metaObject()->className(), m_saving()});
            dialog->reject();
        });
        m_timer.start(10);
    }

private:
    std::function<bool()> m_saving;
    std::function<QWidget *()> m_progressBox;
    QTimer m_timer;
};

// While a save runs nothing else asks the user anything, whatever way a
// command comes in: the application's commands, the saving window's own,
// another window's, given by its key or reached directly, a window's close
// and a file handed over by the system. Each waits, given twice runs once
// after the save, and the save goes on to its end. So whether the progress
// box shows at once or after its delay: under the box a key given to a
// window is the same command as before it.
TEST_F(ProjectWindowCommandsTest, NothingAsksInsideASaveWhateverWayACommandComesIn)
{
    Prax::ApplicationController *app = VkTest::applicationController();
    Prax::ProjectWindow *first = openWindow();
    ASSERT_TRUE(first);
    const QString folder = m_opened.back().folder->path();
    // The second window may be closed by one of the commands. The pointer then turns null, and the
    // loop opens a new window through openSecond() before the next command.
    QPointer<Prax::ProjectWindow> second;
    QPointer<Prax::ProjectController> secondController;
    auto openSecond = [&] {
        second = openWindow();
        secondController = second ? m_opened.back().controller : nullptr;
        return !second.isNull();
    };
    ASSERT_TRUE(openSecond());
    // A name with no file behind it, so opening it ends in a box and not in another window.
    const QString missing = QDir(folder).filePath(QStringLiteral("Gone.pxi"));

    // What a command asks first; Save asks nothing and saves.
    enum class Asks { FileDialog, Box, Dialog, Saves };
    struct Way
    {
        const char *name;
        std::function<void()> give;
        Asks asks;
    };
    // own and slot are captured by value because they end with this call, while the windows are
    // captured by reference: the command then goes to the second window of the moment, even after
    // it was opened again.
    auto slotOf = [&](bool own, const char *slot) {
        return std::function<void()>([&, own, slot] { invoke(own ? first : second.data(), slot); });
    };
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers) {
        return std::function<void()>([&, k, modifiers] { QTest::keyClick(second.data(), k, modifiers); });
    };
    // One row for each way in, with what the command asks once it may run. The last column chooses
    // which of the three counters has to go up after the save.
    const Way ways[] = {
        {"another window's Save", slotOf(false, "save"), Asks::Saves},
        {"another window's Save As", slotOf(false, "saveAs"), Asks::FileDialog},
        {"another window's Save a Copy", slotOf(false, "saveCopyAs"), Asks::FileDialog},
        {"another window's Export To Tavrine", slotOf(false, "exportToTavrine"), Asks::FileDialog},
        {"another window's export to 3D", slotOf(false, "exportTo3D"), Asks::FileDialog},
        {"another window's export of the selected looks", slotOf(false, "exportSelectedTo3D"), Asks::Box},
        {"another window's export of the textures", slotOf(false, "exportProjectTextures"), Asks::FileDialog},
        {"another window's import of looks", slotOf(false, "importFromLumidor"), Asks::FileDialog},
        {"another window's import of a texture", slotOf(false, "importTexture"), Asks::FileDialog},
        {"another window's purge of textures", slotOf(false, "purgeUnusedTextures"), Asks::Box},
        {"another window's purge of materials", slotOf(false, "purgeUnusedMaterials"), Asks::Box},
        {"another window's render", slotOf(false, "render"), Asks::Dialog},
        {"another window's batch render", slotOf(false, "batchRender"), Asks::Dialog},
        {"another window's close", [&] { second->close(); }, Asks::Box},
        {"the saving window's own Save As", slotOf(true, "saveAs"), Asks::FileDialog},
        {"the saving window's own Export To Tavrine", slotOf(true, "exportToTavrine"), Asks::FileDialog},
        {"the saving window's own import of a texture", slotOf(true, "importTexture"), Asks::FileDialog},
        {"the saving window's own purge of textures", slotOf(true, "purgeUnusedTextures"), Asks::Box},
        {"the saving window's own batch render", slotOf(true, "batchRender"), Asks::Dialog},
        {"the application's Open", [&] { app->open(); }, Asks::FileDialog},
        {"the application's Preferences", [&] { app->showPreferences(); }, Asks::Dialog},
        {"the application's About", [&] { app->about(); }, Asks::Dialog},
        {"a recent file", [&] { app->openFile(missing); }, Asks::Box},
        {"a file handed over by the system",
         [&] { QCoreApplication::postEvent(qApp, new QFileOpenEvent(missing)); }, Asks::Box},
        {"Open by its key", key(Qt::Key_O, Qt::ControlModifier), Asks::FileDialog},
        {"Preferences by its key", key(Qt::Key_Comma, Qt::ControlModifier), Asks::Dialog},
        {"Export To Tavrine by its key", key(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier),
         Asks::FileDialog},
        {"Close by its key", key(Qt::Key_W, Qt::ControlModifier), Asks::Box},
    };

    // Counts on through both rounds, so the saving window gets a new name each time, First1.pxi,
    // First2.pxi and so on, and no save meets a file left by an earlier row.
    int index = 0;
    for (const bool boxAtOnce : {false, true}) {
        Vostrek::UI::ProgressManager *previous = Vostrek::UI::ProgressManager::defaultManager();
        Vostrek::UI::ProgressManager::setDefaultManager(nullptr);
        auto boxes = std::make_unique<Vostrek::UI::DialogProgressManager>();
        if (boxAtOnce)
            qputenv("VK_PROGRESS_SHOW_DELAY_TENTHS", "0");
        for (const Way &way : ways) {
            SCOPED_TRACE(QStringLiteral("%1, %2")
                             .arg(QLatin1String(way.name),
                                  boxAtOnce ? QStringLiteral("the box at once") : QStringLiteral("the box after its delay"))
                             .toStdString());
            if (!second) {
                ASSERT_TRUE(openSecond());
            }
            // Gives Save something to write and the close something to ask about. The mark is also
            // how a save of the second window is recognised: it goes away.
            secondController->markUnsaved();
            activate(second);
            const QString target = QDir(folder).filePath(QStringLiteral("First%1.pxi").arg(++index));
            VkTest::PromptRecorder prompts;
            prompts.answerFile({target});
            ModalWatcher dialogs([&] { return first->isSaving(); }, [&] { return boxes->dialog(); });
            // The sum of file dialogs, message boxes and other dialogs. The saving window's own
            // file dialog makes it 1, so 1 means that nothing else has asked, and 2 that the
            // waiting command has asked once.
            auto asked = [&] { return prompts.fileDialogs.size() + prompts.messageCount() + dialogs.seen.size(); };
            bool under = false;
            // The starting values are ones the checks reject: -1 is not 1, and savedInside must
            // become false. A timer that did not run can therefore not pass for a good result.
            int askedInside = -1;
            bool savedInside = true;
            QTimer::singleShot(0, first, [&] {
                under = first->isSaving();
                // Given twice, as a key pressed again while nothing happens.
                way.give();
                way.give();
                askedInside = asked();
                savedInside = second && !secondController->isModified();
            });
            invoke(first, "saveAs");
            ASSERT_TRUE(under) << "the command did not come while the save ran";
            EXPECT_EQ(askedInside, 1) << "asked in the middle of the save";
            EXPECT_EQ(asked(), 1) << "asked in the middle of the save";
            for (const ModalWatcher::Seen &seen : dialogs.seen)
                EXPECT_FALSE(seen.duringSave) << seen.className.constData() << " opened inside the save";
            EXPECT_FALSE(savedInside) << "saved in the middle of the save";
            EXPECT_EQ(first->controller()->project->projectFilePath(), target);
            EXPECT_EQ(prompts.fileDialogs.value(0).parent, first);
            // Then it runs, once.
            if (way.asks == Asks::Saves) {
                // Save asks nothing, so there is no prompt to wait for; the second window's
                // project turning unmodified shows that the command ran. The sum stays at 1.
                EXPECT_TRUE(VkTest::waitForEqual([&] { return secondController->isModified(); }, false));
                EXPECT_EQ(asked(), 1);
                continue;
            }
            EXPECT_TRUE(VkTest::waitForEqual(asked, 2));
            // The command was given twice. The first wait ends as soon as it has asked once, and
            // these 50 ms give a second run the time to show itself before the sum is checked
            // again.
            QTest::qWait(50);
            EXPECT_EQ(asked(), 2) << "the command ran once for each time it was given";
            // The file dialogs start at 1 from the save itself, and the other two counters at 0.
            // Exactly one of the three goes up, as the row says.
            EXPECT_EQ(prompts.fileDialogs.size(), way.asks == Asks::FileDialog ? 2 : 1);
            EXPECT_EQ(prompts.messageCount(), way.asks == Asks::Box ? 1 : 0);
            EXPECT_EQ(dialogs.seen.size(), way.asks == Asks::Dialog ? 1 : 0);
        }
        qunsetenv("VK_PROGRESS_SHOW_DELAY_TENTHS");
        boxes.reset();
        Vostrek::UI::ProgressManager::setDefaultManager(previous);
    }
}

// A command given during another window's save runs on the window it was
// given to, whichever window the user went on to meanwhile; once for each
// window and command; not at all for a window closed or gone by then.
TEST_F(ProjectWindowCommandsTest, ACommandGivenDuringASaveRunsOnTheWindowItWasGivenTo)
{
    enum Gesture { CloseSecond, CloseFirst, SaveSecond, ExportSecond, ActivateFirst, DeleteSecond };
    // Each row gives the gestures in order and the state expected after them. In the second row
    // the first window is closed as well but asks nothing, as its own save has just ended; the one
    // question is the second window's. In the last row the window is gone before its save could
    // run, so nothing is saved.
    const struct
    {
        const char *name;
        QVector<Gesture> gestures;
        // Close questions, each asked over the second window.
        int questions;
        bool secondOpen;
        bool firstOpen;
        bool secondSaved;
        int exportDialogs;
    } rows[] = {
        {"Ctrl+W in the second, then the first activated", {CloseSecond, ActivateFirst}, 1, false, true, false, 0},
        {"Ctrl+W in the second, then in the first", {CloseSecond, ActivateFirst, CloseFirst}, 1, false, false, false,
         0},
        {"Ctrl+S in the second, then the first activated", {SaveSecond, ActivateFirst}, 0, true, true, true, 0},
        {"Ctrl+S and Export in the second", {SaveSecond, ExportSecond, ActivateFirst}, 0, true, true, true, 1},
        {"Ctrl+W and Export in the second, the close not saved", {CloseSecond, ExportSecond}, 1, false, true, false,
         0},
        {"Ctrl+S in the second, which then goes", {SaveSecond, ActivateFirst, DeleteSecond}, 0, false, true, false,
         0},
    };
    const QByteArray work("Work of the second window");
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QPointer<Prax::ProjectWindow> first = openWindow();
        ASSERT_TRUE(first);
        const QString target = QDir(m_opened.back().folder->path()).filePath(QStringLiteral("First.pxi"));
        QPointer<Prax::ProjectWindow> second = openWindow();
        ASSERT_TRUE(second);
        // Kept for comparison with the parents recorded in the prompts and not used to reach the
        // window, which some rows have closed or deleted by then.
        const QWidget *secondWindow = second.data();
        const QString secondFile = m_opened.back().project->projectFilePath();
        // The text goes into the documents if the second window is saved, so finding it in the
        // file later tells a save from a close without one.
        m_opened.back().project->m_name = QString::fromLatin1(work);
        m_opened.back().controller->markUnsaved();
        activate(first);

        VkTest::PromptRecorder prompts;
        prompts.answerFile({target});
        // Don't Save, for every close question.
        for (int i = 0; i < 3; ++i)
            prompts.answerMessage(QMessageBox::Discard);
        bool under = false;
        // The gestures run inside the save of the first window. The second is activated before its
        // key is sent, because the shared actions act for the window that is active at the time.
        QTimer::singleShot(0, first, [&] {
            under = first->isSaving();
            for (Gesture gesture : row.gestures) {
                switch (gesture) {
                case CloseSecond:
                    activate(second);
                    QTest::keyClick(second.data(), Qt::Key_W, Qt::ControlModifier);
                    break;
                case SaveSecond:
                    activate(second);
                    QTest::keyClick(second.data(), Qt::Key_S, Qt::ControlModifier);
                    break;
                case ExportSecond:
                    activate(second);
                    QTest::keyClick(second.data(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
                    break;
                case CloseFirst:
                    QTest::keyClick(first.data(), Qt::Key_W, Qt::ControlModifier);
                    break;
                case ActivateFirst:
                    activate(first);
                    break;
                case DeleteSecond:
                    delete second.data();
                    break;
                }
            }
        });
        invoke(first, "saveAs");
        ASSERT_TRUE(under) << "the commands did not come while the save ran";
        EXPECT_EQ(prompts.messageCount(), 0) << "asked inside the save";
        // A row may have closed the first window after its save. There is then no project to ask,
        // and the target is compared with itself so that the check passes.
        EXPECT_EQ(first ? first->controller()->project->projectFilePath() : target, target);
        QTest::qWait(100);
        QApplication::processEvents();
        int questions = 0;
        // The boxes are sorted by title, so that the close questions are counted and their parent
        // checked. Being answered with Discard, they close the window and leave its file as it
        // was.
        for (const Prax::MessageRequest &message : qAsConst(prompts.messages)) {
            if (message.title != QStringLiteral("Unsaved Changes"))
                continue;
            ++questions;
            EXPECT_EQ(message.parent, secondWindow) << "the close question is another window's";
        }
        EXPECT_EQ(questions, row.questions);
        EXPECT_EQ(second && second->isVisible(), row.secondOpen);
        EXPECT_EQ(first && first->isVisible(), row.firstOpen);
        EXPECT_EQ(savedDocuments(secondFile).contains(work), row.secondSaved);
        int exportDialogs = 0;
        for (const Prax::FileDialogRequest &dialog : qAsConst(prompts.fileDialogs)) {
            if (dialog.caption != QStringLiteral("Export to Tavrine"))
                continue;
            ++exportDialogs;
            EXPECT_EQ(dialog.parent, secondWindow) << "exported from another window";
        }
        EXPECT_EQ(exportDialogs, row.exportDialogs);
        // Called by hand so that the windows of this row are gone before the next one opens its
        // own: the rows check which window is active and visible. The call after the test finds
        // nothing left.
        TearDown();
    }
}

// Text typed into a field during a save, in the saving window or another,
// is in the field afterwards, as it is when typed outside a save.
TEST_F(ProjectWindowCommandsTest, TextTypedDuringASaveIsKept)
{
    Prax::ProjectWindow *first = openWindow();
    ASSERT_TRUE(first);
    const QString folder = m_opened.back().folder->path();
    Prax::ProjectWindow *second = openWindow();
    ASSERT_TRUE(second);
    int n = 0;
    for (Prax::ProjectWindow *typedInto : {first, second}) {
        SCOPED_TRACE(typedInto == first ? "the saving window" : "another window");
        activate(typedInto);
        // The looks panel's search field.
        ASSERT_TRUE(QMetaObject::invokeMethod(typedInto, "showLooksEditor", Q_ARG(bool, true)));
        QLineEdit *field = typedInto->lookPanel()->looksList()->filterField();
        ASSERT_TRUE(field && field->isVisible()) << "no field to type into";
        field->clear();
        field->setFocus();
        VkTest::PromptRecorder prompts;
        prompts.answerFile({QDir(folder).filePath(QStringLiteral("Typed%1.pxi").arg(++n))});
        bool under = false;
        QString inside;
        QTimer::singleShot(0, first, [&] {
            under = first->isSaving();
            // The keys are sent to the field, and its text is read right after them. It has to be
            // empty still: the keys are held back during the save and delivered afterwards.
            QTest::keyClicks(field, QStringLiteral("xyz"));
            inside = field->text();
        });
        invoke(first, "saveAs");
        // Without this the next check could pass for nothing, since inside also stays empty when
        // the timer did not fire during the save.
        ASSERT_TRUE(under);
        EXPECT_EQ(inside, QString()) << "typed into the window in the middle of the save";
        EXPECT_TRUE(VkTest::waitForEqual([&] { return field->text(); }, QStringLiteral("xyz")))
            << "what was typed during the save is lost";
        VkTest::saveScreenshot(typedInto, QStringLiteral("typed-during-a-save-%1").arg(n));
        field->clear();
    }
}

// Prompts as the recorder does, but shows every message box for real.
class RealBoxes : public VkTest::PromptRecorder
{
public:
    // Notes the request and then calls the prompter below the recorder, which shows a real box and
    // waits for it. A test using this class must close the box from a timer, or the call does not
    // return. File dialogs are still answered from the queue.
    QMessageBox::StandardButton showMessage(const Prax::MessageRequest &request) override
    {
        messages.append(request);
        return Prax::Prompter::showMessage(request);
    }
};

// A box asked for by a timer while a save runs (as the texture watcher's
// warning is) opens once the save has ended, in the real box, and takes its
// key there; a question asked so takes the answer Escape gives.
TEST_F(ProjectWindowCommandsTest, ABoxFromATimerDuringASaveOpensAfterIt)
{
    Prax::ProjectWindow *first = openWindow();
    ASSERT_TRUE(first);
    const QString target = QDir(m_opened.back().folder->path()).filePath(QStringLiteral("Timed.pxi"));
    activate(first);
    RealBoxes prompts;
    prompts.answerFile({target});
    bool under = false;
    QMessageBox::StandardButton questioned = QMessageBox::NoButton;
    QTimer::singleShot(0, first, [&] {
        under = first->isSaving();
        // The second timer makes the boxes come from an event of their own, not from the code that
        // was started with the save. Both calls return during the save: the warning is kept for
        // later, and the question gets its answer at once.
        QTimer::singleShot(0, first, [&] {
            Prax::Prompt::warning(nullptr, QStringLiteral("Warning"), QStringLiteral("Told after the save"));
            questioned = Prax::Prompt::question(nullptr, QStringLiteral("Question"), QStringLiteral("Asked?"));
        });
    });
    bool shownDuringSave = false;
    QString shown;
    QTimer answer;
    // Looks for a visible message box every 20 ms among the top-level windows and answers the
    // first one found. The text noted in shown also serves as the sign that this was done, so a
    // later tick returns early.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QMessageBox *box = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && qobject_cast<QMessageBox *>(widget))
                box = static_cast<QMessageBox *>(widget);
        }
        if (!box || !shown.isNull())
            return;
        shown = box->text();
        shownDuringSave = first->isSaving();
        VkTest::saveScreenshot(box, QStringLiteral("timer-box-after-a-save"));
        QTest::keyClick(box, Qt::Key_Return);
    });
    answer.start(20);
    invoke(first, "saveAs");
    ASSERT_TRUE(under);
    EXPECT_EQ(first->controller()->project->projectFilePath(), target);
    EXPECT_TRUE(shown.isNull()) << "a box opened inside the save";
    // The question is not put off, since its caller waits for an answer. It returned No without a
    // box, which is also why a single message is recorded at the end of the test.
    EXPECT_EQ(questioned, QMessageBox::No);
    EXPECT_TRUE(VkTest::waitForEqual([&] { return shown; }, QStringLiteral("Told after the save")));
    EXPECT_FALSE(shownDuringSave);
    EXPECT_TRUE(VkTest::waitForEqual([&] { return QApplication::activeModalWidget() == nullptr; }, true))
        << "Return left the box up";
    EXPECT_EQ(prompts.messageCount(), 1);
    answer.stop();
}

// A window closed during another window's save asks its question after the
// save, in the real box, and the key that answers it is carried out: Return
// (Save) saves its work and closes it.
TEST_F(ProjectWindowCommandsTest, ACloseGivenDuringASaveAsksAfterItAndItsAnswerIsCarriedOut)
{
    Prax::ProjectWindow *first = openWindow();
    ASSERT_TRUE(first);
    const QString target = QDir(m_opened.back().folder->path()).filePath(QStringLiteral("First.pxi"));
    QPointer<Prax::ProjectWindow> second = openWindow();
    ASSERT_TRUE(second);
    Prax::Project *secondProject = m_opened.back().project.data();
    const QString secondFile = secondProject->projectFilePath();
    secondProject->m_name = QStringLiteral("Closed after the save");
    m_opened.back().controller->markUnsaved();
    // The second window is the active one when the first starts its save, so Ctrl+W sent from the
    // timer goes to the window that is to be closed.
    activate(second);

    RealBoxes prompts;
    prompts.answerFile({target});
    bool under = false;
    QTimer::singleShot(0, first, [&] {
        under = first->isSaving();
        QTest::keyClick(second.data(), Qt::Key_W, Qt::ControlModifier);
    });
    QString question;
    // Starts as true and the check wants false, so a question that was not asked at all cannot
    // pass.
    bool askedDuringSave = true;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !question.isNull())
            return;
        question = box->text();
        askedDuringSave = first->isSaving();
        VkTest::saveScreenshot(box, QStringLiteral("close-question-after-a-save"));
        // Return presses the box's default button, which is Save. The window then saves its
        // project and closes, and the name set above has to be in its file.
        QTest::keyClick(box, Qt::Key_Return);
    });
    answer.start(20);
    invoke(first, "saveAs");
    ASSERT_TRUE(under) << "the key did not come while the save ran";
    EXPECT_EQ(first->controller()->project->projectFilePath(), target);
    EXPECT_TRUE(question.isNull()) << "asked inside the save";
    EXPECT_TRUE(VkTest::waitForEqual([&] { return second.isNull(); }, true)) << "the window stayed";
    EXPECT_EQ(question, QStringLiteral("Save changes to '%1' before closing?").arg(QFileInfo(secondFile).baseName()));
    EXPECT_FALSE(askedDuringSave);
    EXPECT_TRUE(savedDocuments(secondFile).contains("Closed after the save"));
}

// The copy Save As makes, and a save that reads the whole file again after
// another program touched it, take seconds on a large project: both show
// their progress, and the window goes on handling events meanwhile.
TEST_F(ProjectWindowCommandsTest, LongSavesShowTheirProgressAndKeepTheWindowRunning)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    Opened &opened = m_opened.back();
    const QString current = opened.project->projectFilePath();
    const QString target = QDir(opened.folder->path()).filePath(QStringLiteral("Large.pxi"));
    const int entries = VkTest::archiveEntries(current).size();
    // The second half of the test expects at least three more progress values when the entries are
    // read again, which needs a file with enough of them.
    ASSERT_GE(entries, 4);

    {
        TaskRecorder recorder;
        // Three results can be told apart: -2 means that the timer did not run before the check,
        // -1 that it ran while no copy was under way, and 0 or more is the index of the copy that
        // was running.
        int copyingWhenHandled = -2;
        QTimer::singleShot(0, window, [&] { copyingWhenHandled = recorder.running(target); });
        VkTest::PromptRecorder prompts;
        prompts.answerFile({target});
        invoke(window, "saveAs");
        EXPECT_EQ(prompts.messageCount(), 0);
        ASSERT_EQ(opened.project->projectFilePath(), target);
        int copy = -1;
        // The copy is recognised by its message, which is the path of the new file. The save that
        // follows is another task in the same list.
        for (int i = 0; i < recorder.tasks.size(); ++i) {
            if (recorder.tasks.at(i).message == target)
                copy = i;
        }
        ASSERT_GE(copy, 0) << "the copy shows a progress naming the new file";
        const TaskRecorder::Task &task = recorder.tasks.at(copy);
        EXPECT_EQ(task.title, QStringLiteral("Saving"));
        EXPECT_FALSE(task.running);
        EXPECT_GE(task.values.size(), 3);
        EXPECT_TRUE(std::is_sorted(task.values.begin(), task.values.end()));
        EXPECT_EQ(task.values.last(), 100);
        EXPECT_EQ(copyingWhenHandled, copy) << "an event waiting ran while the copy ran";
    }

    // A save with nothing touched, then one after another program touched
    // the file: that one reads every entry again, step by step.
    auto saveSteps = [&] {
        // A new recorder for each save, so the values returned belong to that save alone. The
        // pushed command makes the project modified again, which the second save needs as much as
        // the first.
        TaskRecorder recorder;
        int count = 0;
        opened.controller->undoStack->push(new CountingCommand(&count));
        VkTest::PromptRecorder prompts;
        invoke(window, "save");
        EXPECT_EQ(prompts.messageCount(), 0);
        EXPECT_FALSE(opened.controller->isModified());
        EXPECT_EQ(recorder.tasks.size(), 1);
        return recorder.tasks.value(0).values;
    };
    const QVector<int> quiet = saveSteps();
    // Puts the modification time back by 3,600 seconds. The contents stay the same, so the
    // difference between the two saves comes from the changed time alone.
    const QDateTime touched = QFileInfo(target).lastModified().addSecs(-3600);
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(touched, QFileDevice::FileModificationTime));
    }
    const QVector<int> afterTouch = saveSteps();
    // With 4 values in the quiet save, at least 7 are expected here.
    EXPECT_GE(afterTouch.size(), quiet.size() + 3) << "the read of every entry shows its progress";
    ASSERT_FALSE(afterTouch.isEmpty());
    EXPECT_EQ(afterTouch.last(), 100);
}

// Save As offers Cancel while it copies the project, and Cancel gives it up
// there: no box, the staged copy gone, nothing at the chosen name changed,
// the window on its file with its work unsaved. The steps past the copy (the
// save into it, the rename) and Ctrl+S cannot be given up and offer no
// Cancel.
TEST_F(ProjectWindowCommandsTest, CancelGivesSaveAsUpWhileItCopiesAndIsOfferedNowhereElse)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    Opened &opened = m_opened.back();
    const QString current = opened.project->projectFilePath();
    const QString folder = opened.folder->path();
    const QString existing = QDir(folder).filePath(QStringLiteral("Existing.pxi"));
    ASSERT_TRUE(QFile::copy(current, existing));
    // The three targets differ in what is there before: nothing, another file, or the project
    // itself. A cancelled command has to leave each as it found it.
    const struct
    {
        const char *name;
        QString target;
    } rows[] = {
        {"a new name", QDir(folder).filePath(QStringLiteral("New.pxi"))},
        {"an existing file", existing},
        {"its own name", current},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        int count = 0;
        opened.controller->undoStack->push(new CountingCommand(&count));
        const bool existed = QFile::exists(row.target);
        const QByteArray before = existed ? fileHash(row.target) : QByteArray();
        TaskRecorder recorder;
        // The copy's message is the path of the chosen file, so the recorder cancels just that
        // task, as soon as it has moved past 0.
        recorder.cancelTaskNamed = row.target;
        VkTest::PromptRecorder prompts;
        prompts.answerFile({row.target});
        invoke(window, "saveAs");
        EXPECT_EQ(prompts.messageCount(), 0) << prompts.messages.value(0).text.toStdString();
        ASSERT_FALSE(recorder.tasks.isEmpty());
        EXPECT_TRUE(recorder.tasks.first().offeredCancel) << "the copy offered no Cancel";
        // The save into the copy would be a second task. One task in the list therefore shows that
        // the command ended with the copy.
        EXPECT_EQ(recorder.tasks.size(), 1) << "Save As went on past the copy";
        EXPECT_EQ(opened.project->projectFilePath(), current);
        EXPECT_TRUE(window->isWindowModified());
        EXPECT_TRUE(opened.controller->isModified());
        EXPECT_EQ(QFile::exists(row.target), existed);
        if (existed) {
            EXPECT_EQ(fileHash(row.target), before);
        }
        for (const QString &name : folderFiles(opened))
            EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
    }

    // Uncancelled, Save As saves into the copy, and Ctrl+S saves: neither
    // save offers Cancel.
    const QString target = QDir(folder).filePath(QStringLiteral("Saved.pxi"));
    {
        TaskRecorder recorder;
        VkTest::PromptRecorder prompts;
        prompts.answerFile({target});
        invoke(window, "saveAs");
        EXPECT_EQ(prompts.messageCount(), 0);
        ASSERT_EQ(opened.project->projectFilePath(), target);
        // Uncancelled, the same command has two tasks in a fixed order: the copy, which offers
        // Cancel, and the save into it, which does not.
        ASSERT_EQ(recorder.tasks.size(), 2);
        EXPECT_TRUE(recorder.tasks.at(0).offeredCancel);
        EXPECT_FALSE(recorder.tasks.at(1).offeredCancel) << "the save into the copy offered Cancel";
    }
    {
        int count = 0;
        opened.controller->undoStack->push(new CountingCommand(&count));
        TaskRecorder recorder;
        VkTest::PromptRecorder prompts;
        invoke(window, "save");
        EXPECT_EQ(prompts.messageCount(), 0);
        EXPECT_FALSE(opened.controller->isModified());
        ASSERT_EQ(recorder.tasks.size(), 1);
        EXPECT_FALSE(recorder.tasks.at(0).offeredCancel) << "Ctrl+S offered Cancel";
    }
}

TEST_F(ProjectWindowCommandsTest, SaveACopyLeavesTheWindowOnItsFileAndCopiesTheLastSave)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    Opened &opened = m_opened.back();
    const QString current = opened.project->projectFilePath();
    const QString title = window->windowTitle();
    const QString copyPath = QDir(opened.folder->path()).filePath(QStringLiteral("Copy.pxi"));
    // An ordinary file, not a project, stands at the chosen name. The copy has to replace it,
    // which the comparison of the entries below would show if it did not.
    QFile existing(copyPath);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("an older file in the way");
    existing.close();
    int count = 0;
    opened.controller->undoStack->push(new CountingCommand(&count));
    const QStringList recent = Prax::ApplicationController::instance()->recentFiles()->files();
    // The window stays on its file, whose side file keeps the unsaved work.
    ASSERT_TRUE(opened.project->saveToTmpFile());

    VkTest::PromptRecorder prompts;
    prompts.answerFile({copyPath});
    invoke(window, "saveCopyAs");
    EXPECT_EQ(prompts.messageCount(), 0);
    const QMap<QString, QByteArray> saved = VkTest::archiveEntries(current);
    ASSERT_FALSE(saved.isEmpty());
    // Compared with the archive of the current file as it stands after the command: the copy has
    // the entries of the last save, and the window's file was not given any others.
    EXPECT_EQ(VkTest::archiveEntries(copyPath), saved);
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_EQ(window->windowFilePath(), current);
    EXPECT_EQ(opened.project->projectFilePath(), current);
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(Prax::ApplicationController::instance()->recentFiles()->files(), recent);
    // The side file is still there, because the window has not saved its work. In contrast, Save
    // As onto a new name removes it.
    EXPECT_EQ(folderFiles(opened), (QStringList{"Copy.pxi", "Project.pxi", "Project.pxi~tmp"}));
}

// A page of the file's table of entries zeroed by a crash or a failing
// disk, or written over with noise, that holds the thumbnail's row alone
// (another program wrote the thumbnail last, as the exporter does): Save As
// and Save a Copy carry every other entry, each pass image byte for byte,
// and name only what is lost: nothing for Save As, whose save writes the
// thumbnail again, and the thumbnail for Save a Copy. Ctrl+S cannot write
// the thumbnail into its page, and its box's Save As... is Save As.
TEST_F(ProjectWindowCommandsTest, ADamagedPageOfTheTableOfEntriesCostsACopyOnlyTheEntriesItHolds)
{
    const struct
    {
        const char *name;
        const char *slot;
        bool noise;
    } cases[] = {
        {"Save As, the page zeroed", "saveAs", false},
        {"Save As, the page noise", "saveAs", true},
        {"Save a Copy, the page zeroed", "saveCopyAs", false},
        {"Save a Copy, the page noise", "saveCopyAs", true},
        {"Ctrl+S, then its box's Save As, the page zeroed", "save", false},
    };
    const QString thumbnail = QStringLiteral("thumbnail.png");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Prax::ProjectWindow *window = openWindow();
        ASSERT_TRUE(window);
        Opened &opened = m_opened.back();
        const QString current = opened.project->projectFilePath();
        const bool saveCopy = QByteArray(c.slot) == "saveCopyAs";
        const bool saveAs = !saveCopy;
        // A thumbnail whose row fills most of a page: no other row of the
        // file fits beside it.
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            QImage(4, 2, QImage::Format_RGB32).save(&buffer, "PNG");
        }
        // Padding after the PNG's own end brings the entry to 900 bytes: an image of 80 bytes gets
        // 820 more. With pages of 1,024 bytes that leaves no room for another row.
        png += QByteArray(900 - png.size(), 'z');
        {
            // Written again as the last row under the number it had: the
            // exporter writes it last, and no number goes unused among the
            // rows of its page, where a copy could not tell it from a row
            // lost.
            Prax::PraxColorFile other(current.toStdString());
            std::string error;
            ASSERT_TRUE(other.open(error, false)) << error;
            sqlite3 *db = other.databaseHandle();
            sqlite3_stmt *select = nullptr;
            // Fetches the thumbnail's number and the highest number in the table with one query.
            // They must be equal, or writing the row again would not put it last.
            ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT (SELECT id FROM files WHERE path = 'thumbnail.png'), max(id) FROM files",
                                         -1, &select, nullptr),
                      SQLITE_OK);
            ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
            const qint64 row = sqlite3_column_int64(select, 0);
            const qint64 last = sqlite3_column_int64(select, 1);
            sqlite3_finalize(select);
            ASSERT_EQ(row, last) << "the generated project's thumbnail is not its last row";
            ASSERT_TRUE(other.removeFile(error, thumbnail.toStdString())) << error;
            sqlite3_stmt *insert = nullptr;
            // The number is given explicitly instead of being left to SQLite, so the row comes
            // back under the one it had. SQLITE_TRANSIENT makes SQLite take its own copy of the
            // bytes.
            ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO files(id, path, data) VALUES(?, 'thumbnail.png', ?)", -1,
                                         &insert, nullptr),
                      SQLITE_OK);
            sqlite3_bind_int64(insert, 1, row);
            sqlite3_bind_blob(insert, 2, png.constData(), png.size(), SQLITE_TRANSIENT);
            EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(db);
            sqlite3_finalize(insert);
            other.close();
        }
        // What the file held just before the damage. It serves as the list of entries the new file
        // is checked against.
        const QMap<QString, QByteArray> made = VkTest::archiveEntries(current);
        ASSERT_FALSE(made.isEmpty());
        int passes = 0;
        for (auto it = made.cbegin(); it != made.cend(); ++it)
            passes += it.key().startsWith(QLatin1String("Views/")) ? 1 : 0;
        // Without a pass image the comparison byte for byte at the end would have nothing to
        // compare and would still pass.
        ASSERT_GT(passes, 0);
        // Overwriting a page that other rows share would cost them as well, so the test stops
        // unless a page with the thumbnail's row alone is found.
        const qint64 leaf = VkTest::offsetOfLeafHoldingOnly(current, thumbnail);
        ASSERT_GE(leaf, 0) << "the thumbnail's row shares its page";
        {
            QFile disk(current);
            ASSERT_TRUE(disk.open(QIODevice::ReadWrite));
            ASSERT_TRUE(disk.seek(leaf));
            QByteArray page(1024, '\0');
            // Gives the same noise in every run: byte 0 is 17, and byte 8 is the low byte of 1065
            // ^ 1 = 1064, which is 40. Without noise the loop ends at once and the page stays
            // zero.
            for (int i = 0; c.noise && i < page.size(); ++i)
                page[i] = char((i * 131 + 17) ^ (i >> 3));
            ASSERT_EQ(disk.write(page), 1024);
        }
        int count = 0;
        opened.controller->undoStack->push(new CountingCommand(&count));

        const QString target = QDir(opened.folder->path()).filePath(QStringLiteral("Written.pxi"));
        VkTest::PromptRecorder prompts;
        prompts.answerFile({target});
        invoke(window, c.slot);

        if (QByteArray(c.slot) == "save") {
            // The box about the damage, whose default is Save As..., and
            // none after it.
            ASSERT_EQ(prompts.messageCount(), 1) << prompts.messages.value(1).text.toStdString();
            EXPECT_TRUE(prompts.messages.first().text.endsWith(
                QStringLiteral(" is damaged and cannot hold the project any more.")))
                << prompts.messages.first().text.toStdString();
            EXPECT_EQ(prompts.fileDialogs.size(), 1);
            EXPECT_EQ(opened.project->projectFilePath(), target);
            EXPECT_FALSE(window->isWindowModified());
        } else if (saveAs) {
            EXPECT_EQ(prompts.messageCount(), 0) << prompts.messages.value(0).text.toStdString();
            EXPECT_EQ(opened.project->projectFilePath(), target);
            EXPECT_FALSE(window->isWindowModified());
        } else {
            ASSERT_EQ(prompts.messageCount(), 1);
            const Prax::MessageRequest &box = prompts.messages.first();
            EXPECT_EQ(box.text, QStringLiteral("Some entries of the file %1 can no longer be read, and %2 will be "
                                               "saved without them:")
                                    .arg(current, target));
            EXPECT_EQ(box.informativeText, thumbnail);
            EXPECT_EQ(box.detailedText, thumbnail);
            EXPECT_EQ(opened.project->projectFilePath(), current);
        }
        // Read from the new file by another connection, one look-up by name
        // each.
        const QMap<QString, QByteArray> written = VkTest::archiveEntries(target);
        ASSERT_FALSE(written.isEmpty()) << "the new file does not read";
        // Goes through the entries from before the damage. The thumbnail must be there after Save
        // As, which writes it anew, and missing from the plain copy. Pass images must be equal
        // byte for byte; for the remaining entries presence is enough, because Save As writes the
        // documents again.
        for (auto it = made.cbegin(); it != made.cend(); ++it) {
            if (it.key() == thumbnail) {
                EXPECT_EQ(written.contains(thumbnail), saveAs);
            } else if (it.key().startsWith(QLatin1String("Views/"))) {
                EXPECT_EQ(written.value(it.key()), it.value()) << it.key().toStdString();
            } else {
                EXPECT_TRUE(written.contains(it.key())) << it.key().toStdString();
            }
        }
    }
}

// Save a Copy writes no documents of its own: when the file no longer gives
// one (taken out by another program, or a page of it damaged), the copy
// would not open as a project, and none is made; the box says so and points
// to Save As. What was at the chosen name stays.
TEST_F(ProjectWindowCommandsTest, SaveACopyThatWouldHoldNoProjectDocumentIsRefused)
{
    const struct
    {
        const char *name;
        const char *document;
        bool damaged;
    } cases[] = {
        {"Project.xml taken out", "Project.xml", false},
        {"Assets.xml taken out", "Assets.xml", false},
        {"a page of Project.xml damaged", "Project.xml", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Prax::ProjectWindow *window = openWindow();
        ASSERT_TRUE(window);
        Opened &opened = m_opened.back();
        const QString current = opened.project->projectFilePath();
        const QString copyPath = QDir(opened.folder->path()).filePath(QStringLiteral("Copy.pxi"));
        VkTest::writeDisk(copyPath, "an older file in the way");
        if (c.damaged) {
            // The page found on a copy of the bytes: the file itself is
            // the window's.
            const QString probe = QDir(opened.folder->path()).filePath(QStringLiteral("probe.bin"));
            ASSERT_TRUE(QFile::copy(current, probe));
            // The search looks for a byte whose damage hits this one document and spares the other
            // entries, and returns a negative value when it finds none. Probe and project file are
            // identical, so the offset holds for both.
            const qint64 offset = VkTest::offsetDamagingOnly(probe, QLatin1String(c.document));
            QFile::remove(probe);
            ASSERT_GE(offset, 0);
            VkTest::flipByte(current, offset);
        }
        {
            // Another program's write: the window's connection lets go of
            // the pages it held.
            Prax::PraxColorFile other(current.toStdString());
            std::string error;
            ASSERT_TRUE(other.open(error, false)) << error;
            if (!c.damaged) {
                ASSERT_TRUE(other.removeFile(error, c.document)) << error;
            }
            // An entry is added and removed again so that the file has changed in this row as well
            // when the document was damaged by a flipped byte. The window then reads from disk and
            // meets the damage.
            ASSERT_TRUE(other.addFile(error, "Other", "other", 5)) << error;
            ASSERT_TRUE(other.removeFile(error, "Other")) << error;
            other.close();
        }
        VkTest::PromptRecorder prompts;
        prompts.answerFile({copyPath});
        invoke(window, "saveCopyAs");
        ASSERT_EQ(prompts.messageCount(), 1);
        const Prax::MessageRequest &box = prompts.messages.first();
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.title, QStringLiteral("Save a Copy"));
        EXPECT_EQ(box.text,
                  QStringLiteral("No copy of the file %1 was made: its %2 can no longer be read, and a copy "
                                 "without it would not open as a project.")
                      .arg(current, QLatin1String(c.document)));
        EXPECT_EQ(box.informativeText,
                  QStringLiteral("Save As saves the project as this window holds it under a new name."));
        EXPECT_EQ(VkTest::readDisk(copyPath), QByteArray("an older file in the way"));
        // The probe was removed before the command, so apart from the project and the older file
        // at the chosen name nothing may be listed, a staged copy included.
        EXPECT_EQ(folderFiles(opened), (QStringList{"Copy.pxi", "Project.pxi"}));
        EXPECT_EQ(opened.project->projectFilePath(), current);
    }
}

TEST_F(ProjectWindowCommandsTest, AFailedCopyOrSaveLeavesTheTargetAndTheProjectAsTheyWere)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    Opened &opened = m_opened.back();
    const QString current = opened.project->projectFilePath();
    const qint64 size = QFileInfo(current).size();
    const QString target = QDir(opened.folder->path()).filePath(QStringLiteral("Existing.pxi"));
    QFile existing(target);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("the user's other file");
    existing.close();
    const QByteArray targetHash = fileHash(target);
    const QByteArray currentHash = fileHash(current);
    // The copy and the save into it fail on a full disk alike.
    const QString copyFailed =
        QStringLiteral("Can't write the file %1\nThere is not enough space on its disk.").arg(target);

    // The limit decides where the command fails. Half the project's size stops the copy itself;
    // the full size lets the copy through and stops the save into it, since the large edit makes
    // the file grow past it.
    const struct
    {
        const char *name;
        const char *slot;
        qint64 limit;
        QString text;
    } cases[] = {
        {"save as, the copy fails", "saveAs", size / 2, copyFailed},
        {"save a copy, the copy fails", "saveCopyAs", size / 2, copyFailed},
        {"save as, saving into the copy fails", "saveAs", size, copyFailed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int count = 0;
        opened.controller->undoStack->push(new CountingCommand(&count));
        // Set again for each row from the size measured at the start. The edit stays in memory
        // after the failed commands, and the file on disk must not change.
        makeLargeEdit(opened.project.data(), size);
        VkTest::PromptRecorder prompts;
        prompts.answerFile({target});
        {
            VkTest::FileSizeLimit limit(c.limit);
            invoke(window, c.slot);
        }
        ASSERT_EQ(prompts.messageCount(), 1);
        EXPECT_EQ(prompts.messages.first().title, QStringLiteral("Error"));
        EXPECT_EQ(prompts.messages.first().text, c.text);
        // What is left and what to do; the database's words behind the
        // details.
        EXPECT_EQ(prompts.messages.first().informativeText,
                  QStringLiteral("Nothing was written there. Make room on the disk, or save the project on another "
                                 "disk."));
        EXPECT_FALSE(prompts.messages.first().detailedText.isEmpty());
        EXPECT_EQ(prompts.messages.first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        EXPECT_EQ(fileHash(target), targetHash);
        EXPECT_EQ(fileHash(current), currentHash);
        EXPECT_EQ(opened.project->projectFilePath(), current);
        EXPECT_EQ(window->windowFilePath(), current);
        EXPECT_TRUE(opened.controller->isModified());
        EXPECT_TRUE(window->isWindowModified());
        EXPECT_EQ(folderFiles(opened), (QStringList{"Existing.pxi", "Project.pxi"}));
    }

    // The project is still whole on its file: a save now succeeds there.
    opened.project->m_name = QStringLiteral("Small again");
    VkTest::PromptRecorder prompts;
    invoke(window, "save");
    EXPECT_EQ(prompts.messageCount(), 0);
    EXPECT_FALSE(opened.controller->isModified());
}

// Save would write into a file no one finds; Save As and Save a Copy copy
// the project from the archive the window holds open.
TEST_F(ProjectWindowCommandsTest, SaveWritesNothingForAMissingProjectFile)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    Opened &opened = m_opened.back();
    const QString current = opened.project->projectFilePath();
    const QString moved = current + QStringLiteral(".moved");
    // The window still holds the archive open under its new name, so writing would succeed without
    // an error from the system. The command has to notice that the file's own path is empty.
    ASSERT_TRUE(QFile::rename(current, moved));
    VkTest::PromptRecorder prompts;
    prompts.answerMessage(QMessageBox::Cancel);
    invoke(window, "save");
    EXPECT_TRUE(prompts.fileDialogs.isEmpty()) << "Save As was declined";
    ASSERT_EQ(prompts.messageCount(), 1);
    EXPECT_EQ(prompts.messages.first().text,
              QStringLiteral("The file %1 is no longer on disk: it was moved or deleted since the project was opened.")
                  .arg(current));
    EXPECT_FALSE(QFileInfo::exists(current));
    EXPECT_EQ(opened.project->projectFilePath(), current);
    // Gives the file its name back, so that the window is closed over a project whose file is
    // where it expects it.
    ASSERT_TRUE(QFile::rename(moved, current));
}

// An edit undone back to the saved state leaves the title clean, and the
// close follows the title: no question, whatever the edit's render marked.
TEST_F(ProjectWindowCommandsTest, AnEditUndoneToTheSavedStateClosesWithoutAQuestion)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    Opened &opened = m_opened.back();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, VkTest::kExposeTimeoutMs));
    // Goes through the controller and so makes an undo step of its own, unlike a field written
    // directly. Both the title and the controller must show the change before it is undone.
    opened.controller->setObjectProperty({opened.project->workingLook()}, QStringLiteral("name"),
                                         QStringLiteral("Name"), QStringLiteral("Renamed"));
    ASSERT_TRUE(window->isWindowModified());
    ASSERT_TRUE(opened.controller->isModified());
    opened.controller->undoStack->undo();
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_FALSE(opened.controller->isModified());

    VkTest::PromptRecorder prompts;
    EXPECT_TRUE(window->close());
    // A closed window is deleted later, by an event the test does not wait for. Sending the
    // deferred deletions here makes the pointer null in time for the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(prompts.messageCount(), 0);
    EXPECT_TRUE(opened.window.isNull());
}

TEST_F(ProjectWindowCommandsTest, CloseAsksAboutUnsavedChangesAndKeepsTheSideFileUnlessDone)
{
    // Each row gives the state before the close, the answer to its question and what is left
    // afterwards. The side file goes when the work was saved, given up or not there; it stays
    // after a cancel, after a failed save and for a read-only file.
    const struct
    {
        const char *name;
        bool modified;
        bool readOnly;
        QMessageBox::StandardButton answer;
        bool failingSave;
        bool closes;
        bool sideFileKept;
        const char *title;
    } cases[] = {
        {"unchanged", false, false, QMessageBox::NoButton, false, true, false, nullptr},
        {"cancel", true, false, QMessageBox::Cancel, false, false, true, "Unsaved Changes"},
        {"don't save", true, false, QMessageBox::Discard, false, true, false, "Unsaved Changes"},
        {"save", true, false, QMessageBox::Save, false, true, false, "Unsaved Changes"},
        {"save fails", true, false, QMessageBox::Save, true, false, true, "Unsaved Changes"},
        {"read-only", true, true, QMessageBox::NoButton, false, true, true, "Read-only file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Prax::ProjectWindow *window = openWindow(c.readOnly);
        ASSERT_TRUE(window);
        Opened &opened = m_opened.back();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, VkTest::kExposeTimeoutMs));
        int count = 0;
        if (c.modified)
            opened.controller->undoStack->push(new CountingCommand(&count));
        // Measured before the large edit and used as the limit below, so the save cannot add
        // anything to the file's length.
        const qint64 size = QFileInfo(opened.project->projectFilePath()).size();
        if (c.failingSave)
            makeLargeEdit(opened.project.data(), size);
        ASSERT_TRUE(opened.project->saveToTmpFile());
        const QString sideFile = opened.project->tmpFilePath();
        const QString baseName = QFileInfo(opened.project->projectFilePath()).baseName();

        VkTest::PromptRecorder prompts;
        if (c.answer != QMessageBox::NoButton)
            prompts.answerMessage(c.answer);
        bool closed = false;
        {
            // Covers the close alone, which asks and then saves in the same call. The side file
            // was written before it and is not affected by the limit.
            std::unique_ptr<VkTest::FileSizeLimit> limit(c.failingSave ? new VkTest::FileSizeLimit(size) : nullptr);
            closed = window->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(closed, c.closes);
        EXPECT_EQ(opened.window.isNull(), c.closes);
        EXPECT_EQ(QFileInfo::exists(sideFile), c.sideFileKept);
        if (!c.title) {
            EXPECT_EQ(prompts.messageCount(), 0);
        } else {
            ASSERT_GE(prompts.messageCount(), 1);
            const Prax::MessageRequest &asked = prompts.messages.first();
            EXPECT_EQ(asked.title, QLatin1String(c.title));
            if (c.readOnly) {
                // The note about a read-only file has no parent window, unlike the question about
                // unsaved changes, which belongs to the window being closed.
                EXPECT_EQ(asked.parent, nullptr);
                EXPECT_EQ(asked.text, QStringLiteral("The file %1 was opened in read-only mode.\n Changes made "
                                                     "during this session will be discarded.")
                                          .arg(baseName));
            } else {
                EXPECT_EQ(asked.parent, window);
                EXPECT_EQ(asked.text, QStringLiteral("Save changes to '%1' before closing?").arg(baseName));
                EXPECT_EQ(asked.buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
                EXPECT_EQ(asked.defaultButton, QMessageBox::Save);
                EXPECT_EQ(asked.buttonTexts.value(QMessageBox::Save), QStringLiteral("&Save"));
                EXPECT_EQ(asked.buttonTexts.value(QMessageBox::Discard), QStringLiteral("&Don't Save"));
            }
        }
        if (c.failingSave) {
            // The question comes first and the report of the failed save second. The window stays
            // open, with its project still modified.
            ASSERT_EQ(prompts.messageCount(), 2);
            // The box names the file and what kept it from being written,
            // what is left and what to do; the database's words behind the
            // details.
            EXPECT_EQ(prompts.messages.at(1).text,
                      QStringLiteral("Can't write the file %1\nThere is not enough space on its disk.")
                          .arg(opened.project->projectFilePath()));
            EXPECT_EQ(prompts.messages.at(1).informativeText,
                      QStringLiteral("The file holds the project as it was last saved. Make room on the disk and "
                                     "save again, or save the project under another name on another disk."));
            EXPECT_FALSE(prompts.messages.at(1).detailedText.isEmpty());
            EXPECT_TRUE(opened.controller->isModified());
        }
        // A window that refused to close would otherwise stay on the screen beside those of the
        // following rows. TearDown deletes it at the end.
        if (!c.closes)
            opened.window->hide();
    }
}

// The autosave's side file holds only what the close would ask about: a
// frame step renders but is nothing to save, and an edit undone back to the
// saved state leaves no side file to offer at the next open.
TEST_F(ProjectWindowCommandsTest, AutosaveKeepsASideFileOnlyWhileThereIsSomethingToSave)
{
    // SideFileWritten checks that the tick before it wrote the side file.
    enum class Step { FrameStep, Edit, Undo, Tick, SideFileWritten, Close };
    // Each row is a small script that the switch below carries out. All of them end without a side
    // file and without a question; the check in the middle makes sure that a removed side file had
    // been there.
    const struct
    {
        const char *name;
        QVector<Step> steps;
    } cases[] = {
        {"a frame step, then a tick", {Step::FrameStep, Step::Tick}},
        {"an edit autosaved and undone, then a tick",
         {Step::Edit, Step::Tick, Step::SideFileWritten, Step::Undo, Step::Tick}},
        {"an edit autosaved and undone, then the close",
         {Step::Edit, Step::Tick, Step::SideFileWritten, Step::Undo, Step::Close}},
        {"a frame step and a tick, then the close", {Step::FrameStep, Step::Tick, Step::Close}},
    };
    // The settings are stored outside the test, so they are set before the first window opens and
    // removed at the end.
    QSettings settings;
    settings.setValue(QLatin1String(Prax::SettingsNamesUI::kAutoSaveEnabled), true);
    settings.setValue(QLatin1String(Prax::SettingsNamesUI::kAutoSaveInterval), 3600);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Prax::ProjectWindow *window = openWindow();
        ASSERT_TRUE(window);
        Opened &opened = m_opened.back();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, VkTest::kExposeTimeoutMs));
        Prax::ProjectController *controller = opened.controller;
        ASSERT_TRUE(controller->updateAutoSaveTimer());
        const QString sideFile = opened.project->tmpFilePath();
        VkTest::PromptRecorder prompts;
        for (const Step step : c.steps) {
            switch (step) {
            case Step::FrameStep: {
                const int frame = opened.project->currentFrame();
                invoke(window, "nextFrame");
                ASSERT_NE(opened.project->currentFrame(), frame);
                break;
            }
            case Step::Edit:
                controller->setObjectProperty({opened.project->workingLook()}, QStringLiteral("name"),
                                              QStringLiteral("Name"), QStringLiteral("Renamed"));
                break;
            case Step::Undo:
                controller->undoStack->undo();
                break;
            case Step::Tick: {
                // What the autosave timer delivers.
                QTimerEvent tick(controller->autoSaveTimerId);
                QCoreApplication::sendEvent(controller, &tick);
                break;
            }
            case Step::SideFileWritten:
                ASSERT_TRUE(QFileInfo::exists(sideFile));
                break;
            case Step::Close:
                EXPECT_TRUE(window->close());
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                EXPECT_TRUE(opened.window.isNull());
                break;
            }
        }
        EXPECT_EQ(prompts.messageCount(), 0);
        EXPECT_FALSE(QFileInfo::exists(sideFile));
    }
    settings.remove(QLatin1String(Prax::SettingsNamesUI::kAutoSaveEnabled));
    settings.remove(QLatin1String(Prax::SettingsNamesUI::kAutoSaveInterval));
}

TEST_F(ProjectWindowCommandsTest, ClosingWritesTheWindowAndPanelGeometryForTheNextWindow)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, VkTest::kExposeTimeoutMs));
    // The user widened two panels.
    const QMap<QString, int> widened{{"lookPanel", 301}, {"filterPanel", 420}};
    for (int row = 0; row < Prax::ProjectWindow::PanelRowCount; ++row) {
        Prax::ViewerPanel *panel = window->panel(Prax::ProjectWindow::PanelRow(row));
        const QString name = panel->proxy()->widget()->objectName();
        // The new width is the client's plus the grip's, since the panel consists of both. The
        // client then has 301 or 420 pixels, as the checks further down confirm.
        if (widened.contains(name))
            panel->resize(widened.value(name) + Prax::ViewerPanel::kGripWidth, panel->size().height());
    }
    // Frame and client rectangles are taken while the window is still open; after the close there
    // is nothing left to measure, and the settings are compared with these values.
    const QRect frame = window->frameGeometry();
    QMap<QString, QRect> clients;
    for (int row = 0; row < Prax::ProjectWindow::PanelRowCount; ++row) {
        QWidget *client = window->panel(Prax::ProjectWindow::PanelRow(row))->proxy()->widget();
        clients.insert(client->objectName(), client->geometry());
    }
    ASSERT_TRUE(window->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_opened.back().window.isNull());

    QSettings settings;
    EXPECT_EQ(settings.value(QLatin1String(Prax::SettingsNamesUI::kWindowGeometry)).toRect(), frame);
    // QMap returns its keys in sorted order, so the list is in alphabetical order whatever order
    // the panels have in the window.
    EXPECT_EQ(clients.keys(),
              (QStringList{"filterPanel", "lightPanel", "lookPanel", "materialPanel", "partPanel"}));
    for (auto it = clients.cbegin(); it != clients.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(settings.value(it.key() + QStringLiteral("/geometry")).toRect(), it.value());
    }
    EXPECT_EQ(clients.value("lookPanel").width(), 301);
    EXPECT_EQ(clients.value("filterPanel").width(), 420);

    // This window reads the geometry the first one stored, which shows that the values are used
    // again and not merely written.
    Prax::ProjectWindow *next = openWindow();
    ASSERT_TRUE(next);
    for (int row = 0; row < Prax::ProjectWindow::PanelRowCount; ++row) {
        QWidget *client = next->panel(Prax::ProjectWindow::PanelRow(row))->proxy()->widget();
        SCOPED_TRACE(client->objectName().toStdString());
        EXPECT_EQ(client->width(), clients.value(client->objectName()).width());
    }
    // Removes the panels' entries, which TearDown leaves alone; it removes the window's own
    // geometry.
    for (const QString &name : clients.keys())
        settings.remove(name + QStringLiteral("/geometry"));
}

TEST_F(ProjectWindowCommandsTest, PresentationModeSwitchesTheEditorsOffAndTheEditingModeBringsThemBack)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    Opened &opened = m_opened.back();
    activate(window);
    QAction *materials = registered("vostrek.application.showMaterials");
    QAction *effects = registered("vostrek.application.showEffects");
    QAction *editMode = registered("vostrek.application.editMode");
    QAction *looks = registered("vostrek.application.showLooks");

    // Opened in the presentation mode.
    EXPECT_FALSE(materials->isChecked() || materials->isEnabled());
    EXPECT_FALSE(effects->isChecked() || effects->isEnabled());
    for (const char *id : {"vostrek.application.showLooks", "vostrek.application.showParts",
                           "vostrek.application.showLights"})
        EXPECT_TRUE(registered(id)->isEnabled()) << id;
    // These commands belong to the editing mode but have no panel of their own, so being disabled
    // is the one thing to check.
    for (const char *id : {"vostrek.application.importImage", "vostrek.application.applyMaterialToSelectedParts",
                           "vostrek.application.lockPart", "vostrek.application.lockLight"})
        EXPECT_FALSE(registered(id)->isEnabled()) << id;
    EXPECT_TRUE(editMode->isChecked());
    EXPECT_FALSE(editMode->isEnabled());
    ASSERT_TRUE(window->buttonGroup());
    const QList<QGraphicsItem *> buttons = window->buttonGroup()->childItems();
    ASSERT_EQ(buttons.size(), 3);
    for (QGraphicsItem *button : buttons)
        EXPECT_TRUE(button->isVisible());

    // Changes the mode at the controller, and the shared actions follow through the window that is
    // active. The mark of editMode goes with the presentation mode: it is checked there and clear
    // here.
    opened.controller->changeEditMode(Prax::kEditingMode);
    EXPECT_TRUE(materials->isEnabled());
    EXPECT_TRUE(registered("vostrek.application.lockPart")->isEnabled());
    EXPECT_FALSE(editMode->isChecked());
    looks->trigger();
    ASSERT_TRUE(window->panel(Prax::ProjectWindow::LooksRow)->isShown());
    // The switches set every panel's check mark from its panel; this one
    // is set by hand after them.
    materials->setChecked(true);

    opened.controller->changeEditMode(Prax::kPresentationMode);
    // The mark set above goes away together with the action's use, but it is remembered: it comes
    // back with the editing mode below, while the effects' mark, which was not set, stays clear.
    // The looks panel is shown throughout.
    EXPECT_FALSE(materials->isChecked());
    EXPECT_FALSE(materials->isEnabled());
    EXPECT_TRUE(looks->isChecked());

    opened.controller->changeEditMode(Prax::kEditingMode);
    EXPECT_TRUE(materials->isChecked());
    EXPECT_FALSE(effects->isChecked());
    EXPECT_TRUE(looks->isChecked());
    EXPECT_TRUE(window->panel(Prax::ProjectWindow::LooksRow)->isShown());
}

TEST_F(ProjectWindowCommandsTest, OnePanelPerSideAndTheControlsHideOnlyInFullScreenWithoutPanels)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    activate(window);
    QAction *looks = registered("vostrek.application.showLooks");
    QAction *parts = registered("vostrek.application.showParts");
    QAction *lights = registered("vostrek.application.showLights");
    auto shown = [window](Prax::ProjectWindow::PanelRow row) { return window->panel(row)->isShown(); };

    // Looks and parts share one side of the window, and the lights are on the other. That is why
    // showing the looks closes the parts and leaves the lights alone.
    parts->trigger();
    lights->trigger();
    ASSERT_TRUE(shown(Prax::ProjectWindow::PartsRow) && shown(Prax::ProjectWindow::LightsRow));
    looks->trigger();
    EXPECT_TRUE(shown(Prax::ProjectWindow::LooksRow));
    EXPECT_FALSE(shown(Prax::ProjectWindow::PartsRow));
    EXPECT_FALSE(parts->isChecked());
    EXPECT_TRUE(shown(Prax::ProjectWindow::LightsRow));
    EXPECT_TRUE(lights->isChecked());
    EXPECT_FALSE(window->isGuiAutoHide());

    QWidget *menu = window->menuWidget();
    // Read before full screen, where the menu bar's maximum height becomes 0, and compared again
    // after Escape.
    const int menuHeight = menu->maximumHeight();
    QAction *fullScreen = registered(Vostrek::UI::ActionIds::kApplicationFullscreen);
    fullScreen->trigger();
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_EQ(menu->maximumHeight(), 0);
    // Panels are shown: the controls stay.
    EXPECT_FALSE(window->isGuiAutoHide());
    EXPECT_FALSE(window->hideGuiTimer().isActive());

    // The panels are closed one after the other. With the lights still shown the controls must
    // stay; the timer starts when the last panel has gone.
    looks->trigger();
    EXPECT_FALSE(window->hideGuiTimer().isActive());
    lights->trigger();
    EXPECT_TRUE(window->isGuiAutoHide());
    EXPECT_TRUE(window->hideGuiTimer().isActive());
    EXPECT_EQ(window->hideGuiTimer().interval(), 2000);
    EXPECT_TRUE(window->hideGuiTimer().isSingleShot());

    // The timer fades the row; a movement over the viewer brings it back.
    QMetaObject::invokeMethod(const_cast<QTimer *>(&window->hideGuiTimer()), "timeout");
    EXPECT_FALSE(window->buttonGroup()->isShown());
    // Sent to the viewer as a pointer movement would be. It shows the row again and starts the
    // timer anew, since the window is still in full screen without panels.
    QHoverEvent move(QEvent::HoverMove, QPointF(10, 10), QPointF(5, 5));
    QApplication::sendEvent(window->viewer(), &move);
    EXPECT_TRUE(window->buttonGroup()->isShown());
    EXPECT_TRUE(window->hideGuiTimer().isActive());

    // A panel shows the row at once and stops the timer.
    QMetaObject::invokeMethod(const_cast<QTimer *>(&window->hideGuiTimer()), "timeout");
    parts->trigger();
    EXPECT_FALSE(window->hideGuiTimer().isActive());
    EXPECT_TRUE(window->buttonGroup()->isShown());
    EXPECT_EQ(window->buttonGroup()->opacity(), 1.0);
    // Closing the panel again brings back the state in which the controls may hide, so Escape is
    // tested with the timer running and has to stop it.
    parts->trigger();
    EXPECT_TRUE(window->hideGuiTimer().isActive());

    // Escape leaves full screen and gives the menu bar its height back.
    QAction *escape = registered("vostrek.application.escape");
    escape->trigger();
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_EQ(menu->maximumHeight(), menuHeight);
    EXPECT_FALSE(window->isGuiAutoHide());
    EXPECT_FALSE(window->hideGuiTimer().isActive());
    EXPECT_TRUE(window->buttonGroup()->isShown());

    // Outside full screen nothing hides, whatever the panels.
    looks->trigger();
    looks->trigger();
    EXPECT_FALSE(window->isGuiAutoHide());
    EXPECT_FALSE(window->hideGuiTimer().isActive());
}

TEST_F(ProjectWindowCommandsTest, ButtonRowSitsCentredAboveTheBottomOfTheWindow)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    window->resize(1024, 768);
    activate(window);
    ASSERT_EQ(window->size(), QSize(1024, 768));
    Prax::ViewerButtonGroup *group = window->buttonGroup();
    const qreal width = group->boundingRect().width();
    // Three 40-unit buttons.
    EXPECT_EQ(width, 3 * 40 + 46);
    // The row is 3 * 40 + 46 = 166 wide, which gives x = (1024 - 166) / 2 = 429. Its top lies 88
    // above the bottom edge: 768 - 88 = 680 here, and 700 - 88 = 612 after the window was made
    // smaller.
    EXPECT_EQ(group->pos(), QPointF((1024 - width) / 2, 680));

    window->resize(900, 700);
    QApplication::processEvents();
    EXPECT_EQ(group->pos(), QPointF((900 - width) / 2, 612));

    // What the X server shows: a widget grab does not read GL.
    window->viewer()->panZoomLayer()->setGeometry(QRectF(QPointF(0, 0), QSizeF(window->viewer()->size())));
    window->viewer()->panZoomLayer()->zoomToFit();
    window->viewer()->viewport()->repaint();
    QTest::qWait(50);
    const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    VkTest::saveScreenshot(shot, QStringLiteral("project-window-commands"));
}

TEST_F(ProjectWindowCommandsTest, OutputsAreExclusiveButMayAllBeOff)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    activate(window);
    QAction *alpha = registered("vostrek.application.showAlpha");
    QAction *diffuse = registered("vostrek.application.showDiffuse");
    QAction *surface = registered("vostrek.application.showSurfaceID");
    auto output = [window] { return window->viewer()->viewLayer()->renderer()->renderOutput; };

    // Follows the renderer's output number through the actions: 2 for diffuse, 1 for alpha, 5 for
    // the surface ID and 0 when the checked action is triggered again. Switching one on clears the
    // one before it.
    diffuse->trigger();
    EXPECT_EQ(output(), 2);
    alpha->trigger();
    EXPECT_TRUE(alpha->isChecked());
    EXPECT_FALSE(diffuse->isChecked());
    EXPECT_EQ(output(), 1);
    surface->trigger();
    EXPECT_FALSE(alpha->isChecked());
    EXPECT_EQ(output(), 5);
    surface->trigger();
    EXPECT_FALSE(alpha->isChecked() || diffuse->isChecked() || surface->isChecked());
    EXPECT_EQ(output(), 0);

    QAction *overlays = registered("vostrek.application.showOverlays");
    // The mark and the layer are compared before and after the trigger, so the test does not
    // depend on whether overlays are shown at the start.
    EXPECT_EQ(overlays->isChecked(), window->viewer()->viewLayer()->showOverlays());
    overlays->trigger();
    EXPECT_EQ(window->viewer()->viewLayer()->showOverlays(), overlays->isChecked());
}

TEST_F(ProjectWindowCommandsTest, HelpCommandsOpenTheirPages)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    activate(window);
    UrlRecorder recorder;
    // Takes over the https scheme for the whole process, so the addresses reach the recorder and
    // no browser opens. The handler is removed before the checks, while the recorder still exists.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "record");
    for (const char *id : {"vostrek.application.helpUserGuide", "vostrek.application.helpDemoContent",
                           "vostrek.application.helpWebsite"})
        registered(id)->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(recorder.urls.size(), 3);
    for (const QUrl &url : recorder.urls)
        EXPECT_TRUE(url.isValid()) << url.toString().toStdString();
    // Three different addresses: each command has a page of its own and none repeats another's.
    EXPECT_NE(recorder.urls[0], recorder.urls[1]);
    EXPECT_NE(recorder.urls[1], recorder.urls[2]);
    EXPECT_NE(recorder.urls[0], recorder.urls[2]);
}

TEST_F(ProjectWindowCommandsTest, EscapeLeavesFullScreenFirstAndThenDropsTheHandles)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    activate(window);
    Prax::ProjectViewLayer *layer = window->viewer()->viewLayer();
    // One handle is enough to see which press of Escape clears the list: it must survive the
    // first, which leaves full screen, and be gone after the second.
    layer->setEffectHandles({new Prax::ViewerHandle});
    registered(Vostrek::UI::ActionIds::kApplicationFullscreen)->trigger();
    ASSERT_TRUE(window->isFullScreen());

    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_EQ(layer->effectHandles().size(), 1);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(layer->effectHandles().isEmpty());
}

TEST_F(ProjectWindowCommandsTest, SwitchingTheModeByHandIsOneUndoStepAndGatesTheOverlays)
{
    Prax::ProjectWindow *window = openWindow();
    ASSERT_TRUE(window);
    Opened &opened = m_opened.back();
    activate(window);
    QAction *overlays = registered("vostrek.application.showOverlays");
    ASSERT_TRUE(opened.project->m_locked);
    // The position in the undo stack before the switch. One more afterwards means that the mode,
    // the lock and the overlays changed as a single step.
    const int index = opened.controller->undoStack->index();

    invoke(window, "setEditMode");
    EXPECT_EQ(opened.controller->editMode, Prax::kEditingMode);
    EXPECT_FALSE(opened.project->m_locked);
    EXPECT_TRUE(overlays->isEnabled());
    EXPECT_EQ(window->viewer()->viewLayer()->showOverlays(), overlays->isChecked());
    EXPECT_EQ(opened.controller->undoStack->index(), index + 1);

    // The same slot switches back, so the two calls go through both directions. In the
    // presentation mode the overlays are off and cannot be switched on, and the project is locked
    // again.
    invoke(window, "setEditMode");
    EXPECT_EQ(opened.controller->editMode, Prax::kPresentationMode);
    EXPECT_TRUE(opened.project->m_locked);
    EXPECT_FALSE(overlays->isEnabled());
    EXPECT_FALSE(window->viewer()->viewLayer()->showOverlays());
    EXPECT_TRUE(registered("vostrek.application.editMode")->isChecked());
}

// The editing mode's commands follow the window's rule for them: on in the
// editing mode, off in any other, set when the controller changes the mode
// and when a window takes the commands, each window by its own mode.
TEST_F(ProjectWindowCommandsTest, TheEditingModesCommandsFollowTheModeOfTheWindowHoldingThem)
{
    Prax::ProjectWindow *editing = openWindow();
    ASSERT_TRUE(editing);
    Prax::ProjectController *editingController = m_opened.back().controller;
    Prax::ProjectWindow *presenting = openWindow();
    ASSERT_TRUE(presenting);
    Prax::ProjectController *presentingController = m_opened.back().controller;
    const char *const ids[] = {"vostrek.application.showMaterials", "vostrek.application.showEffects",
                               "vostrek.application.importImage",   "vostrek.application.applyMaterialToSelectedParts",
                               "vostrek.application.lockPart",      "vostrek.application.lockLight"};
    // Checks the six actions together. The trace names the one that differs, and a missing action
    // ends this lambda but not the test.
    auto expectAll = [&](bool enabled) {
        for (const char *id : ids) {
            SCOPED_TRACE(id);
            QAction *action = registered(id);
            ASSERT_TRUE(action);
            EXPECT_EQ(action->isEnabled(), enabled);
        }
    };
    // The order separates the two causes. First the mode changes at the window holding the
    // commands, then each window takes them over in turn with its mode unchanged, and at the end
    // the mode changes twice more without a switch of windows.
    editing->setActive(true);
    editingController->changeEditMode(Prax::kEditingMode);
    expectAll(true);
    presentingController->changeEditMode(Prax::kPresentationMode);
    presenting->setActive(true);
    expectAll(false);
    editing->setActive(true);
    expectAll(true);
    editingController->changeEditMode(Prax::kPresentationMode);
    expectAll(false);
    editingController->changeEditMode(Prax::kEditingMode);
    expectAll(true);
}

// Without an application controller, as without a user interface: the
// application's commands and the recent files are missing from the menus,
// the window's own are there.
TEST(ProjectWindowWithoutInterface, MenusLeaveOutWhatDoesNotExist)
{
    // This test stands outside the fixture, whose SetUp asks for an application controller. It
    // needs a process in which none was made, and says so before anything else.
    ASSERT_FALSE(Prax::ApplicationController::instance());
    sharedGLWidget();
    QTemporaryDir folder;
    QString error;
    QSharedPointer<Prax::Project> project = VkUITest::openProject(folder.path(), &error);
    ASSERT_TRUE(project) << error.toStdString();
    {
        // The window lives in a block of its own, so it is gone before the context is taken and
        // the last handle on the project released.
        Prax::ProjectWindow window;
        ASSERT_TRUE(window.initialise(VkUITest::makeController(project).release(), nullptr));
        // The separators stay although the entries around them are missing, which is why two of
        // them stand next to each other at the top.
        EXPECT_EQ(entries(menuTitled(&window, "&File")), (QStringList{"-", "-", "Export To Tavrine...", "-"}));
        EXPECT_EQ(entries(menuTitled(&window, "&Edit")), (QStringList{"Undo", "Redo", "-", "-"}));
        EXPECT_EQ(entries(menuTitled(&window, "&Help")),
                  (QStringList{"User Guide", "Demo Content", "Tavrine Website", "-"}));
    }
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    project.reset();
}

} // namespace

#include "vkProjectWindowCommandsTest.moc"
