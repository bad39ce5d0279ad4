#pragma once

#include "vkPassImage.h"
#include "vkSceneDescription.h"

#include <QVector>

#include <functional>

namespace ProjectGen {

// Every pass image of one view and frame, in a fixed order: project passes,
// then each part's passes, then each light's.
struct FramePasses
{
    int viewIndex = 0;
    int frame = 0;
    float maxDepth = 0.0f;  // largest value of this frame's depth pass
    QVector<PassImage> images;

    const PassImage *find(PassKind kind, int objectIndex, const QString &pass) const;
};

// Renders the synthetic product's passes with a small CPU ray tracer. The
// result depends on the scene description only. renderFrame spreads rows
// over Qt's global thread pool; call it from one thread at a time.
class PassRenderer
{
public:
    explicit PassRenderer(const SceneDescription &scene);

    const SceneDescription &scene() const { return m_scene; }

    FramePasses renderFrame(int viewIndex, int frame) const;

    // Receives each encoded image in a fixed order (views, frames, then the
    // frame's passes); returning false stops the walk.
    using PassSink = std::function<bool(const QString &entryName, const QByteArray &png)>;

    // Renders and encodes every view and frame, handing each image to the
    // sink on the calling thread. The largest depth of all frames goes to
    // *maxDepth (for the project's "maxDepth"). False with a reason when
    // encoding fails or the sink stops.
    bool renderAll(const PassSink &sink, float *maxDepth, QString *error) const;

    // Encodes a frame's images on the thread pool, in the frame's order.
    static bool encodeFrame(const FramePasses &passes, QVector<QByteArray> *pngs, QString *error);

private:
    SceneDescription m_scene;
    QVector<QPointF> m_pixelSamples;   // offsets within a pixel, 0..1
    QVector<QPointF> m_lightSamples;   // offsets on the unit disc
};

} // namespace ProjectGen
