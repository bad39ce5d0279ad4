#pragma once

#include "Model/objects/vkModelFwd.h"
#include "Model/objects/vkZarnObject.h"

#include <QColor>
#include <QVector2D>

class QMatrix4x4;
class QPixmap;

namespace Prax {

// What a part wears in a look: a base colour (or a linked swatch's), the
// reflectivity and diffuse factors, and a texture and a decal layer with
// their own placement. Shared by the project, its material tree and the
// part states; it shares its texture, decal and swatch in turn.
class Material : public ZarnObject
{
public:
    Material() = default;
    // A new named object (empty name, identifier 0, no thumbnail) with the
    // source's material fields; clonedFromID records the source.
    Material(const Material &other);
    ~Material() override = default;

    void setProperty(const QString &key, const QVariant &value) override;
    QVariant property(const QString &key) const override;

    // Redrawn only when hash() moved away from thumbnailHash; drawing needs
    // a current GL context sharing the project's textures.
    QIcon thumbnail() const override;
    Vostrek::Base::Hash hash() const override;

    // A copy named "<pattern filled with the name> N", unique among the
    // project's materials, with a fresh identifier. The caller adds it.
    MaterialSP duplicate(const IProject *project, const QString &pattern) const;

    // Maps the part's texture coordinates (u, v, 0, 1) into the layer image.
    void fillTextureMatrix(QMatrix4x4 &m) const;
    void fillDecalMatrix(QMatrix4x4 &m) const;

    // The mark of a swatch-linked material: a red bold "L" with a white
    // shadow one pixel below and right, drawn over a 64 x 64 thumbnail.
    static void paintSwatchBadge(QPixmap &pixmap);

    bool overrideReflectivity = false;
    float reflectivity = 1.0f;
    float diffuse = 1.0f;
    QColor color = QColor(Qt::white);

    // The texture layer repeats and multiplies by default, the decal layer
    // clamps and covers. Wrapping 0 clamps, anything else repeats; blending
    // mode 0 covers, above 0 multiplies. Rotations are in degrees.
    TextureSP texture;
    qint32 textureWrappingS = 1;
    qint32 textureWrappingT = 1;
    float textureRotate = 0.0f;
    QVector2D textureScale = QVector2D(1, 1);
    QVector2D textureTranslate = QVector2D(0, 0);
    float textureOpacity = 1.0f;
    qint32 textureBlendingMode = 1;
    QColor textureTint = QColor(Qt::white);

    TextureSP decal;
    qint32 decalWrappingS = 0;
    qint32 decalWrappingT = 0;
    float decalRotate = 0.0f;
    QVector2D decalScale = QVector2D(1, 1);
    QVector2D decalTranslate = QVector2D(0, 0);
    float decalOpacity = 1.0f;
    qint32 decalBlendingMode = 0;
    QColor decalTint = QColor(Qt::white);

    // When set, its colour replaces color.
    SwatchSP swatch;
    bool swatchEditable = false;
    qint32 clonedFromID = 0;
    bool decalUnpremultiplied = true;
    bool textureInvert = false;
    bool decalInvert = false;

private:
    // The shaded sphere as a 64 x 64 image; needs a current GL context.
    QImage drawSphere() const;
};

} // namespace Prax
