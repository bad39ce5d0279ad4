/*
 * Renders a look of a project into a set of OpenGL framebuffers and redraws only the stages whose
 * inputs changed. renderLook fills in the missing view and frame, hashes the current settings into
 * digests, compares them with the stored ones and hands the differences to the reflectivity,
 * lights, parts and output stages in that order. Most setters only store a value, and the next
 * digest comparison finds the change. Buffers live in numbered slots, are made on demand and may
 * be swapped between slots instead of copied. Calls that touch OpenGL objects check that they run
 * on the thread that constructed the renderer.
 */
#include <GL/glew.h>

#include "Model/render/vkProjectRenderer.h"

#include "Model/effects/vkCompiledEffect.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkView.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRendererInternal.h"
#include "Model/render/vkRendererProgramSet.h"
#include "Model/render/vkRendererPrograms.h"
#include "Model/settings/vkSettingsNames.h"

#include "OpenGL/vkFramebufferObject.h"
#include "OpenGL/vkGLThread.h"
#include "OpenGL/vkScopedFramebufferBinding.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QDateTime>
#include <QThread>

#include <cmath>

namespace Prax {

using namespace RendererDetail;

namespace {

log4cplus::Logger logger()
{
    // A function-local static is created on the first call, so no logger is asked for during
    // static initialisation.
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("OpenGL.ProjectRenderer"));
    return s_logger;
}

// Indexed by slot number, so the order has to follow the buffer constants. The assertion in
// ensureFramebuffer checks the count, not the order.
const char *const kFramebufferNames[] = {
    "_finalOutput",        "_lightPassOutput",       "_unaffectedOutput",      "_diffusePartsOutput",
    "_reflectivityOutput", "_reflectionPartsOutput", "_refractionPartsOutput", "_objectIDOutput",
    "_tempOutput",         "_tempOutput2",           "_tempOutput3",           "_reflectionSumOutput",
    "_lightOthersOutput",  "_unaffectedOthersOutput", "_blurredOthersOutput"};

// A rectangle of the texture's texels in output pixels, grown by margin:
// every pixel it covers a part of.
QRect texelsInOutput(const QRect &texels, const OpenGL::Texture &texture, const QSize &output, int margin)
{
    // The texture's width and height divide here, so callers rule out empty textures first.
    const double sx = double(output.width()) / texture.width();
    const double sy = double(output.height()) / texture.height();
    // Lower edges round down and upper edges up. Texels 10 to 15 of a 100 wide texture on a 50
    // wide output span 5.0 to 7.5, which gives pixels 5 to 8, a width of 3. A margin of 1 makes
    // that 4 to 9, a width of 5. The result is not clipped and may start below zero.
    const int left = int(std::floor(texels.x() * sx)) - margin;
    const int bottom = int(std::floor(texels.y() * sy)) - margin;
    const int right = int(std::ceil((texels.x() + texels.width()) * sx)) + margin;
    const int top = int(std::ceil((texels.y() + texels.height()) * sy)) + margin;
    return QRect(left, bottom, right - left, top - bottom);
}

// A NaN opacity counts as transparent too.
bool hasTransparentPart(const QVector<PartSP> &parts)
{
    for (const PartSP &part : parts) {
        if (part && !(part->opacity == 1.0f))
            return true;
    }
    return false;
}

} // namespace

// Needs a current OpenGL context, from which the program set is taken. The constructing thread
// becomes the owning thread for later calls.
ProjectRenderer::ProjectRenderer(QSharedPointer<Project> project, const QSize &size)
    : m_outputSize(size)
    , m_bufferSize(-1, -1)
    , m_thread(QThread::currentThread())
    , m_programs(RendererProgramSet::forCurrentContext())
{
    setProject(project);
    // An empty size means the project's own size. Without a project the size stays as it was
    // passed.
    if ((size.width() <= 0 || size.height() <= 0) && m_project)
        m_outputSize = m_project->m_size;
    m_bufferSize = m_outputSize;
    m_watermarkSeed = int(QDateTime::currentSecsSinceEpoch() % 100);
    // setProject has already reset this state, but with the size as passed. The reflectivity
    // damage is the output rectangle, so it is set again now that the size is final.
    resetIncrementalState();
    program(m_programs->stripAlphaPass);
    program(m_programs->premultiplyAlphaPass);
}

ProjectRenderer::~ProjectRenderer()
{
    // Compiled effects may refer to the buffers' textures.
    m_compiledEffects.clear();
    for (int i = kBufferSlots - 1; i >= 0; --i)
        m_framebuffers[i].reset();
}

void ProjectRenderer::setProject(QSharedPointer<Project> project)
{
    // Look, view, frame and interactive light belong to the former project and are dropped even
    // when the new project is null.
    m_project = project;
    m_look.clear();
    m_view.clear();
    m_filter.clear();
    // The value -1 means not chosen: renderLook then takes the project's current frame, just as it
    // takes the current view for a null one.
    m_frame = -1;
    m_hasTransparentParts = false;
    m_interactiveLight.clear();
    resetIncrementalState();
    if (!m_project)
        return;
    m_look = m_project->workingLook();
    m_hasTransparentParts = hasTransparentPart(m_project->m_parts);
}

void ProjectRenderer::setInteractivePart(QSharedPointer<PartState> state)
{
    VK_TRACE_CALL("setInteractivePart(" << nameOf(state) << ")");
    // No stored digest has to be cleared here, because the interactive part is itself an input of
    // computeDigests.
    if (state != m_interactivePart)
        m_interactivePart = state;
}

void ProjectRenderer::setInteractiveLight(QSharedPointer<LightState> state)
{
    VK_TRACE_CALL("setInteractiveLight(" << nameOf(state) << ")");
    if (state == m_interactiveLight)
        return;
    m_interactiveLight = state;
    // Both light buffers hold their sums in the former order: the next
    // render redraws them whole, and the image from them, so that clearing
    // it leaves what a fresh render gives.
    m_lightsDigest = 0;
    m_outputDigest = 0;
    m_fullLightPassDigest = 0;
    m_unaffectedOthersDigest = 0;
}

void ProjectRenderer::setLook(QSharedPointer<Look> look)
{
    VK_TRACE_CALL("setLook(" << nameOf(look) << ")");
    // renderLook replaces this with the look it is given, so the value matters to computeDigests
    // only until the next render.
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
    // The buffers are destroyed below, which has to happen on the thread that owns their context.
    if (!onOwningThread("ProjectRenderer::setOutputSize"))
        return;
    // The same size keeps the buffers, their contents and the incremental state.
    if (size.width() == m_bufferSize.width() && size.height() == m_bufferSize.height())
        return;
    m_bufferSize = m_outputSize = size;
    // Buffers are created at a fixed size, so they are dropped here and ensureFramebuffer makes
    // new ones at the new size when they are next needed.
    for (auto &framebuffer : m_framebuffers)
        framebuffer.reset();
    resetIncrementalState();
    calculateWatermarkMatrix();
    // The digests see the size only through this counter. Without the step the stored digests
    // could still match although the buffers are gone.
    ++m_outputSizeSerial;
}

void ProjectRenderer::setWatermarkImage(const OpenGL::Texture &texture)
{
    VK_TRACE_CALL("setWatermarkImage(" << (texture.isNull() ? QStringLiteral("{null}") : texture.name()) << ")");
    m_watermark = texture;
    calculateWatermarkMatrix();
    // The digests take this counter and not the texture, so a new image is noticed even while the
    // other settings stay the same.
    ++m_watermarkSerial;
}

// Builds the map from output coordinates, 0 to 1 on both axes, back to watermark coordinates. It
// depends on both the image and the buffer size, so both setters call it.
void ProjectRenderer::calculateWatermarkMatrix()
{
    m_watermarkMatrix.setToIdentity();
    // With no image or an empty size the identity set above stays in force, and the divisions
    // below are not reached.
    if (m_watermark.isNull() || m_bufferSize.width() <= 0 || m_bufferSize.height() <= 0 || m_watermark.width() <= 0)
        return;
    // Height of the watermark relative to its width, in output units. A 200 by 100 image on an 800
    // by 600 buffer gives (100/600) / (200/800), about 0.667. With the 0.9 below it covers 720 by
    // 360 pixels, centred and still two to one.
    const float k = (float(m_watermark.height()) / float(m_bufferSize.height()))
                    / (float(m_watermark.width()) / float(m_bufferSize.width()));
    QMatrix4x4 matrix;
    matrix.translate(0.5f, 0.5f);
    matrix.scale(1.0f, k);
    matrix.scale(0.9f, 0.9f);
    matrix.translate(-0.5f, -0.5f);
    // The matrix so far places the watermark in the output. Looking up the texel for an output
    // point needs the opposite direction.
    m_watermarkMatrix = matrix.inverted();
}

// Returns the slot's own pointer, possibly empty, so that callers can test, fill or swap it.
QScopedPointer<OpenGL::FramebufferObject> &ProjectRenderer::framebuffer(int output)
{
    Q_ASSERT(output >= 0 && output < kBufferSlots);
    // The assertion stops a debug build. A release build clamps the index to a valid slot instead
    // of reading outside the array.
    return m_framebuffers[qBound(0, output, kBufferSlots - 1)];
}

OpenGL::FramebufferObject *ProjectRenderer::ensureFramebuffer(int output)
{
    static_assert(sizeof kFramebufferNames / sizeof *kFramebufferNames == kBufferSlots, "a name for every slot");
    QScopedPointer<OpenGL::FramebufferObject> &buffer = framebuffer(output);
    // An existing buffer is returned with its contents untouched, and a new one is not cleared
    // here.
    if (!buffer) {
        const QString name = QString::fromLatin1(kFramebufferNames[output]);
        if (output == kObjectIDBuffer) {
            buffer.reset(new OpenGL::FramebufferObject(name, m_outputSize, GL_TEXTURE_2D));
        } else if (output == kReflectivityBuffer) {
            // Grey with alpha 1 wherever it is drawn: one channel holds it,
            // sampled as (red, red, red, 1).
            buffer.reset(new OpenGL::FramebufferObject(name, m_bufferSize, OpenGL::FramebufferObject::NoAttachment,
                                                       GL_TEXTURE_2D, GL_R16F));
            setSwizzle(buffer->texture(), {GL_RED, GL_RED, GL_RED, GL_ONE});
        } else
            buffer.reset(new OpenGL::FramebufferObject(name, m_bufferSize, OpenGL::FramebufferObject::NoAttachment,
                                                       GL_TEXTURE_2D, GL_RGBA16F));
    }
    return buffer.data();
}

void ProjectRenderer::swapFramebuffers(int a, int b)
{
    // Only the owning pointers change places and no pixels are copied. A buffer keeps the name of
    // the slot it was first made for.
    framebuffer(a).swap(framebuffer(b));
}

OpenGL::FramebufferObject *ProjectRenderer::ensureFinalBuffer()
{
    // A spare buffer from the second temp slot is reused before a new one is allocated. It still
    // holds its old pixels, so the caller has to overwrite them.
    if (!framebuffer(kFinalOutputBuffer) && framebuffer(kTempBuffer2))
        swapFramebuffers(kFinalOutputBuffer, kTempBuffer2);
    return ensureFramebuffer(kFinalOutputBuffer);
}

// Moves the buffer of the given slot into an empty temp slot and leaves the given slot empty. The
// second temp slot is tried first, which is where ensureFinalBuffer looks for a spare.
void ProjectRenderer::returnScratchBuffer(int output)
{
    if (!framebuffer(output))
        return;
    for (int scratch : {kTempBuffer2, kTempBuffer}) {
        if (!framebuffer(scratch)) {
            swapFramebuffers(scratch, output);
            return;
        }
    }
    // A stage that needs a buffer in an empty slot takes a free one rather
    // than making it, so one of the temp slots is always empty here.
    Q_ASSERT_X(false, "ProjectRenderer::returnScratchBuffer", "no empty temp slot");
}

// The renderer keeps ownership. The pointer is good only until the slot is reset, for instance by
// setOutputSize, and a swap may put the buffer to another use. A slot that has not been filled
// gives null.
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
    if (!onOwningThread("ProjectRenderer::outputBufferImage"))
        return QImage();
    // An empty slot or an output number out of range gives a null image.
    const OpenGL::FramebufferObject *buffer = outputFramebuffer(output);
    return buffer ? buffer->toImage() : QImage();
}

QImage ProjectRenderer::outputImage() const
{
    VK_TRACE_CALL("outputImage");
    if (!onOwningThread("ProjectRenderer::outputImage"))
        return QImage();
    const OpenGL::FramebufferObject *buffer = outputFramebuffer(kFinalOutputBuffer);
    return buffer ? buffer->toImage() : QImage();
}

// Counts the texture memory of the slots that are filled at the moment, so the figure changes as
// buffers are made on demand or released.
qint64 ProjectRenderer::bufferBytes() const
{
    qint64 bytes = 0;
    for (const auto &buffer : m_framebuffers)
        if (buffer && buffer->texture().data())
            bytes += qint64(buffer->texture().data()->byteSize());
    return bytes;
}

void ProjectRenderer::prepareBuffers()
{
    VK_TRACE_CALL("prepareBuffers");
    if (!onOwningThread("ProjectRenderer::prepareBuffers"))
        return;
    // Scissoring and colour masks also limit glClear, so both are opened up first; otherwise parts
    // of a buffer could keep old contents.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    for (int output = 0; output < kBufferSlots; ++output) {
        // Without incremental rendering no sum is kept; the other lights'
        // sums are made only while a light is dragged, the other parts'
        // blurred reflections only while a part is interactive. Output 10
        // has a buffer only while the output stage keeps the last image
        // aside, and that one is the final buffer's.
        if ((output == kReflectionSumBuffer && !m_incremental) || output == kTempBuffer3
            || output == kLightOthersBuffer || output == kUnaffectedOthersBuffer || output == kBlurredOthersBuffer)
            continue;
        // Makes the buffer if the slot is empty, so this loop also does the allocation ahead of
        // the first render.
        OpenGL::ScopedFramebufferBinding binding(*ensureFramebuffer(output));
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The clears start now, on the driver's threads.
    glFlush();
}

void ProjectRenderer::cancelRendering()
{
    VK_TRACE_CALL("cancelRendering");
    // Only raises a flag that the stages test. renderLook lowers it on entry, so a cancel made
    // before a render starts has no effect on that render.
    m_cancelled = true;
}

bool ProjectRenderer::wasCancelled() const
{
    return m_cancelled;
}

// Describes what the buffers were last rendered from, while computeDigests describes the settings
// as they are now.
RenderDigests ProjectRenderer::storedDigests() const
{
    RenderDigests digests;
    digests.parts = m_partsDigest;
    digests.interactivePart = m_interactivePartDigest;
    digests.lights = m_lightsDigest;
    digests.output = m_outputDigest;
    return digests;
}

// Collects the settings the image depends on and changes nothing. A new setting that affects the
// image has to be added to the inputs, or changing it alone would not lead to a redraw.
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

void ProjectRenderer::renderProject()
{
    VK_TRACE_CALL("renderProject");
    if (m_project)
        renderLook(m_project->workingLook());
}

bool ProjectRenderer::onOwningThread(const char *call) const
{
    return OpenGL::checkOwningThread(m_thread, call);
}

void ProjectRenderer::renderLook(QSharedPointer<Look> look)
{
    VK_TRACE_CALL("renderLook");
    if (!onOwningThread("ProjectRenderer::renderLook"))
        return;
    if (!m_project || !look)
        return;
    // The digests hash every material and light state of the look, and the
    // programs ask again: the display setting is read once per render.
    const DisplaySRGBSnapshot display;
    m_cancelled = false;
    m_look = look;
    // The view and frame taken here are kept, so later renders do not follow the project's current
    // view or frame until the members are cleared by a setter.
    if (!m_view)
        m_view = m_project->currentView();
    if (m_frame == -1)
        m_frame = m_project->currentFrame();
    if (!m_view) {
        LOG4CPLUS_WARN(logger(), "The project has no view to render");
        return;
    }

    // A part's opacity may have changed since the project was set.
    m_hasTransparentParts = hasTransparentPart(m_project->m_parts);
    // Object IDs depend on the view and the frame, not on the look, so they are left out of the
    // digests and checked by themselves.
    if (!framebuffer(kObjectIDBuffer) || m_objectIDView != m_view || m_objectIDFrame != m_frame)
        renderObjectIDs();
    // Another look's light is drawn in its place; its states may hash as
    // the last look's did, so the digests would not tell.
    if (m_interactiveLight && !m_look->lightStates.contains(m_interactiveLight))
        setInteractiveLight(LightStateSP());

    // Has to follow the interactive light check above: that may zero the stored digests, and the
    // comparisons below must see the zeros.
    const RenderDigests digests = computeDigests();
    m_renderDigests = digests;
    StageChanges changes;
    changes.lights = digests.lights != m_lightsDigest;
    changes.parts = digests.parts != m_partsDigest;
    changes.interactive = digests.interactivePart != m_interactivePartDigest;
    changes.output = digests.output != m_outputDigest;
    logStageChanges(changes);
    // Damage is gathered afresh for each render; what the last one left would make the changed
    // area too large.
    m_renderDamage = QRegion();
    m_wholeFrameChanged = false;

    // The stages fetch these slots directly, as runReflectivityStage does, so the buffers have to
    // exist before the first stage runs.
    for (int output : {kFinalOutputBuffer, kDiffusePartsBuffer, kReflectivityBuffer, kReflectionPartsBuffer,
                       kRefractionPartsBuffer, kTempBuffer, kTempBuffer2})
        ensureFramebuffer(output);
    ensureMergedParts();

    runReflectivityStage(changes);
    runLightsStage(digests, changes);
    runPartsStage(digests, changes);
    runOutputStage(digests, changes);
}

void ProjectRenderer::logStageChanges(const StageChanges &changes) const
{
    // Leaves before any message is put together when debug output is off, since this runs on every
    // render.
    if (!logger().isEnabledFor(log4cplus::DEBUG_LOG_LEVEL))
        return;
    if (!changes.lights && !changes.parts && !changes.interactive && !changes.output) {
        LOG4CPLUS_TRACE(logger(), "No need to render");
        return;
    }
    LOG4CPLUS_DEBUG(logger(), "Need to render:");
    if (changes.lights)
        LOG4CPLUS_DEBUG(logger(), " - lights");
    if (changes.parts)
        LOG4CPLUS_DEBUG(logger(), " - non-interactive parts");
    if (changes.interactive)
        LOG4CPLUS_DEBUG(logger(), " - interactive part");
    if (changes.output)
        LOG4CPLUS_DEBUG(logger(), " - filter");
}

void ProjectRenderer::setIncrementalRendering(bool on)
{
    VK_TRACE_CALL("setIncrementalRendering(" << on << ")");
    m_incremental = on;
    // Switching in either direction drops the kept keys and sums, so nothing gathered under the
    // former mode is taken as up to date.
    resetIncrementalState();
}

// Forgets which contents the incremental buffers hold. The keys go back to zero and the light
// lists are emptied, so later stages find nothing to build upon.
void ProjectRenderer::resetIncrementalState()
{
    m_fullLightPassDigest = 0;
    m_unaffectedOthersDigest = 0;
    m_unaffectedInteractiveDigest = 0;
    m_outputContextDigest = 0;
    m_reflectionSumDigest = 0;
    m_lightPassLights.clear();
    m_lightPassContext = 0;
    m_unaffectedLights.clear();
    m_unaffectedPartsDigest = 0;
    // With the key gone, the whole output counts as damaged and not just the interactive part's
    // area.
    m_reflectivityDamage = outputRect();
    m_reflectivityKey = 0;
    m_blurReach = BlurReachTiles();
    releaseOtherLightSums(true, true);
    releaseBlurredOthers();
}

QRect ProjectRenderer::outputRect() const
{
    return QRect(QPoint(0, 0), m_outputSize);
}

QRect ProjectRenderer::outputWindow(const OpenGL::Texture &texture, int margin) const
{
    const QRect window = texture.dataWindow();
    // A texture without a size or a data window says nothing about where it has content, so the
    // whole output is assumed. That costs time but misses no pixel.
    if (texture.width() <= 0 || texture.height() <= 0 || window.width() <= 0 || window.height() <= 0)
        return outputRect();
    return texelsInOutput(window, texture, m_outputSize, margin) & outputRect();
}

// The output rectangles that the texture has weight in, clipped to the output. Without tile
// information the data window serves as the single tile, and that entry may be empty after
// clipping.
QVector<QRect> ProjectRenderer::outputTiles(const OpenGL::Texture &texture, int margin) const
{
    if (!texture.hasWeightedTiles())
        return {outputWindow(texture, margin)};
    QVector<QRect> tiles;
    if (texture.width() <= 0 || texture.height() <= 0)
        return tiles;
    for (const QRect &tile : texture.weightedTiles()) {
        const QRect rect = texelsInOutput(tile, texture, m_outputSize, margin) & outputRect();
        // Tiles that lie wholly outside the output are dropped after clipping.
        if (!rect.isEmpty())
            tiles.append(rect);
    }
    return tiles;
}

QRegion ProjectRenderer::outputWeight(const OpenGL::Texture &texture, int margin) const
{
    QRegion region;
    // Margins can make neighbouring tiles overlap, and the region merges them. At equal scale,
    // tiles covering 0 to 15 and 16 to 31 with a margin of 2 share columns 14 to 17, which count
    // once.
    for (const QRect &tile : outputTiles(texture, margin))
        region += tile;
    return region;
}

// The output area the interactive part can affect through one render pass. No interactive part or
// a missing pass gives an empty region.
QRegion ProjectRenderer::interactiveWeight(const QString &pass, int margin, bool blurred)
{
    if (!m_interactivePart || !m_interactivePart->part)
        return QRegion();
    const OpenGL::Texture texture = m_project->loadTexture(m_interactivePart->part, m_view, m_frame, pass);
    if (isMissingPass(texture))
        return QRegion();
    // The blur is applied to the separate tiles, so the list is handed over before it is merged
    // into a region.
    return blurred ? grownByBlur(outputTiles(texture, margin), 0) : outputWeight(texture, margin);
}

void ProjectRenderer::runReflectivityStage(const StageChanges &changes)
{
    // Interactive edits count here as well as those of other parts, while changes of lights or
    // filter alone never redraw this buffer.
    if (m_cancelled || !(renderOptions & kAdjustReflectivity) || !(changes.parts || changes.interactive))
        return;
    // A view without this pass gets a plain white texture, so the code below can sample a
    // coefficient either way.
    OpenGL::Texture coefficient = m_project->loadTexture(m_view, m_frame, QStringLiteral("ReflCoef"));
    if (coefficient.isNull())
        coefficient = OpenGL::Texture::WhiteTexture();
    // A change in the other parts affects more than the interactive part's area. Without
    // incremental rendering, too, the buffer is drawn whole.
    const bool wholeBuffer = changes.parts || !m_incremental;
    // Of the interactive part the buffer reads its coverage and its
    // reflectivity setting alone: an edit of its colour leaves it as it is.
    Vostrek::Base::Hash hash;
    // The pointers go in as well as the values, so choosing another part with the same
    // reflectivity still gives another key.
    appendPointer(hash, m_interactivePart.data());
    if (m_interactivePart) {
        appendPointer(hash, m_interactivePart->part.data());
        if (const MaterialSP &material = m_interactivePart->effectiveMaterial) {
            const float reflectivity = material->reflectivity;
            hash.append(reinterpret_cast<const char *>(&reflectivity), int(sizeof reflectivity));
            // The override flag adds 2 or 1 and a part without a material adds nothing, so the
            // three cases feed different data to the hash.
            hash.append(quint64(material->overrideReflectivity ? 2 : 1));
        }
    }
    // The digest is kept away from zero because a zero key marks the buffer as not up to date.
    const quint64 key = nonZeroDigest(hash);
    if (!wholeBuffer && key == m_reflectivityKey && framebuffer(kReflectivityBuffer))
        return;
    // Cleared before drawing and stored only after an uncancelled pass. A cancel halfway leaves
    // zero, so the next interactive change cannot skip the half-drawn buffer.
    m_reflectivityKey = 0;
    // A null part state asks for the whole buffer, and otherwise only the interactive part is
    // passed on.
    applyReflectivity(coefficient, framebuffer(kReflectivityBuffer), wholeBuffer ? PartStateSP() : m_interactivePart,
                      false);
    if (!m_cancelled)
        m_reflectivityKey = key;
}

// Widens the texture's weight by the reach of its sampling at this output size, since pixels just
// outside a tile can still pick up its texels.
QRegion ProjectRenderer::sampledWeight(const OpenGL::Texture &texture, int extraMargin) const
{
    return outputWeight(texture, sampleReach(texture, m_outputSize) + extraMargin);
}

} // namespace Prax
