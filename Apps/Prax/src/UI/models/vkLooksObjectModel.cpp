/*
 * Sets up the looks tree with no groups vector and narrows the row flags for one look.
 */
#include "UI/models/vkLooksObjectModel.h"

#include "UI/common/vkMimeTypes.h"

#include "Model/looks/vkLook.h"

namespace Prax {

LooksObjectModel::LooksObjectModel(Node *root, QVector<LookSP> *looks, ProjectController *controller)
    : Base(root, looks, nullptr, controller, QString::fromLatin1(kMimeTypeLooks))
{
}

LooksObjectModel::LooksObjectModel(QVector<LookSP> *looks, ProjectController *controller)
    : Base(looks, nullptr, controller, QString::fromLatin1(kMimeTypeLooks))
{
}

Qt::ItemFlags LooksObjectModel::flags(const QModelIndex &index) const
{
    const Node *node = nodeOrRoot(index);
    // These are the base flags of an item row without Qt::ItemIsEditable; a flag added for items
    // in the base must be added here too.
    if (node && node->isItem && node->item && node->item->identifier == 1)
        return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
    return Base::flags(index);
}

} // namespace Prax
