#pragma once

#include <QGraphicsWidget>
#include <QPointer>

class QGraphicsScene;
class QPropertyAnimation;

namespace Prax {

// The small translucent box at the bottom of the project viewer holding the
// on-canvas buttons, laid out left to right in the order they were added.
// The user may drag it; it stays inside the scene. It fades out while the
// window hides its controls. An item of the viewer's scene, which owns it;
// owns its buttons as child items. GUI thread only.
class ViewerButtonGroup : public QGraphicsWidget
{
    Q_OBJECT

public:
    // Adds itself to scene.
    explicit ViewerButtonGroup(QGraphicsScene *scene);

    // 4 units of margin left and top, 2 right and bottom-less: the visible
    // buttons 20 apart.
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // Places the visible buttons.
    void layoutButtons();

    // Shows the box at once, or fades it out over 150 ms; nothing when it
    // is already in that state.
    void setShown(bool show);
    bool isShown() const { return m_shown; }

    // The top-left corner the window gives a box of the given width: centred,
    // 88 units above the window's bottom edge.
    static QPointF placement(const QSize &windowSize, qreal boxWidth);

protected:
    void moveEvent(QGraphicsSceneMoveEvent *event) override;
    void resizeEvent(QGraphicsSceneResizeEvent *event) override;

private:
    QGraphicsScene *m_scene;
    bool m_shown = true;
    QPointer<QPropertyAnimation> m_fade;
};

} // namespace Prax
