/*
 * Mouse events, hover and changes of the action set flags and ask for a repaint, and paint turns
 * those flags into an icon mode, a size and a tint. The tint lives in a colorize effect that the
 * item shares between paint and the press handlers. A press first makes the action target the
 * right window, and the release triggers the action if it lands inside the button.
 */
#include "UI/viewer/vkButtonItem.h"

#include "UI/common/vkActionManager.h"

#include <QAction>
#include <QEvent>
#include <QGraphicsColorizeEffect>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace Prax {

namespace {

const QColor kUncheckedTint(100, 100, 100, 255);
const int kDefaultSize = 48;
const int kHoverGrowth = 4;

} // namespace

ButtonItem::ButtonItem(QAction *action, const QIcon &icon, QGraphicsItem *parent)
    : QGraphicsWidget(parent, Qt::WindowFlags())
    , m_action(action)
    , m_icon(icon)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setActive(true);
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    m_effect = new QGraphicsColorizeEffect;
    m_effect->setColor(kUncheckedTint);
    m_effect->setStrength(1.0);
    setGraphicsEffect(m_effect);
    if (m_action)
        m_action->installEventFilter(this);

    const QList<QSize> sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
    // The first size the icon offers becomes the button's size. An icon that offers none, a null
    // one included, gives 48 x 48.
    resize(sizes.isEmpty() ? QSizeF(kDefaultSize, kDefaultSize) : QSizeF(sizes.first()));
}

void ButtonItem::setHoverEnabled(bool enabled)
{
    m_hoverEnabled = enabled;
    setAcceptHoverEvents(enabled);
}

void ButtonItem::setPressed(bool pressed)
{
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    if (pressed)
        tint(Qt::white, 1.0);
    update();
}

void ButtonItem::setCheckedState(std::function<bool()> isChecked)
{
    m_isChecked = std::move(isChecked);
    update();
}

// The function from setCheckedState wins over the action. With neither, the button shows as
// unchecked.
bool ButtonItem::isShownChecked() const
{
    if (m_isChecked)
        return m_isChecked();
    return m_action && m_action->isChecked();
}

// A missing action counts as disabled, which is why mouseReleaseEvent can use m_action without a
// test of its own.
bool ButtonItem::isActionEnabled() const
{
    return m_action && m_action->isEnabled();
}

void ButtonItem::tint(const QColor &colour, qreal strength)
{
    m_effect->setColor(colour);
    m_effect->setStrength(strength);
}

void ButtonItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const bool checked = isShownChecked();
    QIcon::Mode mode = QIcon::Normal;
    if (!isActionEnabled())
        mode = QIcon::Disabled;
    else if (m_pressed)
        mode = QIcon::Active;
    const QIcon &icon = (m_icon.isNull() && m_action) ? m_action->icon() : m_icon;
    QRect rect = option->rect;
    // The icon is inset by 4 on each side until the pointer is over it: a 48 x 48 button draws it
    // in 40 x 40, and in the full 48 x 48 while hovered.
    if (!m_hovered)
        rect.adjust(kHoverGrowth, kHoverGrowth, -kHoverGrowth, -kHoverGrowth);
    icon.paint(painter, rect, Qt::AlignCenter, mode, checked ? QIcon::On : QIcon::Off);
    // The effect applies to the next drawing of the item.
    if (checked)
        tint(Qt::black, 0.0);
    else
        tint(kUncheckedTint, 1.0);
}

void ButtonItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // The window system hands a window the keyboard some time after the
    // click that asked for it, or never (without a window manager, or when
    // it keeps the focus where it was): the action must act on this
    // window, and be enabled for it, already.
    if (event->widget())
        Vostrek::UI::ActionManager::activateTargetOf(event->widget());
    if (!isActionEnabled())
        return;
    if (!m_pressed) {
        m_pressed = true;
        tint(Qt::white, 1.0);
        update();
    }
}

void ButtonItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!isActionEnabled())
        return;
    // Dragging off the button lifts it and dragging back presses it again, so the picture tells
    // what a release would do.
    const bool inside = QRectF(0, 0, size().width(), size().height()).contains(event->pos());
    if (inside != m_pressed) {
        m_pressed = inside;
        if (inside)
            tint(Qt::white, 1.0);
        update();
    }
}

void ButtonItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (!isActionEnabled())
        return;
    if (m_pressed) {
        m_pressed = false;
        update();
    }
    // The release point decides, not m_pressed, which is already cleared for the repaint.
    if (QRectF(0, 0, size().width(), size().height()).contains(event->pos()))
        m_action->activate(QAction::Trigger);
}

void ButtonItem::hoverEnterEvent(QGraphicsSceneHoverEvent *)
{
    if (!m_hoverEnabled)
        return;
    m_hovered = true;
    update();
}

void ButtonItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    if (!m_hoverEnabled)
        return;
    m_hovered = false;
    update();
}

bool ButtonItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_action && event->type() == QEvent::ActionChanged)
        update();
    // The event is only observed: returning false lets the action handle it as usual.
    return false;
}

} // namespace Prax
