#pragma once

#include "Model/objects/vkModelFwd.h"
#include "Model/objects/vkZarnObject.h"

#include <QVector>

namespace Prax {

// A named chain of effects that the renderer applies, in list order, to
// the finished image of a look. Effects are shared with whoever else holds
// them (editors, undo commands). GUI thread only.
class Filter : public ZarnObject
{
public:
    Filter() = default;
    Filter(const Filter &) = delete;
    Filter &operator=(const Filter &) = delete;
    ~Filter() override;

    void setProperty(const QString &key, const QVariant &value) override;
    QVariant property(const QString &key) const override;
    // Identity, enabled flag, name and the hashes of the effects in order.
    Vostrek::Base::Hash hash() const override;

    // Fixed at true so that a new filter hashes the same on every run;
    // only the hash reads it.
    bool enabled = true;
    // In the order they run; never holds a null handle when set through
    // the property protocol.
    QVector<EffectSP> effects;
};

} // namespace Prax
