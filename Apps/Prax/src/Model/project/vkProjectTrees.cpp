/*
 * Folds the settings of part and light groups into their members by walking the trees from the
 * root down. Each group is folded into its direct children before the walk enters them, so a
 * nested group already carries what its ancestors gave it when its own turn comes. The states are
 * changed in place in the look, so a second run over the same look would multiply the light
 * intensities and colours again.
 */
#include "Model/project/vkProjectTrees.h"

#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"

namespace Prax {

namespace {

bool isCollapsed(const PartTreeNode *node)
{
    return node->groupObject && node->groupObject->collapsed;
}

// A group is looked up through its part base pointer, so its state comes from the same
// stateForPart call as an item's.
PartSP partOf(const PartTreeNode *node)
{
    return node->isItem ? node->item : PartSP(node->groupObject);
}

LightSP lightOf(const LightTreeNode *node)
{
    return node->isItem ? node->item : node->groupObject;
}

// Components as reals from 0 to 1, multiplied one by one.
QColor multiplied(const QColor &a, const QColor &b)
{
    return QColor::fromRgbF(a.redF() * b.redF(), a.greenF() * b.greenF(), a.blueF() * b.blueF(),
                            a.alphaF() * b.alphaF());
}

// Flags move one way only: an enabled, unmuted or unsoloed group leaves the child's own setting
// alone.
template <class State>
void combineFlags(const State &group, State &child)
{
    if (!group.enabled)
        child.enabled = false;
    if (group.mute)
        child.mute = true;
    if (group.solo)
        child.solo = true;
}

} // namespace

bool isSameCollapseState(const PartTreeNode *a, const PartTreeNode *b)
{
    if (!a || !b)
        return !a && !b;
    // Items have no collapse state. Testing a is enough, because isSameTree only passes pairs of
    // the same kind.
    if (a->isItem)
        return true;
    return isCollapsed(a) == isCollapsed(b);
}

void flattenLightGroupStates(Look &look, const LightTreeNode *node)
{
    if (!node || node->isItem)
        return;
    const LightStateSP groupState = node->groupObject ? look.stateForLight(node->groupObject) : LightStateSP();
    for (const LightTreeNode *child : node->children) {
        if (groupState) {
            const LightSP light = lightOf(child);
            // The group's own state is never folded into itself.
            const LightStateSP childState = light ? look.stateForLight(light) : LightStateSP();
            if (childState && childState != groupState) {
                combineFlags(*groupState, *childState);
                // With an outer group at 0.5, an inner group at 0.5 and a light at 0.8, the inner
                // group becomes 0.25 first and the light then 0.2.
                childState->intensity *= groupState->intensity;
                childState->color = multiplied(childState->color, groupState->color);
            }
        }
        flattenLightGroupStates(look, child);
    }
}

void flattenPartGroupStates(Look &look, const PartTreeNode *node, bool passMaterial)
{
    if (!node || node->isItem)
        return;
    const PartStateSP groupState = node->groupObject ? look.stateForPart(node->groupObject) : PartStateSP();
    for (const PartTreeNode *child : node->children) {
        // A group without a state has nothing to hand down, so its own collapse is ignored and
        // only the flag from above travels on.
        if (!groupState) {
            flattenPartGroupStates(look, child, passMaterial);
            continue;
        }
        // Once set, the flag stays set for the whole subtree, so an expanded group inside a
        // collapsed one still passes on the material it was just given.
        const bool pass = isCollapsed(node) || passMaterial;
        const PartSP part = partOf(child);
        const PartStateSP childState = part ? look.stateForPart(part) : PartStateSP();
        if (childState && childState != groupState) {
            combineFlags(*groupState, *childState);
            if (pass) {
                childState->material = groupState->material;
                childState->effectiveMaterial = groupState->effectiveMaterial;
            }
        }
        flattenPartGroupStates(look, child, pass);
    }
}

} // namespace Prax
