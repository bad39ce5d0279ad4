/*
 * Drives a PanZoomLayer with synthetic mouse, wheel and gesture events and checks the
 * ViewTransform it edits, then checks the custom cursors on their own. Mouse and wheel events go
 * through the QGraphicsScene, so hit testing and mouse grabbing take part; gestures and painting
 * call the layer directly. The fixture's transform is the shared state: tests set it, send events,
 * then read zoom, translation and rotation back from it. Events use item coordinates with y down
 * while the transform uses view coordinates with y up, so item (x, y) in the 800x600 layer is view
 * (x, 600 - y). A drag must run press, move, release, because the mode is chosen at the press.
 */
#include "UI/viewer/vkCustomCursor.h"
#include "UI/viewer/vkPanZoomLayer.h"
#include "UI/viewer/vkViewTransform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBitmap>
#include <QGestureEvent>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QImage>
#include <QPainter>
#include <QPanGesture>
#include <QPinchGesture>

#include <cmath>
#include <vector>

using Vostrek::UI::PanZoomLayer;

namespace {

// Records the presses that reach it from beneath the layer.
class PressRecorder : public QGraphicsRectItem
{
public:
    explicit PressRecorder(const QRectF &rect) : QGraphicsRectItem(rect) {}
    int presses = 0;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override
    {
        // Accepting makes this item the scene's mouse grabber. The base class ignores a press on
        // an item that is neither selectable nor movable, and the scene would then leave it
        // without the grab.
        ++presses;
        event->accept();
    }
};

// A 800x600 layer over a 1920x1080 image in a scene, with a recorder
// beneath it, as the viewer stacks them.
class PanZoomLayerTest : public ::testing::Test
{
protected:
    // The scene takes ownership of both items, so the raw pointers are never deleted here.
    // Siblings with equal z stack in insertion order, so the recorder has to be added first to lie
    // under the layer. The transform reset has to follow setGeometry, since resizing the layer
    // changes the translation.
    void SetUp() override
    {
        m_recorder = new PressRecorder(QRectF(0, 0, 800, 600));
        m_scene.addItem(m_recorder);
        m_layer = new PanZoomLayer(&m_transform);
        m_layer->setImageSize(QSize(1920, 1080));
        m_scene.addItem(m_layer);
        m_layer->setGeometry(QRectF(0, 0, 800, 600));
        m_scene.setSceneRect(0, 0, 800, 600);
        // The first layout's growth from nothing moves the image; start clean.
        m_transform.setTransform(QVector2D(0.0f, 0.0f), QVector2D(1.0f, 1.0f), 0.0f);
    }

    // Builds one scene mouse event and returns whether it was accepted. Position and scene
    // position can be the same because the layer sits at the scene origin without a transform of
    // its own.
    bool mouse(QEvent::Type type, const QPointF &pos, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(pos);
        event.setPos(pos);
        event.setScreenPos(pos.toPoint());
        event.setButton(button);
        event.setButtons(buttons);
        event.setModifiers(modifiers);
        // Remembered from the press so that later moves and the release can report where the drag
        // began.
        if (type == QEvent::GraphicsSceneMousePress)
            m_pressAt = pos;
        // A move has no button of its own, so its press point is stored under the left button; a
        // press or release stores it under the button it names.
        event.setButtonDownScenePos(button == Qt::NoButton ? Qt::LeftButton : button, m_pressAt);
        event.setButtonDownPos(button == Qt::NoButton ? Qt::LeftButton : button, m_pressAt);
        // Starts out unaccepted so that the returned flag reflects what the event's handling
        // decided, not the default of a new event.
        event.setAccepted(false);
        QApplication::sendEvent(&m_scene, &event);
        return event.isAccepted();
    }

    void press(const QPointF &pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::GraphicsSceneMousePress, pos, button, button, modifiers);
    }
    // A move changes no button, so the button is NoButton and the held one appears only in the set
    // of pressed buttons.
    void move(const QPointF &pos, Qt::MouseButton held, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::GraphicsSceneMouseMove, pos, Qt::NoButton, held, modifiers);
    }
    // Passing no remaining buttons makes the scene drop the implicit mouse grab. A test that
    // skipped this would have its next press delivered to the old grabber, whatever lies under the
    // pointer.
    void release(const QPointF &pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::GraphicsSceneMouseRelease, pos, button, Qt::NoButton, modifiers);
    }

    // Sends one wheel event and returns whether it was accepted. Qt counts delta in eighths of a
    // degree, so 120 is one notch of an ordinary wheel. The default position is the layer's
    // centre, which is (400, 300) in both item and view coordinates.
    bool wheel(int delta, Qt::Orientation orientation = Qt::Vertical,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QPointF &pos = QPointF(400, 300))
    {
        QGraphicsSceneWheelEvent event(QEvent::GraphicsSceneWheel);
        event.setScenePos(pos);
        event.setPos(pos);
        event.setDelta(delta);
        event.setOrientation(orientation);
        event.setModifiers(modifiers);
        event.setAccepted(false);
        QApplication::sendEvent(&m_scene, &event);
        return event.isAccepted();
    }

    // Declared before the scene so that it is destroyed after it: the layer is given this object's
    // address and lives until the scene deletes its items.
    ViewTransform m_transform;
    QGraphicsScene m_scene;
    PanZoomLayer *m_layer = nullptr;
    PressRecorder *m_recorder = nullptr;
    QPointF m_pressAt;
};

// The modifiers must match as a whole set. Alt with the left button pans, but adding Shift gives
// None, so a press with an extra modifier starts no drag. Shift gets its meaning only once a drag
// is under way, as the axis lock test shows.
TEST_F(PanZoomLayerTest, ModeTableTestsTheModifiersExactly)
{
    const struct {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        PanZoomLayer::InteractionMode mode;
    } cases[] = {
        {Qt::MiddleButton, Qt::NoModifier, PanZoomLayer::Pan},
        {Qt::MiddleButton, Qt::AltModifier, PanZoomLayer::Zoom},
        {Qt::LeftButton, Qt::AltModifier, PanZoomLayer::Pan},
        {Qt::LeftButton, Qt::ControlModifier, PanZoomLayer::ZoomBox},
        {Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, PanZoomLayer::Rotate},
        {Qt::LeftButton, Qt::NoModifier, PanZoomLayer::None},
        {Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier, PanZoomLayer::None},
        {Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, PanZoomLayer::None},
        {Qt::MiddleButton, Qt::ShiftModifier, PanZoomLayer::None},
        {Qt::RightButton, Qt::NoModifier, PanZoomLayer::None},
        {Qt::RightButton, Qt::AltModifier, PanZoomLayer::None},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << int(c.button) << " modifiers " << int(c.modifiers));
        EXPECT_EQ(PanZoomLayer::interactionModeFor(c.button, c.modifiers), c.mode);
    }
}

TEST_F(PanZoomLayerTest, PlainLeftPressReachesTheItemBeneath)
{
    press(QPointF(100, 100), Qt::LeftButton);
    EXPECT_EQ(m_recorder->presses, 1);
    EXPECT_EQ(m_layer->mode(), PanZoomLayer::None);
    EXPECT_EQ(m_scene.mouseGrabberItem(), m_recorder);
    // Frees the recorder's grab; otherwise the scene would hand the Alt press below straight to
    // the recorder and raise its count.
    release(QPointF(100, 100), Qt::LeftButton);

    press(QPointF(100, 100), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(m_recorder->presses, 1);
    EXPECT_EQ(m_scene.mouseGrabberItem(), m_layer);
    release(QPointF(100, 100), Qt::LeftButton, Qt::AltModifier);
}

TEST_F(PanZoomLayerTest, MiddleClickFitsAndMiddleDragPans)
{
    m_transform.setTransform(QVector2D(35.0f, -20.0f), QVector2D(2.0f, 2.0f), 10.0f);
    press(QPointF(300, 200), Qt::MiddleButton);
    // One pixel of travel between press and release still counts as a click, which fits the image.
    // The fit also clears the 10 degree rotation set above.
    release(QPointF(301, 200), Qt::MiddleButton);
    ViewTransform fitted;
    // The expected values come from the same fit computation on a separate transform, which is why
    // they can be compared exactly.
    fitted.fit(QRectF(0, 0, 1920, 1080), QRectF(0, 0, 800, 600), ViewTransform::Fit);
    EXPECT_EQ(m_transform.scale(), fitted.scale());
    EXPECT_EQ(m_transform.translation(), fitted.translation());
    EXPECT_FLOAT_EQ(m_transform.rotation(), 0.0f);
    EXPECT_EQ(m_layer->mode(), PanZoomLayer::None);

    // The drag starts from the fitted state. A drag that ended in another fit would bring the
    // translation back to this value, so the check below also shows that a real drag does not fit.
    const QVector2D before = m_transform.translation();
    press(QPointF(300, 200), Qt::MiddleButton);
    move(QPointF(340, 180), Qt::MiddleButton);
    release(QPointF(340, 180), Qt::MiddleButton);
    // Item y runs down, view y up.
    EXPECT_EQ(m_transform.translation(), before + QVector2D(40.0f, 20.0f));
    EXPECT_EQ(m_transform.scale(), fitted.scale());
}

// The pan is measured from the press, not from the previous move, and the lock only masks one
// component of that total. Lock 1 keeps x, 2 keeps y and 0 is free.
TEST_F(PanZoomLayerTest, ShiftLocksThePanToItsFirstAxis)
{
    press(QPointF(200, 200), Qt::LeftButton, Qt::AltModifier);
    // The offset from the press is (2, -10), so y is larger and the lock becomes 2; the 2 pixels
    // of x are dropped.
    move(QPointF(202, 190), Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(m_layer->axisLock(), 2);
    EXPECT_EQ(m_transform.translation(), QVector2D(0.0f, 10.0f));
    // The offset is now (60, -15). The lock stays on y even though x is larger, because it was
    // settled when Shift was first seen.
    move(QPointF(260, 185), Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(m_transform.translation(), QVector2D(0.0f, 15.0f));
    // Releasing Shift clears the lock, and the x travel withheld so far appears at once: the same
    // pointer position now gives (60, 15).
    move(QPointF(260, 185), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(m_layer->axisLock(), 0);
    EXPECT_EQ(m_transform.translation(), QVector2D(60.0f, 15.0f));
    // Pressing Shift again picks an axis afresh, this time x. The y translation returns to its
    // value at the press, so the 15 gained earlier is gone.
    move(QPointF(290, 183), Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(m_layer->axisLock(), 1);
    EXPECT_EQ(m_transform.translation(), QVector2D(90.0f, 0.0f));
    release(QPointF(290, 183), Qt::LeftButton, Qt::AltModifier);
}

TEST_F(PanZoomLayerTest, RotateDragSnapsWhileControlIsHeld)
{
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::AltModifier;
    press(QPointF(400, 300), Qt::LeftButton, both);
    EXPECT_EQ(m_layer->mode(), PanZoomLayer::Rotate);
    // The image point under the press, taken before any rotation, so that the end of the test can
    // see whether it moved on screen.
    const QPointF pivot = m_transform.inverseMatrix().map(QPointF(400, 300));
    move(QPointF(420, 300), Qt::LeftButton, both);
    // Horizontal travel turns one degree per pixel. The 40 pixels so far mean 40 degrees, which
    // Control snaps to 45.
    move(QPointF(440, 300), Qt::LeftButton, both);
    EXPECT_FLOAT_EQ(m_transform.rotation(), 45.0f);
    // Same position without Control: the rotation goes back to 40, so the unsnapped angle has to
    // be kept apart from the snapped one. Left with Alt would pan if pressed now, but the running
    // drag stays a rotation.
    move(QPointF(440, 300), Qt::LeftButton, Qt::AltModifier);
    EXPECT_FLOAT_EQ(m_transform.rotation(), 40.0f);
    release(QPointF(440, 300), Qt::LeftButton, Qt::AltModifier);
    // The pressed point stays put.
    const QPointF shown = m_transform.matrix().map(pivot);
    EXPECT_NEAR(shown.x(), 400.0, 1e-3);
    EXPECT_NEAR(shown.y(), 300.0, 1e-3);
}

// From zoom 1 whole notches walk a fixed ladder instead of multiplying by a constant. The way down
// uses reciprocals and is not the mirror of the way up: the first notch up gives 1.3, the first
// notch down 1 / 1.1. The tolerance scales with the expected zoom because the values span more
// than two decades.
TEST_F(PanZoomLayerTest, WheelNotchesStepThroughRoundZooms)
{
    const std::vector<float> up = {1.3f, 1.5f, 1.8f, 2.2f, 2.6f, 3.1f, 3.7f, 4.4f,
                                   5.2f, 6.2f, 7.3f, 8.7f, 10.0f, 12.0f, 15.0f, 17.0f};
    for (size_t i = 0; i < up.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "notch +" << i + 1);
        EXPECT_TRUE(wheel(120));
        EXPECT_NEAR(m_transform.zoom(), up[i], up[i] * 1e-5);
    }
    // Back to zoom 1, since the downward list is counted from there and not from the 17 reached
    // above.
    m_transform.setTransform(QVector2D(0.0f, 0.0f), QVector2D(1.0f, 1.0f), 0.0f);
    const std::vector<float> down = {10.0f / 11, 10.0f / 13, 10.0f / 15, 10.0f / 18, 10.0f / 22, 10.0f / 26,
                                     10.0f / 31, 10.0f / 37, 10.0f / 44, 10.0f / 52, 10.0f / 62, 10.0f / 73,
                                     10.0f / 87, 0.1f,       1.0f / 12,  1.0f / 15};
    for (size_t i = 0; i < down.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "notch -" << i + 1);
        EXPECT_TRUE(wheel(-120));
        EXPECT_NEAR(m_transform.zoom(), down[i], down[i] * 1e-5);
    }
}

// Steps other than a plain whole notch zoom by 1 + 0.1 * |delta| / 120, and a negative delta
// divides by it: 60 gives 1.05 and -60 gives 1 / 1.05. A horizontal wheel event is still accepted
// although it changes nothing.
TEST_F(PanZoomLayerTest, FineWheelAndIgnoredWheel)
{
    const struct {
        const char *name;
        int delta;
        Qt::Orientation orientation;
        Qt::KeyboardModifiers modifiers;
        float zoom;
    } cases[] = {
        {"half notch", 60, Qt::Vertical, Qt::NoModifier, 1.05f},
        {"half notch back", -60, Qt::Vertical, Qt::NoModifier, 1.0f / 1.05f},
        {"Alt takes the fine path", 120, Qt::Vertical, Qt::AltModifier, 1.1f},
        {"horizontal changes nothing", 120, Qt::Horizontal, Qt::NoModifier, 1.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_transform.setTransform(QVector2D(0.0f, 0.0f), QVector2D(1.0f, 1.0f), 0.0f);
        // Item y 150 is view y 450. The image point there must stay under the pointer through the
        // zoom.
        const QPointF under = m_transform.inverseMatrix().map(QPointF(250, 600 - 150));
        EXPECT_TRUE(wheel(c.delta, c.orientation, c.modifiers, QPointF(250, 150)));
        EXPECT_NEAR(m_transform.zoom(), c.zoom, 1e-6);
        const QPointF shown = m_transform.matrix().map(under);
        EXPECT_NEAR(shown.x(), 250.0, 1e-3);
        EXPECT_NEAR(shown.y(), 450.0, 1e-3);
    }
    // The transform is reset for each row, so this looks at the last one alone: the horizontal
    // wheel must not pan either.
    EXPECT_EQ(m_transform.translation(), QVector2D(0.0f, 0.0f));
}

TEST_F(PanZoomLayerTest, ZoomBoxZoomsIntoTheBoxUnlessItIsTooSmall)
{
    press(QPointF(100, 100), Qt::LeftButton, Qt::ControlModifier);
    // The box is 200 pixels tall but only 1 wide, so being small in one direction is enough to
    // discard it and leave the transform alone.
    move(QPointF(101, 300), Qt::LeftButton, Qt::ControlModifier);
    release(QPointF(101, 300), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(m_transform.scale(), QVector2D(1.0f, 1.0f));
    EXPECT_EQ(m_transform.translation(), QVector2D(0.0f, 0.0f));
    EXPECT_EQ(m_layer->mode(), PanZoomLayer::None);

    // A 200x150 drag from item (100, 100): in view coordinates the corner
    // (100, 500) with height -150, which QRect normalises to y 349..500.
    press(QPointF(100, 100), Qt::LeftButton, Qt::ControlModifier);
    move(QPointF(300, 250), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(m_layer->zoomBoxRect(), QRect(QPoint(100, 349), QPoint(299, 500)));
    release(QPointF(300, 250), Qt::LeftButton, Qt::ControlModifier);
    // QRect's bottom edge is inclusive, so the height is 500 - 349 + 1 = 152 and the width 200.
    // The zoom is the smaller of 800 / 200 = 4 and 600 / 152, about 3.95, so the whole box stays
    // visible.
    EXPECT_FLOAT_EQ(m_transform.zoom(), 600.0f / 152.0f);
    // The box's centre (199, 424) in integer halves comes to the centre.
    const QPointF shown = m_transform.matrix().map(QPointF(199, 424));
    EXPECT_NEAR(shown.x(), 400.0, 1e-3);
    EXPECT_NEAR(shown.y(), 300.0, 1e-3);
}

TEST_F(PanZoomLayerTest, ZoomDragIsOnePercentPerPixelAboutThePress)
{
    press(QPointF(200, 100), Qt::MiddleButton, Qt::AltModifier);
    EXPECT_EQ(m_layer->mode(), PanZoomLayer::Zoom);
    const QPointF under = m_transform.inverseMatrix().map(QPointF(200, 500));
    move(QPointF(210, 130), Qt::MiddleButton, Qt::AltModifier);
    EXPECT_NEAR(m_transform.zoom(), 1.1f, 1e-6);
    // Each move multiplies by 1 plus a hundredth of its own x step. Going 10 right and 5 back
    // gives 1.1 * 0.95 = 1.045, not the 1.05 that the net 5 pixels would give. The 30 pixels of y
    // travel have no effect.
    move(QPointF(205, 130), Qt::MiddleButton, Qt::AltModifier);
    EXPECT_NEAR(m_transform.zoom(), 1.1f * 0.95f, 1e-6);
    release(QPointF(205, 130), Qt::MiddleButton, Qt::AltModifier);
    const QPointF shown = m_transform.matrix().map(under);
    EXPECT_NEAR(shown.x(), 200.0, 1e-3);
    EXPECT_NEAR(shown.y(), 500.0, 1e-3);
    EXPECT_EQ(m_layer->mode(), PanZoomLayer::None);
}

TEST_F(PanZoomLayerTest, SlotsZoomAboutTheCentreAndFit)
{
    // The fits centre the image; the zooms keep the image point at the
    // centre.
    const struct {
        const char *name;
        void (*slot)(PanZoomLayer *);
        float zoom;
        bool fits;
    } cases[] = {
        {"zoom in", [](PanZoomLayer *layer) { layer->zoomIn(); }, 2.0f, false},
        {"zoom out", [](PanZoomLayer *layer) { layer->zoomOut(); }, 0.5f, false},
        {"actual size", [](PanZoomLayer *layer) { layer->zoomToActualSize(); }, 1.0f, false},
        {"half size", [](PanZoomLayer *layer) { layer->zoomToHalfSize(); }, 0.5f, false},
        {"quarter size", [](PanZoomLayer *layer) { layer->zoomToQuarterSize(); }, 0.25f, false},
        // 1920x1080 in 800x600: min(0.4167, 0.5556) -> 1/3 for fit.
        {"fit", [](PanZoomLayer *layer) { layer->zoomToFit(); }, 1.0f / 3.0f, true},
        {"fill", [](PanZoomLayer *layer) { layer->zoomToFill(); }, 800.0f / 1920.0f, true},
        {"fit width", [](PanZoomLayer *layer) { layer->zoomToFitWidth(); }, 800.0f / 1920.0f, true},
        {"fit height", [](PanZoomLayer *layer) { layer->zoomToFitHeight(); }, 600.0f / 1080.0f, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from scale 1 again, so the expected zooms of zoom in and zoom out do
        // not depend on the rows before them.
        m_transform.setTransform(QVector2D(30.0f, 40.0f), QVector2D(1.0f, 1.0f), 0.0f);
        const QPointF centreImage = m_transform.inverseMatrix().map(QPointF(400, 300));
        c.slot(m_layer);
        EXPECT_NEAR(m_transform.zoom(), c.zoom, 1e-6);
        const bool fits = c.fits;
        // After a fit the image's own centre, (960, 540) for 1920x1080, must be in the middle;
        // after a plain zoom it is whatever image point was there before.
        const QPointF shown = m_transform.matrix().map(fits ? QPointF(960, 540) : centreImage);
        EXPECT_NEAR(shown.x(), 400.0, 1e-3);
        EXPECT_NEAR(shown.y(), 300.0, 1e-3);
    }
    m_transform.setTransform(QVector2D(30.0f, 40.0f), QVector2D(0.5f, 0.5f), 0.0f);
    m_layer->centreInViewer();
    const QPointF centre = m_transform.matrix().map(QPointF(960, 540));
    EXPECT_NEAR(centre.x(), 400.0, 1e-3);
    EXPECT_NEAR(centre.y(), 300.0, 1e-3);
}

TEST_F(PanZoomLayerTest, GrowingTheLayerKeepsTheImageCentred)
{
    m_transform.setTransform(QVector2D(10.0f, 20.0f), QVector2D(1.0f, 1.0f), 0.0f);
    // Half of the growth goes into the translation: 200 wider and 100 taller adds (100, 50) to
    // (10, 20).
    m_layer->setGeometry(QRectF(0, 0, 1000, 700));
    EXPECT_EQ(m_transform.translation(), QVector2D(110.0f, 70.0f));
}

TEST_F(PanZoomLayerTest, GesturesPinchAndPan)
{
    QPinchGesture pinch;
    pinch.setLastScaleFactor(1.25);
    // The layer zooms by the ratio of the current to the last scale factor, 1.5 / 1.25 = 1.2, not
    // by the current factor itself.
    pinch.setScaleFactor(1.5);
    pinch.setCenterPoint(QPointF(200, 100));
    const QPointF under = m_transform.inverseMatrix().map(QPointF(200, 500));
    QGestureEvent pinchEvent(QList<QGesture *>() << &pinch);
    // Sent straight to the layer, without the scene's gesture recognition. Both the event and the
    // gesture inside it are expected to be accepted.
    EXPECT_TRUE(m_layer->event(&pinchEvent));
    EXPECT_TRUE(pinchEvent.isAccepted(&pinch));
    EXPECT_NEAR(m_transform.zoom(), 1.2f, 1e-6);
    const QPointF shown = m_transform.matrix().map(under);
    EXPECT_NEAR(shown.x(), 200.0, 1e-3);
    EXPECT_NEAR(shown.y(), 500.0, 1e-3);

    const QVector2D before = m_transform.translation();
    QPanGesture pan;
    pan.setLastOffset(QPointF(0, 0));
    // The step is the offset minus the last offset, (7, -3), and it is subtracted in both axes. In
    // x this runs opposite to a mouse drag, where moving right raises the translation.
    pan.setOffset(QPointF(7, -3));
    QGestureEvent panEvent(QList<QGesture *>() << &pan);
    EXPECT_TRUE(m_layer->event(&panEvent));
    EXPECT_TRUE(panEvent.isAccepted(&pan));
    EXPECT_EQ(m_transform.translation(), before + QVector2D(-7.0f, 3.0f));
}

TEST_F(PanZoomLayerTest, ReadoutShowsOnlyDuringADrag)
{
    QImage idle(800, 600, QImage::Format_ARGB32_Premultiplied);
    idle.fill(Qt::transparent);
    {
        QPainter painter(&idle);
        // The option and widget are null, so paint has to work without either of them.
        m_layer->paint(&painter, nullptr, nullptr);
    }
    EXPECT_EQ(idle, [] {
        QImage empty(800, 600, QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        return empty;
    }());

    press(QPointF(100, 100), Qt::LeftButton, Qt::ControlModifier);
    move(QPointF(300, 250), Qt::LeftButton, Qt::ControlModifier);
    QImage box(800, 600, QImage::Format_ARGB32_Premultiplied);
    box.fill(Qt::black);
    {
        QPainter painter(&box);
        m_layer->paint(&painter, nullptr, nullptr);
    }
    // The box is painted in item coordinates, y down: it covers about (100, 100) to (300, 250), so
    // (200, 200) is inside and tinted, while (400, 400) keeps the black background.
    EXPECT_EQ(box.pixel(200, 200), QColor(96, 96, 96).rgb());
    EXPECT_EQ(box.pixel(400, 400), QColor(Qt::black).rgb());
    release(QPointF(300, 250), Qt::LeftButton, Qt::ControlModifier);
}

// Cursors carry pixmaps, so a QGuiApplication has to exist before this runs. The hot spot is
// listed for each kind because it is not always the middle: the 25x25 zoom cursor uses (9, 9), the
// other cursors of that size (12, 12).
TEST(CustomCursorTest, CursorsComeFromTheBuiltInImagesWithTheirHotSpots)
{
    const struct {
        Vostrek::UI::CustomCursor kind;
        QSize size;
        QPoint hotSpot;
    } cases[] = {
        {Vostrek::UI::CursorCross, QSize(17, 17), QPoint(9, 9)},
        {Vostrek::UI::CursorMove, QSize(25, 25), QPoint(12, 12)},
        {Vostrek::UI::CursorMoveDuplicate, QSize(25, 25), QPoint(12, 12)},
        {Vostrek::UI::CursorSizeAll, QSize(25, 25), QPoint(12, 12)},
        {Vostrek::UI::CursorZoom, QSize(25, 25), QPoint(9, 9)},
        {Vostrek::UI::CursorTranslate, QSize(25, 25), QPoint(12, 12)},
        {Vostrek::UI::CursorRotateNE, QSize(16, 16), QPoint(9, 6)},
        {Vostrek::UI::CursorRotateNW, QSize(16, 16), QPoint(6, 9)},
        {Vostrek::UI::CursorRotateSW, QSize(16, 16), QPoint(6, 9)},
        {Vostrek::UI::CursorRotateSE, QSize(16, 16), QPoint(9, 9)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind));
        const QCursor cursor = Vostrek::UI::customCursor(c.kind);
        EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
        EXPECT_EQ(cursor.pixmap().size(), c.size);
        EXPECT_EQ(cursor.hotSpot(), c.hotSpot);
        // A second request gives the same image.
        EXPECT_EQ(Vostrek::UI::customCursor(c.kind).pixmap().cacheKey(), cursor.pixmap().cacheKey());
    }
}

} // namespace
