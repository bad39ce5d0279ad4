#include "UI/widgets/vkLeafList.h"

#include "UI/widgets/vkGenericGridViewDelegate.h"
#include "UI/widgets/vkGridView.h"
#include "UI/widgets/vkIItemElementFactory.h"
#include "UI/widgets/vkLeafListItemDelegate.h"

#include <QMouseEvent>
#include <QScopedValueRollback>

namespace {

bool isMouseEvent(const QEvent *event)
{
    if (!event)
        return false;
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

} // namespace

LeafList::LeafList(GridView *view, const QModelIndex &index, QWidget *parent)
    : QListView(parent)
    , m_view(view)
{
    setObjectName(index.isValid() ? index.data(Qt::DisplayRole).toString() : QString());
    setProperty("class", QStringLiteral("LeafList"));
    // Tiles sit edge to edge with the section; the view's hit tests and
    // the delegates' button squares count from the list's own corner.
    setFrameShape(QFrame::NoFrame);
    setModel(view->model());
    setRootIndex(index);
    viewport()->installEventFilter(view);

    const QSharedPointer<Prax::IItemElementFactory> factory = view->elementFactory();
    if (factory)
        setDelegate(factory->createGridViewDelegate(this));
    else
        setDelegate(new LeafListItemDelegate(view));

    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One selection for the whole grid.
    if (view->selectionModel())
        setSelectionModel(view->selectionModel());
    setIconSize(view->iconSize());
    setGridSize(view->gridSize());
    setEditTriggers(view->editTriggers());

    connect(view, &QAbstractItemView::iconSizeChanged, this, &LeafList::onIconSizeChanged);
    connect(view, &GridView::gridSizeChanged, this, &LeafList::onGridSizeChanged);
    connect(view, &GridView::editTriggersChanged, this, &LeafList::onEditTriggersChanged);
}

LeafList::~LeafList()
{
    QAbstractItemDelegate *d = m_delegate;
    m_delegate = nullptr;
    delete d;
}

void LeafList::setDelegate(QAbstractItemDelegate *d)
{
    if (d == m_delegate)
        return;
    QAbstractItemDelegate *previous = m_delegate;
    m_delegate = d;
    setItemDelegate(d);
    delete previous;
}

void LeafList::collectIndexes(const QRect &rect, QModelIndexList &list) const
{
    if (isHidden() || !model())
        return;
    const QRect r = rect.normalized();
    int first = 0;
    if (r.top() >= 0) {
        const QModelIndex at = indexAt(r.topLeft());
        first = at.isValid() ? at.row() : -1;
    }
    const QModelIndex lastAt = indexAt(r.bottomRight());
    int last = lastAt.isValid() ? lastAt.row() : -1;
    if (r.bottom() > viewport()->rect().bottom())
        last = model()->rowCount(rootIndex()) - 1;
    // The rows run in model order, so a band from one tile to another also
    // takes the group rows in between.
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        if (index.isValid())
            list.append(index);
    }
}

QSize LeafList::sizeHint() const
{
    const int available = width();
    int total = 0;
    int lineHeight = 0;
    int x = 0;
    QAbstractItemDelegate *d = itemDelegate();
    if (model() && d) {
        const QStyleOptionViewItem option;
        const int rows = model()->rowCount(rootIndex());
        for (int row = 0; row < rows; ++row) {
            const QSize size = d->sizeHint(option, model()->index(row, 0, rootIndex()));
            if (x + size.width() > available) {
                total += lineHeight;
                lineHeight = 0;
                x = 0;
            }
            x += size.width();
            lineHeight = qMax(lineHeight, size.height());
        }
    }
    const int height = lineHeight + total + 2 * frameWidth();
    if (available < 0 || height < 0)
        return QSize(QAbstractScrollArea::sizeHint().width(), fontMetrics().height());
    return QSize(available, height);
}

QSize LeafList::minimumSizeHint() const
{
    if (!rootIndex().isValid())
        return QSize(-1, -1);
    // No minimum height: the list is exactly as tall as its tiles, and an
    // empty group shows only its header.
    return QSize(QAbstractScrollArea::minimumSizeHint().width(), -1);
}

bool LeafList::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if ((trigger == EditKeyPressed || trigger == AnyKeyPressed) && m_view && !m_view->isShownForEditing(index))
        return false;
    if (isMouseEvent(event)) {
        const QPoint atViewport = viewport()->mapFrom(this, static_cast<QMouseEvent *>(event)->pos());
        if (m_view && atViewport.y() - visualRect(index).top() < m_view->iconSize().height())
            return false;
    }
    return QAbstractItemView::edit(index, trigger, event);
}

void LeafList::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QListView::rowsInserted(parent, start, end);
    updateGeometry();
    if (m_view)
        m_view->updateGeometry();
}

void LeafList::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    // A list of one selection keeps a row selected by making the next row
    // (or the group's own) current when the current one leaves, and that
    // selects it: a look renamed out of the filter, or removed, would pick
    // another row for the user. The row is made current, and nothing is
    // picked (selectionCommand).
    {
        const QScopedValueRollback<bool> leaving(m_rowsLeaving, true);
        QListView::rowsAboutToBeRemoved(parent, start, end);
    }
    updateGeometry();
    if (m_view)
        m_view->updateGeometry();
}

QItemSelectionModel::SelectionFlags LeafList::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    if (m_rowsLeaving)
        return QItemSelectionModel::NoUpdate;
    return QListView::selectionCommand(index, event);
}

void LeafList::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    updateGeometry();
}

void LeafList::onIconSizeChanged(QSize size)
{
    setIconSize(size);
}

void LeafList::onGridSizeChanged(QSize size)
{
    setGridSize(size);
}

void LeafList::onEditTriggersChanged(QAbstractItemView::EditTriggers triggers)
{
    setEditTriggers(triggers);
}
