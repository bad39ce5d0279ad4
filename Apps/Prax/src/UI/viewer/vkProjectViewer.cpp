#include "UI/viewer/vkProjectViewer.h"

#include "UI/common/vkActionManager.h"
#include "UI/common/vkIActionTarget.h"
#include "UI/viewer/vkPanZoomLayer.h"
#include "UI/controller/vkProjectController.h"
#include "UI/viewer/vkProjectViewLayer.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/viewer/vkViewerPanel.h"

#include "Model/project/vkProject.h"

#include <QApplication>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGLWidget>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneDragDropEvent>
#include <QPaintEvent>
#include <QResizeEvent>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Prax {

namespace {

// Hidden panels stay laid out, this far up and to the left.
const int kParkingOffset = -10000;

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("UI.ProjectViewer"));
    return s_logger;
}

bool hasActionTarget(QObject *object)
{
    for (QObject *o = object; o; o = o->parent()) {
        if (dynamic_cast<Vostrek::UI::IActionTarget *>(o))
            return true;
    }
    return false;
}

} // namespace

ProjectViewer::ProjectViewer(ProjectController *controller)
    : QGraphicsView(static_cast<QWidget *>(nullptr))
{
    auto *glViewport = new QGLWidget(this, sharedGLWidget());
    glViewport->makeCurrent();
    setViewport(glViewport);
    // A partial update would draw only part of the image over a cleared
    // frame: the layer always redraws the whole viewport.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);

    setScene(new QGraphicsScene);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    setAttribute(Qt::WA_MouseTracking);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    glViewport->setMouseTracking(true);
    setStyleSheet(QStringLiteral("QGraphicsView { border-style: none; }"));

    m_viewLayer = new ProjectViewLayer(controller);
    m_panZoomLayer = new Vostrek::UI::PanZoomLayer(&m_viewLayer->viewTransform);
    if (controller->project)
        m_panZoomLayer->setImageSize(controller->project->m_size);

    // Same z: insertion order puts the pan and zoom layer on top.
    scene()->addItem(m_viewLayer);
    scene()->addItem(m_panZoomLayer);

    connect(scene(), &QGraphicsScene::focusItemChanged, this,
            [this](QGraphicsItem *focusItem, QGraphicsItem *, Qt::FocusReason reason) {
                sceneFocusChanged(focusItem, reason);
            });
}

ProjectViewer::~ProjectViewer()
{
    // The scene has no parent; deleting it deletes the layers, the panels
    // with their clients and every other item.
    QGraphicsScene *ownedScene = scene();
    // The items leaving the scene move its focus; the window that held the
    // action targets is going too.
    disconnect(ownedScene, nullptr, this, nullptr);
    setScene(nullptr);
    delete ownedScene;
}

void ProjectViewer::addItem(ViewerPanel *panel)
{
    scene()->addItem(panel);
    m_panels.append(panel);
}

void ProjectViewer::resetFocus()
{
    clearFocus();
    setFocus(Qt::OtherFocusReason);
}

// The view keeps the window's keyboard focus while a panel in its scene has
// the scene's, so focus coming back from a panel (a click on the image, the
// panel sliding away, a click into a panel without commands) brings the view
// no focus-in event: its own target is made active here. Focus the window
// loses altogether (another window, a menu opening) changes no target.
void ProjectViewer::sceneFocusChanged(QGraphicsItem *focusItem, Qt::FocusReason reason)
{
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || !scene()->hasFocus())
        return;
    if (focusItem && focusItem->type() == QGraphicsProxyWidget::Type) {
        // A panel with commands of its own is made active by its focus-in.
        QWidget *client = static_cast<QGraphicsProxyWidget *>(focusItem)->widget();
        QWidget *focused = client && client->focusWidget() ? client->focusWidget() : client;
        if (hasActionTarget(focused))
            return;
    }
    Vostrek::UI::ActionManager::makeTargetActive(this);
}

void ProjectViewer::paintEvent(QPaintEvent *event)
{
    // The layer clears and redraws the whole viewport: a strip less tall
    // than the viewer would leave the rest black.
    if (event->rect().height() < height())
        return;
    QGraphicsView::paintEvent(event);
    // The painter on the GL viewport has ended, and with it the buffer swap.
    if (!m_firstFrameShown && m_viewLayer->hasDrawnProject()) {
        m_firstFrameShown = true;
        // Launch-time measurements read this line; it is written once per
        // window.
        LOG4CPLUS_INFO(logger(), "First frame shown at " << QDateTime::currentMSecsSinceEpoch() << " ms");
        emit firstFrameShown();
    }
}

void ProjectViewer::resizeEvent(QResizeEvent *event)
{
    const int w = event->size().width();
    const int h = event->size().height();
    QGraphicsView::resizeEvent(event);

    scene()->setSceneRect(0, 0, w, h);
    setSceneRect(0, 0, w, h);
    m_viewLayer->setGeometry(QRectF(0, 0, w, h));
    m_panZoomLayer->setGeometry(QRectF(0, 0, w, h));
    m_viewLayer->viewTransform.setViewRect(QRectF(0, 0, w, h));

    for (ViewerPanel *panel : qAsConst(m_panels)) {
        panel->finishSlide();
        const QSizeF panelSize = panel->size();
        QRect rect;
        switch (panel->side()) {
        case ViewerPanel::Left:
            rect = QRect(0, 0, int(panelSize.width()), h);
            break;
        case ViewerPanel::Right:
            rect = QRect(int(w - panelSize.width()), 0, int(panelSize.width()), h);
            break;
        case ViewerPanel::Top:
            rect = QRect(0, 0, w, int(panelSize.height()));
            break;
        case ViewerPanel::Bottom:
            rect = QRect(0, int(h - panelSize.height()), w, int(panelSize.height()));
            break;
        }
        if (!panel->isShown())
            rect.translate(kParkingOffset, kParkingOffset);
        panel->setGeometry(rect);
    }
    scene()->invalidate();
}

void ProjectViewer::dragEnterEvent(QDragEnterEvent *event)
{
    QGraphicsView::dragEnterEvent(event);
    if (!event->isAccepted())
        event->setDropAction(Qt::IgnoreAction);
}

void ProjectViewer::dragMoveEvent(QDragMoveEvent *event)
{
    QGraphicsView::dragMoveEvent(event);
    if (!event->isAccepted())
        event->setDropAction(Qt::IgnoreAction);
}

void ProjectViewer::dropEvent(QDropEvent *event)
{
    // Scene coordinates are viewport coordinates here.
    const QPointF scenePos = event->posF();
    QGraphicsItem *item = scene()->itemAt(scenePos, QTransform());
    bool taken = false;
    Qt::DropAction takenAction = Qt::IgnoreAction;
    if (item && item->type() == QGraphicsProxyWidget::Type) {
        auto *proxy = static_cast<QGraphicsProxyWidget *>(item);
        if (QWidget *widget = proxy->widget()) {
            const QPoint local(int(scenePos.x() - proxy->scenePos().x()), int(scenePos.y() - proxy->scenePos().y()));
            if (QWidget *child = widget->childAt(local)) {
                const QPoint childPos = local - child->mapTo(widget, QPoint(0, 0));
                QDropEvent copy(childPos, event->dropAction(), event->mimeData(), event->mouseButtons(),
                                event->keyboardModifiers());
                QApplication::sendEvent(child, &copy);
                taken = copy.isAccepted();
                takenAction = copy.dropAction();
            }
            if (taken) {
                // The proxy would hand the scene's drop to the widget that
                // took the drag, the same one, again. A leave ends the
                // proxy's drag on it instead, so the scene's drop finds no
                // widget there to give it to.
                QGraphicsSceneDragDropEvent leave(QEvent::GraphicsSceneDragLeave);
                leave.setScenePos(scenePos);
                leave.setMimeData(event->mimeData());
                scene()->sendEvent(proxy, &leave);
            }
        }
    }
    QGraphicsView::dropEvent(event);
    if (taken) {
        // The drag's source hears what the widget that took the drop
        // answered (a panel's move reports no action, so the source never
        // takes the rows out itself).
        event->setDropAction(takenAction);
        event->accept();
    } else if (!event->isAccepted()) {
        event->setDropAction(Qt::IgnoreAction);
    }
}

} // namespace Prax
