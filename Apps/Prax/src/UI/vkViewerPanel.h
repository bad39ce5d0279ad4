#pragma once

#include <QGraphicsWidget>

class QGraphicsProxyWidget;

namespace Prax {

// A graphics widget docked to one edge of the project viewer that carries
// an ordinary widget, its client, through a proxy on all but its 6-pixel
// grip strip. The viewer lays the panels it was given out at every resize
// and parks hidden ones out of sight. Owns the proxy, which owns the
// client; dies with the viewer's scene.
class ViewerPanel : public QGraphicsWidget
{
    Q_OBJECT

public:
    enum Side {
        Left = 0,
        Right = 1,
        Top = 2,
        Bottom = 3
    };

    static const int kGripWidth = 6;

    ViewerPanel(QWidget *client, Side side);

    Side side() const { return m_side; }
    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    QGraphicsProxyWidget *proxy() const { return m_proxy; }

protected:
    void resizeEvent(QGraphicsSceneResizeEvent *event) override;

private:
    Side m_side;
    QGraphicsProxyWidget *m_proxy = nullptr;
    bool m_shown = false;
};

} // namespace Prax
