/*
 * Feeds small XML documents through the effect reader and checks what reaches the shared effect
 * registry: the factories, their definitions with properties, shader sources and passes, and the
 * lines logged on the way. A document goes in through readDocument, which hands back just the
 * factories that call added; definitionOf and parameter then lead from a factory to its definition
 * and to one property. The registry is shared by the tests and is not emptied between them, so the
 * documents use effect identifiers and names that do not clash.
 */
#include "Model/effects/vkXMLEffectReader.h"

#include "Model/effects/vkBasicEffect.h"
#include "Model/effects/vkBasicEffectDefinition.h"
#include "Model/effects/vkEffectRegistry.h"
#include "Model/effects/vkXMLEffectFactory.h"

#include "common/vkLogCapture.h"

#include <property/vkProperty.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPoint>
#include <QPointF>
#include <QVector2D>
#include <QVector3D>
#include <QVector4D>

namespace {

namespace P = Vostrek::PropertyUI;

// Reads a document and returns the factories it registered.
QVector<Prax::EffectFactory *> readDocument(const QByteArray &document, QString *error = nullptr)
{
    // Factories of earlier documents are still in the registry, so its size before the read marks
    // where the new ones begin. With two present and two added, mid(2) returns the two new ones;
    // this depends on registration appending at the end.
    auto *registry = Prax::EffectRegistry::Instance();
    const int before = registry->factories().size();
    QBuffer buffer;
    // The data has to be set before the buffer is opened, because QBuffer ignores setData while it
    // is open.
    buffer.setData(document);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    Prax::XMLEffectReader reader;
    reader.setDevice(&buffer);
    reader.readEffects();
    // An error does not suppress the result: factories registered before the reader stopped are
    // still returned, and the malformed document test depends on that.
    if (error)
        *error = reader.hasError() ? reader.errorString() : QString();
    return registry->factories().mid(before);
}

Prax::BasicEffectDefinition *definitionOf(Prax::EffectFactory *factory)
{
    // A factory of another kind, or a null pointer, gives null here rather than a bad cast.
    auto *xml = dynamic_cast<Prax::XMLEffectFactory *>(factory);
    return xml ? xml->definition() : nullptr;
}

// Searches by the property name, which the reader takes from the id attribute of the parameter;
// the name attribute ends up in the label. Gives null if no property matches.
const P::Property *parameter(Prax::BasicEffectDefinition *definition, const QString &name)
{
    for (const P::Property *p : definition->properties()) {
        if (p->name == name)
            return p;
    }
    return nullptr;
}

TEST(XMLEffectReader, WrongRootRegistersNothing)
{
    // The capture has to exist before the document is read, or the messages of that read would be
    // missed.
    VkTest::LogCapture log("Model.Effect.Reader");
    QString error;
    const auto factories = readDocument(R"(<filters><effect name="X" id="test-wrong-root"/></filters>)", &error);
    EXPECT_TRUE(factories.isEmpty());
    EXPECT_EQ(error, "The file is not a Tavrine filter file.");
    EXPECT_TRUE(log.messages.contains("ERROR readEffects(): The file is not a Tavrine filter file."))
        << log.messages.join('\n').toStdString();
    // Asks the registry by identifier as well, so the check does not rest on the count kept by
    // readDocument alone.
    EXPECT_EQ(Prax::EffectRegistry::Instance()->findEffect("test-wrong-root"), nullptr);
}

TEST(XMLEffectReader, GoodFile)
{
    VkTest::LogCapture log("Model.Effect.Reader");
    QString error;
    const auto factories = readDocument(R"(<?xml version="1.0"?>
<!-- a comment -->
<effects>
  <effect name="Test Blur" id="test-blur" author="ignored">
    <parameter name="Amount" id="uAmount" type="float" minValue="0" maxValue="1" defaultValue="0.2"/>
    <parameter name="Mode" id="uMode" type="int/enum" defaultValue="">
      <hint name="values" value="replaced"/>
      <choice name="Fast" value="0"/>
      <choice name="Good" value="1"/>
      <choice name="Best" value="2"/>
      <hint name="suffix" value="px"/>
    </parameter>
    <fragment-shader name="blur">first</fragment-shader>
    <fragment-shader name="blur"><![CDATA[
      float luma(vec4 c);
      void main() {}
    ]]></fragment-shader>
    <pass>
      <fragment-shader name="luma"/>
      <fragment-shader name="">  void main() { gl_FragColor = vec4(1.0); }  </fragment-shader>
      <vertex-shader name="blur"/>
    </pass>
    <pass/>
  </effect>
  <effect name="Test Invert" id="test-invert"/>
</effects>
)",
                                        &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // The second effect is a self-closed element without parameters or passes, and it still
    // registers. Factories come back in document order.
    ASSERT_EQ(factories.size(), 2);
    EXPECT_EQ(factories.at(0)->identifier(), "test-blur");
    EXPECT_EQ(factories.at(0)->name(), "Test Blur");
    EXPECT_EQ(factories.at(1)->identifier(), "test-invert");

    Prax::BasicEffectDefinition *blur = definitionOf(factories.at(0));
    ASSERT_TRUE(blur);
    EXPECT_EQ(blur->name, "Test Blur");
    EXPECT_EQ(blur->zarnIdentifier, "test-blur");
    const auto properties = blur->properties();
    // Two parameters give three properties, because the definition puts one named "enabled" ahead
    // of those from the document.
    ASSERT_EQ(properties.size(), 3);
    EXPECT_EQ(properties.at(0)->name, "enabled");
    EXPECT_EQ(properties.at(1)->name, "uAmount");
    EXPECT_EQ(properties.at(1)->label, "Amount");
    EXPECT_EQ(properties.at(1)->type, "float");
    // The limits and the default of a float stay text as written in the attribute. The maximum
    // also fills hardMaxValue, although the document gives no separate hard limit.
    EXPECT_EQ(properties.at(1)->minValue, QVariant(QStringLiteral("0")));
    EXPECT_EQ(properties.at(1)->maxValue, QVariant(QStringLiteral("1")));
    EXPECT_EQ(properties.at(1)->hardMaxValue, QVariant(QStringLiteral("1")));
    EXPECT_EQ(properties.at(1)->defaultValue, QVariant(QStringLiteral("0.2")));

    const P::Property *mode = properties.at(2);
    // An empty defaultValue attribute becomes a null variant, not an empty string.
    EXPECT_TRUE(mode->defaultValue.isNull());
    // The choices are gathered into two parallel lists, so entry 1 pairs the value "1" with the
    // text "Good". They replace the hint named "values" that the document sets before them, while
    // the suffix hint after them is kept.
    EXPECT_EQ(mode->hint(P::kPropertyHintValues), QVariant(QVariantList{"0", "1", "2"}));
    EXPECT_EQ(mode->hint(P::kPropertyHintDisplayValues), QVariant(QVariantList{"Fast", "Good", "Best"}));
    EXPECT_EQ(mode->hint(P::kPropertyHintSuffix), QVariant(QStringLiteral("px")));

    // Two shaders are named blur and the later one wins, so the text "first" is gone. White space
    // around the source is trimmed, but the line break and indentation inside it stay.
    EXPECT_EQ(blur->shaderSource("blur"), "float luma(vec4 c);\n      void main() {}");
    ASSERT_EQ(blur->numPasses(), 2);
    // In a pass, a shader with a name is stored as a reference, "@" plus the name, and one with an
    // empty name is stored as its trimmed source. The list follows document order, and the
    // vertex-shader element is expected in it as "@blur", which is why vertexShaders is empty.
    // Nothing in the document defines luma, yet the reference is kept.
    EXPECT_EQ(blur->passes().at(0)->fragmentShaders,
              QStringList({"@luma", "void main() { gl_FragColor = vec4(1.0); }", "@blur"}));
    EXPECT_TRUE(blur->passes().at(0)->vertexShaders.isEmpty());
    // An empty pass element still counts as a pass.
    EXPECT_TRUE(blur->passes().at(1)->fragmentShaders.isEmpty());

    // An effect keeps its constructed value where the default is empty.
    const Prax::EffectSP effect = Prax::EffectRegistry::Instance()->createEffect("test-blur");
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->property("uAmount"), QVariant(QStringLiteral("0.2")));
    EXPECT_FALSE(effect->property("uMode").isValid());
    EXPECT_TRUE(log.messages.contains("DEBUG Reading effect Test Blur"));
    // The author attribute, the XML comment and the undefined luma reference must all pass without
    // a warning.
    for (const QString &message : log.messages)
        EXPECT_FALSE(message.startsWith("WARN") || message.startsWith("ERROR")) << message.toStdString();
}

TEST(XMLEffectReader, ValuesTypedByParameterType)
{
    const auto factories = readDocument(R"(<effects><effect name="Types" id="test-types">
<parameter id="uF" type="float" minValue="0" maxValue="1" defaultValue="0.2"/>
<parameter id="uV2" type="vec2" defaultValue="0.5 0.5"/>
<parameter id="uV3" type="vec3" defaultValue="1 2 3"/>
<parameter id="uV4" type="vec4" defaultValue="1 2 3 4"/>
<parameter id="uC" type="vec4/color" minValue="0" defaultValue="1.0 1.0 1.0 1.0"/>
<parameter id="uC3" type="vec3/color" defaultValue="0 0 1"/>
<parameter id="uP" type="vec2/point" defaultValue="0.2 0.7"/>
<parameter id="uIP" type="ivec2/point" defaultValue="3 4"/>
<parameter id="uS" type="vec2/size" defaultValue="2 3"/>
<parameter id="uB" type="bool" defaultValue="1"/>
<parameter id="uX" type="transform2D" defaultValue="1 0 0 0 1 0 0 0 1"/>
<parameter id="uT" type="texture" defaultValue="wood.png"/>
<parameter id="uE" type="int/enum"><choice name="A" value="0"/></parameter>
<parameter id="uEmpty" type="vec2" minValue="" defaultValue=""/>
</effect></effects>)");
    ASSERT_EQ(factories.size(), 1);
    Prax::BasicEffectDefinition *d = definitionOf(factories.at(0));
    ASSERT_TRUE(d);
    // One expectation per parameter id. An invalid QVariant as the expected value means that the
    // parameter must have no default.
    struct Case
    {
        const char *id;
        QVariant expected;
    };
    // The part of the type after the slash changes the result: vec2 and vec2/size give a
    // QVector2D, vec2/point a QPointF and vec4/color a QColor. Scalars, transforms and texture
    // names stay text. A vec3/color gets alpha 1. The point is written with 0.2f because its
    // components pass through float, and 0.2f widened to double is not equal to 0.2.
    const Case cases[] = {
        {"uF", QStringLiteral("0.2")},
        {"uV2", QVector2D(0.5f, 0.5f)},
        {"uV3", QVector3D(1, 2, 3)},
        {"uV4", QVector4D(1, 2, 3, 4)},
        {"uC", QColor::fromRgbF(1, 1, 1, 1)},
        {"uC3", QColor::fromRgbF(0, 0, 1, 1)},
        {"uP", QPointF(0.2f, 0.7f)},
        {"uIP", QPoint(3, 4)},
        {"uS", QVector2D(2, 3)},
        {"uB", QStringLiteral("1")},
        {"uX", QStringLiteral("1 0 0 0 1 0 0 0 1")},
        {"uT", QStringLiteral("wood.png")},
        {"uE", QVariant()},
        {"uEmpty", QVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const P::Property *p = parameter(d, c.id);
        ASSERT_TRUE(p);
        // The type is compared separately because QVariant equality can convert between some types
        // and would then hide a value stored in the wrong one.
        EXPECT_EQ(p->defaultValue.userType(), c.expected.userType());
        EXPECT_EQ(p->defaultValue, c.expected);
    }
    // A single "0" as the limit of a four-component colour gives 0 in all four channels, alpha
    // included, unlike the vec3/color default above, whose alpha is 1.
    EXPECT_EQ(parameter(d, "uC")->minValue, QVariant(QColor::fromRgbF(0, 0, 0, 0)));
    EXPECT_EQ(parameter(d, "uF")->minValue, QVariant(QStringLiteral("0")));
    EXPECT_TRUE(parameter(d, "uEmpty")->minValue.isNull());
    EXPECT_EQ(parameter(d, "uE")->hint(P::kPropertyHintValues), QVariant(QVariantList{QStringLiteral("0")}));
}

TEST(XMLEffectReader, UnknownElementsAreLoggedAndSkipped)
{
    VkTest::LogCapture log("Model.Effect.Reader");
    const auto factories = readDocument(R"(<effects>
<effect name="Odd" id="test-odd">
  <gadget>
    <widget/>
  </gadget>
  <parameter id="uA" type="float"><effect name="nested"/></parameter>
</effect>
</effects>)");
    ASSERT_EQ(factories.size(), 1);
    // The reader goes on into an unknown element, so widget inside gadget gets a warning of its
    // own. An effect element is known below the root but unknown inside a parameter, and the
    // nested one must not register a factory either.
    EXPECT_EQ(log.messages.filter("WARN").size(), 3);
    EXPECT_TRUE(log.messages.contains("WARN Line : 3 Unknown element: gadget"));
    EXPECT_TRUE(log.messages.contains("WARN Line : 4 Unknown element: widget"));
    EXPECT_TRUE(log.messages.contains("WARN Line : 6 Unknown element: effect"));
    Prax::BasicEffectDefinition *d = definitionOf(factories.at(0));
    // These are "enabled" and uA: the unknown child does not cost the parameter its place.
    ASSERT_EQ(d->properties().size(), 2);
    EXPECT_EQ(d->numPasses(), 0);
}

TEST(XMLEffectReader, MalformedDocumentKeepsWhatWasRead)
{
    VkTest::LogCapture log("Model.Effect.Reader");
    QString error;
    const auto factories = readDocument(R"(<effects>
<effect name="Done" id="test-done"/>
<effect name="Broken" id="test-broken">
  <parameter id="uA" type="float"/>
  <pass><fragment-shader name="luma"/>
  <oops></effect>
</effects>)",
                                        &error);
    // The oops element is closed by the end tag of effect, which makes the document ill-formed in
    // the middle of the second effect.
    EXPECT_FALSE(error.isEmpty());
    ASSERT_EQ(factories.size(), 2);
    // The effect being read when the error struck is registered too, with its parameter and its
    // unclosed pass, next to the complete one before it.
    EXPECT_EQ(factories.at(1)->identifier(), "test-broken");
    Prax::BasicEffectDefinition *broken = definitionOf(factories.at(1));
    EXPECT_EQ(broken->properties().size(), 2);
    ASSERT_EQ(broken->numPasses(), 1);
    EXPECT_EQ(broken->passes().at(0)->fragmentShaders, QStringList({"@luma"}));
    // The error must be logged exactly once, even though it ends several nested elements at the
    // same time.
    EXPECT_TRUE(log.messages.filter("ERROR readEffects(): ").size() == 1) << log.messages.join('\n').toStdString();
}

TEST(XMLEffectReader, EffectWithoutIdIsFoundByName)
{
    const auto factories = readDocument(R"(<effects><effect name="Test Nameless"/></effects>)");
    ASSERT_EQ(factories.size(), 1);
    // Without an id attribute the identifier stays empty and is not filled from the name;
    // createEffect then has to match its argument against the name.
    EXPECT_TRUE(factories.at(0)->identifier().isEmpty());
    const Prax::EffectSP effect = Prax::EffectRegistry::Instance()->createEffect("Test Nameless");
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->name, "Test Nameless");
}

} // namespace
