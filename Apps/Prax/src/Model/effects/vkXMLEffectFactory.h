#pragma once

#include "Model/effects/vkEffectFactory.h"

namespace Prax {

class BasicEffectDefinition;

// Makes basic effects from a definition read from an effect file. The
// definition lives as long as the factory, until the process ends.
class XMLEffectFactory : public EffectFactory
{
public:
    XMLEffectFactory(const QString &identifier, const QString &name, BasicEffectDefinition *definition);

    // A basic effect named and identified by this factory, seeded with
    // every parameter default; never null.
    Effect *create() override;

    BasicEffectDefinition *definition() const { return m_definition; }

private:
    BasicEffectDefinition *m_definition;
};

} // namespace Prax
