/*
 * Renders a look of a project into a set of framebuffers and redraws only the stages whose inputs
 * changed. renderLook drives it: it resolves view and frame, compares fresh digests with the
 * stored ones, then sums the lights, weights the unaffected light by part coverage and composes
 * the final buffer. The stages hand images on through numbered framebuffer slots, and a stage that
 * must read and replace a slot draws into a temporary one and swaps. A digest is stored only after
 * its stage has finished, so a cancelled render is made up for by the next. All drawing needs a
 * current GL context.
 */
#include <GL/glew.h>

#include "Model/vkProjectRenderer.h"

#include "Model/vkCompiledEffect.h"
#include "Model/vkFilter.h"
#include "Model/vkLightState.h"
#include "Model/vkLook.h"
#include "Model/vkMaterial.h"
#include "Model/vkPart.h"
#include "Model/vkPartState.h"
#include "Model/vkProject.h"
#include "Model/vkRendererPrograms.h"
#include "Model/vkView.h"

#include "OpenGL/vkDrawTexturedQuadProgram.h"
#include "OpenGL/vkFramebufferObject.h"

#include <vkStreamQt.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QDateTime>
#include <QHash>

#include <cmath>
#include <utility>

namespace Prax {

namespace {

// A Logger is a light handle, so returning a copy is cheap; the static saves the lookup by name at
// each call.
log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("OpenGL.ProjectRenderer"));
    return s_logger;
}

// Indexed by output number in ensureFramebuffer, so the order here must follow the numbering of
// the buffers.
const char *const kFramebufferNames[ProjectRenderer::kFramebufferCount] = {
    "_finalOutput",         "_lightPassOutput",       "_unaffectedOutput", "_diffusePartsOutput",
    "_reflectivityOutput",  "_reflectionPartsOutput", "_refractionPartsOutput", "_objectIDOutput",
    "_tempOutput",          "_tempOutput2",           "_tempOutput3"};

QString address(const void *object)
{
    return QStringLiteral("0x") + QString::number(quintptr(object), 16);
}

template <class T>
QString nameOf(const QSharedPointer<T> &object)
{
    return object ? object->name : QStringLiteral("{null}");
}

// A plain function wins over the template above, so a part state is logged under the name of its
// part.
QString nameOf(const PartStateSP &state)
{
    return state && state->part ? state->part->name : QStringLiteral("{null}");
}

// The loader hands out the shared black texture for a pass image that is
// missing or undecodable. As a coverage mask its opaque 1 x 1 image would
// cover the whole frame, so it counts as no pass at all.
bool isMissingPass(const OpenGL::Texture &texture)
{
    return texture.isNull() || texture == OpenGL::Texture::BlackTexture();
}

// What each project's merged-parts texture was built from. Only renderers
// set that texture, and each records here which view and frame it merged,
// so every renderer of the project can tell whether the texture fits the
// view and frame it renders. GL thread only, like the textures themselves.
struct MergedPartsKey
{
    // Only compared with the current view's address and not dereferenced, so the key does not keep
    // the view alive.
    const View *view = nullptr;
    qint32 frame = -1;
};
// Keyed by the address of the texture data. renderLook removes the entry of a texture before
// replacing it; otherwise new data at the same address could be taken for a merge of the old view
// and frame.
QHash<const OpenGL::TextureData *, MergedPartsKey> &mergedPartsKeys()
{
    static QHash<const OpenGL::TextureData *, MergedPartsKey> s_keys;
    return s_keys;
}

} // namespace

#define VK_TRACE_CALL(text) LOG4CPLUS_TRACE(logger(), address(this) << "." << text)

ProjectRenderer::ProjectRenderer(QSharedPointer<Project> project, const QSize &size)
    : m_outputSize(size)
    , m_bufferSize(-1, -1)
{
    // Has to come first, since the fallback size below is read from m_project. One bad side is
    // enough to replace both: 0 x 600 for a 1920 x 1080 project gives 1920 x 1080.
    setProject(project);
    if ((size.width() <= 0 || size.height() <= 0) && m_project)
        m_outputSize = m_project->m_size;
    m_bufferSize = m_outputSize;
    // Seconds modulo 100 give a seed from 0 to 99, fixed for the life of this renderer.
    m_watermarkSeed = int(QDateTime::currentSecsSinceEpoch() % 100);
    m_stripAlphaPassProgram = new StripAlphaPassProgram;
    m_premultiplyAlphaPassProgram = new PremultiplyAlphaPassProgram;
}

ProjectRenderer::~ProjectRenderer()
{
    // The renderer owns its compiled effects and programs. Programs that no render asked for are
    // still null, which delete accepts.
    qDeleteAll(m_compiledEffects);
    m_compiledEffects.clear();
    for (int i = kFramebufferCount - 1; i >= 0; --i)
        m_framebuffers[i].reset();
    delete m_drawClampedTextureProgram;
    delete m_premultiplyAlphaPassProgram;
    delete m_stripAlphaPassProgram;
    delete m_embedAlphaPassProgram;
    delete m_surfaceIDRenderProgram;
    delete m_objectIDProgram;
    delete m_unaffectedLightBackgroundProgram;
    delete m_unaffectedLightPartProgram;
    delete m_scalingProgram;
    delete m_drawTexturedQuadProgram;
    delete m_lightPassProgram;
}

void ProjectRenderer::setProject(QSharedPointer<Project> project)
{
    m_project = project;
    m_look.clear();
    // A null view and frame -1 mean "not resolved yet"; renderLook then takes the project's
    // current ones. With a null project everything stays cleared and the render calls return
    // early.
    m_view.clear();
    m_filter.clear();
    m_frame = -1;
    m_hasTransparentParts = false;
    if (!m_project)
        return;
    m_look = m_project->workingLook();
    for (const PartSP &part : m_project->m_parts) {
        // A NaN opacity counts as transparent too.
        if (part && !(part->opacity == 1.0f)) {
            m_hasTransparentParts = true;
            break;
        }
    }
}

void ProjectRenderer::setInteractivePart(QSharedPointer<PartState> state)
{
    VK_TRACE_CALL("setInteractivePart(" << nameOf(state) << ")");
    if (state != m_interactivePart)
        m_interactivePart = state;
}

void ProjectRenderer::setLook(QSharedPointer<Look> look)
{
    VK_TRACE_CALL("setLook(" << nameOf(look) << ")");
    m_look = look;
}

void ProjectRenderer::setFilter(QSharedPointer<Filter> filter)
{
    VK_TRACE_CALL("setFilter(" << nameOf(filter) << ")");
    m_filter = filter;
}

void ProjectRenderer::setView(QSharedPointer<View> view)
{
    VK_TRACE_CALL("setView(" << nameOf(view) << ")");
    m_view = view;
}

void ProjectRenderer::setFrame(int frame)
{
    VK_TRACE_CALL("setFrame(" << frame << ")");
    m_frame = frame;
}

void ProjectRenderer::setOutputSize(const QSize &size)
{
    VK_TRACE_CALL("setOutputSize(" << size.width() << "," << size.height() << ")");
    // An unchanged size keeps the framebuffers and their contents, so repeated calls cost nothing.
    if (size.width() == m_bufferSize.width() && size.height() == m_bufferSize.height())
        return;
    m_bufferSize = m_outputSize = size;
    // Buffers get their size only when made, so all are dropped here and ensureFramebuffer makes
    // them anew at next use. Pointers obtained from outputFramebuffer end with them.
    for (auto &framebuffer : m_framebuffers)
        framebuffer.reset();
    calculateWatermarkMatrix();
    // Goes into the digest inputs in place of the size itself, as the watermark's serial does for
    // its image.
    ++m_outputSizeSerial;
}

void ProjectRenderer::setWatermarkImage(const OpenGL::Texture &texture)
{
    VK_TRACE_CALL("setWatermarkImage(" << (texture.isNull() ? QStringLiteral("{null}") : texture.name()) << ")");
    m_watermark = texture;
    // The matrix depends on the proportions of both image and output, so it is worked out again
    // when either changes.
    calculateWatermarkMatrix();
    ++m_watermarkSerial;
}

void ProjectRenderer::calculateWatermarkMatrix()
{
    m_watermarkMatrix.setToIdentity();
    // Leaves the identity matrix, and keeps the divisions below away from zero.
    if (m_watermark.isNull() || m_bufferSize.width() <= 0 || m_bufferSize.height() <= 0 || m_watermark.width() <= 0)
        return;
    // Makes up for the different proportions of image and output, as both are addressed from 0 to
    // 1. A 100 x 100 image on 1920 x 1080 gives (100 / 1080) / (100 / 1920) = 1.78; at 0.9 of the
    // width it is 1728 pixels wide and 0.9 * 1.78 * 1080 = 1728 high, so still square.
    const float k = (float(m_watermark.height()) / float(m_bufferSize.height()))
                    / (float(m_watermark.width()) / float(m_bufferSize.width()));
    // Each call multiplies from the right, so a point meets these steps from the last to the
    // first: centre to the origin, shrink to 0.9, correct the proportions, move back. Without the
    // two translations the image would shrink towards a corner.
    QMatrix4x4 matrix;
    matrix.translate(0.5f, 0.5f);
    matrix.scale(1.0f, k);
    matrix.scale(0.9f, 0.9f);
    matrix.translate(-0.5f, -0.5f);
    // The steps above place the image in the output; the inverse leads from an output position
    // back to an image position. Output x 0.95 becomes (0.95 - 0.5) / 0.9 + 0.5 = 1, the image's
    // edge.
    m_watermarkMatrix = matrix.inverted();
}

// Returns the slot itself, which may be empty, so that callers can fill or swap it. A wrong number
// stops at the assertion in debug builds and is clamped to a valid slot otherwise.
QScopedPointer<OpenGL::FramebufferObject> &ProjectRenderer::framebuffer(int output)
{
    Q_ASSERT(output >= 0 && output < kFramebufferCount);
    return m_framebuffers[qBound(0, output, kFramebufferCount - 1)];
}

// Makes the buffer on first use and returns the existing one afterwards, with its old contents;
// callers clear it or draw over all of it.
OpenGL::FramebufferObject *ProjectRenderer::ensureFramebuffer(int output)
{
    QScopedPointer<OpenGL::FramebufferObject> &buffer = framebuffer(output);
    if (!buffer) {
        const QString name = QString::fromLatin1(kFramebufferNames[output]);
        // The other buffers are half-float, so sums of light above 1 are kept instead of being
        // clamped: 0.7 + 0.6 stays 1.3.
        if (output == kObjectIDBuffer)
            buffer.reset(new OpenGL::FramebufferObject(name, m_outputSize, GL_TEXTURE_2D));
        else
            buffer.reset(new OpenGL::FramebufferObject(name, m_bufferSize, OpenGL::FramebufferObject::NoAttachment,
                                                       GL_TEXTURE_2D, GL_RGBA16F));
    }
    return buffer.data();
}

// Exchanges the owners of two slots without copying pixels. A pointer taken before the swap still
// names the same buffer, which now lies in the other slot, and the buffer keeps the name it was
// made with.
void ProjectRenderer::swapFramebuffers(int a, int b)
{
    framebuffer(a).swap(framebuffer(b));
}

// Null for a number out of range and for a buffer not made yet. The renderer keeps ownership, and
// a later render may swap another buffer into the slot.
OpenGL::FramebufferObject *ProjectRenderer::outputFramebuffer(FramebufferOutput output) const
{
    VK_TRACE_CALL("outputFramebuffer(" << int(output) << ")");
    if (int(output) < 0 || int(output) >= kFramebufferCount)
        return nullptr;
    return m_framebuffers[output].data();
}

QImage ProjectRenderer::outputBufferImage(FramebufferOutput output) const
{
    VK_TRACE_CALL("outputBufferImage(" << int(output) << ")");
    const OpenGL::FramebufferObject *buffer = outputFramebuffer(output);
    return buffer ? buffer->toImage() : QImage();
}

QImage ProjectRenderer::outputImage() const
{
    VK_TRACE_CALL("outputImage");
    const OpenGL::FramebufferObject *buffer = outputFramebuffer(kFinalOutputBuffer);
    return buffer ? buffer->toImage() : QImage();
}

// Sets a flag that the stages test between draws, so a draw already begun still completes.
// renderLook clears it on entry: a call made before the render starts has no effect on it.
void ProjectRenderer::cancelRendering()
{
    VK_TRACE_CALL("cancelRendering");
    m_cancelled = true;
}

bool ProjectRenderer::wasCancelled() const
{
    return m_cancelled;
}

// The digests of the stages last completed. Comparing them with computeDigests() tells which
// stages are out of date.
RenderDigests ProjectRenderer::storedDigests() const
{
    RenderDigests digests;
    digests.parts = m_partsDigest;
    digests.interactivePart = m_interactivePartDigest;
    digests.lights = m_lightsDigest;
    digests.output = m_outputDigest;
    return digests;
}

// Describes the renderer as it is set now. renderLook resolves the view and frame first; before
// that they may still be null and -1 and enter the digests so.
RenderDigests ProjectRenderer::computeDigests() const
{
    RenderDigests::Inputs inputs;
    inputs.look = m_look;
    inputs.interactivePart = m_interactivePart;
    inputs.view = m_view;
    inputs.frame = m_frame;
    inputs.filter = m_filter;
    inputs.renderOptions = renderOptions;
    inputs.renderOutput = renderOutput;
    inputs.debugFramebuffer = debugFramebuffer;
    inputs.outputSizeSerial = m_outputSizeSerial;
    inputs.watermarkSerial = m_watermarkSerial;
    inputs.outputSRGB = outputSRGB;
    inputs.premultiplyAlpha = premultiplyAlpha;
    inputs.showWatermark = showWatermark;
    return RenderDigests::compute(inputs);
}

// Renders the project's working look, which replaces one given through setLook, since renderLook
// stores its argument in m_look.
void ProjectRenderer::renderProject()
{
    VK_TRACE_CALL("renderProject");
    if (m_project)
        renderLook(m_project->workingLook());
}

void ProjectRenderer::renderLook(QSharedPointer<Look> look)
{
    VK_TRACE_CALL("renderLook");
    if (!m_project || !look)
        return;
    m_cancelled = false;
    m_look = look;
    // Resolved once and then kept: when the project's current view or frame changes later, this
    // renderer stays with its own until they are set again.
    if (!m_view)
        m_view = m_project->currentView();
    if (m_frame == -1)
        m_frame = m_project->currentFrame();
    if (!m_view) {
        LOG4CPLUS_WARN(logger(), "The project has no view to render");
        return;
    }

    // Needed on the first render, after a resize dropped the buffer, and when the view or frame
    // differs from the one renderObjectIDs recorded.
    if (!framebuffer(kObjectIDBuffer) || m_objectIDView != m_view || m_objectIDFrame != m_frame)
        renderObjectIDs();

    // The stored digests are left alone here. Each is overwritten further down, after its own
    // stage has run without being cancelled.
    const RenderDigests digests = computeDigests();
    const bool lightsChanged = digests.lights != m_lightsDigest;
    const bool partsChanged = digests.parts != m_partsDigest;
    const bool interactiveChanged = digests.interactivePart != m_interactivePartDigest;
    const bool outputChanged = digests.output != m_outputDigest;
    if (logger().isEnabledFor(log4cplus::DEBUG_LOG_LEVEL)) {
        if (!lightsChanged && !partsChanged && !interactiveChanged && !outputChanged) {
            LOG4CPLUS_TRACE(logger(), "No need to render");
        } else {
            LOG4CPLUS_DEBUG(logger(), "Need to render:");
            if (lightsChanged)
                LOG4CPLUS_DEBUG(logger(), " - lights");
            if (partsChanged)
                LOG4CPLUS_DEBUG(logger(), " - non-interactive parts");
            if (interactiveChanged)
                LOG4CPLUS_DEBUG(logger(), " - interactive part");
            if (outputChanged)
                LOG4CPLUS_DEBUG(logger(), " - filter");
        }
    }

    // Fills the slots before any stage runs; applyReflectivity, for one, returns without drawing
    // when its target slot is empty.
    for (int output : {kFinalOutputBuffer, kDiffusePartsBuffer, kReflectivityBuffer, kReflectionPartsBuffer,
                       kRefractionPartsBuffer, kTempBuffer, kTempBuffer2})
        ensureFramebuffer(output);

    const OpenGL::Texture merged = m_project->m_mergedPartsTexture;
    // A texture without an entry yields the default key, whose null view cannot match since m_view
    // is set by now, so it is merged again.
    const MergedPartsKey mergedKey = merged.isNull() ? MergedPartsKey() : mergedPartsKeys().value(merged.data());
    if (merged.isNull() || mergedKey.view != m_view.data() || mergedKey.frame != m_frame) {
        // Made at the project's size rather than this renderer's, because all renderers of the
        // project share the result.
        OpenGL::FramebufferObject mergedParts(QStringLiteral("_mergedPartsOutput"), m_project->m_size,
                                              OpenGL::FramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA16F);
        renderMergedParts(mergedParts, m_project->m_parts, QStringLiteral("UV"));
        if (!merged.isNull())
            mergedPartsKeys().remove(merged.data());
        // The framebuffer is local and ends with this block; the project holds on to its texture.
        m_project->m_mergedPartsTexture = mergedParts.texture();
        mergedPartsKeys().insert(mergedParts.texture().data(), MergedPartsKey{m_view.data(), m_frame});
    }

    // When the other parts changed, a null state rebuilds the whole buffer. When only the
    // interactive part did, that part alone is drawn over the existing one. A missing coefficient
    // image counts as 1 everywhere.
    if (!m_cancelled && (renderOptions & kAdjustReflectivity) && (partsChanged || interactiveChanged)) {
        OpenGL::Texture coefficient = m_project->loadTexture(m_view, m_frame, QStringLiteral("ReflCoef"));
        if (coefficient.isNull())
            coefficient = OpenGL::Texture::WhiteTexture();
        applyReflectivity(coefficient, framebuffer(kReflectivityBuffer),
                          partsChanged ? PartStateSP() : m_interactivePart, false);
    }

    // Part changes count here too, because the unaffected light is weighted by each part's
    // coverage and reflectivity.
    if (!m_cancelled && (lightsChanged || partsChanged || interactiveChanged)) {
        renderFullLightPass();
        renderUnaffectedLightPass();
        if (!m_cancelled) {
            // The unaffected light was drawn into kTempBuffer3 and takes its place only when
            // complete, so a cancelled render leaves the previous image in kUnaffectedBuffer.
            // Making that buffer first gives the swap something to hand back as the temporary one.
            ensureFramebuffer(kUnaffectedBuffer);
            swapFramebuffers(kUnaffectedBuffer, kTempBuffer3);
            // The parts digest is not stored yet, as renderParts below still depends on
            // partsChanged.
            m_lightsDigest = digests.lights;
            m_interactivePartDigest = digests.interactivePart;
        }
    }

    // The interactive part is left out of the parts digest, but its
    // reflectivity setting changes how the other parts' layers are drawn.
    bool reflectivityChanged = false;
    // Starting from the remembered values means that without an interactive part, or without its
    // material, nothing counts as changed and nothing new is remembered.
    float interactiveReflectivity = m_lastInteractiveReflectivity;
    bool interactiveOverride = m_lastInteractiveOverrideReflectivity;
    if (m_interactivePart && m_interactivePart->effectiveMaterial) {
        interactiveReflectivity = m_interactivePart->effectiveMaterial->reflectivity;
        interactiveOverride = m_interactivePart->effectiveMaterial->overrideReflectivity;
        // A NaN reflectivity is unequal even to itself, so it counts as changed at every render.
        reflectivityChanged = !(interactiveReflectivity == m_lastInteractiveReflectivity)
                              || interactiveOverride != m_lastInteractiveOverrideReflectivity;
    }

    if (!m_cancelled && (partsChanged || reflectivityChanged)) {
        renderParts();
        // Remembered only once drawn: a cancelled render must leave the
        // next one to draw it.
        if (!m_cancelled) {
            m_partsDigest = digests.parts;
            m_lastInteractiveReflectivity = interactiveReflectivity;
            m_lastInteractiveOverrideReflectivity = interactiveOverride;
        }
    }

    if (!m_cancelled && outputChanged) {
        // The order matters, as each step works on the final buffer left by the one before: sum of
        // the lights, then the alpha channel, then a debug or surface-ID image in its place if one
        // is asked for.
        renderUnaffectedLight();
        if (!m_cancelled)
            renderEmbedAlphaComponent();
        if (!m_cancelled)
            renderFinalOutput();
        // Debug and surface-ID images keep the alpha they were drawn with; only the regular output
        // is premultiplied or made opaque.
        if (!m_cancelled && renderOutput == kFinalOutput) {
            if (premultiplyAlpha)
                renderPremultiplyAlpha();
            else
                renderStripAlphaComponent();
        }
        if (!m_cancelled)
            m_outputDigest = digests.output;
    }
}

void ProjectRenderer::renderObjectIDs()
{
    VK_TRACE_CALL("renderObjectIDs");
    if (!m_project)
        return;
    if (!m_objectIDProgram)
        m_objectIDProgram = new ObjectIDProgram;
    OpenGL::FramebufferObject *target = ensureFramebuffer(kObjectIDBuffer);

    glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
    target->bind();
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Fragments have alpha 0 or 1: a covered pixel is replaced outright.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);

    // Called before any render, the view and frame are not resolved yet:
    // the image is then that of the project's first view and its first
    // frame.
    ViewSP view = m_view;
    if (!view && !m_project->m_views.isEmpty())
        view = m_project->m_views.first();
    // Groups as (m_frame == -1 && view) ? startFrame : m_frame, so without a view the frame stays
    // -1.
    const int frame = m_frame == -1 && view ? view->startFrame : m_frame;
    if (m_look && view) {
        const OpenGL::Texture none = OpenGL::Texture::TransparentTexture();
        for (int i = 0; i < m_look->partStates.size(); ++i) {
            const PartStateSP &state = m_look->partStates.at(i);
            if (!state || !state->part)
                continue;
            OpenGL::Texture uv = m_project->loadTexture(state->part, view, frame, QStringLiteral("UV"));
            OpenGL::Texture refraction = m_project->loadTexture(state->part, view, frame, QStringLiteral("RefrShading"));
            // One of the two passes may be missing while the other still covers pixels, so the
            // missing one is replaced by a transparent texture instead of skipping the part.
            if (isMissingPass(uv))
                uv = none;
            if (isMissingPass(refraction))
                refraction = none;
            // The ID is the position in partStates plus one, leaving 0 for pixels without a part:
            // the first state writes 1/255, the third 3/255. A skipped state still uses up its
            // number. Where parts overlap, the later one wins.
            m_objectIDProgram->execute(uv, refraction, m_outputSize, float(i + 1) / 255.0f);
        }
    }
    target->release();
    // The resolved values are recorded, not m_view and m_frame, so a following renderLook that
    // arrives at the same view and frame need not draw the image again.
    m_objectIDView = view;
    m_objectIDFrame = frame;
}

// Adds up one pass of the given parts for the current view and frame. The viewport follows the
// target, whose size may differ from the output size.
void ProjectRenderer::renderMergedParts(OpenGL::FramebufferObject &target, const QVector<PartSP> &parts,
                                        const QString &pass)
{
    VK_TRACE_CALL("renderMergedParts");
    if (!m_project)
        return;
    if (!m_drawClampedTextureProgram)
        m_drawClampedTextureProgram = new DrawClampedTextureProgram;
    target.bind();
    glViewport(0, 0, target.texture().width(), target.texture().height());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // Plain addition: two parts that each cover half of an edge pixel give 0.5 + 0.5 = 1, so no
    // background shows between them.
    glBlendFunc(GL_ONE, GL_ONE);
    for (const PartSP &part : parts) {
        if (!part)
            continue;
        const OpenGL::Texture texture = m_project->loadTexture(part, m_view, m_frame, pass);
        if (!isMissingPass(texture))
            m_drawClampedTextureProgram->execute(texture);
    }
    target.release();
}

// Fills the target with the reflection coefficient adjusted per part. With a null partState it
// clears and draws every part of the look; with a given one it draws just that part over what is
// there, so the buffer must already hold a complete image.
void ProjectRenderer::applyReflectivity(const OpenGL::Texture &coefficient,
                                        QScopedPointer<OpenGL::FramebufferObject> &target,
                                        QSharedPointer<PartState> partState, bool ignoreOverride)
{
    VK_TRACE_CALL("applyReflectivity");
    if (!m_project || !target)
        return;
    target->bind();
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (!partState) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, target->texture().width(), target->texture().height());
    if (!m_scalingProgram)
        m_scalingProgram = new ScalingProgram;

    const OpenGL::Texture white = OpenGL::Texture::WhiteTexture();
    // The base layer: the coefficient unscaled, for the pixels that no part covers.
    if (!partState)
        m_scalingProgram->execute(white, coefficient, false, 1.0f);

    QVector<PartStateSP> states;
    if (partState)
        states.append(partState);
    else if (m_look)
        states = m_look->partStates;

    // From here on the parts change colour only; their coverage serves the blending and must not
    // end up in the target's alpha.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    for (const PartStateSP &state : states) {
        if (!state || !state->part)
            continue;
        const OpenGL::Texture coverage = m_project->loadTexture(state->part, m_view, m_frame, QStringLiteral("UV"));
        if (isMissingPass(coverage))
            continue;
        // With a coefficient of 0.4 and a reflectivity of 0.5 a fully covered pixel becomes 0.4 *
        // 0.5 = 0.2, or 0.5 outright when the material overrides. Without a material the 1 leaves
        // the coefficient as it is.
        float value = 1.0f;
        bool overrideSource = false;
        if (state->effectiveMaterial) {
            value = state->effectiveMaterial->reflectivity;
            overrideSource = state->effectiveMaterial->overrideReflectivity && !ignoreOverride;
        }
        m_scalingProgram->execute(coverage, coefficient, overrideSource, value);
    }
    // The colour mask is GL state that also limits glClear, so a later clear would otherwise leave
    // alpha untouched.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    target->release();
}

// Sums the light pass of each enabled light, times its effective colour, into kLightPassBuffer.
// The buffer is cleared in any case, so with the option off or without a look
// renderUnaffectedLight adds black.
void ProjectRenderer::renderFullLightPass()
{
    VK_TRACE_CALL("renderFullLightPass");
    if (!m_lightPassProgram)
        m_lightPassProgram = new LightPassProgram;
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    OpenGL::FramebufferObject *target = ensureFramebuffer(kLightPassBuffer);
    target->bind();
    glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if ((renderOptions & kFullLightPass) && !m_cancelled && m_project && m_look) {
        for (const LightStateSP &state : m_look->lightStates) {
            if (!state || !state->enabled || !state->light)
                continue;
            const OpenGL::Texture texture =
                m_project->loadTexture(state->light, m_view, m_frame, QStringLiteral("LightPass"));
            m_lightPassProgram->execute(texture, state->effectiveColor, m_outputSize);
            // Stopping here leaves a partial sum in the buffer. That is harmless to later renders
            // because renderLook then does not store the lights digest, and the sum is drawn
            // again.
            if (m_cancelled)
                break;
        }
    }
    target->release();
}

// Draws into kTempBuffer3, which renderLook swaps into place. Each enabled light adds its image
// once for the background and once per part, so 3 lights and 10 parts take 3 * (1 + 10) = 33
// draws. The merged-parts texture must be up to date beforehand, as it is the background's mask.
void ProjectRenderer::renderUnaffectedLightPass()
{
    VK_TRACE_CALL("renderUnaffectedLightPass");
    if (!m_unaffectedLightPartProgram)
        m_unaffectedLightPartProgram = new UnaffectedLightPartProgram;
    if (!m_unaffectedLightBackgroundProgram)
        m_unaffectedLightBackgroundProgram = new UnaffectedLightBackgroundProgram;
    OpenGL::FramebufferObject *target = ensureFramebuffer(kTempBuffer3);
    target->bind();
    glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if ((renderOptions & kUnaffectedLight) && m_project && m_look) {
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        // With no merged coverage a transparent mask stands for "no parts", and the whole image
        // counts as background.
        const OpenGL::Texture background = m_project->m_mergedPartsTexture.isNull()
                                               ? OpenGL::Texture::TransparentTexture()
                                               : m_project->m_mergedPartsTexture;
        const bool adjustReflectivity = renderOptions & kAdjustReflectivity;
        for (const LightStateSP &state : m_look->lightStates) {
            // Tested once per light, so the parts of a light already begun are still drawn.
            if (m_cancelled)
                break;
            if (!state || !state->enabled || !state->light)
                continue;
            const OpenGL::Texture source =
                m_project->loadTexture(state->light, m_view, m_frame, QStringLiteral("Unaffected"));
            m_unaffectedLightBackgroundProgram->execute(1.0f, background, source, state->effectiveColor);
            for (const PartStateSP &partState : m_look->partStates) {
                if (!partState || !partState->part)
                    continue;
                const OpenGL::Texture mask =
                    m_project->loadTexture(partState->part, m_view, m_frame, QStringLiteral("UV"));
                if (isMissingPass(mask))
                    continue;
                // The factor is 1 when the adjustment is switched off or the part has no material,
                // which leaves the light's image unscaled.
                const float reflectivity = adjustReflectivity && partState->effectiveMaterial
                                               ? partState->effectiveMaterial->reflectivity
                                               : 1.0f;
                m_unaffectedLightPartProgram->execute(reflectivity, mask, source, state->effectiveColor);
            }
        }
    }
    target->release();
}

// Replaces the alpha of the final buffer, until now a by-product of adding up the lights, with the
// project's "Alpha" pass.
void ProjectRenderer::renderEmbedAlphaComponent()
{
    VK_TRACE_CALL("renderEmbedAlphaComponent");
    if (!m_project)
        return;
    if (!m_embedAlphaPassProgram)
        m_embedAlphaPassProgram = new EmbedAlphaPassProgram;
    OpenGL::FramebufferObject *finalBuffer = ensureFramebuffer(kFinalOutputBuffer);
    OpenGL::FramebufferObject *temp = ensureFramebuffer(kTempBuffer);
    // Sampling a texture while drawing into it is undefined in OpenGL, so the result goes to the
    // temporary buffer and the two change places afterwards. Blending is off so that the new alpha
    // is written as it is.
    temp->bind();
    glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const OpenGL::Texture alpha = m_project->loadTexture(m_view, m_frame, QStringLiteral("Alpha"));
    m_embedAlphaPassProgram->execute(finalBuffer->texture(), alpha, m_outputSize);
    temp->release();
    swapFramebuffers(kFinalOutputBuffer, kTempBuffer);
}

void ProjectRenderer::renderPremultiplyAlpha()
{
    VK_TRACE_CALL("renderPremultiplyAlpha");
    renderCustomTexturedQuad(m_premultiplyAlphaPassProgram);
}

void ProjectRenderer::renderStripAlphaComponent()
{
    VK_TRACE_CALL("renderStripAlphaComponent");
    renderCustomTexturedQuad(m_stripAlphaPassProgram);
}

// Runs the final buffer through a one-texture program by way of kTempBuffer and a swap, as in
// renderEmbedAlphaComponent. The program stays with the caller.
void ProjectRenderer::renderCustomTexturedQuad(CustomTexturedQuadProgram *program)
{
    VK_TRACE_CALL("renderCustomTexturedQuad");
    if (!program)
        return;
    OpenGL::FramebufferObject *finalBuffer = ensureFramebuffer(kFinalOutputBuffer);
    OpenGL::FramebufferObject *temp = ensureFramebuffer(kTempBuffer);
    temp->bind();
    glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    program->execute(finalBuffer->texture(), m_outputSize);
    temp->release();
    swapFramebuffers(kFinalOutputBuffer, kTempBuffer);
}

void ProjectRenderer::renderParts()
{
    VK_TRACE_CALL("renderParts");
    // The material layers start empty; parts add into them.
    for (int output : {kDiffusePartsBuffer, kReflectionPartsBuffer, kRefractionPartsBuffer}) {
        OpenGL::FramebufferObject *buffer = ensureFramebuffer(output);
        buffer->bind();
        glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        buffer->release();
    }
}

// Starts the final image afresh as the sum of the light pass and the unaffected light. A slot that
// was not made yet is skipped and so adds nothing.
void ProjectRenderer::renderUnaffectedLight()
{
    VK_TRACE_CALL("renderUnaffectedLight");
    if (!m_drawTexturedQuadProgram)
        m_drawTexturedQuadProgram = new OpenGL::DrawTexturedQuadProgram;
    OpenGL::FramebufferObject *finalBuffer = ensureFramebuffer(kFinalOutputBuffer);
    finalBuffer->bind();
    glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    for (int output : {kLightPassBuffer, kUnaffectedBuffer}) {
        if (const OpenGL::FramebufferObject *buffer = framebuffer(output).data())
            m_drawTexturedQuadProgram->execute(buffer->texture(), QMatrix4x4(), m_outputSize);
    }
    finalBuffer->release();
    glDisable(GL_BLEND);
}

void ProjectRenderer::copyToFinal(int output)
{
    const OpenGL::FramebufferObject *source = framebuffer(output).data();
    // Copying the final buffer onto itself would read and write one texture at once; returning
    // leaves the composed image in place.
    if (!source || output == kFinalOutputBuffer)
        return;
    if (!m_drawTexturedQuadProgram)
        m_drawTexturedQuadProgram = new OpenGL::DrawTexturedQuadProgram;
    OpenGL::FramebufferObject *finalBuffer = ensureFramebuffer(kFinalOutputBuffer);
    finalBuffer->bind();
    glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
    // The source replaces colour and alpha outright, since the final buffer already holds the
    // composed image.
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    m_drawTexturedQuadProgram->execute(source->texture(), QMatrix4x4(), m_outputSize);
    finalBuffer->release();
}

// For the regular output neither branch applies and the composed image stays; the same goes for a
// debug number out of range.
void ProjectRenderer::renderFinalOutput()
{
    VK_TRACE_CALL("renderFinalOutput");
    if (renderOutput == kDebugOutput && debugFramebuffer >= 0 && debugFramebuffer < kFramebufferCount) {
        // Shows a slot as it is at this moment: kTempBuffer, for example, holds the light sum from
        // before the alpha was embedded, because of the swap there.
        copyToFinal(debugFramebuffer);
    } else if (renderOutput == kSurfaceIDOutput) {
        if (!framebuffer(kObjectIDBuffer))
            renderObjectIDs();
        if (!m_surfaceIDRenderProgram)
            m_surfaceIDRenderProgram = new SurfaceIDRenderProgram;
        OpenGL::FramebufferObject *finalBuffer = ensureFramebuffer(kFinalOutputBuffer);
        finalBuffer->bind();
        glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
        glDisable(GL_BLEND);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        m_surfaceIDRenderProgram->execute(framebuffer(kObjectIDBuffer)->texture(), m_outputSize);
        finalBuffer->release();
    }
}

} // namespace Prax
