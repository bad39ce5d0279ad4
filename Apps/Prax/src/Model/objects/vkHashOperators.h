#pragma once

#include <vkHash.h>

#include <QtGlobal>

class QColor;
class QPointF;
class QSize;
class QString;
class QVector2D;
class QVector3D;
class QVector4D;

// Feeding Qt values into a content hash. Every number goes in as 4 bytes,
// least significant first, so the values are the same on every platform.
namespace Prax {

Vostrek::Base::Hash &operator<<(Vostrek::Base::Hash &h, const QColor &color);
Vostrek::Base::Hash &operator<<(Vostrek::Base::Hash &h, const QVector2D &v);
Vostrek::Base::Hash &operator<<(Vostrek::Base::Hash &h, const QVector3D &v);
Vostrek::Base::Hash &operator<<(Vostrek::Base::Hash &h, const QVector4D &v);
Vostrek::Base::Hash &operator<<(Vostrek::Base::Hash &h, const QSize &size);
Vostrek::Base::Hash &operator<<(Vostrek::Base::Hash &h, const QPointF &point);
// Each UTF-16 code unit as 4 bytes; no length, so an empty text adds nothing.
Vostrek::Base::Hash &operator<<(Vostrek::Base::Hash &h, const QString &text);

void hashAppendInt32(Vostrek::Base::Hash &h, qint32 value);
void hashAppendFloat(Vostrek::Base::Hash &h, float value);
// Booleans take 4 bytes, 0 or 1, like the integers.
void hashAppendBool(Vostrek::Base::Hash &h, bool value);
// Another object's hash: its 64-bit value, 8 bytes.
void hashAppendHash(Vostrek::Base::Hash &h, const Vostrek::Base::Hash &other);

} // namespace Prax
