#include "UI/batch/vkUtilityRenderJob.h"

#include "UI/common/vkSharedGLWidget.h"

#include "Model/render/vkProjectRenderer.h"

#include "OpenGL/vkScopedGLContext.h"

namespace Prax {

UtilityRenderJob::UtilityRenderJob(const QString &path_, int output_, int frame_)
    : RenderJob(path_, frame_)
    , output(output_)
{
}

QImage UtilityRenderJob::render(ProjectRenderer &renderer, Vostrek::UI::ProgressTask &task, const Position &position)
{
    begin(renderer, task, position);
    // Events ran in begin: a viewer may have made its own context current.
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    renderer.renderOutput = output;
    renderer.renderProject();
    return renderer.outputImage();
}

} // namespace Prax
