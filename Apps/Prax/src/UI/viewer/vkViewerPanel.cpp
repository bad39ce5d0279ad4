/*
 * Carries a client widget in a panel that slides in from one edge of the scene and out again.
 * m_shown holds the state asked for, while the item's visibility lags behind it: a panel sliding
 * out stays visible until the slide ends or is cut short, and both ways end in the same clean-up
 * of focus and popup. The side chosen at construction decides the slide's end points, where the
 * grip lies and which edge a drag moves. Resizing the panel resizes the proxy, and through it the
 * client.
 */
#include "UI/viewer/vkViewerPanel.h"

#include "UI/viewer/vkBubbleItem.h"
#include "UI/widgets/vkViewerPanelClient.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneResizeEvent>
#include <QGraphicsSceneWheelEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSettings>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include <limits>

namespace Prax {

namespace {

// The key rests on the client's object name: a renamed client no longer finds its saved size, and
// two clients of one name would share an entry.
QString geometryKey(const QWidget *client)
{
    return client->objectName() + QStringLiteral("/geometry");
}

} // namespace

ViewerPanel::ViewerPanel(QWidget *client, Side side)
    : QGraphicsWidget(nullptr, Qt::WindowFlags())
    , m_side(side)
{
    // Deliberately a hair below 1 (1 - 2^-52), not 1.
    setOpacity(1.0 - std::numeric_limits<double>::epsilon());
    // The panel is kept as a pixmap in device resolution, so a slide can move it without painting
    // the client again at each step.
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    setAcceptHoverEvents(true);
    // Matches the initial m_shown of false; setShown makes the panel visible.
    hide();

    m_proxy = new QGraphicsProxyWidget(this);
    m_proxy->setWidget(client);
    // Checked only after the proxy is made, so m_proxy is set even for a panel without a client.
    if (!client)
        return;

    // Only the saved size counts: the viewer places the panel.
    const QVariant saved = QSettings().value(geometryKey(client));
    if (saved.isValid())
        client->resize(saved.toRect().size());
    else
        client->resize(client->minimumSize());
    // Adds the grip that resizeEvent takes off again: a client 300 wide makes a panel of 306 and
    // gets its 300 back.
    resize(client->width() + kGripWidth, client->height());
}

BubbleItem *ViewerPanel::currentPopup() const
{
    return m_currentPopup;
}

void ViewerPanel::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    // Set before the slide starts, so a second call with the same value does nothing even while
    // the panel is still moving.
    m_shown = shown;

    QGraphicsScene *graphicsScene = scene();
    Q_ASSERT(graphicsScene);
    // Without a scene there is no rectangle to slide within, so the visibility changes at once.
    if (!graphicsScene) {
        setVisible(shown);
        return;
    }

    // A slide still running would fight the new one, and a stale slide-out
    // would hide a panel shown again meanwhile.
    if (m_slide)
        m_slide->stop();

    const QRectF sceneRect = graphicsScene->sceneRect();
    const QSizeF panelSize = size();
    QPointF hiddenPos = pos();
    QPointF shownPos = pos();
    // Only the scene's width and height are used, so its rectangle has to start at (0, 0). A right
    // panel 306 wide in a scene 1000 wide slides between x = 1001 and x = 694. Left and Right also
    // set y to 0, while Top and Bottom keep their x.
    switch (m_side) {
    case Left:
        hiddenPos = QPointF(-panelSize.width(), 0);
        shownPos = QPointF(0, 0);
        break;
    case Right:
        hiddenPos = QPointF(sceneRect.width() + 1, 0);
        shownPos = QPointF(sceneRect.width() - panelSize.width(), 0);
        break;
    case Top:
        hiddenPos.setY(-panelSize.height());
        shownPos.setY(0);
        break;
    case Bottom:
        hiddenPos.setY(sceneRect.height() + 1);
        shownPos.setY(sceneRect.height() - panelSize.height());
        break;
    }

    auto *animation = new QPropertyAnimation(this, "pos", this);
    animation->setDuration(kSlideDuration);
    animation->setEasingCurve(QEasingCurve::InQuad);
    if (shown) {
        // The panel must be visible before the slide in starts, or the movement would not be seen.
        setVisible(true);
        animation->setStartValue(hiddenPos);
        animation->setEndValue(shownPos);
    } else {
        // Connected for a slide out only, so the end of a slide in cannot hide the panel.
        connect(animation, &QPropertyAnimation::finished, this, &ViewerPanel::hideAnimationFinished);
        animation->setStartValue(shownPos);
        animation->setEndValue(hiddenPos);
    }
    m_slide = animation;
    // The animation deletes itself once stopped, and m_slide, a QPointer, then turns null by
    // itself.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Leaves the panel wherever the slide had got to; moving it to its proper place is up to the
// caller.
void ViewerPanel::finishSlide()
{
    if (!m_slide || m_slide->state() != QAbstractAnimation::Running)
        return;
    // Stopping does not emit finished: a slide out hides the panel here.
    m_slide->stop();
    if (!m_shown)
        hideAnimationFinished();
}

void ViewerPanel::hideAnimationFinished()
{
    hide();
    // Hiding moves the scene's focus on to the next widget inside the
    // client rather than clearing it: keys and the edit menu's commands
    // would keep going to the hidden panel.
    if (QGraphicsScene *graphicsScene = scene()) {
        QGraphicsItem *focused = graphicsScene->focusItem();
        // Focus on an item outside this panel is left alone.
        if (focused && isAncestorOf(focused))
            graphicsScene->setFocusItem(nullptr, Qt::OtherFocusReason);
    }
    if (m_currentPopup) {
        m_currentPopup->closeBubble();
        m_currentPopup = nullptr;
    }
}

// Keeps one bubble open per panel. Another item closes the earlier bubble, even if no view then
// shows the new one; the same item passed again is not closed but popped up anew.
void ViewerPanel::showItem(BubbleItem *item, const QVector<QWidget *> &insideWidgets)
{
    Q_ASSERT(item);
    if (!item)
        return;
    if (m_currentPopup && m_currentPopup != item) {
        m_currentPopup->closeBubble();
        m_currentPopup = nullptr;
    }
    QGraphicsScene *graphicsScene = scene();
    if (!graphicsScene || graphicsScene->views().isEmpty())
        return;
    // An item is added on its first showing only and belongs to the scene from then on.
    if (!item->scene())
        graphicsScene->addItem(item);
    item->popup(insideWidgets);
    m_currentPopup = item;
}

QPointF ViewerPanel::popupAnchorScenePos() const
{
    // A client that is no ViewerPanelClient is pointed at its top-left
    // corner, as the base client is.
    QPoint anchor(0, 0);
    if (auto *client = qobject_cast<ViewerPanelClient *>(m_proxy->widget()))
        anchor = client->popupAnchor();
    // The anchor is in the client's coordinates, and mapping through the proxy adds the panel's
    // place and the grip: with a right panel at x = 694, anchor (10, 20) gives (710, 20).
    return m_proxy->mapToScene(QPointF(anchor));
}

// Draws the grip strip alone; the proxy is a child item and paints the client itself.
void ViewerPanel::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *widget)
{
    const int w = qRound(size().width());
    const int h = qRound(size().height());
    QStyleOption option;
    option.rect = QRect(m_side == Left ? w - kGripWidth : 0, 0, kGripWidth, h);
    option.palette = palette();
    option.state = QStyle::State_Horizontal;
    if (isEnabled())
        option.state |= QStyle::State_Enabled;
    style()->drawControl(QStyle::CE_Splitter, &option, painter, widget);
}

void ViewerPanel::resizeEvent(QGraphicsSceneResizeEvent *event)
{
    QGraphicsWidget::resizeEvent(event);
    const QSizeF newSize = event->newSize();
    const qreal clientWidth = newSize.width() - kGripWidth;
    // On the right side the grip is the panel's left edge, so the client starts after it.
    if (m_side == Right)
        m_proxy->setGeometry(QRectF(kGripWidth, 0.0, clientWidth, newSize.height()));
    else
        m_proxy->setGeometry(QRectF(0.0, 0.0, clientWidth, newSize.height()));
}

void ViewerPanel::wheelEvent(QGraphicsSceneWheelEvent *event)
{
    // Taken here so that the image beneath does not zoom.
    event->accept();
}

void ViewerPanel::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
    // Moves are measured from this point and width, not from the previous move, so clamping adds
    // up no error. Screen coordinates are used because a right panel's own origin shifts while its
    // left edge is dragged.
    m_pressCursorPos = event->screenPos();
    m_pressWidth = size().width();
    const qreal x = event->pos().x();
    if (m_side == Right && x < kGripWidth)
        m_dragMode = DragLeftEdge;
    else if (m_side == Left && x >= size().width() - kGripWidth)
        m_dragMode = DragRightEdge;
    else
        m_dragMode = NoDrag;
}

void ViewerPanel::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
    if (m_dragMode == NoDrag) {
        updateGripCursor(event->pos());
        return;
    }

    const int dx = event->screenPos().x() - m_pressCursorPos.x();
    // Dragging a right panel 306 wide by 50 to the left gives dx = -50 and a wanted width of 356.
    const double wanted = m_dragMode == DragRightEdge ? m_pressWidth + dx : m_pressWidth - dx;
    // The client's bounds get the grip added, since the proxy is narrower than the panel by that
    // much.
    const double minimum = m_proxy->effectiveSizeHint(Qt::MinimumSize).width() + kGripWidth;
    const double maximum = m_proxy->effectiveSizeHint(Qt::MaximumSize).width() + kGripWidth;
    // The minimum wins when a client's bounds cross.
    const double newWidth = qMax(minimum, qMin(wanted, maximum));
    const QRectF old = geometry();
    if (m_dragMode == DragRightEdge)
        resize(newWidth, old.height());
    else
        setGeometry(QRectF(old.x() + old.width() - newWidth, old.y(), newWidth, old.height()));
}

void ViewerPanel::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
    m_dragMode = NoDrag;
}

void ViewerPanel::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    // Shows the grip's cursor before any press.
    QGraphicsWidget::hoverMoveEvent(event);
    updateGripCursor(event->pos());
}

// Uses the same limits as mousePressEvent: a left panel 306 wide has its grip from x = 300 on. Top
// and bottom panels cannot be resized by dragging.
bool ViewerPanel::isOverGrip(const QPointF &pos) const
{
    if (m_side == Right)
        return pos.x() < kGripWidth;
    if (m_side == Left)
        return pos.x() >= size().width() - kGripWidth;
    return false;
}

void ViewerPanel::updateGripCursor(const QPointF &pos)
{
    // Never reset: the client covers the rest of the panel, so the cursor
    // only shows over the grip.
    if (isOverGrip(pos))
        setCursor(Qt::SplitHCursor);
}

} // namespace Prax
