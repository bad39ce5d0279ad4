/*
 * Converts between a value and a grip position in two mirrored steps: updatePosition maps the
 * value to a fraction t of its range and then to an offset from the centre, and updateValue undoes
 * this in reverse order. Both scale the longer axis of the image, so a change to one needs the
 * same change in the other.
 */
#include "UI/viewer/vkCentreRadiusCustomHandle.h"

#include <property/vkProperty.h>

#include <QVariant>

#include <algorithm>
#include <cmath>

namespace Prax {

CentreRadiusCustomHandle::CentreRadiusCustomHandle(ProjectController *controller, ViewTransform *viewTransform,
                                                   const EffectSP &effect,
                                                   Vostrek::PropertyUI::Property *centreProperty,
                                                   Vostrek::PropertyUI::Property *radiusProperty,
                                                   Vostrek::PropertyUI::Property *valueProperty,
                                                   const QPointF &baseOffset, const QPointF &direction)
    : CentreRadiusHandle(controller, viewTransform, effect, centreProperty, radiusProperty)
    , m_valueProperty(valueProperty)
    , m_baseOffset(baseOffset)
    , m_direction(direction)
{
    // The grip and its label are the value's.
    m_property = valueProperty;
    // Without a property the range stays at the 0 to 1 of the member defaults.
    if (valueProperty) {
        m_minimum = valueProperty->minValue.toFloat();
        m_maximum = valueProperty->maxValue.toFloat();
    }
    updatePosition();
}

void CentreRadiusCustomHandle::updatePosition()
{
    const QVector2D c = toVector2D(read(m_centreProperty));
    const float r = read(m_radiusProperty).toFloat();
    const float v = read(m_valueProperty).toFloat();
    const double range = m_maximum - m_minimum;
    const double t = range != 0.0 ? (v - m_minimum) / range : 0.0;
    QPointF e = r * (t * m_direction + m_baseOffset);
    const QSizeF size = imageSize();
    // With radius 0.5, direction (1, 0), no base offset and t = 0.25, e.x is 0.125. In a 2000 x
    // 1000 image it is halved to 0.0625 of the width: 125 pixels, as is 0.125 of the height.
    if (size.width() < size.height())
        e.setY(e.y() * size.width() / size.height());
    else if (size.height() < size.width())
        e.setX(e.x() * size.height() / size.width());
    m_position = positionFromValue(QVector2D(float(c.x() + e.x()), float(c.y() + e.y())));
}

void CentreRadiusCustomHandle::updateValue()
{
    const double r = read(m_radiusProperty).toFloat();
    const double range = m_maximum - m_minimum;
    if (r == 0.0 || range == 0.0)
        return;
    const QVector2D q2 = valueFromPosition(m_position) - toVector2D(read(m_centreProperty));
    QPointF q(q2.x(), q2.y());
    const QSizeF size = imageSize();
    if (size.width() < size.height())
        q.setY(q.y() * size.height() / size.width());
    else if (size.height() < size.width())
        q.setX(q.x() * size.width() / size.height());
    double t = 0.0;
    // Dividing by the larger component of the direction avoids a zero one, as with (1, 0).
    if (std::fabs(m_direction.x()) >= std::fabs(m_direction.y()))
        t = (q.x() / r - m_baseOffset.x()) / m_direction.x();
    else
        t = (q.y() / r - m_baseOffset.y()) / m_direction.y();
    t = std::min(1.0, std::max(0.0, t));
    write(m_valueProperty, QVariant::fromValue(m_minimum + t * range));
}

} // namespace Prax
