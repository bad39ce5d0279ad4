#pragma once

#include "Model/project/vkIProgressListener.h"

#include <QString>

#include <memory>

namespace Vostrek {
namespace UI {
class ProgressTask;
}
} // namespace Vostrek

namespace Prax {

// The application's progress display for long model operations (loading,
// saving): a progress task that shows after a short delay. Every step lets
// Qt process pending events, so the user interface stays responsive and a
// cancel can be noticed; callers must tolerate that re-entry. Lives on the
// stack of the operation; GUI thread only.
class ProgressListener : public IProgressListener
{
public:
    ProgressListener(const QString &title, const QString &message);
    ~ProgressListener() override;

    ProgressListener(const ProgressListener &) = delete;
    ProgressListener &operator=(const ProgressListener &) = delete;

    bool isCancelled() override;
    // Whether the operation can still be given up: Cancel is offered only
    // while it can. True at first.
    void setCancellable(bool cancellable);
    // Without a total the steps count as whole hundreds of percent.
    void setTotal(int total) override;
    void step(int steps) override;
    // Reports position, and continues from position + steps.
    void setProgress(int position, int steps) override;

private:
    void report(int position);

    std::unique_ptr<Vostrek::UI::ProgressTask> m_task;
    int m_total = 0;
    // The position the next step reports.
    int m_current = 1;
};

} // namespace Prax
