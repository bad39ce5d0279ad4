/*
 * Renders a look through its filter: the task's renderer is configured first, renderLook draws,
 * and the image is read back while the GL scope is still in place.
 */
#include "UI/batch/vkLookRenderJob.h"

#include "UI/common/vkSharedGLWidget.h"

#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLook.h"
#include "Model/render/vkProjectRenderer.h"

#include "OpenGL/vkScopedGLContext.h"

namespace Prax {

LookRenderJob::LookRenderJob(const QString &path_, int frame_, const LookSP &look_, const FilterSP &filter_,
                             bool embedAlpha_)
    : RenderJob(path_, frame_)
    , look(look_)
    , filter(filter_)
    , embedAlpha(embedAlpha_)
{
}

QImage LookRenderJob::render(ProjectRenderer &renderer, Vostrek::UI::ProgressTask &task, const Position &position)
{
    begin(renderer, task, position);
    // Events ran in begin: a viewer may have made its own context current.
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    // Set even when null, so a filter left on this renderer by an earlier job does not carry over.
    renderer.setFilter(filter);
    renderer.renderOutput = ProjectRenderer::kFinalOutput;
    renderer.premultiplyAlpha = embedAlpha;
    renderer.renderLook(look);
    return renderer.outputImage();
}

} // namespace Prax
