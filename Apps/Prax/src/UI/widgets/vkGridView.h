#pragma once

#include <QAbstractItemView>
#include <QMap>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSharedPointer>
#include <QVector>

#include <functional>

class GridViewBranch;
class QTimer;

namespace Prax {
class IItemElementFactory;
}

// Shows a tree model as one column of sections: the top-level items as
// tiles, then every group as a section with a header line, its items as
// tiles and its sub-groups nested below. The branch widgets and their leaf
// lists are display only; this view owns the one selection, the one drag
// source and the interpretation of all mouse input. GUI thread only.
class GridView : public QAbstractItemView
{
    Q_OBJECT

public:
    explicit GridView(QWidget *parent = nullptr);
    ~GridView() override;

    void setModel(QAbstractItemModel *model) override;

    // Hide QAbstractItemView's: the leaf lists follow through the signals.
    void setIconSize(const QSize &size);
    void setEditTriggers(EditTriggers triggers);
    void setGridSize(const QSize &size);
    QSize gridSize() const;

    // Asks every leaf list for a new geometry and recomputes the scroll
    // range; for changes the model does not announce (mode, thumbnails).
    void relayout();

    // Which rows the user sees picked, asked before a key opens an editor:
    // a row the user cannot see is never edited from the keyboard.
    void setShownRule(const std::function<bool(const QModelIndex &index)> &rule);
    bool isShownForEditing(const QModelIndex &index) const;

    void setElementFactory(const QSharedPointer<Prax::IItemElementFactory> &factory);
    QSharedPointer<Prax::IItemElementFactory> elementFactory() const;

    GridViewBranch *branchFor(const QModelIndex &index) const;
    GridViewBranch *rootBranch() const;
    // Takes a section out of sight and out of the widget tree. It goes once
    // control is back in the event loop (a row button's click that changed
    // the model may still run inside one of its lists), or with this view,
    // whichever comes first: until then its lists, header and delegates
    // still answer the model on this view's behalf.
    void retireBranch(GridViewBranch *branch);
    // The index of the innermost visible section under a viewport point.
    QModelIndex branchIndexAt(const QPoint &viewportPoint) const;

    // One column of framed thumbnails of the rows, and its rectangle.
    QPixmap dragPixmap(const QModelIndexList &indexes, QRect *rect) const;

    void reset() override;
    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;

    using QAbstractItemView::edit;

public Q_SLOTS:
    // Re-reads the root branch's height into the scroll range; runs every
    // 100 ms for the view's whole life, as leaf lists re-flow lazily.
    void updateSizes();

Q_SIGNALS:
    void gridSizeChanged(QSize size);
    void editTriggersChanged(QAbstractItemView::EditTriggers triggers);

protected Q_SLOTS:
    void rowsInserted(const QModelIndex &parentIndex, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parentIndex, int start, int end) override;
    void rowsRemoved(const QModelIndex &parentIndex, int start, int end);
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QVector<int> &roles = QVector<int>()) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void regenerateMap();
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;

protected:
    // While a reset builds the sections of the rows already there: they
    // reach rowsInserted, but nobody added them.
    bool isResetting() const { return m_resetting; }
    bool isIndexHidden(const QModelIndex &index) const override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void eraseBranch(const QModelIndex &index);
    void updateLeafGeometries();

    GridViewBranch *m_rootBranch = nullptr;
    bool m_resetting = false;
    std::function<bool(const QModelIndex &)> m_shownRule;
    // Keyed by the groups' indexes (the root under the invalid index); the
    // widget tree owns the branches. Keys move with their rows, so the
    // order is rebuilt after every change (regenerateMap).
    QMap<QPersistentModelIndex, GridViewBranch *> m_branches;
    // Sections taken out whose deletion has not come yet.
    QVector<QPointer<GridViewBranch>> m_retired;
    QSize m_gridSize;
    QSharedPointer<Prax::IItemElementFactory> m_elementFactory;
    QTimer *m_layoutTimer = nullptr;
};
