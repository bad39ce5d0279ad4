/*
 * Draws the button through the current style from its own option, adding one state flag just
 * before the draw.
 */
#include "UI/common/vkToolButton.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace Prax {

ToolButton::ToolButton(QWidget *parent)
    : QToolButton(parent)
{
}

void ToolButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Set on the option alone, so the autoRaise property keeps its value.
    option.state |= QStyle::State_AutoRaise;
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

} // namespace Prax
