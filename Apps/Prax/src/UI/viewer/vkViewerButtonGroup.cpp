#include "UI/viewer/vkViewerButtonGroup.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMoveEvent>
#include <QPainter>
#include <QPropertyAnimation>

namespace Prax {

namespace {

const qreal kMargin = 4.0;
const qreal kRightMargin = 2.0;
const qreal kSpacing = 20.0;
const int kFadeMs = 150;
// The box's top lies this far above the window's bottom edge.
const int kBottomOffset = 88;

} // namespace

ViewerButtonGroup::ViewerButtonGroup(QGraphicsScene *scene)
    : QGraphicsWidget(nullptr, Qt::WindowFlags())
    , m_scene(scene)
{
    if (m_scene)
        m_scene->addItem(this);
}

QRectF ViewerButtonGroup::boundingRect() const
{
    qreal total = 0.0;
    qreal height = 0.0;
    int visible = 0;
    const QList<QGraphicsItem *> children = childItems();
    for (const QGraphicsItem *child : children) {
        if (!child->isVisible())
            continue;
        const QRectF rect = child->boundingRect();
        total += rect.width() + kSpacing;
        height = qMax(height, rect.height());
        ++visible;
    }
    // An empty box would come out narrower than nothing.
    const qreal width = visible > 0 ? total - kSpacing + kMargin + kRightMargin : 0.0;
    return QRectF(0.0, 0.0, width, height + kMargin);
}

void ViewerButtonGroup::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(QPen(QColor(50, 50, 50, 96), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(QBrush(QColor(50, 50, 50, 175), Qt::SolidPattern));
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->drawRoundedRect(boundingRect(), 4.0, 4.0, Qt::AbsoluteSize);
}

void ViewerButtonGroup::layoutButtons()
{
    prepareGeometryChange();
    qreal x = kMargin;
    const QList<QGraphicsItem *> children = childItems();
    for (QGraphicsItem *child : children) {
        if (!child->isVisible())
            continue;
        child->setPos(x, kMargin);
        x += child->boundingRect().width() + kSpacing;
    }
    update();
}

void ViewerButtonGroup::setShown(bool show)
{
    if (show == m_shown)
        return;
    m_shown = show;
    if (show) {
        // A fade still running would take the box away again.
        if (m_fade)
            m_fade->stop();
        setOpacity(1.0);
        return;
    }
    auto *fade = new QPropertyAnimation(this, "opacity", this);
    fade->setDuration(kFadeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::InQuad);
    m_fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

QPointF ViewerButtonGroup::placement(const QSize &windowSize, qreal boxWidth)
{
    return QPointF((windowSize.width() - boxWidth) * 0.5, windowSize.height() - kBottomOffset);
}

// Every correcting move runs this again, so a box outside in both
// directions ends inside in both. One wider or taller than the scene is
// only kept from leaving it to the left or the top.
void ViewerButtonGroup::moveEvent(QGraphicsSceneMoveEvent *event)
{
    QGraphicsWidget::moveEvent(event);
    if (!m_scene)
        return;
    const QRectF box = boundingRect();
    const QRectF area = m_scene->sceneRect();
    const QPointF position = event->newPos();
    if (position.x() < area.x()) {
        setPos(area.x(), position.y());
        return;
    }
    if (position.x() + box.width() > area.x() + area.width() && box.width() <= area.width()) {
        setPos(area.x() + area.width() - box.width(), position.y());
        return;
    }
    if (position.y() < area.y()) {
        setPos(position.x(), area.y());
        return;
    }
    if (position.y() + box.height() > area.y() + area.height() && box.height() <= area.height())
        setPos(position.x(), area.y() + area.height() - box.height());
}

void ViewerButtonGroup::resizeEvent(QGraphicsSceneResizeEvent *event)
{
    QGraphicsWidget::resizeEvent(event);
    layoutButtons();
}

} // namespace Prax
