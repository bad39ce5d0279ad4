#pragma once

#include "UI/editors/vkIPopupHost.h"

#include <QMap>
#include <QPointer>

namespace Prax {

class BubbleItem;
class ViewerPanel;

// The popups of one panel's client as bubbles of the viewer, anchored to
// the panel: one bubble per content widget, made when it is first shown,
// its arrow on its right. A bubble in the viewer's scene dies with the
// scene; one that never got there dies with this host. Owned by the
// project window; GUI thread only.
class ViewerPopupHost : public IPopupHost
{
public:
    explicit ViewerPopupHost(ViewerPanel *panel);
    ~ViewerPopupHost() override;

    ViewerPopupHost(const ViewerPopupHost &) = delete;
    ViewerPopupHost &operator=(const ViewerPopupHost &) = delete;

    void showPopup(QWidget *content, const QVector<QWidget *> &insideWidgets) override;
    void closePopup(QWidget *content) override;
    bool isPopupOpen(const QWidget *content) const override;

    // The bubble showing content; null before it was first shown.
    BubbleItem *bubble(const QWidget *content) const;

private:
    QPointer<ViewerPanel> m_panel;
    QMap<const QWidget *, QPointer<BubbleItem>> m_bubbles;
};

} // namespace Prax
