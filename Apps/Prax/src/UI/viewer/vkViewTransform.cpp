/*
 * Keeps scale, rotation and translation as the source values and derives the matrix and its
 * inverse from them. Each method that changes one of the three ends in rebuild, so the matrices
 * match the values between calls. Zooming and rotating about a point find the image point under it
 * with the old inverse, rebuild, and shift the translation by the distance that point moved. The
 * ladder steps only choose a target zoom and leave the clamping to zoomBy.
 */
#include "UI/viewer/vkViewTransform.h"

#include <algorithm>
#include <cmath>

namespace {

// The ladders compute in double and round to float before the floor.
const double kSqrt2 = 1.4142135623730951;
const double kInverseSqrt2 = 0.7071067811865476;

const float kMinimumZoom = 0.01f;
const float kMaximumZoom = 128.0f;

float floorOf(double value)
{
    return std::floor(float(value));
}

} // namespace

// Needs no rebuild: these values make the identity, which a default QTransform already is.
ViewTransform::ViewTransform()
    : m_scale(1.0f, 1.0f)
    , m_translation(0.0f, 0.0f)
{
}

float ViewTransform::zoom() const
{
    return std::fabs(m_scale.y());
}

void ViewTransform::setTransform(const QVector2D &translation, const QVector2D &scale, float rotation)
{
    m_translation = translation;
    m_scale = scale;
    m_rotation = rotation;
    rebuild();
}

void ViewTransform::setScale(const QVector2D &scale)
{
    m_scale = scale;
    rebuild();
}

void ViewTransform::setTranslation(const QVector2D &translation)
{
    m_translation = translation;
    rebuild();
}

void ViewTransform::setRotation(float degrees)
{
    m_rotation = degrees;
    rebuild();
}

void ViewTransform::translateBy(const QVector2D &offset)
{
    m_translation += offset;
    rebuild();
}

void ViewTransform::rotateBy(float degrees)
{
    // The angle adds up without wrapping; four quarter turns leave 360, not 0.
    m_rotation += degrees;
    rebuild();
}

void ViewTransform::rotateCounterClockwise()
{
    rotateBy(90.0f);
}

void ViewTransform::rotateClockwise()
{
    rotateBy(-90.0f);
}

void ViewTransform::rotateHalfTurn()
{
    rotateBy(180.0f);
}

void ViewTransform::flipHorizontal()
{
    // The scale applies before the rotation, so the mirroring follows the image's own axis, about
    // the image origin, even when the image is turned.
    m_scale.setX(-m_scale.x());
    rebuild();
}

void ViewTransform::flipVertical()
{
    m_scale.setY(-m_scale.y());
    rebuild();
}

void ViewTransform::zoomBy(const QPointF &about, float factor)
{
    // Signed on purpose: a flipped image has a negative y scale, and every
    // product then counts as below the minimum.
    const float s = m_scale.y();
    const float product = s * factor;
    if (product < kMinimumZoom)
        factor = kMinimumZoom / s;
    // At a scale of 100 a factor of 2 would give 200, so the factor becomes 1.28 and the zoom
    // stops at 128.
    if (product > kMaximumZoom)
        factor = kMaximumZoom / s;
    // Must be taken before the scale changes. From the identity, doubling about (100, 100) moves
    // that image point to (200, 200), and the translation becomes (-100, -100) to bring it back.
    const QPointF imagePoint = m_inverse.map(about);
    m_scale *= factor;
    rebuild();
    const QPointF moved = m_matrix.map(imagePoint);
    m_translation += QVector2D(about - moved);
    rebuild();
}

void ViewTransform::zoomTo(const QPointF &about, float zoom)
{
    zoomBy(about, zoom / this->zoom());
}

void ViewTransform::zoomIn(const QPointF &about)
{
    const float a = zoom();
    float target;
    if (a >= 2.0f)
        target = floorOf(double(a) * kSqrt2 + 0.5);
    else if (a >= 1.0f)
        target = 2.0f;
    else if (a >= 0.5f)
        target = 1.0f;
    else
        target = 1.0f / floorOf(kInverseSqrt2 / double(a) + 0.5);
    zoomBy(about, target / a);
}

void ViewTransform::zoomOut(const QPointF &about)
{
    const float a = zoom();
    float target;
    if (a >= 2.0f) {
        // A whole zoom steps down the ladder, 4 to 3; one between steps first drops to the whole
        // number below, 2.5 to 2.
        if (a == std::floor(a))
            target = floorOf(double(a) * kInverseSqrt2 + 0.5);
        else
            target = std::floor(a);
    } else if (a > 1.0f) {
        target = 1.0f;
    } else if (a > 0.5f) {
        target = 0.5f;
    } else {
        const float r = 1.0f / a;
        // The float reciprocal of 1/3 may miss 3 slightly, so within 0.001 of a whole number
        // counts as on the ladder. There 1/3 goes to 1/4, while 0.4, with r = 2.5, goes to 1/3.
        if (std::ceil(r - 0.001f) <= r + 0.001f)
            target = 1.0f / floorOf(kSqrt2 / double(a) + 0.5);
        else
            target = 1.0f / std::ceil(r);
    }
    zoomBy(about, target / a);
}

void ViewTransform::rotateAbout(const QPointF &about, float degrees)
{
    const QPointF imagePoint = m_inverse.map(about);
    m_rotation += degrees;
    rebuild();
    const QPointF moved = m_matrix.map(imagePoint);
    m_translation += QVector2D(about - moved);
    rebuild();
}

void ViewTransform::fit(const QRectF &imageRect, const QRectF &viewRect, int mode)
{
    // An empty image would divide by zero; the transform stays as it is.
    if (imageRect.width() == 0.0 || imageRect.height() == 0.0)
        return;
    const float rx = float(viewRect.width() / imageRect.width());
    const float ry = float(viewRect.height() / imageRect.height());
    float s;
    switch (mode) {
    case Fit:
        // Rounds down to one over a whole number and never enlarges: a ratio of 0.4 gives 1/3, one
        // of 2.5 gives 1.
        s = 1.0f / std::ceil(1.0f / std::min(rx, ry));
        break;
    case Fill:
        s = std::min(rx, ry);
        break;
    case FitWidth:
        s = rx;
        break;
    case FitHeight:
        s = ry;
        break;
    default:
        s = 1.0f;
        break;
    }
    if (m_scale == QVector2D(s, s) && m_rotation == 0.0f && m_translation == QVector2D(0.0f, 0.0f))
        return;
    m_scale = QVector2D(s, s);
    m_translation = QVector2D(0.0f, 0.0f);
    m_rotation = 0.0f;
    // centreImagePoint measures through m_matrix, so the new scale must be in it first. A 1000 x
    // 1000 image fitted to 800 x 600 gets scale 0.5, its centre lands on (250, 250), and the
    // translation becomes (150, 50).
    rebuild();
    centreImagePoint(imageRect.center(), viewRect);
}

void ViewTransform::centreImagePoint(const QPointF &imagePoint, const QRectF &viewRect)
{
    const QPointF shown = m_matrix.map(imagePoint);
    m_translation += QVector2D(viewRect.center() - shown);
    rebuild();
}

void ViewTransform::centreViewPoint(const QPointF &viewPoint, const QRectF &viewRect)
{
    // The point is already in view coordinates, so it is not mapped through the matrix.
    m_translation += QVector2D(viewRect.center() - viewPoint);
    rebuild();
}

void ViewTransform::rebuild()
{
    QTransform matrix;
    // QTransform applies the last call first: a point is scaled, rotated, then moved. With scale 2
    // and translation (10, 0), (1, 0) lands on (12, 0); another order would scale the translation
    // too.
    matrix.translate(double(m_translation.x()), double(m_translation.y()));
    matrix.rotate(double(m_rotation));
    matrix.scale(double(m_scale.x()), double(m_scale.y()));
    m_matrix = matrix;
    // Qt answers the identity for a singular matrix (a zero scale).
    m_inverse = matrix.inverted();
}
