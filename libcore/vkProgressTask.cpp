/*
 * Holds the state of one long job and reports each real change twice: through changed() for
 * whatever displays it, and through a call to its manager. The constructor registers the task and
 * the destructor withdraws it, so the object's lifetime is the display's. Cancelling only raises a
 * flag and signals; the job has to ask isCancelled() and stop by itself.
 */
#include "vkProgressTask.h"

#include "vkProgressManager.h"

#include <algorithm>

namespace Vostrek {
namespace UI {

ProgressTask::ProgressTask(const QString &title, int maximum, int showDelayTenths, ProgressTask *parentTask,
                           ProgressManager *manager, bool blocksOtherWindows)
    : m_title(title)
    , m_maximum(std::max(1, maximum))
    , m_showDelayMs(std::max(0, showDelayTenths) * 100)
    , m_blocksOtherWindows(blocksOtherWindows)
    , m_parentTask(parentTask)
{
    // Started before registration, so a manager that compares elapsedMs() with showDelayMs()
    // inside taskStarted reads a running clock. A showDelayTenths of 5 gives 500 ms.
    m_clock.start();
    if (!manager && parentTask)
        manager = parentTask->manager();
    if (!manager)
        manager = ProgressManager::defaultManager();
    m_manager = manager;
    if (m_manager)
        m_manager->taskStarted(this);
}

ProgressTask::~ProgressTask()
{
    if (m_manager)
        m_manager->taskFinished(this);
}

void ProgressTask::setMessage(const QString &message)
{
    if (message == m_message)
        return;
    m_message = message;
    emit changed();
    if (m_manager)
        m_manager->taskChanged(this);
}

void ProgressTask::setProgress(int progress)
{
    progress = std::clamp(progress, 0, m_maximum);
    if (progress == m_progress)
        return;
    m_progress = progress;
    emit changed();
    if (m_manager)
        m_manager->taskChanged(this);
}

bool ProgressTask::isCancelled() const
{
    // Walks up the chain of parents, so cancelling an outer task stops nested ones without
    // touching their own flags.
    return m_cancelled || (m_parentTask && m_parentTask->isCancelled());
}

void ProgressTask::setCancellable(bool cancellable)
{
    if (cancellable == m_cancellable)
        return;
    m_cancellable = cancellable;
    emit changed();
    if (m_manager)
        m_manager->taskChanged(this);
}

void ProgressTask::cancel()
{
    if (m_cancelled || !m_cancellable)
        return;
    // Set before the signals, so slots already see isCancelled() as true.
    m_cancelled = true;
    emit cancelled();
    emit changed();
    if (m_manager)
        m_manager->taskChanged(this);
}

} // namespace UI
} // namespace Vostrek
