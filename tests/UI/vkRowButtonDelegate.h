#pragma once

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace VkUITest {

// Stands in for a panel row delegate: the 14-pixel strip at a row's right
// edge is its button. A press there marks the view, as the panels' row
// buttons do, and the press and its release go no further.
class RowButtonDelegate : public QStyledItemDelegate
{
public:
    explicit RowButtonDelegate(QAbstractItemView *view)
        : QStyledItemDelegate(view)
        , m_view(view)
    {
    }

    static QPoint buttonPoint(const QRect &row) { return QPoint(row.right() - 7, row.center().y()); }

    bool editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                     const QModelIndex &) override
    {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
            return false;
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        if (mouse->pos().x() < option.rect.right() - 14)
            return false;
        if (event->type() == QEvent::MouseButtonPress)
            m_view->setProperty("ignoreNextMouseRelease", true);
        else
            ++clicks;
        return true;
    }

    int clicks = 0;

private:
    QAbstractItemView *m_view;
};

} // namespace VkUITest
