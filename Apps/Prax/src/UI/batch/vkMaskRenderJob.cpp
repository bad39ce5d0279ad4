#include "UI/batch/vkMaskRenderJob.h"

#include "UI/common/vkSharedGLWidget.h"

#include "Model/objects/vkPart.h"
#include "Model/render/vkProjectRenderer.h"

#include "OpenGL/vkScopedGLContext.h"

namespace Prax {

MaskRenderJob::MaskRenderJob(const QString &path_, int frame_, const PartSP &part_)
    : RenderJob(path_, frame_)
    , part(part_)
{
}

QImage MaskRenderJob::render(ProjectRenderer &renderer, Vostrek::UI::ProgressTask &task, const Position &position)
{
    begin(renderer, task, position);
    // Events ran in begin: a viewer may have made its own context current.
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    renderer.renderOutput = ProjectRenderer::kFinalOutput;
    return renderer.renderPartMask(part);
}

} // namespace Prax
