/*
 * Writes a Project as XML, either as an assets document or as a full project document that may
 * embed the same assets block. The two public entry points open the document on a device, walk the
 * project's collections and hand each object to a small element writer; objects refer to one
 * another by id. Free text is stripped of characters XML cannot hold, and many attributes are left
 * out when they equal a default. The writers report progress to an optional listener, and
 * calculateProgressSteps estimates that total beforehand, so step calls and its terms belong
 * together. Stream errors are checked once, at the end.
 */
#include "Model/documents/vkXMLProjectWriter.h"

#include "Model/effects/vkEffect.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkSwatch.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkTreeObjectNode.h"
#include "Model/objects/vkView.h"
#include "Model/project/vkIProgressListener.h"
#include "Model/project/vkProject.h"

#include <property/vkProperty.h>
#include <property/vkPropertyConverters.h>
#include <vkStreamQt.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QIODevice>
#include <QMetaType>
#include <QSet>

#include <cmath>

namespace Prax {

namespace {

log4cplus::Logger logger()
{
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("Model.Project.Writer"));
}

void step(IProgressListener *listener)
{
    if (listener)
        listener->step(1);
}

// The characters XML 1.0 allows. Tab (0x9) passes, vertical tab (0xB) does not. The gap from
// 0xD800 to 0xDFFF holds the surrogates, which xmlSafe has to judge in pairs before it asks here.
bool isXmlChar(uint c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

// Drops the characters an XML document cannot contain. The first pass only looks for one, so text
// without any is returned as it is and shares its data; the second pass builds the shortened copy.
// For example "a", 0x1, "b" becomes "ab".
QString xmlSafe(const QString &text)
{
    bool clean = true;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid pair has to be recognised before the single-unit test, since each half alone
        // lies outside the allowed ranges and would be taken for a bad character.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // Steps over the low half; the loop's own increment then moves past the pair.
            ++i;
            continue;
        }
        if (!isXmlChar(c.unicode()) || c.isSurrogate()) {
            clean = false;
            break;
        }
    }
    if (clean)
        return text;
    QString result;
    result.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The same pair test as in the first pass. The two must agree, or text would be rebuilt
        // for nothing or lose characters that were meant to stay. A surrogate without its partner
        // is dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            result.append(c);
            result.append(text.at(++i));
            continue;
        }
        if (isXmlChar(c.unicode()) && !c.isSurrogate())
            result.append(c);
    }
    return result;
}

// Counts the nodes for which writeTreeNode reports a step: an item counts 1, a group 1 plus its
// descendants, null nothing. A group with two items gives 3.
template <class T, class G>
int nodeCount(const TreeObjectNode<T, G> *node)
{
    if (!node)
        return 0;
    if (node->isItem)
        return 1;
    int count = 1;
    for (const auto *child : node->children)
        count += nodeCount(child);
    return count;
}

// The root is not counted as a node, because writeTree writes only its children. A root holding
// one group with two items gives 2 + 3 = 5; a missing tree gives 0.
template <class T, class G>
int treeSteps(const TreeObjectNode<T, G> *root)
{
    if (!root)
        return 0;
    int count = 2;
    for (const auto *child : root->children)
        count += nodeCount(child);
    return count;
}

} // namespace

// Keeps the pointer without checking it. The write methods and calculateProgressSteps dereference
// it, so the project must exist and outlive their use.
XMLProjectWriter::XMLProjectWriter(Project *project)
    : m_project(project)
{
}

QString XMLProjectWriter::integerText(qint64 value)
{
    return QString::number(value);
}

// Six significant digits hide the noise of widening a float: 0.1f comes out as "0.1", not
// 0.100000001490116. Larger values lose digits, so 1234567 becomes "1.23457e+06".
QString XMLProjectWriter::realText(float value)
{
    return QString::number(double(value), 'g', 6);
}

// Never a non-finite number: "inf" or "nan" would read back as 0.
QString XMLProjectWriter::colorComponentText(qreal value)
{
    // Infinity is cut to this limit too, and with three digits 65504 is written as "6.55e+04".
    constexpr qreal kLargest = 65504.0;
    // NaN has to be replaced before the clamp: comparisons with it are false, so qBound could not
    // bring it to a sensible value.
    if (std::isnan(value))
        value = 0.0;
    // Three digits are enough for 8-bit channels: 128/255 is 0.50196 and is written as "0.502",
    // and 0.502 times 255 is 128.01, which rounds to 128 again.
    return QString::number(qBound(-kLargest, value, kLargest), 'g', 3);
}

// The reader's toFlag parses an integer and tests it against 0, so a word such as "true" would
// read back as false.
QString XMLProjectWriter::flagText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Turns an effect parameter into text by trying Qt's built-in types first, then two types
// registered at run time, then QVariant's own conversion. A value that fits none of these gives an
// empty string.
QString XMLProjectWriter::effectValueToString(const QVariant &value)
{
    namespace P = Vostrek::PropertyUI;
    // The ids are looked up once, on the first call. Both types have to be registered by then, or
    // they stay UnknownType and their branches below are skipped for the rest of the run.
    static const int matrixType = QMetaType::type("QMatrix3x3");
    static const int choiceType = QMetaType::type("Vostrek::PropertyUI::TextureChoice");
    switch (int(value.type())) {
    case QVariant::PointF:
        return P::QPointF_toString(value.toPointF());
    case QVariant::Vector2D:
        return P::QVector2D_toString(value.value<QVector2D>());
    case QVariant::Vector3D:
        return P::QVector3D_toString(value.value<QVector3D>());
    case QVariant::Vector4D:
        return P::QVector4D_toString(value.value<QVector4D>());
    case QVariant::Color:
        // Alpha is left out of the document form; QVariant's own text
        // would give #aarrggbb for a colour that is not opaque.
        return value.value<QColor>().name(QColor::HexRgb);
    default:
        break;
    }
    // The UnknownType test matters because an invalid QVariant has that user type as well and
    // would otherwise match a type that was never registered.
    if (matrixType != QMetaType::UnknownType && value.userType() == matrixType)
        return P::QMatrix3x3_toString(value.value<QMatrix3x3>());
    if (choiceType != QMetaType::UnknownType && value.userType() == choiceType)
        return P::TextureChoice_toString(value.value<P::TextureChoice>());
    if (value.canConvert<QString>())
        return value.toString();
    return QString();
}

// The stream writer escapes markup characters, but XML 1.0 has no escape for most control
// characters, so these have to be removed first. Use this for names, paths and other free text;
// formatted numbers and flags do not need it.
void XMLProjectWriter::writeSafeAttribute(const QString &name, const QString &value)
{
    writeAttribute(name, xmlSafe(value));
}

// The device must already be open for writing and has to be set before the declaration is written.
// An indent of -1 means one tab per level.
void XMLProjectWriter::startDocumentOn(QIODevice *device)
{
    setDevice(device);
    setAutoFormatting(true);
    setAutoFormattingIndent(-1);
    writeStartDocument(QStringLiteral("1.0"));
}

// Must directly follow the start of the element, before any child. The object is not checked for
// null, so callers do that first. Empty texts are written as well, and the reader's given() counts
// them as absent.
void XMLProjectWriter::writeIdentity(const ZarnObject *object)
{
    writeAttribute(QStringLiteral("id"), integerText(object->identifier));
    writeSafeAttribute(QStringLiteral("name"), object->name);
    writeSafeAttribute(QStringLiteral("ident"), object->zarnIdentifier);
    writeSafeAttribute(QStringLiteral("generatedFrom"), object->generatedFrom);
}

// An empty prefix gives r, g and b; "textureTint" gives textureTintR, textureTintG and
// textureTintB. Alpha is not written.
void XMLProjectWriter::writeColor(const QString &prefix, const QColor &color)
{
    const QString r = prefix.isEmpty() ? QStringLiteral("r") : prefix + QLatin1Char('R');
    const QString g = prefix.isEmpty() ? QStringLiteral("g") : prefix + QLatin1Char('G');
    const QString b = prefix.isEmpty() ? QStringLiteral("b") : prefix + QLatin1Char('B');
    writeAttribute(r, colorComponentText(color.redF()));
    writeAttribute(g, colorComponentText(color.greenF()));
    writeAttribute(b, colorComponentText(color.blueF()));
}

// ---------------------------------------------------------------------------
// Documents

bool XMLProjectWriter::writeAssets(QIODevice *device, IProgressListener *listener)
{
    startDocumentOn(device);
    writeStartElement(QStringLiteral("prax"));
    writeAssets(listener);
    writeEndElement();
    writeEndDocument();
    // The stream writer keeps its error state, so this single check covers the writes before it.
    // By then part of the document may already be on the device, and the caller has to discard it
    // when false is returned.
    if (hasError()) {
        LOG4CPLUS_ERROR(logger(), "Assets.xml could not be written completely");
        return false;
    }
    return true;
}

// Writes just the project element, so it can stand under the root of an assets document or inside
// the assets element of a project document.
void XMLProjectWriter::writeAssets(IProgressListener *listener)
{
    const Project *p = m_project;
    writeStartElement(QStringLiteral("project"));
    writeSafeAttribute(QStringLiteral("name"), p->m_name);
    writeSafeAttribute(QStringLiteral("creator"), p->m_creator);
    writeSafeAttribute(QStringLiteral("creatorVersion"), p->m_creatorVersion);
    writeSafeAttribute(QStringLiteral("creationDate"), p->m_creationDate);
    writeSafeAttribute(QStringLiteral("exporter"), p->m_exporter);
    writeSafeAttribute(QStringLiteral("exportedFrom"), p->m_exportedFrom);
    writeSafeAttribute(QStringLiteral("exporterVersion"), p->m_exporterVersion);
    writeSafeAttribute(QStringLiteral("zrnName"), p->m_zrnName);
    writeAttribute(QStringLiteral("width"), integerText(p->m_size.width()));
    writeAttribute(QStringLiteral("height"), integerText(p->m_size.height()));
    writeAttribute(QStringLiteral("reflectionsEnabled"), flagText(p->m_reflectionsEnabled));
    writeAttribute(QStringLiteral("texturesEnabled"), flagText(p->m_texturesEnabled));
    writeAttribute(QStringLiteral("locked"), flagText(p->m_locked));
    writeAttribute(QStringLiteral("maxDepth"), realText(p->m_maxDepth));
    step(listener);

    const QVector<ViewSP> views = p->m_views;
    if (!views.isEmpty()) {
        writeStartElement(QStringLiteral("views"));
        for (const ViewSP &view : views) {
            if (!view)
                continue;
            // Attributes written after writeEmptyElement still go to that element until the next
            // one begins, and no end call may follow.
            writeEmptyElement(QStringLiteral("view"));
            writeAttribute(QStringLiteral("id"), integerText(view->identifier));
            writeSafeAttribute(QStringLiteral("name"), view->name);
            writeAttribute(QStringLiteral("startFrame"), integerText(view->startFrame));
            writeAttribute(QStringLiteral("endFrame"), integerText(view->endFrame));
            step(listener);
        }
        writeEndElement();
        step(listener);
    }
    const QVector<PartSP> parts = p->m_parts;
    if (!parts.isEmpty()) {
        writeStartElement(QStringLiteral("parts"));
        for (const PartSP &part : parts)
            writePart(part, false, listener);
        writeEndElement();
        step(listener);
    }
    const QVector<LightSP> lights = p->m_lights;
    if (!lights.isEmpty()) {
        writeStartElement(QStringLiteral("lights"));
        for (const LightSP &light : lights)
            writeLight(light, listener);
        writeEndElement();
        step(listener);
    }
    writeEndElement();
    step(listener);
}

// Writes materials, groups and filters ahead of the looks and rules that build on them. An empty
// looks list means all of the project's looks; otherwise only listed looks that belong to the
// project are written, in the project's order. The working look is passed to writeLook either way.
bool XMLProjectWriter::writeProject(QIODevice *device, bool withAssets, IProgressListener *listener,
                                    const QVector<LookSP> &looks)
{
    Project *p = m_project;
    startDocumentOn(device);
    writeStartElement(QStringLiteral("prax"));
    writeStartElement(QStringLiteral("project"));
    writeSafeAttribute(QStringLiteral("path"), p->m_projectFile ? p->projectPath() : QString());
    step(listener);

    if (withAssets) {
        writeStartElement(QStringLiteral("assets"));
        writeAssets(listener);
        writeEndElement();
        step(listener);
    }

    // The const copy shares its data with the member. Iterating the non-const member directly
    // could make Qt detach and copy the vector.
    const QVector<TextureSP> textures = p->m_textures;
    if (!textures.isEmpty())
        writeTextures(textures, QStringLiteral("textures"), QStringLiteral("texture"), listener);

    const QVector<SwatchSP> swatches = p->m_swatches;
    if (!swatches.isEmpty()) {
        writeStartElement(QStringLiteral("swatches"));
        for (const SwatchSP &swatch : swatches) {
            writeSwatch(swatch);
            step(listener);
        }
        writeEndElement();
        step(listener);
    }

    const QVector<MaterialSP> materials = p->m_materials;
    if (!materials.isEmpty()) {
        writeStartElement(QStringLiteral("materials"));
        for (const MaterialSP &material : materials)
            writeMaterial(material, listener);
        writeEndElement();
        step(listener);
    }

    // One generic lambda serves trees with different node types. A null root gives neither element
    // nor step, while a root without children still gives an empty block. The root itself leaves
    // no trace in the document.
    auto writeTree = [&](const QString &blockName, const auto *root) {
        if (!root)
            return;
        writeStartElement(blockName);
        for (const auto *child : root->children)
            writeTreeNode(child, listener);
        writeEndElement();
        step(listener);
    };

    writeTree(QStringLiteral("materialTree"), p->m_materialTree.data());

    const QVector<PartGroupSP> partGroups = p->m_partGroups;
    if (!partGroups.isEmpty()) {
        writeStartElement(QStringLiteral("partGroups"));
        // The flag is worked out before writePart can do its own null check, so the group has to
        // be tested here as well.
        for (const PartGroupSP &group : partGroups)
            writePart(group, group && group->collapsed, listener);
        writeEndElement();
        step(listener);
    }

    writeTree(QStringLiteral("partTree"), p->m_partTree.data());

    const QVector<LightSP> lightGroups = p->m_lightGroups;
    if (!lightGroups.isEmpty()) {
        writeStartElement(QStringLiteral("lightGroups"));
        for (const LightSP &group : lightGroups)
            writeLight(group, listener);
        writeEndElement();
        step(listener);
    }

    writeTree(QStringLiteral("lightTree"), p->m_lightTree.data());

    const QVector<FilterSP> filters = p->m_filters;
    if (!filters.isEmpty()) {
        writeStartElement(QStringLiteral("filters"));
        for (const FilterSP &filter : filters)
            writeFilter(filter, listener);
        writeEndElement();
        step(listener);
    }

    // The block is written unconditionally because the working look goes into it even when the
    // project has no other look. readLook later tells that one from the rest by its id and name,
    // not by its position.
    writeStartElement(QStringLiteral("looks"));
    writeLook(p->workingLook(), listener);
    const QVector<LookSP> projectLooks = p->m_looks;
    for (const LookSP &look : projectLooks) {
        if (looks.isEmpty() || looks.contains(look))
            writeLook(look, listener);
    }
    writeEndElement();
    step(listener);

    writeTree(QStringLiteral("lookTree"), p->m_lookTree.data());

    const QVector<PartSP> parts = p->m_parts;
    const QVector<LightSP> lights = p->m_lights;
    if (!parts.isEmpty() || !lights.isEmpty()) {
        // Rules stand last because they refer to parts, lights and materials by id. The tag tells
        // the reader which id map to use: "part" and "partGroup" both carry a partID, "light" and
        // "lightGroup" a lightID.
        writeStartElement(QStringLiteral("rules"));
        for (const PartSP &part : parts)
            writeRule(QStringLiteral("part"), part, listener);
        for (const PartGroupSP &group : partGroups)
            writeRule(QStringLiteral("partGroup"), PartSP(group), listener);
        for (const LightSP &light : lights)
            writeRule(QStringLiteral("light"), light, listener);
        for (const LightSP &group : lightGroups)
            writeRule(QStringLiteral("lightGroup"), group, listener);
        writeEndElement();
        step(listener);
    }

    writeEndElement();
    writeEndElement();
    writeEndDocument();
    step(listener);
    if (hasError()) {
        LOG4CPLUS_ERROR(logger(), "Project.xml could not be written completely");
        return false;
    }
    return true;
}

// Estimates the steps from collection sizes without writing anything. withAssets stands for the
// one step of the enclosing assets element, countAssets for the steps inside it; they are separate
// because an assets document has the content without that enclosing element. Whoever adds or
// removes a step call in a writer has to adjust the matching term here.
int XMLProjectWriter::calculateProgressSteps(bool withAssets, bool countAssets) const
{
    const Project *p = m_project;
    // One step after the opening path attribute and one after the end of the document.
    int steps = 2;
    if (withAssets)
        steps += 1;
    // Five textures give 6: one for each entry and one for closing the block. Entries that
    // writeTextures skips count too, since it reports a step for them as well.
    if (!p->m_textures.isEmpty())
        steps += 1 + p->m_textures.size();
    if (!p->m_swatches.isEmpty())
        steps += 1 + p->m_swatches.size();
    if (!p->m_materials.isEmpty())
        steps += 1 + p->m_materials.size();
    steps += treeSteps(p->m_materialTree.data());
    steps += treeSteps(p->m_lookTree.data());
    steps += treeSteps(p->m_lightTree.data());
    steps += treeSteps(p->m_partTree.data());
    if (!p->m_lightGroups.isEmpty())
        steps += 1 + p->m_lightGroups.size();
    if (!p->m_partGroups.isEmpty())
        steps += 1 + p->m_partGroups.size();
    if (!p->m_parts.isEmpty() || !p->m_partGroups.isEmpty() || !p->m_lights.isEmpty()
        || !p->m_lightGroups.isEmpty()) {
        steps += 1;
        // The same condition writeRule uses to decide whether a part gets an element, so parts
        // without lock and choices add nothing. The three loops below follow writeRule in the same
        // way.
        for (const PartSP &part : p->m_parts)
            if (part && (part->locked || !part->validMaterials.isEmpty()))
                ++steps;
        for (const PartGroupSP &group : p->m_partGroups)
            if (group && (group->locked || !group->validMaterials.isEmpty()))
                ++steps;
        for (const LightSP &light : p->m_lights)
            if (light && light->locked)
                ++steps;
        for (const LightSP &group : p->m_lightGroups)
            if (group && group->locked)
                ++steps;
    }
    if (!p->m_filters.isEmpty()) {
        steps += 1;
        // A filter with three effects gives 4: one per effect and one for the filter itself.
        for (const FilterSP &filter : p->m_filters)
            steps += 1 + (filter ? filter->effects.size() : 0);
    }
    steps += 1;
    for (const LookSP &look : p->m_looks)
        if (look)
            steps += 1 + look->partStates.size() + look->lightStates.size();
    if (countAssets) {
        // Without views, writeAssets steps once after the project's attributes and once at its
        // end. Four views add 4 and one more for closing their block, which makes 3 + 4 = 7.
        steps += p->m_views.isEmpty() ? 2 : 3 + p->m_views.size();
        if (!p->m_parts.isEmpty())
            steps += 1 + p->m_parts.size();
        if (!p->m_lights.isEmpty())
            steps += 1 + p->m_lights.size();
    }
    return steps;
}

// ---------------------------------------------------------------------------
// Elements

void XMLProjectWriter::writeTextures(const QVector<TextureSP> &textures, const QString &listName,
                                     const QString &itemName, IProgressListener *listener)
{
    writeStartElement(listName);
    for (const TextureSP &texture : textures) {
        // Id 0 counts as no texture here and in writeMaterial, so such an entry gets no element
        // and no material refers to it. The step below is reported all the same.
        if (texture && texture->identifier != 0) {
            writeEmptyElement(itemName);
            writeIdentity(texture.data());
            writeSafeAttribute(QStringLiteral("filename"), texture->filename);
            writeSafeAttribute(QStringLiteral("fullFilepath"), texture->fullFilepath);
            // This one is Y or N, unlike the other flags. toFlag would read both as false, so
            // flagAttribute cannot be used for it.
            writeAttribute(QStringLiteral("reference"), texture->reference ? QStringLiteral("Y") : QStringLiteral("N"));
        }
        step(listener);
    }
    writeEndElement();
    step(listener);
}

// Reports no progress itself; writeProject steps once per entry, even for a null swatch that
// writes nothing.
void XMLProjectWriter::writeSwatch(const SwatchSP &swatch)
{
    if (!swatch)
        return;
    writeEmptyElement(QStringLiteral("swatch"));
    writeAttribute(QStringLiteral("id"), integerText(swatch->identifier));
    if (!swatch->name.isEmpty())
        writeSafeAttribute(QStringLiteral("name"), swatch->name);
    writeColor(QString(), swatch->color);
}

// Attributes with a comparison in front are written only when they differ from the constant
// compared with. These constants must therefore match the values a reader assumes for a missing
// attribute: changing one on this side alone would change the meaning of documents already saved.
void XMLProjectWriter::writeMaterial(const MaterialSP &m, IProgressListener *listener)
{
    if (!m)
        return;
    writeEmptyElement(QStringLiteral("material"));
    writeIdentity(m.data());
    if (m->clonedFromID != 0)
        writeAttribute(QStringLiteral("clonedFromID"), integerText(m->clonedFromID));
    writeColor(QString(), m->color);
    if (m->overrideReflectivity)
        writeAttribute(QStringLiteral("overrideReflectivity"), flagText(true));
    if (m->reflectivity != 1.0f)
        writeAttribute(QStringLiteral("reflectivity"), realText(m->reflectivity));
    if (m->diffuse != 1.0f)
        writeAttribute(QStringLiteral("diffuse"), realText(m->diffuse));

    // Placement, wrapping, blending and tint are written only together with a texture that has an
    // id. For a material without one these settings do not reach the document.
    if (m->texture && m->texture->identifier != 0) {
        writeAttribute(QStringLiteral("textureID"), integerText(m->texture->identifier));
        // The pair is written as soon as one axis differs, so a scale of (2, 0) gives
        // textureTileX="2" and textureTileY="0". The default here is (0, 0), not (1, 1) as for the
        // decal scale below.
        if (!(m->textureScale.x() == 0.0f && m->textureScale.y() == 0.0f)) {
            writeAttribute(QStringLiteral("textureTileX"), realText(m->textureScale.x()));
            writeAttribute(QStringLiteral("textureTileY"), realText(m->textureScale.y()));
        }
        if (!(m->textureTranslate.x() == 0.0f && m->textureTranslate.y() == 0.0f)) {
            writeAttribute(QStringLiteral("textureTranslateX"), realText(m->textureTranslate.x()));
            writeAttribute(QStringLiteral("textureTranslateY"), realText(m->textureTranslate.y()));
        }
        if (m->textureRotate != 0.0f)
            writeAttribute(QStringLiteral("textureRotate"), realText(m->textureRotate));
        // The comparison is exact but the text has six digits, so an opacity of 0.99999994 is
        // still written, as "1".
        if (m->textureOpacity != 1.0f)
            writeAttribute(QStringLiteral("textureOpacity"), realText(m->textureOpacity));
        if (m->textureInvert)
            writeAttribute(QStringLiteral("textureInvert"), flagText(true));
        if (m->textureWrappingS != 1)
            writeAttribute(QStringLiteral("textureWrappingModeS"), integerText(m->textureWrappingS));
        if (m->textureWrappingT != 1)
            writeAttribute(QStringLiteral("textureWrappingModeT"), integerText(m->textureWrappingT));
        if (m->textureBlendingMode != 1)
            writeAttribute(QStringLiteral("textureBlendingMode"), integerText(m->textureBlendingMode));
        writeColor(QStringLiteral("textureTint"), m->textureTint);
    }

    // Built like the texture block but with defaults of its own: scale 1 instead of 0, and 0
    // instead of 1 for wrapping and blending. Do not carry a constant over from one block to the
    // other.
    if (m->decal && m->decal->identifier != 0) {
        writeAttribute(QStringLiteral("decalID"), integerText(m->decal->identifier));
        if (!(m->decalScale.x() == 1.0f && m->decalScale.y() == 1.0f)) {
            writeAttribute(QStringLiteral("decalScaleX"), realText(m->decalScale.x()));
            writeAttribute(QStringLiteral("decalScaleY"), realText(m->decalScale.y()));
        }
        if (!(m->decalTranslate.x() == 0.0f && m->decalTranslate.y() == 0.0f)) {
            writeAttribute(QStringLiteral("decalTranslateX"), realText(m->decalTranslate.x()));
            writeAttribute(QStringLiteral("decalTranslateY"), realText(m->decalTranslate.y()));
        }
        if (m->decalRotate != 0.0f)
            writeAttribute(QStringLiteral("decalRotate"), realText(m->decalRotate));
        if (m->decalOpacity != 1.0f)
            writeAttribute(QStringLiteral("decalOpacity"), realText(m->decalOpacity));
        // The default is true, so unlike the other flags in this element this one is written only
        // when it is false.
        if (!m->decalUnpremultiplied)
            writeAttribute(QStringLiteral("decalUnpremultiplied"), flagText(false));
        if (m->decalInvert)
            writeAttribute(QStringLiteral("decalInvert"), flagText(true));
        if (m->decalWrappingS != 0)
            writeAttribute(QStringLiteral("decalWrappingModeS"), integerText(m->decalWrappingS));
        if (m->decalWrappingT != 0)
            writeAttribute(QStringLiteral("decalWrappingModeT"), integerText(m->decalWrappingT));
        if (m->decalBlendingMode != 0)
            writeAttribute(QStringLiteral("decalBlendingMode"), integerText(m->decalBlendingMode));
        writeColor(QStringLiteral("decalTint"), m->decalTint);
    }

    if (m->swatch && m->swatch->identifier != 0)
        writeAttribute(QStringLiteral("swatchID"), integerText(m->swatch->identifier));
    if (m->swatchEditable)
        writeAttribute(QStringLiteral("swatchEditable"), flagText(true));
    step(listener);
}

// Parts and part groups both become "part" elements, told apart only by the enclosing block. The
// collapsed state is a parameter because it is read from the group, while this method receives a
// plain PartSP; ordinary parts pass false.
void XMLProjectWriter::writePart(const PartSP &part, bool collapsed, IProgressListener *listener)
{
    if (!part)
        return;
    writeEmptyElement(QStringLiteral("part"));
    writeIdentity(part.data());
    // The document stores the complement: an opacity of 0.25 is written as transparency="0.75",
    // and full opacity is left out. Reading has to turn it round again.
    if (part->opacity != 1.0f)
        writeAttribute(QStringLiteral("transparency"), realText(1.0f - part->opacity));
    if (part->locked)
        writeAttribute(QStringLiteral("locked"), flagText(true));
    if (part->hidden)
        writeAttribute(QStringLiteral("hidden"), flagText(true));
    if (collapsed)
        writeAttribute(QStringLiteral("collapsed"), flagText(true));
    if (part->textureProjectionTypeIndex != 0)
        writeAttribute(QStringLiteral("textureProjectionTypeIndex"), integerText(part->textureProjectionTypeIndex));
    if (part->textureRotate != 0.0f)
        writeAttribute(QStringLiteral("textureRotate"), realText(part->textureRotate));
    if (part->textureScale != 1.0f)
        writeAttribute(QStringLiteral("textureScale"), realText(part->textureScale));
    if (part->textureTileX != 1.0f)
        writeAttribute(QStringLiteral("textureTileX"), realText(part->textureTileX));
    if (part->textureTileY != 1.0f)
        writeAttribute(QStringLiteral("textureTileY"), realText(part->textureTileY));
    if (!part->textureUVMapName.isEmpty())
        writeSafeAttribute(QStringLiteral("textureUVMapName"), part->textureUVMapName);
    step(listener);
}

// Also writes light groups, which are LightSP objects too; the surrounding "lights" or
// "lightGroups" block makes the difference.
void XMLProjectWriter::writeLight(const LightSP &light, IProgressListener *listener)
{
    if (!light)
        return;
    writeEmptyElement(QStringLiteral("light"));
    writeIdentity(light.data());
    if (!light->groupIdents.isEmpty())
        writeSafeAttribute(QStringLiteral("groupIdents"), light->groupIdents);
    if (light->locked)
        writeAttribute(QStringLiteral("locked"), flagText(true));
    if (light->hidden)
        writeAttribute(QStringLiteral("hidden"), flagText(true));
    step(listener);
}

// Parts with neither a lock nor a choice get no element and no step, the same test
// calculateProgressSteps applies. The lock is an attribute and has to be written before the first
// materialChoice child.
void XMLProjectWriter::writeRule(const QString &tag, const PartSP &part, IProgressListener *listener)
{
    if (!part || (part->validMaterials.isEmpty() && !part->locked))
        return;
    writeStartElement(tag);
    writeAttribute(QStringLiteral("partID"), integerText(part->identifier));
    if (part->locked)
        writeAttribute(QStringLiteral("locked"), flagText(true));
    for (const MaterialSP &material : part->validMaterials) {
        if (!material)
            continue;
        writeEmptyElement(QStringLiteral("materialChoice"));
        writeAttribute(QStringLiteral("materialID"), integerText(material->identifier));
    }
    writeEndElement();
    step(listener);
}

// Being locked is the only thing a light rule can say, so an unlocked light gets no element and
// the flag is always 1 here.
void XMLProjectWriter::writeRule(const QString &tag, const LightSP &light, IProgressListener *listener)
{
    if (!light || !light->locked)
        return;
    writeEmptyElement(tag);
    writeAttribute(QStringLiteral("lightID"), integerText(light->identifier));
    writeAttribute(QStringLiteral("locked"), flagText(true));
    step(listener);
}

void XMLProjectWriter::writeLook(const LookSP &look, IProgressListener *listener)
{
    if (!look)
        return;
    writeStartElement(QStringLiteral("look"));
    writeAttribute(QStringLiteral("id"), integerText(look->identifier));
    writeSafeAttribute(QStringLiteral("name"), look->name);
    // The step is taken per entry, even when writePartState skips an incomplete state. The block
    // element is written for an empty list too, and closing it takes no step.
    auto partBlock = [&](const QString &blockName, const QVector<PartStateSP> &states) {
        writeStartElement(blockName);
        for (const PartStateSP &state : states) {
            writePartState(state);
            step(listener);
        }
        writeEndElement();
    };
    auto lightBlock = [&](const QString &blockName, const QVector<LightStateSP> &states) {
        writeStartElement(blockName);
        for (const LightStateSP &state : states) {
            writeLightState(state);
            step(listener);
        }
        writeEndElement();
    };
    // Both blocks hold "part" elements. Their names have to match those readLook tests, because
    // they decide whether an id is looked up among parts or among groups.
    partBlock(QStringLiteral("parts"), look->partStates);
    partBlock(QStringLiteral("partGroups"), look->partGroupStates);
    lightBlock(QStringLiteral("lights"), look->lightStates);
    lightBlock(QStringLiteral("lightGroups"), look->lightGroupStates);
    writeEndElement();
    step(listener);
}

// A state is tied to its part only by the part's id, so a state without a part cannot be expressed
// and is skipped. False flags and a missing material are left out, and generatedFrom may be empty,
// which the reader ignores.
void XMLProjectWriter::writePartState(const PartStateSP &state)
{
    if (!state || !state->part)
        return;
    writeEmptyElement(QStringLiteral("part"));
    writeAttribute(QStringLiteral("id"), integerText(state->part->identifier));
    if (state->mute)
        writeAttribute(QStringLiteral("mute"), flagText(true));
    if (state->solo)
        writeAttribute(QStringLiteral("solo"), flagText(true));
    if (state->material)
        writeAttribute(QStringLiteral("materialID"), integerText(state->material->identifier));
    writeSafeAttribute(QStringLiteral("generatedFrom"), state->generatedFrom);
}

void XMLProjectWriter::writeLightState(const LightStateSP &state)
{
    if (!state || !state->light)
        return;
    writeEmptyElement(QStringLiteral("light"));
    writeAttribute(QStringLiteral("id"), integerText(state->light->identifier));
    // Intensity is written whatever its value, since the reader would otherwise fall back to the
    // initial value of a new LightState.
    writeAttribute(QStringLiteral("intensity"), realText(state->intensity));
    if (state->mute)
        writeAttribute(QStringLiteral("mute"), flagText(true));
    if (state->solo)
        writeAttribute(QStringLiteral("solo"), flagText(true));
    writeColor(QString(), state->color);
    writeSafeAttribute(QStringLiteral("generatedFrom"), state->generatedFrom);
}

void XMLProjectWriter::writeFilter(const FilterSP &filter, IProgressListener *listener)
{
    if (!filter)
        return;
    const QVector<EffectSP> effects = filter->effects;
    // The kind of start decides whether an end call is due. The test before writeEndElement below
    // must stay the same as this one: an extra end after an empty element would close the
    // surrounding "filters" block.
    if (effects.isEmpty())
        writeEmptyElement(QStringLiteral("filter"));
    else
        writeStartElement(QStringLiteral("filter"));
    writeAttribute(QStringLiteral("id"), integerText(filter->identifier));
    writeSafeAttribute(QStringLiteral("name"), filter->name);
    for (const EffectSP &effect : effects) {
        // No listener is passed, because writeEffect would step for each parameter and once more
        // at the end. The progress estimate counts a single step per effect, the one taken on the
        // next line.
        writeEffect(effect, nullptr);
        step(listener);
    }
    if (!effects.isEmpty())
        writeEndElement();
    step(listener);
}

void XMLProjectWriter::writeEffect(const EffectSP &effect, IProgressListener *listener)
{
    if (!effect)
        return;
    writeEmptyElement(QStringLiteral("effect"));
    // An attribute may appear once per element; a definition whose
    // parameter ids repeat, or that uses "type", must still give a
    // document that can be opened again.
    QSet<QString> written;
    // Reserves the name in advance, so a parameter called "type" is skipped and the real type can
    // be written after the loop. Parameters radius, amount, radius give radius, amount and then
    // type.
    written.insert(QStringLiteral("type"));
    for (const Vostrek::PropertyUI::Property *description : effect->properties()) {
        if (!description)
            continue;
        const QString &key = description->name;
        if (written.contains(key)) {
            if (logger().isEnabledFor(log4cplus::WARN_LOG_LEVEL)) {
                LOG4CPLUS_WARN(logger(), "Effect type \"" << effect->zarnIdentifier << "\" repeats the parameter \""
                                                          << key << "\"; written once");
            }
            continue;
        }
        written.insert(key);
        writeSafeAttribute(key, effectValueToString(effect->property(key)));
        step(listener);
    }
    // This is the text readEffect hands to the effect registry; without a type it knows, the
    // effect is dropped on reading.
    writeSafeAttribute(QStringLiteral("type"), effect->zarnIdentifier);
    step(listener);
}

// Writes a node and, for a group, its subtree by recursion. Each non-null node takes one step, a
// group after its children, which is what nodeCount adds up.
template <class T, class G>
void XMLProjectWriter::writeTreeNode(const TreeObjectNode<T, G> *node, IProgressListener *listener)
{
    if (!node)
        return;
    if (!node->isItem) {
        // As in writeFilter, an empty group must not be ended, so the test before writeEndElement
        // below has to match this one.
        if (node->children.isEmpty())
            writeEmptyElement(QStringLiteral("group"));
        else
            writeStartElement(QStringLiteral("group"));
        // The group object's name takes precedence; the node's own name is used only when there is
        // no such object, and then no id is written either.
        writeSafeAttribute(QStringLiteral("name"), node->groupObject ? node->groupObject->name : node->name);
        writeAttribute(QStringLiteral("visible"), flagText(node->visible));
        // Name, visibility and id have to be out before the loop, because once a child has
        // started, attributes can no longer reach the group.
        if (node->groupObject)
            writeAttribute(QStringLiteral("id"), integerText(node->groupObject->identifier));
        for (const auto *child : node->children)
            writeTreeNode(child, listener);
        if (!node->children.isEmpty())
            writeEndElement();
    } else {
        writeEmptyElement(QStringLiteral("item"));
        // An item node that has lost its object still gets an element, with id 0.
        writeAttribute(QStringLiteral("id"), integerText(node->item ? node->item->identifier : 0));
    }
    step(listener);
}

// The template is defined in this source file, so other sources can link only against the
// instantiations listed here. A tree with another pair of item and group types needs its own line.
template void XMLProjectWriter::writeTreeNode(const TreeObjectNode<MaterialSP, ZarnObjectSP> *, IProgressListener *);
template void XMLProjectWriter::writeTreeNode(const TreeObjectNode<LookSP, ZarnObjectSP> *, IProgressListener *);
template void XMLProjectWriter::writeTreeNode(const TreeObjectNode<PartSP, PartGroupSP> *, IProgressListener *);
template void XMLProjectWriter::writeTreeNode(const TreeObjectNode<LightSP, LightSP> *, IProgressListener *);

} // namespace Prax
