/*
 * Generates one small project archive for the whole suite, opens it again with the application's
 * own classes, and compares what comes back with the scene description and the tables of
 * ProjectBuilder. Each reading test opens the shared archive into a Prax::Project of its own, so
 * nothing it does to the project reaches the next one. Other tests render the passes again for an
 * external check script, write the scene a second time to compare bytes, and stop or misdirect a
 * write to see that nothing is left behind. The shared archive and scene have to stay unchanged,
 * since later tests read them.
 */
#include "vkPassRenderer.h"
#include "vkProjectArchive.h"
#include "vkProjectBuilder.h"
#include "vkSceneDescription.h"

#include "Model/archive/vkBaseIO.h"
#include "Model/archive/vkProjectFile.h"
#include "Model/documents/vkXMLProjectReader.h"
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
#include "Model/project/vkProject.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>

using namespace ProjectGen;

namespace {

// A null entry becomes "<null>" instead of a crash, so a failed comparison shows where in the list
// the hole is.
template <class T>
QStringList namesOf(const QVector<T> &objects)
{
    QStringList names;
    for (const T &object : objects)
        names.append(object ? object->name : QStringLiteral("<null>"));
    return names;
}

// Identifiers in ascending order: trees hold every object once, in their
// own display order.
template <class T>
QVector<int> sortedIds(const QVector<T> &objects)
{
    QVector<int> ids;
    // A null entry counts as -1, which makes the lists differ instead of ending the run.
    for (const T &object : objects)
        ids.append(object ? object->identifier : -1);
    std::sort(ids.begin(), ids.end());
    return ids;
}

QStringList strings(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QString::fromLatin1(text));
    return list;
}

// A file that cannot be opened gives an empty array, the same as an empty file, so a caller that
// cares has to make sure the file exists.
QByteArray readDisk(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opens an archive as the application does: the project file, then both
// documents through the reader.
bool openProject(const QString &path, Prax::Project *project, QString *error)
{
    if (!project->open(path, *error, true))
        return false;
    // The constructor reads the documents, so the error state can be asked for right after it and
    // no further call is needed.
    Prax::XMLProjectReader reader(project, path, false);
    if (reader.hasError()) {
        *error = QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString());
        return false;
    }
    return true;
}

// One small project shared by the tests: generating it is the slow part.
class ProjectArchiveTest : public ::testing::Test
{
protected:
    // Runs once, before the first test. A failure is not asserted here but kept in s_generated and
    // s_error, so that each test's SetUp can report it with the reason.
    static void SetUpTestSuite()
    {
        s_folder = new QTemporaryDir;
        s_scene = new SceneDescription;
        GenOptions options;
        options.size = QSize(64, 48);
        options.viewCount = 1;
        options.frameCount = 2;
        options.partCount = 8;  // the bottle and one bead, so every part group exists
        options.lightCount = 4;
        QString error;
        // The archive is written only if the scene could be made. Otherwise the second half is
        // skipped and the error text still tells why the first one failed.
        s_generated = SceneDescription::make(options, s_scene, &error)
                      && ProjectArchive::write(*s_scene, archivePath(), &error);
        s_error = new QString(error);
    }

    // Deleting the temporary folder also removes the archive in it, together with the other files
    // the tests wrote there.
    static void TearDownTestSuite()
    {
        delete s_folder;
        delete s_scene;
        delete s_error;
    }

    // Fails each test with the generator's own message and skips its body, which would otherwise
    // work on an archive that is not there.
    void SetUp() override { ASSERT_TRUE(s_generated) << s_error->toStdString(); }

    // Needs s_folder, so it can be called only between the set-up and the tear-down of the suite.
    static QString archivePath() { return s_folder->filePath(QStringLiteral("Generated.pxi")); }

    // Plain pointers, so that the objects are made and destroyed within the suite and not during
    // the start or exit of the program.
    static QTemporaryDir *s_folder;
    static SceneDescription *s_scene;
    static QString *s_error;
    static bool s_generated;
};

QTemporaryDir *ProjectArchiveTest::s_folder = nullptr;
SceneDescription *ProjectArchiveTest::s_scene = nullptr;
QString *ProjectArchiveTest::s_error = nullptr;
bool ProjectArchiveTest::s_generated = false;

} // namespace

TEST_F(ProjectArchiveTest, ReopenedProjectHoldsTheExportersDescription)
{
    Prax::Project project;
    QString error;
    ASSERT_TRUE(openProject(archivePath(), &project, &error)) << error.toStdString();
    const SceneDescription &scene = *s_scene;

    EXPECT_EQ(project.m_name, scene.project.name);
    EXPECT_EQ(project.m_creator, scene.project.creator);
    EXPECT_EQ(project.m_exporter, scene.project.exporter);
    EXPECT_EQ(project.m_exportedFrom, scene.project.exportedFrom);
    EXPECT_EQ(project.m_exporterVersion, scene.project.exporterVersion);
    EXPECT_EQ(project.m_zrnName, scene.project.zrnName);
    EXPECT_EQ(project.m_size, QSize(64, 48));
    EXPECT_FALSE(project.isDepthInverted());
    // Stored, so opening never has to measure the depth pass.
    EXPECT_GT(project.m_maxDepth, 5.0f);

    // The count is asserted and not just expected, because first() on an empty vector is
    // undefined. The loops below rely on their size checks in the same way.
    ASSERT_EQ(project.m_views.size(), 1);
    const Prax::ViewSP view = project.m_views.first();
    EXPECT_EQ(view->identifier, 1);
    EXPECT_EQ(view->name, QStringLiteral("Front"));
    EXPECT_EQ(view->zarnIdentifier, QStringLiteral("Front"));
    EXPECT_EQ(view->startFrame, 1);
    EXPECT_EQ(view->endFrame, 2);

    // Parts are compared by index, so the archive has to keep their order as well as their
    // content.
    ASSERT_EQ(project.m_parts.size(), scene.parts.size());
    for (int i = 0; i < scene.parts.size(); ++i) {
        const PartDesc &expected = scene.parts.at(i);
        const Prax::PartSP &part = project.m_parts.at(i);
        SCOPED_TRACE(expected.name.toStdString());
        EXPECT_EQ(part->identifier, expected.identifier);
        EXPECT_EQ(part->name, expected.name);
        EXPECT_EQ(part->zarnIdentifier, expected.zarnIdentifier);
        EXPECT_EQ(part->generatedFrom, expected.generatedFrom);
        // Opacity is compared with a tolerance because a float need not come back bit for bit
        // after being written and read.
        EXPECT_NEAR(part->opacity, expected.opacity, 1e-5f);
    }
    ASSERT_EQ(project.m_lights.size(), scene.lights.size());
    for (int i = 0; i < scene.lights.size(); ++i) {
        const LightDesc &expected = scene.lights.at(i);
        const Prax::LightSP &light = project.m_lights.at(i);
        SCOPED_TRACE(expected.name.toStdString());
        EXPECT_EQ(light->identifier, expected.identifier);
        EXPECT_EQ(light->name, expected.name);
        EXPECT_EQ(light->zarnIdentifier, expected.zarnIdentifier);
        EXPECT_EQ(light->generatedFrom, expected.generatedFrom);
    }
}

TEST_F(ProjectArchiveTest, ReopenedProjectHoldsTheUserData)
{
    Prax::Project project;
    QString error;
    ASSERT_TRUE(openProject(archivePath(), &project, &error)) << error.toStdString();

    // Entry 0 is the "None" texture, so the two generated ones are found at 1 and 2 here and in
    // the checks further down.
    EXPECT_EQ(namesOf(project.m_textures), strings({"None", "Stripes", "Logo"}));
    EXPECT_EQ(project.m_textures.value(1)->filename, QString::fromLatin1(ProjectBuilder::kStripesTextureFile));
    EXPECT_EQ(project.m_textures.value(2)->filename, QString::fromLatin1(ProjectBuilder::kLogoTextureFile));
    EXPECT_EQ(namesOf(project.m_swatches), strings({"Ocean Blue", "Mint", "Signal Red"}));

    // Each part brings a material of its own name, in part order, and the seven shared ones
    // follow: 8 + 7 = 15 with the parts of this scene.
    QStringList materials = namesOf(project.m_parts);
    materials += strings({"Ocean Blue", "Mint", "Signal Red", "Amber", "Brushed Steel", "Striped Label", "Logo Label"});
    ASSERT_EQ(namesOf(project.m_materials), materials);
    // Gives null for an unknown name. The names asked for below were all asserted just above, so
    // these lookups find something.
    auto material = [&project](const char *name) {
        for (const Prax::MaterialSP &m : project.m_materials) {
            if (m->name == QLatin1String(name))
                return m;
        }
        return Prax::MaterialSP();
    };
    ASSERT_TRUE(material("Striped Label")->texture);
    // Compares pointers, not contents: the material has to refer to the texture object in the
    // project's list and not to a copy of it.
    EXPECT_EQ(material("Striped Label")->texture, project.m_textures.at(1));
    ASSERT_TRUE(material("Logo Label")->decal);
    EXPECT_EQ(material("Logo Label")->decal, project.m_textures.at(2));
    EXPECT_EQ(material("Ocean Blue")->swatch, project.m_swatches.at(0));
    EXPECT_TRUE(material("Amber")->overrideReflectivity);

    // Groups number on after the objects, so no number names two things.
    EXPECT_EQ(namesOf(project.m_partGroups), strings({"Bottle", "Pump", "Beads"}));
    QSet<int> ids;
    for (const Prax::PartSP &part : project.m_parts)
        ids.insert(part->identifier);
    for (const Prax::PartGroupSP &group : project.m_partGroups)
        ids.insert(group->identifier);
    // A set drops repeats, so the sizes agree only if no number is used twice among the parts,
    // among the groups or across both: 8 + 3 = 11 here.
    EXPECT_EQ(ids.size(), project.m_parts.size() + project.m_partGroups.size());
    EXPECT_TRUE(project.m_partGroups.at(2)->collapsed);
    EXPECT_EQ(namesOf(project.m_lightGroups), strings({"Studio", "Effects"}));

    ASSERT_TRUE(project.m_partTree);
    EXPECT_EQ(sortedIds(project.m_partTree->collectItems()), sortedIds(project.m_parts));
    QVector<Prax::PartGroupSP> groups = project.m_partTree->collectGroups();
    EXPECT_EQ(namesOf(groups), strings({"Bottle", "Pump", "Beads"}));
    // The pump's group sits inside the bottle's.
    const Prax::Project::PartTree *pumpNode = Prax::Project::PartTree::findNode(project.m_partTree.data(), project.m_partGroups.at(1).data());
    ASSERT_TRUE(pumpNode);
    // The list of groups above is flat and would look the same without nesting, so the parent is
    // checked through the tree's node.
    EXPECT_EQ(pumpNode->parent->groupObject, project.m_partGroups.at(0));
    ASSERT_TRUE(project.m_lightTree);
    EXPECT_EQ(sortedIds(project.m_lightTree->collectItems()), sortedIds(project.m_lights));
    EXPECT_EQ(project.m_lightTree->collectGroups(), project.m_lightGroups);
    ASSERT_TRUE(project.m_materialTree);
    EXPECT_EQ(sortedIds(project.m_materialTree->collectItems()), sortedIds(project.m_materials));

    ASSERT_EQ(project.m_filters.size(), 1);
    EXPECT_EQ(project.m_filters.first()->name, QString::fromLatin1(ProjectBuilder::kFilterName));
    ASSERT_EQ(project.m_filters.first()->effects.size(), 1);
    EXPECT_EQ(project.m_filters.first()->effects.first()->zarnIdentifier, QString::fromLatin1(ProjectBuilder::kEffectType));

    auto part = [&project](const char *ident) {
        for (const Prax::PartSP &p : project.m_parts) {
            if (p->zarnIdentifier == QLatin1String(ident))
                return p;
        }
        return Prax::PartSP();
    };
    // Order counts here too: the part's own material comes first and the alternatives follow.
    EXPECT_EQ(namesOf(part("Label")->validMaterials), strings({"Label", "Striped Label", "Logo Label"}));
    EXPECT_EQ(namesOf(part("Cap")->validMaterials), strings({"Cap", "Ocean Blue", "Signal Red", "Brushed Steel"}));
    EXPECT_TRUE(part("Neck")->locked);
    EXPECT_TRUE(part("Neck")->effectiveLocked);
    EXPECT_FALSE(part("Cap")->locked);
    EXPECT_TRUE(project.m_lights.at(2)->locked);
    EXPECT_FALSE(project.m_lights.at(0)->locked);
}

TEST_F(ProjectArchiveTest, ReopenedProjectHoldsEveryLook)
{
    Prax::Project project;
    QString error;
    ASSERT_TRUE(openProject(archivePath(), &project, &error)) << error.toStdString();

    QStringList lookNames;
    for (const char *name : ProjectBuilder::kLookNames)
        lookNames.append(QString::fromLatin1(name));
    ASSERT_EQ(namesOf(project.m_looks), lookNames);
    for (int i = 0; i < project.m_looks.size(); ++i)
        EXPECT_EQ(project.m_looks.at(i)->identifier, i + 1);
    const Prax::LookSP original = Prax::Look::getOriginalLook(project.m_looks);
    ASSERT_TRUE(original);
    EXPECT_EQ(original->name, QStringLiteral("Original"));
    ASSERT_TRUE(project.m_lookTree);
    EXPECT_EQ(sortedIds(project.m_lookTree->collectItems()), sortedIds(project.m_looks));

    // The working look is not in m_looks, which is why the loop below adds it to the list by hand.
    const Prax::LookSP working = project.workingLook();
    EXPECT_EQ(working->identifier, 0);
    EXPECT_EQ(working->name, Prax::Look::kWorkingLookName);

    for (const Prax::LookSP &look : project.m_looks + QVector<Prax::LookSP>{working}) {
        SCOPED_TRACE(look->name.toStdString());
        // The states run parallel to the project's lists: state i belongs to part i, and likewise
        // for the lights. The sizes are asserted first because the loops index both lists
        // together.
        ASSERT_EQ(look->partStates.size(), project.m_parts.size());
        ASSERT_EQ(look->partGroupStates.size(), project.m_partGroups.size());
        ASSERT_EQ(look->lightStates.size(), project.m_lights.size());
        ASSERT_EQ(look->lightGroupStates.size(), project.m_lightGroups.size());
        for (int i = 0; i < project.m_parts.size(); ++i) {
            EXPECT_EQ(look->partStates.at(i)->part, project.m_parts.at(i));
            EXPECT_TRUE(look->partStates.at(i)->material) << "every part is dressed";
        }
        for (int i = 0; i < project.m_lights.size(); ++i)
            EXPECT_EQ(look->lightStates.at(i)->light, project.m_lights.at(i));
        EXPECT_EQ(look->filter, project.m_filters.first());
    }
    // The working look starts out dressed like the original, part for part. Its sizes were
    // asserted in the loop above.
    for (int i = 0; i < project.m_parts.size(); ++i)
        EXPECT_EQ(working->partStates.at(i)->material, original->partStates.at(i)->material);

    // Searches the part states and then the group states, by identifier or by name, so a group
    // such as "Beads" can be asked for like a part. An empty string means the state has no
    // material, and "<no state>" means that nothing matched.
    auto materialOf = [](const Prax::LookSP &look, const char *ident) {
        for (const Prax::PartStateSP &state : look->partStates + look->partGroupStates) {
            if (state->part->zarnIdentifier == QLatin1String(ident) || state->part->name == QLatin1String(ident))
                return state->material ? state->material->name : QString();
        }
        return QStringLiteral("<no state>");
    };
    // The look column is an index into m_looks and kLookNames, not an identifier: the row {2,
    // "Liquid", "Amber"} is about the look with identifier 3.
    const struct {
        int look;
        const char *part;
        const char *material;
    } dressed[] = {
        {0, "Cap", "Cap"},
        {1, "Cap", "Ocean Blue"},
        {1, "Label", "Logo Label"},
        {2, "Liquid", "Amber"},
        {2, "Beads", "Amber"},
        {3, "Label", "Striped Label"},
        {3, "Cap", "Brushed Steel"},
    };
    for (const auto &d : dressed) {
        SCOPED_TRACE(std::string(ProjectBuilder::kLookNames[d.look]) + " / " + d.part);
        EXPECT_EQ(materialOf(project.m_looks.at(d.look), d.part), QString::fromLatin1(d.material));
    }

    const Prax::LookSP sunset = project.m_looks.at(2);
    EXPECT_TRUE(sunset->lightStates.at(1)->mute);
    EXPECT_FALSE(original->lightStates.at(1)->mute);
    const QColor warm = sunset->lightStates.at(0)->color;
    // Red has to be more than twice blue, so with blue at 0.3 it must exceed 0.6. This checks the
    // tone without fixing the exact colour.
    EXPECT_GT(warm.redF(), warm.blueF() * 2);
    EXPECT_FLOAT_EQ(sunset->lightStates.at(0)->intensity, 1.2f);
    EXPECT_NE(project.m_looks.at(1)->lightStates.at(0)->color, original->lightStates.at(0)->color);
}

TEST_F(ProjectArchiveTest, EveryPassTextureAndThumbnailEntryIsStored)
{
    Prax::Project project;
    QString error;
    ASSERT_TRUE(openProject(archivePath(), &project, &error)) << error.toStdString();
    // Borrowed from the project, so it is valid only as long as the project is alive and keeps its
    // file.
    Prax::ProjectFile *file = project.m_projectFile.data();

    int checked = 0;
    for (const Prax::ViewSP &view : project.m_views) {
        for (int frame = view->startFrame; frame <= view->endFrame; ++frame) {
            auto expectPng = [&](const QByteArray &bytes, const QString &what) {
                // Every PNG starts with the byte 0x89 and the letters PNG, so empty or foreign
                // data fails here without decoding the image.
                EXPECT_TRUE(bytes.startsWith("\x89PNG")) << what.toStdString() << " of frame " << frame;
                ++checked;
            };
            for (const char *pass : kProjectPassNames)
                expectPng(file->readProjectPass(view, frame, QString::fromLatin1(pass)), QString::fromLatin1(pass));
            for (const Prax::PartSP &part : project.m_parts) {
                for (const char *pass : kPartPassNames)
                    expectPng(file->readPartPass(part, view, frame, QString::fromLatin1(pass)), part->name + QLatin1Char(' ') + QString::fromLatin1(pass));
            }
            for (const Prax::LightSP &light : project.m_lights) {
                for (const char *pass : kLightPassNames)
                    expectPng(file->readLightPass(light, view, frame, QString::fromLatin1(pass)), light->name + QLatin1Char(' ') + QString::fromLatin1(pass));
            }
        }
    }
    // Two frames, each with 6 project passes, 3 for each of 8 parts and 2 for each of 4 lights: 2
    // * (6 + 24 + 8) = 76. Written as plain numbers, so that a pass name dropped from the tables
    // is noticed instead of just making the loops shorter.
    EXPECT_EQ(checked, 2 * (6 + 3 * 8 + 2 * 4));

    // Compared byte for byte: the archive has to store a texture as it was given and not encode it
    // again.
    EXPECT_EQ(file->readTexture(project.m_textures.at(1)), ProjectBuilder::stripesPng());
    EXPECT_EQ(file->readTexture(project.m_textures.at(2)), ProjectBuilder::logoPng());
    const QImage logo = QImage::fromData(ProjectBuilder::logoPng());
    EXPECT_TRUE(logo.hasAlphaChannel());
    EXPECT_EQ(qAlpha(logo.pixel(0, 0)), 0) << "the decal's corners let the material through";
    EXPECT_EQ(qAlpha(logo.pixel(128, 128)), 255);

    const QImage thumbnail = QImage::fromData(file->readFile(QString::fromLatin1(Prax::ProjectFile::kThumbnailEntry)));
    // Data that cannot be decoded gives a null image, which is caught here before its size is
    // looked at.
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_EQ(thumbnail.size(), QSize(64, 48)) << "a project smaller than a thumbnail keeps its size";
}

TEST_F(ProjectArchiveTest, IndependentCheckFindsExactlyTheExpectedEntries)
{
    // The passes are rendered again: the same scene gives the same bytes.
    QStringList manifest;
    QString error;
    const bool rendered = PassRenderer(*s_scene).renderAll(
        [&manifest](const QString &entry, const QByteArray &png) {
            // One manifest line per entry: the SHA-256 of its bytes in hex, a tab, then the
            // entry's name. The hash is taken from the new rendering and not from the archive, so
            // the script compares two separate results.
            manifest.append(QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex())
                            + QLatin1Char('\t') + entry);
            // True tells the renderer to go on with the next pass.
            return true;
        },
        nullptr, &error);
    ASSERT_TRUE(rendered) << error.toStdString();
    // Textures are stored under their number, so the lines end in "Textures/1" and "Textures/2".
    for (const auto &texture : {std::make_pair(1, ProjectBuilder::stripesPng()), std::make_pair(2, ProjectBuilder::logoPng())}) {
        manifest.append(QString::fromLatin1(QCryptographicHash::hash(texture.second, QCryptographicHash::Sha256).toHex())
                        + QStringLiteral("\tTextures/") + QString::number(texture.first));
    }
    // These entries are listed by name with "-" in place of a hash, because this test has no
    // separately made bytes to compare them with.
    for (const char *entry : {"Project.xml", "Assets.xml", "thumbnail.png"})
        manifest.append(QStringLiteral("-\t") + QString::fromLatin1(entry));

    const QString manifestPath = s_folder->filePath(QStringLiteral("manifest.txt"));
    QFile manifestFile(manifestPath);
    ASSERT_TRUE(manifestFile.open(QIODevice::WriteOnly));
    manifestFile.write(manifest.join(QLatin1Char('\n')).toUtf8() + '\n');
    // Closing writes out what is still buffered, which has to happen before the script, another
    // process, reads the file.
    manifestFile.close();

    QProcess check;
    // Error output is merged into the normal output, so a Python traceback ends up in the failure
    // message.
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(QStringLiteral(VK_PYTHON3),
                {QStringLiteral(VK_PROJECT_ARCHIVE_CHECK_SCRIPT), QStringLiteral("entries"), archivePath(),
                 QStringLiteral("QMRX"), QString::fromLatin1(Prax::BaseIO::keySalt()), manifestPath});
    // Waits for two minutes at most. It also returns false if the interpreter could not be
    // started.
    ASSERT_TRUE(check.waitForFinished(120000));
    const QByteArray output = check.readAll();
    EXPECT_EQ(check.exitCode(), 0) << output.toStdString();
    // The exit code alone is not enough: the script also has to report as many entries as the
    // manifest holds, which is the number of passes plus two textures and three single files.
    EXPECT_TRUE(output.startsWith("ok " + QByteArray::number(manifest.size()) + " entries")) << output.toStdString();
}

TEST_F(ProjectArchiveTest, SameOptionsGiveTheSameDocuments)
{
    const QString again = s_folder->filePath(QStringLiteral("Again.pxi"));
    QString error;
    ASSERT_TRUE(ProjectArchive::write(*s_scene, again, &error)) << error.toStdString();
    Prax::Project first, second;
    // Only the raw entries are compared, so the archives are opened without running the document
    // reader over them.
    ASSERT_TRUE(first.open(archivePath(), error, true)) << error.toStdString();
    ASSERT_TRUE(second.open(again, error, true)) << error.toStdString();
    for (const char *entry : {"Project.xml", "Assets.xml", "thumbnail.png", "Views/Front/ProjectPasses/Depth_0002.png"}) {
        SCOPED_TRACE(entry);
        const QByteArray bytes = first.m_projectFile->readFile(QString::fromLatin1(entry));
        // Without this, two empty results would count as equal and the comparison below would
        // prove nothing.
        EXPECT_FALSE(bytes.isEmpty());
        // Uses == inside EXPECT_TRUE so that a mismatch does not print whole binary entries.
        EXPECT_TRUE(bytes == second.m_projectFile->readFile(QString::fromLatin1(entry)));
    }
    // Lets go of the archive before it is removed, since some platforms refuse to delete a file
    // that is still open.
    second.m_projectFile.reset();
    EXPECT_TRUE(QFile::remove(again));
}

TEST_F(ProjectArchiveTest, FailedRunsLeaveNoArchiveBehind)
{
    // A folder of its own, because the test compares the complete listing and the suite's folder
    // holds other files.
    QTemporaryDir folder;
    const QString kept = folder.filePath(QStringLiteral("Kept.pxi"));
    ASSERT_TRUE(QFile::copy(archivePath(), kept));
    const QByteArray before = readDisk(kept);

    // The first two cases are stopped by the callback and the other three have to fail because of
    // their path. They run in turn over the same folder, so Kept.pxi has to survive each one for
    // the next to start from the same state.
    const struct {
        const char *name;
        QString path;
        int stopAfter;  // entries stored before the run is stopped; -1 never
    } cases[] = {
        {"stopped half way over an older archive", kept, 5},
        {"stopped at the first pass of a new archive", folder.filePath(QStringLiteral("New.pxi")), 0},
        {"target is a folder", folder.path(), -1},
        {"folder under a file", kept + QStringLiteral("/Inner.pxi"), -1},
        {"no name", QString(), -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int stored = 0;
        QString error;
        // The callback returns false to stop the run. With stopAfter 5, calls one to five return
        // true and the sixth false; with 0 the first call already stops it; with -1 the test ends
        // before counting and it is true each time.
        EXPECT_FALSE(ProjectArchive::write(*s_scene, c.path, &error,
                                           [&](const QString &) { return c.stopAfter < 0 || ++stored <= c.stopAfter; }));
        EXPECT_FALSE(error.isEmpty());
        // Hidden files and folders are listed too, so a temporary file or a half-made folder left
        // by the failed run shows up.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("Kept.pxi")});
        // The older archive has to keep its exact bytes, even where the stopped run was meant to
        // replace it.
        EXPECT_TRUE(readDisk(kept) == before);
    }
}
