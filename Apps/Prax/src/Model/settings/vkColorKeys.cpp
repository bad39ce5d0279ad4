/*
 * Reads and writes one channel of a QColor by a one-letter key; both functions go through
 * componentIndex, so they accept exactly the same keys.
 */
#include "Model/settings/vkColorKeys.h"

#include <QtGlobal>

#include <cmath>

namespace Prax {
namespace ColorKeys {

namespace {

int componentIndex(const QString &key)
{
    // Refuses empty and longer keys, which also keeps at(0) valid; an upper-case "R" falls to the
    // default below.
    if (key.size() != 1)
        return -1;
    switch (key.at(0).unicode()) {
    case 'r':
        return 0;
    case 'g':
        return 1;
    case 'b':
        return 2;
    case 'a':
        return 3;
    default:
        return -1;
    }
}

} // namespace

bool setComponent(QColor &color, const QString &key, const QVariant &value)
{
    const int index = componentIndex(key);
    if (index < 0)
        return false;
    const float v = value.toFloat();
    // The key was recognised, so the answer is true although the colour stays as it was.
    if (std::isnan(v))
        return true;
    // A value of 1.7 is stored as 1.0 and -0.2 as 0.0.
    const qreal clamped = qBound(0.0, qreal(v), 1.0);
    switch (index) {
    case 0:
        color.setRedF(clamped);
        break;
    case 1:
        color.setGreenF(clamped);
        break;
    case 2:
        color.setBlueF(clamped);
        break;
    default:
        color.setAlphaF(clamped);
        break;
    }
    return true;
}

QVariant component(const QColor &color, const QString &key)
{
    switch (componentIndex(key)) {
    case 0:
        return double(color.redF());
    case 1:
        return double(color.greenF());
    case 2:
        return double(color.blueF());
    case 3:
        return double(color.alphaF());
    default:
        return QVariant();
    }
}

} // namespace ColorKeys
} // namespace Prax
