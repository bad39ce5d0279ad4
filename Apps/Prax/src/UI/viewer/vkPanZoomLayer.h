#pragma once

#include <QGraphicsWidget>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QVector2D>

class QGestureEvent;
class ViewTransform;

namespace Vostrek {
namespace UI {

// A transparent layer over the whole viewer that turns the wheel, certain
// button and modifier drags and trackpad gestures into changes of the
// viewer's transform, and shows a one-line readout while a drag runs.
// Presses it does not claim pass through to the items beneath. Owned by
// the viewer's scene; the transform belongs to the view layer, which
// outlives this one. GUI thread.
class PanZoomLayer : public QGraphicsWidget
{
    Q_OBJECT

public:
    enum InteractionMode {
        None = 0,
        Pan = 1,
        Zoom = 2,
        Rotate = 3,
        Centre = 4,
        ZoomBox = 5
    };

    explicit PanZoomLayer(ViewTransform *transform);

    void setImageSize(const QSize &size) { m_imageSize = size; }
    QSize imageSize() const { return m_imageSize; }
    int mode() const { return m_mode; }
    int axisLock() const { return m_axisLock; }

    // The drag a press starts; the modifiers must match exactly.
    static InteractionMode interactionModeFor(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    QRectF imageRect() const;
    // In view coordinates, as a release would zoom into it.
    QRect zoomBoxRect() const;
    QPointF layerCentre() const;
    QPointF imageCentre() const;

public Q_SLOTS:
    void zoomIn();
    void zoomOut();
    void zoomToFit();
    void zoomToFill();
    void zoomToFitWidth();
    void zoomToFitHeight();
    void zoomToActualSize();
    void zoomToHalfSize();
    void zoomToQuarterSize();
    void centreInViewer();

public:
    bool event(QEvent *event) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void resizeEvent(QGraphicsSceneResizeEvent *event) override;
    void wheelEvent(QGraphicsSceneWheelEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;

public:
    virtual void gestureEvent(QGestureEvent *event);

private:
    // Item coordinates (y down) to view coordinates (y up).
    QPointF viewPoint(const QPointF &itemPoint) const;
    QRectF layerRect() const;
    void fitImage(int mode);
    void updateCursor();

    ViewTransform *m_transform;
    QSize m_imageSize;
    QPointF m_pressPos;
    QPointF m_lastPos;
    double m_rotationAtPress = 0.0;
    QVector2D m_translationAtPress;
    int m_mode = None;
    int m_axisLock = 0;
};

} // namespace UI
} // namespace Vostrek
