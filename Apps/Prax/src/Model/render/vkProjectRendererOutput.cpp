#include <GL/glew.h>

#include "Model/render/vkProjectRenderer.h"

#include "Model/effects/vkCompiledEffect.h"
#include "Model/effects/vkEffect.h"
#include "Model/effects/vkEffectContext.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkPart.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRendererInternal.h"
#include "Model/render/vkRendererProgramSet.h"
#include "Model/render/vkRendererPrograms.h"

#include "OpenGL/vkDrawTexturedQuadProgram.h"
#include "OpenGL/vkFramebufferObject.h"
#include "OpenGL/vkScissorRegion.h"
#include "OpenGL/vkScopedFramebufferBinding.h"

#include <vkHash.h>

#include <log4cplus/logger.h>

#include <QPair>
#include <QVector2D>

#include <vector>

namespace Prax {

using namespace RendererDetail;

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("OpenGL.ProjectRenderer"));
    return s_logger;
}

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

// The side of the squares the blur's reach is kept for, in output pixels.
const int kReachTile = 16;

// The texels a linear lookup at the centres of output pixels first to last
// can weigh, with one more on each side for the rounding of the texture
// coordinate; indices outside the texture wrap to its other side, which
// holds for repeating textures and is only wider for clamped ones.
QPair<int, int> texelSpan(int first, int last, int outputSize, int textureSize)
{
    const double scale = double(textureSize) / outputSize;
    return {int(std::floor((first + 0.5) * scale - 0.5)) - 1, int(std::floor((last + 0.5) * scale - 0.5)) + 2};
}

// The rectangle grown to whole squares of the reach grid. Every pass of a
// region draws once per rectangle of it: grown by reaches that differ from
// tile to tile, the rectangles' edges would scatter, and the region would
// split into several times as many rectangles, each a draw more. Grown by
// the largest reach everywhere, they stay as aligned as their tiles.
QRect onReachTiles(const QRect &rect)
{
    const auto down = [](int value) {
        return value >= 0 ? value / kReachTile * kReachTile : -((-value + kReachTile - 1) / kReachTile * kReachTile);
    };
    const int left = down(rect.left());
    const int bottom = down(rect.top());
    const int right = down(rect.right()) + kReachTile;
    const int top = down(rect.bottom()) + kReachTile;
    return QRect(left, bottom, right - left, top - bottom);
}

int wrapped(int index, int size)
{
    return ((index % size) + size) % size;
}

qint64 areaOf(const QRegion &region)
{
    qint64 area = 0;
    for (const QRect &rect : region)
        area += qint64(rect.width()) * rect.height();
    return area;
}

} // namespace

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
    // Whether the refractions are tinted at all changes how they are
    // summed over the whole frame.
    hash.append(quint64((outputSRGB ? 1 : 0) | (premultiplyAlpha ? 2 : 0) | (showWatermark ? 4 : 0)
                        | (m_project->m_reflectionsEnabled ? 8 : 0) | (m_hasTransparentParts ? 16 : 0)));
    return nonZeroDigest(hash);
}

bool ProjectRenderer::blursReflections()
{
    if (!m_project->m_reflectionsEnabled || !(renderOptions & kBlurryReflections))
        return false;
    const OpenGL::Texture roughness = m_project->loadTexture(m_view, m_frame, QStringLiteral("Roughness"));
    return !roughness.isNull() && roughness.width() >= 3;
}

bool ProjectRenderer::hasBlurReach(const OpenGL::Texture &roughness) const
{
    return !m_blurReach.reach.isEmpty() && m_blurReach.roughness == roughness && m_blurReach.output == m_outputSize;
}

void ProjectRenderer::updateBlurReach()
{
    const OpenGL::Texture roughness = m_project->loadTexture(m_view, m_frame, QStringLiteral("Roughness"));
    if (hasBlurReach(roughness))
        return;
    BlurReachTiles tiles;
    tiles.roughness = roughness;
    tiles.output = m_outputSize;
    tiles.columns = (m_outputSize.width() + kReachTile - 1) / kReachTile;
    tiles.rows = (m_outputSize.height() + kReachTile - 1) / kReachTile;
    // Until the radii are known, every tile takes the largest.
    tiles.reach.fill(quint8(kBlurReach), tiles.columns * tiles.rows);
    const int width = roughness.width();
    const int height = roughness.height();
    // The blur samples the pass over the whole image: a pass with a
    // smaller window keeps the largest reach.
    if (!roughness.isNull() && width > 0 && height > 0 && roughness.dataWindow() == QRect(0, 0, width, height)
        && tiles.columns > 0 && tiles.rows > 0) {
        VK_TRACE_CALL("blurReach(" << width << "x" << height << ")");
        // Bytes keep the copy small, and a byte one step up bounds any
        // value that rounds to it.
        std::vector<quint8> texels(size_t(width) * size_t(height));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        roughness.bind(0, GL_LINEAR);
        glGetTexImage(roughness.target(), 0, GL_RED, GL_UNSIGNED_BYTE, texels.data());
        roughness.unbind(0, false);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // The largest roughness each tile's blur reads, first over the
        // tile's columns in every texel row, then over its rows.
        std::vector<quint8> columnMax(size_t(height) * size_t(tiles.columns), 0);
        for (int column = 0; column < tiles.columns; ++column) {
            const int last = qMin((column + 1) * kReachTile, m_outputSize.width()) - 1;
            const QPair<int, int> span = texelSpan(column * kReachTile, last, m_outputSize.width(), width);
            for (int y = 0; y < height; ++y) {
                const quint8 *row = texels.data() + size_t(y) * size_t(width);
                quint8 largest = 0;
                for (int x = span.first; x <= span.second; ++x)
                    largest = qMax(largest, row[wrapped(x, width)]);
                columnMax[size_t(y) * size_t(tiles.columns) + size_t(column)] = largest;
            }
        }
        for (int row = 0; row < tiles.rows; ++row) {
            const int last = qMin((row + 1) * kReachTile, m_outputSize.height()) - 1;
            const QPair<int, int> span = texelSpan(row * kReachTile, last, m_outputSize.height(), height);
            for (int column = 0; column < tiles.columns; ++column) {
                int largest = 0;
                for (int y = span.first; y <= span.second; ++y) {
                    const size_t texelRow = size_t(wrapped(y, height));
                    largest = qMax(largest, int(columnMax[texelRow * size_t(tiles.columns) + size_t(column)]));
                }
                // The shader truncates radius times roughness; the small
                // addition covers a lookup that rounds a little above the
                // largest texel. A tile at the largest radius keeps the
                // largest reach.
                const float radius = kBlurRadius * float(largest + 1) / 255.0f + 0.01f;
                if (radius < kBlurRadius)
                    tiles.reach[row * tiles.columns + column] = quint8(int(radius) + 1);
            }
        }
    }
    m_blurReach = tiles;
}

int ProjectRenderer::blurReach(const QRect &rect) const
{
    // A pixel the change reaches lies within the largest radius of it: the
    // radii that count are those around it.
    const QRect around = rect.adjusted(-kBlurReach, -kBlurReach, kBlurReach, kBlurReach) & outputRect();
    if (rect.isEmpty() || around.isEmpty())
        return 0;
    int reach = 0;
    for (int row = around.top() / kReachTile; row <= around.bottom() / kReachTile; ++row)
        for (int column = around.left() / kReachTile; column <= around.right() / kReachTile; ++column)
            reach = qMax(reach, int(m_blurReach.reach.at(row * m_blurReach.columns + column)));
    return reach;
}

QRegion ProjectRenderer::grownByBlur(const QVector<QRect> &rects, int extra, bool alongX, bool alongY)
{
    // Radii read from another pass, or none yet, say nothing of this one's.
    const bool known = hasBlurReach(m_project->loadTexture(m_view, m_frame, QStringLiteral("Roughness")));
    QRegion region;
    for (const QRect &rect : rects) {
        if (rect.isEmpty())
            continue;
        const int reach = known ? blurReach(rect) : kBlurReach;
        const int x = extra + (alongX ? reach : 0);
        const int y = extra + (alongY ? reach : 0);
        const QRect reached = rect.adjusted(-x, -y, x, y);
        region += (known ? onReachTiles(reached) : reached) & outputRect();
    }
    return region;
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
    if (blursReflections())
        updateBlurReach();
    if (interactiveChanged && m_interactivePart && m_interactivePart->part) {
        changed += interactiveWeight(QStringLiteral("UV"), 1);
        changed += interactiveWeight(QStringLiteral("RefrShading"), 1);
        changed += interactiveWeight(QStringLiteral("ReflShading"), 1, blursReflections());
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
        VK_TRACE_CALL("renderOutputRegion(" << regionText(compute) << "," << areaOf(compute) << ")");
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

void ProjectRenderer::renderEmbedAlphaComponent()
{
    VK_TRACE_CALL("renderEmbedAlphaComponent");
    if (!m_project)
        return;
    redrawFinalBuffer([this](const OpenGL::Texture &image) {
        const OpenGL::Texture alpha = m_project->loadTexture(m_view, m_frame, QStringLiteral("Alpha"));
        program(m_programs->embedAlphaPass).execute(image, alpha, m_outputSize);
    });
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
    redrawFinalBuffer([this, program](const OpenGL::Texture &image) { program->execute(image, m_outputSize); });
}

void ProjectRenderer::redrawFinalBuffer(const std::function<void(const OpenGL::Texture &image)> &draw)
{
    OpenGL::FramebufferObject *finalBuffer = ensureFramebuffer(kFinalOutputBuffer);
    OpenGL::FramebufferObject *temp = ensureFramebuffer(kTempBuffer);
    OpenGL::ScopedFramebufferBinding binding(*temp);
    glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    draw(finalBuffer->texture());
    binding.release();
    swapFramebuffers(kFinalOutputBuffer, kTempBuffer);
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
    const int diffuse = combineDiffuse(interactive);
    if (!m_cancelled)
        combineEnvironment(environment, diffuse, sum);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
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
        releaseBlurredOthers();
        OpenGL::ScopedFramebufferBinding binding(*framebuffer(target));
        const std::unique_ptr<OpenGL::ScopedScissorRegion> writes = confineSumWrites();
        drawPartsOutput(kReflectionPartsBuffer, kReflections, kReflectionPass, interactive);
        return;
    }

    if (!blursApart()) {
        // With a part interactive they are kept for the option's return.
        if (!m_interactivePart)
            releaseBlurredOthers();
        // The blur of nothing is nothing: outside the reach of the tiles
        // where the reflections have weight it would add zeros. Without
        // incremental rendering it runs over the whole frame.
        QVector<QRect> tiles;
        QRegion region = outputRect();
        if (m_incremental) {
            tiles = reflectionTiles(interactive);
            region = blurredRegion(tiles);
            if (region.isEmpty())
                return;
        }
        if (coversFrame(region))
            region = QRegion();
        blurReflections(region, tiles, kTempBuffer, false, [this, interactive] {
            drawPartsOutput(kReflectionPartsBuffer, kReflections, kReflectionPass, interactive);
        });
        std::unique_ptr<OpenGL::ScopedScissorRegion> confined;
        if (!region.isEmpty())
            confined = std::make_unique<OpenGL::ScopedScissorRegion>(rectsOf(region));
        addToReflectionSum(target, kTempBuffer);
        return;
    }

    // With a part interactive, its reflections are blurred on their own and
    // added after the other parts' blurred reflections, in every render
    // alike. Its edits leave the others' as they are: they are kept from
    // one render to the next, and a step blurs only the part's own, over
    // the reach of the tiles where they have weight. The sum, which was
    // not cleared for them, starts as their copy wherever it is written,
    // and the part's blur adds into it as it is drawn.
    const int others = blurredOtherReflections();
    QRegion writes = withinScissor(outputRect());
    if (!m_sumWrites.isEmpty())
        writes &= m_sumWrites;
    copyRegion(others, target, writes);
    // Disabled, the part adds nothing: the sum keeps this form all the
    // same, for a step redraws only the part's region.
    if (m_cancelled || !interactive)
        return;
    const OpenGL::Texture shading =
        m_project->loadTexture(m_interactivePart->part, m_view, m_frame, QStringLiteral("ReflShading"));
    if (isMissingPass(shading))
        return;
    QVector<QRect> tiles = outputTiles(shading, 1);
    QRegion region = blurredRegion(tiles);
    if (region.isEmpty())
        return;
    if (coversFrame(region)) {
        region = QRegion();
        tiles.clear();
    }
    blurReflections(region, tiles, target, true, [this] { renderInteractivePart(kReflectionPass); });
}

bool ProjectRenderer::blursApart()
{
    if (!m_interactivePart || !m_interactivePart->part || !(renderOptions & kReflections)
        || !(renderOptions & kBlurryReflections))
        return false;
    const OpenGL::Texture roughness = m_project->loadTexture(m_view, m_frame, QStringLiteral("Roughness"));
    return !roughness.isNull() && roughness.width() >= 3;
}

bool ProjectRenderer::coversFrame(const QRegion &region) const
{
    // Near the whole frame, a region costs as much as the frame and more
    // draws; within the output stage's region it is drawn as it is.
    return m_scissor.isEmpty() && areaOf(region) * 10 > qint64(m_outputSize.width()) * m_outputSize.height() * 9;
}

QVector<QRect> ProjectRenderer::reflectionTiles(bool interactive)
{
    QVector<QRect> tiles;
    if (!(renderOptions & kReflections) || !m_look)
        return tiles;
    for (const PartStateSP &state : m_look->partStates) {
        if (!state || !state->enabled || !state->part || (state == m_interactivePart && !interactive))
            continue;
        const OpenGL::Texture shading =
            m_project->loadTexture(state->part, m_view, m_frame, QStringLiteral("ReflShading"));
        if (!isMissingPass(shading))
            tiles += outputTiles(shading, 1);
    }
    return tiles;
}

QRegion ProjectRenderer::blurredRegion(const QVector<QRect> &tiles)
{
    // Every pass here samples linearly, which reaches one pixel further
    // than its taps.
    QRegion region = grownByBlur(tiles, 3);
    if (!m_scissor.isEmpty())
        region &= m_scissor;
    // Over a kept sum the blur's result is added only where the sum is
    // written, read a pixel around each of those: the rest of the stage's
    // region would be blurred for nothing.
    if (!m_sumWrites.isEmpty())
        region &= grown(m_sumWrites, 1, outputRect());
    return region;
}

void ProjectRenderer::blurReflections(const QRegion &region, const QVector<QRect> &sourceTiles, int output,
                                      bool addToOutput, const std::function<void()> &drawInput)
{
    const OpenGL::Texture roughness = m_project->loadTexture(m_view, m_frame, QStringLiteral("Roughness"));
    const bool wholeFrame = region.isEmpty();
    if (!wholeFrame)
        VK_TRACE_CALL((output == kBlurredOthersBuffer ? "blurredOthersRegion(" : "blurRegion(")
                      << regionText(region) << "," << areaOf(region) << ")");

    if (!framebuffer(kObjectIDBuffer))
        renderObjectIDs();
    glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
    const OpenGL::Texture objectIDs = framebuffer(kObjectIDBuffer)->texture();
    objectIDs.bind(2, GL_LINEAR);
    BlurProgram &blur = program(m_programs->blur);
    const qreal stepX = 1.0 / m_bufferSize.width();
    const qreal stepY = 1.0 / m_bufferSize.height();
    const bool blended = glIsEnabled(GL_BLEND);
    // Confined to a region, the vertical pass needs the horizontal one
    // that far above and below it, and that one its input that far on
    // each side too.
    std::unique_ptr<OpenGL::ScopedScissorRegion> reach;
    const QVector<QRect> rects = rectsOf(region);
    if (!wholeFrame)
        reach = std::make_unique<OpenGL::ScopedScissorRegion>(rectsOf(grownByBlur(rects, 3)));
    {
        OpenGL::ScopedFramebufferBinding binding(*framebuffer(kTempBuffer));
        OpenGL::ScopedScissorRegion::clear(GL_COLOR_BUFFER_BIT);
        if (blended)
            setAdditiveBlending();
        drawInput();
    }
    glDisable(GL_BLEND);
    {
        OpenGL::ScopedFramebufferBinding binding(*framebuffer(kTempBuffer2));
        if (reach) {
            // The horizontal pass leaves zeros where none of its taps
            // reaches the input's weight: there the buffer is cleared
            // instead.
            const QRegion needed = grownByBlur(rects, 2, false);
            QRegion taps = needed;
            if (!sourceTiles.isEmpty()) {
                reach->setRects(rectsOf(needed));
                OpenGL::ScopedScissorRegion::clear(GL_COLOR_BUFFER_BIT);
                taps &= grownByBlur(sourceTiles, 3, true, false);
            }
            reach->setRects(rectsOf(taps));
        }
        if (!reach || !reach->rects().isEmpty())
            blur.execute(framebuffer(kTempBuffer)->texture(), roughness, objectIDs, QSizeF(stepX, 0.0), kBlurRadius,
                         m_bufferSize);
    }
    if (reach) {
        // Added, the result goes only where the sum is written; kept, a
        // pixel around the region too, for the linear lookups of its reader.
        QRegion written = addToOutput ? region : grown(region, 1, outputRect());
        if (addToOutput && !m_sumWrites.isEmpty())
            written &= m_sumWrites;
        reach->setRects(rectsOf(written));
    }
    if (addToOutput)
        setAdditiveBlending();
    if (!reach || !reach->rects().isEmpty()) {
        OpenGL::ScopedFramebufferBinding binding(*framebuffer(output));
        blur.execute(framebuffer(kTempBuffer2)->texture(), roughness, objectIDs, QSizeF(0.0, stepY), kBlurRadius,
                     m_bufferSize);
    }
    objectIDs.unbind(2, false);
    if (blended)
        setAdditiveBlending();
}

quint64 ProjectRenderer::blurredOthersDigest() const
{
    // The parts digest covers the other parts' states; the parts stage
    // forgets the buffer whenever it redraws the other parts' reflections.
    Vostrek::Base::Hash hash;
    hash.append(m_renderDigests.parts);
    appendBlurContext(hash);
    hash.append(quint64(quint32(m_outputSizeSerial)));
    return nonZeroDigest(hash);
}

int ProjectRenderer::blurredOtherReflections()
{
    // Without incremental rendering nothing is kept: the blur goes into
    // the temp buffer, over the whole frame.
    if (!m_incremental) {
        blurReflections(QRegion(), {}, kTempBuffer, false,
                        [this] { drawPartsOutput(kReflectionPartsBuffer, kReflections, kReflectionPass, false); });
        return kTempBuffer;
    }
    const quint64 key = blurredOthersDigest();
    const bool kept = m_blurredOthersKey == key && framebuffer(kBlurredOthersBuffer);
    const QRegion damage = m_blurredOthersDamage & outputRect();
    m_blurredOthersDamage = QRegion();
    if (kept && damage.isEmpty()) {
        VK_TRACE_CALL("keptBlurredOthers");
        return kBlurredOthersBuffer;
    }
    m_blurredOthersKey = 0;
    // Made whole, wherever the stage's region lies, or made again where
    // the others' reflections were redrawn: zero away from the reach of
    // their weight, their blur within it.
    VK_TRACE_CALL("blurredOthers(" << (kept ? regionText(damage) : QStringLiteral("whole")) << ")");
    const QVector<QRect> tiles = reflectionTiles(false);
    QRegion region = grownByBlur(tiles, 3);
    if (kept)
        region &= damage;
    OpenGL::ScopedScissorRegion cleared(kept ? rectsOf(damage) : QVector<QRect>{outputRect()});
    {
        OpenGL::ScopedFramebufferBinding binding(*ensureFramebuffer(kBlurredOthersBuffer));
        OpenGL::ScopedScissorRegion::clear(GL_COLOR_BUFFER_BIT);
    }
    if (!region.isEmpty()) {
        const QRegion scissor = m_scissor;
        m_scissor = QRegion();
        // Made again over a region, the blur reads around it.
        const bool frame = !kept && coversFrame(region);
        blurReflections(frame ? QRegion() : region, frame ? QVector<QRect>() : tiles, kBlurredOthersBuffer, false,
                        [this] { drawPartsOutput(kReflectionPartsBuffer, kReflections, kReflectionPass, false); });
        m_scissor = scissor;
    }
    if (!m_cancelled)
        m_blurredOthersKey = key;
    return kBlurredOthersBuffer;
}

void ProjectRenderer::releaseBlurredOthers()
{
    framebuffer(kBlurredOthersBuffer).reset();
    m_blurredOthersKey = 0;
    m_blurredOthersDamage = QRegion();
}

void ProjectRenderer::combineRefractions(bool interactive, int target)
{
    // As combineReflections: additive blending on entry and on return.
    if (!m_hasTransparentParts || !(renderOptions & kTransparency)) {
        OpenGL::ScopedFramebufferBinding binding(*framebuffer(target));
        const std::unique_ptr<OpenGL::ScopedScissorRegion> writes = confineSumWrites();
        drawPartsOutput(kRefractionPartsBuffer, kRefractions, kRefractionPass, interactive);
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
    const QRegion inside = withinScissor(outputRect());
    if (m_incremental) {
        region = refractionWeight(interactive) & inside;
        if (region.isEmpty())
            return;
        VK_TRACE_CALL("refractionRegion(" << regionText(region) << "," << areaOf(region) << ")");
        reach = std::make_unique<OpenGL::ScopedScissorRegion>(rectsOf(grown(region, 4, outputRect()) & inside));
    }

    TransparencyProgram &transparency = program(m_programs->transparency);
    {
        OpenGL::ScopedFramebufferBinding binding(*framebuffer(kTempBuffer));
        OpenGL::ScopedScissorRegion::clear(GL_COLOR_BUFFER_BIT);
        drawPartsOutput(kRefractionPartsBuffer, kRefractions, kRefractionPass, interactive);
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
    addToReflectionSum(target, kTempBuffer);
}

void ProjectRenderer::drawPartsOutput(int output, RenderOption option, PartPass pass, bool interactive)
{
    drawOutput(output);
    if (interactive && (renderOptions & option))
        renderInteractivePart(pass);
}

void ProjectRenderer::addToReflectionSum(int target, int output)
{
    OpenGL::ScopedFramebufferBinding binding(*framebuffer(target));
    const std::unique_ptr<OpenGL::ScopedScissorRegion> writes = confineSumWrites();
    setAdditiveBlending();
    drawOutput(output);
}

int ProjectRenderer::combineDiffuse(bool interactive)
{
    // The part passes hold every part's diffuse light unless the
    // interactive part's is drawn over them: the combination reads their
    // colour as it is, and only its colour.
    if (m_cancelled || !interactive || !(renderOptions & kDiffuse))
        return kDiffusePartsBuffer;
    // Otherwise their copy, in the temp buffer wherever the stage draws,
    // takes the interactive part's.
    copyRegion(kDiffusePartsBuffer, kTempBuffer, withinScissor(outputRect()));
    OpenGL::ScopedFramebufferBinding binding(*framebuffer(kTempBuffer));
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    setAdditiveBlending();
    // The part passes leave the interactive part out: it is drawn here as
    // they would have drawn it, a transparent one at its opacity, so that
    // selecting a part leaves the image as it was.
    renderInteractivePart(kDiffusePass);
    return kTempBuffer;
}

void ProjectRenderer::combineEnvironment(const OpenGL::Texture &environment, int diffuseOutput,
                                         int reflectionSumOutput)
{
    // Light, diffuse, unaffected light and the sum of reflections and
    // refractions make the image, written in place of the final buffer.
    {
        OpenGL::ScopedFramebufferBinding binding(*framebuffer(kTempBuffer2));
        glDisable(GL_BLEND);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        program(m_programs->environmentPass)
            .execute(framebuffer(kLightPassBuffer)->texture(), environment, framebuffer(diffuseOutput)->texture(),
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
        // As the part passes would draw it: not at all without the layer.
        if (m_interactivePart && m_interactivePart->enabled && (renderOptions & kDiffuse))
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

} // namespace Prax
