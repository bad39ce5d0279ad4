/*
 * Checks that a project with looks, filters, rules and trees survives being written to XML and
 * read back, and that damaged or odd input gives the expected errors, log lines or defaults. A
 * shared fixture builds one large project in memory, and a text signature reduces each look to
 * identifiers and derived state so that looks of different projects can be compared. Several tests
 * send such a project through the writer and then the reader, while others feed the reader small
 * hand-made documents. The last two go through the reader's constructor, which for a normal read
 * loads both documents from an archive that must already be open. The test effects have to be
 * registered before an effect is created by identifier or name.
 */
#include "common/vkLogCapture.h"
#include "Model/vkXMLProjectTestSupport.h"

#include "Model/archive/vkPraxColorFile.h"
#include "Model/archive/vkProjectCacheFile.h"
#include "Model/effects/vkEffect.h"
#include "Model/effects/vkEffectRegistry.h"
#include "Model/effects/vkXMLEffectReader.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkTreeObjectNode.h"
#include "Model/project/vkIProgressListener.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QVector2D>

using namespace Prax;
using VkTest::assetsWith;
using VkTest::projectWith;
using VkTest::readDocuments;

namespace {

// Effect types of these tests, registered once per process.
void registerTestEffects()
{
    // The flag is needed because several tests call this in one process, and a second pass would
    // hand the same two effects to the registry again.
    static bool done = false;
    if (done)
        return;
    done = true;
    QBuffer buffer;
    // The first effect covers the parameter kinds, with uNone lacking a default so that an empty
    // value gets written. The second is awkward on purpose: uA occurs twice, and "type" and
    // "enabled" are also the names of attributes the writer itself puts on an effect element.
    buffer.setData(R"(<effects>
<effect name="XML Grade" id="xmltest-grade">
  <parameter id="uColor" type="vec4/color" defaultValue="1 0.5 0 1"/>
  <parameter id="uOffset" type="vec2" defaultValue="0.25 0.5"/>
  <parameter id="uAmount" type="float" defaultValue="0.35"/>
  <parameter id="uTex" type="texture" defaultValue="wood.png"/>
  <parameter id="uNone" type="float"/>
</effect>
<effect name="XML Repeats" id="xmltest-repeats">
  <parameter id="uA" type="float" defaultValue="1"/>
  <parameter id="uA" type="float" defaultValue="2"/>
  <parameter id="type" type="string" defaultValue="x"/>
  <parameter id="enabled" type="bool" defaultValue="1"/>
</effect>
</effects>)");
    // QBuffer accepts new data only while it is closed, so setData() has to come before open().
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    XMLEffectReader reader;
    reader.setDevice(&buffer);
    reader.readEffects();
}

using PartTree = Project::PartTree;
using LightTree = Project::LightTree;
using MaterialTree = Project::MaterialTree;
using LookTree = Project::LookTree;

// Everything of the rich fixture plus trees, rules, filters and looks.
void fillProjectWithLooks(Project &p)
{
    // This must run first, since the code below picks parts, groups, lights and materials by index
    // from what it adds.
    VkTest::fillRichProject(p);
    registerTestEffects();
    // Inner is appended behind the group of the rich fixture and so sits at index 1 of
    // m_partGroups. Its identifier 5 differs from its position, which shows up any mix-up of index
    // and identifier.
    PartGroupSP inner(new PartGroup);
    inner->identifier = 5;
    inner->name = QStringLiteral("Inner");
    inner->locked = true;
    p.m_partGroups << inner;
    LightSP rim(new Light);
    rim->identifier = 2;
    rim->name = QStringLiteral("Rim");
    rim->locked = true;
    p.m_lightGroups << rim;
    // The order is deliberately not that of the project: index 2 comes before index 0, and the
    // round trip checks that the first entry is still the material at index 2.
    p.m_parts.at(1)->validMaterials << p.m_materials.at(2) << p.m_materials.at(0);
    p.m_partGroups.at(0)->validMaterials << p.m_materials.at(1);
    p.m_lights.at(1)->locked = true;

    // Doors { Inner { Cap }, Body }
    auto *capNode = new PartTree(p.m_parts.at(1), nullptr);
    // Trees are built from the leaves up because a group node takes its finished children in the
    // constructor. Inner is made invisible here while Doors stays visible, and the round trip
    // checks that flag.
    auto *innerNode = new PartTree(QString(), false, PartGroupSP(inner), {capNode}, nullptr);
    auto *bodyNode = new PartTree(p.m_parts.at(0), nullptr);
    auto *doors = new PartTree(QString(), true, p.m_partGroups.at(0), {innerNode, bodyNode}, nullptr);
    p.m_partTree.reset(new PartTree(QStringLiteral("root"), true, QVector<PartTree *>{doors}, nullptr));
    // Studio { Rim { Key } }, Fill, plain group "Spare" without object.
    auto *keyNode = new LightTree(p.m_lights.at(0), nullptr);
    auto *rimNode = new LightTree(QString(), true, rim, {keyNode}, nullptr);
    auto *studio = new LightTree(QString(), true, p.m_lightGroups.at(0), {rimNode}, nullptr);
    auto *spare = new LightTree(QStringLiteral("Spare"), false, QVector<LightTree *>(), nullptr);
    p.m_lightTree.reset(new LightTree(QStringLiteral("root"), true,
                                      QVector<LightTree *>{studio, new LightTree(p.m_lights.at(1), nullptr), spare},
                                      nullptr));
    auto *metals = new MaterialTree(QStringLiteral("Metals"), false,
                                    QVector<MaterialTree *>{new MaterialTree(p.m_materials.at(1), nullptr),
                                                            new MaterialTree(p.m_materials.at(2), nullptr)},
                                    nullptr);
    p.m_materialTree.reset(new MaterialTree(QStringLiteral("root"), true,
                                            QVector<MaterialTree *>{metals, new MaterialTree(p.m_materials.at(0), nullptr)},
                                            nullptr));

    // Only the first filter gets effects. The second stays empty so that the writer has to produce
    // a filter element without content.
    for (int f = 0; f < 2; ++f) {
        FilterSP filter(new Filter);
        filter->identifier = f + 1;
        filter->name = QStringLiteral("Filter %1").arg(f + 1);
        if (f == 0) {
            // The same effect type is created once by its identifier and once, below, by its
            // display name. Properties that are not set keep the declared defaults, so the second
            // effect still has the colour 1 0.5 0.
            EffectSP grade = EffectRegistry::Instance()->createEffect(QStringLiteral("xmltest-grade"));
            // Such a small number is written with an exponent, as the text 1e-05, which the round
            // trip looks for.
            grade->setProperty(QStringLiteral("uAmount"), 1e-05);
            grade->setProperty(QStringLiteral("uColor"), QColor(255, 0, 128));
            EffectSP second = EffectRegistry::Instance()->createEffect(QStringLiteral("XML Grade"));
            second->enabled = false;
            second->setProperty(QStringLiteral("uOffset"), QVector2D(1.5f, -2));
            filter->effects << grade << second;
        }
        p.m_filters << filter;
    }

    for (int i = 1; i <= 5; ++i) {
        LookSP look(new Look);
        look->identifier = i;
        look->name = QStringLiteral("Look %1").arg(i);
        // The states have to exist before they are indexed below, and they are made from the
        // project's present parts, lights and groups. That is why the groups are added earlier:
        // two of each of the four kinds give eight states per look.
        look->initFromProject(&p);
        look->filter = p.m_filters.first();
        // Looks 1 to 5 use the materials at index 1, 2, 0, 1 and 2. The conditions below give each
        // of the looks 2 to 5 one flag of its own: look 2 mutes a part, look 3 solos it, look 4
        // mutes a light and look 5 solos a light group.
        look->partStates.at(0)->material = p.m_materials.at(i % 3);
        look->partStates.at(1)->mute = i == 2;
        look->partStates.at(1)->solo = i == 3;
        look->partGroupStates.at(0)->material = p.m_materials.at(1);
        // Green falls from 0.875 in look 1 to 0.375 in look 5, so no two looks share a colour.
        look->lightStates.at(0)->color = QColor::fromRgbF(1, 1 - 0.125 * i, 0); // exact in three digits
        look->lightStates.at(0)->intensity = 0.5f * i;
        look->lightStates.at(1)->mute = i == 4;
        look->lightGroupStates.at(0)->solo = i == 5;
        look->partStates.at(0)->generatedFrom = QStringLiteral("gen%1").arg(i);
        p.m_looks << look;
    }
    // The working look takes its content from look 3, which has index 2. The round trip relies on
    // this when it compares the two.
    p.workingLook()->copyFrom(*p.m_looks.at(2));
    QVector<LookSP> all = p.m_looks;
    all.append(p.workingLook());
    // Enabled flags, effective colours and effective materials are derived values that
    // lookSignature() prints. They are brought up to date after the last edit, otherwise the looks
    // in memory could not be compared with those read back.
    for (const LookSP &look : all) {
        look->updateEnabledState(&p);
        look->updateEffectiveColors(&p);
        look->updateEffectiveMaterials(&p);
    }
    auto *lookGroup = new LookTree(QStringLiteral("Favourites"), true,
                                   QVector<LookTree *>{new LookTree(p.m_looks.at(3), nullptr),
                                                       new LookTree(p.m_looks.at(0), nullptr)},
                                   nullptr);
    QVector<LookTree *> lookNodes{lookGroup};
    // These are looks 2, 3 and 5; looks 4 and 1 are already in the group, in that order. Each look
    // thus occurs once, and the root has four children: the group and three looks.
    for (int i : {1, 2, 4})
        lookNodes << new LookTree(p.m_looks.at(i), nullptr);
    p.m_lookTree.reset(new LookTree(QStringLiteral("root"), true, lookNodes, nullptr));
}

// What the derived state of a look says, by identifiers.
QStringList lookSignature(const LookSP &look)
{
    // The result has one heading line and then one line per state, in the order parts, part
    // groups, lights, light groups. Groups share the prefix of their members, so only the position
    // tells them apart. Callers use mid(1) to drop the heading and compare the states alone.
    QStringList lines;
    // Identifier and filter name follow each other without a space: look 1 of the fixture gives
    // "Look 1 1Filter 1". A look without a filter ends in a dash.
    lines << look->name + QLatin1Char(' ') + QString::number(look->identifier)
                 + (look->filter ? look->filter->name : QStringLiteral("-"));
    for (const auto *list : {&look->partStates, &look->partGroupStates}) {
        for (const PartStateSP &s : *list) {
            // The three flags print as 0 or 1 side by side, so 101 means enabled, not muted and
            // solo. A missing material prints as -1, which keeps it distinct from the identifiers
            // in use.
            lines << QStringLiteral("p%1 %2%3%4 m%5 e%6")
                         .arg(s->part->identifier)
                         .arg(s->enabled)
                         .arg(s->mute)
                         .arg(s->solo)
                         .arg(s->material ? s->material->identifier : -1)
                         .arg(s->effectiveMaterial ? s->effectiveMaterial->identifier : -1);
        }
    }
    for (const auto *list : {&look->lightStates, &look->lightGroupStates}) {
        for (const LightStateSP &s : *list) {
            lines << QStringLiteral("l%1 %2%3%4 %5 %6 %7 %8")
                         .arg(s->light->identifier)
                         .arg(s->enabled)
                         .arg(s->mute)
                         .arg(s->solo)
                         .arg(s->effectiveColor.x())
                         .arg(s->effectiveColor.y())
                         .arg(s->effectiveColor.z())
                         .arg(s->intensity);
        }
    }
    return lines;
}

} // namespace

// The text of the first write is not compared with the second as a whole. What must hold is that
// the text no longer changes once a project has been read: the write from the second project
// equals the write from the third. Signatures then tie the content back to the project built in
// memory.
TEST(XMLProjectLooks, RichProjectRoundTripsToAFixpointWithEqualContent)
{
    Project original;
    fillProjectWithLooks(original);
    const QByteArray assets1 = VkTest::writeAssetsXml(original);
    const QByteArray project1 = VkTest::writeProjectXml(original);

    Project second;
    const auto r1 = readDocuments(second, assets1, project1);
    ASSERT_TRUE(r1.ok) << r1.error.toStdString() << " line " << r1.line;
    const QByteArray project2 = VkTest::writeProjectXml(second);
    Project third;
    const auto r2 = readDocuments(third, VkTest::writeAssetsXml(second), project2);
    ASSERT_TRUE(r2.ok) << r2.error.toStdString();
    EXPECT_EQ(project2, VkTest::writeProjectXml(third));

    ASSERT_EQ(second.m_looks.size(), 5);
    ASSERT_EQ(third.m_looks.size(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lookSignature(second.m_looks.at(i)), lookSignature(third.m_looks.at(i)));
        // The in-memory looks carry the same content as the ones read back.
        EXPECT_EQ(lookSignature(original.m_looks.at(i)).mid(1), lookSignature(second.m_looks.at(i)).mid(1));
    }
    EXPECT_EQ(lookSignature(second.workingLook()), lookSignature(third.workingLook()));
    EXPECT_EQ(lookSignature(second.workingLook()).mid(1), lookSignature(original.m_looks.at(2)).mid(1));

    // Rules and locks: Inner is locked, so Cap below it is effectively locked.
    EXPECT_TRUE(third.m_parts.at(1)->effectiveLocked);
    EXPECT_FALSE(third.m_parts.at(1)->locked);
    EXPECT_FALSE(third.m_parts.at(0)->effectiveLocked);
    ASSERT_EQ(third.m_parts.at(1)->validMaterials.size(), 2);
    // Comparing the pointers shows that a rule leads to the material object of the project and not
    // to a copy of it.
    EXPECT_EQ(third.m_parts.at(1)->validMaterials.at(0), third.m_materials.at(2));
    EXPECT_TRUE(third.m_lights.at(1)->locked);
    EXPECT_TRUE(third.m_lights.at(0)->effectiveLocked); // under the locked Rim group
    // Filters: every parameter kind comes back as text and is written as read.
    ASSERT_EQ(third.m_filters.size(), 2);
    ASSERT_EQ(third.m_filters.at(0)->effects.size(), 2);
    EXPECT_FALSE(third.m_filters.at(0)->effects.at(1)->enabled);
    // The attribute order is part of the expectation: enabled first, then the parameters as
    // declared, then type. uNone has neither a default nor a set value and is written as an empty
    // attribute.
    EXPECT_TRUE(project1.contains("<effect enabled=\"true\" uColor=\"#ff0080\" uOffset=\"0.25 0.5\" uAmount=\"1e-05\" "
                                  "uTex=\"wood.png\" uNone=\"\" type=\"xmltest-grade\"/>"))
        << project1.toStdString();
    // The colour was never set on this effect, so the default 1 0.5 0 appears: half of 255 is
    // 127.5, which rounds to 128 or hex 80.
    EXPECT_TRUE(project1.contains("<effect enabled=\"false\" uColor=\"#ff8000\" uOffset=\"1.5 -2\""));
    EXPECT_TRUE(project1.contains("<filter id=\"2\" name=\"Filter 2\"/>"));
    // Trees.
    ASSERT_TRUE(third.m_partTree);
    ASSERT_EQ(third.m_partTree->children.size(), 1);
    EXPECT_EQ(third.m_partTree->children.at(0)->groupObject, third.m_partGroups.at(0));
    EXPECT_EQ(third.m_partTree->children.at(0)->children.at(0)->groupObject, third.m_partGroups.at(1));
    EXPECT_FALSE(third.m_partTree->children.at(0)->children.at(0)->visible);
    // An item carries the identifier of its object, not its index: the material at index 1 has
    // identifier 2. Group visibility is written as 0, unlike the enabled attribute of effects,
    // which is written as a word.
    EXPECT_TRUE(project1.contains("<group name=\"Metals\" visible=\"0\">\n\t\t\t\t<item id=\"2\"/>"));
    EXPECT_TRUE(project1.contains("<group name=\"Spare\" visible=\"0\"/>"));
    ASSERT_TRUE(third.m_lookTree);
    EXPECT_EQ(third.m_lookTree->children.size(), 4);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The script takes a file name, so the text goes to disk first. Closing the file flushes it
    // before the other process reads it.
    QFile out(dir.filePath(QStringLiteral("Project.xml")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(project2);
    out.close();
    QProcess python;
    python.start(QStringLiteral(VK_PYTHON3), {QStringLiteral(VK_XML_ORDER_CHECK_SCRIPT), out.fileName()});
    // This also fails when the interpreter cannot be started, so a missing Python shows up here
    // and not as a wrong exit code.
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardOutput().toStdString();
}

TEST(XMLProjectLooks, ProgressStepsFollowTheBlocks)
{
    Project p;
    fillProjectWithLooks(p);
    // The listener adds up the single steps and ignores totals and absolute progress. It never
    // reports a cancel, so the writer runs to its end and the sum covers the whole document.
    struct Listener : IProgressListener
    {
        int steps = 0;
        bool isCancelled() override { return false; }
        void setTotal(int) override {}
        void step(int n) override { steps += n; }
        void setProgress(int, int) override {}
    } listener;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    XMLProjectWriter writer(&p);
    ASSERT_TRUE(writer.writeProject(&buffer, false, &listener, {}));
    // The estimate counts tree roots and rules differently from the writer
    // and leaves out the working look and the group states; both are pinned
    // so that a change to either shows.
    // Counted by hand: project 1, textures 3+1, swatches 2+1, materials 3+1,
    // material tree 4+1, part groups 2+1, part tree 4+1, light groups 2+1,
    // light tree 5+1, filters (2+1)+1+1, six looks of 8 states (9 each)+1,
    // look tree 6+1, five rules+1, end 1.
    EXPECT_EQ(listener.steps, 108);
    // 2 + 4 + 3 + 4, trees (2+4)+(2+6)+(2+5)+(2+4), groups 3+3, rules 1+5,
    // filters 1+3+1, looks 1+5*5.
    EXPECT_EQ(writer.calculateProgressSteps(false, false), 83);
}

// The chosen looks are passed in reverse order, together with a look that does not belong to the
// project. The output must follow the project's order and leave the foreign look out.
TEST(XMLProjectLooks, LookExportWritesTheWorkingLookAndTheChosenLooksInProjectOrder)
{
    Project p;
    fillProjectWithLooks(p);
    const QByteArray bytes = VkTest::writeProjectXml(p, {p.m_looks.at(3), p.m_looks.at(1), LookSP(new Look)});
    const int working = bytes.indexOf("<look id=\"0\" name=\"_working_\">");
    const int second = bytes.indexOf("<look id=\"2\"");
    const int fourth = bytes.indexOf("<look id=\"4\"");
    // indexOf() gives -1 for text that is not found. Testing the first position against 0 is
    // enough, because the chain of comparisons then forces the other two to be found as well.
    EXPECT_TRUE(working >= 0 && working < second && second < fourth);
    // The space in the pattern keeps the enclosing looks element and the look tree out of the
    // count.
    EXPECT_EQ(bytes.count("<look "), 3);
}

TEST(XMLProjectLooks, ErrorTextsAndLines)
{
    // The assets hold one part and one light, both with identifier 1, and no groups. The group
    // cases below refer to identifier 1 as well and must still fail, since groups are looked up
    // separately from parts and lights.
    const QByteArray assets = assetsWith("width=\"10\" height=\"10\"",
                                         "<parts><part id=\"1\" name=\"Body\"/></parts><lights><light id=\"1\"/></lights>");
    struct Case
    {
        const char *label;
        QByteArray project;
        QString error;
        qint64 line;
    } cases[] = {
        {"look part", projectWith("<looks><look name=\"L\">\n<parts><part id=\"9\"/></parts></look></looks>"),
         "Look L refers to part 9, which is missing.", 5},
        {"look part group", projectWith("<looks><look name=\"L\"><partGroups><part id=\"1\"/></partGroups></look></looks>"),
         "Look L refers to part 1, which is missing.", 4},
        {"look material", projectWith("<looks><look name=\"L\"><parts><part id=\"1\" materialID=\"12\"/></parts></look></looks>"),
         "Look L part Body refers to material 12, which is missing.", 4},
        {"look light", projectWith("<looks><look name=\"L\"><lights>\n\n<light id=\"3\"/></lights></look></looks>"),
         "Look L refers to light 3, which is missing.", 6},
        {"rule part", projectWith("<rules><part partID=\"7\"/></rules>"), "Rule refers to part 7, which is missing.", 4},
        {"rule group before groups",
         projectWith("<rules><partGroup partID=\"2\"/></rules><partGroups><part id=\"2\"/></partGroups>"),
         "Rule refers to part 2, which is missing.", 4},
        {"rule light", projectWith("<rules><lightGroup lightID=\"1\"/></rules>"), "Rule refers to light 1, which is missing.", 4},
        {"rule material",
         projectWith("<rules>\n<part partID=\"1\"><materialChoice materialID=\"12\"/></part></rules>"),
         "Rule for part Body refers to material 12, which is missing.", 5},
        {"tree depth",
         projectWith(QByteArray("<lookTree>") + QByteArray("<group>").repeated(600) + QByteArray("</group>").repeated(600)
                     + "</lookTree>"),
         QStringLiteral("The tree is nested more than %1 levels deep.").arg(XMLProjectReader::kMaxTreeDepth), 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Project p;
        const auto r = readDocuments(p, assets, c.project);
        ASSERT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.line, c.line);
    }
}

// Each case has one or two look elements and states how many become ordinary looks and whether the
// working look ends up muted. Only the first case, with both identifier 0 and the reserved name,
// fills the working look directly. In the others the single look counts as an ordinary one and the
// working look takes its states from it.
TEST(XMLProjectLooks, WorkingLookAndLookDefaults)
{
    const QByteArray assets = assetsWith("", "<parts><part id=\"1\"/><part id=\"2\"/></parts>");
    struct Case
    {
        const char *label;
        QByteArray looks;
        int looksInProject;
        // Flags are read as numbers: mute="2" counts as set, while the word "true" does not, which
        // is why the third case expects false.
        bool workingMuted;
    } cases[] = {
        {"working by id 0 and name", "<look id=\"0\" name=\"_working_\"><parts><part id=\"1\" mute=\"2\"/></parts></look>"
                                     "<look id=\"1\" name=\"A\"><parts><part id=\"1\"/></parts></look>", 1, true},
        {"working without id", "<look name=\"_working_\"><parts><part id=\"1\" mute=\"1\"/></parts></look>", 1, true},
        {"id 0 other name", "<look id=\"0\" name=\"Zero\"><parts><part id=\"1\" mute=\"true\"/></parts></look>", 1, false},
        {"working name with id 5", "<look id=\"5\" name=\"_working_\"><parts><part id=\"1\" mute=\"1\"/></parts></look>", 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Project p;
        const auto r = readDocuments(p, assets, projectWith("<filters><filter name=\"F\"/></filters><looks>" + c.looks + "</looks>"));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(p.m_looks.size(), c.looksInProject);
        // The assets have two parts but each look element lists one. A single state therefore
        // shows that the working look was filled from the document and not from the project's
        // parts.
        ASSERT_EQ(p.workingLook()->partStates.size(), 1);
        EXPECT_EQ(p.workingLook()->partStates.at(0)->mute, c.workingMuted);
        // None of the look elements names a filter, so the working look falls back to the first
        // filter read before it.
        EXPECT_EQ(p.workingLook()->filter, p.m_filters.at(0));
        EXPECT_TRUE(p.workingLook()->partStates.at(0)->generatedFrom.isEmpty());
    }
    // A look read before any filter keeps none.
    Project p;
    ASSERT_TRUE(readDocuments(p, assets, projectWith("<looks><look id=\"1\" name=\"A\"/></looks>")).ok);
    EXPECT_FALSE(p.m_looks.at(0)->filter);
    // The document has no filter, yet the project holds one after reading. The look above was read
    // without it and is not given it afterwards.
    EXPECT_EQ(p.m_filters.size(), 1);
}

// The part tree mixes valid entries with a missing item, an unknown element and a group without a
// matching object. None of these stops the read; they are logged or tolerated, and the rest of the
// tree must still be complete.
TEST(XMLProjectLooks, TreesResolveItemsAndGroups)
{
    VkTest::LogCapture log("Model.Project.Reader");
    Project p;
    const auto r = readDocuments(
        p, assetsWith("", "<parts><part id=\"1\"/><part id=\"2\"/></parts><lights><light id=\"1\" name=\"x\"/><light id=\"2\" name=\"y\"/></lights>"),
        projectWith("<partGroups><part id=\"3\" name=\"Door\"/></partGroups>"
                    "<partTree><group name=\"Doors\" id=\"3\" visible=\"false\"><item id=\"1\"/><item id=\"42\"/><junk><item id=\"2\"/></junk>"
                    "<material id=\"2\"/></group><group name=\"NoObj\" id=\"1\" visible=\"0\"/></partTree>"
                    "<lightTree><group name=\"A\"><group name=\"B\"><item id=\"1\"/></group><item id=\"2\"/></group>"
                    "<group name=\"C\"/></lightTree>"
                    "<looks><look id=\"1\" name=\"One\"/><look id=\"2\" name=\"Two\"/></looks>"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_TRUE(p.m_partTree);
    const auto *doors = p.m_partTree->children.at(0);
    EXPECT_EQ(doors->groupObject, p.m_partGroups.at(0));
    // The tree's name for the group wins over the name "Door" from the part group element.
    EXPECT_EQ(p.m_partGroups.at(0)->name, QStringLiteral("Doors"));
    // The word "false" does not hide a group; the other group, with visible="0", is hidden.
    EXPECT_TRUE(doors->visible);
    // Of the four entries two remain. Item 42 matches no part, and the unknown element is skipped
    // together with the valid item inside it. The material element is taken as an item, with its
    // identifier looked up among the parts.
    ASSERT_EQ(doors->children.size(), 2);
    EXPECT_EQ(doors->children.at(1)->item, p.m_parts.at(1));
    // A group whose identifier matches no part group stays in the tree as a plain group.
    EXPECT_FALSE(p.m_partTree->children.at(1)->groupObject);
    EXPECT_FALSE(p.m_partTree->children.at(1)->visible);
    EXPECT_EQ(log.messages.filter(QStringLiteral("ERROR readTreeGroup():")).size(), 1);
    EXPECT_EQ(log.messages.filter(QStringLiteral("Item with id 42 doesn't exist!")).size(), 1);
    EXPECT_EQ(log.messages.filter(QStringLiteral("Unknown element: junk")).size(), 1);

    // No light group was read: A, B and C get groups 1, 2 and 3, and every
    // look and the working look a state for each.
    ASSERT_EQ(p.m_lightGroups.size(), 3);
    EXPECT_EQ(p.m_lightGroups.at(0)->name, QStringLiteral("A"));
    EXPECT_EQ(p.m_lightGroups.at(1)->name, QStringLiteral("B"));
    EXPECT_EQ(p.m_lightGroups.at(2)->name, QStringLiteral("C"));
    EXPECT_EQ(p.m_lightGroups.at(2)->identifier, 3);
    EXPECT_EQ(p.m_lightTree->children.at(0)->children.at(0)->groupObject, p.m_lightGroups.at(1));
    for (const LookSP &look : p.m_looks)
        EXPECT_EQ(look->lightGroupStates.size(), 3);
    EXPECT_EQ(p.workingLook()->lightGroupStates.size(), 3);
}

// The identifiers in an imported document are its own and may clash with those of the project.
// Here 2 means "Imported" in the document but Layered in the project, and 7 is matched by name to
// the project's Plain. Looks and rules both have to go through the same translation.
TEST(XMLProjectLooks, ImportTranslatesLookMaterialsAsTheRulesDo)
{
    Project p;
    VkTest::fillRichProject(p); // materials 1 Plain, 2 Layered, 3 Linked
    // In import mode the device is set and readProject() called by hand. No assets document is
    // read, so the part identifiers refer to the parts already in the project.
    XMLProjectReader reader(&p, QString(), true);
    QByteArray bytes = projectWith(
        "<materials><material id=\"2\" name=\"Imported\"/><material id=\"7\" name=\"Plain\"/></materials>"
        "<looks><look id=\"9\" name=\"Imported look\"><parts><part id=\"1\" materialID=\"2\"/>"
        "<part id=\"2\" materialID=\"7\"/></parts></look></looks>"
        "<rules><part partID=\"2\"><materialChoice materialID=\"2\"/></part></rules>");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
    reader.readProject();
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    // Three materials plus one: "Plain" is reused and adds nothing, while "Imported" is appended
    // with the next identifier, 4.
    ASSERT_EQ(p.m_materials.size(), 4);
    const MaterialSP imported = p.m_materials.at(3);
    EXPECT_EQ(imported->identifier, 4);
    const LookSP look = p.m_looks.last();
    ASSERT_EQ(look->partStates.size(), 2);
    // Not material 2 of the project (Layered) but the renumbered import.
    EXPECT_EQ(look->partStates.at(0)->material, imported);
    EXPECT_EQ(look->partStates.at(1)->material, p.m_materials.at(0));
    EXPECT_EQ(p.m_parts.at(1)->validMaterials, QVector<MaterialSP>{imported});
}

// XML forbids two attributes of the same name on one element, so the writer has to leave repeats
// out or the document could not be read again.
TEST(XMLProjectLooks, EffectsWithRepeatedParametersOrUnknownTypesStayReadable)
{
    registerTestEffects();
    Project p;
    FilterSP filter(new Filter);
    filter->effects << EffectRegistry::Instance()->createEffect(QStringLiteral("xmltest-repeats"));
    ASSERT_TRUE(filter->effects.at(0));
    p.m_filters << filter;
    VkTest::LogCapture writerLog("Model.Project.Writer");
    const QByteArray bytes = VkTest::writeProjectXml(p);
    // Of the two declarations of uA the later default, 2, is the value written. The three log
    // lines stand for the second uA and for the parameters named type and enabled.
    EXPECT_TRUE(bytes.contains("<effect enabled=\"true\" uA=\"2\" type=\"xmltest-repeats\"/>")) << bytes.toStdString();
    EXPECT_EQ(writerLog.messages.filter(QStringLiteral("repeats the parameter")).size(), 3);

    VkTest::LogCapture readerLog("Model.Project.Reader");
    Project back;
    QByteArray withUnknown = bytes;
    // This puts two more effects before the valid one, one with an unknown type and one with an
    // empty type. Both are dropped with a log line, and the valid effect behind them must still be
    // read.
    withUnknown.replace("<effect ", "<effect type=\"no-such-effect\"/><effect type=\"\"/><effect ");
    const auto r = readDocuments(back, assetsWith("", ""), withUnknown);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(back.m_filters.size(), 1);
    ASSERT_EQ(back.m_filters.at(0)->effects.size(), 1);
    EXPECT_EQ(back.m_filters.at(0)->effects.at(0)->zarnIdentifier, QStringLiteral("xmltest-repeats"));
    EXPECT_EQ(readerLog.messages.filter(QStringLiteral("Effect of unknown type dropped")).size(), 2)
        << readerLog.messages.join('\n').toStdString();
}

// A normal read happens inside the constructor, so its errors can be queried right after
// construction. A given path needs a project whose file is set and open, whereas an empty path
// reads nothing and is no error.
TEST(XMLProjectLooks, NormalReadNeedsAnOpenProjectFile)
{
    Project p;
    XMLProjectReader reader(&p, QStringLiteral("/some/path.pxi"), false);
    EXPECT_EQ(reader.errorString(), QStringLiteral("Project has no associated project file."));
    EXPECT_TRUE(p.m_views.isEmpty());

    Project unopened;
    ASSERT_TRUE(unopened.setProjectFileFromPath(QStringLiteral("/nonexistent/x.pxi")));
    XMLProjectReader second(&unopened, QStringLiteral("x"), false);
    EXPECT_EQ(second.errorString(), QStringLiteral("Attempting to read project data before file is open."));

    Project untouched;
    XMLProjectReader empty(&untouched, QString(), false);
    EXPECT_FALSE(empty.hasError());
}

TEST(XMLProjectLooks, NormalReadTakesBothDocumentsFromTheArchive)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray assets = assetsWith("width=\"8\" height=\"4\" maxDepth=\"5\"",
                                         "<views><view id=\"3\" name=\"Side\"/></views><parts><part id=\"1\"/></parts>");
    const QByteArray project = projectWith("<looks><look id=\"1\" name=\"A\"><parts><part id=\"1\" mute=\"1\"/></parts></look></looks>");
    // The ASSERT macros return from the function they stand in, so a failure in here leaves only
    // the lambda and not the test. They also require it to return void.
    auto makeArchive = [&](const QString &file, bool withProjectXml) {
        PraxColorFile archive(file.toStdString());
        std::string error;
        ASSERT_TRUE(archive.create(error)) << error;
        ASSERT_TRUE(archive.addFile(error, "Assets.xml", assets.constData(), assets.size())) << error;
        if (withProjectXml) {
            ASSERT_TRUE(archive.addFile(error, "Project.xml", project.constData(), project.size())) << error;
        }
        archive.close();
    };
    const QString good = dir.filePath(QStringLiteral("good.pxi"));
    makeArchive(good, true);
    Project p;
    QString error;
    // The archive has to be open before the reader is constructed, because the constructor takes
    // both documents from it.
    ASSERT_TRUE(p.open(good, error, false)) << error.toStdString();
    XMLProjectReader reader(&p, good, false);
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(p.m_size, QSize(8, 4));
    ASSERT_EQ(p.m_views.size(), 1);
    EXPECT_EQ(p.currentView()->name, QStringLiteral("Side"));
    ASSERT_EQ(p.m_looks.size(), 1);
    // The document has no working look, so the mute flag can only have come from look A.
    EXPECT_TRUE(p.workingLook()->partStates.at(0)->mute);
    EXPECT_EQ(p.m_maxDepth, 5.0f);
    // The texture cache database was made for the project on the way.
    EXPECT_TRUE(QFileInfo::exists(QDir(ProjectCacheFile::cacheFolder()).filePath(ProjectCacheFile::databaseFileName(good))));
    // A project without a file touches no cache database.
    const int cachesBefore = QDir(ProjectCacheFile::cacheFolder()).entryList(QDir::Files).size();
    Project fileless;
    XMLProjectReader none(&fileless, good, false);
    EXPECT_EQ(QDir(ProjectCacheFile::cacheFolder()).entryList(QDir::Files).size(), cachesBefore);

    // Without Project.xml: the empty document fails after Assets.xml was read.
    const QString partial = dir.filePath(QStringLiteral("partial.pxi"));
    makeArchive(partial, false);
    Project q;
    ASSERT_TRUE(q.open(partial, error, false)) << error.toStdString();
    XMLProjectReader second(&q, partial, false);
    EXPECT_EQ(second.errorString(), QStringLiteral("Premature end of document."));
    // What Assets.xml supplied is not rolled back: the view stays in the project even though
    // reading failed on the second document.
    EXPECT_EQ(q.m_views.size(), 1);
    EXPECT_TRUE(q.m_renderSettings.isEmpty());
}
