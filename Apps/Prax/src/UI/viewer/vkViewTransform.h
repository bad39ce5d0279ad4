#pragma once

#include <QMatrix4x4>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <QVector2D>

// The viewer's placement of the project image: scale, translation and
// rotation with the image-to-view matrix they make and its inverse. Image
// and view coordinates both have their origin at the lower-left corner and
// y up. A plain value held by the viewer layer; the pan and zoom layer and
// the handles point at it, and whoever changes it asks for the repaint.
// The matrices are double precision (T · R · S is affine, so a QTransform
// holds it exactly); glMatrix() gives the float copy GL takes.
class ViewTransform
{
public:
    enum FitMode {
        ActualSize = 0,
        Fit = 1,
        Fill = 2,
        FitWidth = 3,
        FitHeight = 4
    };

    ViewTransform();

    QTransform matrix() const { return m_matrix; }
    QTransform inverseMatrix() const { return m_inverse; }
    QMatrix4x4 glMatrix() const { return QMatrix4x4(m_matrix); }

    void setViewRect(const QRectF &rect) { m_viewRect = rect; }
    QRectF viewRect() const { return m_viewRect; }

    QVector2D scale() const { return m_scale; }
    QVector2D translation() const { return m_translation; }
    float rotation() const { return m_rotation; }
    // The absolute value of the y scale: view pixels per image pixel.
    float zoom() const;

    void setTransform(const QVector2D &translation, const QVector2D &scale, float rotation);
    void setScale(const QVector2D &scale);
    void setTranslation(const QVector2D &translation);
    void setRotation(float degrees);
    void translateBy(const QVector2D &offset);
    // Counter-clockwise about the image origin.
    void rotateBy(float degrees);
    void rotateCounterClockwise();
    void rotateClockwise();
    void rotateHalfTurn();
    void flipHorizontal();
    void flipVertical();

    // Zooms about a view point, which keeps the image point under it; the
    // zoom stays within [0.01, 128].
    void zoomBy(const QPointF &about, float factor);
    void zoomTo(const QPointF &about, float zoom);
    // One step up or down the ladder 1, 2, 3, 4, 6, 8, 11 ... and 1/2, 1/3,
    // 1/4, 1/6 ...
    void zoomIn(const QPointF &about);
    void zoomOut(const QPointF &about);
    void rotateAbout(const QPointF &about, float degrees);

    // Any mode outside Fit..FitHeight behaves as ActualSize.
    void fit(const QRectF &imageRect, const QRectF &viewRect, int mode);
    void centreImagePoint(const QPointF &imagePoint, const QRectF &viewRect);
    void centreViewPoint(const QPointF &viewPoint, const QRectF &viewRect);

private:
    void rebuild();

    QVector2D m_scale;
    QVector2D m_translation;
    float m_rotation = 0.0f;
    QTransform m_matrix;
    QTransform m_inverse;
    QRectF m_viewRect;
};
