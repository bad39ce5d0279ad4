#pragma once

#include "Model/objects/vkZarnObject.h"

#include "OpenGL/vkTexture.h"

#include <QByteArray>
#include <QString>

class QImage;
class QPixmap;

namespace Prax {

// An image file used as a material's texture or decal layer, with the
// bookkeeping by which the project stores its bytes and the reference
// watcher reloads it. The project owns its textures.
class Texture : public ZarnObject
{
public:
    Texture() = default;
    ~Texture() override = default;

    void setProperty(const QString &key, const QVariant &value) override;
    QVariant property(const QString &key) const override;

    // The image rendered into a 128 x 128 square, or the shared
    // missing-image cross while there is no GL texture (the texture's own
    // thumbnail and hash are then left alone). Drawing needs a current GL
    // context sharing glTexture.
    QIcon thumbnail() const override;
    // Identity, file name, revision and the display setting; the path,
    // the reference flag and the bytes do not enter it.
    Vostrek::Base::Hash hash() const override;

    // 48 x 48 grey cross on black, made once per process.
    static const QPixmap &missingImagePixmap();

    QString filename;
    QString fullFilepath;
    // Filled by the texture manager and by the reference watcher's reload.
    OpenGL::Texture glTexture;
    // Raised each time a new image is put into the GL texture, so that
    // materials and renders using the texture notice it.
    qint32 revision = 0;
    // The project file holds the current bytes of the image.
    bool saved = false;
    // The texture refers to its file on disk, which is watched.
    bool reference = false;
    // 0 missing, 1 changed on disk, 2 up to date.
    qint32 referencingState = 0;
    // Bytes not yet written into the project file.
    QByteArray fileData;

private:
    QImage drawPreview() const;
};

} // namespace Prax
