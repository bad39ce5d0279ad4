/*
 * Checks how effect definitions, the factory registry, value conversions, effects and filters
 * behave together, mostly through string-keyed properties and hashes. A definition lists
 * parameters, a factory makes it findable in the process-wide registry, and an effect created from
 * it stores values that its hash reads by way of those parameters. A filter holds shared effects,
 * and its hash follows their order and content. The helpers supply definitions that outlive the
 * tests, which matters because effects and factories are handed plain pointers to them. The hash
 * tests compare one object before and after an edit, so that only the edit can account for a
 * difference.
 */
#include "Model/effects/vkBasicEffect.h"
#include "Model/effects/vkBasicEffectDefinition.h"
#include "Model/effects/vkEffectRegistry.h"
#include "Model/effects/vkEffectValueConversions.h"
#include "Model/effects/vkXMLEffectFactory.h"
#include "Model/looks/vkFilter.h"

#include <property/vkProperty.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

namespace P = Vostrek::PropertyUI;

// The registry lives for the whole process: each test uses its own ids.
// Definitions live until the process ends, as those read from effect files
// do (effects keep a plain pointer to theirs): this list holds them.
Prax::BasicEffectDefinition *makeDefinition(const QString &name, const QString &id)
{
    // Each definition has its own heap allocation, so pointers returned earlier stay valid when
    // the vector grows and moves its elements.
    static std::vector<std::unique_ptr<Prax::BasicEffectDefinition>> s_definitions;
    s_definitions.push_back(std::make_unique<Prax::BasicEffectDefinition>());
    Prax::BasicEffectDefinition *definition = s_definitions.back().get();
    definition->name = name;
    definition->zarnIdentifier = id;
    return definition;
}

// One parameter of every hashed type, with defaults.
Prax::BasicEffectDefinition *makeFullDefinition()
{
    // Every call builds a separate definition with the same identifier. That does not clash in the
    // registry, because a factory is looked up by the identifier passed to its own constructor:
    // one test finds this definition under "test-defaults".
    auto *d = makeDefinition(QStringLiteral("Everything"), QStringLiteral("everything"));
    // The default is text, not a number, and it is seeded into an effect unconverted. Parameters
    // whose last argument is an empty QVariant have no default and read back as invalid until set.
    d->addParameter(new P::Property("uFloat", "Float", P::kPropertyTypeFloat, 0, 1, QStringLiteral("0.2")));
    d->addParameter(new P::Property("uPercent", "Percent", P::kPropertyTypePercent, {}, {}, {}));
    d->addParameter(new P::Property("uInt", "Int", P::kPropertyTypeInteger, {}, {}, 3));
    d->addParameter(new P::Property("uEnum", "Enum", P::kPropertyTypeEnumeration, {}, {}, {}));
    d->addParameter(new P::Property("uBool", "Bool", P::kPropertyTypeBoolean, {}, {}, {}));
    d->addParameter(new P::Property("uVec2", "Vec2", P::kPropertyTypeVec2, {}, {}, QVector2D(0.5f, 0.5f)));
    d->addParameter(new P::Property("uVec3", "Vec3", P::kPropertyTypeVec3, {}, {}, {}));
    d->addParameter(new P::Property("uVec4", "Vec4", P::kPropertyTypeVec4, {}, {}, {}));
    d->addParameter(new P::Property("uColor", "Color", P::kPropertyTypeColor, {}, {}, {}));
    d->addParameter(new P::Property("uXfrm", "Transform", P::kPropertyTypeTransform2D, {}, {}, {}));
    d->addParameter(new P::Property("uText", "Text", P::kPropertyTypeString, {}, {}, {}));
    d->addParameter(new P::Property("uTexture", "Texture", P::kPropertyTypeTexture, {}, {}, {}));
    // This parameter and the group below take no part in the checks of changing hashes: "uPass" is
    // declared yet expected to leave the hash alone, and the group key does not start with a
    // lower-case u.
    d->addParameter(new P::Property("uPass", "Pass", QStringLiteral("pass"), {}, {}, {}));
    d->addParameter(new P::Property("group", "Group", P::kPropertyTypeBeginGroup, {}, {}, {}));
    return d;
}

// A fresh definition already holds one property, the enable switch at index 0, so added parameters
// start at index 1: after "uA" and "uB" the size is 3 and "uB" sits at index 2.
TEST(BasicEffectDefinition, StartsWithTheEnableSwitch)
{
    Prax::BasicEffectDefinition definition;
    EXPECT_EQ(definition.numPasses(), 0);
    EXPECT_TRUE(definition.shaderSource(QStringLiteral("blur")).isNull());
    ASSERT_EQ(definition.properties().size(), 1);
    const P::Property *enabled = definition.properties().at(0);
    EXPECT_EQ(enabled->name, "enabled");
    EXPECT_EQ(enabled->label, "Enabled");
    EXPECT_EQ(enabled->type, "bool");
    EXPECT_EQ(enabled->hint(P::kPropertyHintFullWidth), QVariant(true));
    // The switch has no default value of its own, yet a new effect reads "enabled" as true, as the
    // effect tests below check.
    EXPECT_TRUE(enabled->defaultValue.isNull());

    definition.addParameter(new P::Property("uA", "A", P::kPropertyTypeFloat));
    definition.addParameter(new P::Property("uB", "B", P::kPropertyTypeFloat));
    ASSERT_EQ(definition.properties().size(), 3);
    EXPECT_EQ(definition.properties().at(2)->name, "uB");
    definition.setShaderSource("blur", "one");
    // Setting a source under a name already in use replaces the earlier text.
    definition.setShaderSource("blur", "two");
    EXPECT_EQ(definition.shaderSource("blur"), "two");
    definition.addPass(new Prax::BasicEffectDefinition::Pass);
    EXPECT_EQ(definition.numPasses(), 1);
}

TEST(EffectRegistry, FindsByIdentifierBeforeName)
{
    auto *registry = Prax::EffectRegistry::Instance();
    // The registry may already hold factories from elsewhere in the process, so the counts below
    // are relative to this one.
    const int before = registry->factories().size();
    // Constructing a factory is enough to register it, in order of construction. These four are
    // not deleted here, so they stay registered for later tests and their identifiers must not be
    // reused.
    auto *colorCorrect = new Prax::XMLEffectFactory("test-color-correct", "Test Color Correct",
                                                    makeDefinition("Test Color Correct", "test-color-correct"));
    // A name equal to a later factory's identifier: the identifier wins.
    auto *byName = new Prax::XMLEffectFactory("test-named", "test-shadowed", makeDefinition("n", "test-named"));
    auto *byId = new Prax::XMLEffectFactory("test-shadowed", "Shadowed", makeDefinition("s", "test-shadowed"));
    auto *twin = new Prax::XMLEffectFactory("test-color-correct", "Twin", makeDefinition("t", "test-color-correct"));

    ASSERT_EQ(registry->factories().size(), before + 4);
    EXPECT_EQ(registry->factories().at(before + 3), twin);
    // Two factories share this identifier and the one registered first is found. The second can
    // still be reached by its own name, "Twin".
    EXPECT_EQ(registry->findEffect("test-color-correct"), colorCorrect);
    EXPECT_EQ(registry->findEffect("Test Color Correct"), colorCorrect);
    EXPECT_EQ(registry->findEffect("Twin"), twin);
    EXPECT_EQ(registry->findEffect("test-shadowed"), byId);
    EXPECT_EQ(registry->findEffect("test-named"), byName);
    EXPECT_EQ(registry->findEffect("test-unknown"), nullptr);
    EXPECT_FALSE(registry->createEffect("test-unknown"));
    // Failed lookups and a failed creation leave no entry behind.
    EXPECT_EQ(registry->factories().size(), before + 4);

    // Creating by identifier or by display name must lead to the same factory, and so to an effect
    // on the same definition.
    for (const QString &key : {QStringLiteral("test-color-correct"), QStringLiteral("Test Color Correct")}) {
        SCOPED_TRACE(key.toStdString());
        const Prax::EffectSP effect = registry->createEffect(key);
        ASSERT_TRUE(effect);
        EXPECT_EQ(effect->zarnIdentifier, "test-color-correct");
        EXPECT_EQ(effect->name, "Test Color Correct");
        ASSERT_TRUE(effect.dynamicCast<Prax::BasicEffect>());
        EXPECT_EQ(effect.dynamicCast<Prax::BasicEffect>()->definition(), colorCorrect->definition());
    }
}

// Creation through the registry copies the parameters' defaults into the new effect. The factory
// is a local, so its entry goes away when the test ends.
TEST(EffectRegistry, FactorySeedsDefaults)
{
    Prax::XMLEffectFactory factory("test-defaults", "Defaults", makeFullDefinition());
    const Prax::EffectSP effect = Prax::EffectRegistry::Instance()->createEffect("test-defaults");
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->property("uFloat"), QVariant(QStringLiteral("0.2")));
    EXPECT_EQ(effect->property("uInt"), QVariant(3));
    EXPECT_EQ(effect->property("uVec2").value<QVector2D>(), QVector2D(0.5f, 0.5f));
    EXPECT_FALSE(effect->property("uPercent").isValid());
    EXPECT_EQ(effect->property("enabled"), QVariant(true));
}

TEST(EffectRegistry, DestroyedFactoryLeavesTheRegistry)
{
    {
        // The inner scope ends the factory's life before the checks that follow, since its
        // destructor is what takes it out of the registry.
        Prax::XMLEffectFactory factory("test-short-lived", "Short Lived", makeFullDefinition());
        ASSERT_EQ(Prax::EffectRegistry::Instance()->findEffect("test-short-lived"), &factory);
    }
    EXPECT_EQ(Prax::EffectRegistry::Instance()->findEffect("test-short-lived"), nullptr);
    EXPECT_FALSE(Prax::EffectRegistry::Instance()->createEffect("Short Lived"));
    // The entry is removed from the list, not left behind as a null pointer that a later search
    // would have to skip.
    EXPECT_FALSE(Prax::EffectRegistry::Instance()->factories().contains(nullptr));
}

TEST(EffectValueConversions, AcceptTypedValuesAndText)
{
    // Components the source lacks become 0, and for a colour that includes alpha: three components
    // give a fully transparent colour.
    EXPECT_EQ(Prax::toColor(QVector3D(0.2f, 0.4f, 0.6f)).alphaF(), 0.0);
    EXPECT_EQ(Prax::toVector4D(QColor::fromRgbF(1, 0, 0, 1)), QVector4D(1, 0, 0, 1));
    // The variant's exact type counts. A double is not taken as a scalar and gives zeros, while a
    // float, or text with one number, is spread over all components.
    EXPECT_EQ(Prax::toVector2D(QVariant(0.5)), QVector2D(0, 0));
    EXPECT_EQ(Prax::toVector2D(QVariant(0.5f)), QVector2D(0.5f, 0.5f));
    EXPECT_EQ(Prax::toVector2D(QStringLiteral("0.5")), QVector2D(0.5f, 0.5f));
    EXPECT_EQ(Prax::toVector3D(QVector2D(1, 2)), QVector3D(1, 2, 0));
    EXPECT_EQ(Prax::toVector4D(QVector3D(1, 2, 3)), QVector4D(1, 2, 3, 0));
    EXPECT_EQ(Prax::toVector4D(QStringLiteral("1 2 3 4")), QVector4D(1, 2, 3, 4));
    EXPECT_EQ(Prax::toColor(QVariant(0.25f)), QColor::fromRgbF(0.25, 0.25, 0.25, 0.25));
    EXPECT_FALSE(Prax::toColor(QVariant()).isValid());
    // A value that holds no matrix gives the default QMatrix3x3, which is the identity.
    EXPECT_EQ(Prax::toMatrix3x3(QVariant()), QMatrix3x3());
    QMatrix3x3 m;
    m(0, 2) = 5;
    EXPECT_EQ(Prax::toMatrix3x3(QVariant::fromValue(m)), m);
    // Text is read row by row: the third number, 5, lands in row 0, column 2, the element set on m
    // above.
    EXPECT_EQ(Prax::toMatrix3x3(QStringLiteral("1 0 5 0 1 0 0 0 1")), m);
    EXPECT_EQ(Prax::toTextureChoice(QStringLiteral("wood.png")).name, "wood.png");
    EXPECT_TRUE(Prax::toTextureChoice(QVariant(3)).name.isEmpty());
    // The float literals matter: the parsed numbers have float precision, and 0.2f widened to
    // double differs from 0.2 by more than QPointF's comparison tolerates.
    EXPECT_EQ(Prax::toPointF(QStringLiteral("0.2 0.7")), QPointF(0.2f, 0.7f));
}

TEST(Effect, FlagsAndHash)
{
    Prax::BasicEffect effect(makeDefinition("Flags", "test-flags"));
    // The effect's name does not come from its definition, which is called "Flags" here.
    EXPECT_EQ(effect.property("name"), QVariant(QStringLiteral("Basic")));
    EXPECT_EQ(effect.property("enabled"), QVariant(true));
    EXPECT_EQ(effect.property("expanded"), QVariant(true));
    // Property keys are case-sensitive, and an unknown key reads as an invalid QVariant.
    EXPECT_FALSE(effect.property("Enabled").isValid());
    EXPECT_FALSE(effect.property("uMissing").isValid());

    const Vostrek::Base::Hash start = effect.hash();
    // The expanded flag is left out of the hash, so folding an effect does not make it look
    // changed. The enabled flag is included.
    effect.setProperty("expanded", false);
    EXPECT_EQ(effect.hash(), start);
    effect.setProperty("enabled", false);
    EXPECT_FALSE(effect.enabled);
    EXPECT_EQ(effect.property("enabled"), QVariant(false));
    EXPECT_NE(effect.hash(), start);
}

TEST(BasicEffect, ValuesLiveUnderLowerCaseU)
{
    Prax::BasicEffect effect(makeFullDefinition());
    effect.setProperty("uAmount", 0.5);
    EXPECT_EQ(effect.property("uAmount"), QVariant(0.5));
    effect.setProperty("uAmount", 0.75);
    EXPECT_EQ(effect.property("uAmount"), QVariant(0.75));
    // A key with a capital U is neither a known property nor a stored value, so the write is
    // dropped without an error.
    effect.setProperty("UAmount", 1.0);
    EXPECT_FALSE(effect.property("UAmount").isValid());
    EXPECT_FALSE(effect.values().contains("UAmount"));

    // Stored and read back, yet outside the hash: no parameter has the name.
    const Vostrek::Base::Hash before = effect.hash();
    effect.setProperty("uAmount", 0.9);
    EXPECT_EQ(effect.hash(), before);

    effect.zarnIdentifier = "everything";
    // A copy shares the definition pointer but has its own values: writing 0.1 to the copy leaves
    // 0.9 in the source.
    Prax::BasicEffect copy(effect);
    EXPECT_EQ(copy.definition(), effect.definition());
    EXPECT_EQ(copy.property("uAmount"), QVariant(0.9));
    EXPECT_EQ(copy.zarnIdentifier, "everything");
    copy.setProperty("uAmount", 0.1);
    EXPECT_EQ(effect.property("uAmount"), QVariant(0.9));
    // The caller owns what clone() returns, hence the unique_ptr.
    std::unique_ptr<Prax::Effect> clone(effect.clone());
    EXPECT_EQ(clone->property("uAmount"), QVariant(0.9));
}

TEST(BasicEffect, HashChangesWithEveryHashedParameter)
{
    QMatrix3x3 moved;
    moved(1, 2) = 0.25f;
    P::TextureChoice wood;
    wood.name = "wood.png";
    struct Case
    {
        const char *key;
        QVariant first;
        QVariant second;
        bool changes;
    };
    // Each row sets the first value, then the second, and says whether the hash must move. Rows
    // with false pair two spellings of one value, such as the text "0.2" and the float 0.2f, which
    // shows that the hash uses the converted value and not the stored variant. "uPass" is the
    // exception, as its values really differ.
    const Case cases[] = {
        {"uFloat", 0.2f, 0.3f, true},
        {"uFloat", QStringLiteral("0.2"), 0.2f, false}, // text and typed value alike
        {"uPercent", 10.0f, 11.0f, true},
        {"uInt", 3, 4, true},
        {"uEnum", QStringLiteral("1"), QStringLiteral("2"), true},
        {"uBool", false, true, true},
        {"uVec2", QVector2D(0.5f, 0.5f), QVector2D(0.5f, 0.6f), true},
        {"uVec2", QStringLiteral("0.5 0.5"), QVector2D(0.5f, 0.5f), false},
        {"uVec3", QVector3D(1, 2, 3), QVector3D(1, 2, 4), true},
        {"uVec4", QVector4D(1, 2, 3, 4), QVector4D(1, 2, 3, 5), true},
        {"uColor", QColor(Qt::red), QColor(Qt::blue), true},
        {"uColor", QStringLiteral("1 0 0 1"), QColor::fromRgbF(1, 0, 0, 1), false},
        {"uXfrm", QVariant::fromValue(QMatrix3x3()), QVariant::fromValue(moved), true},
        {"uText", QStringLiteral("a"), QStringLiteral("b"), true},
        {"uTexture", QStringLiteral("oak.png"), QVariant::fromValue(wood), true},
        {"uTexture", QStringLiteral("wood.png"), QVariant::fromValue(wood), false},
        {"uPass", 1, 2, false},
    };
    Prax::BasicEffectDefinition *definition = makeFullDefinition();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.first.toString().toStdString());
        // A new effect for each row keeps values from earlier rows out of the hash.
        Prax::BasicEffect effect(definition);
        effect.setProperty(c.key, c.first);
        const Vostrek::Base::Hash before = effect.hash();
        effect.setProperty(c.key, c.second);
        EXPECT_EQ(effect.hash() != before, c.changes);
    }

    // Only the texture's name counts, not its picture.
    Prax::BasicEffect effect(definition);
    effect.setProperty("uTexture", QVariant::fromValue(wood));
    const Vostrek::Base::Hash before = effect.hash();
    // The effect holds a copy of the choice made by fromValue, so the changed picture has to be
    // set again to reach it.
    wood.image = QImage(4, 2, QImage::Format_ARGB32);
    effect.setProperty("uTexture", QVariant::fromValue(wood));
    EXPECT_EQ(effect.hash(), before);
}

Prax::EffectSP makeEffect()
{
    // All effects made here share one definition, built on the first call, but each has its own
    // values and flags.
    static Prax::BasicEffectDefinition *s_definition = makeFullDefinition();
    return Prax::EffectSP(new Prax::BasicEffect(s_definition));
}

TEST(Filter, EffectsThroughTheProtocol)
{
    Prax::Filter filter;
    EXPECT_TRUE(filter.property("effects").toList().isEmpty());
    // With no effects the property is still a list, not an invalid variant.
    EXPECT_EQ(filter.property("effects").userType(), QMetaType::QVariantList);
    EXPECT_FALSE(filter.property("enabled").isValid());

    const Prax::EffectSP a = makeEffect();
    const Prax::EffectSP b = makeEffect();
    // Entries that hold no effect are skipped: three go in, two are kept, in their original order.
    filter.setProperty("effects", QVariantList{QVariant::fromValue(a), QVariant(), QVariant::fromValue(b)});
    EXPECT_EQ(filter.effects, QVector<Prax::EffectSP>({a, b}));
    const QVariantList list = filter.property("effects").toList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_STREQ(list.at(0).typeName(), "Prax::EffectSP");
    EXPECT_EQ(list.at(1).value<Prax::EffectSP>(), b);

    // A value that is not a list clears the effects instead of leaving the old ones in place.
    filter.setProperty("effects", 5);
    EXPECT_TRUE(filter.effects.isEmpty());

    // A destroyed filter leaves effects held elsewhere alive.
    QWeakPointer<Prax::Effect> weak = a;
    {
        Prax::Filter shortLived;
        shortLived.effects = {a};
    }
    EXPECT_TRUE(weak.toStrongRef());
}

TEST(Filter, HashChanges)
{
    const Prax::EffectSP a = makeEffect();
    const Prax::EffectSP b = makeEffect();
    struct Case
    {
        const char *label;
        std::function<void(Prax::Filter &)> edit;
        bool changes;
    };
    // The edits reach the filter's hash in two ways: some change the filter itself, others change
    // a or b, which the filter shares. The last two rows touch state that the hash ignores.
    const Case cases[] = {
        {"swap effects", [&](Prax::Filter &f) { f.effects = {b, a}; }, true},
        {"rename", [](Prax::Filter &f) { f.name = "Warm"; }, true},
        {"disable filter", [](Prax::Filter &f) { f.setProperty("enabled", false); }, true},
        {"disable effect", [&](Prax::Filter &) { a->setProperty("enabled", false); }, true},
        {"effect value", [&](Prax::Filter &) { b->setProperty("uFloat", 0.9f); }, true},
        {"remove effect", [](Prax::Filter &f) { f.effects.removeLast(); }, true},
        {"collapse effect", [&](Prax::Filter &) { a->setProperty("expanded", false); }, false},
        {"identifier", [](Prax::Filter &f) { f.identifier = 9; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Both effects outlive the loop's filters, so what an earlier row changed is put back
        // here. Otherwise the rows would depend on their order.
        a->enabled = true;
        a->expanded = true;
        b->setProperty("uFloat", 0.2f);
        Prax::Filter filter;
        filter.effects = {a, b};
        // Two filters never edited already hash differently, as checked below, so the comparison
        // must stay on this one object.
        const Vostrek::Base::Hash before = filter.hash();
        c.edit(filter);
        EXPECT_EQ(filter.hash() != before, c.changes);
    }

    // Equal content, different objects.
    Prax::Filter one;
    Prax::Filter two;
    EXPECT_NE(one.hash(), two.hash());
    // A new filter starts enabled, so its hash is fixed from the start.
    EXPECT_TRUE(one.enabled);
}

} // namespace
