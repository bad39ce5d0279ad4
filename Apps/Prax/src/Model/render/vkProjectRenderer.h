#pragma once

#include "Model/objects/vkModelFwd.h"
#include "Model/render/vkRenderDigests.h"

#include "OpenGL/vkTexture.h"

#include <QImage>
#include <QMatrix4x4>
#include <QRect>
#include <QRegion>
#include <QScopedPointer>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

class QThread;

namespace OpenGL {
class FramebufferObject;
class ScopedScissorRegion;
}

namespace Vostrek {
namespace Base {
class Hash;
}
} // namespace Vostrek

namespace Prax {

class CompiledEffect;
class CustomTexturedQuadProgram;
class RendererProgramSet;

// Off-screen compositor of one project's looks. It owns its output
// framebuffers, draws with its share group's programs and reruns only the stages whose inputs changed
// since the last completed render. Every call that touches GL (construction,
// renders, read-back, destruction) is made on the thread that has a context
// of the application's share group current; the renderer never makes one
// current. Only cancelRendering() and wasCancelled() may come from another
// thread.
class ProjectRenderer
{
public:
    enum FramebufferOutput {
        kFinalOutputBuffer = 0,
        kLightPassBuffer = 1,
        kUnaffectedBuffer = 2,
        kDiffusePartsBuffer = 3,
        kReflectivityBuffer = 4,
        kReflectionPartsBuffer = 5,
        kRefractionPartsBuffer = 6,
        kObjectIDBuffer = 7,
        kTempBuffer = 8,
        kTempBuffer2 = 9,
        kTempBuffer3 = 10
    };
    static constexpr int kFramebufferCount = 11;

    // Bits of renderOptions; a cleared bit switches the stage or feature off.
    enum RenderOption {
        kFullLightPass = 0x1,
        kUnaffectedLight = 0x2,
        kDiffuse = 0x4,
        kReflections = 0x8,
        kRefractions = 0x10,
        kEnvironment = 0x20,
        kFilter = 0x40,
        kDisplayTransform = 0x80,
        kWatermark = 0x100,
        kBlurryReflections = 0x200,
        kTransparency = 0x400,
        kAdjustReflectivity = 0x800
    };

    enum RenderOutput {
        kFinalOutput = 0,
        kAlphaOutput = 1,
        kDiffuseOutput = 2,
        kNormalsOutput = 3,
        kDepthOutput = 4,
        kSurfaceIDOutput = 5,
        kDebugOutput = 6
    };

    enum PartPass {
        kDiffusePass = 0,
        kReflectionPass = 1,
        kRefractionPass = 2
    };

    // A size that is not positive in either dimension means the project's.
    ProjectRenderer(QSharedPointer<Project> project, const QSize &size);
    ~ProjectRenderer();
    ProjectRenderer(const ProjectRenderer &) = delete;
    ProjectRenderer &operator=(const ProjectRenderer &) = delete;

    // Takes the project's working look and forgets view, frame and filter;
    // buffers, programs and digests stay.
    void setProject(QSharedPointer<Project> project);
    void setInteractivePart(QSharedPointer<PartState> state);
    // The light whose colour the light buffers add last, after every other
    // light's terms in the look's order; its alpha stays in its place. Only
    // its caller sets it, for the length of an edit of that light (a drag),
    // and clears it when the edit ends; another look clears it too. Setting
    // or clearing it redraws both light buffers whole at the next render,
    // so that with none set the image is the look's order, as a fresh
    // render gives it.
    void setInteractiveLight(QSharedPointer<LightState> state);
    void setLook(QSharedPointer<Look> look);
    void setFilter(QSharedPointer<Filter> filter);
    // A null view or frame -1: the next render takes the project's current.
    void setView(QSharedPointer<View> view);
    void setFrame(int frame);
    // A real change drops every output framebuffer and reruns every stage.
    void setOutputSize(const QSize &size);
    // A null texture removes the watermark.
    void setWatermarkImage(const OpenGL::Texture &texture);
    void calculateWatermarkMatrix();

    // On (the default), an edit of the interactive part alone, or of some
    // lights' colours, redraws only the regions it changes, the reflections
    // and refractions are kept while nothing they read changes, and the
    // blur and tint run only where they have weight; off, every stage it
    // triggers runs over the whole frame. Outputs 0 to 6 come out the same
    // either way.
    void setIncrementalRendering(bool on);
    bool isIncrementalRendering() const { return m_incremental; }

    // Renders the project's working look; nothing without a project.
    void renderProject();
    // Leaves the image in output 0; wasCancelled() tells if it was cut short.
    void renderLook(QSharedPointer<Look> look);
    // The object-ID image (output 7) for the current look, view and frame:
    // red holds the 1-based position of the part state owning the pixel.
    void renderObjectIDs();

    // Null for a value outside 0..10 and for a buffer not made yet; output
    // 10 holds one only inside a render's output stage.
    OpenGL::FramebufferObject *outputFramebuffer(FramebufferOutput output) const;
    // Top row first, labelled premultiplied; a null image for a missing buffer.
    QImage outputBufferImage(FramebufferOutput output) const;
    QImage outputImage() const;

    // What every buffer the renderer holds takes, the kept intermediate
    // ones included.
    qint64 bufferBytes() const;
    // Makes every buffer a look render at the output size draws into and
    // clears it, so that the first render finds its memory made and
    // touched; for idle time of the GL thread before that render. Leaves
    // the stages' state as it is: the next render runs every stage.
    void prepareBuffers();

    void cancelRendering();
    bool wasCancelled() const;

    // Stages, in the order a look render runs them. Public so that the
    // thumbnail renders and tests can run one on its own.
    // Adds the named pass of every part into target, which must have the
    // project's size; missing passes add nothing. A one-channel target
    // gets the sum of the passes' alpha.
    void renderMergedParts(OpenGL::FramebufferObject &target, const QVector<PartSP> &parts, const QString &pass);
    // Scales the coefficient by each part's reflectivity under its coverage;
    // a null part state redoes the whole buffer, else only the tiles where
    // that part has coverage, with every part drawn there again.
    // ignoreOverride makes every material's override count as off.
    void applyReflectivity(const OpenGL::Texture &coefficient, QScopedPointer<OpenGL::FramebufferObject> &target,
                           QSharedPointer<PartState> partState, bool ignoreOverride);
    void renderFullLightPass();
    void renderUnaffectedLightPass();
    void renderEmbedAlphaComponent();
    void renderPremultiplyAlpha();
    void renderStripAlphaComponent();
    // Runs program over the final buffer through the temp buffer.
    void renderCustomTexturedQuad(CustomTexturedQuadProgram *program);
    // Draws one enabled part state's material in one pass into the bound
    // framebuffer, under the blending and viewport in force. Any pass
    // value other than reflection and refraction draws the diffuse pass.
    void renderPart(QSharedPointer<PartState> state, PartPass pass);

    // Small renders into the final buffer, read back top row first; each
    // makes the next look render rebuild its output. Null without a
    // project. They use the view and frame as they stand.
    // The lighting as grey with the part's (or collapsed group's) coverage
    // in red over it.
    QImage renderPartThumbnail(QSharedPointer<Part> part);
    // The light's pass image times its colour in the current look.
    QImage renderLightThumbnail(QSharedPointer<Light> light);
    // White where the part covers its pixels fully, black at half or less.
    QImage renderPartMask(QSharedPointer<Part> part);
    // A project-wide pass scaled to the output size; null when the pass
    // cannot be loaded.
    QImage renderTexture(const QString &passName);

    // Settings the callers write before a render.
    bool outputSRGB = false;
    bool showWatermark = false;
    qint32 renderOptions = -1;
    qint32 renderOutput = kFinalOutput;
    qint32 debugFramebuffer = -1;
    bool premultiplyAlpha = false;

    QSharedPointer<Project> project() const { return m_project; }
    QSharedPointer<Look> look() const { return m_look; }
    QSharedPointer<View> view() const { return m_view; }
    int frame() const { return m_frame; }
    QSharedPointer<Filter> filter() const { return m_filter; }
    QSharedPointer<PartState> interactivePart() const { return m_interactivePart; }
    QSharedPointer<LightState> interactiveLight() const { return m_interactiveLight; }
    QSize outputSize() const { return m_outputSize; }
    // Found by setProject and again by every look render, since a part's
    // opacity may change in between.
    bool hasTransparentParts() const { return m_hasTransparentParts; }
    int outputSizeSerial() const { return m_outputSizeSerial; }
    int watermarkSerial() const { return m_watermarkSerial; }
    int watermarkSeed() const { return m_watermarkSeed; }
    QMatrix4x4 watermarkMatrix() const { return m_watermarkMatrix; }
    // The digests of the last completed stages.
    RenderDigests storedDigests() const;

private:
    QScopedPointer<OpenGL::FramebufferObject> &framebuffer(int output);
    // Makes the buffer at the output size when it is missing.
    OpenGL::FramebufferObject *ensureFramebuffer(int output);
    void swapFramebuffers(int a, int b);
    // The final buffer, taking the second temp buffer's when the final
    // slot is empty: the region-confined output stage keeps the last image
    // aside and writes the final slot only once that one is free.
    OpenGL::FramebufferObject *ensureFinalBuffer();
    // Hands a scratch buffer back to the empty temp slot.
    void returnScratchBuffer(int output);
    RenderDigests computeDigests() const;
    // Logs and returns false off the thread the renderer was made on.
    bool onOwningThread(const char *call) const;

    // Which digests differ from the stored ones at the start of a render.
    struct StageChanges
    {
        bool lights = false;
        bool parts = false;
        bool interactive = false;
        bool output = false;
    };
    // The steps of a look render, in the order it runs them.
    void logStageChanges(const StageChanges &changes) const;
    void ensureMergedParts();
    void runReflectivityStage(const StageChanges &changes);
    void runLightsStage(const RenderDigests &digests, const StageChanges &changes);
    void runPartsStage(const RenderDigests &digests, const StageChanges &changes);
    void runOutputStage(const RenderDigests &digests, const StageChanges &changes);

    // What the incremental path needs to know; output pixels, y up.
    void resetIncrementalState();
    QRect outputRect() const;
    // Where draws over a pass texture's data window land in the output,
    // grown by margin; the whole output for a texture without a window.
    QRect outputWindow(const OpenGL::Texture &texture, int margin) const;
    // Where a pass texture's weighted tiles land in the output, each grown
    // by margin; its data window for a texture that has no tiles recorded.
    QRegion outputWeight(const OpenGL::Texture &texture, int margin) const;
    // The same as one rectangle per tile, before any union.
    QVector<QRect> outputTiles(const OpenGL::Texture &texture, int margin) const;
    // The weighted tiles grown by how far a draw sampling the texture can
    // still see them, and by the extra margin.
    QRegion sampledWeight(const OpenGL::Texture &texture, int extraMargin = 0) const;
    // How far a change inside the output rectangle can travel through the
    // roughness blur: the largest radius the blur takes around it, plus the
    // pixel its linear lookups reach. Only while hasBlurReach().
    int blurReach(const QRect &rect) const;
    bool hasBlurReach(const OpenGL::Texture &roughness) const;
    // Each rectangle grown by extra, and by the blur's reach from it
    // horizontally when alongX and vertically when alongY; by the largest
    // radius while the radii of the roughness pass in use are not known.
    QRegion grownByBlur(const QVector<QRect> &rects, int extra, bool alongX = true, bool alongY = true);
    // Reads the radii back from the roughness pass when it is not the one
    // they were read from: once per view, frame and output size, when an
    // edit first redraws a region; whole-frame renders do without.
    void updateBlurReach();
    // The texture's weighted tiles grown by what linear sampling reaches,
    // within the scissor region in force: disjoint rectangles to draw it
    // over.
    QVector<QRect> weightedRects(const OpenGL::Texture &texture) const;
    // Empty when the interactive part has no such pass; with blurred, each
    // tile grown by the blur's reach from it.
    QRegion interactiveWeight(const QString &pass, int margin, bool blurred = false);
    float unaffectedReflectivity(const PartState &state) const;
    quint64 unaffectedOthersDigest(const RenderDigests &digests) const;
    quint64 unaffectedInteractiveDigest() const;
    // The unaffected light's inputs but the light states.
    quint64 unaffectedPartsDigest() const;
    // What the two above share: adds to hash what the unaffected light
    // reads of the project and of the part states but the interactive one,
    // and returns the digest.
    quint64 unaffectedDigest(Vostrek::Base::Hash &hash) const;
    // A light state as the light buffers were last drawn with it.
    struct LightSnapshot
    {
        const void *state = nullptr;
        quint64 hash = 0;
        bool enabled = false;
        float alpha = 0.0f;
    };
    QVector<LightSnapshot> lightSnapshot() const;
    // What the full light pass reads apart from the light states.
    quint64 lightPassContext() const;
    // Where the lights that changed since before have weight in the named
    // pass; false when the list changed otherwise, or a light was switched
    // or changed its alpha.
    bool changedLightsRegion(const QVector<LightSnapshot> &before, const QString &pass, QRegion *region);
    quint64 outputContextDigest(const RenderDigests &digests) const;
    bool blursReflections();
    // True when every enabled effect reads its input only at its own
    // pixel; passes counts their passes.
    bool hasPerPixelFilter(int *passes) const;
    // The region an edit of the interactive part alone changed in the
    // final image, and the larger one the passes must recompute for it;
    // false when the whole frame must be redone.
    bool outputDamage(bool interactiveChanged, QRegion *change, QRegion *compute);
    // Which terms of the light sums a draw adds. The interactive light's
    // colour comes last; its alpha, which no colour edit changes, keeps its
    // place in the look's order, so that away from where its colour has
    // weight every pixel is the look-order sum.
    enum LightTerms {
        kAllLightTerms,
        // All but the interactive light's colour: the kept partial sums.
        kOtherLightTerms,
        kInteractiveLightTerm
    };
    struct LightTerm
    {
        LightStateSP state;
        bool color;
        bool alpha;
    };
    QVector<LightTerm> lightTerms(LightTerms which) const;
    // Where the light's colour has weight in the named pass, as far as a
    // draw sampling it reaches; empty for a null or missing light.
    QRegion lightWeight(const LightStateSP &state, const QString &pass);
    // What a kept sum of the other lights' terms is drawn from: their
    // states, the interactive light's place and alpha, and what else the
    // buffer reads.
    quint64 otherLightsKey(const QVector<LightSnapshot> &lights, quint64 context, quint64 moreContext) const;
    // Redraws a light buffer over the region as the kept sum of the other
    // lights' terms plus the interactive light's colour; the sum is drawn
    // first when *kept does not match key.
    void drawInteractiveLight(int output, int othersOutput, const QRegion &region, quint64 *kept, quint64 key);
    // False when the light's term is not one colour draw: the caller then
    // copies the sum and blends.
    bool drawLightPassOverSum(const QRegion &region, int sumOutput);
    // Redraws a light buffer over the region, through the kept sum where
    // the interactive light's colour has weight; true when it used it.
    bool drawLightRegion(int output, const QRegion &region, quint64 key);
    void releaseOtherLightSums(bool lightPass, bool unaffected);
    // Draws the full light pass's sum, or the unaffected light's, into the
    // output's buffer over the region; a null region draws the whole frame.
    void drawLightBuffer(bool lightPass, int output, const QRegion &region, LightTerms which = kAllLightTerms);
    // The terms' draws into the bound light buffer.
    void drawLightPassTerms(LightTerms which);
    void drawUnaffectedTerms(const QRegion &region, LightTerms which);

    // Stages the image is finished by.
    void renderParts();
    void redrawReflectionParts(const QRegion &region);
    void drawPartsPass(RenderOption option, PartPass pass);
    // The combination; its steps run in this order.
    void renderUnaffectedLight();
    // The blurred reflections and tinted refractions, which do not depend
    // on the lights: their sum is kept from one render to the next.
    // Returns the output that holds it.
    int reflectionSum(bool interactive);
    quint64 reflectionSumDigest(const RenderDigests &digests) const;
    // What both the kept sum and the other parts' kept blur read beside
    // the parts: the project, look, interactive part, view and object IDs.
    void appendBlurContext(Vostrek::Base::Hash &hash) const;
    // The tiles where the drawn parts' reflections have weight.
    QVector<QRect> reflectionTiles(bool interactive);
    // The tiles where the drawn parts' refractions have weight, or a
    // transparent part tints them.
    QRegion refractionWeight(bool interactive);
    // Copies the region's pixels from one output's buffer into another's.
    void copyRegion(int from, int to, const QRegion &region);
    // Both add into the target's colour, confined by confineSumWrites().
    void combineReflections(bool interactive, int target);
    // The roughness blur of what drawInput draws into the temp buffer,
    // written into output over region, or over the whole frame when it is
    // empty; with addToOutput added into the reflection sum in output,
    // where confineSumWrites() lets it. The input has weight only over
    // sourceTiles, or anywhere when they are empty.
    void blurReflections(const QRegion &region, const QVector<QRect> &sourceTiles, int output, bool addToOutput,
                         const std::function<void()> &drawInput);
    // Whether the interactive part's reflections are blurred apart from
    // the other parts': while a part is interactive, enabled or not. Its
    // mute redraws only its region, and the two forms of the sum differ by
    // a rounding step here and there over the whole frame.
    bool blursApart();
    // Where an input with weight over the tiles is blurred to anything but
    // zero, within where the sum is drawn: empty when nowhere.
    QRegion blurredRegion(const QVector<QRect> &tiles);
    // The other parts' blurred reflections while a part is interactive,
    // from the kept buffer when it still holds them: the output that holds
    // them.
    int blurredOtherReflections();
    // Whether a region is drawn as the whole frame instead.
    bool coversFrame(const QRegion &region) const;
    quint64 blurredOthersDigest() const;
    void releaseBlurredOthers();
    void combineRefractions(bool interactive, int target);
    // A parts pass's buffer and, when the option draws it, the interactive
    // part's pass, into the bound framebuffer.
    void drawPartsOutput(int output, RenderOption option, PartPass pass, bool interactive);
    // Adds an output's colour into the reflection sum in target, under
    // additive blending, where confineSumWrites() lets it.
    void addToReflectionSum(int target, int output);
    // The scissor region in force narrowed to where the reflection sum may
    // be written; null when it may be written wherever a pass draws.
    std::unique_ptr<OpenGL::ScopedScissorRegion> confineSumWrites() const;
    // Returns the output that holds the parts' diffuse light.
    int combineDiffuse(bool interactive);
    void combineEnvironment(const OpenGL::Texture &environment, int diffuseOutput, int reflectionSumOutput);
    // The final output; its steps run in this order.
    void renderFinalOutput();
    void renderRequestedOutput();
    void renderFilter();
    void renderWatermark();
    void renderDisplayTransform();
    void copyToFinal(int output);
    // The interactive part's draw of the combination, additive.
    void renderInteractivePart(PartPass pass);
    // Draws an output's texture over the whole bound framebuffer.
    void drawOutput(int output);
    // Draws the temp buffer anew from the final buffer's image, blending
    // off, then makes it the final buffer.
    void redrawFinalBuffer(const std::function<void(const OpenGL::Texture &image)> &draw);
    // The final buffer, cleared to transparent black for a small render.
    OpenGL::FramebufferObject &beginSmallRender();
    QImage endSmallRender();
    // A part's pass as a coverage mask; a missing image covers nothing.
    OpenGL::Texture coverageMask(const PartSP &part, const QString &pass);
    // The merged coverage of a collapsed group's parts, kept on the group.
    OpenGL::Texture mergedGroupMask(const QVector<PartSP> &parts, const QString &pass);

    QSharedPointer<Project> m_project;
    QSharedPointer<PartState> m_interactivePart;
    QSharedPointer<Look> m_look;
    QSize m_outputSize;
    QSize m_bufferSize;
    QSharedPointer<View> m_view;
    QSharedPointer<Filter> m_filter;
    // One per effect kind, keyed by its identifier.
    std::map<QString, std::unique_ptr<CompiledEffect>> m_compiledEffects;
    // Constructed here: the only thread allowed to render.
    QThread *m_thread = nullptr;
    qint32 m_frame = -1;
    bool m_hasTransparentParts = false;
    // Set from any thread, read between stages.
    std::atomic<bool> m_cancelled{false};
    qint32 m_outputSizeSerial = 0;
    qint32 m_watermarkSerial = 0;
    OpenGL::Texture m_watermark;
    QMatrix4x4 m_watermarkMatrix;
    qint32 m_watermarkSeed = 0;

    // The share group's, not owned.
    RendererProgramSet *m_programs = nullptr;

    // Past the outputs callers can read: the kept sum of reflections and
    // refractions.
    static constexpr int kReflectionSumBuffer = kFramebufferCount;
    // While a light is interactive: the sums of the other lights' terms
    // over its weight, for the light pass and for the unaffected light.
    static constexpr int kLightOthersBuffer = kFramebufferCount + 1;
    static constexpr int kUnaffectedOthersBuffer = kFramebufferCount + 2;
    // While a part is interactive: the other parts' blurred reflections,
    // which its edits leave as they are.
    static constexpr int kBlurredOthersBuffer = kFramebufferCount + 3;
    static constexpr int kBufferSlots = kFramebufferCount + 4;
    QScopedPointer<OpenGL::FramebufferObject> m_framebuffers[kBufferSlots];

    quint64 m_partsDigest = 0;
    quint64 m_interactivePartDigest = 0;
    quint64 m_lightsDigest = 0;
    quint64 m_outputDigest = 0;
    float m_lastInteractiveReflectivity = -1.0f;
    bool m_lastInteractiveOverrideReflectivity = false;

    bool m_incremental = true;
    // The light digest of the full light pass in output 1; 0 when it was
    // drawn for anything else.
    quint64 m_fullLightPassDigest = 0;
    // What output 2 was summed from, apart from and of the interactive part.
    quint64 m_unaffectedOthersDigest = 0;
    quint64 m_unaffectedInteractiveDigest = 0;
    quint64 m_unaffectedPartsDigest = 0;
    // The light states outputs 1 and 2 were last drawn with, and what else
    // output 1 read.
    QVector<LightSnapshot> m_lightPassLights;
    quint64 m_lightPassContext = 0;
    QVector<LightSnapshot> m_unaffectedLights;
    // Everything but the interactive part that output 0's complete image
    // depends on; 0 when output 0 holds no complete image.
    quint64 m_outputContextDigest = 0;
    // Where output 4 changed since output 5 was last drawn from it, and
    // what of the interactive part output 4 was last drawn with; 0 when it
    // holds nothing complete.
    QRegion m_reflectivityDamage;
    quint64 m_reflectivityKey = 0;
    // This render's redraws so far; any whole-frame redraw sets the flag.
    QRegion m_renderDamage;
    bool m_wholeFrameChanged = false;
    // The region the output stage is confined to, and the part of it the
    // stage hands on; empty for the whole frame.
    QRegion m_scissor;
    QRegion m_scissorChange;
    // What the kept reflection sum was drawn for; 0 when it holds nothing
    // complete.
    quint64 m_reflectionSumDigest = 0;
    // While a region of the kept sum is redrawn, where its values change;
    // empty otherwise.
    QRegion m_sumWrites;
    // The digests of the render in progress.
    RenderDigests m_renderDigests;

    QSharedPointer<LightState> m_interactiveLight;
    // What the kept sums of the other lights were drawn from; 0 when the
    // buffer holds nothing complete.
    quint64 m_lightOthersKey = 0;
    quint64 m_unaffectedOthersKey = 0;
    // What the kept blurred reflections of the other parts were drawn
    // from; 0 when the buffer holds nothing complete.
    quint64 m_blurredOthersKey = 0;
    // Where the other parts' reflections were redrawn since the kept blur
    // was made: there it is made again.
    QRegion m_blurredOthersDamage;

    // The roughness blur's reach per square tile of the output, read from
    // the roughness pass it holds: most surfaces blur far less than the
    // largest radius, and a redraw reaches only as far as theirs.
    struct BlurReachTiles
    {
        OpenGL::Texture roughness;
        QSize output;
        int columns = 0;
        int rows = 0;
        QVector<quint8> reach;
    };
    BlurReachTiles m_blurReach;

    // What the object-ID image was made for: an image of another view or
    // frame is never reused.
    QSharedPointer<View> m_objectIDView;
    qint32 m_objectIDFrame = -1;
};

} // namespace Prax
