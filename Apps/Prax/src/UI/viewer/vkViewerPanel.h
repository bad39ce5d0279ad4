#pragma once

#include <QGraphicsWidget>
#include <QPoint>
#include <QPointer>
#include <QVector>

class QGraphicsProxyWidget;
class QPropertyAnimation;

namespace Prax {

class BubbleItem;

// A graphics widget docked to one edge of the project viewer that carries
// an ordinary widget, its client, through a proxy on all but its 6-pixel
// grip strip. It slides in and out, remembers its client's size through
// the settings, is resized by dragging the grip, keeps the wheel from
// zooming the image beneath and shows popup bubbles for its client. The
// viewer lays the panels it was given out at every resize and parks hidden
// ones out of sight. Owns the proxy, which owns the client; dies with the
// viewer's scene. GUI thread only.
class ViewerPanel : public QGraphicsWidget
{
    Q_OBJECT

public:
    enum Side {
        Left = 0,
        Right = 1,
        Top = 2,
        Bottom = 3
    };

    static const int kGripWidth = 6;
    static const int kSlideDuration = 150;

    ViewerPanel(QWidget *client, Side side);

    Side side() const { return m_side; }
    bool isShown() const { return m_shown; }
    // Slides the panel in or out; the panel must be in a scene.
    void setShown(bool shown);
    // Ends a running slide at once, as if it had run its course: the
    // viewer calls it before placing the panel for a new size, so that the
    // slide does not carry the panel on to a place worked out for the old
    // size.
    void finishSlide();
    QGraphicsProxyWidget *proxy() const { return m_proxy; }

    // Pops the bubble up for this panel's client; a click on one of
    // insideWidgets leaves it open. Nothing is shown while no view shows
    // the scene.
    void showItem(BubbleItem *item, const QVector<QWidget *> &insideWidgets);
    BubbleItem *currentPopup() const;
    QPointF popupAnchorScenePos() const;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void resizeEvent(QGraphicsSceneResizeEvent *event) override;
    void wheelEvent(QGraphicsSceneWheelEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;

private slots:
    void hideAnimationFinished();

private:
    enum DragMode {
        NoDrag = 0,
        DragLeftEdge = 1,
        DragRightEdge = 2
    };

    bool isOverGrip(const QPointF &pos) const;
    void updateGripCursor(const QPointF &pos);

    Side m_side;
    int m_dragMode = NoDrag;
    QPoint m_pressCursorPos;
    double m_pressWidth = 0.0;
    QGraphicsProxyWidget *m_proxy = nullptr;
    bool m_shown = false;
    QPointer<BubbleItem> m_currentPopup;
    QPointer<QPropertyAnimation> m_slide;
};

} // namespace Prax
