/*
 * Draws a state dot over texture rows that follow a file and turns a click on it into a reload.
 * Painting and clicking both go through referencedTexture, so a row without a dot never reloads,
 * and both count the dot's place from the item's top-right corner. The state is only read here;
 * the controller does the reloading.
 */
#include "UI/widgets/vkIconOverlayItemDelegate.h"

#include "UI/common/vkIcons.h"
#include "UI/controller/vkProjectController.h"

#include "Model/objects/vkTexture.h"
#include "Model/objects/vkTreeObjectModelBase.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace Prax {

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("UI.TextureReferenceManager"));
    return s_logger;
}

// The texture of a row when it follows a file; null otherwise.
TextureSP referencedTexture(const QModelIndex &index)
{
    if (!index.isValid())
        return TextureSP();
    const TextureSP texture = index.data(TreeObjectModelBase::ObjectRole).value<TextureSP>();
    if (!texture || !texture->reference)
        return TextureSP();
    return texture;
}

// The dot's 10 × 10 square in the item's top-right corner.
QRect dotRect(const QRect &item)
{
    // QRect's corners are inclusive: for an item spanning x 0 to 99 and starting at y 0, the dot
    // covers x 90 to 99 and y 0 to 9.
    return QRect(QPoint(item.right() - 9, item.top()), QPoint(item.right(), item.top() + 9));
}

QIcon stateIcon(int state)
{
    switch (state) {
    case 0:
        return makeIcon(QStringLiteral("icons:Red.png"), QPalette::Shadow);
    case 1:
        return makeIcon(QStringLiteral("icons:Amber.png"), QPalette::Shadow);
    case 2:
        return makeIcon(QStringLiteral("icons:Green.png"), QPalette::Shadow);
    // A null icon leaves the row without a dot; the error is logged again at each repaint of the
    // row.
    default:
        LOG4CPLUS_ERROR(logger(), "IconOverlayItemDelegate::paint(): Unknown texture reference state: " << state);
        return QIcon();
    }
}

} // namespace

IconOverlayItemDelegate::IconOverlayItemDelegate(ProjectController *controller_, QObject *parent)
    : QStyledItemDelegate(parent)
    , controller(controller_)
{
}

void IconOverlayItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    // The base paints first, since its background would otherwise cover the dot.
    QStyledItemDelegate::paint(painter, option, index);
    const TextureSP texture = referencedTexture(index);
    if (!texture)
        return;
    // Read at every repaint: the state changes when the watcher looks again.
    QStyleOptionButton button;
    // Without State_Enabled the style would draw the icon in its greyed, disabled form.
    button.state = QStyle::State_Enabled | QStyle::State_Active;
    button.icon = stateIcon(texture->referencingState);
    button.iconSize = QSize(10, 10);
    button.rect = dotRect(option.rect);
    // Only the label part of a button is drawn, so the icon appears without a frame or bevel.
    QApplication::style()->drawControl(QStyle::CE_PushButtonLabel, &button, painter, nullptr);
}

bool IconOverlayItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                          const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // The base goes first, so a click it uses up, such as one on a check box, does not also reload
    // the texture.
    if (QStyledItemDelegate::editorEvent(event, model, option, index))
        return true;
    // This test must stay ahead of the cast below: other event types arrive here too, and not all
    // are mouse events.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const QPoint pos = static_cast<QMouseEvent *>(event)->pos();
    const QRect &item = option.rect;
    // The bounds are strict: for an item from (0, 0) with right edge 99, x 91 to 99 and y 1 to 9
    // count as the dot.
    const bool onDot = item.right() - 9 < pos.x() && pos.x() < item.right() + 1 && item.top() < pos.y()
                       && pos.y() < item.top() + 10;
    if (!onDot)
        return false;
    const TextureSP texture = referencedTexture(index);
    if (!texture || !controller)
        return false;
    // True is returned only after a reload was asked for; any other release is left unhandled for
    // the view.
    controller->reloadTexture(texture);
    return true;
}

} // namespace Prax
