#pragma once

#include <QGraphicsWidget>
#include <QPainterPath>
#include <QPointer>
#include <QVector>

class QGraphicsProxyWidget;

namespace Prax {

class ViewerPanel;

// A popup bubble over the viewer: a rounded box carrying a widget, with an
// arrow pointing at its anchor panel's popup anchor. It places itself on
// the side of the anchor where it fits, follows the anchor panel, and
// closes on Escape or on a click outside itself. Created hidden by its
// owner; once added to a scene it lives until the scene dies. Owns its
// proxy and so the content. GUI thread only.
class BubbleItem : public QGraphicsWidget
{
    Q_OBJECT

public:
    explicit BubbleItem(QWidget *content);
    explicit BubbleItem(QGraphicsProxyWidget *content);

    QGraphicsProxyWidget *proxy() const { return m_proxy; }

    // Also sets the margins: the arrow's edge gets the arrow's length more.
    void setArrowAlignment(Qt::Alignment alignment);
    Qt::Alignment arrowAlignment() const { return Qt::Alignment(m_arrowAlignment); }
    int arrowOffset() const { return m_arrowOffset; }

    // These take effect at the next alignment change or repaint.
    void setCornerSize(int size) { m_cornerSize = size; }
    int cornerSize() const { return m_cornerSize; }
    void setArrowWidth(int width) { m_arrowWidth = width; }
    int arrowWidth() const { return m_arrowWidth; }
    void setArrowLength(int length) { m_arrowLength = length; }
    int arrowLength() const { return m_arrowLength; }
    void setMargin(int margin) { m_margin = margin; }
    int margin() const { return m_margin; }
    void setPenWidth(int width) { m_penWidth = width; }
    int penWidth() const { return m_penWidth; }

    void setAnchorItem(ViewerPanel *panel);
    ViewerPanel *anchorItem() const;
    bool isOpen() const { return m_open; }

    // Places the bubble at its anchor panel's popup anchor, shows it and
    // gives it the keyboard; a click on one of insideWidgets leaves it
    // open. Anchor it first.
    void popup(const QVector<QWidget *> &insideWidgets);
    void closeBubble();
    // Chooses the side of anchorRect the bubble fits on and places it
    // there, pushed back inside the scene with the arrow still on target.
    void positionAt(const QRectF &anchorRect);

    // The outline in item coordinates.
    QPainterPath bubblePath() const;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

public slots:
    void changedGeometry();

protected:
    QSizeF sizeHint(Qt::SizeHint which, const QSizeF &constraint = QSizeF()) const override;
    void resizeEvent(QGraphicsSceneResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void initialise(QGraphicsProxyWidget *content);
    void placeContent();
    bool isInsideWidget(const QPointF &scenePos) const;

    QGraphicsProxyWidget *m_proxy = nullptr;
    QPointer<ViewerPanel> m_anchor;
    bool m_open = false;
    int m_arrowAlignment = Qt::AlignBottom;
    int m_arrowOffset = 0;
    int m_cornerSize = 8;
    int m_arrowWidth = 30;
    int m_arrowLength = 20;
    int m_margin = 8;
    int m_penWidth = 1;
    QVector<QPointer<QWidget>> m_insideWidgets;
};

} // namespace Prax
