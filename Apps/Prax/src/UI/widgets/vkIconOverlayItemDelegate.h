#pragma once

#include "UI/common/vkUIFwd.h"

#include <QStyledItemDelegate>

namespace Prax {

// Item delegate of the texture list: a red, amber or green dot in the
// top-right corner of every texture that follows a file tells its
// reference state (missing, changed, up to date); a click on the dot has
// the controller read the file again. A child of its view; the controller
// is not owned. GUI thread only.
class IconOverlayItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    IconOverlayItemDelegate(ProjectController *controller, QObject *parent);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    ProjectController *controller;
};

} // namespace Prax
