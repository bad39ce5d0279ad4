#pragma once

#include "Model/vkPart.h"

namespace Prax {

// A folder of the part tree. It is a part itself, so looks hold a state for
// it and it can carry a material for the parts below it.
class PartGroup : public Part
{
public:
    PartGroup() = default;
    ~PartGroup() override = default;

    void setProperty(const QString &key, const QVariant &value) override;
    QVariant property(const QString &key) const override;

    // Shown closed; a collapsed group also hands its material down.
    bool collapsed = false;
};

} // namespace Prax
