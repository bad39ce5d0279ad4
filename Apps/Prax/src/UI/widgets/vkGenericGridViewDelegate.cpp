/*
 * Paints a tile as a picture above a 23 px strip that holds the type icon, the name and the
 * buttons. sizeHint() adds the strip to the view's icon size and paintItem() takes it off again to
 * find the picture's area, so both must use the same height. Painting enters through paint(),
 * which passes rows that are not groups to the base; the base calls paintItem() back and then
 * draws the buttons. The name and its editor both leave room for the buttons, so adding a button
 * narrows the two alike.
 */
#include "UI/widgets/vkGenericGridViewDelegate.h"

#include "UI/widgets/vkGenericPanelButton.h"
#include "UI/controller/vkProjectController.h"

#include "Model/objects/vkTreeObjectModelBase.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QWidget>

namespace Prax {

namespace {

// Height of the strip below a tile's picture: type icon, name, buttons.
const int kLabelStripHeight = 23;

} // namespace

GenericGridViewDelegate::GenericGridViewDelegate(ProjectController *controller_, QObject *parent,
                                                 QAbstractItemView *view_, const QString &iconPath)
    : GenericPanelDelegate(controller_, parent, view_)
{
    // An unreadable path gives a null pixmap and leaves typeIcon empty, which paints nothing. The
    // aspect ratio is kept: a 36 × 18 image becomes 18 × 9.
    const QPixmap pixmap(iconPath);
    if (!pixmap.isNull())
        typeIcon = QIcon(pixmap.scaled(18, 18, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void GenericGridViewDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    if (TreeObjectModelBase::isGroup(index))
        return;
    // The base draws the item, then the buttons in a painter state of their
    // own, so a dimmed tile keeps opaque buttons.
    GenericPanelDelegate::paint(painter, option, index);
}

QSize GenericGridViewDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    if (TreeObjectModelBase::isGroup(index) || !view)
        return QSize(0, 0);
    // With an icon size of 48 × 48 a tile is 48 × 71.
    return view->iconSize() + QSize(0, kLabelStripHeight);
}

QRect GenericGridViewDelegate::labelRect(const QRect &itemRect) const
{
    const int n = buttons.size();
    // Both corners are inclusive. For an item from x 0 to 99 with two buttons the label runs from
    // 30 to 99 - 10 - 40 = 49, which is 20 px.
    return QRect(QPoint(itemRect.left() + 30, itemRect.bottom() - 20),
                 QPoint(itemRect.right() - 10 - GenericPanelButton::spacing() * n, itemRect.bottom() - 1));
}

void GenericGridViewDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                   const QModelIndex &) const
{
    if (!editor)
        return;
    const QRect &item = option.rect;
    const int n = buttons.size();
    // Two pixels further left than labelRect() at both ends and one pixel higher, with the same
    // room kept for the buttons; change the two together.
    editor->setGeometry(QRect(QPoint(item.left() + 28, item.bottom() - 21),
                              QPoint(item.right() - 12 - GenericPanelButton::spacing() * n, item.bottom() - 2)));
}

void GenericGridViewDelegate::paintItem(QPainter *painter, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    const QRect &item = option.rect;
    const int width = item.width();
    const int height = item.height();

    // Set before anything is drawn, so background, picture, icon and name dim together.
    if (controller && controller->editMode == kEditingMode && isItemLocked(index))
        painter->setOpacity(0.15);

    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, widget);

    // The largest centred part of the picture that has the target's aspect
    // ratio. A picture without a size leaves the tile blank rather than
    // dividing by zero.
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    const QList<QSize> sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
    const QRectF target(item.left() + 1, item.top() + 1, width - 2, height - kLabelStripHeight);
    if (!sizes.isEmpty() && !sizes.first().isEmpty() && target.width() > 0 && target.height() > 0) {
        const QSize s = sizes.first();
        const float sw = float(s.width()), sh = float(s.height());
        const float tw = float(target.width()), th = float(target.height());
        // Source pixels per target pixel. The smaller ratio keeps the crop inside the picture on
        // both axes: a 200 × 100 picture on a 46 × 48 target gives min(4.35, 2.08), so the source
        // is about 96 × 100 and starts at x 52.
        const float scale = qMin(sw / tw, sh / th);
        const QRectF source((sw - tw * scale) / 2.0f, (sh - th * scale) / 2.0f, tw * scale, th * scale);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->drawPixmap(target, icon.pixmap(s, QIcon::Normal, QIcon::Off), source);
    }

    typeIcon.paint(painter, QRect(item.left() + 6, item.bottom() - 20, 18, 20), Qt::AlignCenter, QIcon::Normal,
                   QIcon::Off);

    QPalette::ColorGroup group = QPalette::Active;
    if (!option.state.testFlag(QStyle::State_Enabled))
        group = QPalette::Disabled;
    else if (!option.state.testFlag(QStyle::State_Active))
        group = QPalette::Inactive;
    // The name sits on the list's own background (Base) unless selected:
    // its text colour is the one that reads on it.
    const QPalette::ColorRole role =
        option.state.testFlag(QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    const QRect label = labelRect(item);
    const QFont font = widget ? widget->font() : QApplication::font();
    painter->setFont(font);
    painter->setPen(option.palette.color(group, role));
    // Measured with the font set on the painter, so the elided text fits as drawn. Many buttons on
    // a narrow tile can make the label's width negative, which counts as 0.
    const QString text = QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                       qMax(0, label.width()));
    painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace Prax
