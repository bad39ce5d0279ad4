/*
 * Fills an empty project model from a scene description. A short-lived Builder first copies over
 * what an exporter would deliver (views, parts, lights), then adds textures, swatches, materials,
 * groups, a filter, rules and looks. The steps share lookup tables, and each one reads what
 * earlier steps put there, so their order matters. Parts, their materials and the looks' part
 * states are matched by position in the scene's part list. A separate entry point stops after the
 * exporter's data, and another writes display values straight into the working look.
 */
#include "vkProjectBuilder.h"

#include "Model/effects/vkEffect.h"
#include "Model/effects/vkEffectLibrary.h"
#include "Model/effects/vkEffectRegistry.h"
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
#include "Model/project/vkProject.h"

#include <QBuffer>
#include <QImage>
#include <QMap>
#include <QtMath>

#include <cmath>
#include <utility>

namespace ProjectGen {

// Indexed by the number given to newLook in addLooks, which also makes it the look's identifier
// minus one; reordering the names changes which look gets which dressing.
const char *const ProjectBuilder::kLookNames[4] = {"Original", "Ocean", "Sunset", "Striped Label"};
const char *const ProjectBuilder::kFilterName = "Soft Vignette";
// The key under which addFilter asks the effect registry; when no effect of this type can be
// created, the whole build fails.
const char *const ProjectBuilder::kEffectType = "vignette";
const char *const ProjectBuilder::kStripesTextureFile = "stripes.png";
const char *const ProjectBuilder::kLogoTextureFile = "logo.png";

namespace {

using Prax::LightSP;
using Prax::LookSP;
using Prax::MaterialSP;
using Prax::PartGroupSP;
using Prax::PartSP;
using Prax::Project;
using PartTree = Project::PartTree;
using LightTree = Project::LightTree;
using MaterialTree = Project::MaterialTree;
using LookTree = Project::LookTree;

// Side of both square images in pixels. It has to stay a multiple of 8 for even stripes, and the
// logo's outer radius of 110 has to fit into half of it.
const int kTextureSize = 256;

// The sRGB decoding curve for one channel in 0..1: a straight line near black, a power curve
// above. An input of 0.5 becomes about 0.214.
double toLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The scene's colours are picked as a person sees them; the model keeps
// colours linear.
QColor linearColour(const QColor &srgb)
{
    // Alpha is not carried over; the result is opaque.
    return QColor::fromRgbF(toLinear(srgb.redF()), toLinear(srgb.greenF()), toLinear(srgb.blueF()));
}

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Which user group a part of the generated product belongs to.
QString partGroupName(const QString &partIdent)
{
    // The names are compared with a part's zarnIdentifier. Whatever is in neither list falls
    // through to the beads, so a new bottle or pump part has to be entered here.
    static const QStringList bottle{QStringLiteral("Body"), QStringLiteral("Liquid"), QStringLiteral("Label"),
                                    QStringLiteral("Base")};
    static const QStringList pump{QStringLiteral("Neck"), QStringLiteral("Cap"), QStringLiteral("Spout")};
    if (bottle.contains(partIdent))
        return QStringLiteral("Bottle");
    if (pump.contains(partIdent))
        return QStringLiteral("Pump");
    return QStringLiteral("Beads");
}

// Works on one project for one call. It keeps a reference to the scene and a plain pointer to the
// project, so both must outlive it, and it owns neither.
class Builder
{
public:
    Builder(const SceneDescription &scene, Project *project)
        : m_scene(scene)
        , m_project(project)
    {
    }

    bool build(float maxDepth, QString *error);
    bool buildExport(float maxDepth, QString *error);

private:
    bool isEmpty(QString *error) const;
    void addExporterData(float maxDepth);
    void addTexturesAndSwatches();
    void addMaterials();
    void addPartGroups();
    void addLightGroups();
    bool addFilter(QString *error);
    void addRules();
    void addLooks();

    PartSP part(const QString &ident) const { return m_partsByIdent.value(ident); }
    MaterialSP material(const QString &name) const { return m_materialsByName.value(name); }
    MaterialSP addMaterial(const QString &name, const QColor &linear);
    // Sets a part's material in a look when both exist.
    void dress(const LookSP &look, const QString &partIdent, const QString &materialName) const;
    void light(const LookSP &look, int lightIndex, const QColor &srgb, float intensity, bool mute = false) const;

    const SceneDescription &m_scene;
    Project *m_project;
    // Keyed by zarnIdentifier; should two parts share one, the later part is found here while both
    // stay in the project.
    QMap<QString, PartSP> m_partsByIdent;
    // Keyed by name, so a later material replaces an earlier one of the same name. Part materials
    // are therefore also kept by position in the next list.
    QMap<QString, MaterialSP> m_materialsByName;
    QVector<MaterialSP> m_partMaterials;  // one per part, in part order
    Prax::TextureSP m_stripes;
    Prax::TextureSP m_logo;
    QMap<QString, Prax::SwatchSP> m_swatches;
    // Stays null when the scene has no beads, which addLooks checks.
    PartGroupSP m_beads;
    Prax::FilterSP m_filter;
};

bool Builder::isEmpty(QString *error) const
{
    // A single texture is tolerated, while any part, light, view, look or material makes the fill
    // fail before it has changed anything.
    if (!m_project->m_parts.isEmpty() || !m_project->m_lights.isEmpty() || !m_project->m_views.isEmpty()
        || !m_project->m_looks.isEmpty() || !m_project->m_materials.isEmpty() || m_project->m_textures.size() > 1) {
        if (error)
            *error = QStringLiteral("The project to fill already holds objects.");
        return false;
    }
    return true;
}

// Leaves the project without materials, groups, filters and added looks.
bool Builder::buildExport(float maxDepth, QString *error)
{
    if (!isEmpty(error))
        return false;
    addExporterData(maxDepth);
    return true;
}

// Materials need the swatches and textures, rules need the materials, and looks need all of these
// plus the filter and the bead group. Nothing is rolled back when addFilter fails: the project
// then keeps what the earlier steps added, so a caller should discard it.
bool Builder::build(float maxDepth, QString *error)
{
    if (!isEmpty(error))
        return false;
    addExporterData(maxDepth);
    addTexturesAndSwatches();
    addMaterials();
    addPartGroups();
    addLightGroups();
    if (!addFilter(error))
        return false;
    addRules();
    addLooks();
    return true;
}

void Builder::addExporterData(float maxDepth)
{
    const ProjectDesc &p = m_scene.project;
    m_project->m_name = p.name;
    m_project->m_creator = p.creator;
    m_project->m_creatorVersion = p.creatorVersion;
    m_project->m_creationDate = p.creationDate;
    m_project->m_exporter = p.exporter;
    m_project->m_exportedFrom = p.exportedFrom;
    m_project->m_exporterVersion = p.exporterVersion;
    m_project->m_zrnName = p.zrnName;
    m_project->m_size = p.size;
    m_project->m_reflectionsEnabled = p.reflectionsEnabled;
    m_project->m_texturesEnabled = p.texturesEnabled;
    m_project->m_locked = p.locked;
    m_project->m_maxDepth = maxDepth;

    for (const ViewDesc &v : m_scene.views) {
        Prax::ViewSP view(new Prax::View);
        view->identifier = v.identifier;
        view->name = v.name;
        // Pass images are filed under the view's name.
        view->zarnIdentifier = v.name;
        view->startFrame = v.startFrame;
        view->endFrame = v.endFrame;
        m_project->m_views.append(view);
    }
    // Appended in scene order. addMaterials walks the same list, so index i means the same part in
    // m_parts and m_partMaterials.
    for (const PartDesc &d : m_scene.parts) {
        PartSP part(new Prax::Part);
        part->identifier = d.identifier;
        part->name = d.name;
        part->zarnIdentifier = d.zarnIdentifier;
        part->generatedFrom = d.generatedFrom;
        part->opacity = d.opacity;
        part->locked = d.locked;
        part->hidden = d.hidden;
        m_project->m_parts.append(part);
        m_partsByIdent.insert(part->zarnIdentifier, part);
    }
    for (const LightDesc &d : m_scene.lights) {
        LightSP light(new Prax::Light);
        light->identifier = d.identifier;
        light->name = d.name;
        light->zarnIdentifier = d.zarnIdentifier;
        light->generatedFrom = d.generatedFrom;
        light->groupIdents = d.groupIdents;
        m_project->m_lights.append(light);
    }
    // value(0) yields a null view instead of failing when the scene has none.
    m_project->setCurrentView(m_project->m_views.value(0));
}

void Builder::addTexturesAndSwatches()
{
    auto addTexture = [this](int id, const QString &name, const char *file, const QByteArray &png) {
        Prax::TextureSP texture(new Prax::Texture);
        texture->identifier = id;
        texture->name = name;
        texture->filename = QString::fromLatin1(file);
        // Imported into the project, not a reference to a file on disk:
        // the bytes go into the archive with the next texture save.
        texture->reference = false;
        texture->saved = false;
        texture->fileData = png;
        m_project->m_textures.append(texture);
        return texture;
    };
    // Numbering starts at 1 because the archive writer does not check textures numbered 0 for
    // having been saved.
    m_stripes = addTexture(1, QStringLiteral("Stripes"), ProjectBuilder::kStripesTextureFile, ProjectBuilder::stripesPng());
    m_logo = addTexture(2, QStringLiteral("Logo"), ProjectBuilder::kLogoTextureFile, ProjectBuilder::logoPng());

    // These values are linear already, unlike the scene's colours, and so skip linearColour.
    const struct {
        const char *name;
        QColor linear;
    } swatches[] = {
        {"Ocean Blue", QColor::fromRgbF(0.02, 0.16, 0.45)},
        {"Mint", QColor::fromRgbF(0.22, 0.72, 0.45)},
        {"Signal Red", QColor::fromRgbF(0.72, 0.03, 0.02)},
    };
    int id = 1;
    for (const auto &s : swatches) {
        Prax::SwatchSP swatch(new Prax::Swatch);
        swatch->identifier = id++;
        swatch->name = QString::fromLatin1(s.name);
        swatch->setColor(s.linear);
        m_project->m_swatches.append(swatch);
        // addMaterials finds the swatches again by these names.
        m_swatches.insert(swatch->name, swatch);
    }
}

MaterialSP Builder::addMaterial(const QString &name, const QColor &linear)
{
    MaterialSP m(new Prax::Material);
    // Counted before the append, so the first material of an empty project gets 1 and the numbers
    // run on without gaps.
    m->identifier = m_project->m_materials.size() + 1;
    m->name = name;
    m->color = linear;
    m_project->m_materials.append(m);
    m_materialsByName.insert(name, m);
    return m;
}

// Creates the part materials first, so they take the lowest identifiers, then the alternatives
// that rules and looks refer to by name. The two sets end up as two groups of the material tree.
void Builder::addMaterials()
{
    // One material per part, as the product came from the designer.
    for (const PartDesc &d : m_scene.parts) {
        MaterialSP m = addMaterial(d.name, linearColour(d.suggestedColor));
        m->reflectivity = d.suggestedReflectivity;
        m_partMaterials.append(m);
    }

    QVector<MaterialSP> alternatives;
    // The material takes the swatch's name and present colour and also keeps a link to the swatch
    // itself.
    for (const char *swatchName : {"Ocean Blue", "Mint", "Signal Red"}) {
        const Prax::SwatchSP swatch = m_swatches.value(QString::fromLatin1(swatchName));
        MaterialSP m = addMaterial(swatch->name, swatch->color);
        m->swatch = swatch;
        alternatives.append(m);
    }
    MaterialSP amber = addMaterial(QStringLiteral("Amber"), QColor::fromRgbF(0.8, 0.32, 0.02));
    amber->overrideReflectivity = true;
    amber->reflectivity = 0.8f;
    alternatives.append(amber);

    MaterialSP steel = addMaterial(QStringLiteral("Brushed Steel"), QColor::fromRgbF(0.55, 0.56, 0.58));
    steel->diffuse = 0.6f;
    alternatives.append(steel);

    MaterialSP striped = addMaterial(QStringLiteral("Striped Label"), QColor(Qt::white));
    striped->texture = m_stripes;
    // Four repeats around the label, which spans 220 degrees of the body.
    striped->textureScale = QVector2D(4.0f, 1.0f);
    striped->textureTint = QColor::fromRgbF(1.0, 0.95, 0.85);
    striped->reflectivity = 0.5f;
    alternatives.append(striped);

    MaterialSP logo = addMaterial(QStringLiteral("Logo Label"), QColor::fromRgbF(0.85, 0.8, 0.65));
    logo->decal = m_logo;
    logo->decalScale = QVector2D(0.5f, 1.0f);
    logo->decalTranslate = QVector2D(0.25f, 0.0f);
    logo->reflectivity = 0.5f;
    alternatives.append(logo);

    // The tree is built from the leaves up, since a group node takes its finished list of
    // children. A scene without parts gets no "Product" group, while "Alternatives" is always
    // there.
    QVector<MaterialTree *> productNodes;
    for (const MaterialSP &m : qAsConst(m_partMaterials))
        productNodes.append(new MaterialTree(m, nullptr));
    QVector<MaterialTree *> alternativeNodes;
    for (const MaterialSP &m : qAsConst(alternatives))
        alternativeNodes.append(new MaterialTree(m, nullptr));
    QVector<MaterialTree *> groups;
    if (!productNodes.isEmpty())
        groups.append(new MaterialTree(QStringLiteral("Product"), true, productNodes, nullptr));
    groups.append(new MaterialTree(QStringLiteral("Alternatives"), true, alternativeNodes, nullptr));
    m_project->m_materialTree.reset(new MaterialTree(QString(), true, groups, nullptr));
}

void Builder::addPartGroups()
{
    // Group identifiers follow the parts', so no number names two objects.
    int nextId = m_scene.parts.size() + 1;
    // Sorts the parts by group name first, because the groups themselves are created only for
    // names that turn up here.
    QMap<QString, QVector<PartTree *>> members;
    for (const PartSP &part : qAsConst(m_project->m_parts))
        members[partGroupName(part->zarnIdentifier)].append(new PartTree(part, nullptr));
    // Listed in display order: Bottle, Pump, Beads.
    QMap<QString, PartGroupSP> groups;
    for (const QString &name : {QStringLiteral("Bottle"), QStringLiteral("Pump"), QStringLiteral("Beads")}) {
        // Skips groups without members, except that the bottle's group is made for the pump's
        // sake, which nests inside it. With only Neck and Cap in the scene, Bottle gets identifier
        // 3, Pump 4, and Beads is left out.
        if (!members.contains(name) && !(name == QLatin1String("Bottle") && members.contains(QStringLiteral("Pump"))))
            continue;
        PartGroupSP group(new Prax::PartGroup);
        group->identifier = nextId++;
        group->name = name;
        m_project->m_partGroups.append(group);
        groups.insert(name, group);
    }
    // Looks the group object up by name, so it may be called only for names the loop above has
    // created.
    auto node = [&](const QString &name, const QVector<PartTree *> &children) {
        return new PartTree(name, true, groups.value(name), children, nullptr);
    };

    QVector<PartTree *> top;
    if (groups.contains(QStringLiteral("Bottle"))) {
        QVector<PartTree *> bottle = members.value(QStringLiteral("Bottle"));
        // The pump's group sits inside the bottle's: trees nest.
        if (groups.contains(QStringLiteral("Pump")))
            bottle.append(node(QStringLiteral("Pump"), members.value(QStringLiteral("Pump"))));
        top.append(node(QStringLiteral("Bottle"), bottle));
    }
    if (groups.contains(QStringLiteral("Beads"))) {
        // Collapsed: a material given to the group dresses every bead.
        m_beads = groups.value(QStringLiteral("Beads"));
        m_beads->collapsed = true;
        top.append(node(QStringLiteral("Beads"), members.value(QStringLiteral("Beads"))));
    }
    m_project->m_partTree.reset(new PartTree(QString(), true, top, nullptr));
    // Comes after the tree is in place and the collapsed flag is set, so that both are taken into
    // account.
    m_project->updateEffectiveParts();
}

void Builder::addLightGroups()
{
    // Group lights are numbered after the real ones: three lights give Studio 4 and Effects 5.
    int nextId = m_scene.lights.size() + 1;
    QVector<LightTree *> studio, effects;
    // Decided by position alone: the first two lights of the scene are studio lights, the rest are
    // effects.
    for (int i = 0; i < m_project->m_lights.size(); ++i)
        (i < 2 ? studio : effects).append(new LightTree(m_project->m_lights.at(i), nullptr));
    QVector<LightTree *> top;
    for (auto group : {std::make_pair(QStringLiteral("Studio"), studio), std::make_pair(QStringLiteral("Effects"), effects)}) {
        // With two lights or fewer there is no Effects group, and without lights the tree is a
        // bare root.
        if (group.second.isEmpty())
            continue;
        LightSP light(new Prax::Light);
        light->identifier = nextId++;
        light->name = group.first;
        m_project->m_lightGroups.append(light);
        top.append(new LightTree(group.first, true, light, group.second, nullptr));
    }
    m_project->m_lightTree.reset(new LightTree(QString(), true, top, nullptr));
    m_project->updateEffectiveLights();
}

bool Builder::addFilter(QString *error)
{
    Prax::EffectRegistry *registry = Prax::EffectRegistry::Instance();
    const QString type = QString::fromLatin1(ProjectBuilder::kEffectType);
    // The effect files are read only when the type is not registered yet, so a second build in the
    // same process can reuse what the first one loaded.
    if (!registry->findEffect(type))
        Prax::readEffectFiles(QString::fromLatin1(Prax::kBuiltInEffectsFolder));
    const Prax::EffectSP effect = registry->createEffect(type);
    // Still null when reading the files did not bring the effect in; the filter is not created
    // then.
    if (!effect) {
        if (error)
            *error = QStringLiteral("The built-in effect \"%1\" is not available.").arg(type);
        return false;
    }
    effect->setProperty(QStringLiteral("uRadius"), ProjectBuilder::kVignetteRadius);
    effect->setProperty(QStringLiteral("uOpacity"), ProjectBuilder::kVignetteOpacity);
    m_filter.reset(new Prax::Filter);
    m_filter->identifier = 1;
    m_filter->name = QString::fromLatin1(ProjectBuilder::kFilterName);
    m_filter->effects.append(effect);
    m_project->m_filters.append(m_filter);
    return true;
}

// Restricts which materials some parts accept and locks a few objects. The looks added next dress
// Label, Cap and Base only in materials listed here, so a new dressing of these parts needs its
// material in this list too.
void Builder::addRules()
{
    // A part that the scene lacks is skipped. Otherwise its own material comes first, then the
    // extras, whose names must match those given in addMaterials exactly, as an unknown name would
    // add a null entry.
    auto allow = [this](const QString &partIdent, const QStringList &extra) {
        const PartSP p = part(partIdent);
        if (!p)
            return;
        // The part was taken from m_parts, so indexOf finds it, and the same index leads to its
        // own material.
        p->validMaterials.append(m_partMaterials.at(m_project->m_parts.indexOf(p)));
        for (const QString &name : extra)
            p->validMaterials.append(material(name));
    };
    allow(QStringLiteral("Label"), {QStringLiteral("Striped Label"), QStringLiteral("Logo Label")});
    allow(QStringLiteral("Cap"), {QStringLiteral("Ocean Blue"), QStringLiteral("Signal Red"), QStringLiteral("Brushed Steel")});
    allow(QStringLiteral("Base"), {QStringLiteral("Ocean Blue"), QStringLiteral("Signal Red")});
    // The metal neck is a bought-in part: nobody recolours it.
    if (const PartSP neck = part(QStringLiteral("Neck")))
        neck->locked = true;
    // This is the first light of the Effects group; smaller scenes have none to lock.
    if (m_project->m_lights.size() > 2)
        m_project->m_lights.at(2)->locked = true;
    // Runs again because locks were set after the groups' own update.
    m_project->updateEffectiveParts();
    m_project->updateEffectiveLights();
}

// Does nothing when the part, the material or the look's state for the part is missing, so the
// looks can name parts that a given scene may not have.
void Builder::dress(const LookSP &look, const QString &partIdent, const QString &materialName) const
{
    const PartSP p = part(partIdent);
    const MaterialSP m = material(materialName);
    if (!p || !m)
        return;
    if (const Prax::PartStateSP state = look->stateForPart(p))
        state->material = m;
}

// Takes the colour as picked and stores it linear, with the intensity kept apart from it. An index
// beyond the scene's lights is ignored, which lets the looks address a third light
// unconditionally.
void Builder::light(const LookSP &look, int lightIndex, const QColor &srgb, float intensity, bool mute) const
{
    if (lightIndex >= m_project->m_lights.size())
        return;
    if (const Prax::LightStateSP state = look->stateForLight(m_project->m_lights.at(lightIndex))) {
        state->color = linearColour(srgb);
        state->intensity = intensity;
        state->mute = mute;
    }
}

void Builder::addLooks()
{
    // Every look starts out complete, with each part in its own material and each light as in the
    // scene. The calls after newLook therefore list only the differences.
    auto newLook = [this](int index) {
        LookSP look(new Prax::Look);
        look->identifier = index + 1;
        look->name = QString::fromLatin1(ProjectBuilder::kLookNames[index]);
        // Has to come before the loops below, which fill in the states it sets up.
        look->initFromProject(m_project);
        look->filter = m_filter;
        // Relies on part states following the part order; value(i) gives a null material for a
        // state beyond the parts.
        for (int i = 0; i < look->partStates.size(); ++i)
            look->partStates.at(i)->material = m_partMaterials.value(i);
        for (int i = 0; i < m_scene.lights.size(); ++i)
            light(look, i, m_scene.lights.at(i).color, m_scene.lights.at(i).intensity);
        m_project->m_looks.append(look);
        return look;
    };

    const LookSP original = newLook(0);

    const LookSP ocean = newLook(1);
    dress(ocean, QStringLiteral("Cap"), QStringLiteral("Ocean Blue"));
    dress(ocean, QStringLiteral("Base"), QStringLiteral("Ocean Blue"));
    dress(ocean, QStringLiteral("Liquid"), QStringLiteral("Mint"));
    dress(ocean, QStringLiteral("Label"), QStringLiteral("Logo Label"));
    // Only the two studio lights change here; a third light keeps the colour and intensity from
    // the scene.
    light(ocean, 0, QColor(215, 230, 255), 1.0f);
    light(ocean, 1, QColor(170, 200, 255), 0.7f);

    const LookSP sunset = newLook(2);
    dress(sunset, QStringLiteral("Cap"), QStringLiteral("Signal Red"));
    dress(sunset, QStringLiteral("Base"), QStringLiteral("Signal Red"));
    dress(sunset, QStringLiteral("Liquid"), QStringLiteral("Amber"));
    dress(sunset, QStringLiteral("Spout"), QStringLiteral("Brushed Steel"));
    // The material is set on the group's state, not on single beads, which works because the group
    // is collapsed.
    if (m_beads) {
        if (const Prax::PartStateSP state = sunset->stateForPart(m_beads))
            state->material = material(QStringLiteral("Amber"));
    }
    light(sunset, 0, QColor(255, 170, 110), 1.2f);
    // Muted, yet colour and intensity are still stored, so unmuting brings back a defined light.
    light(sunset, 1, QColor(255, 210, 180), 0.4f, true);
    light(sunset, 2, QColor(255, 120, 140), 0.9f);

    const LookSP striped = newLook(3);
    dress(striped, QStringLiteral("Label"), QStringLiteral("Striped Label"));
    dress(striped, QStringLiteral("Cap"), QStringLiteral("Brushed Steel"));

    // The working look starts as the original, as after opening the project.
    m_project->workingLook()->copyFrom(*original);

    // The first look stands alone at the top of the tree, and the other three share a group.
    QVector<LookTree *> variations;
    for (const LookSP &look : {ocean, sunset, striped})
        variations.append(new LookTree(look, nullptr));
    m_project->m_lookTree.reset(new LookTree(
        QString(), true, {new LookTree(original, nullptr), new LookTree(QStringLiteral("Variations"), true, variations, nullptr)},
        nullptr));

    // Goes last, once materials, lights and trees are settled, as the effective values derive from
    // them. The working look is appended by hand because it was copied before this update and is
    // not among the four looks in the list.
    for (const LookSP &look : m_project->m_looks + QVector<LookSP>{m_project->workingLook()}) {
        look->updateEnabledState(m_project);
        look->updateEffectiveColors(m_project);
        look->updateEffectiveMaterials(m_project);
    }
}

} // namespace

bool ProjectBuilder::build(const SceneDescription &scene, float maxDepth, Prax::Project *project, QString *error)
{
    Q_ASSERT(project);
    // Covers builds in which Q_ASSERT is compiled out; a null project then ends in an error text.
    if (!project) {
        if (error)
            *error = QStringLiteral("No project to fill.");
        return false;
    }
    return Builder(scene, project).build(maxDepth, error);
}

bool ProjectBuilder::buildExport(const SceneDescription &scene, float maxDepth, Prax::Project *project,
                                 QString *error)
{
    Q_ASSERT(project);
    if (!project) {
        if (error)
            *error = QStringLiteral("No project to fill.");
        return false;
    }
    return Builder(scene, project).buildExport(maxDepth, error);
}

// Bypasses materials and looks by writing the effective values directly into the working look. The
// look must already have its states: the loops stop at the shorter of states and scene entries, so
// an empty look stays empty. The materials made here are not added to the project's list.
void ProjectBuilder::dressWorkingLook(const SceneDescription &scene, Prax::Project *project)
{
    const LookSP look = project->workingLook();
    for (int i = 0; i < look->partStates.size() && i < scene.parts.size(); ++i) {
        const PartDesc &desc = scene.parts.at(i);
        MaterialSP material(new Prax::Material);
        // Used as picked, without linearColour, in contrast to addMaterials.
        material->color = desc.suggestedColor;
        material->reflectivity = desc.suggestedReflectivity;
        look->partStates[i]->effectiveMaterial = material;
    }
    for (int i = 0; i < look->lightStates.size() && i < scene.lights.size(); ++i) {
        const LightDesc &desc = scene.lights.at(i);
        // Intensity is multiplied into the colour, so channels can exceed 1: (1.0, 0.5, 0.25) at
        // 1.2 becomes (1.2, 0.6, 0.3). The product scales the fourth component too, which is why
        // it is set back to 1 afterwards.
        QVector4D colour =
            QVector4D(float(desc.color.redF()), float(desc.color.greenF()), float(desc.color.blueF()), 1.0f)
            * desc.intensity;
        colour.setW(1.0f);
        look->lightStates[i]->effectiveColor = colour;
    }
}

// Draws eight upright stripes of 32 pixels, the four colours twice over. Column 70 falls into
// stripe 2 and column 200 into stripe 6, and both are blue since 6 % 4 = 2. The last stripe is
// cream and the first yellow, so the pattern carries on evenly when repeated side by side.
QByteArray ProjectBuilder::stripesPng()
{
    QImage image(kTextureSize, kTextureSize, QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(232, 206, 70), qRgb(250, 246, 236), qRgb(40, 110, 170), qRgb(250, 246, 236)};
    for (int y = 0; y < kTextureSize; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < kTextureSize; ++x)
            line[x] = colours[(x / (kTextureSize / 8)) % 4];
    }
    return pngBytes(image);
}

QByteArray ProjectBuilder::logoPng()
{
    // A ring around a dot, with soft edges: the decal layer shows how its
    // alpha lets the material through.
    QImage image(kTextureSize, kTextureSize, QImage::Format_ARGB32);
    // 127.5 lies between the two middle pixels, which makes the picture symmetrical.
    const double centre = (kTextureSize - 1) / 2.0;
    // Coverage of a disc with radius edge, falling from 1 to 0 across one pixel: for edge 48 it is
    // 1 at distance 47.5, 0.5 at 48 and 0 from 48.5 on.
    auto cover = [](double distance, double edge) {
        return qBound(0.0, edge - distance + 0.5, 1.0);
    };
    for (int y = 0; y < kTextureSize; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < kTextureSize; ++x) {
            const double d = std::hypot(x - centre, y - centre);
            // Inside the large disc but outside the smaller one: distance 100 gives 1, while
            // distance 60 gives 0 and, being outside the dot as well, stays transparent.
            const double ring = cover(d, 110.0) * (1.0 - cover(d, 84.0));
            const double dot = cover(d, 48.0);
            const double alpha = qMax(ring, dot);
            const QRgb colour = dot > ring ? qRgb(200, 40, 50) : qRgb(30, 60, 120);
            // The format is not premultiplied, so the colour keeps its full strength at the edges
            // and only alpha fades; a coverage of 0.5 is stored as 128.
            line[x] = qRgba(qRed(colour), qGreen(colour), qBlue(colour), int(std::lround(alpha * 255.0)));
        }
    }
    return pngBytes(image);
}

} // namespace ProjectGen
