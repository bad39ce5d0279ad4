#pragma once

#include <QColor>
#include <QString>
#include <QVariant>

namespace Prax {
namespace ColorKeys {

// The keys "r", "g", "b" and "a" address one floating-point component of
// an object's colour. A value outside 0..1 is clamped into it (NaN is
// refused), so no object ever holds an extended-range colour. Returns
// false when key is not a component key.
bool setComponent(QColor &color, const QString &key, const QVariant &value);

// The component as a double, or an invalid QVariant for any other key.
QVariant component(const QColor &color, const QString &key);

} // namespace ColorKeys
} // namespace Prax
