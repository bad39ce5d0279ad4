/*
 * Paints the decoration icon of one model row so that it covers the widget, less a 4 pixel margin
 * on each side, and crops evenly what does not fit. The picture and the locked state are read from
 * the model at each paint, through a persistent index that follows the row when others move. The
 * size hint comes from the view's icon size.
 */
#include "UI/widgets/vkGridViewIcon.h"

#include "UI/widgets/vkGridView.h"

#include "Model/objects/vkTreeObjectModelBase.h"

#include <QIcon>
#include <QPainter>

GridViewIcon::GridViewIcon(GridView *view, const QModelIndex &index, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
    , m_index(index)
{
}

QSize GridViewIcon::sizeHint() const
{
    // The 8 extra pixels are the margins paintEvent takes off at top and bottom: an icon size of
    // 96 × 96 gives a 96 × 104 hint and an 88 × 96 picture.
    return (m_view ? m_view->iconSize() : QSize(0, 0)) + QSize(0, 8);
}

void GridViewIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (Prax::TreeObjectModelBase::isLocked(m_index))
        painter.setOpacity(0.15);
    const QIcon icon = m_index.data(Qt::DecorationRole).value<QIcon>();
    const QList<QSize> sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
    const QRectF target = QRectF(rect()).adjusted(4, 4, -4, -4);
    // An icon without a size has nothing to scale: the area stays empty.
    if (sizes.isEmpty() || sizes.first().isEmpty() || target.width() <= 0 || target.height() <= 0)
        return;
    const QSize s = sizes.first();
    const float iw = float(s.width()), ih = float(s.height());
    const float tw = float(target.width()), th = float(target.height());
    // The smaller ratio keeps the source inside the icon. A 200 × 100 icon on a 50 × 50 target
    // gives f = min(4, 2) = 2, so the middle 100 × 100 is drawn, from x = 50.
    const float f = qMin(iw / tw, ih / th);
    const QRectF source((iw - tw * f) / 2.0f, (ih - th * f) / 2.0f, tw * f, th * f);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawPixmap(target, icon.pixmap(s, QIcon::Normal, QIcon::Off), source);
}

void GridViewIcon::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateGeometry();
}
