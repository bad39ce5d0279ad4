#include "UI/widgets/vkFilteredGridView.h"

#include "UI/widgets/vkFilteredTree.h"
#include "UI/widgets/vkGridViewBranch.h"
#include "UI/common/vkIndexList.h"
#include "UI/common/vkMimeTypes.h"
#include "UI/widgets/vkTreeFilterProxyModel.h"

#include "Model/objects/vkTreeObjectModelBase.h"

#include <QDropEvent>
#include <QMimeData>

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
    GridViewBranch *branch = branchFor(parent);
    const int row = branch ? branch->dropRow(branch->mapFrom(viewport(), point)) : -1;
    const TreeFilterProxyModel *proxy = m_tree->proxyModel();
    *sourceParent = proxy ? proxy->mapToSource(parent) : parent;
    *sourceRow = m_tree->sourceRow(parent, row);
    // A dragged group goes in before everything of its new section.
    for (const QModelIndex &index : indexes) {
        if (!index.data(TreeObjectModelBase::IsItemRole).toBool()) {
            *sourceRow = 0;
            break;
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
