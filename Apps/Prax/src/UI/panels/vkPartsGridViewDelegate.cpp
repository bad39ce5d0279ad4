/*
 * Ties the shared grid delegate to one leaf list of the part list: the constructor adds the
 * buttons at positions 0 and 1, and the base class can then ask, item by item, what counts as
 * locked.
 */
#include "UI/panels/vkPartsGridViewDelegate.h"

#include "UI/widgets/vkFilteredGridView.h"
#include "UI/panels/vkPartCollapseButton.h"
#include "UI/panels/vkPartList.h"
#include "UI/panels/vkPartLockButton.h"

#include "Model/looks/vkPartState.h"
#include "Model/objects/vkPart.h"

namespace Prax {

PartsGridViewDelegate::PartsGridViewDelegate(PartList *list, QAbstractItemView *view_)
    : GenericGridViewDelegate(list->controller, list->gridView(), view_, QStringLiteral("icons:PartsButton.png"))
{
    addButton(QSharedPointer<GenericPanelButton>(new PartLockButton(list, 0)));
    addButton(QSharedPointer<GenericPanelButton>(new PartCollapseButton(list, 1)));
}

bool PartsGridViewDelegate::isItemLocked(const QModelIndex &index) const
{
    // An index without a state, or a state without a part, counts as unlocked.
    const PartStateSP state = PartPanelButton::stateOf(index);
    return state && state->part && state->part->effectiveLocked;
}

} // namespace Prax
