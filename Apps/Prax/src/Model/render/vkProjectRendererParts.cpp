#include <GL/glew.h>

#include "Model/render/vkProjectRenderer.h"

#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkView.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRendererInternal.h"
#include "Model/render/vkRendererProgramSet.h"
#include "Model/render/vkRendererPrograms.h"

#include "OpenGL/vkFramebufferObject.h"
#include "OpenGL/vkScissorRegion.h"
#include "OpenGL/vkScopedFramebufferBinding.h"

#include <vkHash.h>

#include <log4cplus/logger.h>

namespace Prax {

using namespace RendererDetail;

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("OpenGL.ProjectRenderer"));
    return s_logger;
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

// The state the parts passes draw under: they add into buffers cleared to
// opaque black, each part's alpha to that 1.
void setPartsPassState(const QSize &output)
{
    glViewport(0, 0, output.width(), output.height());
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    setAdditiveBlending();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
}

} // namespace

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
            if (blursReflections())
                updateBlurReach();
            m_renderDamage += blursReflections() ? grownByBlur(rectsOf(region), 0) : region;
            // Their kept blur changes as far as its linear lookups carry
            // the redraw.
            if (m_blurredOthersKey != 0)
                m_blurredOthersDamage += grownByBlur(rectsOf(region), 3);
        }
    } else {
        renderParts();
        m_wholeFrameChanged = true;
        // The other parts' reflections are drawn anew: their kept blur is
        // not theirs any more.
        m_blurredOthersKey = 0;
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

void ProjectRenderer::renderParts()
{
    VK_TRACE_CALL("renderParts");
    setPartsPassState(m_outputSize);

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
    VK_TRACE_CALL("redrawReflectionParts(" << regionText(region) << ")");
    setPartsPassState(m_outputSize);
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

QVector<QRect> ProjectRenderer::weightedRects(const OpenGL::Texture &texture) const
{
    return rectsOf(withinScissor(sampledWeight(texture)));
}

void ProjectRenderer::renderInteractivePart(PartPass pass)
{
    if (!OpenGL::ScopedScissorRegion::current() || m_scissor.isEmpty()) {
        renderPart(m_interactivePart, pass);
        return;
    }
    // Its draws add nothing where its pass has no weight.
    const QString name = pass == kReflectionPass   ? QStringLiteral("ReflShading")
                         : pass == kRefractionPass ? QStringLiteral("RefrShading")
                                                   : QStringLiteral("UV");
    const QRegion inside = withinScissor(interactiveWeight(name, 1));
    if (inside.isEmpty())
        return;
    OpenGL::ScopedScissorRegion confined(rectsOf(inside));
    renderPart(m_interactivePart, pass);
}

void ProjectRenderer::appendBlurContext(Vostrek::Base::Hash &hash) const
{
    // The parts digests cover the options, the size and the frame; the
    // object IDs the blur reads follow the look, view and frame.
    appendPointer(hash, m_project.data());
    appendPointer(hash, m_look.data());
    appendPointer(hash, m_interactivePart.data());
    appendPointer(hash, m_view.data());
    appendPointer(hash, m_objectIDView.data());
    hash.append(quint64(quint32(m_objectIDFrame)));
}

quint64 ProjectRenderer::reflectionSumDigest(const RenderDigests &digests) const
{
    Vostrek::Base::Hash hash;
    hash.append(digests.parts);
    hash.append(digests.interactivePart);
    appendBlurContext(hash);
    hash.append(quint64((m_project->m_reflectionsEnabled ? 1 : 0) | (m_hasTransparentParts ? 2 : 0)));
    return nonZeroDigest(hash);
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
    // The other parts' blurred reflections, copied in first, leave nothing
    // to clear.
    const bool copiedIn = !m_cancelled && m_project->m_reflectionsEnabled && blursApart();
    {
        OpenGL::ScopedFramebufferBinding binding(*framebuffer(target));
        const std::unique_ptr<OpenGL::ScopedScissorRegion> writes = confineSumWrites();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        if (!copiedIn)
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
    return std::make_unique<OpenGL::ScopedScissorRegion>(rectsOf(withinScissor(m_sumWrites)));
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

} // namespace Prax
