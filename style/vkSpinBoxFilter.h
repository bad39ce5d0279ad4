#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QDoubleSpinBox;
class QSpinBox;

namespace Vostrek {
namespace UI {

// Press-and-drag editing of spin boxes: dragging right or up raises the
// value, left or down lowers it, with the pointer hidden and put back at the
// press point after every move. One instance serves every spin box the
// style polishes; it lives on the GUI thread until the process ends.
class SpinBoxFilter : public QObject
{
public:
    static SpinBoxFilter *instance();

    // Consumes presses on enabled spin boxes and, while a drag is under way,
    // every mouse move, press and release of the application.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SpinBoxFilter() = default;

    bool startDrag(QObject *watched);
    void dragTo(const QPoint &globalPosition);
    void endDrag();

    bool m_isDragging = false;
    QPoint m_pressPosition;
    // Guarded: a spin box may be deleted while it is being dragged.
    QPointer<QSpinBox> m_spinBox;
    QPointer<QDoubleSpinBox> m_doubleSpinBox;
};

} // namespace UI
} // namespace Vostrek
