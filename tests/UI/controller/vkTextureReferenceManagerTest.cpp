#include "UI/vkPromptRecorder.h"
#include "UI/vkUITestSupport.h"

#include "UI/common/vkSaveGate.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/controller/vkProjectController.h"
#include "UI/controller/vkTextureReferenceManager.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/objects/vkTexture.h"
#include "Model/project/vkProject.h"
#include "Model/settings/vkSettingsNames.h"
#include "OpenGL/vkScopedGLContext.h"
#include "OpenGL/vkTexture.h"

#include <Model/vkImageFixtures.h>
#include <common/vkLogCapture.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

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

// The whole new content at once, by a rename over the file: the watcher
// never sees it half written.
bool replaceFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// A link made with its target exactly as written: QFile::link may clean it,
// and a target such as "../a/link/../b" means something else cleaned.
bool makeLink(const QString &target, const QString &link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

// Re-points a link in one step, as a deployment switches folders.
bool repointLink(const QString &target, const QString &link)
{
    const QString next = link + QStringLiteral(".next");
    return makeLink(target, next)
        && std::rename(QFile::encodeName(next).constData(), QFile::encodeName(link).constData()) == 0;
}

// What another program may leave in a texture's file that no texture can be
// made of, with the reason the user is told.
struct Unusable
{
    const char *name;
    QByteArray bytes;
    QString reason;
};

QVector<Unusable> unusableFiles()
{
    int limit = 0;
    {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        limit = OpenGL::maxTextureSize();
    }
    EXPECT_GT(limit, 0);
    QImage noise(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb(x * 37 % 256, y * 91 % 256, (x * y) % 256));
    QByteArray whole;
    QBuffer buffer(&whole);
    buffer.open(QIODevice::WriteOnly);
    noise.save(&buffer, "PNG");
    return {
        {"wider than the GL limit", pngBytes(Qt::blue, QSize(limit + 1, 2)),
         QStringLiteral("The image is %1x2 pixels, larger than the GL limit of %2 a side").arg(limit + 1).arg(limit)},
        {"taller than the GL limit", pngBytes(Qt::blue, QSize(2, limit + 1)),
         QStringLiteral("The image is 2x%1 pixels, larger than the GL limit of %2 a side").arg(limit + 1).arg(limit)},
        {"PNG cut short", whole.left(whole.size() / 2), QString()},
        {"text", QByteArray("not an image\n"), QString()},
        {"empty file", QByteArray(), QStringLiteral("The file is empty")},
    };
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
        refusals.reset(new QSignalSpy(manager.data(), &TextureReferenceManager::textureReloadRefused));
    }

    void TearDown() override
    {
        states.reset();
        reloads.reset();
        refusals.reset();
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
    QScopedPointer<QSignalSpy> refusals;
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

// The watcher takes a changed file as every way in takes it, however its
// reader reads: an SVG read to its end, an MNG read ahead, a TIFF of small
// tiles read through its memory map, an XBM named with "0x"; the same file
// cut short is refused and the texture keeps the image it had.
TEST_F(TextureReferenceManagerTest, AWholeImageOfEveryReaderReachesTheTextureAndItsCutIsRefused)
{
    setSettings(false, true);
    const QImage image = VkTest::noiseImage(20, 12, 3);
    QByteArray xbm = VkTest::imageFile(image.convertToFormat(QImage::Format_Mono), "xbm");
    xbm.replace("#define _", "#define icon_10x10_").replace("char _bits", "char icon_10x10_bits");
    const struct
    {
        const char *name;
        QByteArray whole;
        QString fileName;
        QSize size;
    } rows[] = {
        {"svg", VkTest::svgOf(6, 4), QStringLiteral("squares.svg"), QSize(12, 8)},
        {"mng", VkTest::mngOf(image), QStringLiteral("frame.mng"), QSize(20, 12)},
        {"tiff of 16x16 RGB tiles", VkTest::tiledTiffOf(image, 16, 3, 1), QStringLiteral("tiles.tif"), QSize(20, 12)},
        {"xbm named icon_10x10", QByteArray("/* 0x0 */\n") + xbm, QStringLiteral("icon_10x10.xbm"), QSize(20, 12)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const TextureSP t = texture(row.fileName, pngBytes(Qt::red));
        manager->addTexture(t);
        ASSERT_EQ(t->referencingState, TextureReferenceManager::UpToDate);

        int count = states->count();
        ASSERT_TRUE(writeFile(t->fullFilepath, row.whole));
        EXPECT_EQ(nextState(count), TextureReferenceManager::UpToDate) << manager->lastReloadError().toStdString();
        EXPECT_EQ(t->fileData, row.whole);
        EXPECT_EQ(QSize(t->glTexture.width(), t->glTexture.height()), row.size);

        count = states->count();
        const QByteArray cut = row.whole.left(row.whole.size() - 8);
        ASSERT_TRUE(writeFile(t->fullFilepath, cut));
        EXPECT_EQ(nextState(count), TextureReferenceManager::Changed);
        EXPECT_EQ(t->fileData, row.whole);
        EXPECT_FALSE(manager->reloadTexture(t));
        EXPECT_EQ(t->fileData, row.whole);
        manager->removeTexture(t);
    }
}

TEST_F(TextureReferenceManagerTest, AFileNoTextureCanBeMadeOfIsRefusedOnceAndTheTextureKeepsItsImage)
{
    setSettings(false, true);
    int n = 0;
    for (const Unusable &row : unusableFiles()) {
        SCOPED_TRACE(row.name);
        const TextureSP t = texture(QStringLiteral("kept%1.png").arg(n++), pngBytes(Qt::red));
        manager->addTexture(t);
        ASSERT_TRUE(manager->reloadTexture(t));
        ASSERT_EQ(t->glTexture.width(), 4);
        t->saved = true;
        const int revision = t->revision;
        const QByteArray kept = t->fileData;
        refusals->clear();
        reloads->clear();

        int count = states->count();
        ASSERT_TRUE(replaceFile(t->fullFilepath, row.bytes));
        EXPECT_EQ(nextState(count), TextureReferenceManager::Changed);
        ASSERT_EQ(refusals->count(), 1);
        EXPECT_EQ(refusals->at(0).at(0).value<TextureSP>(), t);
        const QString reason = refusals->at(0).at(1).toString();
        if (!row.reason.isEmpty()) {
            EXPECT_EQ(reason, row.reason);
        }
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_EQ(reloads->count(), 0);
        EXPECT_EQ(t->revision, revision);
        EXPECT_EQ(t->fileData, kept);
        EXPECT_TRUE(t->saved);
        EXPECT_EQ(t->glTexture.width(), 4);

        // Told once: another notification about the same content says
        // nothing new.
        count = states->count();
        ASSERT_TRUE(QFile::setPermissions(t->fullFilepath, QFile::permissions(t->fullFilepath) | QFile::ExeOwner));
        EXPECT_EQ(nextState(count), TextureReferenceManager::Changed);
        EXPECT_EQ(refusals->count(), 1);

        // A click on the dot is refused with the same reason.
        EXPECT_FALSE(manager->reloadTexture(t));
        EXPECT_EQ(manager->lastReloadError(), reason);
        EXPECT_EQ(t->revision, revision);

        // A good image is taken again, and the same bad one after it is
        // told of again.
        count = states->count();
        ASSERT_TRUE(replaceFile(t->fullFilepath, pngBytes(Qt::green)));
        EXPECT_EQ(nextState(count), TextureReferenceManager::UpToDate);
        EXPECT_TRUE(manager->lastReloadError().isEmpty());
        count = states->count();
        ASSERT_TRUE(replaceFile(t->fullFilepath, row.bytes));
        EXPECT_EQ(nextState(count), TextureReferenceManager::Changed);
        EXPECT_EQ(refusals->count(), 2);

        // The file gone, then back with the same bad content: a change the
        // user has not been told of.
        count = states->count();
        ASSERT_TRUE(QFile::remove(t->fullFilepath));
        EXPECT_EQ(nextState(count), TextureReferenceManager::Missing);
        count = states->count();
        ASSERT_TRUE(replaceFile(t->fullFilepath, row.bytes));
        EXPECT_EQ(nextState(count), TextureReferenceManager::Changed);
        EXPECT_EQ(refusals->count(), 3);
        manager->removeTexture(t);
    }
}

// A texture's path through symbolic links means the file the file system
// opens there: after any link on the way is re-pointed, removed and made
// again, the texture shows and saves the file read through the path.
TEST_F(TextureReferenceManagerTest, APathThroughLinksMeansTheFileTheFileSystemOpens)
{
    setSettings(false, true);
    struct Link
    {
        const char *path;
        const char *target;
    };
    struct Row
    {
        const char *name;
        QVector<const char *> folders;
        // Each with an image of its own colour.
        QVector<const char *> files;
        QVector<Link> links;
        const char *texturePath;
        // The link re-pointed, removed and made again, and its new target.
        Link repointed;
    };
    const Row rows[] = {
        {"a link to a folder", {"first", "second"}, {"first/tex.png", "second/tex.png"},
         {{"current", "first"}}, "current/tex.png", {"current", "second"}},
        {"a link to a link in a folder of its own", {"first", "second", "hops"}, {"first/tex.png", "second/tex.png"},
         {{"hops/hop", "../first"}, {"current", "hops/hop"}}, "current/tex.png", {"hops/hop", "../second"}},
        // The text "other/lnkX/.." reads as the folder "other"; the file
        // system goes to the parent of the folder lnkX leads to.
        {"'..' after a link, in a relative link's target", {"a", "other", "x1", "y/z"},
         {"real5", "y/real5", "other/real5"},
         {{"other/lnkX", "../x1"}, {"a/d", "../other/lnkX/../real5"}}, "a/d", {"other/lnkX", "../y/z"}},
        {"'..' after a link, in the path itself", {"deep/one", "wide/two"}, {"tex.png", "deep/tex.png", "wide/tex.png"},
         {{"cur", "deep/one"}}, "cur/../tex.png", {"cur", "wide/two"}},
        {"an absolute link behind a relative one", {"first", "second", "abs"}, {"first/tex.png", "second/tex.png"},
         {{"abs/hop", "@/first"}, {"current", "abs/../abs/hop"}}, "current/tex.png", {"abs/hop", "@/second"}},
        {"a link to a file", {"first", "second"}, {"first/tex.png", "second/tex.png"},
         {{"tex.png", "first/tex.png"}}, "tex.png", {"tex.png", "second/tex.png"}},
        // The absolute target is walked from the root: its own link, in a
        // folder of its own, is met there.
        {"an absolute link through another link", {"first", "second", "hops"}, {"first/tex.png", "second/tex.png"},
         {{"hops/via", "../first"}, {"current", "@/hops/via"}}, "current/tex.png", {"hops/via", "../second"}},
    };
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir top;
        ASSERT_TRUE(top.isValid());
        const QDir base(top.path());
        // "@" stands for the row's folder in an absolute target.
        const auto target = [&base](const char *text) {
            return QString::fromLatin1(text).replace(QLatin1Char('@'), base.path());
        };
        for (const char *folder : row.folders)
            ASSERT_TRUE(base.mkpath(QString::fromLatin1(folder)));
        for (int i = 0; i < row.files.size(); ++i)
            ASSERT_TRUE(writeFile(base.filePath(QString::fromLatin1(row.files.at(i))), pngBytes(colours[i])));
        for (const Link &link : row.links)
            ASSERT_TRUE(makeLink(target(link.target), base.filePath(QString::fromLatin1(link.path))));

        // What the file system opens at the texture's path now.
        const QString path = base.path() + QLatin1Char('/') + QString::fromLatin1(row.texturePath);
        const auto onDisk = [&path] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const auto expectShowsTheFile = [&](const TextureSP &t) {
            const QByteArray bytes = onDisk();
            ASSERT_FALSE(bytes.isEmpty());
            EXPECT_EQ(t->fileData, bytes) << "the texture keeps bytes of another file";
            QImage shown;
            {
                Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
                shown = t->glTexture.toImage();
            }
            EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32),
                      QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32))
                << "the picture is not the file's";
        };

        // Made as an import through the path would make it.
        const TextureSP t(new Prax::Texture);
        t->name = QStringLiteral("linked%1").arg(n);
        t->identifier = 950 + n++;
        t->filename = QFileInfo(path).fileName();
        t->fullFilepath = path;
        t->reference = true;
        t->fileData = onDisk();
        t->referencingState = -1;
        project->m_textures.append(t);
        manager->addTexture(t);
        ASSERT_EQ(t->referencingState, TextureReferenceManager::UpToDate);
        const QByteArray before = onDisk();

        const QString repointed = base.filePath(QString::fromLatin1(row.repointed.path));
        int count = states->count();
        ASSERT_TRUE(repointLink(target(row.repointed.target), repointed));
        ASSERT_NE(onDisk(), before) << "the row's re-pointing changes nothing behind the path";
        EXPECT_EQ(nextState(count), TextureReferenceManager::UpToDate);
        expectShowsTheFile(t);

        // Saved, the project file holds the file's bytes.
        QString error;
        ASSERT_TRUE(controller->save(&error)) << error.toStdString();
        EXPECT_EQ(project->m_projectFile->readTexture(t), onDisk()) << "the save wrote another file's image";

        count = states->count();
        ASSERT_TRUE(QFile::remove(repointed));
        EXPECT_EQ(nextState(count), TextureReferenceManager::Missing);

        const QString original = [&row, &target] {
            for (const Link &link : row.links) {
                if (qstrcmp(link.path, row.repointed.path) == 0)
                    return target(link.target);
            }
            return QString();
        }();
        count = states->count();
        ASSERT_TRUE(makeLink(original, repointed));
        EXPECT_EQ(nextState(count), TextureReferenceManager::UpToDate);
        EXPECT_EQ(onDisk(), before);
        expectShowsTheFile(t);
        manager->removeTexture(t);
        project->m_textures.removeAll(t);
    }
}

// A link to itself and a loop of links lead nowhere: the texture is missing,
// found at once, and found again when the link is pointed at a folder.
TEST_F(TextureReferenceManagerTest, ALinkLoopIsMissingAndNeverSpins)
{
    setSettings(false, true);
    const QString folder = m_files.filePath(QStringLiteral("real"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray red = pngBytes(Qt::red);
    ASSERT_TRUE(writeFile(QDir(folder).filePath(QStringLiteral("tex.png")), red));
    const QString self = m_files.filePath(QStringLiteral("self"));
    ASSERT_TRUE(makeLink(QStringLiteral("self"), self));
    ASSERT_TRUE(makeLink(QStringLiteral("loopB/x/.."), m_files.filePath(QStringLiteral("loopA"))));
    ASSERT_TRUE(makeLink(QStringLiteral("./loopA"), m_files.filePath(QStringLiteral("loopB"))));
    for (const char *name : {"self/tex.png", "loopA/tex.png", "loopB/../self/tex.png"}) {
        SCOPED_TRACE(name);
        const TextureSP t = texture(QStringLiteral("unused%1.png").arg(m_made), red);
        t->fullFilepath = m_files.filePath(QString::fromLatin1(name));
        manager->addTexture(t);
        EXPECT_EQ(t->referencingState, TextureReferenceManager::Missing);
        manager->removeTexture(t);
    }

    const TextureSP t = texture(QStringLiteral("unused.png"), red);
    t->fullFilepath = m_files.filePath(QStringLiteral("self/tex.png"));
    manager->addTexture(t);
    ASSERT_EQ(t->referencingState, TextureReferenceManager::Missing);
    const int count = states->count();
    ASSERT_TRUE(repointLink(QStringLiteral("real"), self));
    EXPECT_EQ(nextState(count), TextureReferenceManager::UpToDate);
    EXPECT_EQ(t->fileData, red);
    manager->removeTexture(t);
}

// A reference whose folder is gone is watched through the nearest folder
// that is left, and reloads once folder and file are back.
TEST_F(TextureReferenceManagerTest, AReferenceIsFollowedAgainWhenItsFolderComesBack)
{
    setSettings(false, true);
    struct Row
    {
        const char *name;
        // Below the temporary folder.
        const char *folder;
        bool missingWhenAdded;
    };
    const Row rows[] = {
        {"folder removed, then put back", "removed", false},
        {"added while its folder is missing", "late", true},
        {"added while two folders above it are missing", "later/deeper", true},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString folder = m_files.filePath(QString::fromLatin1(row.folder));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString name = QStringLiteral("%1/tex%2.png").arg(QString::fromLatin1(row.folder)).arg(n++);
        const TextureSP t = texture(name, pngBytes(Qt::red));
        const QString top = m_files.filePath(QString::fromLatin1(row.folder).section(QLatin1Char('/'), 0, 0));
        int count = states->count();
        if (row.missingWhenAdded) {
            ASSERT_TRUE(QDir(top).removeRecursively());
            manager->addTexture(t);
            EXPECT_EQ(t->referencingState, TextureReferenceManager::Missing);
        } else {
            manager->addTexture(t);
            ASSERT_EQ(t->referencingState, TextureReferenceManager::UpToDate);
            count = states->count();
            ASSERT_TRUE(QDir(top).removeRecursively());
            EXPECT_EQ(nextState(count), TextureReferenceManager::Missing);
        }
        EXPECT_TRUE(manager->watchedDirectories().contains(QDir(m_files.path()).absolutePath()));

        // The folders come back first, the file a moment later.
        count = states->count();
        reloads->clear();
        ASSERT_TRUE(QDir().mkpath(folder));
        QTest::qWait(100);
        const QByteArray yellow = pngBytes(Qt::yellow);
        ASSERT_TRUE(writeFile(t->fullFilepath, yellow));
        EXPECT_EQ(nextState(count), TextureReferenceManager::UpToDate);
        EXPECT_EQ(t->fileData, yellow);
        EXPECT_GE(reloads->count(), 1);
        EXPECT_TRUE(manager->watchedFiles().contains(t->fullFilepath));

        // And its file is followed from then on.
        count = states->count();
        const QByteArray cyan = pngBytes(Qt::cyan);
        ASSERT_TRUE(writeFile(t->fullFilepath, cyan));
        EXPECT_EQ(nextState(count), TextureReferenceManager::UpToDate);
        EXPECT_EQ(t->fileData, cyan);
        manager->removeTexture(t);
    }
}

// A missing file is watched for in the folder the file system would put it
// in, reached through the links on its way: where the text of the path
// leads is another folder, whose changes never tell of the file.
TEST_F(TextureReferenceManagerTest, AMissingFilesFolderIsTheOneItsLinksLeadTo)
{
    setSettings(false, true);
    struct Link
    {
        const char *path;
        const char *target;
    };
    const struct
    {
        const char *name;
        QVector<const char *> folders;
        QVector<Link> links;
        const char *texturePath;
        // Where the file appears, made with its missing folder.
        const char *appears;
    } rows[] = {
        {"'..' after a link", {"deep/one"}, {{"cur", "deep/one"}}, "cur/../late/tex.png", "deep/late/tex.png"},
        {"an absolute link through another link", {"first", "hops"}, {{"hops/via", "../first"}, {"cur", "@/hops/via"}},
         "cur/late/tex.png", "first/late/tex.png"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir top;
        ASSERT_TRUE(top.isValid());
        const QDir base(top.path());
        for (const char *folder : row.folders)
            ASSERT_TRUE(base.mkpath(QString::fromLatin1(folder)));
        for (const Link &link : row.links) {
            const QString target = QString::fromLatin1(link.target).replace(QLatin1Char('@'), base.path());
            ASSERT_TRUE(makeLink(target, base.filePath(QString::fromLatin1(link.path))));
        }
        const TextureSP t = texture(QStringLiteral("unused%1.png").arg(m_made), pngBytes(Qt::red));
        t->fullFilepath = base.path() + QLatin1Char('/') + QString::fromLatin1(row.texturePath);
        manager->addTexture(t);
        ASSERT_EQ(t->referencingState, TextureReferenceManager::Missing);

        const int count = states->count();
        const QString file = base.filePath(QString::fromLatin1(row.appears));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        QTest::qWait(100);
        const QByteArray yellow = pngBytes(Qt::yellow);
        ASSERT_TRUE(writeFile(file, yellow));
        EXPECT_EQ(nextState(count), TextureReferenceManager::UpToDate);
        EXPECT_EQ(t->fileData, yellow);
        manager->removeTexture(t);
    }
}

// The project's own watcher: a changed file no texture can be made of is
// named with its reason in one box once the file is quiet, never for a step
// of a write that ends in an image, and a click on the dot says why at once.
TEST_F(TextureReferenceManagerTest, TheWindowNamesARefusedFileAndWhyOnce)
{
    setSettings(false, true);
    const auto waitForBoxes = [](const VkTest::PromptRecorder &prompts, int count) {
        QElapsedTimer timer;
        timer.start();
        while (prompts.messageCount() < count && timer.elapsed() < 5000)
            QTest::qWait(20);
    };
    // Past the quiet time: a box still to come would be up by then.
    const auto settle = [] { QTest::qWait(3 * Prax::ProjectController::kReloadRefusalQuietMs); };
    int n = 0;
    for (const Unusable &row : unusableFiles()) {
        SCOPED_TRACE(row.name);
        const TextureSP t = texture(QStringLiteral("told%1.png").arg(n++), pngBytes(Qt::red));
        project->m_textures.append(t);
        t->reference = false;
        controller->setTextureReferencing(t, true);
        ASSERT_EQ(t->referencingState, TextureReferenceManager::UpToDate);
        QSignalSpy refused(controller->textureReferenceManager.data(),
                           &TextureReferenceManager::textureReloadRefused);

        VkTest::PromptRecorder prompts;
        ASSERT_TRUE(replaceFile(t->fullFilepath, row.bytes));
        waitForBoxes(prompts, 1);
        ASSERT_EQ(prompts.messageCount(), 1);
        ASSERT_FALSE(refused.isEmpty());
        const QString reason = refused.last().at(1).toString();
        if (!row.reason.isEmpty()) {
            EXPECT_EQ(reason, row.reason);
        }
        const Prax::MessageRequest &box = prompts.messages.at(0);
        EXPECT_EQ(box.title, QStringLiteral("Warning"));
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_EQ(box.text, QStringLiteral("These texture files changed but could not be loaded; their textures keep "
                                           "their last image:\n%1\n    %2")
                                .arg(t->fullFilepath, reason));
        // The same content told of again, and the settle: no second box.
        ASSERT_TRUE(QFile::setPermissions(t->fullFilepath, QFile::permissions(t->fullFilepath) | QFile::ExeOwner));
        settle();
        EXPECT_EQ(prompts.messageCount(), 1);

        // A click on the dot: at once, the texture and its file named.
        controller->reloadTexture(t);
        ASSERT_EQ(prompts.messageCount(), 2);
        EXPECT_EQ(prompts.messages.at(1).title, QStringLiteral("Warning"));
        EXPECT_EQ(prompts.messages.at(1).text,
                  QStringLiteral("The texture %1 keeps its image: its file could not be loaded.\n    %2\n%3")
                      .arg(t->name, t->fullFilepath, reason));

        // An empty file on the way to an image is no news.
        ASSERT_TRUE(replaceFile(t->fullFilepath, pngBytes(Qt::green)));
        settle();
        const int boxes = prompts.messageCount();
        refused.clear();
        ASSERT_TRUE(writeFile(t->fullFilepath, QByteArray()));
        QElapsedTimer timer;
        timer.start();
        while (refused.isEmpty() && timer.elapsed() < 5000)
            QTest::qWait(20);
        EXPECT_FALSE(refused.isEmpty());
        ASSERT_TRUE(replaceFile(t->fullFilepath, pngBytes(Qt::yellow)));
        settle();
        EXPECT_EQ(t->referencingState, TextureReferenceManager::UpToDate);
        EXPECT_EQ(t->fileData, pngBytes(Qt::yellow));
        EXPECT_EQ(prompts.messageCount(), boxes);
        controller->setTextureReferencing(t, false);
    }
}

// Another program spoils a watched file while a save waits in the event
// loop: the warning waits for the save's end and opens then, once; nothing
// opens over the save.
TEST_F(TextureReferenceManagerTest, AFileSpoiledDuringASaveIsToldOfAfterIt)
{
    setSettings(false, true);
    const TextureSP t = texture(QStringLiteral("spoiled.png"), pngBytes(Qt::red));
    project->m_textures.append(t);
    t->reference = false;
    controller->setTextureReferencing(t, true);
    ASSERT_EQ(t->referencingState, TextureReferenceManager::UpToDate);
    QSignalSpy refused(controller->textureReferenceManager.data(), &TextureReferenceManager::textureReloadRefused);

    VkTest::PromptRecorder prompts;
    {
        const std::shared_ptr<void> save = Prax::SaveGate::instance().hold();
        const std::shared_ptr<void> waiting = Prax::SaveGate::instance().waitInEventLoop();
        ASSERT_TRUE(replaceFile(t->fullFilepath, QByteArray("not an image\n")));
        QElapsedTimer timer;
        timer.start();
        while (refused.isEmpty() && timer.elapsed() < 5000)
            QTest::qWait(20);
        ASSERT_FALSE(refused.isEmpty());
        // Past the quiet time, when the box would be up.
        QTest::qWait(3 * Prax::ProjectController::kReloadRefusalQuietMs);
        EXPECT_EQ(prompts.messageCount(), 0) << "the warning opened inside the save";
    }
    QTest::qWait(50);
    ASSERT_EQ(prompts.messageCount(), 1) << "the warning never came";
    EXPECT_TRUE(prompts.messages.at(0).text.startsWith(
        QStringLiteral("These texture files changed but could not be loaded")));
    QTest::qWait(3 * Prax::ProjectController::kReloadRefusalQuietMs);
    EXPECT_EQ(prompts.messageCount(), 1);
    controller->setTextureReferencing(t, false);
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
