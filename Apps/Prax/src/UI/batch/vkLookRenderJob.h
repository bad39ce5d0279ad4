#pragma once

#include "UI/batch/vkRenderJob.h"

namespace Prax {

// A look rendered through one filter (none when null).
class LookRenderJob : public RenderJob
{
public:
    LookRenderJob(const QString &path, int frame, const LookSP &look, const FilterSP &filter, bool embedAlpha);
    QImage render(ProjectRenderer &renderer, Vostrek::UI::ProgressTask &task, const Position &position) override;

    LookSP look;
    FilterSP filter;
    // Premultiplied alpha when on, an opaque image when off.
    bool embedAlpha = false;
};

} // namespace Prax
