#pragma once

#include "Model/objects/vkZarnObject.h"

#include <QString>

namespace Prax {

// One light of the scene, or a folder of the light tree (groups are lights
// too). The project owns them; looks colour them through light states.
class Light : public ZarnObject
{
public:
    Light() = default;
    ~Light() override = default;

    void setProperty(const QString &key, const QVariant &value) override;
    QVariant property(const QString &key) const override;

    // Own lock or that of an enclosing group; written by the project only.
    bool effectiveLocked = false;
    bool locked = false;
    bool hidden = false;
    // Kept as the project file gives it and written back unchanged.
    QString groupIdents;
};

} // namespace Prax
