#pragma once

#include "UI/controller/vkProjectController.h"
#include "UI/common/vkUIFwd.h"

#include "Model/objects/vkModelFwd.h"

#include <QGraphicsItem>
#include <QModelIndex>
#include <QObject>
#include <QPointF>
#include <QVector>

class QGraphicsProxyWidget;
class QGraphicsView;

namespace Vostrek {
namespace UI {
class ColorWheel;
}
} // namespace Vostrek

namespace Prax {

class ButtonItem;

// One swatch of the material picker, centred on its position: the
// material's thumbnail, drawn larger while current. A child item of the
// picker, which deletes it when it rebuilds its grid. GUI thread only.
class MaterialItem : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
    Q_PROPERTY(QPointF pos READ pos WRITE setPos)

public:
    MaterialItem(MaterialSP material, QGraphicsItem *parent);

    MaterialSP material() const { return m_material; }
    bool isCurrent() const { return m_current; }
    // Repaints only on a change.
    void setCurrent(bool current);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

Q_SIGNALS:
    void clicked();
    void doubleClicked();
    void removed();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;

private:
    MaterialSP m_material;
    bool m_current = false;
    QPointF m_pressPos;
    // A drag-to-remove gesture; nothing starts one yet, so a release is
    // always a click.
    bool m_moved = false;
    bool m_removeBadge = false;
};

// The floating swatch grid over the viewer's image: the materials valid for
// the selected parts, the current one marked, a colour wheel above it for
// the current material's colour and, in the editing mode, an add slot at
// the end. It fades in and out. Lives in the viewer's scene, which owns it;
// the controller and the view belong to the project window. GUI thread.
class MaterialPicker : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)

public:
    // Grid pitch in both directions, and swatches per row at most.
    static const int kPitch = 48;
    static const int kPerRow = 12;

    // Adds itself to the view's scene, hidden and transparent.
    MaterialPicker(ProjectController *controller, QGraphicsView *view);
    ~MaterialPicker() override;

    // Rebuilds the grid: materials that are not swatch-editable first, the
    // rest after them, each group in the given order. No current material
    // afterwards.
    void setMaterials(QVector<MaterialSP> materials);
    // Fades in (at the lower middle of the view) or out; nothing more when
    // it is already so, but for taking its place in the view again.
    void setShown(bool shown);
    bool isShown() const { return m_shown; }

    MaterialSP currentMaterial() const { return m_currentMaterial; }
    QVector<MaterialItem *> items() const { return m_items; }
    ButtonItem *addButton() const { return m_addButton; }
    Vostrek::UI::ColorWheel *colorWheel() const { return m_colorWheel; }
    QGraphicsProxyWidget *colorWheelProxy() const { return m_colorWheelProxy; }
    // The first swatch-editable swatch's centre when the grid holds both
    // kinds, else (0, 0).
    QPointF dividerPos() const { return m_dividerPos; }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // The display and storage forms of a colour component when input
    // colours are sRGB, in single precision.
    static float linearToSRGB(float c);
    static float sRGBToLinear(float c);

public Q_SLOTS:
    // Marks the material's swatches; emits nothing.
    void selectMaterial(Prax::MaterialSP material);
    // Step through the grid, wrapping, and emit materialSelected; nothing
    // with fewer than two swatches or when no swatch is current.
    void selectPreviousMaterial();
    void selectNextMaterial();

Q_SIGNALS:
    void materialSelected(Prax::MaterialSP material);
    void materialDoubleClicked(Prax::MaterialSP material);
    void materialAdded(const QVector<Prax::MaterialSP> &materials);
    void materialRemoved(Prax::MaterialSP material);
    void beginColorChange();
    void endColorChange();
    void addMaterialClicked();

private Q_SLOTS:
    void hideAnimationFinished();
    void materialsChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void thumbnailChanged(Prax::MaterialSP material);
    void propertyChanged(Prax::ObjectSP object, QString name);
    void hsvChanged(float hue, float saturation, float value);
    void editModeChanged(Prax::Mode mode);
    void updateColorWheel();

protected:
    // Follows the view's resizes.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Remembers where the user dragged it, in the view's proportions.
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragLeaveEvent(QGraphicsSceneDragDropEvent *event) override;
    void dropEvent(QGraphicsSceneDragDropEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    void itemClicked(MaterialItem *item);
    void itemDoubleClicked(MaterialItem *item);
    void itemRemoved(MaterialItem *item);
    void stepTo(int offset);
    int addSlots() const;
    // The materials of a drag this window's project owns, else empty.
    QVector<MaterialSP> droppedMaterials(const QGraphicsSceneDragDropEvent *event) const;
    static QPointF slotPosition(int index, int slotCount, int perRow, int extraRows);
    // Puts it at its place in the view, whole inside the view where it
    // fits.
    void placeInView();

    ProjectController *m_controller;
    QGraphicsView *m_view;
    // Where it sits, as fractions of the view's width and height: the lower
    // middle, until the user drags it elsewhere.
    QPointF m_place{0.5, 0.8};
    bool m_placing = false;
    Vostrek::UI::ColorWheel *m_colorWheel = nullptr;
    QGraphicsProxyWidget *m_colorWheelProxy = nullptr;
    QVector<MaterialItem *> m_items;
    ButtonItem *m_addButton = nullptr;
    MaterialSP m_currentMaterial;
    bool m_shown = false;
    QPointF m_dividerPos;
};

} // namespace Prax
