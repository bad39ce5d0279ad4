#include "UI/common/vkWindowGeometry.h"

#include "Model/settings/vkSettingsNames.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace Prax {

QRect clampWindowGeometry(const QRect &saved, const QRect &available)
{
    QRect rect = saved;
    rect.setWidth(qMin(rect.width(), available.width()));
    rect.setHeight(qMin(rect.height(), available.height()));
    if (!rect.intersects(available)) {
        if (rect.bottom() > available.bottom())
            rect.moveBottom(available.bottom());
        if (rect.left() < available.left())
            rect.moveLeft(available.left());
        if (rect.right() > available.right())
            rect.moveRight(available.right());
    }
    if (rect.top() < available.top())
        rect.moveTop(available.top());
    return rect;
}

bool restoreWindowGeometry(QWidget *window)
{
    QScreen *screen = QGuiApplication::screens().value(0);
    const QRect saved = QSettings().value(QLatin1String(SettingsNamesUI::kWindowGeometry)).toRect();
    if (!screen || !saved.isValid())
        return false;
    const QRect rect = clampWindowGeometry(saved, screen->availableGeometry());
    // The settings hold the frame; resize() sets the client area inside it.
    // A window not yet created reports a frame a pixel smaller than its
    // client area: it has no frame yet, so none is taken off.
    QSize extra(0, 0);
    if (window->testAttribute(Qt::WA_WState_Created)) {
        const QRect frame = window->frameGeometry();
        const QRect client = window->geometry();
        extra = QSize(qMax(0, frame.width() - client.width()), qMax(0, frame.height() - client.height()));
    }
    window->resize(rect.size() - extra);
    window->move(rect.topLeft());
    return true;
}

void saveWindowGeometry(const QWidget *window)
{
    QSettings().setValue(QLatin1String(SettingsNamesUI::kWindowGeometry), window->frameGeometry());
}

} // namespace Prax
