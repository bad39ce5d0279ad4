#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Vostrek {
namespace UI {

class ProgressTask;

// One task's row in a progress window: title, message, bar and a Cancel
// button. It follows the task until the task dies.
class ProgressWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressWidget(ProgressTask *task, QWidget *parent = nullptr);

    ProgressTask *task() const { return m_task; }
    QProgressBar *progressBar() const { return m_bar; }
    QPushButton *cancelButton() const { return m_cancelButton; }

public slots:
    void refresh();

private:
    QPointer<ProgressTask> m_task;
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_cancelButton = nullptr;
};

} // namespace UI
} // namespace Vostrek
