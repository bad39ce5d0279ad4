/*
 * Moves projects to and from their two XML documents in memory, for round-trip tests and for tests
 * on hand-written fragments. fillRichProject fills a project, writeAssetsXml and writeProjectXml
 * turn it into bytes, and readDocuments reads both documents into one project, assets first.
 * assetsWith and projectWith wrap a fragment in the surrounding elements, so that a test spells
 * out only the part it is about.
 */
#pragma once

#include "Model/documents/vkXMLProjectReader.h"
#include "Model/documents/vkXMLProjectWriter.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkSwatch.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkView.h"
#include "Model/project/vkProject.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

namespace VkTest {

// Starts out as a success; error and line are filled only when a reader fails, and line is then
// where that reader stood.
struct ReadResult
{
    bool ok = true;
    QString error;
    qint64 line = 0;
};

// Reads the two documents the way opening a project does: Assets.xml with
// a reader of its own, then Project.xml with a second one.
inline ReadResult readDocuments(Prax::Project &project, const QByteArray &assets, const QByteArray &projectXml)
{
    ReadResult result;
    {
        // QBuffer needs an array it may change, hence the copy. The copy is declared before the
        // buffer because the buffer only points to it.
        QByteArray bytes = assets;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly | QIODevice::Text);
        Prax::XMLProjectReader reader(&project, QString(), false);
        reader.setDevice(&buffer);
        reader.readAssets();
        // A failure in the assets ends the read, so the project document is not looked at and the
        // error is known to come from the assets. The project keeps whatever the reader had put
        // into it by then.
        if (reader.hasError()) {
            result.ok = false;
            result.error = reader.errorString();
            result.line = reader.lineNumber();
            return result;
        }
    }
    // The first reader is gone by now; what the second one knows of the assets it can only take
    // from the project both were given.
    QByteArray bytes = projectXml;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Prax::XMLProjectReader reader(&project, QString(), false);
    reader.setDevice(&buffer);
    reader.readProject();
    if (reader.hasError()) {
        result.ok = false;
        result.error = reader.errorString();
        result.line = reader.lineNumber();
    }
    return result;
}

inline QByteArray writeProjectXml(Prax::Project &project, const QVector<Prax::LookSP> &looks = {})
{
    // QBuffer writes straight into the array without a buffer of its own, so bytes is complete on
    // return even though the device is still open.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Prax::XMLProjectWriter writer(&project);
    writer.writeProject(&buffer, false, nullptr, looks);
    return bytes;
}

inline QByteArray writeAssetsXml(Prax::Project &project)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Prax::XMLProjectWriter writer(&project);
    writer.writeAssets(&buffer, nullptr);
    return bytes;
}

// A minimal Assets.xml with the given content inside its project element.
inline QByteArray assetsWith(const QByteArray &projectAttributes, const QByteArray &content)
{
    return "<?xml version=\"1.0\"?>\n<prax>\n<project " + projectAttributes + ">\n" + content + "\n</project>\n</prax>\n";
}

inline QByteArray projectWith(const QByteArray &content)
{
    return "<?xml version=\"1.0\"?>\n<prax>\n<project path=\"\">\n" + content + "\n</project>\n</prax>\n";
}

// The assets and user data every round trip below starts from.
inline void fillRichProject(Prax::Project &p)
{
    // Everything below is appended with fixed identifiers, so the project should be empty; a
    // second call would give duplicates. The name holds &, < and >, which survive a round trip
    // only if they are escaped.
    p.m_name = QStringLiteral("Bottle & <Cap>");
    p.m_creator = QStringLiteral("Tavrine");
    p.m_creatorVersion = QStringLiteral("1.2v2");
    p.m_creationDate = QStringLiteral("2024-01-02");
    p.m_exporter = QStringLiteral("Exp");
    p.m_exportedFrom = QStringLiteral("scene.zrn");
    p.m_exporterVersion = QStringLiteral("3.1");
    // Quotes need escaping inside an attribute value.
    p.m_zrnName = QStringLiteral("Scene \"A\"");
    // Width and height differ, so swapping them would show.
    p.m_size = QSize(1001, 333);
    p.m_reflectionsEnabled = false;
    // This value has no exact binary form, so it comes back unchanged only if enough digits are
    // written.
    p.m_maxDepth = 123.456f;
    for (int i = 1; i <= 2; ++i) {
        Prax::ViewSP v(new Prax::View);
        v->identifier = i;
        v->name = QStringLiteral("View%1").arg(i);
        v->zarnIdentifier = v->name;
        v->startFrame = i;
        // The views run over frames 1 to 10 and 2 to 20, so neither range can stand in for the
        // other.
        v->endFrame = 10 * i;
        p.m_views.append(v);
    }
    Prax::PartSP body(new Prax::Part);
    body->identifier = 1;
    body->name = QStringLiteral("Body");
    body->zarnIdentifier = QStringLiteral("b1");
    body->generatedFrom = QStringLiteral("mesh");
    body->opacity = 0.25f;
    body->hidden = true;
    body->textureProjectionTypeIndex = 2;
    body->textureRotate = 45;
    body->textureScale = 2;
    body->textureTileX = 3;
    body->textureTileY = 0.5f;
    body->textureUVMapName = QStringLiteral("uv0");
    Prax::PartSP cap(new Prax::Part);
    // Only the identifier and the name are set, which leaves this part with default values beside
    // the fully set one above.
    cap->identifier = 2;
    cap->name = QStringLiteral("Cap");
    p.m_parts << body << cap;
    Prax::PartGroupSP group(new Prax::PartGroup);
    // The first and only group has identifier 4, so numbering groups by position would not give
    // the same result.
    group->identifier = 4;
    group->name = QStringLiteral("Doors");
    group->collapsed = true;
    p.m_partGroups << group;
    Prax::LightSP key(new Prax::Light);
    key->identifier = 1;
    key->name = QStringLiteral("Key");
    // Two group names in one string, separated by a space.
    key->groupIdents = QStringLiteral("g1 g2");
    key->hidden = true;
    Prax::LightSP fill(new Prax::Light);
    fill->identifier = 2;
    fill->name = QStringLiteral("Fill");
    p.m_lights << key << fill;
    Prax::LightSP lightGroup(new Prax::Light);
    // Light groups are Light objects too, but sit in a list of their own; this one shares
    // identifier 1 with the key light.
    lightGroup->identifier = 1;
    lightGroup->name = QStringLiteral("Studio");
    p.m_lightGroups << lightGroup;

    Prax::TextureSP wood(new Prax::Texture);
    wood->identifier = 3;
    wood->name = QStringLiteral("Wood");
    wood->filename = QStringLiteral("wood.png");
    wood->fullFilepath = QStringLiteral("/tmp/wood.png");
    wood->reference = true;
    Prax::TextureSP logo(new Prax::Texture);
    // The identifiers 3 and 105 leave a gap, so they cannot be mistaken for list positions.
    logo->identifier = 105;
    logo->name = QStringLiteral("Logo");
    logo->filename = QStringLiteral("logo.png");
    p.m_textures << wood << logo;
    Prax::SwatchSP red(new Prax::Swatch);
    red->identifier = 1;
    red->name = QStringLiteral("Red");
    red->setColor(QColor::fromRgbF(1, 0, 0));
    // This swatch has no name, so it has to be told apart by its identifier.
    Prax::SwatchSP unnamed(new Prax::Swatch);
    unnamed->identifier = 2;
    unnamed->setColor(QColor(128, 64, 32));
    p.m_swatches << red << unnamed;

    Prax::MaterialSP plain(new Prax::Material);
    plain->identifier = 1;
    plain->name = QStringLiteral("Plain");
    Prax::MaterialSP layered(new Prax::Material);
    layered->identifier = 2;
    layered->name = QStringLiteral("Layered");
    // Refers to the plain material by its identifier, and that material comes earlier in the list.
    layered->clonedFromID = 1;
    layered->color = QColor(10, 20, 30);
    layered->overrideReflectivity = true;
    layered->reflectivity = 0.3f;
    layered->diffuse = 0.7f;
    // Texture and decal are the same objects that m_textures holds, not copies. Apart from invert,
    // their paired settings differ, so mixing up the two groups would show.
    layered->texture = wood;
    layered->textureScale = QVector2D(2, 3);
    layered->textureTranslate = QVector2D(0.1f, -0.2f);
    layered->textureRotate = 30;
    layered->textureOpacity = 0.5f;
    layered->textureInvert = true;
    layered->textureWrappingS = 2;
    layered->textureWrappingT = 0;
    layered->textureBlendingMode = 0;
    layered->textureTint = QColor(255, 128, 0);
    layered->decal = logo;
    layered->decalScale = QVector2D(4, 5);
    layered->decalTranslate = QVector2D(0.25f, 0.5f);
    layered->decalRotate = 90;
    layered->decalOpacity = 0.75f;
    layered->decalUnpremultiplied = false;
    layered->decalInvert = true;
    layered->decalWrappingS = 1;
    layered->decalWrappingT = 2;
    layered->decalBlendingMode = 1;
    layered->decalTint = QColor(0, 0, 255);
    Prax::MaterialSP linked(new Prax::Material);
    linked->identifier = 3;
    linked->name = QStringLiteral("Linked");
    linked->swatch = red;
    // The colour is copied beside the link, so material and swatch agree from the start; red must
    // have its colour before this line.
    linked->color = red->color;
    linked->swatchEditable = true;
    p.m_materials << plain << layered << linked;
}

} // namespace VkTest
