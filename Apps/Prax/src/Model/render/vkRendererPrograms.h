#pragma once

#include "OpenGL/vkShaderProgram.h"
#include "OpenGL/vkTexture.h"

#include <QColor>
#include <QMatrix4x4>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVector4D>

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

// The light pass's term of one light added to a kept sum of the others,
// in one draw without blending: the sum is read where each fragment lies
// rather than copied in first.
class LightPassOverSumProgram : public OpenGL::ShaderProgram
{
    Q_OBJECT

public:
    LightPassOverSumProgram();
    ~LightPassOverSumProgram() override = default;

    // The light on unit 0 with linear filtering, the sum on unit 1 with
    // nearest; the sum's alpha is kept unless addAlpha.
    void execute(const OpenGL::Texture &light, const QVector4D &color, const OpenGL::Texture &sum, bool addAlpha,
                 const QSize &size);

private:
    int m_lightLocation = -1;
    int m_lightMatrixLocation = -1;
    int m_lightColorLocation = -1;
    int m_sumLocation = -1;
    int m_sizeLocation = -1;
    int m_addAlphaLocation = -1;
};

// One light's unaffected image weighted by a coverage mask, whose alpha the
// subclass's post-process file turns into the weight.
class UnaffectedLightBaseProgram : public OpenGL::ShaderProgram
{
    Q_OBJECT

public:
    // dilationFile gives dilationOffset(): the real search, or the stand-in
    // for masks that reach the threshold wherever they are drawn.
    UnaffectedLightBaseProgram(const QString &postProcessFile, const QString &dilationFile);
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

// The same as the background's, for where no part reaches: the mask is 1
// there, so no pixel ever looks for a neighbour.
class UnaffectedLightOpenBackgroundProgram : public UnaffectedLightBaseProgram
{
    Q_OBJECT

public:
    UnaffectedLightOpenBackgroundProgram();
};

// Weighted by one part's coverage.
class UnaffectedLightPartProgram : public UnaffectedLightBaseProgram
{
    Q_OBJECT

public:
    UnaffectedLightPartProgram();
};

// One image layer of a material as a draw hands it to the shader.
struct TextureLayerSettings
{
    OpenGL::Texture texture;
    unsigned wrapS = 0;
    unsigned wrapT = 0;
    // Surface coordinate to the layer's texture coordinate.
    QMatrix4x4 matrix;
    float opacity = 0.0f;
    // 0 Normal; the shader takes every value above 0 as Multiply.
    int blendingMode = 0;
    QColor tint = QColor(Qt::white);
};

// A material resolved for one draw of one part state.
struct MaterialSettings
{
    float diffuse = 1.0f;
    QColor color = QColor(Qt::white);
    TextureLayerSettings texture;
    TextureLayerSettings decal;
    bool decalUnpremultiplied = true;
    bool textureInvert = false;
    bool decalInvert = false;
};

// The uniform locations of one TextureUnitProps structure of the shader.
struct TextureUnitPropsLocations
{
    TextureUnitPropsLocations() = default;
    TextureUnitPropsLocations(const OpenGL::ShaderProgram *program, const char *name);

    const OpenGL::ShaderProgram *program = nullptr;
    int tex = -1;
    int matrix = -1;
    int opacity = -1;
    int blendingMode = -1;
    int wrappingMode = -1;
    int tint = -1;
};

// The material model shared by the diffuse, reflection and refraction part
// programs; never made on its own. A draw binds the material, then the
// subclass's pass textures, draws the pass texture's data window and
// unbinds in reverse.
class MaterialProgram : public OpenGL::ShaderProgram
{
    Q_OBJECT

public:
    ~MaterialProgram() override = default;

protected:
    MaterialProgram() = default;
    // The vertex file, then the material files and the subclass's, joined
    // into one fragment shader; links and looks up the material uniforms.
    void setUp(const QStringList &passFiles);
    // Texture layer on unit 4, decal on unit 6, with the material uniforms.
    void bindMaterial(const MaterialSettings &settings);
    void unbindMaterial(const MaterialSettings &settings);
    // One quad over the pass texture's data window in a frame of its size.
    void drawWindowOf(const OpenGL::Texture &passTexture);

private:
    void bindLayer(int unit, const TextureUnitPropsLocations &locations, const TextureLayerSettings &layer);

    int m_diffuseLocation = -1;
    int m_colorLocation = -1;
    TextureUnitPropsLocations m_textureProps;
    TextureUnitPropsLocations m_decalProps;
    int m_decalUnpremultipliedLocation = -1;
    int m_textureInvertLocation = -1;
    int m_decalInvertLocation = -1;
};

// Surface colour times the "UV" coverage and the part's opacity.
class DiffusePartProgram : public MaterialProgram
{
    Q_OBJECT

public:
    DiffusePartProgram();
    ~DiffusePartProgram() override = default;

    void draw(const MaterialSettings &settings, const OpenGL::Texture &uv, float partOpacity);

private:
    int m_uvLocation = -1;
    int m_uvMatrixLocation = -1;
    int m_partOpacityLocation = -1;
};

// The surface seen in reflections, weighted by the reflection coefficient;
// adds nothing to alpha.
class ReflectionPartProgram : public MaterialProgram
{
    Q_OBJECT

public:
    ReflectionPartProgram();
    ~ReflectionPartProgram() override = default;

    void draw(const MaterialSettings &settings, const OpenGL::Texture &reflShading,
              const OpenGL::Texture &coefficient);

private:
    int m_reflLocation = -1;
    int m_reflMatrixLocation = -1;
    int m_coefficientLocation = -1;
    int m_coefficientMatrixLocation = -1;
};

// The surface seen through refracting surfaces.
class RefractionPartProgram : public MaterialProgram
{
    Q_OBJECT

public:
    RefractionPartProgram();
    ~RefractionPartProgram() override = default;

    void draw(const MaterialSettings &settings, const OpenGL::Texture &refrShading);

private:
    int m_refrLocation = -1;
    int m_refrMatrixLocation = -1;
};

// Light pass, environment mask, diffuse colour, unaffected light and
// reflections combined into the lit image, alpha 1.
class EnvironmentPassProgram : public OpenGL::ShaderProgram
{
    Q_OBJECT

public:
    EnvironmentPassProgram();
    ~EnvironmentPassProgram() override = default;

    // The five on units 0 to 4 with linear filtering.
    void execute(const OpenGL::Texture &lightPass, const OpenGL::Texture &environmentMask,
                 const OpenGL::Texture &diffuseColor, const OpenGL::Texture &unaffectedLight,
                 const OpenGL::Texture &reflections, const QSize &size);

private:
    int m_lightPassLocation = -1;
    int m_environmentMaskLocation = -1;
    int m_diffuseColorLocation = -1;
    int m_unaffectedLightLocation = -1;
    int m_reflectionsLocation = -1;
};

// Tints an image by a transparent part's colour under its coverage.
class TransparencyProgram : public OpenGL::ShaderProgram
{
    Q_OBJECT

public:
    TransparencyProgram();
    ~TransparencyProgram() override = default;

    void execute(const OpenGL::Texture &texture, const OpenGL::Texture &coverage, const QColor &color,
                 float partOpacity, const QSize &size);

private:
    int m_textureLocation = -1;
    int m_uvLocation = -1;
    int m_uvMatrixLocation = -1;
    int m_colorLocation = -1;
    int m_partOpacityLocation = -1;
};

// One direction of the roughness blur, kept within each object.
class BlurProgram : public OpenGL::ShaderProgram
{
    Q_OBJECT

public:
    BlurProgram();
    ~BlurProgram() override = default;

    // step is one pixel along the blur's direction, in texture coordinates.
    void execute(const OpenGL::Texture &texture, const OpenGL::Texture &roughness, const OpenGL::Texture &objectIDs,
                 const QSizeF &step, float radius, const QSize &size);

private:
    int m_textureLocation = -1;
    int m_roughnessLocation = -1;
    int m_objectIDLocation = -1;
    int m_stepLocation = -1;
    int m_radiusLocation = -1;
};

// A texture encoded to sRGB, all four channels.
class DrawsRGBProgram : public OpenGL::ShaderProgram
{
    Q_OBJECT

public:
    DrawsRGBProgram();
    ~DrawsRGBProgram() override = default;

    int textureLocation() const { return m_textureLocation; }

private:
    int m_textureLocation = -1;
};

// Copies of an image scattered over the output; the renderer sets the
// uniforms and blends the result over the final image.
class WatermarkProgram : public OpenGL::ShaderProgram
{
    Q_OBJECT

public:
    WatermarkProgram();
    ~WatermarkProgram() override = default;

    int watermarkTextureLocation() const { return m_watermarkTextureLocation; }
    int watermarkMatrixLocation() const { return m_watermarkMatrixLocation; }
    int watermarkOpacityLocation() const { return m_watermarkOpacityLocation; }
    int seedLocation() const { return m_seedLocation; }
    int imageAspectLocation() const { return m_imageAspectLocation; }

private:
    int m_watermarkTextureLocation = -1;
    int m_watermarkMatrixLocation = -1;
    int m_watermarkOpacityLocation = -1;
    int m_seedLocation = -1;
    int m_imageAspectLocation = -1;
};

// A light's pass image times a colour, opaque black outside its window.
class LightThumbnailProgram : public OpenGL::ShaderProgram
{
    Q_OBJECT

public:
    LightThumbnailProgram();
    ~LightThumbnailProgram() override = default;

    int textureLocation() const { return m_textureLocation; }
    int matrixLocation() const { return m_matrixLocation; }
    int colorLocation() const { return m_colorLocation; }
    int displaySRGBLocation() const { return m_displaySRGBLocation; }

private:
    int m_textureLocation = -1;
    int m_matrixLocation = -1;
    int m_colorLocation = -1;
    int m_displaySRGBLocation = -1;
};

// A part's coverage laid in a colour over dimmed lighting.
class PartThumbnailProgram : public OpenGL::ShaderProgram
{
    Q_OBJECT

public:
    PartThumbnailProgram();
    ~PartThumbnailProgram() override = default;

    void execute(const OpenGL::Texture &mask, const OpenGL::Texture &refrMask, const OpenGL::Texture &background,
                 const QVector4D &color, const QSize &size, bool displaySRGB);

private:
    int m_maskLocation = -1;
    int m_maskMatrixLocation = -1;
    int m_refrMaskLocation = -1;
    int m_refrMaskMatrixLocation = -1;
    int m_backgroundLocation = -1;
    int m_colorLocation = -1;
    int m_displaySRGBLocation = -1;
};

} // namespace Prax
