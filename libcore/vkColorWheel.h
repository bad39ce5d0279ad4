#pragma once

#include <QImage>
#include <QWidget>

namespace Vostrek {
namespace Colour {
class TransformI;
}
namespace UI {

// An HSV colour wheel: hue runs around the disc, saturation outwards. In
// the ring display mode a 300-degree ring around the disc shows and sets the
// value (brightness). hsvChanged is sent on every move of a drag, bracketed
// by startDragSignal and stopDragSignal. GUI thread.
class ColorWheel : public QWidget
{
    Q_OBJECT
public:
    enum DisplayMode {
        PlainDisc = 0,         // the disc at full value
        ShadedDisc = 1,        // the disc at the current value
        ShadedDiscWithRing = 2 // shaded disc plus the value ring
    };
    enum InteractionMode {
        HueSaturationValue = 0, // disc sets hue and saturation, ring sets value
        HueOnly = 1             // the disc turns the hue only
    };

    // The transform, when given, maps the wheel's colours to what the
    // screen shows; it is not owned and must outlive the wheel.
    explicit ColorWheel(Colour::TransformI *transform = nullptr, int displayMode = ShadedDiscWithRing,
                        QWidget *parent = nullptr);

    void setDisplayMode(int mode);
    int displayMode() const { return m_displayMode; }
    void setInteractionMode(int mode);
    int interactionMode() const { return m_interactionMode; }
    void setTransform(Colour::TransformI *transform);

    float hue() const { return m_hue; }
    float saturation() const { return m_saturation; }
    float value() const { return m_value; }
    QColor color() const;
    bool isDragging() const { return m_drag != NoDrag; }

    // Widget coordinates of a hue and saturation on the disc, and of a value
    // on the ring; handy for placing the pointer.
    QPointF pointOfHueSaturation(float hue, float saturation) const;
    QPointF pointOfValue(float value) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }

public slots:
    // Show a colour without reporting it. A negative hue (a grey) keeps the
    // hue the wheel had, so the marker does not jump to red.
    void setHSVSlot(float hue, float saturation, float value);
    void setRingValue(float value);

signals:
    void hsvChanged(float hue, float saturation, float value);
    void startDragSignal();
    void stopDragSignal();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    enum Drag { NoDrag, DiscDrag, RingDrag };

    QPointF centre() const;
    double outerRadius() const;
    double ringWidth() const;
    double discRadius() const;
    bool hasRing() const { return m_displayMode == ShadedDiscWithRing; }
    float discValue() const { return m_displayMode == PlainDisc ? 1.0f : m_value; }
    QColor displayColor(float hue, float saturation, float value) const;
    const QImage &disc();
    void dragTo(const QPointF &point);
    void changeTo(float hue, float saturation, float value);

    Colour::TransformI *m_transform = nullptr;
    int m_displayMode = ShadedDiscWithRing;
    int m_interactionMode = HueSaturationValue;
    float m_hue = 0.0f;
    float m_saturation = 0.0f;
    float m_value = 1.0f;
    Drag m_drag = NoDrag;

    // The disc is redrawn only when its size or shading changes, so that a
    // drag repaints no more than the marker.
    QImage m_discCache;
    float m_discCacheValue = -1.0f;
};

} // namespace UI
} // namespace Vostrek
