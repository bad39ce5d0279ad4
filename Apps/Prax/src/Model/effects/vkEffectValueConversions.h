#pragma once

#include <property/vkPropertyValueTypes.h>

#include <QColor>
#include <QGenericMatrix>
#include <QPointF>
#include <QVariant>
#include <QVector2D>
#include <QVector3D>
#include <QVector4D>

// Readers of effect-parameter values. A value may be the typed value an
// editor set, a float set by code, or the text form in which project and
// effect files carry it; each conversion accepts all of them. A float
// fills every component; a double is not a float here and goes through
// QVariant's own conversion.
namespace Prax {

QVector2D toVector2D(const QVariant &value);
QVector3D toVector3D(const QVariant &value);
QVector4D toVector4D(const QVariant &value);
// A 3-component vector gives alpha 0, not 1; invalid when nothing fits.
QColor toColor(const QVariant &value);
// The identity for anything that is neither text nor a matrix.
QMatrix3x3 toMatrix3x3(const QVariant &value);
// Text is the choice's name; anything else unknown gives an empty choice.
Vostrek::PropertyUI::TextureChoice toTextureChoice(const QVariant &value);
QPointF toPointF(const QVariant &value);

} // namespace Prax
