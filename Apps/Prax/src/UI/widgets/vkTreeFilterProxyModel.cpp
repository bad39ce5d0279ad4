#include "UI/widgets/vkTreeFilterProxyModel.h"

namespace Prax {

TreeFilterProxyModel::TreeFilterProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

bool TreeFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent)
        || hasAcceptedChildren(sourceRow, sourceParent);
}

bool TreeFilterProxyModel::hasAcceptedChildren(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *source = sourceModel();
    if (!source)
        return false;
    const QModelIndex index = source->index(sourceRow, 0, sourceParent);
    if (!index.isValid())
        return false;
    for (int row = 0, rows = source->rowCount(index); row < rows; ++row) {
        // A derived filter may refuse a row for its own reasons and still
        // keep it for a match below it.
        if (filterAcceptsRow(row, index) || hasAcceptedChildren(row, index))
            return true;
    }
    return false;
}

} // namespace Prax
