#pragma once

#include "Model/objects/vkTreeObjectNode.h"
#include "UI/common/vkIndexList.h"
#include "UI/common/vkMimeTypes.h"
#include "UI/models/vkObjectMimeData.h"

#include <QList>
#include <QPersistentModelIndex>

namespace Prax {

// Drag data of the tree models: the dragged items (a group stands for every
// item below it), copies of the dragged nodes with their subtrees, and the
// dragged indexes. Owns the copies; owned by Qt's drag. GUI thread only.
//
// The indexes are kept as persistent indexes only and read back as they
// stand now: a move puts copies in and destroys the dragged nodes, so a
// drop that comes again after its move, or a receiver reading the indexes
// once more, finds the rows moved or removed since the drag began as
// invalid indexes, which the receivers refuse, instead of indexes whose
// nodes are gone.
template <class T, class G>
class TreeObjectMimeData : public ObjectMimeData<T>, public IndexList
{
public:
    using Node = TreeObjectNode<T, G>;

    TreeObjectMimeData(const QVector<Node *> &nodes_, const QModelIndexList &indexes_, const QString &mimeType_)
        : ObjectMimeData<T>(QVector<T>(), mimeType_)
        , nodes(nodes_)
    {
        for (const QModelIndex &index : indexes_)
            m_kept.append(QPersistentModelIndex(index));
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

    // The dragged indexes as they stand now, in drag order; invalid where
    // the row has gone since the drag began.
    QModelIndexList indexes() const override
    {
        QModelIndexList result;
        result.reserve(m_kept.size());
        for (const QPersistentModelIndex &index : m_kept)
            result.append(index);
        return result;
    }

    QVector<Node *> nodes;

private:
    QList<QPersistentModelIndex> m_kept;
};

} // namespace Prax
