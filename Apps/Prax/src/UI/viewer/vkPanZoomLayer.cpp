/*
 * Turns mouse drags, wheel steps, gestures and the zoom slots into calls on one ViewTransform,
 * which holds the translation, zoom and rotation; the layer itself keeps little more than the
 * state of the current drag. A press picks the mode and records the starting position, translation
 * and rotation, moves apply the drag against that record, and the release finishes it and returns
 * the mode to None. The cursor and the painted readout both follow the mode. Item positions run y
 * down and the transform's y up, so points are flipped on the way.
 */
#include "UI/viewer/vkPanZoomLayer.h"

#include "UI/viewer/vkCustomCursor.h"
#include "UI/viewer/vkViewTransform.h"

#include <QApplication>
#include <QCursor>
#include <QGestureEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneResizeEvent>
#include <QGraphicsSceneWheelEvent>
#include <QPainter>
#include <QPanGesture>
#include <QPinchGesture>
#include <QString>

#include <algorithm>
#include <cmath>

namespace Vostrek {
namespace UI {

namespace {

// Shared by every layer; each constructor assigns them again.
QCursor s_zoomCursor;
QCursor s_rotateCursor;
QCursor s_panCursor;

} // namespace

// The transform is used without a null check, so it must be valid. The image size starts at -1 by
// -1, which leaves imageRect invalid until setImageSize is called.
PanZoomLayer::PanZoomLayer(ViewTransform *transform)
    : QGraphicsWidget(nullptr, Qt::WindowFlags())
    , m_transform(transform)
    , m_imageSize(-1, -1)
{
    s_zoomCursor = customCursor(CursorZoom);
    s_rotateCursor = customCursor(CursorRotateNE);
    s_panCursor = customCursor(CursorTranslate);
    // Without these two grabs Qt delivers no gesture events to the item, and gestureEvent would
    // not run.
    grabGesture(Qt::PanGesture);
    grabGesture(Qt::PinchGesture);
}

// A combination not listed gives None: Shift with the middle button starts nothing, so Shift for
// the axis lock has to go down after the press.
PanZoomLayer::InteractionMode PanZoomLayer::interactionModeFor(Qt::MouseButton button,
                                                               Qt::KeyboardModifiers modifiers)
{
    if (button == Qt::MiddleButton) {
        if (modifiers == Qt::NoModifier)
            return Pan;
        if (modifiers == Qt::AltModifier)
            return Zoom;
    } else if (button == Qt::LeftButton) {
        if (modifiers == Qt::AltModifier)
            return Pan;
        if (modifiers == Qt::ControlModifier)
            return ZoomBox;
        if (modifiers == (Qt::ControlModifier | Qt::AltModifier))
            return Rotate;
    }
    return None;
}

QRectF PanZoomLayer::imageRect() const
{
    return QRectF(0.0, 0.0, m_imageSize.width(), m_imageSize.height());
}

// The corner's y and the height are both flipped, and normalized() allows a drag in any direction.
// In a layer 600 high, a drag from (100, 100) to (300, 250) gives x from 100 to 300 and y from
// about 350 to 500.
QRect PanZoomLayer::zoomBoxRect() const
{
    const double height = size().height();
    return QRect(int(m_pressPos.x()), int(height - m_pressPos.y()), int(m_lastPos.x() - m_pressPos.x()),
                 int(m_pressPos.y() - m_lastPos.y()))
        .normalized();
}

// The middle is the same point with y up or down, so callers hand it to the transform without
// viewPoint.
QPointF PanZoomLayer::layerCentre() const
{
    return QPointF(size().width() / 2.0, size().height() / 2.0);
}

// Integer halves: an image 101 wide has its centre at 50.
QPointF PanZoomLayer::imageCentre() const
{
    return QPointF(m_imageSize.width() / 2, m_imageSize.height() / 2);
}

QPointF PanZoomLayer::viewPoint(const QPointF &itemPoint) const
{
    return QPointF(itemPoint.x(), size().height() - itemPoint.y());
}

QRectF PanZoomLayer::layerRect() const
{
    return QRectF(QPointF(0.0, 0.0), size());
}

// Leaves the repaint to the caller.
void PanZoomLayer::fitImage(int mode)
{
    m_transform->fit(imageRect(), layerRect(), mode);
}

void PanZoomLayer::zoomIn()
{
    m_transform->zoomIn(layerCentre());
    update();
}

void PanZoomLayer::zoomOut()
{
    m_transform->zoomOut(layerCentre());
    update();
}

void PanZoomLayer::zoomToFit()
{
    fitImage(ViewTransform::Fit);
    update();
}

void PanZoomLayer::zoomToFill()
{
    fitImage(ViewTransform::Fill);
    update();
}

void PanZoomLayer::zoomToFitWidth()
{
    fitImage(ViewTransform::FitWidth);
    update();
}

void PanZoomLayer::zoomToFitHeight()
{
    fitImage(ViewTransform::FitHeight);
    update();
}

void PanZoomLayer::zoomToActualSize()
{
    // A zoom of 1 is what the readout shows as 100%.
    m_transform->zoomTo(layerCentre(), 1.0f);
    update();
}

void PanZoomLayer::zoomToHalfSize()
{
    m_transform->zoomTo(layerCentre(), 0.5f);
    update();
}

void PanZoomLayer::zoomToQuarterSize()
{
    m_transform->zoomTo(layerCentre(), 0.25f);
    update();
}

void PanZoomLayer::centreInViewer()
{
    m_transform->centreImagePoint(imageCentre(), layerRect());
}

bool PanZoomLayer::event(QEvent *event)
{
    // The base class has no handler of its own for gestures, so they are picked out here and
    // reported as handled.
    if (event->type() == QEvent::Gesture) {
        gestureEvent(static_cast<QGestureEvent *>(event));
        return true;
    }
    return QGraphicsWidget::event(event);
}

void PanZoomLayer::gestureEvent(QGestureEvent *event)
{
    // The event starts out ignored, and each gesture handled below is then accepted individually.
    event->ignore();
    const double height = size().height();
    if (QGesture *gesture = event->gesture(Qt::PinchGesture)) {
        auto *pinch = static_cast<QPinchGesture *>(gesture);
        if (size().width() != 0.0 && height != 0.0 && m_transform->zoom() != 0.0f) {
            // Skips the start of the pinch and a zero previous scale, which is the divisor below.
            if (pinch->state() != Qt::GestureStarted && pinch->lastScaleFactor() != 0.0) {
                const QPointF centre = pinch->centerPoint();
                m_transform->zoomBy(QPointF(centre.x(), height - centre.y()),
                                    float(pinch->scaleFactor() / pinch->lastScaleFactor()));
                update();
            }
            event->accept(pinch);
        }
    }
    if (QGesture *gesture = event->gesture(Qt::PanGesture)) {
        auto *pan = static_cast<QPanGesture *>(gesture);
        const QPointF delta = pan->delta();
        m_transform->translateBy(QVector2D(float(-delta.x()), float(-delta.y())));
        update();
        event->accept(pan);
    }
}

void PanZoomLayer::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    QString text;
    switch (m_mode) {
    case Pan:
        text = QString::asprintf("Translate: %.0f,%.0f", double(m_transform->translation().x()),
                                 double(m_transform->translation().y()));
        break;
    case Zoom:
        text = QString::asprintf("Zoom: %.1f%%", double(m_transform->zoom()) * 100.0);
        break;
    case Rotate:
        text = QString::asprintf("Rotate: %.1f degrees", double(m_transform->rotation()));
        break;
    case ZoomBox:
        painter->setPen(Qt::white);
        painter->setBrush(QBrush(QColor(255, 255, 255, 96), Qt::SolidPattern));
        // Uses the raw item positions, not zoomBoxRect, because the painter's y runs down.
        painter->drawRect(QRectF(m_pressPos, m_lastPos).normalized());
        return;
    default:
        return;
    }
    painter->drawText(QPointF(5.0, int(size().height() - 10.0)), text);
}

void PanZoomLayer::resizeEvent(QGraphicsSceneResizeEvent *event)
{
    QGraphicsWidget::resizeEvent(event);
    // Keeps the image where it was relative to the layer's centre.
    const QSizeF grown = event->newSize() - event->oldSize();
    // Half the growth on each axis: widening from 800 to 1000 shifts the image by 100.
    m_transform->translateBy(QVector2D(float(grown.width() / 2.0), float(grown.height() / 2.0)));
}

void PanZoomLayer::wheelEvent(QGraphicsSceneWheelEvent *event)
{
    // Accepted in every case: no wheel reaches the items beneath.
    event->accept();
    if (event->orientation() != Qt::Vertical)
        return;
    const int delta = event->delta();
    if (delta == 0)
        return;
    const QPointF about = viewPoint(event->pos());
    // Alt or a delta below 120 zooms smoothly, 10% per 120 units: 60 gives a factor of 1.05. A
    // negative delta takes the reciprocal, so equal and opposite turns cancel out.
    if ((event->modifiers() & Qt::AltModifier) || std::abs(delta) < 120) {
        float factor = 1.0f + 0.1f * float(std::abs(delta)) / 120.0f;
        if (delta < 0)
            factor = 1.0f / factor;
        m_transform->zoomBy(about, factor);
    } else {
        const float z = m_transform->zoom();
        // Full notches move along a scale of quarter powers of two; n is the quarter step at or
        // below the current zoom. From zoom 1, n is 0: a delta of 120 gives 2^(1.5/4), about
        // 1.297, and -120 gives 2^(-0.5/4), about 0.917.
        const float n = floorf(4.0f * logf(z) / logf(2.0f));
        float next = exp2f((n + 120.0f / float(delta) + 0.5f) / 4.0f);
        // Rounds to a tidy zoom: whole numbers from 10 up, tenths from 1, then 10/k and, at 0.1 or
        // less, 1/k for a whole k. So 1.297 becomes 1.3, and 0.917 becomes 10/11.
        if (next >= 10.0f)
            next = floorf(next + 0.5f);
        else if (next >= 1.0f)
            next = floorf(10.0f * next + 0.5f) / 10.0f;
        else if (next > 0.1f)
            next = 10.0f / floorf(10.0f / next + 0.5f);
        else
            next = 1.0f / floorf(1.0f / next + 0.5f);
        // zoomBy takes a factor, so the target is divided by the current zoom.
        m_transform->zoomBy(about, next / z);
    }
    update();
}

void PanZoomLayer::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    m_pressPos = event->pos();
    m_lastPos = event->pos();
    m_rotationAtPress = double(m_transform->rotation());
    m_translationAtPress = m_transform->translation();
    m_mode = interactionModeFor(event->button(), event->modifiers());
    // Ignoring an unclaimed press lets Qt offer it to the items beneath; accepting it makes this
    // layer receive the moves and the release.
    if (m_mode != None)
        event->accept();
    else
        event->ignore();
    updateCursor();
}

void PanZoomLayer::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->buttons() == Qt::NoButton) {
        event->ignore();
        return;
    }
    const QPointF pos = event->pos();
    switch (m_mode) {
    case None:
        event->ignore();
        updateCursor();
        return;
    case Pan: {
        // Measured from the press and added to the translation saved there, so rounding does not
        // build up over the moves.
        QVector2D d(float(pos.x() - m_pressPos.x()), float(m_pressPos.y() - pos.y()));
        if (event->modifiers() & Qt::ShiftModifier) {
            // The first move with Shift picks the axis, and later ones keep it while Shift stays
            // down: an offset of (30, 8) locks to horizontal and becomes (30, 0). A tie goes to
            // vertical.
            if (m_axisLock == 0)
                m_axisLock = std::fabs(d.x()) > std::fabs(d.y()) ? 1 : 2;
            if (m_axisLock == 1)
                d.setY(0.0f);
            else
                d.setX(0.0f);
        } else {
            m_axisLock = 0;
        }
        m_transform->setTranslation(m_translationAtPress + d);
        update();
        break;
    }
    case Zoom:
        // Relative to the previous move, unlike Pan and Rotate: 5 units to the right multiply the
        // zoom by 1.05. The point under the press is the fixed one.
        m_transform->zoomBy(viewPoint(m_pressPos), float(1.0 + (pos.x() - m_lastPos.x()) * 0.01));
        update();
        break;
    case Rotate: {
        // One degree per unit of horizontal movement. With Ctrl held the angle goes to the nearest
        // multiple of 15: 22 becomes 15 and 23 becomes 30.
        double angle = m_rotationAtPress + (pos.x() - m_pressPos.x());
        if (event->modifiers() & Qt::ControlModifier)
            angle = std::floor((angle + 7.5) / 15.0) * 15.0;
        // rotateAbout takes a change of angle, so the rotation already applied is subtracted.
        m_transform->rotateAbout(viewPoint(m_pressPos), float(angle - double(m_transform->rotation())));
        update();
        break;
    }
    case ZoomBox:
        update();
        break;
    default:
        break;
    }
    // Must follow the switch, as Zoom needs the previous position there. The box still paints with
    // the new one, since update() only schedules the repaint.
    m_lastPos = pos;
    event->accept();
    updateCursor();
}

void PanZoomLayer::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    switch (m_mode) {
    case None:
        updateCursor();
        return;
    case Pan:
        // A middle press released almost in place counts as a click and fits the image, replacing
        // the slight pan. With a drag distance of 10, an offset of (3, 4) measures 7 and fits.
        if (event->button() == Qt::MiddleButton
            && (event->pos() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
            fitImage(ViewTransform::Fit);
        update();
        break;
    case Zoom:
    case Rotate:
        update();
        break;
    case Centre:
        m_transform->centreViewPoint(viewPoint(m_pressPos), layerRect());
        update();
        break;
    case ZoomBox: {
        const QRect box = zoomBoxRect();
        // A box under 2 units on either side leaves the view unchanged.
        if (box.width() >= 2 && box.height() >= 2) {
            // The smaller ratio keeps the whole box visible: 200 by 100 in an 800 by 600 layer
            // gives min(4, 6), so 4. Centring comes first because the box is measured in the view
            // as it was before the zoom.
            const float s = std::min(float(size().width()) / float(box.width()),
                                     float(size().height()) / float(box.height()));
            m_transform->centreViewPoint(QPointF((box.left() + box.right()) / 2, (box.top() + box.bottom()) / 2),
                                         layerRect());
            m_transform->zoomBy(layerCentre(), s);
            update();
        }
        break;
    }
    default:
        break;
    }
    // Cleared before updateCursor so the arrow returns, and before any repaint scheduled above
    // runs, so that paint draws no readout.
    m_mode = None;
    updateCursor();
    event->accept();
}

void PanZoomLayer::updateCursor()
{
    switch (m_mode) {
    case Pan:
    case Centre:
        setCursor(s_panCursor);
        break;
    case Zoom:
    case ZoomBox:
        setCursor(s_zoomCursor);
        break;
    case Rotate:
        setCursor(s_rotateCursor);
        break;
    default:
        setCursor(Qt::ArrowCursor);
        break;
    }
}

} // namespace UI
} // namespace Vostrek
