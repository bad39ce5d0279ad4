/*
 * Checks two things about project trees: when two light or part trees count as the same, and how
 * the states of groups in a look are folded into the states of what lies below them. The builders
 * at the top make fresh objects and wrap them in raw tree nodes, nested from the leaves up to a
 * root that each test holds in a scoped pointer. The comparison tests need only such trees. The
 * flattening tests also fill a look with states for the same objects, run the flattening over look
 * and tree, and read the results back from the look, since the states are changed in place.
 */
#include "Model/project/vkProjectTrees.h"

#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"

#include <gtest/gtest.h>

#include <QScopedPointer>

#include <functional>

using namespace Prax;

namespace {

// The name repeats the identifier so that a failure trace can tell which part was being checked.
PartSP part(const char *ident)
{
    auto p = PartSP::create();
    p->zarnIdentifier = QString::fromLatin1(ident);
    p->name = p->zarnIdentifier;
    return p;
}

PartGroupSP partGroup(int id, bool collapsed = false)
{
    auto g = PartGroupSP::create();
    g->identifier = id;
    g->collapsed = collapsed;
    return g;
}

LightSP light(const char *ident)
{
    auto l = LightSP::create();
    l->zarnIdentifier = QString::fromLatin1(ident);
    return l;
}

// A light group is held by the same type as a light. What differs is the identity that is set: a
// number here, the string identifier for a single light.
LightSP lightGroup(int id)
{
    auto g = LightSP::create();
    g->identifier = id;
    return g;
}

LightTreeNode *lItem(const LightSP &object)
{
    return new LightTreeNode(object, nullptr);
}

// The name is a parameter only so that a case can give equal groups different names and show that
// names don't count.
LightTreeNode *lGroup(const LightSP &object, const QVector<LightTreeNode *> &children, const char *name = "group")
{
    return new LightTreeNode(QString::fromLatin1(name), true, object, children, nullptr);
}

LightTreeNode *lRoot(const QVector<LightTreeNode *> &children)
{
    return new LightTreeNode(QStringLiteral("root"), true, children, nullptr);
}

PartTreeNode *pItem(const PartSP &object)
{
    return new PartTreeNode(object, nullptr);
}

PartTreeNode *pGroup(const PartGroupSP &object, const QVector<PartTreeNode *> &children)
{
    return new PartTreeNode(QStringLiteral("group"), true, object, children, nullptr);
}

PartTreeNode *pRoot(const QVector<PartTreeNode *> &children)
{
    return new PartTreeNode(QStringLiteral("root"), true, children, nullptr);
}

bool sameLights(const LightTreeNode *a, const LightTreeNode *b)
{
    return isSameTree<LightSP, LightSP>(a, b);
}

// The collapse test is an optional extra predicate; with a null pointer the trees are compared by
// structure and identifiers alone.
bool sameParts(const PartTreeNode *a, const PartTreeNode *b, bool withCollapseState)
{
    return isSameTree<PartSP, PartGroupSP>(a, b, withCollapseState ? &isSameCollapseState : nullptr);
}

struct TreeCase
{
    const char *name;
    // Builders rather than finished trees: nothing is allocated while the table is set up, and the
    // loop takes ownership of each pair as it runs. A builder may return null to stand for a
    // missing tree.
    std::function<LightTreeNode *()> first;
    std::function<LightTreeNode *()> second;
    bool same;
};

TEST(ProjectTrees, LightTreeComparison)
{
    // Each builder makes new objects: only identifiers may make trees equal.
    const auto base = [] {
        return lRoot({lGroup(lightGroup(1), {lItem(light("a")), lItem(light("b"))}, "Key"), lItem(light("c"))});
    };
    // Besides plain differences, the table separates states that are easy to confuse: a null tree
    // is not an empty root, and a group without an object is not a group whose identifier is 0,
    // though two groups without objects do match.
    const TreeCase cases[] = {
        {"two null trees", [] { return nullptr; }, [] { return nullptr; }, true},
        {"null and empty root", [] { return nullptr; }, [] { return lRoot({}); }, false},
        {"empty root and null", [] { return lRoot({}); }, [] { return nullptr; }, false},
        {"two empty roots", [] { return lRoot({}); }, [] { return lRoot({}); }, true},
        {"same structure", base, base, true},
        {"other order, other group name",
         base,
         [] {
             // The order is reversed both at the root and inside the group, so a comparison by
             // position would fail at either level.
             return lRoot({lItem(light("c")), lGroup(lightGroup(1), {lItem(light("b")), lItem(light("a"))}, "Fill")});
         },
         true},
        {"group with another identifier",
         base,
         [] { return lRoot({lGroup(lightGroup(2), {lItem(light("a")), lItem(light("b"))}), lItem(light("c"))}); },
         false},
        {"light with another exporter identifier",
         base,
         [] { return lRoot({lGroup(lightGroup(1), {lItem(light("a")), lItem(light("b"))}), lItem(light("x"))}); },
         false},
        {"light moved out of its group to the root",
         base,
         [] { return lRoot({lGroup(lightGroup(1), {lItem(light("a"))}), lItem(light("b")), lItem(light("c"))}); },
         false},
        {"light moved into another group",
         [] {
             // Both trees hold the same groups 1 and 2 and the same lights a, b and c; only the
             // parent of b differs. Comparing the sets of lights and groups without their nesting
             // would wrongly call them equal.
             return lRoot({lGroup(lightGroup(1), {lItem(light("a")), lItem(light("b"))}),
                           lGroup(lightGroup(2), {lItem(light("c"))})});
         },
         [] {
             return lRoot({lGroup(lightGroup(1), {lItem(light("a"))}),
                           lGroup(lightGroup(2), {lItem(light("c")), lItem(light("b"))})});
         },
         false},
        {"group added",
         base,
         [] {
             return lRoot({lGroup(lightGroup(1), {lItem(light("a")), lItem(light("b"))}),
                           lGroup(lightGroup(3), {lItem(light("c"))})});
         },
         false},
        {"group without object against a group with one",
         [] { return lRoot({lGroup(LightSP(), {lItem(light("a"))})}); },
         [] { return lRoot({lGroup(lightGroup(0), {lItem(light("a"))})}); },
         false},
        {"two groups without objects",
         [] { return lRoot({lGroup(LightSP(), {lItem(light("a"))})}); },
         [] { return lRoot({lGroup(LightSP(), {lItem(light("a"))})}); },
         true},
        {"items and groups differ in kind",
         [] { return lRoot({lItem(light("a"))}); },
         [] { return lRoot({lGroup(lightGroup(1), {})}); },
         false},
    };
    for (const TreeCase &c : cases) {
        SCOPED_TRACE(c.name);
        QScopedPointer<LightTreeNode> a(c.first());
        QScopedPointer<LightTreeNode> b(c.second());
        EXPECT_EQ(sameLights(a.data(), b.data()), c.same);
        // The swapped call checks symmetry: a comparison that only looked for the first tree's
        // nodes in the second could pass one way and miss a surplus node the other way.
        EXPECT_EQ(sameLights(b.data(), a.data()), c.same);
    }
}

TEST(ProjectTrees, PartTreeComparisonWithCollapseState)
{
    const auto build = [](bool outerCollapsed, bool innerCollapsed) {
        return pRoot({pGroup(partGroup(1, outerCollapsed),
                             {pItem(part("a")), pGroup(partGroup(2, innerCollapsed), {pItem(part("b"))})}),
                      pItem(part("c"))});
    };
    struct
    {
        const char *name;
        // Index 0 is the flag for the first tree and index 1 for the second. The last row expects
        // equality although the nested flags differ, because collapse state counts only for groups
        // directly below the root.
        bool outer[2];
        bool inner[2];
        bool same;
    } const cases[] = {
        {"same flags", {true, true}, {false, false}, true},
        {"top-level group differs", {true, false}, {false, false}, false},
        {"nested group differs", {false, false}, {true, false}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QScopedPointer<PartTreeNode> a(build(c.outer[0], c.inner[0]));
        QScopedPointer<PartTreeNode> b(build(c.outer[1], c.inner[1]));
        EXPECT_EQ(sameParts(a.data(), b.data(), true), c.same);
        // Without the extra test only the structure counts.
        EXPECT_TRUE(sameParts(a.data(), b.data(), false));
    }
}

TEST(ProjectTrees, LightFlatteningMultipliesDownThePath)
{
    const LightSP outer = lightGroup(1);
    const LightSP inner = lightGroup(2);
    const LightSP lamp = light("lamp");
    const LightSP spot = light("spot");
    QScopedPointer<LightTreeNode> tree(
        lRoot({lGroup(outer, {lGroup(inner, {lItem(lamp)}), lItem(spot)})}));

    Look look;
    auto state = [](const LightSP &l, float intensity, QColor color) {
        LightStateSP s(new LightState(l));
        s->intensity = intensity;
        s->color = color;
        return s;
    };
    look.lightStates = {state(lamp, 1.0f, QColor::fromRgbF(1, 0.5, 0.5, 1)), state(spot, 2.0f, Qt::white)};
    look.lightGroupStates = {state(outer, 0.5f, Qt::white), state(inner, 0.5f, QColor::fromRgbF(0.5, 1, 1, 1))};
    // Index 0 is the outer group and index 1 the inner one, as listed above. Mute should therefore
    // reach both lights, but the disabled flag only the lamp, because the spot is a sibling of the
    // inner group.
    look.lightGroupStates.at(0)->mute = true;
    look.lightGroupStates.at(1)->enabled = false;

    flattenLightGroupStates(look, tree.data());

    const LightStateSP lampState = look.stateForLight(lamp);
    // The lamp gets 1.0 * 0.5 * 0.5 = 0.25 from itself and its two groups. Its colour is
    // multiplied per channel: (1, 0.5, 0.5) by (0.5, 1, 1) by white gives 0.5 in each of red,
    // green and blue.
    EXPECT_FLOAT_EQ(lampState->intensity, 0.25f);
    // QColor stores channels as integers, so 0.5 does not come back exactly and needs a tolerance.
    EXPECT_NEAR(lampState->color.redF(), 0.5, 1e-3);
    EXPECT_NEAR(lampState->color.greenF(), 0.5, 1e-3);
    EXPECT_NEAR(lampState->color.blueF(), 0.5, 1e-3);
    EXPECT_NEAR(lampState->color.alphaF(), 1.0, 1e-3);
    EXPECT_TRUE(lampState->mute);
    EXPECT_FALSE(lampState->enabled);
    EXPECT_FALSE(lampState->solo);

    const LightStateSP spotState = look.stateForLight(spot);
    // Only the outer group lies above the spot: 2.0 * 0.5 = 1.0.
    EXPECT_FLOAT_EQ(spotState->intensity, 1.0f);
    EXPECT_TRUE(spotState->mute);
    EXPECT_TRUE(spotState->enabled);
    // The outer group's state is not folded into itself.
    EXPECT_FLOAT_EQ(look.stateForLight(outer)->intensity, 0.5f);
}

TEST(ProjectTrees, PartFlatteningPassesCollapsedMaterials)
{
    const auto material = [](const char *name) {
        auto m = MaterialSP::create();
        m->name = QString::fromLatin1(name);
        return m;
    };
    const MaterialSP outerMaterial = material("outer");
    const MaterialSP innerMaterial = material("inner");
    const MaterialSP own = material("own");

    for (bool collapsed : {true, false}) {
        SCOPED_TRACE(collapsed ? "collapsed outer group" : "no collapsed group");
        // Objects, tree and look are rebuilt in each round, because flattening overwrites the
        // materials that the next round would start from.
        const PartGroupSP outer = partGroup(1, collapsed);
        const PartGroupSP inner = partGroup(2, false);
        const PartSP a = part("a");
        const PartSP b = part("b");
        QScopedPointer<PartTreeNode> tree(pRoot({pGroup(outer, {pItem(a), pGroup(inner, {pItem(b)})})}));

        Look look;
        // Also takes part groups, which convert to the part pointer. Both material fields start
        // out equal so that the checks can show that flattening replaces the two together.
        auto state = [](const PartSP &p, const MaterialSP &m) {
            PartStateSP s(new PartState(p));
            s->material = m;
            s->effectiveMaterial = m;
            return s;
        };
        look.partStates = {state(a, own), state(b, own)};
        look.partGroupStates = {state(outer, outerMaterial), state(inner, innerMaterial)};
        look.partGroupStates.at(0)->solo = true;

        flattenPartGroupStates(look, tree.data(), false);

        // A collapsed group imposes its material on everything below it, while an open one leaves
        // the parts their own. Solo is passed down in both cases.
        const MaterialSP expected = collapsed ? outerMaterial : own;
        for (const PartSP &p : {a, b}) {
            SCOPED_TRACE(p->name.toStdString());
            EXPECT_EQ(look.stateForPart(p)->material, expected);
            EXPECT_EQ(look.stateForPart(p)->effectiveMaterial, expected);
            EXPECT_TRUE(look.stateForPart(p)->solo);
        }
        // The inner group is itself open but lies under the outer one, so it too takes the
        // material of a collapsed outer group. Otherwise it keeps its own and does not hand it to
        // part b.
        EXPECT_EQ(look.stateForPart(inner)->material, collapsed ? outerMaterial : innerMaterial);
    }
}

TEST(ProjectTrees, ChildWithoutStateIsPassedOverButVisited)
{
    const LightSP outer = lightGroup(1);
    const LightSP middle = lightGroup(2);
    const LightSP lamp = light("lamp");
    QScopedPointer<LightTreeNode> tree(lRoot({lGroup(outer, {lGroup(middle, {lItem(lamp)})})}));
    Look look;
    look.lightStates = {LightStateSP(new LightState(lamp))};
    look.lightGroupStates = {LightStateSP(new LightState(outer))};
    look.lightGroupStates.at(0)->mute = true;
    look.lightGroupStates.at(0)->intensity = 0.5f;

    // The middle group has no state, so nothing reaches the lamp from above it.
    flattenLightGroupStates(look, tree.data());
    // The lamp still has the values its state was constructed with. The second run below relies on
    // this: had the first one already scaled the lamp, the result there would be smaller.
    EXPECT_FALSE(look.stateForLight(lamp)->mute);
    EXPECT_FLOAT_EQ(look.stateForLight(lamp)->intensity, 1.0f);

    // A middle group with a state hands on its own values.
    look.lightGroupStates.append(LightStateSP(new LightState(middle)));
    look.lightGroupStates.last()->intensity = 0.25f;
    flattenLightGroupStates(look, tree.data());
    // Mute is set only on the outer group, so it can have reached the lamp only through the middle
    // state. The intensity follows the same path: 0.25 * 0.5 = 0.125 for the middle group, then
    // 1.0 * 0.125 for the lamp.
    EXPECT_TRUE(look.stateForLight(lamp)->mute);
    // The middle state was combined with the outer one before its descent.
    EXPECT_FLOAT_EQ(look.stateForLight(lamp)->intensity, 0.125f);
}

} // namespace
