/*
 * Builds the part panel and links its list to the controller. Controller signals come in to
 * refilter, repaint or switch the editing mode, and a selection change in the list rebuilds the
 * set of valid materials before it is announced to the outside. Commands go the other way: the
 * selection is read from the list at the moment of the command and handed to the controller, which
 * does the edit. Without a controller the panel can still be built, and its commands then leave
 * the project alone.
 */
#include "UI/panels/vkPartPanel.h"

#include "UI/common/vkActionManager.h"
#include "UI/widgets/vkFilteredGridView.h"
#include "UI/widgets/vkFilteredTreeView.h"
#include "UI/common/vkIcons.h"
#include "UI/panels/vkPartList.h"
#include "UI/models/vkPartModel.h"
#include "UI/panels/vkPartProxyModel.h"
#include "UI/common/vkToolButton.h"

#include "Model/looks/vkPartState.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/project/vkProject.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace Prax {

PartPanel::PartPanel(ProjectController *controller_, QWidget *parent)
    : QWidget(parent)
    , controller(controller_)
{
    setObjectName(QStringLiteral("partPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    setMinimumWidth(220);
    setMaximumWidth(350);

    // The proxy comes before the list, whose constructor takes it. It listens to property changes
    // so that collapsing a group refilters the rows.
    proxy = new PartProxyModel(controller, this);
    if (controller)
        connect(controller, &ProjectController::propertyChanged, proxy, &PartProxyModel::onPropertyChanged);

    auto *body = new QWidget(this);
    list = new PartList(controller, body, proxy);

    // The signal is overloaded, and qOverload<> picks the form without arguments.
    connect(list, qOverload<>(&FilteredTree::selectionChanged), this, &PartPanel::partSelectionChanged);
    if (controller) {
        // The list is the context object of this connection, so the lambda is not called once the
        // list is destroyed.
        connect(controller, &ProjectController::partPropertyChanged, list, [this] { list->update(); });
        connect(controller, &ProjectController::editModeChanged, this, &PartPanel::editModeChanged);
        connect(controller, &ProjectController::partThumbnailsChanged, this, &PartPanel::updateThumbnails);
    }
    connect(list, &FilteredTree::moveItems, this, &PartPanel::moveItems);

    removeButton = new ToolButton(body);
    removeButton->setIcon(standardIcon(RemoveIcon, QPalette::Shadow));
    removeButton->setProperty("group", QStringLiteral("round"));
    removeButton->setToolTip(tr("Remove the selected part."));
    addGroupButton = new ToolButton(body);
    addGroupButton->setIcon(makeIcon(QStringLiteral("icons:folderNew.png"), QPalette::Shadow));
    addGroupButton->setProperty("group", QStringLiteral("round"));
    addGroupButton->setToolTip(tr("Create a new part group."));
    connect(removeButton, &QToolButton::clicked, this, &PartPanel::removeGroup);
    connect(addGroupButton, &QToolButton::clicked, this, &PartPanel::addGroup);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 2, 6, 6);
    buttons->addWidget(removeButton);
    buttons->addStretch();
    buttons->addWidget(addGroupButton);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(list);
    bodyLayout->addLayout(buttons);
    layout->addWidget(body);

    actionManager = Vostrek::UI::ActionManager::instance();
    mutePartAction = actionManager->action(QStringLiteral("vostrek.application.mutePart"));
    soloPartAction = actionManager->action(QStringLiteral("vostrek.application.soloPart"));
    lockPartAction = actionManager->action(QStringLiteral("vostrek.application.lockPart"));
    // Qt sends the panel no event of its own when this bar appears, so eventFilter watches the bar
    // directly.
    list->gridView()->verticalScrollBar()->installEventFilter(this);

    // No selection signal has arrived yet, so the first state is set by hand. This has to follow
    // the lookup of the actions, which it enables or disables.
    partSelectionChanged();
    updateActions();
}

PartPanel::~PartPanel() = default;

QVector<PartStateSP> PartPanel::selectedPartStates() const
{
    // Group states can be among these: a selected group that is collapsed counts as one part.
    return list->selectedStates(PartList::PartStates);
}

void PartPanel::selectPart(const PartSP &part, bool add)
{
    list->selectPart(part, add);
}

void PartPanel::nextPart()
{
    list->selectNext(FilteredTree::ItemRows);
}

void PartPanel::previousPart()
{
    list->selectPrevious(FilteredTree::ItemRows);
}

// Nothing selected: no step on the undo stack, which would mark the
// project modified without changing it.
void PartPanel::muteSelected()
{
    const QVector<PartStateSP> states = list->selectedStates(PartList::AllStates);
    if (controller && !states.isEmpty())
        controller->muteParts(states, false);
}

void PartPanel::soloSelected()
{
    const QVector<PartStateSP> states = list->selectedStates(PartList::AllStates);
    if (controller && !states.isEmpty())
        controller->soloParts(states, false);
}

void PartPanel::lockSelected()
{
    // The mode is tested here as well as in isActionEnabled, so a direct call cannot lock parts
    // outside the editing mode.
    if (!controller || controller->editMode != kEditingMode)
        return;
    const QVector<PartStateSP> states = list->selectedStates(PartList::AllStates);
    if (!states.isEmpty())
        controller->lockParts(states, false);
}

void PartPanel::addGroup()
{
    // Grouping works on places in the tree, so the indexes are passed on and not the states.
    if (controller)
        controller->addPartGroup(list->selectedIndexes());
}

void PartPanel::removeGroup()
{
    if (controller)
        controller->removePartGroups(list->selectedIndexes());
    updateActions();
}

void PartPanel::moveItems(QModelIndex target, int row, QModelIndexList indexes)
{
    if (!proxy->isEditing() || !controller || !controller->partsModel)
        return;
    // The target is given as its parent and its row there: a drop onto the third child of a group
    // passes that group and 2. An invalid target is passed as row -1.
    controller->moveParts(indexes, controller->partsModel->parent(target), target.isValid() ? target.row() : -1,
                          row);
}

void PartPanel::selectAll()
{
    list->selectAll();
}

void PartPanel::clearSelection()
{
    // The page out of view is cleared too, or it could still show an old selection when the user
    // switches to it.
    for (QAbstractItemView *page : {static_cast<QAbstractItemView *>(list->treeView()),
                                    static_cast<QAbstractItemView *>(list->gridView())}) {
        if (QItemSelectionModel *selection = page->selectionModel())
            selection->clearSelection();
    }
}

void PartPanel::partSelectionChanged()
{
    // With nothing selected the set keeps its last content, though the signal below still goes
    // out.
    if (!list->selectedIndexes().isEmpty()) {
        validMaterials.clear();
        const QVector<PartStateSP> states = list->selectedStates(PartList::PartStates);
        // The first state in tree order decides for the whole selection. If it names two of five
        // project materials, the set holds those two; if it names none, or there is no state, the
        // set holds all five.
        const PartSP part = states.isEmpty() || !states.first() ? PartSP() : states.first()->part;
        QVector<MaterialSP> materials = part ? part->validMaterials : QVector<MaterialSP>();
        if (materials.isEmpty() && controller && controller->project)
            materials = controller->project->m_materials;
        // The set holds plain pointers, for telling materials apart; it does not keep them alive.
        for (const MaterialSP &material : qAsConst(materials))
            validMaterials.insert(material.data());
    }
    // Emitted after the set is filled, so that a listener that asks for the valid materials gets
    // those of the new selection.
    Q_EMIT selectionChanged();
    updateActions();
}

void PartPanel::toggleValidMaterial(const MaterialSP &material)
{
    if (!material || !controller || !controller->project)
        return;
    if (validMaterials.contains(material.data()))
        validMaterials.remove(material.data());
    else
        validMaterials.insert(material.data());
    const QVector<MaterialSP> &all = controller->project->m_materials;
    QVector<MaterialSP> listed;
    // The set has no order, so the list is built by walking the project's materials. This gives a
    // steady order and leaves out pointers to materials the project does not hold.
    for (const MaterialSP &candidate : all) {
        if (validMaterials.contains(candidate.data()))
            listed.append(candidate);
    }
    const QVector<PartStateSP> states = list->selectedStates(PartList::AllStates);
    // With A, B and C in the project and all valid, toggling B stores A and C; toggling it again
    // makes three of three, which is stored as an empty list. With several rows selected, the
    // toggle changes the panel's set alone.
    if (states.size() == 1 && states.first() && states.first()->part) {
        // Through the controller rather than written directly, so that the
        // change can be undone like every other edit.
        controller->setValidMaterials(states.first()->part,
                                      listed.size() == all.size() ? QVector<MaterialSP>() : listed, nullptr);
    }
    controller->renderProject();
    Q_EMIT selectionChanged();
}

bool PartPanel::isActionEnabled(const QAction *action) const
{
    // Null is ruled out first, since it would compare equal to a guarded pointer whose action is
    // gone.
    if (!action)
        return false;
    if (action == mutePartAction || action == soloPartAction)
        return !list->selectedStates(PartList::AllStates).isEmpty();
    if (action == lockPartAction)
        return controller && controller->editMode == kEditingMode;
    return true;
}

void PartPanel::updateActions()
{
    for (QAction *action : {mutePartAction.data(), soloPartAction.data(), lockPartAction.data()}) {
        if (action)
            action->setEnabled(isActionEnabled(action));
    }
}

void PartPanel::editModeChanged(Mode mode)
{
    // Resetting the proxy can cost the views their selection, so it comes before updateActions,
    // which reads the selection.
    proxy->setEditing(mode == kEditingMode);
    const bool presenting = mode == kPresentationMode;
    // Editing and presenting are separate tests. A mode that is neither would keep the edit
    // triggers and buttons while the proxy hides locked parts.
    const QAbstractItemView::EditTriggers triggers = presenting
        ? QAbstractItemView::NoEditTriggers
        : QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed;
    list->treeView()->setEditTriggers(triggers);
    list->gridView()->setEditTriggers(triggers);
    removeButton->setVisible(!presenting);
    addGroupButton->setVisible(!presenting);
    updateActions();
}

void PartPanel::updateThumbnails()
{
    // The tiles are laid out anew before the repaint, so that new thumbnails are drawn in their
    // final places.
    list->gridView()->relayout();
    list->update();
}

void PartPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    resizeIcons();
}

bool PartPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The grid's scroll bar coming or going changes the tiles' width.
    if (watched == list->gridView()->verticalScrollBar()
        && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        resizeIcons();
    // The event is watched, not consumed: the scroll bar still handles it unless the base class
    // says otherwise.
    return QWidget::eventFilter(watched, event);
}

void PartPanel::resizeIcons()
{
    // Without a project the size passed is an invalid QSize, not zero by zero.
    list->fitIconsTo(width(), controller && controller->project ? controller->project->m_size : QSize());
}

} // namespace Prax
