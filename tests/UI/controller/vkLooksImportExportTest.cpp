/*
 * Tests that a project controller brings looks in from an archive, writes looks out and writes
 * textures out as PNG files, with real files in temporary folders. An import test opens a second
 * copy of the generated project, changes it and exports its looks, then imports that archive into
 * the target and checks the report, the trees, the lists and the undo stack. The fixture opens the
 * target but leaves the controller to the test, which can first change the looks that the
 * controller will start from. Questions to the user are answered from a queue that the test fills
 * before the call.
 */
#include "UI/vkPromptRecorder.h"
#include "UI/vkUITestSupport.h"

#include "UI/models/vkLooksObjectModel.h"
#include "UI/controller/vkProjectController.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/models/vkTexturesObjectModel.h"
#include "UI/models/vkTreeObjectModel.h"
#include "UI/models/vkTreeSelection.h"
#include "UI/models/vkZarnObjectModel.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/documents/vkXMLProjectReader.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkSwatch.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkTreeObjectNode.h"
#include "Model/objects/vkZarnObjectHelpers.h"
#include "Model/project/vkProject.h"
#include "OpenGL/vkScopedGLContext.h"
#include "OpenGL/vkTexture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QUndoStack>

#include <memory>

namespace {

using Prax::LookSP;
using Prax::MaterialSP;
using Prax::ProjectController;
using Prax::SwatchSP;
using Prax::TextureSP;
using LookNode = Prax::TreeObjectNode<LookSP, Prax::ZarnObjectSP>;
using MaterialNode = Prax::TreeObjectNode<MaterialSP, Prax::ZarnObjectSP>;

// The tree as text: names in row order, a group's children in brackets.
template <class Node>
QString describe(const Node *node)
{
    QStringList parts;
    for (const Node *child : node->children) {
        QString text = child->displayName();
        // An empty group still gets its brackets, so it reads differently from an item of the same
        // name.
        if (!child->isItem)
            text += QLatin1Char('[') + describe(child) + QLatin1Char(']');
        parts << text;
    }
    return parts.join(QLatin1Char(','));
}

// Gives the first object with the name, so a later one of the same name is not reached. Null
// entries are skipped, and no match gives a null pointer, which callers assert on before they use
// it.
template <class T>
T byName(const QVector<T> &objects, const QString &name)
{
    for (const T &object : objects) {
        if (object && object->name == name)
            return object;
    }
    return T();
}

// PNG is lossless and the bytes are made once, so a test can use them both as a texture's file
// data and as the value to compare with later.
QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

// A file that cannot be opened reads as empty, the same as an empty file.
QByteArray readDisk(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly truncates, so nothing of an earlier, longer file is left. The function
// returns void because ASSERT_TRUE needs that; a failure ends this helper and not the test that
// called it.
void writeDisk(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A set-up controller over one copy of the generated project, the target of
// imports and the source of exports.
class LooksImportExportTest : public ::testing::Test
{
protected:
    // The settings are cleared before the project is opened, so values left by another test cannot
    // have an influence here. No controller is made yet.
    void SetUp() override
    {
        ASSERT_TRUE(m_targetFolder.isValid() && m_sourceFolder.isValid() && m_files.isValid());
        QSettings().clear();
        QString error;
        target = VkUITest::openProject(m_targetFolder.path(), &error);
        ASSERT_TRUE(target) << error.toStdString();
    }

    void TearDown() override
    {
        // The controller must go first. Left to the destructor, it would outlive the prompt
        // recorder, which is declared after it and so destroyed before it.
        controller.reset();
        QSettings().clear();
    }

    // Call this after the changes to the target that the controller should start from. The
    // renderer factory is set before the project, so a thumbnail rendered while the project is
    // being set already comes from a recording renderer.
    void setUpController()
    {
        controller.reset(new ProjectController);
        controller->thumbnailRendererFactory = VkUITest::recordingRendererFactory();
        ASSERT_TRUE(controller->setProject(target, nullptr));
        ASSERT_TRUE(controller->looksModel && controller->materialsModel && controller->texturesModel);
    }

    // Only builds a path in the scratch folder; the file need not exist.
    QString file(const char *name) const { return m_files.filePath(QLatin1String(name)); }

    // The folders are declared before the project and the controller, so they are destroyed, and
    // their files deleted, after both.
    QTemporaryDir m_targetFolder;
    QTemporaryDir m_sourceFolder;
    QTemporaryDir m_files;
    QSharedPointer<Prax::Project> target;
    std::unique_ptr<ProjectController> controller;
    VkTest::PromptRecorder prompts;
};

// Three changed looks stand for three outcomes. Red has a new material and a free name, so it is
// added as it is; Blue has states of its own but a name in use, so it is renamed; Verde has the
// states of a look the target already holds, so it is only reported.
TEST_F(LooksImportExportTest, ImportAddsNewLooksInTheirGroupsWithWhatTheyUseAsOneUndoStep)
{
    // The archive: the generated looks, changed and renamed, one of them in
    // a group the target lacks and using a material, texture and swatch the
    // target does not have.
    QString error;
    const QSharedPointer<Prax::Project> source = VkUITest::openProject(m_sourceFolder.path(), &error);
    ASSERT_TRUE(source) << error.toStdString();
    ASSERT_GE(source->m_parts.size(), 2);
    const LookSP red = byName(source->m_looks, QStringLiteral("Ocean"));
    const LookSP blue = byName(source->m_looks, QStringLiteral("Sunset"));
    const LookSP verde = byName(source->m_looks, QStringLiteral("Striped Label"));
    ASSERT_TRUE(red && blue && verde);
    red->name = QStringLiteral("Red");
    blue->name = QStringLiteral("Blue");
    verde->name = QStringLiteral("Verde");
    // The target's look from the same origin is also called Blue below. This mute makes the states
    // differ, so the import has to treat the two as a name clash and not as duplicates.
    blue->stateForPart(source->m_parts.at(1))->mute = true;

    auto swatch = SwatchSP::create();
    // The identifier is worked out from the list as it stands, so the object must be appended
    // before another one of its kind asks for an identifier.
    swatch->identifier = Prax::ZarnObjectHelpers::uniqueIdentifier(source->m_swatches);
    swatch->name = QStringLiteral("Imported red");
    swatch->color = QColor(200, 10, 10);
    QImage grain(4, 2, QImage::Format_RGB32);
    grain.fill(QColor(120, 80, 40));
    // Kept until the end of the test, where the texture read from the saved project must match it
    // byte for byte.
    const QByteArray grainBytes = pngBytes(grain);
    auto texture = TextureSP::create();
    texture->identifier = Prax::ZarnObjectHelpers::uniqueIdentifier(source->m_textures);
    texture->name = QStringLiteral("Grain");
    texture->filename = QStringLiteral("grain.png");
    texture->fileData = grainBytes;
    auto paint = MaterialSP::create();
    paint->identifier = Prax::ZarnObjectHelpers::uniqueIdentifier(source->m_materials);
    paint->name = QStringLiteral("Imported paint");
    paint->swatch = swatch;
    paint->texture = texture;
    paint->color = swatch->color;
    source->m_swatches.append(swatch);
    source->m_textures.append(texture);
    source->m_materials.append(paint);
    // The material belongs both in the flat list and, where there is one, in the tree; the node
    // goes behind the last top-level entry.
    if (source->m_materialTree)
        source->m_materialTree->insertChild(source->m_materialTree->children.size(), new MaterialNode(paint, nullptr));
    // Both projects are copies of the same generated one, so the part at index 0 here corresponds
    // to the part at index 0 in the target, where the material is looked up after the import.
    red->stateForPart(source->m_parts.at(0))->material = paint;

    ASSERT_TRUE(source->m_lookTree);
    LookNode *redNode = LookNode::findNode(source->m_lookTree.data(), red.data());
    ASSERT_TRUE(redNode && redNode->parent);
    LookNode *variations = redNode->parent;
    // The node is taken out of the child list and its parent pointer cleared before the new group
    // takes it, otherwise it would hang in two places of the tree.
    variations->children.removeOne(redNode);
    redNode->parent = nullptr;
    // Gives Variations[Warm[Red],Blue,Verde] in the archive. The target has Variations but no
    // Warm, so the import must reuse the one group and create the other.
    ASSERT_TRUE(variations->insertChild(0, new LookNode(QStringLiteral("Warm"), true, {redNode}, nullptr)));
    ASSERT_TRUE(source->exportLooks(file("looks.lkx"), Prax::IOTarget::LumidorLooks, {}));

    // The target has a look of the same name in that group, and one whose
    // states equal an imported look's.
    byName(target->m_looks, QStringLiteral("Sunset"))->name = QStringLiteral("Blue");
    // Name and states are set against each other: Verde and Green differ in name only, so the
    // match reported below can come only from the states.
    byName(target->m_looks, QStringLiteral("Striped Label"))->name = QStringLiteral("Green");
    setUpController();
    const QString treeBefore = describe(target->m_lookTree.data());
    EXPECT_EQ(treeBefore, QStringLiteral("Original,Variations[Ocean,Blue,Green]"));
    // The later checks compare with these counts, so they do not depend on how many objects the
    // generated project has.
    const int looksBefore = target->m_looks.size();
    const int materialsBefore = target->m_materials.size();
    const int texturesBefore = target->m_textures.size();
    const int swatchesBefore = target->m_swatches.size();

    QString message;
    ASSERT_TRUE(controller->importLooks(file("looks.lkx"), message)) << message.toStdString();
    // Blue was taken, so the report gives the old and the new name, "Blue > Blue 1". Verde was not
    // added, and the report names the look it equals.
    EXPECT_EQ(message, QStringLiteral("Imported looks:\n    Red\n    Blue > Blue 1\nDuplicate looks:\n    Verde = Green\n"));
    // The existing rows keep their places and the new ones follow in the archive's order: first
    // Warm with Red, then Blue 1.
    const QString treeAfter = QStringLiteral("Original,Variations[Ocean,Blue,Green,Warm[Red],Blue 1]");
    EXPECT_EQ(describe(target->m_lookTree.data()), treeAfter);
    // Looks, groups, material, texture and swatch all arrive in a single step, so one undo is
    // enough to take them out.
    ASSERT_EQ(controller->undoStack->count(), 1);
    EXPECT_EQ(controller->undoStack->text(0), QStringLiteral("Import from Lumidor"));

    // The imported looks are the project's own now, with identifiers of
    // their own, and what they use came along.
    ASSERT_EQ(target->m_looks.size(), looksBefore + 2);
    // A set drops repeated values, so its size equals the number of looks only if no two share an
    // identifier.
    QSet<qint32> identifiers;
    for (const LookSP &look : qAsConst(target->m_looks))
        identifiers.insert(look->identifier);
    EXPECT_EQ(identifiers.size(), target->m_looks.size());
    const LookSP importedRed = byName(target->m_looks, QStringLiteral("Red"));
    ASSERT_TRUE(importedRed);
    // Looking the state up by the target's own part shows that the imported look now refers to
    // this project's parts and not to those of the archive.
    const MaterialSP importedPaint = importedRed->stateForPart(target->m_parts.at(0))->material;
    ASSERT_TRUE(importedPaint);
    EXPECT_EQ(importedPaint->name, QStringLiteral("Imported paint"));
    EXPECT_TRUE(target->m_materials.contains(importedPaint));
    EXPECT_EQ(target->m_materials.size(), materialsBefore + 1);
    // The list and the tree model are checked separately, since a material found in only one of
    // them would be a half-finished import.
    EXPECT_TRUE(Prax::findTreeIndex<MaterialSP>(controller->materialsModel, importedPaint).isValid());
    ASSERT_TRUE(importedPaint->texture && importedPaint->swatch);
    EXPECT_TRUE(target->m_textures.contains(importedPaint->texture));
    EXPECT_TRUE(target->m_swatches.contains(importedPaint->swatch));
    EXPECT_EQ(controller->texturesModel->rowCount(), texturesBefore + 1);
    EXPECT_EQ(controller->swatchesModel->rowCount(), swatchesBefore + 1);
    EXPECT_FALSE(importedPaint->texture->glTexture.isNull());
    // The texture's file is not in the project on disk yet; the save further down has to write it.
    EXPECT_FALSE(importedPaint->texture->saved);
    // Equal hashes mean that the thumbnail belongs to the look's present states.
    EXPECT_EQ(importedRed->thumbnailHash, importedRed->hash());

    // One undo takes everything out again; redo brings it back.
    controller->undoStack->undo();
    EXPECT_EQ(describe(target->m_lookTree.data()), treeBefore);
    EXPECT_EQ(target->m_looks.size(), looksBefore);
    // The test's own pointer keeps the material alive, so it can still be searched for after the
    // undo.
    EXPECT_FALSE(target->m_materials.contains(importedPaint));
    EXPECT_FALSE(Prax::findTreeIndex<MaterialSP>(controller->materialsModel, importedPaint).isValid());
    EXPECT_EQ(target->m_textures.size(), texturesBefore);
    EXPECT_EQ(target->m_swatches.size(), swatchesBefore);
    EXPECT_EQ(controller->texturesModel->rowCount(), texturesBefore);
    controller->undoStack->redo();
    EXPECT_EQ(describe(target->m_lookTree.data()), treeAfter);
    // The search compares pointers, so redo must put back the very same material object and not a
    // new copy.
    EXPECT_TRUE(target->m_materials.contains(importedPaint));
    EXPECT_EQ(controller->swatchesModel->rowCount(), swatchesBefore + 1);

    // Saved and opened again, the imported looks keep their materials.
    ASSERT_TRUE(controller->save(&error)) << error.toStdString();
    // The path is read while the project still exists, because both owners are let go next and the
    // checks after that rest on the file alone.
    const QString path = target->projectFilePath();
    controller.reset();
    target.reset();
    Prax::Project reopened;
    ASSERT_TRUE(reopened.open(path, error, true)) << error.toStdString();
    Prax::XMLProjectReader reader(&reopened, path, false);
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    const LookSP savedRed = byName(reopened.m_looks, QStringLiteral("Red"));
    ASSERT_TRUE(savedRed);
    const MaterialSP savedPaint = savedRed->stateForPart(reopened.m_parts.at(0))->material;
    ASSERT_TRUE(savedPaint);
    EXPECT_EQ(savedPaint->name, QStringLiteral("Imported paint"));
    ASSERT_TRUE(savedPaint->texture && savedPaint->swatch);
    EXPECT_EQ(savedPaint->swatch->name, QStringLiteral("Imported red"));
    // Equal bytes mean that the PNG was stored as it came and not encoded again on the way through
    // export, import and save.
    EXPECT_EQ(reopened.m_projectFile->readTexture(savedPaint->texture), grainBytes);
    EXPECT_TRUE(byName(reopened.m_looks, QStringLiteral("Blue 1")));
}

// A texture of the archive no GL texture can be made of comes along for the
// looks that use it, drawn white, and the report says which and why.
TEST_F(LooksImportExportTest, AnImportedTextureBeyondTheGLLimitIsNamedInTheReport)
{
    int limit = 0;
    {
        // The limit can be asked for only while a GL context is current; the inner block ends the
        // scope as soon as the value is known.
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        limit = OpenGL::maxTextureSize();
    }
    // With a limit of 0 the query would have told nothing, and the image below would not be a
    // meaningful test of it.
    ASSERT_GT(limit, 0);
    QString error;
    const QSharedPointer<Prax::Project> source = VkUITest::openProject(m_sourceFolder.path(), &error);
    ASSERT_TRUE(source) << error.toStdString();
    ASSERT_FALSE(source->m_parts.isEmpty());
    const LookSP look = byName(source->m_looks, QStringLiteral("Ocean"));
    ASSERT_TRUE(look);
    look->name = QStringLiteral("Wide");
    // One pixel too wide and only two high, which keeps the image small: a limit of 16384 gives
    // 16385x2 pixels, about 128 KB at four bytes each.
    QImage wide(limit + 1, 2, QImage::Format_RGB32);
    wide.fill(QColor(120, 80, 40));
    auto texture = TextureSP::create();
    texture->identifier = Prax::ZarnObjectHelpers::uniqueIdentifier(source->m_textures);
    texture->name = QStringLiteral("Banner");
    texture->filename = QStringLiteral("banner.png");
    texture->fileData = pngBytes(wide);
    auto paint = MaterialSP::create();
    paint->identifier = Prax::ZarnObjectHelpers::uniqueIdentifier(source->m_materials);
    paint->name = QStringLiteral("Banner paint");
    paint->texture = texture;
    source->m_textures.append(texture);
    source->m_materials.append(paint);
    if (source->m_materialTree)
        source->m_materialTree->insertChild(source->m_materialTree->children.size(), new MaterialNode(paint, nullptr));
    look->stateForPart(source->m_parts.at(0))->material = paint;
    // Naming the look limits the archive to it, so the report below has a single imported look and
    // no duplicates.
    ASSERT_TRUE(source->exportLooks(file("wide.lkx"), Prax::IOTarget::LumidorLooks, {look}));

    setUpController();
    QString message;
    ASSERT_TRUE(controller->importLooks(file("wide.lkx"), message)) << message.toStdString();
    // The import succeeds in spite of the texture; the report carries the reason. With a limit of
    // 16384 it says 16385x2 pixels and a limit of 16384 a side.
    EXPECT_EQ(message, QStringLiteral("Imported looks:\n    Wide\nTextures drawn white:\n    Can't use image for "
                                      "texture Banner: The image is %1x2 pixels, larger than the GL limit of %2 a "
                                      "side\n")
                           .arg(limit + 1)
                           .arg(limit));
    const LookSP imported = byName(target->m_looks, QStringLiteral("Wide"));
    ASSERT_TRUE(imported);
    const MaterialSP importedPaint = imported->stateForPart(target->m_parts.at(0))->material;
    ASSERT_TRUE(importedPaint && importedPaint->texture);
    // The material keeps its texture object, and only the GL side is replaced by the shared white
    // texture.
    EXPECT_EQ(importedPaint->texture->glTexture, OpenGL::Texture::WhiteTexture());
}

TEST_F(LooksImportExportTest, AnArchiveWithTheOriginalLookOnlyLeavesAnEmptyStep)
{
    setUpController();
    // value(0) gives a null pointer for an empty list, so the next line can fail cleanly. The
    // original look is known by its identifier 1 and not by its name.
    const LookSP original = target->m_looks.value(0);
    ASSERT_TRUE(original && original->identifier == 1);
    ASSERT_TRUE(controller->exportLumidorLooks(file("original.lkx"), {original}));
    const QString before = describe(target->m_lookTree.data());
    QString message;
    ASSERT_TRUE(controller->importLooks(file("original.lkx"), message)) << message.toStdString();
    // The original look is neither added nor reported as a duplicate, so the report stays empty,
    // yet the step is pushed all the same.
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    EXPECT_EQ(describe(target->m_lookTree.data()), before);
    ASSERT_EQ(controller->undoStack->count(), 1);
    EXPECT_EQ(controller->undoStack->text(0), QStringLiteral("Import from Lumidor"));

    // A file that is no looks archive changes nothing.
    writeDisk(file("broken.lkx"), "not an archive");
    // Cleared so that the text checked below can come only from the failed import.
    message.clear();
    EXPECT_FALSE(controller->importLooks(file("broken.lkx"), message));
    EXPECT_FALSE(message.isEmpty());
    // Still the one step from before: a failed import pushes nothing.
    EXPECT_EQ(controller->undoStack->count(), 1);

    // The other kind of archive, and no path at all.
    EXPECT_TRUE(controller->exportLooks(file("looks.lks"), {}));
    EXPECT_TRUE(QFileInfo::exists(file("looks.lks")));
    EXPECT_FALSE(controller->exportLumidorLooks(QString(), {}));
}

TEST_F(LooksImportExportTest, TexturesAreExportedUnderTheirFileNames)
{
    setUpController();
    QImage wood(4, 2, QImage::Format_RGB32);
    wood.fill(QColor(150, 90, 30));
    QImage stone(3, 3, QImage::Format_RGB32);
    stone.fill(QColor(90, 90, 90));
    // Makes a texture with a path and, if the image is not null, a GL texture. The context is made
    // current only for the upload, and a null image leaves the GL texture unset.
    const auto make = [](const QString &path, qint32 identifier, const QImage &image) {
        auto texture = TextureSP::create();
        texture->identifier = identifier;
        texture->name = QStringLiteral("T%1").arg(identifier);
        texture->fullFilepath = path;
        if (!image.isNull()) {
            Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
            texture->glTexture = OpenGL::Texture(texture->name, image);
        }
        return texture;
    };
    // Each path is a case of its own. The backslash path gives wood.png, with the folder and the
    // TGA suffix gone; stone.png stays as it is; ".." is no file name, so the identifier 7 gives
    // texture_7.png; the last has no image, so no file is written for it.
    target->m_textures = {make(QStringLiteral("C:\\maps\\wood.TGA"), 5, wood),
                          make(QStringLiteral("/home/u/stone.png"), 6, stone),
                          make(QStringLiteral("/home/u/.."), 7, stone),
                          make(QStringLiteral("/home/u/none.png"), 8, QImage())};

    const QString folder = m_files.path();
    ASSERT_TRUE(controller->exportProjectTextures(folder));
    // The folder held none of these files, so there was nothing to ask.
    EXPECT_TRUE(prompts.messages.isEmpty());
    // Sorted by name, which differs from the order of export: the project's order is wood, stone,
    // texture_7.
    const QStringList written = QDir(folder).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(written, (QStringList{"stone.png", "texture_7.png", "wood.png"}));
    EXPECT_EQ(QImage(file("wood.png")).size(), QSize(4, 2));
    EXPECT_EQ(QImage(file("stone.png")).size(), QSize(3, 3));

    const QByteArray old("old");
    // Every round starts with all three files present and holding the marker, so each one leads to
    // a question and a changed file can be told from an untouched one.
    const auto reset = [&] {
        for (const QString &name : written)
            writeDisk(QDir(folder).filePath(name), old);
        prompts.messages.clear();
    };
    // True for any content but the marker, so it also holds for a file that is gone.
    const auto replaced = [&](const char *name) { return readDisk(file(name)) != old; };

    // No skips one file, Yes writes it, Cancel stops and is no failure.
    reset();
    // The answers are used in the project's order: No goes to wood.png, Yes to stone.png and
    // Cancel to texture_7.png.
    prompts.answerMessage(QMessageBox::No);
    prompts.answerMessage(QMessageBox::Yes);
    prompts.answerMessage(QMessageBox::Cancel);
    EXPECT_TRUE(controller->exportProjectTextures(folder));
    ASSERT_EQ(prompts.messages.size(), 3);
    // A reference into the recorder's list, good only until the next reset clears that list.
    const Prax::MessageRequest &question = prompts.messages.first();
    EXPECT_EQ(question.text, QStringLiteral("A file wood.png already exists. Would you like to overwrite it?"));
    EXPECT_TRUE(question.title.isEmpty());
    EXPECT_EQ(question.icon, QMessageBox::Question);
    EXPECT_EQ(question.buttons,
              QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_FALSE(replaced("wood.png"));
    EXPECT_TRUE(replaced("stone.png"));
    EXPECT_FALSE(replaced("texture_7.png"));

    // Yes to All asks once.
    reset();
    // A single answer is queued for three files, so the second and third must be written without a
    // question.
    prompts.answerMessage(QMessageBox::YesToAll);
    EXPECT_TRUE(controller->exportProjectTextures(folder));
    EXPECT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(replaced("wood.png") && replaced("stone.png") && replaced("texture_7.png"));

    // A folder that cannot take the files stops the export.
    EXPECT_FALSE(controller->exportProjectTextures(file("missing")));
}

} // namespace
