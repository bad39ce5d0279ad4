#pragma once

#include <QListView>

namespace Prax {

// The list view of a filtered list. Drops go to the filtered list around
// it, and the release that follows a press on a row button leaves the
// selection alone. A child of its filtered list; GUI thread only.
class ButtonListView : public QListView
{
public:
    explicit ButtonListView(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
};

} // namespace Prax
