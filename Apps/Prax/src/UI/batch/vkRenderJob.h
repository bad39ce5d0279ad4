#pragma once

#include "UI/common/vkUIFwd.h"

#include "Model/objects/vkModelFwd.h"

#include <QImage>
#include <QPair>
#include <QString>

namespace Vostrek {
namespace UI {
class ProgressTask;
}
} // namespace Vostrek

namespace Prax {

class ProjectRenderer;

// One output image of a render task: the file it goes to, the view and
// frame it shows and how the task's renderer makes it. The task owns its
// jobs for one run and records in each what became of it. GUI thread.
class RenderJob
{
public:
    // The job's 1-based index among the task's jobs and their number.
    using Position = QPair<int, int>;

    // Pass numbers: the bits of a preset's passes and the renderer's outputs.
    enum Pass {
        kFinal = 0,
        kAlpha = 1,
        kDiffuse = 2,
        kNormals = 3,
        kDepth = 4,
        kSurfaceID = 5,
        kDebug = 6
    };
    static constexpr int kPassCount = 7;

    // What became of a job in its task's run.
    enum Outcome {
        NotRun,
        Written,
        // Its file was there and the user chose to keep existing files.
        KeptExisting,
        Failed
    };

    RenderJob(const QString &path, int frame);
    virtual ~RenderJob();

    // The untranslated name of a pass number; empty outside the table.
    static QString passName(int pass);

    // Reports the job, sets the renderer up and renders; the image to save.
    // The renderer renders the view and frame the task gave it.
    virtual QImage render(ProjectRenderer &renderer, Vostrek::UI::ProgressTask &task, const Position &position) = 0;
    // Shows the job's path and share of the run, then lets pending events
    // run: the display repaints and a cancel can arrive.
    void progress(Vostrek::UI::ProgressTask &task, const Position &position) const;
    // Whether the job's file exists.
    bool exists() const;

    QString path;
    int frame = 0;
    // Null renders the renderer's view.
    ViewSP view;
    Outcome outcome = NotRun;
    // Why the job failed, for its caller; the user sees the task's box.
    QString failure;

protected:
    // The start every kind shares: progress, then the display transform on.
    // The caller holds the shared GL context current.
    void begin(ProjectRenderer &renderer, Vostrek::UI::ProgressTask &task, const Position &position) const;
};

} // namespace Prax
