#pragma once

#include <QStyledItemDelegate>

class GridView;

// Tiles of a LeafList when the panel gives no delegate of its own; group
// rows take no room and draw nothing.
class LeafListItemDelegate : public QStyledItemDelegate
{
public:
    explicit LeafListItemDelegate(GridView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    GridView *m_view;
};
