/*
 * Pins down the arithmetic of ViewTransform, which maps image coordinates to view coordinates by a
 * scale, a rotation and a translation. Most tests put a transform into a known state, apply one
 * operation and then either read the zoom or scale or map a point through matrix() and compare
 * where it lands. Zooming is checked to stay between 0.01 and 128 and to hold the image point
 * under the cursor. The remaining tests cover fitting, centring and the cases in which a call has
 * nothing sensible to compute.
 */
#include "UI/viewer/vkViewTransform.h"

#include <gtest/gtest.h>

#include <QPointF>
#include <QRectF>
#include <QVector2D>

#include <cmath>
#include <vector>

namespace {

// The tests that use this point read only the zoom or the scale and no position, so its value does
// not affect what they expect.
const QPointF kCentre(400.0, 300.0);

TEST(ViewTransformTest, ZoomInClimbsTheLadderToTheClampAndStays)
{
    ViewTransform transform;
    // From 2 on, each rung is the one before times the square root of 2, rounded: 16 gives 22.6,
    // so 23, and 23 gives 32.5, so 33. 93 would give 131.5, so the clamp at 128 takes over, and
    // the repeated last entry checks that one more step stays there.
    const std::vector<float> expected = {2, 3, 4, 6, 8, 11, 16, 23, 33, 47, 66, 93, 128, 128};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i + 1);
        transform.zoomIn(kCentre);
        EXPECT_NEAR(transform.zoom(), expected[i], expected[i] * 1e-5);
    }
}

TEST(ViewTransformTest, ZoomOutDescendsTheLadderToTheClampAndStays)
{
    ViewTransform transform;
    // The rungs below 1 are the reciprocals of those above it, so zooming out passes 1/2, 1/3, 1/4
    // and so on.
    const std::vector<float> denominators = {2, 3, 4, 6, 8, 11, 16, 23, 33, 47, 66, 93};
    for (size_t i = 0; i < denominators.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i + 1);
        transform.zoomOut(kCentre);
        EXPECT_NEAR(transform.zoom(), 1.0f / denominators[i], 1e-6);
    }
    // After 1/93, about 0.0108, the next rung would lie below 0.01. The first of these steps lands
    // on the minimum and the second must stay there.
    for (int i = 0; i < 2; ++i) {
        transform.zoomOut(kCentre);
        EXPECT_NEAR(transform.zoom(), 0.01f, 1e-7);
    }
}

TEST(ViewTransformTest, ZoomOutBetweenTheRungs)
{
    // Above 1 a fractional zoom first drops to the whole number below, 5.5 to 5, while the whole
    // number 6 goes down a rung to 4. Below 1 the reciprocal decides: 1/0.75 is 1.33, which leads
    // to 2 and a zoom of 0.5, and 1/0.45 is 2.22, which leads to 3.
    const struct {
        const char *name;
        float from;
        float to;
    } cases[] = {
        {"not a whole number: floor", 5.5f, 5.0f},
        {"whole number: one rung", 6.0f, 4.0f},
        {"between 1 and 2", 1.5f, 1.0f},
        {"just above a half", 0.75f, 0.5f},
        {"1/0.45 is not near a whole number", 0.45f, 1.0f / 3.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ViewTransform transform;
        transform.setScale(QVector2D(c.from, c.from));
        transform.zoomOut(kCentre);
        EXPECT_NEAR(transform.zoom(), c.to, c.to * 1e-5);
    }
}

TEST(ViewTransformTest, ZoomByKeepsTheImagePointUnderTheCursor)
{
    // At a clamp the factor applied is not the one asked for: going from 0.5 to 0.01 is a factor
    // of 0.02, not 0.001. If the translation were corrected with the requested factor, the image
    // point would slide away from the cursor.
    const struct {
        const char *name;
        float startZoom;
        float factor;
        float endZoom;
    } cases[] = {
        {"down to the lower clamp", 0.5f, 0.001f, 0.01f},
        {"at the lower clamp", 0.01f, 0.5f, 0.01f},
        {"up to the upper clamp", 4.0f, 1000.0f, 128.0f},
        {"at the upper clamp", 128.0f, 2.0f, 128.0f},
        {"an ordinary step", 1.0f, 1.7f, 1.7f},
    };
    const QPointF cursors[] = {QPointF(13.25, 977.5), QPointF(1919.0, 3.0), QPointF(640.5, 360.75)};
    for (const auto &c : cases) {
        for (const QPointF &cursor : cursors) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << cursor.x() << "," << cursor.y());
            ViewTransform transform;
            transform.setTransform(QVector2D(-217.5f, 381.25f), QVector2D(c.startZoom, c.startZoom), 33.0f);
            // Taken before the zoom, because zoomBy() changes the matrix that tells which image
            // point lies under the cursor.
            const QPointF imagePoint = transform.inverseMatrix().map(cursor);
            transform.zoomBy(cursor, c.factor);
            EXPECT_NEAR(transform.zoom(), c.endZoom, c.endZoom * 1e-5);
            const QPointF shown = transform.matrix().map(imagePoint);
            EXPECT_NEAR(shown.x(), cursor.x(), 1e-3);
            EXPECT_NEAR(shown.y(), cursor.y(), 1e-3);
        }
    }
}

TEST(ViewTransformTest, RotateAboutKeepsThePointAndTurnsCounterClockwise)
{
    ViewTransform transform;
    const QPointF about(100.0, 50.0);
    transform.rotateAbout(about, 90.0f);
    EXPECT_FLOAT_EQ(transform.rotation(), 90.0f);
    const QPointF fixed = transform.matrix().map(transform.inverseMatrix().map(about));
    EXPECT_NEAR(fixed.x(), 100.0, 1e-9);
    EXPECT_NEAR(fixed.y(), 50.0, 1e-9);
    // One image pixel to the right now lies one view pixel above.
    const QPointF right = transform.matrix().map(QPointF(101.0, 50.0));
    // The offset (1, 0) from the fixed point turns into (0, 1), hence (100, 51).
    EXPECT_NEAR(right.x(), 100.0, 1e-9);
    EXPECT_NEAR(right.y(), 51.0, 1e-9);
}

TEST(ViewTransformTest, MatrixIsTranslateRotateScale)
{
    ViewTransform transform;
    transform.setTransform(QVector2D(10.0f, 20.0f), QVector2D(2.0f, 3.0f), 90.0f);
    // v = t + R(90) (2x, 3y): (1, 1) -> (10 - 3, 20 + 2).
    const QPointF v = transform.matrix().map(QPointF(1.0, 1.0));
    EXPECT_NEAR(v.x(), 7.0, 1e-9);
    EXPECT_NEAR(v.y(), 22.0, 1e-9);
    const QPointF back = transform.inverseMatrix().map(v);
    EXPECT_NEAR(back.x(), 1.0, 1e-9);
    EXPECT_NEAR(back.y(), 1.0, 1e-9);
    // glMatrix() gives the same mapping in single precision, hence the wider tolerance.
    EXPECT_NEAR(transform.glMatrix().map(QPointF(1.0, 1.0)).x(), 7.0, 1e-5);
}

TEST(ViewTransformTest, FitModes)
{
    const QRectF view(0, 0, 1000, 1000);
    // Fit takes the smaller ratio of view to image, 1000/4000 rather than 1000/3000, and lowers it
    // to a whole fraction: 1000/2500 is 0.4, so 1/3 is used, as 1/2 would not fit. An image of 500
    // would allow a scale of 2 but stays at 1.
    const struct {
        const char *name;
        QRectF image;
        int mode;
        float scale;
    } cases[] = {
        {"fit: quarter", QRectF(0, 0, 4000, 3000), ViewTransform::Fit, 0.25f},
        {"fit: never above 100 %", QRectF(0, 0, 500, 500), ViewTransform::Fit, 1.0f},
        {"fit: whole fractions", QRectF(0, 0, 2500, 900), ViewTransform::Fit, 1.0f / 3.0f},
        {"fill: exact", QRectF(0, 0, 4000, 3000), ViewTransform::Fill, 0.25f},
        {"fit width", QRectF(0, 0, 4000, 3000), ViewTransform::FitWidth, 0.25f},
        {"fit height", QRectF(0, 0, 4000, 3000), ViewTransform::FitHeight, 1.0f / 3.0f},
        {"actual size", QRectF(0, 0, 4000, 3000), ViewTransform::ActualSize, 1.0f},
        {"unknown mode is actual size", QRectF(0, 0, 4000, 3000), 9, 1.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ViewTransform transform;
        // Starting from a shifted, scaled and rotated state shows that fit() replaces the old
        // scale and drops the rotation.
        transform.setTransform(QVector2D(5.0f, 7.0f), QVector2D(3.0f, 3.0f), 12.0f);
        transform.fit(c.image, view, c.mode);
        EXPECT_FLOAT_EQ(transform.scale().x(), c.scale);
        EXPECT_FLOAT_EQ(transform.scale().y(), c.scale);
        EXPECT_FLOAT_EQ(transform.rotation(), 0.0f);
        const QPointF centre = transform.matrix().map(c.image.center());
        EXPECT_NEAR(centre.x(), 500.0, 1e-3);
        EXPECT_NEAR(centre.y(), 500.0, 1e-3);
    }
}

TEST(ViewTransformTest, FitThatChangesNothingLeavesTheTransform)
{
    {
        SCOPED_TRACE("empty image rectangle");
        ViewTransform transform;
        transform.setTransform(QVector2D(5.0f, 7.0f), QVector2D(3.0f, 3.0f), 12.0f);
        // With a width of 0 there is no usable ratio of view to image, so the call must leave
        // translation, scale and rotation alone.
        transform.fit(QRectF(0, 0, 0, 300), QRectF(0, 0, 1000, 1000), ViewTransform::Fit);
        EXPECT_EQ(transform.translation(), QVector2D(5.0f, 7.0f));
        EXPECT_EQ(transform.scale(), QVector2D(3.0f, 3.0f));
        EXPECT_FLOAT_EQ(transform.rotation(), 12.0f);
    }
    {
        SCOPED_TRACE("actual size on a fresh transform is not centred");
        ViewTransform transform;
        // Scale and rotation are already 1 and 0, so the call changes nothing and skips the
        // centring too, which would have given a translation of (400, 450).
        transform.fit(QRectF(0, 0, 200, 100), QRectF(0, 0, 1000, 1000), ViewTransform::ActualSize);
        EXPECT_EQ(transform.translation(), QVector2D(0.0f, 0.0f));
        EXPECT_EQ(transform.scale(), QVector2D(1.0f, 1.0f));
    }
}

TEST(ViewTransformTest, CentringMovesTheGivenPointToTheRectangleCentre)
{
    ViewTransform transform;
    transform.setTransform(QVector2D(0.0f, 0.0f), QVector2D(2.0f, 2.0f), 0.0f);
    transform.centreImagePoint(QPointF(10.0, 20.0), QRectF(0, 0, 100, 60));
    QPointF shown = transform.matrix().map(QPointF(10.0, 20.0));
    EXPECT_NEAR(shown.x(), 50.0, 1e-9);
    EXPECT_NEAR(shown.y(), 30.0, 1e-9);

    const QPointF underView = transform.inverseMatrix().map(QPointF(80.0, 10.0));
    // Moves the content by (50 - 80, 30 - 10), that is (-30, 20). The image point under (80, 10)
    // had to be looked up before this call.
    transform.centreViewPoint(QPointF(80.0, 10.0), QRectF(0, 0, 100, 60));
    shown = transform.matrix().map(underView);
    EXPECT_NEAR(shown.x(), 50.0, 1e-9);
    EXPECT_NEAR(shown.y(), 30.0, 1e-9);
}

TEST(ViewTransformTest, FlippedImageClampsEveryZoomToTheMinimum)
{
    ViewTransform transform;
    transform.flipVertical();
    EXPECT_FLOAT_EQ(transform.scale().y(), -1.0f);
    // The zoom asked for is -1 * 2 = -2, which is below the minimum and so is raised to 0.01.
    transform.zoomBy(kCentre, 2.0f);
    // The factor becomes 0.01 / -1: the image flips back at 1 %.
    EXPECT_FLOAT_EQ(transform.scale().y(), 0.01f);
}

TEST(ViewTransformTest, SingularMatrixInvertsToIdentity)
{
    ViewTransform transform;
    // A scale of 0 sends all image points to one view point, so no inverse exists.
    transform.setScale(QVector2D(0.0f, 0.0f));
    EXPECT_TRUE(transform.inverseMatrix().isIdentity());
}

} // namespace
