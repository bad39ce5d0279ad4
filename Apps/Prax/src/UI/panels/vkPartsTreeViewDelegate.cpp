/*
 * Hands the tree view to the base delegate twice, where the grid delegate names a separate leaf
 * view, and adds the same lock and collapse buttons.
 */
#include "UI/panels/vkPartsTreeViewDelegate.h"

#include "UI/widgets/vkFilteredTreeView.h"
#include "UI/panels/vkPartCollapseButton.h"
#include "UI/panels/vkPartList.h"
#include "UI/panels/vkPartLockButton.h"

namespace Prax {

PartsTreeViewDelegate::PartsTreeViewDelegate(PartList *list)
    : GenericPanelDelegate(list->controller, list->treeView(), list->treeView())
{
    addButton(QSharedPointer<GenericPanelButton>(new PartLockButton(list, 0)));
    addButton(QSharedPointer<GenericPanelButton>(new PartCollapseButton(list, 1)));
}

} // namespace Prax
