#pragma once

#include <QItemDelegate>

namespace Vostrek {
namespace UI {

// Paints the settings dialog's category rows over a vertical gradient of the
// palette's alternate base, all the same height.
class CategoryListDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit CategoryListDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace UI
} // namespace Vostrek
