/*
 * Draws each row as a three-stop vertical gradient, then lets QItemDelegate paint the item on top,
 * and gives a fixed size hint.
 */
#include "UI/shell/vkCategoryListDelegate.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>

namespace Vostrek {
namespace UI {

CategoryListDelegate::CategoryListDelegate(QObject *parent)
    : QItemDelegate(parent)
{
}

void CategoryListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    const QColor base = QApplication::palette().brush(option.palette.currentColorGroup(), QPalette::AlternateBase).color();
    QLinearGradient gradient(option.rect.topLeft(), option.rect.bottomLeft());
    gradient.setColorAt(0.0, base.lighter(150));
    gradient.setColorAt(0.5, base);
    gradient.setColorAt(1.0, base.darker(200));
    painter->fillRect(option.rect, gradient);
    // Painted after the fill, since the other order would hide icon and text under the gradient; a
    // selected row's highlight goes over it too.
    QItemDelegate::paint(painter, option, index);
}

QSize CategoryListDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(100, 32);
}

} // namespace UI
} // namespace Vostrek
