/*
 * Checks the reader and the writer of the two project documents, assets and project, against the
 * objects they fill or are given. Reading tests wrap XML fragments with assetsWith and
 * projectWith, pass both documents to readDocuments for a fresh Project, then inspect its members
 * or the reported error text and line. Writing tests compare the bytes produced from a Project,
 * and several read those bytes back to see what survives. The built-in texture "None" sits at
 * index 0 of m_textures, so texture counts and indices here are one higher than in the document.
 */
#include "common/vkLogCapture.h"
#include "Model/vkXMLProjectTestSupport.h"

#include "Model/documents/vkXMLProjectWriter.h"
#include "Model/effects/vkEffectValueConversions.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkRenderSettings.h"
#include "Model/objects/vkSwatch.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkTreeObjectNode.h"
#include "Model/objects/vkView.h"

#include <property/vkProperty.h>

#include <gtest/gtest.h>

#include <QColor>
#include <QMatrix3x3>
#include <QPointF>
#include <QProcess>
#include <QTemporaryDir>

using namespace Prax;
using VkTest::assetsWith;
using VkTest::projectWith;
using VkTest::readDocuments;

namespace {

// Assets for tests whose subject is the project document. The part tree in
// TreesFindItemsByIdentifier refers to part 2 and expects it at index 1 of m_parts, so the ids and
// their order matter beyond this constant.
const QByteArray kAssets = assetsWith("name=\"P\" width=\"1001\" height=\"333\"",
                                      "<parts><part id=\"1\" name=\"Body\"/><part id=\"2\" name=\"Cap\"/></parts>"
                                      "<lights><light id=\"1\" name=\"Key\"/></lights>");

// The local QFile closes on return, which flushes the bytes, so the returned path can be handed to
// another process at once. The file lives as long as the caller's QTemporaryDir.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

} // namespace

// Goes through three generations: original, second and third. The project document is compared
// from the second generation on, because the first reading may drop something the original held;
// after that, another round must not change a byte.
TEST(XMLProjectDocuments, RichProjectReachesAByteIdenticalFixpoint)
{
    Project original;
    VkTest::fillRichProject(original);
    const QByteArray assets1 = VkTest::writeAssetsXml(original);
    const QByteArray project1 = VkTest::writeProjectXml(original);

    // Each generation is read into a new Project, so nothing left over from the previous one can
    // hide a value that the documents failed to carry.
    Project second;
    const auto r1 = readDocuments(second, assets1, project1);
    ASSERT_TRUE(r1.ok) << r1.error.toStdString() << " line " << r1.line;
    const QByteArray assets2 = VkTest::writeAssetsXml(second);
    const QByteArray project2 = VkTest::writeProjectXml(second);

    Project third;
    const auto r2 = readDocuments(third, assets2, project2);
    ASSERT_TRUE(r2.ok) << r2.error.toStdString();
    EXPECT_EQ(assets2, VkTest::writeAssetsXml(third));
    EXPECT_EQ(project2, VkTest::writeProjectXml(third));
    // The assets hold nothing the reader drops, so they are stable at once.
    EXPECT_EQ(assets1, assets2);

    // The swatch link survives a save: it is a link, not only a colour.
    ASSERT_EQ(third.m_materials.size(), 3);
    // The comparison is between shared pointers: the material must hold the very swatch object in
    // m_swatches. An equal colour in a separate swatch would fail here.
    EXPECT_EQ(third.m_materials.at(2)->swatch, third.m_swatches.at(0));
    EXPECT_TRUE(project2.contains("swatchID=\"1\""));
    // The texture "None" stays out of the document.
    EXPECT_FALSE(project2.contains("name=\"None\""));
    // XML allows a bare > inside an attribute value, so both spellings are accepted. The & and the
    // < have to be escaped in either case.
    EXPECT_TRUE(assets1.contains("name=\"Bottle &amp; &lt;Cap>\"") || assets1.contains("name=\"Bottle &amp; &lt;Cap&gt;\""));
}

// Hands three written documents to an external Python script, which gives a second opinion from a
// parser that shares no code with the reader. The interpreter and the script path come from the
// macros VK_PYTHON3 and VK_XML_ORDER_CHECK_SCRIPT, which the build must define.
TEST(XMLProjectDocuments, PythonParsesTheDocumentsWithTheDocumentedAttributeOrders)
{
    Project p;
    VkTest::fillRichProject(p);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString assets = writeFile(dir, QStringLiteral("Assets.xml"), VkTest::writeAssetsXml(p));
    const QString project = writeFile(dir, QStringLiteral("Project.xml"), VkTest::writeProjectXml(p));
    QByteArray withAssetsBytes;
    {
        // QBuffer writes straight into withAssetsBytes. The block ends the writer and then the
        // buffer before the bytes are used for the third file.
        QBuffer buffer(&withAssetsBytes);
        buffer.open(QIODevice::WriteOnly);
        XMLProjectWriter writer(&p);
        writer.writeProject(&buffer, true, nullptr, {});
    }
    const QString withAssets = writeFile(dir, QStringLiteral("WithAssets.xml"), withAssetsBytes);

    QProcess python;
    python.start(QStringLiteral(VK_PYTHON3),
                 {QStringLiteral(VK_XML_ORDER_CHECK_SCRIPT), assets, project, withAssets});
    // Waits up to a minute. It also fails when the interpreter could not be started, and the exit
    // code means something only once the process has finished, hence the ASSERT.
    ASSERT_TRUE(python.waitForFinished(60000));
    // The script's output is collected only when the check fails, since gtest evaluates the
    // streamed message only then.
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardOutput().toStdString()
                                    << python.readAllStandardError().toStdString();
}

// Holds the written text to exact bytes: tabs, attribute order, number format and which attributes
// are left out. The round trip tests cannot see such changes, because the reader would accept many
// other spellings of the same content.
TEST(XMLProjectDocuments, WrittenFormsArePinned)
{
    Project p;
    VkTest::fillRichProject(p);
    const QByteArray assets = VkTest::writeAssetsXml(p);
    EXPECT_TRUE(assets.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<prax>\n\t<project "));
    EXPECT_TRUE(assets.contains("\t\t<views>\n\t\t\t<view id=\"1\" name=\"View1\" startFrame=\"1\" endFrame=\"10\"/>"));
    EXPECT_TRUE(assets.contains("width=\"1001\" height=\"333\" reflectionsEnabled=\"0\" texturesEnabled=\"1\" "
                                "locked=\"0\" maxDepth=\"123.456\""));
    EXPECT_TRUE(assets.contains("<part id=\"1\" name=\"Body\" ident=\"b1\" generatedFrom=\"mesh\" transparency=\"0.75\" "
                                "hidden=\"1\" textureProjectionTypeIndex=\"2\" textureRotate=\"45\" textureScale=\"2\" "
                                "textureTileX=\"3\" textureTileY=\"0.5\" textureUVMapName=\"uv0\"/>"));
    // The second part shows which attributes are optional. Rotation, tiling and the hidden flag
    // vanish when there is nothing to say, while ident and generatedFrom are written even when
    // empty.
    EXPECT_TRUE(assets.contains("<part id=\"2\" name=\"Cap\" ident=\"\" generatedFrom=\"\"/>"));
    EXPECT_TRUE(assets.contains("<light id=\"1\" name=\"Key\" ident=\"\" generatedFrom=\"\" groupIdents=\"g1 g2\" hidden=\"1\"/>"));
    EXPECT_TRUE(assets.endsWith("</prax>\n"));

    const QByteArray project = VkTest::writeProjectXml(p);
    EXPECT_TRUE(project.contains("<texture id=\"3\" name=\"Wood\" ident=\"\" generatedFrom=\"\" filename=\"wood.png\" "
                                 "fullFilepath=\"/tmp/wood.png\" reference=\"Y\"/>"));
    EXPECT_TRUE(project.contains("<swatch id=\"1\" name=\"Red\" r=\"1\" g=\"0\" b=\"0\"/>"));
    // A swatch without a name gets no name attribute at all. Colour components carry three
    // significant digits, not three decimals: 128/255 is 0.50196 and gives 0.502, while in the
    // material below 10/255 is 0.039216 and gives 0.0392.
    EXPECT_TRUE(project.contains("<swatch id=\"2\" r=\"0.502\" g=\"0.251\" b=\"0.125\"/>"));
    EXPECT_TRUE(project.contains("<material id=\"1\" name=\"Plain\" ident=\"\" generatedFrom=\"\" r=\"1\" g=\"1\" b=\"1\"/>"));
    // One material with nearly everything set, matched as a single string so that the order of the
    // whole attribute list is fixed. The document is streamed on failure because a plain
    // contains() says nothing about where the text differs.
    EXPECT_TRUE(project.contains(
        "<material id=\"2\" name=\"Layered\" ident=\"\" generatedFrom=\"\" clonedFromID=\"1\" r=\"0.0392\" g=\"0.0784\" "
        "b=\"0.118\" overrideReflectivity=\"1\" reflectivity=\"0.3\" diffuse=\"0.7\" textureID=\"3\" textureTileX=\"2\" "
        "textureTileY=\"3\" textureTranslateX=\"0.1\" textureTranslateY=\"-0.2\" textureRotate=\"30\" "
        "textureOpacity=\"0.5\" textureInvert=\"1\" textureWrappingModeS=\"2\" textureWrappingModeT=\"0\" "
        "textureBlendingMode=\"0\" textureTintR=\"1\" textureTintG=\"0.502\" textureTintB=\"0\" decalID=\"105\" "
        "decalScaleX=\"4\" decalScaleY=\"5\" decalTranslateX=\"0.25\" decalTranslateY=\"0.5\" decalRotate=\"90\" "
        "decalOpacity=\"0.75\" decalUnpremultiplied=\"0\" decalInvert=\"1\" decalWrappingModeS=\"1\" "
        "decalWrappingModeT=\"2\" decalBlendingMode=\"1\" decalTintR=\"0\" decalTintG=\"0\" decalTintB=\"1\"/>"))
        << project.toStdString();
    EXPECT_TRUE(project.contains("<part id=\"4\" name=\"Doors\" ident=\"\" generatedFrom=\"\" collapsed=\"1\"/>"));
    // The three values fit a format of six significant digits with an exponent where needed:
    // 1000000 has seven digits before the point and becomes 1e+06, while 0.1f is written as 0.1
    // although the float is not exactly that.
    EXPECT_EQ(XMLProjectWriter::realText(1000000.0f), QStringLiteral("1e+06"));
    EXPECT_EQ(XMLProjectWriter::realText(0.1f), QStringLiteral("0.1"));
    EXPECT_EQ(XMLProjectWriter::realText(1.5e-05f), QStringLiteral("1.5e-05"));
}

// Pins the text form of each value type an effect property may hold, one row per type. Numbers in
// vectors, points and matrices are separated by single blanks.
TEST(XMLProjectDocuments, EffectValuesInTheirDocumentForms)
{
    // A new QMatrix3x3 is the identity. Setting row 0, column 2 puts 0.5 in third place of the
    // expected text, which proves that the matrix is written row by row; column by column it would
    // come seventh.
    QMatrix3x3 moved;
    moved(0, 2) = 0.5f;
    // A texture choice is written as its name alone, so the image it may also carry does not reach
    // the document.
    Vostrek::PropertyUI::TextureChoice wood;
    wood.name = QStringLiteral("wood.png");
    const struct
    {
        const char *label;
        QVariant value;
        QString text;
    } cases[] = {
        {"real", 0.25, "0.25"},
        {"integer", 3, "3"},
        {"flag", true, "true"},
        {"text", QStringLiteral("a b"), "a b"},
        {"vector 2", QVector2D(1.5f, -2), "1.5 -2"},
        {"vector 4", QVector4D(1, 0.5f, 0, 1), "1 0.5 0 1"},
        {"point", QPointF(0.2, 0.7), "0.2 0.7"},
        {"matrix", QVariant::fromValue(moved), "1 0 0.5 0 1 0 0 0 1"},
        {"texture", QVariant::fromValue(wood), "wood.png"},
        {"opaque colour", QColor(255, 0, 128), "#ff0080"},
        // Alpha is not part of the written form, whatever the colour holds.
        {"translucent colour", QColor(255, 0, 128, 128), "#ff0080"},
        {"clear colour", QColor(16, 32, 48, 0), "#102030"},
        {"no value", QVariant(), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const QString text = XMLProjectWriter::effectValueToString(c.value);
        EXPECT_EQ(text, c.text);
        // Colours are also read back with toColor. QColor::rgb() reports full alpha for both
        // sides, so the first check covers red, green and blue, and the second states that a
        // colour read from text is opaque even if the written one was clear.
        if (c.value.type() == QVariant::Color) {
            const QColor read = toColor(text);
            const QColor written = c.value.value<QColor>();
            EXPECT_EQ(read.rgb(), written.rgb());
            EXPECT_EQ(read.alpha(), 255);
        }
    }
}

// Compares the entire document, so a new element written for an empty project fails here. The
// working look is written with id 0 and its four empty blocks, and the textures block appears
// although it has no entries.
TEST(XMLProjectDocuments, EmptyProjectWritesOnlyTheWorkingLookAndCountsItsSteps)
{
    Project p;
    const QByteArray project = VkTest::writeProjectXml(p);
    EXPECT_EQ(project, QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<prax>\n\t<project path=\"\">\n\t\t<textures/>\n\t\t<looks>\n"
                                  "\t\t\t<look id=\"0\" name=\"_working_\">\n\t\t\t\t<parts/>\n\t\t\t\t<partGroups/>\n"
                                  "\t\t\t\t<lights/>\n\t\t\t\t<lightGroups/>\n\t\t\t</look>\n\t\t</looks>\n"
                                  "\t</project>\n</prax>\n"))
        << project.toStdString();
    // The built-in texture "None" counts and opens the block, though it is
    // not written itself.
    XMLProjectWriter writer(&p);
    EXPECT_EQ(writer.calculateProgressSteps(false, false), 3 + 2);
    // With the second flag set, the same empty project counts two steps more, 7 instead of 5. The
    // count has to follow whatever the writer really reports as progress.
    EXPECT_EQ(writer.calculateProgressSteps(false, true), 5 + 2);
}

// A project document that names no views, looks, filters or render settings still leaves the
// project with one view, one look, one filter and three render settings. Sizes are derived from
// the project's width and height.
TEST(XMLProjectDocuments, DefaultsAfterReading)
{
    struct Case
    {
        const char *label;
        QByteArray projectAttributes;
        // Half sizes drop the fraction: 1001x333 gives 500x166. The thumbnail is 256 wide and its
        // height keeps the proportions, again rounded down: 256 * 333 / 1001 is 85.2 and gives 85.
        QSize full, half, thumb;
    } cases[] = {
        {"1001x333", "width=\"1001\" height=\"333\"", {1001, 333}, {500, 166}, {256, 85}},
        {"1920x1080", "width=\"1920\" height=\"1080\"", {1920, 1080}, {960, 540}, {256, 144}},
        {"1000x750", "width=\"1000\" height=\"750\"", {1000, 750}, {500, 375}, {256, 192}},
        // No usable width: a square thumbnail instead of a division by zero.
        {"no width", "height=\"333\"", {0, 333}, {0, 166}, {256, 256}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Project p;
        // One part is enough to show that the default look and the working look each receive a
        // state for the parts of the assets; with no parts both lists would be empty and prove
        // nothing.
        const auto r = readDocuments(p, assetsWith(c.projectAttributes, "<parts><part id=\"1\"/></parts>"),
                                     projectWith(""));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        ASSERT_EQ(p.m_views.size(), 1);
        EXPECT_EQ(p.m_views.at(0)->name, QStringLiteral("View1"));
        EXPECT_EQ(p.m_views.at(0)->identifier, 1);
        // The default view has no ident of its own and takes its name for it, as the named view
        // without a usable ident does in LenientValues.
        EXPECT_EQ(p.m_views.at(0)->zarnIdentifier, QStringLiteral("View1"));
        EXPECT_EQ(p.currentView(), p.m_views.at(0));
        ASSERT_EQ(p.m_looks.size(), 1);
        EXPECT_EQ(p.m_looks.at(0)->name, QStringLiteral("Default"));
        EXPECT_EQ(p.m_looks.at(0)->partStates.size(), 1);
        EXPECT_EQ(p.workingLook()->partStates.size(), 1);
        ASSERT_EQ(p.m_filters.size(), 1);
        EXPECT_EQ(p.m_filters.at(0)->name, QStringLiteral("Default"));
        EXPECT_TRUE(p.m_filters.at(0)->effects.isEmpty());
        ASSERT_EQ(p.m_renderSettings.size(), 3);
        const QStringList names = {QStringLiteral("Full Size"), QStringLiteral("Half Size"), QStringLiteral("Thumbnail")};
        const QSize sizes[] = {c.full, c.half, c.thumb};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(p.m_renderSettings.at(i)->name, names.at(i));
            EXPECT_EQ(p.m_renderSettings.at(i)->size, sizes[i]);
            EXPECT_EQ(p.m_renderSettings.at(i)->fileName, QStringLiteral("{look}.{format}"));
            EXPECT_EQ(p.m_renderSettings.at(i)->lookSelection, 2);
        }
    }
}

TEST(XMLProjectDocuments, ErrorTextsAndLines)
{
    struct Case
    {
        // Some rules seen in the rows: a missing id counts as 0, so two items without one collide.
        // Decal ids are moved up by 100 and share their range with textures, so decal 5 collides
        // with texture 105. When both swatch and texture are missing, the swatch is reported.
        const char *label;
        QByteArray assets;
        QByteArray project;
        QString error;
        qint64 line;
    } cases[] = {
        {"assets root", "<?xml version=\"1.0\"?>\n<project/>\n", projectWith(""), "The file is not a prax image file.", 2},
        {"project root", kAssets, "<?xml version=\"1.0\"?>\n\n<project/>\n", "The file is not a Tavrine project file.", 3},
        {"parts", assetsWith("", "<parts>\n<part id=\"4\"/>\n<part id=\"4\"/>\n</parts>"), projectWith(""),
         "The project contains multiple parts with the same ID (4).", 6},
        {"lights", assetsWith("", "<lights>\n<light id=\"2\"/><light id=\"2\"/></lights>"), projectWith(""),
         "The projects contains multiple lights with the same ID (2).", 5},
        {"part groups", kAssets, projectWith("<partGroups><part/>\n<part/></partGroups>"),
         "The project contains multiple part groups with the same ID (0).", 5},
        {"light groups", kAssets, projectWith("<lightGroups><light id=\"1\"/><light id=\"1\"/></lightGroups>"),
         "The projects contains multiple lights with the same ID (1).", 4},
        {"textures", kAssets, projectWith("<textures><texture/>\n<texture/></textures>"),
         "The projects contains multiple textures with the same ID (0).", 5},
        {"decals", kAssets, projectWith("<decals><decal id=\"4\"/><decal id=\"4\"/></decals>"),
         "The projects contains multiple decals with the same ID (104).", 4},
        {"texture after decal", kAssets,
         projectWith("<decals><decal id=\"5\"/></decals><textures><texture id=\"105\"/></textures>"),
         "The projects contains multiple textures with the same ID (105).", 4},
        {"swatches", kAssets, projectWith("<swatches><swatch id=\"3\"/><swatch id=\"3\"/></swatches>"),
         "The projects contains multiple swatches with the same ID.", 4},
        {"materials", kAssets, projectWith("<materials><material id=\"4\"/><material id=\"4\"/></materials>"),
         "The projects contains multiple materials with the same ID.", 4},
        {"missing texture", kAssets, projectWith("<materials>\n\n<material name=\"M\" textureID=\"7\"/></materials>"),
         "Material M refers to texture 7, which is missing.", 6},
        {"missing decal", kAssets, projectWith("<decals><decal id=\"1\"/></decals><materials><material name=\"M\" decalID=\"0\"/></materials>"),
         "Material M refers to decal 100, which is missing.", 4},
        {"missing swatch wins", kAssets,
         projectWith("<materials><material name=\"M\" textureID=\"7\" swatchID=\"9\"/></materials>"),
         "Material M refers to swatch 9, which is missing.", 4},
        {"malformed", kAssets, projectWith("<textures>\n<texture id=\"1\">\n</project>"), "", 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Project p;
        const auto r = readDocuments(p, c.assets, c.project);
        ASSERT_FALSE(r.ok);
        // An empty expected text means that the message is not compared. This is the malformed
        // row, where the wording belongs to the XML parser; its line is still checked.
        if (!c.error.isEmpty()) {
            EXPECT_EQ(r.error, c.error);
        }
        EXPECT_EQ(r.line, c.line);
        // A failed Project.xml gets none of the defaults.
        EXPECT_TRUE(p.m_renderSettings.isEmpty());
    }
}

// Bad or odd attribute values never stop the reading; each falls back to a fixed value. The
// expectations below pin these fallbacks, because existing documents may depend on them.
TEST(XMLProjectDocuments, LenientValues)
{
    Project p;
    const auto r = readDocuments(
        p,
        assetsWith("name=\"\" creatorVersion=\"1.1v1\" reflectionsEnabled=\"true\" texturesEnabled=\"2\" locked=\"x\" "
                   "width=\"abc\" height=\"12\" maxDepth=\"1e99\"",
                   "<views><view name=\"Front\" ident=\"A\" startFrame=\"x\"/><view id=\"1\"/><view id=\"1\"/></views>"
                   "<parts><part id=\"1\" locked=\"true\" hidden=\"2\" transparency=\"0.25\"/>"
                   "<part id=\"2\" transparency=\"0.5\" opacity=\"0.2\" locked=\"\" collapsed=\"1\"/></parts>"
                   "<lights><light id=\"1\"/></lights>"),
        projectWith("<textures><texture id=\"1\" reference=\"y\"/><texture id=\"2\" reference=\"yes\"/>"
                    "<texture id=\"3\" reference=\"\"/><texture id=\"4\" reference=\"1\"/></textures>"
                    "<partGroups><part id=\"1\" collapsed=\"yes\"/><part id=\"2\" collapsed=\"1\"/></partGroups>"
                    "<materials>"
                    "<material id=\"1\"/>"
                    "<material id=\"2\" textureID=\"1\" textureTileX=\"2\" decalScale=\"2\" decalScaleY=\"3\" "
                    "textureInvert=\"true\" decalUnpremultiplied=\"0\"/>"
                    "<material id=\"3\" textureTileX=\"\" textureTileY=\"abc\" decalScale=\"2\" textureInvert=\"2\"/>"
                    "<material id=\"4\" textureID=\"0\" decalID=\"\" swatchID=\"0\" r=\"0.5\"/>"
                    "</materials>"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(p.m_name.isEmpty());
    EXPECT_EQ(p.m_exporterVersion, QStringLiteral("1.1v1"));
    // Flags are read as whole numbers and are set when the number is not zero. So "2" is true,
    // while "true", "yes" and "x" are not numbers, count as 0 and give false.
    EXPECT_FALSE(p.m_reflectionsEnabled);
    EXPECT_TRUE(p.m_texturesEnabled);
    EXPECT_FALSE(p.m_locked);
    EXPECT_EQ(p.m_size, QSize(0, 12));
    // 1e99 does not fit a float, so the value counts as unreadable and becomes 0, not infinity.
    EXPECT_EQ(p.m_maxDepth, 0.0f);
    // Two views with the id 1 are accepted, unlike parts, lights or textures, where a repeated id
    // is an error.
    ASSERT_EQ(p.m_views.size(), 3);
    EXPECT_EQ(p.m_views.at(0)->zarnIdentifier, QStringLiteral("Front"));
    // An unreadable start frame becomes 0, whereas the missing end frame takes its default of 1.
    // Unreadable and missing are different cases.
    EXPECT_EQ(p.m_views.at(0)->startFrame, 0);
    EXPECT_EQ(p.m_views.at(0)->endFrame, 1);
    EXPECT_FALSE(p.m_parts.at(0)->locked);
    EXPECT_TRUE(p.m_parts.at(0)->hidden);
    // The document stores transparency and the part stores opacity, so 0.25 becomes 1 - 0.25 =
    // 0.75. If an opacity attribute is present too, it wins: the second part gets 0.2 and not 0.5.
    EXPECT_FLOAT_EQ(p.m_parts.at(0)->opacity, 0.75f);
    EXPECT_FLOAT_EQ(p.m_parts.at(1)->opacity, 0.2f);
    EXPECT_FALSE(p.m_parts.at(1)->locked);
    EXPECT_TRUE(p.m_lights.at(0)->groupIdents.isEmpty());
    ASSERT_EQ(p.m_textures.size(), 5);
    // Unlike the other flags, reference is a letter. A lower case y is accepted besides the Y that
    // the writer uses, but "yes", "1" and an empty value are false.
    EXPECT_TRUE(p.m_textures.at(1)->reference);
    EXPECT_FALSE(p.m_textures.at(2)->reference);
    EXPECT_FALSE(p.m_textures.at(3)->reference);
    EXPECT_FALSE(p.m_textures.at(4)->reference);
    EXPECT_FALSE(p.m_partGroups.at(0)->collapsed);
    EXPECT_TRUE(p.m_partGroups.at(1)->collapsed);
    ASSERT_EQ(p.m_materials.size(), 4);
    const MaterialSP bare = p.m_materials.at(0);
    // Missing colour components make the material black, but a missing tint is white, so that the
    // tint leaves the texture's colours unchanged.
    EXPECT_EQ(bare->color, QColor::fromRgbF(0, 0, 0));
    EXPECT_EQ(bare->textureTint, QColor::fromRgbF(1, 1, 1));
    EXPECT_EQ(bare->textureScale, QVector2D(1, 1));
    EXPECT_EQ(bare->decalScale, QVector2D(1, 1));
    EXPECT_TRUE(bare->decalUnpremultiplied);
    EXPECT_EQ(bare->textureWrappingS, 1);
    EXPECT_EQ(bare->decalWrappingS, 0);
    EXPECT_FALSE(bare->texture);
    const MaterialSP second = p.m_materials.at(1);
    EXPECT_EQ(second->texture, p.m_textures.at(1));
    // Only the X tiling was given, so Y keeps its default of 1.
    EXPECT_EQ(second->textureScale, QVector2D(2, 1));
    // decalScale sets both directions and decalScaleY then replaces one of them: 2 for both, then
    // 3 for Y.
    EXPECT_EQ(second->decalScale, QVector2D(2, 3));
    EXPECT_FALSE(second->textureInvert);
    EXPECT_FALSE(second->decalUnpremultiplied);
    const MaterialSP third = p.m_materials.at(2);
    // An empty value counts as missing and keeps the default 1, while "abc" is present but
    // unreadable and gives 0.
    EXPECT_EQ(third->textureScale, QVector2D(1, 0));
    EXPECT_EQ(third->decalScale, QVector2D(2, 2));
    EXPECT_TRUE(third->textureInvert);
    // An id of 0 for a texture or a swatch means no link and is not an error. A decalID of 0 is
    // different: ErrorTextsAndLines shows it reported as decal 100.
    EXPECT_FALSE(p.m_materials.at(3)->texture);
    EXPECT_FALSE(p.m_materials.at(3)->swatch);
}

// Items such as parts and textures take their data from attributes alone. Nested elements and text
// are passed over, and the reader has to end up exactly behind the item's end tag; the second
// sibling in each list is there to show that it does.
TEST(XMLProjectDocuments, ContentInsideItemsIsSkippedWithAWarning)
{
    VkTest::LogCapture log("Model.Project.Reader");
    Project p;
    const auto r = readDocuments(
        p, assetsWith("", "<parts><part id=\"1\">\n  <x><y/></x> text </part><part id=\"2\"/></parts>"),
        projectWith("<textures><texture id=\"1\"> </texture><texture id=\"2\"/></textures>"
                    "<materials><material id=\"1\" textureID=\"2\">\n</material><material id=\"2\"/></materials>"
                    "<swatches><swatch id=\"1\"><q/></swatch><swatch id=\"2\"/></swatches>"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(p.m_parts.size(), 2);
    EXPECT_EQ(p.m_textures.size(), 3);
    EXPECT_EQ(p.m_materials.size(), 2);
    EXPECT_EQ(p.m_swatches.size(), 2);
    // Index 2 is the document's texture 2, since "None" takes index 0.
    EXPECT_EQ(p.m_materials.at(0)->texture, p.m_textures.at(2));
    EXPECT_TRUE(log.messages.filter(QStringLiteral("WARN Line: 5 Content ignored inside element: part")).size() == 1)
        << log.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.messages.filter(QStringLiteral("Unknown element: x")).size(), 1);
    EXPECT_EQ(log.messages.filter(QStringLiteral("Unknown element: y")).size(), 1);
}

TEST(XMLProjectDocuments, UnknownElementsAreLoggedOneLineEachAndDeepNestingIsSafe)
{
    {
        // Capturing from the WARN level up keeps lesser messages out, so the complete list can be
        // compared, including its order.
        VkTest::LogCapture log("Model.Project.Reader", log4cplus::WARN_LOG_LEVEL);
        Project p;
        const auto r = readDocuments(p, kAssets, projectWith("<assets>\n<a/><b/></assets><textures><texture id=\"1\"/></textures>"));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(log.messages,
                  QStringList({"WARN Line: 4 Unknown element: assets", "WARN Line: 5 Unknown element: a",
                               "WARN Line: 5 Unknown element: b"}));
        EXPECT_EQ(p.m_textures.size(), 2);
    }
    // Far deeper than any stack would take by recursion.
    const int depth = 200000;
    QByteArray deep = projectWith(QByteArray("<u>").repeated(depth) + QByteArray("</u>").repeated(depth)
                                  + "<textures><texture id=\"1\"/></textures>");
    // Otherwise the reader would log one warning for each of the 200000 elements. The level is put
    // back before the ASSERT, because a failing ASSERT leaves the test at once and would keep the
    // logger quiet for later tests; NOT_SET makes it inherit its level again.
    log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("Model.Project.Reader")).setLogLevel(log4cplus::ERROR_LOG_LEVEL);
    Project p;
    const auto r = readDocuments(p, kAssets, deep);
    log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("Model.Project.Reader")).setLogLevel(log4cplus::NOT_SET_LOG_LEVEL);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(p.m_textures.size(), 2);
}

// Reads a document into a project that already has content. Items that match existing ones are
// reused, the others are added, under a new id or name where theirs is taken, and the links of
// added materials must follow the document's ids to the resulting objects.
TEST(XMLProjectDocuments, ImportMatchesTexturesMaterialsAndSwatches)
{
    // The new project already holds "None", so t3 and t7 end up at indices 1 and 2, and textures
    // added by the import start at index 3.
    Project p;
    TextureSP t3(new Texture), t7(new Texture);
    t3->identifier = 3;
    t3->name = QStringLiteral("A");
    t3->filename = QStringLiteral("a.png");
    t7->identifier = 7;
    t7->name = QStringLiteral("B");
    t7->filename = QStringLiteral("b.png");
    p.m_textures << t3 << t7;
    MaterialSP m3(new Material), m4(new Material);
    m3->identifier = 3;
    m3->name = QStringLiteral("Gold");
    m4->identifier = 4;
    m4->name = QStringLiteral("Steel");
    p.m_materials << m3 << m4;
    SwatchSP s1(new Swatch);
    s1->identifier = 1;
    s1->name = QStringLiteral("Red");
    s1->setColor(QColor::fromRgbF(1, 0, 0));
    p.m_swatches << s1;

    // The third argument puts the reader into import mode. It works on p directly, so the existing
    // objects above stay in place and can be compared by pointer afterwards.
    XMLProjectReader reader(&p, QStringLiteral("ignored"), true);
    QByteArray bytes = projectWith(
        // The name matches texture 7 although texture 3 comes first: one
        // pass, each project texture by file name and then by name.
        "<textures><texture id=\"3\" name=\"B\" filename=\"new.png\"/><texture id=\"4\" name=\"C\" filename=\"c.png\"/>"
        "<texture id=\"9\" name=\"D\" filename=\"d.png\"/></textures>"
        "<swatches><swatch id=\"1\" name=\"Red\" r=\"0\" g=\"1\" b=\"0\"/><swatch id=\"2\" name=\"Other\" r=\"1\" g=\"0\" b=\"0\"/></swatches>"
        "<materials><material id=\"3\" name=\"New\" textureID=\"3\" decalID=\"4\" swatchID=\"2\"/>"
        "<material id=\"4\" name=\"Gold\"/></materials>");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
    reader.readProject();
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    // Document texture 3 is matched to t7 and not added. Textures 4 and 9 match nothing and keep
    // their ids, since neither is in use, which makes five with "None".
    ASSERT_EQ(p.m_textures.size(), 5);
    EXPECT_EQ(p.m_textures.at(3)->identifier, 4);
    EXPECT_EQ(p.m_textures.at(4)->identifier, 9);
    ASSERT_EQ(p.m_swatches.size(), 2);
    // The document's "Red" is green, so it is not the project's red swatch. It is added with a
    // number after the taken name and with id 2, because 1 is in use.
    EXPECT_EQ(p.m_swatches.at(1)->name, QStringLiteral("Red (1)"));
    EXPECT_EQ(p.m_swatches.at(1)->identifier, 2);
    ASSERT_EQ(p.m_materials.size(), 3);
    const MaterialSP added = p.m_materials.at(2);
    // The ids 3 and 4 are taken by Gold and Steel, so the new material gets 5. The document's
    // "Gold" is found by name and adds nothing, which leaves three materials.
    EXPECT_EQ(added->identifier, 5);
    EXPECT_EQ(added->texture, t7);
    EXPECT_EQ(added->decal, p.m_textures.at(3));
    // The document's swatch 2, "Other", has the same colour as s1 and is replaced by it. Looking
    // up id 2 in the project instead would wrongly find the added "Red (1)".
    EXPECT_EQ(added->swatch, s1);
}

namespace {
// Opens like an ordinary device but fails on every transfer, so the writer meets the failure while
// writing and not before it starts.
class FailingDevice : public QIODevice
{
protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64) override { return -1; }
};
} // namespace

// Two separate matters: both write methods return false when the device refuses the data, and
// characters that XML 1.0 forbids are left out so that the document can still be read.
TEST(XMLProjectDocuments, WriterReportsDeviceFailuresAndDropsCharactersXmlCannotCarry)
{
    Project p;
    FailingDevice device;
    device.open(QIODevice::WriteOnly);
    XMLProjectWriter writer(&p);
    EXPECT_FALSE(writer.writeProject(&device, false, nullptr, {}));
    EXPECT_FALSE(writer.writeAssets(&device, nullptr));

    // The literal is split after each hex escape because b and c are hex digits too and would be
    // taken into the escape. The line break must survive; a parser turns a bare one in an
    // attribute into a blank, so it has to be written as a character reference.
    p.m_name = QStringLiteral("a\x01" "b\x1f" "c\nd");
    PartSP part(new Part);
    part->identifier = 1;
    // U+FFFF and a lone surrogate are both outside the characters XML allows. Just the x between
    // them may come back.
    part->name = QString(QChar(0xFFFF)) + QStringLiteral("x") + QChar(0xD800);
    p.m_parts << part;
    Project back;
    const auto r = readDocuments(back, VkTest::writeAssetsXml(p), VkTest::writeProjectXml(p));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(back.m_name, QStringLiteral("abc\nd"));
    EXPECT_EQ(back.m_parts.at(0)->name, QStringLiteral("x"));
}

// A component beyond the half-float range would become infinity, be written
// as "inf" and read back as 0: it is clamped on reading and never written
// as a non-finite number.
TEST(XMLProjectDocuments, ColourComponentsStayFinite)
{
    // 65504 is the largest finite half-float. Larger values and infinity are limited to it with
    // their sign kept, while "nan" and unreadable text become 0.
    const struct Case {
        const char *text;
        double read;
    } cases[] = {
        {"0.5", 0.5},    {"2", 2.0},          {"65504", 65504.0}, {"1e6", 65504.0},
        {"-1e6", -65504.0}, {"inf", 65504.0}, {"-inf", -65504.0}, {"nan", 0.0},
        {"abc", 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Project p;
        const QByteArray material = "<materials><material id=\"1\" r=\"" + QByteArray(c.text)
                                    + "\" textureTintG=\"" + QByteArray(c.text) + "\"/></materials>";
        const auto r = readDocuments(p, kAssets, projectWith(material));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        ASSERT_EQ(p.m_materials.size(), 1);
        EXPECT_NEAR(p.m_materials.at(0)->color.redF(), c.read, 1e-4);
        EXPECT_NEAR(p.m_materials.at(0)->textureTint.greenF(), c.read, 1e-4);

        const QByteArray written = VkTest::writeProjectXml(p);
        EXPECT_FALSE(written.contains("inf")) << written.toStdString();
        EXPECT_FALSE(written.contains("nan"));
        Project again;
        ASSERT_TRUE(readDocuments(again, kAssets, written).ok);
        // The tolerance grows with the value, since colours are written with three significant
        // digits: 65504 becomes 6.55e+04, which is 4 off where about 65 are allowed. The small
        // constant covers values near 0.
        EXPECT_NEAR(again.m_materials.at(0)->color.redF(), c.read, qAbs(c.read) * 0.001 + 1e-4);
    }
}

// Tree items and groups are found by identifier; an unknown item is skipped
// with a message, an unknown group keeps its name.
TEST(XMLProjectDocuments, TreesFindItemsByIdentifier)
{
    const int count = 5000;
    QByteArray materials = "<materials><material id=\"1\" name=\"first\"/>";
    // The top level gets one known item, one unknown item and a group. The unknown one stands
    // between the others to show that reading goes on behind it.
    QByteArray tree = "<materialTree><item id=\"1\"/><item id=\"99999\"/><group name=\"G\" visible=\"1\">";
    for (int id = 2; id <= count; ++id)
        materials += "<material id=\"" + QByteArray::number(id) + "\" name=\"m" + QByteArray::number(id) + "\"/>";
    // Newest first, so that a search from the front of the list would be
    // as slow as it gets.
    for (int id = count; id >= 2; --id)
        tree += "<item id=\"" + QByteArray::number(id) + "\"/>";
    tree += "</group></materialTree>";
    const QByteArray parts = "<partGroups><part id=\"6\" name=\"Hood\"/><part id=\"7\" name=\"Doors\"/></partGroups>"
                             "<partTree><group id=\"7\" name=\"x\"><item id=\"2\"/></group>"
                             "<group id=\"8\" name=\"Unknown\"/></partTree>";
    Project p;
    VkTest::LogCapture log("Model.Project.Reader");
    const auto r = readDocuments(p, kAssets, projectWith(materials + "</materials>" + tree + parts));
    ASSERT_TRUE(r.ok) << r.error.toStdString();

    ASSERT_TRUE(p.m_materialTree);
    const auto &top = p.m_materialTree->children;
    // The unknown item leaves no empty node behind, so the group follows the first item directly.
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top.at(0)->item->name, QStringLiteral("first"));
    // The group holds ids 5000 down to 2, in document order: child 0 has id 5000 and child 4998
    // has id 2.
    ASSERT_EQ(top.at(1)->children.size(), count - 1);
    for (int i = 0; i < count - 1; ++i)
        ASSERT_EQ(top.at(1)->children.at(i)->item->identifier, count - i);
    EXPECT_EQ(log.texts().filter(QStringLiteral("Item with id 99999 doesn't exist")).size(), 1);

    ASSERT_TRUE(p.m_partTree);
    ASSERT_EQ(p.m_partTree->children.size(), 2);
    // The id decides, not the name: the group is called "x" in the tree but is linked to the part
    // group with id 7, "Doors".
    EXPECT_EQ(p.m_partTree->children.at(0)->groupObject, p.m_partGroups.at(1));
    EXPECT_EQ(p.m_partTree->children.at(0)->children.at(0)->item, p.m_parts.at(1));
    EXPECT_FALSE(p.m_partTree->children.at(1)->groupObject);
    EXPECT_EQ(p.m_partTree->children.at(1)->name, QStringLiteral("Unknown"));
}
