/*
 * Looks up a bubble by its content widget: showPopup makes and stores it, and the other calls only
 * read the map, so closing a widget never shown does nothing.
 */
#include "UI/window/vkViewerPopupHost.h"

#include "UI/viewer/vkBubbleItem.h"
#include "UI/viewer/vkViewerPanel.h"

#include <QGraphicsScene>

namespace Prax {

ViewerPopupHost::ViewerPopupHost(ViewerPanel *panel)
    : m_panel(panel)
{
}

ViewerPopupHost::~ViewerPopupHost()
{
    for (const QPointer<BubbleItem> &bubble : qAsConst(m_bubbles)) {
        // A bubble deleted with its scene reads null here; one still in a scene is left to it.
        if (bubble && !bubble->scene())
            delete bubble.data();
    }
}

void ViewerPopupHost::showPopup(QWidget *content, const QVector<QWidget *> &insideWidgets)
{
    if (!content || !m_panel)
        return;
    QPointer<BubbleItem> &bubble = m_bubbles[content];
    // Null on the first show and again after the bubble was deleted; the reference stores the new
    // one in the map.
    if (!bubble) {
        bubble = new BubbleItem(content);
        bubble->setArrowAlignment(Qt::AlignRight);
        bubble->setAnchorItem(m_panel);
    }
    m_panel->showItem(bubble, insideWidgets);
}

void ViewerPopupHost::closePopup(QWidget *content)
{
    if (BubbleItem *shown = bubble(content))
        shown->closeBubble();
}

bool ViewerPopupHost::isPopupOpen(const QWidget *content) const
{
    const BubbleItem *shown = bubble(content);
    return shown && shown->isOpen() && shown->isVisible();
}

BubbleItem *ViewerPopupHost::bubble(const QWidget *content) const
{
    // Unlike operator[], value() adds no entry for unknown content.
    return m_bubbles.value(content).data();
}

} // namespace Prax
