/*
 * Holds the parameters, named shader sources and passes of one effect type, and deletes the
 * parameters and passes with itself. Parameters and passes keep the order in which they were
 * added, and that order numbers the passes.
 */
#include "Model/effects/vkBasicEffectDefinition.h"

#include <property/vkProperty.h>

namespace Prax {

BasicEffectDefinition::BasicEffectDefinition()
{
    auto *enabled = new Vostrek::PropertyUI::Property(QStringLiteral("enabled"), QStringLiteral("Enabled"),
                                                      Vostrek::PropertyUI::kPropertyTypeBoolean);
    enabled->setHint(Vostrek::PropertyUI::kPropertyHintFullWidth, true);
    // This name does not begin with "u", so BasicEffect leaves its value to Effect.
    m_parameters.append(enabled);
}

BasicEffectDefinition::~BasicEffectDefinition()
{
    qDeleteAll(m_passes);
    qDeleteAll(m_parameters);
}

void BasicEffectDefinition::addParameter(Vostrek::PropertyUI::Property *parameter)
{
    // Null is dropped here, so code walking the list can dereference the entries unchecked.
    if (parameter)
        m_parameters.append(parameter);
}

void BasicEffectDefinition::setShaderSource(const QString &sourceName, const QString &source)
{
    m_shaderSources.insert(sourceName, source);
}

QString BasicEffectDefinition::shaderSource(const QString &sourceName) const
{
    return m_shaderSources.value(sourceName);
}

void BasicEffectDefinition::addPass(Pass *pass)
{
    if (pass)
        m_passes.append(pass);
}

int BasicEffectDefinition::numPasses() const
{
    return int(m_passes.size());
}

QVector<Vostrek::PropertyUI::Property *> BasicEffectDefinition::properties() const
{
    return m_parameters;
}

} // namespace Prax
