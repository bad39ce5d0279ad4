/*
 * Checks how a look copies itself, hashes itself and resolves its states against a project. A look
 * holds one state for each part, part group, light and light group, created by initFromProject();
 * these carry the user's settings together with derived values. The derived values change only
 * when updateEnabledState(), updateEffectiveColors() or updateEffectiveMaterials() is called, so
 * the tests set inputs, run the update and then read the result. Two fixtures supply small light
 * and part hierarchies whose tree is built on request, because resolution behaves differently
 * without one. Fake projects stand in for real ones, so no files are involved.
 */
#include "Model/looks/vkLook.h"

#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLookHelpers.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkTreeObjectNode.h"

#include "Model/vkModelTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using PartNode = Prax::TreeObjectNode<Prax::PartSP, Prax::PartGroupSP>;
using LightNode = Prax::TreeObjectNode<Prax::LightSP, Prax::LightSP>;

// A project with optional part and light trees, which it owns.
class TreeProject : public VkTest::FakeProject
{
public:
    // Hands out a non-owning pointer that is null until a test builds the tree. Both accessors are
    // const, as the look only needs to walk the tree.
    PartNode *partTree() const override { return m_partTree.get(); }
    LightNode *lightTree() const override { return m_lightTree.get(); }

    std::unique_ptr<PartNode> m_partTree;
    std::unique_ptr<LightNode> m_lightTree;
};

Prax::PartSP makePart(const QString &name)
{
    Prax::PartSP part(new Prax::Part);
    part->name = name;
    return part;
}

// The collapsed flag belongs to the group and not to its state in a look. It decides whether the
// group's material replaces those below it.
Prax::PartGroupSP makePartGroup(const QString &name, bool collapsed = false)
{
    Prax::PartGroupSP group(new Prax::PartGroup);
    group->name = name;
    group->collapsed = collapsed;
    return group;
}

Prax::LightSP makeLight(const QString &name)
{
    Prax::LightSP light(new Prax::Light);
    light->name = name;
    return light;
}

Prax::MaterialSP makeMaterial(const QString &name)
{
    Prax::MaterialSP material(new Prax::Material);
    material->name = name;
    return material;
}

Prax::LookSP makeLook(const QString &name, qint32 identifier)
{
    Prax::LookSP look(new Prax::Look);
    look->name = name;
    look->identifier = identifier;
    return look;
}

// Copies the bytes, since reading a float through an integer pointer is undefined behaviour.
// Comparing bits catches a difference in the last place that a tolerant float comparison would
// accept.
quint32 floatBits(float f)
{
    quint32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// ---------------------------------------------------------------- Look

TEST(Look, WorkingLookNameIsTheSharedConstant)
{
    EXPECT_EQ(Prax::Look::kWorkingLookName, QStringLiteral("_working_"));
    // Compares addresses: both names have to denote one object, not two strings with equal text.
    EXPECT_EQ(&Prax::Look::kWorkingLookName, &Prax::kWorkingLookName);
}

// The name of a copy is built by removing a trailing copy number from the source name, filling the
// pattern, and appending the first number from 1 upwards that no look in the project uses.
TEST(Look, DuplicateNames)
{
    struct Case
    {
        const char *label;
        QStringList projectLooks;
        QString source;
        QString pattern;
        QString expected;
    };
    // "Studio copy 12" is reduced to "Studio", the pattern gives "Studio copy", and 1 is free, so
    // the result is "Studio copy 1" and not 13. The reduction needs lower-case "copy" followed by
    // digits; otherwise the whole name goes into the pattern.
    const Case cases[] = {
        {"plain name", {"Studio"}, "Studio", "%1 copy", "Studio copy 1"},
        {"copy of a copy", {"Studio", "Studio copy 1"}, "Studio copy 1", "%1 copy", "Studio copy 2"},
        {"number dropped, then first free", {"Studio", "Studio copy 12"}, "Studio copy 12", "%1 copy",
         "Studio copy 1"},
        {"copy without digits kept", {"Studio copy"}, "Studio copy", "%1 copy", "Studio copy copy 1"},
        {"capital Copy not stripped", {"Studio Copy 3"}, "Studio Copy 3", "%1 copy", "Studio Copy 3 copy 1"},
        {"other pattern", {"Night"}, "Night", "Kopie von %1", "Kopie von Night 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        VkTest::FakeProject project;
        for (int i = 0; i < c.projectLooks.size(); ++i)
            project.m_looks.append(makeLook(c.projectLooks.at(i), i + 1));
        // A separate object with the name of a project look. The numbering therefore rests on the
        // names in the project and not on the source being one of its looks.
        Prax::LookSP source = makeLook(c.source, 1);
        const Prax::LookSP copy = source->duplicate(&project, c.pattern);
        EXPECT_EQ(copy->name, c.expected);
        EXPECT_EQ(source->name, c.source);
        // duplicate() only returns the copy; adding it to the project is up to the caller.
        EXPECT_EQ(project.m_looks.size(), c.projectLooks.size());
    }
}

// The new identifier has to be unused in the project, but it is not simply the smallest free
// number or the maximum plus one.
TEST(Look, DuplicateIdentifiers)
{
    struct Case
    {
        QVector<qint32> identifiers;
        qint32 expected;
    };
    // The expected values result from counting up from the number of looks plus one until a free
    // number is found. For 4, 5, 9 the search starts at 4, finds 4 and 5 taken and gives 6; for 5,
    // 6 it starts at 3, which is free.
    const Case cases[] = {{{}, 1}, {{1, 2, 5}, 4}, {{3, 4}, 5}, {{1, 2, 3}, 4}, {{4, 5, 9}, 6}, {{5, 6}, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::vector<qint32>(c.identifiers.begin(), c.identifiers.end())));
        VkTest::FakeProject project;
        for (qint32 id : c.identifiers)
            project.m_looks.append(makeLook(QStringLiteral("L%1").arg(id), id));
        const Prax::LookSP copy = makeLook("Studio", 1)->duplicate(&project, QStringLiteral("%1 copy"));
        EXPECT_EQ(copy->identifier, c.expected);
    }
}

// A copy shares what is referred to, such as parts and the filter, but owns its states, so that
// editing one look leaves the other alone.
TEST(Look, DuplicateHasOwnStatesSharedFilterAndCurrentThumbnail)
{
    VkTest::FakeProject project;
    project.m_parts = {makePart("Body"), makePart("Wheel")};
    project.m_lights = {makeLight("Key")};
    Prax::LookSP source = makeLook("Studio", 1);
    source->initFromProject(&project);
    source->filter.reset(new Prax::Filter);
    // An icon would need a GUI application; the stamp is what matters here.
    source->setThumbnail(QIcon(), Vostrek::Base::Hash("stale"));
    project.m_looks = {source};

    const Prax::LookSP copy = source->duplicate(&project, QStringLiteral("%1 copy"));
    ASSERT_EQ(copy->partStates.size(), 2);
    // Different state objects that refer to the same part.
    EXPECT_NE(copy->partStates.at(0), source->partStates.at(0));
    EXPECT_EQ(copy->partStates.at(0)->part, source->partStates.at(0)->part);
    EXPECT_EQ(copy->filter, source->filter);
    EXPECT_EQ(copy->hash(), source->hash());
    // The source carries an outdated stamp on purpose. The copy must be stamped with its own
    // current hash and must not inherit the old stamp, while the source keeps it.
    EXPECT_EQ(copy->thumbnailHash, copy->hash());
    EXPECT_EQ(source->thumbnailHash, Vostrek::Base::Hash("stale"));

    copy->partStates.at(0)->mute = true;
    EXPECT_FALSE(source->partStates.at(0)->mute);
}

// The copy constructor takes over the name and identifier, whereas copyFrom() brings in only the
// content and leaves the target's identity alone.
TEST(Look, CopyKeepsNameAndIdentifierAndCopyFromKeepsOwn)
{
    VkTest::FakeProject project;
    project.m_parts = {makePart("Body")};
    project.m_partGroups = {makePartGroup("Doors")};
    project.m_lights = {makeLight("Key")};
    project.m_lightGroups = {makeLight("Rig")};
    Prax::Look source;
    source.name = "Studio";
    source.identifier = 7;
    source.zarnIdentifier = "exp-7";
    source.initFromProject(&project);
    source.lightStates.at(0)->intensity = 0.25f;
    source.partStates.at(0)->material = makeMaterial("Red");

    const Prax::Look copy(source);
    EXPECT_EQ(copy.name, "Studio");
    EXPECT_EQ(copy.identifier, 7);
    // zarnIdentifier is the exception among the copied fields and starts empty in the copy.
    EXPECT_TRUE(copy.zarnIdentifier.isEmpty());
    EXPECT_EQ(copy.lightStates.at(0)->intensity, 0.25f);
    EXPECT_EQ(copy.partStates.at(0)->material, source.partStates.at(0)->material);
    EXPECT_EQ(copy.partGroupStates.size(), 1);
    EXPECT_EQ(copy.lightGroupStates.size(), 1);

    Prax::Look working;
    working.name = Prax::Look::kWorkingLookName;
    working.copyFrom(source);
    EXPECT_EQ(working.name, "_working_");
    // Still the default 0 and not the 7 of the source.
    EXPECT_EQ(working.identifier, 0);
    // Equal although names and identifiers differ, because the hash covers only states and filter.
    EXPECT_EQ(working.hash(), source.hash());

    // Copying from itself keeps the states (as copies).
    working.copyFrom(working);
    // The size is checked first because a copy that cleared its own lists before reading them
    // would end up empty here.
    ASSERT_EQ(working.partStates.size(), 1);
    EXPECT_EQ(working.partStates.at(0)->material, source.partStates.at(0)->material);
}

// Initialising discards whatever states the look had before, so it serves equally for a new look
// and for a reset.
TEST(Look, InitFromProjectGivesDefaultStatesInProjectOrder)
{
    VkTest::FakeProject project;
    project.m_parts = {makePart("Body"), makePart("Wheel")};
    project.m_partGroups = {makePartGroup("Doors")};
    project.m_lights = {makeLight("Key"), makeLight("Fill")};
    project.m_lightGroups = {makeLight("Rig")};

    Prax::Look look;
    look.initFromProject(&project);
    // These edits exist only to be wiped by the second initialisation; without them leftover
    // states would go unnoticed.
    look.partStates.at(0)->mute = true;
    look.partStates.at(1)->solo = true;
    look.partStates.at(0)->material = makeMaterial("Red");
    look.initFromProject(&project);

    ASSERT_EQ(look.partStates.size(), 2);
    EXPECT_EQ(look.partStates.at(1)->part, project.m_parts.at(1));
    for (const auto &state : look.partStates + look.partGroupStates) {
        EXPECT_TRUE(state->enabled);
        EXPECT_FALSE(state->mute);
        EXPECT_FALSE(state->solo);
        EXPECT_FALSE(state->material);
    }
    // A group state keeps its group in the same field as a part state, hence the conversion to the
    // base pointer before comparing.
    EXPECT_EQ(look.partGroupStates.at(0)->part, Prax::PartSP(project.m_partGroups.at(0)));
    ASSERT_EQ(look.lightStates.size(), 2);
    EXPECT_EQ(look.lightStates.at(1)->light, project.m_lights.at(1));
    EXPECT_EQ(look.lightGroupStates.at(0)->light, project.m_lightGroups.at(0));

    // A project without objects has to leave the look with no states, not with the ones from the
    // previous project.
    VkTest::FakeProject empty;
    look.initFromProject(&empty);
    EXPECT_TRUE(look.partStates.isEmpty() && look.partGroupStates.isEmpty() && look.lightStates.isEmpty()
                && look.lightGroupStates.isEmpty());
}

// Two parts share one name, so a lookup by name would return the first of them for the second.
TEST(Look, StateLookupsCompareIdentity)
{
    VkTest::FakeProject project;
    project.m_parts = {makePart("Twin"), makePart("Twin")};
    project.m_partGroups = {makePartGroup("Doors")};
    project.m_lights = {makeLight("Key")};
    project.m_lightGroups = {makeLight("Rig")};
    Prax::Look look;
    look.initFromProject(&project);

    EXPECT_EQ(look.stateForPart(project.m_parts.at(1)), look.partStates.at(1));
    // The same function searches the parts and the part groups; the light lookup likewise covers
    // both of its lists.
    EXPECT_EQ(look.stateForPart(project.m_partGroups.at(0)), look.partGroupStates.at(0));
    // An object that the look does not know gives a null state, even if its name matches, so
    // callers have to check before dereferencing.
    EXPECT_FALSE(look.stateForPart(makePart("Twin")));
    EXPECT_EQ(look.stateForLight(project.m_lightGroups.at(0)), look.lightGroupStates.at(0));
    EXPECT_FALSE(look.stateForLight(makeLight("Key")));
}

// The hash serves to tell whether a look would appear different, so it must react to states and
// filter but not to the look's name or identifier.
TEST(Look, HashFollowsStatesAndFilterOnly)
{
    VkTest::FakeProject project;
    project.m_parts = {makePart("Body")};
    project.m_partGroups = {makePartGroup("Doors")};
    project.m_lights = {makeLight("Key")};
    project.m_lightGroups = {makeLight("Rig")};

    // A look without states and without a filter hashes to zero.
    EXPECT_EQ(Prax::Look().hash().value(), 0u);

    struct Case
    {
        const char *label;
        std::function<void(Prax::Look &)> edit;
        bool changes;
    };
    // One filter is shared by the cases, so that setting it contributes the same to each starting
    // hash.
    const Prax::FilterSP sharedFilter(new Prax::Filter);
    const Case cases[] = {
        {"part material", [](Prax::Look &l) { l.partStates.at(0)->material = makeMaterial("Red"); }, true},
        {"group material", [](Prax::Look &l) { l.partGroupStates.at(0)->material = makeMaterial("Red"); }, true},
        {"light enabled", [](Prax::Look &l) { l.lightStates.at(0)->enabled = false; }, true},
        {"group light colour", [](Prax::Look &l) { l.lightGroupStates.at(0)->effectiveColor = {1, 0, 0, 1}; }, true},
        {"another filter", [](Prax::Look &l) { l.filter.reset(new Prax::Filter); }, true},
        {"filter renamed", [](Prax::Look &l) { l.filter->name = "Warm"; }, true},
        {"name", [](Prax::Look &l) { l.name = "Other"; }, false},
        {"identifier", [](Prax::Look &l) { l.identifier = 42; }, false},
        {"mute before resolution", [](Prax::Look &l) { l.partStates.at(0)->mute = true; }, false},
        {"mute after resolution",
         [&project](Prax::Look &l) {
             // Mute by itself is not part of the hash. Resolution turns it into a cleared enabled
             // flag, which is, so the hash changes only once the update has run.
             l.partStates.at(0)->mute = true;
             l.updateEnabledState(&project);
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Prax::Look look;
        look.initFromProject(&project);
        look.filter = sharedFilter;
        // Undoes the rename made by one of the cases; otherwise the name would carry over into the
        // cases after it.
        sharedFilter->name.clear();
        const Vostrek::Base::Hash before = look.hash();
        c.edit(look);
        EXPECT_EQ(look.hash() != before, c.changes);
    }
}

// The state lists can be read by property name as lists of variants, while writing to them has no
// effect.
TEST(Look, PropertyProtocol)
{
    VkTest::FakeProject project;
    project.m_parts = {makePart("Body")};
    project.m_partGroups = {makePartGroup("Doors")};
    project.m_lights = {makeLight("Key"), makeLight("Fill")};
    Prax::Look look;
    look.initFromProject(&project);

    const QVariantList parts = look.property(QStringLiteral("parts")).toList();
    ASSERT_EQ(parts.size(), 1);
    // The type name inside the variant is part of the contract, as receivers unpack the elements
    // by that type.
    EXPECT_STREQ(parts.at(0).typeName(), "Prax::PartStateSP");
    EXPECT_EQ(parts.at(0).value<Prax::PartStateSP>(), look.partStates.at(0));
    EXPECT_EQ(look.property(QStringLiteral("partsGroups")).toList().size(), 1);
    const QVariantList lights = look.property(QStringLiteral("lights")).toList();
    ASSERT_EQ(lights.size(), 2);
    EXPECT_STREQ(lights.at(1).typeName(), "Prax::LightStateSP");
    EXPECT_EQ(lights.at(1).value<Prax::LightStateSP>(), look.lightStates.at(1));
    EXPECT_TRUE(look.property(QStringLiteral("lightGroups")).toList().isEmpty());
    // The key for the part groups is "partsGroups"; this similar spelling is unknown and gives an
    // invalid variant, not an empty list.
    EXPECT_FALSE(look.property(QStringLiteral("partGroups")).isValid());

    look.setProperty(QStringLiteral("parts"), QVariantList());
    // The empty list was ignored. The name, in contrast, can be written through the same function.
    EXPECT_EQ(look.partStates.size(), 1);
    look.setProperty(QStringLiteral("name"), QStringLiteral("Night"));
    EXPECT_EQ(look.property(QStringLiteral("name")).toString(), "Night");
}

// The original look is the first in list order with identifier 1. Without such a look the result
// is null, even if the list is not empty.
TEST(Look, OriginalLook)
{
    EXPECT_FALSE(Prax::Look::getOriginalLook({}));
    const auto a = makeLook("A", 3);
    const auto b = makeLook("B", 1);
    const auto c = makeLook("C", 1);
    EXPECT_EQ(Prax::Look::getOriginalLook({a, b, c}), b);
    EXPECT_FALSE(Prax::Look::getOriginalLook({a}));
}

// ---------------------------------------------------------------- Resolution

// Lights:  root ─ Rig (group) ─ Key
//                             └ Inner (group) ─ Rim
//               └ Fill
class LightResolution : public testing::Test
{
public:
    // Leaves the tree unbuilt, so tests have to call buildTree() when they want groups to have
    // members. The states exist either way, because they come from the project's flat lists.
    void SetUp() override
    {
        rig = makeLight("Rig");
        inner = makeLight("Inner");
        key = makeLight("Key");
        rim = makeLight("Rim");
        fill = makeLight("Fill");
        project.m_lights = {key, rim, fill};
        project.m_lightGroups = {rig, inner};
        look.initFromProject(&project);
    }

    // Nodes are created from the innermost outwards, since a group node receives its children in
    // its constructor. The project holds only the root.
    void buildTree()
    {
        auto *innerNode = new LightNode("Inner", true, inner, {new LightNode(rim, nullptr)}, nullptr);
        auto *rigNode = new LightNode("Rig", true, rig, {new LightNode(key, nullptr), innerNode}, nullptr);
        project.m_lightTree.reset(new LightNode("root", true, {rigNode, new LightNode(fill, nullptr)}, nullptr));
    }

    // Serves lights and light groups alike, and gives null once the look has no state for the
    // object.
    Prax::LightStateSP state(const Prax::LightSP &light) const { return look.stateForLight(light); }

    // Recomputes before reading, so the result reflects the mute and solo flags as they are now.
    // The order is key, rim, fill, which the expected lists rely on.
    QVector<bool> enabledLights()
    {
        look.updateEnabledState(&project);
        return {state(key)->enabled, state(rim)->enabled, state(fill)->enabled};
    }

    TreeProject project;
    Prax::Look look;
    Prax::LightSP rig, inner, key, rim, fill;
};

// A light is on when neither it nor a group above it is muted and, as soon as anything is soloed,
// it or a group above it is soloed. Mute is the stronger of the two.
TEST_F(LightResolution, MuteAndSoloThroughTheTree)
{
    buildTree();
    struct Case
    {
        const char *label;
        std::function<void(LightResolution &)> set;
        QVector<bool> expected; // key, rim, fill
    };
    const Case cases[] = {
        {"nothing set", [](LightResolution &) {}, {true, true, true}},
        {"muted light", [](LightResolution &t) { t.state(t.fill)->mute = true; }, {true, true, false}},
        {"muted outer group", [](LightResolution &t) { t.state(t.rig)->mute = true; }, {false, false, true}},
        {"muted inner group", [](LightResolution &t) { t.state(t.inner)->mute = true; }, {true, false, true}},
        {"soloed group", [](LightResolution &t) { t.state(t.rig)->solo = true; }, {true, true, false}},
        {"soloed group, muted light inside",
         [](LightResolution &t) {
             // Soloing Rig admits Key and Rim and shuts out Fill; the mute then removes Rim,
             // leaving Key alone.
             t.state(t.rig)->solo = true;
             t.state(t.rim)->mute = true;
         },
         {true, false, false}},
        {"soloed group, muted subgroup",
         [](LightResolution &t) {
             t.state(t.rig)->solo = true;
             t.state(t.inner)->mute = true;
         },
         {true, false, false}},
        {"mute wins over own solo",
         [](LightResolution &t) {
             // The solo still counts although its light is muted: Key and Rim go dark for lack of
             // a solo, and Fill goes dark through its mute.
             t.state(t.fill)->solo = true;
             t.state(t.fill)->mute = true;
         },
         {false, false, false}},
        {"mute wins over group solo",
         [](LightResolution &t) {
             // Rim is admitted by the solo of Inner but muted through Rig further up. Key and Fill
             // have no solo at all.
             t.state(t.inner)->solo = true;
             t.state(t.rig)->mute = true;
         },
         {false, false, false}},
        {"soloed light", [](LightResolution &t) { t.state(t.rim)->solo = true; }, {false, true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Gives each case new default states, so flags from the previous case cannot leak in.
        look.initFromProject(&project);
        state(rig)->enabled = false; // group states keep what they had
        c.set(*this);
        EXPECT_EQ(enabledLights(), c.expected);
        // Enabled is resolved for single lights only. One group starts at false and the other at
        // true, so a write of either value to both groups would be detected.
        EXPECT_FALSE(state(rig)->enabled);
        EXPECT_TRUE(state(inner)->enabled);
    }
}

// Without a tree no light knows its group. A soloed group still switches on the solo rule for the
// whole look, but no light can inherit the solo, so all go dark.
TEST_F(LightResolution, WithoutTreeGroupSoloStillCounts)
{
    state(rig)->solo = true;
    EXPECT_EQ(enabledLights(), QVector<bool>({false, false, false}));
    // A light's own solo works without a tree, and its own mute still wins over it, which leaves
    // Key as the only light on.
    state(key)->solo = true;
    state(rim)->solo = true;
    state(rim)->mute = true;
    EXPECT_EQ(enabledLights(), QVector<bool>({true, false, false}));
}

TEST_F(LightResolution, LightMissingFromTheTreeHasNoGroups)
{
    buildTree();
    const Prax::LightSP stray = makeLight("Stray");
    project.m_lights.append(stray);
    // Added by hand, because the look was initialised before this light joined the project.
    look.lightStates.append(Prax::LightStateSP(new Prax::LightState(stray)));
    state(rig)->solo = true;
    look.updateEnabledState(&project);
    // The solo elsewhere turns the stray light off, just like a light outside the soloed group.
    // Its own solo brings it back.
    EXPECT_FALSE(state(stray)->enabled);
    state(stray)->solo = true;
    look.updateEnabledState(&project);
    EXPECT_TRUE(state(stray)->enabled);
    // The query must also cope with a light that has no node in the tree; here it finds neither an
    // own mute nor a group to inherit one from.
    EXPECT_FALSE(look.queryLightState(project.m_lightTree.get(), state(stray), &Prax::LightState::isMute));
}

// Each state's own colour is its colour times its intensity, and that is multiplied by the
// effective colour of the group above. The fourth component stays 1.
TEST_F(LightResolution, EffectiveColorsMultiplyDownTheTree)
{
    buildTree();
    state(rig)->intensity = 0.5f;
    state(key)->color = QColor::fromRgbF(1, 0, 0);
    state(key)->intensity = 2.0f;
    state(inner)->intensity = 0.0f;
    state(fill)->color = QColor::fromRgbF(0, 0, 1);
    look.updateEffectiveColors(&project);

    // Key's own red at intensity 2 is (2, 0, 0); times the 0.5 of Rig this gives (1, 0, 0).
    EXPECT_EQ(state(key)->effectiveColor, QVector4D(1, 0, 0, 1));
    EXPECT_EQ(state(rig)->effectiveColor, QVector4D(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(state(inner)->effectiveColor, QVector4D(0, 0, 0, 1));
    // Rim is at full intensity itself but sits below Inner, whose intensity of zero blacks out
    // whatever is under it.
    EXPECT_EQ(state(rim)->effectiveColor, QVector4D(0, 0, 0, 1));
    EXPECT_EQ(state(fill)->effectiveColor, QVector4D(0, 0, 1, 1));
}

TEST_F(LightResolution, EffectiveColorArithmeticToTheBit)
{
    // The intensity times the colour component is a double product rounded
    // to float; values are chosen where a float product gives other bits.
    buildTree();
    const QColor groupColor = QColor::fromRgbF(1.0 / 255, 0.7, 0.3);
    const QColor lightColor = QColor::fromRgbF(0.2, 0.9, 0.6);
    const float groupIntensity = 0.037f;
    const float lightIntensity = 1.3f;
    state(rig)->color = groupColor;
    state(rig)->intensity = groupIntensity;
    state(key)->color = lightColor;
    state(key)->intensity = lightIntensity;
    look.updateEffectiveColors(&project);

    const float groupRed = float(double(groupIntensity) * groupColor.redF());
    // Guards the test itself: if float and double arithmetic gave the same bits for these inputs,
    // the comparisons below could not tell the two apart.
    ASSERT_NE(floatBits(groupRed), floatBits(groupIntensity * float(groupColor.redF())));
    const QVector4D group(groupRed, float(double(groupIntensity) * groupColor.greenF()),
                          float(double(groupIntensity) * groupColor.blueF()), 1.0f);
    const QVector4D light(float(double(lightIntensity) * lightColor.redF()),
                          float(double(lightIntensity) * lightColor.greenF()),
                          float(double(lightIntensity) * lightColor.blueF()), 1.0f);
    // Rounding happens at two points: each own colour is rounded to float first, and the product
    // of group and light is then taken in float. Multiplying everything in double could give other
    // bits.
    const QVector4D expected(group.x() * light.x(), group.y() * light.y(), group.z() * light.z(), 1.0f);
    const QVector4D actualGroup = state(rig)->effectiveColor;
    const QVector4D actual = state(key)->effectiveColor;
    // Compares bits for both levels, so an error in the group's own colour can be told from one in
    // the multiplication down the tree.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(floatBits(actualGroup[i]), floatBits(group[i]));
        EXPECT_EQ(floatBits(actual[i]), floatBits(expected[i]));
    }
}

TEST_F(LightResolution, EffectiveColorsWithoutTreeSkipGroups)
{
    // An arbitrary value that no calculation here would produce, so any write to the group state
    // becomes visible.
    state(rig)->effectiveColor = QVector4D(0.1f, 0.2f, 0.3f, 0.4f);
    state(rig)->intensity = 0.0f;
    state(key)->color = QColor::fromRgbF(1, 0, 1);
    state(key)->intensity = 2.0f;
    look.updateEffectiveColors(&project);
    // Components may exceed 1; the result is not clamped. Rig's intensity of zero has no effect,
    // because without a tree Key is not known to belong to it.
    EXPECT_EQ(state(key)->effectiveColor, QVector4D(2, 0, 2, 1));
    EXPECT_EQ(state(rig)->effectiveColor, QVector4D(0.1f, 0.2f, 0.3f, 0.4f));
}

TEST_F(LightResolution, NodeWithoutStatePassesColorOn)
{
    buildTree();
    // The look has no state for Rig: Key gets only its own colour.
    look.lightGroupStates.removeAt(0);
    state(key)->intensity = 0.5f;
    const QVector4D before(0.7f, 0.7f, 0.7f, 0.7f);
    const Prax::LightSP unplaced = makeLight("Unplaced");
    look.lightStates.append(Prax::LightStateSP(new Prax::LightState(unplaced)));
    state(unplaced)->effectiveColor = before;
    look.updateEffectiveColors(&project);
    // A node without a state counts as a factor of one, and the walk continues to its children, so
    // Key ends up at its own 0.5.
    EXPECT_EQ(state(key)->effectiveColor, QVector4D(0.5f, 0.5f, 0.5f, 1));
    // With a tree present, only states reached through it are written. This light has no node and
    // keeps its earlier value instead of getting its own colour.
    EXPECT_EQ(state(unplaced)->effectiveColor, before);
}

// Parts:  root ─ Body
//              └ Doors (group) ─ Left door
//                              └ Handles (group) ─ Handle
class PartResolution : public testing::Test
{
public:
    // Materials are assigned after initialisation, which creates the states with none. Each part
    // gets a different one, so the results show where an effective material came from; the groups
    // start without.
    void SetUp() override
    {
        body = makePart("Body");
        leftDoor = makePart("Left door");
        handle = makePart("Handle");
        doors = makePartGroup("Doors");
        handles = makePartGroup("Handles");
        project.m_parts = {body, leftDoor, handle};
        project.m_partGroups = {doors, handles};
        look.initFromProject(&project);
        red = makeMaterial("Red");
        blue = makeMaterial("Blue");
        chrome = makeMaterial("Chrome");
        black = makeMaterial("Black");
        state(body)->material = red;
        state(leftDoor)->material = blue;
        state(handle)->material = chrome;
    }

    void buildTree()
    {
        auto *handlesNode = new PartNode("Handles", true, handles, {new PartNode(handle, nullptr)}, nullptr);
        auto *doorsNode = new PartNode("Doors", true, doors, {new PartNode(leftDoor, nullptr), handlesNode}, nullptr);
        project.m_partTree.reset(new PartNode("root", true, {new PartNode(body, nullptr), doorsNode}, nullptr));
    }

    // Accepts part groups as well, since a group pointer converts to a part pointer.
    Prax::PartStateSP state(const Prax::PartSP &part) const { return look.stateForPart(part); }

    // Runs the update and lists parts and groups in tree order: body, doors, left door, handles,
    // handle. The expected lists use that order.
    QVector<Prax::MaterialSP> effective()
    {
        look.updateEffectiveMaterials(&project);
        return {state(body)->effectiveMaterial, state(doors)->effectiveMaterial, state(leftDoor)->effectiveMaterial,
                state(handles)->effectiveMaterial, state(handle)->effectiveMaterial};
    }

    TreeProject project;
    Prax::Look look;
    Prax::PartSP body, leftDoor, handle;
    Prax::PartGroupSP doors, handles;
    Prax::MaterialSP red, blue, chrome, black;
};

// Unlike lights, parts do not inherit mute or solo from their groups; each state is judged by its
// own flags plus whether anything in the look is soloed. Group states are resolved here too.
TEST_F(PartResolution, EnabledStatesIgnoreTheTree)
{
    buildTree();
    struct Case
    {
        const char *label;
        std::function<void(PartResolution &)> set;
        QVector<bool> expected; // body, doors, left door, handles, handle
    };
    const Case cases[] = {
        {"nothing set", [](PartResolution &) {}, {true, true, true, true, true}},
        {"muted group does not mute its parts", [](PartResolution &t) { t.state(t.doors)->mute = true; },
         {true, false, true, true, true}},
        {"soloed group", [](PartResolution &t) { t.state(t.doors)->solo = true; },
         {false, true, false, false, false}},
        {"soloed group and a soloed part inside",
         [](PartResolution &t) {
             // Soloing the group keeps only the group's own state on. The handle needs a solo of
             // its own, and the left door, equally inside the group, stays off.
             t.state(t.doors)->solo = true;
             t.state(t.handle)->solo = true;
         },
         {false, true, false, false, true}},
        {"muted and soloed part",
         [](PartResolution &t) {
             t.state(t.body)->solo = true;
             t.state(t.body)->mute = true;
         },
         {false, false, false, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        look.initFromProject(&project);
        c.set(*this);
        look.updateEnabledState(&project);
        const QVector<bool> enabled = {state(body)->enabled, state(doors)->enabled, state(leftDoor)->enabled,
                                       state(handles)->enabled, state(handle)->enabled};
        EXPECT_EQ(enabled, c.expected);
    }
}

// A collapsed group with a material imposes it on everything below, including inner groups with
// materials of their own. A group that is expanded or has no material lets those below keep their
// own.
TEST_F(PartResolution, EffectiveMaterials)
{
    buildTree();
    using M = QVector<Prax::MaterialSP>;
    const Prax::MaterialSP none;
    struct Case
    {
        const char *label;
        bool doorsCollapsed;
        Prax::MaterialSP doorsMaterial;
        bool handlesCollapsed;
        Prax::MaterialSP handlesMaterial;
        M expected; // body, doors, left door, handles, handle
    };
    // In the second case black from Doors overrides the red of Handles. In the fourth Doors is
    // collapsed but has nothing to give, so Handles applies its red to the handle while the left
    // door stays blue.
    const Case cases[] = {
        {"nothing collapsed", false, black, false, none, {red, black, blue, none, chrome}},
        {"collapsed group hands its material down", true, black, true, red, {red, black, black, black, black}},
        {"collapsed group without material", true, none, false, red, {red, none, blue, red, chrome}},
        {"collapsed group without material, collapsed one below with material", true, none, true, red,
         {red, none, blue, red, red}},
        {"collapsed inner group only", false, black, true, red, {red, black, blue, red, red}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // All four inputs are set in each case, because neither the groups nor the states are
        // recreated between cases.
        doors->collapsed = c.doorsCollapsed;
        state(doors)->material = c.doorsMaterial;
        handles->collapsed = c.handlesCollapsed;
        state(handles)->material = c.handlesMaterial;
        EXPECT_EQ(effective(), c.expected);
    }
}

// Without a tree the parts simply get their own materials and the collapsed flag has no effect.
// Group states are not touched: Doors keeps the earlier chrome and Handles keeps its initial null.
TEST_F(PartResolution, WithoutTreeGroupsKeepTheirs)
{
    doors->collapsed = true;
    state(doors)->material = black;
    state(doors)->effectiveMaterial = chrome;
    EXPECT_EQ(effective(), QVector<Prax::MaterialSP>({red, chrome, blue, nullptr, chrome}));
}

// Once a tree exists, a part without a node is not updated at all. The loose part therefore keeps
// its earlier blue and does not receive its own red, as it would without a tree.
TEST_F(PartResolution, StateOutsideTheTreeKeepsItsMaterial)
{
    buildTree();
    const Prax::PartSP loose = makePart("Loose");
    look.partStates.append(Prax::PartStateSP(new Prax::PartState(loose)));
    state(loose)->material = red;
    state(loose)->effectiveMaterial = blue;
    look.updateEffectiveMaterials(&project);
    EXPECT_EQ(state(loose)->effectiveMaterial, blue);
}

} // namespace
