/*
 * Shows a frameless, translucent panel at a global point, sized before it is moved because the
 * on-screen clamp needs its final width and height.
 */
#include "vkBubbleWidget.h"

#include <QGuiApplication>
#include <QLayout>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace Vostrek {
namespace UI {

namespace {
const int kRadius = 6;
}

BubbleWidget::BubbleWidget(QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setContentsMargins(kRadius / 2, kRadius, kRadius / 2, kRadius);
}

void BubbleWidget::popup(const QPoint &globalPosition)
{
    if (layout())
        layout()->activate();
    adjustSize();
    QPoint position = globalPosition;
    QScreen *screen = QGuiApplication::screenAt(globalPosition);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // QRect::right() is left plus width minus one, hence the + 1: a panel 200 wide on an area
        // from 0 to 1919 gets x = 1720 at most. The inner max keeps the bounds in order, as
        // std::clamp requires, when the panel is wider than the area.
        position.setX(std::clamp(position.x(), area.left(), std::max(area.left(), area.right() - width() + 1)));
        position.setY(std::clamp(position.y(), area.top(), std::max(area.top(), area.bottom() - height() + 1)));
    }
    move(position);
    show();
    raise();
    activateWindow();
}

void BubbleWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Shadow), 1.0));
    painter.setBrush(palette().color(QPalette::Window));
    // The half-pixel inset keeps the one-pixel outline inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

} // namespace UI
} // namespace Vostrek
