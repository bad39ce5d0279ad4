/*
 * Floats a widget in the scene inside a rounded bubble whose arrow points at a panel's anchor. The
 * side carrying the arrow sets the frame margins, and the size hint, the content's place and the
 * outline all follow from that choice. popup places and shows the bubble and starts filtering the
 * scene's events; while it is open, a geometry change of the panel places it again. Escape, or a
 * press outside the bubble and its listed widgets, closes it. The bubble must be in a scene before
 * popup is called.
 */
#include "UI/viewer/vkBubbleItem.h"

#include "UI/viewer/vkViewerPanel.h"

#include "UI/common/vkActionManager.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneResizeEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

namespace Prax {

namespace {

const qreal kOpacity = 0.95;
const qreal kPaintOpacity = 0.9;
const int kShadowBlurRadius = 16;
const QPointF kShadowOffset(0, 8);
// The outline keeps this far inside the item on every edge.
const qreal kInset = 2;

} // namespace

BubbleItem::BubbleItem(QWidget *content)
    : QGraphicsWidget(nullptr, Qt::WindowFlags())
{
    // The proxy takes over the widget, so deleting the bubble deletes its child proxy and the
    // widget with it.
    auto *contentProxy = new QGraphicsProxyWidget(nullptr, Qt::WindowFlags());
    contentProxy->setWidget(content);
    initialise(contentProxy);
}

BubbleItem::BubbleItem(QGraphicsProxyWidget *content)
    : QGraphicsWidget(nullptr, Qt::WindowFlags())
{
    initialise(content);
}

void BubbleItem::initialise(QGraphicsProxyWidget *content)
{
    // Stays hidden until popup has given it a position.
    hide();
    // Being a panel is what lets popup make the bubble the scene's active panel.
    setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsPanel);
    // Set before anything can resize the bubble: resizeEvent calls placeContent, which uses
    // m_proxy unchecked.
    m_proxy = content;
    m_proxy->setParentItem(this);
    m_proxy->setOpacity(kOpacity);
    setOpacity(kOpacity);

    auto *shadow = new QGraphicsDropShadowEffect;
    shadow->setColor(Qt::black);
    shadow->setBlurRadius(kShadowBlurRadius);
    shadow->setOffset(kShadowOffset);
    setGraphicsEffect(shadow);

    // Comes last because it sizes the bubble around m_proxy and lays the content out.
    setArrowAlignment(Qt::AlignBottom);
}

// The alignment names the bubble's edge that carries the arrow, so AlignBottom means a bubble
// above its anchor. That edge gets the margin plus the arrow length: with a margin of 10 and an
// arrow of 12, AlignBottom gives 10, 10, 10 and 22. If several sides are set, the first of top,
// bottom, left and right wins. With none, the value is stored but margins and size stay as they
// were.
void BubbleItem::setArrowAlignment(Qt::Alignment alignment)
{
    m_arrowAlignment = int(alignment);
    const qreal m = m_margin;
    const qreal a = m_arrowLength;
    if (alignment & Qt::AlignTop)
        setWindowFrameMargins(m, m + a, m, m);
    else if (alignment & Qt::AlignBottom)
        setWindowFrameMargins(m, m, m, m + a);
    else if (alignment & Qt::AlignLeft)
        setWindowFrameMargins(m + a, m, m, m);
    else if (alignment & Qt::AlignRight)
        setWindowFrameMargins(m, m, m + a, m);
    else
        return;

    // The content keeps its size and moves with the margins: otherwise a
    // flip from above to below would leave it over the arrow.
    updateGeometry();
    if (m_proxy) {
        // Resizing before placing keeps the content's size: 200 by 100 with margins of 10, 10, 10
        // and 22 gives a bubble of 220 by 132, and taking the margins off again leaves 200 by 100.
        resize(sizeHint(Qt::PreferredSize));
        // Called explicitly because a flip from top to bottom leaves the size unchanged, and then
        // no resize event comes to move the content.
        placeContent();
    }
}

void BubbleItem::placeContent()
{
    qreal left = 0, top = 0, right = 0, bottom = 0;
    getWindowFrameMargins(&left, &top, &right, &bottom);
    const QSizeF itemSize = size();
    m_proxy->setGeometry(QRectF(left, top, itemSize.width() - left - right, itemSize.height() - top - bottom));
}

void BubbleItem::setAnchorItem(ViewerPanel *panel)
{
    // Drops the old panel's connection, or its moves would go on shifting the bubble. A null panel
    // just detaches.
    if (m_anchor)
        disconnect(m_anchor, &QGraphicsWidget::geometryChanged, this, &BubbleItem::changedGeometry);
    m_anchor = panel;
    if (panel)
        connect(panel, &QGraphicsWidget::geometryChanged, this, &BubbleItem::changedGeometry);
}

ViewerPanel *BubbleItem::anchorItem() const
{
    return m_anchor;
}

void BubbleItem::popup(const QVector<QWidget *> &insideWidgets)
{
    Q_ASSERT(m_anchor);
    if (!m_anchor)
        return;
    // The anchor is a point, passed as a rectangle of no size. Placing comes before show() so that
    // the bubble appears where it belongs.
    positionAt(QRectF(m_anchor->popupAnchorScenePos(), QSizeF(0, 0)));

    m_insideWidgets.clear();
    for (QWidget *widget : insideWidgets)
        m_insideWidgets.append(widget);

    show();
    // Activation and focus follow show(), since a hidden item cannot hold the keyboard focus.
    QGraphicsScene *graphicsScene = scene();
    if (graphicsScene)
        graphicsScene->setActivePanel(this);
    if (QWidget *content = m_proxy->widget())
        content->setFocus(Qt::OtherFocusReason);
    // The scene is watched, not the content, because presses outside the bubble have to be seen
    // too. A second popup without a close adds no second filter: Qt moves one that is already
    // installed.
    if (graphicsScene)
        graphicsScene->installEventFilter(this);
    m_open = true;
}

// Every close has to come through here: QGraphicsWidget::close() alone would leave the filter
// catching Escape for a hidden bubble, and m_open still true.
void BubbleItem::closeBubble()
{
    if (QGraphicsScene *graphicsScene = scene())
        graphicsScene->removeEventFilter(this);
    QGraphicsWidget::close();
    m_open = false;
}

// Chooses the side with room, moves the bubble there, pushes it back inside the scene and records
// the push for the arrow.
void BubbleItem::positionAt(const QRectF &anchorRect)
{
    QGraphicsScene *graphicsScene = scene();
    Q_ASSERT(graphicsScene);
    if (!graphicsScene)
        return;
    const QRectF sceneRect = graphicsScene->sceneRect();
    const QRectF &a = anchorRect;

    // The hints follow the content's current size, which may have changed.
    updateGeometry();
    // This size still has the margins of the current side and serves the tests for room; it is
    // read again once the side is settled.
    adjustSize();
    const QSizeF hinted = size();

    // Each bit is an arrow edge, so the room tested is on the opposite side: AlignLeft needs space
    // to the right of the anchor. In a scene from 0 to 1000 with the anchor at x 900, a bubble 300
    // wide has 100 on the right and 900 on the left, so AlignRight is set and AlignLeft is not.
    int fits = 0;
    if (hinted.width() <= (sceneRect.x() + sceneRect.width()) - (a.x() + a.width()))
        fits |= Qt::AlignLeft;
    if (hinted.width() <= a.x() - sceneRect.x())
        fits |= Qt::AlignRight;
    if (hinted.height() <= a.y() - sceneRect.y())
        fits |= Qt::AlignBottom;
    if (hinted.height() <= (sceneRect.y() + sceneRect.height()) - (a.y() + a.height()))
        fits |= Qt::AlignTop;

    // Prefer the current side, then its opposite, then top, bottom, left
    // and right; an alignment that ends empty means nothing fits.
    int alignment = m_arrowAlignment;
    if (!(alignment & fits)) {
        if (alignment & Qt::AlignTop)
            alignment = fits & Qt::AlignBottom;
        else if (alignment & Qt::AlignBottom)
            alignment = fits & Qt::AlignTop;
        else if (alignment & Qt::AlignLeft)
            alignment = fits & Qt::AlignRight;
        else if (alignment & Qt::AlignRight)
            alignment = fits & Qt::AlignLeft;
    }
    const int order[] = {Qt::AlignTop, Qt::AlignBottom, Qt::AlignLeft, Qt::AlignRight};
    // Say the current side is bottom and just left and right fit: the step above leaves 0, top and
    // bottom give 0 again, left gives AlignLeft, and the next pass stops.
    for (int side : order) {
        if (alignment & fits)
            break;
        alignment = fits & side;
    }
    setArrowAlignment(Qt::Alignment(alignment));
    // A flip between the horizontal and vertical edges moves the arrow's
    // margin to the other dimension.
    const qreal w = size().width();
    const qreal h = size().height();

    const qreal cx = a.center().x();
    const qreal cy = a.center().y();
    // The anchor's centre remains the position when no side fits; the clamping below still
    // applies.
    qreal x = cx;
    qreal y = cy;
    if (alignment & Qt::AlignTop) {
        x = int(cx - w / 2);
        y = int(a.y() + a.height());
    } else if (alignment & Qt::AlignBottom) {
        // Centred above the anchor: for an anchor at 500, 400 and a bubble of 220 by 132 this
        // gives 390, 268.
        x = int(cx - w / 2);
        y = int(a.y() - h);
    } else if (alignment & Qt::AlignLeft) {
        x = int(a.x() + a.width());
        y = int(cy - h / 2);
    } else if (alignment & Qt::AlignRight) {
        x = int(a.x() - w);
        y = int(cy - h / 2);
    }

    // In a scene from 0 to 1000, a bubble 220 wide goes no further right than 779. The upper limit
    // is applied last, so a bubble larger than the scene overlaps its left or top edge.
    const qreal clampedX = qMin(qMax(x, sceneRect.x()), sceneRect.x() + sceneRect.width() - w - 1);
    const qreal clampedY = qMin(qMax(y, sceneRect.y()), sceneRect.y() + sceneRect.height() - h - 1);

    // The arrow moves by as much as the bubble was pushed, so it keeps
    // pointing at the anchor.
    if (alignment & (Qt::AlignTop | Qt::AlignBottom))
        m_arrowOffset = int(x - int(clampedX));
    else
        m_arrowOffset = int(y - int(clampedY));
    setPos(int(clampedX), int(clampedY));
    // The arrow's offset can change while the position does not, so a repaint is asked for in any
    // case.
    update();
}

void BubbleItem::changedGeometry()
{
    // A closed bubble needs no tracking, as popup places it afresh.
    if (m_open && m_anchor)
        positionAt(QRectF(m_anchor->popupAnchorScenePos(), QSizeF(0, 0)));
}

// Outline in item coordinates, shared by paint and the press test in eventFilter: a press on the
// shadow or beside the arrow counts as outside.
QPainterPath BubbleItem::bubblePath() const
{
    const qreal W = size().width();
    const qreal H = size().height();
    const qreal A = m_arrowLength;
    QRectF body;
    if (m_arrowAlignment & Qt::AlignTop)
        body = QRectF(kInset, A + kInset, W - 2 * kInset, H - 2 * kInset - A);
    else if (m_arrowAlignment & Qt::AlignBottom)
        body = QRectF(kInset, kInset, W - 2 * kInset, H - 2 * kInset - A);
    else if (m_arrowAlignment & Qt::AlignLeft)
        body = QRectF(A + kInset, kInset, W - 2 * kInset - A, H - 2 * kInset);
    else if (m_arrowAlignment & Qt::AlignRight)
        body = QRectF(kInset, kInset, W - 2 * kInset - A, H - 2 * kInset);

    const qreal L = body.x();
    const qreal T = body.y();
    const qreal bw = body.width();
    const qreal bh = body.height();
    const qreal half = m_arrowWidth / 2;
    const qreal R = m_cornerSize;
    const bool arrowTop = m_arrowAlignment & Qt::AlignTop;
    const bool arrowBottom = !arrowTop && (m_arrowAlignment & Qt::AlignBottom);
    const bool arrowLeft = !arrowTop && !arrowBottom && (m_arrowAlignment & Qt::AlignLeft);
    const bool arrowRight = !arrowTop && !arrowBottom && !arrowLeft && (m_arrowAlignment & Qt::AlignRight);

    const qreal len = (arrowLeft || arrowRight) ? bh : bw;
    // Position of the arrow's tip along its edge. For an anchor at x 950 and a bubble 220 wide, x
    // was 840, clamped to 779, so the offset is 61. The body is 216 wide, p is 61 + 108 = 169, and
    // with the inset of 2 the tip is at 779 + 171 = 950.
    qreal p = m_arrowOffset + len / 2;
    // Keeps the arrow's base clear of the corners, even if the tip then misses the anchor. On an
    // edge too short for both limits, the lower one wins.
    p = qMin(p, len - half - R);
    p = qMax(p, half + R);

    QPainterPath path;
    const QRectF topLeft(L, T, R, R);
    // The outline runs clockwise, hence the negative sweeps. Each arcTo first draws a line to its
    // start, which supplies the straight edges. The arcs fill squares of side R, so the corner
    // radius is R / 2.
    path.arcMoveTo(topLeft, 180);
    path.arcTo(topLeft, 180, -90);
    if (arrowTop) {
        path.lineTo(L + p - half, T);
        // The tip stands out by half the arrow's width; m_arrowLength just reserves the room for
        // it.
        path.lineTo(L + p, T - half);
        path.lineTo(L + p + half, T);
    }
    path.arcTo(QRectF(L + bw - R, T, R, R), 90, -90);
    if (arrowRight) {
        path.lineTo(L + bw, T + p - half);
        path.lineTo(L + bw + half, T + p);
        path.lineTo(L + bw, T + p + half);
    }
    path.arcTo(QRectF(L + bw - R, T + bh - R, R, R), 0, -90);
    if (arrowBottom) {
        // Clockwise means right to left here, and upwards on the left edge. The reverse order
        // would make the outline cross itself.
        path.lineTo(L + p + half, T + bh);
        path.lineTo(L + p, T + bh + half);
        path.lineTo(L + p - half, T + bh);
    }
    path.arcTo(QRectF(L, T + bh - R, R, R), 270, -90);
    if (arrowLeft) {
        path.lineTo(L, T + p + half);
        path.lineTo(L - half, T + p);
        path.lineTo(L, T + p - half);
    }
    path.closeSubpath();
    return path;
}

void BubbleItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setOpacity(kPaintOpacity);
    painter->setRenderHint(QPainter::Antialiasing, true);
    QColor fill = palette().color(QPalette::Window);
    // Multiplies with the painter's opacity: the body is filled at 0.9 × 0.9 = 0.81, while the
    // outline has the painter's 0.9 on top of its own colour.
    fill.setAlphaF(0.9f);
    painter->setBrush(QBrush(fill, Qt::SolidPattern));
    painter->setPen(QPen(QBrush(palette().color(QPalette::Light)), m_penWidth, Qt::SolidLine));
    painter->drawPath(bubblePath());
}

// Gives the same answer for the minimum, preferred and maximum hints, which pins the bubble to its
// content's size plus the margins. The margins and the content can both change, so callers run
// updateGeometry() first to discard cached hints.
QSizeF BubbleItem::sizeHint(Qt::SizeHint, const QSizeF &) const
{
    qreal left = 0, top = 0, right = 0, bottom = 0;
    getWindowFrameMargins(&left, &top, &right, &bottom);
    const QSizeF content = m_proxy ? m_proxy->size() : QSizeF();
    return QSizeF(content.width() + left + right, content.height() + top + bottom);
}

void BubbleItem::resizeEvent(QGraphicsSceneResizeEvent *event)
{
    QGraphicsWidget::resizeEvent(event);
    placeContent();
}

bool BubbleItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != scene())
        return QGraphicsWidget::eventFilter(watched, event);

    if (event->type() == QEvent::KeyPress) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        // Other keys pass on to the content.
        if (keyEvent->key() != Qt::Key_Escape)
            return false;
        closeBubble();
        keyEvent->accept();
        // Consumed, so this Escape does not also act on something else in the scene.
        return true;
    }
    if (event->type() == QEvent::GraphicsSceneMousePress) {
        const QPointF scenePos = static_cast<QGraphicsSceneMouseEvent *>(event)->scenePos();
        // Subtracting the position is enough to reach item coordinates as long as the bubble is
        // neither scaled nor rotated.
        if (bubblePath().contains(scenePos - this->scenePos())) {
            // The content keeps the scene's focus while the view's moves
            // on, so no focus-in tells of the user coming back: the press
            // makes the content's commands the active ones.
            if (QWidget *content = m_proxy ? m_proxy->widget() : nullptr)
                Vostrek::UI::ActionManager::activateTargetOf(content->focusWidget() ? content->focusWidget()
                                                                                    : content);
            return false;
        }
        // Presses on the widgets given to popup leave the bubble open.
        if (isInsideWidget(scenePos))
            return false;
        // Not consumed: the click still acts on what it was aimed at.
        closeBubble();
        return false;
    }
    return false;
}

bool BubbleItem::isInsideWidget(const QPointF &scenePos) const
{
    for (const QPointer<QWidget> &widget : m_insideWidgets) {
        // The pointers are guarded, so a widget destroyed while the bubble is open reads as null
        // and is passed over.
        if (!widget)
            continue;
        QWidget *window = widget->window();
        // Only widgets shown through a proxy in the scene can be hit.
        QGraphicsProxyWidget *windowProxy = window->graphicsProxyWidget();
        if (!windowProxy || windowProxy->scene() != scene())
            continue;
        // Goes from the scene to the embedded window and from there to the widget, which may be a
        // child deep inside it.
        const QPoint inWindow = windowProxy->mapFromScene(scenePos).toPoint();
        const QPoint inWidget = widget->mapFrom(window, inWindow);
        if (QRect(0, 0, widget->width(), widget->height()).contains(inWidget))
            return true;
    }
    return false;
}

} // namespace Prax
