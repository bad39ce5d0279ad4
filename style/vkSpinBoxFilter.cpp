#include "style/vkSpinBoxFilter.h"

#include <QApplication>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QSpinBox>

#include <cmath>

namespace Vostrek {
namespace UI {

namespace {

// Value change per pixel of drag, in single steps.
const double kStepsPerPixel = 0.2;

} // namespace

SpinBoxFilter *SpinBoxFilter::instance()
{
    // Never deleted: spin boxes keep it as their filter until they die.
    static SpinBoxFilter *s_instance = new SpinBoxFilter;
    return s_instance;
}

bool SpinBoxFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A second press during a drag would take over the filter and leave
        // the first box with a blank cursor for good: it is swallowed.
        if (m_isDragging)
            return true;
        return startDrag(watched);
    case QEvent::MouseMove:
        if (!m_isDragging)
            return false;
        dragTo(QCursor::pos());
        return true;
    case QEvent::ContextMenu:
        // Qt derives a context menu from a right-button press; during a drag
        // its popup would take the mouse away from the drag.
        return m_isDragging;
    case QEvent::MouseButtonRelease:
        if (!m_isDragging)
            return false;
        endDrag();
        return true;
    default:
        return false;
    }
}

bool SpinBoxFilter::startDrag(QObject *watched)
{
    m_pressPosition = QCursor::pos();
    m_spinBox = qobject_cast<QSpinBox *>(watched);
    m_doubleSpinBox = m_spinBox ? nullptr : qobject_cast<QDoubleSpinBox *>(watched);
    QWidget *box = m_spinBox ? static_cast<QWidget *>(m_spinBox.data()) : m_doubleSpinBox.data();
    if (!box)
        return false;
    if (!box->isEnabled()) {
        m_spinBox = nullptr;
        m_doubleSpinBox = nullptr;
        return false;
    }
    box->setCursor(Qt::BlankCursor);
    m_isDragging = true;
    // Until the release every mouse event of the application comes here, so
    // the drag goes on wherever the pointer is.
    qApp->installEventFilter(this);
    return true;
}

void SpinBoxFilter::dragTo(const QPoint &globalPosition)
{
    // The pointer is put back after each move, which itself arrives as a move.
    if (globalPosition == m_pressPosition)
        return;
    const QPoint delta = globalPosition - m_pressPosition;
    const int distance = delta.x() - delta.y();
    const double factor = distance * kStepsPerPixel;
    if (m_spinBox) {
        double value = m_spinBox->value() + factor * m_spinBox->singleStep();
        // Bounded before the conversion, which truncates toward zero; the box
        // would clamp to its range anyway.
        value = qBound(double(m_spinBox->minimum()), value, double(m_spinBox->maximum()));
        m_spinBox->setValue(static_cast<int>(value));
    } else if (m_doubleSpinBox) {
        m_doubleSpinBox->setValue(m_doubleSpinBox->value() + factor * m_doubleSpinBox->singleStep());
    }
    QCursor::setPos(m_pressPosition);
}

void SpinBoxFilter::endDrag()
{
    QCursor::setPos(m_pressPosition);
    if (m_spinBox)
        m_spinBox->setCursor(Qt::ArrowCursor);
    if (m_doubleSpinBox)
        m_doubleSpinBox->setCursor(Qt::ArrowCursor);
    m_spinBox = nullptr;
    m_doubleSpinBox = nullptr;
    m_isDragging = false;
    if (qApp)
        qApp->removeEventFilter(this);
}

} // namespace UI
} // namespace Vostrek
