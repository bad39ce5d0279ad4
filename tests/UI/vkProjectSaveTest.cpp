/*
 * Checks what saving a project writes and in which order, what a failed write leaves behind, what
 * becomes of an edit made during the save, and how saving under another path treats the file
 * already there. The fixture replaces the project's file object with one that records writes and
 * can refuse one, and keeps a pointer to the controller's recording renderer. Tests call edit() to
 * make the project modified, save, and then compare the records, the undo stack and the files on
 * disk.
 */
#include "vkUITestSupport.h"

#include "UI/vkProjectController.h"
#include "UI/vkRecentFiles.h"

#include "Model/vkLook.h"
#include "Model/vkProject.h"
#include "Model/vkProjectFile.h"
#include "Model/vkSqlProjectFile.h"
#include "Model/vkTexture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoCommand>
#include <QUndoStack>

#include <memory>

using Prax::ProjectController;
using VkUITest::RecordingThumbnailRenderer;

namespace {

// The project's own file that records every entry written (textures too:
// they are written as entries) and can refuse the write of one entry.
class RecordingProjectFile : public Prax::SqlProjectFile
{
public:
    using SqlProjectFile::SqlProjectFile;

    // The path is recorded before the refusal is decided, so a refused write is listed as well;
    // the base class never sees it.
    bool writeFile(const QString &entryPath, const QByteArray &bytes) override
    {
        written << entryPath;
        if (entryPath == failEntry)
            return false;
        return SqlProjectFile::writeFile(entryPath, bytes);
    }

    QStringList written;
    QString failEntry;
};

class ProjectSaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        QSettings().clear();
        QString error;
        project = VkUITest::openProject(m_folder.path(), &error);
        ASSERT_TRUE(project) << error.toStdString();
        // The path is read while the project still has its first file object, and that object is
        // released before another one opens the same path.
        const QString path = project->projectFilePath();
        project->m_projectFile.reset();
        file = new RecordingProjectFile(path, nullptr);
        ASSERT_TRUE(file->open(&error, false)) << error.toStdString();
        // The project owns the file object from here on; the fixture's pointer only observes it
        // and is valid as long as the project keeps it.
        project->m_projectFile.reset(file);
        controller = VkUITest::makeController(project, &renderer);
    }

    void TearDown() override
    {
        controller.reset();
        // The cached thumbnail is deleted by name, through a path derived from the project's, so
        // this has to run before the project is released.
        QFile::remove(Prax::RecentFiles::thumbnailPath(project->projectFilePath()));
        QSettings().clear();
    }

    // An undoable edit: the working look's name.
    void edit(const QString &name)
    {
        controller->setObjectProperty({project->workingLook()}, QStringLiteral("name"), QStringLiteral("Name"),
                                      name);
    }

    QTemporaryDir m_folder;
    QSharedPointer<Prax::Project> project;
    RecordingProjectFile *file = nullptr;
    std::unique_ptr<ProjectController> controller;
    RecordingThumbnailRenderer *renderer = nullptr;
};

TEST_F(ProjectSaveTest, SaveWritesItsEntriesInOrderAndMarksTheProjectSaved)
{
    // The texture's bytes are not in the project file yet, which gives the first save a texture
    // entry to write. The second save in this test expects that entry to be left out.
    auto texture = Prax::TextureSP::create();
    texture->identifier = 77;
    texture->name = QStringLiteral("Grain");
    texture->fileData = QByteArray("not yet stored");
    project->m_textures.append(texture);
    edit(QStringLiteral("Edited"));
    ASSERT_TRUE(project->saveToTmpFile());
    ASSERT_TRUE(controller->isModified());
    // No look thumbnail renders in between.
    controller->pendingLookThumbnails.clear();
    // Both records restart after the side file was written, so that they hold the save's own calls
    // and nothing earlier.
    file->written.clear();
    renderer->clear();

    QString error;
    ASSERT_TRUE(controller->save(&error)) << error.toStdString();
    EXPECT_EQ(file->written,
              (QStringList{QStringLiteral("Project.xml"), QStringLiteral("Assets.xml"),
                           Prax::ProjectFile::textureEntryPath(*texture), QStringLiteral("thumbnail.png")}));
    EXPECT_FALSE(controller->isModified());
    EXPECT_TRUE(controller->undoStack->isClean());
    EXPECT_FALSE(QFileInfo::exists(project->tmpFilePath()));

    // The thumbnail is the working look rendered in sRGB, also kept for the
    // recent-files list.
    const QStringList srgb = renderer->arguments(QStringLiteral("setOutputSRGB"));
    ASSERT_FALSE(srgb.isEmpty());
    EXPECT_EQ(srgb.last(), QStringLiteral("1"));
    EXPECT_EQ(renderer->arguments(QStringLiteral("renderLook")).last(), project->workingLook()->name);
    const QByteArray stored = file->readFile(QStringLiteral("thumbnail.png"));
    QImage image;
    ASSERT_TRUE(image.loadFromData(stored, "png"));
    // The cached file must match the stored entry byte for byte; an image that merely looks the
    // same but was encoded differently would fail.
    QFile cache(Prax::RecentFiles::thumbnailPath(project->projectFilePath()));
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    EXPECT_EQ(cache.readAll(), stored);

    // Nothing new to store the second time.
    file->written.clear();
    ASSERT_TRUE(controller->save());
    EXPECT_EQ(file->written, (QStringList{QStringLiteral("Project.xml"), QStringLiteral("Assets.xml"),
                                          QStringLiteral("thumbnail.png")}));
}

TEST_F(ProjectSaveTest, AFailedWriteKeepsThePreviousSaveTheModifiedStateAndTheSideFile)
{
    const QByteArray before = file->readFile(QStringLiteral("Project.xml"));
    const QByteArray thumbnailBefore = file->readFile(QStringLiteral("thumbnail.png"));
    edit(QStringLiteral("Edited"));
    ASSERT_TRUE(project->saveToTmpFile());
    const int index = controller->undoStack->index();

    // One edit serves both passes, because a failed save has to leave the project modified. When
    // Assets.xml is refused, Project.xml has already been written, so finding its old content
    // shows that the write was rolled back.
    for (const char *entry : {"Project.xml", "Assets.xml"}) {
        SCOPED_TRACE(entry);
        file->failEntry = QLatin1String(entry);
        QString error;
        EXPECT_FALSE(controller->save(&error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(controller->isModified());
        EXPECT_FALSE(controller->undoStack->isClean());
        EXPECT_EQ(controller->undoStack->index(), index);
        EXPECT_TRUE(QFileInfo::exists(project->tmpFilePath()));
        // The batch took back the document written before the failure.
        EXPECT_EQ(file->readFile(QStringLiteral("Project.xml")), before);
        EXPECT_EQ(file->readFile(QStringLiteral("thumbnail.png")), thumbnailBefore);
    }
}

TEST_F(ProjectSaveTest, AnEditMadeWhileSavingStaysUnsaved)
{
    edit(QStringLiteral("Edited"));
    // Runs from the progress display's event processing.
    QTimer::singleShot(0, controller.get(), [this] { edit(QStringLiteral("During the save")); });
    // No event loop runs between the timer's start and this call, so the second edit can only
    // happen inside the save.
    ASSERT_TRUE(controller->save());
    // Marking the stack's latest position clean at the end of the save would count the second edit
    // as saved. These checks also fail if the save processes no events, since the edit would then
    // not have run.
    EXPECT_FALSE(controller->undoStack->isClean());
    EXPECT_TRUE(controller->isModified());
}

TEST_F(ProjectSaveTest, SaveAsKeepsThePreviousFileBesideIt)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("copy.xml"));
    edit(QStringLiteral("Edited"));
    // Nothing exists at the path yet, so this save makes no backup; the second one finds a file
    // there and keeps it under the name copy.xml~.
    ASSERT_TRUE(controller->saveAs(path));
    EXPECT_FALSE(controller->isModified());
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(path + QLatin1Char('~')));

    QFile first(path);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray firstContent = first.readAll();
    // Closed before the next save, since on some platforms an open handle keeps a file from being
    // renamed or replaced.
    first.close();
    ASSERT_TRUE(controller->saveAs(path));
    QFile backup(path + QLatin1Char('~'));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), firstContent);
    EXPECT_FALSE(QFileInfo::exists(path + QLatin1String("~tmp")));

    EXPECT_FALSE(controller->saveAs(QString()));
}

} // namespace
