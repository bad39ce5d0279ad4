/*
 * Stores a look's settings for one light and answers property access for both the state and its
 * light. A key is tried against the state's own fields, then the colour components, and last the
 * light, so the state's fields win over equal names in the light.
 */
#include "Model/looks/vkLightState.h"

#include "Model/objects/vkHashOperators.h"
#include "Model/objects/vkLight.h"
#include "Model/settings/vkColorKeys.h"
#include "Model/settings/vkSettingsNames.h"

#include <utility>

namespace Prax {

LightState::LightState(LightSP light_)
    : light(std::move(light_))
{
}

// The members are listed by hand: one added to the class but not here would take its default value
// in every copied look.
LightState::LightState(const LightState &other)
    : Object()
    , light(other.light)
    , enabled(other.enabled)
    , mute(other.mute)
    , solo(other.solo)
    , color(other.color)
    , intensity(other.intensity)
    , effectiveColor(other.effectiveColor)
{
}

void LightState::setProperty(const QString &key, const QVariant &value)
{
    if (key == QLatin1String("enabled"))
        enabled = value.toBool();
    else if (key == QLatin1String("mute"))
        mute = value.toBool();
    else if (key == QLatin1String("solo"))
        solo = value.toBool();
    else if (key == QLatin1String("color"))
        color = value.value<QColor>();
    else if (key == QLatin1String("intensity"))
        intensity = value.toFloat();
    else if (ColorKeys::setComponent(color, key, value))
        return;
    else if (light)
        light->setProperty(key, value);
}

QVariant LightState::property(const QString &key) const
{
    if (key == QLatin1String("enabled"))
        return enabled;
    if (key == QLatin1String("mute"))
        return mute;
    if (key == QLatin1String("solo"))
        return solo;
    if (key == QLatin1String("color"))
        return color;
    if (key == QLatin1String("intensity"))
        return intensity;
    // An invalid variant means that the key names no colour component, and the search goes on.
    const QVariant component = ColorKeys::component(color, key);
    if (component.isValid())
        return component;
    if (key == QLatin1String("light"))
        return QVariant::fromValue(light);
    return light ? light->property(key) : QVariant();
}

Vostrek::Base::Hash LightState::hash() const
{
    Vostrek::Base::Hash h = light ? light->hash() : Vostrek::Base::Hash();
    hashAppendBool(h, enabled);
    h << effectiveColor;
    // Part of the hash, so that a change of this setting alone gives a different value.
    hashAppendBool(h, displaySRGB());
    return h;
}

} // namespace Prax
