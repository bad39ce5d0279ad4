#include "vkDialogProgressManager.h"

#include "vkProgressTask.h"
#include "vkProgressWidget.h"

#include <QDialog>
#include <QTimer>
#include <QVBoxLayout>

namespace Vostrek {
namespace UI {

DialogProgressManager::DialogProgressManager(QObject *parent)
    : ProgressManager(parent)
{
    if (!defaultManager())
        setDefaultManager(this);
}

DialogProgressManager::~DialogProgressManager()
{
    if (defaultManager() == this)
        setDefaultManager(nullptr);
    delete m_dialog;
}

ProgressWidget *DialogProgressManager::widgetOf(ProgressTask *task) const
{
    return m_widgets.value(task, nullptr);
}

void DialogProgressManager::taskStarted(ProgressTask *task)
{
    m_tasks.insert(task, true);
    if (task->showDelayMs() == 0) {
        showIfDue(task);
        return;
    }
    QPointer<ProgressTask> guard(task);
    QTimer::singleShot(task->showDelayMs(), this, [this, guard] {
        if (guard)
            showIfDue(guard);
    });
}

void DialogProgressManager::taskChanged(ProgressTask *task)
{
    showIfDue(task);
}

void DialogProgressManager::taskFinished(ProgressTask *task)
{
    m_tasks.remove(task);
    if (ProgressWidget *row = m_widgets.take(task)) {
        row->hide();
        row->deleteLater();
    }
    if (m_widgets.isEmpty() && m_dialog)
        m_dialog->hide();
}

void DialogProgressManager::ensureDialog()
{
    if (m_dialog)
        return;
    m_dialog = new QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->setWindowTitle(tr("Progress"));
    m_rows = new QVBoxLayout(m_dialog);
    m_rows->setSizeConstraint(QLayout::SetFixedSize);
    // Escape or closing the window asks every shown task to stop; one that
    // can no longer be given up keeps the window up.
    connect(m_dialog, &QDialog::rejected, this, [this] {
        bool goingOn = false;
        for (ProgressTask *task : m_widgets.keys()) {
            task->cancel();
            goingOn = goingOn || !task->isCancelled();
        }
        if (goingOn)
            m_dialog->show();
    });
}

void DialogProgressManager::showIfDue(ProgressTask *task)
{
    if (!m_tasks.contains(task) || m_widgets.contains(task))
        return;
    if (task->elapsedMs() < task->showDelayMs())
        return;
    ensureDialog();
    auto *row = new ProgressWidget(task, m_dialog);
    m_widgets.insert(task, row);
    m_rows->addWidget(row);
    if (m_widgets.size() == 1)
        m_dialog->setWindowTitle(task->title());
    m_dialog->show();
    m_dialog->raise();
}

} // namespace UI
} // namespace Vostrek
