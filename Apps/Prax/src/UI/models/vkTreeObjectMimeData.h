#pragma once

#include "Model/objects/vkTreeObjectNode.h"
#include "UI/common/vkIndexList.h"
#include "UI/common/vkMimeTypes.h"
#include "UI/models/vkObjectMimeData.h"

namespace Prax {

// Drag data of the tree models: the dragged items (a group stands for every
// item below it), copies of the dragged nodes with their subtrees, and the
// dragged indexes. Owns the copies; owned by Qt's drag. GUI thread only.
template <class T, class G>
class TreeObjectMimeData : public ObjectMimeData<T>, public IndexList
{
public:
    using Node = TreeObjectNode<T, G>;

    TreeObjectMimeData(const QVector<Node *> &nodes_, const QModelIndexList &indexes_, const QString &mimeType_)
        : ObjectMimeData<T>(QVector<T>(), mimeType_)
        , nodes(nodes_)
        , indexList(indexes_)
    {
        for (const Node *node : nodes) {
            if (node->isItem)
                this->objects.append(node->item);
            else
                this->objects += node->collectItems();
        }
    }
    TreeObjectMimeData(const TreeObjectMimeData &) = delete;
    TreeObjectMimeData &operator=(const TreeObjectMimeData &) = delete;

    ~TreeObjectMimeData() override { qDeleteAll(nodes); }

    QStringList formats() const override { return QStringList{QString::fromLatin1(kMimeTypeTreeNode), this->mimeType}; }

    const QModelIndexList &indexes() const override { return indexList; }

    QVector<Node *> nodes;
    QModelIndexList indexList;
};

} // namespace Prax
