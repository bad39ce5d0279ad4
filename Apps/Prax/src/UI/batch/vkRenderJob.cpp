/*
 * Holds what the kinds of render job share: begin reports progress, which runs pending events, and
 * then turns on sRGB output, so a derived render calls it first and makes its GL context current
 * afterwards.
 */
#include "UI/batch/vkRenderJob.h"

#include "Model/render/vkProjectRenderer.h"

#include <vkProgressTask.h>

#include <QCoreApplication>
#include <QFile>

namespace Prax {

RenderJob::RenderJob(const QString &path_, int frame_)
    : path(path_)
    , frame(frame_)
{
}

RenderJob::~RenderJob() = default;

QString RenderJob::passName(int pass)
{
    static const char *const kNames[kPassCount] = {"Final", "Alpha",     "Diffuse", "Normals",
                                                   "Depth", "SurfaceID", "Debug"};
    return pass >= 0 && pass < kPassCount ? QString::fromLatin1(kNames[pass]) : QString();
}

void RenderJob::progress(Vostrek::UI::ProgressTask &task, const Position &position) const
{
    task.setMessage(path);
    // Job 3 of 8 shows 3 * 100 / 8 = 37; a count of 0 shows 0 instead of dividing by zero.
    task.setProgress(position.second > 0 ? position.first * 100 / position.second : 0);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool RenderJob::exists() const
{
    return QFile::exists(path);
}

void RenderJob::begin(ProjectRenderer &renderer, Vostrek::UI::ProgressTask &task, const Position &position) const
{
    progress(task, position);
    renderer.outputSRGB = true;
}

} // namespace Prax
