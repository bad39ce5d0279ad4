#include "UI/common/vkProgressListener.h"

#include "UI/common/vkSaveGate.h"
#include "UI/common/vkSharedGLWidget.h"

#include "OpenGL/vkScopedGLContext.h"

#include <vkProgressTask.h>

#include <QCoreApplication>
#include <QGLContext>
#include <QOpenGLContext>
#include <QPointer>

namespace Prax {

namespace {

// Percent of the whole, with 100 and 6 tenths of a second before showing.
const int kProgressMaximum = 100;
const int kShowDelayTenths = 6;

// The end-to-end tests show the box at once, through the environment, to
// see what a key pressed while it shows does; read at each task, so that a
// test may show it at once for one task only.
int showDelayTenths()
{
    bool isSet = false;
    const int tenths = qEnvironmentVariableIntValue("VK_PROGRESS_SHOW_DELAY_TENTHS", &isSet);
    return isSet && tenths >= 0 ? tenths : kShowDelayTenths;
}

} // namespace

ProgressListener::ProgressListener(const QString &title, const QString &message)
    // A save's box keeps no window from input: the save gate holds it, the
    // same before the box shows as under it.
    : m_task(std::make_unique<Vostrek::UI::ProgressTask>(title, kProgressMaximum, showDelayTenths(), nullptr, nullptr,
                                                         !SaveGate::instance().isHeld()))
{
    // The display may draw with GL; it must find the shared objects.
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    m_task->setMessage(message);
    m_task->setProgress(0);
}

ProgressListener::~ProgressListener() = default;

bool ProgressListener::isCancelled()
{
    return m_task && m_task->isCancelled();
}

void ProgressListener::setCancellable(bool cancellable)
{
    if (m_task)
        m_task->setCancellable(cancellable);
}

void ProgressListener::setTotal(int total)
{
    m_total = total;
}

void ProgressListener::step(int steps)
{
    if (!m_task)
        return;
    report(m_current);
    m_current += steps;
}

void ProgressListener::setProgress(int position, int steps)
{
    if (!m_task)
        return;
    report(position);
    m_current = position + steps;
}

// Event handlers (a viewer's paint) may leave their own GL context current;
// the operation goes on in the context it had.
void ProgressListener::report(int position)
{
    const qint64 divisor = m_total != 0 ? m_total : 1;
    m_task->setProgress(int(qint64(position) * kProgressMaximum / divisor));

    QGLContext *previous = const_cast<QGLContext *>(QGLContext::currentContext());
    // A context closed meanwhile (its window went) is not made current again.
    QPointer<QOpenGLContext> previousHandle = previous ? previous->contextHandle() : nullptr;
    {
        const std::shared_ptr<void> waiting = SaveGate::instance().waitInEventLoop();
        QCoreApplication::processEvents();
    }
    auto *now = const_cast<QGLContext *>(QGLContext::currentContext());
    if (now == previous)
        return;
    if (now)
        now->doneCurrent();
    if (previous && previousHandle)
        previous->makeCurrent();
}

} // namespace Prax
