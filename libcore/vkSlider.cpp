/*
 * Maps a real-valued range onto the integer positions of a QSlider and draws track, handle and
 * optional scale itself. A mouse press or drag turns a pixel into a position, the base class
 * announces it through valueChanged, and positionChanged() turns it into the real value and emits
 * realValueChanged. Setting a real value runs the other way, with m_settingReal raised so that
 * rounding to a position does not overwrite the exact number. Painting and mouse handling share
 * trackStart(), trackEnd() and handleDiameter(), so these must agree for the handle to stay under
 * the pointer.
 */
#include "vkSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace Vostrek {
namespace UI {

namespace {
const int kTrackThickness = 6;
const int kMaxHandle = 14;
} // namespace

Slider::Slider(Qt::Orientation orientation, QWidget *parent)
    : QSlider(orientation, parent)
{
    // Qualified because Slider::setRange takes real limits and hides the base version. The integer
    // range is 0..m_resolution, whatever the real range is.
    QAbstractSlider::setRange(0, m_resolution);
    setSingleStep(m_resolution / 100);
    setPageStep(m_resolution / 10);
    connect(this, &QAbstractSlider::valueChanged, this, [this](int position) { positionChanged(position); });
}

void Slider::setMinimum(double minimum)
{
    // Raises the maximum if needed: with a range of 0..1, a new minimum of 2 gives 2..2.
    setRange(minimum, std::max(minimum, m_maximum));
}

void Slider::setMaximum(double maximum)
{
    setRange(std::min(m_minimum, maximum), maximum);
}

void Slider::setRange(double minimum, double maximum)
{
    m_minimum = minimum;
    // Limits given in reverse collapse to the minimum, so m_minimum <= m_maximum holds for the
    // conversions.
    m_maximum = std::max(minimum, maximum);
    setRealValue(std::clamp(m_realValue, m_minimum, m_maximum));
    update();
}

void Slider::setRealValue(double value)
{
    // Stored before setValue, because positionChanged() runs inside that call and emits
    // m_realValue. Two values that round to the same position cause no valueChanged and so no
    // realValueChanged: over 0..1, going from 0.5 to 0.5002 stays at position 500.
    m_realValue = value;
    m_settingReal = true;
    setValue(realToPosition(value));
    m_settingReal = false;
    update();
}

void Slider::setGradient(const QColor &from, const QColor &to)
{
    m_hasGradient = true;
    m_gradientFrom = from;
    m_gradientTo = to;
    update();
}

void Slider::clearGradient()
{
    m_hasGradient = false;
    update();
}

double Slider::positionToReal(int position) const
{
    return m_minimum + (m_maximum - m_minimum) * double(position) / double(m_resolution);
}

int Slider::realToPosition(double value) const
{
    // An empty range would divide by zero below. Otherwise, over 0..2 with a resolution of 1000,
    // 0.5 gives t = 0.25 and position 250, which positionToReal() turns back into 0.5.
    if (m_maximum <= m_minimum)
        return 0;
    const double t = (value - m_minimum) / (m_maximum - m_minimum);
    return int(std::lround(std::clamp(t, 0.0, 1.0) * m_resolution));
}

void Slider::setResolution(int resolution)
{
    // At least 1, since positionToReal() divides by it. The flag is raised because a shorter range
    // can clip the position and emit valueChanged, which would otherwise replace the real value
    // with a rounded one.
    m_resolution = std::max(1, resolution);
    m_settingReal = true;
    QAbstractSlider::setRange(0, m_resolution);
    m_settingReal = false;
}

void Slider::positionChanged(int position)
{
    // A position set from a real value keeps that exact value; only the
    // user's moves (or a caller's setValue) take the rounded one.
    if (!m_settingReal)
        m_realValue = positionToReal(position);
    emit realValueChanged(m_realValue);
}

QSize Slider::sizeHint() const
{
    const int thickness = kMaxHandle + 4 + scaleHeight();
    return orientation() == Qt::Horizontal ? QSize(120, thickness) : QSize(thickness, 120);
}

QSize Slider::minimumSizeHint() const
{
    const int thickness = kMaxHandle + 4 + scaleHeight();
    return orientation() == Qt::Horizontal ? QSize(40, thickness) : QSize(thickness, 40);
}

int Slider::handleDiameter() const
{
    const int across = orientation() == Qt::Horizontal ? height() - scaleHeight() : width() - scaleHeight();
    // Leaves 2 pixels on either side of the handle: a height of 18 without a scale gives 14, and
    // more height does not enlarge it. Below a height of 10 it stays at 6.
    return std::clamp(across - 4, 6, kMaxHandle);
}

int Slider::trackStart() const
{
    // Half a handle plus the 2 pixel margin, so the handle is not cut off at either end of its
    // travel.
    return handleDiameter() / 2 + 2;
}

int Slider::trackEnd() const
{
    const int length = orientation() == Qt::Horizontal ? width() : height();
    return std::max(trackStart() + 1, length - handleDiameter() / 2 - 2);
}

int Slider::pixelOfPosition(int position) const
{
    // For a horizontal slider 120 wide with a 14 pixel handle the track runs from 9 to 111, so
    // position 500 of 1000 lands on pixel 9 + 51 = 60. positionAt() is the inverse and takes pixel
    // 60 back to 500.
    const int span = std::max(1, maximum() - minimum());
    const double t = double(position - minimum()) / span;
    const int pixel = trackStart() + int(std::lround(t * (trackEnd() - trackStart())));
    // Vertical sliders grow upwards.
    return orientation() == Qt::Horizontal ? pixel : height() - pixel;
}

int Slider::positionAt(const QPoint &point) const
{
    int along = orientation() == Qt::Horizontal ? point.x() : height() - point.y();
    // A pointer dragged past the track, or outside the widget, holds the nearest end.
    along = std::clamp(along, trackStart(), trackEnd());
    const double t = double(along - trackStart()) / std::max(1, trackEnd() - trackStart());
    return minimum() + int(std::lround(t * (maximum() - minimum())));
}

void Slider::paintScale(QPainter &, const QRect &)
{
}

void Slider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool horizontal = orientation() == Qt::Horizontal;
    const int diameter = handleDiameter();
    // Centre line of track and handle, measured from the top or left edge rather than the middle
    // of the widget, which leaves the rest to the scale.
    const int across = diameter / 2 + 2;

    QRectF track;
    if (horizontal)
        track = QRectF(trackStart(), across - kTrackThickness / 2.0, trackEnd() - trackStart(), kTrackThickness);
    else
        track = QRectF(across - kTrackThickness / 2.0, height() - trackEnd(), kTrackThickness, trackEnd() - trackStart());

    const QPalette &pal = palette();
    painter.setPen(QPen(pal.color(QPalette::Shadow), 0.8));
    if (m_hasGradient) {
        // Runs from the low end to the high end, which for a vertical slider means from bottom to
        // top.
        QLinearGradient gradient(horizontal ? track.topLeft() : track.bottomLeft(),
                                 horizontal ? track.topRight() : track.topLeft());
        gradient.setColorAt(0.0, m_gradientFrom);
        gradient.setColorAt(1.0, m_gradientTo);
        painter.setBrush(gradient);
        painter.drawRoundedRect(track, kTrackThickness / 2.0, kTrackThickness / 2.0);
    } else {
        painter.setBrush(pal.color(QPalette::Base).darker(isEnabled() ? 110 : 102));
        painter.drawRoundedRect(track, kTrackThickness / 2.0, kTrackThickness / 2.0);
        // Only the plain track is filled up to the handle; over a gradient the fill would hide the
        // colours.
        const int handle = pixelOfPosition(sliderPosition());
        QRectF filled = track;
        if (horizontal)
            filled.setRight(handle);
        else
            filled.setTop(handle);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isEnabled() ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid));
        painter.drawRoundedRect(filled, kTrackThickness / 2.0, kTrackThickness / 2.0);
    }

    const int handle = pixelOfPosition(sliderPosition());
    const QPointF centre = horizontal ? QPointF(handle, across) : QPointF(across, handle);
    painter.setPen(QPen(pal.color(QPalette::Dark), 1.0));
    painter.setBrush(isSliderDown() ? pal.color(QPalette::Button).darker(115) : pal.color(QPalette::Button));
    if (hasFocus())
        painter.setPen(QPen(pal.color(QPalette::Highlight), 1.5));
    painter.drawEllipse(centre, diameter / 2.0, diameter / 2.0);

    if (scaleHeight() > 0) {
        const QRect scaleRect = horizontal ? QRect(0, across * 2, width(), scaleHeight())
                                           : QRect(across * 2, 0, scaleHeight(), height());
        painter.setRenderHint(QPainter::Antialiasing, false);
        paintScale(painter, scaleRect);
    }
}

void Slider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || maximum() == minimum()) {
        event->ignore();
        return;
    }
    event->accept();
    // Pressed before moved, so listeners get sliderPressed() ahead of the first value change and
    // the jump counts as part of the drag.
    setSliderDown(true);
    setSliderPosition(positionAt(event->pos()));
    // Commits the slider position as the value even when tracking is switched off.
    triggerAction(SliderMove);
    update();
}

void Slider::mouseMoveEvent(QMouseEvent *event)
{
    if (!isSliderDown()) {
        event->ignore();
        return;
    }
    event->accept();
    setSliderPosition(positionAt(event->pos()));
    triggerAction(SliderMove);
}

void Slider::mouseReleaseEvent(QMouseEvent *event)
{
    if (!isSliderDown() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    setSliderDown(false);
    update();
}

} // namespace UI
} // namespace Vostrek
