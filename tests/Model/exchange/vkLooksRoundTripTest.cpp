/*
 * Builds a small product project with three looks, exports the looks through exportLooks(), and
 * imports them with importProject() into the same project or a differently built one. An import
 * yields a separate project whose look states point at the target's own parts and lights; the
 * caller then asks importAdditions() what the target lacks and appends that before the looks. The
 * success tests compare the result with the source, while the failure tests check that an existing
 * file or the open project stays as it was. The tests work in a temporary directory on a source
 * project that the fixture rebuilds for each of them.
 */
#include "Model/archive/vkPraxColorFile.h"
#include "Model/archive/vkProjectFile.h"
#include "Model/documents/vkXMLProjectReader.h"
#include "Model/documents/vkXMLProjectWriter.h"
#include "Model/exchange/vkLooksFile.h"
#include "Model/exchange/vkLumidorLooksFile.h"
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

#include "Model/vkProjectTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <list>
#include <string>

#include <sys/stat.h>

using namespace Prax;

namespace {

using VkTest::readDisk;
using VkTest::writeDisk;

// The explicit length is one escaped byte plus 24 characters. It has to follow any edit of the
// literal, because too small a number drops bytes and too large a one reads beyond it.
const QByteArray kChromeBytes("\x89PNG chrome texture bytes", 25);

// The small product of VkTest::buildProduct in one view, optionally with
// the materials and three looks that use them.
void buildProject(Project &project, bool lightsRegrouped, bool withLooks)
{
    project.m_name = QStringLiteral("Car");
    project.m_size = QSize(64, 32);
    auto view = ViewSP::create();
    view->name = view->zarnIdentifier = QStringLiteral("Front");
    view->identifier = 1;
    project.m_views.append(view);
    VkTest::buildProduct(project, lightsRegrouped);
    const auto &parts = project.m_parts;
    const auto &lights = project.m_lights;
    // Taken after buildProduct() has filled the light groups; last() on an empty list would be
    // invalid.
    const LightSP studio = project.m_lightGroups.last();

    if (!withLooks)
        return;
    auto texture = TextureSP::create();
    texture->identifier = 3;
    texture->name = QStringLiteral("Chrome");
    texture->filename = QStringLiteral("chrome.png");
    texture->fileData = kChromeBytes;
    project.m_textures.append(texture);
    auto swatch = SwatchSP::create();
    swatch->identifier = 1;
    swatch->name = QStringLiteral("Signal red");
    swatch->color = QColor(255, 0, 0);
    project.m_swatches.append(swatch);
    // The two materials reach their image data by different routes: chrome needs a texture, paint
    // needs a swatch. Together they show that an exported look brings both kinds of dependency
    // with it.
    auto chrome = MaterialSP::create();
    chrome->identifier = 1;
    chrome->name = QStringLiteral("Chrome");
    chrome->texture = texture;
    auto paint = MaterialSP::create();
    paint->identifier = 2;
    paint->name = QStringLiteral("Paint");
    paint->swatch = swatch;
    paint->color = swatch->color;
    project.m_materials = {chrome, paint};

    // The looks are created after the parts and lights are in the project, so that the state
    // lookups below find an entry for each object they dereference. createLook() does not add the
    // look to the project, hence the append.
    for (const char *name : {"Silver", "Red", "Night"}) {
        LookSP look = project.createLook();
        look->name = QString::fromLatin1(name);
        project.m_looks.append(look);
    }
    // Each look changes something different: Silver a part's material, Red a group's material and
    // a part's mute, Night a light and a light group. A state that lands on the wrong look or
    // object therefore shows up as a mismatch.
    project.m_looks.at(0)->stateForPart(parts.at(0))->material = chrome;
    project.m_looks.at(1)->stateForPart(project.m_partGroups.at(0))->material = paint;
    project.m_looks.at(1)->stateForPart(parts.at(3))->mute = true;
    project.m_looks.at(2)->stateForLight(lights.at(0))->intensity = 0.5f;
    // Night dims both the light and the group around it to one half. Where the group is dissolved,
    // the two factors have to combine to 0.5 x 0.5 = 0.25, which neither value alone could
    // produce.
    const LightStateSP night = project.m_looks.at(2)->stateForLight(studio);
    night->mute = true;
    night->intensity = 0.5f;
}

// GoogleTest constructs a new fixture object for each test, so tests may edit the source project
// or leave files behind without affecting one another.
class LooksRoundTripTest : public ::testing::Test
{
protected:
    LooksRoundTripTest() { buildProject(source, false, true); }

    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed
    // import is recorded but execution goes on, so callers assert on the returned pointer before
    // dereferencing it.
    QSharedPointer<Project> importInto(Project &target, const QString &file)
    {
        QSharedPointer<Project> imported;
        QString error;
        EXPECT_TRUE(target.importProject(file, imported, error)) << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        return imported;
    }

    // Removed with its contents when the fixture is destroyed, including the pipe and the folders
    // that some tests create in it.
    QTemporaryDir m_dir;
    // Declared after the directory and so destroyed before it: a project file that the source
    // still holds open is released before its directory is removed.
    Project source;
};

// Importing into the project that wrote the file is the case where each object can be matched, so
// nothing may be dissolved, duplicated or reset to a default.
TEST_F(LooksRoundTripTest, IntoTheSameProjectEveryStateMaps)
{
    // An empty look list means all looks: three come back here, whereas the list of one look at
    // the end of this test brings back one.
    ASSERT_TRUE(source.exportLooks(path("looks.lkx"), IOTarget::LumidorLooks, {}));
    const QSharedPointer<Project> imported = importInto(source, path("looks.lkx"));
    ASSERT_TRUE(imported);
    ASSERT_EQ(imported->m_looks.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const LookSP &look = imported->m_looks.at(i);
        const LookSP &original = source.m_looks.at(i);
        SCOPED_TRACE(original->name.toStdString());
        EXPECT_EQ(look->name, original->name);
        // Fatal on a size mismatch, since the loop below indexes both lists with the same
        // position.
        ASSERT_EQ(look->partStates.size(), original->partStates.size());
        for (int s = 0; s < look->partStates.size(); ++s) {
            // Compares shared pointers, not names: the imported states have to refer to the very
            // part and material objects of the target project, not to equal copies.
            EXPECT_EQ(look->partStates.at(s)->part, original->partStates.at(s)->part);
            EXPECT_EQ(look->partStates.at(s)->material, original->partStates.at(s)->material);
            EXPECT_EQ(look->partStates.at(s)->mute, original->partStates.at(s)->mute);
        }
        ASSERT_EQ(look->partGroupStates.size(), 2);
        for (const PartGroupSP &group : source.m_partGroups)
            EXPECT_EQ(look->stateForPart(group)->material, original->stateForPart(group)->material);
        ASSERT_EQ(look->lightStates.size(), 3);
        for (const LightSP &light : source.m_lights)
            EXPECT_FLOAT_EQ(look->stateForLight(light)->intensity, original->stateForLight(light)->intensity);
        ASSERT_EQ(look->lightGroupStates.size(), 1);
        // Looked up with the source's own group object, so a non-null result already proves that
        // the imported state was bound to that group.
        const LightStateSP studio = look->stateForLight(source.m_lightGroups.first());
        ASSERT_TRUE(studio);
        EXPECT_EQ(studio->mute, original->stateForLight(source.m_lightGroups.first())->mute);
    }
    // The groups were kept, and the file's materials are the project's own.
    EXPECT_TRUE(imported->m_lightTree && imported->m_partTree);
    // The vectors hold shared pointers, so equality means the same material objects in the same
    // order.
    EXPECT_EQ(imported->m_materials, source.m_materials);
    const Project::ImportAdditions additions = source.importAdditions(*imported);
    EXPECT_TRUE(additions.materials.isEmpty() && additions.textures.isEmpty() && additions.swatches.isEmpty());
    // Importing alone does not add looks to the target; that step is left to the caller.
    EXPECT_TRUE(source.m_looks.size() == 3);

    // A chosen look alone.
    ASSERT_TRUE(source.exportLooks(path("night.lkx"), IOTarget::LumidorLooks, {source.m_looks.at(2)}));
    const QSharedPointer<Project> night = importInto(source, path("night.lkx"));
    ASSERT_EQ(night->m_looks.size(), 1);
    EXPECT_EQ(night->m_looks.first()->name, QStringLiteral("Night"));
}

// When the target groups its lights differently, the group states of the file have no counterpart,
// and their effect has to be folded into the individual lights.
TEST_F(LooksRoundTripTest, IntoAProjectWithAnotherLightTreeTheLightGroupsDissolve)
{
    ASSERT_TRUE(source.exportLooks(path("looks.lkx"), IOTarget::LumidorLooks, {}));
    Project regrouped;
    // Same product with another light grouping and without looks or materials of its own.
    buildProject(regrouped, true, false);
    const QSharedPointer<Project> imported = importInto(regrouped, path("looks.lkx"));
    ASSERT_TRUE(imported);
    // The trees are judged separately: the light grouping differs and is dropped, while the part
    // grouping still matches and is kept.
    EXPECT_FALSE(imported->m_lightTree);
    EXPECT_TRUE(imported->m_partTree);
    const LookSP night = imported->m_looks.at(2);
    // Both lights were in the muted studio group at half intensity in the file.
    const LightStateSP key = night->stateForLight(regrouped.m_lights.at(0));
    const LightStateSP fill = night->stateForLight(regrouped.m_lights.at(1));
    const LightStateSP rim = night->stateForLight(regrouped.m_lights.at(2));
    ASSERT_TRUE(key && fill && rim);
    // The key light had 0.5 of its own inside a group at 0.5, giving 0.25. The fill light had the
    // default 1.0 and ends at 0.5. Both also take over the mute of the group.
    EXPECT_FLOAT_EQ(key->intensity, 0.25f);
    EXPECT_TRUE(key->mute);
    EXPECT_FLOAT_EQ(fill->intensity, 0.5f);
    EXPECT_TRUE(fill->mute);
    // The rim light was outside the studio group, so it keeps its defaults.
    EXPECT_FLOAT_EQ(rim->intensity, 1.0f);
    EXPECT_FALSE(rim->mute);
    // The target's own group receives default values in each look. Were the group's 0.5 or its
    // mute kept here too, it would act a second time on lights that have already absorbed it.
    for (const LookSP &look : imported->m_looks) {
        ASSERT_EQ(look->lightGroupStates.size(), 1);
        EXPECT_EQ(look->lightGroupStates.first()->light, regrouped.m_lightGroups.first());
        EXPECT_FALSE(look->lightGroupStates.first()->mute);
        EXPECT_FLOAT_EQ(look->lightGroupStates.first()->intensity, 1.0f);
    }
}

// Checks the exported archives with a separate script instead of this program's own reader, so
// that a mistake shared by writer and reader cannot cancel itself out.
TEST_F(LooksRoundTripTest, ExportedArchivePassesTheOutsideCheck)
{
    ASSERT_TRUE(source.exportLooks(path("looks.lkx"), IOTarget::LumidorLooks, {source.m_looks.at(0)}));
    ASSERT_TRUE(source.exportLooks(path("looks.lks"), IOTarget::Looks, {source.m_looks.at(0)}));

    QBuffer projectXml;
    projectXml.open(QIODevice::ReadWrite);
    // Produces the expected plain documents directly from the writer. The project document is
    // limited to the one exported look, as in the exports above; writeAssets() takes no look list.
    XMLProjectWriter(&source).writeProject(&projectXml, false, nullptr, {source.m_looks.at(0)});
    QBuffer assetsXml;
    assetsXml.open(QIODevice::ReadWrite);
    XMLProjectWriter(&source).writeAssets(&assetsXml, nullptr);
    writeDisk(path("Project.xml"), projectXml.data());
    writeDisk(path("Assets.xml"), assetsXml.data());
    // The archive entry is called Textures/3, but on disk a slash would require a subdirectory, so
    // the reference file uses a dash.
    writeDisk(path("Textures-3"), kChromeBytes);

    const QString salt = QString::fromLatin1(BaseIO::keySalt());
    // Runs the script six times, for two archive kinds with three entries each. The second string
    // of a pair is the four-letter tag handed to the script for that kind.
    for (const auto &kind : {std::make_pair("looks.lkx", "QMLD"), std::make_pair("looks.lks", "QMLK")}) {
        for (const auto &entry : {std::make_pair("Project.xml", "Project.xml"),
                                  std::make_pair("Assets.xml", "Assets.xml"), std::make_pair("Textures/3", "Textures-3")}) {
            SCOPED_TRACE(std::string(kind.first) + " " + entry.first);
            QProcess check;
            // Merges the error output into the standard output, so that readAll() below shows the
            // script's complete message on failure.
            check.setProcessChannelMode(QProcess::MergedChannels);
            check.start(QStringLiteral(VK_PYTHON3),
                        {QStringLiteral(VK_ARCHIVE_CHECK_SCRIPT), QStringLiteral("check"), path(kind.first),
                         QString::fromLatin1(kind.second), salt, QString::fromLatin1(entry.first),
                         path(entry.second)});
            // Waits up to two minutes. The assertion is fatal because an exit code means nothing
            // before the process has finished.
            ASSERT_TRUE(check.waitForFinished(120000));
            EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
        }
    }
    // Nothing but the documents and the one texture.
    LumidorLooksFile archive(path("looks.lkx").toStdString());
    std::string error;
    ASSERT_TRUE(archive.open(error, true)) << error;
    std::list<std::string> entries;
    ASSERT_TRUE(archive.listFiles(error, entries));
    // Sorted before comparing, so the test does not depend on the order in which the archive lists
    // its entries.
    entries.sort();
    EXPECT_EQ(entries, (std::list<std::string>{"Assets.xml", "Project.xml", "Textures/3"}));
}

// An export must either complete or leave the old file untouched. Both ways of failing are
// provoked over an existing target, one at the temporary file and one while entries are being
// written.
TEST_F(LooksRoundTripTest, AnExistingTargetSurvivesAFailedExport)
{
    const QString target = path("keep.lkx");
    // In the first case a directory that itself contains a directory occupies the temporary name,
    // so it can neither be opened as a file nor removed as an empty directory.
    struct
    {
        const char *name;
        std::function<void()> prepare;
        std::function<void()> undo;
    } const cases[] = {
        {"the temporary file is blocked", [&] { QDir().mkpath(target + QStringLiteral("~tmp/x")); },
         [&] { QDir(target + QStringLiteral("~tmp")).removeRecursively(); }},
        // Two textures claiming one entry: the second cannot be written.
        {"two textures with one identifier",
         [&] {
             auto twin = TextureSP::create();
             twin->identifier = 3;
             twin->fileData = "other bytes";
             // The twin is attached only as a decal and is not added to the project's textures, so
             // the export meets it through the paint material. Its identifier equals that of the
             // chrome texture.
             source.m_materials.at(1)->decal = twin;
         },
         [&] { source.m_materials.at(1)->decal.reset(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so that the comparison after the failed export starts from
        // known content.
        writeDisk(target, "earlier export");
        c.prepare();
        EXPECT_FALSE(source.exportLooks(target, IOTarget::LumidorLooks, {}));
        EXPECT_EQ(readDisk(target), QByteArray("earlier export"));
        c.undo();
    }
    // With both obstacles undone the same call succeeds, which shows that the failures came from
    // the obstacles. The temporary file must be gone afterwards.
    ASSERT_TRUE(source.exportLooks(target, IOTarget::LumidorLooks, {}));
    EXPECT_EQ(readDisk(target).left(4), QByteArray("QMLD"));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("~tmp")));
    EXPECT_FALSE(source.exportLooks(QString(), IOTarget::LumidorLooks, {}));
}

TEST_F(LooksRoundTripTest, ExportRefusesToReplaceTheProjectsOwnFile)
{
    {
        PraxColorFile archive(path("Car.pxi").toStdString());
        std::string error;
        ASSERT_TRUE(archive.create(error)) << error;
        // Closed before the project opens the same path, so that two handles do not compete for
        // it.
        archive.close();
    }
    QString error;
    ASSERT_TRUE(source.open(path("Car.pxi"), error, false)) << error.toStdString();
    // Read after opening, so that only changes made by the refused export could show up as a
    // difference.
    const QByteArray before = readDisk(path("Car.pxi"));
    EXPECT_FALSE(source.exportLooks(path("Car.pxi"), IOTarget::LumidorLooks, {}));
    EXPECT_EQ(readDisk(path("Car.pxi")), before);
}

// Each unusable input has to be refused with a message, while the project that asked for the
// import keeps its looks.
TEST_F(LooksRoundTripTest, ImportFailuresKeepTheOpenProject)
{
    ASSERT_TRUE(source.exportLooks(path("other-kind.lks"), IOTarget::Looks, {}));
    {
        LumidorLooksFile archive(path("no-assets.lkx").toStdString());
        std::string error;
        ASSERT_TRUE(archive.create(error));
        // The last argument is the byte count of the text: 7 for this one, 14 for the truncated
        // document further down.
        ASSERT_TRUE(archive.addFile(error, "Project.xml", "<prax/>", 7));
        archive.close();
    }
    {
        LumidorLooksFile archive(path("empty-assets.lkx").toStdString());
        std::string error;
        ASSERT_TRUE(archive.create(error));
        // An entry of zero length does exist in the archive, unlike in the case before it, yet
        // both are expected to give the same message.
        ASSERT_TRUE(archive.addFile(error, "Assets.xml", "", 0));
        ASSERT_TRUE(archive.addFile(error, "Project.xml", "<prax/>", 7));
        archive.close();
    }
    {
        LumidorLooksFile archive(path("broken.lkx").toStdString());
        std::string error;
        ASSERT_TRUE(archive.create(error));
        ASSERT_TRUE(archive.addFile(error, "Assets.xml", "<prax><project", 14));
        ASSERT_TRUE(archive.addFile(error, "Project.xml", "<prax/>", 7));
        archive.close();
    }
    const QString corrupted = QStringLiteral("LKX is corrupted, some assets are missing!");
    // Refused before the archive opens them: a pipe would block its reader.
    ASSERT_EQ(mkfifo(QFile::encodeName(path("pipe.lkx")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(path("folder.lkx")));
    // An empty expected error means that some message is required but its wording is not checked.
    struct
    {
        const char *name;
        QString file;
        QString error;
    } const cases[] = {
        {"no path", QString(), QStringLiteral("Cannot import, invalid file name!")},
        {"missing file", path("missing.lkx"), QString()},
        {"a looks file of the other kind", path("other-kind.lks"), QString()},
        {"no assets document", path("no-assets.lkx"), corrupted},
        {"an empty assets document", path("empty-assets.lkx"), corrupted},
        {"assets that do not parse", path("broken.lkx"), QString()},
        {"a pipe", path("pipe.lkx"),
         QStringLiteral("Cannot import, %1 is not a readable regular file.").arg(path("pipe.lkx"))},
        {"a folder", path("folder.lkx"),
         QStringLiteral("Cannot import, %1 is not a readable regular file.").arg(path("folder.lkx"))},
    };
    const int looksBefore = source.m_looks.size();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QSharedPointer<Project> imported;
        QString error;
        EXPECT_FALSE(source.importProject(c.file, imported, error));
        // A failed import still hands back a project object, so callers have to go by the return
        // value and not by the pointer.
        EXPECT_TRUE(imported);
        if (c.error.isEmpty())
            EXPECT_FALSE(error.isEmpty());
        else
            EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(source.m_looks.size(), looksBefore);
}

// The caller adds what the imported looks need, then the looks; saved and
// read back, a look keeps its material with its texture and swatch.
TEST_F(LooksRoundTripTest, ImportedLookKeepsItsMaterialAfterSaveAndReopen)
{
    ASSERT_TRUE(source.exportLooks(path("looks.lkx"), IOTarget::LumidorLooks, {}));
    // The source's texture now lives only in the looks file.
    source.m_textures.last()->fileData = QByteArray();

    {
        PraxColorFile archive(path("Bare.pxi").toStdString());
        std::string error;
        ASSERT_TRUE(archive.create(error)) << error;
        archive.close();
    }
    Project bare;
    buildProject(bare, false, false);
    // The file's texture identifier is taken here, so the import renumbers it.
    auto leather = TextureSP::create();
    leather->identifier = 3;
    leather->name = QStringLiteral("Leather");
    leather->filename = QStringLiteral("leather.png");
    bare.m_textures.append(leather);
    QString error;
    ASSERT_TRUE(bare.open(path("Bare.pxi"), error, false)) << error.toStdString();
    const QSharedPointer<Project> imported = importInto(bare, path("looks.lkx"));
    ASSERT_TRUE(imported);

    // Reports what the imported looks use and the target lacks. The target has neither materials
    // nor swatches, and its leather texture is a different one, so nothing can be matched.
    const Project::ImportAdditions additions = bare.importAdditions(*imported);
    ASSERT_EQ(additions.materials.size(), 2);
    ASSERT_EQ(additions.textures.size(), 1);
    ASSERT_EQ(additions.swatches.size(), 1);
    EXPECT_EQ(additions.textures.first()->fileData, kChromeBytes);
    EXPECT_NE(additions.textures.first()->identifier, 3);
    // The additions go in along with the looks: a look whose material is absent from the project
    // would refer to something the assets document does not list.
    bare.m_materials += additions.materials;
    bare.m_textures += additions.textures;
    bare.m_swatches += additions.swatches;
    bare.m_looks += imported->m_looks;

    QBuffer projectXml;
    projectXml.open(QIODevice::ReadWrite);
    ASSERT_TRUE(XMLProjectWriter(&bare).writeProject(&projectXml, false, nullptr));
    QBuffer assetsXml;
    assetsXml.open(QIODevice::ReadWrite);
    ASSERT_TRUE(XMLProjectWriter(&bare).writeAssets(&assetsXml, nullptr));
    // Both documents are generated in memory before either is written, so a failure in the writer
    // stops the test with the archive still unchanged.
    ASSERT_TRUE(bare.m_projectFile->writeFile(QStringLiteral("Project.xml"), projectXml.data()));
    ASSERT_TRUE(bare.m_projectFile->writeFile(QStringLiteral("Assets.xml"), assetsXml.data()));
    bare.saveTextures(nullptr);
    // Releases the archive before another project opens the same path.
    bare.m_projectFile.reset();

    Project reopened;
    ASSERT_TRUE(reopened.open(path("Bare.pxi"), error, true)) << error.toStdString();
    // Constructing the reader already does the reading, so the error state can be checked straight
    // away.
    XMLProjectReader reader(&reopened, path("Bare.pxi"), false);
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    ASSERT_EQ(reopened.m_looks.size(), 3);
    const LookSP silver = reopened.m_looks.at(0);
    EXPECT_EQ(silver->name, QStringLiteral("Silver"));
    const MaterialSP chrome = silver->partStates.at(0)->material;
    ASSERT_TRUE(chrome);
    EXPECT_EQ(chrome->name, QStringLiteral("Chrome"));
    ASSERT_TRUE(chrome->texture);
    // Reads the bytes through the renumbered texture, so a mix-up with the leather texture that
    // holds identifier 3 would be noticed here.
    EXPECT_EQ(reopened.m_projectFile->readTexture(chrome->texture), kChromeBytes);
    const MaterialSP paint = reopened.m_looks.at(1)->stateForPart(reopened.m_partGroups.at(0))->material;
    ASSERT_TRUE(paint);
    EXPECT_EQ(paint->name, QStringLiteral("Paint"));
    ASSERT_TRUE(paint->swatch);
    EXPECT_EQ(paint->swatch->color, QColor(255, 0, 0));
}

} // namespace
