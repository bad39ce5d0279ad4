#pragma once

#include "UI/batch/vkRenderJob.h"

namespace Prax {

// The coverage mask of one part.
class MaskRenderJob : public RenderJob
{
public:
    MaskRenderJob(const QString &path, int frame, const PartSP &part);
    QImage render(ProjectRenderer &renderer, Vostrek::UI::ProgressTask &task, const Position &position) override;

    PartSP part;
};

} // namespace Prax
