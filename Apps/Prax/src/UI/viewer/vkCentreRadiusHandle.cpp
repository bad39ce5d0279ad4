/*
 * The position is derived from the centre and radius properties, and a moved grip is turned back
 * into a radius. The centre is read afresh each time and is not written.
 */
#include "UI/viewer/vkCentreRadiusHandle.h"

#include <QVariant>

#include <cmath>

namespace Prax {

CentreRadiusHandle::CentreRadiusHandle(ProjectController *controller, ViewTransform *viewTransform,
                                       const EffectSP &effect, Vostrek::PropertyUI::Property *centreProperty,
                                       Vostrek::PropertyUI::Property *radiusProperty)
    : ViewerHandle(controller, viewTransform, effect, radiusProperty)
    , m_centreProperty(centreProperty)
    , m_radiusProperty(radiusProperty)
{
}

void CentreRadiusHandle::updatePosition()
{
    const QVector2D c = toVector2D(read(m_centreProperty));
    const float r = read(m_radiusProperty).toFloat();
    m_position = positionFromValue(QVector2D(c.x(), c.y() + r));
}

void CentreRadiusHandle::updateValue()
{
    const QVector2D c = toVector2D(read(m_centreProperty));
    const QVector2D v = valueFromPosition(m_position);
    // The distance has no sign: with the centre at y = 0.5, a grip at 0.3 or at 0.7 gives radius
    // 0.2.
    write(m_radiusProperty, QVariant::fromValue(std::fabs(v.y() - c.y())));
}

} // namespace Prax
