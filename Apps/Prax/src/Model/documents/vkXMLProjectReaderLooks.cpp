/*
 * Builds looks, rules and filters from the XML stream and hangs them on the project in m_project.
 * Looks and rules name parts, lights, their groups and materials by id, so the id maps have to be
 * filled before either is read; materials also go through the import remap. An id that finds
 * nothing raises a stream error, after which QXmlStreamReader delivers no more tokens. Filters
 * have to come before looks, because a look takes the project's first filter while it is being
 * read.
 */
#include "Model/documents/vkXMLProjectReader.h"

#include "Model/documents/vkXMLProjectReading.h"
#include "Model/effects/vkEffect.h"
#include "Model/effects/vkEffectRegistry.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkPart.h"
#include "Model/project/vkProject.h"

#include <vkStreamQt.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Prax {

using namespace ProjectAttributes;

namespace {

log4cplus::Logger logger()
{
    // log4cplus hands back the same logger for the same name, so asking again on each call creates
    // nothing new.
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("Model.Project.Reader"));
}

} // namespace

// ---------------------------------------------------------------------------
// Looks

void XMLProjectReader::readLooks()
{
    readItems(QLatin1String("look"), [this] { readLook(); });
}

// Reads into a fresh look first, because only its id and name tell whether it is the working look
// or one for the project's list.
void XMLProjectReader::readLook()
{
    LookSP look(new Look);
    readLook(look);
    // Both tests have to hold: a look with id 0 under another name is appended like the rest.
    if (look->identifier == 0 && look->name == Look::kWorkingLookName) {
        // The content is copied into the working look the project already has; that look never
        // enters m_looks.
        m_project->workingLook()->copyFrom(*look);
        m_workingLookRead = true;
    } else {
        m_project->m_looks.append(look);
    }
}

// Fills a look supplied by the caller and decides nothing about where it belongs, so
// readSingleLook can use it as well.
void XMLProjectReader::readLook(LookSP look)
{
    const QXmlStreamAttributes a = attributes();
    textAttribute(a, QStringLiteral("name"), look->name);
    look->identifier = integerAttribute(a, QStringLiteral("id"), look->identifier);
    // The filter is not taken from the document: it is the first one the project holds at this
    // moment, or null if there is none yet.
    look->filter = m_project->m_filters.isEmpty() ? FilterSP() : m_project->m_filters.first();

    // Parts and part groups share one reader, as do lights and light groups. The block name picks
    // the target list and the id map, so the same id may occur in both blocks and mean different
    // objects.
    XMLReading::forEachChildElement(*this, [&] {
        const QStringRef n = name();
        if (n == QLatin1String("parts"))
            readLookParts(look, look->partStates, m_partsById);
        else if (n == QLatin1String("partGroups"))
            readLookParts(look, look->partGroupStates, m_partGroupsById);
        else if (n == QLatin1String("lights"))
            readLookLights(look, look->lightStates, m_lightsById);
        else if (n == QLatin1String("lightGroups"))
            readLookLights(look, look->lightGroupStates, m_lightGroupsById);
        else
            readUnknownElement();
    });

    // These updates wait until the child loop has ended, so they see the states of the four blocks
    // in whatever order the document gave them.
    look->updateEnabledState(m_project);
    look->updateEffectiveColors(m_project);
    look->updateEffectiveMaterials(m_project);
}

// Shared loop for part and light states: it resolves the id, lets makeState build the state from
// the object and the attributes, then adds generatedFrom. Each way out calls finishItem, so the
// stream leaves the element whether or not a state was made.
template <class State, class Object, class MakeState>
void XMLProjectReader::readLookStates(LookSP look, QLatin1String itemName, const QString &missingText,
                                      QVector<State> &states, const QMap<int, Object> &map, MakeState makeState)
{
    readItems(itemName, [&] {
        const QXmlStreamAttributes a = attributes();
        // An element without an id is passed over silently, whereas an id that matches nothing is
        // an error.
        if (!given(a, QStringLiteral("id"))) {
            finishItem();
            return;
        }
        // Text that is not a number reads as 0 and is then looked up like any other id.
        const qint32 id = toInteger(a.value(QStringLiteral("id")));
        const Object object = map.value(id);
        if (!object) {
            raiseError(QString(missingText).arg(look->name).arg(id));
            finishItem();
            return;
        }
        State state = makeState(object, a);
        textAttribute(a, QStringLiteral("generatedFrom"), state->generatedFrom);
        states.append(state);
        finishItem();
    });
}

// The lambda handles what only part states have; readLookStates does the rest. Mute and solo fall
// back to false, which fits writePartState leaving them out when they are not set.
void XMLProjectReader::readLookParts(LookSP look, QVector<PartStateSP> &states, QMap<int, PartSP> &map)
{
    auto makeState = [&](const PartSP &part, const QXmlStreamAttributes &a) {
        PartStateSP state(new PartState(part));
        state->mute = flagAttribute(a, QStringLiteral("mute"), false);
        state->solo = flagAttribute(a, QStringLiteral("solo"), false);
        if (given(a, QStringLiteral("materialID"))) {
            const qint32 materialId = toInteger(a.value(QStringLiteral("materialID")));
            // Id 0 means no material, so materialID="0" acts like a missing attribute and the
            // state keeps what its constructor gave it.
            if (materialId != 0) {
                // Imported materials may have been renumbered or matched to
                // the project's own; the states follow them as the rules do.
                const MaterialSP material = resolveReference(m_materialsById, m_materialIdRemap, materialId);
                if (material)
                    state->material = material;
                else
                    raiseError(QObject::tr("Look %1 part %2 refers to material %3, which is missing.")
                                   .arg(look->name, part->name)
                                   .arg(materialId));
            }
        }
        return state;
    };
    readLookStates(look, QLatin1String("part"), QObject::tr("Look %1 refers to part %2, which is missing."), states,
                   map, makeState);
}

void XMLProjectReader::readLookLights(LookSP look, QVector<LightStateSP> &states, QMap<int, LightSP> &map)
{
    auto makeState = [](const LightSP &light, const QXmlStreamAttributes &a) {
        LightStateSP state(new LightState(light));
        // Without the attribute the intensity stays at the value the LightState constructor set.
        state->intensity = realAttribute(a, QStringLiteral("intensity"), state->intensity);
        state->mute = flagAttribute(a, QStringLiteral("mute"), false);
        state->solo = flagAttribute(a, QStringLiteral("solo"), false);
        state->color = GetColorFromAttributes(a, 0.0f);
        return state;
    };
    readLookStates(look, QLatin1String("light"), QObject::tr("Look %1 refers to light %2, which is missing."), states,
                   map, makeState);
}

// Reads a look into an object the caller already holds, without adding it to the project. If
// either pointer is null it returns before touching the stream.
void XMLProjectReader::readSingleLook(Project *project, LookSP look)
{
    if (!project || !look)
        return;
    m_project = project;
    // Outside import mode the id maps are built here from the given project. In import mode they
    // are left alone, so they and the material remap must have been filled beforehand.
    if (!m_importMode) {
        indexStructure(project);
        indexLibrary(project);
    }
    readItems(QLatin1String("look"), [&] { readLook(look); });
    // The project is only borrowed for this call; other methods here dereference m_project
    // unchecked and cannot run after this until it is set again.
    m_project = nullptr;
}

// ---------------------------------------------------------------------------
// Rules

void XMLProjectReader::readRules()
{
    XMLReading::forEachChildElement(*this, [&] {
        const QStringRef n = name();
        if (n == QLatin1String("part"))
            readPartRule(m_partsById);
        else if (n == QLatin1String("partGroup"))
            readPartRule(m_partGroupsById);
        else if (n == QLatin1String("light"))
            readLightRule(m_lightsById);
        else if (n == QLatin1String("lightGroup"))
            readLightRule(m_lightGroupsById);
        else
            readUnknownElement();
    });
}

// Serves parts and part groups alike, depending on the map passed in. It changes the existing
// object: the lock, and the list of materials that may be chosen.
void XMLProjectReader::readPartRule(const QMap<int, PartSP> &map)
{
    const QXmlStreamAttributes a = attributes();
    PartSP part;
    if (given(a, QStringLiteral("partID"))) {
        const qint32 id = toInteger(a.value(QStringLiteral("partID")));
        part = map.value(id);
        if (!part)
            raiseError(QObject::tr("Rule refers to part %1, which is missing.").arg(id));
        else
            part->locked = flagAttribute(a, QStringLiteral("locked"), part->locked);
    }
    // The children are walked even when no part was found, so the stream still gets past them; the
    // test on part inside the loop ignores their content.
    readItems(QLatin1String("materialChoice"), [&] {
        const QXmlStreamAttributes c = attributes();
        if (part && given(c, QStringLiteral("materialID"))) {
            const qint32 materialId = toInteger(c.value(QStringLiteral("materialID")));
            // On import, with a remap of 7 to 12, materialID="7" looks up material 12; an id
            // without a remap entry looks up 0. Otherwise 7 itself is looked up.
            const MaterialSP material = resolveReference(m_materialsById, m_materialIdRemap, materialId);
            if (!material)
                raiseError(QObject::tr("Rule for part %1 refers to material %2, which is missing.")
                               .arg(part->name)
                               .arg(materialId));
            else if (!part->validMaterials.contains(material))
                part->validMaterials.append(material);
        }
        finishItem();
    });
}

// A light rule carries only the lock. When the attribute is absent, the light keeps the lock it
// had.
void XMLProjectReader::readLightRule(const QMap<int, LightSP> &map)
{
    const QXmlStreamAttributes a = attributes();
    if (given(a, QStringLiteral("lightID"))) {
        const qint32 id = toInteger(a.value(QStringLiteral("lightID")));
        const LightSP light = map.value(id);
        if (!light)
            raiseError(QObject::tr("Rule refers to light %1, which is missing.").arg(id));
        else
            light->locked = flagAttribute(a, QStringLiteral("locked"), light->locked);
    }
    skipContent();
}

// ---------------------------------------------------------------------------
// Filters

void XMLProjectReader::readFilters()
{
    readItems(QLatin1String("filter"), [this] { readFilter(); });
}

void XMLProjectReader::readFilter()
{
    FilterSP filter(new Filter);
    // The attributes belong to the current start tag, so the name has to be taken before readItems
    // moves on to the effects.
    textAttribute(attributes(), QStringLiteral("name"), filter->name);
    readItems(QLatin1String("effect"), [&] { readEffect(filter); });
    m_project->m_filters.append(filter);
}

// The type picks the effect from the registry, and the attributes other than name are handed to it
// as text in document order. An effect joins the filter only after its properties are set.
void XMLProjectReader::readEffect(FilterSP filter)
{
    const QXmlStreamAttributes a = attributes();
    const QString type = a.value(QStringLiteral("type")).toString();
    EffectSP effect;
    if (!type.isEmpty())
        effect = EffectRegistry::Instance()->createEffect(type);
    if (effect) {
        for (const QXmlStreamAttribute &attribute : a) {
            const QString key = attribute.name().toString();
            if (key == QLatin1String("name"))
                continue;
            effect->setProperty(key, attribute.value().toString());
        }
        filter->effects.append(effect);
    } else if (logger().isEnabledFor(log4cplus::WARN_LOG_LEVEL)) {
        // The effect's settings are lost on the next save: say so.
        LOG4CPLUS_WARN(logger(), "Line: " << lineNumber() << " Effect of unknown type dropped from filter \""
                                          << filter->name << "\": \"" << type << "\"");
    }
    finishItem();
}

} // namespace Prax
