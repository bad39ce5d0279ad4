/*
 * Keeps a list of factory pointers and turns a key into a new effect through them. Factories enter
 * and leave the list from their base class's constructor and destructor. Creating an effect means
 * looking up its factory, letting that build the object and stamping the result.
 */
#include "Model/effects/vkEffectRegistry.h"

#include "Model/effects/vkEffect.h"
#include "Model/effects/vkEffectFactory.h"

namespace Prax {

EffectRegistry *EffectRegistry::Instance()
{
    // Never destroyed: factories registered from static objects may outlive
    // any order of destruction at exit.
    static EffectRegistry *s_instance = new EffectRegistry;
    return s_instance;
}

void EffectRegistry::registerEffect(EffectFactory *factory)
{
    // Only the pointer may be stored here: the call comes from the EffectFactory constructor,
    // before the derived part exists, so create() cannot be called yet.
    if (factory)
        m_factories.append(factory);
}

void EffectRegistry::unregisterEffect(EffectFactory *factory)
{
    m_factories.removeAll(factory);
}

EffectFactory *EffectRegistry::findEffect(const QString &key) const
{
    // Two loops, so that an identifier match on a later factory beats a name match on an earlier
    // one.
    for (EffectFactory *factory : m_factories) {
        if (factory->identifier() == key)
            return factory;
    }
    for (EffectFactory *factory : m_factories) {
        if (factory->name() == key)
            return factory;
    }
    return nullptr;
}

EffectSP EffectRegistry::createEffect(const QString &key) const
{
    EffectFactory *factory = findEffect(key);
    if (!factory)
        return EffectSP();
    Effect *effect = factory->create();
    if (!effect)
        return EffectSP();
    EffectSP handle(effect);
    handle->zarnIdentifier = factory->identifier();
    return handle;
}

} // namespace Prax
