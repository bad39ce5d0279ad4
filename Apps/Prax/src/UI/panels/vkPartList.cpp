/*
 * Sets up the part tree's two pages and translates between selected rows and the working look's
 * states. Outwards, selectedStates turns selected rows into tree nodes, nodes into parts or
 * groups, and those into states. Inwards, selectPart finds the node of a part, maps its source
 * index through the proxy and selects the row on the current page. Both need the controller's part
 * model and do without a result when it is missing.
 */
#include "UI/panels/vkPartList.h"

#include "UI/widgets/vkFilteredGridView.h"
#include "UI/widgets/vkFilteredTreeView.h"
#include "UI/models/vkPartModel.h"
#include "UI/panels/vkPartsDelegateFactory.h"
#include "UI/panels/vkPartsTreeViewDelegate.h"
#include "UI/controller/vkProjectController.h"
#include "UI/widgets/vkTreeFilterProxyModel.h"
#include "UI/models/vkTreeSelection.h"

#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/project/vkProject.h"

#include <QAbstractItemView>

namespace Prax {

PartList::PartList(ProjectController *controller_, QWidget *parent, TreeFilterProxyModel *proxy)
    : FilteredTree(QStringLiteral("PartList"), parent, proxy, GridPage)
    , controller(controller_)
{
    treeView()->setItemDelegate(new PartsTreeViewDelegate(this));
    gridView()->setElementFactory(QSharedPointer<IItemElementFactory>(new PartsDelegateFactory(this)));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (controller)
        setModel(controller->partsModel);
}

QVector<PartStateSP> PartList::selectedStates(SelectionKind kind) const
{
    QVector<PartStateSP> result;
    const PartModel *model = controller ? controller->partsModel : nullptr;
    const LookSP look = controller && controller->project ? controller->project->workingLook() : LookSP();
    if (!model || !look)
        return result;
    // Each step below may drop a row, so the result can be shorter than the selection, or empty
    // while rows are selected.
    for (const QModelIndex &index : selectedIndexesInTreeOrder<PartSP>(model, selectedIndexes())) {
        const TreeObjectNode<PartSP, PartGroupSP> *node = model->nodeOrRoot(index);
        if (!node)
            continue;
        PartSP part;
        if (node->isItem) {
            // The kinds are compared as whole values, not tested as bits. For a selected expanded
            // group, PartStates yields nothing and GroupStates yields the group's state; once it
            // is collapsed, PartStates yields that state too.
            if (kind != GroupStates)
                part = node->item;
        } else if (kind != PartStates || (node->groupObject && node->groupObject->collapsed)) {
            part = node->groupObject;
        }
        // A part the look holds no state for has nothing to act on.
        const PartStateSP state = part ? look->stateForPart(part) : PartStateSP();
        if (state)
            result.append(state);
    }
    return result;
}

void PartList::selectPart(const PartSP &part, bool add)
{
    QItemSelectionModel *selection = currentView()->selectionModel();
    if (!selection)
        return;
    if (!part) {
        selection->clearSelection();
        return;
    }
    const PartModel *model = controller ? controller->partsModel : nullptr;
    if (!model)
        return;
    const auto *node = TreeObjectNode<PartSP, PartGroupSP>::findNode(model->root(), part.data());
    // The root stands for the whole tree and has no row to select.
    if (!node || node == model->root())
        return;
    const QModelIndex source = model->indexOf(node);
    QModelIndex index = proxyModel()->mapFromSource(source);
    // The search text filters the proxy alone, so the source index stays good and can be mapped a
    // second time once the text is cleared.
    if (!index.isValid()) {
        setFilterText(QString());
        index = proxyModel()->mapFromSource(source);
        if (!index.isValid())
            return;
    }
    if (part->effectiveLocked) {
        selection->clearSelection();
        return;
    }
    // With A selected, picking B with add gives A and B, and picking A again with add leaves B.
    // Without add, the picked row replaces the whole selection.
    selection->select(index, add ? QItemSelectionModel::Toggle : QItemSelectionModel::ClearAndSelect);
}

} // namespace Prax
