#pragma once

#include "UI/widgets/vkIItemElementFactory.h"
#include "UI/common/vkUIFwd.h"

class GridView;

namespace Prax {

// What the look list's grid page asks for: a tile delegate with the looks'
// type icon per leaf list; look groups have no header buttons. Held by the
// grid page.
class LookPanelDelegateFactory : public IItemElementFactory
{
public:
    LookPanelDelegateFactory(ProjectController *controller, GridView *gridView);
    ~LookPanelDelegateFactory() override;

    GenericGridViewDelegate *createGridViewDelegate(QAbstractItemView *leafList) override;
    void createButtons(QVector<QSharedPointer<GenericPanelButton>> &buttons) override;

private:
    ProjectController *controller;
    // The grid page served. Not read: each delegate belongs to its leaf
    // list, which deletes it (createGridViewDelegate).
    [[maybe_unused]] GridView *gridView;
};

} // namespace Prax
