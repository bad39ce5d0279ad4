#pragma once

#include <QItemDelegate>

namespace Prax {

// Gives the library browser's category rows one height. Owned by the
// category tree; GUI thread only.
class DesktopItemDelegate : public QItemDelegate
{
public:
    using QItemDelegate::QItemDelegate;

    static const int kRowHeight = 26;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace Prax
