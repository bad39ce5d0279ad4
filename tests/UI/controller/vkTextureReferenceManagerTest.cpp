#include "UI/vkUITestSupport.h"

#include "UI/controller/vkProjectController.h"
#include "UI/controller/vkTextureReferenceManager.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/objects/vkTexture.h"
#include "Model/project/vkProject.h"
#include "Model/settings/vkSettingsNames.h"

#include <common/vkLogCapture.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <sys/stat.h>
#include <sys/types.h>

namespace {

using Prax::TextureReferenceManager;
using Prax::TextureSP;

QByteArray pngBytes(const QColor &colour, const QSize &size = QSize(4, 2))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

class TextureReferenceManagerTest : public VkUITest::ProjectFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProjectFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(setUpRecordingController());
        ASSERT_TRUE(m_files.isValid());
        manager.reset(new TextureReferenceManager(controller.get()));
        states.reset(new QSignalSpy(manager.data(), &TextureReferenceManager::textureReferenceStateChanged));
        reloads.reset(new QSignalSpy(manager.data(), &TextureReferenceManager::textureReloaded));
    }

    void TearDown() override
    {
        states.reset();
        reloads.reset();
        manager.reset();
        ProjectFixture::TearDown();
    }

    static void setSettings(bool deepCompare, bool autoReload)
    {
        QSettings settings;
        settings.setValue(QLatin1String(Prax::SettingsNamesOpenGL::kTextureRefDeepCompare), deepCompare);
        settings.setValue(QLatin1String(Prax::SettingsNamesOpenGL::kTextureRefAutoReload), autoReload);
    }

    // A texture whose stored bytes are those of its file, as after an import.
    TextureSP texture(const QString &fileName, const QByteArray &bytes)
    {
        const QString path = m_files.filePath(fileName);
        EXPECT_TRUE(writeFile(path, bytes));
        TextureSP result(new Prax::Texture);
        result->name = fileName;
        result->identifier = 900 + m_made++;
        result->filename = fileName;
        result->fullFilepath = path;
        result->reference = true;
        result->fileData = bytes;
        result->referencingState = -1;
        return result;
    }

    // Waits for the watcher's next announcement after count announcements;
    // the last state announced, -1 when none came.
    int nextState(int count)
    {
        QElapsedTimer timer;
        timer.start();
        while (states->count() <= count && timer.elapsed() < 5000)
            QTest::qWait(20);
        // Let a burst of notifications about one write settle.
        QTest::qWait(150);
        return states->count() > count ? states->last().at(1).toInt() : -1;
    }

    QTemporaryDir m_files;
    int m_made = 0;
    QScopedPointer<TextureReferenceManager> manager;
    QScopedPointer<QSignalSpy> states;
    QScopedPointer<QSignalSpy> reloads;
};

TEST_F(TextureReferenceManagerTest, FirstCheckComparesBytesAndReloadsAChangedFile)
{
    struct Row
    {
        const char *name;
        bool sameBytes;
        bool autoReload;
        int state;
        int reloads;
    };
    const Row rows[] = {
        {"same bytes", true, true, TextureReferenceManager::UpToDate, 0},
        {"changed, auto-reload", false, true, TextureReferenceManager::UpToDate, 1},
        {"changed, no auto-reload", false, false, TextureReferenceManager::Changed, 0},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The first check compares digests whatever the setting says.
        setSettings(false, row.autoReload);
        const TextureSP t = texture(QStringLiteral("first%1.png").arg(n++), pngBytes(Qt::red));
        if (!row.sameBytes)
            t->fileData = pngBytes(Qt::blue);
        const int revision = t->revision;
        states->clear();
        reloads->clear();
        manager->addTexture(t);
        EXPECT_EQ(t->referencingState, row.state);
        ASSERT_FALSE(states->isEmpty());
        EXPECT_EQ(states->last().at(1).toInt(), row.state);
        EXPECT_EQ(reloads->count(), row.reloads);
        EXPECT_EQ(t->revision, revision + row.reloads);
        EXPECT_EQ(t->fileData == pngBytes(Qt::red), row.sameBytes || row.reloads > 0);
        EXPECT_EQ(t->glTexture.isNull(), row.reloads == 0);
        EXPECT_TRUE(manager->watchedFiles().contains(t->fullFilepath));
    }
}

TEST_F(TextureReferenceManagerTest, StoredBytesOfASavedTextureComeFromTheProjectFile)
{
    TextureSP stored;
    for (const TextureSP &t : project->m_textures)
        if (t->identifier != 0 && t->saved)
            stored = t;
    ASSERT_TRUE(stored) << "the generated project has no stored texture";
    const QByteArray bytes = project->m_projectFile->readTexture(stored);
    ASSERT_FALSE(bytes.isEmpty());
    const QString path = m_files.filePath(QStringLiteral("stored.png"));
    ASSERT_TRUE(writeFile(path, bytes));
    stored->fullFilepath = path;
    stored->fileData.clear();

    VkTest::LogCapture log("UI.TextureReferenceManager");
    manager->addTexture(stored);
    EXPECT_EQ(stored->referencingState, TextureReferenceManager::UpToDate);
    EXPECT_TRUE(stored->saved);
    // The stored digest first, then the file's; equal here.
    QStringList hashes;
    for (const QString &message : log.messages)
        if (message.contains(QStringLiteral("Texture Hash: ")))
            hashes.append(message);
    ASSERT_EQ(hashes.size(), 2);
    EXPECT_TRUE(hashes.at(0).startsWith(QStringLiteral("DEBUG PXI Texture Hash: ")));
    EXPECT_TRUE(hashes.at(1).startsWith(QStringLiteral("DEBUG Dsk Texture Hash: ")));
    EXPECT_EQ(hashes.at(0).section(QLatin1Char(' '), -1), hashes.at(1).section(QLatin1Char(' '), -1));
    EXPECT_EQ(hashes.at(0).section(QLatin1Char(' '), -1).size(), 40);
}

TEST_F(TextureReferenceManagerTest, RewritingTheFileFollowsTheSettings)
{
    struct Row
    {
        const char *name;
        bool deepCompare;
        bool autoReload;
        int state;
        int reloads;
    };
    const Row rows[] = {
        {"deep compare", true, true, TextureReferenceManager::UpToDate, 0},
        {"no deep compare, auto-reload", false, true, TextureReferenceManager::UpToDate, 1},
        {"no deep compare, no auto-reload", false, false, TextureReferenceManager::Changed, 0},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        setSettings(row.deepCompare, row.autoReload);
        const QByteArray bytes = pngBytes(Qt::green);
        const TextureSP t = texture(QStringLiteral("same%1.png").arg(n++), bytes);
        manager->addTexture(t);
        ASSERT_EQ(t->referencingState, TextureReferenceManager::UpToDate);
        const int revision = t->revision;
        const int count = states->count();
        reloads->clear();

        // The same bytes written again.
        ASSERT_TRUE(writeFile(t->fullFilepath, bytes));
        EXPECT_EQ(nextState(count), row.state);
        EXPECT_EQ(t->referencingState, row.state);
        EXPECT_EQ(reloads->count() > 0, row.reloads > 0);
        EXPECT_EQ(t->revision > revision, row.reloads > 0);
        EXPECT_EQ(t->saved, false);
        EXPECT_TRUE(manager->watchedFiles().contains(t->fullFilepath));
    }
}

TEST_F(TextureReferenceManagerTest, ANewImageReachesTheTextureAndANonImageLeavesItAlone)
{
    setSettings(false, true);
    const TextureSP t = texture(QStringLiteral("wood.png"), pngBytes(Qt::red));
    manager->addTexture(t);
    ASSERT_EQ(t->referencingState, TextureReferenceManager::UpToDate);

    int count = states->count();
    const QByteArray blue = pngBytes(Qt::blue, QSize(8, 4));
    ASSERT_TRUE(writeFile(t->fullFilepath, blue));
    EXPECT_EQ(nextState(count), TextureReferenceManager::UpToDate);
    EXPECT_EQ(t->fileData, blue);
    EXPECT_FALSE(t->saved);
    EXPECT_EQ(t->glTexture.width(), 8);
    EXPECT_EQ(t->thumbnailHash, Vostrek::Base::Hash());
    ASSERT_GE(reloads->count(), 1);
    EXPECT_EQ(reloads->last().at(0).value<TextureSP>(), t);

    // Text under the image's name: the texture keeps its image and bytes,
    // and the file shows as changed.
    const int revision = t->revision;
    reloads->clear();
    count = states->count();
    ASSERT_TRUE(writeFile(t->fullFilepath, QByteArray("not an image\n")));
    EXPECT_EQ(nextState(count), TextureReferenceManager::Changed);
    EXPECT_EQ(t->revision, revision);
    EXPECT_EQ(t->fileData, blue);
    EXPECT_EQ(t->glTexture.width(), 8);
    EXPECT_EQ(reloads->count(), 0);
    EXPECT_FALSE(manager->reloadTexture(t));
}

TEST_F(TextureReferenceManagerTest, DeletedRecreatedAndRenamedOverFiles)
{
    setSettings(false, true);
    const TextureSP t = texture(QStringLiteral("cap.png"), pngBytes(Qt::red));
    manager->addTexture(t);
    const QString folder = QDir(m_files.path()).absolutePath();

    // Deleted: red, and the folder is watched for its return.
    int count = states->count();
    ASSERT_TRUE(QFile::remove(t->fullFilepath));
    EXPECT_EQ(nextState(count), TextureReferenceManager::Missing);
    EXPECT_TRUE(manager->watchedDirectories().contains(folder));
    EXPECT_FALSE(manager->watchedFiles().contains(t->fullFilepath));

    // Recreated: reloaded from the new file, which is watched again.
    count = states->count();
    reloads->clear();
    const QByteArray yellow = pngBytes(Qt::yellow);
    ASSERT_TRUE(writeFile(t->fullFilepath, yellow));
    EXPECT_EQ(nextState(count), TextureReferenceManager::UpToDate);
    EXPECT_EQ(t->fileData, yellow);
    EXPECT_GE(reloads->count(), 1);
    EXPECT_TRUE(manager->watchedFiles().contains(t->fullFilepath));

    // Replaced by a rename, as editors save: the path stays watched and a
    // later write still arrives.
    const QString other = m_files.filePath(QStringLiteral("cap.tmp"));
    const QByteArray cyan = pngBytes(Qt::cyan);
    ASSERT_TRUE(writeFile(other, cyan));
    count = states->count();
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(t->fullFilepath).constData()), 0);
    EXPECT_EQ(nextState(count), TextureReferenceManager::UpToDate);
    EXPECT_EQ(t->fileData, cyan);
    EXPECT_TRUE(manager->watchedFiles().contains(t->fullFilepath));
    count = states->count();
    const QByteArray magenta = pngBytes(Qt::magenta);
    ASSERT_TRUE(writeFile(t->fullFilepath, magenta));
    EXPECT_EQ(nextState(count), TextureReferenceManager::UpToDate);
    EXPECT_EQ(t->fileData, magenta);
}

TEST_F(TextureReferenceManagerTest, AMissingFileWatchesItsFolderAndTexturesSharingAPathAreEachWatched)
{
    setSettings(false, true);
    const TextureSP missing = texture(QStringLiteral("gone.png"), pngBytes(Qt::red));
    ASSERT_TRUE(QFile::remove(missing->fullFilepath));
    manager->addTexture(missing);
    EXPECT_EQ(missing->referencingState, TextureReferenceManager::Missing);
    EXPECT_TRUE(manager->watchedDirectories().contains(QDir(m_files.path()).absolutePath()));
    EXPECT_TRUE(manager->isWatched(missing));

    // The second texture on a path is watched too, checked against its own
    // bytes; adding it again is nothing.
    const TextureSP first = texture(QStringLiteral("shared.png"), pngBytes(Qt::red));
    TextureSP second(new Prax::Texture(*first));
    second->referencingState = TextureReferenceManager::Changed;
    manager->addTexture(first);
    int count = states->count();
    manager->addTexture(second);
    EXPECT_EQ(states->count(), count + 1);
    EXPECT_TRUE(manager->isWatched(second));
    EXPECT_EQ(second->referencingState, TextureReferenceManager::UpToDate);
    count = states->count();
    manager->addTexture(second);
    EXPECT_EQ(states->count(), count);
    EXPECT_EQ(manager->watchedFiles().count(first->fullFilepath), 1);

    // The path is watched until the last of them goes; again is nothing.
    manager->removeTexture(second);
    EXPECT_FALSE(manager->isWatched(second));
    EXPECT_TRUE(manager->isWatched(first));
    EXPECT_TRUE(manager->watchedFiles().contains(first->fullFilepath));
    manager->removeTexture(first);
    EXPECT_FALSE(manager->isWatched(first));
    EXPECT_FALSE(manager->watchedFiles().contains(first->fullFilepath));
    manager->removeTexture(first);
    EXPECT_EQ(states->count(), count);
}

TEST_F(TextureReferenceManagerTest, APipeOrAFolderAsThePathIsNeverRead)
{
    setSettings(true, true);
    const QString pipe = m_files.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = m_files.filePath(QStringLiteral("folder.png"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString &path : {pipe, folder}) {
        SCOPED_TRACE(path.toStdString());
        TextureSP t(new Prax::Texture);
        t->name = QFileInfo(path).fileName();
        t->fullFilepath = path;
        t->fileData = pngBytes(Qt::red);
        QElapsedTimer timer;
        timer.start();
        manager->addTexture(t);
        EXPECT_LT(timer.elapsed(), 5000);
        EXPECT_EQ(t->referencingState, TextureReferenceManager::Changed);
        EXPECT_EQ(t->fileData, pngBytes(Qt::red));
        EXPECT_EQ(reloads->count(), 0);
        EXPECT_FALSE(manager->reloadTexture(t));
    }
}

TEST_F(TextureReferenceManagerTest, ADirectReloadAnnouncesUpToDateButNoAutomaticReload)
{
    setSettings(true, false);
    const TextureSP t = texture(QStringLiteral("click.png"), pngBytes(Qt::red));
    t->saved = true;
    const int revision = t->revision;
    states->clear();
    // Watched or not, unchanged or not: a click on the dot reads the file.
    EXPECT_TRUE(manager->reloadTexture(t));
    EXPECT_EQ(t->revision, revision + 1);
    EXPECT_FALSE(t->saved);
    ASSERT_EQ(states->count(), 1);
    EXPECT_EQ(states->at(0).at(1).toInt(), int(TextureReferenceManager::UpToDate));
    EXPECT_EQ(reloads->count(), 0);
    EXPECT_FALSE(manager->isWatched(t));
}

} // namespace
