/*
 * Draws a row with its buttons and uses one hit test for both the clicks and the tool tips.
 * paint() draws the row through paintItem(), which subclasses may replace, and then the buttons;
 * editorEvent() and helpEvent() look up the button under the pointer with buttonAt() and pass it
 * the index. A press only marks the host; the button acts on the release, if the pointer is over
 * it then.
 */
#include "UI/widgets/vkGenericPanelDelegate.h"

#include "UI/widgets/vkGenericPanelButton.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace Prax {

GenericPanelDelegate::GenericPanelDelegate(ProjectController *controller_, QObject *parent, QAbstractItemView *view_)
    : QStyledItemDelegate(parent)
    , host(parent)
    , view(view_)
    , controller(controller_)
{
}

GenericPanelDelegate::~GenericPanelDelegate()
{
    buttons.clear();
}

void GenericPanelDelegate::addButton(const QSharedPointer<GenericPanelButton> &button)
{
    buttons.append(button);
}

void GenericPanelDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    painter->save();
    paintItem(painter, option, index);
    painter->restore();
    // The second pair takes back the brush, pen and render hint the buttons leave set, so they do
    // not leak into the next row.
    painter->save();
    for (const QSharedPointer<GenericPanelButton> &button : buttons)
        button->paint(painter, option.rect, index);
    painter->restore();
}

QSharedPointer<GenericPanelButton> GenericPanelDelegate::buttonAt(const QPoint &point, const QRect &itemRect,
                                                                  const QModelIndex &index) const
{
    for (const QSharedPointer<GenericPanelButton> &button : buttons) {
        // In an item whose right edge is at 199, place 0 covers x 179 to 192 and place 1 covers
        // 159 to 172; the 6 px between them hit nothing.
        if (button->isVisible(index) && button->buttonRect(itemRect).contains(point))
            return button;
    }
    return QSharedPointer<GenericPanelButton>();
}

bool GenericPanelDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        break;
    default:
        return false;
    }
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // The event comes in the view's own coordinates; the item rectangles
    // are inside its frame.
    const int frame = view ? view->frameWidth() : 0;
    const QPoint hit = mouse->pos() - QPoint(frame, frame);
    const QSharedPointer<GenericPanelButton> button = buttonAt(hit, option.rect, index);
    if (!button)
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        if (host)
            host->setProperty("ignoreNextMouseRelease", true);
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // The second press of a double click arrives as a double click and does nothing, but its
        // release still clicks, so two quick clicks count as two.
        button->clicked(mouse->modifiers().testFlag(Qt::AltModifier), index);
    }
    return true;
}

bool GenericPanelDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view_, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    if (!event || event->type() != QEvent::ToolTip)
        return false;
    const QSharedPointer<GenericPanelButton> button = buttonAt(event->pos(), option.rect, index);
    if (!button)
        return false;
    QToolTip::showText(event->globalPos(), button->toolTip(index), view_);
    return true;
}

void GenericPanelDelegate::paintItem(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    // Names the base explicitly: calling paint() here would come back through this class and
    // recurse without end.
    QStyledItemDelegate::paint(painter, option, index);
}

bool GenericPanelDelegate::isItemLocked(const QModelIndex &) const
{
    // No row is locked unless a subclass says so, and the dimming of grid tiles depends on that
    // answer.
    return false;
}

} // namespace Prax
