/*
 * Holds one colour both as RGBA and as HSV and passes each edit from one widget on to the others.
 * A wheel edit writes HSV and derives RGB from it, while a slider edit or setColorRGBA() writes
 * RGB and derives HSV. Both kinds of edit then refresh the widgets and report to the client,
 * whereas setColorRGBA() stops after the refresh. A flag raised during the refresh keeps the
 * widgets' own change signals from coming back as user edits.
 */
#include "vkColorControl.h"

#include "vkColorWheel.h"
#include "vkIColorControlClient.h"
#include "vkSlider.h"

#include <algorithm>
#include <cmath>

namespace Vostrek {
namespace UI {

ColorControl::ColorControl(IColorControlClient *client, QObject *parent)
    : QObject(parent)
    , m_client(client)
{
}

ColorWheel *ColorControl::createColorWheel(QWidget *parent)
{
    // The QPointer turns null when the widget tree deletes the wheel, so a later call builds a new
    // one. While the wheel lives, the parent argument is ignored.
    if (!m_wheel) {
        m_wheel = new ColorWheel(nullptr, ColorWheel::ShadedDiscWithRing, parent);
        connect(m_wheel, &ColorWheel::hsvChanged, this, &ColorControl::wheelChanged);
        connect(m_wheel, &ColorWheel::stopDragSignal, this, &ColorControl::checkPoint);
        syncWidgets(true);
    }
    return m_wheel;
}

Slider *ColorControl::createRedSlider(Qt::Orientation orientation, QWidget *parent)
{
    return createSlider(0, orientation, parent);
}

Slider *ColorControl::createGreenSlider(Qt::Orientation orientation, QWidget *parent)
{
    return createSlider(1, orientation, parent);
}

Slider *ColorControl::createBlueSlider(Qt::Orientation orientation, QWidget *parent)
{
    return createSlider(2, orientation, parent);
}

Slider *ColorControl::createSlider(int channel, Qt::Orientation orientation, QWidget *parent)
{
    if (!m_sliders[channel]) {
        Slider *slider = new Slider(orientation, parent);
        slider->setObjectName(QStringList{QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue")}[channel]);
        m_sliders[channel] = slider;
        connect(slider, &Slider::realValueChanged, this, [this, channel](double v) { sliderChanged(channel, v); });
        connect(slider, &Slider::sliderReleased, this, &ColorControl::checkPoint);
        syncWidgets(false);
    }
    return m_sliders[channel];
}

QColor ColorControl::color() const
{
    return QColor::fromRgbF(std::clamp(m_rgba[0], 0.0f, 1.0f), std::clamp(m_rgba[1], 0.0f, 1.0f),
                            std::clamp(m_rgba[2], 0.0f, 1.0f), std::clamp(m_rgba[3], 0.0f, 1.0f));
}

void ColorControl::setColorRGBA(float r, float g, float b, float a)
{
    m_rgba[0] = r;
    m_rgba[1] = g;
    m_rgba[2] = b;
    m_rgba[3] = a;
    updateFromRgb();
    syncWidgets(true);
}

// Derives HSV from RGB. For (0.2, 0.4, 0.6) the value is 0.6, the saturation 0.4 / 0.6 = 0.667,
// and the hue (4 + (0.2 - 0.4) / 0.4) / 6 = 0.583. Black returns before hue and saturation are
// touched; a grey stores saturation 0 but keeps the old hue.
void ColorControl::updateFromRgb()
{
    const float r = m_rgba[0], g = m_rgba[1], b = m_rgba[2];
    const float maxC = std::max({r, g, b});
    const float minC = std::min({r, g, b});
    const float delta = maxC - minC;
    m_hsv[2] = std::clamp(maxC, 0.0f, 1.0f);
    if (maxC <= 0.0f)
        return;
    m_hsv[1] = std::clamp(delta / maxC, 0.0f, 1.0f);
    if (delta <= 0.0f)
        return;
    float h;
    if (maxC == r)
        h = (g - b) / delta;
    else if (maxC == g)
        h = 2.0f + (b - r) / delta;
    else
        h = 4.0f + (r - g) / delta;
    h /= 6.0f;
    // Reds that lean to blue come out negative: (1, 0, 0.5) gives -0.083, which wraps to 0.917.
    m_hsv[0] = h - std::floor(h);
}

void ColorControl::syncWidgets(bool updateWheel)
{
    m_syncing = true;
    if (updateWheel && m_wheel) {
        m_wheel->setHSVSlot(m_hsv[0], m_hsv[1], m_hsv[2]);
        m_wheel->setRingValue(m_hsv[2]);
    }
    for (int channel = 0; channel < 3; ++channel) {
        Slider *slider = m_sliders[channel];
        if (!slider)
            continue;
        // A slider held by the user is not set back, so rounding cannot pull the handle from under
        // the pointer; its gradient is still refreshed.
        if (!slider->isSliderDown())
            slider->setRealValue(m_rgba[channel] * slider->maximumValue());
        // Each track shows where moving its channel would take the colour.
        QColor from = color(), to = color();
        // For the colour (0.2, 0.5, 0.8) the red track runs from (0, 0.5, 0.8) to (1, 0.5, 0.8).
        const float fromC[3] = {channel == 0 ? 0.0f : m_rgba[0], channel == 1 ? 0.0f : m_rgba[1], channel == 2 ? 0.0f : m_rgba[2]};
        const float toC[3] = {channel == 0 ? 1.0f : m_rgba[0], channel == 1 ? 1.0f : m_rgba[1], channel == 2 ? 1.0f : m_rgba[2]};
        from.setRgbF(std::clamp(fromC[0], 0.0f, 1.0f), std::clamp(fromC[1], 0.0f, 1.0f), std::clamp(fromC[2], 0.0f, 1.0f));
        to.setRgbF(std::clamp(toC[0], 0.0f, 1.0f), std::clamp(toC[1], 0.0f, 1.0f), std::clamp(toC[2], 0.0f, 1.0f));
        slider->setGradient(from, to);
    }
    m_syncing = false;
}

void ColorControl::wheelChanged(float hue, float saturation, float value)
{
    if (m_syncing)
        return;
    // The wheel's hue and saturation are stored as given, not recomputed from RGB, so they last
    // when the value is dragged down to black.
    m_hsv[0] = hue;
    m_hsv[1] = saturation;
    m_hsv[2] = value;
    const QColor c = QColor::fromHsvF(std::clamp(hue, 0.0f, 1.0f), saturation, value);
    m_rgba[0] = float(c.redF());
    m_rgba[1] = float(c.greenF());
    m_rgba[2] = float(c.blueF());
    // The wheel already shows this colour, so only the sliders need to follow.
    syncWidgets(false);
    report();
}

void ColorControl::sliderChanged(int channel, double value)
{
    if (m_syncing)
        return;
    Slider *slider = m_sliders[channel];
    const double maximum = slider && slider->maximumValue() > 0.0 ? slider->maximumValue() : 1.0;
    m_rgba[channel] = float(value / maximum);
    updateFromRgb();
    syncWidgets(true);
    report();
}

void ColorControl::checkPoint()
{
    if (m_client)
        m_client->colorCheckPoint();
}

void ColorControl::report()
{
    // The client gets the stored channels unclamped, while the signal carries the clamped QColor.
    if (m_client)
        m_client->colorChanged(m_rgba[0], m_rgba[1], m_rgba[2], m_rgba[3]);
    emit colorEdited(color());
}

} // namespace UI
} // namespace Vostrek
