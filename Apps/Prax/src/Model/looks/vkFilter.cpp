/*
 * Gives a chain of effects its property access and its hash. Keys not handled here go on to
 * ZarnObject, for reading as for writing. The hash calls every effect without a null check and so
 * relies on setProperty() dropping null handles.
 */
#include "Model/looks/vkFilter.h"

#include "Model/effects/vkEffect.h"
#include "Model/looks/vkLookHelpers.h"
#include "Model/objects/vkHashOperators.h"

#include <QByteArray>
#include <QVariantList>

namespace Prax {

Filter::~Filter() = default;

void Filter::setProperty(const QString &key, const QVariant &value)
{
    if (key == QLatin1String("enabled")) {
        enabled = value.toBool();
    } else if (key == QLatin1String("effects")) {
        // The list is replaced, not extended; a value that cannot be read as a list leaves the
        // filter without effects.
        effects.clear();
        const QVariantList list = value.toList();
        for (const QVariant &element : list) {
            // An element without an effect would be unusable to the hash,
            // the renderer and the editors alike.
            const EffectSP effect = element.value<EffectSP>();
            if (effect)
                effects.append(effect);
        }
    } else {
        ZarnObject::setProperty(key, value);
    }
}

QVariant Filter::property(const QString &key) const
{
    if (key == QLatin1String("effects"))
        return toVariantList(effects);
    return ZarnObject::property(key);
}

Vostrek::Base::Hash Filter::hash() const
{
    Vostrek::Base::Hash h = ZarnObject::hash();
    hashAppendBool(h, enabled);
    const QByteArray utf8 = name.toUtf8();
    h.append(utf8.constData(), int(utf8.size()));
    // The effects get a hash of their own, which enters the result as one value even when the list
    // is empty.
    Vostrek::Base::Hash effectsHash;
    for (const EffectSP &effect : effects)
        effectsHash.append(effect->hash().value());
    h.append(effectsHash.value());
    return h;
}

} // namespace Prax
