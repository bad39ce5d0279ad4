/*
 * Draws a disc of hue and saturation, with an optional ring for value, and turns mouse and
 * keyboard input into HSV changes. A press picks the disc or the ring as target, and moves and the
 * release feed dragTo(), which maps the point back to HSV. User edits go through changeTo(), which
 * emits hsvChanged, between a start and a stop signal; the setter slots only store and repaint, so
 * they cause no feedback. The disc is costly to compute per pixel, so it is kept in an image until
 * its size, value, transform or display mode changes.
 */
#include "vkColorWheel.h"

#include "vkColourTransform.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace Vostrek {
namespace UI {

namespace {
// The ring runs clockwise from the lower left (value 0) to the lower right
// (value 1), leaving a gap at the bottom.
const double kRingStartDegrees = 240.0;
const double kRingSpanDegrees = 300.0;

// Splits the hue circle into six sectors and blends between two channels in each. Hue 0.583,
// saturation 0.667 and value 0.6 give sector 3.5, so i = 3, f = 0.5, p = 0.2 and q = 0.4, and the
// result is (0.2, 0.4, 0.6).
void hsvToRgb(float h, float s, float v, float &r, float &g, float &b)
{
    h = h - std::floor(h);
    const float sector = h * 6.0f;
    // A tiny negative hue can round to exactly 1 when wrapped, giving sector 6; the modulo takes
    // it back to 0.
    const int i = int(sector) % 6;
    const float f = sector - std::floor(sector);
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    switch (i) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
    }
}

int toByte(float c)
{
    // A transform may push a channel outside 0..1, so the clamp comes after scaling: 1.2 becomes
    // 306 and then 255.
    return std::clamp(int(std::lround(c * 255.0f)), 0, 255);
}
} // namespace

ColorWheel::ColorWheel(Colour::TransformI *transform, int displayMode, QWidget *parent)
    : QWidget(parent)
    , m_transform(transform)
    , m_displayMode(std::clamp(displayMode, 0, 2))
{
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ColorWheel::setDisplayMode(int mode)
{
    m_displayMode = std::clamp(mode, 0, 2);
    // A cached value of -1 lies outside the 0..1 range of HSV values and so forces disc() to
    // redraw.
    m_discCacheValue = -1.0f;
    update();
}

void ColorWheel::setInteractionMode(int mode)
{
    m_interactionMode = std::clamp(mode, 0, 1);
}

void ColorWheel::setTransform(Colour::TransformI *transform)
{
    // The pointer is not compared with the old one, so setting the same transform again also
    // redraws the disc, which helps after its settings have changed.
    m_transform = transform;
    m_discCacheValue = -1.0f;
    update();
}

// Gives the picked colour itself, without the transform that displayColor() applies for the
// screen.
QColor ColorWheel::color() const
{
    float r, g, b;
    hsvToRgb(m_hue, m_saturation, m_value, r, g, b);
    return QColor::fromRgbF(r, g, b);
}

QSize ColorWheel::sizeHint() const
{
    return QSize(120, 120);
}

QSize ColorWheel::minimumSizeHint() const
{
    return QSize(48, 48);
}

void ColorWheel::setHSVSlot(float hue, float saturation, float value)
{
    // A negative hue means "no hue", as QColor reports for greys, and leaves the current one in
    // place.
    if (hue >= 0.0f)
        m_hue = hue - std::floor(hue);
    m_saturation = std::clamp(saturation, 0.0f, 1.0f);
    m_value = std::clamp(value, 0.0f, 1.0f);
    update();
}

void ColorWheel::setRingValue(float value)
{
    m_value = std::clamp(value, 0.0f, 1.0f);
    update();
}

QPointF ColorWheel::centre() const
{
    return QPointF(width() / 2.0, height() / 2.0);
}

double ColorWheel::outerRadius() const
{
    return std::max(1.0, std::min(width(), height()) / 2.0 - 1.0);
}

double ColorWheel::ringWidth() const
{
    return std::max(5.0, outerRadius() * 0.12);
}

double ColorWheel::discRadius() const
{
    if (!hasRing())
        return outerRadius();
    // Leaves a 4 pixel gap between disc and ring. A 120 pixel square has outer radius 59, ring
    // width 7.08 and disc radius 47.92.
    return std::max(1.0, outerRadius() - ringWidth() - 4.0);
}

// The sine is negated because widget y grows downwards: hue 0 lies to the right and hue 0.25 at
// the top. dragTo() undoes this mapping, so both must change together.
QPointF ColorWheel::pointOfHueSaturation(float hue, float saturation) const
{
    const double angle = hue * 2.0 * M_PI;
    const double radius = saturation * discRadius();
    return centre() + QPointF(std::cos(angle) * radius, -std::sin(angle) * radius);
}

QPointF ColorWheel::pointOfValue(float value) const
{
    // Value 0.5 gives 240 - 150 = 90 degrees, the top of the ring.
    const double angle = qDegreesToRadians(kRingStartDegrees - kRingSpanDegrees * value);
    const double radius = outerRadius() - ringWidth() / 2.0;
    return centre() + QPointF(std::cos(angle) * radius, -std::sin(angle) * radius);
}

QColor ColorWheel::displayColor(float hue, float saturation, float value) const
{
    float r, g, b;
    hsvToRgb(hue, saturation, value, r, g, b);
    if (m_transform)
        m_transform->transform(r, g, b);
    return QColor(toByte(r), toByte(g), toByte(b));
}

const QImage &ColorWheel::disc()
{
    const int side = int(std::ceil(discRadius() * 2.0)) + 2;
    const qreal ratio = devicePixelRatioF();
    const int pixels = int(std::ceil(side * ratio));
    // Hue and saturation are not part of the test, since the disc shows them all at once; moving
    // the marker reuses the image.
    if (m_discCache.width() == pixels && m_discCacheValue == discValue())
        return m_discCache;

    m_discCache = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // The image is made in device pixels, and the ratio lets the painter draw it at its logical
    // size. A disc radius of 47.92 gives side 98, so 196 pixels at ratio 2.
    m_discCache.setDevicePixelRatio(ratio);
    m_discCache.fill(Qt::transparent);
    const double radius = discRadius() * ratio;
    const double middle = pixels / 2.0;
    const float value = discValue();
    for (int y = 0; y < pixels; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(m_discCache.scanLine(y));
        for (int x = 0; x < pixels; ++x) {
            // Distances are measured from pixel centres, and dy is flipped so that angles run
            // counter-clockwise.
            const double dx = x + 0.5 - middle;
            const double dy = middle - (y + 0.5);
            const double distance = std::sqrt(dx * dx + dy * dy);
            // One pixel of soft edge instead of a jagged rim.
            const double coverage = std::clamp(radius - distance + 0.5, 0.0, 1.0);
            if (coverage <= 0.0)
                continue;
            double angle = std::atan2(dy, dx) / (2.0 * M_PI);
            if (angle < 0.0)
                angle += 1.0;
            const QColor c = displayColor(float(angle), float(std::min(1.0, distance / radius)), value);
            const int a = int(std::lround(coverage * 255.0));
            // The premultiplied format needs each channel scaled by alpha: red 200 at alpha 128 is
            // stored as 100.
            line[x] = qRgba(c.red() * a / 255, c.green() * a / 255, c.blue() * a / 255, a);
        }
    }
    m_discCacheValue = value;
    return m_discCache;
}

void ColorWheel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);

    const QPointF c = centre();
    const QImage &image = disc();
    const QSizeF imageSize = QSizeF(image.size()) / image.devicePixelRatioF();
    painter.drawImage(QPointF(c.x() - imageSize.width() / 2.0, c.y() - imageSize.height() / 2.0), image);

    if (hasRing()) {
        const double radius = outerRadius() - ringWidth() / 2.0;
        const QRectF ringRect(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
        // The conical gradient runs counter-clockwise from value 1 at the
        // ring's end round to value 0 at its start.
        QConicalGradient gradient(c, kRingStartDegrees - kRingSpanDegrees);
        const int stops = 8;
        for (int i = 0; i <= stops; ++i) {
            const float v = 1.0f - float(i) / stops;
            // Stop 4 has value 0.5 and position 0.417, which is 150 degrees on from -60, again the
            // top, so the colours line up with pointOfValue().
            gradient.setColorAt(kRingSpanDegrees / 360.0 * i / stops, displayColor(m_hue, m_saturation, v));
        }
        // The round cap at the value 1 end reaches back past the gradient's start, into its last
        // positions. This stop gives the cap the end's colour instead of that of value 0.
        gradient.setColorAt(1.0, displayColor(m_hue, m_saturation, 1.0f));
        painter.setPen(QPen(QBrush(gradient), ringWidth(), Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, and a negative span runs clockwise.
        painter.drawArc(ringRect, int(kRingStartDegrees * 16), int(-kRingSpanDegrees * 16));

        const QPointF valuePoint = pointOfValue(m_value);
        painter.setPen(QPen(m_value > 0.5f ? Qt::black : Qt::white, 1.5));
        painter.setBrush(displayColor(m_hue, m_saturation, m_value));
        painter.drawEllipse(valuePoint, ringWidth() / 2.0 + 1.5, ringWidth() / 2.0 + 1.5);
    }

    const QPointF marker = pointOfHueSaturation(m_hue, m_saturation);
    const double markerRadius = std::max(3.0, discRadius() * 0.06);
    const bool dark = discValue() < 0.6f;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(dark ? QColor(255, 255, 255, 220) : QColor(0, 0, 0, 200), 1.5));
    painter.drawEllipse(marker, markerRadius, markerRadius);
    // A second outline in the opposite tone keeps the marker visible on any disc colour.
    painter.setPen(QPen(dark ? QColor(0, 0, 0, 120) : QColor(255, 255, 255, 160), 1.0));
    painter.drawEllipse(marker, markerRadius + 1.5, markerRadius + 1.5);

    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.0, Qt::DotLine));
        painter.drawEllipse(c, outerRadius(), outerRadius());
    }
}

void ColorWheel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPointF offset = QPointF(event->pos()) - centre();
    const double distance = std::hypot(offset.x(), offset.y());
    // The disc is tested first with 2 pixels to spare. With disc radius 47.92 and outer radius 59,
    // distances up to 49.92 take the disc and those up to 62 the ring, if it is active.
    if (distance <= discRadius() + 2.0)
        m_drag = DiscDrag;
    else if (hasRing() && m_interactionMode == HueSaturationValue && distance <= outerRadius() + 3.0)
        m_drag = RingDrag;
    else {
        event->ignore();
        return;
    }
    event->accept();
    // The start signal goes out before the first change, so listeners see that change as part of
    // the drag.
    emit startDragSignal();
    dragTo(event->pos());
}

void ColorWheel::mouseMoveEvent(QMouseEvent *event)
{
    if (m_drag == NoDrag) {
        event->ignore();
        return;
    }
    // The drag keeps its target outside the disc: the marker slides along
    // the rim instead of stopping, as the hand expects.
    dragTo(event->pos());
}

void ColorWheel::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_drag == NoDrag || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The release point is applied while the target is still set; once m_drag is cleared, dragTo()
    // would do nothing.
    dragTo(event->pos());
    m_drag = NoDrag;
    emit stopDragSignal();
}

void ColorWheel::changeEvent(QEvent *event)
{
    // A drag cut short (the widget hidden or disabled mid-drag) still ends,
    // so whoever opened an undo step on start closes it.
    if ((event->type() == QEvent::EnabledChange && !isEnabled()) && m_drag != NoDrag) {
        m_drag = NoDrag;
        emit stopDragSignal();
    }
    QWidget::changeEvent(event);
}

void ColorWheel::keyPressEvent(QKeyEvent *event)
{
    const float step = (event->modifiers() & Qt::ShiftModifier) ? 0.1f : 0.01f;
    float h = m_hue, s = m_saturation, v = m_value;
    switch (event->key()) {
    // Hue grows counter-clockwise, so from the top of the disc Left moves the marker left. Hue
    // wraps below, 0.005 less 0.01 becoming 0.995, while saturation and value stop at their
    // limits.
    case Qt::Key_Left: h = h + step; break;
    case Qt::Key_Right: h = h - step; break;
    case Qt::Key_Up: s = std::min(1.0f, s + step); break;
    case Qt::Key_Down: s = std::max(0.0f, s - step); break;
    case Qt::Key_PageUp: v = std::min(1.0f, v + step); break;
    case Qt::Key_PageDown: v = std::max(0.0f, v - step); break;
    default: QWidget::keyPressEvent(event); return;
    }
    // Each key press counts as a complete drag, with its own start and stop.
    emit startDragSignal();
    changeTo(h - std::floor(h), s, v);
    emit stopDragSignal();
}

void ColorWheel::dragTo(const QPointF &point)
{
    const QPointF offset = point - centre();
    const double dx = offset.x();
    const double dy = -offset.y();
    if (m_drag == DiscDrag) {
        const double distance = std::hypot(dx, dy);
        float h = m_hue;
        // At the very centre the angle means nothing; keep the hue.
        if (distance > 0.5) {
            double angle = std::atan2(dy, dx) / (2.0 * M_PI);
            if (angle < 0.0)
                angle += 1.0;
            h = float(angle);
        }
        float s = float(std::min(1.0, distance / discRadius()));
        if (m_interactionMode == HueOnly)
            s = m_saturation;
        changeTo(h, s, m_value);
    } else if (m_drag == RingDrag) {
        double degrees = qRadiansToDegrees(std::atan2(dy, dx));
        // Measures degrees clockwise from the ring's start; adding 720 keeps fmod's input
        // positive. The top, at 90 degrees, gives 870 mod 360 = 150 and value 0.5. At -80 degrees
        // the result is 320, inside the gap but short of its middle at 330, so it snaps to 300 and
        // value 1.
        double along = std::fmod(kRingStartDegrees - degrees + 720.0, 360.0);
        // In the gap at the bottom, snap to the nearer end of the ring.
        if (along > kRingSpanDegrees)
            along = along > (kRingSpanDegrees + 360.0) / 2.0 ? 0.0 : kRingSpanDegrees;
        changeTo(m_hue, m_saturation, float(along / kRingSpanDegrees));
    }
}

void ColorWheel::changeTo(float hue, float saturation, float value)
{
    // An unchanged colour sends no signal, so releasing the mouse where the last move ended does
    // not report it twice.
    if (hue == m_hue && saturation == m_saturation && value == m_value)
        return;
    m_hue = hue;
    m_saturation = saturation;
    m_value = value;
    update();
    emit hsvChanged(m_hue, m_saturation, m_value);
}

} // namespace UI
} // namespace Vostrek
