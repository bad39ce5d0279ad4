/*
 * Filters the part tree for the panel and swaps each row's object for its state in the working
 * look. A row passes when isShown accepts its node and the base class's own filter accepts it too.
 * The mode set by setEditing and the collapsed, hidden and locked flags of the parts feed isShown.
 * A change of a collapsed flag comes in through onPropertyChanged and starts the filter again.
 */
#include "UI/panels/vkPartProxyModel.h"

#include "UI/models/vkPartModel.h"
#include "UI/controller/vkProjectController.h"

#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/project/vkProject.h"

namespace Prax {

namespace {

PartSP partOf(const TreeObjectNode<PartSP, PartGroupSP> *node)
{
    if (!node)
        return PartSP();
    // A group is handled as a part too, so callers need not tell the two apart. A group node
    // without an object gives null.
    return node->isItem ? node->item : PartSP(node->groupObject);
}

} // namespace

PartProxyModel::PartProxyModel(ProjectController *controller, QObject *parent)
    : TreeFilterProxyModel(parent)
    , m_controller(controller)
{
}

const TreeObjectModel<PartSP, PartGroupSP> *PartProxyModel::partModel() const
{
    // Null when no source model is set or it is of another type; the callers then leave the work
    // to the base class or do nothing.
    return dynamic_cast<const TreeObjectModel<PartSP, PartGroupSP> *>(sourceModel());
}

PartStateSP PartProxyModel::stateOf(const Node *node) const
{
    const PartSP part = partOf(node);
    if (!part || !m_controller || !m_controller->project)
        return PartStateSP();
    const LookSP look = m_controller->project->workingLook();
    return look ? look->stateForPart(part) : PartStateSP();
}

QVariant PartProxyModel::data(const QModelIndex &index, int role) const
{
    const auto *model = partModel();
    // Just the object role is answered here; text, icons and the other roles come from the source
    // model as usual.
    if (!index.isValid() || role != TreeObjectModelBase::ObjectRole || !model)
        return QSortFilterProxyModel::data(index, role);
    return QVariant::fromValue(stateOf(model->nodeOrRoot(mapToSource(index))));
}

bool PartProxyModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // The row's object is a state of the working look, not the node's.
    if (index.isValid() && role == TreeObjectModelBase::ObjectRole)
        return false;
    return QSortFilterProxyModel::setData(index, value, role);
}

void PartProxyModel::setEditing(bool editing)
{
    beginResetModel();
    m_editing = editing;
    endResetModel();
}

bool PartProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const auto *model = partModel();
    if (!model)
        return TreeFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
    const Node *node = model->nodeOf(model->index(sourceRow, 0, sourceParent));
    return node && isShown(node) && TreeFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
}

bool PartProxyModel::isShown(const Node *node) const
{
    const Node *parent = node->parent;
    // The test looks at the parent's flag, not the node's own: a collapsed group keeps its row and
    // its children lose theirs.
    if (parent && !parent->isItem && parent->groupObject && parent->groupObject->collapsed)
        return false;
    const PartSP part = partOf(node);
    if (part && part->hidden)
        return false;
    // The tests above hold in both modes; those below apply outside the editing mode, so locked
    // parts and empty groups stay in reach while editing.
    if (m_editing)
        return true;
    if (part && part->locked)
        return false;
    // A collapsed group has to be accepted before its children are asked. Each of them would
    // answer no because of the collapsed parent, and the group would vanish with them.
    if (node->isItem || (node->groupObject && node->groupObject->collapsed))
        return true;
    // A group with two locked parts is hidden; unlock one and the group shows. Nested groups are
    // searched the same way, down to the first row that can be shown.
    for (const Node *child : node->children) {
        if (isShown(child))
            return true;
    }
    return false;
}

void PartProxyModel::onPropertyChanged(ObjectSP object, QString name)
{
    if (name != QLatin1String("collapsed"))
        return;
    const auto *model = partModel();
    // Property changes of objects outside this tree do not cost a new filter run.
    if (model && model->root() && Node::findNode(model->root(), object.data()))
        invalidateFilter();
}

} // namespace Prax
