/*
 * Checks that dragged data carries an index list belonging to one given model; a single foreign or
 * invalid index rejects the whole list.
 */
#include "UI/common/vkIndexList.h"

#include <QAbstractItemModel>
#include <QMimeData>

namespace Prax {

const IndexList *indexListOf(const QMimeData *data, const QAbstractItemModel *model)
{
    const auto *list = dynamic_cast<const IndexList *>(data);
    if (!list || !model)
        return nullptr;
    // An empty list passes.
    for (const QModelIndex &index : list->indexes()) {
        if (!index.isValid() || index.model() != model)
            return nullptr;
    }
    return list;
}

} // namespace Prax
