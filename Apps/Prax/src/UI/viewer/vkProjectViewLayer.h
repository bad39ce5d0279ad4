#pragma once

#include "UI/viewer/vkViewTransform.h"

#include "Model/objects/vkModelFwd.h"

#include <QGraphicsWidget>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSharedPointer>
#include <QVector>

namespace OpenGL {
class Texture;
}

namespace Prax {

class DebugControls;
class Project;
class ProjectController;
class ProjectRenderer;
class ViewerHandle;

// The bottom item of the project viewer's scene: renders the working look
// with its own renderer at every paint and draws the result through the
// view transform, with the hovered part's tint, the selection outlines and
// the effect handles over it. Owns the renderer and the handles; holds the
// project for its lifetime; the controller belongs to the project window.
// GUI thread; the renderer works in the hidden shared GL context.
class ProjectViewLayer : public QGraphicsWidget
{
    Q_OBJECT

public:
    explicit ProjectViewLayer(ProjectController *controller);
    ~ProjectViewLayer() override;

    ProjectRenderer *renderer() const { return m_renderer; }
    QSharedPointer<Project> project() const { return m_project; }

    // 0 the filtered final image, 1 the alpha pass, 2 diffuse, 5 surface ID.
    void setOutput(int output);
    void setFilter(const FilterSP &filter);
    void setShowOverlays(bool show);
    bool showOverlays() const { return m_overlaysShown; }
    bool overlaysActive() const { return m_overlaysShown && !m_overlaysHiddenTemporarily; }
    // True once a paint has drawn a rendered project.
    bool hasDrawnProject() const { return m_projectDrawn; }
    void setSelectedParts(const QVector<PartSP> &parts);
    QVector<PartSP> selectedParts() const { return m_selectedParts; }
    // Takes ownership; the previous handles are deleted.
    void setEffectHandles(const QVector<ViewerHandle *> &handles);
    QVector<ViewerHandle *> effectHandles() const { return m_handles; }
    ViewerHandle *grabbedHandle() const { return m_grabbedHandle; }

    // A locked part (own lock or a group's) is never hovered.
    void setHoveredPart(const PartSP &part);
    PartSP hoveredPart() const { return m_hoveredPart; }

    // Renders the object-ID picture of the renderer's look, view and frame
    // and keeps it for picking. Nothing else refreshes it: edits, view
    // changes and repaints leave the picture as it was.
    void updateObjectIDs();
    // Owes the picture instead: its first read, or updateObjectIDsIfOwed,
    // renders it. A new window's first image does not wait for it.
    void updateObjectIDsLater() { m_objectIDsOwed = true; }
    void updateObjectIDsIfOwed() const;
    // Red holds the 1-based position of the part in the project's parts,
    // 0 where there is none; rows run from the top of the image down.
    QImage objectIDImage() const;
    void setObjectIDImage(const QImage &image)
    {
        m_objectIDImage = image;
        m_objectIDsOwed = false;
    }
    // The part under an item position (origin top-left, y down), or the
    // outermost collapsed group holding it; null over nothing, outside the
    // picture and while no picture was rendered or owed.
    PartSP pickPart(const QPointF &position) const;
    // The lens effect's mapping of an image pixel, in place.
    void distortPoint(QPoint &pixel) const;
    // The rubber band in view pixels.
    QRect rubberBandRect() const;

    // The sum of the "uLensDistortion" values of the enabled "Lens" effects
    // of the renderer's filter, as of the last paint.
    float lensDistortion() const { return m_lensDistortion; }
    void updateLensDistortion();

    // The project rectangle filling the layer; no repaint.
    void fitToProject();

    // A part's coverage ("UV") and refraction ("RefrShading") textures for
    // the current view and frame; a collapsed group's are its merged ones.
    // False for an expanded group, which is never outlined whole.
    static bool partOverlayTextures(Project *project, const PartSP &part, OpenGL::Texture *coverage,
                                    OpenGL::Texture *refraction);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // The renderer's switches while shown once, else null; the layer owns
    // them.
    DebugControls *debugControls() const;

    // The pan and zoom layer and the handles point at it.
    ViewTransform viewTransform;

Q_SIGNALS:
    void partSelected(const Prax::PartSP &part, bool add);

public Q_SLOTS:
    void updateLayer();
    void hideOverlaysTemporarily();
    void showOverlaysTemporarily();
    void showDebugControls(bool show);

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    // A press no handle takes is left unaccepted: the layer never grabs
    // the mouse for a click.
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    // Materials, swatches and textures of this project dropped on a part;
    // files are only logged.
    void dragEnterEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragLeaveEvent(QGraphicsSceneDragDropEvent *event) override;
    void dropEvent(QGraphicsSceneDragDropEvent *event) override;
    virtual void clearHover();

private:
    void drawOverlays(const QMatrix4x4 &modelView);
    // The lens mapping on a picture of size w x h.
    static QPoint distortedPixel(const QPoint &pixel, int w, int h, float k);

    ProjectController *m_controller;
    ProjectRenderer *m_renderer = nullptr;
    QSharedPointer<Project> m_project;
    PartSP m_hoveredPart;
    QVector<PartSP> m_selectedParts;
    // Rendered on first read when owed: reads are const.
    mutable QImage m_objectIDImage;
    mutable bool m_objectIDsOwed = false;
    bool m_overlaysShown = true;
    bool m_projectDrawn = false;
    bool m_overlaysHiddenTemporarily = false;
    QPoint m_rubberBandStart;
    QPoint m_rubberBandEnd;
    int m_rubberBandState = 0;
    QVector<ViewerHandle *> m_handles;
    ViewerHandle *m_grabbedHandle = nullptr;
    float m_lensDistortion = 0.0f;
    // A top-level window, so not a child: deleted with the layer.
    QPointer<DebugControls> m_debugControls;
};

} // namespace Prax
