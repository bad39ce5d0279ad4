/*
 * Stores the look of a surface behind string keys, hashes it, and draws it as a small sphere icon.
 * The hash ties these together: property writes change the fields, hash() folds in those that
 * matter, and thumbnail() compares the result with the hash of the last picture before it calls
 * drawSphere. Drawing runs on the current GL context and shares one shader program among all
 * materials. A new field that affects the picture therefore has to reach the copy constructor,
 * both property methods, hash() and drawSphere. GLEW's header stays first because it must come
 * before any other GL header.
 */
#include <GL/glew.h>

#include "Model/objects/vkMaterial.h"

#include "Model/objects/vkHashOperators.h"
#include "Model/objects/vkIProject.h"
#include "Model/objects/vkSwatch.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkZarnObjectHelpers.h"
#include "Model/settings/vkColorKeys.h"
#include "Model/settings/vkSettingsNames.h"
#include "OpenGL/vkFramebufferObject.h"
#include "OpenGL/vkShaderProgram.h"
#include "OpenGL/vkTexture.h"

#include <QFont>
#include <QGLContext>
#include <QImage>
#include <QMatrix4x4>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>

namespace Prax {

namespace {

void fillLayerMatrix(QMatrix4x4 &m, float rotate, const QVector2D &scale, const QVector2D &translate)
{
    QMatrix4x4 layer;
    layer.translate(translate.x(), translate.y());
    layer.translate(0.5f, 0.5f);
    layer.rotate(-rotate, 0, 0, 1);
    layer.scale(1.0f / scale.x(), 1.0f / scale.y(), 1.0f);
    layer.translate(-0.5f, -0.5f);
    m = layer.inverted();
}

// Edge length in pixels. paintSwatchBadge places its letter by fixed pixel positions that fit this
// size, so the two have to change together.
constexpr int kSphereSize = 64;

// Shared by every material and kept for the life of the process, in the
// share group of the context current at the first thumbnail.
OpenGL::ShaderProgram *sphereProgram()
{
    // The initialiser runs once, on the first call, and compiles shaders; a GL context must be
    // current by then.
    static OpenGL::ShaderProgram *s_program = [] {
        auto *program = new OpenGL::ShaderProgram;
        program->addShaderFromSourceFile(OpenGL::Shader::Vertex, QStringLiteral(":/Shaders/Default.vsh"));
        program->addShaderFromSourceFile(OpenGL::Shader::Fragment, QStringLiteral(":/Shaders/To_sRGB.fsh"));
        program->addShaderFromSourceFile(OpenGL::Shader::Fragment, QStringLiteral(":/Shaders/From_sRGB.fsh"));
        program->addShaderFromSourceFile(OpenGL::Shader::Fragment, QStringLiteral(":/Shaders/MaterialThumbnail.fsh"));
        program->link();
        return program;
    }();
    return s_program;
}

// A layer draws its image only when the texture is loaded and belongs to
// the project (identifier above 0); otherwise the stand-in.
OpenGL::Texture layerImage(const TextureSP &texture, const OpenGL::Texture &standIn, bool *present)
{
    *present = texture && texture->identifier != 0 && !texture->glTexture.isNull();
    return *present ? texture->glTexture : standIn;
}

// Wrapping is kept in the texture object and not in the material, so it is set again at each bind.
// glTexParameteri acts on the texture bound to the active unit, which is why the bind comes first.
void bindLayerImage(const OpenGL::Texture &image, int unit, qint32 wrappingS, qint32 wrappingT)
{
    image.bind(unit, GL_LINEAR);
    glTexParameteri(image.target(), GL_TEXTURE_WRAP_S, wrappingS != 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexParameteri(image.target(), GL_TEXTURE_WRAP_T, wrappingT != 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE);
}

} // namespace

// The texture, decal and swatch handles are shared with the source, not cloned, so a later edit to
// a swatch shows in both materials. clonedFromID names the direct source only: a copy of material
// 12, itself cloned from 5, records 12. The list is written out by hand, and a field left out of
// it silently falls back to its default in every copy.
Material::Material(const Material &other)
    : ZarnObject()
    , overrideReflectivity(other.overrideReflectivity)
    , reflectivity(other.reflectivity)
    , diffuse(other.diffuse)
    , color(other.color)
    , texture(other.texture)
    , textureWrappingS(other.textureWrappingS)
    , textureWrappingT(other.textureWrappingT)
    , textureRotate(other.textureRotate)
    , textureScale(other.textureScale)
    , textureTranslate(other.textureTranslate)
    , textureOpacity(other.textureOpacity)
    , textureBlendingMode(other.textureBlendingMode)
    , textureTint(other.textureTint)
    , decal(other.decal)
    , decalWrappingS(other.decalWrappingS)
    , decalWrappingT(other.decalWrappingT)
    , decalRotate(other.decalRotate)
    , decalScale(other.decalScale)
    , decalTranslate(other.decalTranslate)
    , decalOpacity(other.decalOpacity)
    , decalBlendingMode(other.decalBlendingMode)
    , decalTint(other.decalTint)
    , swatch(other.swatch)
    , swatchEditable(other.swatchEditable)
    , clonedFromID(other.identifier)
    , decalUnpremultiplied(other.decalUnpremultiplied)
    , textureInvert(other.textureInvert)
    , decalInvert(other.decalInvert)
{
}

// The first matching key ends the search, and keys that neither this chain nor ColorKeys takes go
// on to ZarnObject. A variant that cannot be converted yields Qt's default value, so a wrong type
// under "texture", "decal" or "swatch" clears the handle. The two "ScaleXY" keys spread one number
// over both axes: 2.5 becomes (2.5, 2.5).
void Material::setProperty(const QString &key, const QVariant &value)
{
    if (key == QLatin1String("color"))
        color = value.value<QColor>();
    else if (ColorKeys::setComponent(color, key, value))
        return;
    else if (key == QLatin1String("overrideReflectivity"))
        overrideReflectivity = value.toBool();
    else if (key == QLatin1String("reflectivity"))
        reflectivity = value.toFloat();
    else if (key == QLatin1String("diffuse"))
        diffuse = value.toFloat();
    else if (key == QLatin1String("texture"))
        texture = value.value<TextureSP>();
    else if (key == QLatin1String("textureWrappingS"))
        textureWrappingS = value.toInt();
    else if (key == QLatin1String("textureWrappingT"))
        textureWrappingT = value.toInt();
    else if (key == QLatin1String("textureScale"))
        textureScale = value.value<QVector2D>();
    else if (key == QLatin1String("textureScaleXY"))
        textureScale = QVector2D(value.toFloat(), value.toFloat());
    else if (key == QLatin1String("textureRotate"))
        textureRotate = value.toFloat();
    else if (key == QLatin1String("textureTranslate"))
        textureTranslate = value.value<QVector2D>();
    else if (key == QLatin1String("textureOpacity"))
        textureOpacity = value.toFloat();
    else if (key == QLatin1String("textureBlendingMode"))
        textureBlendingMode = value.toInt();
    else if (key == QLatin1String("textureTint"))
        textureTint = value.value<QColor>();
    else if (key == QLatin1String("decal"))
        decal = value.value<TextureSP>();
    else if (key == QLatin1String("decalWrappingS"))
        decalWrappingS = value.toInt();
    else if (key == QLatin1String("decalWrappingT"))
        decalWrappingT = value.toInt();
    else if (key == QLatin1String("decalRotate"))
        decalRotate = value.toFloat();
    else if (key == QLatin1String("decalScale"))
        decalScale = value.value<QVector2D>();
    else if (key == QLatin1String("decalScaleXY"))
        decalScale = QVector2D(value.toFloat(), value.toFloat());
    else if (key == QLatin1String("decalTranslate"))
        decalTranslate = value.value<QVector2D>();
    else if (key == QLatin1String("decalOpacity"))
        decalOpacity = value.toFloat();
    else if (key == QLatin1String("decalBlendingMode"))
        decalBlendingMode = value.toInt();
    else if (key == QLatin1String("decalTint"))
        decalTint = value.value<QColor>();
    else if (key == QLatin1String("swatch"))
        swatch = value.value<SwatchSP>();
    else if (key == QLatin1String("swatchEditable"))
        swatchEditable = value.toBool();
    else if (key == QLatin1String("clonedFromID"))
        clonedFromID = value.toInt();
    else if (key == QLatin1String("decalUnpremultiplied"))
        decalUnpremultiplied = value.toBool();
    else if (key == QLatin1String("textureInvert"))
        textureInvert = value.toBool();
    else if (key == QLatin1String("decalInvert"))
        decalInvert = value.toBool();
    else
        ZarnObject::setProperty(key, value);
}

QVariant Material::property(const QString &key) const
{
    if (key == QLatin1String("color"))
        return color;
    // An invalid variant means the key is no colour component, and the search goes on.
    const QVariant component = ColorKeys::component(color, key);
    if (component.isValid())
        return component;
    if (key == QLatin1String("overrideReflectivity"))
        return overrideReflectivity;
    if (key == QLatin1String("reflectivity"))
        return reflectivity;
    if (key == QLatin1String("diffuse"))
        return diffuse;
    // Handles travel under their own meta type, so a reader has to ask for the same handle type to
    // get anything but null.
    if (key == QLatin1String("texture"))
        return QVariant::fromValue(texture);
    if (key == QLatin1String("textureWrappingS"))
        return textureWrappingS;
    if (key == QLatin1String("textureWrappingT"))
        return textureWrappingT;
    if (key == QLatin1String("textureScale"))
        return textureScale;
    // Reports the x axis alone. A scale of (2, 3) reads as 2, and writing that back makes it (2,
    // 2).
    if (key == QLatin1String("textureScaleXY"))
        return double(textureScale.x());
    if (key == QLatin1String("textureRotate"))
        return textureRotate;
    if (key == QLatin1String("textureTranslate"))
        return textureTranslate;
    if (key == QLatin1String("textureOpacity"))
        return textureOpacity;
    if (key == QLatin1String("textureBlendingMode"))
        return textureBlendingMode;
    if (key == QLatin1String("textureTint"))
        return textureTint;
    if (key == QLatin1String("decal"))
        return QVariant::fromValue(decal);
    if (key == QLatin1String("decalWrappingS"))
        return decalWrappingS;
    if (key == QLatin1String("decalWrappingT"))
        return decalWrappingT;
    if (key == QLatin1String("decalRotate"))
        return decalRotate;
    if (key == QLatin1String("decalScale"))
        return decalScale;
    if (key == QLatin1String("decalScaleXY"))
        return double(decalScale.x());
    if (key == QLatin1String("decalTranslate"))
        return decalTranslate;
    if (key == QLatin1String("decalOpacity"))
        return decalOpacity;
    if (key == QLatin1String("decalBlendingMode"))
        return decalBlendingMode;
    if (key == QLatin1String("decalTint"))
        return decalTint;
    if (key == QLatin1String("swatch"))
        return QVariant::fromValue(swatch);
    if (key == QLatin1String("swatchEditable"))
        return swatchEditable;
    if (key == QLatin1String("clonedFromID"))
        return clonedFromID;
    if (key == QLatin1String("decalUnpremultiplied"))
        return decalUnpremultiplied;
    if (key == QLatin1String("textureInvert"))
        return textureInvert;
    if (key == QLatin1String("decalInvert"))
        return decalInvert;
    return ZarnObject::property(key);
}

// Covers more than the sphere shows: part states build their own hash from this one, so the
// reflectivity values count although drawSphere does not use them. The price is that changing them
// also redraws the icon. swatchEditable and clonedFromID are not added here.
Vostrek::Base::Hash Material::hash() const
{
    Vostrek::Base::Hash h = ZarnObject::hash();
    hashAppendBool(h, overrideReflectivity);
    hashAppendFloat(h, reflectivity);
    hashAppendFloat(h, diffuse);
    // Not a field of the material's look, but drawSphere passes it to the shader, so switching it
    // has to make the icon stale.
    hashAppendBool(h, displaySRGB());
    // A layer without an image draws nothing, so its settings do not count.
    if (texture) {
        hashAppendHash(h, texture->hash());
        hashAppendInt32(h, textureWrappingS);
        hashAppendInt32(h, textureWrappingT);
        hashAppendFloat(h, textureRotate);
        h << textureScale << textureTranslate;
        hashAppendFloat(h, textureOpacity);
        hashAppendInt32(h, textureBlendingMode);
        h << textureTint;
        hashAppendBool(h, textureInvert);
    }
    // Mirrors the texture block, with the decal's own premultiplication flag in addition.
    if (decal) {
        hashAppendHash(h, decal->hash());
        hashAppendInt32(h, decalWrappingS);
        hashAppendInt32(h, decalWrappingT);
        hashAppendFloat(h, decalRotate);
        h << decalScale << decalTranslate;
        hashAppendFloat(h, decalOpacity);
        hashAppendInt32(h, decalBlendingMode);
        h << decalTint;
        hashAppendBool(h, decalUnpremultiplied);
        hashAppendBool(h, decalInvert);
    }
    // Only the colour in use counts. While a swatch is linked, editing the hidden own colour
    // leaves the hash unchanged.
    if (swatch)
        hashAppendHash(h, swatch->hash());
    else
        h << color;
    // Marks linked and unlinked materials apart, since the icon of a linked one carries the badge.
    hashAppendBool(h, !swatch.isNull());
    return h;
}

MaterialSP Material::duplicate(const IProject *project, const QString &pattern) const
{
    // The copy starts with an empty name and identifier 0; both are filled in below.
    MaterialSP copy(new Material(*this));
    QString base = name;
    // Keeps names from piling up when a copy is copied: "Red copy 3" is cut to "Red", and the
    // pattern "%1 copy" makes "Red copy" of it before uniqueName runs. Only a trailing " copy"
    // with a number is cut, so "Red copy" stays whole.
    base.remove(QRegularExpression(QStringLiteral(" copy [0-9]+$")));
    // Gives the reference below something to bind to when project is null; the name and identifier
    // are then chosen against an empty list.
    const QVector<MaterialSP> noMaterials;
    const QVector<MaterialSP> &materials = project ? project->materials() : noMaterials;
    copy->name = ZarnObjectHelpers::uniqueName(materials, pattern.arg(base));
    copy->identifier = ZarnObjectHelpers::uniqueIdentifier(materials);
    return copy;
}

// Overwrites m completely, so one matrix can be reused for the texture and then the decal.
void Material::fillTextureMatrix(QMatrix4x4 &m) const
{
    fillLayerMatrix(m, textureRotate, textureScale, textureTranslate);
}

void Material::fillDecalMatrix(QMatrix4x4 &m) const
{
    fillLayerMatrix(m, decalRotate, decalScale, decalTranslate);
}

QIcon Material::thumbnail() const
{
    // Taken before drawing and stored with the picture, so the icon is filed under the state it
    // was drawn from.
    const Vostrek::Base::Hash h = hash();
    if (h == thumbnailHash)
        return m_thumbnail;
    const QImage sphere = drawSphere();
    // Nothing drawn: keep the old icon and stay stale, so the next call
    // tries again.
    if (sphere.isNull())
        return m_thumbnail;
    QPixmap pixmap = QPixmap::fromImage(sphere);
    // Painted on top of the finished sphere, so the shader knows nothing of the link beyond the
    // colour.
    if (swatch)
        paintSwatchBadge(pixmap);
    storeThumbnail(pixmap, h);
    return m_thumbnail;
}

QImage Material::drawSphere() const
{
    // Drawn off screen in the shared context; without a current context
    // there is nothing to draw with.
    if (!QGLContext::currentContext())
        return QImage();
    // Fetched only after the context check, because the first call compiles the shaders.
    OpenGL::ShaderProgram *program = sphereProgram();

    // The viewport, clear colour and blending are left as set here; every
    // drawing code of the application sets its own.
    OpenGL::FramebufferObject target(QStringLiteral("material thumbnail"), QSize(kSphereSize, kSphereSize),
                                     OpenGL::FramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA8);
    // From here until the release all drawing goes to the off-screen target and not to the window.
    target.bind();
    glViewport(0, 0, kSphereSize, kSphereSize);
    // Clears to full transparency, so pixels the shader leaves empty stay see-through in the icon;
    // with blending off its output replaces the cleared pixels directly.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);

    bool hasTexture = false;
    bool hasDecal = false;
    // Both samplers get a real texture even when a layer is empty. The has flags then set that
    // layer's opacity, inversion and blending mode to 0.
    const OpenGL::Texture textureImage = layerImage(texture, OpenGL::Texture::WhiteTexture(), &hasTexture);
    const OpenGL::Texture decalImage = layerImage(decal, OpenGL::Texture::TransparentTexture(), &hasDecal);

    program->bind();
    program->setUniformValue("uDiffuse", diffuse);
    // The same choice as in hash(): a linked swatch replaces the own colour.
    program->setUniformValue("uColor", swatch ? swatch->color : color);
    program->setUniformValue("uDisplaySRGB", int(displaySRGB()));

    QMatrix4x4 matrix;
    bindLayerImage(textureImage, 0, textureWrappingS, textureWrappingT);
    // A sampler uniform holds the number of the texture unit, so this 0 and the unit passed to
    // bindLayerImage must agree; the decal uses 1 in both places.
    program->setUniformValue("uTexture._tex", 0);
    program->setUniformValue("uTexture._unpremultiplied", 1);
    program->setUniformValue("uTexture._invert", int(hasTexture && textureInvert));
    program->setUniformValue("uTexture._opacity", hasTexture ? textureOpacity : 0.0f);
    program->setUniformValue("uTexture._blendingMode", hasTexture ? int(textureBlendingMode) : 0);
    program->setUniformValue("uTexture._tint", textureTint);
    fillTextureMatrix(matrix);
    program->setUniformValue("uTexture._matrix", matrix);

    bindLayerImage(decalImage, 1, decalWrappingS, decalWrappingT);
    program->setUniformValue("uDecal._tex", 1);
    program->setUniformValue("uDecal._unpremultiplied", int(!hasDecal || decalUnpremultiplied));
    program->setUniformValue("uDecal._invert", int(hasDecal && decalInvert));
    program->setUniformValue("uDecal._opacity", hasDecal ? decalOpacity : 0.0f);
    program->setUniformValue("uDecal._blendingMode", hasDecal ? int(decalBlendingMode) : 0);
    program->setUniformValue("uDecal._tint", decalTint);
    fillDecalMatrix(matrix);
    program->setUniformValue("uDecal._matrix", matrix);

    program->drawQuad(kSphereSize, kSphereSize);
    decalImage.unbind(1, false);
    textureImage.unbind(0, false);
    program->release();
    target.release();
    // The target is destroyed on return, so its pixels are copied into an image that outlives it.
    return target.toImage();
}

void Material::paintSwatchBadge(QPixmap &pixmap)
{
    QPainter painter(&pixmap);
    QFont font;
    font.setWeight(75);
    // A size in pixels, not points, keeps the letter the same on screens of differing resolution.
    font.setPixelSize(48);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The position is the left end of the baseline and y grows downwards, so 62 sits just above
    // the lower edge of 64. The white letter is drawn first so that the red one at (2, 61) covers
    // all but its lower right rim.
    painter.drawText(QPointF(3, 62), QStringLiteral("L"));
    painter.setPen(Qt::red);
    painter.drawText(QPointF(2, 61), QStringLiteral("L"));
}

} // namespace Prax
