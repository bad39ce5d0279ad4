#pragma once

#include "Model/objects/vkModelFwd.h"
#include "Model/objects/vkObject.h"

#include <vkHash.h>

#include <QColor>

namespace Prax {

// What one look says about one part or part group. Keys it does not know
// go to the shared part, which every look sees. Owned by its look.
class PartState : public Object
{
public:
    explicit PartState(PartSP part);
    // Shares the part and the materials; the recorded origin stays behind.
    PartState(const PartState &other);
    ~PartState() override = default;

    void setProperty(const QString &key, const QVariant &value) override;
    QVariant property(const QString &key) const override;

    // mute and solo enter only through enabled, once the look resolved them.
    virtual Vostrek::Base::Hash hash() const;

    // White without an effective material, else its swatch's or own colour.
    QColor effectiveColor() const;

    PartSP part;
    // Drawn in this look; recomputed by the look from mute, solo and tree.
    bool enabled = true;
    bool mute = false;
    bool solo = false;
    MaterialSP material;
    // What the renderer draws: a collapsed group's material or material.
    MaterialSP effectiveMaterial;
};

} // namespace Prax
