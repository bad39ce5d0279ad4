/*
 * Checks the state objects that wrap a shared part or light. A state keeps its own switches and
 * its material or colour, and passes keys it does not hold on to the wrapped object, so such a
 * write shows up in the object itself. Copies of a state share the wrapped object but have their
 * own switches. The hashes are tested for what they leave out as much as for what they include:
 * raw inputs such as mute or a light's colour do not count, while the resolved values do.
 */
#include "Model/looks/vkLightState.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkSwatch.h"
#include "Model/vkModelTestSupport.h"

#include <gtest/gtest.h>

using Prax::LightSP;
using Prax::MaterialSP;
using Prax::PartSP;

TEST(PartState, NewStateAndForwardedKeys)
{
    const PartSP part(new Prax::Part);
    Prax::PartState state(part);
    EXPECT_TRUE(state.enabled);
    EXPECT_FALSE(state.mute);
    EXPECT_FALSE(state.solo);
    EXPECT_TRUE(state.material.isNull());
    EXPECT_TRUE(state.effectiveMaterial.isNull());
    // Without an effective material the colour falls back to white, so callers need no null check
    // first.
    EXPECT_EQ(state.effectiveColor(), QColor(Qt::white));

    // The state has no lock of its own: the write lands in the part and the read comes back from
    // there.
    state.setProperty(QStringLiteral("locked"), true);
    EXPECT_TRUE(part->locked);
    EXPECT_EQ(state.property(QStringLiteral("locked")), QVariant(true));
    state.setProperty(QStringLiteral("name"), QStringLiteral("Lid"));
    EXPECT_EQ(part->name, QStringLiteral("Lid"));

    EXPECT_EQ(state.property(QStringLiteral("part")).value<PartSP>(), part);
    // The part can be read by key but not replaced: this write is ignored and the state stays
    // bound to its first part.
    state.setProperty(QStringLiteral("part"), QVariant::fromValue(PartSP(new Prax::Part)));
    EXPECT_EQ(state.part, part);

    const MaterialSP material(new Prax::Material);
    state.setProperty(QStringLiteral("material"), QVariant::fromValue(material));
    EXPECT_EQ(state.property(QStringLiteral("material")).value<MaterialSP>(), material);
    // A value of the wrong type unlinks the material rather than being ignored.
    state.setProperty(QStringLiteral("material"), QStringLiteral("not a material"));
    EXPECT_TRUE(state.material.isNull());

    EXPECT_EQ(state.property(QStringLiteral("opacity")).userType(), int(QMetaType::Float));
    // An unknown key yields an invalid QVariant, which a caller can tell apart from a real value
    // such as false or 0.
    EXPECT_FALSE(state.property(QStringLiteral("nothing")).isValid());
}

TEST(PartState, EffectiveColourFromSwatchOrMaterial)
{
    Prax::PartState state(PartSP(new Prax::Part));
    const MaterialSP material(new Prax::Material);
    material->color = QColor(Qt::blue);
    state.effectiveMaterial = material;
    EXPECT_EQ(state.effectiveColor(), QColor(Qt::blue));
    // Once a swatch is linked its colour wins, and the material's own blue stays stored but
    // unused.
    material->swatch.reset(new Prax::Swatch);
    material->swatch->color = QColor(Qt::green);
    EXPECT_EQ(state.effectiveColor(), QColor(Qt::green));
}

TEST(PartState, HashAndCopy)
{
    const PartSP part(new Prax::Part);
    const MaterialSP material(new Prax::Material);
    Prax::PartState a(part);
    Prax::PartState b(part);
    a.material = b.material = material;
    EXPECT_EQ(a.hash(), b.hash());

    b.mute = true; // mute alone does not count until the look resolves it
    EXPECT_EQ(a.hash(), b.hash());
    b.enabled = false;
    EXPECT_NE(a.hash(), b.hash());

    // This state has the same material and default switches as the first one, so the difference
    // can only come from the part it wraps.
    Prax::PartState other(PartSP(new Prax::Part));
    other.material = material;
    EXPECT_NE(a.hash(), other.hash());

    const auto before = a.hash();
    // The material is edited behind the state's back. The state's hash has to follow it through
    // the shared pointer, or such an edit would go unnoticed.
    material->diffuse = 0.5f;
    EXPECT_NE(a.hash(), before);
    a.effectiveMaterial = material;
    EXPECT_NE(a.hash(), b.hash());

    a.generatedFrom = QStringLiteral("file");
    Prax::PartState copy(a);
    EXPECT_EQ(copy.part, part);
    EXPECT_EQ(copy.material, material);
    EXPECT_EQ(copy.effectiveMaterial, material);
    // generatedFrom is deliberately not carried over by the copy constructor, unlike the part and
    // both material pointers.
    EXPECT_TRUE(copy.generatedFrom.isEmpty());
    copy.mute = true;
    EXPECT_FALSE(a.mute);
}

TEST(PartGroup, CollapsedOnlyOnGroups)
{
    Prax::Part part;
    part.setProperty(QStringLiteral("collapsed"), true);
    // A plain part does not know this key, so the write is dropped and the read stays invalid.
    EXPECT_FALSE(part.property(QStringLiteral("collapsed")).isValid());

    const QSharedPointer<Prax::PartGroup> group(new Prax::PartGroup);
    // The state holds the group as an ordinary part, yet the key must still reach the group's own
    // field. The group in turn has to pass base keys such as hidden on to Part.
    Prax::PartState state(group);
    state.setProperty(QStringLiteral("collapsed"), true);
    EXPECT_TRUE(group->collapsed);
    group->setProperty(QStringLiteral("hidden"), true);
    EXPECT_TRUE(group->hidden);
}

TEST(Part, Keys)
{
    Prax::Part part;
    const struct {
        const char *key;
        QVariant value;
        QVariant expected;
    } cases[] = {
        {"locked", true, true},
        {"hidden", 1, true},
        {"opacity", 0.25, 0.25f},
        {"textureProjectionTypeIndex", QStringLiteral("3"), 3},
        {"textureRotate", 90, 90.0f},
        {"textureScale", 2.5, 2.5f},
        {"textureTileX", 4, 4.0f},
        {"textureTileY", 5, 5.0f},
        {"textureUVMapName", QStringLiteral("UV1"), QStringLiteral("UV1")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        part.setProperty(QLatin1String(c.key), c.value);
        const QVariant actual = part.property(QLatin1String(c.key));
        // Values are converted to the type of the field, so 1 becomes true, "3" becomes the int 3
        // and the int 4 becomes 4.0f. Comparing values alone would not show this, since QVariant
        // treats 4 and 4.0f as equal.
        EXPECT_EQ(actual.userType(), c.expected.userType());
        EXPECT_EQ(actual, c.expected);
    }
}

TEST(LightState, NewStateComponentsAndForwarding)
{
    const LightSP light(new Prax::Light);
    Prax::LightState state(light);
    EXPECT_TRUE(state.enabled);
    EXPECT_FALSE(state.isMute());
    EXPECT_FALSE(state.isSolo());
    EXPECT_EQ(state.color, QColor(Qt::white));
    EXPECT_EQ(state.intensity, 1.0f);
    // The effective colour starts as zero even though colour is white and intensity is 1: the
    // constructor does not work it out from them.
    EXPECT_EQ(state.effectiveColor, QVector4D(0, 0, 0, 0));

    // Writing one component must leave the other three alone, so they still read 1.0 from the
    // initial white.
    state.setProperty(QStringLiteral("g"), 0.5);
    EXPECT_NEAR(state.property(QStringLiteral("g")).toDouble(), 0.5, 1e-4);
    EXPECT_EQ(state.property(QStringLiteral("g")).userType(), int(QMetaType::Double));
    EXPECT_DOUBLE_EQ(state.property(QStringLiteral("r")).toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(state.property(QStringLiteral("b")).toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(state.property(QStringLiteral("a")).toDouble(), 1.0);

    // Out of range is clamped: the colour stays an ordinary 0..1 colour.
    state.setProperty(QStringLiteral("r"), 1.5);
    // QColor can switch to its ExtendedRgb spec for components outside 0..1. Finding plain Rgb
    // shows that 1.5 was limited to 1.0 before it was stored.
    EXPECT_EQ(state.color.spec(), QColor::Rgb);
    EXPECT_DOUBLE_EQ(state.property(QStringLiteral("r")).toDouble(), 1.0);
    state.setProperty(QStringLiteral("b"), -2);
    EXPECT_DOUBLE_EQ(state.property(QStringLiteral("b")).toDouble(), 0.0);

    state.setProperty(QStringLiteral("color"), QStringLiteral("nocolour"));
    // An unknown colour name is stored as an invalid colour and replaces the previous one, so
    // setting a colour does not guarantee a valid one.
    EXPECT_FALSE(state.color.isValid());
    state.setProperty(QStringLiteral("color"), QColor(Qt::red));
    EXPECT_EQ(state.property(QStringLiteral("color")).value<QColor>(), QColor(Qt::red));
    state.setProperty(QStringLiteral("intensity"), 2);
    EXPECT_EQ(state.property(QStringLiteral("intensity")), QVariant(2.0f));

    state.setProperty(QStringLiteral("hidden"), true);
    EXPECT_TRUE(light->hidden);
    EXPECT_EQ(state.property(QStringLiteral("light")).value<LightSP>(), light);

    light->setProperty(QStringLiteral("groupIdents"), QStringLiteral(" 3,4 ;x "));
    // The text is returned exactly as entered, with its blanks, mixed separators and stray letter,
    // not rebuilt from parsed numbers.
    EXPECT_EQ(light->property(QStringLiteral("groupIdents")), QVariant(QStringLiteral(" 3,4 ;x ")));
}

TEST(LightState, HashFollowsEnabledEffectiveColourAndDisplay)
{
    const LightSP light(new Prax::Light);
    Prax::LightState a(light);
    Prax::LightState b(light);
    b.color = QColor(Qt::red);
    b.intensity = 3.0f;
    b.solo = true;
    // Colour, intensity and solo are only inputs: on their own they leave the hash alone, and what
    // counts is the effective colour.
    EXPECT_EQ(a.hash(), b.hash());

    b.effectiveColor = QVector4D(1, 0, 0, 1);
    EXPECT_NE(a.hash(), b.hash());
    // The effective colour is put back first so that the enabled switch is the only counted
    // difference left.
    b.effectiveColor = a.effectiveColor;
    b.enabled = false;
    EXPECT_NE(a.hash(), b.hash());

    const auto before = a.hash();
    {
        VkTest::ScopedDisplaySRGB on(true);
        EXPECT_NE(a.hash(), before);
    }
    EXPECT_EQ(a.hash(), before);

    Prax::LightState copy(b);
    EXPECT_EQ(copy.light, light);
    EXPECT_EQ(copy.color, QColor(Qt::red));
    EXPECT_EQ(copy.intensity, 3.0f);
    // The source is disabled, and that counts in the hash, so equal hashes also show that the copy
    // kept the switch.
    EXPECT_EQ(copy.hash(), b.hash());
}
