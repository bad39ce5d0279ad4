#pragma once

#include <QListWidget>

namespace Vostrek {
namespace UI {

// A list widget that takes files dropped from outside and hands on their
// local paths. Off until setAcceptUrlsDrops(true); drags that carry no
// local file are refused, so the cursor says "no" before the drop.
class DropAcceptingListWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit DropAcceptingListWidget(QWidget *parent = nullptr);

    void setAcceptUrlsDrops(bool on);
    bool acceptUrlsDrops() const { return m_acceptUrlsDrops; }

    // The local files among a drag's URLs, in their order.
    static QStringList localFiles(const QMimeData *data);

signals:
    void droppedUrls(const QStringList &paths);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool m_acceptUrlsDrops = false;
};

} // namespace UI
} // namespace Vostrek
