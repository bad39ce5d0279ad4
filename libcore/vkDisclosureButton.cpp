/*
 * Paints a check box as a bare triangle, without the usual indicator or label. The checked state
 * and the toggling stay with QCheckBox; painting only reads that state, and the hit test widens
 * the clickable area.
 */
#include "vkDisclosureButton.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace Vostrek {
namespace UI {

DisclosureButton::DisclosureButton(QWidget *parent, bool flat)
    : QCheckBox(parent)
    , m_flat(flat)
{
    setCheckable(true);
    // Tab reaches the button, but a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize DisclosureButton::sizeHint() const
{
    return QSize(16, 16);
}

QSize DisclosureButton::minimumSizeHint() const
{
    return QSize(10, 10);
}

bool DisclosureButton::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void DisclosureButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // A flat button still gets the backdrop while it is pressed, as feedback.
    if (!m_flat || isDown()) {
        painter.setPen(Qt::NoPen);
        QColor back = palette().color(QPalette::Button);
        back.setAlpha(isDown() ? 200 : 110);
        painter.setBrush(back);
        painter.drawEllipse(box);
    }
    // At the 16 by 16 size hint the box is 14 wide, so side is 7.7 and the triangle stays inside
    // the backdrop.
    const double side = std::min(box.width(), box.height()) * 0.55;
    const QPointF c = box.center();
    QPainterPath triangle;
    if (isChecked()) {
        triangle.moveTo(c.x() - side / 2, c.y() - side / 3);
        triangle.lineTo(c.x() + side / 2, c.y() - side / 3);
        triangle.lineTo(c.x(), c.y() + side / 2);
    } else {
        triangle.moveTo(c.x() - side / 3, c.y() - side / 2);
        triangle.lineTo(c.x() + side / 2, c.y());
        triangle.lineTo(c.x() - side / 3, c.y() + side / 2);
    }
    triangle.closeSubpath();
    // Needed again: a flat, unpressed button skips the block above and would outline the triangle
    // with the default pen.
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(isEnabled() ? QPalette::WindowText : QPalette::Mid));
    painter.drawPath(triangle);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.0, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(box);
    }
}

} // namespace UI
} // namespace Vostrek
