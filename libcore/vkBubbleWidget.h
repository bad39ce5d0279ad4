#pragma once

#include <QWidget>

namespace Vostrek {
namespace UI {

// A pop-up panel with rounded corners. popup() shows it at a global point,
// kept on the screen; a click outside or Escape closes it, as menus do.
// Widgets laid into it work normally while it is shown.
class BubbleWidget : public QWidget
{
    Q_OBJECT
public:
    explicit BubbleWidget(QWidget *parent = nullptr);

    void popup(const QPoint &globalPosition);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace UI
} // namespace Vostrek
