/*
 * Builds the renderer's shader programs and runs the draw passes that use them. A constructor adds
 * the shader files, links, and then looks up the uniform locations, which exist only after
 * linking. A pass binds its program, puts its textures on fixed units, sets the uniforms, draws
 * one quad and undoes the bindings; if the program cannot be bound it draws nothing. The quad
 * covers either the full target size or just the data window of an input texture. The part
 * programs share their material handling through MaterialProgram. GLEW comes first because it has
 * to precede other OpenGL headers.
 */
#include <GL/glew.h>

#include "Model/render/vkRendererPrograms.h"

#include "OpenGL/vkTexture.h"

#include <QRect>
#include <QStringList>

namespace Prax {

namespace {

const char kDefaultVertexFile[] = ":/Shaders/Default.vsh";
const char kClampedTextureFile[] = ":/Shaders/ClampedTexture.fsh";
const char kToSRGBFile[] = ":/Shaders/To_sRGB.fsh";
// The material layers stay bound while a part pass adds its own textures on units 1, 2, 3 or 7, so
// these two units must remain distinct from those.
const int kTextureLayerUnit = 4;
const int kDecalLayerUnit = 6;

// Draws the rectangle where it lies in an image of the mask's full size;
// an empty mask window falls back to the source's.
void drawOverDataWindow(OpenGL::ShaderProgram *program, const OpenGL::Texture &mask, const OpenGL::Texture &source)
{
    // The quad is limited to the area that holds data. A mask of 1920x1080 with a 300x200 window
    // at (100, 50) gives drawQuad(100, 50, 300, 200, 1920, 1080).
    QRect rect = mask.dataWindow();
    if (rect.width() == 0 || rect.height() == 0)
        rect = source.dataWindow();
    // The full size is taken from the mask even when the rectangle came from the source, so in
    // that case the source's window is placed in the mask's coordinates.
    program->drawQuad(rect.x(), rect.y(), rect.width(), rect.height(), mask.width(), mask.height());
}

} // namespace

// Links the given fragment file together with the shared clamped-texture file. The subclasses
// differ only in the file they pass, which must declare uColorTexture because execute() feeds no
// other uniform.
CustomTexturedQuadProgram::CustomTexturedQuadProgram(const char *fragmentFile)
{
    addDefaultVertexShader();
    addShadersFromFiles(OpenGL::Shader::Fragment, QStringList{kClampedTextureFile, QString::fromLatin1(fragmentFile)});
    link();
    m_colorTextureLocation = uniformLocation("uColorTexture");
}

// Draws the texture over the whole of the given size. No data window matrix is passed, so the
// texture's own window plays no part here, unlike in the mask passes further down.
void CustomTexturedQuadProgram::execute(const OpenGL::Texture &texture, const QSize &size)
{
    // Returning here leaves nothing to undo, as no texture has been bound yet. The other passes
    // keep the same order for the same reason.
    if (!bind())
        return;
    texture.bind(0, GL_LINEAR);
    setUniformValue(m_colorTextureLocation, 0);
    drawQuad(size);
    texture.unbind(0, false);
    release();
}

PremultiplyAlphaPassProgram::PremultiplyAlphaPassProgram()
    : CustomTexturedQuadProgram(":/Shaders/PremultiplyAlphaPass.fsh")
{
}

StripAlphaPassProgram::StripAlphaPassProgram()
    : CustomTexturedQuadProgram(":/Shaders/StripAlphaPass.fsh")
{
}

SurfaceIDRenderProgram::SurfaceIDRenderProgram()
    : CustomTexturedQuadProgram(":/Shaders/SurfaceIDRender.fsh")
{
}

// Each of the two textures has its own matrix uniform, because their data windows can differ.
ObjectIDProgram::ObjectIDProgram()
{
    addDefaultVertexShader();
    addShadersFromFiles(OpenGL::Shader::Fragment, QStringList{kClampedTextureFile, ":/Shaders/ObjectIDs.fsh"});
    link();
    m_textureLocation = uniformLocation("uTexture");
    m_refrTextureLocation = uniformLocation("uRefrTexture");
    m_textureMatrixLocation = uniformLocation("uTextureMatrix");
    m_refrTextureMatrixLocation = uniformLocation("uRefrTextureMatrix");
    m_objectIDLocation = uniformLocation("uObjectID");
}

// Covers the full size, not just the part's window. Both inputs are sampled with GL_NEAREST, so
// the shader gets texel values as stored and not blends of neighbours. The ID is passed as a float
// and reaches the shader as given.
void ObjectIDProgram::execute(const OpenGL::Texture &uvTexture, const OpenGL::Texture &refrTexture,
                              const QSize &size, float objectID)
{
    if (!bind())
        return;
    uvTexture.bind(0, GL_NEAREST);
    refrTexture.bind(1, GL_NEAREST);
    setUniformValue(m_textureLocation, 0);
    setUniformValue(m_refrTextureLocation, 1);
    setUniformValue(m_textureMatrixLocation, uvTexture.dataWindowMatrix());
    setUniformValue(m_refrTextureMatrixLocation, refrTexture.dataWindowMatrix());
    setUniformValue(m_objectIDLocation, objectID);
    drawQuad(size);
    refrTexture.unbind(1, false);
    uvTexture.unbind(0, false);
    release();
}

DrawClampedTextureProgram::DrawClampedTextureProgram()
{
    addShaderFromSourceFile(OpenGL::Shader::Vertex, kDefaultVertexFile);
    addShadersFromFiles(OpenGL::Shader::Fragment, QStringList{kClampedTextureFile, ":/Shaders/DrawClampedTexture.fsh"});
    link();
    m_textureLocation = uniformLocation("uTexture");
    m_textureMatrixLocation = uniformLocation("uTextureMatrix");
}

// Draws only the texture's data window, at its place in the full image, and so leaves the rest of
// the target as it was. An empty window returns before the program is bound; there is no fallback
// to another texture's window as in drawOverDataWindow().
void DrawClampedTextureProgram::execute(const OpenGL::Texture &texture)
{
    const QRect window = texture.dataWindow();
    if (window.width() == 0 || window.height() == 0)
        return;
    if (!bind())
        return;
    texture.bind(0, GL_NEAREST);
    setUniformValue(m_textureLocation, 0);
    setUniformValue(m_textureMatrixLocation, texture.dataWindowMatrix());
    drawQuad(window.x(), window.y(), window.width(), window.height(), texture.width(), texture.height());
    texture.unbind(0, false);
    release();
}

EmbedAlphaPassProgram::EmbedAlphaPassProgram()
{
    addDefaultVertexShader();
    addShaderFromSourceFile(OpenGL::Shader::Fragment, ":/Shaders/EmbedAlphaPass.fsh");
    link();
    m_colorTextureLocation = uniformLocation("uColorTexture");
    m_alphaTextureLocation = uniformLocation("uAlphaTexture");
}

// Colour and alpha come from two separate textures, on units 0 and 1. Neither gets a window
// matrix, so the shader receives nothing that could place one differently from the other.
void EmbedAlphaPassProgram::execute(const OpenGL::Texture &colorTexture, const OpenGL::Texture &alphaTexture,
                                    const QSize &size)
{
    if (!bind())
        return;
    colorTexture.bind(0, GL_LINEAR);
    alphaTexture.bind(1, GL_LINEAR);
    setUniformValue(m_colorTextureLocation, 0);
    setUniformValue(m_alphaTextureLocation, 1);
    drawQuad(size);
    alphaTexture.unbind(1, false);
    colorTexture.unbind(0, false);
    release();
}

// Apart from Scaling.fsh as the last file, this links the same fragment files as
// UnaffectedLightPartProgram, so a change to one of the shared files affects both programs.
ScalingProgram::ScalingProgram()
{
    addShaderFromSourceFile(OpenGL::Shader::Vertex, kDefaultVertexFile);
    addShadersFromFiles(OpenGL::Shader::Fragment,
                        QStringList{":/Shaders/From_sRGB.fsh", kClampedTextureFile, ":/Shaders/PostProcessAlpha_NoOp.fsh",
                                    ":/Shaders/Dilate.fsh", ":/Shaders/Scaling.fsh"});
    link();
    m_maskLocation = uniformLocation("uMask");
    m_maskMatrixLocation = uniformLocation("uMaskMatrix");
    m_sourceLocation = uniformLocation("uSource");
    m_sourceMatrixLocation = uniformLocation("uSourceMatrix");
    m_scalingValueLocation = uniformLocation("uScalingValue");
    m_overrideSourceLocation = uniformLocation("uOverrideSource");
}

// Mask and source are each sampled through their own window matrix, while the area drawn follows
// the mask's window, or the source's when the mask's is empty. scalingValue is handed on without
// clamping.
void ScalingProgram::execute(const OpenGL::Texture &mask, const OpenGL::Texture &source, bool overrideSource,
                             float scalingValue)
{
    if (!bind())
        return;
    mask.bind(0, GL_NEAREST);
    setUniformValue(m_maskLocation, 0);
    setUniformValue(m_maskMatrixLocation, mask.dataWindowMatrix());
    source.bind(1, GL_NEAREST);
    setUniformValue(m_sourceLocation, 1);
    setUniformValue(m_sourceMatrixLocation, source.dataWindowMatrix());
    setUniformValue(m_scalingValueLocation, scalingValue);
    // The flag travels as an int, 1 or 0, as do the other switches in these programs.
    setUniformValue(m_overrideSourceLocation, overrideSource ? 1 : 0);
    drawOverDataWindow(this, mask, source);
    source.unbind(1, false);
    mask.unbind(0, false);
    release();
}

LightPassProgram::LightPassProgram()
{
    addShaderFromSourceFile(OpenGL::Shader::Vertex, kDefaultVertexFile);
    addShaderFromSourceFile(OpenGL::Shader::Fragment, ":/Shaders/LightPass.fsh");
    link();
    m_lightLocation = uniformLocation("uLight");
    m_lightMatrixLocation = uniformLocation("uLightMatrix");
    m_lightColorLocation = uniformLocation("uLightColor");
}

// One call draws one light over the full size, with the light's window matrix telling the shader
// where its data lies. How the result combines with what the target already holds depends on the
// blend state at the time of the call, which is not touched here.
void LightPassProgram::execute(const OpenGL::Texture &light, const QVector4D &color, const QSize &size)
{
    if (!bind())
        return;
    light.bind(0, GL_LINEAR);
    setUniformValue(m_lightLocation, 0);
    setUniformValue(m_lightMatrixLocation, light.dataWindowMatrix());
    setUniformValue(m_lightColorLocation, color);
    drawQuad(size);
    light.unbind(0, false);
    release();
}

// Takes the same light inputs as LightPassProgram and adds the sum so far as a texture, with the
// target size and an alpha switch.
LightPassOverSumProgram::LightPassOverSumProgram()
{
    addShaderFromSourceFile(OpenGL::Shader::Vertex, kDefaultVertexFile);
    addShaderFromSourceFile(OpenGL::Shader::Fragment, ":/Shaders/LightPassOverSum.fsh");
    link();
    m_lightLocation = uniformLocation("uLight");
    m_lightMatrixLocation = uniformLocation("uLightMatrix");
    m_lightColorLocation = uniformLocation("uLightColor");
    m_sumLocation = uniformLocation("uSum");
    m_sizeLocation = uniformLocation("uSize");
    m_addAlphaLocation = uniformLocation("uAddAlpha");
}

// The sum is read as a texture during the draw, so it must not be attached to the framebuffer
// being drawn to: OpenGL leaves the result of reading and writing the same texels undefined.
void LightPassOverSumProgram::execute(const OpenGL::Texture &light, const QVector4D &color, const OpenGL::Texture &sum,
                                      bool addAlpha, const QSize &size)
{
    if (!bind())
        return;
    light.bind(0, GL_LINEAR);
    // The sum is read texel by texel with GL_NEAREST, while the light may be interpolated with
    // GL_LINEAR.
    sum.bind(1, GL_NEAREST);
    setUniformValue(m_lightLocation, 0);
    setUniformValue(m_lightMatrixLocation, light.dataWindowMatrix());
    setUniformValue(m_lightColorLocation, color);
    setUniformValue(m_sumLocation, 1);
    // The sum has no matrix of its own; the shader gets the target size instead, as two floats, so
    // 1920x1080 arrives as (1920.0, 1080.0).
    setUniformValue(m_sizeLocation, float(size.width()), float(size.height()));
    setUniformValue(m_addAlphaLocation, addAlpha ? 1 : 0);
    drawQuad(size);
    sum.unbind(1, false);
    light.unbind(0, false);
    release();
}

// The variants share UnaffectedBase.fsh and the uniforms below. They differ only in the two files
// passed in, one for the alpha post-processing and one for the dilation. Both files must define
// what the base shader calls, or linking fails.
UnaffectedLightBaseProgram::UnaffectedLightBaseProgram(const QString &postProcessFile, const QString &dilationFile)
{
    addShaderFromSourceFile(OpenGL::Shader::Vertex, kDefaultVertexFile);
    addShadersFromFiles(OpenGL::Shader::Fragment,
                        QStringList{":/Shaders/From_sRGB.fsh", kClampedTextureFile, postProcessFile, dilationFile,
                                    ":/Shaders/UnaffectedBase.fsh"});
    link();
    m_maskLocation = uniformLocation("uMask");
    m_maskMatrixLocation = uniformLocation("uMaskMatrix");
    m_sourceLocation = uniformLocation("uSource");
    m_sourceMatrixLocation = uniformLocation("uSourceMatrix");
    m_reflectivityLocation = uniformLocation("uReflectivity");
    m_lightColorLocation = uniformLocation("uLightColor");
}

// Serves all three variants unchanged. The quad covers the mask's data window, or the source's if
// the mask's is empty, so pixels outside that rectangle keep their value even for the variants
// that link the inverting file.
void UnaffectedLightBaseProgram::execute(float reflectivity, const OpenGL::Texture &mask,
                                         const OpenGL::Texture &source, const QVector4D &lightColor)
{
    if (!bind())
        return;
    mask.bind(0, GL_NEAREST);
    source.bind(1, GL_NEAREST);
    setUniformValue(m_maskLocation, 0);
    setUniformValue(m_maskMatrixLocation, mask.dataWindowMatrix());
    setUniformValue(m_sourceLocation, 1);
    setUniformValue(m_sourceMatrixLocation, source.dataWindowMatrix());
    setUniformValue(m_reflectivityLocation, reflectivity);
    setUniformValue(m_lightColorLocation, lightColor);
    drawOverDataWindow(this, mask, source);
    source.unbind(1, false);
    mask.unbind(0, false);
    release();
}

// Links the inverting alpha file with the dilating one.
UnaffectedLightBackgroundProgram::UnaffectedLightBackgroundProgram()
    : UnaffectedLightBaseProgram(QStringLiteral(":/Shaders/PostProcessAlpha_Invert.fsh"),
                                 QStringLiteral(":/Shaders/Dilate.fsh"))
{
}

// Differs from UnaffectedLightBackgroundProgram only in linking Undilated.fsh in place of
// Dilate.fsh.
UnaffectedLightOpenBackgroundProgram::UnaffectedLightOpenBackgroundProgram()
    : UnaffectedLightBaseProgram(QStringLiteral(":/Shaders/PostProcessAlpha_Invert.fsh"),
                                 QStringLiteral(":/Shaders/Undilated.fsh"))
{
}

// Dilates like the background variant but links the no-op alpha file, so the alpha is not
// inverted.
UnaffectedLightPartProgram::UnaffectedLightPartProgram()
    : UnaffectedLightBaseProgram(QStringLiteral(":/Shaders/PostProcessAlpha_NoOp.fsh"),
                                 QStringLiteral(":/Shaders/Dilate.fsh"))
{
}

// Members of a GLSL struct uniform are looked up one at a time by their dotted name: for
// "uTextureProps" the first lookup is "uTextureProps._tex". The program must already be linked.
TextureUnitPropsLocations::TextureUnitPropsLocations(const OpenGL::ShaderProgram *program_, const char *name)
    : program(program_)
{
    const QString base = QString::fromLatin1(name);
    tex = program->uniformLocation(base + QStringLiteral("._tex"));
    matrix = program->uniformLocation(base + QStringLiteral("._matrix"));
    opacity = program->uniformLocation(base + QStringLiteral("._opacity"));
    blendingMode = program->uniformLocation(base + QStringLiteral("._blendingMode"));
    wrappingMode = program->uniformLocation(base + QStringLiteral("._wrappingMode"));
    tint = program->uniformLocation(base + QStringLiteral("._tint"));
}

// Common part of the material programs' constructors. The pass's own files are appended to the
// shared surface colour files and everything is linked here, so a subclass must call this before
// looking up its own uniforms.
void MaterialProgram::setUp(const QStringList &passFiles)
{
    addShaderFromSourceFile(OpenGL::Shader::Vertex, QStringLiteral(":/Shaders/Material.vsh"));
    addShadersFromFiles(OpenGL::Shader::Fragment,
                        QStringList{QStringLiteral(":/Shaders/From_sRGB.fsh"), QStringLiteral(":/Shaders/SurfaceColor.fsh")}
                            + passFiles);
    link();
    m_diffuseLocation = uniformLocation("uDiffuse");
    m_colorLocation = uniformLocation("uColor");
    // Texture and decal use the same struct layout under two names, which lets bindLayer() handle
    // both.
    m_textureProps = TextureUnitPropsLocations(this, "uTextureProps");
    m_decalProps = TextureUnitPropsLocations(this, "uDecalProps");
    m_decalUnpremultipliedLocation = uniformLocation("uDecalUnpremultiplied");
    m_textureInvertLocation = uniformLocation("uTextureInvert");
    m_decalInvertLocation = uniformLocation("uDecalInvert");
}

// Puts one layer on its unit and fills the matching struct uniform. The glTexParameteri calls act
// on the texture bound to the active unit, so they have to follow the bind; the program must be
// bound as well for the uniforms to reach it.
void MaterialProgram::bindLayer(int unit, const TextureUnitPropsLocations &locations, const TextureLayerSettings &layer)
{
    layer.texture.bind(unit, GL_LINEAR);
    // Left on the texture object: user textures carry their mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    // Caps sampling at mipmap level 6, where each side is 1/64 of the full size: a 2048 texel side
    // is sampled at 32 texels at the coarsest.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 6);
    // Wrap modes belong to the texture object and not to the unit, so they are set at each bind to
    // match the layer being drawn.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(layer.wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(layer.wrapT));
    setUniformValue(locations.tex, unit);
    setUniformValue(locations.matrix, layer.matrix);
    setUniformValue(locations.opacity, layer.opacity);
    setUniformValue(locations.blendingMode, layer.blendingMode);
    setUniformValue(locations.tint, layer.tint);
    // One float for each axis, 0 for clamping to the edge and 1 for any other wrap mode. With
    // GL_REPEAT in S and GL_CLAMP_TO_EDGE in T the shader gets (1.0, 0.0).
    setUniformValue(locations.wrappingMode, layer.wrapS != GL_CLAMP_TO_EDGE ? 1.0f : 0.0f,
                    layer.wrapT != GL_CLAMP_TO_EDGE ? 1.0f : 0.0f);
}

// Sets everything the shared surface colour code takes from the settings. Call it between bind()
// and the draw, and pair it with unbindMaterial().
void MaterialProgram::bindMaterial(const MaterialSettings &settings)
{
    setUniformValue(m_diffuseLocation, settings.diffuse);
    setUniformValue(m_colorLocation, settings.color);
    bindLayer(kTextureLayerUnit, m_textureProps, settings.texture);
    bindLayer(kDecalLayerUnit, m_decalProps, settings.decal);
    setUniformValue(m_decalUnpremultipliedLocation, settings.decalUnpremultiplied ? 1 : 0);
    setUniformValue(m_textureInvertLocation, settings.textureInvert ? 1 : 0);
    setUniformValue(m_decalInvertLocation, settings.decalInvert ? 1 : 0);
}

// Needs the same settings that were given to bindMaterial(), since the textures to unbind are
// taken from them. Filter, level and wrap parameters stay on the texture objects.
void MaterialProgram::unbindMaterial(const MaterialSettings &settings)
{
    settings.texture.texture.unbind(kTextureLayerUnit, false);
    settings.decal.texture.unbind(kDecalLayerUnit, false);
}

// Limits a part's draw to the data window of its pass texture, so the cost follows the part's
// extent and not the image size. Unlike drawOverDataWindow() it has no second texture to fall back
// on: an empty window gives a quad without area.
void MaterialProgram::drawWindowOf(const OpenGL::Texture &passTexture)
{
    const QRect window = passTexture.dataWindow();
    drawQuad(window.x(), window.y(), window.width(), window.height(), passTexture.width(), passTexture.height());
}

// setUp() links the program, so the uniform lookups have to come after it.
DiffusePartProgram::DiffusePartProgram()
{
    setUp(QStringList{QString::fromLatin1(kClampedTextureFile), QStringLiteral(":/Shaders/Diffuse.fsh")});
    m_uvLocation = uniformLocation("uUV");
    m_uvMatrixLocation = uniformLocation("uUVMatrix");
    m_partOpacityLocation = uniformLocation("uPartOpacity");
}

// The UV texture supplies both the shading input and the area drawn. It is sampled with
// GL_NEAREST, so coordinates of neighbouring texels are not averaged, while the material layers it
// leads to are filtered through their mipmaps.
void DiffusePartProgram::draw(const MaterialSettings &settings, const OpenGL::Texture &uv, float partOpacity)
{
    if (!bind())
        return;
    bindMaterial(settings);
    uv.bind(3, GL_NEAREST);
    setUniformValue(m_uvLocation, 3);
    setUniformValue(m_uvMatrixLocation, uv.dataWindowMatrix());
    setUniformValue(m_partOpacityLocation, partOpacity);
    drawWindowOf(uv);
    uv.unbind(3, false);
    unbindMaterial(settings);
    release();
}

ReflectionPartProgram::ReflectionPartProgram()
{
    setUp(QStringList{QString::fromLatin1(kClampedTextureFile), QStringLiteral(":/Shaders/Reflections.fsh")});
    m_reflLocation = uniformLocation("uRefl");
    m_reflMatrixLocation = uniformLocation("uReflMatrix");
    m_coefficientLocation = uniformLocation("uReflectionCoefficient");
    m_coefficientMatrixLocation = uniformLocation("uReflectionCoefficientMatrix");
}

// The quad follows the window of the reflection shading. The coefficient texture may have another
// window and therefore gets its own matrix; it is also sampled with GL_LINEAR where the shading
// uses GL_NEAREST.
void ReflectionPartProgram::draw(const MaterialSettings &settings, const OpenGL::Texture &reflShading,
                                 const OpenGL::Texture &coefficient)
{
    if (!bind())
        return;
    bindMaterial(settings);
    reflShading.bind(1, GL_NEAREST);
    setUniformValue(m_reflLocation, 1);
    setUniformValue(m_reflMatrixLocation, reflShading.dataWindowMatrix());
    // Unit 7 lies above both material layers, so it clashes neither with them nor with the shading
    // on unit 1.
    coefficient.bind(7, GL_LINEAR);
    setUniformValue(m_coefficientLocation, 7);
    setUniformValue(m_coefficientMatrixLocation, coefficient.dataWindowMatrix());
    drawWindowOf(reflShading);
    coefficient.unbind(7, false);
    reflShading.unbind(1, false);
    unbindMaterial(settings);
    release();
}

RefractionPartProgram::RefractionPartProgram()
{
    setUp(QStringList{QString::fromLatin1(kClampedTextureFile), QStringLiteral(":/Shaders/Refractions.fsh")});
    m_refrLocation = uniformLocation("uRefr");
    m_refrMatrixLocation = uniformLocation("uRefrMatrix");
}

// Same sequence as the diffuse pass, with the refraction shading on unit 2 and no part opacity:
// this program has no uniform for it, so an opacity has to be applied elsewhere.
void RefractionPartProgram::draw(const MaterialSettings &settings, const OpenGL::Texture &refrShading)
{
    if (!bind())
        return;
    bindMaterial(settings);
    refrShading.bind(2, GL_NEAREST);
    setUniformValue(m_refrLocation, 2);
    setUniformValue(m_refrMatrixLocation, refrShading.dataWindowMatrix());
    drawWindowOf(refrShading);
    refrShading.unbind(2, false);
    unbindMaterial(settings);
    release();
}

EnvironmentPassProgram::EnvironmentPassProgram()
{
    addShaderFromSourceFile(OpenGL::Shader::Vertex, kDefaultVertexFile);
    addShaderFromSourceFile(OpenGL::Shader::Fragment, ":/Shaders/EnvironmentPass.fsh");
    link();
    m_lightPassLocation = uniformLocation("uLightPass");
    m_environmentMaskLocation = uniformLocation("uEnvironmentMask");
    m_diffuseColorLocation = uniformLocation("uDiffuseColor");
    m_unaffectedLightLocation = uniformLocation("uUnaffectedLight");
    m_reflectionsLocation = uniformLocation("uReflections");
}

// Combines five full-size inputs in one draw. None of them gets a window matrix, so the shader is
// given no offset for any of them.
void EnvironmentPassProgram::execute(const OpenGL::Texture &lightPass, const OpenGL::Texture &environmentMask,
                                     const OpenGL::Texture &diffuseColor, const OpenGL::Texture &unaffectedLight,
                                     const OpenGL::Texture &reflections, const QSize &size)
{
    if (!bind())
        return;
    // The position in this array is also the texture unit, and the locations array must keep the
    // same order. At index 2, for example, diffuseColor is bound to unit 2 and uDiffuseColor is
    // set to 2. Another input needs an entry in both arrays and a higher bound in both loops.
    const OpenGL::Texture *textures[5] = {&lightPass, &environmentMask, &diffuseColor, &unaffectedLight, &reflections};
    const int locations[5] = {m_lightPassLocation, m_environmentMaskLocation, m_diffuseColorLocation,
                              m_unaffectedLightLocation, m_reflectionsLocation};
    for (int unit = 0; unit < 5; ++unit) {
        textures[unit]->bind(unit, GL_LINEAR);
        setUniformValue(locations[unit], unit);
    }
    drawQuad(size);
    for (int unit = 0; unit < 5; ++unit)
        textures[unit]->unbind(unit, false);
    release();
}

TransparencyProgram::TransparencyProgram()
{
    addDefaultVertexShader();
    addShadersFromFiles(OpenGL::Shader::Fragment, QStringList{kClampedTextureFile, ":/Shaders/Transparency.fsh"});
    link();
    m_textureLocation = uniformLocation("uTexture");
    m_uvLocation = uniformLocation("uUV");
    m_uvMatrixLocation = uniformLocation("uUVMatrix");
    m_colorLocation = uniformLocation("uColor");
    m_partOpacityLocation = uniformLocation("uPartOpacity");
}

// The coverage texture feeds the uniform named uUV and is read through its window matrix, while
// the first texture is read without one. The quad covers the full size, so pixels outside the
// part's window are drawn too.
void TransparencyProgram::execute(const OpenGL::Texture &texture, const OpenGL::Texture &coverage,
                                  const QColor &color, float partOpacity, const QSize &size)
{
    if (!bind())
        return;
    texture.bind(0, GL_NEAREST);
    coverage.bind(1, GL_NEAREST);
    setUniformValue(m_textureLocation, 0);
    setUniformValue(m_uvLocation, 1);
    setUniformValue(m_uvMatrixLocation, coverage.dataWindowMatrix());
    setUniformValue(m_colorLocation, color);
    setUniformValue(m_partOpacityLocation, partOpacity);
    drawQuad(size);
    coverage.unbind(1, false);
    texture.unbind(0, false);
    release();
}

BlurProgram::BlurProgram()
{
    addDefaultVertexShader();
    addShaderFromSourceFile(OpenGL::Shader::Fragment, ":/Shaders/BoxBlur.fsh");
    link();
    m_textureLocation = uniformLocation("uTexture");
    m_roughnessLocation = uniformLocation("uRoughnessTexture");
    m_objectIDLocation = uniformLocation("uObjectIDTexture");
    m_stepLocation = uniformLocation("uStep");
    m_radiusLocation = uniformLocation("uRadius");
}

// Makes a single draw with the given step and radius, so a blur of several passes takes one call
// for each, with the previous result as the next input. That input must not be the texture being
// rendered to.
void BlurProgram::execute(const OpenGL::Texture &texture, const OpenGL::Texture &roughness,
                          const OpenGL::Texture &objectIDs, const QSizeF &step, float radius, const QSize &size)
{
    if (!bind())
        return;
    texture.bind(0, GL_LINEAR);
    roughness.bind(1, GL_LINEAR);
    // Besides the image, the shader gets a roughness and an object ID texture on units of their
    // own, all three sampled with GL_LINEAR and without window matrices.
    objectIDs.bind(2, GL_LINEAR);
    setUniformValue(m_textureLocation, 0);
    setUniformValue(m_roughnessLocation, 1);
    setUniformValue(m_objectIDLocation, 2);
    setUniformValue(m_stepLocation, step);
    setUniformValue(m_radiusLocation, radius);
    drawQuad(size);
    texture.unbind(0, false);
    roughness.unbind(1, false);
    objectIDs.unbind(2, false);
    release();
}

// The conversion in To_sRGB.fsh is a separate file, linked also by both thumbnail programs, so a
// change to it shows in all three.
DrawsRGBProgram::DrawsRGBProgram()
{
    addShaderFromSourceFile(OpenGL::Shader::Vertex, kDefaultVertexFile);
    addShadersFromFiles(OpenGL::Shader::Fragment, QStringList{kToSRGBFile, ":/Shaders/Draw_sRGB.fsh"});
    link();
    m_textureLocation = uniformLocation("uTexture");
}

// Both the matrix and the opacity are uniforms, as are the seed and the image aspect, so a change
// to any of them needs no relinking.
WatermarkProgram::WatermarkProgram()
{
    addShaderFromSourceFile(OpenGL::Shader::Vertex, kDefaultVertexFile);
    addShadersFromFiles(OpenGL::Shader::Fragment, QStringList{kClampedTextureFile, ":/Shaders/Watermark.fsh"});
    link();
    m_watermarkTextureLocation = uniformLocation("uWatermarkTexture");
    m_watermarkMatrixLocation = uniformLocation("uWatermarkMatrix");
    m_watermarkOpacityLocation = uniformLocation("uWatermarkOpacity");
    m_seedLocation = uniformLocation("uSeed");
    m_imageAspectLocation = uniformLocation("uImageAspect");
}

// The sRGB conversion is linked in regardless; uDisplaySRGB is a uniform, so one program can serve
// both display settings.
LightThumbnailProgram::LightThumbnailProgram()
{
    addShaderFromSourceFile(OpenGL::Shader::Vertex, kDefaultVertexFile);
    addShadersFromFiles(OpenGL::Shader::Fragment,
                        QStringList{kToSRGBFile, kClampedTextureFile, ":/Shaders/LightThumbnail.fsh"});
    link();
    m_textureLocation = uniformLocation("uTexture");
    m_matrixLocation = uniformLocation("uMatrix");
    m_colorLocation = uniformLocation("uColor");
    m_displaySRGBLocation = uniformLocation("uDisplaySRGB");
}

// The fragment file is called LayerThumbnail although the class speaks of parts; look for it under
// that name.
PartThumbnailProgram::PartThumbnailProgram()
{
    addShaderFromSourceFile(OpenGL::Shader::Vertex, kDefaultVertexFile);
    addShadersFromFiles(OpenGL::Shader::Fragment,
                        QStringList{kToSRGBFile, kClampedTextureFile, ":/Shaders/LayerThumbnail.fsh"});
    link();
    m_maskLocation = uniformLocation("uMask");
    m_maskMatrixLocation = uniformLocation("uMaskMatrix");
    m_refrMaskLocation = uniformLocation("uRefrMask");
    m_refrMaskMatrixLocation = uniformLocation("uRefrMaskMatrix");
    m_backgroundLocation = uniformLocation("uBackground");
    m_colorLocation = uniformLocation("uColor");
    m_displaySRGBLocation = uniformLocation("uDisplaySRGB");
}

// The two masks are read with GL_NEAREST through their own window matrices, so they may cover
// different areas. The background is read with GL_LINEAR and has no matrix. The quad covers the
// whole thumbnail size, not only the masks' windows.
void PartThumbnailProgram::execute(const OpenGL::Texture &mask, const OpenGL::Texture &refrMask,
                                   const OpenGL::Texture &background, const QVector4D &color, const QSize &size,
                                   bool displaySRGB)
{
    if (!bind())
        return;
    mask.bind(0, GL_NEAREST);
    refrMask.bind(1, GL_NEAREST);
    background.bind(2, GL_LINEAR);
    setUniformValue(m_maskLocation, 0);
    setUniformValue(m_maskMatrixLocation, mask.dataWindowMatrix());
    setUniformValue(m_refrMaskLocation, 1);
    setUniformValue(m_refrMaskMatrixLocation, refrMask.dataWindowMatrix());
    setUniformValue(m_backgroundLocation, 2);
    setUniformValue(m_colorLocation, color);
    setUniformValue(m_displaySRGBLocation, displaySRGB ? 1 : 0);
    drawQuad(size);
    background.unbind(2, false);
    refrMask.unbind(1, false);
    mask.unbind(0, false);
    release();
}

} // namespace Prax
