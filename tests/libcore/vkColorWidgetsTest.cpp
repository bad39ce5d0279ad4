/*
 * Drives the colour wheel, the colour control and the two sliders as a user would, with mouse
 * events at computed positions, and as a program would, through their setters. Signal spies and a
 * recording client show which changes are reported: those from the mouse are, those from setters
 * are not. Widget sizes are fixed in each test because the pixel positions and expected values are
 * derived from them. Many comparisons allow a tolerance, as the mouse reaches only whole pixels.
 */
#include <vkColorControl.h>
#include <vkColorWheel.h>
#include <vkColourTransform.h>
#include <vkIColorControlClient.h>
#include <vkLogSlider.h>
#include <vkSlider.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <vector>

using namespace Vostrek::UI;

namespace {

// Stands in for the owner of a ColorControl. Colours are kept in order and check points counted
// apart, so a test can tell a change in progress from a finished one.
struct RecordingClient : IColorControlClient
{
    std::vector<QColor> colors;
    int checkPoints = 0;
    void colorChanged(float r, float g, float b, float a) override { colors.push_back(QColor::fromRgbF(r, g, b, a)); }
    void colorCheckPoint() override { ++checkPoints; }
};

// QTest::mouseMove on a widget moves the cursor without the held button;
// a drag needs the button in the event.
void dragTo(QWidget *widget, const QPoint &pos)
{
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent handles the event before it returns, so the event can live on the stack and the
    // checks may follow at once.
    QCoreApplication::sendEvent(widget, &move);
}

// Rounding shifts a point by up to half a pixel per axis, so a hue or value read back from it is
// only near the one asked for.
QPoint toPoint(const QPointF &p)
{
    return p.toPoint();
}

} // namespace

TEST(ColorWheel, DragReportsEveryMoveBetweenStartAndStop)
{
    ColorWheel wheel(nullptr, ColorWheel::ShadedDiscWithRing);
    wheel.resize(160, 160);
    wheel.show();
    // The spies must exist before the press, since they record only what is emitted after they are
    // attached.
    QSignalSpy start(&wheel, &ColorWheel::startDragSignal);
    QSignalSpy stop(&wheel, &ColorWheel::stopDragSignal);
    QSignalSpy changed(&wheel, &ColorWheel::hsvChanged);

    QTest::mousePress(&wheel, Qt::LeftButton, Qt::NoModifier, toPoint(wheel.pointOfHueSaturation(0.0f, 0.2f)));
    EXPECT_EQ(start.count(), 1);
    // The moves go through hues 0.05, 0.10, 0.15, 0.20 and 0.25 at saturation 0.8.
    for (int i = 1; i <= 5; ++i)
        dragTo(&wheel, toPoint(wheel.pointOfHueSaturation(0.25f * i / 5.0f, 0.8f)));
    // Beyond the rim the marker stays on the rim at full saturation.
    dragTo(&wheel, QPoint(80, 0));
    QTest::mouseRelease(&wheel, Qt::LeftButton, Qt::NoModifier, QPoint(80, 0));

    EXPECT_EQ(stop.count(), 1);
    // Five moves on the disc and one to the rim make six; the press may add its own report.
    EXPECT_GE(changed.count(), 6);
    EXPECT_FALSE(wheel.isDragging());
    // The last position (80, 0) is right above the centre (80, 80) of the 160 pixel wheel.
    EXPECT_NEAR(wheel.hue(), 0.25f, 0.01f); // straight up is a quarter turn
    EXPECT_FLOAT_EQ(wheel.saturation(), 1.0f);
    EXPECT_FLOAT_EQ(wheel.value(), 1.0f);
    const QList<QVariant> last = changed.last();
    EXPECT_FLOAT_EQ(last.at(0).toFloat(), wheel.hue());
}

TEST(ColorWheel, RingSetsValueAndGapSnapsToTheNearerEnd)
{
    ColorWheel wheel(nullptr, ColorWheel::ShadedDiscWithRing);
    wheel.resize(160, 160);
    // Hue and saturation start at 0.5 so that the loop can show that presses on the ring leave
    // both alone.
    wheel.setHSVSlot(0.5f, 0.5f, 1.0f);
    const struct {
        const char *name;
        QPoint press;
        float value;
    } cases[] = {
        {"top of the ring", toPoint(wheel.pointOfValue(0.5f)), 0.5f},
        {"start of the ring", toPoint(wheel.pointOfValue(0.0f)), 0.0f},
        {"gap, left of bottom", QPoint(78, 158), 0.0f},
        {"gap, right of bottom", QPoint(82, 158), 1.0f},
    };
    // The cases share one wheel, so each press starts from the value the case before it left.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mousePress(&wheel, Qt::LeftButton, Qt::NoModifier, c.press);
        QTest::mouseRelease(&wheel, Qt::LeftButton, Qt::NoModifier, c.press);
        // The ring points are rounded to whole pixels, hence the tolerance. The two gap presses
        // lie 2 pixels either side of the middle, x = 80, and snap to opposite ends.
        EXPECT_NEAR(wheel.value(), c.value, 0.02f);
        EXPECT_FLOAT_EQ(wheel.hue(), 0.5f);
        EXPECT_FLOAT_EQ(wheel.saturation(), 0.5f);
    }
}

TEST(ColorWheel, SettersReportNothingAndGreyKeepsTheHue)
{
    ColorWheel wheel;
    QSignalSpy changed(&wheel, &ColorWheel::hsvChanged);
    wheel.setHSVSlot(0.3f, 0.7f, 0.6f);
    // A hue of -1 means there is none: the wheel keeps 0.3 but takes over saturation 0 and value
    // 0.4, which the next call raises to 0.9.
    wheel.setHSVSlot(-1.0f, 0.0f, 0.4f); // what QColor answers for a grey
    wheel.setRingValue(0.9f);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FLOAT_EQ(wheel.hue(), 0.3f);
    EXPECT_FLOAT_EQ(wheel.saturation(), 0.0f);
    EXPECT_FLOAT_EQ(wheel.value(), 0.9f);
}

TEST(ColorWheel, TransformChangesWhatIsDrawn)
{
    // The wheel gets a pointer to this object, so it is declared before the wheels and outlives
    // them.
    struct Invert : Vostrek::Colour::TransformI
    {
        void transform(float &r, float &g, float &b) const override
        {
            r = 1.0f - r;
            g = 1.0f - g;
            b = 1.0f - b;
        }
    } invert;
    ColorWheel plain(nullptr, ColorWheel::PlainDisc);
    ColorWheel inverted(&invert, ColorWheel::PlainDisc);
    plain.resize(100, 100);
    inverted.resize(100, 100);
    const QImage a = plain.grab().toImage();
    const QImage b = inverted.grab().toImage();
    // Just inside the rim on the right: red, and cyan through the transform.
    const QColor red = a.pixelColor(95, 50);
    // Inverting red (1, 0, 0) gives cyan (0, 1, 1). The limits of 60 and 200 leave room for a
    // point short of the rim, where the colour is not quite pure.
    const QColor cyan = b.pixelColor(95, 50);
    EXPECT_GT(red.red(), 200);
    EXPECT_LT(red.green(), 60);
    EXPECT_LT(cyan.red(), 60);
    EXPECT_GT(cyan.green(), 200);
}

TEST(ColorControl, UserChangesReachTheClientAndSetColorDoesNot)
{
    RecordingClient client;
    ColorControl control(&client);
    // Locals go in reverse order, so holder takes its child widgets with it while control and
    // client still exist.
    QWidget holder;
    ColorWheel *wheel = control.createColorWheel(&holder);
    Slider *red = control.createRedSlider(Qt::Horizontal, &holder);
    Slider *green = control.createGreenSlider(Qt::Horizontal, &holder);
    // The second call passes no parent and still gets the wheel that sits in holder.
    EXPECT_EQ(control.createColorWheel(), wheel) << "the control makes one wheel";
    red->setGeometry(0, 0, 200, 20);
    green->setGeometry(0, 30, 200, 20);
    wheel->setGeometry(0, 60, 120, 120);

    // The odd alpha of 0.25 makes it visible later whether a slider change carries it along.
    control.setColorRGBA(0.0f, 0.5f, 0.0f, 0.25f);
    EXPECT_TRUE(client.colors.empty());
    EXPECT_NEAR(green->realValue(), 0.5, 1e-6);
    // Pure green lies at 120 of 360 degrees, a third of a turn; the value is the largest channel,
    // 0.5.
    EXPECT_NEAR(wheel->hue(), 1.0f / 3.0f, 1e-4f);
    EXPECT_NEAR(wheel->value(), 0.5f, 1e-4f);

    // Click at the far right of the red track: full red, green unchanged.
    QTest::mousePress(red, Qt::LeftButton, Qt::NoModifier, QPoint(199, 8));
    QTest::mouseRelease(red, Qt::LeftButton, Qt::NoModifier, QPoint(199, 8));
    ASSERT_FALSE(client.colors.empty());
    const QColor last = client.colors.back();
    EXPECT_NEAR(last.redF(), 1.0, 1e-3);
    EXPECT_NEAR(last.greenF(), 0.5, 1e-3);
    EXPECT_NEAR(last.alphaF(), 0.25, 1e-3) << "alpha is kept";
    // A whole click, press and release together, makes one check point.
    EXPECT_EQ(client.checkPoints, 1);
    // The colour is now (1, 0.5, 0), which lies at 30 of 360 degrees, a twelfth of a turn.
    EXPECT_NEAR(wheel->hue(), 1.0f / 12.0f, 1e-3f) << "the wheel follows the slider";
}

TEST(ColorControl, BlackKeepsHueAndSaturation)
{
    RecordingClient client;
    ColorControl control(&client);
    ColorWheel *wheel = control.createColorWheel();
    control.setColorRGBA(0.0f, 0.0f, 1.0f, 1.0f);
    // Black has no hue or saturation of its own, so the wheel keeps those of the blue before it,
    // 240 of 360 degrees and 1, and only the value falls to 0. Otherwise darkening a colour to
    // black would lose it.
    control.setColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_NEAR(wheel->hue(), 2.0f / 3.0f, 1e-4f);
    EXPECT_FLOAT_EQ(wheel->saturation(), 1.0f);
    EXPECT_FLOAT_EQ(wheel->value(), 0.0f);
    // This wheel was made without a parent to delete it, so the test does, while control is still
    // alive.
    delete wheel;
}

TEST(Slider, RealValueIsKeptExactlyAndClickJumps)
{
    Slider slider(Qt::Horizontal);
    slider.setGeometry(0, 0, 204, 20);
    slider.setMaximum(2.0);
    slider.setRealValue(0.12345);
    // QSlider stores a whole-number position; the exact comparison holds only if the real value is
    // kept beside it.
    EXPECT_DOUBLE_EQ(slider.realValue(), 0.12345);

    QSignalSpy pressed(&slider, &QSlider::sliderPressed);
    QSignalSpy released(&slider, &QSlider::sliderReleased);
    QSignalSpy moved(&slider, &QSlider::valueChanged);
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(102, 8));
    dragTo(&slider, QPoint(150, 8));
    // The slider is 204 pixels wide, so x = 500 is far outside it.
    dragTo(&slider, QPoint(500, 8));
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(500, 8));
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(released.count(), 1);
    // The jump on the press and the two drags each change the position.
    EXPECT_GE(moved.count(), 3);
    EXPECT_DOUBLE_EQ(slider.realValue(), 2.0) << "dragging past the end stops at the maximum";
}

TEST(LogSlider, MapsDecadesEvenly)
{
    LogSlider slider(Qt::Horizontal);
    // Five decades, from 0.001 to 100, share 1000 steps, 200 to each. A position is (log10(value)
    // + 3) * 200, so 0.01 gives 200 and 1 gives 600. Values above the range stop at 1000; zero and
    // negative ones, which have no logarithm, go to 0.
    slider.setRealRange(-3, 2, 1000);
    const struct {
        double value;
        int position;
    } cases[] = {{0.001, 0}, {0.01, 200}, {1.0, 600}, {100.0, 1000}, {1000.0, 1000}, {0.0, 0}, {-5.0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        slider.setRealValue(c.value);
        EXPECT_EQ(slider.value(), c.position);
        EXPECT_DOUBLE_EQ(slider.realValue(), c.value) << "the given value, not the rounded one";
    }
    slider.setValue(400); // as a user's move would
    // 400 / 200 - 3 is -1, and 10 to the power of -1 is 0.1. The move must also replace the -5
    // remembered from the last case.
    EXPECT_NEAR(slider.realValue(), 0.1, 1e-12);
}

TEST(LogSlider, EmptyExponentRangeStillMaps)
{
    LogSlider slider(Qt::Horizontal);
    slider.setRealRange(1, 1, 1000);
    // Equal exponents would leave no decade to divide the steps by, so the upper one is raised to
    // 2.
    EXPECT_EQ(slider.highExponent(), 2);
    // The root of 1000 is 10 to the power of 1.5, halfway between the exponents 1 and 2, hence
    // position 500.
    slider.setRealValue(std::sqrt(1000.0));
    EXPECT_EQ(slider.value(), 500);
}

TEST(LogSlider, StyleSheetSetsTickProperties)
{
    LogSlider slider(Qt::Horizontal);
    // Qt style sheets write the :: of a namespaced class as two hyphens.
    slider.setStyleSheet(QStringLiteral("Vostrek--UI--LogSlider { qproperty-drawLogTicks: true; qproperty-tickTextSize: 8;"
                                        " qproperty-tickColor: #404040; qproperty-expTickColor: #707070; }"));
    // qproperty values are applied when the widget is polished, which normally waits until it is
    // shown; this slider never is.
    slider.ensurePolished();
    EXPECT_TRUE(slider.drawLogTicks());
    EXPECT_EQ(slider.tickTextSize(), 8);
    EXPECT_EQ(slider.tickColor(), QColor(0x40, 0x40, 0x40));
    EXPECT_EQ(slider.expTickColor(), QColor(0x70, 0x70, 0x70));
    EXPECT_GT(slider.sizeHint().height(), Slider().sizeHint().height()) << "room for the tick labels";
}
