#pragma once

#include "UI/widgets/vkIItemElementFactory.h"

namespace Prax {

class PartList;

// What the part list's grid page asks for: a tile delegate per leaf list
// and the lock and collapse buttons of each group header. Held by the grid
// page; the list outlives it.
class PartsDelegateFactory : public IItemElementFactory
{
public:
    explicit PartsDelegateFactory(PartList *list);

    GenericGridViewDelegate *createGridViewDelegate(QAbstractItemView *leafList) override;
    void createButtons(QVector<QSharedPointer<GenericPanelButton>> &buttons) override;

    PartList *list;
};

} // namespace Prax
