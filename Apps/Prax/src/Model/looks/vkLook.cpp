/*
 * Holds a look's states for parts, lights and their groups, and derives from them what is finally
 * shown. The update methods write results into the states: enabled flags from mute and solo,
 * colours multiplied down the light tree, materials handed down from collapsed groups. They take
 * the trees from the project and find the state for each tree object by its handle. The hash reads
 * those results, so the updates have to run before it.
 */
#include "Model/looks/vkLook.h"

#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLookHelpers.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkIProject.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkTreeObjectNode.h"
#include "Model/objects/vkZarnObjectHelpers.h"

#include <QColor>
#include <QRegExp>

namespace Prax {

// A reference, so that it is bound before any dynamic initialisation runs.
const QString &Look::kWorkingLookName = Prax::kWorkingLookName;

namespace {

// Intensity times colour. The intensity is widened to double for the
// product and the result rounded to float, as the renderer expects.
QVector4D lightColor(const LightState &state)
{
    // Intensity 0.5 with pure red gives (0.5, 0, 0, 1). The fourth component stays 1 whatever the
    // intensity, so multiplying down the tree leaves it alone.
    const double intensity = state.intensity;
    return QVector4D(float(intensity * state.color.redF()), float(intensity * state.color.greenF()),
                     float(intensity * state.color.blueF()), 1.0f);
}

} // namespace

Look::Look(const Look &other)
    : ZarnObject(other)
{
    copyFrom(other);
}

Look::~Look() = default;

// States are copied one by one, so that editing one look leaves the other unchanged; the filter is
// shared between both.
void Look::copyFrom(const Look &other)
{
    // Copied from locals first, so that copying from itself keeps the states.
    QVector<PartStateSP> parts;
    parts.reserve(other.partStates.size());
    for (const PartStateSP &state : other.partStates)
        parts.append(PartStateSP(new PartState(*state)));
    QVector<PartStateSP> partGroups;
    partGroups.reserve(other.partGroupStates.size());
    for (const PartStateSP &state : other.partGroupStates)
        partGroups.append(PartStateSP(new PartState(*state)));
    QVector<LightStateSP> lights;
    lights.reserve(other.lightStates.size());
    for (const LightStateSP &state : other.lightStates)
        lights.append(LightStateSP(new LightState(*state)));
    QVector<LightStateSP> lightGroups;
    lightGroups.reserve(other.lightGroupStates.size());
    for (const LightStateSP &state : other.lightGroupStates)
        lightGroups.append(LightStateSP(new LightState(*state)));

    partStates = parts;
    partGroupStates = partGroups;
    lightStates = lights;
    lightGroupStates = lightGroups;
    filter = other.filter;
}

// The copy is not added to the project here. Name and identifier are unique only against the looks
// the project holds now, so the caller should add the copy before duplicating again.
LookSP Look::duplicate(IProject *project, const QString &pattern) const
{
    LookSP copy(new Look(*this));

    QString base = name;
    // Strips an earlier copy suffix so that suffixes do not pile up: "Red copy 3" gives "Red",
    // while "Red copy 3b" stays as it is, since the digits must end the name.
    const QRegExp copySuffix(QStringLiteral(" copy [0-9]+$"));
    const int at = copySuffix.indexIn(base, 0);
    if (at >= 0)
        base.truncate(at);

    const QString candidate = pattern.arg(base);
    copy->name = ZarnObjectHelpers::uniqueName(project->looks(), candidate);
    copy->identifier = ZarnObjectHelpers::uniqueIdentifier(project->looks());
    copy->filter = filter;
    copy->setThumbnail(thumbnail(), Vostrek::Base::Hash());
    return copy;
}

// Discards all present states and starts each object of the project with a default one; the filter
// is left alone.
void Look::initFromProject(IProject *project)
{
    partStates.clear();
    for (const PartSP &part : project->parts())
        partStates.append(PartStateSP(new PartState(part)));
    partGroupStates.clear();
    for (const PartGroupSP &group : project->partGroups())
        partGroupStates.append(PartStateSP(new PartState(group)));
    lightStates.clear();
    for (const LightSP &light : project->lights())
        lightStates.append(LightStateSP(new LightState(light)));
    lightGroupStates.clear();
    for (const LightSP &group : project->lightGroups())
        lightGroupStates.append(LightStateSP(new LightState(group)));
}

// Compares handles, not identifiers, so a part from another project is not found even if it is
// otherwise equal. This is why imported states must be re-pointed first.
PartStateSP Look::stateForPart(const PartSP &part) const
{
    for (const PartStateSP &state : partStates) {
        if (state->part == part)
            return state;
    }
    for (const PartStateSP &state : partGroupStates) {
        if (state->part == part)
            return state;
    }
    return PartStateSP();
}

LightStateSP Look::stateForLight(const LightSP &light) const
{
    for (const LightStateSP &state : lightStates) {
        if (state->light == light)
            return state;
    }
    for (const LightStateSP &state : lightGroupStates) {
        if (state->light == light)
            return state;
    }
    return LightStateSP();
}

Vostrek::Base::Hash Look::hash() const
{
    // Starts empty instead of from the base class, so the look's own name and identifier do not
    // count. The order of the states does.
    Vostrek::Base::Hash h;
    for (const PartStateSP &state : partStates)
        h.append(state->hash().value());
    for (const PartStateSP &state : partGroupStates)
        h.append(state->hash().value());
    for (const LightStateSP &state : lightStates)
        h.append(state->hash().value());
    for (const LightStateSP &state : lightGroupStates)
        h.append(state->hash().value());
    if (filter)
        h.append(filter->hash().value());
    return h;
}

void Look::setProperty(const QString &key, const QVariant &value)
{
    ZarnObject::setProperty(key, value);
}

QVariant Look::property(const QString &key) const
{
    if (key == QLatin1String("parts"))
        return toVariantList(partStates);
    if (key == QLatin1String("partsGroups"))
        return toVariantList(partGroupStates);
    if (key == QLatin1String("lights"))
        return toVariantList(lightStates);
    if (key == QLatin1String("lightGroups"))
        return toVariantList(lightGroupStates);
    return ZarnObject::property(key);
}

LookSP Look::getOriginalLook(const QVector<LookSP> &looks)
{
    for (const LookSP &look : looks) {
        if (look && look->identifier == 1)
            return look;
    }
    return LookSP();
}

void Look::updateEnabledState(IProject *project)
{
    LightTreeNode *lightTree = project->lightTree();

    bool anyLightSolo = false;
    // A solo on a group counts as well, since it applies to the lights inside it.
    for (const LightStateSP &state : lightStates + lightGroupStates) {
        if (state->solo) {
            anyLightSolo = true;
            break;
        }
    }
    // Mute wins over solo. With group G soloed, light A inside it and B outside, A is enabled and
    // B is not; muting A or G turns A off too. Only light states are written, not those of light
    // groups.
    for (const LightStateSP &state : lightStates) {
        const bool muted = queryLightState(lightTree, state, &LightState::isMute);
        const bool soloed = anyLightSolo ? queryLightState(lightTree, state, &LightState::isSolo) : true;
        state->enabled = !muted && soloed;
    }

    bool anyPartSolo = false;
    for (const PartStateSP &state : partStates + partGroupStates) {
        if (state->solo) {
            anyPartSolo = true;
            break;
        }
    }
    // A group's mute or solo says nothing about the parts inside it.
    for (const PartStateSP &state : partStates + partGroupStates)
        state->enabled = !state->mute && (anyPartSolo ? state->solo : true);
}

bool Look::queryLightState(LightTreeNode *root, const LightStateSP &state, LightFlagReader flag) const
{
    // The state's own flag decides first, so the tree is searched only when it is unset. Without a
    // tree nothing but this flag counts.
    if (((*state).*flag)())
        return true;
    if (!root || !state->light)
        return false;
    // A light missing from the tree has no enclosing groups.
    const LightTreeNode *node = LightTreeNode::findNode(root, state->light.data());
    if (!node)
        return false;
    // Climbs towards the root and stops at the first enclosing group with the flag set, so a flag
    // reaches through any depth of nesting.
    for (const LightTreeNode *ancestor = node->parent; ancestor; ancestor = ancestor->parent) {
        if (!ancestor->groupObject)
            continue;
        const LightStateSP groupState = stateForLight(ancestor->groupObject);
        if (groupState && ((*groupState).*flag)())
            return true;
    }
    return false;
}

void Look::updateEffectiveColors(IProject *project)
{
    if (LightTreeNode *root = project->lightTree()) {
        // White is the neutral factor, so top-level objects keep their own colour.
        updateEffectiveColors(root, QVector4D(1, 1, 1, 1));
        return;
    }
    for (const LightStateSP &state : lightStates)
        state->effectiveColor = lightColor(*state);
}

// Goes down the tree with the product so far. A white group at intensity 0.5 holding a pure red
// light at 0.5 gives the light (0.25, 0, 0, 1). A node without a state passes its parent's colour
// on unchanged.
void Look::updateEffectiveColors(LightTreeNode *node, QVector4D parentColor)
{
    QVector4D color = parentColor;
    const LightSP light = node->isItem ? node->item : node->groupObject;
    // A node without an object matches no state, even one whose light is null.
    if (light) {
        if (const LightStateSP state = stateForLight(light)) {
            color = parentColor * lightColor(*state);
            state->effectiveColor = color;
        }
    }
    for (LightTreeNode *child : node->children)
        updateEffectiveColors(child, color);
}

void Look::updateEffectiveMaterials(IProject *project)
{
    if (PartTreeNode *root = project->partTree()) {
        updateEffectiveMaterials(root, MaterialSP());
        return;
    }
    // Without a tree there are no groups to inherit from, so each part shows its own material.
    for (const PartStateSP &state : partStates)
        state->effectiveMaterial = state->material;
}

// inherited is passed by value, so a material set at one group reaches the nodes below it but not
// its siblings.
void Look::updateEffectiveMaterials(PartTreeNode *node, MaterialSP inherited)
{
    const PartSP part = node->isItem ? node->item : PartSP(node->groupObject);
    if (part) {
        if (const PartStateSP state = stateForPart(part)) {
            if (!inherited) {
                state->effectiveMaterial = state->material;
                // Only a collapsed group hands its material down; an open one just records its
                // own. From there on the parts below show the group's material in place of theirs.
                // If the collapsed group has no material, inherited stays null and the parts keep
                // their own.
                if (!node->isItem && node->groupObject && node->groupObject->collapsed)
                    inherited = state->material;
            } else {
                state->effectiveMaterial = inherited;
            }
        }
    }
    for (PartTreeNode *child : node->children)
        updateEffectiveMaterials(child, inherited);
}

} // namespace Prax
