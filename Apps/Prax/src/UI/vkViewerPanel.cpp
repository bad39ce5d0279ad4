/*
 * Sizes a panel around its client plus the grip, and on each resize gives the proxy whatever the
 * grip leaves. Panels start hidden, in step with m_shown being false, and setShown keeps the two
 * together.
 */
#include "UI/vkViewerPanel.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsSceneResizeEvent>
#include <QWidget>

namespace Prax {

ViewerPanel::ViewerPanel(QWidget *client, Side side)
    : QGraphicsWidget(nullptr, Qt::WindowFlags())
    , m_side(side)
{
    setAcceptHoverEvents(true);
    hide();
    // Must exist before the resize below, which leads to resizeEvent, where the proxy is used
    // unchecked.
    m_proxy = new QGraphicsProxyWidget(this);
    m_proxy->setWidget(client);
    if (client)
        resize(client->width() + kGripWidth, client->height());
}

void ViewerPanel::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    setVisible(shown);
}

void ViewerPanel::resizeEvent(QGraphicsSceneResizeEvent *event)
{
    QGraphicsWidget::resizeEvent(event);
    const QSizeF size = event->newSize();
    const qreal clientWidth = size.width() - kGripWidth;
    // A right panel has its grip on the left: at 226 wide its client spans 6 to 226, otherwise 0
    // to 220.
    if (m_side == Right)
        m_proxy->setGeometry(QRectF(kGripWidth, 0.0, clientWidth, size.height()));
    else
        m_proxy->setGeometry(QRectF(0.0, 0.0, clientWidth, size.height()));
}

} // namespace Prax
