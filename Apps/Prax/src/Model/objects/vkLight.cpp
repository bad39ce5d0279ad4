/*
 * Answers the three keys a light keeps for itself and leaves every other key to ZarnObject. There
 * is no key for effectiveLocked, so writing "locked" changes the light's own lock and nothing
 * else.
 */
#include "Model/objects/vkLight.h"

namespace Prax {

void Light::setProperty(const QString &key, const QVariant &value)
{
    if (key == QLatin1String("groupIdents"))
        groupIdents = value.toString();
    else if (key == QLatin1String("hidden"))
        hidden = value.toBool();
    else if (key == QLatin1String("locked"))
        locked = value.toBool();
    else
        ZarnObject::setProperty(key, value);
}

QVariant Light::property(const QString &key) const
{
    if (key == QLatin1String("groupIdents"))
        return groupIdents;
    if (key == QLatin1String("hidden"))
        return hidden;
    if (key == QLatin1String("locked"))
        return locked;
    return ZarnObject::property(key);
}

} // namespace Prax
