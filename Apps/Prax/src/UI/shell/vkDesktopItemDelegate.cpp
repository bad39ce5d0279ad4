/*
 * Keeps the base delegate's width and replaces only the height with the fixed one.
 */
#include "UI/shell/vkDesktopItemDelegate.h"

namespace Prax {

QSize DesktopItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QSize(QItemDelegate::sizeHint(option, index).width(), kRowHeight);
}

} // namespace Prax
