#pragma once

#include <property/vkPropertyValueTypes.h>

#include <QColor>
#include <QGenericMatrix>
#include <QPointF>
#include <QString>
#include <QVector2D>
#include <QVector3D>
#include <QVector4D>

// Text forms of compound property values, shared by the project files, the
// effect definitions and the editors. Numbers are written in C-locale 'g'
// form with six significant digits and joined by single blanks; reading
// splits at every blank, so the count of parts decides the result.
namespace Vostrek {
namespace PropertyUI {

QString QPointF_toString(const QPointF &point);
QPointF QPointF_fromString(const QString &text);

QString QVector2D_toString(const QVector2D &vector);
QVector2D QVector2D_fromString(const QString &text);

QString QVector3D_toString(const QVector3D &vector);
QVector3D QVector3D_fromString(const QString &text);

QString QVector4D_toString(const QVector4D &vector);
QVector4D QVector4D_fromString(const QString &text);

// One number (grey with that alpha), three (opaque) or four numbers, else a
// colour name. Components outside 0..1 give an invalid colour.
QColor QColor_fromString(const QString &text);

// Row by row, nine numbers.
QString QMatrix3x3_toString(const QMatrix3x3 &matrix);
QMatrix3x3 QMatrix3x3_fromString(const QString &text);

QString TextureChoice_toString(const TextureChoice &choice);
TextureChoice TextureChoice_fromString(const QString &text);

// QColor::fromRgbF that refuses components outside 0..1 (or NaN) with an
// invalid colour instead of making an extended-range one: every colour of
// the project is an ordinary 0..1 colour.
QColor QColor_fromRgbF(qreal r, qreal g, qreal b, qreal a = 1.0);

} // namespace PropertyUI
} // namespace Vostrek
