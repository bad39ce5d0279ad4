#pragma once

#include "UI/widgets/vkGenericPanelDelegate.h"

#include <QIcon>

namespace Prax {

// Item delegate of the grid's tiles: the thumbnail cropped to the tile, the
// panel's type icon, the elided name and the row buttons. Group rows take
// no room and draw nothing; the grid's group headers stand for them. One
// per leaf list of the grid, made by the panel's element factory.
class GenericGridViewDelegate : public GenericPanelDelegate
{
    Q_OBJECT

public:
    // iconPath: the panel's type icon, shown at 18 × 18.
    GenericGridViewDelegate(ProjectController *controller, QObject *parent, QAbstractItemView *view,
                            const QString &iconPath);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    void paintItem(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The name's strip of a tile: left of the room of all buttons, whether
    // they show at the row or not.
    QRect labelRect(const QRect &itemRect) const;

    QIcon typeIcon;
};

} // namespace Prax
