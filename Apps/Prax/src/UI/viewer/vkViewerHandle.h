#pragma once

class QGraphicsSceneMouseEvent;
class QPainter;

namespace Prax {

// An on-canvas grip for a parameter of the effect selected in the effect
// editor. The view layer owns its handles, paints them over the image and
// deletes them through this base.
class ViewerHandle
{
public:
    virtual ~ViewerHandle();
    virtual void paint(QPainter *painter);
    // The layer offers each press to its handles in order; the first that
    // accepts the event gets the moves and the release. The base takes
    // nothing.
    virtual void mousePressEvent(QGraphicsSceneMouseEvent *event);
    virtual void mouseMoveEvent(QGraphicsSceneMouseEvent *event);
    virtual void mouseReleaseEvent(QGraphicsSceneMouseEvent *event);
};

} // namespace Prax
