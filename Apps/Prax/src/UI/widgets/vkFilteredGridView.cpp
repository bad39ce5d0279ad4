#include "UI/widgets/vkFilteredGridView.h"

#include "UI/widgets/vkFilteredTree.h"
#include "UI/widgets/vkGridViewBranch.h"
#include "UI/common/vkIndexList.h"
#include "UI/common/vkMimeTypes.h"
#include "UI/widgets/vkTreeFilterProxyModel.h"

#include "Model/objects/vkTreeObjectModelBase.h"

#include <QDropEvent>
#include <QMimeData>

#include <algorithm>

namespace Prax {

FilteredGridView::FilteredGridView(FilteredTree *tree)
    : GridView(nullptr)
    , m_tree(tree)
{
}

void FilteredGridView::dropTarget(const QPoint &point, const QModelIndexList &indexes, QModelIndex *sourceParent,
                                  int *sourceRow) const
{
    const QModelIndex parent = branchIndexAt(point);
    const GridViewBranch *branch = branchFor(parent);
    const TreeFilterProxyModel *proxy = m_tree->proxyModel();
    auto toSource = [proxy](const QModelIndex &index) { return proxy ? proxy->mapToSource(index) : index; };
    *sourceParent = toSource(parent);
    *sourceRow = -1;
    if (!branch || !model())
        return;
    const QPoint inBranch = branch->mapFrom(viewport(), point);
    const bool draggingGroup = std::any_of(indexes.cbegin(), indexes.cend(), [](const QModelIndex &index) {
        return !index.data(TreeObjectModelBase::IsItemRole).toBool();
    });
    // The page shows a section's tiles first and its sub-groups below them,
    // each kind in its model order: a drop asks for a place among its own
    // kind only. Rows are placed next to the shown row they follow or
    // precede, so a drop that leaves what is shown as it is leaves the
    // model as it is.
    if (draggingGroup) {
        // The point lies in no sub-section (branchAt went as deep as it
        // could): before the first one below it, else after the last.
        const GridViewBranch *last = nullptr;
        for (const GridViewBranch *child : branch->childBranches()) {
            if (child->isHidden())
                continue;
            if (child->mapFrom(branch, inBranch).y() < 0) {
                *sourceRow = toSource(child->index()).row();
                return;
            }
            last = child;
        }
        if (last)
            *sourceRow = toSource(last->index()).row() + 1;
        return;
    }
    const int rows = model()->rowCount(parent);
    const int row = branch->dropRow(inBranch);
    if (row >= 0 && row < rows) {
        *sourceRow = m_tree->sourceRow(parent, row);
        return;
    }
    for (int r = rows - 1; r >= 0; --r) {
        const QModelIndex index = model()->index(r, 0, parent);
        if (index.data(TreeObjectModelBase::IsItemRole).toBool()) {
            *sourceRow = toSource(index).row() + 1;
            return;
        }
    }
}

void FilteredGridView::dropEvent(QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    if (event->source() != this || !(event->possibleActions() & Qt::MoveAction) || !mime
        || !mime->hasFormat(QString::fromLatin1(kMimeTypeTreeNode)))
        return;
    // Rows of another tree, or of another window, are not ours to move.
    const IndexList *dragged = indexListOf(mime, m_tree->sourceModel());
    if (!dragged)
        return;
    QModelIndex parent;
    int row = -1;
    dropTarget(event->pos(), dragged->indexes(), &parent, &row);
    Q_EMIT m_tree->moveItems(parent, row, dragged->indexes());
    m_tree->invalidateFilter();
    event->setDropAction(Qt::MoveAction);
    event->accept();
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
}

} // namespace Prax
