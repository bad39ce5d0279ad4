#include <GL/glew.h>

#include "Model/render/vkProjectRenderer.h"

#include "Model/effects/vkCompiledEffect.h"
#include "Model/effects/vkEffect.h"
#include "Model/effects/vkEffectContext.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkTreeObjectNode.h"
#include "Model/objects/vkView.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkRendererProgramSet.h"
#include "Model/render/vkRendererPrograms.h"
#include "Model/settings/vkSettingsNames.h"

#include "OpenGL/vkDrawTexturedQuadProgram.h"
#include "OpenGL/vkFramebufferObject.h"
#include "OpenGL/vkGLThread.h"
#include "OpenGL/vkScissorRegion.h"
#include "OpenGL/vkScopedFramebufferBinding.h"

#include <vkHash.h>
#include <vkStreamQt.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QDateTime>
#include <QThread>
#include <QVector2D>
#include <QVector4D>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace Prax {

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("OpenGL.ProjectRenderer"));
    return s_logger;
}

const char *const kFramebufferNames[] = {
    "_finalOutput",        "_lightPassOutput",       "_unaffectedOutput",      "_diffusePartsOutput",
    "_reflectivityOutput", "_reflectionPartsOutput", "_refractionPartsOutput", "_objectIDOutput",
    "_tempOutput",         "_tempOutput2",           "_tempOutput3",           "_reflectionSumOutput",
    "_lightOthersOutput",  "_unaffectedOthersOutput"};

QString address(const void *object)
{
    return QStringLiteral("0x") + QString::number(quintptr(object), 16);
}

template <class T>
QString nameOf(const QSharedPointer<T> &object)
{
    return object ? object->name : QStringLiteral("{null}");
}

QString nameOf(const PartStateSP &state)
{
    return state && state->part ? state->part->name : QStringLiteral("{null}");
}

QString nameOf(const LightStateSP &state)
{
    return state && state->light ? state->light->name : QStringLiteral("{null}");
}

// The loader hands out the shared black texture for a pass image that is
// missing or undecodable. As a coverage mask its opaque 1 x 1 image would
// cover the whole frame, so it counts as no pass at all.
bool isMissingPass(const OpenGL::Texture &texture)
{
    return texture.isNull() || texture == OpenGL::Texture::BlackTexture();
}

// Stands in for a part state without an effective material; made on first
// use and kept for the process.
const Material &defaultMaterial()
{
    static const Material s_material;
    return s_material;
}

unsigned wrapMode(int value)
{
    switch (value) {
    case 1:
        return GL_REPEAT;
    case 2:
        return GL_MIRRORED_REPEAT;
    default:
        // Unknown values clamp, in GL and in the shader alike.
        return GL_CLAMP_TO_EDGE;
    }
}

bool hasImage(const TextureSP &texture)
{
    return texture && texture->identifier != 0 && !texture->glTexture.isNull();
}

// A layer without an image draws with the fallback, which leaves the
// colour as it is (white under the texture, transparent under the decal).
TextureLayerSettings layerSettings(const TextureSP &image, float opacity, int blendingMode, const QColor &tint,
                                   int wrapS, int wrapT, const OpenGL::Texture &fallback)
{
    TextureLayerSettings layer;
    if (hasImage(image)) {
        layer.texture = image->glTexture;
        layer.opacity = opacity;
        layer.blendingMode = blendingMode;
        layer.tint = tint;
    } else {
        layer.texture = fallback;
    }
    layer.wrapS = wrapMode(wrapS);
    layer.wrapT = wrapMode(wrapT);
    return layer;
}

MaterialSettings materialSettings(const PartState &state)
{
    const Material &material = state.effectiveMaterial ? *state.effectiveMaterial : defaultMaterial();
    MaterialSettings settings;
    settings.diffuse = material.diffuse;
    settings.color = state.effectiveColor();

    settings.texture = layerSettings(material.texture, material.textureOpacity, material.textureBlendingMode,
                                     material.textureTint, material.textureWrappingS, material.textureWrappingT,
                                     OpenGL::Texture::WhiteTexture());
    material.fillTextureMatrix(settings.texture.matrix);
    settings.decal = layerSettings(material.decal, material.decalOpacity, material.decalBlendingMode,
                                   material.decalTint, material.decalWrappingS, material.decalWrappingT,
                                   OpenGL::Texture::TransparentTexture());
    material.fillDecalMatrix(settings.decal.matrix);

    settings.decalUnpremultiplied = material.decalUnpremultiplied;
    settings.textureInvert = material.textureInvert;
    settings.decalInvert = material.decalInvert;
    return settings;
}

// How a texture's channels are sampled, as GL_RED, GL_ZERO and the like.
void setSwizzle(const OpenGL::Texture &texture, const std::array<GLint, 4> &channels)
{
    glBindTexture(texture.target(), texture.id());
    glTexParameteriv(texture.target(), GL_TEXTURE_SWIZZLE_RGBA, channels.data());
    glBindTexture(texture.target(), 0);
}

void setAdditiveBlending()
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
}

// How far, in output pixels, the roughness blur reaches.
const float kBlurRadius = 20.0f;
const int kBlurReach = int(kBlurRadius) + 1;

// Effects whose every pass reads its input only at the pixel it writes
// (and textures that do not change with an edit anywhere): an edit that
// changes some pixels leaves the filtered image unchanged elsewhere.
bool isPerPixelEffect(const QString &identifier)
{
    static const char *const kPerPixel[] = {"backdrop", "color-correct", "image", "noise", "tonemapping", "vignette"};
    for (const char *known : kPerPixel) {
        if (identifier == QLatin1String(known))
            return true;
    }
    return false;
}

void appendFloat(Vostrek::Base::Hash &hash, float value)
{
    quint32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    hash.append(quint64(bits));
}

void appendPointer(Vostrek::Base::Hash &hash, const void *pointer)
{
    hash.append(quint64(quintptr(pointer)));
}

// Each rectangle grown by the margins, clipped to bounds.
QRegion grown(const QRegion &region, int marginX, int marginY, const QRect &bounds)
{
    QRegion result;
    for (const QRect &rect : region)
        result += rect.adjusted(-marginX, -marginY, marginX, marginY) & bounds;
    return result;
}

QRegion grown(const QRegion &region, int margin, const QRect &bounds)
{
    return grown(region, margin, margin, bounds);
}

// How far past a texture's weighted tiles, in output pixels, a draw that
// samples it can still see a weighted texel: one texel of it, and the
// pixel the window lookups let through past the window's edge.
int sampleReach(const OpenGL::Texture &texture, const QSize &output)
{
    if (texture.width() <= 0 || texture.height() <= 0)
        return 2;
    const double scale = qMax(double(output.width()) / texture.width(), double(output.height()) / texture.height());
    return 2 + int(std::ceil(scale));
}

// The disjoint rectangles of a region: each is drawn once.
QVector<QRect> rectsOf(const QRegion &region)
{
    return QVector<QRect>(region.begin(), region.end());
}

qint64 areaOf(const QRegion &region)
{
    qint64 area = 0;
    for (const QRect &rect : region)
        area += qint64(rect.width()) * rect.height();
    return area;
}

// The one place programs are made when the share group's set does not have
// them yet (RendererProgramSet::compileAll makes them ahead): on first use,
// so that a renderer pays only for the stages it runs.
template <class T>
T &program(std::unique_ptr<T> &slot)
{
    if (!slot)
        slot = std::make_unique<T>();
    return *slot;
}

} // namespace

#define VK_TRACE_CALL(text) LOG4CPLUS_TRACE(logger(), address(this) << "." << text)

ProjectRenderer::ProjectRenderer(QSharedPointer<Project> project, const QSize &size)
    : m_outputSize(size)
    , m_bufferSize(-1, -1)
    , m_thread(QThread::currentThread())
    , m_programs(RendererProgramSet::forCurrentContext())
{
    setProject(project);
    if ((size.width() <= 0 || size.height() <= 0) && m_project)
        m_outputSize = m_project->m_size;
    m_bufferSize = m_outputSize;
    m_watermarkSeed = int(QDateTime::currentSecsSinceEpoch() % 100);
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
    m_project = project;
    m_look.clear();
    m_view.clear();
    m_filter.clear();
    m_frame = -1;
    m_hasTransparentParts = false;
    m_interactiveLight.clear();
    resetIncrementalState();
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
    if (!onOwningThread("ProjectRenderer::setOutputSize"))
        return;
    if (size.width() == m_bufferSize.width() && size.height() == m_bufferSize.height())
        return;
    m_bufferSize = m_outputSize = size;
    for (auto &framebuffer : m_framebuffers)
        framebuffer.reset();
    resetIncrementalState();
    calculateWatermarkMatrix();
    ++m_outputSizeSerial;
}

void ProjectRenderer::setWatermarkImage(const OpenGL::Texture &texture)
{
    VK_TRACE_CALL("setWatermarkImage(" << (texture.isNull() ? QStringLiteral("{null}") : texture.name()) << ")");
    m_watermark = texture;
    calculateWatermarkMatrix();
    ++m_watermarkSerial;
}

void ProjectRenderer::calculateWatermarkMatrix()
{
    m_watermarkMatrix.setToIdentity();
    if (m_watermark.isNull() || m_bufferSize.width() <= 0 || m_bufferSize.height() <= 0 || m_watermark.width() <= 0)
        return;
    const float k = (float(m_watermark.height()) / float(m_bufferSize.height()))
                    / (float(m_watermark.width()) / float(m_bufferSize.width()));
    QMatrix4x4 matrix;
    matrix.translate(0.5f, 0.5f);
    matrix.scale(1.0f, k);
    matrix.scale(0.9f, 0.9f);
    matrix.translate(-0.5f, -0.5f);
    m_watermarkMatrix = matrix.inverted();
}

QScopedPointer<OpenGL::FramebufferObject> &ProjectRenderer::framebuffer(int output)
{
    Q_ASSERT(output >= 0 && output < kBufferSlots);
    return m_framebuffers[qBound(0, output, kBufferSlots - 1)];
}

OpenGL::FramebufferObject *ProjectRenderer::ensureFramebuffer(int output)
{
    static_assert(sizeof kFramebufferNames / sizeof *kFramebufferNames == kBufferSlots, "a name for every slot");
    QScopedPointer<OpenGL::FramebufferObject> &buffer = framebuffer(output);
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
    framebuffer(a).swap(framebuffer(b));
}

OpenGL::FramebufferObject *ProjectRenderer::ensureFinalBuffer()
{
    if (!framebuffer(kFinalOutputBuffer) && framebuffer(kTempBuffer2))
        swapFramebuffers(kFinalOutputBuffer, kTempBuffer2);
    return ensureFramebuffer(kFinalOutputBuffer);
}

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
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    for (int output = 0; output < kBufferSlots; ++output) {
        // Without incremental rendering no sum is kept; the other lights'
        // sums are made only while a light is dragged. Output 10 has a
        // buffer only while the output stage keeps the last image aside,
        // and that one is the final buffer's.
        if ((output == kReflectionSumBuffer && !m_incremental) || output == kTempBuffer3
            || output == kLightOthersBuffer || output == kUnaffectedOthersBuffer)
            continue;
        OpenGL::ScopedFramebufferBinding binding(*ensureFramebuffer(output));
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The clears start now, on the driver's threads.
    glFlush();
}

void ProjectRenderer::cancelRendering()
{
    VK_TRACE_CALL("cancelRendering");
    m_cancelled = true;
}

bool ProjectRenderer::wasCancelled() const
{
    return m_cancelled;
}

RenderDigests ProjectRenderer::storedDigests() const
{
    RenderDigests digests;
    digests.parts = m_partsDigest;
    digests.interactivePart = m_interactivePartDigest;
    digests.lights = m_lightsDigest;
    digests.output = m_outputDigest;
    return digests;
}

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
    if (!m_view)
        m_view = m_project->currentView();
    if (m_frame == -1)
        m_frame = m_project->currentFrame();
    if (!m_view) {
        LOG4CPLUS_WARN(logger(), "The project has no view to render");
        return;
    }

    if (!framebuffer(kObjectIDBuffer) || m_objectIDView != m_view || m_objectIDFrame != m_frame)
        renderObjectIDs();
    // Another look's light is drawn in its place; its states may hash as
    // the last look's did, so the digests would not tell.
    if (m_interactiveLight && !m_look->lightStates.contains(m_interactiveLight))
        setInteractiveLight(LightStateSP());

    const RenderDigests digests = computeDigests();
    m_renderDigests = digests;
    StageChanges changes;
    changes.lights = digests.lights != m_lightsDigest;
    changes.parts = digests.parts != m_partsDigest;
    changes.interactive = digests.interactivePart != m_interactivePartDigest;
    changes.output = digests.output != m_outputDigest;
    logStageChanges(changes);
    m_renderDamage = QRegion();
    m_wholeFrameChanged = false;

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
    resetIncrementalState();
}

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
    m_reflectivityDamage = outputRect();
    releaseOtherLightSums(true, true);
}

QRect ProjectRenderer::outputRect() const
{
    return QRect(QPoint(0, 0), m_outputSize);
}

QRect ProjectRenderer::outputWindow(const OpenGL::Texture &texture, int margin) const
{
    const QRect window = texture.dataWindow();
    if (texture.width() <= 0 || texture.height() <= 0 || window.width() <= 0 || window.height() <= 0)
        return outputRect();
    const double sx = double(m_outputSize.width()) / texture.width();
    const double sy = double(m_outputSize.height()) / texture.height();
    const int left = int(std::floor(window.x() * sx)) - margin;
    const int bottom = int(std::floor(window.y() * sy)) - margin;
    const int right = int(std::ceil((window.x() + window.width()) * sx)) + margin;
    const int top = int(std::ceil((window.y() + window.height()) * sy)) + margin;
    return QRect(left, bottom, right - left, top - bottom) & outputRect();
}

QRegion ProjectRenderer::outputWeight(const OpenGL::Texture &texture, int margin) const
{
    if (!texture.hasWeightedTiles())
        return outputWindow(texture, margin);
    QRegion region;
    if (texture.width() <= 0 || texture.height() <= 0)
        return region;
    const double sx = double(m_outputSize.width()) / texture.width();
    const double sy = double(m_outputSize.height()) / texture.height();
    for (const QRect &tile : texture.weightedTiles()) {
        const int left = int(std::floor(tile.x() * sx)) - margin;
        const int bottom = int(std::floor(tile.y() * sy)) - margin;
        const int right = int(std::ceil((tile.x() + tile.width()) * sx)) + margin;
        const int top = int(std::ceil((tile.y() + tile.height()) * sy)) + margin;
        region += QRect(left, bottom, right - left, top - bottom) & outputRect();
    }
    return region;
}

QRegion ProjectRenderer::interactiveWeight(const QString &pass, int margin)
{
    if (!m_interactivePart || !m_interactivePart->part)
        return QRegion();
    const OpenGL::Texture texture = m_project->loadTexture(m_interactivePart->part, m_view, m_frame, pass);
    return isMissingPass(texture) ? QRegion() : outputWeight(texture, margin);
}

QRect ProjectRenderer::interactiveWindow(const QString &pass, int margin)
{
    if (!m_interactivePart || !m_interactivePart->part)
        return QRect();
    const OpenGL::Texture texture = m_project->loadTexture(m_interactivePart->part, m_view, m_frame, pass);
    // A missing pass is never drawn.
    return isMissingPass(texture) ? QRect() : outputWindow(texture, margin);
}

float ProjectRenderer::unaffectedReflectivity(const PartState &state) const
{
    return (renderOptions & kAdjustReflectivity) && state.effectiveMaterial ? state.effectiveMaterial->reflectivity
                                                                            : 1.0f;
}

quint64 ProjectRenderer::unaffectedOthersDigest(const RenderDigests &digests) const
{
    Vostrek::Base::Hash hash;
    hash.append(digests.lights);
    appendPointer(hash, m_project.data());
    appendPointer(hash, m_project->m_mergedPartsTexture.data());
    hash.append(quint64(m_outputSizeSerial));
    if (m_look) {
        for (const PartStateSP &state : m_look->partStates) {
            if (state == m_interactivePart) {
                hash.append(quint64(1));
                continue;
            }
            appendPointer(hash, state ? state->part.data() : nullptr);
            if (state)
                appendFloat(hash, unaffectedReflectivity(*state));
        }
    }
    return hash.value() ? hash.value() : 1;
}

quint64 ProjectRenderer::unaffectedPartsDigest() const
{
    // What the light digest adds apart from the light states.
    Vostrek::Base::Hash hash;
    hash.append(quint64(quint32(renderOptions)));
    appendPointer(hash, m_view.data());
    hash.append(quint64(quint32(m_frame)));
    appendPointer(hash, m_project.data());
    appendPointer(hash, m_project->m_mergedPartsTexture.data());
    hash.append(quint64(m_outputSizeSerial));
    if (m_look) {
        for (const PartStateSP &state : m_look->partStates) {
            if (state == m_interactivePart) {
                hash.append(quint64(1));
                continue;
            }
            appendPointer(hash, state ? state->part.data() : nullptr);
            if (state)
                appendFloat(hash, unaffectedReflectivity(*state));
        }
    }
    return hash.value() ? hash.value() : 1;
}

QVector<ProjectRenderer::LightSnapshot> ProjectRenderer::lightSnapshot() const
{
    QVector<LightSnapshot> lights;
    if (!m_look)
        return lights;
    for (const LightStateSP &state : m_look->lightStates) {
        LightSnapshot light;
        light.state = state.data();
        if (state) {
            light.hash = state->hash().value();
            light.enabled = state->enabled && state->light;
            light.alpha = state->effectiveColor.w();
        }
        lights.append(light);
    }
    return lights;
}

quint64 ProjectRenderer::lightPassContext() const
{
    Vostrek::Base::Hash hash;
    hash.append(quint64(quint32(renderOptions)));
    appendPointer(hash, m_view.data());
    hash.append(quint64(quint32(m_frame)));
    appendPointer(hash, m_project.data());
    appendPointer(hash, m_look.data());
    hash.append(quint64(m_outputSizeSerial));
    return hash.value() ? hash.value() : 1;
}

bool ProjectRenderer::changedLightsRegion(const QVector<LightSnapshot> &before, const QString &pass, QRegion *region)
{
    *region = QRegion();
    const QVector<LightSnapshot> now = lightSnapshot();
    if (now.size() != before.size() || now.isEmpty())
        return false;
    for (int i = 0; i < now.size(); ++i) {
        const LightSnapshot &was = before.at(i);
        const LightSnapshot &is = now.at(i);
        if (is.state != was.state)
            return false;
        if (is.hash == was.hash)
            continue;
        // A light switched on or off, or another alpha, changes the
        // buffers' alpha everywhere.
        if (is.enabled != was.enabled || !(is.alpha == was.alpha))
            return false;
        if (!is.enabled)
            continue;
        const LightState &state = *m_look->lightStates.at(i);
        const OpenGL::Texture texture = m_project->loadTexture(state.light, m_view, m_frame, pass);
        // A missing pass adds black whatever the colour.
        if (!isMissingPass(texture))
            *region += outputWeight(texture, 2);
    }
    return true;
}

quint64 ProjectRenderer::unaffectedInteractiveDigest() const
{
    Vostrek::Base::Hash hash;
    appendPointer(hash, m_interactivePart.data());
    if (m_look && m_interactivePart) {
        for (int i = 0; i < m_look->partStates.size(); ++i) {
            if (m_look->partStates.at(i) != m_interactivePart)
                continue;
            hash.append(quint64(i));
            appendPointer(hash, m_interactivePart->part.data());
            appendFloat(hash, unaffectedReflectivity(*m_interactivePart));
        }
    }
    return hash.value();
}

quint64 ProjectRenderer::outputContextDigest(const RenderDigests &digests) const
{
    // The lights stay out: a change of some lights' colours records where
    // it redrew the light buffers, and any other change of the lights
    // redraws them whole.
    Vostrek::Base::Hash hash;
    hash.append(digests.parts);
    appendPointer(hash, m_project.data());
    appendPointer(hash, m_look.data());
    appendPointer(hash, m_interactivePart.data());
    appendPointer(hash, m_view.data());
    hash.append(quint64(quint32(m_frame)));
    if (m_filter)
        hash.append(m_filter->hash().value());
    for (qint32 value : {renderOptions, renderOutput, debugFramebuffer, m_outputSizeSerial, m_watermarkSerial})
        hash.append(quint64(quint32(value)));
    hash.append(quint64((outputSRGB ? 1 : 0) | (premultiplyAlpha ? 2 : 0) | (showWatermark ? 4 : 0)
                        | (m_project->m_reflectionsEnabled ? 8 : 0)));
    return hash.value() ? hash.value() : 1;
}

bool ProjectRenderer::blursReflections()
{
    if (!m_project->m_reflectionsEnabled || !(renderOptions & kBlurryReflections))
        return false;
    const OpenGL::Texture roughness = m_project->loadTexture(m_view, m_frame, QStringLiteral("Roughness"));
    return !roughness.isNull() && roughness.width() >= 3;
}

bool ProjectRenderer::hasPerPixelFilter(int *passes) const
{
    *passes = 0;
    if (!m_filter || !(renderOptions & kFilter))
        return true;
    for (const EffectSP &effect : m_filter->effects) {
        if (!effect || !effect->enabled)
            continue;
        if (!isPerPixelEffect(effect->zarnIdentifier) || effect->numPasses() != 1)
            return false;
        ++*passes;
    }
    return true;
}

bool ProjectRenderer::outputDamage(bool interactiveChanged, QRegion *change, QRegion *compute)
{
    if (renderOutput != kFinalOutput || m_wholeFrameChanged)
        return false;
    int filterPasses = 0;
    if (!hasPerPixelFilter(&filterPasses))
        return false;
    for (int output : {kFinalOutputBuffer, kLightPassBuffer, kUnaffectedBuffer}) {
        if (!framebuffer(output))
            return false;
    }
    // What the edit changed: the interactive part's own draws, blurred
    // where its reflections are, and this render's redraws of the light
    // buffers and of the other parts' reflections. The part's draws count
    // only over the tiles where its passes have weight: elsewhere they add
    // nothing.
    QRegion changed = m_renderDamage;
    if (interactiveChanged && m_interactivePart && m_interactivePart->part) {
        const int blur = blursReflections() ? kBlurReach : 0;
        changed += interactiveWeight(QStringLiteral("UV"), 1);
        changed += interactiveWeight(QStringLiteral("RefrShading"), 1);
        changed += interactiveWeight(QStringLiteral("ReflShading"), 1 + blur);
    }
    // Each full-frame pass samples its input with linear filtering, which
    // can carry a change one pixel further and lets garbage outside the
    // computed region one pixel in.
    const int linearPasses = 8 + filterPasses;
    *change = grown(changed, linearPasses, outputRect());
    *compute = grown(*change, linearPasses, outputRect());
    // Near the whole frame, the region costs as much as the frame.
    return !change->isEmpty()
           && areaOf(*compute) * 10 < qint64(m_outputSize.width()) * m_outputSize.height() * 9;
}

void ProjectRenderer::ensureMergedParts()
{
    // The project keeps one merged texture, for the view and frame it was
    // merged for; every renderer of the project shares it.
    Project &project = *m_project;
    if (!project.m_mergedPartsTexture.isNull() && project.m_mergedPartsView == m_view
        && project.m_mergedPartsFrame == m_frame)
        return;
    // Only its alpha is ever read, as the coverage that leaves the
    // background uncovered: one channel holds it, sampled as (0, 0, 0, red).
    OpenGL::FramebufferObject mergedParts(QStringLiteral("_mergedPartsOutput"), project.m_size,
                                          OpenGL::FramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_R16F);
    renderMergedParts(mergedParts, project.m_parts, QStringLiteral("UV"));
    setSwizzle(mergedParts.texture(), {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED});
    project.m_mergedPartsTexture = mergedParts.texture();
    project.m_mergedPartsView = m_view;
    project.m_mergedPartsFrame = m_frame;
}

void ProjectRenderer::runReflectivityStage(const StageChanges &changes)
{
    if (m_cancelled || !(renderOptions & kAdjustReflectivity) || !(changes.parts || changes.interactive))
        return;
    OpenGL::Texture coefficient = m_project->loadTexture(m_view, m_frame, QStringLiteral("ReflCoef"));
    if (coefficient.isNull())
        coefficient = OpenGL::Texture::WhiteTexture();
    const bool wholeBuffer = changes.parts || !m_incremental;
    applyReflectivity(coefficient, framebuffer(kReflectivityBuffer), wholeBuffer ? PartStateSP() : m_interactivePart,
                      false);
}

void ProjectRenderer::runLightsStage(const RenderDigests &digests, const StageChanges &changes)
{
    if (m_cancelled || !(changes.lights || changes.parts || changes.interactive))
        return;
    VK_TRACE_CALL("lightsStage");
    const QVector<LightSnapshot> lights = lightSnapshot();
    bool keptLightOthers = false;
    bool keptUnaffectedOthers = false;

    // The full light pass reads the light states alone. When only some
    // lights' colours changed, the sum redone over the tiles where their
    // passes have weight gives the same pixels there, and elsewhere their
    // terms are zero before and after.
    const quint64 lightContext = lightPassContext();
    const bool lightPassValid = m_incremental && m_fullLightPassDigest != 0
                                && m_fullLightPassDigest == digests.lights && framebuffer(kLightPassBuffer);
    QRegion lightRegion;
    const bool lightPassRegion = !lightPassValid && m_incremental && m_fullLightPassDigest != 0
        && m_lightPassContext == lightContext && framebuffer(kLightPassBuffer)
        && changedLightsRegion(m_lightPassLights, QStringLiteral("LightPass"), &lightRegion);
    if (lightPassValid || lightPassRegion) {
        // Until the redraw completes, output 1 matches no digest.
        if (lightPassRegion)
            m_fullLightPassDigest = 0;
        keptLightOthers = drawLightRegion(kLightPassBuffer, lightRegion, otherLightsKey(lights, lightContext, 0));
    } else {
        renderFullLightPass();
        m_wholeFrameChanged = true;
    }

    // The unaffected light is a sum in a fixed order over lights and parts;
    // when only the interactive part's term changed, the same sum redone
    // over its window gives the same pixels there, and nothing changed
    // elsewhere.
    const quint64 others = unaffectedOthersDigest(digests);
    const quint64 partsOnly = unaffectedPartsDigest();
    const quint64 interactive = unaffectedInteractiveDigest();
    QRegion unaffectedRegion;
    if (m_incremental && others == m_unaffectedOthersDigest && framebuffer(kUnaffectedBuffer)) {
        QRegion region;
        if (interactive != m_unaffectedInteractiveDigest)
            region = interactiveWeight(QStringLiteral("UV"), 2);
        if (!region.isEmpty()) {
            // Until the redraw completes, output 2 matches no digest.
            m_unaffectedOthersDigest = 0;
            drawUnaffectedLightPass(kUnaffectedBuffer, region);
            m_renderDamage += region;
        }
    } else if (m_incremental && m_unaffectedOthersDigest != 0 && partsOnly == m_unaffectedPartsDigest
               && interactive == m_unaffectedInteractiveDigest && framebuffer(kUnaffectedBuffer)
               && changedLightsRegion(m_unaffectedLights, QStringLiteral("Unaffected"), &unaffectedRegion)) {
        // Only some lights' colours changed: as for the light pass.
        m_unaffectedOthersDigest = 0;
        keptUnaffectedOthers =
            drawLightRegion(kUnaffectedBuffer, unaffectedRegion, otherLightsKey(lights, partsOnly, interactive));
    } else {
        renderUnaffectedLightPass();
        m_wholeFrameChanged = true;
        if (!m_cancelled) {
            ensureFramebuffer(kUnaffectedBuffer);
            swapFramebuffers(kUnaffectedBuffer, kTempBuffer);
        }
    }
    // The other lights' sums are kept only while renders change the
    // interactive light's colour alone: each takes a buffer of the output's
    // size.
    releaseOtherLightSums(!keptLightOthers, !keptUnaffectedOthers);
    if (m_cancelled)
        return;
    m_fullLightPassDigest = digests.lights;
    m_lightPassLights = lights;
    m_lightPassContext = lightContext;
    m_unaffectedLights = lights;
    m_unaffectedOthersDigest = others;
    m_unaffectedPartsDigest = partsOnly;
    m_unaffectedInteractiveDigest = interactive;
    m_lightsDigest = digests.lights;
    m_interactivePartDigest = digests.interactivePart;
}

QVector<ProjectRenderer::LightTerm> ProjectRenderer::lightTerms(LightTerms which) const
{
    QVector<LightTerm> terms;
    if (!m_look)
        return terms;
    bool hasInteractive = false;
    bool interactiveLast = false;
    for (const LightStateSP &state : m_look->lightStates) {
        if (!state || !state->enabled || !state->light)
            continue;
        const bool interactive = state == m_interactiveLight;
        hasInteractive = hasInteractive || interactive;
        interactiveLast = interactive;
        if (which != kInteractiveLightTerm)
            terms.append({state, !interactive, true});
    }
    if (interactiveLast) {
        // Last in the look's order already: one draw adds both.
        if (which == kOtherLightTerms)
            terms.removeLast();
        else if (which == kAllLightTerms)
            terms.last().color = true;
        else
            terms.append({m_interactiveLight, true, true});
    } else if (hasInteractive && which != kOtherLightTerms) {
        terms.append({m_interactiveLight, true, false});
    }
    return terms;
}

QRegion ProjectRenderer::lightWeight(const LightStateSP &state, const QString &pass)
{
    if (!state || !state->light || !m_project)
        return QRegion();
    const OpenGL::Texture texture = m_project->loadTexture(state->light, m_view, m_frame, pass);
    // A missing pass adds black whatever the colour.
    return isMissingPass(texture) ? QRegion() : sampledWeight(texture);
}

quint64 ProjectRenderer::otherLightsKey(const QVector<LightSnapshot> &lights, quint64 context,
                                        quint64 moreContext) const
{
    Vostrek::Base::Hash hash;
    hash.append(context);
    hash.append(moreContext);
    appendPointer(hash, m_interactiveLight.data());
    for (const LightSnapshot &light : lights) {
        appendPointer(hash, light.state);
        hash.append(quint64(light.enabled ? 1 : 0));
        appendFloat(hash, light.alpha);
        if (light.state != m_interactiveLight.data())
            hash.append(light.hash);
    }
    return hash.value() ? hash.value() : 1;
}

bool ProjectRenderer::drawLightRegion(int output, const QRegion &region, quint64 key)
{
    const bool lightPass = output == kLightPassBuffer;
    const QRegion own =
        lightWeight(m_interactiveLight, lightPass ? QStringLiteral("LightPass") : QStringLiteral("Unaffected"));
    // With no other light's colour to keep, the plain draw costs less.
    const QVector<LightTerm> others = lightTerms(kOtherLightTerms);
    const bool throughKept = !own.isEmpty() && region.intersects(own)
                             && std::any_of(others.begin(), others.end(), [](const LightTerm &t) { return t.color; });
    const QRegion rest = throughKept ? region - own : region;
    if (!rest.isEmpty()) {
        if (lightPass)
            drawFullLightPass(rest);
        else
            drawUnaffectedLightPass(output, rest);
    }
    m_renderDamage += region;
    if (!throughKept)
        return false;
    if (lightPass)
        drawInteractiveLight(output, kLightOthersBuffer, own, &m_lightOthersKey, key);
    else
        drawInteractiveLight(output, kUnaffectedOthersBuffer, own, &m_unaffectedOthersKey, key);
    m_renderDamage += own;
    return true;
}

void ProjectRenderer::drawInteractiveLight(int output, int othersOutput, const QRegion &region, quint64 *kept,
                                           quint64 key)
{
    const bool lightPass = output == kLightPassBuffer;
    const bool valid = *kept == key && framebuffer(othersOutput);
    VK_TRACE_CALL("interactiveLight(" << output << "," << (valid ? "kept" : "drawn") << ")");
    if (!valid) {
        *kept = 0;
        if (lightPass)
            drawFullLightPass(region, kOtherLightTerms, othersOutput);
        else
            drawUnaffectedLightPass(othersOutput, region, kOtherLightTerms);
        if (m_cancelled)
            return;
        *kept = key;
    }
    if (lightPass && drawLightPassOverSum(region, othersOutput))
        return;
    copyRegion(othersOutput, output, region);
    if (lightPass)
        drawFullLightPass(region, kInteractiveLightTerm, output);
    else
        drawUnaffectedLightPass(output, region, kInteractiveLightTerm);
}

bool ProjectRenderer::drawLightPassOverSum(const QRegion &region, int sumOutput)
{
    // One draw in place of the copy and the blend over it; the shader's
    // add rounds as the blend unit's does.
    const QVector<LightTerm> terms = lightTerms(kInteractiveLightTerm);
    if (terms.size() != 1 || !terms.first().color || !(renderOptions & kFullLightPass) || !m_project || !m_look)
        return false;
    const LightTerm &term = terms.first();
    VK_TRACE_CALL("lightPassOverSum(" << region.rectCount() << ")");
    OpenGL::ScopedScissorRegion scissor(rectsOf(region));
    OpenGL::FramebufferObject *target = ensureFramebuffer(kLightPassBuffer);
    const OpenGL::Texture sum = framebuffer(sumOutput)->texture();
    OpenGL::ScopedFramebufferBinding binding(*target);
    glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const OpenGL::Texture texture =
        m_project->loadTexture(term.state->light, m_view, m_frame, QStringLiteral("LightPass"));
    program(m_programs->lightPassOverSum).execute(texture, term.state->effectiveColor, sum, term.alpha, m_outputSize);
    glEnable(GL_BLEND);
    return true;
}

void ProjectRenderer::releaseOtherLightSums(bool lightPass, bool unaffected)
{
    if (lightPass) {
        framebuffer(kLightOthersBuffer).reset();
        m_lightOthersKey = 0;
    }
    if (unaffected) {
        framebuffer(kUnaffectedOthersBuffer).reset();
        m_unaffectedOthersKey = 0;
    }
}

void ProjectRenderer::runPartsStage(const RenderDigests &digests, const StageChanges &changes)
{
    // The interactive part is left out of the parts digest, but its
    // reflectivity setting changes how the other parts' layers are drawn.
    bool reflectivityChanged = false;
    float interactiveReflectivity = m_lastInteractiveReflectivity;
    bool interactiveOverride = m_lastInteractiveOverrideReflectivity;
    if (m_interactivePart && m_interactivePart->effectiveMaterial) {
        interactiveReflectivity = m_interactivePart->effectiveMaterial->reflectivity;
        interactiveOverride = m_interactivePart->effectiveMaterial->overrideReflectivity;
        reflectivityChanged = !(interactiveReflectivity == m_lastInteractiveReflectivity)
                              || interactiveOverride != m_lastInteractiveOverrideReflectivity;
    }
    if (m_cancelled || !(changes.parts || reflectivityChanged))
        return;
    VK_TRACE_CALL("partsStage");
    if (!changes.parts && m_incremental && framebuffer(kReflectionPartsBuffer)) {
        // Only the reflections read the reflectivity buffer, and it changed
        // only where the interactive part was redrawn into it; the
        // coefficient is sampled linearly, hence the margin.
        const QRegion region = grown(m_reflectivityDamage, 2, outputRect());
        if (!region.isEmpty() && m_project->m_reflectionsEnabled) {
            redrawReflectionParts(region);
            m_renderDamage += grown(region, blursReflections() ? kBlurReach : 0, outputRect());
        }
    } else {
        renderParts();
        m_wholeFrameChanged = true;
    }
    // Remembered only once drawn: a cancelled render must leave the next
    // one to draw it.
    if (m_cancelled)
        return;
    m_reflectivityDamage = QRegion();
    m_partsDigest = digests.parts;
    m_lastInteractiveReflectivity = interactiveReflectivity;
    m_lastInteractiveOverrideReflectivity = interactiveOverride;
}

void ProjectRenderer::runOutputStage(const RenderDigests &digests, const StageChanges &changes)
{
    if (m_cancelled || !changes.output)
        return;
    VK_TRACE_CALL("outputStage");
    const quint64 context = outputContextDigest(digests);
    QRegion change;
    QRegion compute;
    const bool incremental =
        m_incremental && m_outputContextDigest == context && outputDamage(changes.interactive, &change, &compute);
    m_outputContextDigest = 0;
    std::unique_ptr<OpenGL::ScopedScissorRegion> region;
    if (incremental) {
        // The last complete image waits in output 10 while the passes
        // rewrite the damaged region of the others, one scissored draw per
        // rectangle of it. The final slot stays empty until a pass writes
        // it, and then takes a scratch buffer free by then: the stage
        // holds no more buffers than a whole-frame one.
        const QRect box = compute.boundingRect();
        VK_TRACE_CALL("renderOutputRegion(" << box.x() << "," << box.y() << "," << box.width() << ","
                                            << box.height() << ";" << compute.rectCount() << ","
                                            << areaOf(compute) << ")");
        swapFramebuffers(kFinalOutputBuffer, kTempBuffer3);
        m_scissor = compute;
        m_scissorChange = change;
        region = std::make_unique<OpenGL::ScopedScissorRegion>(rectsOf(compute));
    }

    renderUnaffectedLight();
    if (!m_cancelled)
        renderEmbedAlphaComponent();
    if (!m_cancelled)
        renderFinalOutput();
    if (!m_cancelled && renderOutput == kFinalOutput) {
        if (premultiplyAlpha)
            renderPremultiplyAlpha();
        else
            renderStripAlphaComponent();
    }

    if (incremental) {
        region.reset();
        m_scissor = QRegion();
        m_scissorChange = QRegion();
        if (!m_cancelled) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer(kFinalOutputBuffer)->framebufferId());
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer(kTempBuffer3)->framebufferId());
            for (const QRect &rect : change)
                glBlitFramebuffer(rect.x(), rect.y(), rect.right() + 1, rect.bottom() + 1, rect.x(), rect.y(),
                                  rect.right() + 1, rect.bottom() + 1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        // Cut short, the older complete image is shown again.
        swapFramebuffers(kFinalOutputBuffer, kTempBuffer3);
        returnScratchBuffer(kTempBuffer3);
    }
    if (m_cancelled)
        return;
    m_outputDigest = digests.output;
    if (renderOutput == kFinalOutput)
        m_outputContextDigest = context;
}

void ProjectRenderer::renderObjectIDs()
{
    VK_TRACE_CALL("renderObjectIDs");
    if (!onOwningThread("ProjectRenderer::renderObjectIDs"))
        return;
    if (!m_project)
        return;
    OpenGL::FramebufferObject *target = ensureFramebuffer(kObjectIDBuffer);

    glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
    OpenGL::ScopedFramebufferBinding binding(*target);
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
    const int frame = m_frame == -1 && view ? view->startFrame : m_frame;
    if (m_look && view) {
        const OpenGL::Texture none = OpenGL::Texture::TransparentTexture();
        for (int i = 0; i < m_look->partStates.size(); ++i) {
            const PartStateSP &state = m_look->partStates.at(i);
            if (!state || !state->part)
                continue;
            OpenGL::Texture uv = m_project->loadTexture(state->part, view, frame, QStringLiteral("UV"));
            OpenGL::Texture refraction = m_project->loadTexture(state->part, view, frame, QStringLiteral("RefrShading"));
            // Where neither pass has weight the fragment's alpha is 0 and
            // the blend leaves the pixel exactly as it was: the draw is
            // confined to the two passes' weighted tiles.
            QRegion weight;
            if (isMissingPass(uv))
                uv = none;
            else
                weight += sampledWeight(uv);
            if (isMissingPass(refraction))
                refraction = none;
            else
                weight += sampledWeight(refraction);
            if (weight.isEmpty())
                continue;
            OpenGL::ScopedScissorRegion confined(rectsOf(weight));
            program(m_programs->objectID).execute(uv, refraction, m_outputSize, float(i + 1) / 255.0f);
        }
    }
    binding.release();
    m_objectIDView = view;
    m_objectIDFrame = frame;
}

void ProjectRenderer::renderMergedParts(OpenGL::FramebufferObject &target, const QVector<PartSP> &parts,
                                        const QString &pass)
{
    VK_TRACE_CALL("renderMergedParts");
    if (!onOwningThread("ProjectRenderer::renderMergedParts"))
        return;
    if (!m_project)
        return;
    OpenGL::ScopedFramebufferBinding binding(target);
    glViewport(0, 0, target.texture().width(), target.texture().height());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    // A one-channel target sums the passes' alpha: each is read into red
    // for its draw.
    const bool alphaOnly = target.texture().data() && target.texture().data()->pixelFormat() == GL_RED;
    for (const PartSP &part : parts) {
        if (!part)
            continue;
        const OpenGL::Texture texture = m_project->loadTexture(part, m_view, m_frame, pass);
        if (isMissingPass(texture))
            continue;
        if (alphaOnly)
            setSwizzle(texture, {GL_ALPHA, GL_GREEN, GL_BLUE, GL_ALPHA});
        program(m_programs->drawClampedTexture).execute(texture);
        if (alphaOnly)
            setSwizzle(texture, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA});
    }
}

void ProjectRenderer::applyReflectivity(const OpenGL::Texture &coefficient,
                                        QScopedPointer<OpenGL::FramebufferObject> &target,
                                        QSharedPointer<PartState> partState, bool ignoreOverride)
{
    VK_TRACE_CALL("applyReflectivity");
    if (!onOwningThread("ProjectRenderer::applyReflectivity"))
        return;
    if (!m_project || !target)
        return;
    const bool ownBuffer = target.data() == framebuffer(kReflectivityBuffer).data();
    // Each part blends over what lies under it, which is not idempotent
    // where its coverage is partial: the part's draw cannot be redone over
    // its own earlier one. Its region is redrawn from the coefficient up,
    // with every part in the look's order, as the whole pass draws it.
    QRegion region;
    if (partState) {
        if (!partState->part)
            return;
        const OpenGL::Texture coverage = m_project->loadTexture(partState->part, m_view, m_frame, QStringLiteral("UV"));
        if (isMissingPass(coverage))
            return;
        region = outputWeight(coverage, 1);
        if (region.isEmpty())
            return;
    }
    // What the reflections stage reads anew.
    if (!partState || !ownBuffer)
        m_reflectivityDamage = outputRect();
    else
        m_reflectivityDamage += region;

    std::unique_ptr<OpenGL::ScopedScissorRegion> confined;
    if (partState)
        confined = std::make_unique<OpenGL::ScopedScissorRegion>(rectsOf(region));
    OpenGL::ScopedFramebufferBinding binding(*target);
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    OpenGL::ScopedScissorRegion::clear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, target->texture().width(), target->texture().height());

    program(m_programs->scaling).execute(OpenGL::Texture::WhiteTexture(), coefficient, false, 1.0f);

    const QVector<PartStateSP> states = m_look ? m_look->partStates : QVector<PartStateSP>();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    for (const PartStateSP &state : states) {
        if (!state || !state->part)
            continue;
        const OpenGL::Texture coverage = m_project->loadTexture(state->part, m_view, m_frame, QStringLiteral("UV"));
        if (isMissingPass(coverage))
            continue;
        // A part's fragments are discarded where it has no coverage: it
        // draws only over its coverage's weighted tiles.
        const QVector<QRect> rects = weightedRects(coverage);
        if (rects.isEmpty())
            continue;
        float value = 1.0f;
        bool overrideSource = false;
        if (state->effectiveMaterial) {
            value = state->effectiveMaterial->reflectivity;
            overrideSource = state->effectiveMaterial->overrideReflectivity && !ignoreOverride;
        }
        OpenGL::ScopedScissorRegion weighted(rects);
        program(m_programs->scaling).execute(coverage, coefficient, overrideSource, value);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void ProjectRenderer::renderFullLightPass()
{
    VK_TRACE_CALL("renderFullLightPass");
    if (!onOwningThread("ProjectRenderer::renderFullLightPass"))
        return;
    // Thumbnails draw it too, with whatever look and options they find.
    m_fullLightPassDigest = 0;
    drawFullLightPass(QRegion());
}

void ProjectRenderer::drawFullLightPass(const QRegion &region, LightTerms which, int output)
{
    std::unique_ptr<OpenGL::ScopedScissorRegion> scissor;
    if (!region.isNull()) {
        const QRect box = region.boundingRect();
        VK_TRACE_CALL("renderFullLightPass(" << box.x() << "," << box.y() << "," << box.width() << "," << box.height()
                                             << ";" << region.rectCount() << ")");
        scissor = std::make_unique<OpenGL::ScopedScissorRegion>(rectsOf(region));
    }
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    OpenGL::FramebufferObject *target = ensureFramebuffer(output);
    OpenGL::ScopedFramebufferBinding binding(*target);
    glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // The interactive light's colour alone is added to what is there.
    if (which != kInteractiveLightTerm)
        OpenGL::ScopedScissorRegion::clear(GL_COLOR_BUFFER_BIT);
    if ((renderOptions & kFullLightPass) && !m_cancelled && m_project && m_look) {
        for (const LightTerm &term : lightTerms(which)) {
            const OpenGL::Texture texture =
                m_project->loadTexture(term.state->light, m_view, m_frame, QStringLiteral("LightPass"));
            glColorMask(term.color, term.color, term.color, term.alpha);
            program(m_programs->lightPass).execute(texture, term.state->effectiveColor, m_outputSize);
            if (m_cancelled)
                break;
        }
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
}

void ProjectRenderer::renderUnaffectedLightPass()
{
    VK_TRACE_CALL("renderUnaffectedLightPass");
    if (!onOwningThread("ProjectRenderer::renderUnaffectedLightPass"))
        return;
    // Into the temp buffer, free until the output stage: the lights stage
    // hands it to output 2 once it is complete, so that a render cut short
    // leaves output 2 as it was.
    drawUnaffectedLightPass(kTempBuffer, QRect());
}

void ProjectRenderer::drawUnaffectedLightPass(int output, const QRegion &region, LightTerms which)
{
    std::unique_ptr<OpenGL::ScopedScissorRegion> scissor;
    if (!region.isNull()) {
        const QRect box = region.boundingRect();
        VK_TRACE_CALL("renderUnaffectedLightPass(" << box.x() << "," << box.y() << "," << box.width() << ","
                                                   << box.height() << ";" << region.rectCount() << ")");
        scissor = std::make_unique<OpenGL::ScopedScissorRegion>(rectsOf(region));
    }
    OpenGL::FramebufferObject *target = ensureFramebuffer(output);
    OpenGL::ScopedFramebufferBinding binding(*target);
    glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    if (which != kInteractiveLightTerm)
        OpenGL::ScopedScissorRegion::clear(GL_COLOR_BUFFER_BIT);
    if (!(renderOptions & kUnaffectedLight) || !m_project || !m_look)
        return;
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    const QRegion area = region.isNull() ? QRegion(outputRect()) : region;

    // A part's draw discards wherever its mask is zero: it is confined to
    // the mask's weighted tiles, and left out where it has none.
    struct PartDraw
    {
        float reflectivity;
        OpenGL::Texture mask;
        QVector<QRect> rects;
    };
    QVector<PartDraw> partDraws;
    for (const PartStateSP &partState : m_look->partStates) {
        if (!partState || !partState->part)
            continue;
        const OpenGL::Texture mask = m_project->loadTexture(partState->part, m_view, m_frame, QStringLiteral("UV"));
        if (isMissingPass(mask))
            continue;
        const QRegion weight = sampledWeight(mask) & area;
        if (!weight.isEmpty())
            partDraws.append({unaffectedReflectivity(*partState), mask, rectsOf(weight)});
    }

    // The background's mask is what the merged parts leave uncovered: 1
    // away from every part, where its neighbour search never runs and the
    // program without it gives the same pixels for less.
    // Merged for another view or frame, it may cover anything.
    const bool merged = !m_project->m_mergedPartsTexture.isNull();
    const OpenGL::Texture background = merged ? m_project->m_mergedPartsTexture : OpenGL::Texture::TransparentTexture();
    QRegion covered;
    if (merged && (m_project->m_mergedPartsView != m_view || m_project->m_mergedPartsFrame != m_frame)) {
        covered = area;
    } else if (merged) {
        const int mergedReach = sampleReach(background, m_outputSize);
        for (const PartSP &part : m_project->m_parts) {
            const OpenGL::Texture mask =
                part ? m_project->loadTexture(part, m_view, m_frame, QStringLiteral("UV")) : OpenGL::Texture();
            if (!isMissingPass(mask))
                covered += sampledWeight(mask, mergedReach);
        }
    }
    const QVector<QRect> coveredRects = rectsOf(area & covered);
    const QVector<QRect> openRects = rectsOf(area - covered);

    for (const LightTerm &term : lightTerms(which)) {
        if (m_cancelled)
            break;
        const QVector4D &color = term.state->effectiveColor;
        const OpenGL::Texture source =
            m_project->loadTexture(term.state->light, m_view, m_frame, QStringLiteral("Unaffected"));
        glColorMask(term.color, term.color, term.color, term.alpha);
        // Each pixel still takes the background's term first, then the
        // parts' in the look's order.
        if (!coveredRects.isEmpty()) {
            OpenGL::ScopedScissorRegion confined(coveredRects);
            program(m_programs->unaffectedLightBackground).execute(1.0f, background, source, color);
        }
        if (!openRects.isEmpty()) {
            OpenGL::ScopedScissorRegion confined(openRects);
            program(m_programs->unaffectedLightOpenBackground).execute(1.0f, background, source, color);
        }
        for (const PartDraw &part : partDraws) {
            OpenGL::ScopedScissorRegion confined(part.rects);
            program(m_programs->unaffectedLightPart).execute(part.reflectivity, part.mask, source, color);
        }
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void ProjectRenderer::renderEmbedAlphaComponent()
{
    VK_TRACE_CALL("renderEmbedAlphaComponent");
    if (!m_project)
        return;
    OpenGL::FramebufferObject *finalBuffer = ensureFramebuffer(kFinalOutputBuffer);
    OpenGL::FramebufferObject *temp = ensureFramebuffer(kTempBuffer);
    OpenGL::ScopedFramebufferBinding binding(*temp);
    glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const OpenGL::Texture alpha = m_project->loadTexture(m_view, m_frame, QStringLiteral("Alpha"));
    program(m_programs->embedAlphaPass).execute(finalBuffer->texture(), alpha, m_outputSize);
    binding.release();
    swapFramebuffers(kFinalOutputBuffer, kTempBuffer);
}

void ProjectRenderer::renderPremultiplyAlpha()
{
    VK_TRACE_CALL("renderPremultiplyAlpha");
    renderCustomTexturedQuad(m_programs->premultiplyAlphaPass.get());
}

void ProjectRenderer::renderStripAlphaComponent()
{
    VK_TRACE_CALL("renderStripAlphaComponent");
    renderCustomTexturedQuad(m_programs->stripAlphaPass.get());
}

void ProjectRenderer::renderCustomTexturedQuad(CustomTexturedQuadProgram *program)
{
    VK_TRACE_CALL("renderCustomTexturedQuad");
    if (!program)
        return;
    OpenGL::FramebufferObject *finalBuffer = ensureFramebuffer(kFinalOutputBuffer);
    OpenGL::FramebufferObject *temp = ensureFramebuffer(kTempBuffer);
    OpenGL::ScopedFramebufferBinding binding(*temp);
    glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    program->execute(finalBuffer->texture(), m_outputSize);
    binding.release();
    swapFramebuffers(kFinalOutputBuffer, kTempBuffer);
}

void ProjectRenderer::renderParts()
{
    VK_TRACE_CALL("renderParts");
    glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    setAdditiveBlending();
    // Opaque black to start with: each part's alpha is added to that 1.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);

    {
        OpenGL::ScopedFramebufferBinding binding(*ensureFramebuffer(kDiffusePartsBuffer));
        glClear(GL_COLOR_BUFFER_BIT);
        drawPartsPass(kDiffuse, kDiffusePass);
    }
    if (m_project && m_project->m_reflectionsEnabled) {
        glBlendFunc(GL_ONE, GL_ONE);
        {
            OpenGL::ScopedFramebufferBinding binding(*ensureFramebuffer(kReflectionPartsBuffer));
            glClear(GL_COLOR_BUFFER_BIT);
            drawPartsPass(kReflections, kReflectionPass);
        }
        OpenGL::ScopedFramebufferBinding binding(*ensureFramebuffer(kRefractionPartsBuffer));
        glClear(GL_COLOR_BUFFER_BIT);
        drawPartsPass(kRefractions, kRefractionPass);
    }
}

void ProjectRenderer::redrawReflectionParts(const QRegion &region)
{
    const QRect box = region.boundingRect();
    VK_TRACE_CALL("redrawReflectionParts(" << box.x() << "," << box.y() << "," << box.width() << ","
                                           << box.height() << ";" << region.rectCount() << ")");
    glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    setAdditiveBlending();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    OpenGL::ScopedFramebufferBinding binding(*ensureFramebuffer(kReflectionPartsBuffer));
    OpenGL::ScopedScissorRegion scissor(rectsOf(region));
    OpenGL::ScopedScissorRegion::clear(GL_COLOR_BUFFER_BIT);
    drawPartsPass(kReflections, kReflectionPass);
}

void ProjectRenderer::drawPartsPass(RenderOption option, PartPass pass)
{
    if (!(renderOptions & option) || m_cancelled || !m_look)
        return;
    const QVector<PartStateSP> states = m_look->partStates;
    for (const PartStateSP &state : states) {
        if (state && state->enabled && state != m_interactivePart)
            renderPart(state, pass);
        if (m_cancelled)
            break;
    }
}

void ProjectRenderer::renderPart(QSharedPointer<PartState> state, PartPass pass)
{
    VK_TRACE_CALL("renderPart(" << nameOf(state) << "," << int(pass) << ")");
    if (!m_project || !state || !state->enabled || !state->part)
        return;
    const MaterialSettings settings = materialSettings(*state);
    // Each pass adds its texture's weight times a colour, exactly zero
    // where the texture is zero: the draw is confined to its weighted
    // tiles.
    switch (pass) {
    case kRefractionPass: {
        const OpenGL::Texture refrShading =
            m_project->loadTexture(state->part, m_view, m_frame, QStringLiteral("RefrShading"));
        // A missing pass has no weight anywhere: nothing to add.
        if (isMissingPass(refrShading))
            break;
        const QVector<QRect> rects = weightedRects(refrShading);
        if (rects.isEmpty())
            break;
        OpenGL::ScopedScissorRegion confined(rects);
        program(m_programs->refractionPart).draw(settings, refrShading);
        break;
    }
    case kReflectionPass: {
        const OpenGL::Texture reflShading =
            m_project->loadTexture(state->part, m_view, m_frame, QStringLiteral("ReflShading"));
        if (isMissingPass(reflShading))
            break;
        const QVector<QRect> rects = weightedRects(reflShading);
        if (rects.isEmpty())
            break;
        OpenGL::Texture coefficient;
        if ((renderOptions & kAdjustReflectivity) && framebuffer(kReflectivityBuffer))
            coefficient = framebuffer(kReflectivityBuffer)->texture();
        else
            coefficient = m_project->loadTexture(m_view, m_frame, QStringLiteral("ReflCoef"));
        if (coefficient.isNull())
            coefficient = OpenGL::Texture::WhiteTexture();
        OpenGL::ScopedScissorRegion confined(rects);
        program(m_programs->reflectionPart).draw(settings, reflShading, coefficient);
        break;
    }
    default: {
        const OpenGL::Texture uv = m_project->loadTexture(state->part, m_view, m_frame, QStringLiteral("UV"));
        // The stand-in for a missing "UV" image would paint the part's
        // colour over the whole frame; such a part covers nothing.
        if (isMissingPass(uv))
            break;
        const QVector<QRect> rects = weightedRects(uv);
        if (rects.isEmpty())
            break;
        OpenGL::ScopedScissorRegion confined(rects);
        program(m_programs->diffusePart).draw(settings, uv, state->part->opacity);
        break;
    }
    }
}

QRegion ProjectRenderer::sampledWeight(const OpenGL::Texture &texture, int extraMargin) const
{
    return outputWeight(texture, sampleReach(texture, m_outputSize) + extraMargin);
}

QVector<QRect> ProjectRenderer::weightedRects(const OpenGL::Texture &texture) const
{
    QRegion region = sampledWeight(texture);
    if (const OpenGL::ScopedScissorRegion *current = OpenGL::ScopedScissorRegion::current()) {
        QRegion inside;
        inside.setRects(current->rects().constData(), current->rects().size());
        region &= inside;
    }
    return rectsOf(region);
}

void ProjectRenderer::renderInteractivePart(PartPass pass)
{
    const OpenGL::ScopedScissorRegion *current = OpenGL::ScopedScissorRegion::current();
    if (!current || m_scissor.isEmpty()) {
        renderPart(m_interactivePart, pass);
        return;
    }
    // Its draws add nothing where its pass has no weight.
    const QString name = pass == kReflectionPass   ? QStringLiteral("ReflShading")
                         : pass == kRefractionPass ? QStringLiteral("RefrShading")
                                                   : QStringLiteral("UV");
    QRegion inside;
    inside.setRects(current->rects().constData(), current->rects().size());
    inside &= interactiveWeight(name, 1);
    if (inside.isEmpty())
        return;
    OpenGL::ScopedScissorRegion confined(rectsOf(inside));
    renderPart(m_interactivePart, pass);
}

void ProjectRenderer::drawOutput(int output)
{
    const OpenGL::FramebufferObject *buffer = framebuffer(output).data();
    if (!buffer)
        return;
    QMatrix4x4 projection;
    projection.ortho(0.0f, float(m_outputSize.width()), 0.0f, float(m_outputSize.height()), -1.0f, 1.0f);
    program(m_programs->drawTexturedQuad).execute(buffer->texture(), projection, m_outputSize);
}

void ProjectRenderer::renderUnaffectedLight()
{
    VK_TRACE_CALL("renderUnaffectedLight");
    program(m_programs->drawTexturedQuad);
    glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    for (int output : {kLightPassBuffer, kUnaffectedBuffer, kDiffusePartsBuffer, kReflectionPartsBuffer,
                       kRefractionPartsBuffer, kTempBuffer, kTempBuffer2})
        ensureFramebuffer(output);

    if (!m_project || m_project->m_parts.isEmpty()) {
        OpenGL::ScopedFramebufferBinding binding(*ensureFinalBuffer());
        glDisable(GL_BLEND);
        drawOutput(kLightPassBuffer);
        return;
    }

    OpenGL::Texture environment = m_project->loadTexture(m_view, m_frame, QStringLiteral("EnvMask"));
    if (environment.isNull() || !(renderOptions & kEnvironment))
        environment = OpenGL::Texture::BlackTexture();

    const bool interactive = m_interactivePart && m_interactivePart->enabled && m_interactivePart->part;

    const int sum = reflectionSum(interactive);
    // Alpha is left alone until the combination writes it.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    combineDiffuse(interactive);
    if (!m_cancelled)
        combineEnvironment(environment, sum);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

quint64 ProjectRenderer::reflectionSumDigest(const RenderDigests &digests) const
{
    // The parts digests cover the options, the size and the frame; the
    // object IDs the blur reads follow the look, view and frame.
    Vostrek::Base::Hash hash;
    hash.append(digests.parts);
    hash.append(digests.interactivePart);
    appendPointer(hash, m_project.data());
    appendPointer(hash, m_look.data());
    appendPointer(hash, m_interactivePart.data());
    appendPointer(hash, m_view.data());
    appendPointer(hash, m_objectIDView.data());
    hash.append(quint64(quint32(m_objectIDFrame)));
    hash.append(quint64((m_project->m_reflectionsEnabled ? 1 : 0) | (m_hasTransparentParts ? 2 : 0)));
    return hash.value() ? hash.value() : 1;
}

int ProjectRenderer::reflectionSum(bool interactive)
{
    const quint64 key = reflectionSumDigest(m_renderDigests);
    if (m_incremental && m_reflectionSumDigest == key && framebuffer(kReflectionSumBuffer)) {
        VK_TRACE_CALL("keptReflectionSum");
        return kReflectionSumBuffer;
    }
    const bool keptBefore = m_reflectionSumDigest != 0 && framebuffer(kReflectionSumBuffer);
    m_reflectionSumDigest = 0;
    // Kept, the sum is drawn in its own buffer, and the final slot stays
    // free for the combination. Drawn over a region, its values are
    // certain only where the edit changed the image, and outside that the
    // kept sum is still right: the draws into it stay there.
    const int target = m_incremental ? kReflectionSumBuffer : kFinalOutputBuffer;
    ensureFramebuffer(target);
    m_sumWrites = m_incremental && !m_scissor.isEmpty() && keptBefore ? m_scissorChange : QRegion();
    {
        OpenGL::ScopedFramebufferBinding binding(*framebuffer(target));
        const std::unique_ptr<OpenGL::ScopedScissorRegion> writes = confineSumWrites();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        OpenGL::ScopedScissorRegion::clear(GL_COLOR_BUFFER_BIT);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    if (!m_cancelled && m_project->m_reflectionsEnabled) {
        setAdditiveBlending();
        combineReflections(interactive, target);
        combineRefractions(interactive, target);
    }
    m_sumWrites = QRegion();
    // Drawn over a region without a kept sum around it, the buffer holds
    // nothing complete.
    if (!m_cancelled && m_incremental && (m_scissor.isEmpty() || keptBefore))
        m_reflectionSumDigest = key;
    return target;
}

std::unique_ptr<OpenGL::ScopedScissorRegion> ProjectRenderer::confineSumWrites() const
{
    if (m_sumWrites.isEmpty())
        return nullptr;
    QRegion region = m_sumWrites;
    if (const OpenGL::ScopedScissorRegion *current = OpenGL::ScopedScissorRegion::current()) {
        QRegion inside;
        inside.setRects(current->rects().constData(), current->rects().size());
        region &= inside;
    }
    return std::make_unique<OpenGL::ScopedScissorRegion>(rectsOf(region));
}

QRegion ProjectRenderer::refractionWeight(bool interactive)
{
    QRegion region;
    if (!m_look)
        return region;
    for (const PartStateSP &state : m_look->partStates) {
        if (!state || !state->part)
            continue;
        const OpenGL::Texture coverage = m_project->loadTexture(state->part, m_view, m_frame, QStringLiteral("UV"));
        if (!(state->part->opacity == 1.0f) && !isMissingPass(coverage))
            region += outputWeight(coverage, 1);
        if (!(renderOptions & kRefractions) || !state->enabled || (state == m_interactivePart && !interactive))
            continue;
        const OpenGL::Texture shading =
            m_project->loadTexture(state->part, m_view, m_frame, QStringLiteral("RefrShading"));
        if (!isMissingPass(shading))
            region += sampledWeight(shading);
    }
    return region;
}

QRegion ProjectRenderer::reflectionWeight(bool interactive)
{
    QRegion region;
    if (!(renderOptions & kReflections) || !m_look)
        return region;
    for (const PartStateSP &state : m_look->partStates) {
        if (!state || !state->enabled || !state->part || (state == m_interactivePart && !interactive))
            continue;
        const OpenGL::Texture shading =
            m_project->loadTexture(state->part, m_view, m_frame, QStringLiteral("ReflShading"));
        if (!isMissingPass(shading))
            region += outputWeight(shading, 1);
    }
    return region;
}

void ProjectRenderer::copyRegion(int from, int to, const QRegion &region)
{
    // A blit obeys the scissor test: each rectangle sets its own.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer(from)->framebufferId());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer(to)->framebufferId());
    const bool scissored = glIsEnabled(GL_SCISSOR_TEST);
    glEnable(GL_SCISSOR_TEST);
    for (const QRect &rect : region) {
        glScissor(rect.x(), rect.y(), rect.width(), rect.height());
        glBlitFramebuffer(rect.x(), rect.y(), rect.right() + 1, rect.bottom() + 1, rect.x(), rect.y(), rect.right() + 1,
                          rect.bottom() + 1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    if (!scissored)
        glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void ProjectRenderer::combineReflections(bool interactive, int target)
{
    // Adds into the target's colour; blending is additive on entry and on
    // return.
    const OpenGL::Texture roughness = m_project->loadTexture(m_view, m_frame, QStringLiteral("Roughness"));
    if (roughness.isNull() || roughness.width() < 3 || !(renderOptions & kBlurryReflections)) {
        OpenGL::ScopedFramebufferBinding binding(*framebuffer(target));
        const std::unique_ptr<OpenGL::ScopedScissorRegion> writes = confineSumWrites();
        drawOutput(kReflectionPartsBuffer);
        if (interactive && (renderOptions & kReflections))
            renderInteractivePart(kReflectionPass);
        return;
    }

    // The blur of nothing is nothing: outside the reach of the tiles where
    // the reflections have weight it would add zeros. Every pass here
    // samples linearly, which reaches one pixel further than its taps.
    // Without incremental rendering it runs over the whole frame.
    QRegion weight =
        m_incremental ? grown(reflectionWeight(interactive), kBlurReach + 3, outputRect()) : QRegion(outputRect());
    if (!m_scissor.isEmpty())
        weight &= m_scissor;
    if (weight.isEmpty())
        return;
    const bool wholeFrame =
        m_scissor.isEmpty() && areaOf(weight) * 10 > qint64(m_outputSize.width()) * m_outputSize.height() * 9;
    const QRegion region = wholeFrame ? QRegion() : weight;
    std::unique_ptr<OpenGL::ScopedScissorRegion> confined;
    if (!region.isEmpty()) {
        const QRect box = region.boundingRect();
        VK_TRACE_CALL("blurRegion(" << box.x() << "," << box.y() << "," << box.width() << "," << box.height() << ";"
                                    << region.rectCount() << "," << areaOf(region) << ")");
        confined = std::make_unique<OpenGL::ScopedScissorRegion>(rectsOf(region));
    }

    if (!framebuffer(kObjectIDBuffer))
        renderObjectIDs();
    glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
    const OpenGL::Texture objectIDs = framebuffer(kObjectIDBuffer)->texture();
    objectIDs.bind(2, GL_LINEAR);
    BlurProgram &blur = program(m_programs->blur);
    const qreal stepX = 1.0 / m_bufferSize.width();
    const qreal stepY = 1.0 / m_bufferSize.height();
    {
        // Confined to a region, the vertical pass needs the horizontal one
        // that far above and below it, and that one its input that far on
        // each side too; the sum's draw needs the vertical one a pixel
        // around it.
        std::unique_ptr<OpenGL::ScopedScissorRegion> reach;
        if (!region.isEmpty())
            reach = std::make_unique<OpenGL::ScopedScissorRegion>(rectsOf(grown(region, kBlurReach + 3, outputRect())));
        {
            OpenGL::ScopedFramebufferBinding binding(*framebuffer(kTempBuffer));
            OpenGL::ScopedScissorRegion::clear(GL_COLOR_BUFFER_BIT);
            drawOutput(kReflectionPartsBuffer);
            if (interactive && (renderOptions & kReflections))
                renderInteractivePart(kReflectionPass);
        }
        if (reach)
            reach->setRects(rectsOf(grown(region, 2, kBlurReach + 2, outputRect())));
        glDisable(GL_BLEND);
        {
            OpenGL::ScopedFramebufferBinding binding(*framebuffer(kTempBuffer2));
            OpenGL::ScopedScissorRegion::clear(GL_COLOR_BUFFER_BIT);
            blur.execute(framebuffer(kTempBuffer)->texture(), roughness, objectIDs, QSizeF(stepX, 0.0), kBlurRadius,
                         m_bufferSize);
        }
        if (reach)
            reach->setRects(rectsOf(grown(region, 1, outputRect())));
        OpenGL::ScopedFramebufferBinding binding(*framebuffer(kTempBuffer));
        blur.execute(framebuffer(kTempBuffer2)->texture(), roughness, objectIDs, QSizeF(0.0, stepY), kBlurRadius,
                     m_bufferSize);
    }
    {
        OpenGL::ScopedFramebufferBinding binding(*framebuffer(target));
        const std::unique_ptr<OpenGL::ScopedScissorRegion> writes = confineSumWrites();
        setAdditiveBlending();
        drawOutput(kTempBuffer);
    }
    objectIDs.unbind(2, false);
}

void ProjectRenderer::combineRefractions(bool interactive, int target)
{
    // As combineReflections: additive blending on entry and on return.
    if (!m_hasTransparentParts || !(renderOptions & kTransparency)) {
        OpenGL::ScopedFramebufferBinding binding(*framebuffer(target));
        const std::unique_ptr<OpenGL::ScopedScissorRegion> writes = confineSumWrites();
        drawOutput(kRefractionPartsBuffer);
        if (interactive && (renderOptions & kRefractions))
            renderInteractivePart(kRefractionPass);
        return;
    }

    // The refractions are zero, and stay zero under a tint, away from the
    // refraction passes' weight and the tinted parts' coverage (an opacity
    // that is not a number tints its part's whole coverage). Each copy
    // samples linearly, which may carry a value one pixel on: the sum is
    // drawn over that region grown by the copies' reach, and reads a copy
    // one pixel wider still.
    // Without incremental rendering it runs over the whole frame.
    std::unique_ptr<OpenGL::ScopedScissorRegion> reach;
    QRegion region;
    QRegion inside = outputRect();
    if (m_incremental) {
        if (const OpenGL::ScopedScissorRegion *current = OpenGL::ScopedScissorRegion::current())
            inside.setRects(current->rects().constData(), current->rects().size());
        region = refractionWeight(interactive) & inside;
        if (region.isEmpty())
            return;
        const QRect box = region.boundingRect();
        VK_TRACE_CALL("refractionRegion(" << box.x() << "," << box.y() << "," << box.width() << "," << box.height()
                                          << ";" << region.rectCount() << "," << areaOf(region) << ")");
        reach = std::make_unique<OpenGL::ScopedScissorRegion>(rectsOf(grown(region, 4, outputRect()) & inside));
    }

    TransparencyProgram &transparency = program(m_programs->transparency);
    {
        OpenGL::ScopedFramebufferBinding binding(*framebuffer(kTempBuffer));
        OpenGL::ScopedScissorRegion::clear(GL_COLOR_BUFFER_BIT);
        drawOutput(kRefractionPartsBuffer);
        if (interactive && (renderOptions & kRefractions))
            renderInteractivePart(kRefractionPass);
    }
    if (reach)
        reach->setRects(rectsOf(grown(region, 3, outputRect()) & inside));
    glDisable(GL_BLEND);
    const QVector<PartStateSP> states = m_look ? m_look->partStates : QVector<PartStateSP>();
    for (const PartStateSP &state : states) {
        // NaN counts as transparent too.
        if (!state || !state->part || state->part->opacity == 1.0f)
            continue;
        const OpenGL::Texture coverage = m_project->loadTexture(state->part, m_view, m_frame, QStringLiteral("UV"));
        // A missing coverage image would tint the whole frame.
        if (isMissingPass(coverage))
            continue;
        // Away from its coverage a part leaves the light as it is: the tint
        // is drawn over its weighted tiles and copied back there alone.
        QRegion tinted = m_incremental ? outputWeight(coverage, 1) : QRegion(outputRect());
        if (!m_scissor.isEmpty())
            tinted &= m_scissor;
        if (tinted.isEmpty())
            continue;
        {
            OpenGL::ScopedScissorRegion confined(rectsOf(tinted));
            OpenGL::ScopedFramebufferBinding binding(*framebuffer(kTempBuffer2));
            transparency.execute(framebuffer(kTempBuffer)->texture(), coverage, state->effectiveColor(),
                                 state->part->opacity, m_bufferSize);
        }
        copyRegion(kTempBuffer2, kTempBuffer, tinted);
    }
    OpenGL::ScopedFramebufferBinding binding(*framebuffer(target));
    const std::unique_ptr<OpenGL::ScopedScissorRegion> writes = confineSumWrites();
    setAdditiveBlending();
    drawOutput(kTempBuffer);
}

void ProjectRenderer::combineDiffuse(bool interactive)
{
    // The diffuse light of every part, into the temp buffer's colour over
    // opaque black.
    OpenGL::ScopedFramebufferBinding binding(*framebuffer(kTempBuffer));
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    OpenGL::ScopedScissorRegion::clear(GL_COLOR_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glDisable(GL_BLEND);
    drawOutput(kDiffusePartsBuffer);

    setAdditiveBlending();
    // The part passes leave the interactive part out; a transparent one
    // adds no diffuse colour here.
    if (!m_cancelled && interactive && m_interactivePart->part->opacity == 1.0f && (renderOptions & kDiffuse))
        renderInteractivePart(kDiffusePass);
}

void ProjectRenderer::combineEnvironment(const OpenGL::Texture &environment, int reflectionSumOutput)
{
    // Light, diffuse, unaffected light and the sum of reflections and
    // refractions make the image, written in place of the final buffer.
    {
        OpenGL::ScopedFramebufferBinding binding(*framebuffer(kTempBuffer2));
        glDisable(GL_BLEND);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        program(m_programs->environmentPass)
            .execute(framebuffer(kLightPassBuffer)->texture(), environment, framebuffer(kTempBuffer)->texture(),
                     framebuffer(kUnaffectedBuffer)->texture(), framebuffer(reflectionSumOutput)->texture(),
                     m_outputSize);
    }
    swapFramebuffers(kFinalOutputBuffer, kTempBuffer2);
}

void ProjectRenderer::renderFilter()
{
    VK_TRACE_CALL("renderFilter");
    glDisable(GL_BLEND);
    if (!m_filter || !(renderOptions & kFilter) || m_filter->effects.isEmpty() || !m_project)
        return;
    glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    for (int output : {kFinalOutputBuffer, kTempBuffer})
        ensureFramebuffer(output);

    const QVector<EffectSP> effects = m_filter->effects;
    for (const EffectSP &effect : effects) {
        if (m_cancelled)
            break;
        if (!effect || !effect->enabled)
            continue;
        const QString key = effect->zarnIdentifier;
        auto found = m_compiledEffects.find(key);
        if (found == m_compiledEffects.end())
            found = m_compiledEffects.emplace(key, std::unique_ptr<CompiledEffect>(effect->compile())).first;
        CompiledEffect *compiled = found->second.get();
        if (!compiled)
            continue;

        const OpenGL::Texture input = framebuffer(kFinalOutputBuffer)->texture();
        const QSize projectSize = m_project->m_size;
        const QVector2D renderScale(
            projectSize.width() > 0 ? float(double(m_outputSize.width()) / projectSize.width()) : 1.0f,
            projectSize.height() > 0 ? float(double(m_outputSize.height()) / projectSize.height()) : 1.0f);
        const int passes = effect->numPasses();
        // One pass writes the temp buffer, which then takes the final
        // buffer's place; more ping-pong through the second temp buffer,
        // which the region-confined output stage never needs.
        if (passes > 1)
            ensureFramebuffer(kTempBuffer2);
        for (int pass = 0; pass < passes; ++pass) {
            EffectContext context;
            context.project = m_project;
            context.inputTexture = input;
            context.texture = pass == 0 ? input : framebuffer(kTempBuffer2)->texture();
            context.depthTexture = m_project->loadTexture(m_view, m_frame, QStringLiteral("Depth"));
            if (context.depthTexture.isNull())
                context.depthTexture = OpenGL::Texture::WhiteTexture();
            context.alphaTexture = m_project->loadTexture(m_view, m_frame, QStringLiteral("Alpha"));
            context.normalTexture = m_project->loadTexture(m_view, m_frame, QStringLiteral("Normals"));
            auto textureOf = [this](int output) {
                const OpenGL::FramebufferObject *buffer = framebuffer(output).data();
                return buffer ? buffer->texture() : OpenGL::Texture::BlackTexture();
            };
            context.fullLightTexture = textureOf(kLightPassBuffer);
            context.unaffectedLightTexture = textureOf(kUnaffectedBuffer);
            context.diffuseTexture = textureOf(kDiffusePartsBuffer);
            context.reflectionTexture = textureOf(kReflectionPartsBuffer);
            context.refractionTexture = textureOf(kRefractionPartsBuffer);
            context.objectIDTexture = framebuffer(kObjectIDBuffer) ? framebuffer(kObjectIDBuffer)->texture()
                                                                   : OpenGL::Texture::WhiteTexture();
            context.renderScale = renderScale;
            context.pass = pass;
            {
                OpenGL::ScopedFramebufferBinding binding(*framebuffer(kTempBuffer));
                glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
                effect->execute(context, compiled);
            }
            if (passes > 1)
                swapFramebuffers(kTempBuffer, kTempBuffer2);
        }
        if (passes == 1)
            swapFramebuffers(kFinalOutputBuffer, kTempBuffer);
        else if (passes > 1)
            swapFramebuffers(kFinalOutputBuffer, kTempBuffer2);
    }
}

void ProjectRenderer::copyToFinal(int output)
{
    if (output == kFinalOutputBuffer || !framebuffer(output))
        return;
    OpenGL::FramebufferObject *finalBuffer = ensureFramebuffer(kFinalOutputBuffer);
    OpenGL::ScopedFramebufferBinding binding(*finalBuffer);
    glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    drawOutput(output);
}

void ProjectRenderer::renderFinalOutput()
{
    VK_TRACE_CALL("renderFinalOutput");
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    ensureFramebuffer(kFinalOutputBuffer);
    program(m_programs->drawTexturedQuad);

    renderRequestedOutput();
    if (showWatermark && (renderOptions & kWatermark))
        renderWatermark();
    if (outputSRGB && (renderOptions & kDisplayTransform))
        renderDisplayTransform();
}

void ProjectRenderer::renderRequestedOutput()
{
    OpenGL::FramebufferObject &finalBuffer = *framebuffer(kFinalOutputBuffer);
    switch (renderOutput) {
    case kFinalOutput:
        renderFilter();
        break;
    case kAlphaOutput:
    case kNormalsOutput:
    case kDepthOutput: {
        const QString pass = renderOutput == kAlphaOutput   ? QStringLiteral("Alpha")
                             : renderOutput == kNormalsOutput ? QStringLiteral("Normals")
                                                              : QStringLiteral("Depth");
        OpenGL::Texture texture = m_project ? m_project->loadTexture(m_view, m_frame, pass) : OpenGL::Texture();
        if (texture.isNull())
            texture = OpenGL::Texture::BlackTexture();
        OpenGL::ScopedFramebufferBinding binding(finalBuffer);
        program(m_programs->drawTexturedQuad).execute(texture, QMatrix4x4(), m_outputSize);
        break;
    }
    case kDiffuseOutput: {
        OpenGL::ScopedFramebufferBinding binding(finalBuffer);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        setAdditiveBlending();
        drawOutput(kDiffusePartsBuffer);
        if (m_interactivePart && m_interactivePart->enabled)
            renderPart(m_interactivePart, kDiffusePass);
        binding.release();
        glDisable(GL_BLEND);
        break;
    }
    case kSurfaceIDOutput: {
        if (!framebuffer(kObjectIDBuffer))
            renderObjectIDs();
        glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
        glDisable(GL_BLEND);
        SurfaceIDRenderProgram &surfaceIDs = program(m_programs->surfaceIDRender);
        OpenGL::ScopedFramebufferBinding binding(finalBuffer);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        surfaceIDs.execute(framebuffer(kObjectIDBuffer)->texture(), m_outputSize);
        break;
    }
    case kDebugOutput:
        // Only another buffer that exists can be shown; anything else
        // leaves the final buffer as it is.
        if (debugFramebuffer > kFinalOutputBuffer && debugFramebuffer < kFramebufferCount)
            copyToFinal(debugFramebuffer);
        break;
    default:
        break;
    }
}

void ProjectRenderer::renderWatermark()
{
    WatermarkProgram &watermark = program(m_programs->watermark);
    const OpenGL::Texture image = m_watermark.isNull() ? OpenGL::Texture::WhiteTexture() : m_watermark;
    glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    {
        OpenGL::ScopedFramebufferBinding binding(*framebuffer(kFinalOutputBuffer));
        if (watermark.bind()) {
            image.bind(0, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            watermark.setUniformValue(watermark.watermarkTextureLocation(), 0);
            watermark.setUniformValue(watermark.watermarkMatrixLocation(), m_watermarkMatrix);
            watermark.setUniformValue(watermark.watermarkOpacityLocation(), 0.5f);
            watermark.setUniformValue(watermark.seedLocation(), float(m_watermarkSeed));
            watermark.setUniformValue(watermark.imageAspectLocation(),
                                      float(m_bufferSize.height()) / float(m_bufferSize.width()));
            watermark.drawQuad(m_bufferSize);
            image.unbind(0, false);
            watermark.release();
        }
    }
    glDisable(GL_BLEND);
}

void ProjectRenderer::renderDisplayTransform()
{
    glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
    glDisable(GL_BLEND);
    {
        OpenGL::ScopedFramebufferBinding binding(*ensureFramebuffer(kTempBuffer));
        DrawsRGBProgram &sRGB = program(m_programs->drawSRGB);
        if (sRGB.bind()) {
            const OpenGL::Texture source = framebuffer(kFinalOutputBuffer)->texture();
            source.bind(0, GL_LINEAR);
            sRGB.setUniformValue(sRGB.textureLocation(), 0);
            sRGB.drawQuad(m_outputSize);
            source.unbind(0, false);
            sRGB.release();
        }
    }
    swapFramebuffers(kFinalOutputBuffer, kTempBuffer);
}

OpenGL::FramebufferObject &ProjectRenderer::beginSmallRender()
{
    glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    OpenGL::FramebufferObject &finalBuffer = *ensureFramebuffer(kFinalOutputBuffer);
    {
        OpenGL::ScopedFramebufferBinding binding(finalBuffer);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_BLEND);
    return finalBuffer;
}

QImage ProjectRenderer::endSmallRender()
{
    const OpenGL::FramebufferObject *finalBuffer = framebuffer(kFinalOutputBuffer).data();
    // The final buffer no longer holds the look.
    m_outputDigest = 0;
    m_outputContextDigest = 0;
    return finalBuffer->toImage();
}

OpenGL::Texture ProjectRenderer::coverageMask(const PartSP &part, const QString &pass)
{
    // The opaque stand-in for a missing image would count as full coverage.
    const OpenGL::Texture texture = part ? m_project->loadTexture(part, m_view, m_frame, pass) : OpenGL::Texture();
    return isMissingPass(texture) ? OpenGL::Texture::TransparentTexture() : texture;
}

OpenGL::Texture ProjectRenderer::mergedGroupMask(const QVector<PartSP> &parts, const QString &pass)
{
    OpenGL::FramebufferObject merged(QStringLiteral("_mergedPartsOutput"), m_project->m_size,
                                     OpenGL::FramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA16F);
    renderMergedParts(merged, parts, pass);
    return merged.texture();
}

QImage ProjectRenderer::renderPartThumbnail(QSharedPointer<Part> part)
{
    VK_TRACE_CALL("renderPartThumbnail(" << nameOf(part) << ")");
    if (!onOwningThread("ProjectRenderer::renderPartThumbnail"))
        return QImage();
    if (!m_project)
        return QImage();

    OpenGL::Texture mask;
    OpenGL::Texture refrMask;
    Project::PartTree *tree = m_project->partTree();
    Project::PartTree *node = tree && part ? Project::PartTree::findNode(tree, part.data()) : nullptr;
    if (node && !node->isItem) {
        const PartGroupSP group = node->groupObject;
        const QVector<PartSP> members = node->collectItems();
        mask = group ? group->mergedUVTexture : OpenGL::Texture();
        if (mask.isNull()) {
            mask = mergedGroupMask(members, QStringLiteral("UV"));
            if (group)
                group->mergedUVTexture = mask;
        }
        refrMask = group ? group->mergedRefrShadingTexture : OpenGL::Texture();
        if (refrMask.isNull()) {
            refrMask = mergedGroupMask(members, QStringLiteral("RefrShading"));
            if (group)
                group->mergedRefrShadingTexture = refrMask;
        }
    } else {
        mask = coverageMask(part, QStringLiteral("UV"));
        refrMask = coverageMask(part, QStringLiteral("RefrShading"));
    }

    m_cancelled = false;
    renderFullLightPass();
    {
        OpenGL::ScopedFramebufferBinding binding(beginSmallRender());
        program(m_programs->partThumbnail)
            .execute(mask, refrMask, framebuffer(kLightPassBuffer)->texture(), QVector4D(1.0f, 0.0f, 0.0f, 0.8f),
                     m_outputSize, outputSRGB);
    }
    return endSmallRender();
}

QImage ProjectRenderer::renderLightThumbnail(QSharedPointer<Light> light)
{
    VK_TRACE_CALL("renderLightThumbnail(" << nameOf(light) << ")");
    if (!onOwningThread("ProjectRenderer::renderLightThumbnail"))
        return QImage();
    if (!m_project)
        return QImage();
    m_cancelled = false;
    OpenGL::FramebufferObject &target = beginSmallRender();
    const OpenGL::Texture texture = m_project->loadTexture(light, m_view, m_frame, QStringLiteral("LightPass"));
    // A light the look has no state for is shown in plain white.
    QVector4D color(1.0f, 1.0f, 1.0f, 1.0f);
    if (const LightStateSP state = m_look && light ? m_look->stateForLight(light) : LightStateSP())
        color = state->effectiveColor;
    {
        OpenGL::ScopedFramebufferBinding binding(target);
        LightThumbnailProgram &thumbnail = program(m_programs->lightThumbnail);
        if (thumbnail.bind()) {
            texture.bind(0, GL_LINEAR);
            thumbnail.setUniformValue(thumbnail.textureLocation(), 0);
            thumbnail.setUniformValue(thumbnail.matrixLocation(), texture.dataWindowMatrix());
            thumbnail.setUniformValue(thumbnail.colorLocation(), color);
            thumbnail.setUniformValue(thumbnail.displaySRGBLocation(), outputSRGB ? 1 : 0);
            thumbnail.drawQuad(m_outputSize);
            texture.unbind(0, false);
            thumbnail.release();
        }
    }
    return endSmallRender();
}

QImage ProjectRenderer::renderPartMask(QSharedPointer<Part> part)
{
    VK_TRACE_CALL("renderPartMask(" << nameOf(part) << ")");
    if (!onOwningThread("ProjectRenderer::renderPartMask"))
        return QImage();
    if (!m_project)
        return QImage();
    m_cancelled = false;
    renderFullLightPass();
    OpenGL::FramebufferObject &target = beginSmallRender();
    const OpenGL::Texture mask = coverageMask(part, QStringLiteral("UV"));
    const OpenGL::Texture refrMask = coverageMask(part, QStringLiteral("RefrShading"));
    {
        OpenGL::ScopedFramebufferBinding binding(target);
        program(m_programs->partThumbnail)
            .execute(mask, refrMask, OpenGL::Texture::BlackTexture(), QVector4D(1.0f, 1.0f, 1.0f, 1.0f), m_outputSize,
                     outputSRGB);
    }
    return endSmallRender();
}

QImage ProjectRenderer::renderTexture(const QString &passName)
{
    VK_TRACE_CALL("renderTexture(" << passName << ")");
    if (!onOwningThread("ProjectRenderer::renderTexture"))
        return QImage();
    if (!m_project)
        return QImage();
    const OpenGL::Texture texture = m_project->loadTexture(m_view, m_frame, passName);
    if (texture.isNull())
        return QImage();
    m_cancelled = false;
    {
        OpenGL::ScopedFramebufferBinding binding(beginSmallRender());
        program(m_programs->drawTexturedQuad).execute(texture, QMatrix4x4(), m_outputSize);
    }
    return endSmallRender();
}

} // namespace Prax
