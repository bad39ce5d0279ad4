/*
 * Puts the project's textures in a selectable list and turns buttons, edit menu entries and
 * dropped files into calls on the project controller. The list's selection is the state the
 * methods share: they read it from the view when called and keep no copy. A selection change runs
 * enableControls, which updates the buttons, the settings panel and, while this editor holds them,
 * the menu entries. The panel works the other way round, reading the first selected texture
 * through value and writing to all selected ones through setValue. An import or a duplication ends
 * by selecting the last row, which sends the new selection down the same path.
 */
#include "UI/editors/vkTextureEditor.h"

#include "UI/common/vkActionConnectionList.h"
#include "UI/common/vkActionManager.h"
#include "UI/common/vkEditActions.h"
#include "UI/common/vkIcons.h"
#include "UI/common/vkPrompter.h"
#include "UI/common/vkToolButton.h"
#include "UI/controller/vkProjectController.h"
#include "UI/widgets/vkButtonListView.h"
#include "UI/widgets/vkFilteredList.h"
#include "UI/widgets/vkIconOverlayItemDelegate.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkTreeObjectModelBase.h"
#include "Model/objects/vkZarnObjectHelpers.h"
#include "Model/project/vkProject.h"

#include <property/vkProperty.h>
#include <property/vkPropertyEditorPanel.h>

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

namespace Prax {

namespace {

// Expects at least one user: the caller skips the question for a texture that nothing uses.
QString removalQuestion(const TextureSP &texture, const QStringList &users)
{
    if (users.size() == 1)
        return QCoreApplication::translate("QApplication",
                                           "The texture \"%1\" is used by material \"%2\".\n\nAre you sure you "
                                           "want to remove it?")
            .arg(texture->name, users.first());
    // The text holds the outermost quotes and the join adds the inner ones, so users A, B and C
    // read as used 3 times, by: "A", "B", "C".
    return QCoreApplication::translate("QApplication",
                                       "The texture \"%1\" is used %2 times, by: \"%3\".\n\nAre you sure you want "
                                       "to remove it?")
        .arg(texture->name)
        .arg(users.size())
        .arg(users.join(QStringLiteral("\", \"")));
}

} // namespace

TextureEditor::TextureEditor(ProjectController *controller, QAbstractItemModel *textures, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_list = new FilteredList(QStringLiteral("texturesList"), nullptr, nullptr, FilteredList::Switchable,
                              QAbstractItemView::ExtendedSelection);
    m_list->setAcceptedDrops(FilteredList::UrlDrops);
    setFocusProxy(m_list);
    m_list->setModel(textures);
    QAbstractItemView *view = m_list->listView();
    // Connected after setModel, because a Qt view gets a new selection model along with its model.
    // The slot comes before the signal on the next line: Qt calls connections in the order they
    // were made, so the controls are up to date when outside listeners hear of the change.
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TextureEditor::enableControls);
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TextureEditor::selectionChanged);
    connect(view, &QAbstractItemView::doubleClicked, this, &TextureEditor::doubleClicked);
    connect(m_list, &FilteredList::droppedUrls, this, &TextureEditor::importTextures);

    // The view buttons keep the stored layout's check: only the view
    // switches here.
    m_list->setToIconView();
    // The view itself only starts drags; dropped files arrive through the list's droppedUrls
    // signal, connected above.
    view->setDragEnabled(true);
    view->setDragDropMode(QAbstractItemView::DragOnly);
    view->setItemDelegate(new IconOverlayItemDelegate(m_controller, view));

    struct ButtonSpec
    {
        ToolButton *button;
        QIcon icon;
        QString toolTip;
        void (TextureEditor::*slot)();
    };
    m_addButton = new ToolButton(this);
    m_removeButton = new ToolButton(this);
    // Made without a parent, so the unique_ptr is its one owner; a parent widget would delete it
    // as well.
    m_duplicateButton.reset(new ToolButton);
    const ButtonSpec specs[] = {
        {m_addButton, standardIcon(AddIcon, QPalette::Shadow), tr("Create a new texture."), &TextureEditor::addTexture},
        {m_removeButton, standardIcon(RemoveIcon, QPalette::Shadow), tr("Remove the selected texture."),
         &TextureEditor::removeTextures},
        {m_duplicateButton.get(), makeIcon(QStringLiteral("icons:Duplicate.png"), QPalette::Shadow),
         tr("Duplicate the selected texture."), &TextureEditor::duplicateTexture},
    };
    for (const ButtonSpec &spec : specs) {
        spec.button->setIcon(spec.icon);
        spec.button->setToolTip(spec.toolTip);
        spec.button->setProperty("group", QLatin1String("round"));
        connect(spec.button, &QToolButton::clicked, this, spec.slot);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 2, 6, 6);
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_removeButton);
    buttons->addStretch();

    namespace P = Vostrek::PropertyUI;
    m_properties.emplace_back(
        new P::Property(QStringLiteral("texture_advSettingsGrp"), tr("Settings"), P::kPropertyTypeBeginGroup));
    // The name doubles as the key: setValue compares against it, and value asks the texture for
    // the property of that name. Renaming it here means changing both ends.
    m_properties.emplace_back(new P::Property(QStringLiteral("reference"), tr("Reference"), P::kPropertyTypeBoolean));
    m_properties.back()->setHint(P::kPropertyHintBoolHideLabel, true);
    // The panel is given plain pointers, while ownership stays with m_properties.
    QVector<P::Property *> properties;
    for (const auto &property : m_properties)
        properties.append(property.get());
    m_settings = new QWidget(this);
    auto *settingsLayout = new QVBoxLayout(m_settings);
    settingsLayout->setContentsMargins(0, 0, 0, 0);
    m_panel = new P::PropertyEditorPanel(properties, this, nullptr);
    m_panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    settingsLayout->addWidget(m_panel);

    layout->addWidget(m_list);
    layout->addLayout(buttons);
    layout->addWidget(m_settings);

    // No selection change has been signalled yet, so the buttons get their first state here.
    enableControls();
}

TextureEditor::~TextureEditor()
{
    // The panel's editors point at the properties, which go with this
    // object's members, before QWidget would delete the panel.
    delete m_panel;
    // A deleted child leaves its parent's list, so QWidget's own cleanup does not delete the panel
    // again. The null is what enableControls tests for.
    m_panel = nullptr;
}

QSize TextureEditor::sizeHint() const
{
    return QSize(280, 300);
}

void TextureEditor::setIconSize(int mode, const QSize &size)
{
    m_list->setIconSize(mode, size);
}

void TextureEditor::setGridSize(int mode, const QSize &size)
{
    m_list->setGridSize(mode, size);
}

TextureSP TextureEditor::selectedTexture() const
{
    // First in the order the selection model reports, which need not be the topmost row on screen.
    const QModelIndexList rows = m_list->listView()->selectionModel()->selectedRows();
    return rows.isEmpty() ? TextureSP() : rows.first().data(TreeObjectModelBase::ObjectRole).value<TextureSP>();
}

// Returns a list of its own, so callers can loop over it while their changes to the project alter
// the model and the selection.
QList<TextureSP> TextureEditor::selectedTextures() const
{
    QList<TextureSP> textures;
    for (const QModelIndex &row : m_list->listView()->selectionModel()->selectedRows())
        textures.append(row.data(TreeObjectModelBase::ObjectRole).value<TextureSP>());
    return textures;
}

void TextureEditor::selectTexture(const TextureSP &texture)
{
    QAbstractItemModel *source = m_list->sourceModel();
    QItemSelectionModel *selection = m_list->listView()->selectionModel();
    // Walks the source model, not the filtered one, so the position of a texture does not depend
    // on the filter. Without a source model the loop is skipped and the selection cleared.
    for (int row = 0; source && row < source->rowCount(); ++row) {
        const QModelIndex index = source->index(row, 0);
        const TextureSP held = index.data(TreeObjectModelBase::ObjectRole).value<TextureSP>();
        // Given a texture, the very same object must match. Given null, the row whose texture has
        // identifier 0 matches, which is "None".
        const bool match = texture ? held == texture : held && held->identifier == 0;
        if (!match)
            continue;
        // A match that the filter hides maps to an invalid index, and ClearAndSelect with that
        // leaves nothing selected.
        selection->select(m_list->proxyModel()->mapFromSource(index), QItemSelectionModel::ClearAndSelect);
        // Selecting a row that is already the selection signals no change, so the panel is
        // refreshed directly.
        m_panel->updateUI();
        return;
    }
    selection->clearSelection();
}

void TextureEditor::setValue(Vostrek::PropertyUI::Property *property, const QVariant &value, ChangeFlags flags)
{
    Q_UNUSED(flags);
    if (!property || property->name != QLatin1String("reference") || !m_controller)
        return;
    // Writes to the whole selection although value shows just the first texture, so one click
    // brings a mixed selection to the same state.
    for (const TextureSP &texture : selectedTextures()) {
        m_controller->setTextureReferencing(texture, value.toBool());
        m_controller->applyObjectProperty(texture, property->name, value);
    }
}

QVariant TextureEditor::value(Vostrek::PropertyUI::Property *property)
{
    const TextureSP texture = selectedTexture();
    // An invalid QVariant tells the panel that there is no value to show.
    if (!texture || !property)
        return QVariant();
    return texture->property(property->name);
}

void TextureEditor::setActive(bool active)
{
    // One list for every texture editor, as for the other editors.
    static Vostrek::UI::ActionConnectionList s_connections;
    // Filled on the first call by any texture editor. If neither menu entry exists yet, the list
    // stays empty and the next call tries again.
    if (s_connections.isEmpty()) {
        // SLOT names are looked up at run time, so renaming removeTextures or duplicateTexture
        // would still compile with the old name here.
        if (QAction *action = editDeleteAction())
            s_connections.connectAction(action, SLOT(removeTextures()));
        if (QAction *action = editDuplicateAction())
            s_connections.connectAction(action, SLOT(duplicateTexture()));
    }
    // Set before enableControls runs, which touches the menu entries only while this is true.
    m_holdsEditActions = active;
    // The target is shared, and deactivating any texture editor resets it. When one editor takes
    // over from another, the old one must be deactivated first.
    s_connections.setTarget(active ? this : nullptr);
    enableControls();
}

bool TextureEditor::isActionEnabled(const QAction *action) const
{
    // The null test matters because the lookups can return null too: without it, a null action
    // would equal a menu entry that does not exist.
    if (action && (action == editDeleteAction() || action == editDuplicateAction()))
        return canRemove();
    return true;
}

bool TextureEditor::canRemove() const
{
    // The first selected texture alone decides. A "None" further along in the selection is skipped
    // by removeTextures itself.
    const TextureSP texture = selectedTexture();
    return texture && texture->identifier != 0;
}

void TextureEditor::importTextures(const QStringList &urls)
{
    if (!m_controller || !m_controller->importTextures(urls))
        return;
    // Selects before emitting, so a listener that asks for the selected texture gets the new
    // selection.
    if (m_controller->project && !m_controller->project->m_textures.isEmpty())
        selectLastRow();
    emit textureLoaded(true);
}

void TextureEditor::addTexture()
{
    QString folder;
    if (m_controller && m_controller->project)
        folder = QFileInfo(m_controller->project->projectFilePath()).absolutePath();
    importTextures(Prompt::getOpenFileNames(nullptr, tr("Choose Texture Files"), folder));
}

void TextureEditor::removeTextures()
{
    if (!m_controller || !m_controller->project)
        return;
    // Kept outside the loop, so one "yes to all" covers the remaining textures of this call but
    // not the next removal.
    bool yesToAll = false;
    for (const TextureSP &texture : selectedTextures()) {
        // "None" stands for no texture in every material: it stays.
        if (!texture || texture->identifier == 0)
            continue;
        const QStringList users = m_controller->project->whatUses(texture);
        if (!users.isEmpty() && !yesToAll) {
            // Any answer but the two kinds of yes ends the loop without restoring what went
            // before. With A, B and C selected and A unused, A goes without a question; Cancel at
            // B then keeps B and C, but A stays removed.
            const int answer =
                askAreYouSure(removalQuestion(texture, users),
                              QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::Cancel, QMessageBox::Cancel);
            if (answer == QMessageBox::YesToAll)
                yesToAll = true;
            else if (answer != QMessageBox::Yes)
                return;
        }
        m_controller->removeTexture(texture);
        enableControls();
    }
}

void TextureEditor::duplicateTexture()
{
    const TextureSP source = selectedTexture();
    if (!source || !m_controller || !m_controller->project)
        return;
    Project *project = m_controller->project.data();
    // Starts as a copy of the whole texture, so whatever must differ from the source has to be
    // reset below, before the copy is added.
    TextureSP copy(new Texture(*source));
    // The source's bytes may be held only by the project file, under the
    // source's identifier: the copy keeps its own, to be saved under its own.
    if (source->saved && project->m_projectFile)
        copy->fileData = project->m_projectFile->readTexture(source);
    copy->saved = false;
    // Strips a numbered ending so that endings do not pile up: "Brick copy 2" becomes "Brick", and
    // "Brick copy" goes to uniqueName. A name without the number is kept whole.
    QString base = source->name;
    const QRegularExpressionMatch numbered = QRegularExpression(QStringLiteral(" copy [0-9]+$")).match(base);
    if (numbered.hasMatch())
        base.truncate(numbered.capturedStart());
    // Name and identifier are worked out before the copy joins the list, so it cannot clash with
    // itself.
    copy->name = ZarnObjectHelpers::uniqueName(project->m_textures, tr("%1 copy").arg(base));
    copy->identifier = ZarnObjectHelpers::uniqueIdentifier(project->m_textures);
    // As an import does: a copy of a texture that follows its file follows
    // it too, watched on its own.
    copy->reference = false;
    m_controller->setTextureReferencing(copy, source->reference);
    m_controller->addTexture(copy);
    selectLastRow();
}

void TextureEditor::enableControls()
{
    const bool enabled = canRemove();
    m_removeButton->setEnabled(enabled);
    m_duplicateButton->setEnabled(enabled);
    if (m_panel)
        m_panel->updateUI();
    // The edit menu's entries are another target's while that one holds
    // them: the material editor re-selects this list on every pick.
    if (!m_holdsEditActions)
        return;
    if (QAction *action = editDeleteAction())
        action->setEnabled(enabled);
    if (QAction *action = editDuplicateAction())
        action->setEnabled(enabled);
}

void TextureEditor::selectLastRow()
{
    QAbstractItemView *view = m_list->listView();
    // Callers have checked the controller and the project, which are used here directly. With 5
    // textures this asks for row 4; with none it asks for row -1, which gives an invalid index and
    // clears the selection.
    const QModelIndex index = view->model()->index(m_controller->project->m_textures.size() - 1, 0);
    if (!index.isValid()) {
        view->selectionModel()->clearSelection();
        return;
    }
    view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    view->scrollTo(index, QAbstractItemView::EnsureVisible);
}

} // namespace Prax
