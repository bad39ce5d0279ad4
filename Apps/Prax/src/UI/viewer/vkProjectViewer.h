#pragma once

#include <QGraphicsView>
#include <QVector>

namespace Vostrek {
namespace UI {
class PanZoomLayer;
}
} // namespace Vostrek

namespace Prax {

class ProjectController;
class ProjectViewLayer;
class ViewerPanel;

// The central widget of a project window: a graphics view on a GL viewport
// that shares the hidden widget's objects. Its scene, one unit per
// viewport pixel with the origin at the top-left corner, holds the view
// layer, the pan and zoom layer above it and the floating items the window
// adds. The viewer owns the scene and so everything in it. GUI thread.
class ProjectViewer : public QGraphicsView
{
    Q_OBJECT

public:
    explicit ProjectViewer(ProjectController *controller);
    ~ProjectViewer() override;

    ProjectViewLayer *viewLayer() const { return m_viewLayer; }
    Vostrek::UI::PanZoomLayer *panZoomLayer() const { return m_panZoomLayer; }
    QVector<ViewerPanel *> panels() const { return m_panels; }

    // Adds the panel to the scene; every later resize lays it out.
    void addItem(ViewerPanel *panel);
    void resetFocus();

signals:
    // Once, after the first paint that showed the rendered project; the
    // frame has been handed to the window system by then.
    void firstFrameShown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void sceneFocusChanged(QGraphicsItem *focusItem, Qt::FocusReason reason);

    ProjectViewLayer *m_viewLayer = nullptr;
    Vostrek::UI::PanZoomLayer *m_panZoomLayer = nullptr;
    QVector<ViewerPanel *> m_panels;
    bool m_firstFrameShown = false;
};

} // namespace Prax
