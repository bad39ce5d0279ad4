/*
 * Changes a filter while no view has a current row, then restores each current row that is still
 * listed. Current rows are remembered as source indexes, since a proxy index would not survive its
 * row being filtered out and back in.
 */
#include "UI/widgets/vkRefilter.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSortFilterProxyModel>

namespace Prax {

void refilterKeepingSelection(const QSortFilterProxyModel *proxy, const QVector<QAbstractItemView *> &views,
                              const std::function<void()> &refilter)
{
    struct Kept
    {
        QPointer<QItemSelectionModel> selection;
        // In the source model, where rows keep their indexes while the
        // filter changes.
        QPersistentModelIndex current;
    };
    QVector<Kept> kept;
    for (QAbstractItemView *view : views) {
        QItemSelectionModel *selection = view ? view->selectionModel() : nullptr;
        // Views sharing one selection model add one entry: the first clears the current row, so
        // the next is skipped here.
        if (!selection || !selection->currentIndex().isValid())
            continue;
        kept.append({selection, QPersistentModelIndex(proxy->mapToSource(selection->currentIndex()))});
        // NoUpdate moves only the current mark; the selected rows stay as they are.
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    refilter();
    for (const Kept &k : qAsConst(kept)) {
        // A row now filtered out maps to an invalid index, and its view is left without a current
        // row.
        const QModelIndex current = proxy->mapFromSource(k.current);
        if (k.selection && current.isValid())
            k.selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    }
}

} // namespace Prax
