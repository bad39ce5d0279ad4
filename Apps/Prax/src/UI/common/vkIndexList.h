#pragma once

#include <QModelIndexList>

class QAbstractItemModel;
class QMimeData;

namespace Prax {

// What a tree drag tells the views about its origin: the dragged indexes
// of the tree model itself (source indexes also when a proxy was shown).
// Reached from the QMimeData by dynamic_cast.
class IndexList
{
public:
    virtual ~IndexList() = default;
    // A list of its own for each call (implicitly shared, so cheap): a
    // receiver may hold it while a move it starts changes the rows.
    virtual QModelIndexList indexes() const = 0;
};

// The drag's index list when the data carries one and every index is a
// valid index of model; null otherwise. Two project windows share the
// process, so a receiver must not act on another window's rows.
const IndexList *indexListOf(const QMimeData *data, const QAbstractItemModel *model);

} // namespace Prax
