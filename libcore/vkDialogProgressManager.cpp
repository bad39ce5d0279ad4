#include "vkDialogProgressManager.h"

#include "vkProgressTask.h"
#include "vkProgressWidget.h"

#include <QDialog>
#include <QList>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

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
    // Modal while one of its tasks keeps the user from the other windows;
    // otherwise shown beside them, and the keyboard stays where it was.
    const QList<ProgressTask *> shown = m_widgets.keys();
    const bool blocks =
        std::any_of(shown.cbegin(), shown.cend(), [](const ProgressTask *t) { return t->blocksOtherWindows(); });
    const Qt::WindowModality modality = blocks ? Qt::ApplicationModal : Qt::NonModal;
    if (m_dialog->windowModality() != modality) {
        // Qt takes a window's modality as it is shown.
        m_dialog->hide();
        m_dialog->setWindowModality(modality);
        m_dialog->setAttribute(Qt::WA_ShowWithoutActivating, !blocks);
    }
    m_dialog->show();
    m_dialog->raise();
}

} // namespace UI
} // namespace Vostrek
