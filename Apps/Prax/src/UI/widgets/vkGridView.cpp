/*
 * Shows a tree model as nested sections: a group row gets a GridViewBranch, and the other rows are
 * tiles in the leaf list of their parent's branch. Hit tests, rubber-band selection and drops
 * start from the root branch, and m_branches finds the branch of a given row. Inserting and
 * removing rows changes the branches and the map together, after which regenerateMap() restores
 * the map's order. Events of the child widgets that reach eventFilter() are mapped to viewport
 * coordinates and interpreted by this view. The root branch is moved by the vertical scroll bar,
 * whose range updateSizes() takes from the branch's size hint.
 */
#include "UI/widgets/vkGridView.h"

#include "UI/widgets/vkGridViewBranch.h"
#include "UI/widgets/vkGridViewHeader.h"
#include "UI/widgets/vkGridViewItemDelegate.h"
#include "UI/widgets/vkIItemElementFactory.h"
#include "UI/common/vkIndexList.h"
#include "UI/widgets/vkLeafList.h"
#include "UI/common/vkMimeTypes.h"

#include "Model/objects/vkTreeObjectModelBase.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

using Prax::TreeObjectModelBase;

namespace {

// The root branch is far taller than any content; the scroll bar moves it.
const int kRootBranchHeight = 100000;
// Milliseconds between two runs of updateSizes() by the timer.
const int kLayoutInterval = 100;
// Pixels from the viewport's edge within which a drag scrolls; below a height of 192 px the top
// and bottom zones overlap.
const int kAutoScrollMargin = 96;

log4cplus::Logger logger()
{
    // Created on the first call, so it does not depend on the order in which static objects are
    // initialised.
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("UI.GridView"));
    return s_logger;
}

bool isMouseEvent(const QEvent *event)
{
    // A true result is what permits the casts to QMouseEvent in eventFilter() and edit(), so only
    // types carried by that class belong here.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return true;
    default:
        return false;
    }
}

QMouseEvent movedMouseEvent(const QMouseEvent *event, const QPoint &pos)
{
    // Only the local position changes; the window and screen positions name the same spot for
    // whichever widget handles the event.
    return QMouseEvent(event->type(), QPointF(pos), event->windowPos(), event->screenPos(), event->button(),
                       event->buttons(), event->modifiers());
}

// The first available size of a row's icon; an empty size when it offers
// none (or a degenerate one).
QSize firstIconSize(const QIcon &icon)
{
    const QList<QSize> sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
    // A default QSize is -1 × -1 and counts as empty, so callers need one isEmpty() test for both
    // cases.
    if (sizes.isEmpty() || sizes.first().isEmpty())
        return QSize();
    return sizes.first();
}

} // namespace

GridView::GridView(QWidget *parent)
    : QAbstractItemView(parent)
{
    setDragDropMode(QAbstractItemView::InternalMove);
    setAutoScrollMargin(kAutoScrollMargin);
    // scrollContentsBy() uses the bar's value as a pixel offset, so the bar must count pixels and
    // not items.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setIconSize(QSize(48, 48));
    // A view does not own its delegate; the parent given here is what frees it.
    setItemDelegate(new GridViewItemDelegate(this));
    // Measures again at a steady pace, so a change of the content's height that no handler reports
    // still reaches the scroll bar about one interval later.
    m_layoutTimer = new QTimer(this);
    m_layoutTimer->setInterval(kLayoutInterval);
    connect(m_layoutTimer, &QTimer::timeout, this, &GridView::updateSizes);
    m_layoutTimer->start();
}

GridView::~GridView()
{
    // The branches go first, while their view is still whole, and so do the
    // ones taken out: left behind, they would go on answering the model
    // through a view that is gone.
    m_branches.clear();
    // The map holds plain pointers, so clearing it freed no branch; the root is deleted here.
    delete m_rootBranch;
    m_rootBranch = nullptr;
    // A retired branch whose deferred deletion has already run reads as null, and deleting null
    // does nothing. The list is moved to a local first, so code run by a deletion finds the member
    // empty and not half worked through.
    const QVector<QPointer<GridViewBranch>> retired = std::move(m_retired);
    m_retired.clear();
    for (const QPointer<GridViewBranch> &branch : retired)
        delete branch.data();
}

void GridView::setModel(QAbstractItemModel *newModel)
{
    if (QAbstractItemModel *old = model()) {
        // Without this, an old model that lives on would keep rebuilding the map on behalf of rows
        // the view no longer shows.
        disconnect(old, &QAbstractItemModel::rowsRemoved, this, &GridView::rowsRemoved);
        disconnect(old, &QAbstractItemModel::layoutChanged, this, &GridView::regenerateMap);
    }
    // The base calls reset() from here, which builds the branches for the new model, or just an
    // empty root when there is none.
    QAbstractItemView::setModel(newModel);
    if (newModel) {
        connect(newModel, &QAbstractItemModel::rowsRemoved, this, &GridView::rowsRemoved);
        connect(newModel, &QAbstractItemModel::layoutChanged, this, &GridView::regenerateMap);
    }
}

void GridView::updateLeafGeometries()
{
    // This only marks the size hints as stale. The callers run updateSizes() afterwards to bring
    // the new height to the scroll bar.
    for (GridViewBranch *branch : qAsConst(m_branches))
        branch->leafList()->updateGeometry();
}

void GridView::setIconSize(const QSize &size)
{
    // The base announces iconSizeChanged, which the leaf lists follow.
    QAbstractItemView::setIconSize(size);
    updateLeafGeometries();
    updateSizes();
}

void GridView::setGridSize(const QSize &size)
{
    // Stored before the signal, so a listener that calls gridSize() reads the new value.
    m_gridSize = size;
    emit gridSizeChanged(size);
    updateLeafGeometries();
    updateSizes();
}

QSize GridView::gridSize() const
{
    return m_gridSize;
}

void GridView::setEditTriggers(EditTriggers triggers)
{
    // The base's setter is not virtual: a call through a QAbstractItemView pointer changes the
    // triggers without sending the signal.
    QAbstractItemView::setEditTriggers(triggers);
    emit editTriggersChanged(triggers);
}

void GridView::relayout()
{
    updateLeafGeometries();
    updateSizes();
}

void GridView::setElementFactory(const QSharedPointer<Prax::IItemElementFactory> &factory)
{
    m_elementFactory = factory;
    if (m_rootBranch)
        m_rootBranch->applyElementFactory();
}

QSharedPointer<Prax::IItemElementFactory> GridView::elementFactory() const
{
    return m_elementFactory;
}

GridViewBranch *GridView::branchFor(const QModelIndex &index) const
{
    // Compared one by one: keys move with their rows, and a lookup must not
    // depend on the map's order being current.
    for (auto it = m_branches.cbegin(); it != m_branches.cend(); ++it) {
        // The root is stored under an invalid key, so an invalid index finds it. A tile's index
        // matches no key and gives null.
        if (it.key() == index)
            return it.value();
    }
    return nullptr;
}

GridViewBranch *GridView::rootBranch() const
{
    return m_rootBranch;
}

QModelIndex GridView::branchIndexAt(const QPoint &viewportPoint) const
{
    if (!m_rootBranch)
        return QModelIndex();
    // The root's position carries the scroll offset, so mapping from the viewport adds it: at
    // scroll value 300 a point at y 10 is y 310 in the root.
    return m_rootBranch->branchAt(m_rootBranch->mapFrom(viewport(), viewportPoint))->index();
}

void GridView::eraseBranch(const QModelIndex &index)
{
    for (auto it = m_branches.begin(); it != m_branches.end(); ++it) {
        if (it.key() == index) {
            // The iterator is dead after erase(), so the search must stop here. Only the entry
            // goes; the branch itself is not deleted.
            m_branches.erase(it);
            return;
        }
    }
}

void GridView::retireBranch(GridViewBranch *branch)
{
    // Null pointers compare equal, so this drops the entries of branches deleted since the last
    // call and keeps the list from growing.
    m_retired.removeAll(QPointer<GridViewBranch>());
    branch->hide();
    branch->setParent(nullptr);
    // Deferred, so a branch whose own event handler led here lives until control returns to the
    // event loop. The list lets the destructor delete one that is still waiting.
    branch->deleteLater();
    m_retired.append(branch);
}

void GridView::reset()
{
    if (m_rootBranch)
        retireBranch(m_rootBranch);
    m_rootBranch = nullptr;
    m_branches.clear();
    m_rootBranch = new GridViewBranch(this, QModelIndex(), viewport());
    m_rootBranch->resize(viewport()->width(), kRootBranchHeight);
    // The root must be in place before the rows are added: rowsInserted() looks up the parent's
    // branch from it and returns at once without one.
    m_branches.insert(QPersistentModelIndex(), m_rootBranch);
    if (model() && model()->rowCount() > 0) {
        m_resetting = true;
        rowsInserted(QModelIndex(), 0, model()->rowCount() - 1);
        m_resetting = false;
    }
    updateSizes();
    // A child created under a parent that is already visible stays hidden until it is shown
    // explicitly.
    m_rootBranch->show();
}

void GridView::rowsInserted(const QModelIndex &parentIndex, int start, int end)
{
    GridViewBranch *parentBranch = m_rootBranch ? m_rootBranch->findBranch(parentIndex) : nullptr;
    if (!parentBranch || !model())
        return;
    bool itemInserted = false;
    for (int row = start; row <= end; ++row) {
        const QModelIndex index = model()->index(row, 0, parentIndex);
        if (TreeObjectModelBase::isGroup(index)) {
            auto *branch = new GridViewBranch(this, index, nullptr);
            // Must come before the recursion below, which searches for this branch from the root.
            parentBranch->insertBranch(row, branch);
            m_branches.insert(QPersistentModelIndex(index), branch);
            // A group can arrive with children already in it, for which the model sends no signal
            // of their own, so they are added from here.
            const int rows = model()->rowCount(index);
            // Through the virtual, so a subclass sees every level.
            if (rows > 0)
                rowsInserted(index, 0, rows - 1);
        } else {
            itemInserted = true;
        }
    }
    if (itemInserted)
        parentBranch->leafList()->updateGeometry();
    updateSizes();
    regenerateMap();
}

void GridView::rowsAboutToBeRemoved(const QModelIndex &parentIndex, int start, int end)
{
    // The base closes editors of the rows that go.
    QAbstractItemView::rowsAboutToBeRemoved(parentIndex, start, end);
    GridViewBranch *parentBranch = m_rootBranch ? m_rootBranch->findBranch(parentIndex) : nullptr;
    if (!parentBranch || !model())
        return;
    // The rows are still in the model at this point, so it can be asked which of them are groups.
    bool itemRemoved = false;
    for (int row = start; row <= end; ++row) {
        const QModelIndex index = model()->index(row, 0, parentIndex);
        if (TreeObjectModelBase::isGroup(index)) {
            // The model announces only the topmost rows that go. Groups below them are taken down
            // here, innermost first, while their parents' branches can still be found.
            const int rows = model()->rowCount(index);
            if (rows > 0)
                rowsAboutToBeRemoved(index, 0, rows - 1);
            parentBranch->removeBranch(index);
            // Must happen before the row is gone: its key would then turn invalid and compare
            // equal to the root's.
            eraseBranch(index);
        } else {
            itemRemoved = true;
        }
    }
    if (itemRemoved)
        parentBranch->leafList()->updateGeometry();
    // Works outwards from the changed branch. update() discards a layout's cached hints and
    // activate() recomputes it at once, so the root's size hint is current when updateSizes()
    // reads it below.
    for (QWidget *w = parentBranch; w && w != this; w = w->parentWidget()) {
        if (QLayout *layout = w->layout()) {
            layout->update();
            layout->activate();
        }
    }
    updateSizes();
}

void GridView::rowsRemoved(const QModelIndex &parentIndex, int, int)
{
    // During rowsAboutToBeRemoved() the model still counted the old rows, so the leaf list is
    // asked for its size again now that they are gone.
    if (GridViewBranch *branch = m_rootBranch ? m_rootBranch->findBranch(parentIndex) : nullptr)
        branch->leafList()->updateGeometry();
    regenerateMap();
}

void GridView::regenerateMap()
{
    // Keys are ordered by row first and their rows change in place. When two rows are inserted
    // above a key at row 1 of one group, it becomes 3 and passes a key at row 2 of another group,
    // leaving the map out of order. keys() and values() share one order, so entries with the same
    // position belong together.
    const QList<QPersistentModelIndex> keys = m_branches.keys();
    const QList<GridViewBranch *> values = m_branches.values();
    m_branches.clear();
    for (int i = 0; i < keys.size(); ++i) {
        // A key whose row is gone would stand for the root.
        if (!keys.at(i).isValid() && values.at(i) != m_rootBranch)
            continue;
        m_branches.insert(keys.at(i), values.at(i));
    }
}

void GridView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &)
{
    if (!model() || !topLeft.isValid() || !bottomRight.isValid())
        return;
    // Tiles repaint in their own leaf lists; only sections need a refresh.
    const QModelIndex parentIndex = topLeft.parent();
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        // Branches are keyed by column 0, whichever columns changed. Tile rows have no branch and
        // are passed over.
        if (GridViewBranch *branch = branchFor(model()->index(row, 0, parentIndex)))
            branch->refresh();
    }
}

void GridView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    // Headers are set from the whole selection and not from the two differences, so each one ends
    // up right whatever it showed before.
    const QModelIndexList selectedIndexes = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    for (auto it = m_branches.cbegin(); it != m_branches.cend(); ++it) {
        if (it.key().isValid() && it.value()->header())
            it.value()->header()->setSelected(selectedIndexes.contains(it.key()));
    }
    QAbstractItemView::selectionChanged(selected, deselected);
}

QModelIndex GridView::indexAt(const QPoint &point) const
{
    if (!m_rootBranch)
        return QModelIndex();
    GridViewBranch *branch = m_rootBranch->branchAt(m_rootBranch->mapFrom(viewport(), point));
    LeafList *leafList = branch->leafList();
    // The bounds test is in the list's own coordinates, while its indexAt() expects those of the
    // list's viewport, hence the two mappings.
    if (!leafList->isHidden() && leafList->rect().contains(leafList->mapFrom(viewport(), point))) {
        const QModelIndex index = leafList->indexAt(leafList->viewport()->mapFrom(viewport(), point));
        if (index.isValid())
            return index;
    }
    // The header and the gaps between tiles stand for the group itself. In the root branch this
    // index is invalid, so the point hits no row.
    return branch->index();
}

QRect GridView::visualRect(const QModelIndex &index) const
{
    if (GridViewBranch *branch = branchFor(index)) {
        if (!index.isValid() || !branch->header())
            return QRect();
        // The label, shifted left over the disclosure box.
        const QLabel *label = branch->header()->label();
        return QRect(label->mapTo(viewport(), QPoint(-24, 0)), label->size());
    }
    GridViewBranch *parentBranch = branchFor(index.parent());
    if (!parentBranch)
        return QRect();
    // leafRect() answers in the branch's coordinates; only the corner needs mapping, as the size
    // is the same in both.
    const QRect tile = parentBranch->leafRect(index);
    return QRect(parentBranch->mapTo(viewport(), tile.topLeft()), tile.size());
}

// Does nothing: a row that becomes current stays where it is, even outside the viewport.
void GridView::scrollTo(const QModelIndex &, ScrollHint)
{
}

bool GridView::isIndexHidden(const QModelIndex &) const
{
    return false;
}

int GridView::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int GridView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

// An invalid index tells the base's key handling that there is nowhere to go, so the arrow keys
// leave the current row alone.
QModelIndex GridView::moveCursor(CursorAction, Qt::KeyboardModifiers)
{
    return QModelIndex();
}

void GridView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!m_rootBranch || !selectionModel())
        return;
    // A band dragged up or to the left has a negative size; normalized() makes its top left corner
    // the true one before that corner is mapped.
    const QRect band = rect.normalized();
    const QRect inRoot(m_rootBranch->mapFrom(viewport(), band.topLeft()), band.size());
    QModelIndexList hits;
    m_rootBranch->collectIndexes(inRoot, hits);
    if (hits.isEmpty()) {
        // A Clear command still clears.
        selectionModel()->select(QItemSelection(QModelIndex(), QModelIndex()), command);
        return;
    }
    // Only the selection: the press that led here has just made the row
    // under the pointer current, and the next and previous steps start
    // from it.
    if (command.testFlag(QItemSelectionModel::Clear))
        selectionModel()->clearSelection();
    if (command.testFlag(QItemSelectionModel::Select)) {
        // A selection range can only span rows of one parent, while the hits may come from several
        // groups, so each is added as a range of its own.
        for (const QModelIndex &index : qAsConst(hits))
            selectionModel()->select(QItemSelection(index, index), QItemSelectionModel::Select);
    }
}

QRegion GridView::visualRegionForSelection(const QItemSelection &) const
{
    return QRegion();
}

QItemSelectionModel::SelectionFlags GridView::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    // A release after a press on a row button keeps the selection.
    if (event && event->type() == QEvent::MouseButtonRelease && selectionMode() == ExtendedSelection
        && property("ignoreNextMouseRelease").toBool()) {
        // The mark set by GenericPanelDelegate is good for one release. Left set, it would swallow
        // the next ordinary one too; the cast is needed because this override is const.
        const_cast<GridView *>(this)->setProperty("ignoreNextMouseRelease", false);
        return QItemSelectionModel::NoUpdate;
    }
    return QAbstractItemView::selectionCommand(index, event);
}

bool GridView::eventFilter(QObject *watched, QEvent *event)
{
    if (QAbstractItemView::eventFilter(watched, event))
        return true;
    auto *widget = qobject_cast<QWidget *>(watched);
    // mapTo() below needs a widget inside the viewport. One in a retired branch has lost that
    // parent and is left alone.
    if (!widget || !viewport()->isAncestorOf(widget))
        return false;
    // Tiles are only a display: this view interprets their input.
    if (isMouseEvent(event)) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A press at (5, 5) in a widget that lies at (100, 40) in the viewport becomes (105, 45).
        QMouseEvent moved = movedMouseEvent(mouse, widget->mapTo(viewport(), mouse->pos()));
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // The base's handler calls back indexAt(), selectionCommand(), setSelection() and
            // edit(), and these give the press its meaning in the grid.
            QAbstractItemView::mousePressEvent(&moved);
            break;
        case QEvent::MouseButtonRelease:
            QAbstractItemView::mouseReleaseEvent(&moved);
            break;
        case QEvent::MouseButtonDblClick:
            QAbstractItemView::mouseDoubleClickEvent(&moved);
            break;
        default:
            QAbstractItemView::mouseMoveEvent(&moved);
            break;
        }
        // Stops the event here, so the child widget does not act on the same input a second time.
        return true;
    }
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto *drag = static_cast<QDragEnterEvent *>(event);
        QDragEnterEvent moved(widget->mapTo(viewport(), drag->pos()), drag->possibleActions(), drag->mimeData(),
                              drag->mouseButtons(), drag->keyboardModifiers());
        QAbstractItemView::dragEnterEvent(&moved);
        return true;
    }
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        QDragMoveEvent moved(widget->mapTo(viewport(), drag->pos()), drag->possibleActions(), drag->mimeData(),
                             drag->mouseButtons(), drag->keyboardModifiers());
        QAbstractItemView::dragMoveEvent(&moved);
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        QDropEvent moved(QPointF(widget->mapTo(viewport(), drop->pos())), drop->possibleActions(), drop->mimeData(),
                         drop->mouseButtons(), drop->keyboardModifiers());
        dropEvent(&moved);
        // The sender learns whether the drop was taken: the viewer then
        // keeps the panel's proxy from handing the same drop over again.
        drop->setDropAction(moved.dropAction());
        drop->setAccepted(moved.isAccepted());
        return true;
    }
    default:
        return false;
    }
}

void GridView::setShownRule(const std::function<bool(const QModelIndex &index)> &rule)
{
    m_shownRule = rule;
}

bool GridView::isShownForEditing(const QModelIndex &index) const
{
    // Without a rule every row counts as shown.
    return !m_shownRule || m_shownRule(index);
}

bool GridView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // A key opens no editor on a row the user cannot see picked: text
    // typed there searches instead. A click reaches only what is seen.
    if ((trigger == EditKeyPressed || trigger == AnyKeyPressed) && !isShownForEditing(index))
        return false;
    GridViewBranch *branch = branchFor(index);
    // A group's editor is opened by this view, a tile's by the leaf list that shows it.
    // isVisibleTo() asks about the widgets up to the viewport, whether or not the window itself is
    // on screen.
    if (branch && branch->isVisibleTo(viewport()))
        return QAbstractItemView::edit(index, trigger, event);
    GridViewBranch *parentBranch = branchFor(index.parent());
    if (!parentBranch)
        return false;
    LeafList *leafList = parentBranch->leafList();
    if (event && isMouseEvent(event)) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The reverse of the mapping in eventFilter(): the leaf list expects the position in its
        // own coordinates.
        QMouseEvent moved = movedMouseEvent(mouse, leafList->mapFrom(viewport(), mouse->pos()));
        return leafList->edit(index, trigger, &moved);
    }
    return leafList->edit(index, trigger, event);
}

QPixmap GridView::dragPixmap(const QModelIndexList &indexes, QRect *rect) const
{
    const int w = int(iconSize().width() * 0.7);
    QRect bounds(QPoint(0, 0), QPoint(w + 1, 0));
    QVector<QRect> tiles;
    QVector<QIcon> icons;
    for (const QModelIndex &index : indexes) {
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        // A tile keeps the picture's aspect ratio at width w: for w = 33 a 200 × 100 picture is
        // int(33 / 2.0) = 16 high.
        const QSize size = firstIconSize(icon);
        // An icon without a size gets a square, blank tile.
        const int tileHeight =
            size.isEmpty() ? w : int(float(w) / (float(size.width()) / float(size.height())));
        const int top = bounds.height();
        // Each tile is w + 2 wide and overlaps the one above by a line, so neighbours share a
        // border. With w = 33 and square icons the first covers y 0 to 34 and the second 34 to 68,
        // which makes the pixmap 35 × 69.
        const QRect tile(QPoint(0, top - 1), QPoint(w + 1, top + tileHeight));
        bounds |= tile;
        tiles.append(tile);
        icons.append(icon);
    }
    if (rect)
        *rect = bounds;
    QPixmap pixmap(bounds.size());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setOpacity(0.65);
    for (int i = 0; i < tiles.size(); ++i) {
        const QRect &tile = tiles.at(i);
        // The full tile in the text colour, then its inside in the window colour, leaves a frame 1
        // px wide.
        painter.fillRect(tile, palette().color(QPalette::WindowText));
        const QRect inner = tile.adjusted(1, 1, -1, -1);
        painter.fillRect(inner, palette().color(QPalette::Window));
        if (!firstIconSize(icons.at(i)).isEmpty())
            icons.at(i).paint(&painter, inner, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    }
    return pixmap;
}

void GridView::startDrag(Qt::DropActions supportedActions)
{
    if (!selectionModel() || !model())
        return;
    QModelIndexList indexes;
    for (const QModelIndex &index : selectionModel()->selectedIndexes()) {
        // Rows that may not be dragged are left behind; if none remains, no drag starts.
        if (model()->flags(index).testFlag(Qt::ItemIsDragEnabled))
            indexes.append(index);
    }
    if (indexes.isEmpty())
        return;
    QMimeData *dragData = model()->mimeData(indexes);
    if (!dragData)
        return;
    QRect rect;
    const QPixmap pixmap = dragPixmap(indexes, &rect);
    // The view is the drag's source, which dropEvent() checks to recognise an internal move.
    auto *drag = new QDrag(this);
    drag->setPixmap(pixmap);
    // The mime data belongs to the drag from here on.
    drag->setMimeData(dragData);
    // The bounds start at (0, 0), so the pointer holds the pixmap by its top left corner.
    drag->setHotSpot(rect.topLeft());
    // The view's own default action wins if it is supported, then copying outside internal moves;
    // otherwise IgnoreAction leaves the choice to exec().
    Qt::DropAction defaultAction = Qt::IgnoreAction;
    if (defaultDropAction() != Qt::IgnoreAction && (supportedActions & defaultDropAction()))
        defaultAction = defaultDropAction();
    else if ((supportedActions & Qt::CopyAction) && dragDropMode() != QAbstractItemView::InternalMove)
        defaultAction = Qt::CopyAction;
    // The drag runs a loop of its own that holds the keyboard and the
    // pointer until it ends: its start, result and length tell a drag that
    // never ended from a window that stopped taking keys for another reason.
    LOG4CPLUS_DEBUG(logger(), "Drag of " << indexes.size() << " rows started");
    QElapsedTimer timer;
    timer.start();
    // Rows are never taken out here: moves go through the drop handler.
    const Qt::DropAction result = drag->exec(supportedActions, defaultAction);
    LOG4CPLUS_DEBUG(logger(), "Drag ended with action " << int(result) << " after " << timer.elapsed() << " ms");
}

void GridView::dragMoveEvent(QDragMoveEvent *event)
{
    // hover can be a tile or a group, while target is the section around the point, whose rows a
    // drop would join.
    const QModelIndex hover = indexAt(event->pos());
    const QModelIndex target = branchIndexAt(event->pos());
    const QModelIndexList selected = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    // A group is never dropped into itself, nor anything into a selected
    // group. A refused drop is also ignored, so no drop follows it.
    if (selected.contains(target)) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    const QMimeData *dragData = event->mimeData();
    // Data from another source may carry the format without being an IndexList, so the cast is
    // checked; a null result means that no group is known to be dragged.
    const auto *indexList = dragData && dragData->hasFormat(QString::fromLatin1(Prax::kMimeTypeTreeNode))
                                ? dynamic_cast<const Prax::IndexList *>(dragData)
                                : nullptr;
    bool draggingGroup = false;
    if (indexList) {
        for (const QModelIndex &index : indexList->indexes()) {
            if (TreeObjectModelBase::isGroup(index)) {
                draggingGroup = true;
                break;
            }
        }
    }
    if (draggingGroup && !TreeObjectModelBase::isGroup(hover) && model()) {
        // Groups follow the tiles: they may go only after the last one.
        int items = 0;
        int groupsBefore = 0;
        const int rows = model()->rowCount(target);
        for (int row = 0; row < rows; ++row) {
            if (TreeObjectModelBase::isGroup(model()->index(row, 0, target))) {
                if (row < hover.row())
                    ++groupsBefore;
            } else {
                ++items;
            }
        }
        // The hovered row's place among the tiles is its row less the groups before it. For rows
        // tile, group, tile there are 2 tiles; hovering row 2 gives 2 - 1 = 1, the last tile,
        // while row 0 gives 0 and is refused.
        const bool isLastItem = hover.parent() == target && hover.row() - groupsBefore == items - 1;
        if (!isLastItem) {
            event->setDropAction(Qt::IgnoreAction);
            event->ignore();
            return;
        }
    }
    QAbstractItemView::dragMoveEvent(event);
}

void GridView::dropEvent(QDropEvent *event)
{
    const bool internalMove = dragDropMode() == QAbstractItemView::InternalMove;
    if (internalMove && (event->source() != this || !(event->possibleActions() & Qt::MoveAction)))
        return;
    const QModelIndex target = branchIndexAt(event->pos());
    GridViewBranch *branch = branchFor(target);
    // Row -1 names no place among the target's children and leaves the position to the model.
    const int row = branch ? branch->dropRow(branch->mapFrom(viewport(), event->pos())) : -1;
    // An internal move stays a move, whatever action the modifier keys proposed.
    const Qt::DropAction action = internalMove ? Qt::MoveAction : event->dropAction();
    if (model() && model()->dropMimeData(event->mimeData(), action, row, 0, target)) {
        if (internalMove)
            event->setDropAction(Qt::MoveAction);
        event->accept();
    }
    // The base's dropEvent() is not called, so the end of the drag state and of the auto-scroll
    // has to be handled here.
    stopAutoScroll();
    setState(NoState);
    viewport()->updateGeometry();
}

void GridView::updateSizes()
{
    if (!m_rootBranch)
        return;
    // Follows the viewport also when the scroll bar comes or goes, which
    // changes its width without resizing the view.
    if (m_rootBranch->width() != viewport()->width())
        m_rootBranch->resize(viewport()->width(), kRootBranchHeight);
    m_rootBranch->updateGeometry();
    const int viewportHeight = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewportHeight);
    // The range comes from the size hint, not from the root's fixed height. A hint of 900 in a
    // viewport of 600 gives 0 to 300; shorter content gives 0, and the bar goes away.
    bar->setRange(0, qMax(0, m_rootBranch->sizeHint().height() - viewportHeight));
    bar->setSingleStep(iconSize().height() / 3);
    // Places the root again, as the new range may have clamped the bar's value.
    scrollContentsBy(0, 0);
}

void GridView::resizeEvent(QResizeEvent *event)
{
    QAbstractItemView::resizeEvent(event);
    // Only a new width makes the leaf lists measure again; a new height merely changes the scroll
    // range.
    if (m_rootBranch && event->size().width() != event->oldSize().width()) {
        m_rootBranch->resize(viewport()->width(), kRootBranchHeight);
        updateLeafGeometries();
    }
    updateSizes();
}

void GridView::showEvent(QShowEvent *event)
{
    // Runs before the view is first painted, so the range and the root's width already fit the
    // viewport.
    updateSizes();
    QAbstractItemView::showEvent(event);
}

// Ignores the distances and places the root from the bar's value, so calling it again without a
// change moves nothing. Value 300 puts the root at y -300, and its children go with it.
void GridView::scrollContentsBy(int, int)
{
    // The content is one widget: move it instead of scrolling pixels.
    if (m_rootBranch)
        m_rootBranch->move(0, -verticalScrollBar()->value());
}
