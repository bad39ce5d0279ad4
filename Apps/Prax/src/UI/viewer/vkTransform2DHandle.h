#pragma once

#include "UI/viewer/vkViewerHandle.h"

#include <QMatrix3x3>
#include <QPointF>

class QVariant;

namespace Prax {

// A 2D transform parameter read from any stored form: text, or the
// "QMatrix3x3" meta type; the identity for anything else.
QMatrix3x3 toMatrix3x3(const QVariant &value);

// Five grips for a transform parameter (a 3 x 3 matrix placing an image):
// the position, a rotation grip, scale along x, scale along y and a corner
// that scales both (with Shift at the ratio it had at the press). One drag
// is one undo step "Edit Filter Transform". Owned by the view layer.
class Transform2DHandle : public ViewerHandle
{
public:
    enum HandlePart { NoPart = 0, PositionPart = 1, ScaleXPart = 2, ScaleYPart = 3, ScalePart = 4, RotationPart = 5 };

    // (aspectX, aspectY) divides the centred value space (the project's
    // shorter side over its longer one); imageProperty, which may be null,
    // names the texture whose proportions the scale grips follow.
    Transform2DHandle(ProjectController *controller, ViewTransform *viewTransform, const EffectSP &effect,
                      Vostrek::PropertyUI::Property *property, double aspectX, double aspectY,
                      Vostrek::PropertyUI::Property *imageProperty);
    ~Transform2DHandle() override;

    void paint(QPainter *painter) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void updatePosition() override;
    void updateValue() override;
    // Closes the drag's undo step.
    void endDrag() override;

    int activePart() const { return m_activePart; }
    QPointF rotationArm() const { return m_rotationArm; }
    QPointF scaleXArm() const { return m_scaleXArm; }
    QPointF scaleYArm() const { return m_scaleYArm; }
    QPointF cornerArm() const { return m_cornerArm; }
    QPointF imageAspect() const { return QPointF(m_imageAspectX, m_imageAspectY); }
    QPointF aspect() const { return QPointF(m_aspectX, m_aspectY); }

private:
    void updateImageAspect();
    // A position's place in the centred value space, and back.
    QPointF centred(const QPointF &position) const;
    QPointF fromCentred(const QPointF &point) const;
    QPointF rotated(const QPointF &vector) const;

    QMatrix3x3 m_rotationMatrix;
    int m_activePart = NoPart;
    QPointF m_scaleXArm;
    QPointF m_scaleYArm;
    QPointF m_cornerArm;
    QPointF m_rotationArm;
    double m_aspectX = 1.0;
    double m_aspectY = 1.0;
    Vostrek::PropertyUI::Property *m_imageProperty = nullptr;
    double m_imageAspectX = 1.0;
    double m_imageAspectY = 1.0;
    bool m_keepAspect = false;
    double m_ratioAtPress = 1.0;
    double m_offsetX = 0.0;
    double m_offsetY = 0.0;
    double m_angle = 0.0;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
};

} // namespace Prax
