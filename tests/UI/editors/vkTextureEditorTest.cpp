/*
 * Runs a texture editor on opened projects and checks how textures are selected, removed,
 * duplicated, imported, watched and saved, in memory and in the project file read again. A test
 * opens its project first and then builds the editor on that project's controller and texture
 * model. Images are small PNG files that the tests write, import and later rewrite to set off a
 * reload. Waits for the file watcher run the event loop under a time limit. The reference settings
 * are application-wide, so the tests that change them remove them at the end.
 */
#include "UI/editors/vkEditorWindowFixture.h"
#include "UI/vkFilterSteps.h"
#include "UI/vkPromptRecorder.h"

#include "UI/common/vkActionIds.h"
#include "UI/common/vkActionManager.h"
#include "UI/common/vkToolButton.h"
#include "UI/controller/vkTextureReferenceManager.h"
#include "UI/editors/vkTextureEditor.h"
#include "UI/models/vkTexturesObjectModel.h"
#include "UI/panels/vkLightList.h"
#include "UI/panels/vkLightPanel.h"
#include "UI/panels/vkLookPanel.h"
#include "UI/panels/vkPartList.h"
#include "UI/panels/vkPartPanel.h"
#include "UI/viewer/vkProjectViewLayer.h"
#include "UI/viewer/vkViewerPanel.h"
#include "UI/widgets/vkButtonListView.h"
#include "UI/widgets/vkFilteredGridView.h"
#include "UI/widgets/vkFilteredList.h"
#include "UI/widgets/vkFilteredTree.h"
#include "UI/widgets/vkGridViewBranch.h"
#include "UI/widgets/vkGridViewHeader.h"
#include "UI/widgets/vkIconOverlayItemDelegate.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkTreeObjectModelBase.h"
#include "Model/objects/vkTreeObjectNode.h"
#include "Model/render/vkProjectRenderer.h"

#include <common/vkTestSupport.h>

#include <property/vkProperty.h>
#include <property/vkPropertyEditor.h>
#include <property/vkPropertyEditorPanel.h>

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGLWidget>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QUndoStack>
#include <QUrl>

#include <cstdlib>
#include <functional>

namespace {

using Prax::TextureSP;

// Encodes in memory, so the same bytes can be written to disk and later compared with what the
// texture or the project file holds. The size can serve as a mark that tells one version of an
// image from another.
QByteArray pngBytes(const QColor &colour, const QSize &size = QSize(16, 16))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    // The buffer writes straight into bytes, so the array is complete once save returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Replaces the content under the same path. A failed open or a short write gives false. The QFile
// closes as it goes out of scope, so the new content can be read by path as soon as this returns.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Fetches the shared action the menu uses, so the tests see the same enabled state and trigger the
// same object.
QAction *editAction(const char *identifier)
{
    return Vostrek::UI::ActionManager::instance()->action(QLatin1String(identifier));
}

// The group node shown under the name, depth first; null when there is none.
template <class Node>
const Node *groupNamed(const Node *node, const QString &name)
{
    // Lets a caller pass a tree without a root. The node passed in is not compared itself, only
    // what lies below it.
    if (!node)
        return nullptr;
    for (const Node *child : node->children) {
        // An item with the same name doesn't count, but the search still goes on below it.
        if (!child->isItem && child->displayName() == name)
            return child;
        // A whole branch is searched before the next sibling, so of two groups with one name the
        // first in tree order is returned.
        if (const Node *below = groupNamed(child, name))
            return below;
    }
    return nullptr;
}

// There is no SetUp here, because the tests open different projects and some change settings
// before the editor is built. Each of them calls open or openInPlace and then makeEditor.
class TextureEditorTest : public VkEditorTest::EditorWindowFixture
{
protected:
    void makeEditor()
    {
        // Replaces an editor left from before, so the function can be called again after another
        // project is opened.
        editor.reset(new Prax::TextureEditor(m_controller.data(), m_controller->texturesModel));
        editor->resize(editor->sizeHint());
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.data()));
    }

    void TearDown() override
    {
        // The editor holds on to the controller and its model, so it goes before the base class
        // takes them down.
        editor.reset();
        EditorWindowFixture::TearDown();
    }

    QString imageFile(const QString &name, const QColor &colour)
    {
        const QString path = m_files.filePath(name);
        // Not a fatal assertion, because those can't be used in a function that returns a value.
        // The path is returned even if the write failed, and the failure is reported.
        EXPECT_TRUE(writeFile(path, pngBytes(colour)));
        return path;
    }

    TextureSP import(const QString &name, const QColor &colour)
    {
        // Takes whatever the import asks or reports, so no real message box can stop the test. It
        // ends with this function; a test that counts prompts makes its own afterwards.
        VkTest::PromptRecorder prompts;
        QString error;
        EXPECT_TRUE(m_controller->importTexture(imageFile(name, colour), error)) << error.toStdString();
        // Relies on the import having appended the new texture at the end of the list.
        return m_project->m_textures.last();
    }

    // Takes the project as an argument, so that it can also search one that was opened again after
    // a save.
    TextureSP textureNamed(const Prax::Project *project, const QString &name) const
    {
        for (const TextureSP &texture : project->m_textures)
            if (texture->name == name)
                return texture;
        return {};
    }

    // The "None" entry is a real object in the texture list, known by its identifier 0 and not by
    // its name. Null means that the list has no such entry.
    TextureSP none() const
    {
        for (const TextureSP &texture : m_project->m_textures)
            if (texture->identifier == 0)
                return texture;
        return {};
    }

    // Selects the rows of the textures, in this order.
    void select(const QVector<TextureSP> &textures)
    {
        // The rows are added one at a time, since the tests depend on which texture was selected
        // first.
        QItemSelectionModel *selection = editor->list()->listView()->selectionModel();
        // Clears the selection only. The current index stays where it was, so a test that needs it
        // must set it itself.
        selection->clearSelection();
        for (const TextureSP &texture : textures) {
            const QModelIndex source = m_controller->texturesModel->indexOfObject(texture);
            ASSERT_TRUE(source.isValid());
            selection->select(editor->list()->proxyModel()->mapFromSource(source), QItemSelectionModel::Select);
        }
    }

    // The imported textures refer to files in here, so the folder has to last as long as the test.
    // It is removed together with the fixture.
    QTemporaryDir m_files;
    QScopedPointer<Prax::TextureEditor> editor;
};

TEST_F(TextureEditorTest, RemoveDuplicateAndTheEditActionsNeedARealTextureFirst)
{
    ASSERT_NO_FATAL_FAILURE(open(VkUITest::generatedProjectPath()));
    ASSERT_NO_FATAL_FAILURE(makeEditor());
    const TextureSP wood = import(QStringLiteral("wood.png"), Qt::darkYellow);
    ASSERT_TRUE(none());
    QAction *remove = editAction(Vostrek::UI::ActionIds::kEditDelete);
    QAction *duplicate = editAction(Vostrek::UI::ActionIds::kEditDuplicate);
    ASSERT_TRUE(remove && duplicate);
    // Binds the shared edit actions to this editor, so that their state can be compared with the
    // buttons below.
    editor->setActive(true);

    struct Row
    {
        const char *name;
        QVector<TextureSP> selection;
        bool enabled;
    };
    // The first selected texture decides. With "None" and then wood the buttons are off, although
    // wood could be removed; with wood and then "None" they are on.
    const Row rows[] = {
        {"nothing", {}, false},
        {"None", {none()}, false},
        {"None first", {none(), wood}, false},
        {"None second", {wood, none()}, true},
        {"a texture", {wood}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        select(row.selection);
        EXPECT_EQ(editor->removeButton()->isEnabled(), row.enabled);
        EXPECT_EQ(editor->duplicateButton()->isEnabled(), row.enabled);
        EXPECT_EQ(remove->isEnabled(), row.enabled);
        EXPECT_EQ(duplicate->isEnabled(), row.enabled);
    }

    // "None" stays whatever its place in the selection.
    select({wood, none()});
    remove->trigger();
    EXPECT_FALSE(m_project->m_textures.contains(wood));
    EXPECT_TRUE(none());

    // Asked for no texture, the editor shows "None"; an unknown one clears.
    editor->selectTexture(TextureSP());
    EXPECT_EQ(editor->selectedTexture(), none());
    editor->selectTexture(TextureSP::create());
    EXPECT_FALSE(editor->selectedTexture());
    editor->setActive(false);
    EXPECT_FALSE(remove->isEnabled());
}

TEST_F(TextureEditorTest, TheFilterNeverMovesTheSelectionOffThePickedTexture)
{
    ASSERT_NO_FATAL_FAILURE(open(VkUITest::generatedProjectPath()));
    ASSERT_NO_FATAL_FAILURE(makeEditor());
    // The names keep their file extension, so the filter runs over "oak.png", "olive.png" and
    // "elm.png". The letter "o" fits the first two, "oli" only the second and "elm" only the
    // third.
    const TextureSP oak = import(QStringLiteral("oak.png"), Qt::darkYellow);
    const TextureSP olive = import(QStringLiteral("olive.png"), Qt::darkGreen);
    const TextureSP elm = import(QStringLiteral("elm.png"), Qt::darkRed);
    ASSERT_EQ(olive->name, QStringLiteral("olive.png"));
    QAction *remove = editAction(Vostrek::UI::ActionIds::kEditDelete);
    ASSERT_TRUE(remove);
    editor->setActive(true);
    QUndoStack *stack = m_controller->undoStack;
    // "oli" keeps olive.png; widened to "o" it brings oak.png back before
    // it. "elm" hides olive.png.
    for (const VkUITest::FilterStep &step : VkUITest::filterSteps(QStringLiteral("oli"), QStringLiteral("elm"))) {
        SCOPED_TRACE(step.name);
        // Without a filter olive.png has a row again, so it can be picked anew for each step.
        editor->list()->setFilterText(QString());
        // The index marks the place to return to. The count would not do, because an undone
        // removal stays on the stack.
        const int before = stack->index();
        select({olive});
        // NoUpdate moves the current row and leaves the selection alone. A click would set both,
        // but select() only touches the selection, and the current row is checked below.
        editor->list()->listView()->selectionModel()->setCurrentIndex(
            editor->list()->proxyModel()->mapFromSource(m_controller->texturesModel->indexOfObject(olive)),
            QItemSelectionModel::NoUpdate);
        step.apply(editor->list()->filterField());
        EXPECT_EQ(editor->selectedTextures(), step.keepsPick ? QList<TextureSP>{olive} : QList<TextureSP>());
        // The row the keys act on (Space selects it): the picked one or none.
        const QModelIndex current = editor->list()->listView()->currentIndex();
        // An invalid index gives an invalid variant and so an empty string, which stands for "no
        // current row". The conversion to std::string makes a failure message readable.
        EXPECT_EQ(current.data().toString().toStdString(), step.keepsPick ? "olive.png" : "");
        // Delete, as the edit menu runs it: only while enabled.
        if (remove->isEnabled())
            remove->trigger();
        // With the pick kept, Delete removes olive.png alone. With it hidden, the action is
        // disabled and all three textures stay.
        EXPECT_EQ(m_project->m_textures.contains(olive), !step.keepsPick);
        EXPECT_TRUE(m_project->m_textures.contains(oak));
        EXPECT_TRUE(m_project->m_textures.contains(elm));
        // Undoes the removal, or does nothing if there was none, so each filter step starts from
        // the same project.
        stack->setIndex(before);
        ASSERT_TRUE(m_project->m_textures.contains(olive));
    }
    editor->setActive(false);
}

TEST_F(TextureEditorTest, RemovingUsedTexturesAsksPerTextureWithYesToAll)
{
    ASSERT_NO_FATAL_FAILURE(open(VkUITest::generatedProjectPath()));
    ASSERT_NO_FATAL_FAILURE(makeEditor());
    ASSERT_GE(m_project->m_materials.size(), 3);
    const Prax::MaterialSP m0 = m_project->m_materials.at(0);
    const Prax::MaterialSP m1 = m_project->m_materials.at(1);
    const Prax::MaterialSP m2 = m_project->m_materials.at(2);

    // The answers are used up in order. The two numbers are how many questions are asked and how
    // many of the three textures are gone in the end.
    struct Row
    {
        const char *name;
        QVector<QMessageBox::StandardButton> answers;
        int questions;
        int removed;
    };
    // Yes to All at the first question also covers b and c: 1 question, 3 removed. In the second
    // row a is removed, the question about b is cancelled, and c is never asked about: 2
    // questions, 1 removed.
    const Row rows[] = {
        {"yes to all at the first", {QMessageBox::YesToAll}, 1, 3},
        {"cancel at the second", {QMessageBox::Yes, QMessageBox::Cancel}, 2, 1},
    };
    // Gives each row file names of its own, as in a0.png and then a1.png, so a row never imports
    // over the files of the row before.
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const TextureSP a = import(QStringLiteral("a%1.png").arg(n), Qt::red);
        const TextureSP b = import(QStringLiteral("b%1.png").arg(n), Qt::green);
        const TextureSP c = import(QStringLiteral("c%1.png").arg(n), Qt::blue);
        ++n;
        // Texture a gets two users, b one as a decal and c one, which brings out both wordings of
        // the question. The links are set directly and add no undo steps.
        m0->texture = a;
        m1->texture = a;
        m1->decal = b;
        m2->texture = c;
        select({a, b, c});
        // Read after the imports, so that only the removals are counted.
        const int steps = m_controller->undoStack->count();

        // Made after the imports, so its message count starts at zero for the removal.
        VkTest::PromptRecorder prompts;
        for (QMessageBox::StandardButton answer : row.answers)
            prompts.answerMessage(answer);
        editor->removeTextures();
        ASSERT_EQ(prompts.messageCount(), row.questions);
        const Prax::MessageRequest &first = prompts.messages.at(0);
        EXPECT_EQ(first.title, QStringLiteral("Are You Sure?"));
        EXPECT_EQ(first.icon, QMessageBox::NoIcon);
        EXPECT_EQ(first.buttons, QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::Cancel);
        EXPECT_EQ(first.defaultButton, QMessageBox::Cancel);
        // Two users give a count and a list of names, where a single user is called "material" as
        // checked below. The three-argument arg replaces all markers in one pass, so a "%" inside
        // a name can't be taken for a marker.
        EXPECT_EQ(first.text, QStringLiteral("The texture \"%1\" is used 2 times, by: \"%2\", \"%3\".\n\nAre you "
                                             "sure you want to remove it?")
                                  .arg(a->name, m0->name, m1->name));
        if (row.questions > 1) {
            EXPECT_EQ(prompts.messages.at(1).text,
                      QStringLiteral("The texture \"%1\" is used by material \"%2\".\n\nAre you sure you want to "
                                     "remove it?")
                          .arg(b->name, m1->name));
        }
        // Each removed texture is a step of its own, so the count grows by 3 in the first row and
        // by 1 in the second.
        EXPECT_EQ(m_controller->undoStack->count(), steps + row.removed);
        EXPECT_FALSE(m_project->m_textures.contains(a));
        // The textures go in the order a, b, c. With 1 removed both b and c remain; with 3 removed
        // neither does.
        EXPECT_EQ(m_project->m_textures.contains(b), row.removed < 2);
        EXPECT_EQ(m_project->m_textures.contains(c), row.removed < 3);
        EXPECT_FALSE(m0->texture);
        // A material loses its link only when its texture is really removed, so after the cancel
        // m2 still has c.
        EXPECT_EQ(m2->texture == c, row.removed < 3);
    }
}

TEST_F(TextureEditorTest, ADuplicateKeepsItsImageThroughSaveAndReopen)
{
    ASSERT_NO_FATAL_FAILURE(open(VkUITest::generatedProjectPath()));
    ASSERT_NO_FATAL_FAILURE(makeEditor());
    TextureSP stored;
    // Looks for a texture whose bytes are already in the project file and passes over "None". The
    // loop doesn't stop at a match, so the last one is used.
    for (const TextureSP &texture : m_project->m_textures)
        if (texture->identifier != 0 && texture->saved)
            stored = texture;
    ASSERT_TRUE(stored) << "the generated project has no stored texture";
    // Read before anything changes; this is what the copy must still hold after the project is
    // opened again.
    const QByteArray bytes = m_project->m_projectFile->readTexture(stored);
    ASSERT_FALSE(bytes.isEmpty());
    const QString copyName = stored->name + QStringLiteral(" copy 1");

    editor->setActive(true);
    select({stored});
    const int steps = m_controller->undoStack->count();
    editAction(Vostrek::UI::ActionIds::kEditDuplicate)->trigger();
    ASSERT_EQ(m_controller->undoStack->count(), steps + 1);
    EXPECT_EQ(m_controller->undoStack->text(steps), QStringLiteral("Add Texture"));
    const TextureSP copy = m_project->m_textures.last();
    EXPECT_EQ(copy->name, copyName);
    EXPECT_NE(copy->identifier, stored->identifier);
    // The copy shares the file path and the GL texture with its source, but its own bytes aren't
    // in the project file yet. That is why saved is false and the next save has to write them.
    EXPECT_EQ(copy->fullFilepath, stored->fullFilepath);
    EXPECT_EQ(copy->glTexture, stored->glTexture);
    EXPECT_FALSE(copy->saved);
    EXPECT_EQ(editor->selectedTexture(), copy);

    QString error;
    ASSERT_TRUE(m_controller->save(&error)) << error.toStdString();
    editor.reset();
    const QSharedPointer<Prax::Project> reopened = reopen();
    ASSERT_TRUE(reopened);
    const TextureSP reopenedCopy = textureNamed(reopened.data(), copyName);
    ASSERT_TRUE(reopenedCopy);
    // Read through the reopened project's own file, so it shows what was stored under the copy and
    // not what was still in memory.
    EXPECT_EQ(reopened->m_projectFile->readTexture(reopenedCopy), bytes);
}

TEST_F(TextureEditorTest, DroppedFilesAndTheFileDialogImportAlike)
{
    ASSERT_NO_FATAL_FAILURE(open(VkUITest::generatedProjectPath()));
    ASSERT_NO_FATAL_FAILURE(makeEditor());
    // Counts one signal for each batch of files, not for each file: the drop of three files below
    // gives a count of 1.
    QSignalSpy loaded(editor.data(), &Prax::TextureEditor::textureLoaded);
    VkTest::PromptRecorder prompts;
    const QList<QUrl> urls = {QUrl::fromLocalFile(imageFile(QStringLiteral("one.png"), Qt::red)),
                              QUrl::fromLocalFile(imageFile(QStringLiteral("two.png"), Qt::green)),
                              QUrl::fromLocalFile(imageFile(QStringLiteral("three.png"), Qt::blue))};
    // Both numbers are read before the first import, and the later checks count on from them.
    const int steps = m_controller->undoStack->count();
    const int textures = m_project->m_textures.size();

    // As the window system delivers a desktop drag: to the innermost
    // widget under the pointer that takes drops.
    QMimeData data;
    data.setUrls(urls);
    QWidget *viewport = editor->list()->listView()->viewport();
    QWidget *target = viewport;
    // The viewport itself may not take drops, so the search goes up through its parents. If none
    // takes them, target ends as null and the test stops.
    while (target && !target->acceptDrops())
        target = target->parentWidget();
    ASSERT_TRUE(target);
    // The event goes to target, so the position has to be in that widget's coordinates and not in
    // the viewport's.
    const QPoint at = viewport->mapTo(target, viewport->rect().center());
    // The three events follow the order of a real drag: enter, move, drop. They only point to the
    // mime data, which therefore has to outlive them.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);

    ASSERT_EQ(m_project->m_textures.size(), textures + 3);
    // Three files make three undo steps, yet the signal and the success message below come once
    // for the whole drop.
    ASSERT_EQ(m_controller->undoStack->count(), steps + 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_controller->undoStack->text(steps + i), QStringLiteral("Add Texture"));
    EXPECT_EQ(m_project->m_textures.last()->name, QStringLiteral("three.png"));
    // After a batch the selection lies on the last texture imported.
    EXPECT_EQ(editor->selectedTexture(), m_project->m_textures.last());
    ASSERT_EQ(loaded.count(), 1);
    EXPECT_TRUE(loaded.at(0).at(0).toBool());
    ASSERT_EQ(prompts.messageCount(), 1);
    EXPECT_EQ(prompts.messages.at(0).title, QStringLiteral("Success"));

    // The add button asks for files in the project's folder.
    prompts.answerFile({imageFile(QStringLiteral("four.png"), Qt::white)});
    QTest::mouseClick(editor->addButton(), Qt::LeftButton);
    ASSERT_EQ(prompts.fileDialogs.size(), 1);
    EXPECT_EQ(prompts.fileDialogs.at(0).kind, Prax::FileDialogRequest::OpenFiles);
    EXPECT_EQ(prompts.fileDialogs.at(0).caption, QStringLiteral("Choose Texture Files"));
    // Compared as QDir objects, so another spelling of the same folder, such as one with a
    // trailing slash, doesn't fail the test.
    EXPECT_EQ(QDir(prompts.fileDialogs.at(0).directory), QDir(m_folder.path()));
    EXPECT_EQ(m_project->m_textures.last()->name, QStringLiteral("four.png"));
    EXPECT_EQ(loaded.count(), 2);

    // Cancelled: nothing.
    QTest::mouseClick(editor->addButton(), Qt::LeftButton);
    // Three dropped files and one from the dialog make 4.
    EXPECT_EQ(m_project->m_textures.size(), textures + 4);
    EXPECT_EQ(loaded.count(), 2);
    // One message for the drop and one for the dialog's import; the cancelled dialog adds none.
    EXPECT_EQ(prompts.messageCount(), 2);
}

TEST_F(TextureEditorTest, TheReferenceSwitchActsOnEverySelectedTexture)
{
    ASSERT_NO_FATAL_FAILURE(open(VkUITest::generatedProjectPath()));
    // Set before the imports, so both textures arrive without a reference and only the switch
    // below can start the watching.
    QSettings().setValue(QLatin1String(Prax::SettingsNamesOpenGL::kTextureRefEnableOnImport), false);
    ASSERT_NO_FATAL_FAILURE(makeEditor());
    const TextureSP a = import(QStringLiteral("ra.png"), Qt::red);
    const TextureSP b = import(QStringLiteral("rb.png"), Qt::green);
    ASSERT_FALSE(a->reference || b->reference);
    Vostrek::PropertyUI::Property reference(QStringLiteral("reference"), QStringLiteral("Reference"),
                                            Vostrek::PropertyUI::kPropertyTypeBoolean);
    // The spy counts one change for each texture: a single setValue with two selected gives 2.
    QSignalSpy changes(m_controller.data(), &Prax::ProjectController::propertyChanged);
    const int steps = m_controller->undoStack->count();

    select({a, b});
    EXPECT_EQ(editor->selectedTextures(), QList<TextureSP>({a, b}));
    EXPECT_EQ(editor->value(&reference), QVariant(false));
    editor->setValue(&reference, true, Vostrek::PropertyUI::IPropertyEditorDelegate::NoChangeFlags);
    EXPECT_TRUE(a->reference && b->reference);
    EXPECT_TRUE(m_controller->textureReferenceManager->isWatched(a));
    EXPECT_TRUE(m_controller->textureReferenceManager->isWatched(b));
    EXPECT_EQ(changes.count(), 2);
    // The switch changes both textures without an undo step, so undo can't take it back.
    EXPECT_EQ(m_controller->undoStack->count(), steps);
    EXPECT_EQ(editor->value(&reference), QVariant(true));

    // With only b selected, turning the switch off must leave a referenced.
    select({b});
    editor->setValue(&reference, false, Vostrek::PropertyUI::IPropertyEditorDelegate::NoChangeFlags);
    EXPECT_TRUE(a->reference);
    EXPECT_FALSE(b->reference);
    EXPECT_FALSE(m_controller->textureReferenceManager->isWatched(b));
    // The setting is shared by the whole application; without this, later tests would import
    // textures without a reference.
    QSettings().remove(QLatin1String(Prax::SettingsNamesOpenGL::kTextureRefEnableOnImport));
}

TEST_F(TextureEditorTest, ARewrittenFileShowsInTheViewerAndIsSaved)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral(VK_SAMPLE_PROJECT)));
    ASSERT_NO_FATAL_FAILURE(makeEditor());
    const Prax::PartSP cap = partNamed(QStringLiteral("Cap"));
    ASSERT_TRUE(cap);
    // The material is taken from the part's state in the working look, which is the one the
    // changes below have to reach to be seen.
    const Prax::PartStateSP state = m_project->workingLook()->stateForPart(cap);
    ASSERT_TRUE(state && state->material);
    const Prax::MaterialSP material = state->material;
    auto *viewport = static_cast<QGLWidget *>(m_window->viewer()->viewport());
    // repaint draws at once and doesn't wait for the event loop. Reading the renderer's buffer
    // then needs a current GL context, which the scope holds until the image has been copied out.
    const auto frame = [&] {
        viewport->repaint();
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        return m_window->viewer()->viewLayer()->renderer()->outputBufferImage(
            Prax::ProjectRenderer::kFinalOutputBuffer);
    };

    const QString path = m_files.filePath(QStringLiteral("cap.png"));
    ASSERT_TRUE(writeFile(path, pngBytes(QColor(230, 20, 20), QSize(64, 64))));
    // Takes the prompts of the import and stays until the end of the test, so nothing later can
    // open a real box either.
    VkTest::PromptRecorder prompts;
    ASSERT_TRUE(m_controller->importTextures({path}));
    const TextureSP texture = m_project->m_textures.last();
    EXPECT_TRUE(texture->reference);
    // The cap is black, and the texture multiplies the material's colour.
    m_controller->setObjectProperty(QVector<Prax::MaterialSP>{material}, QStringLiteral("color"),
                                    QStringLiteral("Color"), QColor(Qt::white), false, nullptr);
    m_controller->setObjectProperty(QVector<Prax::MaterialSP>{material}, QStringLiteral("texture"),
                                    QStringLiteral("Texture"), QVariant::fromValue(texture), false, nullptr);
    // The frame with the red image is the one to compare with. Had the material stayed black, red
    // and blue would both be drawn black and the comparison would find nothing.
    const QImage red = frame();
    // Read before the rewrite, so the loop below can tell that a reload has happened.
    const int revision = texture->revision;

    // Another image in the same file, and no click anywhere.
    const QByteArray blue = pngBytes(QColor(20, 40, 230), QSize(64, 64));
    ASSERT_TRUE(writeFile(path, blue));
    QElapsedTimer timer;
    timer.start();
    // The rewrite empties the file and then fills it, so a first notice could come before all
    // bytes are there. The loop therefore waits for the new bytes as well as a new revision. qWait
    // keeps the event loop running, which the notices need.
    while ((texture->revision == revision || texture->fileData != blue) && timer.elapsed() < 5000)
        QTest::qWait(20);
    ASSERT_EQ(texture->fileData, blue);
    const QImage shown = frame();
    // A pixel counts as different when one channel is off by more than 8, so small rounding
    // differences are ignored. The two images are far apart: 230 against 20 in red and 20 against
    // 230 in blue.
    int differing = 0;
    for (int y = 0; y < red.height(); ++y)
        for (int x = 0; x < red.width(); ++x) {
            const QRgb p = red.pixel(x, y);
            const QRgb q = shown.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 8 || std::abs(qGreen(p) - qGreen(q)) > 8
                || std::abs(qBlue(p) - qBlue(q)) > 8)
                ++differing;
        }
    // More than 100 pixels must differ, so a few stray ones don't pass for a reload. The text
    // after the operator is evaluated only on failure, so the mismatch images are saved only then.
    EXPECT_GT(differing, 100) << VkTest::saveMismatch(shown, red, QStringLiteral("reloaded")).toStdString();
    VkTest::saveScreenshot(VkUITest::windowShot(m_window.data()), QStringLiteral("window-texture-reloaded"));

    // A text file in its place: the texture and the picture stay, the dot
    // turns amber.
    ASSERT_TRUE(writeFile(path, QByteArray("not an image\n")));
    timer.restart();
    while (texture->referencingState != int(Prax::TextureReferenceManager::Changed) && timer.elapsed() < 5000)
        QTest::qWait(20);
    EXPECT_EQ(texture->referencingState, int(Prax::TextureReferenceManager::Changed));
    EXPECT_EQ(texture->fileData, blue);
    const QImage kept = frame();
    // Compared exactly this time, because the same texture must give the same picture.
    EXPECT_EQ(kept, shown) << VkTest::saveMismatch(kept, shown, QStringLiteral("non-image")).toStdString();
    // Puts the valid image back, so that the state can return to UpToDate before the row is
    // checked and the project saved.
    ASSERT_TRUE(writeFile(path, blue));
    timer.restart();
    while (texture->referencingState != int(Prax::TextureReferenceManager::UpToDate) && timer.elapsed() < 5000)
        QTest::qWait(20);

    // The row's dot is green.
    editor->selectTexture(texture);
    const QModelIndexList rows = editor->list()->listView()->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    // Reads the texture through the view's model, as the list does, so the state is checked for
    // the row that is shown.
    EXPECT_EQ(rows.first().data(Prax::TreeObjectModelBase::ObjectRole).value<TextureSP>()->referencingState,
              int(Prax::TextureReferenceManager::UpToDate));

    // The shortcut goes to the window, so the window is made active and the focus is moved to the
    // viewer first.
    QApplication::setActiveWindow(m_window.data());
    m_window->viewer()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(m_window.data(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(m_controller->isModified());
    // Kept as text, because the reopened project has its own texture objects and the saved one can
    // only be found by name.
    const QString name = texture->name;
    editor.reset();
    const QSharedPointer<Prax::Project> reopened = reopen();
    ASSERT_TRUE(reopened);
    const TextureSP saved = textureNamed(reopened.data(), name);
    ASSERT_TRUE(saved);
    EXPECT_EQ(reopened->m_projectFile->readTexture(saved), blue);
}

// What a save writes but no undo step stands for: a texture read again from
// its file (the state dot, the watcher, also for textures sharing one file,
// also while a save runs, a removal undone, the opening), the reference
// switch and a group opened or closed in a panel's grid. Each one marks the
// title, makes the close ask and is in the file after Save.
TEST_F(TextureEditorTest, ChangesOutsideTheUndoStackMarkTheTitleAskAtCloseAndAreSaved)
{
    // The ways in which the project changes with no undo step left to show for it. Each has a case
    // in the switch further down.
    enum class Entry { StateDot, FileRewritten, ReferenceSwitch, RemovalUndone, OpenedOverANewFile,
                       ReloadedWhileSaving, GroupBox };
    // Another texture on the same file, made before the first save.
    enum class Sharing { None, ImportedTwice, Duplicated, SecondRemoved };
    // Where in the save the watcher reads the file again.
    enum class Moment { AfterTheCommit, AfterItsWrite, BeforeItsWrite };
    // Sharing, moment and panel have defaults, so a row can leave them out. They are filled in
    // order, so a row that sets the panel has to write the two before it as well.
    const struct
    {
        const char *name;
        Entry entry;
        bool referenced;
        bool autoReload;
        Sharing sharing = Sharing::None;
        Moment moment = Moment::AfterTheCommit;
        Prax::ProjectWindow::PanelRow panel = Prax::ProjectWindow::LooksRow;
    } rows[] = {
        {"the state dot reloads the rewritten file", Entry::StateDot, true, false},
        {"the watcher reloads the rewritten file", Entry::FileRewritten, true, true},
        {"the reference switch is turned on", Entry::ReferenceSwitch, false, true},
        {"a removal is undone over a rewritten file", Entry::RemovalUndone, true, true},
        {"the project opens over a rewritten file", Entry::OpenedOverANewFile, true, true},
        {"the watcher reloads a second import of the file", Entry::FileRewritten, true, true, Sharing::ImportedTwice},
        {"the watcher reloads a duplicate", Entry::FileRewritten, true, true, Sharing::Duplicated},
        {"the watcher reloads a texture after another one on its file is removed", Entry::FileRewritten, true,
         true, Sharing::SecondRemoved},
        {"the watcher reloads while a save runs, after its commit", Entry::ReloadedWhileSaving, true, false,
         Sharing::None, Moment::AfterTheCommit},
        {"the watcher reloads while a save runs, between the texture's write and the commit",
         Entry::ReloadedWhileSaving, true, false, Sharing::None, Moment::AfterItsWrite},
        {"the watcher reloads while a save runs, before the texture's write", Entry::ReloadedWhileSaving, true,
         false, Sharing::None, Moment::BeforeItsWrite},
        {"the look panel's grid closes a group", Entry::GroupBox, false, true, Sharing::None,
         Moment::AfterTheCommit, Prax::ProjectWindow::LooksRow},
        {"the part panel's grid closes a group", Entry::GroupBox, false, true, Sharing::None,
         Moment::AfterTheCommit, Prax::ProjectWindow::PartsRow},
        {"the light panel's grid closes a group", Entry::GroupBox, false, true, Sharing::None,
         Moment::AfterTheCommit, Prax::ProjectWindow::LightsRow},
    };
    // Each version of the image has a size of its own: 16x16 at first, 20x12 for one read shortly
    // before the save, 24x8 for the last. The size alone then tells which version reached the
    // file.
    const QSize oldSize(16, 16);
    const QSize savingSize(20, 12);
    const QSize newSize(24, 8);
    // Runs the event loop until the condition holds or 5 seconds are over. The condition is
    // evaluated once more at the end, so the result is its state on return.
    const auto waitFor = [](const std::function<bool()> &done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 5000)
            QTest::qWait(20);
        return done();
    };
    // The order matters: the editor goes first, then the window, then the project. The project is
    // released with a GL context current, as deleting GL textures needs one. The cache is emptied
    // so that the next project to open reads its images afresh.
    const auto closeWindow = [this] {
        editor.reset();
        delete m_window.data();
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        m_project.reset();
        Prax::ProjectTextureManager::Instance()->clearTextureCache();
    };
    QSettings settings;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row works on its own copy of the project in its own folder, so rewritten images and
        // saves don't carry over to the next row.
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString projectPath = folder.filePath(QStringLiteral("Project.pxi"));
        ASSERT_TRUE(VkUITest::copyGeneratedProject(projectPath));
        // Set before the project is opened and the images are imported, so both already run under
        // the row's settings.
        settings.setValue(QLatin1String(Prax::SettingsNamesOpenGL::kTextureRefEnableOnImport), row.referenced);
        settings.setValue(QLatin1String(Prax::SettingsNamesOpenGL::kTextureRefAutoReload), row.autoReload);
        ASSERT_NO_FATAL_FAILURE(openInPlace(projectPath));
        ASSERT_NO_FATAL_FAILURE(makeEditor());
        const auto importFile = [this](const QString &path) {
            VkTest::PromptRecorder prompts;
            QString error;
            EXPECT_TRUE(m_controller->importTexture(path, error)) << error.toStdString();
            return m_project->m_textures.last();
        };
        // Written before the texture of the row, at the save in the row.
        const QString otherPath = folder.filePath(QStringLiteral("Other.png"));
        TextureSP other;
        if (row.moment == Moment::BeforeItsWrite) {
            ASSERT_TRUE(writeFile(otherPath, pngBytes(Qt::yellow, oldSize)));
            other = importFile(otherPath);
        }
        const QString imagePath = folder.filePath(QStringLiteral("Label.png"));
        ASSERT_TRUE(writeFile(imagePath, pngBytes(Qt::red, oldSize)));
        TextureSP texture = importFile(imagePath);
        ASSERT_NE(texture, other);
        switch (row.sharing) {
        case Sharing::None:
            break;
        // The row goes on with the second import of the path, so it checks that a reload reaches
        // that one and not just the first.
        case Sharing::ImportedTwice:
            texture = importFile(imagePath);
            break;
        case Sharing::Duplicated: {
            const TextureSP source = texture;
            editor->selectTexture(source);
            // Called by name through the meta-object system, so the test doesn't depend on the
            // slot being public. The call returns false if there is no such slot.
            ASSERT_TRUE(QMetaObject::invokeMethod(editor.data(), "duplicateTexture"));
            texture = m_project->m_textures.last();
            ASSERT_NE(texture, source);
            ASSERT_EQ(texture->fullFilepath, imagePath);
            break;
        }
        // The file is imported once more and that texture is removed. The first must stay watched,
        // so removing one user of a path must not end the watch for the others.
        case Sharing::SecondRemoved:
            m_controller->removeTexture(importFile(imagePath));
            break;
        }
        const QString name = texture->name;
        ASSERT_EQ(texture->reference, row.referenced);
        // Everything done so far is stored here. A modified mark after this point comes from the
        // row's own change.
        ASSERT_TRUE(m_controller->save());
        ASSERT_FALSE(m_window->isWindowModified());
        const QByteArray newImage = pngBytes(Qt::blue, newSize);
        QString groupName;
        bool groupOpen = true;

        switch (row.entry) {
        case Entry::StateDot: {
            // Auto-reload is off in this row, so the rewrite only turns the state to Changed and
            // the old bytes stay until the dot is clicked.
            ASSERT_TRUE(writeFile(imagePath, newImage));
            ASSERT_TRUE(waitFor([&] {
                return texture->referencingState == int(Prax::TextureReferenceManager::Changed);
            }));
            ASSERT_NE(texture->fileData, newImage) << "reloaded without auto-reload";
            QAbstractItemView *view = editor->list()->listView();
            const QModelIndex index =
                editor->list()->proxyModel()->mapFromSource(m_controller->texturesModel->indexOfObject(texture));
            ASSERT_TRUE(index.isValid());
            view->scrollTo(index);
            const QRect item = view->visualRect(index);
            // The click goes 3 pixels in from the right edge and 5 down from the top of the item,
            // where it acts on the dot and not just on the row.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(item.right() - 3, item.top() + 5));
            ASSERT_EQ(texture->fileData, newImage);
            break;
        }
        case Entry::FileRewritten:
            ASSERT_TRUE(writeFile(imagePath, newImage));
            ASSERT_TRUE(waitFor([&] { return texture->fileData == newImage; }));
            break;
        case Entry::ReferenceSwitch: {
            editor->selectTexture(texture);
            QVector<Vostrek::PropertyUI::PropertyEditor *> editors;
            // The property panel makes its editors itself, so the one for the reference is found
            // by its property name. The check box may be the editor's widget or lie inside it.
            editor->panel()->getEditors(editors, QString());
            QCheckBox *box = nullptr;
            for (Vostrek::PropertyUI::PropertyEditor *propertyEditor : editors) {
                if (propertyEditor->property()->name != QLatin1String("reference"))
                    continue;
                QWidget *widget = propertyEditor->editorWidget();
                box = qobject_cast<QCheckBox *>(widget);
                if (!box && widget)
                    box = widget->findChild<QCheckBox *>();
            }
            ASSERT_TRUE(box);
            ASSERT_TRUE(box->isVisible());
            ASSERT_FALSE(box->isChecked());
            // A check box reacts only on its indicator and label. The point 6 pixels from the
            // left, at half the height, lies on the indicator however wide the widget is.
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
            ASSERT_TRUE(texture->reference);
            break;
        }
        case Entry::RemovalUndone:
            // The file changes while the texture is out of the project. The undo takes the stack
            // back to where it stood at the save, so the modified mark checked later has to come
            // from the image read again.
            m_controller->removeTexture(texture);
            ASSERT_TRUE(m_window->isWindowModified());
            ASSERT_TRUE(writeFile(imagePath, newImage));
            m_controller->undoStack->undo();
            ASSERT_EQ(texture->fileData, newImage);
            break;
        case Entry::OpenedOverANewFile:
            closeWindow();
            ASSERT_TRUE(writeFile(imagePath, newImage));
            ASSERT_NO_FATAL_FAILURE(openInPlace(projectPath));
            ASSERT_NO_FATAL_FAILURE(makeEditor());
            // The texture from before belongs to the closed project, so the new one is looked up
            // by name.
            texture = textureNamed(m_project.data(), name);
            ASSERT_TRUE(texture);
            ASSERT_EQ(texture->fileData, newImage);
            break;
        case Entry::ReloadedWhileSaving: {
            // Without a change since the last save the texture would not be written, and there
            // would be no write to reload before or after. The green 20x12 image makes it unsaved
            // again.
            if (row.moment != Moment::AfterTheCommit) {
                // The save writes the texture: it holds bytes read from its
                // file since the last save.
                ASSERT_TRUE(writeFile(imagePath, pngBytes(Qt::green, savingSize)));
                m_controller->reloadTexture(texture);
                ASSERT_FALSE(texture->saved);
            }
            if (other) {
                ASSERT_TRUE(writeFile(otherPath, pngBytes(Qt::cyan, savingSize)));
                m_controller->reloadTexture(other);
                ASSERT_FALSE(other->saved);
            }
            ASSERT_TRUE(writeFile(imagePath, newImage));
            // The watcher's reload runs once, from the save's own event
            // processing: inside the write batch (after the first texture
            // written) or once the batch is committed. Auto-reload is on for
            // that call only, so the file's own notifications change nothing.
            Prax::ProjectFile *file = m_project->m_projectFile.data();
            bool sawBatch = false;
            bool reloaded = false;
            // awake is emitted when the event loop returns from a call that could block, so it
            // fires while the save processes events. The lambda refers to local variables, so it
            // is disconnected as soon as the save returns.
            const QMetaObject::Connection hook = QObject::connect(
                QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, m_controller.data(), [&] {
                    const bool inBatch = file->isInBatch();
                    sawBatch = sawBatch || inBatch;
                    // After the commit means that a batch was seen and is over. The two moments
                    // inside the batch share one condition, and the order of writes tells them
                    // apart: alone, the texture is already written; with other before it, it is
                    // still to come.
                    const bool due = row.moment == Moment::AfterTheCommit ? sawBatch && !inBatch : inBatch;
                    if (reloaded || !due)
                        return;
                    // Set before the call, so that events processed inside it can't start a second
                    // reload.
                    reloaded = true;
                    settings.setValue(QLatin1String(Prax::SettingsNamesOpenGL::kTextureRefAutoReload), true);
                    // A direct call runs to its end before the next line, so auto-reload can be
                    // turned off again right after it.
                    QMetaObject::invokeMethod(m_controller->textureReferenceManager.data(), "fileChanged",
                                              Qt::DirectConnection, Q_ARG(QString, imagePath));
                    settings.setValue(QLatin1String(Prax::SettingsNamesOpenGL::kTextureRefAutoReload), false);
                });
            QString error;
            const bool saved = m_controller->save(&error);
            QObject::disconnect(hook);
            ASSERT_TRUE(saved) << error.toStdString();
            ASSERT_TRUE(reloaded);
            // Written by this save when read before its write.
            ASSERT_EQ(texture->saved ? file->readTexture(texture) : texture->fileData, newImage);
            break;
        }
        case Entry::GroupBox: {
            // Rows with a panel other than looks or parts fall through to the lights, here and in
            // the choice of the list below.
            const char *show = row.panel == Prax::ProjectWindow::LooksRow   ? "showLooksEditor"
                               : row.panel == Prax::ProjectWindow::PartsRow ? "showPartsEditor"
                                                                            : "showLightsEditor";
            ASSERT_TRUE(QMetaObject::invokeMethod(m_window.data(), show, Q_ARG(bool, true)));
            ASSERT_TRUE(m_window->panel(row.panel)->isShown());
            Prax::FilteredTree *list = row.panel == Prax::ProjectWindow::LooksRow
                                           ? m_window->lookPanel()->looksList()
                                           : row.panel == Prax::ProjectWindow::PartsRow
                                                 ? static_cast<Prax::FilteredTree *>(m_window->partPanel()->partList())
                                                 : m_window->lightPanel()->lightList();
            // The group headers with their check boxes are on the grid page, so the list is
            // switched to it by its own button first.
            QTest::mouseClick(list->viewButton(Prax::FilteredTree::GridPage), Qt::LeftButton);
            ASSERT_EQ(list->currentPage(), Prax::FilteredTree::GridPage);
            GridView *grid = list->gridView();
            QModelIndex group;
            // Looks at the top level only and stops at the first group.
            for (int r = 0; r < grid->model()->rowCount() && !group.isValid(); ++r) {
                const QModelIndex index = grid->model()->index(r, 0);
                if (Prax::TreeObjectModelBase::isGroup(index))
                    group = index;
            }
            ASSERT_TRUE(group.isValid());
            GridViewBranch *branch = grid->branchFor(group);
            ASSERT_TRUE(branch && branch->header());
            QCheckBox *box = branch->header()->checkBox();
            // The box shows whether the group is open. It has to start checked, so that the one
            // click below closes it.
            ASSERT_TRUE(box->isChecked());
            groupName = group.data(Qt::DisplayRole).toString();
            groupOpen = false;
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
            // The click has to reach the model's flag and not only the view, since the reopened
            // project is compared with it.
            ASSERT_EQ(group.data(Prax::TreeObjectModelBase::NodeFlagRole).toBool(), groupOpen);
            break;
        }
        }

        EXPECT_TRUE(m_window->isWindowModified());
        // windowTitle returns the text with its marker. Qt shows a mark in that place while the
        // window is modified, and without the marker the user would see none.
        EXPECT_TRUE(m_window->windowTitle().contains(QStringLiteral("[*]")));
        {
            VkTest::PromptRecorder prompts;
            // Cancel keeps the window open, so the save below can still run in it.
            prompts.answerMessage(QMessageBox::Cancel);
            const bool closed = m_window->close();
            // A window that deletes itself on closing does so through a deferred event. Sending it
            // now settles whether the window is gone before the row goes on.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(closed) << "closed without a question";
            ASSERT_EQ(prompts.messageCount(), closed ? 0 : 1);
            // If the window closed without a question, the failure is already reported. The rest
            // of the row has no window to work with, so the row is taken down and the next one
            // starts.
            if (closed) {
                closeWindow();
                continue;
            }
            EXPECT_EQ(prompts.messages.first().title, QStringLiteral("Unsaved Changes"));
        }
        {
            VkTest::PromptRecorder prompts;
            // Saves through the window's own slot, which must go through without a question.
            ASSERT_TRUE(QMetaObject::invokeMethod(m_window.data(), "save"));
            EXPECT_EQ(prompts.messageCount(), 0);
        }
        EXPECT_FALSE(m_window->isWindowModified());
        editor.reset();
        const QSharedPointer<Prax::Project> reopened = reopen();
        ASSERT_TRUE(reopened);
        const TextureSP saved = textureNamed(reopened.data(), name);
        ASSERT_TRUE(saved);
        if (row.entry == Entry::GroupBox) {
            bool found = false;
            bool open = true;
            // A generic lambda, because the three trees may have different node types. If no group
            // has the name, found stays false and the assertion below reports it.
            const auto find = [&](const auto *root) {
                if (const auto *group = groupNamed(root, groupName)) {
                    found = true;
                    open = group->visible;
                }
            };
            if (row.panel == Prax::ProjectWindow::LooksRow)
                find(reopened->m_lookTree.data());
            else if (row.panel == Prax::ProjectWindow::PartsRow)
                find(reopened->m_partTree.data());
            else
                find(reopened->m_lightTree.data());
            ASSERT_TRUE(found) << groupName.toStdString();
            EXPECT_EQ(open, groupOpen);
        } else if (row.entry == Entry::ReferenceSwitch) {
            EXPECT_TRUE(saved->reference);
        } else {
            const QImage image = QImage::fromData(reopened->m_projectFile->readTexture(saved));
            // Only the last version is 24x8. An older image would show 16x16 or 20x12, and bytes
            // that can't be decoded give a null image of size 0x0.
            EXPECT_EQ(image.size(), newSize);
        }
        // The next row opens a project of its own, so this window and its cached textures have to
        // be gone by then.
        closeWindow();
    }
    // Later tests get the defaults back, since the settings outlast this one.
    settings.remove(QLatin1String(Prax::SettingsNamesOpenGL::kTextureRefEnableOnImport));
    settings.remove(QLatin1String(Prax::SettingsNamesOpenGL::kTextureRefAutoReload));
}

TEST_F(TextureEditorTest, ShowsTheTexturesWithTheirStateDots)
{
    ASSERT_NO_FATAL_FAILURE(open(VkUITest::generatedProjectPath()));
    ASSERT_NO_FATAL_FAILURE(makeEditor());
    import(QStringLiteral("Brick.png"), QColor(170, 70, 50));
    const TextureSP missing = import(QStringLiteral("Gone.png"), QColor(60, 120, 200));
    // Deleting the file behind a referenced texture gives the list a second state to show next to
    // the intact one.
    QFile::remove(missing->fullFilepath);
    // Gives the watcher time to notice that the file is gone, so the state is up to date when the
    // list is drawn.
    QTest::qWait(300);
    EXPECT_EQ(editor->list()->name(), QStringLiteral("texturesList"));
    // More than one row can be selected, which removing and the reference switch rely on.
    EXPECT_EQ(editor->list()->listView()->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(qobject_cast<Prax::IconOverlayItemDelegate *>(editor->list()->listView()->itemDelegate()));
    EXPECT_EQ(editor->addButton()->toolTip(), QStringLiteral("Create a new texture."));
    EXPECT_EQ(editor->removeButton()->toolTip(), QStringLiteral("Remove the selected texture."));
    EXPECT_EQ(editor->duplicateButton()->toolTip(), QStringLiteral("Duplicate the selected texture."));
    // The button exists but stays hidden; duplicating is reached through the edit action instead.
    EXPECT_FALSE(editor->duplicateButton()->isVisible());
    EXPECT_EQ(editor->sizeHint(), QSize(280, 300));
    editor->selectTexture(missing);
    VkEditorTest::ZarnStyleScope zarn;
    ASSERT_TRUE(zarn.isActive()) << zarn.error().toStdString();
    // Lets the style change and the repaint happen before the window is captured.
    QTest::qWait(50);
    VkTest::saveScreenshot(editor.data(), QStringLiteral("texture-editor"));
}

} // namespace
