#pragma once

#include <QVector>

#include <functional>

class QAbstractItemView;
class QSortFilterProxyModel;

namespace Prax {

// Runs refilter, a change of what proxy lets through, without moving the
// pick of the views over it: a row that stays listed keeps its selection
// and stays current, a row that leaves drops out of the selection, and no
// other row is picked in its place. A view whose current row leaves hands
// the current mark (and in single selection the selection) to a
// neighbour, so no row is current while the rows change. GUI thread only.
void refilterKeepingSelection(const QSortFilterProxyModel *proxy, const QVector<QAbstractItemView *> &views,
                              const std::function<void()> &refilter);

} // namespace Prax
