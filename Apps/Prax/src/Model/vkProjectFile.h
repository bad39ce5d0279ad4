#pragma once

#include "Model/vkModelFwd.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <string>

namespace Prax {

// Storage of one open project: named entries of its single file, the pass
// images by view, frame and pass name, and the user's texture files. Owned
// by its project. Readers may run on worker threads; everything else runs
// on the GUI thread. A missing entry reads as a null QByteArray, and
// writing a null QByteArray removes an entry.
class ProjectFile : public QObject
{
public:
    ProjectFile(const QString &path, QObject *parent);
    ~ProjectFile() override;

    virtual bool open(QString *error, bool readOnly) = 0;
    virtual QString path() const = 0;
    virtual QByteArray readFile(const QString &entryPath) const = 0;
    virtual bool writeFile(const QString &entryPath, const QByteArray &bytes) = 0;
    virtual QByteArray readPartPass(const PartSP &part, const ViewSP &view, int frame,
                                    const QString &pass) = 0;
    virtual QByteArray readLightPass(const LightSP &light, const ViewSP &view, int frame,
                                     const QString &pass) = 0;
    virtual QByteArray readProjectPass(const ViewSP &view, int frame, const QString &pass) = 0;
    virtual QByteArray readTexture(const TextureSP &texture) = 0;
    virtual bool writeTexture(const TextureSP &texture, const QByteArray &bytes) = 0;
    // The first four bytes on disk in machine order; 0 when unreadable.
    virtual quint32 magicNumber() const = 0;
    // The format version of the file, -1 when it cannot be read.
    virtual int version() const = 0;
    // The format version this build writes.
    virtual int currentVersion() const = 0;
    virtual bool isReadOnly() const = 0;
    virtual bool isOpen() const = 0;
    virtual bool convert(const QString &path, int kind) = 0;
    // Closes the file and rewrites the file at targetPath in the current
    // format; the project file stays closed.
    virtual bool upgrade(std::string &error, const std::string &targetPath) = 0;

    // Entry names inside a project file. Views, parts and lights are named
    // by the exporter's identifiers; frames have at least four digits.
    static QString textureEntryPath(const Texture &texture);
    static QString partPassEntryPath(const Part &part, const View &view, int frame, const QString &pass);
    static QString lightPassEntryPath(const Light &light, const View &view, int frame, const QString &pass);
    static QString projectPassEntryPath(const View &view, int frame, const QString &pass);

    static const char *const kProjectEntry;
    static const char *const kAssetsEntry;
    static const char *const kThumbnailEntry;
};

} // namespace Prax
