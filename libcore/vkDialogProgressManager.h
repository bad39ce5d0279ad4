#pragma once

#include "vkProgressManager.h"

#include <QHash>
#include <QPointer>

class QDialog;
class QVBoxLayout;

namespace Vostrek {
namespace UI {

class ProgressWidget;

// Shows running tasks in one window, a row per task, once a task has run
// longer than its show delay; the window goes when the last task ends. It
// is modal while a task shown blocks the other windows. The first one made
// becomes the default manager.
class DialogProgressManager : public ProgressManager
{
    Q_OBJECT
public:
    explicit DialogProgressManager(QObject *parent = nullptr);
    ~DialogProgressManager() override;

    void taskStarted(ProgressTask *task) override;
    void taskChanged(ProgressTask *task) override;
    void taskFinished(ProgressTask *task) override;

    // The progress window, or null before the first task is shown.
    QDialog *dialog() const { return m_dialog; }
    ProgressWidget *widgetOf(ProgressTask *task) const;

private:
    void showIfDue(ProgressTask *task);
    void ensureDialog();

    QPointer<QDialog> m_dialog;
    QVBoxLayout *m_rows = nullptr;
    QHash<ProgressTask *, ProgressWidget *> m_widgets;
    QHash<ProgressTask *, bool> m_tasks;
};

} // namespace UI
} // namespace Vostrek
