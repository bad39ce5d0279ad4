#pragma once

#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QListWidgetItem>

namespace Prax {

// One recent project of the startup dialog: its name, its path as tool tip
// and a square thumbnail, all taken from the file. Values set through
// setData are never shown. GUI thread.
class ProjectListWidgetItem : public QListWidgetItem
{
public:
    static constexpr int kThumbnailSize = 175;
    static constexpr int kMaxNameLength = 30;

    explicit ProjectListWidgetItem(const QFileInfo &fileInfo);

    QVariant data(int role) const override;
    QFileInfo fileInfo() const { return m_fileInfo; }

    // The image drawn to cover the square, cut equally at its longer side;
    // black where there is no image.
    static QPixmap coverSquare(const QImage &image);
    // The name the list shows for a project file name.
    static QString displayName(const QString &fileName);

private:
    // The cached thumbnail, else the one stored in the project (then
    // cached); a null image when neither can be read.
    QImage loadThumbnail() const;

    QFileInfo m_fileInfo;
    QIcon m_icon;
};

} // namespace Prax
