#pragma once

#include "Model/objects/vkModelFwd.h"
#include "Model/objects/vkZarnObject.h"

#include <QString>
#include <QVector>

namespace Prax {

class EffectFactory;

// The process-wide list of effect factories, filled from the effect files
// at start-up. It neither owns nor deletes the factories. Made on first
// use and never destroyed; GUI thread only, no locks.
class EffectRegistry : public ZarnObject
{
public:
    static EffectRegistry *Instance();

    EffectRegistry(const EffectRegistry &) = delete;
    EffectRegistry &operator=(const EffectRegistry &) = delete;

    // No check for duplicates; the first registered wins in lookups.
    void registerEffect(EffectFactory *factory);
    // A factory leaves the registry when it is destroyed.
    void unregisterEffect(EffectFactory *factory);
    // By type identifier first, then by display name; null if neither.
    EffectFactory *findEffect(const QString &key) const;
    // A new effect stamped with its factory's identifier, or null.
    EffectSP createEffect(const QString &key) const;

    // In registration order.
    const QVector<EffectFactory *> &factories() const { return m_factories; }

private:
    EffectRegistry() = default;
    ~EffectRegistry() override = default;

    QVector<EffectFactory *> m_factories;
};

} // namespace Prax
