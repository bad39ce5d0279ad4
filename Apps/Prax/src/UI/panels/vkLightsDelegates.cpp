/*
 * Gives tree rows, grid tiles and group headers the same three buttons by sending them all through
 * one helper. The two delegates call it while being constructed, and the factory calls it for
 * whichever vector it is handed. The grid's lock test goes through the index's object role, so it
 * relies on a model that answers with light states rather than lights.
 */
#include "UI/panels/vkLightsDelegates.h"

#include "UI/widgets/vkFilteredTreeView.h"
#include "UI/panels/vkLightList.h"
#include "UI/panels/vkLightPanelButtons.h"

#include "Model/looks/vkLightState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkTreeObjectModelBase.h"

namespace Prax {

namespace {

// Every call makes new buttons and appends them in the order solo, mute, lock, after whatever the
// vector already holds.
void addLightButtons(QVector<QSharedPointer<GenericPanelButton>> &buttons, LightList *list)
{
    buttons.append(QSharedPointer<GenericPanelButton>(new LightSoloButton(list)));
    buttons.append(QSharedPointer<GenericPanelButton>(new LightMuteButton(list)));
    buttons.append(QSharedPointer<GenericPanelButton>(new LightLockButton(list)));
}

} // namespace

LightsTreeViewDelegate::LightsTreeViewDelegate(LightList *list)
    : GenericPanelDelegate(list->controller, list->treeView(), list->treeView())
{
    QVector<QSharedPointer<GenericPanelButton>> made;
    addLightButtons(made, list);
    for (const QSharedPointer<GenericPanelButton> &button : qAsConst(made))
        addButton(button);
}

LightsGridViewDelegate::LightsGridViewDelegate(LightList *list, QAbstractItemView *leafList, QObject *parent)
    : GenericGridViewDelegate(list->controller, parent, leafList, QStringLiteral("icons:LightsButton.png"))
{
    QVector<QSharedPointer<GenericPanelButton>> made;
    addLightButtons(made, list);
    for (const QSharedPointer<GenericPanelButton> &button : qAsConst(made))
        addButton(button);
}

bool LightsGridViewDelegate::isItemLocked(const QModelIndex &index) const
{
    // The value is null when the role holds another type, and such a tile counts as unlocked.
    // effectiveLocked is read from the light, not from the state.
    const LightStateSP state = index.data(TreeObjectModelBase::ObjectRole).value<LightStateSP>();
    return state && state->light && state->light->effectiveLocked;
}

LightsDelegateFactory::LightsDelegateFactory(LightList *list, QObject *gridPage)
    : m_list(list)
    , m_gridPage(gridPage)
{
}

GenericGridViewDelegate *LightsDelegateFactory::createGridViewDelegate(QAbstractItemView *leafList)
{
    // The grid page is passed as parent and the leaf list only as the view served.
    return new LightsGridViewDelegate(m_list, leafList, m_gridPage);
}

void LightsDelegateFactory::createButtons(QVector<QSharedPointer<GenericPanelButton>> &buttons)
{
    addLightButtons(buttons, m_list);
}

} // namespace Prax
