/*
 * Checks how looks travel between projects and files: copying a project for import or as a clone,
 * mapping the looks of an imported project onto the open one, and writing and opening looks
 * archives. The mapping tests build the same small product in the open project and in a copy made
 * for import, change one side, and let the mapping rewrite the imported looks in place, so that
 * their states point at the open project's parts, lights and groups. The archive tests work in a
 * temporary directory and inspect the results through the archive classes, the raw bytes and an
 * external script.
 */
#include "Model/exchange/vkLooksExchange.h"

#include "Model/exchange/vkLooksFile.h"
#include "Model/exchange/vkLumidorLooksFile.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkRenderSettings.h"
#include "Model/objects/vkSwatch.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkView.h"
#include "Model/project/vkProject.h"
#include "Model/project/vkProjectTrees.h"

#include "common/vkLogCapture.h"
#include "Model/vkProjectTestSupport.h"

#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <list>
#include <string>

using namespace Prax;

namespace {

using VkTest::listEntries;
using VkTest::readDisk;
using VkTest::writeDisk;

// The small product of VkTest::buildProduct, with its objects by ident.
struct Scene
{
    // Fills the given project at once. The tests rely on the result having four parts, three
    // lights, two part groups and one light group. With lightsRegrouped the lights are grouped
    // differently, so the light tree no longer matches that of a default scene.
    explicit Scene(Project &p, bool lightsRegrouped = false)
        : project(p)
    {
        VkTest::buildProduct(project, lightsRegrouped);
    }

    // Finds a part by its exporter identifier and returns a null pointer if there is none. Callers
    // dereference the result directly, so they must ask for an ident that the product contains.
    PartSP part(const char *ident) const
    {
        for (const PartSP &p : project.m_parts) {
            if (p->zarnIdentifier == QLatin1String(ident))
                return p;
        }
        return PartSP();
    }
    LightSP light(const char *ident) const
    {
        for (const LightSP &l : project.m_lights) {
            if (l->zarnIdentifier == QLatin1String(ident))
                return l;
        }
        return LightSP();
    }

    // Held by reference, so the project must outlive the scene.
    Project &project;
};

TEST(ProjectCopies, CopyForImportSharesTheReferencedObjects)
{
    Project open;
    Scene scene(open);
    // The project already holds a texture at index 0, so these two land at 1 and 2, and the copy
    // is expected to have three.
    for (int id : {3, 7}) {
        auto texture = TextureSP::create();
        texture->identifier = id;
        open.m_textures.append(texture);
    }
    auto material = MaterialSP::create();
    material->color = Qt::red;
    open.m_materials.append(material);
    open.m_swatches.append(SwatchSP::create());
    open.m_filters.append(FilterSP::create());
    open.m_views.append(ViewSP::create());
    open.m_renderSettings.append(RenderSettingsSP::create());
    open.m_looks.append(open.createLook());
    open.m_name = QStringLiteral("Car");
    open.m_exporterVersion = QStringLiteral("1.2v1");
    open.m_size = QSize(640, 480);
    // These values differ from the initial ones, so the checks below can tell a field that is
    // copied from one that is left alone: the reflections switch is carried over, the lock and the
    // maximum depth are not.
    open.m_reflectionsEnabled = false;
    open.m_locked = true;
    open.m_maxDepth = 12.0f;

    const QSharedPointer<Project> copy = open.copyForImport();
    ASSERT_EQ(copy->m_textures.size(), 3);
    // The texture at index 0 is the copy's own object with identifier 0. The later ones are the
    // very same objects as in the open project.
    EXPECT_NE(copy->m_textures.at(0), open.m_textures.at(0));
    EXPECT_EQ(copy->m_textures.at(0)->identifier, 0);
    EXPECT_EQ(copy->m_textures.at(1), open.m_textures.at(1));
    EXPECT_EQ(copy->m_textures.at(2), open.m_textures.at(2));
    // Lists of shared pointers compare by pointer, so equality here means the same objects and not
    // merely equal contents.
    EXPECT_EQ(copy->m_materials, open.m_materials);
    EXPECT_EQ(copy->m_swatches, open.m_swatches);
    EXPECT_EQ(copy->m_filters, open.m_filters);
    EXPECT_EQ(copy->m_views, open.m_views);
    EXPECT_EQ(copy->m_renderSettings, open.m_renderSettings);
    // The material was red in the open project. Changing it through the copy changes it there too,
    // so whoever edits an imported project's materials edits the open project's.
    copy->m_materials.at(0)->color = Qt::blue;
    EXPECT_EQ(open.m_materials.at(0)->color, QColor(Qt::blue));

    EXPECT_EQ(copy->m_name, QStringLiteral("Car"));
    EXPECT_EQ(copy->m_exporterVersion, QStringLiteral("1.2v1"));
    EXPECT_EQ(copy->m_size, QSize(640, 480));
    EXPECT_FALSE(copy->m_reflectionsEnabled);
    EXPECT_FALSE(copy->m_locked);
    EXPECT_EQ(copy->m_maxDepth, 0.0f);
    // Parts, lights, groups, looks and trees start out empty, which leaves room for the imported
    // file's own product. The mapping tests rely on this when they build a scene in such a copy.
    EXPECT_TRUE(copy->m_parts.isEmpty() && copy->m_partGroups.isEmpty());
    EXPECT_TRUE(copy->m_lights.isEmpty() && copy->m_lightGroups.isEmpty());
    EXPECT_TRUE(copy->m_looks.isEmpty());
    EXPECT_FALSE(copy->m_partTree || copy->m_lightTree || copy->m_lookTree || copy->m_materialTree);
    EXPECT_TRUE(copy->m_workingLook.isNull());
    EXPECT_TRUE(copy->m_projectFile.isNull());
}

TEST(ProjectCopies, CloneMakesNewObjectsThatStillReferToTheSource)
{
    Project source;
    Scene scene(source);
    auto material = MaterialSP::create();
    source.m_materials.append(material);
    auto texture = TextureSP::create();
    texture->identifier = 4;
    texture->zarnIdentifier = QStringLiteral("tex");
    source.m_textures.append(texture);
    auto filter = FilterSP::create();
    filter->name = QStringLiteral("Warm");
    // One null entry is enough to make the list non-empty, so the comparison further down can tell
    // a copied list from one left empty.
    filter->effects.append(EffectSP());
    source.m_filters.append(filter);
    for (int i = 0; i < 3; ++i) {
        LookSP look = source.createLook();
        look->partStates.first()->material = material;
        source.m_looks.append(look);
    }

    // clone returns a plain pointer that the caller owns, hence the scoped pointer.
    QScopedPointer<Project> copy(source.clone());
    ASSERT_EQ(copy->m_looks.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const LookSP &mine = copy->m_looks.at(i);
        const LookSP &theirs = source.m_looks.at(i);
        EXPECT_NE(mine, theirs);
        EXPECT_EQ(mine->name, theirs->name);
        EXPECT_EQ(mine->identifier, theirs->identifier);
        ASSERT_EQ(mine->partStates.size(), theirs->partStates.size());
        // The look and its part states are new objects, but the states still point at the source's
        // part and material. The clone has parts of its own, and its looks do not refer to them.
        EXPECT_NE(mine->partStates.first(), theirs->partStates.first());
        EXPECT_EQ(mine->partStates.first()->part, source.m_parts.first());
        EXPECT_EQ(mine->partStates.first()->material, material);
    }
    ASSERT_EQ(copy->m_parts.size(), 4);
    EXPECT_NE(copy->m_parts.first(), source.m_parts.first());
    EXPECT_EQ(copy->m_parts.first()->name, source.m_parts.first()->name);
    // A cloned part keeps its name but loses its exporter identifier, so it cannot be found by
    // ident afterwards.
    EXPECT_TRUE(copy->m_parts.first()->zarnIdentifier.isEmpty());
    EXPECT_EQ(copy->m_lights.size(), 3);
    // One texture that the project holds from the start plus the one added above, which was cloned
    // with its identifier.
    ASSERT_EQ(copy->m_textures.size(), 2);
    EXPECT_NE(copy->m_textures.at(1), texture);
    EXPECT_EQ(copy->m_textures.at(1)->identifier, 4);
    ASSERT_EQ(copy->m_filters.size(), 1);
    EXPECT_NE(copy->m_filters.first(), filter);
    EXPECT_EQ(copy->m_filters.first()->name, QStringLiteral("Warm"));
    EXPECT_EQ(copy->m_filters.first()->effects, filter->effects);
    // The material list is not cloned, although the look states checked above still hold the
    // source's material.
    EXPECT_TRUE(copy->m_materials.isEmpty());
    EXPECT_TRUE(copy->m_partGroups.isEmpty());
    EXPECT_TRUE(copy->m_lightGroups.isEmpty());
    EXPECT_FALSE(copy->m_partTree || copy->m_lightTree);
}

// The open project and an imported project read from a file of the same
// product; its looks point at the imported objects, as the reader leaves them.
class MappingTest : public ::testing::Test
{
protected:
    MappingTest()
        : current(open)
    {
        // The open project is already filled at this point, because current is built in the
        // initializer list. The copy has no parts or lights until a test builds a scene in it.
        imported = open.copyForImport();
    }

    // Adds a look with states for the objects the project has at this moment, so the scene must be
    // built first. The returned pointer is the same object that the project holds, and the tests
    // inspect the mapped result through it.
    LookSP importedLook(Scene &scene, const char *name)
    {
        LookSP look(new Look);
        look->name = QString::fromLatin1(name);
        look->initFromProject(&scene.project);
        scene.project.m_looks.append(look);
        return look;
    }

    // Runs the mapping and keeps both outcomes: the error text is returned, and the success flag
    // goes into mapped so that a test can check that the two agree.
    QString map()
    {
        QString error;
        mapped = mapImportedProjectToCurrentProject(imported.data(), &open, error);
        return error;
    }

    // The order of these members matters: current keeps a reference to open and fills it during
    // construction, so open has to be declared first.
    Project open;
    Scene current;
    QSharedPointer<Project> imported;
    bool mapped = false;
};

TEST_F(MappingTest, SameTreesKeepGroupStates)
{
    Scene file(*imported);
    LookSP look = importedLook(file, "Red");
    // These values are set on the file's groups and looked up after the mapping under the open
    // project's groups, which shows that the states were carried over and not created anew.
    look->stateForLight(file.project.m_lightGroups.first())->intensity = 0.5f;
    look->stateForPart(file.project.m_partGroups.at(1))->mute = true;
    // This look lacks the state of part group 2.
    LookSP sparse = importedLook(file, "Sparse");
    sparse->partGroupStates.removeLast();

    EXPECT_TRUE(map().isEmpty());
    EXPECT_TRUE(mapped);
    ASSERT_EQ(imported->m_looks.size(), 2);
    for (const LookSP &l : imported->m_looks) {
        SCOPED_TRACE(l->name.toStdString());
        ASSERT_EQ(l->partStates.size(), 4);
        // The order of the states is kept, so state i must now point at part i of the open
        // project.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(l->partStates.at(i)->part, open.m_parts.at(i));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(l->lightStates.at(i)->light, open.m_lights.at(i));
        // Both looks end up with two part group states, including the one that went into the
        // mapping with a single state.
        ASSERT_EQ(l->partGroupStates.size(), 2);
        EXPECT_TRUE(l->stateForPart(open.m_partGroups.at(0)));
        EXPECT_TRUE(l->stateForPart(open.m_partGroups.at(1)));
        ASSERT_EQ(l->lightGroupStates.size(), 1);
        EXPECT_EQ(l->lightGroupStates.first()->light, open.m_lightGroups.first());
    }
    EXPECT_FLOAT_EQ(look->stateForLight(open.m_lightGroups.first())->intensity, 0.5f);
    EXPECT_TRUE(look->stateForPart(open.m_partGroups.at(1))->mute);
    // The missing state is a fresh default one.
    EXPECT_FALSE(sparse->stateForPart(open.m_partGroups.at(1))->mute);
    // With matching trees the imported project keeps its own. The next test shows the other
    // outcome, where the light tree is dropped.
    EXPECT_TRUE(imported->m_lightTree && imported->m_partTree);
}

TEST_F(MappingTest, ChangedLightTreeDissolvesTheLightGroups)
{
    // The second argument regroups the lights, so the file's light tree differs from the open
    // project's.
    Scene file(*imported, true);
    LookSP look = importedLook(file, "Dim");
    LightStateSP studio = look->stateForLight(file.project.m_lightGroups.first());
    studio->intensity = 0.5f;
    studio->color = QColor::fromRgbF(1, 0.5, 1, 1);
    studio->mute = true;
    look->stateForLight(file.light("k"))->intensity = 0.5f;

    EXPECT_TRUE(map().isEmpty());
    EXPECT_TRUE(mapped);
    EXPECT_FALSE(imported->m_lightTree);
    EXPECT_TRUE(imported->m_lightGroups.isEmpty());
    // The key light was in the studio group in the file; the fill light was not.
    const LightStateSP key = look->stateForLight(open.m_lights.at(0));
    ASSERT_TRUE(key);
    // The group's value is multiplied into its member when the group is dissolved: 0.5 of the
    // light times 0.5 of the studio group gives 0.25.
    EXPECT_FLOAT_EQ(key->intensity, 0.25f);
    // The light has no colour set by the test, so the 0.5 comes from the group's green. The
    // tolerance allows for QColor keeping its channels as integers.
    EXPECT_NEAR(key->color.greenF(), 0.5, 1e-3);
    // A muted group passes its mute on to the lights it contained.
    EXPECT_TRUE(key->mute);
    const LightStateSP fill = look->stateForLight(open.m_lights.at(1));
    EXPECT_FLOAT_EQ(fill->intensity, 1.0f);
    EXPECT_FALSE(fill->mute);
    // The open project's group gets a fresh default state.
    ASSERT_EQ(look->lightGroupStates.size(), 1);
    const LightStateSP group = look->lightGroupStates.first();
    EXPECT_EQ(group->light, open.m_lightGroups.first());
    EXPECT_FLOAT_EQ(group->intensity, 1.0f);
    EXPECT_FALSE(group->mute);
    EXPECT_EQ(group->color, QColor(Qt::white));
    // Part groups compare equal and stay.
    EXPECT_TRUE(imported->m_partTree);
    EXPECT_EQ(look->partGroupStates.at(0)->part, open.m_partGroups.at(0));
    // The working look is dissolved too and keeps the file's lights.
    const LookSP working = imported->workingLook();
    EXPECT_TRUE(working->lightGroupStates.isEmpty());
    EXPECT_EQ(working->lightStates.first()->light, file.light("k"));
}

TEST_F(MappingTest, FailuresNameTheMismatch)
{
    const QString collapseText = QStringLiteral(
        "This look file does not match the active project.\n'Group 2' part group is collapsed in current project, "
        "but not in the imported project.\nMaterials assigned to subparts of a collapsed group cannot be imported "
        "properly. You may expand this group and retry the import.");
    // Each case changes the file's scene or the open project and names the expected error, empty
    // for success. The first two show that collapsing is not symmetric: a group collapsed only in
    // the open project stops the import, while one collapsed only in the file does not.
    struct
    {
        const char *name;
        std::function<void(Scene &, Project &)> change;
        QString error;
    } const cases[] = {
        {"collapsed in the open project only",
         [](Scene &, Project &o) { o.m_partGroups.at(1)->collapsed = true; }, collapseText},
        {"collapsed in the file only", [](Scene &f, Project &) { f.project.m_partGroups.at(0)->collapsed = true; },
         QString()},
        {"a part the open project lacks",
         [](Scene &f, Project &) { f.part("d")->zarnIdentifier = QStringLiteral("spoiler"); },
         QStringLiteral("This look file does not match the active project. Some parts are missing.")},
        {"a light the open project lacks",
         [](Scene &f, Project &) { f.light("r")->zarnIdentifier = QStringLiteral("rim2"); },
         QStringLiteral("This look file does not match the active project. Some lights are missing.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy is needed per case, because the mapping and the changes alter the imported
        // project.
        imported = open.copyForImport();
        // The open project is shared by all cases, so the group collapsed by the first one is
        // expanded again here, before the next change is applied. Otherwise the later cases would
        // fail with the collapse message.
        for (const PartGroupSP &g : open.m_partGroups)
            g->collapsed = false;
        Scene file(*imported);
        importedLook(file, "First");
        c.change(file, open);
        // Started after the scene is built, so the count below covers the mapping's messages
        // alone.
        VkTest::LogCapture log("Model.Project");
        const QString error = map();
        EXPECT_EQ(error, c.error);
        // The success flag must be set exactly when no error text is expected.
        EXPECT_EQ(mapped, c.error.isEmpty());
        if (!c.error.isEmpty()) {
            // A failure is logged once, with the same text the caller gets, behind the function
            // name.
            ASSERT_EQ(log.messages.size(), 1);
            EXPECT_TRUE(log.messages.first().startsWith(QStringLiteral("ERROR mapImportedProjectToCurrentProject():")));
            EXPECT_TRUE(log.messages.first().endsWith(QStringLiteral(": ") + c.error));
        }
    }
}

TEST_F(MappingTest, DissolvedPartGroupsFailAgainstACollapsedGroup)
{
    Scene file(*imported);
    importedLook(file, "First");
    // A part moved into another group makes the part trees differ.
    auto *moved = file.project.m_partTree->children.at(2);
    file.project.m_partTree->children.removeAt(2);
    moved->parent = nullptr;
    file.project.m_partTree->children.at(1)->insertChild(0, moved);
    open.m_partGroups.at(0)->collapsed = true;
    // The file's groups differ from the open project's, and the collapsed group still stops the
    // import and is named in the message.
    EXPECT_TRUE(map().contains(QStringLiteral("'Group 1' part group is collapsed")));
    // The tree and the groups are gone although the mapping failed, so a failed mapping can leave
    // the imported project altered and it should not be taken as untouched.
    EXPECT_FALSE(imported->m_partTree);
    EXPECT_TRUE(imported->m_partGroups.isEmpty());
}

TEST_F(MappingTest, EdgeCasesOfTheMapping)
{
    Scene file(*imported);
    // Two parts of the open project share an exporter identifier: the later wins.
    auto twin = PartSP::create();
    twin->zarnIdentifier = QStringLiteral("a");
    open.m_parts.append(twin);
    LookSP look = importedLook(file, "Twin");
    // A group state for a group the open project does not have.
    auto stray = PartGroupSP::create();
    // No group of the open project has this identifier, so the state has nothing to map to.
    stray->identifier = 99;
    look->partGroupStates.append(PartStateSP(new PartState(stray)));
    auto strayLight = LightSP::create();
    strayLight->identifier = 42;
    look->lightGroupStates.append(LightStateSP(new LightState(strayLight)));
    // A look without any state.
    LookSP empty(new Look);
    imported->m_looks.append(empty);

    // None of these oddities counts as an error; the stray group states are dropped from the look
    // instead.
    EXPECT_TRUE(map().isEmpty());
    EXPECT_EQ(look->partStates.first()->part, twin);
    for (const LookSP &l : {look, empty}) {
        for (const PartStateSP &s : l->partGroupStates)
            EXPECT_TRUE(open.m_partGroups.contains(s->part.staticCast<PartGroup>()));
        for (const LightStateSP &s : l->lightGroupStates)
            EXPECT_TRUE(open.m_lightGroups.contains(s->light));
        // Group states are completed to the open project's two part groups and one light group,
        // even in the look that had none. The states of single parts and lights are not filled in
        // the same way, as the last two checks show.
        EXPECT_EQ(l->partGroupStates.size(), 2);
        EXPECT_EQ(l->lightGroupStates.size(), 1);
    }
    EXPECT_TRUE(empty->partStates.isEmpty());
    EXPECT_TRUE(empty->lightStates.isEmpty());
}

class LooksArchiveTest : public ::testing::Test
{
protected:
    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

    static ArchiveEntries entries()
    {
        // The third entry has a zero byte in the middle, so its length of 10 is given explicitly:
        // one byte, "PNG", the zero and "bytes". Without it the data would end after four bytes,
        // and the check that binary content survives would be lost.
        return {{QStringLiteral("Project.xml"), QByteArray("<prax>looks</prax>")},
                {QStringLiteral("Assets.xml"), QByteArray("<prax>assets</prax>")},
                {QStringLiteral("Textures/5"), QByteArray("\x89PNG\0bytes", 10)}};
    }

    QTemporaryDir m_dir;
};

TEST_F(LooksArchiveTest, BothKindsHoldTheSameEntriesUnderTheirMagic)
{
    // Sorted by name, whereas entries() lists Project.xml first, so this is not the order in which
    // the entries are written.
    const std::list<std::string> expected{"Assets.xml", "Project.xml", "Textures/5"};
    // Leftovers of an earlier run must neither stop the export nor remain after it, which the loop
    // over the leftovers checks.
    writeDisk(path("out.lks~"), "stale");
    writeDisk(path("out.lks~tmp"), "stale");
    QString error;
    ASSERT_TRUE(writeLooksArchive(path("out.lks"), IOTarget::Looks, entries(), &error)) << error.toStdString();
    ASSERT_TRUE(writeLooksArchive(path("out.lkx"), IOTarget::LumidorLooks, entries(), &error)) << error.toStdString();
    // The first four bytes tell the two kinds apart, and they follow from the IOTarget passed in.
    EXPECT_EQ(readDisk(path("out.lks")).left(4), QByteArray("QMLK"));
    EXPECT_EQ(readDisk(path("out.lkx")).left(4), QByteArray("QMLD"));
    EXPECT_EQ(listEntries<LooksFile>(path("out.lks")), expected);
    EXPECT_EQ(listEntries<LumidorLooksFile>(path("out.lkx")), expected);
    for (const char *leftover : {"out.lks~", "out.lks~tmp", "out.lkx~tmp"})
        EXPECT_FALSE(QFileInfo::exists(path(leftover))) << leftover;

    // Checked from the outside: header, key, schema and every entry's bytes.
    const QString salt = QString::fromLatin1(BaseIO::keySalt());
    int n = 0;
    for (const auto &entry : entries()) {
        SCOPED_TRACE(entry.first.toStdString());
        // Numbered names are used because an entry name such as Textures/5 contains a slash and
        // would point into a folder that does not exist.
        const QString expectedFile = path("expected") + QString::number(n++);
        writeDisk(expectedFile, entry.second);
        for (const auto &kind : {std::make_pair("out.lks", "QMLK"), std::make_pair("out.lkx", "QMLD")}) {
            QProcess check;
            // Merging the channels puts the script's error output into the text shown when the
            // exit code is not 0.
            check.setProcessChannelMode(QProcess::MergedChannels);
            check.start(QStringLiteral(VK_PYTHON3),
                        {QStringLiteral(VK_ARCHIVE_CHECK_SCRIPT), QStringLiteral("check"), path(kind.first),
                         QString::fromLatin1(kind.second), salt, entry.first, expectedFile});
            // Also false if the process could not be started at all. The limit of 120000 ms is two
            // minutes for one run, and there are six runs: three entries in two archives.
            ASSERT_TRUE(check.waitForFinished(120000));
            EXPECT_EQ(check.exitCode(), 0) << kind.first << ": " << check.readAll().toStdString();
        }
    }
}

TEST_F(LooksArchiveTest, AnExistingTargetSurvivesAFailedExport)
{
    // The two cases fail at different moments. In the first, a non-empty folder stands where the
    // temporary archive should go, so nothing can be written. In the second, the path Textures/5
    // occurs twice, so the failure comes when the archive already holds three entries.
    struct
    {
        const char *name;
        std::function<void(const QString &target)> prepare;
        ArchiveEntries entries;
    } const cases[] = {
        {"the temporary archive cannot be created",
         [](const QString &target) { QDir().mkpath(target + QStringLiteral("~tmp/blocked")); }, entries()},
        {"an entry cannot be added",
         [](const QString &) {},
         entries() + ArchiveEntries{{QStringLiteral("Textures/5"), QByteArray("again")}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = path("keep.lkx");
        writeDisk(target, "the user's earlier export");
        c.prepare(target);
        QString error;
        EXPECT_FALSE(writeLooksArchive(target, IOTarget::LumidorLooks, c.entries, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(readDisk(target), QByteArray("the user's earlier export"));
        // Tests for a file and not for mere existence, because in the first case the folder made
        // by the test may still be there. The next line removes it so that the second case starts
        // without the obstacle.
        EXPECT_FALSE(QFileInfo(target + QStringLiteral("~tmp")).isFile());
        QDir(target + QStringLiteral("~tmp")).removeRecursively();
    }

    // A final rename that fails is reported, and what stands at the target stays.
    const QString folder = path("folder.lkx");
    // A folder with something in it cannot be replaced by a file, so the archive itself can be
    // written and only the last step fails.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));
    QString error;
    EXPECT_FALSE(writeLooksArchive(folder, IOTarget::LumidorLooks, entries(), &error));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/inside")));
    // The finished temporary archive must be removed as well when the rename fails.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("~tmp")));
    EXPECT_FALSE(writeLooksArchive(QString(), IOTarget::LumidorLooks, entries(), &error));
}

TEST_F(LooksArchiveTest, TexturesOfTheLooksAreCollectedOnce)
{
    auto texture = TextureSP::create();
    auto decal = TextureSP::create();
    auto other = TextureSP::create();
    auto withBoth = MaterialSP::create();
    withBoth->texture = texture;
    withBoth->decal = decal;
    auto sharing = MaterialSP::create();
    sharing->texture = texture;
    sharing->decal = other;
    auto plain = MaterialSP::create();
    auto part = PartSP::create();
    LookSP first(new Look);
    first->partStates = {PartStateSP(new PartState(part)), PartStateSP(new PartState(part))};
    first->partStates.at(0)->material = withBoth;
    first->partStates.at(1)->material = plain;
    LookSP second(new Look);
    second->partGroupStates = {PartStateSP(new PartState(part))};
    second->partGroupStates.at(0)->material = sharing;
    // The result follows the order of first use, with a material's texture before its decal: the
    // first look gives texture and decal, its plain material gives nothing, and the second look
    // repeats texture and adds other. Materials on group states count too, and a null look is
    // skipped.
    EXPECT_EQ(texturesUsedByLooks({first, second, LookSP()}), (QVector<TextureSP>{texture, decal, other}));
    EXPECT_TRUE(texturesUsedByLooks({}).isEmpty());
}

// The received file is opened read-only and refused unless its schema is
// exactly what the archive family writes.
TEST_F(LooksArchiveTest, ReceivedArchiveSchemaIsChecked)
{
    // Each statement is run on a freshly written, valid archive. The view still answers queries
    // like the table it replaces, and the index changes no data, yet both are refused, so being
    // readable is not enough to be accepted.
    struct
    {
        const char *name;
        const char *sql;
        bool accepted;
    } const cases[] = {
        {"as written", "", true},
        {"a view standing in for the files table",
         "ALTER TABLE files RENAME TO real_files; CREATE VIEW files AS SELECT * FROM real_files;", false},
        {"a trigger", "CREATE TRIGGER t AFTER INSERT ON files BEGIN DELETE FROM files; END;", false},
        {"an index", "CREATE INDEX i ON files(path);", false},
        {"another table", "CREATE TABLE other(x);", false},
        {"a files table of another shape",
         "DROP TABLE files; CREATE TABLE files (id INTEGER, path TEXT, data BLOB, extra TEXT);", false},
        {"no files table", "DROP TABLE files;", false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("received") + QString::number(n++) + QStringLiteral(".lkx");
        {
            // The inner block ends the writing object before the file is opened again, so the
            // check below sees what is on disk and not the state of a live connection.
            LumidorLooksFile archive(file.toStdString());
            std::string error;
            ASSERT_TRUE(archive.create(error)) << error;
            // The last argument is the length in bytes; "<prax/>" has 7.
            ASSERT_TRUE(archive.addFile(error, "Project.xml", "<prax/>", 7)) << error;
            char *message = nullptr;
            // Goes past the archive class straight to the database, because its interface has no
            // call here for changing the schema.
            ASSERT_EQ(sqlite3_exec(archive.databaseHandle(), c.sql, nullptr, nullptr, &message), SQLITE_OK)
                << (message ? message : "");
            archive.close();
        }
        LumidorLooksFile received(file.toStdString());
        QString error;
        EXPECT_EQ(openReceivedArchive(received, error), c.accepted) << error.toStdString();
        // A refused archive must be left closed, so a caller cannot go on reading from it by
        // mistake.
        EXPECT_EQ(received.isOpen(), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(received.isReadOnly());
            std::string reason;
            // Opening a received archive for reading must also block changes through the archive's
            // own interface, while its entries remain readable.
            EXPECT_FALSE(received.addFile(reason, "Extra", "x", 1));
            EXPECT_TRUE(received.fileExists("Project.xml"));
        } else {
            // The message ends with the path of the file, so the user can see which one was
            // refused.
            EXPECT_TRUE(error.endsWith(file)) << error.toStdString();
        }
    }

    // A looks file of the other kind does not open as a Lumidor looks file.
    ASSERT_TRUE(writeLooksArchive(path("other.lks"), IOTarget::Looks, entries(), nullptr));
    // The entries are the same as in a valid Lumidor file, but the file starts with QMLK instead
    // of QMLD.
    LumidorLooksFile wrongKind(path("other.lks").toStdString());
    QString error;
    EXPECT_FALSE(openReceivedArchive(wrongKind, error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
