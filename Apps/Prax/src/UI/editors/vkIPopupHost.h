#pragma once

#include <QVector>

class QWidget;

namespace Prax {

// Where an editor's popups open: over the viewer, pointing at the editor's
// popup anchor. The editors cannot reach the viewer's bubbles; the project
// window, which hosts both, implements it. A content widget is made by the
// editor without a parent; once shown, its popup owns it. GUI thread only.
class IPopupHost
{
public:
    virtual ~IPopupHost() = default;

    // Shows content's popup, closing the one shown before; a press on one
    // of insideWidgets leaves it open.
    virtual void showPopup(QWidget *content, const QVector<QWidget *> &insideWidgets) = 0;
    virtual void closePopup(QWidget *content) = 0;
    virtual bool isPopupOpen(const QWidget *content) const = 0;
};

} // namespace Prax
