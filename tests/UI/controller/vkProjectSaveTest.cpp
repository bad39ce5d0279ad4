/*
 * Exercises saving a project through its controller: the entries a save writes, what a failed save
 * leaves behind, the progress it shows, the read-back after the commit, and save-as with its
 * backup. The fixture swaps the project's archive for a recording one, so a test can list the
 * entries, refuse one, or run a hook between commit and read-back. A typical test makes an
 * undoable edit, saves, then compares the undo stack, the side file and the stored entries.
 * Controller, project and archive are shared within one test, so later saves in a test start from
 * what earlier ones left.
 */
#include "UI/vkUITestSupport.h"

#include "UI/controller/vkProjectController.h"
#include "UI/common/vkRecentFiles.h"
#include "UI/common/vkSharedGLWidget.h"

#include "Model/archive/vkBaseIO.h"
#include "Model/archive/vkProjectFile.h"
#include "Model/archive/vkSqlProjectFile.h"
#include "Model/documents/vkXMLProjectReader.h"
#include "Model/documents/vkXMLProjectWriter.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkTexture.h"
#include "Model/project/vkProject.h"
#include "OpenGL/vkScopedGLContext.h"

#include <Model/vkProjectTestSupport.h>
#include <vkHash.h>
#include <vkProgressManager.h>
#include <vkProgressTask.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>
#include <functional>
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

    // Records first and refuses second, so a refused entry still shows up in written. A refusal
    // skips the base class, which leaves the stored entry untouched by this call.
    bool writeFile(const QString &entryPath, const QByteArray &bytes) override
    {
        written << entryPath;
        if (entryPath == failEntry)
            return false;
        return SqlProjectFile::writeFile(entryPath, bytes);
    }

    // Runs beforeReadBack first: what happens to the file between the
    // commit and the read-back.
    bool readsBack(const QVector<QPair<QString, QByteArray>> &entries, QString *error,
                   const Progress &progress) override
    {
        // A copy: the hook may replace itself.
        if (const std::function<void()> hook = beforeReadBack)
            hook();
        // The real check comes after the hook, so it meets whatever the hook did to the file on
        // disk.
        return SqlProjectFile::readsBack(entries, error, progress);
    }

    // Entry paths in the order the writes were attempted. Nothing here empties the list, so a test
    // clears it before the save it wants to look at.
    QStringList written;
    // Compared with the whole entry path. Left empty it refuses no named entry; once set it stays
    // in force for later saves.
    QString failEntry;
    // Called on every read-back for as long as it is set. A hook that captures a test's locals by
    // reference has to be reset before those locals go out of scope.
    std::function<void()> beforeReadBack;
};

class ProjectSaveTest : public VkUITest::ProjectFixture
{
protected:
    void SetUp() override
    {
        // A fatal assertion inside the base SetUp only returns from that function. The wrapper
        // makes this one stop too, before project is used.
        ASSERT_NO_FATAL_FAILURE(ProjectFixture::SetUp());
        QString error;
        const QString path = project->projectFilePath();
        // The project drops its own archive before the recording one opens the same path.
        project->m_projectFile.reset();
        file = new RecordingProjectFile(path, nullptr);
        ASSERT_TRUE(file->open(&error, false)) << error.toStdString();
        // The project owns the archive from here on; file stays a borrowed pointer and must not be
        // deleted by a test.
        project->m_projectFile.reset(file);
        // Made last, so the controller starts with the recording archive in place. The renderer
        // pointer is handed over by address for the helper to fill in.
        controller = VkUITest::makeController(project, &renderer);
    }

    void TearDown() override
    {
        // Taken down in reverse: the controller goes while the project it works on still exists.
        controller.reset();
        // A save also leaves a thumbnail for the recent-files list. Its path derives from the
        // project's path, so it is removed before the base fixture tears down. For a test that
        // never saved, the removal finds no file and does nothing.
        QFile::remove(Prax::RecentFiles::thumbnailPath(project->projectFilePath()));
        ProjectFixture::TearDown();
    }

    // An undoable edit: the working look's name.
    void edit(const QString &name)
    {
        // Goes through the controller instead of assigning the name, so the change lands on the
        // undo stack and the project counts as modified.
        controller->setObjectProperty({project->workingLook()}, QStringLiteral("name"), QStringLiteral("Name"),
                                      name);
    }

    RecordingProjectFile *file = nullptr;
    RecordingThumbnailRenderer *renderer = nullptr;
};

// The first save has a texture that is not stored yet, the second has none. Comparing whole lists
// checks order, number and content of the writes at once.
TEST_F(ProjectSaveTest, SaveWritesItsEntriesInOrderAndMarksTheProjectSaved)
{
    auto texture = Prax::TextureSP::create();
    texture->identifier = 77;
    texture->name = QStringLiteral("Grain");
    texture->fileData = QByteArray("not yet stored");
    project->m_textures.append(texture);
    edit(QStringLiteral("Edited"));
    // Creates the side file, so that its absence after the save proves the save removed it.
    ASSERT_TRUE(project->saveToTmpFile());
    ASSERT_TRUE(controller->isModified());
    // No look thumbnail renders in between.
    controller->pendingLookThumbnails.clear();
    // From here both recorders hold only what the save itself does.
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
    // Only the last setting counts, since earlier renders may have switched it either way.
    EXPECT_EQ(srgb.last(), QStringLiteral("1"));
    EXPECT_EQ(renderer->arguments(QStringLiteral("renderLook")).last(), project->workingLook()->name);
    const QByteArray stored = file->readFile(QStringLiteral("thumbnail.png"));
    QImage image;
    ASSERT_TRUE(image.loadFromData(stored, "png"));
    QFile cache(Prax::RecentFiles::thumbnailPath(project->projectFilePath()));
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    EXPECT_EQ(cache.readAll(), stored);

    // Nothing new to store the second time.
    file->written.clear();
    // Without an edit in between, the documents and the thumbnail are written again, but the
    // texture is skipped because the first save stored it.
    ASSERT_TRUE(controller->save());
    EXPECT_EQ(file->written, (QStringList{QStringLiteral("Project.xml"), QStringLiteral("Assets.xml"),
                                          QStringLiteral("thumbnail.png")}));
}

TEST_F(ProjectSaveTest, AFailedWriteKeepsThePreviousSaveTheModifiedStateAndTheSideFile)
{
    // Taken before the edit, as the content a failed save must leave in place.
    const QByteArray before = file->readFile(QStringLiteral("Project.xml"));
    const QByteArray thumbnailBefore = file->readFile(QStringLiteral("thumbnail.png"));
    edit(QStringLiteral("Edited"));
    ASSERT_TRUE(project->saveToTmpFile());
    // A failed save may neither undo the edit nor push a command of its own, so this position has
    // to stay the same.
    const int index = controller->undoStack->index();

    // The two entries fail at different depths. Refusing Project.xml stops at the first write;
    // refusing Assets.xml comes after Project.xml was written, so finding the old content there
    // shows the rollback. The second round also starts from a save that has already failed.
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
    // A zero timer fires only when events are processed, which first happens inside this save. Had
    // the save processed none, the late edit would not run, the stack would be clean and the
    // checks below would fail, so the test cannot pass by accident.
    ASSERT_TRUE(controller->save());
    EXPECT_FALSE(controller->undoStack->isClean());
    EXPECT_TRUE(controller->isModified());
}

TEST_F(ProjectSaveTest, SaveAsKeepsThePreviousFileBesideIt)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("copy.xml"));
    edit(QStringLiteral("Edited"));
    // The path is still free, so there is nothing to keep and no "~" file may appear.
    ASSERT_TRUE(controller->saveAs(path));
    EXPECT_FALSE(controller->isModified());
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(path + QLatin1Char('~')));

    QFile first(path);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray firstContent = first.readAll();
    // Closed before the next save-as moves this file aside, since an open handle can block a
    // rename on Windows.
    first.close();
    // Now the path is taken: the file from the first round has to end up, byte for byte, under the
    // name with "~" added.
    ASSERT_TRUE(controller->saveAs(path));
    QFile backup(path + QLatin1Char('~'));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), firstContent);
    EXPECT_FALSE(QFileInfo::exists(path + QLatin1String("~tmp")));

    // An empty path is refused instead of being written to.
    EXPECT_FALSE(controller->saveAs(QString()));
}

// Stands in for the progress window: every percentage a task shows.
class RecordingProgressManager : public Vostrek::UI::ProgressManager
{
public:
    // Installs itself as the default manager for its own lifetime. The destructor sets the default
    // to null and not to an earlier manager, so two of these must not overlap.
    RecordingProgressManager() { setDefaultManager(this); }
    ~RecordingProgressManager() override { setDefaultManager(nullptr); }

    void taskStarted(Vostrek::UI::ProgressTask *) override { ++running; }
    // Values from all tasks go into one list, in the order they arrive.
    void taskChanged(Vostrek::UI::ProgressTask *task) override { values.append(task->progress()); }
    void taskFinished(Vostrek::UI::ProgressTask *) override { --running; }

    QList<int> values;
    // Tasks started and not finished.
    int running = 0;
};

// The progress box is application modal: a key pressed once the title says
// the project is saved must find it gone, so the progress ends before the
// undo stack turns clean.
TEST_F(ProjectSaveTest, TheProgressEndsBeforeTheProjectIsMarkedSaved)
{
    QTemporaryDir folder;
    const struct
    {
        const char *name;
        std::function<bool()> save;
    } cases[] = {
        {"save", [this] { return controller->save(); }},
        {"save as", [&] { return controller->saveAs(folder.filePath(QStringLiteral("copy.xml"))); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        edit(QString::fromLatin1(c.name));
        // Created anew for each case and after the edit, so the count starts at zero and covers
        // this save alone.
        RecordingProgressManager manager;
        QList<int> runningWhenClean;
        // The slot captures locals of this round by reference, so the connection is cut before
        // they go away.
        const QMetaObject::Connection watch =
            QObject::connect(controller->undoStack, &QUndoStack::cleanChanged, [&](bool clean) {
                if (clean)
                    runningWhenClean.append(manager.running);
            });
        EXPECT_TRUE(c.save());
        QObject::disconnect(watch);
        // Exactly one entry, and it is 0. A stack that never turned clean gives an empty list, one
        // that turned clean twice gives two entries, and a progress still open at that moment
        // gives 1.
        EXPECT_EQ(runningWhenClean, QList<int>{0});
        EXPECT_EQ(manager.running, 0);
    }
}

TEST_F(ProjectSaveTest, SaveProgressRisesToExactlyOneHundred)
{
    edit(QStringLiteral("Edited"));
    // An unsaved texture adds its own steps.
    auto texture = Prax::TextureSP::create();
    texture->identifier = 90;
    texture->name = QStringLiteral("Unsaved");
    texture->fileData = QByteArray("texture bytes");
    project->m_textures.append(texture);

    RecordingProgressManager manager;
    ASSERT_TRUE(controller->save());
    ASSERT_FALSE(manager.values.isEmpty());
    EXPECT_EQ(manager.values.last(), 100);
    // Equal neighbours are allowed, so 0, 40, 40, 100 passes and 0, 60, 40, 100 does not. The
    // count below then rules out a second 100, as in 0, 100, 100.
    EXPECT_TRUE(std::is_sorted(manager.values.cbegin(), manager.values.cend()));
    EXPECT_EQ(std::count(manager.values.cbegin(), manager.values.cend(), 100), 1);
}

TEST_F(ProjectSaveTest, ASavedProjectReadsBackToTheSameDocuments)
{
    // The test edits and later compares the look at index 1, so a project with a single look would
    // be no use here.
    ASSERT_GE(project->m_looks.size(), 2);
    controller->setObjectProperty({project->m_looks.at(1)}, QStringLiteral("name"), QStringLiteral("Name"),
                                  QStringLiteral("Edited look"));
    ASSERT_TRUE(controller->save());
    const QString path = project->projectFilePath();
    const QByteArray projectXml = file->readFile(QStringLiteral("Project.xml"));
    const QByteArray assetsXml = file->readFile(QStringLiteral("Assets.xml"));
    ASSERT_FALSE(projectXml.isEmpty() || assetsXml.isEmpty());

    // Opened again, the project writes both documents as they were saved.
    Prax::Project reopened;
    QString error;
    ASSERT_TRUE(reopened.open(path, error, true)) << error.toStdString();
    // The reader does its work in the constructor, which is why the error is checked right after
    // it and reopened is complete from then on.
    Prax::XMLProjectReader reader(&reopened, path, false);
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    QByteArray projectAgain;
    QByteArray assetsAgain;
    {
        QBuffer projectBuffer(&projectAgain);
        QBuffer assetsBuffer(&assetsAgain);
        ASSERT_TRUE(projectBuffer.open(QIODevice::WriteOnly) && assetsBuffer.open(QIODevice::WriteOnly));
        // Buffers and writer live in this inner block, so they are finished with before the two
        // byte arrays are compared.
        Prax::XMLProjectWriter writer(&reopened);
        writer.writeProject(&projectBuffer, false, nullptr, QVector<Prax::LookSP>());
        writer.writeAssets(&assetsBuffer, nullptr);
    }
    // Comparing hashes keeps a failure message to two short values instead of two whole documents.
    const auto hashOf = [](const QByteArray &bytes) { return Vostrek::Base::Hash(bytes.constData(), bytes.size()).value(); };
    EXPECT_EQ(hashOf(projectAgain), hashOf(projectXml));
    EXPECT_EQ(hashOf(assetsAgain), hashOf(assetsXml));
    // Fatal, because the next line reads index 1.
    ASSERT_EQ(reopened.m_looks.size(), project->m_looks.size());
    EXPECT_EQ(reopened.m_looks.at(1)->name, QStringLiteral("Edited look"));

    // Read from the outside, with the sqlcipher tool, the entry is the same.
    QFile archive(path);
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    const QString magic = QString::fromLatin1(archive.read(4));
    archive.close();
    QTemporaryDir folder;
    const QString expected = folder.filePath(QStringLiteral("expected"));
    QFile out(expected);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(projectXml);
    // Closing flushes the expected bytes to disk, where another process is about to read them.
    out.close();
    QProcess check;
    // Error output is merged in, so the message printed on failure holds everything the script
    // said.
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(QStringLiteral(VK_PYTHON3),
                {QStringLiteral(VK_ARCHIVE_CHECK_SCRIPT), QStringLiteral("check"), path, magic,
                 QString::fromLatin1(Prax::BaseIO::keySalt()), QStringLiteral("Project.xml"), expected});
    // Waits up to two minutes. It also returns false when the process could not be started.
    ASSERT_TRUE(check.waitForFinished(120000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
}

// A save reads back whole, past the writer's cache, the textures it wrote:
// a page of one damaged on disk fails the save as damage. The textures the
// file kept from earlier saves have their first page read: read whole, they
// would cost every save a read as large as all of them. Once another
// program wrote into the file, even one that put the modification time
// back, they are read whole.
TEST_F(ProjectSaveTest, TheReadBackReadsWholeWhatTheSaveWroteAndOnlyLooksUpTheTexturesKept)
{
    // Says which texture the hook damages between commit and read-back. The two kept cases hit the
    // same kind of target and differ in whether the file's modification time gives the write away.
    enum class Damaged { Nothing, WrittenNow, KeptFromBefore, KeptFromBeforeByAWrite };
    const struct
    {
        const char *name;
        Damaged damaged;
        bool saves;
    } cases[] = {
        {"nothing damaged", Damaged::Nothing, true},
        {"a late page of the texture this save wrote", Damaged::WrittenNow, false},
        {"a late page of a texture an earlier save wrote, the file's modification time put back",
         Damaged::KeptFromBefore, false},
        {"a late page of a texture an earlier save wrote, by a program writing into the file",
         Damaged::KeptFromBeforeByAWrite, false},
    };
    const QString path = project->projectFilePath();
    int identifier = 80;
    // The textures of earlier rounds stay in the project, so identifiers keep rising: the first
    // round uses 81 and 82, the second 83 and 84. Each round thus gets entry paths of its own.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Many pages each, so that the damage goes to one of their last.
        auto addTexture = [&](char seed) {
            auto texture = Prax::TextureSP::create();
            texture->identifier = ++identifier;
            texture->name = QStringLiteral("Texture %1").arg(identifier);
            QByteArray bytes(20000, Qt::Uninitialized);
            // The i / 251 term keeps the pattern from repeating every 256 bytes. With seed 'k',
            // which is 107, byte 0 is 107 and byte 256 is 108.
            for (int i = 0; i < bytes.size(); ++i)
                bytes[i] = char(seed + i * 13 + i / 251);
            texture->fileData = bytes;
            project->m_textures.append(texture);
            return texture;
        };
        const Prax::TextureSP kept = addTexture('k');
        edit(QStringLiteral("Kept %1").arg(identifier));
        // This save stores the first texture, which makes it one kept from before when the second
        // save runs.
        ASSERT_TRUE(controller->save());
        ASSERT_TRUE(kept->saved);
        const Prax::TextureSP written = addTexture('w');
        edit(QStringLiteral("Written %1").arg(identifier));

        // Stays at -1 when nothing gets damaged, which tells the repair below to do nothing.
        qint64 offset = -1;
        file->beforeReadBack = [&] {
            // The hook works once. A second run would flip the same byte back and undo the damage.
            // Clearing it while it runs is fine because readsBack calls a copy.
            file->beforeReadBack = nullptr;
            if (c.damaged == Damaged::Nothing)
                return;
            const Prax::TextureSP target = c.damaged == Damaged::WrittenNow ? written : kept;
            offset = VkTest::offsetDamagingOnly(path, Prax::ProjectFile::textureEntryPath(*target));
            // A fatal assertion in a lambda leaves only the lambda; the save goes on with an
            // undamaged file and the expectations below then report it.
            ASSERT_GE(offset, 0);
            if (c.damaged == Damaged::KeptFromBefore)
                VkTest::flipByteSilently(path, offset);
            else
                VkTest::flipByte(path, offset);
        };
        QString error;
        EXPECT_EQ(controller->save(&error), c.saves) << error.toStdString();
        EXPECT_EQ(controller->isModified(), !c.saves);
        // A failed save must put the blame on the source, and a successful one must not.
        EXPECT_EQ(file->writeFailure() == Prax::ProjectFile::CopyFailure::Source, !c.saves);
        if (!c.saves) {
            EXPECT_TRUE(error.startsWith(QStringLiteral("The file is damaged, or it is not a project file.\n")))
                << error.toStdString();
        }
        // Flipping the same byte again restores it, so the damage does not carry over into the
        // next save or round.
        if (offset >= 0)
            VkTest::flipByte(path, offset);
        // Needed when the save failed before its read-back: the hook would otherwise survive with
        // references to this round's locals.
        file->beforeReadBack = nullptr;
        // Whole again, the file takes the next save.
        ASSERT_TRUE(controller->save(&error)) << error.toStdString();
    }
}

// For a file that can no longer give them, the stored textures come back
// from GL as the window draws them; what GL has no image of its own for is
// named, and what the save writes from memory anyway is left to it.
TEST_F(ProjectSaveTest, StoredTexturesComeBackFromGLAsTheyAreDrawn)
{
    // Creating textures and reading them back both need a current GL context, so the scope spans
    // the whole test.
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    QImage drawn(5, 3, QImage::Format_ARGB32);
    // Every pixel differs and the image is not square, so a flipped, swapped or shifted read would
    // show. Alpha falls from 255 to 235 to 215 by row, which also catches a lost alpha channel.
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x)
            drawn.setPixel(x, y, qRgba(40 * x, 70 * y, 200 - 30 * x, 255 - 20 * y));
    }
    enum class Kind { Drawn, StandIn, NoImage, InMemory, Deleted };
    const struct
    {
        const char *name;
        Kind kind;
    } cases[] = {
        {"Drawn", Kind::Drawn},
        {"Stand-in of an unreadable image", Kind::StandIn},
        {"Never loaded", Kind::NoImage},
        {"Imported, not yet saved", Kind::InMemory},
        {"Deleted", Kind::Deleted},
    };
    QHash<QString, Prax::TextureSP> ours;
    int identifier = 900;
    for (const auto &c : cases) {
        auto texture = Prax::TextureSP::create();
        texture->identifier = ++identifier;
        texture->name = QLatin1String(c.name);
        // Marks the texture as stored in the file. Only the imported one is not, and it carries
        // its bytes in memory instead.
        texture->saved = c.kind != Kind::InMemory;
        if (c.kind == Kind::InMemory)
            texture->fileData = QByteArray("imported bytes");
        // The imported and the deleted texture have a proper GL image too, so when they are left
        // out it is for their state and not for lack of an image.
        if (c.kind == Kind::Drawn || c.kind == Kind::InMemory || c.kind == Kind::Deleted)
            texture->glTexture = OpenGL::Texture(texture->name, drawn);
        if (c.kind == Kind::StandIn)
            texture->glTexture = OpenGL::Texture::WhiteTexture();
        project->m_textures.append(texture);
        if (c.kind == Kind::Deleted)
            project->setTextureDeleted(texture, true);
        // The project may hold textures of its own. Results are filtered through this table so
        // that only the five made here are judged.
        ours.insert(texture->name, texture);
    }

    QStringList lost;
    const QVector<QPair<Prax::TextureSP, QByteArray>> images = controller->storedTexturesFromGL(&lost);
    QStringList carried;
    for (const auto &image : images) {
        if (!ours.contains(image.first->name))
            continue;
        carried << image.first->name;
        // Converted because comparing two images also takes their format into account, and a
        // decoded PNG may come in another one.
        const QImage stored = QImage::fromData(image.second, "png").convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(stored, drawn) << image.first->name.toStdString();
    }
    // The imported and the deleted texture appear in neither this list nor the lost one: the first
    // is written from memory, the second is no longer wanted.
    EXPECT_EQ(carried, QStringList{QStringLiteral("Drawn")});
    QStringList lostOfOurs;
    for (const QString &name : qAsConst(lost)) {
        if (ours.contains(name))
            lostOfOurs << name;
    }
    // Names come in the order the textures were added to the project.
    EXPECT_EQ(lostOfOurs, (QStringList{QStringLiteral("Stand-in of an unreadable image"), QStringLiteral("Never loaded")}));
    // Nothing about the textures themselves changed.
    EXPECT_TRUE(ours.value(QStringLiteral("Drawn"))->saved);
    // The bytes read from GL are only handed back in the result, not put into the texture.
    EXPECT_TRUE(ours.value(QStringLiteral("Drawn"))->fileData.isNull());
    EXPECT_EQ(ours.value(QStringLiteral("Imported, not yet saved"))->fileData, QByteArray("imported bytes"));
}

TEST_F(ProjectSaveTest, SaveAsPutsThePreviousFileBackWhenTheFinalRenameFails)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("copy.xml"));
    QFile previous(path);
    ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
    // Recognisable content that is no project, so finding it again proves the old file came back
    // rather than a new one being written.
    previous.write("previous");
    previous.close();
    edit(QStringLiteral("Edited"));

    // Runs from the progress display while the new file is written: the
    // finished file is gone by the time it should take the path.
    QTimer::singleShot(0, controller.get(), [&path] { QFile::remove(path + QLatin1String("~tmp")); });
    EXPECT_FALSE(controller->saveAs(path));
    // Opened by name again, so this reads whatever file holds the path after the failed save-as.
    ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
    EXPECT_EQ(previous.readAll(), QByteArray("previous"));
    // The old file was moved back from its backup name, not copied, so no "~" file stays behind.
    EXPECT_FALSE(QFileInfo::exists(path + QLatin1Char('~')));
    EXPECT_TRUE(controller->isModified());
}

} // namespace
