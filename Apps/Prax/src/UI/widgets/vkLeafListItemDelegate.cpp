/*
 * Gives a LeafList its default tiles, sized from the grid view's icon size. The list shows all
 * children of its group, groups included, so painting, sizing and events each test for a group row
 * and skip it.
 */
#include "UI/widgets/vkLeafListItemDelegate.h"

#include "UI/widgets/vkGridView.h"

#include "Model/objects/vkTreeObjectModelBase.h"

using Prax::TreeObjectModelBase;

// No QObject parent is given, because the LeafList that takes the delegate deletes it.
LeafListItemDelegate::LeafListItemDelegate(GridView *view)
    : QStyledItemDelegate(nullptr)
    , m_view(view)
{
}

void LeafListItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    if (TreeObjectModelBase::isGroup(index))
        return;
    QStyledItemDelegate::paint(painter, option, index);
}

QSize LeafListItemDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // Groups have their own sections below the tiles.
    if (TreeObjectModelBase::isGroup(index) || !m_view)
        return QSize(0, 0);
    // Icons of 96 × 96 give tiles of 100 × 112; the room below the picture is where LeafList::edit
    // lets a click start renaming.
    return m_view->iconSize() + QSize(4, 16);
}

bool LeafListItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    if (TreeObjectModelBase::isGroup(index))
        return false;
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
