#pragma once

#include <QSortFilterProxyModel>

namespace Prax {

// The filter between a panel's views and its tree model: a row stays when
// it passes the filter or when any row below it does, so a match deep in
// the tree stays reachable through its ancestors. The panels' proxies
// derive from it and add their own reasons to hide rows. Nothing is cached:
// the trees are small. GUI thread only.
class TreeFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit TreeFilterProxyModel(QObject *parent = nullptr);

    // True when a child of the row, or a row below one, is accepted by the
    // most derived filterAcceptsRow.
    bool hasAcceptedChildren(int sourceRow, const QModelIndex &sourceParent) const;

    using QSortFilterProxyModel::invalidateFilter;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};

} // namespace Prax
