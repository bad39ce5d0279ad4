/*
 * Shows one task as a row and copies the task's state into its controls whenever changed() fires.
 * The Cancel click goes straight to the task, whose changed() signal then brings the row up to
 * date through refresh(). Once the task is gone, refresh() returns early and the row keeps its
 * last contents.
 */
#include "vkProgressWidget.h"

#include "vkProgressTask.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace Vostrek {
namespace UI {

ProgressWidget::ProgressWidget(ProgressTask *task, QWidget *parent)
    : QWidget(parent)
    , m_task(task)
    , m_title(new QLabel(this))
    , m_message(new QLabel(this))
    , m_bar(new QProgressBar(this))
    , m_cancelButton(new QPushButton(tr("Cancel"), this))
{
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    // Keeps markup characters in a message, such as a file name with angle brackets, from being
    // read as rich text.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setMinimumWidth(320);
    m_bar->setTextVisible(false);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_title, 0, 0, 1, 2);
    layout->addWidget(m_message, 1, 0, 1, 2);
    layout->addWidget(m_bar, 2, 0);
    layout->addWidget(m_cancelButton, 2, 1);

    if (m_task) {
        connect(m_task, &ProgressTask::changed, this, &ProgressWidget::refresh);
        connect(m_cancelButton, &QPushButton::clicked, m_task, &ProgressTask::cancel);
    }
    refresh();
}

void ProgressWidget::refresh()
{
    if (!m_task)
        return;
    m_title->setText(m_task->title());
    m_message->setText(m_task->message());
    m_bar->setRange(0, m_task->maximum());
    m_bar->setValue(m_task->progress());
    const bool cancelled = m_task->isCancelled();
    m_cancelButton->setVisible(m_task->isCancellable());
    m_cancelButton->setEnabled(!cancelled);
    // Has to follow the setText above, since it replaces the task's own message for as long as the
    // task counts as cancelled.
    if (cancelled)
        m_message->setText(tr("Cancelling..."));
}

} // namespace UI
} // namespace Vostrek
