#pragma once

#include "vkProgressManager.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

namespace Vostrek {
namespace UI {

// One long task, shown by a progress manager for as long as the object
// lives. Without a manager of its own a task uses its parent task's, else
// the process's default manager, else it is shown nowhere (and still
// answers every call). GUI thread; the display repaints when the caller
// lets events run.
class ProgressTask : public QObject
{
    Q_OBJECT
public:
    // maximum: the value setProgress reaches at the end (100 for
    // percentages). showDelayTenths: tenths of a second the task must run
    // before it is shown, so that quick tasks do not flash a window.
    // blocksOtherWindows: whether its display keeps the user from the
    // application's other windows; a caller that holds their input itself
    // has it shown beside them, without taking the keyboard.
    ProgressTask(const QString &title, int maximum, int showDelayTenths, ProgressTask *parentTask = nullptr,
                 ProgressManager *manager = nullptr, bool blocksOtherWindows = true);
    ~ProgressTask() override;

    QString title() const { return m_title; }
    QString message() const { return m_message; }
    int progress() const { return m_progress; }
    int maximum() const { return m_maximum; }
    int showDelayMs() const { return m_showDelayMs; }
    qint64 elapsedMs() const { return m_clock.elapsed(); }
    ProgressTask *parentTask() const { return m_parentTask; }
    ProgressManager *manager() const { return m_manager; }
    bool blocksOtherWindows() const { return m_blocksOtherWindows; }

    void setMessage(const QString &message);
    void setProgress(int progress);

    // True once the user (or cancel()) cancelled this task or a parent.
    bool isCancelled() const;
    // Whether the task can still be given up: a step past which it cannot
    // offers no Cancel, and cancel() does nothing then. True at first.
    bool isCancellable() const { return m_cancellable; }
    void setCancellable(bool cancellable);

public slots:
    void cancel();

signals:
    void changed();
    void cancelled();

private:
    QString m_title;
    QString m_message;
    int m_maximum = 100;
    int m_progress = 0;
    int m_showDelayMs = 0;
    bool m_cancelled = false;
    bool m_cancellable = true;
    bool m_blocksOtherWindows = true;
    QPointer<ProgressTask> m_parentTask;
    QPointer<ProgressManager> m_manager;
    QElapsedTimer m_clock;
};

} // namespace UI
} // namespace Vostrek
