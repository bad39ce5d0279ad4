#pragma once

#include "Model/effects/vkEffect.h"

#include <QMap>
#include <QString>
#include <QVariant>

namespace Prax {

class BasicEffectDefinition;

// An effect whose parameters, sources and passes come from a definition
// read from an effect file. It keeps only its own parameter values: those
// whose names begin with a lower-case "u" (the GLSL uniform names), kept
// as given, typed or as text, and converted where they are read.
class BasicEffect : public Effect
{
public:
    // The definition is shared and outlives the effect; never null.
    explicit BasicEffect(BasicEffectDefinition *definition);
    // Keeps the type identifier, by which the renderer and the project
    // files know the effect's type.
    BasicEffect(const BasicEffect &other);
    ~BasicEffect() override = default;

    void setProperty(const QString &key, const QVariant &value) override;
    QVariant property(const QString &key) const override;
    // Identity, enabled flag and the value of every listed parameter.
    Vostrek::Base::Hash hash() const override;

    Effect *clone() const override;
    QVector<Vostrek::PropertyUI::Property *> properties() const override;
    int numPasses() const override;
    // One program per pass of the definition (a BasicCompiledEffect), built
    // from the definition alone; needs a current GL context.
    CompiledEffect *compile() override;
    // Draws pass context.pass into the bound framebuffer; compiled must come
    // from compile() of an effect of the same definition.
    void execute(const EffectContext &context, CompiledEffect *compiled) override;

    BasicEffectDefinition *definition() const { return m_definition; }
    const QMap<QString, QVariant> &values() const { return m_values; }

private:
    BasicEffectDefinition *m_definition;
    QMap<QString, QVariant> m_values;
};

} // namespace Prax
