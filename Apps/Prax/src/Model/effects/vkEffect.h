#pragma once

#include "Model/objects/vkModelFwd.h"
#include "Model/objects/vkZarnObject.h"

#include <vkHash.h>

#include <QVector>

namespace Vostrek {
namespace PropertyUI {
class Property;
}
} // namespace Vostrek

namespace Prax {

class CompiledEffect;
class EffectContext;

// One image operation of a filter. Effects of a type are made by the
// type's factory through the EffectRegistry and shared as EffectSP; the
// renderer compiles one CompiledEffect per type (keyed by zarnIdentifier)
// and executes each enabled effect pass by pass on its GL thread.
class Effect : public ZarnObject
{
public:
    Effect() = default;
    // Copies the flags; the type identifier stays empty as for every copy.
    Effect(const Effect &other);
    Effect &operator=(const Effect &) = delete;
    ~Effect() override = default;

    void setProperty(const QString &key, const QVariant &value) override;
    QVariant property(const QString &key) const override;
    // Identity and the enabled flag; expanded is only a view state.
    Vostrek::Base::Hash hash() const override;

    // A new copy owned by the caller.
    virtual Effect *clone() const = 0;
    // Descriptions of the editable values in display order. They belong to
    // the effect (or its type); callers never delete them.
    virtual QVector<Vostrek::PropertyUI::Property *> properties() const;
    // How often the renderer calls execute per frame.
    virtual int numPasses() const;
    // The GPU state for this effect's type, owned by the caller; null when
    // there is nothing to run.
    virtual CompiledEffect *compile();
    virtual void execute(const EffectContext &context, CompiledEffect *compiled) = 0;

    bool enabled = true;
    // Whether the editor shows the effect's panel opened.
    bool expanded = true;
};

} // namespace Prax
