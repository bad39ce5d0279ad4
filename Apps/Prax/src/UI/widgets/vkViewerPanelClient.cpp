/*
 * Bubbles point at the client's top-left corner unless a subclass overrides popupAnchor.
 */
#include "UI/widgets/vkViewerPanelClient.h"

namespace Prax {

ViewerPanelClient::ViewerPanelClient(QWidget *parent)
    : QWidget(parent)
{
}

QPoint ViewerPanelClient::popupAnchor() const
{
    return QPoint(0, 0);
}

} // namespace Prax
