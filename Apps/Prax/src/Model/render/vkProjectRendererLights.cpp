/*
 * Fills the two light buffers that the output stage combines: the sum of the lights' "LightPass"
 * images, and the sum of their "Unaffected" images drawn through the masks of background and
 * parts. runLightsStage compares digests with those of the last complete run and, for each buffer,
 * keeps it, redraws some tiles or redraws it whole. Tile redraws may start from a kept sum of the
 * other lights, so that recolouring the interactive light stays cheap. lightTerms fixes the order
 * of additions for all these paths, since rounded sums depend on it. Redrawn tiles go into
 * m_renderDamage and whole redraws set m_wholeFrameChanged, which the output stage reads.
 */
#include <GL/glew.h>

#include "Model/render/vkProjectRenderer.h"

#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkMaterial.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRendererInternal.h"
#include "Model/render/vkRendererProgramSet.h"
#include "Model/render/vkRendererPrograms.h"

#include "OpenGL/vkFramebufferObject.h"
#include "OpenGL/vkScissorRegion.h"
#include "OpenGL/vkScopedFramebufferBinding.h"

#include <vkHash.h>

#include <log4cplus/logger.h>

#include <QVector4D>

#include <algorithm>
#include <cstring>

namespace Prax {

using namespace RendererDetail;

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("OpenGL.ProjectRenderer"));
    return s_logger;
}

// Hashes the bit pattern, not the value: 0.0 and -0.0 give different digests, which costs at most
// a needless redraw, and a NaN with unchanged bits matches itself.
void appendFloat(Vostrek::Base::Hash &hash, float value)
{
    quint32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    hash.append(quint64(bits));
}

} // namespace

// The factor a part's unaffected light is drawn with, 1 when the option is off or the part has no
// effective material. The digests and the draw both take it from here, so a change of the factor
// also changes the digest that guards the buffer.
float ProjectRenderer::unaffectedReflectivity(const PartState &state) const
{
    return (renderOptions & kAdjustReflectivity) && state.effectiveMaterial ? state.effectiveMaterial->reflectivity
                                                                            : 1.0f;
}

// Covers what the unaffected buffer depends on, light states included, except the interactive
// part's own term. If it still matches, at most that part's window has to be redrawn.
quint64 ProjectRenderer::unaffectedOthersDigest(const RenderDigests &digests) const
{
    Vostrek::Base::Hash hash;
    hash.append(digests.lights);
    return unaffectedDigest(hash);
}

// The same as unaffectedOthersDigest but without the light states. When this one matches and the
// other does not, the lights alone account for the difference, and changedLightsRegion can look
// for the tiles.
quint64 ProjectRenderer::unaffectedPartsDigest() const
{
    // What the light digest adds apart from the light states.
    Vostrek::Base::Hash hash;
    hash.append(quint64(quint32(renderOptions)));
    appendPointer(hash, m_view.data());
    hash.append(quint64(quint32(m_frame)));
    return unaffectedDigest(hash);
}

// Finishes a hash the caller has seeded. The order of the part states counts, because the parts
// are added in that order.
quint64 ProjectRenderer::unaffectedDigest(Vostrek::Base::Hash &hash) const
{
    appendPointer(hash, m_project.data());
    appendPointer(hash, m_project->m_mergedPartsTexture.data());
    hash.append(quint64(m_outputSizeSerial));
    if (m_look) {
        for (const PartStateSP &state : m_look->partStates) {
            // A fixed marker holds the interactive part's place in the list, so that editing it
            // leaves this digest alone. unaffectedInteractiveDigest tracks its term instead.
            if (state == m_interactivePart) {
                hash.append(quint64(1));
                continue;
            }
            appendPointer(hash, state ? state->part.data() : nullptr);
            if (state)
                appendFloat(hash, unaffectedReflectivity(*state));
        }
    }
    return nonZeroDigest(hash);
}

// Records the lights as they are now, for comparison with a later render. Null states get an entry
// too, so index i here is index i in m_look->lightStates, which changedLightsRegion relies on.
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
            // The same test by which lightTerms decides whether a light is drawn at all.
            light.enabled = state->enabled && state->light;
            light.alpha = state->effectiveColor.w();
        }
        lights.append(light);
    }
    return lights;
}

// What the light pass depends on apart from the states of the lights. The look's pointer is part
// of it, so snapshots taken under another look are not compared light by light.
quint64 ProjectRenderer::lightPassContext() const
{
    Vostrek::Base::Hash hash;
    hash.append(quint64(quint32(renderOptions)));
    appendPointer(hash, m_view.data());
    hash.append(quint64(quint32(m_frame)));
    appendPointer(hash, m_project.data());
    appendPointer(hash, m_look.data());
    hash.append(quint64(m_outputSizeSerial));
    return nonZeroDigest(hash);
}

// Finds the tiles that differ between the lights in before and the lights now, for the given pass.
// False means that the change can't be confined and the buffer must be redrawn whole; the region
// is then not to be used. True with an empty region means that no pixel changed.
bool ProjectRenderer::changedLightsRegion(const QVector<LightSnapshot> &before, const QString &pass, QRegion *region)
{
    *region = QRegion();
    const QVector<LightSnapshot> now = lightSnapshot();
    if (now.size() != before.size() || now.isEmpty())
        return false;
    for (int i = 0; i < now.size(); ++i) {
        const LightSnapshot &was = before.at(i);
        const LightSnapshot &is = now.at(i);
        // Another light at this position, or the same lights in another order, changes the order
        // of the sum, so the old pixels can't be built upon.
        if (is.state != was.state)
            return false;
        if (is.hash == was.hash)
            continue;
        // A light switched on or off, or another alpha, changes the
        // buffers' alpha everywhere.
        if (is.enabled != was.enabled || !(is.alpha == was.alpha))
            return false;
        // Off before and off now: whatever else changed in its state, it adds nothing to either
        // sum.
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

// Identifies the one term that unaffectedDigest leaves out: which part it is, its place in the
// look and its factor. The place matters because it sets when the term enters the sum. No zero is
// reserved here, since this digest is only compared together with another that has one.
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

// Brings both light buffers up to date, then records the digests and snapshots they were made
// from. A digest is set to 0, which matches nothing, before its buffer is redrawn in place, so a
// cancelled run can't leave a half-drawn buffer that passes for a complete one.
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
        // For a valid buffer lightRegion is empty: nothing is drawn and false comes back, which
        // lets the kept sum go further down.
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
    // Here the lights and the other parts are unchanged. If the interactive part's digest differs
    // but its mask has no weight, the region stays empty and the buffer is kept as it is.
    if (m_incremental && others == m_unaffectedOthersDigest && framebuffer(kUnaffectedBuffer)) {
        QRegion region;
        if (interactive != m_unaffectedInteractiveDigest)
            region = interactiveWeight(QStringLiteral("UV"), 2);
        if (!region.isEmpty()) {
            // Until the redraw completes, output 2 matches no digest.
            m_unaffectedOthersDigest = 0;
            drawLightBuffer(false, kUnaffectedBuffer, region);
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
        // Cancelled, the swap is left out: output 2 and the digests recorded for it still belong
        // together, so neither needs to be reset.
        if (!m_cancelled) {
            ensureFramebuffer(kUnaffectedBuffer);
            swapFramebuffers(kUnaffectedBuffer, kTempBuffer);
        }
    }
    // The other lights' sums are kept only while renders change the
    // interactive light's colour alone: each takes a buffer of the output's
    // size.
    releaseOtherLightSums(!keptLightOthers, !keptUnaffectedOthers);
    // The new snapshots and digests are stored only after both buffers are complete. Stored
    // earlier, they would make the next render compare against lights that were never fully drawn.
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
        // Overwritten by each light that is drawn, so it ends up true only if the last of them is
        // the interactive one. Disabled lights after it don't count.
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

// Key of a kept sum of the other lights. The interactive light enters with its pointer, enabled
// flag and alpha but not its hash: its alpha may be part of that sum, its colour is not. A change
// of its colour alone therefore leaves the key as it was.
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
    return nonZeroDigest(hash);
}

// Redraws the changed tiles of one light buffer and returns whether a kept sum was used. Tiles
// outside the interactive light's own weight are drawn plainly from all terms; if the change
// touches that weight, the whole of it is rebuilt from the kept sum. The caller releases the kept
// sum when this returns false.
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
    if (!rest.isEmpty())
        drawLightBuffer(lightPass, output, rest);
    m_renderDamage += region;
    if (!throughKept)
        return false;
    if (lightPass)
        drawInteractiveLight(output, kLightOthersBuffer, own, &m_lightOthersKey, key);
    else
        drawInteractiveLight(output, kUnaffectedOthersBuffer, own, &m_unaffectedOthersKey, key);
    // All of the light's weight was rewritten, not just the tiles in region, so all of it counts
    // as damage.
    m_renderDamage += own;
    return true;
}

// Rebuilds region as the other lights' sum plus the interactive light. That sum is drawn first if
// its key no longer matches, and the key is stored only once the draw has completed. The kept
// buffer is valid inside region only; the key covers the interactive light, view and frame that
// region was derived from.
void ProjectRenderer::drawInteractiveLight(int output, int othersOutput, const QRegion &region, quint64 *kept,
                                           quint64 key)
{
    const bool lightPass = output == kLightPassBuffer;
    const bool valid = *kept == key && framebuffer(othersOutput);
    VK_TRACE_CALL("interactiveLight(" << output << "," << (valid ? "kept" : "drawn") << ")");
    if (!valid) {
        *kept = 0;
        drawLightBuffer(lightPass, othersOutput, region, kOtherLightTerms);
        if (m_cancelled)
            return;
        *kept = key;
    }
    if (lightPass && drawLightPassOverSum(region, othersOutput))
        return;
    copyRegion(othersOutput, output, region);
    drawLightBuffer(lightPass, output, region, kInteractiveLightTerm);
}

// Returns false before touching any GL state when it can't do the draw, so that the caller can
// fall back to copying and blending.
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
    // The sum's buffer must exist by now and must not be the target, since it is read while the
    // target is written. drawInteractiveLight has just drawn it or found it valid.
    const OpenGL::Texture sum = framebuffer(sumOutput)->texture();
    OpenGL::ScopedFramebufferBinding binding(*target);
    glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const OpenGL::Texture texture =
        m_project->loadTexture(term.state->light, m_view, m_frame, QStringLiteral("LightPass"));
    program(m_programs->lightPassOverSum).execute(texture, term.state->effectiveColor, sum, term.alpha, m_outputSize);
    // Blending is left on, as drawLightPassTerms leaves it.
    glEnable(GL_BLEND);
    return true;
}

// Buffer and key go together: a key left behind without its sum would describe pixels that are
// gone.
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

void ProjectRenderer::renderFullLightPass()
{
    VK_TRACE_CALL("renderFullLightPass");
    if (!onOwningThread("ProjectRenderer::renderFullLightPass"))
        return;
    // Thumbnails draw it too, with whatever look and options they find.
    m_fullLightPassDigest = 0;
    drawLightBuffer(true, kLightPassBuffer, QRegion());
}

// Draws the chosen terms into an output, creating it if needed. An empty region means the whole
// frame, not nothing, so callers with a computed region must check it for emptiness first, as
// drawLightRegion does.
void ProjectRenderer::drawLightBuffer(bool lightPass, int output, const QRegion &region, LightTerms which)
{
    std::unique_ptr<OpenGL::ScopedScissorRegion> scissor;
    if (!region.isNull()) {
        VK_TRACE_CALL((lightPass ? "renderFullLightPass(" : "renderUnaffectedLightPass(") << regionText(region) << ")");
        scissor = std::make_unique<OpenGL::ScopedScissorRegion>(rectsOf(region));
    }
    // The scissor is set up before this point so that the clear below spares the tiles outside
    // region, which are still good.
    OpenGL::ScopedFramebufferBinding binding(*ensureFramebuffer(output));
    glViewport(0, 0, m_outputSize.width(), m_outputSize.height());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // The interactive light's colour alone is added to what is there.
    if (which != kInteractiveLightTerm)
        OpenGL::ScopedScissorRegion::clear(GL_COLOR_BUFFER_BIT);
    if (lightPass)
        drawLightPassTerms(which);
    else
        drawUnaffectedTerms(region, which);
}

// Adds up the light pass images. With the option off, or without a project or look, nothing is
// added and the buffer keeps the zeros it was cleared to.
void ProjectRenderer::drawLightPassTerms(LightTerms which)
{
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    if ((renderOptions & kFullLightPass) && !m_cancelled && m_project && m_look) {
        for (const LightTerm &term : lightTerms(which)) {
            const OpenGL::Texture texture =
                m_project->loadTexture(term.state->light, m_view, m_frame, QStringLiteral("LightPass"));
            // The mask splits a light into its colour and alpha parts: a term with alpha only
            // still runs the full draw but leaves red, green and blue alone.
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
    drawLightBuffer(false, kTempBuffer, QRect());
}

// Adds, for each light, the background's share and then each part's. Masks and rectangles are
// worked out once before the loop, as they are the same for every light.
void ProjectRenderer::drawUnaffectedTerms(const QRegion &region, LightTerms which)
{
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
    // With nothing merged, covered stays empty and the whole area goes to the cheaper open
    // program.
    const OpenGL::Texture background = merged ? m_project->m_mergedPartsTexture : OpenGL::Texture::TransparentTexture();
    QRegion covered;
    if (merged && (m_project->m_mergedPartsView != m_view || m_project->m_mergedPartsFrame != m_frame)) {
        covered = area;
    } else if (merged) {
        // A lookup in the merged texture can pick up a part from some way off, so each part's
        // tiles are widened by that reach before they count as covered.
        const int mergedReach = sampleReach(background, m_outputSize);
        for (const PartSP &part : m_project->m_parts) {
            const OpenGL::Texture mask =
                part ? m_project->loadTexture(part, m_view, m_frame, QStringLiteral("UV")) : OpenGL::Texture();
            if (!isMissingPass(mask))
                covered += sampledWeight(mask, mergedReach);
        }
    }
    // The two lists split the area without overlap. Blending is additive, so a pixel in both would
    // receive the background's light twice.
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
    // The last term may have masked out colour or alpha, and a mask left that way would also limit
    // later clears and draws.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

} // namespace Prax
