/*
 * Turns Qt values into bytes for a content hash. The stream operators split a value into its
 * numbers and pass these to the small append functions, which all end in appendUInt32, except that
 * a nested hash goes in by its 64-bit value. The order of the appends is part of the result, so
 * reordering them changes every hash built on them.
 */
#include "Model/objects/vkHashOperators.h"

#include <QColor>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QVector2D>
#include <QVector3D>
#include <QVector4D>
#include <QtEndian>

#include <cstring>

namespace Prax {

namespace {

void appendUInt32(Vostrek::Base::Hash &h, quint32 value)
{
    // For example, 258 goes in as the bytes 2, 1, 0, 0.
    char bytes[4];
    qToLittleEndian(value, bytes);
    h.append(bytes, 4);
}

} // namespace

void hashAppendInt32(Vostrek::Base::Hash &h, qint32 value)
{
    appendUInt32(h, quint32(value));
}

void hashAppendFloat(Vostrek::Base::Hash &h, float value)
{
    // Copies the bit pattern and does not round: 0.0f and -0.0f compare equal but feed different
    // bytes.
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    appendUInt32(h, bits);
}

void hashAppendBool(Vostrek::Base::Hash &h, bool value)
{
    appendUInt32(h, value ? 1u : 0u);
}

void hashAppendHash(Vostrek::Base::Hash &h, const Vostrek::Base::Hash &other)
{
    h.append(other.value());
}

Vostrek::Base::Hash &operator<<(Vostrek::Base::Hash &h, const QColor &color)
{
    hashAppendFloat(h, float(color.redF()));
    hashAppendFloat(h, float(color.greenF()));
    hashAppendFloat(h, float(color.blueF()));
    hashAppendFloat(h, float(color.alphaF()));
    return h;
}

Vostrek::Base::Hash &operator<<(Vostrek::Base::Hash &h, const QVector2D &v)
{
    hashAppendFloat(h, v.x());
    hashAppendFloat(h, v.y());
    return h;
}

Vostrek::Base::Hash &operator<<(Vostrek::Base::Hash &h, const QVector3D &v)
{
    hashAppendFloat(h, v.x());
    hashAppendFloat(h, v.y());
    hashAppendFloat(h, v.z());
    return h;
}

Vostrek::Base::Hash &operator<<(Vostrek::Base::Hash &h, const QVector4D &v)
{
    hashAppendFloat(h, v.x());
    hashAppendFloat(h, v.y());
    hashAppendFloat(h, v.z());
    hashAppendFloat(h, v.w());
    return h;
}

Vostrek::Base::Hash &operator<<(Vostrek::Base::Hash &h, const QSize &size)
{
    hashAppendInt32(h, size.width());
    hashAppendInt32(h, size.height());
    return h;
}

Vostrek::Base::Hash &operator<<(Vostrek::Base::Hash &h, const QPointF &point)
{
    // The coordinates are doubles, so points that differ only beyond float precision feed the same
    // bytes.
    hashAppendFloat(h, float(point.x()));
    hashAppendFloat(h, float(point.y()));
    return h;
}

Vostrek::Base::Hash &operator<<(Vostrek::Base::Hash &h, const QString &text)
{
    for (const QChar c : text)
        appendUInt32(h, c.unicode());
    return h;
}

} // namespace Prax
