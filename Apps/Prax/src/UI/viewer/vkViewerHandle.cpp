/*
 * Turns a stored point parameter into a grip drawn over the image, and a dragged grip back into a
 * value. Painting reads the property from the effect, parses it, maps it through the view
 * transform into m_position and draws there. A drag runs the other way, from the cursor through
 * m_position to a value handed to the controller. Both paths share m_position, so a press is
 * tested against what the last paint or move left in it.
 */
#include "UI/viewer/vkViewerHandle.h"

#include "UI/controller/vkProjectController.h"
#include "UI/viewer/vkViewTransform.h"

#include "Model/effects/vkEffect.h"
#include "Model/project/vkProject.h"

#include <property/vkProperty.h>
#include <property/vkPropertyConverters.h>

#include <QFont>
#include <QFontMetrics>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QVariant>

#include <cmath>

namespace Prax {

QVector2D toVector2D(const QVariant &value)
{
    if (value.type() == QVariant::String)
        return Vostrek::PropertyUI::QVector2D_fromString(value.toString());
    // The cast is needed because QVariant::Type has no entry for float. A double does not match
    // here and goes on to the conversion test below.
    if (static_cast<QMetaType::Type>(value.type()) == QMetaType::Float) {
        const float f = value.toFloat();
        return QVector2D(f, f);
    }
    if (value.canConvert<QVector2D>())
        return value.value<QVector2D>();
    return QVector2D(0.0f, 0.0f);
}

ViewerHandle::ViewerHandle(ProjectController *controller, ViewTransform *viewTransform, const EffectSP &effect,
                           Vostrek::PropertyUI::Property *property)
    : m_controller(controller)
    , m_viewTransform(viewTransform)
    , m_effect(effect)
    , m_property(property)
{
}

ViewerHandle::~ViewerHandle() = default;

QSizeF ViewerHandle::imageSize() const
{
    if (!m_controller || !m_controller->project)
        return QSizeF(1.0, 1.0);
    const QSize size = m_controller->project->m_size;
    // A side of 0 becomes 1, so valueFromPosition can divide by the result.
    return QSizeF(size.width() > 0 ? size.width() : 1, size.height() > 0 ? size.height() : 1);
}

// Scales to image pixels, applies the view matrix, then flips y. With a 1920x1080 image, an
// identity matrix and a view 1080 high, (0.5, 0.25) becomes (960, 270) and then (960, 810).
QPointF ViewerHandle::positionFromValue(const QVector2D &value) const
{
    if (!m_viewTransform)
        return QPointF();
    const QSizeF size = imageSize();
    const QPointF view = m_viewTransform->matrix().map(QPointF(value.x() * size.width(), value.y() * size.height()));
    return QPointF(float(view.x()), float(m_viewTransform->viewRect().height() - view.y()));
}

// Undoes positionFromValue in reverse order, so the flip comes first: (960, 810) goes back to
// (960, 270) and (0.5, 0.25). Nothing is clamped, and a grip dragged off the image gives values
// below 0 or above 1.
QVector2D ViewerHandle::valueFromPosition(const QPointF &position) const
{
    if (!m_viewTransform)
        return QVector2D();
    const QSizeF size = imageSize();
    const QPointF image =
        m_viewTransform->inverseMatrix().map(QPointF(position.x(), m_viewTransform->viewRect().height() - position.y()));
    return QVector2D(float(image.x() / size.width()), float(image.y() / size.height()));
}

QVariant ViewerHandle::read(const Vostrek::PropertyUI::Property *property) const
{
    return m_effect && property ? m_effect->property(property->name) : QVariant();
}

void ViewerHandle::write(const Vostrek::PropertyUI::Property *property, const QVariant &value)
{
    if (!m_controller || !m_effect || !property)
        return;
    m_controller->setObjectProperty(QVector<EffectSP>{m_effect}, property->name, property->label, value, false,
                                    nullptr);
}

QString ViewerHandle::label(const Vostrek::PropertyUI::Property *property) const
{
    return (m_effect ? m_effect->name : QString()) + QStringLiteral(": ") + (property ? property->label : QString());
}

bool ViewerHandle::hits(const QPointF &grip, const QPointF &point)
{
    const QPointF d = point - grip;
    // Compares squares to spare the root: an offset of (3, 4) gives 25 and still hits, (4, 4)
    // gives 32 and misses. The radius matches the disc that drawHandle paints.
    return d.x() * d.x() + d.y() * d.y() <= 25.0;
}

void ViewerHandle::paint(QPainter *painter)
{
    if (!m_effect || !m_property)
        return;
    // Worked out anew at each paint, so the grip follows a pan, a zoom or a value changed
    // elsewhere.
    updatePosition();
    drawHandle(painter, m_position, label(m_property));
}

void ViewerHandle::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // A miss leaves the accepted flag as it was, so the flag only tells a hit if the caller
    // cleared it beforehand.
    if (m_effect && m_property && hits(m_position, event->pos()))
        event->accept();
}

void ViewerHandle::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // The grip's centre goes to the cursor itself; the offset of the press within the grip is not
    // kept.
    m_position = event->pos();
    updateValue();
}

// Nothing is left to do on release, since each move has already written its value; endDrag is
// empty for the same reason.
void ViewerHandle::mouseReleaseEvent(QGraphicsSceneMouseEvent *)
{
}

void ViewerHandle::endDrag()
{
}

void ViewerHandle::updatePosition()
{
    m_position = positionFromValue(toVector2D(read(m_property)));
}

void ViewerHandle::updateValue()
{
    write(m_property, QVariant::fromValue(valueFromPosition(m_position)));
}

void ViewerHandle::drawHandle(QPainter *painter, const QPointF &position, const QString &text)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(QBrush(Qt::lightGray, Qt::SolidPattern));
    painter->setPen(Qt::darkGray);
    painter->drawEllipse(QRect(int(position.x() - 5), int(position.y() - 5), 10, 10));
    painter->setFont(QFont());
    const QFontMetrics metrics = painter->fontMetrics();
    // Lowers the baseline so that the text is centred on the grip's height: ascent 12 and descent
    // 4 give 4.
    const int a = (metrics.ascent() - metrics.descent()) / 2;
    // The black copy, one unit right and down, must be drawn before the white one to lie beneath
    // it as a shadow.
    painter->setPen(Qt::black);
    painter->drawText(QPoint(int(position.x() + 8), int(position.y() + a + 1)), text);
    painter->setPen(Qt::white);
    painter->drawText(QPoint(int(position.x() + 7), int(position.y() + a)), text);
}

} // namespace Prax
