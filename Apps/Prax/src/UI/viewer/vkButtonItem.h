#pragma once

#include <QGraphicsWidget>
#include <QIcon>

#include <functional>

class QAction;
class QGraphicsColorizeEffect;

namespace Prax {

// An icon button over the viewer's image bound to an action: a click
// inside it makes the action target of the window it is in the active one
// and triggers the action; the icon is drawn in colour while the action is
// checked and tinted grey otherwise. Lives in its parent item; does not own
// the action. GUI thread only.
class ButtonItem : public QGraphicsWidget
{
    Q_OBJECT
    Q_PROPERTY(QPointF pos READ pos WRITE setPos)

public:
    ButtonItem(QAction *action, const QIcon &icon, QGraphicsItem *parent);

    QAction *action() const { return m_action; }
    bool isPressed() const { return m_pressed; }
    bool isHovered() const { return m_hovered; }

    void setHoverEnabled(bool enabled);
    void setPressed(bool pressed);
    // What the icon shows as checked in place of the action's own state:
    // an action shared by several windows shows the state of the window
    // it is bound to, the button that of its own.
    void setCheckedState(std::function<bool()> isChecked);
    bool isShownChecked() const;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tint(const QColor &colour, qreal strength);
    bool isActionEnabled() const;

    QAction *m_action = nullptr;
    QIcon m_icon;
    bool m_pressed = false;
    bool m_hovered = false;
    bool m_hoverEnabled = false;
    QGraphicsColorizeEffect *m_effect = nullptr;
    std::function<bool()> m_isChecked;
};

} // namespace Prax
