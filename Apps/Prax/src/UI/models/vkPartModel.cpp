/*
 * Answers the collapsed and locked roles from the row's part or part group and leaves other roles
 * to the base model, which would report a plain false for these two.
 */
#include "UI/models/vkPartModel.h"

#include "UI/common/vkMimeTypes.h"

#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"

namespace Prax {

PartModel::PartModel(Node *root, QVector<PartSP> *parts, QVector<PartGroupSP> *partGroups,
                     ProjectController *controller)
    : Base(root, parts, partGroups, controller, QString::fromLatin1(kMimeTypeParts))
{
}

PartModel::PartModel(QVector<PartSP> *parts, QVector<PartGroupSP> *partGroups, ProjectController *controller)
    : Base(parts, partGroups, controller, QString::fromLatin1(kMimeTypeParts))
{
}

QVariant PartModel::data(const QModelIndex &index, int role) const
{
    if (role != CollapsedRole && role != LockedRole)
        return Base::data(index, role);
    const Node *node = nodeOrRoot(index);
    // An index of another model has no node and gives a false bool, not an invalid QVariant.
    if (!node)
        return false;
    // A group row without a group object reads as not collapsed.
    if (role == CollapsedRole)
        return !node->isItem && node->groupObject && node->groupObject->collapsed;
    if (node->isItem)
        return node->item && node->item->effectiveLocked;
    return node->groupObject && node->groupObject->effectiveLocked;
}

} // namespace Prax
