#pragma once

#include "Model/objects/vkModelFwd.h"

#include <QByteArray>
#include <QString>

namespace Prax {

// The image bytes of one project file: pass images by view, frame and pass
// name, and the user's textures. The project file provides it. Reads may
// come from several threads at once; the implementation serialises them
// as its storage needs. Its passes leave the texture manager's cache when
// it goes, unless another live source reads the same file.
class IProjectImageSource
{
public:
    virtual ~IProjectImageSource();

    // The file the images come from.
    virtual QString imageSourcePath() const = 0;
    // Differs between two files that were different when they were opened
    // (for example size and modification time at open), so that a file
    // replaced under the same path never shows the images of the old one.
    virtual quint64 imageSourceIdentity() const = 0;

    // A null array when the entry is missing or empty, and also when it is
    // there but cannot be read: then, and only then, *error gets a
    // sentence naming the entry.
    virtual QByteArray readProjectPass(const ViewSP &view, int frame, const QString &pass, QString *error) = 0;
    virtual QByteArray readPartPass(const PartSP &part, const ViewSP &view, int frame, const QString &pass,
                                    QString *error) = 0;
    virtual QByteArray readLightPass(const LightSP &light, const ViewSP &view, int frame, const QString &pass,
                                     QString *error) = 0;
    virtual QByteArray readTexture(const TextureSP &texture, QString *error) = 0;
    // Whether the source lists the texture's entry, read or not: tells an
    // empty entry from a missing one. False where the source cannot tell.
    virtual bool hasTexture(const TextureSP &texture) const
    {
        Q_UNUSED(texture);
        return false;
    }
};

} // namespace Prax
