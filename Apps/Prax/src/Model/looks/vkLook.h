#pragma once

#include "Model/objects/vkModelFwd.h"
#include "Model/objects/vkZarnObject.h"

#include <vkHash.h>

#include <QString>
#include <QVector4D>
#include <QVector>

namespace Prax {

class LightState;

// One variation of the product: a state for every part, part group, light
// and light group of the project, and the filter shown over the image.
// The states are the look's own (copies get new ones); parts, lights,
// materials and the filter are shared. Derived values of the states
// (enabled, effective colour, effective material) are recomputed by the
// update operations, never saved. GUI thread only.
class Look : public ZarnObject
{
public:
    // "_working_": the name of a project's working look (identifier 0).
    static const QString &kWorkingLookName;

    using LightFlagReader = bool (LightState::*)() const;
    using PartTreeNode = TreeObjectNode<PartSP, PartGroupSP>;
    using LightTreeNode = TreeObjectNode<LightSP, LightSP>;

    Look() = default;
    // Same name and identifier, new copies of the states, the same filter.
    Look(const Look &other);
    Look &operator=(const Look &) = delete;
    ~Look() override;

    // Replaces the states by copies of other's and takes its filter; the
    // name, identifiers and thumbnail of this look stay.
    void copyFrom(const Look &other);
    // A copy named from pattern ("%1 copy") and unique among the project's
    // looks, with a fresh identifier. The caller adds it to the project.
    LookSP duplicate(IProject *project, const QString &pattern) const;
    // Default states for every object of the project, in project order.
    void initFromProject(IProject *project);

    // First state whose part (or light) is that very object; null if none.
    PartStateSP stateForPart(const PartSP &part) const;
    LightStateSP stateForLight(const LightSP &light) const;

    // Starts at 0, not at the identity: a look and its copies hash alike.
    Vostrek::Base::Hash hash() const override;

    void setProperty(const QString &key, const QVariant &value) override;
    QVariant property(const QString &key) const override;

    // The look with identifier 1, or null.
    static LookSP getOriginalLook(const QVector<LookSP> &looks);

    // Mute and solo into the enabled flags of light, part and part-group
    // states (light-group states keep theirs).
    void updateEnabledState(IProject *project);
    // Intensity times colour, multiplied down the light tree.
    void updateEffectiveColors(IProject *project);
    void updateEffectiveColors(LightTreeNode *node, QVector4D parentColor);
    // Own materials, or the material of a collapsed group above.
    void updateEffectiveMaterials(IProject *project);
    void updateEffectiveMaterials(PartTreeNode *node, MaterialSP inherited);
    // The flag is set on the state or on the state of a light group that
    // encloses its light in the tree under root.
    bool queryLightState(LightTreeNode *root, const LightStateSP &state, LightFlagReader flag) const;

    QVector<PartStateSP> partStates;
    QVector<PartStateSP> partGroupStates;
    QVector<LightStateSP> lightStates;
    QVector<LightStateSP> lightGroupStates;
    FilterSP filter;
};

} // namespace Prax
