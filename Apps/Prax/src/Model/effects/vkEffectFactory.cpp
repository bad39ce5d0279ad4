#include "Model/effects/vkEffectFactory.h"

#include "Model/effects/vkEffectRegistry.h"

namespace Prax {

EffectFactory::EffectFactory(const QString &identifier, const QString &name)
    : m_identifier(identifier)
    , m_name(name)
{
    EffectRegistry::Instance()->registerEffect(this);
}

EffectFactory::~EffectFactory()
{
    // The registry does not own its factories; a destroyed one must not
    // stay behind as a dangling entry.
    EffectRegistry::Instance()->unregisterEffect(this);
}

} // namespace Prax
