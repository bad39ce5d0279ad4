/*
 * Joins a filter field and two pages, a tree and a grid, over one proxy, so that filtering acts on
 * both and picking, stepping and activation follow the current page. Indexes are translated where
 * they leave: the selection queries and move requests give source indexes, the pages' own signals
 * proxy ones. Changes of the pick, the page, open groups or the proxy's rows lead to
 * checkShownSelection, which compares with the state last announced and emits on a difference.
 * Filter changes run through refilter, which holds that comparison back until the proxy has
 * settled. The constructor must finish before a page is current; setModel then attaches the
 * source.
 */
#include "UI/widgets/vkFilteredTree.h"

#include "UI/widgets/vkFilteredGridView.h"
#include "UI/widgets/vkFilteredTreeView.h"
#include "UI/common/vkIcons.h"
#include "UI/widgets/vkRefilter.h"
#include "UI/widgets/vkTreeFilterProxyModel.h"

#include "Model/objects/vkTreeObjectModelBase.h"

#include <vkSearchField.h>

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMetaMethod>
#include <QScrollBar>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace Prax {

// initialView decides two things separately: GridPage opens the grid and any other value the tree,
// while a button is checked on an exact match. With 1 the grid opens and its button is down; with
// 2 the tree opens and neither button is down.
FilteredTree::FilteredTree(const QString &name, QWidget *parent, TreeFilterProxyModel *proxy, int initialView)
    : QWidget(parent)
    , m_proxy(proxy)
    , m_name(name)
{
    auto *outer = new QVBoxLayout(this);

    // The page to open with comes from the caller; the stored layout of a
    // list of this name is read but never decides it, and never written.
    m_storedView = QSettings().value(m_name + QStringLiteral("View")).toString();

    m_viewButtons = new QButtonGroup(this);
    m_viewButtons->setExclusive(true);
    m_listButton = new QToolButton(this);
    m_gridButton = new QToolButton(this);
    struct ButtonSpec
    {
        QToolButton *button;
        StandardIcon icon;
        QString toolTip;
        const char *group;
    };
    // The position here is compared with initialView, so the order must follow Page: the tree's
    // button at 0, the grid's at 1.
    const ButtonSpec specs[] = {
        {m_listButton, ListViewIcon, tr("View items as a list."), "left"},
        {m_gridButton, IconViewIcon, tr("View items as a grid of icons."), "right"},
    };
    for (int position = 0; position < 2; ++position) {
        const ButtonSpec &spec = specs[position];
        spec.button->setIcon(standardIcon(spec.icon, QPalette::Highlight));
        spec.button->setToolTip(spec.toolTip);
        spec.button->setCheckable(true);
        spec.button->setAutoRaise(true);
        // Pressing a switch button leaves the keyboard focus where it was, so typing can go on in
        // the page or the field.
        spec.button->setFocusPolicy(Qt::NoFocus);
        spec.button->setProperty("group", QLatin1String(spec.group));
        m_viewButtons->addButton(spec.button);
        spec.button->setChecked(position == initialView);
    }
    // Pressed rather than clicked: the page changes as the button goes down.
    connect(m_listButton, &QToolButton::pressed, this, &FilteredTree::setToTreeView);
    connect(m_gridButton, &QToolButton::pressed, this, &FilteredTree::setToSectionView);

    m_filterField = new Vostrek::UI::SearchField(this);
    m_filterField->setPrompt(tr("Filter"));
    m_filterField->setHasCancelButton(true);
    // A line edit takes dropped text by default; a drag that ends over the field must not change
    // the filter.
    m_filterField->setAcceptDrops(false);

    m_gridView = new FilteredGridView(this);
    connect(m_gridView, &QAbstractItemView::doubleClicked, this, &FilteredTree::doubleClicked);
    connect(m_gridView, &QAbstractItemView::activated, this, &FilteredTree::activateIfShown);

    m_treeView = new FilteredTreeView(this);
    m_treeView->setIconSize(QSize(26, 26));
    connect(m_treeView, &QAbstractItemView::doubleClicked, this, &FilteredTree::doubleClicked);
    connect(m_treeView, &QAbstractItemView::activated, this, &FilteredTree::activateIfShown);

    // A proxy made here is a child and dies with the widget. The filter settings below are applied
    // to a caller's proxy too.
    if (!m_proxy)
        m_proxy = new TreeFilterProxyModel(this);
    // Rows are filtered again when their data changes, so a renamed row can drop out of or come
    // into the pages without the filter text being touched.
    m_proxy->setDynamicSortFilter(true);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_treeView->setModel(m_proxy);
    m_gridView->setModel(m_proxy);
    // One rule for what may be edited and what the commands take: the rows
    // picked that the page shows.
    const auto shown = [this](const QModelIndex &index) {
        // The current page is looked up at each call, so the one rule given to both pages follows
        // a page switch. The model is compared before mapToSource, which takes indexes of the
        // proxy alone.
        const QItemSelectionModel *selection = m_currentView ? m_currentView->selectionModel() : nullptr;
        return index.model() == m_proxy && selection && selection->isSelected(index)
            && isShown(m_proxy->mapToSource(index));
    };
    m_treeView->setShownRule(shown);
    m_gridView->setShownRule(shown);
    // The text is captured by reference, so the change has to run before refilter returns.
    connect(m_filterField, &QLineEdit::textChanged, this,
            [this](const QString &text) { refilter([this, &text] { m_proxy->setFilterFixedString(text); }); });
    // What the pages show of the selection changes also without a pick: a
    // group opened or closed lives in the model, a branch in the tree page,
    // and the proxy's rows come and go with the filter and the model.
    connect(m_treeView, &QTreeView::expanded, this, &FilteredTree::checkShownSelection);
    connect(m_treeView, &QTreeView::collapsed, this, &FilteredTree::checkShownSelection);
    connect(m_proxy, &QAbstractItemModel::dataChanged, this, &FilteredTree::checkShownSelection);
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, &FilteredTree::checkShownSelection);
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, &FilteredTree::checkShownSelection);
    connect(m_proxy, &QAbstractItemModel::rowsMoved, this, &FilteredTree::checkShownSelection);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, &FilteredTree::checkShownSelection);
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &FilteredTree::checkShownSelection);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(5, 5, 5, 0);
    row->setSpacing(0);
    row->addWidget(m_listButton);
    row->addWidget(m_gridButton);
    row->addSpacing(5);
    row->addWidget(m_filterField);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(row);
    m_stack = new QStackedLayout;
    m_stack->addWidget(m_treeView);
    m_stack->addWidget(m_gridView);
    outer->addLayout(m_stack);

    // Until here m_currentView is null, and checkShownSelection and the shown rule stop on that.
    // The page is set directly rather than through showPage, so construction emits no viewChanged.
    m_currentView = initialView == GridPage ? static_cast<QAbstractItemView *>(m_gridView) : m_treeView;
    m_stack->setCurrentWidget(m_currentView);
    setFocusPolicy(Qt::StrongFocus);
    // Focus given to this widget lands on the page; showPage moves the proxy along with each
    // switch.
    setFocusProxy(m_currentView);
}

FilteredTree::~FilteredTree()
{
    // The pages go before this object stops listening to the proxy: what
    // the proxy says meanwhile finds no page to ask.
    m_currentView = nullptr;
}

void FilteredTree::setModel(TreeObjectModelBase *model)
{
    // The pages have had the proxy as their model since construction, so their selection models
    // exist by now and outlive a change of source. The unique connection keeps a second call from
    // doubling the signal.
    for (QAbstractItemView *page : pages()) {
        connect(page->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                qOverload<QItemSelection, QItemSelection>(&FilteredTree::selectionChanged), Qt::UniqueConnection);
    }
    // This has to come before setSourceModel: afterwards the old model can no longer be reached
    // through the proxy, and rows added to it would still ask for a pick.
    if (QAbstractItemModel *old = m_proxy->sourceModel())
        disconnect(old, &QAbstractItemModel::rowsInserted, this, &FilteredTree::selectAddedRows);
    m_proxy->setSourceModel(model);
    // After the proxy's own connection, so the rows are in the proxy when
    // they are picked.
    if (model)
        connect(model, &QAbstractItemModel::rowsInserted, this, &FilteredTree::selectAddedRows);
}

void FilteredTree::selectAddedRows(const QModelIndex &sourceParent, int, int last)
{
    // Rows of the model, never rows the filter shows again: those were
    // there all along, and picking one would move the user's pick.
    const QAbstractItemModel *source = m_proxy->sourceModel();
    // Of several rows added at once the last is picked: rows 4 to 6 give row 6. If the filter
    // hides it, the mapping is invalid and the present pick stays, even when an earlier row of the
    // batch is listed.
    const QModelIndex row = source ? m_proxy->mapFromSource(source->index(last, 0, sourceParent)) : QModelIndex();
    if (!row.isValid())
        return;
    // Both pages get the pick, so a later switch finds the new row current there as well.
    for (QAbstractItemView *page : pages()) {
        if (QItemSelectionModel *selection = page->selectionModel())
            selection->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    }
}

TreeObjectModelBase *FilteredTree::sourceModel() const
{
    // Null without a source, or with one that is no TreeObjectModelBase.
    return qobject_cast<TreeObjectModelBase *>(m_proxy->sourceModel());
}

QToolButton *FilteredTree::viewButton(int page) const
{
    if (page == TreePage)
        return m_listButton;
    if (page == GridPage)
        return m_gridButton;
    return nullptr;
}

int FilteredTree::currentPage() const
{
    return m_currentView == m_treeView ? TreePage : GridPage;
}

void FilteredTree::setSelectionMode(QAbstractItemView::SelectionMode mode)
{
    for (QAbstractItemView *page : pages())
        page->setSelectionMode(mode);
}

void FilteredTree::setIconSize(int view, const QSize &size)
{
    if (view == TreePage)
        m_treeView->setIconSize(size);
    else if (view == GridPage)
        m_gridView->setIconSize(size);
}

void FilteredTree::fitIconsTo(int width, const QSize &imageSize)
{
    // The image width divides below, so it must not be zero.
    if (imageSize.width() <= 0 || imageSize.height() <= 0)
        return;
    // Whole-number arithmetic, multiplying before dividing so the ratio is not lost. A width of
    // 314 with 200 x 100 images and no scroll bar gives 104 x 52 on the tree page and 300 x 150 on
    // the grid page.
    const int third = width / 3;
    setIconSize(TreePage, QSize(third, third * imageSize.height() / imageSize.width()));
    // The column's width depends on the icon size, so it is fitted after the new size is set.
    m_treeView->resizeColumnToContents(0);
    const QScrollBar *bar = m_gridView->verticalScrollBar();
    const int barWidth = bar->isVisible() ? bar->width() : 0;
    setIconSize(GridPage, QSize(width - 14 - barWidth, (width - 14) * imageSize.height() / imageSize.width()));
}

void FilteredTree::setGridSize(int view, const QSize &size)
{
    if (view == GridPage)
        m_gridView->setGridSize(size);
}

QVector<QAbstractItemView *> FilteredTree::pages() const
{
    return {m_treeView, m_gridView};
}

void FilteredTree::selectNext(int kinds)
{
    selectStep(kinds, true);
}

void FilteredTree::selectPrevious(int kinds)
{
    selectStep(kinds, false);
}

// Walks the rows one at a time from the current one until one matches the kind mask. The walk
// follows the model rather than what is open on the page, so rows in closed groups count as steps.
void FilteredTree::selectStep(int kinds, bool forward)
{
    if (m_proxy->rowCount() == 0 || !m_currentView->selectionModel())
        return;
    // The grid shows a group's items before its sub-groups; a stable sort
    // on the item flag gives that order and keeps the rows' own.
    const QAbstractItemModel *walk = m_proxy;
    std::unique_ptr<QSortFilterProxyModel> sorted;
    if (currentPage() == GridPage) {
        sorted.reset(new QSortFilterProxyModel);
        sorted->setSourceModel(m_proxy);
        // True sorts before false in descending order: a group holding sub-group A, item x and
        // item y is walked as x, y, A.
        sorted->setSortRole(TreeObjectModelBase::IsItemRole);
        sorted->sort(0, Qt::DescendingOrder);
        walk = sorted.get();
    }
    QModelIndex start = m_currentView->currentIndex();
    if (sorted)
        start = sorted->mapFromSource(start);
    // A walk that comes back to its start has seen all rows, which ends the loop when no row
    // matches. The kind is tested before the start, so a lone matching row is found again: with
    // one item in the model and ItemRows asked, the result is that same item.
    QModelIndex candidate = start;
    QModelIndex result;
    for (;;) {
        const QModelIndex next = forward ? stepForward(walk, candidate) : stepBackward(walk, candidate);
        if (!next.isValid())
            break;
        const int kind = next.data(TreeObjectModelBase::IsItemRole).toBool() ? ItemRows : GroupRows;
        if (kinds & kind) {
            result = next;
            break;
        }
        if (next == start)
            break;
        // With no current row the first row visited serves as the start; otherwise the loop would
        // have no row to recognise and could go round forever.
        if (!start.isValid())
            start = next;
        candidate = next;
    }
    // The result belongs to the temporary sorted model, while the page's selection knows the
    // indexes of m_proxy.
    if (sorted)
        result = sorted->mapToSource(result);
    if (!result.isValid())
        return;
    m_currentView->selectionModel()->setCurrentIndex(result, QItemSelectionModel::SelectCurrent);
    m_currentView->scrollTo(result, QAbstractItemView::EnsureVisible);
}

// Tries the first child, then the next sibling, then the next sibling of the nearest ancestor that
// has one, then the first row. With A holding a1 and a2, followed by B, the steps are A, a1, a2,
// B, A. An empty model gives an invalid index.
QModelIndex FilteredTree::stepForward(const QAbstractItemModel *model, const QModelIndex &from)
{
    if (!from.isValid())
        return model->index(0, 0);
    if (model->rowCount(from) > 0)
        return model->index(0, 0, from);
    for (QModelIndex up = from; up.isValid(); up = model->parent(up)) {
        const QModelIndex sibling = model->index(up.row() + 1, 0, model->parent(up));
        if (sibling.isValid())
            return sibling;
    }
    return model->index(0, 0);
}

// The reverse of stepForward: with A holding a1 and a2, followed by B, the steps are B, a2, a1, A,
// B. A first child goes to its parent; other rows go to the deepest last row of the sibling above.
QModelIndex FilteredTree::stepBackward(const QAbstractItemModel *model, const QModelIndex &from)
{
    const QModelIndex parent = from.isValid() ? model->parent(from) : QModelIndex();
    QModelIndex index;
    if (from.isValid() && from.row() == 0) {
        if (parent.isValid())
            return parent;
    } else if (from.isValid()) {
        index = model->index(from.row() - 1, 0, parent);
    }
    // Reached without a starting row or from the first top-level row: wraps to the last top-level
    // row, whose last descendant is then sought.
    if (!index.isValid())
        index = model->index(model->rowCount() - 1, 0);
    // The last row below it, at any depth.
    while (index.isValid() && model->rowCount(index) > 0)
        index = model->index(model->rowCount(index) - 1, 0, index);
    return index;
}

QModelIndexList FilteredTree::selectedIndexes() const
{
    QModelIndexList result;
    if (!m_currentView->selectionModel())
        return result;
    const QModelIndexList selected = m_currentView->selectionModel()->selectedIndexes();
    for (const QModelIndex &index : selected)
        result.append(m_proxy->mapToSource(index));
    return result;
}

QModelIndexList FilteredTree::shownSelectedIndexes() const
{
    QModelIndexList result;
    const QModelIndexList selected = selectedIndexes();
    for (const QModelIndex &index : selected) {
        if (isShown(index))
            result.append(index);
    }
    return result;
}

// The grid page hides the rows of a closed group and of a group drawn as
// one icon; the tree page those below a collapsed branch.
bool FilteredTree::showsRowsBelow(const QModelIndex &proxyIndex) const
{
    // The answer holds for the current page alone: a branch expanded in the tree may be a closed
    // group in the grid.
    if (m_currentView == m_treeView)
        return m_treeView->isExpanded(proxyIndex);
    return proxyIndex.data(TreeObjectModelBase::NodeFlagRole).toBool()
        && !proxyIndex.data(TreeObjectModelBase::CollapsedRole).toBool();
}

void FilteredTree::activateIfShown(const QModelIndex &index)
{
    // Return on a current row in a closed group or under a filter: the user
    // sees nothing to activate.
    if (index.model() == m_proxy && isShown(m_proxy->mapToSource(index)))
        Q_EMIT activated(index);
}

bool FilteredTree::isShown(const QModelIndex &sourceIndex) const
{
    const QModelIndex index = m_proxy->mapFromSource(sourceIndex);
    if (!index.isValid())
        return false;
    const QModelIndex root = m_currentView->rootIndex();
    // Only the ancestors are asked, never the row itself or the page's root. With open group A
    // holding closed group B, B is shown but an item in B is not.
    for (QModelIndex group = index.parent(); group.isValid() && group != root; group = group.parent()) {
        if (!showsRowsBelow(group))
            return false;
    }
    return true;
}

void FilteredTree::checkShownSelection()
{
    // The walk below picked groups costs; a tree whose panel does not
    // listen (the parts' and lights') is spared it at every change of a row.
    if (m_refiltering > 0 || !m_currentView
        || !isSignalConnected(QMetaMethod::fromSignal(&FilteredTree::shownSelectionChanged)))
        return;
    // A picked group row stands for the rows shown below it: its opening
    // or closing, or a row below it coming or going, changes what the pick
    // means, as a pick does.
    QSet<QPair<QPersistentModelIndex, bool>> picks;
    // Persistent source indexes follow their rows, so a row pushed from 5 to 6 by an insertion
    // still counts as the same one.
    QSet<QPersistentModelIndex> below;
    const std::function<void(const QModelIndex &)> addRowsBelow = [&](const QModelIndex &proxyIndex) {
        if (!showsRowsBelow(proxyIndex))
            return;
        for (int row = 0; row < m_proxy->rowCount(proxyIndex); ++row) {
            const QModelIndex child = m_proxy->index(row, 0, proxyIndex);
            below.insert(QPersistentModelIndex(m_proxy->mapToSource(child)));
            addRowsBelow(child);
        }
    };
    // A picked open group G with rows a and b gives the pick (G, true) and the rows a, b below.
    // Closing it gives (G, false) and none below, which differs and is announced, though the
    // selection itself is unchanged.
    const QModelIndexList shown = shownSelectedIndexes();
    for (const QModelIndex &index : shown) {
        const QModelIndex proxyIndex = m_proxy->mapFromSource(index);
        picks.insert({QPersistentModelIndex(index), showsRowsBelow(proxyIndex)});
        addRowsBelow(proxyIndex);
    }
    if (picks == m_shownPicks && below == m_shownBelowPicks)
        return;
    // Stored before the signal, so a listener that sets off another check is compared with the new
    // state and not announced twice.
    m_shownPicks = picks;
    m_shownBelowPicks = below;
    Q_EMIT shownSelectionChanged();
}

void FilteredTree::refilter(const std::function<void()> &change)
{
    // A count rather than a flag: when one refilter runs inside another, the inner one's check
    // still returns early and the outermost does the comparing.
    ++m_refiltering;
    refilterKeepingSelection(m_proxy, pages(), change);
    --m_refiltering;
    checkShownSelection();
}

void FilteredTree::select(const QModelIndex &sourceIndex, QItemSelectionModel::SelectionFlags flags)
{
    // Invalid while the filter hides the row, so callers cannot pick a row that is not listed.
    const QModelIndex index = m_proxy->mapFromSource(sourceIndex);
    if (!m_currentView->selectionModel())
        return;
    m_currentView->selectionModel()->select(index, flags);
    m_currentView->scrollTo(index, QAbstractItemView::EnsureVisible);
}

namespace {

// A selection range spans rows of a single parent, so each parent with rows adds its own: three
// top rows, one with two children, give two ranges. The empty case returns early because the last
// row or column would be -1.
void addRowsBelow(const QAbstractItemModel *model, const QModelIndex &parent, QItemSelection *selection)
{
    const int rows = model->rowCount(parent);
    const int columns = model->columnCount(parent);
    if (rows == 0 || columns == 0)
        return;
    selection->select(model->index(0, 0, parent), model->index(rows - 1, columns - 1, parent));
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QModelIndex index = model->index(row, column, parent);
            if (model->hasChildren(index))
                addRowsBelow(model, index, selection);
        }
    }
}

} // namespace

// Takes in what the proxy lets through below the page's root, including rows in closed groups;
// shownSelectedIndexes leaves those out again.
void FilteredTree::selectAll()
{
    if (!m_currentView->selectionModel())
        return;
    QItemSelection selection;
    addRowsBelow(m_proxy, m_currentView->rootIndex(), &selection);
    m_currentView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void FilteredTree::invalidateFilter()
{
    refilter([this] { m_proxy->invalidateFilter(); });
}

void FilteredTree::setFilterText(const QString &text)
{
    // Goes through the field, so its textChanged signal filters just as typing does and the field
    // shows the text in force.
    m_filterField->setText(text);
}

void FilteredTree::requestMove(const QModelIndex &proxyParent, int row, const QModelIndexList &indexes)
{
    // The parent and row are proxy terms and are translated before the signal goes out, while the
    // proxy still matches them. The indexes pass through untouched, so they must already be the
    // source's.
    Q_EMIT moveItems(m_proxy->mapToSource(proxyParent), sourceRow(proxyParent, row), indexes);
    invalidateFilter();
}

// With a filter showing source rows 2 and 5 of a parent that has 7, proxy row 0 gives 2, row 1
// gives 5 and row 2, past the end, gives 7.
int FilteredTree::sourceRow(const QModelIndex &proxyParent, int proxyRow) const
{
    if (proxyRow < 0)
        return -1;
    const QModelIndex proxyIndex = m_proxy->index(proxyRow, 0, proxyParent);
    if (proxyIndex.isValid())
        return m_proxy->mapToSource(proxyIndex).row();
    const QAbstractItemModel *source = m_proxy->sourceModel();
    return source ? source->rowCount(m_proxy->mapToSource(proxyParent)) : -1;
}

void FilteredTree::setToTreeView()
{
    showPage(m_treeView);
}

void FilteredTree::setToSectionView()
{
    showPage(m_gridView);
}

// Connected to both pages, so a change on the page not shown emits selectionChanged too;
// checkShownSelection then looks at the current page alone.
void FilteredTree::selectionChanged(QItemSelection, QItemSelection)
{
    Q_EMIT selectionChanged();
    checkShownSelection();
}

void FilteredTree::showPage(QAbstractItemView *page)
{
    if (!page)
        return;
    // Set before viewChanged, so listeners that ask for the selection get the new page's. The
    // switch buttons are not touched here: code that changes the page itself has to check the
    // matching viewButton.
    m_currentView = page;
    m_stack->setCurrentWidget(page);
    setFocusProxy(page);
    Q_EMIT viewChanged();
    checkShownSelection();
}

} // namespace Prax
