#pragma once

#include <QTreeView>

#include <functional>

namespace Prax {

class FilteredTree;

// The tree page of a filtered tree. The icon of a row never starts
// renaming, the release after a press on a row button leaves the selection
// alone, and a move drop becomes the tree's moveItems request instead of a
// change of the model. A child of its filtered tree; GUI thread only.
class FilteredTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit FilteredTreeView(FilteredTree *tree);

    void setModel(QAbstractItemModel *model) override;
    // Which rows the user sees picked, asked before a key opens an editor:
    // a row the user cannot see is never edited from the keyboard.
    void setShownRule(const std::function<bool(const QModelIndex &index)> &rule);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    void dropEvent(QDropEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    // Where a drop at point lands relative to index, computed from the drop
    // point as the view does while dragging, so that a drop delivered
    // without a preceding move lands the same way.
    DropIndicatorPosition positionAt(const QPoint &point, const QModelIndex &index) const;

    std::function<bool(const QModelIndex &)> m_shownRule;

    FilteredTree *m_tree;
};

} // namespace Prax
