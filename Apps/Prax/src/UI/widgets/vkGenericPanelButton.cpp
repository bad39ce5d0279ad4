#include "UI/widgets/vkGenericPanelButton.h"

#include <QColor>
#include <QPainter>

namespace Prax {

GenericPanelButton::GenericPanelButton(int position_)
    : position(position_)
{
}

GenericPanelButton::~GenericPanelButton() = default;

bool GenericPanelButton::isVisible(const QModelIndex &) const
{
    return true;
}

void GenericPanelButton::paint(QPainter *painter, const QRect &itemRect, const QModelIndex &index) const
{
    if (!isVisible(index))
        return;
    const QRect rect = buttonRect(itemRect);
    const QColor disc(96, 96, 96);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(disc);
    painter->setPen(disc.darker(200));
    painter->drawEllipse(rect);
    paintContents(painter, rect, index);
}

QRect GenericPanelButton::buttonRect(const QRect &itemRect) const
{
    // Buttons line up leftwards from 7 px inside the right edge at the
    // spacing's pitch, their bottom 4 px above the item's bottom edge.
    const int right = itemRect.right() - 7 - spacing() * position;
    const int bottom = itemRect.bottom() - 4;
    return QRect(QPoint(right - width() + 1, bottom - height() + 1), QPoint(right, bottom));
}

} // namespace Prax
