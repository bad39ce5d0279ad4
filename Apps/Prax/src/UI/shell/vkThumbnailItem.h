#pragma once

#include <QFileInfo>
#include <QGraphicsItem>
#include <QPixmap>
#include <QString>

namespace Prax {

// One project on the library browser's canvas: its thumbnail above a grey
// caption with its file name; a double click opens it. Owned by its scene;
// GUI thread only.
class ThumbnailItem : public QGraphicsItem
{
public:
    explicit ThumbnailItem(const QFileInfo &fileInfo, QGraphicsItem *parent = nullptr);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    const QFileInfo &fileInfo() const { return m_fileInfo; }
    const QPixmap &thumbnail() const { return m_thumbnail; }
    const QString &name() const { return m_name; }

    // "thumbnail.png" inside a folder, or beside a file; a project without
    // one falls back to the picture its last save cached for the recent
    // files. Empty when there is neither.
    static QString thumbnailFile(const QFileInfo &fileInfo);

protected:
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;

private:
    QFileInfo m_fileInfo;
    QPixmap m_thumbnail;
    QString m_name;
};

} // namespace Prax
