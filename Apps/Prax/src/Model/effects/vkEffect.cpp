/*
 * Supplies what effects have in common: two flags that can be set and read by key, a hash, one
 * editable property, a single pass and no GPU state. The key functions handle the flags themselves
 * and hand other keys to ZarnObject, so an override that adds keys should end in these versions. A
 * subclass must still supply clone() and execute() before it can be instantiated.
 */
#include "Model/effects/vkEffect.h"

#include "Model/objects/vkHashOperators.h"

#include <property/vkProperty.h>

namespace Prax {

namespace {

// The one description of the base class: it is never changed, so every
// effect may hand out the same object, which lives until the process ends.
Vostrek::PropertyUI::Property *enabledDescription()
{
    static Vostrek::PropertyUI::Property *s_description = [] {
        auto *description = new Vostrek::PropertyUI::Property(
            QStringLiteral("enabled"), QStringLiteral("Enabled"), Vostrek::PropertyUI::kPropertyTypeBoolean);
        // The hint is set inside the initialiser, which runs on the first call only, so no caller
        // sees the description without it.
        description->setHint(Vostrek::PropertyUI::kPropertyHintFullWidth, true);
        return description;
    }();
    return s_description;
}

} // namespace

Effect::Effect(const Effect &other)
    : ZarnObject(other)
    , enabled(other.enabled)
    , expanded(other.expanded)
{
}

void Effect::setProperty(const QString &key, const QVariant &value)
{
    // An invalid QVariant converts to false, so setting a flag to an empty value switches it off.
    if (key == QLatin1String("enabled"))
        enabled = value.toBool();
    else if (key == QLatin1String("expanded"))
        expanded = value.toBool();
    else
        ZarnObject::setProperty(key, value);
}

QVariant Effect::property(const QString &key) const
{
    if (key == QLatin1String("enabled"))
        return enabled;
    if (key == QLatin1String("expanded"))
        return expanded;
    return ZarnObject::property(key);
}

Vostrek::Base::Hash Effect::hash() const
{
    Vostrek::Base::Hash h = ZarnObject::hash();
    hashAppendBool(h, enabled);
    return h;
}

QVector<Vostrek::PropertyUI::Property *> Effect::properties() const
{
    return {enabledDescription()};
}

int Effect::numPasses() const
{
    return 1;
}

CompiledEffect *Effect::compile()
{
    return nullptr;
}

} // namespace Prax
