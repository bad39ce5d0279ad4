#pragma once

#include "OpenGL/vkShaderProgram.h"

#include <QSize>
#include <QString>
#include <QVector4D>

namespace OpenGL {
class Texture;
}

namespace Prax {

// The shader programs of the project renderer. Each builds, links and looks
// up its uniforms in its constructor, so a GL context must be current; its
// execute binds its textures, draws into the bound framebuffer and leaves
// no program or texture bound. The renderer owns one of each it uses.

// Draws one texture over the output through a fragment file of its own
// (joined behind the clamped lookups).
class CustomTexturedQuadProgram : public OpenGL::ShaderProgram
{
    Q_OBJECT

public:
    explicit CustomTexturedQuadProgram(const char *fragmentFile);
    ~CustomTexturedQuadProgram() override = default;

    // The texture on unit 0 with linear filtering, one quad over size.
    void execute(const OpenGL::Texture &texture, const QSize &size);

    int colorTextureLocation() const { return m_colorTextureLocation; }

private:
    int m_colorTextureLocation = -1;
};

// Colour times alpha, alpha kept.
class PremultiplyAlphaPassProgram : public CustomTexturedQuadProgram
{
    Q_OBJECT

public:
    PremultiplyAlphaPassProgram();
};

// Colour kept, alpha 1.
class StripAlphaPassProgram : public CustomTexturedQuadProgram
{
    Q_OBJECT

public:
    StripAlphaPassProgram();
};

// One hue per part position of an object-ID image; no part stays clear.
class SurfaceIDRenderProgram : public CustomTexturedQuadProgram
{
    Q_OBJECT

public:
    SurfaceIDRenderProgram();
};

// One part's coverage into the object-ID image.
class ObjectIDProgram : public OpenGL::ShaderProgram
{
    Q_OBJECT

public:
    ObjectIDProgram();
    ~ObjectIDProgram() override = default;

    void execute(const OpenGL::Texture &uvTexture, const OpenGL::Texture &refrTexture, const QSize &size,
                 float objectID);

private:
    int m_textureLocation = -1;
    int m_refrTextureLocation = -1;
    int m_textureMatrixLocation = -1;
    int m_refrTextureMatrixLocation = -1;
    int m_objectIDLocation = -1;
};

// A pass texture's data window, drawn where it lies in the full image.
class DrawClampedTextureProgram : public OpenGL::ShaderProgram
{
    Q_OBJECT

public:
    DrawClampedTextureProgram();
    ~DrawClampedTextureProgram() override = default;

    // Draws nothing for an empty data window.
    void execute(const OpenGL::Texture &texture);

private:
    int m_textureLocation = -1;
    int m_textureMatrixLocation = -1;
};

// Colour from one texture, alpha from the red channel of another.
class EmbedAlphaPassProgram : public OpenGL::ShaderProgram
{
    Q_OBJECT

public:
    EmbedAlphaPassProgram();
    ~EmbedAlphaPassProgram() override = default;

    void execute(const OpenGL::Texture &colorTexture, const OpenGL::Texture &alphaTexture, const QSize &size);

private:
    int m_colorTextureLocation = -1;
    int m_alphaTextureLocation = -1;
};

// The source scaled by a value (or replaced by it) under a mask's coverage,
// drawn over the mask's data window only.
class ScalingProgram : public OpenGL::ShaderProgram
{
    Q_OBJECT

public:
    ScalingProgram();
    ~ScalingProgram() override = default;

    void execute(const OpenGL::Texture &mask, const OpenGL::Texture &source, bool overrideSource, float scalingValue);

private:
    int m_maskLocation = -1;
    int m_maskMatrixLocation = -1;
    int m_sourceLocation = -1;
    int m_sourceMatrixLocation = -1;
    int m_scalingValueLocation = -1;
    int m_overrideSourceLocation = -1;
};

// One light's pass image times its colour, over the whole output.
class LightPassProgram : public OpenGL::ShaderProgram
{
    Q_OBJECT

public:
    LightPassProgram();
    ~LightPassProgram() override = default;

    // The light on unit 0 with linear filtering.
    void execute(const OpenGL::Texture &light, const QVector4D &color, const QSize &size);

private:
    int m_lightLocation = -1;
    int m_lightMatrixLocation = -1;
    int m_lightColorLocation = -1;
};

// One light's unaffected image weighted by a coverage mask, whose alpha the
// subclass's post-process file turns into the weight.
class UnaffectedLightBaseProgram : public OpenGL::ShaderProgram
{
    Q_OBJECT

public:
    explicit UnaffectedLightBaseProgram(const QString &postProcessFile);
    ~UnaffectedLightBaseProgram() override = default;

    // Draws over the mask's data window (the source's when the mask's is
    // empty); both textures with nearest filtering.
    void execute(float reflectivity, const OpenGL::Texture &mask, const OpenGL::Texture &source,
                 const QVector4D &lightColor);

private:
    int m_maskLocation = -1;
    int m_maskMatrixLocation = -1;
    int m_sourceLocation = -1;
    int m_sourceMatrixLocation = -1;
    int m_reflectivityLocation = -1;
    int m_lightColorLocation = -1;
};

// Weighted by what the parts leave uncovered.
class UnaffectedLightBackgroundProgram : public UnaffectedLightBaseProgram
{
    Q_OBJECT

public:
    UnaffectedLightBackgroundProgram();
};

// Weighted by one part's coverage.
class UnaffectedLightPartProgram : public UnaffectedLightBaseProgram
{
    Q_OBJECT

public:
    UnaffectedLightPartProgram();
};

} // namespace Prax
