#include "UI/shell/vkRecentProjectListDelegate.h"

#include "UI/shell/vkApplicationController.h"
#include "UI/common/vkRecentFiles.h"

#include <QHelpEvent>
#include <QIcon>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace Prax {

namespace {

const QIcon &badgeIcon()
{
    static const QIcon s_icon(QStringLiteral("icons:RemoveProjectBadge.png"));
    return s_icon;
}

} // namespace

RecentProjectListDelegate::RecentProjectListDelegate(QListWidget *view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
}

QRect RecentProjectListDelegate::badgeRect(const QRect &itemRect)
{
    return QRect(itemRect.topLeft(), QSize(kBadgeSize, kBadgeSize));
}

void RecentProjectListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (option.state & QStyle::State_MouseOver)
        badgeIcon().paint(painter, badgeRect(option.rect), Qt::AlignCenter);
}

// The badge clicked belongs to the row under it, whatever is selected.
bool RecentProjectListDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                            const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (!badgeRect(option.rect).contains(mouse->pos()) || !index.isValid())
        return false;
    QListWidgetItem *item = m_view->item(index.row());
    if (!item)
        return true;
    const QString path = item->data(Qt::ToolTipRole).toString();
    ApplicationController *controller = ApplicationController::instance();
    if (controller && controller->recentFiles())
        controller->recentFiles()->removeRecentFile(path);
    delete m_view->takeItem(index.row());
    return true;
}

// A tool tip's text is taken as markup when it looks like some, and a path
// may hold anything: it goes in as rich text that spells it out.
bool RecentProjectListDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                          const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (!event || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString path = index.data(Qt::ToolTipRole).toString();
    if (path.isEmpty()) {
        QToolTip::hideText();
        return false;
    }
    // On one line, as a plain tool tip shows it.
    const QString shown = QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(path.toHtmlEscaped());
    QToolTip::showText(event->globalPos(), shown, view, option.rect);
    return true;
}

} // namespace Prax
