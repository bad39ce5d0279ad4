#pragma once

#include <QListView>
#include <QPointer>

class GridView;

// The items of one GridView section, laid out as tiles that flow and wrap
// with the width; always exactly as tall as its tiles need, so the whole
// column scrolls as one. Shares the view's model, selection, icon size and
// edit triggers; its mouse input goes to the view. Owns its delegate. GUI
// thread only.
class LeafList : public QListView
{
    Q_OBJECT

public:
    LeafList(GridView *view, const QModelIndex &index, QWidget *parent);
    ~LeafList() override;

    // Takes d; deletes the delegate it replaces.
    void setDelegate(QAbstractItemDelegate *d);
    // rect in the viewport's coordinates.
    void collectIndexes(const QRect &rect, QModelIndexList &list) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Only the strip below a tile's picture starts renaming.
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;

protected Q_SLOTS:
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Nothing is selected while rows leave (see rowsAboutToBeRemoved).
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;

private Q_SLOTS:
    void onIconSizeChanged(QSize size);
    void onGridSizeChanged(QSize size);
    void onEditTriggersChanged(QAbstractItemView::EditTriggers triggers);

private:
    GridView *m_view;
    // Guarded: a panel's factory may also give the delegate a parent that
    // goes first, when a reset left this list's section to be deleted
    // after the grid view.
    QPointer<QAbstractItemDelegate> m_delegate;
    bool m_rowsLeaving = false;
};
