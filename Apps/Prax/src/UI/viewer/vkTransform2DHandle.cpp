/*
 * Turns the drag of a grip into a new matrix and draws the grips where the stored matrix puts
 * them. updatePosition reads the property, splits it into offset, angle and scale, and derives the
 * centre and the arms, which are kept relative to m_position. updateValue works backwards from the
 * dragged arm and writes the matrix. The values a drag leaves alone are those of the last
 * updatePosition, so one must run before a press is tested; paint does this. A press on a grip
 * opens an undo macro, the moves write inside it, and endDrag closes it.
 */
#include "UI/viewer/vkTransform2DHandle.h"

#include "UI/controller/vkProjectController.h"

#include "Model/effects/vkEffect.h"
#include "Model/objects/vkTexture.h"
#include "Model/project/vkProject.h"

#include <property/vkProperty.h>
#include <property/vkPropertyConverters.h>
#include <property/vkPropertyValueTypes.h>
#include <property/vkTransform2DPropertyEditor.h>

#include <QCoreApplication>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QUndoStack>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace Prax {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Scales stay positive: a zero scale would lose the image for good.
constexpr double kMinimumScale = 0.0001;

} // namespace

QMatrix3x3 toMatrix3x3(const QVariant &value)
{
    if (value.type() == QVariant::String)
        return Vostrek::PropertyUI::QMatrix3x3_fromString(value.toString());
    // An invalid variant fails this test too and gets the default-constructed matrix, which Qt
    // makes the identity.
    if (value.canConvert<QMatrix3x3>())
        return value.value<QMatrix3x3>();
    return QMatrix3x3();
}

Transform2DHandle::Transform2DHandle(ProjectController *controller, ViewTransform *viewTransform,
                                     const EffectSP &effect, Vostrek::PropertyUI::Property *property, double aspectX,
                                     double aspectY, Vostrek::PropertyUI::Property *imageProperty)
    : ViewerHandle(controller, viewTransform, effect, property)
    , m_aspectX(aspectX)
    , m_aspectY(aspectY)
    , m_imageProperty(imageProperty)
{
    m_rotationMatrix.setToIdentity();
    updateImageAspect();
}

Transform2DHandle::~Transform2DHandle() = default;

// Finds the texture by the name stored in the image property and sets its shorter side over its
// longer one on the shorter axis: 1920 x 1080 gives (1, 0.5625). Without a property, a project, a
// name, a match or a usable size both factors stay 1.
void Transform2DHandle::updateImageAspect()
{
    m_imageAspectX = 1.0;
    m_imageAspectY = 1.0;
    if (!m_imageProperty || !m_controller || !m_controller->project)
        return;
    const QVariant stored = read(m_imageProperty);
    const QString name = stored.type() == QVariant::String
                             ? Vostrek::PropertyUI::TextureChoice_fromString(stored.toString()).name
                             : stored.value<Vostrek::PropertyUI::TextureChoice>().name;
    if (name.isEmpty())
        return;
    for (const TextureSP &texture : m_controller->project->textures()) {
        if (!texture || texture->filename != name)
            continue;
        const double w = texture->glTexture.width();
        const double h = texture->glTexture.height();
        if (w > 0 && h > 0) {
            if (h < w)
                m_imageAspectY = h / w;
            else if (w < h)
                m_imageAspectX = w / h;
        }
        // The first texture with the name decides, even when its size is still zero.
        return;
    }
}

QPointF Transform2DHandle::centred(const QPointF &position) const
{
    // The middle of the value space, (0.5, 0.5), becomes (0, 0). With an aspectY of 0.5 a value y
    // of 0.75 becomes 0.25 / 0.5 = 0.5. fromCentred must stay the exact inverse, or a grip would
    // jump when dragged.
    const QVector2D v = valueFromPosition(position);
    return QPointF((v.x() - 0.5f) / float(m_aspectX), (v.y() - 0.5f) / float(m_aspectY));
}

QPointF Transform2DHandle::fromCentred(const QPointF &point) const
{
    return positionFromValue(
        QVector2D(float(m_aspectX * point.x() + 0.5), float(m_aspectY * point.y() + 0.5)));
}

// Positive angles turn +y towards +x: at 90 degrees c is 0 and s is 1, so (0, 1) becomes (1, 0).
// The atan2 in updateValue relies on this direction.
QPointF Transform2DHandle::rotated(const QPointF &u) const
{
    const double c = m_rotationMatrix(0, 0);
    const double s = m_rotationMatrix(0, 1);
    return QPointF(c * u.x() + s * u.y(), -s * u.x() + c * u.y());
}

void Transform2DHandle::updatePosition()
{
    Vostrek::PropertyUI::Transform2DPropertyEditor::MatrixToXfrm(toMatrix3x3(read(m_property)), &m_offsetX,
                                                                 &m_offsetY, &m_angle, &m_scaleX, &m_scaleY);
    const double radians = m_angle * kPi / 180.0;
    // The arms below go through rotated(), which reads this matrix, and are scaled by the image
    // aspect, so both must be current first. updateValue later uses the same matrix to undo the
    // rotation.
    m_rotationMatrix.setToIdentity();
    m_rotationMatrix(0, 0) = float(std::cos(radians));
    m_rotationMatrix(0, 1) = float(std::sin(radians));
    m_rotationMatrix(1, 0) = float(-std::sin(radians));
    m_rotationMatrix(1, 1) = float(std::cos(radians));
    updateImageAspect();

    const QPointF t(m_offsetX, m_offsetY);
    m_position = fromCentred(t);
    // The rotation arm points along +y and the y scale arm along -y, which keeps the two grips on
    // opposite sides of the centre. Its length carries no value, since updateValue takes only its
    // direction.
    m_rotationArm = (fromCentred(t + rotated(QPointF(0, m_scaleY))) - m_position) * 0.4;
    // The factor 0.5 puts the scale grips half an image side from the centre. For a 200 x 100
    // texture at scale 1 the y arm is 0.5 * 0.5 = 0.25 long in centred space; updateValue gets the
    // scale back as 2 * 0.25 / 0.5 = 1.
    m_scaleXArm = (fromCentred(t + rotated(QPointF(m_scaleX, 0))) - m_position) * m_imageAspectX * 0.5;
    m_scaleYArm = (fromCentred(t + rotated(QPointF(0, -m_scaleY))) - m_position) * m_imageAspectY * 0.5;
    m_cornerArm = m_scaleXArm + m_scaleYArm;
}

void Transform2DHandle::paint(QPainter *painter)
{
    if (!m_effect || !m_property)
        return;
    // Reading the property again at each paint lets the grips follow changes made elsewhere, such
    // as an undo.
    updatePosition();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(QBrush(Qt::lightGray, Qt::SolidPattern));
    painter->setPen(Qt::darkGray);
    painter->drawLine(m_position, m_position + m_rotationArm);
    const QString name = m_effect->name;
    drawHandle(painter, m_position, name + QStringLiteral(": Position"));
    drawHandle(painter, m_position + m_rotationArm, name + QStringLiteral(": Rotation"));
    drawHandle(painter, m_position + m_scaleXArm, name + QStringLiteral(": Scale X"));
    drawHandle(painter, m_position + m_scaleYArm, name + QStringLiteral(": Scale Y"));
    drawHandle(painter, m_position + m_cornerArm, name + QStringLiteral(": Scale"));
}

void Transform2DHandle::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    m_activePart = NoPart;
    if (!m_effect || !m_property)
        return;
    const QPointF point = event->pos();
    // The order settles overlaps: at a very small scale the arms shrink onto the centre and the
    // position grip wins.
    if (hits(m_position, point))
        m_activePart = PositionPart;
    else if (hits(m_position + m_rotationArm, point))
        m_activePart = RotationPart;
    else if (hits(m_position + m_scaleXArm, point))
        m_activePart = ScaleXPart;
    else if (hits(m_position + m_scaleYArm, point))
        m_activePart = ScaleYPart;
    else if (hits(m_position + m_cornerArm, point))
        m_activePart = ScalePart;
    if (m_activePart == NoPart)
        return;
    // Taken once here because m_scaleX and m_scaleY change with each move. A zero y scale has no
    // ratio and counts as 1.
    if (m_activePart == ScalePart)
        m_ratioAtPress = m_scaleY != 0.0 ? m_scaleX / m_scaleY : 1.0;
    event->accept();
    if (m_controller && m_controller->undoStack)
        m_controller->undoStack->beginMacro(
            QCoreApplication::translate("Prax::Transform2DHandle", "Edit Filter Transform"));
}

void Transform2DHandle::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // Measured from the centre, as the stored arms are, so updateValue can treat a dragged arm
    // like a computed one.
    const QPointF arm = event->pos() - m_position;
    switch (m_activePart) {
    case PositionPart:
        m_position = event->pos();
        updateValue();
        // The arms are recomputed from the value just written, so they match the new centre
        // without waiting for a paint.
        updatePosition();
        break;
    case ScaleXPart:
        m_scaleXArm = arm;
        updateValue();
        break;
    case ScaleYPart:
        m_scaleYArm = arm;
        updateValue();
        break;
    case RotationPart:
        m_rotationArm = arm;
        updateValue();
        break;
    case ScalePart:
        m_cornerArm = arm;
        // Read at each move, so Shift can be pressed or let go in the middle of a drag.
        m_keepAspect = (event->modifiers() & Qt::ShiftModifier) != 0;
        updateValue();
        break;
    default:
        break;
    }
}

void Transform2DHandle::mouseReleaseEvent(QGraphicsSceneMouseEvent *)
{
    endDrag();
}

void Transform2DHandle::endDrag()
{
    // Only a press that hit a grip opened a macro, so without an active part there is none to
    // close, and a second call does nothing.
    if (m_activePart == NoPart)
        return;
    // Cleared before endMacro, whose signals could lead back here; the guard above then stops a
    // second endMacro.
    m_activePart = NoPart;
    if (m_controller && m_controller->undoStack)
        m_controller->undoStack->endMacro();
}

// Recomputes only the fields of the active part and builds the whole matrix from them and the
// rest.
void Transform2DHandle::updateValue()
{
    const double c = m_rotationMatrix(0, 0);
    const double s = m_rotationMatrix(0, 1);
    const QPointF origin = centred(m_position);
    const auto armOffset = [&](const QPointF &arm) {
        const QPointF d = centred(m_position + arm) - origin;
        return QPointF(float(d.x()), float(d.y()));
    };
    // Projects the arm onto the image's rotated x axis and undoes the 0.5 and the aspect of
    // updatePosition. Movement across the axis is ignored: at angle 0 an arm of (0.3, 0.1) with
    // aspect 1 gives 0.6.
    const auto scaleXFrom = [&](const QPointF &d) { return 2.0 * (c * d.x() - s * d.y()) / m_imageAspectX; };
    // The minus sign answers the y scale arm pointing along -y.
    const auto scaleYFrom = [&](const QPointF &d) { return -2.0 * (s * d.x() + c * d.y()) / m_imageAspectY; };

    switch (m_activePart) {
    case PositionPart:
        m_offsetX = origin.x();
        m_offsetY = origin.y();
        break;
    case ScaleXPart:
        m_scaleX = scaleXFrom(armOffset(m_scaleXArm));
        break;
    case ScaleYPart:
        m_scaleY = scaleYFrom(armOffset(m_scaleYArm));
        break;
    case ScalePart: {
        const QPointF d = armOffset(m_cornerArm);
        m_scaleX = scaleXFrom(d);
        m_scaleY = scaleYFrom(d);
        // The x scale leads and y follows: a ratio of 2 at the press and a new x scale of 3 give a
        // y scale of 1.5.
        if (m_keepAspect && m_ratioAtPress != 0.0)
            m_scaleY = m_scaleX / m_ratioAtPress;
        break;
    }
    case RotationPart: {
        const QPointF g = centred(m_position + m_rotationArm);
        // x comes first because the angle counts from +y towards +x: a grip straight to the right
        // of the centre gives atan2(d, 0), 90 degrees.
        m_angle = std::atan2(g.x() - m_offsetX, g.y() - m_offsetY) * 180.0 / kPi;
        break;
    }
    default:
        return;
    }
    // A grip pulled through the centre projects to a negative scale; the absolute value makes the
    // image grow again instead of mirroring it.
    m_scaleX = std::max(kMinimumScale, std::fabs(m_scaleX));
    m_scaleY = std::max(kMinimumScale, std::fabs(m_scaleY));
    QMatrix3x3 matrix;
    matrix.setToIdentity();
    Vostrek::PropertyUI::Transform2DPropertyEditor::XfrmToMatrix(m_offsetX, m_offsetY, m_angle, m_scaleX, m_scaleY,
                                                                 matrix);
    // The variant holds a matrix even if the property was read as text; toMatrix3x3 takes both.
    write(m_property, QVariant::fromValue(matrix));
}

} // namespace Prax
