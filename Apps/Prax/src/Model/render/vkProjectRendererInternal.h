#pragma once

#include <GL/glew.h>

#include "Model/looks/vkLightState.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkPart.h"

#include "OpenGL/vkScissorRegion.h"
#include "OpenGL/vkTexture.h"

#include <vkHash.h>
#include <vkStreamQt.h>

#include <log4cplus/loggingmacros.h>

#include <QRect>
#include <QRegion>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QVector>

#include <array>
#include <cmath>
#include <memory>

// What the project renderer's source files share. Each of them defines its
// own logger(), which VK_TRACE_CALL logs through.

namespace Prax {

namespace RendererDetail {

inline QString address(const void *object)
{
    return QStringLiteral("0x") + QString::number(quintptr(object), 16);
}

template <class T>
QString nameOf(const QSharedPointer<T> &object)
{
    return object ? object->name : QStringLiteral("{null}");
}

inline QString nameOf(const PartStateSP &state)
{
    return state && state->part ? state->part->name : QStringLiteral("{null}");
}

inline QString nameOf(const LightStateSP &state)
{
    return state && state->light ? state->light->name : QStringLiteral("{null}");
}

// The loader hands out the shared black texture for a pass image that is
// missing or undecodable. As a coverage mask its opaque 1 x 1 image would
// cover the whole frame, so it counts as no pass at all.
inline bool isMissingPass(const OpenGL::Texture &texture)
{
    return texture.isNull() || texture == OpenGL::Texture::BlackTexture();
}

// How a texture's channels are sampled, as GL_RED, GL_ZERO and the like.
inline void setSwizzle(const OpenGL::Texture &texture, const std::array<GLint, 4> &channels)
{
    glBindTexture(texture.target(), texture.id());
    glTexParameteriv(texture.target(), GL_TEXTURE_SWIZZLE_RGBA, channels.data());
    glBindTexture(texture.target(), 0);
}

inline void setAdditiveBlending()
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
}

// How far, in output pixels, the roughness blur reaches.
const float kBlurRadius = 20.0f;
const int kBlurReach = int(kBlurRadius) + 1;

inline void appendPointer(Vostrek::Base::Hash &hash, const void *pointer)
{
    hash.append(quint64(quintptr(pointer)));
}

// A kept digest of 0 stands for a buffer that holds nothing complete, so
// a digest never takes that value.
inline quint64 nonZeroDigest(const Vostrek::Base::Hash &hash)
{
    return hash.value() ? hash.value() : 1;
}

// Each rectangle grown by the margins, clipped to bounds.
inline QRegion grown(const QRegion &region, int marginX, int marginY, const QRect &bounds)
{
    QRegion result;
    for (const QRect &rect : region)
        result += rect.adjusted(-marginX, -marginY, marginX, marginY) & bounds;
    return result;
}

inline QRegion grown(const QRegion &region, int margin, const QRect &bounds)
{
    return grown(region, margin, margin, bounds);
}

// How far past a texture's weighted tiles, in output pixels, a draw that
// samples it can still see a weighted texel: one texel of it, and the
// pixel the window lookups let through past the window's edge.
inline int sampleReach(const OpenGL::Texture &texture, const QSize &output)
{
    if (texture.width() <= 0 || texture.height() <= 0)
        return 2;
    const double scale = qMax(double(output.width()) / texture.width(), double(output.height()) / texture.height());
    return 2 + int(std::ceil(scale));
}

// The disjoint rectangles of a region: each is drawn once.
inline QVector<QRect> rectsOf(const QRegion &region)
{
    return QVector<QRect>(region.begin(), region.end());
}

// The region within the scissor region in force, if there is one.
inline QRegion withinScissor(const QRegion &region)
{
    const OpenGL::ScopedScissorRegion *current = OpenGL::ScopedScissorRegion::current();
    if (!current)
        return region;
    QRegion inside;
    inside.setRects(current->rects().constData(), current->rects().size());
    return region & inside;
}

// A region as the trace log gives it: its bounding box, then how many
// rectangles it has.
inline QString regionText(const QRegion &region)
{
    const QRect box = region.boundingRect();
    return QStringLiteral("%1,%2,%3,%4;%5")
        .arg(box.x())
        .arg(box.y())
        .arg(box.width())
        .arg(box.height())
        .arg(region.rectCount());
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

} // namespace RendererDetail

} // namespace Prax

#define VK_TRACE_CALL(text) LOG4CPLUS_TRACE(logger(), Prax::RendererDetail::address(this) << "." << text)
