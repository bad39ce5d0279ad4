#pragma once

#include <QModelIndexList>
#include <QPersistentModelIndex>
#include <QVector>
#include <QWidget>

class GridView;
class GridViewHeader;
class GridViewIcon;
class LeafList;

// One section of a GridView: the header line of a group, the icon that
// stands for a collapsed group, the group's items as tiles and the sections
// of its sub-groups below. The root branch (invalid index) holds the
// top-level tiles and sections without a header. Display only: the view
// interprets all input. Points and rectangles are in the branch's own
// coordinates. GUI thread only.
class GridViewBranch : public QWidget
{
    Q_OBJECT

public:
    GridViewBranch(GridView *view, const QModelIndex &index, QWidget *parent);

    QModelIndex index() const { return m_index; }
    GridViewHeader *header() const { return m_header; }
    GridViewIcon *icon() const { return m_icon; }
    LeafList *leafList() const { return m_leafList; }
    const QVector<GridViewBranch *> &childBranches() const { return m_children; }

    // Shows the open state, collapsed state and label the model holds now.
    void refresh();
    // row: the group's model row among this branch's children.
    void insertBranch(int row, GridViewBranch *child);
    bool removeBranch(const QModelIndex &index);
    GridViewBranch *findBranch(const QModelIndex &index);
    GridViewBranch *branchAt(const QPoint &point);
    QRect leafRect(const QModelIndex &index) const;
    // Appends the groups whose header or icon and the rows whose tiles the
    // rectangle touches.
    void collectIndexes(const QRect &rect, QModelIndexList &list) const;
    // The model row a drop at the point goes to: the tile's row, or the end.
    int dropRow(const QPoint &point) const;
    void applyElementFactory();

protected Q_SLOTS:
    // The open state lives in the model's node, not here.
    void toggle(bool isOn);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool isOpen() const;
    bool isCollapsed() const;

    GridView *m_view;
    QPersistentModelIndex m_index;
    GridViewHeader *m_header = nullptr;
    LeafList *m_leafList = nullptr;
    QVector<GridViewBranch *> m_children;
    GridViewIcon *m_icon = nullptr;
};
