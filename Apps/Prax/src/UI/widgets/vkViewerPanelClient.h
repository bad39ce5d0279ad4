#pragma once

#include <QWidget>

namespace Prax {

// Base of a viewer panel's client that popup bubbles can point into. The
// panel's proxy owns the client. GUI thread only.
class ViewerPanelClient : public QWidget
{
    Q_OBJECT

public:
    explicit ViewerPanelClient(QWidget *parent = nullptr);

    // The point, in the client's own coordinates, that bubbles shown for
    // this client point at.
    virtual QPoint popupAnchor() const;
};

} // namespace Prax
