/*
 * Builds basic effects that share one definition, then gives each its identity, its name and its
 * starting values.
 */
#include "Model/effects/vkXMLEffectFactory.h"

#include "Model/effects/vkBasicEffect.h"
#include "Model/effects/vkBasicEffectDefinition.h"

#include <property/vkProperty.h>

namespace Prax {

XMLEffectFactory::XMLEffectFactory(const QString &identifier, const QString &name,
                                   BasicEffectDefinition *definition)
    : EffectFactory(identifier, name)
    , m_definition(definition)
{
}

Effect *XMLEffectFactory::create()
{
    auto *effect = new BasicEffect(m_definition);
    effect->zarnIdentifier = identifier();
    effect->name = name();
    for (const Vostrek::PropertyUI::Property *description : m_definition->properties()) {
        // A null default is passed over, so that parameter is left without a value set here.
        if (!description->defaultValue.isNull())
            effect->setProperty(description->name, description->defaultValue);
    }
    return effect;
}

} // namespace Prax
