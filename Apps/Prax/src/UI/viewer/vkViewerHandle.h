#pragma once

#include "UI/common/vkUIFwd.h"

#include "Model/objects/vkModelFwd.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVector2D>

class QGraphicsSceneMouseEvent;
class QPainter;
class QVariant;
class ViewTransform;

namespace Vostrek {
namespace PropertyUI {
class Property;
}
} // namespace Vostrek

namespace Prax {

// A point parameter read from any stored form: text "x y", a float f as
// (f, f), or a vector; (0, 0) for anything else.
QVector2D toVector2D(const QVariant &value);

// An on-canvas grip for a parameter of the effect selected in the effect
// editor; this base edits a point ("vec2") parameter. Values are in
// normalised image coordinates (origin lower left, y up), grip positions in
// the view layer's item coordinates (origin top left, y down). Every drag
// step is an undo step of the controller. The view layer owns its handles,
// paints them over the image and deletes them through this base. GUI
// thread only.
class ViewerHandle
{
public:
    // A handle that edits nothing; subclasses that draw by themselves.
    ViewerHandle() = default;
    ViewerHandle(ProjectController *controller, ViewTransform *viewTransform, const EffectSP &effect,
                 Vostrek::PropertyUI::Property *property);
    virtual ~ViewerHandle();

    ViewerHandle(const ViewerHandle &) = delete;
    ViewerHandle &operator=(const ViewerHandle &) = delete;

    virtual void paint(QPainter *painter);
    // The layer offers each press to its handles in order; the first that
    // accepts the event gets the moves and the release. A grip takes a
    // press within 5 pixels.
    virtual void mousePressEvent(QGraphicsSceneMouseEvent *event);
    virtual void mouseMoveEvent(QGraphicsSceneMouseEvent *event);
    virtual void mouseReleaseEvent(QGraphicsSceneMouseEvent *event);
    // The grip position(s) from the parameter, and the parameter from them.
    virtual void updatePosition();
    virtual void updateValue();
    virtual void drawHandle(QPainter *painter, const QPointF &position, const QString &label);
    // The layer is about to drop its handles while this one has the mouse:
    // a drag in progress ends here, as a release would end it.
    virtual void endDrag();

    QPointF positionFromValue(const QVector2D &value) const;
    QVector2D valueFromPosition(const QPointF &position) const;

    EffectSP effect() const { return m_effect; }
    Vostrek::PropertyUI::Property *property() const { return m_property; }
    QPointF position() const { return m_position; }

protected:
    // The parameter through the property protocol; null without an effect.
    QVariant read(const Vostrek::PropertyUI::Property *property) const;
    // One undo step "Change <label>", never merged with the one before.
    void write(const Vostrek::PropertyUI::Property *property, const QVariant &value);
    // The project's image size in pixels; (1, 1) without a project.
    QSizeF imageSize() const;
    // The effect's name, ": " and the label.
    QString label(const Vostrek::PropertyUI::Property *property) const;
    static bool hits(const QPointF &grip, const QPointF &point);

    ProjectController *m_controller = nullptr;
    ViewTransform *m_viewTransform = nullptr;
    EffectSP m_effect;
    Vostrek::PropertyUI::Property *m_property = nullptr;
    QPointF m_position;
};

} // namespace Prax
