#include "UI/panels/vkLookPanel.h"

#include "UI/common/vkActionConnectionList.h"
#include "UI/common/vkActionManager.h"
#include "UI/common/vkEditActions.h"
#include "UI/widgets/vkFilteredGridView.h"
#include "UI/widgets/vkFilteredTree.h"
#include "UI/widgets/vkFilteredTreeView.h"
#include "UI/common/vkIcons.h"
#include "UI/panels/vkLookPanelDelegateFactory.h"
#include "UI/models/vkLooksObjectModel.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/widgets/vkSortFilterProxyModelWithRejectingID.h"
#include "UI/common/vkToolButton.h"
#include "UI/models/vkTreeCommands.h"
#include "UI/models/vkTreeSelection.h"

#include "Model/looks/vkLook.h"
#include "Model/project/vkProject.h"

#include "OpenGL/vkScopedGLContext.h"

#include <vkHash.h>

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QTreeView>
#include <QUndoStack>
#include <QVBoxLayout>

#include <memory>

namespace Prax {

namespace {

// The original look: kept in every project and never updated or removed.
const int kOriginalLookIdentifier = 1;

void setActionEnabled(QAction *action, bool enabled)
{
    if (action)
        action->setEnabled(enabled);
}

} // namespace

LookPanel::LookPanel(ProjectController *controller_, QWidget *parent)
    : QWidget(parent)
    , controller(controller_)
{
    if (controller)
        project = controller->project;
    actionManager = Vostrek::UI::ActionManager::instance();
    setObjectName(QStringLiteral("lookPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    setMinimumWidth(220);
    setMaximumWidth(350);

    proxy = new SortFilterProxyModelWithRejectingID(kOriginalLookIdentifier, kPresentationMode);
    list = new FilteredTree(QStringLiteral("looksList"), nullptr, proxy, FilteredTree::GridPage);
    if (controller && controller->looksModel)
        list->setModel(controller->looksModel);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->gridView()->setElementFactory(
        QSharedPointer<IItemElementFactory>(new LookPanelDelegateFactory(controller, list->gridView())));

    connect(list, &FilteredTree::shownSelectionChanged, this, &LookPanel::enableControls);
    connect(list, &FilteredTree::activated, this, qOverload<const QModelIndex &>(&LookPanel::applyLook));
    connect(list, &FilteredTree::moveItems, this, &LookPanel::moveLooks);
    list->gridView()->verticalScrollBar()->installEventFilter(this);
    proxy->setParent(list);

    struct ButtonSpec
    {
        ToolButton **button;
        QIcon icon;
        QString toolTip;
        void (LookPanel::*slot)();
    };
    const ButtonSpec specs[] = {
        {&addButton, standardIcon(AddIcon, QPalette::Shadow), tr("Create a look from the current scene."),
         &LookPanel::addLook},
        {&removeButton, standardIcon(RemoveIcon, QPalette::Shadow), tr("Remove the selected look."),
         &LookPanel::removeLook},
        {&duplicateButton, makeIcon(QStringLiteral("icons:Duplicate.png"), QPalette::Shadow),
         tr("Duplicate the selected look."), &LookPanel::duplicateLook},
        {&addGroupButton, makeIcon(QStringLiteral("icons:folderNew.png"), QPalette::Shadow),
         tr("Create a new look group."), &LookPanel::addGroup},
        {&updateButton, makeIcon(QStringLiteral("icons:Copy.png"), QPalette::Shadow),
         tr("Update the selected look from the current scene settings."), &LookPanel::copyLook},
    };
    for (const ButtonSpec &spec : specs) {
        auto *button = new ToolButton(this);
        button->setIcon(spec.icon);
        button->setToolTip(spec.toolTip);
        button->setProperty("group", QStringLiteral("round"));
        connect(button, &QAbstractButton::clicked, this, spec.slot);
        *spec.button = button;
    }
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 2, 6, 6);
    buttons->addWidget(addButton);
    buttons->addWidget(removeButton);
    buttons->addStretch();
    buttons->addWidget(duplicateButton);
    buttons->addWidget(addGroupButton);
    buttons->addWidget(updateButton);

    layout->addWidget(list);
    layout->addLayout(buttons);

    if (controller) {
        // A new thumbnail is no change of the model's rows: the page shown
        // repaints.
        QAbstractItemView *page = list->currentView();
        connect(controller, qOverload<LookSP>(&ProjectController::thumbnailChanged), page, [page] {
            page->viewport()->update();
            page->update();
        });
        // The list page keeps each row's height from when it was first laid
        // out: a row laid out before its look had a thumbnail (at open,
        // the thumbnails come after the rows) takes the thumbnail's height
        // once it comes, as a row made with its thumbnail has.
        QTreeView *tree = list->treeView();
        connect(controller, qOverload<LookSP>(&ProjectController::thumbnailChanged), tree, [tree] {
            QTimer::singleShot(0, tree, [tree] { tree->doItemsLayout(); });
        });
        connect(controller, &ProjectController::editModeChanged, this, &LookPanel::editModeChanged);
    }

    removeLookAction = actionManager->action(QStringLiteral("vostrek.application.removeLook"));
    duplicateLookAction = actionManager->action(QStringLiteral("vostrek.application.duplicateLook"));
    updateLookAction = actionManager->action(QStringLiteral("vostrek.application.updateLook"));
    loadSelectedLookAction = actionManager->action(QStringLiteral("vostrek.application.loadSelectedLook"));
    enableControls();
}

LookPanel::~LookPanel()
{
    // The last share of the project may be this one; its textures go in
    // the context that made them.
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    project.reset();
}

template <>
QVector<LookSP> LookPanel::selectedObjects<LookSP>() const
{
    const LooksObjectModel *model = controller ? controller->looksModel : nullptr;
    return model ? selectedTreeNodes<LookSP>(model, list->shownSelectedIndexes()) : QVector<LookSP>();
}

// The walk makes the row it reaches current and selected, and applies
// that row: it goes through closed groups, as the look it names shows.
void LookPanel::nextLook()
{
    list->selectNext(FilteredTree::ItemRows);
    applyLook(list->currentView()->currentIndex());
}

void LookPanel::previousLook()
{
    list->selectPrevious(FilteredTree::ItemRows);
    applyLook(list->currentView()->currentIndex());
}

void LookPanel::selectAll()
{
    list->selectAll();
}

QVector<LookSP> LookPanel::shownPickedLooks(bool throughGroups) const
{
    QVector<LookSP> looks;
    if (controller && controller->looksModel) {
        const QModelIndexList shown = list->shownSelectedIndexes();
        appendShownPicked(QModelIndex(), QSet<QModelIndex>(shown.cbegin(), shown.cend()), throughGroups, false,
                          &looks);
    }
    return looks;
}

// A look row picked below a picked group counts as itself too: Select All
// picks both, and so may the user.
void LookPanel::appendShownPicked(const QModelIndex &parent, const QSet<QModelIndex> &selected, bool throughGroups,
                                  bool belowPicked, QVector<LookSP> *looks) const
{
    const QAbstractItemModel *model = controller->looksModel;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex child = model->index(row, 0, parent);
        const bool picked = selected.contains(child);
        if (!child.data(TreeObjectModelBase::IsItemRole).toBool()) {
            appendShownPicked(child, selected, throughGroups, belowPicked || (picked && list->isShown(child)),
                              looks);
            continue;
        }
        const LookSP look = child.data(TreeObjectModelBase::ObjectRole).value<LookSP>();
        if (look && (picked || (throughGroups && belowPicked)) && list->isShown(child) && !looks->contains(look))
            looks->append(look);
    }
}

void LookPanel::appendShownLooksBelow(const QModelIndex &group, QVector<LookSP> *looks) const
{
    if (controller && controller->looksModel && group.model() == controller->looksModel)
        appendShownPicked(group, QSet<QModelIndex>(), true, true, looks);
}

LookPanel::CommandState LookPanel::commandState() const
{
    const LooksObjectModel *model = controller ? controller->looksModel : nullptr;
    const QModelIndexList selected = list->shownSelectedIndexes();
    // Load and Duplicate take look rows only; Delete takes a group row for
    // the group; Update takes the one look the user sees picked, which a
    // group row open on a single look stands for.
    const QVector<LookSP> lookRows = shownPickedLooks(false);
    const QVector<LookSP> seen = shownPickedLooks(true);
    const bool hasGroups = model && !selectedGroupNodes<LookSP>(model, selected).isEmpty();
    const auto updatable = [](const LookSP &look) { return look && look->identifier != kOriginalLookIdentifier; };
    CommandState state;
    state.single = seen.size() == 1 && updatable(seen.first());
    state.removable = hasGroups || lookRows.size() > 1 || (lookRows.size() == 1 && updatable(lookRows.first()));
    state.any = !lookRows.isEmpty();
    return state;
}

bool LookPanel::isActionEnabled(const QAction *action) const
{
    if (!action)
        return false;
    const CommandState state = commandState();
    if (action == removeLookAction || action == editDeleteAction())
        return state.removable;
    if (action == duplicateLookAction || action == editDuplicateAction() || action == loadSelectedLookAction)
        return state.any;
    if (action == updateLookAction)
        return state.single;
    return true;
}

void LookPanel::enableControls()
{
    const CommandState state = commandState();
    removeButton->setEnabled(state.removable);
    setActionEnabled(removeLookAction, state.removable);
    duplicateButton->setEnabled(state.any);
    setActionEnabled(duplicateLookAction, state.any);
    setActionEnabled(loadSelectedLookAction, state.any);
    updateButton->setEnabled(state.single);
    setActionEnabled(updateLookAction, state.single);
    // The edit menu's entries belong to whichever target is active; while
    // another one is, they are its to enable.
    if (isActive) {
        setActionEnabled(editDeleteAction(), state.removable);
        setActionEnabled(editDuplicateAction(), state.any);
    }

    Q_EMIT selectionChanged(list->shownSelectedIndexes());
}

void LookPanel::applyLook(const QModelIndex &index)
{
    if (!controller || !proxy)
        return;
    QModelIndex source;
    if (index.isValid()) {
        source = proxy->mapToSource(index);
    } else {
        // The current row while it is picked and shown, else the first look
        // row picked and shown; a group row applies nothing.
        if (!commandState().any)
            return;
        const QModelIndexList selected = list->shownSelectedIndexes();
        source = proxy->mapToSource(list->currentView()->currentIndex());
        if (!selected.contains(source) || !source.data(TreeObjectModelBase::IsItemRole).toBool()) {
            source = QModelIndex();
            for (const QModelIndex &row : selected) {
                if (row.data(TreeObjectModelBase::IsItemRole).toBool()) {
                    source = row;
                    break;
                }
            }
        }
    }
    if (!source.isValid() || !source.data(TreeObjectModelBase::IsItemRole).toBool())
        return;
    const LookSP look = source.data(TreeObjectModelBase::ObjectRole).value<LookSP>();
    if (look)
        controller->setLook(look);
}

void LookPanel::applyLook()
{
    applyLook(QModelIndex());
}

void LookPanel::addLook()
{
    if (!controller || !project || !controller->looksModel)
        return;
    const QModelIndexList selected = list->shownSelectedIndexes();
    QModelIndex parent;
    if (selected.size() == 1 && !selected.first().data(TreeObjectModelBase::IsItemRole).toBool())
        parent = selected.first();
    else if (!selected.isEmpty())
        parent = selected.first().parent();

    {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        const LookSP look = project->createLook();
        // The working look is what the new look holds, seen through its
        // filter.
        look->setThumbnail(controller->lookThumbnail(project->workingLook(), look->filter),
                           Vostrek::Base::Hash());
        pushUndoAddTreeItem<LookSP>(controller, controller->looksModel, parent, look, tr("Add Look"));
    }
    controller->renderProject();
}

void LookPanel::addGroup()
{
    if (!controller || !controller->looksModel)
        return;
    pushUndoAddTreeGroup<LookSP>(controller, controller->looksModel, list->shownSelectedIndexes(),
                                 tr("Add Look Group"), tr("New Group"), ZarnObjectSP());
    list->invalidateFilter();
    list->update();
}

void LookPanel::duplicateLook()
{
    const QModelIndexList selected = list->shownSelectedIndexes();
    if (!controller || !controller->looksModel || !commandState().any)
        return;
    auto command =
        std::make_unique<UndoDuplicateTreeItems<LookSP, ZarnObjectSP>>(controller, controller->looksModel, selected);
    // Only group rows: nothing to copy, and no empty step on the stack.
    if (command->paths.isEmpty())
        return;
    command->setText(tr("Duplicate Looks"));
    controller->undoStack->push(command.release());
}

void LookPanel::removeLook()
{
    if (controller && commandState().removable)
        controller->removeLooks(list->shownSelectedIndexes());
    enableControls();
}

// The rule that enables the entry is asked again here: a key or a slot
// reaches this whatever the entry showed.
void LookPanel::copyLook()
{
    if (!controller || !commandState().single)
        return;
    const LookSP look = currentLook();
    if (look && look->identifier != kOriginalLookIdentifier)
        controller->replaceLook(look);
}

LookSP LookPanel::currentLook() const
{
    const LooksObjectModel *model = controller ? controller->looksModel : nullptr;
    if (!model || !proxy)
        return LookSP();
    // The current row counts only while it is one of the rows the user
    // sees picked: Qt moves it on after a removal without selecting it. A
    // look hidden by a closed group or a filter is never taken.
    const QModelIndexList selected = list->shownSelectedIndexes();
    if (selected.isEmpty())
        return LookSP();
    QModelIndex current = proxy->mapToSource(list->currentView()->currentIndex());
    if (!selected.contains(current))
        current = QModelIndex();
    if (current.isValid() && current.data(TreeObjectModelBase::IsItemRole).toBool())
        return current.data(TreeObjectModelBase::ObjectRole).value<LookSP>();
    if (current.isValid()) {
        QVector<LookSP> below;
        appendShownLooksBelow(current, &below);
        if (!below.isEmpty())
            return below.first();
    }
    const QVector<LookSP> seen = shownPickedLooks(true);
    return seen.isEmpty() ? LookSP() : seen.first();
}

void LookPanel::moveLooks(const QModelIndex &parent, int row, const QModelIndexList &indexes)
{
    if (!controller || !controller->looksModel)
        return;
    pushUndoMoveTreeItems<LookSP>(controller, controller->looksModel, indexes, parent.parent(), parent.row(), row,
                                  tr("Reorder Looks"));
}

void LookPanel::editModeChanged(Mode mode)
{
    if (proxy)
        proxy->setCurrentMode(mode);
    list->gridView()->relayout();
}

void LookPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    resizeIcons();
}

bool LookPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The grid's scroll bar coming or going changes the tiles' width.
    if (watched == list->gridView()->verticalScrollBar()
        && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        resizeIcons();
    return QWidget::eventFilter(watched, event);
}

void LookPanel::resizeIcons()
{
    list->fitIconsTo(width(), project ? project->m_size : QSize());
}

void LookPanel::setActive(bool active)
{
    // One list for every look panel: the edit menu has one delete and one
    // duplicate, bound to the panel that has the focus.
    static Vostrek::UI::ActionConnectionList s_connections;
    if (s_connections.isEmpty()) {
        if (QAction *action = editDeleteAction())
            s_connections.connectAction(action, SLOT(removeLook()));
        if (QAction *action = editDuplicateAction())
            s_connections.connectAction(action, SLOT(duplicateLook()));
    }
    isActive = active;
    s_connections.setTarget(active ? this : nullptr);
}

} // namespace Prax
