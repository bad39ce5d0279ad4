#pragma once

#include "Model/objects/vkModelFwd.h"

#include <QImage>
#include <QSharedPointer>
#include <QSize>

#include <functional>

namespace Prax {

// What the project controller renders its look, part and light thumbnails
// with. The application's is a ProjectRenderer; tests put in one that makes
// solid images. Every call is made with the shared GL context current, on
// the GUI thread; the owner deletes it with that context current too.
class IThumbnailRenderer
{
public:
    virtual ~IThumbnailRenderer() = default;

    virtual void setLook(const LookSP &look) = 0;
    virtual void setFilter(const FilterSP &filter) = 0;
    // sRGB encoding of the final output; callers set it from displaySRGB()
    // before each use.
    virtual void setOutputSRGB(bool on) = 0;
    // Leaves the look's image as the output.
    virtual void renderLook(const LookSP &look) = 0;
    virtual QImage outputImage() const = 0;
    virtual QImage renderPartThumbnail(const PartSP &part) = 0;
    virtual QImage renderLightThumbnail(const LightSP &light) = 0;
};

// Makes a thumbnail renderer for a project at an output size (a size that is
// not positive means the project's). The caller owns the result.
using ThumbnailRendererFactory = std::function<IThumbnailRenderer *(const QSharedPointer<Project> &, const QSize &)>;

// The application's factory: a ProjectRenderer.
IThumbnailRenderer *createProjectThumbnailRenderer(const QSharedPointer<Project> &project, const QSize &size);

} // namespace Prax
