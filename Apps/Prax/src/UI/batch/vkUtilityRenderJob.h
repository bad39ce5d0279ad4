#pragma once

#include "UI/batch/vkRenderJob.h"

namespace Prax {

// One utility pass (alpha, diffuse, normals, depth, surface ID) of the
// working look through the renderer's current filter.
class UtilityRenderJob : public RenderJob
{
public:
    // The output comes before the frame.
    UtilityRenderJob(const QString &path, int output, int frame);
    QImage render(ProjectRenderer &renderer, Vostrek::UI::ProgressTask &task, const Position &position) override;

    int output = kAlpha;
};

} // namespace Prax
