/*
 * Fills a Project from the XML documents in its project file, or, in import mode, from a stream
 * that adds to a project already loaded. A normal read runs from the constructor: a nested reader
 * takes Assets.xml first and leaves size, views, parts and lights in the project, then this reader
 * takes Project.xml and links its contents to them by identifier. The identifier maps are what
 * ties objects together, so an object has to be read before the elements that refer to it. In
 * import mode the remap tables translate a document's numbers into the project's. Failures go
 * through raiseError, which ends the reading loops; objects read until then stay in the project.
 */
#include "Model/documents/vkXMLProjectReader.h"

#include "Model/archive/vkProjectCacheFile.h"
#include "Model/archive/vkProjectFile.h"
#include "Model/documents/vkXMLProjectReading.h"
#include "Model/effects/vkXMLReading.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLightState.h"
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
#include "Model/objects/vkZarnObjectHelpers.h"
#include "Model/project/vkProject.h"

#include <vkStreamQt.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QBuffer>
#include <QDir>
#include <QObject>
#include <QScopedPointer>
#include <QSet>

#include <cmath>
#include <limits>

namespace Prax {

using namespace ProjectAttributes;

namespace {

// getInstance hands back the same logger for the same name, so nothing has to be kept here between
// calls.
log4cplus::Logger logger()
{
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("Model.Project.Reader"));
}

// A colour beyond 0..1 is kept in half floats, whose largest value is
// 65504: a larger component would turn into infinity, be written as "inf"
// and read back as 0. It is clamped to what the colour holds, and an "inf"
// that such a file already carries reads as that limit.
qreal colorComponent(const QXmlStreamAttributes &a, const QString &name, float fallback)
{
    // The bound is applied to both signs, so -70000 becomes -65504 while -0.5 passes unchanged.
    constexpr double kLargest = 65504.0;
    if (!given(a, name))
        return fallback;
    bool ok = false;
    const double value = a.value(name).toDouble(&ok);
    // The fallback serves a missing attribute only. One that is present but is no number, or is
    // NaN, gives 0; the NaN test has to come before qBound, because a NaN compares false with both
    // limits.
    if (!ok || std::isnan(value))
        return 0.0;
    return qBound(-kLargest, value, kLargest);
}

// Legacy decals live 100 above their own numbers; saturate rather than wrap.
qint32 shiftDecalId(qint32 id)
{
    // The sum is made in 64 bits so that it cannot overflow before the comparison: 5 gives 105,
    // while 2147483600 gives 2147483700, which is above the qint32 limit and becomes 2147483647.
    const qint64 shifted = qint64(id) + 100;
    return shifted > std::numeric_limits<qint32>::max() ? std::numeric_limits<qint32>::max() : qint32(shifted);
}

// The smallest identifier not below id that the map does not hold.
template <class V>
qint32 freeIdentifier(const QMap<int, V> &map, qint32 id)
{
    // With 5 and 6 taken, a request for 5 gives 7, and a free number is returned as it is. The
    // counter is 64 bits wide and the loop stops at the largest qint32, so it does not wrap into
    // negative numbers.
    qint64 candidate = id;
    while (map.contains(int(candidate)) && candidate < std::numeric_limits<qint32>::max())
        ++candidate;
    return qint32(candidate);
}

// Null entries are passed over.
template <class Map, class List>
void indexById(Map &map, const List &list)
{
    // insert replaces an entry of the same key, so of two objects with one identifier the later in
    // the list is the one found.
    for (const auto &object : list)
        if (object)
            map.insert(object->identifier, object);
}

// Projects written before light groups existed get one light group per
// group node of their light tree that has none, with a state in every look.
void createMissingLightGroups(Project::LightTree *node, QVector<LightSP> &lightGroups, const QVector<LookSP> &looks)
{
    // The node passed in gets no group itself, only the group nodes below it; the root of the tree
    // is therefore left without one. The recursion goes through nodes that already have a group
    // too, since their children may lack one.
    if (!node)
        return;
    for (Project::LightTree *child : node->children) {
        if (!child || child->isItem)
            continue;
        if (!child->groupObject) {
            LightSP group(new Light);
            // The new group is appended to the list before the next one is made, so that the next
            // call of uniqueIdentifier takes its number into account.
            group->identifier = ZarnObjectHelpers::uniqueIdentifier(lightGroups);
            group->name = child->name;
            lightGroups.append(group);
            child->groupObject = group;
            // Each look gets its own LightState for the group, so that a change in one look does
            // not show in another.
            for (const LookSP &look : looks) {
                if (look)
                    look->lightGroupStates.append(LightStateSP(new LightState(group)));
            }
        }
        createMissingLightGroups(child, lightGroups, looks);
    }
}

} // namespace

// An import only fills the maps here, and the caller then sets a device and starts the reading. In
// normal mode the path serves just as a switch: when it is not empty the read runs at once, with
// the bytes coming from the project's own file. An empty path gives an idle reader, which is what
// readNormal uses for the assets.
XMLProjectReader::XMLProjectReader(Project *project, const QString &path, bool importMode)
    : m_project(project)
    , m_importMode(importMode)
{
    if (m_importMode) {
        if (!m_project)
            return;
        // Imported elements may refer to objects the project already holds, and new identifiers
        // must avoid the ones in use; both need the maps filled before the first element is read.
        indexStructure(m_project);
        indexLibrary(m_project);
        return;
    }
    if (!path.isEmpty())
        readNormal();
}

XMLProjectReader::~XMLProjectReader() = default;

// Kept apart from indexLibrary because a normal read needs this half too: the parts and lights
// come in through another reader, whose maps are gone by the time Project.xml is read.
void XMLProjectReader::indexStructure(const Project *project)
{
    indexById(m_partsById, project->m_parts);
    indexById(m_partGroupsById, project->m_partGroups);
    indexById(m_lightsById, project->m_lights);
    indexById(m_lightGroupsById, project->m_lightGroups);
}

// Called for imports only. A normal read fills these three maps element by element, and a number
// already in them counts as a duplicate there.
void XMLProjectReader::indexLibrary(const Project *project)
{
    indexById(m_materialsById, project->m_materials);
    indexById(m_texturesById, project->m_textures);
    indexById(m_swatchesById, project->m_swatches);
}

// For an element whose attributes hold everything of use. Its child elements are passed over with
// a warning each, and do not fail the read.
void XMLProjectReader::skipContent()
{
    XMLReading::forEachChildElement(*this, [this] { readUnknownElement(); });
}

template <class V>
bool XMLProjectReader::isDuplicate(const QMap<int, V> &map, const QMap<int, int> &remap, int id) const
{
    // In a normal read a number already in the map is a duplicate. In an import the project's own
    // numbers may well recur in the document, so only a number this import has already translated
    // counts: if 5 was mapped to 7 and 7 is in the map, a second 5 is refused.
    return (!m_importMode && map.contains(id)) || (remap.contains(id) && map.contains(remap.value(id)));
}

template <class SP>
bool XMLProjectReader::adoptImported(const SP &object, QMap<int, SP> &map, QMap<int, int> &remap)
{
    // Returns whether the object is new and has to be added to the project by the caller. The
    // comparison is with the project's lists, which receive the imported objects only after their
    // whole list element has been read, so two alike objects within one list are not matched with
    // each other.
    const int id = object->identifier;
    int found = 0;
    if (existsInProject(object, &found)) {
        // The object is dropped in favour of the project's own, but its number is still recorded,
        // so that a material naming it finds the one that stands in for it.
        remap.insert(id, found);
        return false;
    }
    // If the project holds 3 and 4, an imported 3 becomes 5 and the remap notes 3 to 5. The map
    // entry made below keeps the next imported object from taking 5 as well.
    const qint32 newId = freeIdentifier(map, id);
    remap.insert(id, newId);
    object->identifier = newId;
    map.insert(newId, object);
    return true;
}

// The documents are read in a fixed order: the bytes of Project.xml are fetched, the assets are
// parsed, and only then is Project.xml parsed, because its trees, looks and default render sizes
// build on what the assets put into the project. Each failure leaves through raiseError, with
// m_failedDocument naming the document where one is to blame.
void XMLProjectReader::readNormal()
{
    if (!m_project || !m_project->m_projectFile) {
        raiseError(QObject::tr("Project has no associated project file."));
        return;
    }
    ProjectFile *file = m_project->m_projectFile.data();
    if (!file->isOpen()) {
        raiseError(QObject::tr("Attempting to read project data before file is open."));
        return;
    }
    // A read error of the archive (not an entry never stored) fails the
    // reader with the document's name; the archive's own words are logged by
    // the project file.
    const auto readDocument = [this, file](const QString &name) {
        QString error;
        const QByteArray bytes = file->readFile(name, &error);
        // An entry that was never stored comes back as empty bytes without an error and is
        // returned as such; the parse then ends without a root element and failWithoutRoot reports
        // it.
        if (error.isEmpty())
            return bytes;
        m_documentUnreadable = true;
        m_failedDocument = name;
        raiseError(QObject::tr("The project file is damaged: its document %1 could not be read.").arg(name));
        return QByteArray();
    };
    // Kept by the reader: its error state must outlive this function, and
    // the stream keeps pointing at its last device.
    m_projectBuffer.reset(new QBuffer);
    m_projectBuffer->setData(readDocument(QStringLiteral("Project.xml")));
    // Checked before the cache and the assets are touched, so an unreadable main document leaves
    // the project as it was.
    if (m_documentUnreadable)
        return;
    m_projectBuffer->open(QIODevice::ReadOnly);

    // Opened (or made anew at the current schema) whenever a project is read
    // from its file, and closed again when the read is over.
    ProjectCacheFile cache(file->path());
    // The folder is created first because the cache file cannot be made in a folder that does not
    // exist. The results of both calls are not looked at: without a cache the project is still
    // read.
    if (!cache.open()) {
        QDir().mkpath(ProjectCacheFile::cacheFolder());
        cache.create();
    }

    bool assetsFailed = false;
    {
        // A reader of its own, since one stream reader handles one document at a time. The empty
        // path keeps its constructor from starting readNormal again. Its maps go with it at the
        // end of this block; only what it stored in the project remains.
        XMLProjectReader assetsReader(m_project, QString(), false);
        QByteArray assetsBytes = readDocument(QStringLiteral("Assets.xml"));
        QBuffer assetsBuffer(&assetsBytes);
        // readDocument has raised the error on the outer reader already, so nothing needs to be
        // passed on from the nested one.
        if (m_documentUnreadable) {
            assetsFailed = true;
        } else if (!assetsBuffer.open(QIODevice::ReadOnly | QIODevice::Text)) {
            m_failedDocument = QStringLiteral("Assets.xml");
            raiseError(QObject::tr("The assets file cannot be opened."));
            assetsFailed = true;
        } else {
            assetsReader.setDevice(&assetsBuffer);
            assetsReader.readAssets();
            if (assetsReader.hasError()) {
                m_failedDocument = QStringLiteral("Assets.xml");
                // The line number has to be taken from the nested reader before it is destroyed,
                // as the outer one has not parsed this document and cannot tell the line.
                m_assetsErrorLine = assetsReader.lineNumber();
                raiseError(assetsReader.errorString());
                assetsFailed = true;
            }
        }
    }
    // Leaving here also preserves the error: setDevice puts a QXmlStreamReader back into its
    // initial state and would clear what was raised above.
    if (assetsFailed)
        return;
    setDevice(m_projectBuffer.data());
    readProject();
    if (hasError())
        m_failedDocument = QStringLiteral("Project.xml");
    // Runs after a failed read of Project.xml as well, since the parts and lights from the assets
    // are in the project by then.
    m_project->calculateMaxDepth();
}

// An element this reader does not know costs a log warning with its line, not the whole read, so a
// document with additional elements can still be loaded.
void XMLProjectReader::readUnknownElement()
{
    XMLReading::skipElement(*this, [this] {
        if (logger().isEnabledFor(log4cplus::WARN_LOG_LEVEL)) {
            LOG4CPLUS_WARN(logger(), "Line: " << lineNumber() << " Unknown element: " << name().toString());
        }
    });
}

// Expects the reader on the item's start tag and leaves it on the matching end tag, which the loop
// over the surrounding list relies on. Attributes must be fetched before the call, because it
// moves the reader on.
void XMLProjectReader::finishItem()
{
    // Copied into a string of its own, because name() refers to the current token and the next
    // line replaces that.
    const QString item = name().toString();
    readNext();
    // The common case: an empty element such as <part/> is reported as a start tag directly
    // followed by an end tag. Anything between the tags, white space included, goes on to the
    // warning.
    if (atEnd() || isEndElement())
        return;
    if (logger().isEnabledFor(log4cplus::WARN_LOG_LEVEL)) {
        LOG4CPLUS_WARN(logger(), "Line: " << lineNumber() << " Content ignored inside element: " << item);
    }
    // Every child is consumed whole, so the next end tag is the item's own.
    for (;;) {
        if (isStartElement())
            readUnknownElement();
        else if (isEndElement())
            return;
        if (atEnd())
            return;
        // Also steps off the end tag of a child just skipped; otherwise the loop would take that
        // tag for the item's own and stop too early.
        readNext();
    }
}

// ---------------------------------------------------------------------------
// Documents

void XMLProjectReader::readAssets()
{
    // Parses a whole assets document from the device set before. On success the project has at
    // least one view and a current view; on failure this reader lets go of its project pointer.
    if (!m_project)
        return;
    bool sawRoot = false;
    while (!atEnd()) {
        readNext();
        if (!isStartElement())
            continue;
        sawRoot = true;
        // The root is consumed together with its contents, so a start tag seen in this loop is
        // that of a root element. A wrong name raises an error, after which atEnd() is true and
        // the loop ends.
        if (name() == QLatin1String("prax"))
            readAssetsRoot();
        else
            raiseError(QObject::tr("The file is not a prax image file."));
    }
    failWithoutRoot(sawRoot);
    if (hasError()) {
        m_project = nullptr;
        return;
    }
    // The append guarantees that first() below has an element to return. The name is also set as
    // zarnIdentifier, matching the rule in readViews.
    if (m_project->m_views.isEmpty()) {
        ViewSP view(new View);
        view->name = QStringLiteral("View1");
        view->identifier = 1;
        view->zarnIdentifier = QStringLiteral("View1");
        m_project->m_views.append(view);
    }
    m_project->setCurrentView(m_project->m_views.first());
}

// A parse error already raised keeps its own message; only a document that ended quietly without a
// root gets this one.
void XMLProjectReader::failWithoutRoot(bool sawRoot)
{
    // A missing archive entry reads as no bytes at all, which the stream
    // reader takes as a document that never started rather than an error.
    if (!sawRoot && !hasError())
        raiseError(QObject::tr("Premature end of document."));
}

void XMLProjectReader::readAssetsRoot()
{
    readItems(QLatin1String("project"), [this] { readAssetsProject(); });
}

void XMLProjectReader::readAssetsProject()
{
    // A copy, not a reference to the reader's state: the attributes are used again after the child
    // elements have been read, when the reader is no longer on this start tag.
    const QXmlStreamAttributes a = attributes();
    Project *p = m_project;
    textAttribute(a, QStringLiteral("name"), p->m_name);
    textAttribute(a, QStringLiteral("creator"), p->m_creator);
    textAttribute(a, QStringLiteral("creatorVersion"), p->m_creatorVersion);
    textAttribute(a, QStringLiteral("creationDate"), p->m_creationDate);
    textAttribute(a, QStringLiteral("exporter"), p->m_exporter);
    textAttribute(a, QStringLiteral("exportedFrom"), p->m_exportedFrom);
    textAttribute(a, QStringLiteral("exporterVersion"), p->m_exporterVersion);
    // Where no exporter version is known, the creator's version takes its place, so this has to
    // follow the reading of both.
    if (p->m_exporterVersion.isEmpty())
        p->m_exporterVersion = p->m_creatorVersion;
    textAttribute(a, QStringLiteral("zrnName"), p->m_zrnName);
    const int width = integerAttribute(a, QStringLiteral("width"), 0);
    const int height = integerAttribute(a, QStringLiteral("height"), 0);

    XMLReading::forEachChildElement(*this, [&] {
        const QStringRef n = name();
        if (n == QLatin1String("views")) {
            readViews();
        } else if (n == QLatin1String("parts")) {
            readParts(p->m_parts);
        } else if (n == QLatin1String("lights")) {
            readLights(p->m_lights, m_lightsById);
        } else if (n == QLatin1String("textures")) {
            // Appended rather than assigned, because Project.xml may add textures and decals of
            // its own to the same list.
            p->m_textures += readTextures();
        } else {
            readUnknownElement();
        }
    });

    p->m_size = QSize(width, height);
    // For these values the project's present setting is the fallback, so an attribute that is
    // absent changes nothing.
    p->m_reflectionsEnabled = flagAttribute(a, QStringLiteral("reflectionsEnabled"), p->m_reflectionsEnabled);
    p->m_texturesEnabled = flagAttribute(a, QStringLiteral("texturesEnabled"), p->m_texturesEnabled);
    p->m_locked = flagAttribute(a, QStringLiteral("locked"), p->m_locked);
    p->m_maxDepth = realAttribute(a, QStringLiteral("maxDepth"), p->m_maxDepth);
}

void XMLProjectReader::readViews()
{
    readItems(QLatin1String("view"), [&] {
        const QXmlStreamAttributes a = attributes();
        ViewSP view(new View);
        view->startFrame = integerAttribute(a, QStringLiteral("startFrame"), view->startFrame);
        view->endFrame = integerAttribute(a, QStringLiteral("endFrame"), view->endFrame);
        readBase(view.data());
        // Pass images are filed under the view's name.
        view->zarnIdentifier = view->name;
        // During an import the views are parsed but not kept: the project stays with its own.
        if (!m_importMode)
            m_project->m_views.append(view);
        finishItem();
    });
}

void XMLProjectReader::readProject()
{
    // Reset at the start because applyProjectDefaults asks at the end whether this document
    // brought a working look.
    m_workingLookRead = false;
    if (!m_project)
        return;
    bool sawRoot = false;
    while (!atEnd()) {
        readNext();
        if (!isStartElement())
            continue;
        sawRoot = true;
        if (name() == QLatin1String("prax"))
            readProjectRoot();
        else
            raiseError(QObject::tr("The file is not a Tavrine project file."));
    }
    failWithoutRoot(sawRoot);
    // Defaults are filled in only after a complete read, so that a failed one does not look like a
    // project that had merely left them out.
    if (hasError())
        return;
    applyProjectDefaults();
}

// Makes sure that a project has at least one look, filter and render setting. The steps for looks
// depend on their order: the default look has to exist before the working look can be copied from
// the first one.
void XMLProjectReader::applyProjectDefaults()
{
    Project *p = m_project;
    LookSP working = p->workingLook();
    if (p->m_looks.isEmpty()) {
        LookSP look(new Look);
        look->name = QStringLiteral("Default");
        look->initFromProject(p);
        p->m_looks.prepend(look);
    }
    // Only when the document held no working look; one that was read must not be overwritten by
    // the first look.
    if (!m_workingLookRead && working && p->m_looks.first())
        working->copyFrom(*p->m_looks.first());
    if (p->m_filters.isEmpty()) {
        FilterSP filter(new Filter);
        filter->name = QStringLiteral("Default");
        p->m_filters.prepend(filter);
    }
    if (p->m_renderSettings.isEmpty()) {
        const int width = p->m_size.width();
        const int height = p->m_size.height();
        // A project without a usable width gets a square thumbnail preset
        // instead of a division by zero.
        const int thumbHeight = width > 0 ? int(qint64(height) * 256 / width) : 256;
        const struct
        {
            const char *name;
            QSize size;
        } presets[] = {
            {"Full Size", QSize(width, height)},
            {"Half Size", QSize(width / 2, height / 2)},
            {"Thumbnail", QSize(256, thumbHeight)},
        };
        for (const auto &preset : presets) {
            RenderSettingsSP settings(new RenderSettings);
            settings->name = QString::fromLatin1(preset.name);
            settings->size = preset.size;
            settings->fileName = QStringLiteral("{look}.{format}");
            settings->lookSelection = 2;
            p->m_renderSettings.append(settings);
        }
    }
}

void XMLProjectReader::readProjectRoot()
{
    readItems(QLatin1String("project"), [this] { readProjectProject(); });
}

// Elements are handled in the order of the document, and lists are looked up as they stand at that
// moment. A tree therefore has to come after its objects, and materials after the textures, decals
// and swatches they name.
void XMLProjectReader::readProjectProject()
{
    Project *p = m_project;
    // The parts and lights were read by the nested assets reader, so this reader's maps are still
    // empty and are filled from the project. In an import the constructor has done this.
    if (!m_importMode)
        indexStructure(p);

    XMLReading::forEachChildElement(*this, [&] {
        const QStringRef n = name();
        if (n == QLatin1String("textures")) {
            p->m_textures += readTextures();
        } else if (n == QLatin1String("decals")) {
            p->m_textures += readDecals();
        } else if (n == QLatin1String("swatches")) {
            const QVector<SwatchSP> swatches = readSwatches();
            // In an import readSwatches returns only what the project did not have yet, so the
            // result is added to the list. In a normal read it is the whole list and replaces it.
            // Materials follow the same pattern.
            if (m_importMode)
                p->m_swatches += swatches;
            else
                p->m_swatches = swatches;
        } else if (n == QLatin1String("materials")) {
            const QVector<MaterialSP> materials = readMaterials();
            if (m_importMode)
                p->m_materials += materials;
            else
                p->m_materials = materials;
        } else if (n == QLatin1String("materialTree") && !m_importMode) {
            // In an import the condition fails and the element falls through to the last branch,
            // where it is skipped with a warning; the project's material tree stays as it is.
            p->m_materialTree.reset(readTree(p->m_materials, QVector<ZarnObjectSP>()));
        } else if (n == QLatin1String("lookTree")) {
            p->m_lookTree.reset(readTree(p->m_looks, QVector<ZarnObjectSP>()));
        } else if (n == QLatin1String("lightTree")) {
            // Lights and their groups are both passed, so a group node can be tied to its group
            // object. The material and look trees have no such objects and pass an empty list.
            p->m_lightTree.reset(readTree(p->m_lights, p->m_lightGroups));
        } else if (n == QLatin1String("partTree")) {
            p->m_partTree.reset(readTree(p->m_parts, p->m_partGroups));
        } else if (n == QLatin1String("partGroups")) {
            readPartGroups(p->m_partGroups);
        } else if (n == QLatin1String("lightGroups")) {
            readLights(p->m_lightGroups, m_lightGroupsById);
        } else if (n == QLatin1String("looks")) {
            readLooks();
        } else if (n == QLatin1String("rules")) {
            readRules();
        } else if (n == QLatin1String("filters")) {
            readFilters();
        } else if (n == QLatin1String("views")) {
            readViews();
        } else {
            readUnknownElement();
        }
    });

    // Also after a failed read: the locks read so far must reach the
    // objects below locked groups.
    p->updateEffectiveParts();
    p->updateEffectiveLights();

    // Must come after the children are read: only then is it certain that no light group was
    // given, and only then does the light tree exist. A single light group in the map is enough to
    // skip this step.
    if (m_lightGroupsById.isEmpty() && p->m_lightTree) {
        QVector<LookSP> looks = p->m_looks;
        // The working look is appended to a local list for this call only. The list holds shared
        // pointers, so the states added through it still reach the project's look objects.
        looks.append(p->workingLook());
        createMissingLightGroups(p->m_lightTree.data(), p->m_lightGroups, looks);
    }
}

// ---------------------------------------------------------------------------
// Named objects, parts and lights

void XMLProjectReader::readBase(ZarnObject *object)
{
    if (!object)
        return;
    // Works on the element the reader stands on, so it must be called before finishItem or any
    // other step that moves on. A missing id leaves the object's number as its constructor set it.
    const QXmlStreamAttributes a = attributes();
    textAttribute(a, QStringLiteral("name"), object->name);
    object->identifier = integerAttribute(a, QStringLiteral("id"), object->identifier);
    textAttribute(a, QStringLiteral("ident"), object->zarnIdentifier);
    textAttribute(a, QStringLiteral("generatedFrom"), object->generatedFrom);
}

// Reads the attributes that parts and part groups have in common and leaves the reader on the
// start tag, so the caller can fetch further ones. The caller also does the duplicate check and
// the indexing.
PartSP XMLProjectReader::readPart(PartSP part)
{
    if (!part)
        return part;
    readBase(part.data());
    const QXmlStreamAttributes a = attributes();
    part->locked = flagAttribute(a, QStringLiteral("locked"), part->locked);
    part->hidden = flagAttribute(a, QStringLiteral("hidden"), part->hidden);
    // The older form is the reverse of opacity: a transparency of 0.25 gives an opacity of 0.75.
    // It is read first, so the line below takes it as fallback and an explicit opacity attribute
    // wins over it.
    if (given(a, QStringLiteral("transparency")))
        part->opacity = 1.0f - toReal(a.value(QStringLiteral("transparency")));
    part->opacity = realAttribute(a, QStringLiteral("opacity"), part->opacity);
    part->textureProjectionTypeIndex =
        integerAttribute(a, QStringLiteral("textureProjectionTypeIndex"), part->textureProjectionTypeIndex);
    part->textureRotate = realAttribute(a, QStringLiteral("textureRotate"), part->textureRotate);
    part->textureScale = realAttribute(a, QStringLiteral("textureScale"), part->textureScale);
    part->textureTileX = realAttribute(a, QStringLiteral("textureTileX"), part->textureTileX);
    part->textureTileY = realAttribute(a, QStringLiteral("textureTileY"), part->textureTileY);
    textAttribute(a, QStringLiteral("textureUVMapName"), part->textureUVMapName);
    return part;
}

void XMLProjectReader::readParts(QVector<PartSP> &parts)
{
    readItems(QLatin1String("part"), [&] {
        PartSP part = readPart(PartSP(new Part));
        // A repeated number fails the whole read, because trees, looks and rules refer to parts by
        // number and could not tell the two apart. The error does not leave this block; it ends
        // the loops around it.
        if (m_partsById.contains(part->identifier))
            raiseError(QObject::tr("The project contains multiple parts with the same ID (%1).").arg(part->identifier));
        m_partsById.insert(part->identifier, part);
        parts.append(part);
        finishItem();
    });
}

void XMLProjectReader::readPartGroups(QVector<PartGroupSP> &groups)
{
    // The items inside partGroups are named part as well. Groups are kept in a map of their own,
    // so a group and a part may have the same number.
    readItems(QLatin1String("part"), [&] {
        PartGroupSP group(new PartGroup);
        readPart(group);
        if (m_partGroupsById.contains(group->identifier))
            raiseError(QObject::tr("The project contains multiple part groups with the same ID (%1).")
                           .arg(group->identifier));
        group->collapsed = flagAttribute(attributes(), QStringLiteral("collapsed"), group->collapsed);
        m_partGroupsById.insert(group->identifier, group);
        groups.append(group);
        finishItem();
    });
}

// Serves both lights and light groups; the caller passes the list together with the map that
// belongs to it. Numbers must be unique within one map only, so a light and a light group may
// share one.
void XMLProjectReader::readLights(QVector<LightSP> &lights, QMap<int, LightSP> &map)
{
    readItems(QLatin1String("light"), [&] {
        LightSP light(new Light);
        readBase(light.data());
        const QXmlStreamAttributes a = attributes();
        light->groupIdents = a.value(QStringLiteral("groupIdents")).toString();
        light->locked = flagAttribute(a, QStringLiteral("locked"), light->locked);
        light->hidden = flagAttribute(a, QStringLiteral("hidden"), light->hidden);
        if (map.contains(light->identifier))
            raiseError(QObject::tr("The projects contains multiple lights with the same ID (%1).").arg(light->identifier));
        map.insert(light->identifier, light);
        lights.append(light);
        finishItem();
    });
}

// ---------------------------------------------------------------------------
// Textures, decals and swatches

QVector<TextureSP> XMLProjectReader::readTextures()
{
    return readTextureList(false);
}

QVector<TextureSP> XMLProjectReader::readDecals()
{
    return readTextureList(true);
}

// Textures and decals end up in the same map and the same project list, which is why decal numbers
// are moved up by 100. A decal 5 becomes 105, so that it does not meet texture 5, but it would
// collide with a texture numbered 105.
QVector<TextureSP> XMLProjectReader::readTextureList(bool decals)
{
    QVector<TextureSP> result;
    const QLatin1String itemName(decals ? "decal" : "texture");
    readItems(itemName, [&] {
        // Stays set after the first decal element, because readMaterials later has to shift the
        // decalID attributes in the same way. The decals must therefore come before the materials
        // in the document.
        if (decals)
            m_readingDecals = true;
        const QXmlStreamAttributes a = attributes();
        TextureSP texture(new Texture);
        textAttribute(a, QStringLiteral("filename"), texture->filename);
        textAttribute(a, QStringLiteral("fullFilepath"), texture->fullFilepath);
        if (!decals)
            texture->reference = a.value(QStringLiteral("reference")).compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
        readBase(texture.data());
        // The shift comes before the number is checked and indexed, so the maps hold the moved
        // number only.
        if (decals)
            texture->identifier = shiftDecalId(texture->identifier);
        const int id = texture->identifier;

        if (isDuplicate(m_texturesById, m_textureIdRemap, id)) {
            raiseError(decals ? QObject::tr("The projects contains multiple decals with the same ID (%1).").arg(id)
                              : QObject::tr("The projects contains multiple textures with the same ID (%1).").arg(id));
        }
        if (!m_importMode) {
            m_texturesById.insert(id, texture);
            result.append(texture);
        } else if (adoptImported(texture, m_texturesById, m_textureIdRemap)) {
            result.append(texture);
        }
        finishItem();
    });
    return result;
}

// readSwatch gives null for an imported swatch whose colour the project already has, and such a
// swatch is left out of the list.
QVector<SwatchSP> XMLProjectReader::readSwatches()
{
    QVector<SwatchSP> result;
    readItems(QLatin1String("swatch"), [&] {
        SwatchSP swatch = readSwatch();
        if (swatch)
            result.append(swatch);
    });
    return result;
}

SwatchSP XMLProjectReader::readSwatch()
{
    const QXmlStreamAttributes a = attributes();
    SwatchSP swatch(new Swatch);
    textAttribute(a, QStringLiteral("name"), swatch->name);
    // A swatch without an id is still read, but in a normal read it does not enter the map, so no
    // material can refer to it.
    if (given(a, QStringLiteral("id"))) {
        swatch->identifier = toInteger(a.value(QStringLiteral("id")));
        const int id = swatch->identifier;
        if (isDuplicate(m_swatchesById, m_swatchIdRemap, id))
            raiseError(QObject::tr("The projects contains multiple swatches with the same ID."));
        if (!m_importMode)
            m_swatchesById.insert(id, swatch);
    }
    textAttribute(a, QStringLiteral("ident"), swatch->zarnIdentifier);
    skipContent();
    // The colour must be set before adoptImported below, which looks for a swatch of the same
    // colour in the project. The attributes are a copy, so they are still usable after skipContent
    // has moved the reader.
    swatch->setColor(GetColorFromAttributes(a, 0.0f));
    if (!m_importMode)
        return swatch;

    QSet<QString> names;
    for (const SwatchSP &s : m_project->m_swatches)
        if (s)
            names.insert(s->name);
    // A name in use gets the first free number: if the project has "Red" and "Red (1)", an
    // imported "Red" becomes "Red (2)". This does not disturb the search for an existing swatch,
    // which goes by colour alone.
    if (names.contains(swatch->name)) {
        const QString base = swatch->name;
        for (int i = 1;; ++i) {
            const QString candidate = QStringLiteral("%1 (%2)").arg(base).arg(i);
            if (!names.contains(candidate)) {
                swatch->name = candidate;
                break;
            }
        }
    }
    return adoptImported(swatch, m_swatchesById, m_swatchIdRemap) ? swatch : SwatchSP();
}

QColor XMLProjectReader::GetColorFromAttributes(const QXmlStreamAttributes &attributes, float defaultValue)
{
    return GetColorFromAttributes(attributes, QString(), defaultValue);
}

QColor XMLProjectReader::GetColorFromAttributes(const QXmlStreamAttributes &attributes, const QString &prefix,
                                                float defaultValue)
{
    // Without a prefix the attributes are r, g and b; with the prefix textureTint they are
    // textureTintR, textureTintG and textureTintB. Alpha is fixed at 1, as opacity is stored in
    // attributes of its own.
    const QString r = prefix.isEmpty() ? QStringLiteral("r") : prefix + QLatin1Char('R');
    const QString g = prefix.isEmpty() ? QStringLiteral("g") : prefix + QLatin1Char('G');
    const QString b = prefix.isEmpty() ? QStringLiteral("b") : prefix + QLatin1Char('B');
    return QColor::fromRgbF(colorComponent(attributes, r, defaultValue), colorComponent(attributes, g, defaultValue),
                            colorComponent(attributes, b, defaultValue), 1.0);
}

namespace {

// The first object of the list that matches, its identifier into id.
template <class Handle, class Matches>
bool findInList(const QVector<Handle> &list, Matches matches, int *id)
{
    for (const Handle &candidate : list) {
        if (candidate && matches(*candidate)) {
            // id may be null when the caller only wants to know whether there is a match; it is
            // left untouched when there is none.
            if (id)
                *id = candidate->identifier;
            return true;
        }
    }
    return false;
}

} // namespace

bool XMLProjectReader::existsInProject(const TextureSP &texture, int *id) const
{
    if (!m_project || !texture)
        return false;
    // One pass: each project texture is checked by file name, then by name.
    return findInList(m_project->m_textures, [&](const Texture &t) {
        return t.filename == texture->filename || t.name == texture->name;
    }, id);
}

bool XMLProjectReader::existsInProject(const MaterialSP &material, int *id) const
{
    if (!m_project || !material)
        return false;
    // Only the name is compared. An imported material with a known name is dropped in favour of
    // the project's, even if its colour or textures differ.
    return findInList(m_project->m_materials, [&](const Material &m) { return m.name == material->name; }, id);
}

bool XMLProjectReader::existsInProject(const SwatchSP &swatch, int *id) const
{
    if (!m_project || !swatch)
        return false;
    // Only the colour is compared, so an imported swatch may be replaced by one of another name.
    return findInList(m_project->m_swatches, [&](const Swatch &sw) { return sw.color == swatch->color; }, id);
}

// ---------------------------------------------------------------------------
// Materials

QVector<MaterialSP> XMLProjectReader::readMaterials()
{
    // References to textures, decals and swatches are resolved while each material is read, so
    // those must be in the maps already. A reference that leads nowhere fails the read instead of
    // leaving the material without its image.
    QVector<MaterialSP> result;
    readItems(QLatin1String("material"), [&] {
        const QXmlStreamAttributes a = attributes();
        MaterialSP m(new Material);
        readBase(m.data());
        // The number as it stands in the document is kept here, because adoptImported may change
        // the material's identifier.
        const int id = m->identifier;
        if (isDuplicate(m_materialsById, m_materialIdRemap, id))
            raiseError(QObject::tr("The projects contains multiple materials with the same ID."));

        m->clonedFromID = integerAttribute(a, QStringLiteral("clonedFromID"), m->clonedFromID);
        m->color = GetColorFromAttributes(a, 0.0f);
        // Missing tint components default to 1, which leaves white as the tint, while the colour
        // above defaults to black.
        m->textureTint = GetColorFromAttributes(a, QStringLiteral("textureTint"), 1.0f);
        m->decalTint = GetColorFromAttributes(a, QStringLiteral("decalTint"), 1.0f);
        m->overrideReflectivity = flagAttribute(a, QStringLiteral("overrideReflectivity"), false);
        m->reflectivity = realAttribute(a, QStringLiteral("reflectivity"), 1.0f);
        m->diffuse = realAttribute(a, QStringLiteral("diffuse"), 1.0f);

        if (given(a, QStringLiteral("textureID"))) {
            const qint32 value = toInteger(a.value(QStringLiteral("textureID")));
            // Zero means that no texture is assigned and is not an error.
            if (value != 0) {
                // The remap is passed as well, because in an import the number in the document may
                // stand for a texture that now has another one.
                TextureSP t = resolveReference(m_texturesById, m_textureIdRemap, value);
                if (t)
                    m->texture = t;
                else
                    raiseError(QObject::tr("Material %1 refers to texture %2, which is missing.").arg(m->name).arg(value));
            }
        }
        m->textureScale = QVector2D(realAttribute(a, QStringLiteral("textureTileX"), 1.0f),
                                    realAttribute(a, QStringLiteral("textureTileY"), 1.0f));
        m->textureRotate = realAttribute(a, QStringLiteral("textureRotate"), m->textureRotate);
        m->textureTranslate = QVector2D(realAttribute(a, QStringLiteral("textureTranslateX"), 0.0f),
                                        realAttribute(a, QStringLiteral("textureTranslateY"), 0.0f));
        m->textureOpacity = realAttribute(a, QStringLiteral("textureOpacity"), m->textureOpacity);
        m->textureInvert = flagAttribute(a, QStringLiteral("textureInvert"), m->textureInvert);
        m->textureWrappingS = integerAttribute(a, QStringLiteral("textureWrappingModeS"), m->textureWrappingS);
        m->textureWrappingT = integerAttribute(a, QStringLiteral("textureWrappingModeT"), m->textureWrappingT);
        m->textureBlendingMode = integerAttribute(a, QStringLiteral("textureBlendingMode"), m->textureBlendingMode);

        if (given(a, QStringLiteral("decalID"))) {
            qint32 value = toInteger(a.value(QStringLiteral("decalID")));
            // The decals were indexed under their moved numbers, so the reference has to move too:
            // a decalID of 5 looks for 105.
            if (m_readingDecals)
                value = shiftDecalId(value);
            if (value != 0) {
                TextureSP t = resolveReference(m_texturesById, m_textureIdRemap, value);
                if (t)
                    m->decal = t;
                else
                    raiseError(QObject::tr("Material %1 refers to decal %2, which is missing.").arg(m->name).arg(value));
            }
        }
        m->decalRotate = realAttribute(a, QStringLiteral("decalRotate"), m->decalRotate);
        // A single decalScale serves as fallback for both axes: with decalScale 2 and decalScaleX
        // 3 the result is 3 by 2.
        const float decalScale = realAttribute(a, QStringLiteral("decalScale"), 1.0f);
        m->decalScale = QVector2D(realAttribute(a, QStringLiteral("decalScaleX"), decalScale),
                                  realAttribute(a, QStringLiteral("decalScaleY"), decalScale));
        m->decalTranslate = QVector2D(realAttribute(a, QStringLiteral("decalTranslateX"), 0.0f),
                                      realAttribute(a, QStringLiteral("decalTranslateY"), 0.0f));
        m->decalOpacity = realAttribute(a, QStringLiteral("decalOpacity"), m->decalOpacity);
        m->decalUnpremultiplied = flagAttribute(a, QStringLiteral("decalUnpremultiplied"), true);
        m->decalInvert = flagAttribute(a, QStringLiteral("decalInvert"), m->decalInvert);
        m->decalWrappingS = integerAttribute(a, QStringLiteral("decalWrappingModeS"), m->decalWrappingS);
        m->decalWrappingT = integerAttribute(a, QStringLiteral("decalWrappingModeT"), m->decalWrappingT);
        m->decalBlendingMode = integerAttribute(a, QStringLiteral("decalBlendingMode"), m->decalBlendingMode);

        if (given(a, QStringLiteral("swatchID"))) {
            const qint32 value = toInteger(a.value(QStringLiteral("swatchID")));
            if (value != 0) {
                SwatchSP s = resolveReference(m_swatchesById, m_swatchIdRemap, value);
                if (s) {
                    // Linked, not only coloured: saving again keeps the link.
                    m->swatch = s;
                    // The swatch's colour replaces the one read from the material's own attributes
                    // above, so the two agree after loading.
                    m->color = s->color;
                } else {
                    raiseError(QObject::tr("Material %1 refers to swatch %2, which is missing.").arg(m->name).arg(value));
                }
            }
        }
        m->swatchEditable = flagAttribute(a, QStringLiteral("swatchEditable"), m->swatchEditable);

        // An imported material with a number below 1 keeps it and is added without a search for
        // one of the same name and without an entry in the remap.
        if (!m_importMode || id < 1) {
            m_materialsById.insert(id, m);
            result.append(m);
        } else if (adoptImported(m, m_materialsById, m_materialIdRemap)) {
            result.append(m);
        }
        finishItem();
    });
    return result;
}

// ---------------------------------------------------------------------------
// Trees

template <class T, class G>
TreeObjectNode<T, G> *XMLProjectReader::readTree(const QVector<T> &items, const QVector<G> &groups)
{
    // Looked up by identifier: a search of the list per element made large
    // trees quadratic. The first object of an identifier wins, as it did.
    QHash<int, T> itemsById;
    itemsById.reserve(items.size());
    for (const T &item : items) {
        // QHash::insert would replace an earlier entry, so the test is what lets the first object
        // win.
        if (item && !itemsById.contains(item->identifier))
            itemsById.insert(item->identifier, item);
    }
    QHash<int, G> groupsById;
    for (const G &group : groups) {
        if (group && !groupsById.contains(group->identifier))
            groupsById.insert(group->identifier, group);
    }
    // The caller must have the reader on the tree's start tag; the call below returns at its end
    // tag. Top-level nodes count as depth 1.
    QVector<TreeObjectNode<T, G> *> children = readTreeGroup(itemsById, groupsById, 1);
    // The tree is returned as a raw pointer, and the caller has to take ownership;
    // readProjectProject hands it straight to reset.
    return new TreeObjectNode<T, G>(QStringLiteral("root"), true, children, nullptr);
}

template <class T, class G>
QVector<TreeObjectNode<T, G> *> XMLProjectReader::readTreeGroup(const QHash<int, T> &items,
                                                               const QHash<int, G> &groups, int depth)
{
    using Node = TreeObjectNode<T, G>;
    QVector<Node *> nodes;
    // Each nested group is one more recursive call, so the limit keeps a deeply nested document
    // from exhausting the stack. The error raised here also ends the loops of the calls above,
    // which return the nodes they have gathered.
    if (depth > kMaxTreeDepth) {
        raiseError(QObject::tr("The tree is nested more than %1 levels deep.").arg(kMaxTreeDepth));
        return nodes;
    }
    while (!atEnd()) {
        readNext();
        // Each child below is consumed up to its own end tag, so an end tag seen here closes the
        // group this call is reading.
        if (isEndElement())
            break;
        if (!isStartElement())
            continue;
        const QXmlStreamAttributes a = attributes();
        const qint32 id = integerAttribute(a, QStringLiteral("id"), 0);
        const QStringRef n = name();
        if (n == QLatin1String("group")) {
            // Name and visibility are taken before the recursion, which moves the reader on to
            // other elements.
            const QString groupName = a.value(QStringLiteral("name")).toString();
            // Only an explicit "0" hides a group; a missing attribute counts as visible.
            const bool visible = a.value(QStringLiteral("visible")) != QLatin1String("0");
            QVector<Node *> children = readTreeGroup(items, groups, depth + 1);
            // An unknown number gives a null group object, but the node and its children are kept.
            // For the light tree createMissingLightGroups can supply the object afterwards.
            const G groupObject = groups.value(id);
            nodes.append(new Node(groupName, visible, groupObject, children, nullptr));
        } else if (n == QLatin1String("item") || n == QLatin1String("material")) {
            const T item = items.value(id);
            // An item whose object is missing is logged and left out, and the rest of the tree is
            // still read. Its element must be finished all the same.
            if (item) {
                nodes.append(new Node(item, nullptr));
            } else {
                LOG4CPLUS_ERROR(logger(), "readTreeGroup():" << __LINE__ << ": Error in the project.xml file! Item with id "
                                                             << id << " doesn't exist!");
            }
            // Without this the item's end tag would reach the loop above and be taken for the end
            // of the group, cutting off the items after it.
            finishItem();
        } else {
            readUnknownElement();
        }
    }
    return nodes;
}

// The template bodies are in this source file, so other files can link only to the type pairs
// instantiated here. A tree of another pair that is read from elsewhere needs a line of its own.
template TreeObjectNode<MaterialSP, ZarnObjectSP> *
XMLProjectReader::readTree(const QVector<MaterialSP> &, const QVector<ZarnObjectSP> &);
template TreeObjectNode<LookSP, ZarnObjectSP> *XMLProjectReader::readTree(const QVector<LookSP> &,
                                                                          const QVector<ZarnObjectSP> &);
template TreeObjectNode<PartSP, PartGroupSP> *XMLProjectReader::readTree(const QVector<PartSP> &,
                                                                         const QVector<PartGroupSP> &);
template TreeObjectNode<LightSP, LightSP> *XMLProjectReader::readTree(const QVector<LightSP> &,
                                                                      const QVector<LightSP> &);

} // namespace Prax
