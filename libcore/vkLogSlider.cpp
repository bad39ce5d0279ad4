/*
 * Converts between slider positions and powers of ten, and paints the decade scale. The two
 * conversions are inverses up to rounding and read the same exponents as the painting, so values
 * and labels line up.
 */
#include "vkLogSlider.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Vostrek {
namespace UI {

LogSlider::LogSlider(Qt::Orientation orientation, QWidget *parent)
    : Slider(orientation, parent)
{
    setRealRange(m_lowExponent, m_highExponent, 1000);
}

void LogSlider::setRealRange(int lowExponent, int highExponent, int resolution)
{
    m_lowExponent = lowExponent;
    // The exponents stay at least one apart, since realToPosition() and paintScale() divide by
    // their difference: 2 and 2 become 2 and 3, or 100 to 1000.
    m_highExponent = highExponent > lowExponent ? highExponent : lowExponent + 1;
    const double keep = realValue();
    setResolution(resolution);
    Slider::setRange(std::pow(10.0, m_lowExponent), std::pow(10.0, m_highExponent));
    setRealValue(std::clamp(keep, minimumValue(), maximumValue()));
    updateGeometry();
}

double LogSlider::positionToReal(int position) const
{
    // With exponents -3 to 3 and resolution 1000, position 500 gives t = 0.5 and the value 10^0 =
    // 1.
    const double t = double(position) / resolution();
    return std::pow(10.0, m_lowExponent + (m_highExponent - m_lowExponent) * t);
}

int LogSlider::realToPosition(double value) const
{
    // Zero and negative values have no logarithm: they sit at the low end.
    if (!(value > 0.0))
        return 0;
    // In that same range the value 10 gives t = 4/6 and position 667; values beyond the ends clamp
    // to 0 or the resolution.
    const double t = (std::log10(value) - m_lowExponent) / (m_highExponent - m_lowExponent);
    return int(std::lround(std::clamp(t, 0.0, 1.0) * resolution()));
}

void LogSlider::setDrawLogTicks(bool on)
{
    m_drawLogTicks = on;
    updateGeometry();
    update();
}

void LogSlider::setTickTextSize(int pointSize)
{
    // QFont needs a point size above zero.
    m_tickTextSize = std::max(1, pointSize);
    updateGeometry();
    update();
}

void LogSlider::setTickColor(const QColor &color)
{
    m_tickColor = color;
    update();
}

void LogSlider::setExpTickColor(const QColor &color)
{
    m_expTickColor = color;
    update();
}

int LogSlider::scaleHeight() const
{
    if (!m_drawLogTicks || orientation() != Qt::Horizontal)
        return 0;
    QFont f = font();
    f.setPointSize(m_tickTextSize);
    return 6 + QFontMetrics(f).height();
}

void LogSlider::paintScale(QPainter &painter, const QRect &scaleRect)
{
    const int decades = m_highExponent - m_lowExponent;
    auto pixelOf = [this](double exponentOffset) {
        const double t = exponentOffset / (m_highExponent - m_lowExponent);
        return trackStart() + int(std::lround(t * (trackEnd() - trackStart())));
    };
    QFont f = font();
    f.setPointSize(m_tickTextSize);
    painter.setFont(f);
    const QFontMetrics metrics(f);
    for (int d = 0; d <= decades; ++d) {
        const int x = pixelOf(d);
        painter.setPen(m_expTickColor);
        painter.drawLine(x, scaleRect.top(), x, scaleRect.top() + 4);
        const QString text = QString::number(std::pow(10.0, m_lowExponent + d), 'g', 6);
        const int textWidth = metrics.horizontalAdvance(text);
        // End labels shift inwards to stay in the widget. The inner max keeps the clamp's bounds
        // in order when the text is wider than the widget.
        const int left = std::clamp(x - textWidth / 2, 0, std::max(0, width() - textWidth));
        painter.drawText(QPoint(left, scaleRect.top() + 5 + metrics.ascent()), text);
        // Six decades have seven labelled marks; no minor ticks follow the last.
        if (d == decades)
            break;
        painter.setPen(m_tickColor);
        for (int step = 2; step <= 9; ++step) {
            // Step 2 lies 0.301 of the way through the decade and step 9 lies 0.954, so the ticks
            // crowd towards its end.
            const int minor = pixelOf(d + std::log10(double(step)));
            painter.drawLine(minor, scaleRect.top(), minor, scaleRect.top() + 2);
        }
    }
}

} // namespace UI
} // namespace Vostrek
