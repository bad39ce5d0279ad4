#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>

namespace Vostrek {
namespace UI {

class ColorWheel;
class IColorControlClient;
class Slider;

// Keeps a colour wheel and red, green and blue sliders in step with one
// colour and tells its client what the user picked. The control makes the
// widgets (once each) but does not own them: they belong to the widget tree
// they are laid into. The client is not owned and must outlive the control.
class ColorControl : public QObject
{
    Q_OBJECT
public:
    explicit ColorControl(IColorControlClient *client, QObject *parent = nullptr);

    ColorWheel *createColorWheel(QWidget *parent = nullptr);
    Slider *createRedSlider(Qt::Orientation orientation, QWidget *parent = nullptr);
    Slider *createGreenSlider(Qt::Orientation orientation, QWidget *parent = nullptr);
    Slider *createBlueSlider(Qt::Orientation orientation, QWidget *parent = nullptr);

    // Moves the widgets to a colour (channels 0..1) without telling the
    // client: only the user's changes are reported.
    void setColorRGBA(float r, float g, float b, float a);
    QColor color() const;

signals:
    // Sent after the client was told of a user change.
    void colorEdited(const QColor &color);

private:
    Slider *createSlider(int channel, Qt::Orientation orientation, QWidget *parent);
    void wheelChanged(float hue, float saturation, float value);
    void sliderChanged(int channel, double value);
    void checkPoint();
    void updateFromRgb();
    void syncWidgets(bool updateWheel);
    void report();

    IColorControlClient *m_client = nullptr;
    QPointer<ColorWheel> m_wheel;
    QPointer<Slider> m_sliders[3];
    float m_rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // Hue and saturation survive greys and black, where RGB forgets them.
    float m_hsv[3] = {0.0f, 0.0f, 0.0f};
    bool m_syncing = false;
};

} // namespace UI
} // namespace Vostrek
