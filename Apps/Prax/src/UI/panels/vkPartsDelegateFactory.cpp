/*
 * Makes the grid page's leaf delegates and the row buttons, lock at position 0 and collapse at
 * position 1, and gives each of them the part list the factory was built with.
 */
#include "UI/panels/vkPartsDelegateFactory.h"

#include "UI/panels/vkPartCollapseButton.h"
#include "UI/panels/vkPartLockButton.h"
#include "UI/panels/vkPartsGridViewDelegate.h"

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
