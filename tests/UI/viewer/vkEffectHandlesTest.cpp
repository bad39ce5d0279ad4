/*
 * Drives the on-image handles of effect parameters with made-up mouse events and checks the effect
 * values, undo steps and grip positions that follow. Each test sets values on an effect, builds a
 * handle on the controller, the view transform and the effect's parameters, and sends it a press,
 * moves and a release through Mouse. The handle turns the pointer's position into a parameter
 * value and writes it through the controller, whose undo stack shows how the writes were grouped.
 * The point handle makes a step for each move, the transform handle one for a whole drag.
 */
#include "UI/vkUITestSupport.h"

#include "UI/common/vkSharedGLWidget.h"
#include "UI/controller/vkProjectController.h"
#include "UI/viewer/vkCentreRadiusCustomHandle.h"
#include "UI/viewer/vkCentreRadiusHandle.h"
#include "UI/viewer/vkTransform2DHandle.h"
#include "UI/viewer/vkViewTransform.h"
#include "UI/viewer/vkViewerHandle.h"

#include "Model/effects/vkEffect.h"
#include "Model/effects/vkEffectLibrary.h"
#include "Model/effects/vkEffectRegistry.h"
#include "Model/looks/vkFilter.h"
#include "Model/project/vkProject.h"

#include <property/vkProperty.h>
#include <property/vkPropertyConverters.h>
#include <property/vkTransform2DPropertyEditor.h>

#include <gtest/gtest.h>

#include <QGraphicsSceneMouseEvent>
#include <QMatrix3x3>
#include <QUndoStack>
#include <QVector2D>

#include <cmath>
#include <memory>

namespace {

using Prax::EffectSP;
using Vostrek::PropertyUI::Property;

// Stays at 600 whatever the project's height; setProjectSize() and at() both rely on it, so they
// have to change together.
constexpr double kViewHeight = 600.0;

// Offers a press, moves and a release to a handle as the view layer does.
class Mouse
{
public:
    explicit Mouse(Prax::ViewerHandle *handle) : m_handle(handle) {}

    bool press(const QPointF &point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMousePress);
        event.setPos(point);
        event.setButton(Qt::LeftButton);
        event.setModifiers(modifiers);
        // An event starts out accepted. With the flag cleared first, it shows after the call
        // whether the handle took the press.
        event.ignore();
        m_handle->mousePressEvent(&event);
        return event.isAccepted();
    }
    void move(const QPointF &point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Position and modifiers are all that is set. With no button reported, a handle cannot
        // tell from this event that a drag is under way; it has to remember the press.
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseMove);
        event.setPos(point);
        event.setModifiers(modifiers);
        m_handle->mouseMoveEvent(&event);
    }
    void release(const QPointF &point)
    {
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseRelease);
        event.setPos(point);
        m_handle->mouseReleaseEvent(&event);
    }

private:
    Prax::ViewerHandle *m_handle;
};

class EffectHandlesTest : public VkUITest::ProjectFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProjectFixture::SetUp());
        sharedGLWidget();
        // The registry is one shared instance, so the effect files are read once and later tests
        // in the same process find the effect already there.
        if (!Prax::EffectRegistry::Instance()->findEffect(QStringLiteral("image")))
            Prax::readAllEffectFiles();
        ASSERT_NO_FATAL_FAILURE(setUpRecordingController());
        vignette = Prax::EffectRegistry::Instance()->createEffect(QStringLiteral("vignette"));
        image = Prax::EffectRegistry::Instance()->createEffect(QStringLiteral("image"));
        ASSERT_TRUE(vignette);
        ASSERT_TRUE(image);
        setProjectSize(QSize(800, 600));
    }

    // An unrotated viewer showing the image at one view pixel a pixel.
    void setProjectSize(const QSize &size)
    {
        project->m_size = size;
        transform.setTransform(QVector2D(0, 0), QVector2D(1, 1), 0);
        transform.setViewRect(QRectF(0, 0, size.width(), kViewHeight));
    }

    Property *parameter(const EffectSP &effect, const char *name) const
    {
        for (Property *property : effect->properties())
            if (property->name == QLatin1String(name))
                return property;
        return nullptr;
    }

    // The item position of a value, as the handles compute it.
    QPointF at(double x, double y) const
    {
        // Values have y upwards, while item y runs downwards from the top of the view. With an 800
        // x 600 project the value 0.5, 0.75 lies at 400, 150; with 1920 x 1080 the centre lies at
        // 960, 60.
        return QPointF(x * project->m_size.width(), kViewHeight - y * project->m_size.height());
    }

    QStringList undoTexts() const
    {
        QStringList texts;
        for (int i = 0; i < controller->undoStack->count(); ++i)
            texts << controller->undoStack->text(i);
        return texts;
    }

    // Splits the effect's transform into offset, angle and scales and returns the x scale. The
    // angle, in degrees, and the y scale are written where a pointer is given. An effect with no
    // stored transform reads as the identity, so its scale is 1.
    double scaleOf(const EffectSP &effect, double *angle = nullptr, double *scaleY = nullptr) const
    {
        double ox, oy, a, sx, sy;
        Vostrek::PropertyUI::Transform2DPropertyEditor::MatrixToXfrm(
            Prax::toMatrix3x3(effect->property(QStringLiteral("uTransform"))), &ox, &oy, &a, &sx, &sy);
        if (angle)
            *angle = a;
        if (scaleY)
            *scaleY = sy;
        return sx;
    }

    ViewTransform transform;
    EffectSP vignette;
    EffectSP image;
};

// A press hits a grip within 5 pixels; each move is one undo step.
TEST_F(EffectHandlesTest, PointHandleHitsWithinFivePixelsAndWritesEveryMove)
{
    vignette->setProperty(QStringLiteral("uCentre"), QVector2D(0.5f, 0.5f));
    Prax::ViewerHandle handle(controller.get(), &transform, vignette, parameter(vignette, "uCentre"));
    handle.updatePosition();
    const QPointF grip = at(0.5, 0.5);
    EXPECT_NEAR(handle.position().x(), grip.x(), 1e-3);
    EXPECT_NEAR(handle.position().y(), grip.y(), 1e-3);

    Mouse mouse(&handle);
    struct Row
    {
        QPointF offset;
        bool hit;
    };
    // The limit itself still hits: 5, 0 and 3, 4 are both exactly 5 away, while 5.1 misses. The
    // centre value 0.5 is exact as a float, so rounding of the stored value cannot tip these
    // cases.
    const Row rows[] = {{{5, 0}, true}, {{0, -5}, true}, {{3, 4}, true}, {{5.1, 0}, false}, {{0, 5.1}, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(row.offset.x()).arg(row.offset.y()).toStdString());
        EXPECT_EQ(mouse.press(grip + row.offset), row.hit);
    }

    const int before = controller->undoStack->count();
    for (int i = 1; i <= 10; ++i)
        mouse.move(grip + QPointF(4 * i, -2 * i));
    mouse.release(grip + QPointF(40, -20));
    ASSERT_EQ(controller->undoStack->count(), before + 10);
    for (int i = before; i < before + 10; ++i)
        EXPECT_EQ(controller->undoStack->text(i), QStringLiteral("Change Centre"));
    const QVector2D centre = Prax::toVector2D(vignette->property(QStringLiteral("uCentre")));
    // The value follows the pointer itself, not the distance moved since the press: the last press
    // that hit was 3, 4 off the grip, and that offset is not taken away. Moving 40 pixels right
    // over a width of 800 adds 0.05, and 20 up over a height of 600 adds about 0.0333.
    EXPECT_NEAR(centre.x(), 0.5 + 40.0 / 800, 1e-4);
    EXPECT_NEAR(centre.y(), 0.5 + 20.0 / 600, 1e-4);
}

TEST(EffectHandleValuesTest, StoredFormsOfPointsAndMatrices)
{
    // Text holds the two numbers with a space between, a single number fills both, and an invalid
    // value reads as 0, 0, or as the identity for a matrix.
    EXPECT_EQ(Prax::toVector2D(QStringLiteral("0.25 0.75")), QVector2D(0.25f, 0.75f));
    EXPECT_EQ(Prax::toVector2D(QVariant::fromValue(0.5f)), QVector2D(0.5f, 0.5f));
    EXPECT_EQ(Prax::toVector2D(QVariant::fromValue(QVector2D(1, 2))), QVector2D(1, 2));
    EXPECT_EQ(Prax::toVector2D(QVariant()), QVector2D(0, 0));
    EXPECT_TRUE(Prax::toMatrix3x3(QVariant()).isIdentity());
    QMatrix3x3 scaled;
    Vostrek::PropertyUI::Transform2DPropertyEditor::XfrmToMatrix(0.25, 0, 0, 2, 3, scaled);
    // The text form goes through decimals, so it is compared with a tolerance; the matrix carried
    // in a QVariant below has to come back exactly.
    const QMatrix3x3 read = Prax::toMatrix3x3(Vostrek::PropertyUI::QMatrix3x3_toString(scaled));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(read.constData()[i], scaled.constData()[i], 1e-5) << i;
    EXPECT_EQ(Prax::toMatrix3x3(QVariant::fromValue(scaled)), scaled);
}

// The radius counts only its vertical distance from the centre, and the
// grip goes back above the centre.
TEST_F(EffectHandlesTest, RadiusFollowsTheVerticalDistanceOnly)
{
    vignette->setProperty(QStringLiteral("uCentre"), QStringLiteral("0.5 0.5"));
    vignette->setProperty(QStringLiteral("uRadius"), 0.25f);
    Prax::CentreRadiusHandle handle(controller.get(), &transform, vignette, parameter(vignette, "uCentre"),
                                    parameter(vignette, "uRadius"));
    handle.updatePosition();
    EXPECT_NEAR(handle.position().y(), at(0.5, 0.75).y(), 1e-3);
    Mouse mouse(&handle);
    ASSERT_TRUE(mouse.press(at(0.5, 0.75)));
    // The pointer is 0.4 to the right of the centre and 0.1 above it; only the 0.1 becomes the
    // radius.
    mouse.move(at(0.9, 0.6));
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Change Radius"));
    EXPECT_NEAR(vignette->property(QStringLiteral("uRadius")).toFloat(), 0.1, 1e-4);
    handle.updatePosition();
    EXPECT_NEAR(handle.position().x(), at(0.5, 0.6).x(), 1e-3);
}

// On a wide project the grip's x is scaled by the shorter side; the value
// is held at its range's ends.
TEST_F(EffectHandlesTest, CustomGripSitsAlongItsDirectionAndClamps)
{
    setProjectSize(QSize(2000, 1000));
    vignette->setProperty(QStringLiteral("uCentre"), QVector2D(0.5f, 0.5f));
    vignette->setProperty(QStringLiteral("uRadius"), 0.4f);
    vignette->setProperty(QStringLiteral("uSoftness"), 0.0);
    Prax::CentreRadiusCustomHandle handle(controller.get(), &transform, vignette, parameter(vignette, "uCentre"),
                                          parameter(vignette, "uRadius"), parameter(vignette, "uSoftness"),
                                          QPointF(0.7, -0.7), QPointF(0.8, -0.8));
    // The first direction belongs to the low end of the softness range. 0.4 * 0.7 is 0.28, and x
    // is then multiplied by 1000 / 2000, giving 0.14. So the grip sits at the value 0.64, 0.22,
    // item point 1280, 380, which is 280 pixels from the centre both across and down. The handle
    // has this position from its constructor; updatePosition() is not called first.
    const QPointF expected = at(0.5 + 0.4 * 0.7 * 0.5, 0.5 - 0.4 * 0.7);
    EXPECT_NEAR(handle.position().x(), expected.x(), 1e-2);
    EXPECT_NEAR(handle.position().y(), expected.y(), 1e-2);

    Mouse mouse(&handle);
    ASSERT_TRUE(mouse.press(expected));
    // Well past the outer end: the grip for a softness of 1 lies 0.4 * 0.8 * 1000, or 320 pixels,
    // out on each axis, and this point is 900 across and 500 down. The centre, used next, falls
    // short of the inner end.
    mouse.move(at(0.95, 0.0));
    EXPECT_DOUBLE_EQ(vignette->property(QStringLiteral("uSoftness")).toDouble(), 1.0);
    mouse.move(at(0.5, 0.5));
    EXPECT_DOUBLE_EQ(vignette->property(QStringLiteral("uSoftness")).toDouble(), 0.0);
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Change Softness"));
}

// Nothing to measure a grip against: the value stays and no step is made
// (never a NaN or an infinity in the effect).
TEST_F(EffectHandlesTest, CustomGripWithoutARadiusOrARangeLeavesTheValue)
{
    vignette->setProperty(QStringLiteral("uCentre"), QVector2D(0.5f, 0.5f));
    vignette->setProperty(QStringLiteral("uRadius"), 0.0f);
    vignette->setProperty(QStringLiteral("uAspect"), 0.25);
    // Shares its name with the effect's own parameter, so a stray write would change the uAspect
    // checked below. Its last three numbers are all 0.5, which leaves a range of no width.
    Property flat(QStringLiteral("uAspect"), QStringLiteral("Aspect"), Vostrek::PropertyUI::kPropertyTypeFloat, 0.5,
                  0.5, 0.5);
    struct Row
    {
        const char *label;
        float radius;
        Property *value;
    };
    const Row rows[] = {{"zero radius", 0.0f, parameter(vignette, "uAspect")}, {"empty range", 0.3f, &flat}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        // Set before the handle is built, since the constructor already works out a position. With
        // a radius of 0 both ends of the grip's path fall on the centre, so its length is 0; with
        // the flat property the path has a length but the range is 0. Dividing by either would
        // give a NaN or an infinity.
        vignette->setProperty(QStringLiteral("uRadius"), row.radius);
        Prax::CentreRadiusCustomHandle handle(controller.get(), &transform, vignette, parameter(vignette, "uCentre"),
                                              parameter(vignette, "uRadius"), row.value, QPointF(0.5, 0),
                                              QPointF(1, 0));
        EXPECT_TRUE(std::isfinite(handle.position().x()));
        const int before = controller->undoStack->count();
        Mouse mouse(&handle);
        ASSERT_TRUE(mouse.press(handle.position()));
        mouse.move(handle.position() + QPointF(30, 0));
        EXPECT_EQ(controller->undoStack->count(), before);
        EXPECT_DOUBLE_EQ(vignette->property(QStringLiteral("uAspect")).toDouble(), 0.25);
    }
}

class TransformHandleTest : public EffectHandlesTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(EffectHandlesTest::SetUp());
        setProjectSize(QSize(1920, 1080));
        // The quotient is written with doubles and comes to 0.5625; with whole numbers it would be
        // 0.
        handle.reset(new Prax::Transform2DHandle(controller.get(), &transform, image, parameter(image, "uTransform"),
                                                 1080.0 / 1920.0, 1.0, parameter(image, "uImage")));
        handle->updatePosition();
    }

    std::unique_ptr<Prax::Transform2DHandle> handle;
};

// A whole drag is one step; undo gives back the value from before the press.
TEST_F(TransformHandleTest, DragIsOneStep)
{
    const QPointF centre = handle->position();
    const int before = controller->undoStack->count();
    Mouse mouse(handle.get());
    ASSERT_TRUE(mouse.press(centre));
    for (int i = 1; i <= 6; ++i)
        mouse.move(centre + QPointF(10 * i, 5 * i));
    mouse.release(centre + QPointF(60, 30));
    ASSERT_EQ(controller->undoStack->count(), before + 1);
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Edit Filter Transform"));
    EXPECT_EQ(handle->activePart(), Prax::Transform2DHandle::NoPart);
    controller->undoStack->undo();
    // An unset transform also reads as the identity, so this holds whether undo puts back a stored
    // identity or no value.
    EXPECT_TRUE(Prax::toMatrix3x3(image->property(QStringLiteral("uTransform"))).isIdentity());

    // A press on no grip opens nothing, and its release closes nothing.
    EXPECT_FALSE(mouse.press(centre + QPointF(200, 200)));
    mouse.release(centre + QPointF(200, 200));
    // QUndoStack gives an empty undoText() while a macro is open, so seeing this command's own
    // text shows that the drag left nothing open.
    controller->setObjectProperty(QVector<EffectSP>{image}, QStringLiteral("uOpacity"), QStringLiteral("Opacity"),
                                  0.5, false, nullptr);
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Change Opacity"));
}

// Grips close together go to the first in the order centre, rotation,
// scale X, scale Y, corner.
TEST_F(TransformHandleTest, GripsAreTriedInOrder)
{
    struct Row
    {
        const char *label;
        double scale;
        QPointF (Prax::Transform2DHandle::*arm)() const;
        int part;
    };
    // A null arm stands for the centre. At a scale of 0.001 the grips crowd together there, so the
    // press could belong to several of them and goes to the first one tried.
    const Row rows[] = {
        {"tiny: the centre", 0.001, nullptr, Prax::Transform2DHandle::PositionPart},
        {"rotation", 1.0, &Prax::Transform2DHandle::rotationArm, Prax::Transform2DHandle::RotationPart},
        {"scale x", 1.0, &Prax::Transform2DHandle::scaleXArm, Prax::Transform2DHandle::ScaleXPart},
        {"scale y", 1.0, &Prax::Transform2DHandle::scaleYArm, Prax::Transform2DHandle::ScaleYPart},
        {"corner", 1.0, &Prax::Transform2DHandle::cornerArm, Prax::Transform2DHandle::ScalePart},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        QMatrix3x3 m;
        Vostrek::PropertyUI::Transform2DPropertyEditor::XfrmToMatrix(0, 0, 0, row.scale, row.scale, m);
        image->setProperty(QStringLiteral("uTransform"), QVariant::fromValue(m));
        // The matrix was written straight to the effect, so the handle is brought up to date
        // before its position and arm are used to aim the press.
        handle->updatePosition();
        const QPointF point = handle->position() + (row.arm ? (handle.get()->*row.arm)() : QPointF());
        Mouse mouse(handle.get());
        ASSERT_TRUE(mouse.press(point + QPointF(1, 1)));
        EXPECT_EQ(handle->activePart(), row.part);
        mouse.release(point);
    }
}

// The rotation grip dragged to the right of the centre gives 90 degrees,
// straight up 0.
TEST_F(TransformHandleTest, RotationFollowsTheGrip)
{
    const QPointF centre = handle->position();
    Mouse mouse(handle.get());
    ASSERT_TRUE(mouse.press(centre + handle->rotationArm()));
    // Item y grows downwards, so the 0, -150 used below is straight up, and angles run clockwise
    // from there. The pointer's direction gives the angle; it need not stay at the arm's length.
    mouse.move(centre + QPointF(150, 0));
    double angle = 0;
    scaleOf(image, &angle);
    EXPECT_NEAR(angle, 90.0, 1e-3);
    mouse.move(centre + QPointF(0, -150));
    scaleOf(image, &angle);
    EXPECT_NEAR(angle, 0.0, 1e-3);
    mouse.release(centre);
}

// With Shift the corner keeps the ratio it had at the press; across the
// centre a scale stays positive.
TEST_F(TransformHandleTest, ScalesKeepRatioAndSign)
{
    QMatrix3x3 m;
    Vostrek::PropertyUI::Transform2DPropertyEditor::XfrmToMatrix(0, 0, 0, 0.5, 0.25, m);
    image->setProperty(QStringLiteral("uTransform"), QVariant::fromValue(m));
    handle->updatePosition();
    const QPointF centre = handle->position();
    Mouse mouse(handle.get());
    ASSERT_TRUE(mouse.press(centre + handle->cornerArm()));
    // The modifier comes with the move and not with the press, so it can change within a drag:
    // here 0.5 / 0.25 keeps the ratio at 2, and the next move, without Shift, lets the two scales
    // part.
    mouse.move(centre + QPointF(300, 40), Qt::ShiftModifier);
    double scaleY = 0;
    const double scaleX = scaleOf(image, nullptr, &scaleY);
    EXPECT_NEAR(scaleX / scaleY, 2.0, 1e-3);
    mouse.move(centre + QPointF(300, 40));
    // Fetched in a statement of its own: inside one expression, the order of this call and the
    // read of scaleY would not be fixed.
    scaleOf(image, nullptr, &scaleY);
    EXPECT_GT(std::fabs(scaleOf(image) / scaleY - 2.0), 0.1);
    mouse.release(centre);

    ASSERT_TRUE(mouse.press(handle->position() + handle->scaleXArm()));
    // The first point lies on the far side of the centre, the second exactly on it. A scale of 0
    // would leave a matrix that cannot be inverted, so a small positive scale of at least 0.0001
    // has to remain.
    for (const double x : {-40.0, 0.0})
        mouse.move(centre + QPointF(x, 0));
    mouse.release(centre);
    EXPECT_GE(scaleOf(image), 0.0001);
    EXPECT_LT(scaleOf(image), 0.01);
}

// Dropping the handles mid-drag ends the drag: the next command is a step
// of its own.
TEST_F(TransformHandleTest, EndingADragClosesItsStep)
{
    const QPointF centre = handle->position();
    Mouse mouse(handle.get());
    ASSERT_TRUE(mouse.press(centre));
    mouse.move(centre + QPointF(20, 0));
    handle->endDrag();
    EXPECT_EQ(handle->activePart(), Prax::Transform2DHandle::NoPart);
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Edit Filter Transform"));
    controller->setObjectProperty(QVector<EffectSP>{image}, QStringLiteral("uOpacity"), QStringLiteral("Opacity"),
                                  0.5, false, nullptr);
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Change Opacity"));
    // The late release finds no drag to end and has to leave the stack as it is.
    mouse.release(centre);
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Change Opacity"));
}

} // namespace
