#pragma once

#include <QStyledItemDelegate>

class QListWidget;

namespace Prax {

// Paints the startup dialog's recent projects with a remove badge at the
// top-left corner of the one under the mouse; a click on the badge takes
// that project off the recent files. Child of the list it paints for.
class RecentProjectListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kBadgeSize = 24;

    explicit RecentProjectListDelegate(QListWidget *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    // The tool tip is the project's path, shown as typed.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    static QRect badgeRect(const QRect &itemRect);

private:
    QListWidget *m_view;
};

} // namespace Prax
