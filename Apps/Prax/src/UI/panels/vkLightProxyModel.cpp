/*
 * Puts the working look's light states in place of the lights held by the source model's nodes,
 * and decides which nodes get a row. A proxy index is mapped to the source, then to its node, then
 * to that node's light, which the look turns into a state. Filtering takes the same step from node
 * to light but reads the light's own flags, so it needs no look.
 */
#include "UI/panels/vkLightProxyModel.h"

#include "UI/models/vkLightModel.h"
#include "UI/controller/vkProjectController.h"

#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkLight.h"
#include "Model/project/vkProject.h"

namespace Prax {

namespace {

// A group node keeps its own light in groupObject, so groups and items both yield one; a null node
// yields null.
LightSP lightOf(const TreeObjectNode<LightSP, LightSP> *node)
{
    if (!node)
        return LightSP();
    return node->isItem ? node->item : node->groupObject;
}

} // namespace

LightProxyModel::LightProxyModel(ProjectController *controller, QObject *parent)
    : TreeFilterProxyModel(parent)
    , m_controller(controller)
{
    qMetaTypeId<Prax::LightStateSP>();
}

const TreeObjectModel<LightSP, LightSP> *LightProxyModel::lightModel() const
{
    return dynamic_cast<const TreeObjectModel<LightSP, LightSP> *>(sourceModel());
}

LightStateSP LightProxyModel::stateOf(const Node *node) const
{
    const LightSP light = lightOf(node);
    if (!light || !m_controller || !m_controller->project)
        return LightStateSP();
    const LookSP look = m_controller->project->workingLook();
    return look ? look->stateForLight(light) : LightStateSP();
}

QVariant LightProxyModel::data(const QModelIndex &index, int role) const
{
    const auto *model = lightModel();
    if (!index.isValid() || role != TreeObjectModelBase::ObjectRole || !model)
        return QSortFilterProxyModel::data(index, role);
    return QVariant::fromValue(stateOf(model->nodeOrRoot(mapToSource(index))));
}

bool LightProxyModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // The row's object is a state of the working look, not the node's.
    if (index.isValid() && role == TreeObjectModelBase::ObjectRole)
        return false;
    return QSortFilterProxyModel::setData(index, value, role);
}

void LightProxyModel::setEditing(bool editing)
{
    beginResetModel();
    m_editing = editing;
    endResetModel();
}

bool LightProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const auto *model = lightModel();
    if (!model)
        return TreeFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
    // Row and parent are source coordinates, so nothing is mapped here. The null test must come
    // first, since isNodeShown reads the node.
    const Node *node = model->nodeOrRoot(model->index(sourceRow, 0, sourceParent));
    return node && isNodeShown(node) && TreeFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
}

// Hidden is tested before the mode, so editing never reveals a hidden light. Outside editing, a
// group holding one locked light finds no shown child and goes too; in editing it returns true
// before its children are looked at.
bool LightProxyModel::isNodeShown(const Node *node) const
{
    const LightSP light = lightOf(node);
    if (light && light->hidden)
        return false;
    if (m_editing)
        return true;
    if (light && light->locked)
        return false;
    if (node->isItem)
        return true;
    for (const Node *child : node->children) {
        if (isNodeShown(child))
            return true;
    }
    return false;
}

} // namespace Prax
