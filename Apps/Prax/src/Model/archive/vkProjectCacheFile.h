#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace Prax {

class CacheFile;

// A project's texture cache database in the user's cache folder: an
// unencrypted cache archive with the tables "TextureCache" and "Schema".
// Only images that are no secret of the project may go into it: it is not
// encrypted. Row operations may run on several threads; open(), create()
// and the destructor must not run while another thread uses the object.
class ProjectCacheFile : public QObject
{
public:
    // Opens nothing and touches no file.
    explicit ProjectCacheFile(const QString &projectPath, QObject *parent = nullptr);
    ~ProjectCacheFile() override;

    // The platform's cache location, then the organisation domain and the
    // application name joined by a dot. Shared by every per-project file
    // of this user; this class never creates it.
    static QString cacheFolder();
    // The running hash of the path's UTF-8 bytes, in lowercase hexadecimal,
    // with ".cache".
    static QString databaseFileName(const QString &projectPath);

    // Opens the existing database read-write; false (and closed) unless it
    // is a cache archive of schema version 1.
    bool open();
    // Replaces whatever is at the path by an empty database of schema
    // version 1, left open. False while open, or when the folder is missing.
    bool create();

    QString path() const;
    bool isOpen() const;

    bool containsTexture(qint64 id);
    bool readTexture(qint64 id, qint32 &width, qint32 &height, qint32 &minX, qint32 &maxX, qint32 &minY, qint32 &maxY,
                     qint32 &format, qint32 &bitsPerPixel, qint64 &rowBytes, bool &noData, QByteArray &data);
    // Replaces a row of the same id. With noData the data column is NULL.
    bool insertTexture(qint64 id, qint32 width, qint32 height, qint32 minX, qint32 maxX, qint32 minY, qint32 maxY,
                       qint32 format, qint32 bitsPerPixel, qint64 rowBytes, bool noData, const QByteArray &data);

private:
    CacheFile *m_file;
};

} // namespace Prax
