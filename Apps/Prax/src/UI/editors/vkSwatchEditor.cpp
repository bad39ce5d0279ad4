/*
 * Lists the project's swatches as icons, with buttons to add, remove and duplicate them and a
 * colour property for the selected one. The rows come from the controller's swatch model through a
 * proxy, and edits go to the controller instead of being written to the model. Removing,
 * duplicating and editing all start from selectedSwatch. A selection change runs enableControls,
 * which refreshes the buttons, the panel and, while this editor is active, the edit menu's
 * entries; setActive decides which editor those entries reach.
 */
#include "UI/editors/vkSwatchEditor.h"

#include "UI/common/vkActionConnectionList.h"
#include "UI/common/vkActionManager.h"
#include "UI/common/vkEditActions.h"
#include "UI/common/vkIcons.h"
#include "UI/common/vkPrompter.h"
#include "UI/common/vkToolButton.h"
#include "UI/controller/vkProjectController.h"
#include "UI/models/vkZarnObjectModel.h"
#include "UI/widgets/vkButtonListView.h"
#include "UI/widgets/vkFilteredList.h"

#include "Model/objects/vkSwatch.h"
#include "Model/objects/vkTreeObjectModelBase.h"
#include "Model/objects/vkZarnObjectHelpers.h"
#include "Model/project/vkProject.h"

#include <property/vkProperty.h>
#include <property/vkPropertyEditorPanel.h>

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

namespace Prax {

SwatchEditor::SwatchEditor(ProjectController *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_list = new FilteredList(QStringLiteral("swatchesList"), nullptr, nullptr, FilteredList::Switchable,
                              QAbstractItemView::SingleSelection);
    if (m_controller)
        m_list->setModel(m_controller->swatchesModel);
    QAbstractItemView *view = m_list->listView();
    // Slots run in the order they were connected, so the controls already match the new selection
    // when selectionChanged goes out.
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &SwatchEditor::enableControls);
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &SwatchEditor::selectionChanged);
    connect(view, &QAbstractItemView::doubleClicked, this, &SwatchEditor::doubleClicked);
    // The view is the context object, so the connection ends with it and the lambda cannot run on
    // a deleted view.
    if (m_controller)
        connect(m_controller, qOverload<Prax::SwatchSP>(&ProjectController::thumbnailChanged), view,
                [view] { view->viewport()->update(); });

    m_list->setToIconView();
    m_list->setIconViewChecked(FilteredList::IconMode);
    view->setDragEnabled(true);
    view->setDragDropMode(QAbstractItemView::DragOnly);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 2, 6, 6);
    struct ButtonSpec
    {
        // Points at the member that receives the button, so that the loop below fills m_addButton
        // and the others before the layout and enableControls use them.
        ToolButton **button;
        QIcon icon;
        QString toolTip;
        void (SwatchEditor::*slot)();
    };
    const ButtonSpec specs[] = {
        {&m_addButton, standardIcon(AddIcon, QPalette::Shadow), tr("Create a new swatch."), &SwatchEditor::addSwatch},
        {&m_removeButton, standardIcon(RemoveIcon, QPalette::Shadow), tr("Remove the selected swatch."),
         &SwatchEditor::removeSwatch},
        {&m_duplicateButton, makeIcon(QStringLiteral("icons:Duplicate.png"), QPalette::Shadow),
         tr("Duplicate the selected swatch."), &SwatchEditor::duplicateSwatch},
    };
    for (const ButtonSpec &spec : specs) {
        auto *button = new ToolButton(this);
        button->setIcon(spec.icon);
        button->setToolTip(spec.toolTip);
        button->setProperty("group", QLatin1String("round"));
        connect(button, &QToolButton::clicked, this, spec.slot);
        *spec.button = button;
    }
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_removeButton);
    buttons->addStretch();
    buttons->addWidget(m_duplicateButton);

    namespace P = Vostrek::PropertyUI;
    m_colorProperty.reset(new P::Property(QStringLiteral("color"), QString(), P::kPropertyTypeColor));
    m_colorProperty->setHint(P::kPropertyHintFullWidth, true);
    // The panel gets this editor as its delegate: it reads the colour through value and writes it
    // through setValue, both of which act on the selected swatch.
    m_panel.reset(new P::PropertyEditorPanel({m_colorProperty.get()}, this, nullptr));
    m_panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    layout->addWidget(m_list);
    layout->addLayout(buttons);

    // Has to come after the buttons are created, because setSwatches runs enableControls, which
    // dereferences them.
    setSwatches(m_controller && m_controller->project ? m_controller->project->m_swatches : QVector<SwatchSP>());
}

SwatchEditor::~SwatchEditor()
{
    // The panel's editors call back into this editor.
    m_panel.reset();
}

QSize SwatchEditor::sizeHint() const
{
    return QSize(280, 200);
}

// Replaces the stored vector only; the rows shown are those of the model set in the constructor.
void SwatchEditor::setSwatches(const QVector<SwatchSP> &swatches)
{
    m_swatches = swatches;
    enableControls();
}

// Null unless exactly one row is selected, which callers take as nothing to act on.
SwatchSP SwatchEditor::selectedSwatch() const
{
    const QModelIndexList rows = m_list->listView()->selectionModel()->selectedRows();
    if (rows.size() != 1)
        return SwatchSP();
    return rows.first().data(TreeObjectModelBase::ObjectRole).value<SwatchSP>();
}

// Searches the source model, not the proxy, so a swatch is found even when the filter hides it. A
// null or unknown swatch clears the selection.
void SwatchEditor::selectSwatch(const SwatchSP &swatch)
{
    QAbstractItemModel *source = m_list->sourceModel();
    QItemSelectionModel *selection = m_list->listView()->selectionModel();
    if (source && swatch) {
        for (int row = 0; row < source->rowCount(); ++row) {
            const QModelIndex index = source->index(row, 0);
            if (index.data(TreeObjectModelBase::ObjectRole).value<SwatchSP>() != swatch)
                continue;
            // For a row the filter hides this is an invalid index, and ClearAndSelect with it
            // leaves nothing selected.
            const QModelIndex shown = m_list->proxyModel()->mapFromSource(index);
            selection->select(shown, QItemSelectionModel::ClearAndSelect);
            m_list->listView()->scrollTo(shown);
            return;
        }
    }
    selection->clearSelection();
}

// Sets the colour the next addSwatch starts from; the selected swatch keeps its own.
void SwatchEditor::setColor(const QColor &color)
{
    m_newSwatchColor = color;
}

void SwatchEditor::setValue(Vostrek::PropertyUI::Property *property, const QVariant &value, ChangeFlags flags)
{
    const SwatchSP swatch = selectedSwatch();
    if (!swatch || !property || !m_controller)
        return;
    // The flag is compared for equality, so only a plain ContinuedChange is passed on as a
    // continued edit.
    m_controller->setObjectProperty(QVector<ObjectSP>{swatch}, property->name, property->label, value,
                                    flags == ContinuedChange, nullptr);
}

// An invalid QVariant stands for no selected swatch. Otherwise the property's name is looked up on
// the swatch itself, the same name setValue writes to.
QVariant SwatchEditor::value(Vostrek::PropertyUI::Property *property)
{
    const SwatchSP swatch = selectedSwatch();
    if (!swatch || !property)
        return QVariant();
    return swatch->property(property->name);
}

void SwatchEditor::setActive(bool active)
{
    // One list for every swatch editor: the edit menu has one delete and
    // one duplicate, bound to the editor that has the focus.
    static Vostrek::UI::ActionConnectionList s_connections;
    // Connected once for all instances; the slots are given by name, so they apply to whichever
    // editor is the target. If neither action exists yet, the list stays empty and the next call
    // tries again.
    if (s_connections.isEmpty()) {
        if (QAction *action = editDeleteAction())
            s_connections.connectAction(action, SLOT(removeSwatch()));
        if (QAction *action = editDuplicateAction())
            s_connections.connectAction(action, SLOT(duplicateSwatch()));
    }
    // Set before enableControls, which touches the edit menu's entries only when this is true.
    m_holdsEditActions = active;
    // Deactivating passes null whichever editor is the current target, so when focus moves between
    // two swatch editors, the old one must be deactivated before the new one is activated.
    s_connections.setTarget(active ? this : nullptr);
    enableControls();
}

// Only delete and duplicate depend on the selection; other actions, and a null one, report
// enabled.
bool SwatchEditor::isActionEnabled(const QAction *action) const
{
    if (action && (action == editDeleteAction() || action == editDuplicateAction()))
        return !selectedSwatch().isNull();
    return true;
}

void SwatchEditor::addSwatch()
{
    if (!m_controller || !m_controller->project)
        return;
    const QVector<SwatchSP> &swatches = m_controller->project->m_swatches;
    SwatchSP swatch(new Swatch);
    // Name and identifier are both chosen against the swatches already in the project, so this has
    // to happen before the new one is added.
    swatch->name = ZarnObjectHelpers::uniqueName(swatches, tr("Swatch"));
    swatch->identifier = ZarnObjectHelpers::uniqueIdentifier(swatches);
    swatch->color = m_newSwatchColor;
    m_controller->addSwatch(swatch, nullptr);
    // Relies on the controller having put the new swatch at the end of the project's list.
    selectLastRow();
}

void SwatchEditor::removeSwatch()
{
    const SwatchSP swatch = selectedSwatch();
    if (!swatch || !m_controller || !m_controller->project)
        return;
    const QStringList users = m_controller->project->whatUses(swatch);
    // An unused swatch goes without a question. For a used one the prompt names just the first
    // user, however many there are, and defaults to No.
    if (!users.isEmpty()) {
        const QString text =
            QCoreApplication::translate("QApplication",
                                        "The swatch \"%1\" is used by material \"%2\".\n\nAre you sure you want "
                                        "to remove it?")
                .arg(swatch->name, users.first());
        const QMessageBox::StandardButton answer =
            Prompt::question(nullptr, QCoreApplication::translate("QApplication", "Are You Sure?"), text,
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    m_controller->removeSwatch(swatch);
    enableControls();
}

void SwatchEditor::duplicateSwatch()
{
    const SwatchSP source = selectedSwatch();
    if (!source || !m_controller || !m_controller->project)
        return;
    const QVector<SwatchSP> &swatches = m_controller->project->m_swatches;
    SwatchSP copy(new Swatch(*source));
    QString base = source->name;
    // Strips an earlier copy number so that suffixes don't pile up: for "Red copy 2" the match
    // starts at 3, the base becomes "Red", and "Red copy" is what uniqueName is asked for.
    const QRegularExpressionMatch numbered = QRegularExpression(QStringLiteral(" copy [0-9]+$")).match(base);
    if (numbered.hasMatch())
        base.truncate(numbered.capturedStart());
    copy->name = ZarnObjectHelpers::uniqueName(swatches, tr("%1 copy").arg(base));
    // The copy was made from the source swatch, so it needs an identifier of its own to be told
    // apart from it.
    copy->identifier = ZarnObjectHelpers::uniqueIdentifier(swatches);
    m_controller->addSwatch(copy, nullptr);
    selectLastRow();
}

void SwatchEditor::enableControls()
{
    const bool enabled = !selectedSwatch().isNull();
    m_removeButton->setEnabled(enabled);
    m_duplicateButton->setEnabled(enabled);
    // Makes the panel read its value again, as the selected swatch may be another one. The panel
    // is null while the destructor tears it down.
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

// Callers must have checked the controller and its project, which are dereferenced here without a
// test.
void SwatchEditor::selectLastRow()
{
    // While a filter hides rows this may be another swatch or none.
    QAbstractItemView *view = m_list->listView();
    // A row number of the full list used on the filtered model: with five swatches it is 4, and if
    // the filter shows only two rows, index(4, 0) is invalid and the selection is cleared.
    const int last = m_controller->project->m_swatches.size() - 1;
    const QModelIndex index = view->model()->index(last, 0);
    if (!index.isValid()) {
        view->selectionModel()->clearSelection();
        return;
    }
    view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    view->scrollTo(index, QAbstractItemView::EnsureVisible);
}

} // namespace Prax
