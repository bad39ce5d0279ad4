#pragma once

#include <QObject>

namespace Vostrek {
namespace UI {

class ProgressTask;

// Shows progress tasks. A task tells its manager when it starts, changes
// and ends; tasks made without a manager go to the default one.
class ProgressManager : public QObject
{
    Q_OBJECT
public:
    explicit ProgressManager(QObject *parent = nullptr);
    ~ProgressManager() override;

    // The manager of tasks made without one; null when there is none.
    static ProgressManager *defaultManager();
    static void setDefaultManager(ProgressManager *manager);

    virtual void taskStarted(ProgressTask *task) = 0;
    virtual void taskChanged(ProgressTask *task) = 0;
    // Called from the task's destructor: the task is no longer usable
    // beyond its address.
    virtual void taskFinished(ProgressTask *task) = 0;
};

} // namespace UI
} // namespace Vostrek
