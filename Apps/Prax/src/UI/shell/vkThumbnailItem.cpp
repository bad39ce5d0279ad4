/*
 * Shows a project as a framed picture with a caption and opens it on a double click. The picture
 * is looked up and loaded once, in the constructor, and its size then determines both the bounding
 * rectangle and the painting, so the two must be changed together.
 */
#include "UI/shell/vkThumbnailItem.h"

#include "UI/common/vkRecentFiles.h"
#include "UI/shell/vkApplicationController.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPalette>
#include <QStyleOptionGraphicsItem>

namespace Prax {

namespace {

// The caption strip under the picture.
const int kCaptionHeight = 30;

} // namespace

ThumbnailItem::ThumbnailItem(const QFileInfo &fileInfo, QGraphicsItem *parent)
    : QGraphicsItem(parent)
    , m_fileInfo(fileInfo)
    , m_name(fileInfo.fileName())
{
    const QString file = thumbnailFile(fileInfo);
    // With no file, or one that fails to load, the pixmap stays null and measures 0 by 0, which
    // shrinks the item to 2 by 32.
    if (!file.isEmpty())
        m_thumbnail.load(file);
}

QString ThumbnailItem::thumbnailFile(const QFileInfo &fileInfo)
{
    const QDir folder = fileInfo.isDir() ? QDir(fileInfo.absoluteFilePath()) : fileInfo.absoluteDir();
    const QString beside = folder.filePath(QStringLiteral("thumbnail.png"));
    if (QFileInfo::exists(beside))
        return beside;
    // The cache is looked up for files alone: a folder without its own picture gives an empty
    // string.
    if (fileInfo.isFile()) {
        const QString cached = RecentFiles::thumbnailPath(fileInfo.absoluteFilePath());
        if (QFileInfo::exists(cached))
            return cached;
    }
    return QString();
}

QRectF ThumbnailItem::boundingRect() const
{
    // The extra 2 leaves one pixel of frame on each side: a 200 by 150 picture gives 202 by 182.
    return QRectF(0, 0, m_thumbnail.width() + 2, m_thumbnail.height() + kCaptionHeight + 2);
}

void ThumbnailItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const int w = m_thumbnail.width();
    const int h = m_thumbnail.height();
    painter->setPen(isSelected() ? QApplication::palette().color(QPalette::Highlight) : QColor(Qt::black));
    // A QRect made from two points includes both, and the outline adds a pixel: for 200 by 150 it
    // runs along x 0 and 201, y 0 and 181, just inside boundingRect.
    painter->drawRect(QRect(QPoint(0, 0), QPoint(w, h + kCaptionHeight)));
    painter->fillRect(QRect(QPoint(1, h + 1), QPoint(w, h + kCaptionHeight)), Qt::gray);
    painter->drawPixmap(QRect(1, 1, w, h), m_thumbnail);
    painter->drawText(QRect(0, h, w, kCaptionHeight), Qt::AlignCenter, m_name);
}

void ThumbnailItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *)
{
    if (ApplicationController *application = ApplicationController::instance())
        application->openFile(m_fileInfo.absoluteFilePath());
}

} // namespace Prax
