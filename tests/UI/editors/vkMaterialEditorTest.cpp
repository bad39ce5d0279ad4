#include "UI/editors/vkEditorWindowFixture.h"
#include "UI/vkFilterSteps.h"
#include "UI/vkPromptRecorder.h"

#include "UI/common/vkActionIds.h"
#include "UI/common/vkActionManager.h"
#include "UI/common/vkToolButton.h"
#include "UI/editors/vkMaterialEditor.h"
#include "UI/editors/vkSwatchEditor.h"
#include "UI/editors/vkTextureEditor.h"
#include "UI/models/vkTreeCommands.h"
#include "UI/models/vkTreeObjectModel.h"
#include "UI/models/vkTreeSelection.h"
#include "UI/panels/vkPartPanel.h"
#include "UI/viewer/vkProjectViewer.h"
#include "UI/viewer/vkViewerPanel.h"
#include "UI/widgets/vkButtonListView.h"
#include "UI/widgets/vkFilteredGridView.h"
#include "UI/widgets/vkFilteredList.h"
#include "UI/widgets/vkFilteredTree.h"
#include "UI/widgets/vkFilteredTreeView.h"
#include "UI/widgets/vkTreeFilterProxyModel.h"

#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkSwatch.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkTreeObjectModelBase.h"

#include <common/vkTestSupport.h>

#include <property/vkProperty.h>
#include <property/vkPropertyEditor.h>
#include <property/vkPropertyEditorPanel.h>

#include <QAbstractItemView>
#include <QAction>
#include <QFocusEvent>
#include <QGraphicsProxyWidget>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QUndoStack>

namespace {

using Prax::MaterialEditor;
using Prax::MaterialSP;
using Prax::TextureSP;
using PropertyUI = Vostrek::PropertyUI::IPropertyEditorDelegate;

// The editor as the user reaches it: the sample's window switched to the
// editing mode through its slot, the materials panel slid in.
class MaterialEditorTest : public VkEditorTest::EditorWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(EditorWindowFixture::SetUp());
        QSettings().remove(QStringLiteral("materialPanel.splitterSizes"));
        ASSERT_NO_FATAL_FAILURE(open(VkUITest::generatedProjectPath()));
        editor = m_window->materialEditor();
        ASSERT_TRUE(editor);
        ASSERT_TRUE(QMetaObject::invokeMethod(m_window.data(), "setEditMode"));
        ASSERT_TRUE(QMetaObject::invokeMethod(m_window.data(), "showMaterialsEditor", Q_ARG(bool, true)));
        QTest::qWait(2 * Prax::ViewerPanel::kSlideDuration);
        stack = m_controller->undoStack;
    }

    void TearDown() override
    {
        QSettings().remove(QStringLiteral("display/displaySRGB"));
        QSettings().remove(QStringLiteral("display/inputSRGB"));
        EditorWindowFixture::TearDown();
    }

    Prax::TreeObjectModel<MaterialSP, Prax::ZarnObjectSP> *model() const { return m_controller->materialsModel; }

    MaterialSP material(const QString &name) const
    {
        for (const MaterialSP &m : m_project->m_materials)
            if (m->name == name)
                return m;
        return {};
    }

    QModelIndex group(const QString &name) const
    {
        for (int row = 0; row < model()->rowCount(); ++row)
            if (model()->index(row, 0).data().toString() == name)
                return model()->index(row, 0);
        return {};
    }

    void select(const QModelIndexList &rows)
    {
        editor->materialsTree()->currentView()->selectionModel()->clear();
        for (const QModelIndex &row : rows)
            editor->materialsTree()->select(row, QItemSelectionModel::Select);
    }

    void selectMaterials(const QStringList &names)
    {
        QModelIndexList rows;
        for (const QString &name : names)
            rows.append(Prax::findTreeIndex<MaterialSP>(model(), material(name)));
        select(rows);
    }

    Vostrek::PropertyUI::Property *property(MaterialEditor::Bit bit, const QString &name) const
    {
        QVector<Vostrek::PropertyUI::PropertyEditor *> editors;
        editor->pagePanel(bit)->getEditors(editors, QString());
        for (Vostrek::PropertyUI::PropertyEditor *e : editors)
            if (e->property()->name == name)
                return e->property();
        return nullptr;
    }

    // A double click on a row of the bits list, as the user gives it.
    void doubleClickBit(MaterialEditor::Bit bit)
    {
        QListWidget *list = editor->bitsList();
        const QPoint at = list->visualItemRect(editor->bitItem(bit)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QApplication::processEvents();
    }

    // Selects the row of an object in a popup's list with a click.
    void clickRow(Prax::FilteredList *list, const QString &name, bool twice = false)
    {
        QAbstractItemView *view = list->listView();
        QModelIndex found;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            if (view->model()->index(row, 0).data().toString() == name)
                found = view->model()->index(row, 0);
        ASSERT_TRUE(found.isValid()) << name.toStdString();
        view->scrollTo(found);
        const QPoint at = view->visualRect(found).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        if (twice)
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QApplication::processEvents();
    }

    QPointer<MaterialEditor> editor;
    QUndoStack *stack = nullptr;
};

TEST_F(MaterialEditorTest, TheEditingModeShowsTheEditorFollowingThePartSelection)
{
    EXPECT_EQ(m_controller->editMode, Prax::kEditingMode);
    EXPECT_EQ(stack->text(stack->count() - 1), QStringLiteral("Lock Project"));
    EXPECT_TRUE(m_window->panel(Prax::ProjectWindow::MaterialsRow)->isShown());
    EXPECT_TRUE(editor->isVisible());

    // The part's material becomes the editor's, with its pages.
    const Prax::PartSP part = m_project->m_parts.first();
    m_window->partPanel()->selectPart(part, false);
    QApplication::processEvents();
    const Prax::PartStateSP state = m_window->selectedPartStates().value(0);
    ASSERT_TRUE(state && state->material);
    EXPECT_EQ(editor->currentMaterial(), state->material);
    EXPECT_TRUE(editor->bitsList()->isEnabled());
    EXPECT_FALSE(editor->bitItem(MaterialEditor::ColorBit)->isHidden());
    EXPECT_TRUE(editor->pages()->isEnabled());

    // The window's apply command takes the editor's selection, the first
    // in tree order for the part.
    selectMaterials({QStringLiteral("Amber"), QStringLiteral("Mint")});
    ASSERT_TRUE(QMetaObject::invokeMethod(m_window.data(), "applySelectedMaterialsToSelectedParts"));
    EXPECT_EQ(stack->text(stack->count() - 1), QStringLiteral("Apply Materials to Selected Parts"));
    EXPECT_EQ(m_window->selectedPartStates().value(0)->material, material(QStringLiteral("Mint")));
    EXPECT_TRUE(part->validMaterials.contains(material(QStringLiteral("Amber"))));
}

// Where "Add Material" puts the new material, by selection.
TEST_F(MaterialEditorTest, AddPlacesTheNewMaterialByTheSelection)
{
    const QModelIndex alternatives = group(QStringLiteral("Alternatives"));
    const QModelIndex product = group(QStringLiteral("Product"));
    ASSERT_TRUE(alternatives.isValid() && product.isValid());
    const QModelIndex amber = Prax::findTreeIndex<MaterialSP>(model(), material(QStringLiteral("Amber")));
    const struct
    {
        const char *name;
        QModelIndexList selection;
        QModelIndex parent;
    } cases[] = {
        {"nothing selected: the top level", {}, QModelIndex()},
        {"one group: inside it", {alternatives}, alternatives},
        {"a material in a group: that group", {amber}, alternatives},
        {"a group and more: the first one's parent", {product, amber}, QModelIndex()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        select(c.selection);
        const int rows = model()->rowCount(c.parent);
        QTest::mouseClick(editor->addButton(), Qt::LeftButton);
        ASSERT_EQ(model()->rowCount(c.parent), rows + 1);
        const MaterialSP added =
            model()->index(rows, 0, c.parent).data(Prax::TreeObjectModelBase::ObjectRole).value<MaterialSP>();
        ASSERT_TRUE(added);
        EXPECT_EQ(added->name, QStringLiteral("Material 1"));
        EXPECT_EQ(stack->text(stack->count() - 1), QStringLiteral("Add Material"));
        stack->undo();
    }
}

// A group shows its first material; an empty one can go but not be copied;
// nothing selected disables both and hides the rows.
TEST_F(MaterialEditorTest, GroupsAndTheEnabledButtons)
{
    select({group(QStringLiteral("Alternatives"))});
    EXPECT_EQ(editor->currentMaterial()->name, model()->index(0, 0, group(QStringLiteral("Alternatives"))).data().toString());
    EXPECT_TRUE(editor->removeButton()->isEnabled());
    EXPECT_TRUE(editor->duplicateButton()->isEnabled());

    select({});
    QTest::mouseClick(editor->addGroupButton(), Qt::LeftButton);
    EXPECT_EQ(stack->text(stack->count() - 1), QStringLiteral("Add Material Group"));
    const QModelIndex empty = group(QStringLiteral("New Group"));
    ASSERT_TRUE(empty.isValid());
    select({empty});
    EXPECT_FALSE(editor->currentMaterial());
    EXPECT_TRUE(editor->removeButton()->isEnabled());
    EXPECT_FALSE(editor->duplicateButton()->isEnabled());
    EXPECT_TRUE(editor->bitItem(MaterialEditor::DecalBit)->isHidden());
    QTest::mouseClick(editor->removeButton(), Qt::LeftButton);
    EXPECT_FALSE(group(QStringLiteral("New Group")).isValid());
    EXPECT_EQ(stack->text(stack->count() - 1), QStringLiteral("Remove Materials"));

    select({});
    EXPECT_FALSE(editor->removeButton()->isEnabled());
    EXPECT_FALSE(editor->duplicateButton()->isEnabled());
    editor->setSelectedMaterial(MaterialSP::create());
    EXPECT_TRUE(editor->materialsTree()->selectedIndexes().isEmpty());

    // Duplicate puts the copy after its source.
    selectMaterials({QStringLiteral("Amber")});
    QTest::mouseClick(editor->duplicateButton(), Qt::LeftButton);
    EXPECT_EQ(stack->text(stack->count() - 1), QStringLiteral("Duplicate Materials"));
    const MaterialSP source = material(QStringLiteral("Amber"));
    const QModelIndex amber = Prax::findTreeIndex<MaterialSP>(model(), source);
    const MaterialSP copy =
        amber.sibling(amber.row() + 1, 0).data(Prax::TreeObjectModelBase::ObjectRole).value<MaterialSP>();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, source);
    EXPECT_TRUE(copy->name.startsWith(source->name));
    EXPECT_EQ(copy->color, source->color);
}

// The edit menu's Delete and Duplicate act on what the target holding them
// shows selected, or on nothing: the editor out of the focus never enables
// them, a pick inside a collapsed group is none, and the focus in the
// texture popup makes them the texture editor's.
TEST_F(MaterialEditorTest, TheEditMenuActsOnTheSelectionOfTheTargetHoldingIt)
{
    using Vostrek::UI::ActionManager;
    QAction *remove = ActionManager::instance()->action(QLatin1String(Vostrek::UI::ActionIds::kEditDelete));
    QAction *duplicate = ActionManager::instance()->action(QLatin1String(Vostrek::UI::ActionIds::kEditDuplicate));
    ASSERT_TRUE(remove && duplicate);
    const int materials = m_project->m_materials.size();
    const int textures = m_project->m_textures.size();

    // The viewer holds the focus: the window has the commands, and parts
    // picked one after another, each with a material of its own, leave the
    // edit menu alone.
    m_window->viewer()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(ActionManager::currentTarget(), m_window.data());
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(duplicate->isEnabled());
    MaterialSP last;
    int picks = 0;
    for (const Prax::PartSP &part : qAsConst(m_project->m_parts)) {
        m_window->partPanel()->selectPart(part, false);
        QApplication::processEvents();
        const Prax::PartStateSP state = m_window->selectedPartStates().value(0);
        if (!state || !state->material || state->material == last)
            continue;
        SCOPED_TRACE(part->name.toStdString());
        last = state->material;
        ++picks;
        EXPECT_EQ(editor->currentMaterial(), state->material);
        EXPECT_FALSE(remove->isEnabled());
        EXPECT_FALSE(duplicate->isEnabled());
    }
    EXPECT_GE(picks, 2);

    // In the materials list: a pick hidden by its collapsed group is none.
    Prax::FilteredTree *tree = editor->materialsTree();
    tree->setToTreeView();
    tree->treeView()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(ActionManager::currentTarget(), editor.data());
    selectMaterials({QStringLiteral("Amber")});
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(duplicate->isEnabled());
    const QModelIndex alternatives =
        tree->proxyModel()->mapFromSource(group(QStringLiteral("Alternatives")));
    tree->treeView()->collapse(alternatives);
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(duplicate->isEnabled());
    EXPECT_FALSE(editor->removeButton()->isEnabled());
    EXPECT_FALSE(editor->duplicateButton()->isEnabled());
    const int steps = stack->count();
    ASSERT_TRUE(QMetaObject::invokeMethod(editor.data(), "removeMaterial"));
    ASSERT_TRUE(QMetaObject::invokeMethod(editor.data(), "duplicateMaterial"));
    EXPECT_EQ(stack->count(), steps);
    EXPECT_EQ(m_project->m_materials.size(), materials);
    tree->treeView()->expand(alternatives);
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(duplicate->isEnabled());

    // The focus coming into the texture popup from the viewer: Duplicate
    // copies the texture.
    editor->bitsList()->setCurrentRow(MaterialEditor::TextureBit);
    doubleClickBit(MaterialEditor::TextureBit);
    ASSERT_TRUE(editor->isPopupOpen(MaterialEditor::TextureBit));
    // The viewer keeps the window's focus while its scene's moves: it is
    // told of the focus coming back as a click on the image would.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(m_window->viewer(), &focusIn);
    ASSERT_EQ(ActionManager::currentTarget(), m_window.data());
    ASSERT_TRUE(editor->isPopupOpen(MaterialEditor::TextureBit));
    // A click on a row of the popup, through the viewer as the user gives it.
    QAbstractItemView *rows = editor->textureEditor()->list()->listView();
    QModelIndex stripes;
    for (int row = 0; row < rows->model()->rowCount(); ++row) {
        if (rows->model()->index(row, 0).data().toString() == QLatin1String("Stripes"))
            stripes = rows->model()->index(row, 0);
    }
    ASSERT_TRUE(stripes.isValid());
    QWidget *content = editor->textureEditor();
    ASSERT_TRUE(content->graphicsProxyWidget());
    const QPoint inContent = rows->viewport()->mapTo(content, rows->visualRect(stripes).center());
    const QPoint inViewer =
        m_window->viewer()->mapFromScene(content->graphicsProxyWidget()->mapToScene(QPointF(inContent)));
    QTest::mouseClick(m_window->viewer()->viewport(), Qt::LeftButton, Qt::NoModifier, inViewer);
    QApplication::processEvents();
    EXPECT_EQ(ActionManager::currentTarget(), editor->textureEditor());
    EXPECT_TRUE(duplicate->isEnabled());
    duplicate->trigger();
    EXPECT_EQ(m_project->m_textures.size(), textures + 1);
    EXPECT_EQ(m_project->m_materials.size(), materials);
}

// A page value goes to every selected material as one step named by the
// label; a drag is one step; the page shows the first material's values.
TEST_F(MaterialEditorTest, PageValuesGoToEverySelectedMaterial)
{
    const QStringList names{QStringLiteral("Amber"), QStringLiteral("Mint"), QStringLiteral("Brushed Steel")};
    selectMaterials(names);
    Vostrek::PropertyUI::Property *tileX = property(MaterialEditor::TextureBit, QStringLiteral("textureWrappingS"));
    ASSERT_TRUE(tileX);
    EXPECT_EQ(tileX->label, QStringLiteral("Tile X"));
    const int steps = stack->count();
    editor->pagePanel(MaterialEditor::TextureBit)->setValue(tileX, 2, PropertyUI::NoChangeFlags);
    ASSERT_EQ(stack->count(), steps + 1);
    EXPECT_EQ(stack->text(steps), QStringLiteral("Change Tile X"));
    for (const QString &name : names)
        EXPECT_EQ(material(name)->textureWrappingS, 2) << name.toStdString();

    // A drag of the reflectivity: one step, undone at once.
    Vostrek::PropertyUI::Property *reflectivity = property(MaterialEditor::ColorBit, QStringLiteral("reflectivity"));
    ASSERT_TRUE(reflectivity);
    const float before = material(names.first())->reflectivity;
    const QVariant shown = editor->value(reflectivity);
    editor->pagePanel(MaterialEditor::ColorBit)->setValue(reflectivity, 0.9, PropertyUI::NoChangeFlags);
    editor->pagePanel(MaterialEditor::ColorBit)->setValue(reflectivity, 0.7, PropertyUI::ContinuedChange);
    editor->pagePanel(MaterialEditor::ColorBit)->setValue(reflectivity, 0.4, PropertyUI::ContinuedChange);
    ASSERT_EQ(stack->count(), steps + 2);
    EXPECT_EQ(stack->text(steps + 1), QStringLiteral("Change Reflectivity"));
    EXPECT_FLOAT_EQ(material(names.last())->reflectivity, 0.4f);
    EXPECT_DOUBLE_EQ(editor->value(reflectivity).toDouble(), 0.4f);
    QTest::keyClick(m_window.data(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(material(names.first())->reflectivity, before);
    EXPECT_EQ(editor->value(reflectivity), shown);

    // The colour's label is empty.
    Vostrek::PropertyUI::Property *colour = property(MaterialEditor::ColorBit, QStringLiteral("color"));
    ASSERT_TRUE(colour);
    editor->pagePanel(MaterialEditor::ColorBit)->setValue(colour, QColor(Qt::red), PropertyUI::NoChangeFlags);
    EXPECT_EQ(stack->text(stack->count() - 1), QStringLiteral("Change "));
}

TEST(MaterialEditorSRGB, EncodesWithTheStandardCurve)
{
    const struct
    {
        double linear;
        double encoded;
    } cases[] = {{0.003, 0.03876}, {0.0032, 0.0413}, {1.0, 1.0}, {0.5, 0.7354}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.linear);
        const QColor encoded = MaterialEditor::encodeSRGB(QColor::fromRgbF(c.linear, c.linear, c.linear, 0.5));
        EXPECT_NEAR(encoded.redF(), c.encoded, 1e-4);
        EXPECT_NEAR(encoded.blueF(), c.encoded, 1e-4);
        EXPECT_EQ(encoded.alphaF(), 1.0);
    }
}

// The colour row's caption follows the input setting, its swatch the
// display setting; a swatch material shows the swatch, an image layer its
// texture, a missing or "None" image the add icon.
TEST_F(MaterialEditorTest, RowCaptionsAndIcons)
{
    const MaterialSP grey = material(QStringLiteral("Amber"));
    grey->color = QColor::fromRgbF(0.5, 0.5, 0.5);
    const struct
    {
        bool inputSRGB;
        bool displaySRGB;
        const char *caption;
        int swatch;
    } cases[] = {
        {false, false, "Color : 0.50 0.50 0.50", 128},
        {true, true, "Color : 0.74 0.74 0.74", 188},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        QSettings().setValue(QStringLiteral("display/inputSRGB"), c.inputSRGB);
        QSettings().setValue(QStringLiteral("display/displaySRGB"), c.displaySRGB);
        editor->setSelectedMaterial(MaterialSP());
        editor->setSelectedMaterial(grey);
        QListWidgetItem *row = editor->bitItem(MaterialEditor::ColorBit);
        EXPECT_EQ(row->text(), QString::fromLatin1(c.caption));
        const QImage icon = row->icon().pixmap(48, 48).toImage();
        EXPECT_NEAR(qRed(icon.pixel(24, 24)), c.swatch, 1);
    }
    EXPECT_EQ(editor->bitItem(MaterialEditor::TextureBit)->text(), QStringLiteral("Add Texture"));
    EXPECT_EQ(editor->bitItem(MaterialEditor::DecalBit)->text(), QStringLiteral("Add Decal"));
    EXPECT_FALSE(editor->bitItem(MaterialEditor::TextureBit)->icon().isNull());

    editor->setSelectedMaterial(material(QStringLiteral("Mint")));
    EXPECT_EQ(editor->bitItem(MaterialEditor::ColorBit)->text(), QStringLiteral("Color : Mint"));
    editor->setSelectedMaterial(material(QStringLiteral("Striped Label")));
    EXPECT_EQ(editor->bitItem(MaterialEditor::TextureBit)->text(), QStringLiteral("Texture: Stripes"));
    editor->setSelectedMaterial(material(QStringLiteral("Logo Label")));
    EXPECT_EQ(editor->bitItem(MaterialEditor::DecalBit)->text(), QStringLiteral("Decal: Logo"));

    // The texture page is disabled for the "None" texture as for none.
    const MaterialSP none = material(QStringLiteral("Brushed Steel"));
    none->texture = m_project->m_textures.first();
    ASSERT_EQ(none->texture->identifier, 0);
    editor->setSelectedMaterial(none);
    editor->bitsList()->setCurrentRow(MaterialEditor::TextureBit);
    EXPECT_EQ(editor->pages()->currentIndex(), int(MaterialEditor::TextureBit));
    EXPECT_FALSE(editor->pages()->isEnabled());
    EXPECT_EQ(editor->bitItem(MaterialEditor::TextureBit)->text(), QStringLiteral("Add Texture"));
}

// The colour popup: opened by a double click, pointing at the row; a swatch
// picked gives every selected material its colour; Escape closes it.
TEST_F(MaterialEditorTest, TheColourPopupPicksASwatchColour)
{
    const QStringList names{QStringLiteral("Amber"), QStringLiteral("Brushed Steel")};
    selectMaterials(names);
    doubleClickBit(MaterialEditor::ColorBit);
    EXPECT_TRUE(editor->isPopupOpen(MaterialEditor::ColorBit));
    const QRect row = editor->bitsList()->visualItemRect(editor->bitItem(MaterialEditor::ColorBit));
    EXPECT_EQ(editor->popupAnchor(), editor->bitsList()->mapTo(editor.data(), QPoint(row.left(), row.top() + row.height() / 2)));

    const Prax::SwatchSP swatchBefore = material(names.first())->swatch;
    const int steps = stack->count();
    ASSERT_NO_FATAL_FAILURE(clickRow(editor->swatchEditor()->list(), QStringLiteral("Signal Red")));
    ASSERT_EQ(stack->count(), steps + 1);
    EXPECT_EQ(stack->text(steps), QStringLiteral("Change Colour"));
    Prax::SwatchSP red;
    for (const Prax::SwatchSP &s : m_project->m_swatches)
        if (s->name == QLatin1String("Signal Red"))
            red = s;
    ASSERT_TRUE(red);
    for (const QString &name : names)
        EXPECT_EQ(material(name)->color.name(), red->color.name()) << name.toStdString();
    EXPECT_EQ(material(names.first())->swatch, swatchBefore);

    {
        // In the application's own style, where the glyphs must show.
        VkEditorTest::ZarnStyleScope zarn;
        ASSERT_TRUE(zarn.isActive()) << zarn.error().toStdString();
        QTest::qWait(50);
        VkTest::saveScreenshot(VkUITest::windowShot(m_window.data()), QStringLiteral("window-material-editor"));
    }

    // Escape, as the viewer hands it to its scene.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(m_window->viewer()->scene(), &escape);
    EXPECT_FALSE(editor->isPopupOpen(MaterialEditor::ColorBit));

    // No material, no popup.
    select({});
    editor->bitsList()->setEnabled(true);
    QMetaObject::invokeMethod(editor.data(), "showPopup", Q_ARG(QModelIndex, editor->bitsList()->model()->index(0, 0)));
    EXPECT_FALSE(editor->isPopupOpen(MaterialEditor::ColorBit));
}

// The texture and decal popups: "None" for a material without an image
// changes nothing when picked by selection but does by double click; an
// image enables the page; the texture popup stays open on a double click,
// the decal popup closes; an import brings the popup back.
TEST_F(MaterialEditorTest, TheTextureAndDecalPopups)
{
    const MaterialSP amber = material(QStringLiteral("Amber"));
    ASSERT_FALSE(amber->texture);
    selectMaterials({amber->name});
    editor->bitsList()->setCurrentRow(MaterialEditor::TextureBit);
    EXPECT_FALSE(editor->pages()->isEnabled());
    doubleClickBit(MaterialEditor::TextureBit);
    ASSERT_TRUE(editor->isPopupOpen(MaterialEditor::TextureBit));
    Prax::FilteredList *list = editor->textureEditor()->list();

    int steps = stack->count();
    ASSERT_NO_FATAL_FAILURE(clickRow(list, QStringLiteral("None")));
    EXPECT_EQ(stack->count(), steps);
    ASSERT_NO_FATAL_FAILURE(clickRow(list, QStringLiteral("Stripes")));
    ASSERT_EQ(stack->count(), steps + 1);
    EXPECT_EQ(stack->text(steps), QStringLiteral("Change Texture"));
    EXPECT_EQ(amber->texture->name, QStringLiteral("Stripes"));
    EXPECT_TRUE(editor->pages()->isEnabled());
    ASSERT_NO_FATAL_FAILURE(clickRow(list, QStringLiteral("None")));
    ASSERT_EQ(stack->count(), steps + 2);
    EXPECT_EQ(amber->texture->identifier, 0);
    EXPECT_FALSE(editor->pages()->isEnabled());

    // A double click on "None" for a material without texture pushes.
    const MaterialSP steel = material(QStringLiteral("Brushed Steel"));
    selectMaterials({steel->name});
    steps = stack->count();
    ASSERT_NO_FATAL_FAILURE(clickRow(list, QStringLiteral("None"), true));
    EXPECT_EQ(stack->count(), steps + 1);
    EXPECT_TRUE(editor->isPopupOpen(MaterialEditor::TextureBit));

    // An import from the popup brings it back with the new texture chosen.
    VkTest::PromptRecorder prompts;
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(Qt::green);
    const QString file = m_folder.filePath(QStringLiteral("green.png"));
    ASSERT_TRUE(image.save(file));
    prompts.answerFile({file});
    editor->closePopup(MaterialEditor::TextureBit);
    QTest::mouseClick(editor->textureEditor()->addButton(), Qt::LeftButton);
    EXPECT_TRUE(editor->isPopupOpen(MaterialEditor::TextureBit));
    EXPECT_EQ(steel->texture->name, QStringLiteral("green.png"));

    // The decal popup closes on a double click.
    doubleClickBit(MaterialEditor::DecalBit);
    ASSERT_TRUE(editor->isPopupOpen(MaterialEditor::DecalBit));
    EXPECT_FALSE(editor->isPopupOpen(MaterialEditor::TextureBit));
    ASSERT_NO_FATAL_FAILURE(clickRow(editor->decalEditor()->list(), QStringLiteral("Logo"), true));
    EXPECT_EQ(steel->decal->name, QStringLiteral("Logo"));
    EXPECT_EQ(stack->text(stack->count() - 1), QStringLiteral("Change Decal"));
    EXPECT_FALSE(editor->isPopupOpen(MaterialEditor::DecalBit));
}

// The picker's add copies the editor's material; removing a used material
// asks with its uses; the edits survive a save.
TEST_F(MaterialEditorTest, AddRemoveAndSave)
{
    const MaterialSP amber = material(QStringLiteral("Amber"));
    selectMaterials({amber->name});
    ASSERT_TRUE(QMetaObject::invokeMethod(m_window.data(), "addMaterial"));
    const MaterialSP copy = material(QStringLiteral("Material 1"));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, amber);
    EXPECT_EQ(copy->color, amber->color);

    // Used in the working look and in one look.
    const Prax::PartSP part = m_project->m_parts.first();
    const MaterialSP used = copy;
    part->validMaterials = {amber, used};
    Prax::LookSP look = m_project->m_looks.at(1);
    for (const Prax::LookSP &l : {m_project->workingLook(), look})
        for (const Prax::PartStateSP &state : l->partStates)
            if (state->part == part)
                state->material = used;
    selectMaterials({used->name});
    VkTest::PromptRecorder prompts;
    QTest::mouseClick(editor->removeButton(), Qt::LeftButton);
    ASSERT_EQ(prompts.messageCount(), 1);
    EXPECT_EQ(prompts.messages.at(0).text,
              QStringLiteral("The Material 'Material 1' is used 2 times, by :\n\n    Part '%1' in Look '%2'\n    Part '%1' in "
                             "the active Look\n\nAre you sure you want to remove it?")
                  .arg(part->name, look->name));
    EXPECT_EQ(prompts.messages.at(0).buttons, QMessageBox::Yes | QMessageBox::Cancel);
    EXPECT_TRUE(m_project->m_materials.contains(used));

    // Edits, then a save and a new open.
    selectMaterials({amber->name});
    editor->pagePanel(MaterialEditor::ColorBit)
        ->setValue(property(MaterialEditor::ColorBit, QStringLiteral("reflectivity")), 0.25, PropertyUI::NoChangeFlags);
    editor->pagePanel(MaterialEditor::ColorBit)
        ->setValue(property(MaterialEditor::ColorBit, QStringLiteral("color")), QColor(10, 20, 30),
                   PropertyUI::NoChangeFlags);
    editor->bitsList()->setCurrentRow(MaterialEditor::TextureBit);
    doubleClickBit(MaterialEditor::TextureBit);
    ASSERT_NO_FATAL_FAILURE(clickRow(editor->textureEditor()->list(), QStringLiteral("Logo")));
    const QModelIndexList moved{Prax::findTreeIndex<MaterialSP>(model(), amber)};
    const bool pushed = Prax::pushUndoMoveTreeItems<MaterialSP>(m_controller.data(), model(), moved, QModelIndex(), -1,
                                                                0, QStringLiteral("Reorder Materials"));
    ASSERT_TRUE(pushed);
    ASSERT_TRUE(QMetaObject::invokeMethod(m_window.data(), "save"));

    const QSharedPointer<Prax::Project> reopened = reopen();
    ASSERT_TRUE(reopened);
    MaterialSP again;
    for (const MaterialSP &m : reopened->m_materials)
        if (m->name == QLatin1String("Amber"))
            again = m;
    ASSERT_TRUE(again);
    EXPECT_FLOAT_EQ(again->reflectivity, 0.25f);
    EXPECT_EQ(again->color.toRgb().name(), QColor(10, 20, 30).name());
    ASSERT_TRUE(again->texture);
    EXPECT_EQ(again->texture->name, QStringLiteral("Logo"));
    ASSERT_TRUE(reopened->m_materialTree);
    ASSERT_FALSE(reopened->m_materialTree->children.isEmpty());
    ASSERT_TRUE(reopened->m_materialTree->children.first()->item);
    EXPECT_EQ(reopened->m_materialTree->children.first()->item->name, again->name);
}

} // namespace

// The grid page's tiles fill its rows; one narrower than a tile keeps one
// tile a row, as small as it has to be.
TEST_F(MaterialEditorTest, TheFilterNeverMovesTheSelectionOffThePickedMaterial)
{
    Prax::FilteredTree *tree = editor->materialsTree();
    // "Amb" keeps Alternatives {Amber}; widened to "A" it brings back the
    // other rows with an "a". "Steel" hides Amber.
    const QVector<VkUITest::FilterStep> steps = VkUITest::filterSteps(QStringLiteral("Amb"), QStringLiteral("Steel"));
    VkUITest::forEachPageAndStep(tree, steps, [&](const VkUITest::FilterStep &step) {
        selectMaterials({QStringLiteral("Amber")});
        const QModelIndex amber = Prax::findTreeIndex<MaterialSP>(model(), material(QStringLiteral("Amber")));
        tree->currentView()->selectionModel()->setCurrentIndex(tree->proxyModel()->mapFromSource(amber),
                                                               QItemSelectionModel::NoUpdate);
        ASSERT_EQ(editor->selectedMaterials(), QVector<MaterialSP>{material(QStringLiteral("Amber"))});
        step.apply(tree->filterField());
        // The materials the editor's pages edit and its remove takes.
        EXPECT_EQ(editor->selectedMaterials(),
                  step.keepsPick ? QVector<MaterialSP>{material(QStringLiteral("Amber"))} : QVector<MaterialSP>());
    });
}

TEST_F(MaterialEditorTest, ANarrowGridKeepsOneTile)
{
    Prax::FilteredTree *tree = editor->materialsTree();
    auto *grid = tree->gridView();
    const QSize wide = grid->iconSize();
    ASSERT_GT(wide.width(), 8);
    grid->resize(20, grid->height());
    QShowEvent shown;
    QApplication::sendEvent(grid->verticalScrollBar(), &shown);
    EXPECT_GE(grid->iconSize().width(), 1);
    EXPECT_LT(grid->iconSize().width(), wide.width());
    EXPECT_EQ(grid->iconSize().height(), wide.height());
}
