/*
 * Stores an effect's identifier and name and registers the factory with the shared EffectRegistry.
 */
#include "Model/vkEffectFactory.h"

#include "Model/vkEffectRegistry.h"

namespace Prax {

EffectFactory::EffectFactory(const QString &identifier, const QString &name)
    : m_identifier(identifier)
    , m_name(name)
{
    EffectRegistry::Instance()->registerEffect(this);
}

} // namespace Prax
