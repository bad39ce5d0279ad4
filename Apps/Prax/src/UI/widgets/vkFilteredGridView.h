#pragma once

#include "UI/widgets/vkGridView.h"

namespace Prax {

class FilteredTree;

// The grid page of a filtered tree. A move drop of this page's own rows
// becomes the tree's moveItems request instead of a change of the model. A
// child of its filtered tree; GUI thread only.
class FilteredGridView : public GridView
{
public:
    explicit FilteredGridView(FilteredTree *tree);

    // The move a drop of indexes (source rows) at a viewport point asks
    // for: the source parent and row.
    void dropTarget(const QPoint &point, const QModelIndexList &indexes, QModelIndex *sourceParent,
                    int *sourceRow) const;

protected:
    void dropEvent(QDropEvent *event) override;

private:
    FilteredTree *m_tree;
};

} // namespace Prax
