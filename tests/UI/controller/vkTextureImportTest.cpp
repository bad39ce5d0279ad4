#include "UI/vkPromptRecorder.h"
#include "UI/vkUITestSupport.h"

#include "UI/common/vkPrompter.h"
#include "UI/controller/vkProjectController.h"
#include "UI/controller/vkTextureReferenceManager.h"
#include "UI/models/vkTexturesObjectModel.h"

#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkTexture.h"
#include "Model/project/vkProject.h"
#include "Model/settings/vkSettingsNames.h"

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

// A photo-like JPEG, whole or cut off after its first tenths (as a broken
// download or copy leaves it): libjpeg decodes a cut one to a grey-filled
// image and only warns.
QString writeJpeg(const QString &path, int tenths = 10)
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
        {"text named .png", text, QStringLiteral("File has a not supported image format:\n    ") + text},
        {"JPEG cut short", cut, QStringLiteral("File has a not supported image format:\n    ") + cut},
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
