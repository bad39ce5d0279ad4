#pragma once

#include "Model/objects/vkModelFwd.h"

#include <QAbstractItemView>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QList>
#include <QModelIndex>
#include <QModelIndexList>
#include <QPair>
#include <QPersistentModelIndex>
#include <QSet>
#include <QSize>
#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QStackedLayout;
class QToolButton;

namespace Vostrek {
namespace UI {
class SearchField;
}
} // namespace Vostrek

namespace Prax {

class FilteredGridView;
class FilteredTreeView;
class TreeFilterProxyModel;
class TreeObjectModelBase;

// The browsing widget of the panels' trees (looks, parts, lights,
// materials): a filter field over two pages, a tree view and a grid of
// tiles, between which the user switches. It only selects and relays: a
// drop becomes a moveItems request that the panel turns into an undoable
// move. Indexes that leave it through selectedIndexes, moveItems and
// select are source-model indexes; doubleClicked and activated carry the
// proxy's. Owns its pages, field, buttons and a proxy it made; a proxy
// given stays the caller's. GUI thread only.
class FilteredTree : public QWidget
{
    Q_OBJECT

public:
    enum Page { TreePage = 0, GridPage = 1 };
    // Kind mask of selectNext and selectPrevious.
    enum RowKind { ItemRows = 1, GroupRows = 2 };

    FilteredTree(const QString &name, QWidget *parent, TreeFilterProxyModel *proxy, int initialView);
    ~FilteredTree() override;

    // Shows model through the proxy; once per panel.
    void setModel(TreeObjectModelBase *model);
    TreeObjectModelBase *sourceModel() const;

    FilteredTreeView *treeView() const { return m_treeView; }
    FilteredGridView *gridView() const { return m_gridView; }
    QAbstractItemView *currentView() const { return m_currentView; }
    TreeFilterProxyModel *proxyModel() const { return m_proxy; }
    Vostrek::UI::SearchField *filterField() const { return m_filterField; }
    QToolButton *viewButton(int page) const;
    // TreePage or GridPage.
    int currentPage() const;
    QString name() const { return m_name; }

    void setSelectionMode(QAbstractItemView::SelectionMode mode);
    void setIconSize(int view, const QSize &size);
    // Sizes both pages' pictures for a panel `width` wide showing images of
    // `imageSize`: a third of the width on the tree page, the whole width
    // less the margins and the grid's scroll bar on the grid page. Does
    // nothing for an empty image size.
    void fitIconsTo(int width, const QSize &imageSize);
    void setGridSize(int view, const QSize &size);

    // Moves the current row to the next (previous) row of the given kinds
    // in display order, wrapping around; nothing when there is none.
    void selectNext(int kinds);
    void selectPrevious(int kinds);

    // The current page's selected rows.
    QModelIndexList selectedIndexes() const;
    // Those of them the page shows: a row inside a closed group of the grid
    // page, or below a collapsed branch of the tree page, is left out. The
    // commands act on these.
    QModelIndexList shownSelectedIndexes() const;
    // Whether the current page shows the row of the source index.
    bool isShown(const QModelIndex &sourceIndex) const;
    void select(const QModelIndex &sourceIndex, QItemSelectionModel::SelectionFlags flags);
    void selectAll();
    void invalidateFilter();
    void setFilterText(const QString &text);
    void requestMove(const QModelIndex &proxyParent, int row, const QModelIndexList &indexes);

    // The row a move into proxyParent at proxyRow goes to in the source
    // model: the source row of the proxy row, the source parent's row count
    // past the proxy's last row, -1 (append) for -1.
    int sourceRow(const QModelIndex &proxyParent, int proxyRow) const;

Q_SIGNALS:
    void selectionChanged();
    // The rows of shownSelectedIndexes, or the rows shown below them,
    // changed, by whatever means: a pick, a group opened or closed, a
    // branch expanded or collapsed, the other page shown, the filter typed
    // or cleared, rows added, removed or renamed out of the filter.
    void shownSelectionChanged();
    void viewChanged();
    void moveItems(QModelIndex parent, int row, QModelIndexList indiciesToMove);
    void doubleClicked(QModelIndex index);
    void activated(QModelIndex index);

public Q_SLOTS:
    void setToTreeView();
    void setToSectionView();
    void selectionChanged(QItemSelection selected, QItemSelection deselected);

private:
    void showPage(QAbstractItemView *page);
    QVector<QAbstractItemView *> pages() const;
    // One step of the walk: the next (previous) row in pre-order of model,
    // wrapping to the first (last) row.
    static QModelIndex stepForward(const QAbstractItemModel *model, const QModelIndex &from);
    static QModelIndex stepBackward(const QAbstractItemModel *model, const QModelIndex &from);
    void selectStep(int kinds, bool forward);
    // A row the model adds becomes the current and only selected row of
    // both pages, when the filter lets it through.
    void selectAddedRows(const QModelIndex &sourceParent, int first, int last);
    // Emits shownSelectionChanged when the rows differ from the last ones.
    // Asked after every change of the pick, of the pages or of the proxy's
    // rows; what it compares is worked out afresh each time.
    void checkShownSelection();
    // Runs a change of what the proxy lets through as one change: the pick
    // is compared once, when the proxy has settled.
    void refilter(const std::function<void()> &change);
    // Passes a page's activation of index on while the row is shown.
    void activateIfShown(const QModelIndex &index);
    // Whether the page shown shows the rows below the proxy row: an open
    // group of the grid page, an expanded branch of the tree page.
    bool showsRowsBelow(const QModelIndex &proxyIndex) const;

    Vostrek::UI::SearchField *m_filterField = nullptr;
    QStackedLayout *m_stack = nullptr;
    QAbstractItemView *m_currentView = nullptr;
    FilteredTreeView *m_treeView = nullptr;
    FilteredGridView *m_gridView = nullptr;
    TreeFilterProxyModel *m_proxy = nullptr;
    QButtonGroup *m_viewButtons = nullptr;
    QToolButton *m_listButton = nullptr;
    QToolButton *m_gridButton = nullptr;
    QString m_name;
    QString m_storedView;
    // What the pick means to the user: the rows shown picked, each with
    // whether the rows below it show, and every row shown below them.
    QSet<QPair<QPersistentModelIndex, bool>> m_shownPicks;
    QSet<QPersistentModelIndex> m_shownBelowPicks;
    // While a refilter runs, its steps are not compared one by one.
    int m_refiltering = 0;
};

} // namespace Prax
