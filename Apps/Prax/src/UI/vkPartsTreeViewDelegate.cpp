/*
 * Builds the delegate for a parts list's tree view, reading controller and view from the list,
 * which must not be null, and adds two buttons.
 */
#include "UI/vkPartsTreeViewDelegate.h"

#include "UI/vkFilteredTreeView.h"
#include "UI/vkPartCollapseButton.h"
#include "UI/vkPartList.h"
#include "UI/vkPartLockButton.h"

namespace Prax {

PartsTreeViewDelegate::PartsTreeViewDelegate(PartList *list)
    : GenericPanelDelegate(list->controller, list->treeView(), list->treeView())
{
    addButton(QSharedPointer<GenericPanelButton>(new PartLockButton(list, 0)));
    addButton(QSharedPointer<GenericPanelButton>(new PartCollapseButton(list, 1)));
}

} // namespace Prax
