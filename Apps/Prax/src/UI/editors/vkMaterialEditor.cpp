/*
 * Edits the materials of a project: a tree of materials and groups on top, a three-row list for
 * colour, texture and decal below it, and a property page for the row picked. The tree's selection
 * drives the rest: materialSelectionChanged() passes it on to the popup editors, the pages, the
 * rows and the buttons. Pages show the first selected material through value(), while setValue()
 * and the popups' picks go through the project controller to all selected materials, and changes
 * return through propertyChanged(). List rows, stacked pages and the Bit values share one order,
 * so they can only be changed together.
 */
#include "UI/editors/vkMaterialEditor.h"

#include "UI/common/vkActionConnectionList.h"
#include "UI/common/vkActionManager.h"
#include "UI/common/vkEditActions.h"
#include "UI/common/vkApplicationServices.h"
#include "UI/common/vkIcons.h"
#include "UI/common/vkToolButton.h"
#include "UI/controller/vkProjectController.h"
#include "UI/editors/vkIPopupHost.h"
#include "UI/editors/vkSwatchEditor.h"
#include "UI/editors/vkTextureEditor.h"
#include "UI/models/vkTexturesObjectModel.h"
#include "UI/models/vkTreeCommands.h"
#include "UI/models/vkTreeObjectModel.h"
#include "UI/models/vkTreeSelection.h"
#include "UI/widgets/vkFilteredGridView.h"
#include "UI/widgets/vkFilteredList.h"
#include "UI/widgets/vkFilteredTree.h"
#include "UI/widgets/vkFilteredTreeView.h"

#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkSwatch.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkTreeObjectModelBase.h"
#include "Model/objects/vkZarnObjectHelpers.h"
#include "Model/project/vkProject.h"
#include "Model/settings/vkSettingsNames.h"

#include <property/vkProperty.h>
#include <property/vkPropertyEditor.h>
#include <property/vkPropertyEditorPanel.h>

#include <QAction>
#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Prax {

namespace {

namespace P = Vostrek::PropertyUI;
using Vostrek::PropertyUI::Property;
using Vostrek::PropertyUI::PropertyEditorPanel;

// One key serves all instances of this editor: the constructor restores what splitterMoved()
// stored last, whichever instance stored it.
const char kSplitterSizesKey[] = "materialPanel.splitterSizes";

// Accepts null, because the edit menu's actions come from lookups that setActive() also treats as
// possibly failing.
void setActionEnabled(QAction *action, bool enabled)
{
    if (action)
        action->setEnabled(enabled);
}

// Loaded on the first call and shared from then on. updateThumbnails() asks for it on each refresh
// of an empty row, which can be at every step of a drag, so the file should not be read again each
// time.
const QIcon &addIcon()
{
    static QIcon s_icon;
    if (s_icon.isNull())
        s_icon = QIcon(QStringLiteral("icons:AddTexture.png"));
    return s_icon;
}

// "None" stands for no texture and has the identifier 0.
bool hasImage(const TextureSP &texture)
{
    return texture && texture->identifier != 0;
}

// The list owns the new property. Callers set hints through list.back(), so a hint has to follow
// its own append directly; with another append in between it would land on the wrong row.
void append(std::vector<std::unique_ptr<Property>> &list, const QString &name, const QString &label,
            const QString &type)
{
    list.emplace_back(new Property(name, label, type));
}

void appendRanged(std::vector<std::unique_ptr<Property>> &list, const QString &name, const QString &label,
                  const QString &type, double minimum, double maximum)
{
    list.emplace_back(new Property(name, label, type, minimum, maximum, QVariant()));
}

} // namespace

// The order of construction matters. The tree comes first, because currentMaterial() and with it
// value() read its selection. The pages are added in the order colour, texture, decal, which gives
// them the indexes of the Bit values. The first refresh is last, since it touches all of these
// parts.
MaterialEditor::MaterialEditor(ProjectController *controller, QWidget *parent)
    : ViewerPanelClient(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("materialPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    setMinimumWidth(300);
    setMaximumWidth(500);

    // Only the display setting changes how the colour row is painted; the
    // input setting is read again at the next refresh.
    if (ApplicationServices *application = ApplicationServices::instance())
        connect(application, &ApplicationServices::displaySRGBChanged, this,
                &MaterialEditor::materialSelectionChanged);

    m_materialsTree = new FilteredTree(QStringLiteral("materialsList"), nullptr, nullptr, FilteredTree::TreePage);
    m_materialsTree->setModel(m_controller->materialsModel);
    m_materialsTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The icon size before any fitting, kept as the base for adjustGridIconSize(). That method
    // overwrites the view's icon size, so reading the size back from the view at each resize would
    // let the tiles drift away from their intended width.
    m_gridIconSize = m_materialsTree->gridView()->iconSize();

    connect(m_materialsTree, qOverload<>(&FilteredTree::selectionChanged), this, &MaterialEditor::materialSelectionChanged);
    // Kept apart from the selection itself: the buttons depend on the rows shown as selected, and
    // those can change while the selection stays the same, for example when a group is closed.
    connect(m_materialsTree, &FilteredTree::shownSelectionChanged, this, &MaterialEditor::enableControls);
    connect(m_materialsTree, &FilteredTree::moveItems, this, &MaterialEditor::moveMaterials);
    // The scroll bar takes width from the tiles when it appears and gives it back when it goes.
    // eventFilter() watches for both, as neither needs to resize this editor.
    m_materialsTree->gridView()->verticalScrollBar()->installEventFilter(this);
    connect(m_controller, &ProjectController::propertyChanged, this, &MaterialEditor::propertyChanged);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 2, 6, 6);
    auto makeButton = [this](const QIcon &icon, const QString &toolTip, void (MaterialEditor::*slot)()) {
        auto *button = new ToolButton;
        button->setProperty("group", QStringLiteral("round"));
        button->setIcon(icon);
        button->setToolTip(toolTip);
        connect(button, &QAbstractButton::clicked, this, slot);
        return button;
    };
    m_addButton = makeButton(standardIcon(AddIcon, QPalette::Shadow), tr("Create a new material."),
                             &MaterialEditor::addMaterial);
    m_removeButton = makeButton(standardIcon(RemoveIcon, QPalette::Shadow), tr("Remove the selected material."),
                                &MaterialEditor::removeMaterial);
    m_duplicateButton = makeButton(makeIcon(QStringLiteral("icons:Duplicate.png"), QPalette::Shadow),
                                   tr("Duplicate the selected material."), &MaterialEditor::duplicateMaterial);
    m_addGroupButton = makeButton(makeIcon(QStringLiteral("icons:folderNew.png"), QPalette::Shadow),
                                  tr("Create a new material group."), &MaterialEditor::addGroup);
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_duplicateButton);
    buttons->addWidget(m_removeButton);
    buttons->addStretch();
    buttons->addWidget(m_addGroupButton);

    m_bitsList = new QListWidget;
    m_bitsList->setFixedHeight(96);
    m_bitsList->setIconSize(QSize(32, 32));
    QFont rowFont;
    rowFont.setPointSize(12);
    // Creates the rows in Bit order, so a row number of this list can be used as a page index in
    // bitsSelectionChanged() and as a Bit in showPopup(). The list owns the items once they are
    // added; the members only point at them.
    for (QListWidgetItem **item : {&m_colorItem, &m_textureItem, &m_decalItem}) {
        const QString text =
            item == &m_colorItem ? tr("Color") : item == &m_textureItem ? tr("Texture") : tr("Decal");
        *item = new QListWidgetItem(QIcon(), text);
        (*item)->setData(Qt::SizeHintRole, QSize(32, 32));
        (*item)->setData(Qt::FontRole, rowFont);
        m_bitsList->addItem(*item);
    }
    connect(m_bitsList, &QListWidget::itemSelectionChanged, this, &MaterialEditor::bitsSelectionChanged);
    connect(m_bitsList, &QListWidget::doubleClicked, this, &MaterialEditor::showPopup);

    auto *scrollArea = new QScrollArea;
    m_pages = new QStackedWidget;
    connect(m_pages, &QStackedWidget::currentChanged, this, &MaterialEditor::onStackCurrentChanged);

    buildColorPage();

    // Made without a parent, like the swatch and decal editors: the popup that first shows it
    // becomes its owner, and until then the destructor here is responsible for it. Selecting a
    // texture and double-clicking one reach different overloads of setTexture(), which treat an
    // unchanged texture differently.
    m_textureEditor = new TextureEditor(m_controller, m_controller->texturesModel);
    m_textureEditor->setIconSize(FilteredList::IconMode, QSize(60, 40));
    m_textureEditor->setGridSize(FilteredList::IconMode, QSize(64, 64));
    m_textureEditor->setParentTarget(this);
    connect(m_textureEditor, &TextureEditor::selectionChanged, this, qOverload<>(&MaterialEditor::setTexture));
    connect(m_textureEditor, &TextureEditor::doubleClicked, this,
            qOverload<const QModelIndex &>(&MaterialEditor::setTexture));
    connect(m_textureEditor, &TextureEditor::textureLoaded, this, &MaterialEditor::showTexturePopup);
    buildLayerPage(QStringLiteral("texture"), m_textureProperties, m_texturePanel);

    m_decalEditor = new TextureEditor(m_controller, m_controller->texturesModel);
    m_decalEditor->setIconSize(FilteredList::IconMode, QSize(60, 40));
    m_decalEditor->setGridSize(FilteredList::IconMode, QSize(64, 64));
    m_decalEditor->setParentTarget(this);
    connect(m_decalEditor, &TextureEditor::selectionChanged, this, qOverload<>(&MaterialEditor::setDecal));
    connect(m_decalEditor, &TextureEditor::doubleClicked, this,
            qOverload<const QModelIndex &>(&MaterialEditor::setDecal));
    connect(m_decalEditor, &TextureEditor::textureLoaded, this, &MaterialEditor::showDecalPopup);
    buildLayerPage(QStringLiteral("decal"), m_decalProperties, m_decalPanel);

    scrollArea->setWidget(m_pages);
    scrollArea->setWidgetResizable(true);
    // Called by hand because the stack makes its first page current as soon as that one is added,
    // and adding the others does not change the current index. Without this call the texture and
    // decal pages would keep their normal size policy and count towards the size of the stack.
    onStackCurrentChanged(0);

    auto *upper = new QWidget;
    auto *upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->addWidget(m_materialsTree);
    upperLayout->addLayout(buttons);
    auto *lower = new QWidget;
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->addWidget(m_bitsList);
    lowerLayout->addWidget(scrollArea);

    m_splitter = new QSplitter(Qt::Vertical);
    m_splitter->addWidget(upper);
    m_splitter->addWidget(lower);
    connect(m_splitter, &QSplitter::splitterMoved, this, &MaterialEditor::splitterMoved);
    // Restored only after both halves are in the splitter, since the saved state is applied to the
    // widgets it holds at that moment. Without a stored value the splitter keeps its default
    // sizes.
    const QVariant saved = QSettings().value(QLatin1String(kSplitterSizesKey));
    if (saved.isValid())
        m_splitter->restoreState(saved.toByteArray());
    layout->addWidget(m_splitter);

    connect(m_controller, qOverload<MaterialSP>(&ProjectController::thumbnailChanged), this,
            qOverload<MaterialSP>(&MaterialEditor::thumbnailChanged));
    connect(m_controller, qOverload<SwatchSP>(&ProjectController::thumbnailChanged), this,
            qOverload<SwatchSP>(&MaterialEditor::thumbnailChanged));

    // Brings the rows, pages and buttons in line with the tree's present selection, which is no
    // material at all if nothing is selected yet.
    materialSelectionChanged();
}

// A graphics proxy is the sign that a popup has taken the content over. In that case only its
// parent target is cleared, so that a content living on does not point back at a destroyed editor.
// Each of the three contents is handled on its own, as one may have been shown and another not.
MaterialEditor::~MaterialEditor()
{
    // A content that was never shown is the editor's to free; a shown one
    // is its popup's and may outlive the editor.
    if (m_swatchEditor && !m_swatchEditor->graphicsProxyWidget())
        delete m_swatchEditor.data();
    else if (m_swatchEditor)
        m_swatchEditor->setParentTarget(nullptr);
    for (TextureEditor *editor : {m_textureEditor.data(), m_decalEditor.data()}) {
        if (editor && !editor->graphicsProxyWidget())
            delete editor;
        else if (editor)
            editor->setParentTarget(nullptr);
    }
}

// The property names are the keys that value() hands to Material::property() and setValue() to the
// controller, so they have to match the material's own names. The group rows only frame the
// others.
void MaterialEditor::buildColorPage()
{
    PropertyList &list = m_colorProperties;
    append(list, QStringLiteral("color_colorGrp"), tr("Color"), P::kPropertyTypeBeginGroup);
    append(list, QStringLiteral("color"), QString(), P::kPropertyTypeColor);
    list.back()->setHint(P::kPropertyHintFullWidth, true);
    append(list, QStringLiteral("color_colorGrp_end"), QString(), P::kPropertyTypeEndGroup);
    append(list, QStringLiteral("advGroup"), tr("Advanced Settings"), P::kPropertyTypeBeginGroup);
    appendRanged(list, QStringLiteral("reflectivity"), tr("Reflectivity"), P::kPropertyTypePercent, 0.0, 1.0);
    appendRanged(list, QStringLiteral("diffuse"), tr("Diffuse"), P::kPropertyTypePercent, 0.0, 1.0);
    append(list, QStringLiteral("advGroup"), QString(), P::kPropertyTypeEndGroup);
    QWidget *page = addPage(list, m_colorPanel);
    Q_UNUSED(page)

    m_swatchEditor = new SwatchEditor(m_controller);
    if (m_controller->project)
        m_swatchEditor->setSwatches(m_controller->project->m_swatches);
    m_swatchEditor->setParentTarget(this);
    connect(m_swatchEditor, &SwatchEditor::selectionChanged, this, qOverload<>(&MaterialEditor::setSwatch));
    connect(m_swatchEditor, &SwatchEditor::doubleClicked, this,
            qOverload<const QModelIndex &>(&MaterialEditor::setSwatch));
}

// Builds the texture or the decal page from one description. The layer name is the prefix of the
// stored keys: "texture" with "Opacity" gives "textureOpacity", and "decal" with "WrappingS" gives
// "decalWrappingS". Only the decal has the "Unpremultiplied" row. The panel argument is an output,
// set by addPage().
void MaterialEditor::buildLayerPage(const QString &layer, PropertyList &list, PropertyEditorPanel *&panel)
{
    const bool decal = layer == QLatin1String("decal");
    // The decal's group names carry an "s"; the stored keys do not.
    const QString groups = decal ? QStringLiteral("decals") : layer;
    auto key = [&](const char *suffix) { return layer + QLatin1String(suffix); };
    const QStringList wrapping{tr("Reset"), tr("Repeat"), tr("Mirror Repeat")};

    append(list, layer + QStringLiteral("_image"), tr("Image"), P::kPropertyTypeBeginGroup);
    append(list, key("Invert"), tr("Invert"), P::kPropertyTypeBoolean);
    list.back()->setHint(P::kPropertyHintBoolHideLabel, true);
    if (decal) {
        append(list, key("Unpremultiplied"), tr("Unpremult"), P::kPropertyTypeBoolean);
        list.back()->setHint(P::kPropertyHintBoolHideLabel, true);
    }
    append(list, key("BlendingMode"), tr("Blend Mode"), P::kPropertyTypeEnumeration);
    list.back()->setHint(P::kPropertyHintDisplayValues, QStringList{tr("Normal"), tr("Multiply")});
    appendRanged(list, key("Opacity"), tr("Opacity"), P::kPropertyTypePercent, 0.0, 1.0);
    append(list, layer + QStringLiteral("_appearance_end"), QString(), P::kPropertyTypeEndGroup);

    append(list, groups + QStringLiteral("_transforms"), tr("Transforms"), P::kPropertyTypeBeginGroup);
    appendRanged(list, key("Translate"), tr("Translate"), P::kPropertyTypeVec2, -1.0, 1.0);
    appendRanged(list, key("Rotate"), tr("Rotate"), P::kPropertyTypeFloat, -360.0, 360.0);
    list.back()->setHint(P::kPropertyHintFloatDecimals, 2);
    list.back()->setHint(P::kPropertyHintSuffix, QStringLiteral(" \u00b0"));
    append(list, groups + QStringLiteral("_transforms_end"), QString(), P::kPropertyTypeEndGroup);

    append(list, groups + QStringLiteral("_tiling"), tr("Tiling"), P::kPropertyTypeBeginGroup);
    appendRanged(list, key("Scale"), tr("Tiling"), P::kPropertyTypeVec2, 0.01, 10.0);
    list.back()->setHardMaxValue(1000.0);
    list.back()->setHint(P::kPropertyHintShowSliders, true);
    list.back()->setHint(P::kPropertyHintShowMultipleCheck, true);
    append(list, key("WrappingS"), tr("Tile X"), P::kPropertyTypeEnumeration);
    list.back()->setHint(P::kPropertyHintDisplayValues, wrapping);
    append(list, key("WrappingT"), tr("Tile Y"), P::kPropertyTypeEnumeration);
    list.back()->setHint(P::kPropertyHintDisplayValues, wrapping);
    append(list, groups + QStringLiteral("_tiling_end"), decal ? tr("Tiling") : QString(), P::kPropertyTypeEndGroup);

    append(list, layer + QStringLiteral("_colorGrp"), tr("Tint"), P::kPropertyTypeBeginGroup);
    append(list, key("Tint"), tr("Tint"), P::kPropertyTypeColor);
    list.back()->setHint(P::kPropertyHintFullWidth, true);
    append(list, layer + QStringLiteral("_colorGrp_end"), QString(), P::kPropertyTypeEndGroup);
    addPage(list, panel);
}

// The panel gets plain pointers while the list keeps ownership, so the list must not be cleared or
// rebuilt as long as its panel exists. The page's index in the stack is the number of pages added
// before it, which is why the calls have to follow the Bit order. The panel is also given this
// editor, whose value() and setValue() serve its rows.
QWidget *MaterialEditor::addPage(PropertyList &list, PropertyEditorPanel *&panel)
{
    QVector<Property *> properties;
    for (const std::unique_ptr<Property> &property : list)
        properties.append(property.get());
    auto *page = new QWidget;
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    panel = new PropertyEditorPanel(properties, this, nullptr);
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pageLayout->addWidget(panel);
    m_pages->addWidget(page);
    return page;
}

QSize MaterialEditor::sizeHint() const
{
    return QSize(280, 200);
}

// The host is not owned and may be null: isPopupOpen() then answers false, and opening or closing
// a popup does nothing. A host that goes away before this editor has to be replaced by null first.
void MaterialEditor::setPopupHost(IPopupHost *host)
{
    m_popupHost = host;
}

// The point, in this editor's coordinates, at the left edge and half the height of the current
// row. With the list at (10, 300) and a row 32 high starting at 32, it is y = 300 + 32 + 16 = 348.
// Without a current row the empty rectangle adds nothing and the list's top left corner is
// returned.
QPoint MaterialEditor::popupAnchor() const
{
    QListWidgetItem *item = m_bitsList->currentItem();
    const QRect row = item ? m_bitsList->visualItemRect(item) : QRect();
    const QPoint origin = m_bitsList->mapTo(this, QPoint(0, 0));
    return QPoint(origin.x() + row.left(), origin.y() + row.top() + row.height() / 2);
}

// Works on the whole selection and returns only the materials in it, without groups. Remove,
// duplicate and the buttons use shownSelectedIndexes() instead, so the two sets can differ while a
// group is closed.
QVector<MaterialSP> MaterialEditor::selectedMaterials() const
{
    return selectedObjects<MaterialSP>(m_controller->materialsModel, m_materialsTree->selectedIndexes());
}

// The first selected material stands for the whole selection wherever a single one is shown: on
// the pages, in the rows and in the popups. It is null when nothing or only groups are selected,
// so callers test it.
MaterialSP MaterialEditor::currentMaterial() const
{
    const QVector<MaterialSP> materials = selectedMaterials();
    return materials.isEmpty() ? MaterialSP() : materials.first();
}

// Like pagePanel() and popupContent(), this treats any value other than ColorBit and TextureBit as
// the decal. A further Bit would need its own case in all three.
QListWidgetItem *MaterialEditor::bitItem(Bit bit) const
{
    return bit == ColorBit ? m_colorItem : bit == TextureBit ? m_textureItem : m_decalItem;
}

PropertyEditorPanel *MaterialEditor::pagePanel(Bit bit) const
{
    return bit == ColorBit ? m_colorPanel : bit == TextureBit ? m_texturePanel : m_decalPanel;
}

SwatchEditor *MaterialEditor::swatchEditor() const
{
    return m_swatchEditor;
}

TextureEditor *MaterialEditor::textureEditor() const
{
    return m_textureEditor;
}

TextureEditor *MaterialEditor::decalEditor() const
{
    return m_decalEditor;
}

QWidget *MaterialEditor::popupContent(Bit bit) const
{
    if (bit == ColorBit)
        return m_swatchEditor.data();
    return bit == TextureBit ? m_textureEditor.data() : m_decalEditor.data();
}

bool MaterialEditor::isPopupOpen(Bit bit) const
{
    return m_popupHost && popupContent(bit) && m_popupHost->isPopupOpen(popupContent(bit));
}

void MaterialEditor::closePopup(Bit bit)
{
    if (m_popupHost && popupContent(bit))
        m_popupHost->closePopup(popupContent(bit));
}

// Brings everything below the tree up to date with the first selected material. The popup editors
// are re-selected first; their signals come back to setSwatch(), setTexture() and setDecal(),
// which drop a pick that equals what the material holds.
void MaterialEditor::materialSelectionChanged()
{
    const MaterialSP material = currentMaterial();
    // The popups answer this re-selection without a command: the material
    // already has what they now show.
    if (m_swatchEditor)
        m_swatchEditor->selectSwatch(material ? material->swatch : SwatchSP());
    if (m_textureEditor)
        m_textureEditor->selectTexture(material ? material->texture : TextureSP());
    if (m_decalEditor)
        m_decalEditor->selectTexture(material ? material->decal : TextureSP());
    for (PropertyEditorPanel *panel : {m_colorPanel, m_texturePanel, m_decalPanel})
        panel->updateUI();
    // All three panels have just read their values again, so no page is left waiting for a
    // refresh.
    m_stalePages.clear();
    m_bitsList->setEnabled(bool(material));
    m_pages->setEnabled(bool(material));
    for (QListWidgetItem *item : {m_colorItem, m_textureItem, m_decalItem})
        item->setHidden(!material);
    // Comes after the pages were enabled for any material, because it narrows that: a texture or
    // decal page without an image is disabled again.
    bitsSelectionChanged();
    enableControls();
    updateThumbnails();
}

// Shows the page of the current row and decides whether it can be edited. For a material without a
// decal, the decal row still brings up the decal page, but disabled, since its settings have no
// image to act on. The colour page only needs a material. With no current row the shown page
// stays.
void MaterialEditor::bitsSelectionChanged()
{
    const int row = m_bitsList->currentRow();
    if (row >= 0)
        m_pages->setCurrentIndex(row);
    m_pages->setEnabled(true);
    const MaterialSP material = currentMaterial();
    if (!material || (row == DecalBit && !hasImage(material->decal))
        || (row == TextureBit && !hasImage(material->texture)))
        m_pages->setEnabled(false);
}

void MaterialEditor::onStackCurrentChanged(int)
{
    // remove() is true only if the page was marked by propertyChanged() while hidden, so a page
    // that missed nothing is not read again.
    if (m_stalePages.remove(m_pages->currentIndex()))
        pagePanel(Bit(m_pages->currentIndex()))->updateUI();
    // A stack takes its size hint from the largest of its pages, but counts a page with an ignored
    // policy as zero. Leaving only the current page with a real policy makes the scroll area fit
    // that page; otherwise the short colour page would scroll over the height of a layer page.
    for (int i = 0; i < m_pages->count(); ++i) {
        if (i == m_pages->currentIndex())
            m_pages->widget(i)->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        else
            m_pages->widget(i)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }
    m_pages->adjustSize();
}

void MaterialEditor::showColors()
{
    m_pages->setCurrentIndex(ColorBit);
}

void MaterialEditor::showTextures()
{
    m_pages->setCurrentIndex(TextureBit);
}

void MaterialEditor::showDecals()
{
    m_pages->setCurrentIndex(DecalBit);
}

// Remove takes every row shown selected, duplicate needs a material among
// them; a row inside a closed group is no one's to act on.
bool MaterialEditor::isActionEnabled(const QAction *action) const
{
    if (!action)
        return false;
    const QModelIndexList shown = m_materialsTree->shownSelectedIndexes();
    if (action == editDeleteAction())
        return !shown.isEmpty();
    if (action == editDuplicateAction())
        return !selectedObjects<MaterialSP>(m_controller->materialsModel, shown).isEmpty();
    return true;
}

// Applies the same conditions as isActionEnabled(), and the two have to stay in step, or a button
// and its menu entry would disagree. Remove is available for groups too, duplicate only with a
// material among the rows shown as selected.
void MaterialEditor::enableControls()
{
    const QModelIndexList shown = m_materialsTree->shownSelectedIndexes();
    const bool any = !shown.isEmpty();
    const bool current = !selectedObjects<MaterialSP>(m_controller->materialsModel, shown).isEmpty();
    m_removeButton->setEnabled(any);
    m_duplicateButton->setEnabled(current);
    m_addButton->setEnabled(true);
    m_addGroupButton->setEnabled(true);
    // The edit menu's entries are another target's while that one holds
    // them: a part pick re-selects this list while the editor is out of
    // sight.
    if (m_holdsEditActions) {
        setActionEnabled(editDeleteAction(), any);
        setActionEnabled(editDuplicateAction(), current);
    }
}

void MaterialEditor::setActive(bool active)
{
    // One list for every material editor: the edit menu has one delete and
    // one duplicate, bound to the editor that has the focus.
    static Vostrek::UI::ActionConnectionList s_connections;
    // The connections are made once, by the first editor to become active, and name their slots as
    // text. From then on only the target changes. The two slots must therefore keep their names
    // and stay declared as slots; a rename would still compile here and fail at run time.
    if (s_connections.isEmpty() && active) {
        if (QAction *action = editDeleteAction())
            s_connections.connectAction(action, SLOT(removeMaterial()));
        if (QAction *action = editDuplicateAction())
            s_connections.connectAction(action, SLOT(duplicateMaterial()));
    }
    // The swatch and texture editors inside this one bind the same two
    // entries and are activated before it: while one of them has the
    // focus, the entries stay that editor's.
    if (active && Vostrek::UI::ActionManager::currentTarget() != this) {
        m_holdsEditActions = false;
        return;
    }
    // Set together with the target, so that enableControls() touches the menu entries only while
    // they lead to this editor. Deactivating clears the target.
    m_holdsEditActions = active;
    s_connections.setTarget(active ? this : nullptr);
}

// Places the new material next to what is selected. A single selected group receives it as a
// child; with a material selected, or several rows, it goes under the parent of the first one;
// with nothing selected it goes to the top level.
void MaterialEditor::addMaterial()
{
    auto *model = m_controller->materialsModel;
    Project *project = m_controller->project.data();
    if (!model || !project)
        return;
    const QModelIndexList selection = m_materialsTree->selectedIndexes();
    QModelIndex parent;
    if (selection.size() == 1 && !selection.first().data(TreeObjectModelBase::IsItemRole).toBool())
        parent = selection.first();
    else if (!selection.isEmpty())
        parent = model->parent(selection.first());

    MaterialSP material(new Material);
    // skip
    material->name = ZarnObjectHelpers::uniqueName(project->m_materials, tr("Material"));
    material->identifier = ZarnObjectHelpers::uniqueIdentifier(project->m_materials);
    // Drawn before the row shows it.
    material->thumbnail();
    pushUndoAddTreeItem<MaterialSP>(m_controller, model, parent, material, tr("Add Material"));
}

// The filter is invalidated after the push, so that it judges the tree again with the new group in
// it.
void MaterialEditor::addGroup()
{
    pushUndoAddTreeGroup<MaterialSP>(m_controller, m_controller->materialsModel, m_materialsTree->selectedIndexes(),
                                     QStringLiteral("Add Material Group"), tr("New Group"), ZarnObjectSP());
    m_materialsTree->invalidateFilter();
    m_materialsTree->update();
}

void MaterialEditor::duplicateMaterial()
{
    QModelIndexList selection = m_materialsTree->shownSelectedIndexes();
    if (selection.isEmpty())
        return;
    // Brings the rows into the order given by compare(), so the command does not depend on the
    // order in which the view reports the selection.
    std::sort(selection.begin(), selection.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return compare(a, b) < 0; });
    auto *command =
        new UndoDuplicateTreeItems<MaterialSP, ZarnObjectSP>(m_controller, m_controller->materialsModel, selection);
    command->setText(tr("Duplicate Materials"));
    // push() runs the command and takes ownership of it, so the text has to be set before and the
    // pointer must not be used afterwards.
    m_controller->undoStack->push(command);
}

void MaterialEditor::removeMaterial()
{
    m_controller->removeMaterials(m_materialsTree->shownSelectedIndexes(), true);
    enableControls();
}

// A null material, or one that is not found in the tree, clears the selection instead of leaving
// the former one in place. Otherwise the found row replaces whatever was selected.
void MaterialEditor::setSelectedMaterial(MaterialSP material)
{
    const QModelIndex index =
        material ? findTreeIndex<MaterialSP>(m_controller->materialsModel, material) : QModelIndex();
    if (!index.isValid()) {
        if (QItemSelectionModel *selection = m_materialsTree->currentView()->selectionModel())
            selection->clear();
        return;
    }
    m_materialsTree->select(index, QItemSelectionModel::ClearAndSelect);
}

// The target group is described by its parent and its row there instead of by its own index. For a
// group that is the third row of the top level this is an invalid index and 2; for the top level
// itself it is an invalid index and -1.
void MaterialEditor::moveMaterials(const QModelIndex &parent, int row, const QModelIndexList &indexes)
{
    pushUndoMoveTreeItems<MaterialSP>(m_controller, m_controller->materialsModel, indexes,
                                      parent.isValid() ? parent.parent() : QModelIndex(),
                                      parent.isValid() ? parent.row() : -1, row,
                                      QStringLiteral("Reorder Materials"));
}

void MaterialEditor::resizeEvent(QResizeEvent *event)
{
    ViewerPanelClient::resizeEvent(event);
    adjustGridIconSize();
}

// Only looks on: the event goes to the base class in either case, so the scroll bar still handles
// it.
bool MaterialEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_materialsTree->gridView()->verticalScrollBar()
        && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        adjustGridIconSize();
    return ViewerPanelClient::eventFilter(watched, event);
}

// Widens the tiles so that a row of them fills the grid. With a base icon 60 wide, a grid of 300
// and no scroll bar, 289 are available, 289 / 64 gives 4 columns, and each icon becomes 289 / 4 -
// 4 = 68 wide. The integer divisions round down, so the row never exceeds the space. Only the
// width is fitted; the height stays at the base size.
void MaterialEditor::adjustGridIconSize()
{
    QAbstractItemView *grid = m_materialsTree->gridView();
    const QScrollBar *bar = grid->verticalScrollBar();
    const int scrollWidth = bar->isVisible() ? bar->width() : 0;
    const int available = grid->width() - 11 - scrollWidth;
    // At least one tile a row, however narrow the editor.
    const int columns = std::max(1, available / (m_gridIconSize.width() + 4));
    const int width = std::max(1, available / columns - 4);
    m_materialsTree->setIconSize(FilteredTree::GridPage, QSize(width, m_gridIconSize.height()));
    m_materialsTree->treeView()->resizeColumnToContents(0);
}

void MaterialEditor::splitterMoved()
{
    QSettings().setValue(QLatin1String(kSplitterSizesKey), m_splitter->saveState());
}

// Reads from the first selected material only. Without one it returns an invalid variant, and the
// panels are then shown disabled.
QVariant MaterialEditor::value(Property *property)
{
    const MaterialSP material = currentMaterial();
    return material ? material->property(property->name) : QVariant();
}

// Writes to all selected materials, although value() shows only the first: changing one row gives
// the whole selection the same value for that property and leaves the others alone. The controller
// is told whether the change is still going on, as during a drag.
void MaterialEditor::setValue(Property *property, const QVariant &value, ChangeFlags flags)
{
    if (!currentMaterial())
        return;
    m_controller->setObjectProperty<MaterialSP>(selectedMaterials(), property->name, property->label, value,
                                                flags == ContinuedChange, nullptr);
    if (property->name != QLatin1String("color"))
        return;
    // A swatch added from the open colour popup takes the colour being edited.
    if (m_swatchEditor && m_swatchEditor->isVisible())
        m_swatchEditor->setColor(value.canConvert<QColor>() ? value.value<QColor>() : QColor());
    updateThumbnails();
}

// Answers only for the first selected material, since that is the one on show. If "textureOpacity"
// changes while the texture page is open, the rows of that name are set again there and the colour
// and decal pages are marked stale. onStackCurrentChanged() refreshes a marked page when it is
// opened, and materialSelectionChanged() clears the marks.
void MaterialEditor::propertyChanged(ObjectSP object, const QString &name)
{
    const MaterialSP material = currentMaterial();
    if (!material || object.data() != material.data())
        return;
    // A drag changes one value of the material at every step: only the rows
    // of that value on the page shown read it again now (a colour wheel is
    // slow to redraw), the other pages when they are shown.
    for (int i = 0; i < m_pages->count(); ++i) {
        if (i != m_pages->currentIndex()) {
            m_stalePages.insert(i);
            continue;
        }
        QVector<Vostrek::PropertyUI::PropertyEditor *> editors;
        pagePanel(Bit(i))->getEditors(editors, QString());
        for (Vostrek::PropertyUI::PropertyEditor *editor : qAsConst(editors)) {
            if (editor->property()->name == name)
                editor->setValue(value(editor->property()));
        }
    }
    updateThumbnails();
}

// Repaints the tree for any material, since the one redrawn need not be selected to be visible
// there.
void MaterialEditor::thumbnailChanged(MaterialSP)
{
    m_materialsTree->currentView()->viewport()->update();
    updateThumbnails();
}

void MaterialEditor::thumbnailChanged(SwatchSP)
{
}

// The sRGB transfer curve for each channel: a straight line near black and a power curve above it.
// A linear 0.002 becomes 0.026 and a linear 0.5 becomes about 0.735. The alpha of the input is
// dropped and the result is opaque.
QColor MaterialEditor::encodeSRGB(const QColor &linear)
{
    auto encode = [](float v) {
        return v < 0.003130805f ? 12.92f * v : 1.055f * std::pow(v, 0.41666666f) - 0.055f;
    };
    QColor result;
    result.setRgbF(encode(float(linear.redF())), encode(float(linear.greenF())), encode(float(linear.blueF())), 1.0);
    return result;
}

// Refreshes icon and text of the three rows from the first selected material. Without one they get
// neutral texts, so nothing of the former material remains in them.
void MaterialEditor::updateThumbnails()
{
    const MaterialSP material = currentMaterial();
    if (!material) {
        m_colorItem->setData(Qt::DecorationRole, addIcon());
        m_colorItem->setData(Qt::DisplayRole, tr("None"));
        m_textureItem->setData(Qt::DecorationRole, addIcon());
        m_textureItem->setData(Qt::DisplayRole, tr("Add Texture"));
        m_decalItem->setData(Qt::DecorationRole, addIcon());
        m_decalItem->setData(Qt::DisplayRole, tr("Add Decal"));
        m_bitsList->viewport()->update();
        return;
    }

    // A linked swatch takes precedence: the row then shows the swatch's thumbnail and name, and
    // the material's own colour is painted only without a link.
    if (material->swatch) {
        m_colorItem->setData(Qt::DecorationRole, material->swatch->thumbnail());
        m_colorItem->setData(Qt::DisplayRole, tr("Color : ") + material->swatch->name);
    } else {
        // The painted square and the numbers follow two separate settings. With a linear colour of
        // 0.5 in each channel and only the input setting on, the square is filled with the plain
        // 0.5 while the text reads 0.74 0.74 0.74.
        const QColor shown = displaySRGB() ? encodeSRGB(material->color) : material->color;
        ApplicationServices *application = ApplicationServices::instance();
        const QColor caption =
            application && application->inputSRGB() ? encodeSRGB(material->color) : material->color;
        QPixmap pixmap(48, 48);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            painter.fillRect(QRect(0, 0, 48, 48), shown);
        }
        QIcon icon(pixmap);
        // A selected row shows the colour untinted.
        icon.addPixmap(pixmap, QIcon::Selected, QIcon::Off);
        m_colorItem->setData(Qt::DecorationRole, icon);
        m_colorItem->setData(Qt::DisplayRole, QString::asprintf("Color : %.2f %.2f %.2f", caption.redF(),
                                                                caption.greenF(), caption.blueF()));
    }

    // Both layers follow one rule: with an image the row shows its thumbnail and name, otherwise
    // the add icon and an invitation to add one. "None" counts as no image here, so its name does
    // not appear.
    auto layerRow = [](QListWidgetItem *item, const TextureSP &texture, const QString &prefix,
                       const QString &empty) {
        if (hasImage(texture)) {
            item->setData(Qt::DecorationRole, texture->thumbnail());
            item->setData(Qt::DisplayRole, prefix + texture->name);
        } else {
            item->setData(Qt::DecorationRole, addIcon());
            item->setData(Qt::DisplayRole, empty);
        }
    };
    layerRow(m_textureItem, material->texture, tr("Texture: "), tr("Add Texture"));
    layerRow(m_decalItem, material->decal, tr("Decal: "), tr("Add Decal"));
    m_bitsList->viewport()->update();
}

// The row number is taken as a Bit. Without a material there is nothing a pick could be applied
// to, so no popup opens.
void MaterialEditor::showPopup(const QModelIndex &index)
{
    if (!currentMaterial())
        return;
    switch (index.row()) {
    case ColorBit:
        showColorPopup();
        break;
    case TextureBit:
        showTexturePopup();
        break;
    case DecalBit:
        showDecalPopup();
        break;
    default:
        break;
    }
}

void MaterialEditor::showColorPopup()
{
    if (const MaterialSP material = currentMaterial())
        m_swatchEditor->setColor(material->color);
    // The colour page stays usable while the popup is open.
    if (m_popupHost && m_swatchEditor)
        m_popupHost->showPopup(m_swatchEditor, {m_colorPanel});
}

// Names no inside widgets, unlike the colour popup, so the texture page is not exempted from
// closing it.
void MaterialEditor::showTexturePopup()
{
    if (m_popupHost && m_textureEditor)
        m_popupHost->showPopup(m_textureEditor, {});
}

void MaterialEditor::showDecalPopup()
{
    if (m_popupHost && m_decalEditor)
        m_popupHost->showPopup(m_decalEditor, {});
}

// The swatch must not be null, as it is read without a test; both callers check it first. The
// change is passed on as a finished one, not as part of a drag.
void MaterialEditor::applyColor(const SwatchSP &swatch)
{
    // The materials take a copy of the swatch's colour; their swatch link
    // stays as it is.
    m_controller->setObjectProperty<MaterialSP>(selectedMaterials(), QStringLiteral("color"), tr("Colour"),
                                                QVariant(swatch->color), false, nullptr);
    updateThumbnails();
}

// Follows the selection in the swatch popup. The swatch the material is already linked to is
// ignored, which keeps the re-selection made by materialSelectionChanged() from writing a colour.
void MaterialEditor::setSwatch()
{
    const MaterialSP material = currentMaterial();
    if (!material)
        return;
    const SwatchSP swatch = m_swatchEditor->selectedSwatch();
    if (!swatch || swatch == material->swatch)
        return;
    applyColor(swatch);
}

// A double click is a deliberate choice: it applies the swatch even if the material is already
// linked to it. The popup closes in any case, also when the index holds no swatch.
void MaterialEditor::setSwatch(const QModelIndex &index)
{
    if (currentMaterial() && index.isValid()) {
        const SwatchSP swatch = index.data(TreeObjectModelBase::ObjectRole).value<SwatchSP>();
        if (swatch)
            applyColor(swatch);
    }
    closePopup(ColorBit);
}

// Shared by texture and decal and by both ways of picking. A selection takes the editor's selected
// texture and is dropped if it changes nothing; a double click takes the texture of the clicked
// row and is applied without that test. A null texture ends either way early, so removing an image
// means picking "None", not passing null.
void MaterialEditor::applyLayer(TextureEditor *editor, const QString &key, const QString &label,
                                bool byDoubleClick, const QModelIndex &index)
{
    const MaterialSP material = currentMaterial();
    if (!material)
        return;
    TextureSP texture;
    if (byDoubleClick) {
        if (!index.isValid())
            return;
        texture = index.data(TreeObjectModelBase::ObjectRole).value<TextureSP>();
    } else {
        texture = editor->selectedTexture();
    }
    if (!texture)
        return;
    if (!byDoubleClick) {
        // Compares with the layer being edited, chosen by the key. A material holding an image
        // that gets "None" passes this test, since the held texture is set and differs, and so its
        // image is removed.
        const TextureSP held = key == QLatin1String("texture") ? material->texture : material->decal;
        // Picking "None" for a material without an image changes nothing;
        // this is also what keeps the editor's own re-selection silent.
        if (texture == held || (!held && texture->identifier == 0))
            return;
    }
    m_controller->setObjectProperty<MaterialSP>(selectedMaterials(), key, label, QVariant::fromValue(texture), false,
                                                nullptr);
    updateThumbnails();
    // The page was disabled if the layer had no image, and no row change follows a pick to correct
    // that. Picking an image enables it, picking "None" disables it.
    if (!byDoubleClick)
        m_pages->setEnabled(texture->identifier != 0);
}

void MaterialEditor::setTexture()
{
    applyLayer(m_textureEditor, QStringLiteral("texture"), tr("Texture"), false, QModelIndex());
}

void MaterialEditor::setTexture(const QModelIndex &index)
{
    applyLayer(m_textureEditor, QStringLiteral("texture"), tr("Texture"), true, index);
}

void MaterialEditor::setDecal()
{
    applyLayer(m_decalEditor, QStringLiteral("decal"), tr("Decal"), false, QModelIndex());
}

void MaterialEditor::setDecal(const QModelIndex &index)
{
    applyLayer(m_decalEditor, QStringLiteral("decal"), tr("Decal"), true, index);
    closePopup(DecalBit);
}

} // namespace Prax
