/*
 * Draws single textured quads through GL shader programs, one class per render pass. Each
 * constructor links its shaders and then looks up uniform locations, because GL assigns these only
 * at link time. Each execute() binds the program and its textures, sets every uniform that its
 * constructor looked up, draws, and then unbinds and releases, so no uniform value from an earlier
 * call is relied on. RendererProgramSet creates these objects one at a time and keeps them per
 * share group, so a matching context must be current for both construction and drawing. GLEW's
 * header comes first because it must precede other GL headers.
 */
#include <GL/glew.h>

#include "Model/vkRendererPrograms.h"

#include "OpenGL/vkTexture.h"

#include <QRect>
#include <QStringList>

namespace Prax {

namespace {

const char kDefaultVertexFile[] = ":/Shaders/Default.vsh";
// Goes in the same list as a pass's own fragment file, and always ahead of it.
const char kClampedTextureFile[] = ":/Shaders/ClampedTexture.fsh";

// Draws the rectangle where it lies in an image of the mask's full size;
// an empty mask window falls back to the source's.
void drawOverDataWindow(OpenGL::ShaderProgram *program, const OpenGL::Texture &mask, const OpenGL::Texture &source)
{
    // A mask of 1920x1080 whose window starts at (100, 50) and measures 200x300 gives
    // drawQuad(100, 50, 200, 300, 1920, 1080).
    QRect rect = mask.dataWindow();
    // Only the rectangle is replaced. The full size passed below stays the mask's, so the source's
    // window is then placed in the mask's pixel grid.
    if (rect.width() == 0 || rect.height() == 0)
        rect = source.dataWindow();
    program->drawQuad(rect.x(), rect.y(), rect.width(), rect.height(), mask.width(), mask.height());
}

} // namespace

// The subclasses differ only in the file they pass here. That shader has to read its input from a
// sampler called uColorTexture, the one uniform that execute() sets.
CustomTexturedQuadProgram::CustomTexturedQuadProgram(const char *fragmentFile)
{
    addDefaultVertexShader();
    addShadersFromFiles(OpenGL::Shader::Fragment, QStringList{kClampedTextureFile, QString::fromLatin1(fragmentFile)});
    link();
    m_colorTextureLocation = uniformLocation("uColorTexture");
}

void CustomTexturedQuadProgram::execute(const OpenGL::Texture &texture, const QSize &size)
{
    // Leaving here needs no cleanup, since no texture has been bound yet.
    if (!bind())
        return;
    texture.bind(0, GL_LINEAR);
    // A sampler uniform takes the number of the texture unit, not the texture's id, so this 0 must
    // match the unit in the bind() above.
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

// Draws over the whole of size with two inputs, each paired with its own data window matrix
// because their windows may differ.
void ObjectIDProgram::execute(const OpenGL::Texture &uvTexture, const OpenGL::Texture &refrTexture,
                              const QSize &size, float objectID)
{
    if (!bind())
        return;
    // Nearest filtering hands the shader values as they are stored. Linear filtering could blend
    // neighbours of 0.2 and 0.8 into 0.5, a value neither texel holds.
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

// Takes no target size: the quad covers just the texture's data window, positioned within the
// texture's full size, and pixels outside that window are not drawn.
void DrawClampedTextureProgram::execute(const OpenGL::Texture &texture)
{
    const QRect window = texture.dataWindow();
    // Unlike drawOverDataWindow(), there is no second texture to fall back on, so an empty window
    // draws nothing. The test precedes bind(), so this return has nothing to release.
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

// Colour must stay on unit 0 and alpha on unit 1, in the bind calls as in the sampler uniforms. No
// data window matrix is passed for either texture.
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

ScalingProgram::ScalingProgram()
{
    addShaderFromSourceFile(OpenGL::Shader::Vertex, kDefaultVertexFile);
    // The same helper files as in UnaffectedLightBaseProgram, except that the post-process step is
    // fixed here instead of being chosen by a subclass.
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

// The area drawn comes from the mask's data window, or from the source's when that is empty, so
// callers pass no size.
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
    // Sent as the int 1 or 0, since GL has no uniform call for a C++ bool.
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

// Fills all of size, not just the light's data window; the window reaches the shader only through
// the matrix.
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

// The post-process file is linked into the program, so switching it takes another program object,
// not a uniform. That is why RendererProgramSet holds a separate slot for each subclass.
UnaffectedLightBaseProgram::UnaffectedLightBaseProgram(const QString &postProcessFile)
{
    addShaderFromSourceFile(OpenGL::Shader::Vertex, kDefaultVertexFile);
    addShadersFromFiles(OpenGL::Shader::Fragment,
                        QStringList{":/Shaders/From_sRGB.fsh", kClampedTextureFile, postProcessFile,
                                    ":/Shaders/Dilate.fsh", ":/Shaders/UnaffectedBase.fsh"});
    link();
    m_maskLocation = uniformLocation("uMask");
    m_maskMatrixLocation = uniformLocation("uMaskMatrix");
    m_sourceLocation = uniformLocation("uSource");
    m_sourceMatrixLocation = uniformLocation("uSourceMatrix");
    m_reflectivityLocation = uniformLocation("uReflectivity");
    m_lightColorLocation = uniformLocation("uLightColor");
}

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
    // Both textures must still be bound here, and the mask's window decides which pixels are
    // touched, as in ScalingProgram.
    drawOverDataWindow(this, mask, source);
    source.unbind(1, false);
    mask.unbind(0, false);
    release();
}

// Shares all uniforms and drawing with UnaffectedLightPartProgram; only the post-process file
// differs.
UnaffectedLightBackgroundProgram::UnaffectedLightBackgroundProgram()
    : UnaffectedLightBaseProgram(QStringLiteral(":/Shaders/PostProcessAlpha_Invert.fsh"))
{
}

UnaffectedLightPartProgram::UnaffectedLightPartProgram()
    : UnaffectedLightBaseProgram(QStringLiteral(":/Shaders/PostProcessAlpha_NoOp.fsh"))
{
}

} // namespace Prax
