#pragma once

#include <QToolButton>

namespace Prax {

// The small command button of the panels and editors (add, remove, view
// switch). Always drawn as an auto-raised button, flat until hovered, so a
// row of them reads as one bar whatever autoRaise says. GUI thread only.
class ToolButton : public QToolButton
{
public:
    explicit ToolButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace Prax
