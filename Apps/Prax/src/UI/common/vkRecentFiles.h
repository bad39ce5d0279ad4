#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;

namespace Prax {

// The last ten opened projects, most recent first, mirrored in the user's
// settings under "recentFile/0" to "recentFile/9", with the "Open Recent"
// menu every project window shares and the per-project thumbnail files.
// One instance, owned by the application controller; GUI thread only.
class RecentFiles : public QObject
{
    Q_OBJECT
public:
    explicit RecentFiles(QObject *parent = nullptr);

    // Built on the first call; the same menu afterwards. Never deleted: the
    // windows share it.
    QMenu *createMenu();

    QStringList files() const;

    // The cached thumbnail image of a project: a file named by the hash of
    // the path in the user's cache folder, which is created when missing.
    static QString thumbnailPath(const QString &projectPath);

    // Entries a list holds at most.
    static const int kMaxFiles = 10;

public slots:
    void addRecentFile(const QString &file);
    void removeRecentFile(const QString &file);
    void clearRecentFiles();

signals:
    void openRecentFile(const QString &file);

private:
    // The menu's file actions carry their index in the list as data.
    void recentFileTriggered(QAction *action);
    void saveRecentFiles();
    void updateMenu();

    QStringList m_files;
    QMenu *m_menu = nullptr;
};

} // namespace Prax
