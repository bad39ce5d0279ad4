#pragma once

#include <memory>

namespace OpenGL {
class DrawTexturedQuadProgram;
}

namespace Prax {

class BlurProgram;
class DiffusePartProgram;
class DrawClampedTextureProgram;
class DrawsRGBProgram;
class EmbedAlphaPassProgram;
class EnvironmentPassProgram;
class LightPassOverSumProgram;
class LightPassProgram;
class LightThumbnailProgram;
class ObjectIDProgram;
class PartThumbnailProgram;
class PremultiplyAlphaPassProgram;
class ReflectionPartProgram;
class RefractionPartProgram;
class ScalingProgram;
class StripAlphaPassProgram;
class SurfaceIDRenderProgram;
class TransparencyProgram;
class UnaffectedLightBackgroundProgram;
class UnaffectedLightOpenBackgroundProgram;
class UnaffectedLightPartProgram;
class WatermarkProgram;

// The shader programs of every project renderer drawing in one share group,
// made once for the group: on a renderer's first use of each, or ahead of
// the first renderer by compileNext() and compileAll(). Sharing is
// safe because renderers draw on the GL thread only and every draw sets
// each uniform it reads. A set lives as long as its share group: it is
// deleted when the group ends, without GL calls, as the group's end took
// the programs' GL objects. GL thread only.
class RendererProgramSet
{
public:
    // The set of the share group of the current context, made on first
    // call for that group.
    static RendererProgramSet *forCurrentContext();
    // Make programs not made yet, the look render's first; a context of
    // the group must be current. compileNext makes one and returns false
    // when there was none left to make.
    bool compileNext();
    void compileAll();
    // How many of the programs are made.
    int compiledCount() const;

    RendererProgramSet();
    ~RendererProgramSet();
    RendererProgramSet(const RendererProgramSet &) = delete;
    RendererProgramSet &operator=(const RendererProgramSet &) = delete;

    std::unique_ptr<LightPassProgram> lightPass;
    std::unique_ptr<LightPassOverSumProgram> lightPassOverSum;
    std::unique_ptr<LightThumbnailProgram> lightThumbnail;
    std::unique_ptr<DrawsRGBProgram> drawSRGB;
    std::unique_ptr<WatermarkProgram> watermark;
    std::unique_ptr<OpenGL::DrawTexturedQuadProgram> drawTexturedQuad;
    std::unique_ptr<BlurProgram> blur;
    std::unique_ptr<TransparencyProgram> transparency;
    std::unique_ptr<EnvironmentPassProgram> environmentPass;
    std::unique_ptr<ScalingProgram> scaling;
    std::unique_ptr<UnaffectedLightPartProgram> unaffectedLightPart;
    std::unique_ptr<UnaffectedLightBackgroundProgram> unaffectedLightBackground;
    std::unique_ptr<UnaffectedLightOpenBackgroundProgram> unaffectedLightOpenBackground;
    std::unique_ptr<ReflectionPartProgram> reflectionPart;
    std::unique_ptr<RefractionPartProgram> refractionPart;
    std::unique_ptr<DiffusePartProgram> diffusePart;
    std::unique_ptr<PartThumbnailProgram> partThumbnail;
    std::unique_ptr<ObjectIDProgram> objectID;
    std::unique_ptr<SurfaceIDRenderProgram> surfaceIDRender;
    std::unique_ptr<EmbedAlphaPassProgram> embedAlphaPass;
    std::unique_ptr<StripAlphaPassProgram> stripAlphaPass;
    std::unique_ptr<PremultiplyAlphaPassProgram> premultiplyAlphaPass;
    std::unique_ptr<DrawClampedTextureProgram> drawClampedTexture;
};

} // namespace Prax
