/*
 * Builds icons by tinting one image at two strengths and filing the results under the icon's modes
 * and states. standardIcon keeps its icons in a table that is allocated on first use and filled
 * one entry at a time through makeIcon, which calls tintImage.
 */
#include "UI/common/vkIcons.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>

namespace {

struct StandardIconEntry
{
    const char *path;
    // Set even when the image could not be loaded, so an empty icon is kept and not tried again.
    bool isBuilt;
    QIcon icon;
};

// Built on first use; freed when the QCoreApplication goes, since icons
// hold pixmaps that must not outlive the application.
StandardIconEntry *s_standardIcons = nullptr;

void freeStandardIcons()
{
    delete[] s_standardIcons;
    // Lets a later request allocate the table and register this routine anew.
    s_standardIcons = nullptr;
}

} // namespace

QImage tintImage(const QImage &image, QPalette::ColorRole role, float alpha)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A null image cannot be painted on and is returned as it is.
    if (result.isNull())
        return result;
    QColor tint = QApplication::palette().brush(QPalette::Current, role).color().lighter(120);
    tint.setAlphaF(qBound(0.0, double(alpha), 1.0));

    QPainter painter(&result);
    // On an opaque pixel the factor is 1 - alpha * (1 - tint): a tint channel of 0.6 scales the
    // pixel by 0.6 at alpha 1, and by 0.8 at alpha 0.5.
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.fillRect(result.rect(), tint);
    // The multiply paints the transparent pixels with the tint as well: the
    // source's alpha masks them out again.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(image.rect(), image, QRect(0, 0, image.width(), image.height()));
    // The painter must let go of result before it is returned.
    painter.end();
    return result;
}

QIcon makeIcon(const QString &path, QPalette::ColorRole role)
{
    const QPixmap pixmap(path);
    QIcon icon;
    if (pixmap.isNull())
        return icon;
    const QImage image = pixmap.toImage();
    const QPixmap fullTint = QPixmap::fromImage(tintImage(image, role, 1.0f));
    icon.addPixmap(fullTint, QIcon::Selected, QIcon::Off);
    icon.addPixmap(fullTint, QIcon::Normal, QIcon::On);
    icon.addPixmap(QPixmap::fromImage(tintImage(image, role, 0.5f)), QIcon::Active, QIcon::Off);
    icon.addPixmap(pixmap, QIcon::Normal, QIcon::Off);
    return icon;
}

QIcon standardIcon(StandardIcon kind, QPalette::ColorRole role)
{
    if (!s_standardIcons) {
        s_standardIcons = new StandardIconEntry[4]{
            {"icons:Add.png", false, QIcon()},
            {"icons:Remove.png", false, QIcon()},
            {"icons:FBListView.png", false, QIcon()},
            {"icons:FBIconView.png", false, QIcon()},
        };
        qAddPostRoutine(freeStandardIcons);
    }
    const int slot = int(kind);
    // The table has slots 0 to 3; a value such as 4 cast to the enum gives an empty icon.
    if (slot < 0 || slot > 3)
        return QIcon();
    StandardIconEntry &entry = s_standardIcons[slot];
    if (!entry.isBuilt) {
        entry.icon = makeIcon(QString::fromLatin1(entry.path), role);
        entry.isBuilt = true;
    }
    return entry.icon;
}
