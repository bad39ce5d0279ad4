/*
 * Makes the delegate for a parts list's grid view and fills the caller's vector with a lock and a
 * collapse button, passing the one stored list pointer to each object it creates.
 */
#include "UI/vkPartsDelegateFactory.h"

#include "UI/vkPartCollapseButton.h"
#include "UI/vkPartLockButton.h"
#include "UI/vkPartsGridViewDelegate.h"

namespace Prax {

PartsDelegateFactory::PartsDelegateFactory(PartList *list_)
    : list(list_)
{
}

GenericGridViewDelegate *PartsDelegateFactory::createGridViewDelegate(QAbstractItemView *leafList)
{
    return new PartsGridViewDelegate(list, leafList);
}

void PartsDelegateFactory::createButtons(QVector<QSharedPointer<GenericPanelButton>> &buttons)
{
    buttons.append(QSharedPointer<GenericPanelButton>(new PartLockButton(list, 0)));
    buttons.append(QSharedPointer<GenericPanelButton>(new PartCollapseButton(list, 1)));
}

} // namespace Prax
