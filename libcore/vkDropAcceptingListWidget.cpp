/*
 * Takes drags that carry local files and leaves the others to QListWidget. The event handlers
 * filter through localFiles(), so a drag is judged the same way on entry, on each move and at the
 * drop, which ends in droppedUrls.
 */
#include "vkDropAcceptingListWidget.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

namespace Vostrek {
namespace UI {

DropAcceptingListWidget::DropAcceptingListWidget(QWidget *parent)
    : QListWidget(parent)
{
}

void DropAcceptingListWidget::setAcceptUrlsDrops(bool on)
{
    m_acceptUrlsDrops = on;
    setAcceptDrops(on);
    // Drag events of a scroll area arrive at its viewport, so the flag on the list alone is not
    // enough.
    viewport()->setAcceptDrops(on);
}

QStringList DropAcceptingListWidget::localFiles(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls) {
        // A mixed drag keeps its files: two files and a web link give two paths.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(url.toLocalFile());
    }
    return paths;
}

void DropAcceptingListWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_acceptUrlsDrops && !localFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    QListWidget::dragEnterEvent(event);
}

void DropAcceptingListWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_acceptUrlsDrops && !localFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    QListWidget::dragMoveEvent(event);
}

void DropAcceptingListWidget::dropEvent(QDropEvent *event)
{
    const QStringList paths = m_acceptUrlsDrops ? localFiles(event->mimeData()) : QStringList();
    if (paths.isEmpty()) {
        QListWidget::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    emit droppedUrls(paths);
}

} // namespace UI
} // namespace Vostrek
