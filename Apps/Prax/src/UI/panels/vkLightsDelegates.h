#pragma once

#include "UI/widgets/vkGenericGridViewDelegate.h"
#include "UI/widgets/vkGenericPanelDelegate.h"
#include "UI/widgets/vkIItemElementFactory.h"

namespace Prax {

class LightList;

// The light list's delegates: tree rows and grid tiles with the solo, mute
// and lock buttons; the factory gives the grid's tiles and group headers
// theirs. Each delegate and header has buttons of its own. GUI thread only.
class LightsTreeViewDelegate : public GenericPanelDelegate
{
    Q_OBJECT

public:
    explicit LightsTreeViewDelegate(LightList *list);
};

class LightsGridViewDelegate : public GenericGridViewDelegate
{
    Q_OBJECT

public:
    LightsGridViewDelegate(LightList *list, QAbstractItemView *leafList, QObject *parent);

    // Tiles of effectively locked lights are dimmed in the editing mode.
    bool isItemLocked(const QModelIndex &index) const override;
};

class LightsDelegateFactory : public IItemElementFactory
{
public:
    // gridPage: the parent of the tile delegates.
    LightsDelegateFactory(LightList *list, QObject *gridPage);

    GenericGridViewDelegate *createGridViewDelegate(QAbstractItemView *leafList) override;
    void createButtons(QVector<QSharedPointer<GenericPanelButton>> &buttons) override;

private:
    LightList *m_list;
    QObject *m_gridPage;
};

} // namespace Prax
