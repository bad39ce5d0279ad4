#pragma once

#include <QString>

namespace Prax {

class Effect;

// Maker of the effects of one type. Constructing a factory registers it
// with the EffectRegistry, which keeps it until the process ends; a
// factory is never unregistered.
class EffectFactory
{
public:
    EffectFactory(const QString &identifier, const QString &name);
    EffectFactory(const EffectFactory &) = delete;
    EffectFactory &operator=(const EffectFactory &) = delete;
    virtual ~EffectFactory();

    // The type identifier under which projects store the effect.
    const QString &identifier() const { return m_identifier; }
    // The display name of the type.
    const QString &name() const { return m_name; }

    // A new effect owned by the caller, or null.
    virtual Effect *create() = 0;

private:
    QString m_identifier;
    QString m_name;
};

} // namespace Prax
