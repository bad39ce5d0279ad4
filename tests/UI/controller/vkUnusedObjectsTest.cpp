/*
 * Exercises the controller's queries for unused textures and unused materials against the
 * fixture's project. Set-up records the names each query reports at the start. The first two tests
 * then edit the project's lists, materials, filters and looks directly, ask again, and compare
 * only the names that were not in that record. The query is repeated on every call, so an edit
 * shows up in the next comparison without any notification.
 */
#include "UI/vkUITestSupport.h"

#include "UI/controller/vkProjectController.h"

#include "Model/effects/vkEffect.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkTexture.h"
#include "Model/project/vkProject.h"

#include <property/vkProperty.h>
#include <property/vkPropertyValueTypes.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace P = Vostrek::PropertyUI;

// An effect with one texture parameter, "pattern", naming a file.
class PatternEffect : public Prax::Effect
{
public:
    PatternEffect()
        : m_pattern(QStringLiteral("pattern"), QStringLiteral("Pattern"), P::kPropertyTypeTexture)
        , m_strength(QStringLiteral("strength"), QStringLiteral("Strength"), P::kPropertyTypeFloat)
    {
    }
    Prax::Effect *clone() const override { return new PatternEffect; }
    QVector<P::Property *> properties() const override
    {
        // Strength comes first, so a query that looked only at an effect's first property would
        // miss the texture parameter. The pointers refer to members and are valid only as long as
        // the effect lives.
        return {const_cast<P::Property *>(&m_strength), const_cast<P::Property *>(&m_pattern)};
    }
    QVariant property(const QString &key) const override
    {
        // The value carries the file name in a TextureChoice, set per instance through the file
        // member. Any other key, strength included, goes to the base class.
        if (key == QLatin1String("pattern")) {
            P::TextureChoice choice;
            choice.name = file;
            return QVariant::fromValue(choice);
        }
        return Effect::property(key);
    }
    void execute(const Prax::EffectContext &, Prax::CompiledEffect *) override { }

    QString file;

private:
    P::Property m_pattern;
    P::Property m_strength;
};

QStringList namesOf(const QVector<Prax::TextureSP> &textures)
{
    QStringList names;
    for (const Prax::TextureSP &texture : textures)
        names << texture->name;
    // Sorting makes comparisons independent of list order. QString compares by code unit, so
    // capitals precede small letters: "Second" sorts before "named.png".
    names.sort();
    return names;
}

QStringList namesOf(const QVector<Prax::MaterialSP> &materials)
{
    QStringList names;
    for (const Prax::MaterialSP &material : materials)
        names << material->name;
    names.sort();
    return names;
}

class UnusedObjectsTest : public VkUITest::ProjectFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up returns only from that function. The macro stops this
        // one too, before project is used.
        ASSERT_NO_FATAL_FAILURE(ProjectFixture::SetUp());
        makeRecordingController();
        // The queries only read the project; no set-up is needed.
        controller->project = project;
        // The record must be taken before a test adds anything, or the additions would be
        // subtracted from the results.
        m_before = namesOf(controller->unusedTextures());
        m_beforeMaterials = namesOf(controller->unusedMaterials());
    }

    Prax::TextureSP addTexture(const QString &name, const QString &file)
    {
        auto texture = Prax::TextureSP::create();
        // Based on the list size, so successive additions differ: with 3 textures present the next
        // gets 7003, then 7004. Removing an entry between additions could repeat a number.
        texture->identifier = 7000 + project->m_textures.size();
        texture->name = name;
        texture->filename = file;
        project->m_textures.append(texture);
        return texture;
    }

    Prax::MaterialSP addMaterial(const QString &name)
    {
        auto material = Prax::MaterialSP::create();
        material->identifier = 7000 + project->m_materials.size();
        material->name = name;
        project->m_materials.append(material);
        return material;
    }

    // What the query lists beyond what the project left unused at first.
    QStringList newlyUnusedTextures() const
    {
        QStringList names = namesOf(controller->unusedTextures());
        // Takes away one occurrence per recorded name, so an added texture that shares a recorded
        // name still shows. A recorded name that is no longer listed changes nothing.
        for (const QString &name : m_before)
            names.removeOne(name);
        return names;
    }
    QStringList newlyUnusedMaterials() const
    {
        QStringList names = namesOf(controller->unusedMaterials());
        for (const QString &name : m_beforeMaterials)
            names.removeOne(name);
        return names;
    }

    QStringList m_before;
    QStringList m_beforeMaterials;
};

TEST_F(UnusedObjectsTest, TexturesCountAsUsedOnlyThroughMaterialsAndEffectParameters)
{
    // The project's built-in "None" is used by nothing and never listed.
    ASSERT_TRUE(std::any_of(project->m_textures.begin(), project->m_textures.end(),
                            [](const Prax::TextureSP &t) { return t->name == QLatin1String("None"); }));
    EXPECT_FALSE(m_before.contains(QStringLiteral("None")));
    const Prax::TextureSP decal = addTexture(QStringLiteral("Decal"), QStringLiteral("decal.png"));
    const Prax::TextureSP layer = addTexture(QStringLiteral("Layer"), QStringLiteral("layer.png"));
    addTexture(QStringLiteral("Loose"), QStringLiteral("loose.png"));
    addTexture(QStringLiteral("First"), QStringLiteral("shared.png"));
    addTexture(QStringLiteral("Second"), QStringLiteral("shared.png"));
    // Its name, not its file, is what the effect names: not a use.
    addTexture(QStringLiteral("named.png"), QStringLiteral("other.png"));
    // No part state uses Holder, yet its decal and texture still count as used: being in the
    // project's material list is enough.
    const Prax::MaterialSP material = addMaterial(QStringLiteral("Holder"));
    material->decal = decal;
    material->texture = layer;

    auto filter = Prax::FilterSP::create();
    filter->name = QStringLiteral("Patterns");
    for (const QString &file : {QStringLiteral("shared.png"), QStringLiteral("named.png")}) {
        auto *effect = new PatternEffect;
        effect->file = file;
        // The shared pointer takes ownership of the raw effect.
        filter->effects << Prax::EffectSP(effect);
    }
    project->m_filters.append(filter);

    // Two textures have the file shared.png, but only First counts as used, so Second is listed.
    EXPECT_EQ(newlyUnusedTextures(),
              (QStringList{QStringLiteral("Loose"), QStringLiteral("Second"), QStringLiteral("named.png")}));

    // A filter outside the project's list uses nothing.
    project->m_filters.removeOne(filter);
    // Without the filter, First loses its only use and joins the list. Decal and Layer stay out
    // because Holder still refers to them.
    EXPECT_EQ(newlyUnusedTextures(),
              (QStringList{QStringLiteral("First"), QStringLiteral("Loose"), QStringLiteral("Second"),
                           QStringLiteral("named.png")}));
}

TEST_F(UnusedObjectsTest, MaterialsCountAsUsedOnlyThroughPartStatesOfLooks)
{
    // These checks guard the first() and last() calls below, which need non-empty lists.
    ASSERT_FALSE(project->m_looks.isEmpty());
    ASSERT_FALSE(project->m_parts.isEmpty());
    const Prax::LookSP saved = project->m_looks.last();
    const Prax::LookSP working = project->workingLook();
    ASSERT_FALSE(saved->partStates.isEmpty());
    ASSERT_FALSE(working->partStates.isEmpty());

    const Prax::MaterialSP inSavedLook = addMaterial(QStringLiteral("Saved"));
    const Prax::MaterialSP inWorkingLook = addMaterial(QStringLiteral("Working"));
    const Prax::MaterialSP validOnly = addMaterial(QStringLiteral("Valid"));
    const Prax::MaterialSP groupOnly = addMaterial(QStringLiteral("Group"));
    // Uses the last state of one look and the first of the other, so both ends of the search are
    // covered. A material that lost its last use here would appear in the result and break the
    // exact comparison.
    saved->partStates.last()->material = inSavedLook;
    working->partStates.first()->material = inWorkingLook;
    project->m_parts.first()->validMaterials.append(validOnly);
    // Group is expected in the result either way: a group state is not a use, and without one the
    // material is assigned nowhere.
    if (!working->partGroupStates.isEmpty())
        working->partGroupStates.first()->material = groupOnly;

    EXPECT_EQ(newlyUnusedMaterials(), (QStringList{QStringLiteral("Group"), QStringLiteral("Valid")}));
}

TEST_F(UnusedObjectsTest, AProjectWithoutTexturesOrMaterialsHasNothingUnused)
{
    project->m_textures.clear();
    project->m_materials.clear();
    // Asks the controller directly, since subtracting the recorded names would hide stale entries.
    // The looks are left untouched, so materials they still hold must not be reported once the
    // project's list is empty.
    EXPECT_TRUE(controller->unusedTextures().isEmpty());
    EXPECT_TRUE(controller->unusedMaterials().isEmpty());
}

} // namespace
