#pragma once

#include "vkSlider.h"

namespace Vostrek {
namespace UI {

// A slider whose positions are spread evenly over decades: the real value
// runs from 10^low to 10^high. With drawLogTicks it marks every decade (in
// expTickColor, labelled) and the steps between them (in tickColor).
class LogSlider : public Slider
{
    Q_OBJECT
    Q_PROPERTY(bool drawLogTicks READ drawLogTicks WRITE setDrawLogTicks)
    Q_PROPERTY(int tickTextSize READ tickTextSize WRITE setTickTextSize)
    Q_PROPERTY(QColor tickColor READ tickColor WRITE setTickColor)
    Q_PROPERTY(QColor expTickColor READ expTickColor WRITE setExpTickColor)
public:
    explicit LogSlider(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);

    // Exponents of the two ends and the number of slider steps between
    // them. An empty or reversed exponent range spans one decade from low.
    void setRealRange(int lowExponent, int highExponent, int resolution);
    int lowExponent() const { return m_lowExponent; }
    int highExponent() const { return m_highExponent; }

    bool drawLogTicks() const { return m_drawLogTicks; }
    void setDrawLogTicks(bool on);
    int tickTextSize() const { return m_tickTextSize; }
    void setTickTextSize(int pointSize);
    QColor tickColor() const { return m_tickColor; }
    void setTickColor(const QColor &color);
    QColor expTickColor() const { return m_expTickColor; }
    void setExpTickColor(const QColor &color);

protected:
    double positionToReal(int position) const override;
    int realToPosition(double value) const override;
    int scaleHeight() const override;
    void paintScale(QPainter &painter, const QRect &scaleRect) override;

private:
    int m_lowExponent = -3;
    int m_highExponent = 3;
    bool m_drawLogTicks = false;
    int m_tickTextSize = 8;
    QColor m_tickColor = QColor(0x40, 0x40, 0x40);
    QColor m_expTickColor = QColor(0x70, 0x70, 0x70);
};

} // namespace UI
} // namespace Vostrek
