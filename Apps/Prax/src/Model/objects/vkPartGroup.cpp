/*
 * Adds the key "collapsed" to those of Part; "opacity", for example, falls through to Part, and
 * keys unknown there reach ZarnObject.
 */
#include "Model/objects/vkPartGroup.h"

namespace Prax {

void PartGroup::setProperty(const QString &key, const QVariant &value)
{
    if (key == QLatin1String("collapsed"))
        collapsed = value.toBool();
    else
        Part::setProperty(key, value);
}

QVariant PartGroup::property(const QString &key) const
{
    if (key == QLatin1String("collapsed"))
        return collapsed;
    return Part::property(key);
}

} // namespace Prax
