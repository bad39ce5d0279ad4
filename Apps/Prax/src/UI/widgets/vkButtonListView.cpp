#include "UI/widgets/vkButtonListView.h"

#include "UI/widgets/vkFilteredList.h"

#include <QDropEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QVariant>

namespace Prax {

ButtonListView::ButtonListView(QWidget *parent)
    : QListView(parent)
{
}

void ButtonListView::dropEvent(QDropEvent *event)
{
    if (auto *list = dynamic_cast<FilteredList *>(parentWidget()))
        list->handleDrop(event);
}

void ButtonListView::mousePressEvent(QMouseEvent *event)
{
    // The marker speaks for the press that set it only: a button press on
    // a row that was not selected sees no selection step on its release,
    // and its marker must not swallow the release of this press.
    setProperty("ignoreNextMouseRelease", false);
    QListView::mousePressEvent(event);
}

QItemSelectionModel::SelectionFlags ButtonListView::selectionCommand(const QModelIndex &index,
                                                                     const QEvent *event) const
{
    if (event && event->type() == QEvent::MouseButtonRelease && selectionMode() == ExtendedSelection
        && property("ignoreNextMouseRelease").toBool()) {
        // The marker belongs to the press a row button took; it is spent here.
        const_cast<ButtonListView *>(this)->setProperty("ignoreNextMouseRelease", false);
        return QItemSelectionModel::NoUpdate;
    }
    return QListView::selectionCommand(index, event);
}

} // namespace Prax
