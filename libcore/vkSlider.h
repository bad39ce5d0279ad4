#pragma once

#include <QColor>
#include <QSlider>

namespace Vostrek {
namespace UI {

// A slider over a real-valued range. Clicking anywhere on the track jumps
// there and starts a drag, as colour and parameter sliders are expected to
// behave. An optional gradient paints the track (a colour channel's ramp).
// The integer position still drives QSlider's signals, so callers can use
// valueChanged(int), sliderPressed() and sliderReleased() as usual.
class Slider : public QSlider
{
    Q_OBJECT
public:
    explicit Slider(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);

    void setMinimum(double minimum);
    void setMaximum(double maximum);
    void setRange(double minimum, double maximum);
    double minimumValue() const { return m_minimum; }
    double maximumValue() const { return m_maximum; }

    // The last real value given or chosen by the user, not the value
    // rounded to a slider position.
    double realValue() const { return m_realValue; }
    void setRealValue(double value);

    void setGradient(const QColor &from, const QColor &to);
    void clearGradient();
    bool hasGradient() const { return m_hasGradient; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void realValueChanged(double value);

protected:
    // Position (0..resolution) to real value and back; linear here.
    virtual double positionToReal(int position) const;
    virtual int realToPosition(double value) const;
    void setResolution(int resolution);
    int resolution() const { return m_resolution; }

    // Room below the track for subclasses that draw a scale.
    virtual int scaleHeight() const { return 0; }
    virtual void paintScale(QPainter &painter, const QRect &scaleRect);

    // Track end points in widget coordinates along the slider's axis.
    int trackStart() const;
    int trackEnd() const;
    int pixelOfPosition(int position) const;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int handleDiameter() const;
    int positionAt(const QPoint &point) const;
    void positionChanged(int position);

    double m_minimum = 0.0;
    double m_maximum = 1.0;
    double m_realValue = 0.0;
    int m_resolution = 1000;
    bool m_settingReal = false;
    bool m_hasGradient = false;
    QColor m_gradientFrom;
    QColor m_gradientTo;
};

} // namespace UI
} // namespace Vostrek
