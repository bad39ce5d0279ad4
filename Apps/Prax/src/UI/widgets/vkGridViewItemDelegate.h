#pragma once

#include <QStyledItemDelegate>

class GridView;

// Item delegate of a GridView: places a group's name editor over the
// group's own name in its header, after the path.
class GridViewItemDelegate : public QStyledItemDelegate
{
public:
    explicit GridViewItemDelegate(GridView *view);

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

private:
    GridView *m_view;
};
