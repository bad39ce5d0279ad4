#include "UI/vkPromptRecorder.h"
#include "UI/vkUITestSupport.h"

#include "UI/common/vkPrompter.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/controller/vkProjectController.h"
#include "UI/controller/vkTextureFile.h"
#include "UI/controller/vkTextureReferenceManager.h"
#include "UI/models/vkTexturesObjectModel.h"

#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkTexture.h"
#include "Model/passes/vkTextureImage.h"
#include "Model/project/vkProject.h"
#include "Model/settings/vkSettingsNames.h"
#include "OpenGL/vkScopedGLContext.h"
#include "OpenGL/vkTexture.h"

#include <common/vkLogCapture.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QUrl>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using Prax::TextureSP;

QString writePng(const QString &path, const QColor &colour)
{
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

// A photo-like JPEG of 160x120 pixels.
QByteArray jpegBytes()
{
    QImage image(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * y) % 256, (x ^ y) * 2 % 256));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPG", 90));
    return bytes;
}

// That JPEG, whole or cut off after its first tenths (as a broken download
// or copy leaves it): libjpeg decodes a cut one to a grey-filled image and
// only warns.
QString writeJpeg(const QString &path, int tenths = 10)
{
    const QByteArray bytes = jpegBytes();
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.left(bytes.size() * tenths / 10));
    return path;
}

QString writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

class TextureImportTest : public VkUITest::ProjectFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProjectFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(setUpRecordingController());
        ASSERT_TRUE(m_files.isValid());
    }

    QString file(const QString &name) const { return m_files.filePath(name); }

    TextureSP textureNamed(const QString &name) const
    {
        for (const TextureSP &texture : project->m_textures)
            if (texture->name == name)
                return texture;
        return TextureSP();
    }

    QTemporaryDir m_files;
};

TEST_F(TextureImportTest, EachBadFileGivesItsMessageInOneBoxAndAddsNothing)
{
    const QString folder = file(QStringLiteral("folder.png"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pipe = file(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString text = writeText(file(QStringLiteral("notes.png")), "not an image\n");
    const QString cut = writeJpeg(file(QStringLiteral("cut.jpg")), 4);
    const QString empty = writeText(file(QStringLiteral("empty.png")), QByteArray());
    QByteArray png;
    {
        QFile whole(writePng(file(QStringLiteral("whole.png")), Qt::red));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        png = whole.readAll();
    }
    const QString cutPng = writeText(file(QStringLiteral("cut.png")), png.left(png.size() / 2));
    int limit = 0;
    {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        limit = OpenGL::maxTextureSize();
    }
    ASSERT_GT(limit, 0);
    QImage wideImage(limit + 1, 2, QImage::Format_RGB32);
    wideImage.fill(Qt::blue);
    const QString wide = file(QStringLiteral("wide.png"));
    ASSERT_TRUE(wideImage.save(wide, "PNG"));
    const QString missing = file(QStringLiteral("missing.png"));
    const QString unreadable = writePng(file(QStringLiteral("locked.png")), Qt::red);
    ASSERT_TRUE(QFile::setPermissions(unreadable, QFileDevice::WriteOwner));

    struct Row
    {
        const char *name;
        QString path;
        QString message;
    };
    QVector<Row> rows = {
        {"empty path", QString(), QStringLiteral("Cannot import texture with empty file name")},
        {"folder", folder, QStringLiteral("File is not readable:    \n") + folder},
        {"missing file", missing, QStringLiteral("File is not readable:    \n") + missing},
        {"pipe", pipe, QStringLiteral("File is not readable:    \n") + pipe},
        // The decoder's reason on a line of its own.
        {"text named .png", text,
         QStringLiteral("File has a not supported image format:\n    %1\nUnable to read image data").arg(text)},
        {"JPEG cut short", cut,
         QStringLiteral("File has a not supported image format:\n    %1\nThe JPEG data ends before its end marker: "
                        "the file is cut short")
             .arg(cut)},
        {"PNG cut short", cutPng,
         QStringLiteral("File has a not supported image format:\n    %1\nUnable to read image data").arg(cutPng)},
        {"empty file", empty, QStringLiteral("File has a not supported image format:\n    %1\nThe file is empty").arg(empty)},
        {"wider than the GL limit", wide,
         QStringLiteral("The image cannot be drawn as a texture:\n    %1\nThe image is %2x2 pixels, larger than the "
                        "GL limit of %3 a side")
             .arg(wide)
             .arg(limit + 1)
             .arg(limit)},
    };
    // The superuser reads any file, whatever its permissions.
    if (::geteuid() != 0)
        rows.append({"unreadable file", unreadable, QStringLiteral("File is not readable:    \n") + unreadable});

    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const int textures = project->m_textures.size();
        const int steps = controller->undoStack->count();

        QString error;
        EXPECT_FALSE(controller->importTexture(row.path, error));
        EXPECT_EQ(error, row.message);

        VkTest::PromptRecorder prompts;
        EXPECT_FALSE(controller->importTextures({row.path}));
        ASSERT_EQ(prompts.messageCount(), 1);
        EXPECT_EQ(prompts.messages.at(0).title, QStringLiteral("Warning"));
        EXPECT_EQ(prompts.messages.at(0).icon, QMessageBox::Warning);
        EXPECT_EQ(prompts.messages.at(0).text, row.message + QLatin1Char('\n'));
        EXPECT_EQ(project->m_textures.size(), textures);
        EXPECT_EQ(controller->undoStack->count(), steps);
    }

    VkTest::PromptRecorder prompts;
    EXPECT_FALSE(controller->importTextures(QStringList()));
    EXPECT_EQ(prompts.messageCount(), 0);
}

TEST_F(TextureImportTest, AMixedListImportsTheGoodFilesAndListsTheFailuresFirst)
{
    const QString wood = writePng(file(QStringLiteral("wood.png")), Qt::darkYellow);
    const QString bad = writeText(file(QStringLiteral("bad.png")), "text");
    const QString stone = writePng(file(QStringLiteral("stone.png")), Qt::gray);
    const int textures = project->m_textures.size();
    const int steps = controller->undoStack->count();

    VkTest::PromptRecorder prompts;
    EXPECT_TRUE(controller->importTextures({wood, bad, stone}));
    ASSERT_EQ(prompts.messageCount(), 1);
    EXPECT_EQ(prompts.messages.at(0).title, QStringLiteral("Warning"));
    EXPECT_EQ(prompts.messages.at(0).text, QStringLiteral("File has a not supported image format:\n    %1\n"
                                                          "Unable to read image data\n"
                                                          "Imported textures:\n    %2\n    %3")
                                               .arg(bad, wood, stone));
    ASSERT_EQ(project->m_textures.size(), textures + 2);
    ASSERT_EQ(controller->undoStack->count(), steps + 2);
    EXPECT_EQ(controller->undoStack->text(steps), QStringLiteral("Add Texture"));
    EXPECT_EQ(controller->undoStack->text(steps + 1), QStringLiteral("Add Texture"));

    const TextureSP added = textureNamed(QStringLiteral("wood.png"));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->filename, QStringLiteral("wood.png"));
    EXPECT_EQ(added->fullFilepath, wood);
    EXPECT_EQ(added->revision, 1);
    EXPECT_FALSE(added->saved);
    QFile source(wood);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(added->fileData, source.readAll());
    EXPECT_FALSE(added->glTexture.isNull());
    EXPECT_EQ(added->glTexture.width(), 4);
    EXPECT_TRUE(controller->texturesModel->indexOfObject(added).isValid());

    // Undo takes each file out again, one step at a time.
    controller->undoStack->undo();
    EXPECT_EQ(project->m_textures.size(), textures + 1);
    controller->undoStack->undo();
    EXPECT_EQ(project->m_textures.size(), textures);
}

TEST_F(TextureImportTest, AWholeJpegImportsAndWhatFollowsItsEndIsIgnored)
{
    const QString whole = writeJpeg(file(QStringLiteral("photo.jpg")));
    const QString trailed = writeJpeg(file(QStringLiteral("trailed.jpg")));
    {
        QFile append(trailed);
        ASSERT_TRUE(append.open(QIODevice::Append));
        append.write(QByteArray(64, '\0') + "appended");
    }
    for (const QString &path : {whole, trailed}) {
        SCOPED_TRACE(path.toStdString());
        QString error;
        ASSERT_TRUE(controller->importTexture(path, error)) << error.toStdString();
        EXPECT_EQ(project->m_textures.last()->glTexture.width(), 160);
    }
}

TEST_F(TextureImportTest, TheSameFileTwiceGetsANumberedNameAndTheNextIdentifier)
{
    const QString wood = writePng(file(QStringLiteral("wood.png")), Qt::darkYellow);
    VkTest::PromptRecorder prompts;
    ASSERT_TRUE(controller->importTextures({wood}));
    ASSERT_EQ(prompts.messageCount(), 1);
    EXPECT_EQ(prompts.messages.at(0).title, QStringLiteral("Success"));
    EXPECT_EQ(prompts.messages.at(0).icon, QMessageBox::Information);
    EXPECT_EQ(prompts.messages.at(0).text, QStringLiteral("Imported textures:\n    ") + wood);
    ASSERT_TRUE(controller->importTextures({wood}));

    const TextureSP first = textureNamed(QStringLiteral("wood.png"));
    const TextureSP second = textureNamed(QStringLiteral("wood.png (1)"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->identifier, first->identifier + 1);
    EXPECT_EQ(second->filename, QStringLiteral("wood.png"));
}

TEST_F(TextureImportTest, ReferencingOnImportFollowsTheSetting)
{
    struct Row
    {
        const char *name;
        QVariant setting;
        bool reference;
    };
    const Row rows[] = {
        {"absent", QVariant(), true},
        {"on", true, true},
        {"off", false, false},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QSettings settings;
        const QString key = QLatin1String(Prax::SettingsNamesOpenGL::kTextureRefEnableOnImport);
        if (row.setting.isValid())
            settings.setValue(key, row.setting);
        else
            settings.remove(key);
        const QString path = writePng(file(QStringLiteral("ref%1.png").arg(n++)), Qt::blue);
        QString error;
        ASSERT_TRUE(controller->importTexture(path, error)) << error.toStdString();
        const TextureSP texture = project->m_textures.last();
        EXPECT_EQ(texture->reference, row.reference);
        EXPECT_EQ(controller->textureReferenceManager->isWatched(texture), row.reference);
        if (row.reference) {
            EXPECT_EQ(texture->referencingState, int(Prax::TextureReferenceManager::UpToDate));
        }
    }
}

TEST_F(TextureImportTest, SwitchingReferencingStartsAndStopsTheWatchOnlyOnAChange)
{
    const QString path = writePng(file(QStringLiteral("switch.png")), Qt::blue);
    QSettings().setValue(QLatin1String(Prax::SettingsNamesOpenGL::kTextureRefEnableOnImport), false);
    QString error;
    ASSERT_TRUE(controller->importTexture(path, error));
    const TextureSP texture = project->m_textures.last();
    Prax::TextureReferenceManager *manager = controller->textureReferenceManager.data();
    QSignalSpy states(manager, &Prax::TextureReferenceManager::textureReferenceStateChanged);

    controller->setTextureReferencing(texture, false);
    EXPECT_FALSE(manager->isWatched(texture));
    controller->setTextureReferencing(texture, true);
    EXPECT_TRUE(texture->reference);
    EXPECT_TRUE(manager->isWatched(texture));
    EXPECT_EQ(states.count(), 1);
    controller->setTextureReferencing(texture, true);
    EXPECT_EQ(states.count(), 1);
    controller->setTextureReferencing(texture, false);
    EXPECT_FALSE(texture->reference);
    EXPECT_FALSE(manager->isWatched(texture));
    controller->setTextureReferencing(TextureSP(), true);
}

TEST_F(TextureImportTest, AReloadedTextureRefreshesItsRowAndTheMaterialsUsingIt)
{
    ASSERT_GE(project->m_materials.size(), 3);
    const QString path = writePng(file(QStringLiteral("reloaded.png")), Qt::blue);
    QString error;
    ASSERT_TRUE(controller->importTexture(path, error));
    const TextureSP texture = project->m_textures.last();
    const Prax::MaterialSP asTexture = project->m_materials.at(0);
    const Prax::MaterialSP asDecal = project->m_materials.at(1);
    const TextureSP otherTexture = asDecal->texture;
    asTexture->texture = texture;
    asDecal->decal = texture;

    QSignalSpy properties(controller.get(), &Prax::ProjectController::propertyChanged);
    QSignalSpy lists(controller.get(), &Prax::ProjectController::textureListChanged);
    QSignalSpy rendered(controller.get(), &Prax::ProjectController::projectChanged);
    QSignalSpy rows(controller->texturesModel, &QAbstractItemModel::dataChanged);
    emit controller->textureReferenceManager->textureReloaded(texture);

    EXPECT_EQ(lists.count(), 1);
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows.at(0).at(0).toModelIndex(), controller->texturesModel->indexOfObject(texture));
    QStringList changes;
    for (const QList<QVariant> &args : properties)
        changes << args.at(0).value<Prax::ObjectSP>()->property(QStringLiteral("name")).toString() + QLatin1Char(' ') + args.at(1).toString();
    EXPECT_EQ(changes, QStringList({asTexture->name + QStringLiteral(" texture"), asDecal->name + QStringLiteral(" decal")}));
    EXPECT_EQ(rendered.count(), 2);
    // The decal user keeps its own texture layer.
    EXPECT_EQ(asDecal->texture, otherTexture);
    EXPECT_EQ(controller->undoStack->count(), 1);

    // A texture nobody uses only refreshes its row and the lists.
    asTexture->texture.reset();
    asDecal->decal.reset();
    rendered.clear();
    emit controller->textureReferenceManager->textureReloaded(texture);
    EXPECT_EQ(lists.count(), 2);
    EXPECT_EQ(rendered.count(), 0);
}

TEST_F(TextureImportTest, DroppedUrlsAreLoggedWithoutUserInformationOrQuery)
{
    VkTest::LogCapture log("UI.ProjectController");
    const int steps = controller->undoStack->count();
    const int textures = project->m_textures.size();
    controller->logDroppedUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a b.png")),
                                QUrl(QStringLiteral("file:///tmp/c.jpg")),
                                QUrl(QStringLiteral("https://user:secret@example.com/d.png?token=1#part"))});
    EXPECT_EQ(log.messages, QStringList({QStringLiteral("INFO Importing file:///tmp/a b.png"),
                                         QStringLiteral("INFO Importing file:///tmp/c.jpg"),
                                         QStringLiteral("INFO Importing https://example.com/d.png#part")}));
    EXPECT_EQ(controller->undoStack->count(), steps);
    EXPECT_EQ(project->m_textures.size(), textures);
}

// A marker segment: the marker, the length (its own two bytes included)
// and the payload.
QByteArray jpegSegment(unsigned char marker, const QByteArray &payload)
{
    const int length = payload.size() + 2;
    return QByteArray(1, char(0xFF)) + char(marker) + char(length >> 8) + char(length & 0xFF) + payload;
}

// The walk over a JPEG's structure, byte by byte: only data that runs out
// before the end marker counts as cut short. A marker's bytes inside a
// segment's payload, stuffed bytes, restart markers and fill bytes in the
// coded data are no end; whatever else the data holds is the decoder's to
// judge, so a JPEG that is not cut short fails with the decoder's reason if
// at all.
TEST(TextureFileTest, AJpegIsCutShortOnlyWhenItsDataRunsOutBeforeTheEndMarker)
{
    const QString cutShort = QStringLiteral("The JPEG data ends before its end marker: the file is cut short");
    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };
    const QByteArray soi = hex("FFD8");
    const QByteArray eoi = hex("FFD9");
    const QByteArray tables = jpegSegment(0xE0, hex("4A46494600010100000100010000"))
        + jpegSegment(0xDB, QByteArray(65, char(1))) + jpegSegment(0xC0, hex("0800100010010111"))
        + jpegSegment(0xC4, hex("000100000000000000000000000000000000"));
    const QByteArray sos = jpegSegment(0xDA, hex("010100003F00"));
    const QByteArray scan = hex("1234567890");
    const QByteArray app1WithEnd = jpegSegment(0xE1, hex("4578696600FFD9FFD8FFD9"));
    const QByteArray tableWithEnd = jpegSegment(0xC4, hex("10FFD900"));

    const QByteArray photo = jpegBytes();
    ASSERT_TRUE(photo.startsWith(soi) && photo.endsWith(eoi));
    const QByteArray photoWithApp1 = soi + app1WithEnd + photo.mid(2);

    const struct
    {
        const char *name;
        QByteArray bytes;
        bool cut;
        // A real image that decodes whole: 160x120.
        bool decodes;
    } rows[] = {
        {"whole", soi + tables + sos + scan + eoi, false, false},
        {"whole but for the end marker", soi + tables + sos + scan, true, false},
        {"an APP1 holding FF D9, whole", soi + app1WithEnd + tables + sos + scan + eoi, false, false},
        {"an APP1 holding FF D9, cut in the scan", soi + app1WithEnd + tables + sos + scan, true, false},
        {"cut inside an APP1 right after its FF D9", soi + app1WithEnd.left(app1WithEnd.size() - 4), true, false},
        {"stuffed FF 00 in the scan", soi + tables + sos + hex("12FF0034FF0056") + eoi, false, false},
        {"cut after a stuffed FF 00", soi + tables + sos + hex("12FF00"), true, false},
        {"cut on an FF in the scan", soi + tables + sos + hex("12FF"), true, false},
        {"restart markers in the scan", soi + tables + sos + hex("12FFD034FFD756") + eoi, false, false},
        {"cut after a restart marker", soi + tables + sos + hex("12FFD0"), true, false},
        {"FF FF fill before the end marker", soi + tables + sos + scan + hex("FFFFFFD9"), false, false},
        {"FF FF fill between segments", soi + hex("FFFF") + tables + sos + scan + eoi, false, false},
        {"cut in FF FF fill after the scan", soi + tables + sos + scan + hex("FFFF"), true, false},
        {"two scans with a table between them", soi + tables + sos + scan + tableWithEnd + sos + scan + eoi, false,
         false},
        {"two scans, cut in the second", soi + tables + sos + scan + tableWithEnd + sos + scan, true, false},
        {"cut in the table between two scans", soi + tables + sos + scan + tableWithEnd.left(7), true, false},
        {"cut after a marker", soi + hex("FFE0"), true, false},
        {"cut inside a segment length", soi + hex("FFE000"), true, false},
        {"a segment length beyond the end", soi + hex("FFE00010") + hex("010203"), true, false},
        {"cut inside the scan header", soi + tables + sos.left(5), true, false},
        {"bytes after the end marker", soi + tables + sos + scan + eoi + hex("FFD8FFE000"), false, false},
        {"a real photo", photo, false, true},
        {"a real photo without its end marker", photo.left(photo.size() - 2), true, false},
        {"a real photo with an APP1 holding FF D9", photoWithApp1, false, true},
        {"a real photo with an APP1 holding FF D9, cut at 40 %",
         photoWithApp1.left(photoWithApp1.size() * 4 / 10), true, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QString error;
        const QImage image = Prax::TextureImage::decode(row.bytes, QStringLiteral("photo.jpg"), &error);
        if (row.cut) {
            EXPECT_TRUE(image.isNull());
            EXPECT_EQ(error, cutShort);
        } else {
            EXPECT_NE(error, cutShort);
        }
        if (row.decodes) {
            EXPECT_EQ(image.size(), QSize(160, 120)) << error.toStdString();
        }
    }
}

TEST(AskAreYouSureTest, GoesThroughThePromptSeam)
{
    VkTest::PromptRecorder prompts;
    prompts.answerMessage(QMessageBox::YesToAll);
    const int answer = Prax::askAreYouSure(QStringLiteral("Remove it?"),
                                           QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::Cancel,
                                           QMessageBox::Cancel);
    EXPECT_EQ(answer, int(QMessageBox::YesToAll));
    ASSERT_EQ(prompts.messageCount(), 1);
    const Prax::MessageRequest &box = prompts.messages.at(0);
    EXPECT_EQ(box.title, QStringLiteral("Are You Sure?"));
    EXPECT_EQ(box.text, QStringLiteral("Remove it?"));
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.parent, nullptr);
    EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::Cancel);
    EXPECT_EQ(box.defaultButton, QMessageBox::Cancel);
}

} // namespace
