/*
 * Draws one-off images, such as the thumbnail of a part, group or light, a coverage mask or a
 * plain pass, and reads them back as a QImage. The entry points return a null image on the wrong
 * thread or without a project. Otherwise they gather their textures, clear the renderer's own
 * final output buffer through beginSmallRender, draw into it and finish with endSmallRender. That
 * buffer is shared with the look's render, so endSmallRender also resets the digests that describe
 * its content.
 */
#include <GL/glew.h>

#include "Model/render/vkProjectRenderer.h"

#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkTreeObjectNode.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRendererInternal.h"
#include "Model/render/vkRendererProgramSet.h"
#include "Model/render/vkRendererPrograms.h"

#include "OpenGL/vkDrawTexturedQuadProgram.h"
#include "OpenGL/vkFramebufferObject.h"
#include "OpenGL/vkScopedFramebufferBinding.h"

#include <log4cplus/logger.h>

#include <QVector4D>

namespace Prax {

using namespace RendererDetail;

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("OpenGL.ProjectRenderer"));
    return s_logger;
}

} // namespace

// Leaves the buffer cleared to transparent black but unbound, since the binding here ends with its
// block: the caller binds it again for its own draw. The renderer keeps ownership of the returned
// buffer.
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
    // With blending off the draw replaces the cleared pixels outright, so its alpha reaches the
    // image as the program wrote it.
    glDisable(GL_BLEND);
    return finalBuffer;
}

// Comes after the caller's draw, once its framebuffer binding has ended. The digests are zeroed
// before the read back, so they are reset whatever image comes out.
QImage ProjectRenderer::endSmallRender()
{
    const OpenGL::FramebufferObject *finalBuffer = framebuffer(kFinalOutputBuffer).data();
    // The final buffer no longer holds the look.
    m_outputDigest = 0;
    m_outputContextDigest = 0;
    return finalBuffer->toImage();
}

// A null part skips the load and goes through the same missing test as a null texture.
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
    // Only a group node in the part tree takes this branch. A single part, a null part and a part
    // the tree does not hold all go to coverageMask below.
    if (node && !node->isItem) {
        const PartGroupSP group = node->groupObject;
        const QVector<PartSP> members = node->collectItems();
        // The merged masks are stored on the group object and reused by later thumbnails. A node
        // without a group object has nowhere to keep them and merges its members on each call.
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

    // A cancellation left over from an earlier render must not carry into this one.
    m_cancelled = false;
    // The thumbnail program samples the light pass buffer below, so it has to be filled before
    // that draw.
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
        // If the program cannot be bound nothing is drawn, and the result is the cleared,
        // transparent image.
        if (thumbnail.bind()) {
            // The texture is bound to unit 0, and the sampler uniform below must name that same
            // unit.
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

// Uses the thumbnail's program with a black texture in place of the light pass and opaque white as
// the colour. The part is read as a single one, without the group lookup of renderPartThumbnail.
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
    // Returning before beginSmallRender leaves the final buffer and its digests untouched, so a
    // look already rendered there stays valid.
    if (texture.isNull())
        return QImage();
    m_cancelled = false;
    {
        OpenGL::ScopedFramebufferBinding binding(beginSmallRender());
        // The default QMatrix4x4 is the identity: the quad is drawn untransformed.
        program(m_programs->drawTexturedQuad).execute(texture, QMatrix4x4(), m_outputSize);
    }
    return endSmallRender();
}

} // namespace Prax
