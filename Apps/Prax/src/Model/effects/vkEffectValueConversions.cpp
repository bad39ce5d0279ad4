/*
 * Turns a QVariant of uncertain type into the one type the caller needs. The functions test for
 * text first and hand it to the matching parser; the vector and colour ones then spread a float
 * and adapt related types component by component. What is left goes to QVariant's own conversion
 * or, for matrices and texture choices, becomes a default object. No error is reported, so a
 * caller cannot tell a default from a real value.
 */
#include "Model/effects/vkEffectValueConversions.h"

#include <property/vkPropertyConverters.h>

#include <QMetaType>

namespace Prax {

namespace {

bool isText(const QVariant &value)
{
    return value.userType() == QMetaType::QString;
}

bool isFloat(const QVariant &value)
{
    return value.userType() == QMetaType::Float;
}

int matrixTypeId()
{
    // The id is looked up by name and the type registered only if the name is still unknown. The
    // static keeps the result, so this happens once per process.
    static const int s_id = [] {
        const int known = QMetaType::type("QMatrix3x3");
        return known != QMetaType::UnknownType ? known : qRegisterMetaType<QMatrix3x3>("QMatrix3x3");
    }();
    return s_id;
}

int textureChoiceTypeId()
{
    static const int s_id = [] {
        const int known = QMetaType::type("Vostrek::PropertyUI::TextureChoice");
        return known != QMetaType::UnknownType
                   ? known
                   : qRegisterMetaType<Vostrek::PropertyUI::TextureChoice>("Vostrek::PropertyUI::TextureChoice");
    }();
    return s_id;
}

} // namespace

QVector2D toVector2D(const QVariant &value)
{
    if (isText(value))
        return Vostrek::PropertyUI::QVector2D_fromString(value.toString());
    // QVariant has no float-to-vector conversion and would give a zero vector, so the float is
    // spread by hand: 0.5 becomes (0.5, 0.5).
    if (isFloat(value)) {
        const float f = value.toFloat();
        return QVector2D(f, f);
    }
    return value.value<QVector2D>();
}

QVector3D toVector3D(const QVariant &value)
{
    if (isText(value))
        return Vostrek::PropertyUI::QVector3D_fromString(value.toString());
    if (isFloat(value)) {
        const float f = value.toFloat();
        return QVector3D(f, f, f);
    }
    // Missing components are filled with 0: (1, 2) becomes (1, 2, 0).
    if (value.userType() == QMetaType::QVector2D)
        return QVector3D(value.value<QVector2D>(), 0.0f);
    return value.value<QVector3D>();
}

QVector4D toVector4D(const QVariant &value)
{
    if (isText(value))
        return Vostrek::PropertyUI::QVector4D_fromString(value.toString());
    if (isFloat(value)) {
        const float f = value.toFloat();
        return QVector4D(f, f, f, f);
    }
    switch (value.userType()) {
    case QMetaType::QVector3D:
        return QVector4D(value.value<QVector3D>(), 0.0f);
    case QMetaType::QVector2D:
        return QVector4D(value.value<QVector2D>(), 0.0f, 0.0f);
    // The components come as fractions from 0 to 1, not as bytes: opaque red becomes (1, 0, 0, 1).
    case QMetaType::QColor: {
        const QColor color = value.value<QColor>();
        return QVector4D(float(color.redF()), float(color.greenF()), float(color.blueF()), float(color.alphaF()));
    }
    default:
        return value.value<QVector4D>();
    }
}

QColor toColor(const QVariant &value)
{
    using Vostrek::PropertyUI::QColor_fromRgbF;
    if (isText(value))
        return Vostrek::PropertyUI::QColor_fromString(value.toString());
    // The float fills alpha too, so 0.5 is passed on as a grey with alpha 0.5, not as an opaque
    // one.
    if (isFloat(value)) {
        const float f = value.toFloat();
        return QColor_fromRgbF(f, f, f, f);
    }
    switch (value.userType()) {
    case QMetaType::QVector4D: {
        const QVector4D v = value.value<QVector4D>();
        return QColor_fromRgbF(v.x(), v.y(), v.z(), v.w());
    }
    case QMetaType::QVector3D: {
        const QVector3D v = value.value<QVector3D>();
        return QColor_fromRgbF(v.x(), v.y(), v.z(), 0.0);
    }
    // Two components set red and green; blue and alpha are both passed as 0.
    case QMetaType::QVector2D: {
        const QVector2D v = value.value<QVector2D>();
        return QColor_fromRgbF(v.x(), v.y(), 0.0, 0.0);
    }
    default:
        return value.value<QColor>();
    }
}

QMatrix3x3 toMatrix3x3(const QVariant &value)
{
    if (isText(value))
        return Vostrek::PropertyUI::QMatrix3x3_fromString(value.toString());
    // The type must match exactly. A float is not spread over the matrix but ends in the identity
    // below.
    if (value.userType() == matrixTypeId())
        return value.value<QMatrix3x3>();
    return QMatrix3x3();
}

Vostrek::PropertyUI::TextureChoice toTextureChoice(const QVariant &value)
{
    if (isText(value))
        return Vostrek::PropertyUI::TextureChoice_fromString(value.toString());
    if (value.userType() == textureChoiceTypeId())
        return value.value<Vostrek::PropertyUI::TextureChoice>();
    return Vostrek::PropertyUI::TextureChoice();
}

QPointF toPointF(const QVariant &value)
{
    if (isText(value))
        return Vostrek::PropertyUI::QPointF_fromString(value.toString());
    // QVariant itself turns a QPoint, the form the effect reader makes for "ivec2/point", into a
    // QPointF. A float is not spread here as it is for the vectors.
    return value.value<QPointF>();
}

} // namespace Prax
