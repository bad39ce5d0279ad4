#include "UI/widgets/vkFilteredTreeView.h"

#include "UI/widgets/vkFilteredTree.h"
#include "UI/common/vkIndexList.h"
#include "UI/common/vkMimeTypes.h"
#include "UI/widgets/vkTreeFilterProxyModel.h"

#include "Model/objects/vkTreeObjectModelBase.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QMouseEvent>
#include <QVariant>

namespace Prax {

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("UI.FilteredTreeView"));
    return s_logger;
}

} // namespace

FilteredTreeView::FilteredTreeView(FilteredTree *tree)
    : QTreeView(nullptr)
    , m_tree(tree)
{
    setDragDropMode(InternalMove);
    setAlternatingRowColors(true);
    setHeaderHidden(true);
}

void FilteredTreeView::setModel(QAbstractItemModel *newModel)
{
    if (QAbstractItemModel *old = model())
        disconnect(old, nullptr, this, nullptr);
    QTreeView::setModel(newModel);
    if (newModel)
        connect(newModel, &QAbstractItemModel::layoutChanged, this, [this] { doItemsLayout(); });
}

void FilteredTreeView::setShownRule(const std::function<bool(const QModelIndex &index)> &rule)
{
    m_shownRule = rule;
}

bool FilteredTreeView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // A key opens no editor on a row the user cannot see picked: text
    // typed there searches instead. A click reaches only what is seen.
    if ((trigger == EditKeyPressed || trigger == AnyKeyPressed) && m_shownRule && !m_shownRule(index))
        return false;
    if (event) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            // The icon is where a row is grabbed, never where it is renamed.
            const auto *mouse = static_cast<const QMouseEvent *>(event);
            if (mouse->pos().x() - visualRect(index).left() < iconSize().width())
                return false;
            break;
        }
        default:
            break;
        }
    }
    return QTreeView::edit(index, trigger, event);
}

void FilteredTreeView::mousePressEvent(QMouseEvent *event)
{
    // The marker speaks for the press that set it only: a button press on
    // a row that was not selected sees no selection step on its release,
    // and its marker must not swallow the release of this press.
    setProperty("ignoreNextMouseRelease", false);
    QTreeView::mousePressEvent(event);
}

QItemSelectionModel::SelectionFlags FilteredTreeView::selectionCommand(const QModelIndex &index,
                                                                       const QEvent *event) const
{
    if (event && event->type() == QEvent::MouseButtonRelease && selectionMode() == ExtendedSelection
        && property("ignoreNextMouseRelease").toBool()) {
        // The marker belongs to the press a row button took; it is spent here.
        const_cast<FilteredTreeView *>(this)->setProperty("ignoreNextMouseRelease", false);
        return QItemSelectionModel::NoUpdate;
    }
    return QTreeView::selectionCommand(index, event);
}

QAbstractItemView::DropIndicatorPosition FilteredTreeView::positionAt(const QPoint &point,
                                                                      const QModelIndex &index) const
{
    // A band at the top and bottom of a row means between rows, the rest
    // means onto it; items turn that into below them further on.
    if (!index.isValid())
        return OnViewport;
    const QRect rect = visualRect(index);
    const int margin = qBound(2, qRound(qreal(rect.height()) / 5.5), 12);
    DropIndicatorPosition position = OnViewport;
    if (point.y() - rect.top() < margin)
        position = AboveItem;
    else if (rect.bottom() - point.y() < margin)
        position = BelowItem;
    else if (rect.contains(point, true))
        position = OnItem;
    return position;
}

void FilteredTreeView::dropEvent(QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    if (event->dropAction() != Qt::MoveAction || !mime
        || !mime->hasFormat(QString::fromLatin1(kMimeTypeTreeNode))) {
        QTreeView::dropEvent(event);
        return;
    }
    // Another window's rows, or rows of another tree, are not ours to move.
    const IndexList *dragged = indexListOf(mime, m_tree->sourceModel());
    if (!dragged || !model()) {
        event->ignore();
        stopAutoScroll();
        setState(NoState);
        viewport()->update();
        return;
    }

    QModelIndex parent;
    int row = -1;
    QModelIndex index = indexAt(event->pos());
    DropIndicatorPosition position = positionAt(event->pos(), index);
    if (viewport()->rect().contains(event->pos())) {
        if (!index.isValid()) {
            index = model()->index(model()->rowCount(rootIndex()) - 1, 0, rootIndex());
            position = BelowItem;
        }
    }
    if (model()->supportedDropActions() & event->dropAction()) {
        // Items take no children: a drop on one goes below it.
        if (index.isValid() && position == OnItem && index.data(TreeObjectModelBase::IsItemRole).toBool())
            position = BelowItem;
        switch (position) {
        case AboveItem:
            row = index.row();
            parent = index.parent();
            break;
        case BelowItem:
            row = index.row() + 1;
            parent = index.parent();
            break;
        case OnViewport:
            parent = rootIndex();
            row = 0;
            break;
        case OnItem:
            parent = index;
            row = -1;
            break;
        }
    }

    const QModelIndex sourceParent = m_tree->proxyModel() ? m_tree->proxyModel()->mapToSource(parent) : parent;
    Q_EMIT m_tree->moveItems(sourceParent, m_tree->sourceRow(parent, row), dragged->indexes());
    m_tree->invalidateFilter();
    // The panel's move command does the work; the drag source must not
    // take the rows out itself.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
}

void FilteredTreeView::startDrag(Qt::DropActions supportedActions)
{
    // The drag runs a loop of its own that holds the keyboard and the
    // pointer until it ends; Qt's handling keeps its result to itself.
    LOG4CPLUS_DEBUG(logger(), "Drag started");
    QElapsedTimer timer;
    timer.start();
    QTreeView::startDrag(supportedActions);
    LOG4CPLUS_DEBUG(logger(), "Drag ended after " << timer.elapsed() << " ms");
}

} // namespace Prax
