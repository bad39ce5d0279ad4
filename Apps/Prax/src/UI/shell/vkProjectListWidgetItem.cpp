/*
 * Builds a list entry for a project file. The constructor loads a thumbnail, crops it to a square
 * and keeps it as the icon, so the costly reading happens once per item and not on each repaint.
 * data() then answers the view's roles from that icon and the stored file information.
 */
#include "UI/shell/vkProjectListWidgetItem.h"

#include "UI/common/vkRecentFiles.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/project/vkProject.h"

#include <vkOSUtils.h>

#include <QDateTime>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSharedPointer>

namespace Prax {

ProjectListWidgetItem::ProjectListWidgetItem(const QFileInfo &fileInfo)
    : m_fileInfo(fileInfo)
{
    const QPixmap pixmap = coverSquare(loadThumbnail());
    // The same pixmap serves both modes, since QIcon would otherwise derive a tinted one for the
    // selected state.
    m_icon.addPixmap(pixmap, QIcon::Normal);
    m_icon.addPixmap(pixmap, QIcon::Selected);
}

QPixmap ProjectListWidgetItem::coverSquare(const QImage &image)
{
    QPixmap pixmap(kThumbnailSize, kThumbnailSize);
    pixmap.fill(Qt::black);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return pixmap;
    // The larger ratio makes the shorter side fill the square. A 350 x 700 image gives max(0.25,
    // 0.5) = 0.5, so it is drawn 175 x 350 at y = -87 and the pixmap's edges clip the rest.
    const float scale = qMax(float(kThumbnailSize) / float(image.height()), float(kThumbnailSize) / float(image.width()));
    const int width = int(float(image.width()) * scale);
    const int height = int(float(image.height()) * scale);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect((kThumbnailSize - width) / 2, (kThumbnailSize - height) / 2, width, height), image);
    return pixmap;
}

QImage ProjectListWidgetItem::loadThumbnail() const
{
    const QString path = m_fileInfo.filePath();
    const QString cachePath = RecentFiles::thumbnailPath(path);
    QImage image(cachePath);
    if (!image.isNull())
        return image;

    // A pipe put at a recent project's path would block the listing.
    if (!Vostrek::Base::IsReadableRegularFile(QFile::encodeName(path).toStdString()))
        return QImage();
    // Read-only: listing a project must never change its file.
    const QSharedPointer<Project> project(new Project);
    QString error;
    if (!project->setProjectFileFromPath(path) || !project->open(error, true) || !project->m_projectFile)
        return QImage();
    // The stored bytes are kept as they are, so the cache gets the project's own encoding and not
    // a recompressed image.
    const QByteArray bytes = project->m_projectFile->readFile(QLatin1String(ProjectFile::kThumbnailEntry));
    if (bytes.isEmpty() || !image.loadFromData(bytes))
        return QImage();
    if (!QFile::exists(cachePath)) {
        QFile cache(cachePath);
        if (cache.open(QIODevice::WriteOnly))
            cache.write(bytes);
    }
    return image;
}

QString ProjectListWidgetItem::displayName(const QString &fileName)
{
    // Cuts at the first ".pxi", wherever it stands. A remaining name of 31 characters becomes its
    // first 27 plus three dots, 30 in all.
    const int end = fileName.indexOf(QStringLiteral(".pxi"));
    QString name = end < 0 ? fileName : fileName.left(end);
    if (name.size() > kMaxNameLength)
        name = name.left(kMaxNameLength - 3) + QStringLiteral("...");
    return name;
}

QVariant ProjectListWidgetItem::data(int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return displayName(m_fileInfo.fileName());
    case Qt::DecorationRole:
        return m_icon;
    case Qt::ToolTipRole:
        return m_fileInfo.filePath();
    case Qt::UserRole:
        return m_fileInfo.lastModified();
    default:
        return QVariant();
    }
}

} // namespace Prax
