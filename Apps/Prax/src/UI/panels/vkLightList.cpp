/*
 * Feeds a filtered tree from the controller's light model and turns its selected rows into light
 * states of the working look. The rows carry lights, while the callers work on states, so each
 * selected row is resolved through the look at the time of the call.
 */
#include "UI/panels/vkLightList.h"

#include "UI/widgets/vkFilteredGridView.h"
#include "UI/widgets/vkFilteredTreeView.h"
#include "UI/models/vkLightModel.h"
#include "UI/panels/vkLightsDelegates.h"
#include "UI/controller/vkProjectController.h"
#include "UI/widgets/vkTreeFilterProxyModel.h"
#include "UI/models/vkTreeSelection.h"

#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkLight.h"
#include "Model/project/vkProject.h"

#include <QAbstractItemView>

namespace Prax {

LightList::LightList(ProjectController *controller_, QWidget *parent, TreeFilterProxyModel *proxy)
    : FilteredTree(QStringLiteral("lightList"), parent, proxy, GridPage)
    , controller(controller_)
{
    treeView()->setItemDelegate(new LightsTreeViewDelegate(this));
    gridView()->setElementFactory(QSharedPointer<IItemElementFactory>(new LightsDelegateFactory(this, gridView())));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Without a controller no model is set, and selectedLightStates() returns an empty list.
    if (controller)
        setModel(controller->lightsModel);
}

QVector<LightStateSP> LightList::selectedLightStates() const
{
    QVector<LightStateSP> result;
    const LightModel *model = controller ? controller->lightsModel : nullptr;
    // Fetched on every call and not kept, so the result follows a working look that has been
    // replaced.
    const LookSP look = controller && controller->project ? controller->project->workingLook() : LookSP();
    if (!model || !look)
        return result;
    for (const QModelIndex &index : selectedIndexesInTreeOrder<LightSP>(model, selectedIndexes())) {
        const TreeObjectNode<LightSP, LightSP> *node = model->nodeOrRoot(index);
        if (!node)
            continue;
        // A group row is represented by its groupObject, also a light, so lights and groups share
        // the lookup below.
        const LightSP light = node->isItem ? node->item : node->groupObject;
        const LightStateSP state = light ? look->stateForLight(light) : LightStateSP();
        if (state)
            result.append(state);
    }
    return result;
}

} // namespace Prax
