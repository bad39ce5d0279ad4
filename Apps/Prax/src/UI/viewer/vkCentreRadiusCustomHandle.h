#pragma once

#include "UI/viewer/vkCentreRadiusHandle.h"

#include <QPointF>

namespace Prax {

// A value shown as a grip along a fixed direction from a centre, in units
// of a radius: at the value's minimum the grip sits at baseOffset, at its
// maximum at baseOffset + direction. Radius units are fractions of the
// image's shorter side. Softness, roundness and aspect of a vignette use
// it. Owned by the view layer.
class CentreRadiusCustomHandle : public CentreRadiusHandle
{
public:
    CentreRadiusCustomHandle(ProjectController *controller, ViewTransform *viewTransform, const EffectSP &effect,
                             Vostrek::PropertyUI::Property *centreProperty,
                             Vostrek::PropertyUI::Property *radiusProperty,
                             Vostrek::PropertyUI::Property *valueProperty, const QPointF &baseOffset,
                             const QPointF &direction);

    void updatePosition() override;
    // Held at the range's ends; a zero radius or an empty range leaves the
    // value as it is (nothing to measure the grip against).
    void updateValue() override;

private:
    Vostrek::PropertyUI::Property *m_valueProperty = nullptr;
    QPointF m_baseOffset;
    QPointF m_direction;
    double m_minimum = 0.0;
    double m_maximum = 1.0;
};

} // namespace Prax
