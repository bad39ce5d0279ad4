/*
 * Tests the Project class through its public members: the property protocol, views and looks,
 * locks passed down trees, depth range, texture saving, whole saves and usage queries. File tests
 * build a small archive in a temporary folder, open a Project on it, act, and then read the result
 * back through the project, another reader or the raw bytes on disk. The autosave tests follow the
 * side file named after the project file with "~tmp" added, above all which project owns it when
 * files trade places. Many tests run a table of cases, and in some of them a case relies on the
 * state the previous one left.
 */
#include "Model/archive/vkArchiveVfs.h"
#include "Model/archive/vkPraxColorFile.h"
#include "Model/archive/vkProjectFile.h"
#include "Model/archive/vkSqlProjectFile.h"
#include "Model/documents/vkXMLProjectReader.h"
#include "Model/looks/vkFilter.h"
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

#include "Model/vkImageFixtures.h"
#include "Model/vkProjectTestSupport.h"

#include <gtest/gtest.h>

#include <Imath/half.h>
#include <png.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSize>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <list>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Prax;

namespace {

using VkTest::listEntries;
using VkTest::makeArchive;
using VkTest::readDisk;
using VkTest::writeDisk;

// Gives the identifier and the name the same text, so an archive entry under "Views/V1" fits a
// view made with "V1" whichever of the two is used for the path. Both frame bounds belong to the
// range.
ViewSP makeView(const char *ident, int start, int end)
{
    auto view = ViewSP::create();
    view->zarnIdentifier = QString::fromLatin1(ident);
    view->name = view->zarnIdentifier;
    view->startFrame = start;
    view->endFrame = end;
    return view;
}

// Sums the steps a save reports, so a test can compare the amount of announced work with the
// expected figure. It never cancels. setProgress overwrites the running sum instead of adding to
// it.
struct ListenerCount : IProgressListener
{
    bool isCancelled() override { return false; }
    void setTotal(int count) override { total = count; }
    void step(int steps) override { done += steps; }
    void setProgress(int d, int t) override
    {
        done = d;
        total = t;
    }
    int total = 0;
    int done = 0;
};

// A 16-bit PNG; each sample is written as given (half-float bits when
// marked).
QByteArray makePng16(int width, int height, int colorType, const std::vector<quint16> &samples, bool halfMarker)
{
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point. The result is then an empty array,
    // which the depth test rules out before it uses an image.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return QByteArray();
    }
    // Sends the encoded bytes into the array instead of a file. The array is passed as the io
    // pointer because a captureless lambda is needed for a C callback; no flush function is
    // required for memory.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t size) {
            static_cast<QByteArray *>(png_get_io_ptr(p))->append(reinterpret_cast<const char *>(data), int(size));
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 16, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_text text{};
    char key[] = "Is Half Float";
    char value[] = "1";
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = key;
    text.text = value;
    // The text has to be set before png_write_info, which writes the chunks that come ahead of the
    // image data. Without the marker the same samples count as plain 16-bit integers.
    if (halfMarker)
        png_set_text(png, info, &text, 1);
    png_write_info(png, info);
    // The channel count follows from the number of samples: 6 samples for a 2 by 1 image give 3
    // channels, and 6 samples for a 3 by 2 image give 1. The caller's colour type has to agree
    // with it, as libpng reads each row by that type.
    const int channels = int(samples.size()) / (width * height);
    std::vector<png_byte> row(size_t(width * channels * 2));
    for (int y = 0; y < height; ++y) {
        for (int i = 0; i < width * channels; ++i) {
            const quint16 s = samples[size_t(y * width * channels + i)];
            // PNG stores 16-bit samples with the high byte first, so 0x7e00 is written as 7e and
            // then 00 whatever the byte order of the machine.
            row[size_t(2 * i)] = png_byte(s >> 8);
            row[size_t(2 * i + 1)] = png_byte(s & 0xff);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Gives the raw bit pattern of a half float, such as 0x3c00 for 1.0, so that it can be stored as a
// PNG sample without any numeric conversion.
quint16 halfBits(float value)
{
    return Imath::half(value).bits();
}

// GoogleTest makes a new fixture for each test, so each one has an empty folder of its own and
// tests can reuse names such as Car.pxi. The folder is removed when the fixture goes.
class ProjectTest : public ::testing::Test
{
protected:
    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

    // Parts, groups and lights with names and identifiers from 1.
    void populate(Project &project, int parts, int groups, int lights, int lightGroups)
    {
        // Numbering restarts for each kind, so a part and a group can both have identifier 1. The
        // function only appends, and a second call on the same project would repeat names and
        // identifiers.
        for (int i = 0; i < parts; ++i) {
            auto part = PartSP::create();
            part->name = QStringLiteral("Part%1").arg(i + 1);
            part->identifier = i + 1;
            project.m_parts.append(part);
        }
        for (int i = 0; i < groups; ++i) {
            auto group = PartGroupSP::create();
            group->name = QStringLiteral("Group%1").arg(i + 1);
            group->identifier = i + 1;
            project.m_partGroups.append(group);
        }
        for (int i = 0; i < lights; ++i) {
            auto light = LightSP::create();
            light->name = QStringLiteral("Light%1").arg(i + 1);
            light->identifier = i + 1;
            project.m_lights.append(light);
        }
        for (int i = 0; i < lightGroups; ++i) {
            auto group = LightSP::create();
            group->name = QStringLiteral("LightGroup%1").arg(i + 1);
            group->identifier = i + 1;
            project.m_lightGroups.append(group);
        }
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ProjectTest, NewProjectHoldsOnlyTheTextureNone)
{
    Project project;
    ASSERT_EQ(project.m_textures.size(), 1);
    EXPECT_EQ(project.m_textures.first()->name, QStringLiteral("None"));
    EXPECT_EQ(project.m_textures.first()->identifier, 0);
    EXPECT_EQ(project.m_size, QSize(-1, -1));
    EXPECT_TRUE(project.m_reflectionsEnabled);
    EXPECT_TRUE(project.m_texturesEnabled);
    EXPECT_FALSE(project.m_locked);
    EXPECT_EQ(project.m_maxDepth, 0.0f);
    EXPECT_FALSE(project.m_projectFile);
    EXPECT_FALSE(project.m_workingLook);

    const QVariantList textures = project.property(QStringLiteral("textures")).toList();
    ASSERT_EQ(textures.size(), 1);
    EXPECT_EQ(textures.first().value<TextureSP>(), project.m_textures.first());
    // An empty collection must still come back as a valid variant of list type. A caller can then
    // tell it from an unknown key, which gives an invalid variant.
    for (const char *key : {"looks", "parts", "lights", "materials", "swatches", "filters", "views"}) {
        SCOPED_TRACE(key);
        const QVariant value = project.property(QString::fromLatin1(key));
        EXPECT_EQ(value.type(), QVariant::List);
        EXPECT_TRUE(value.toList().isEmpty());
    }
}

// Runs its cases in order on one project, and later cases build on earlier ones: the name "Car"
// set in one case is what the case-sensitivity check expects to find afterwards. Reordering or
// removing a case can therefore break others.
TEST_F(ProjectTest, PropertyProtocol)
{
    Project project;
    auto a = makeView("A", 1, 24);
    auto b = makeView("B", 30, 40);
    project.m_views = {a, b};
    project.m_parts = {PartSP::create(), PartSP::create()};
    project.m_lights = {LightSP::create()};
    project.m_lightGroups = {LightSP::create()};

    struct Case
    {
        const char *name;
        std::function<void()> act;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"reading look does not create the working look",
         [&] {
             // The variant is valid and has the look type, but the pointer inside is null. Reading
             // the property must not have the side effect that workingLook() has.
             const QVariant look = project.property(QStringLiteral("look"));
             EXPECT_TRUE(look.isValid());
             EXPECT_STREQ(look.typeName(), "Prax::LookSP");
             EXPECT_FALSE(look.value<LookSP>());
         },
         [&] { EXPECT_FALSE(project.m_workingLook); }},
        {"reading view adopts the first view",
         [&] {
             // Reading this property does change the project: with no current view set, the first
             // of the list becomes the current one.
             const QVariant view = project.property(QStringLiteral("view"));
             EXPECT_STREQ(view.typeName(), "Prax::ViewSP");
             EXPECT_EQ(view.value<ViewSP>(), a);
         },
         [&] { EXPECT_EQ(project.m_currentView, a); }},
        {"setting view moves the frame into it",
         [&] { project.setProperty(QStringLiteral("view"), QVariant::fromValue(b)); },
         [&] {
             // View B covers frames 30 to 40 and the current frame lies before it, so setting the
             // view moves the frame to the start, 30.
             EXPECT_EQ(project.currentView(), b);
             EXPECT_EQ(project.property(QStringLiteral("frame")).toInt(), 30);
         }},
        {"frame is stored without a range check",
         [&] { project.setProperty(QStringLiteral("frame"), 500); },
         [&] { EXPECT_EQ(project.currentFrame(), 500); }},
        {"frame that is no number gives 0",
         [&] { project.setProperty(QStringLiteral("frame"), QStringLiteral("soon")); },
         [&] { EXPECT_EQ(project.currentFrame(), 0); }},
        {"a view value holding nothing clears the view and keeps the frame",
         [&] {
             // An invalid variant converts to a null view. The frame is set first so that the
             // check can show it is left alone when there is no range to fit it to.
             project.setProperty(QStringLiteral("frame"), 7);
             project.setProperty(QStringLiteral("view"), QVariant());
         },
         [&] {
             EXPECT_FALSE(project.m_currentView);
             EXPECT_EQ(project.currentFrame(), 7);
         }},
        {"size round-trips",
         [&] { project.setProperty(QStringLiteral("size"), QSize(1920, 1080)); },
         [&] { EXPECT_EQ(project.property(QStringLiteral("size")).toSize(), QSize(1920, 1080)); }},
        {"size from text is invalid",
         [&] { project.setProperty(QStringLiteral("size"), QStringLiteral("wide")); },
         [&] { EXPECT_EQ(project.m_size, QSize(-1, -1)); }},
        {"name", [&] { project.setProperty(QStringLiteral("name"), QStringLiteral("Car")); },
         [&] { EXPECT_EQ(project.property(QStringLiteral("name")).toString(), QStringLiteral("Car")); }},
        {"keys are case-sensitive",
         [&] { project.setProperty(QStringLiteral("Name"), QStringLiteral("Other")); },
         [&] {
             // The write to "Name" is ignored rather than stored under a second key: the old name
             // remains and the misspelt key reads as invalid.
             EXPECT_EQ(project.m_name, QStringLiteral("Car"));
             EXPECT_FALSE(project.property(QStringLiteral("Name")).isValid());
         }},
        {"locked", [&] { project.setProperty(QStringLiteral("locked"), true); },
         [&] { EXPECT_TRUE(project.property(QStringLiteral("locked")).toBool()); }},
        {"unknown keys", [&] { project.setProperty(QStringLiteral("partGroups"), 1); },
         [&] {
             // The project has members for some of these names, such as the part groups, but they
             // are not reachable as properties. Setting one has no visible effect either.
             for (const char *key : {"partGroups", "lightGroups", "trees", "creator", "renderSettings"})
                 EXPECT_FALSE(project.property(QString::fromLatin1(key)).isValid()) << key;
         }},
        {"lists in project order, lights without the groups", [] {},
         [&] {
             const QVariantList parts = project.property(QStringLiteral("parts")).toList();
             ASSERT_EQ(parts.size(), 2);
             EXPECT_STREQ(parts.at(1).typeName(), "Prax::PartSP");
             EXPECT_EQ(parts.at(1).value<PartSP>(), project.m_parts.at(1));
             // One light and one light group were added at the top, so a size of 1 shows that the
             // group is left out even though both are of the same class.
             EXPECT_EQ(project.property(QStringLiteral("lights")).toList().size(), 1);
             EXPECT_EQ(project.property(QStringLiteral("views")).toList().at(1).value<ViewSP>(), b);
         }},
        {"path without a project file is empty", [] {},
         [&] { EXPECT_EQ(project.property(QStringLiteral("path")).toString(), QString()); }},
        {"path is the project file's folder",
         [&] { project.setProjectFileFromPath(QStringLiteral("/p/Car.pxi")); },
         [&] { EXPECT_EQ(project.property(QStringLiteral("path")).toString(), QStringLiteral("/p")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        c.check();
    }
}

// Covers how choosing a view fits the frame to its range, and how the getter picks a view when
// none was chosen. The two differ in that only the first touches the frame.
TEST_F(ProjectTest, CurrentViewAndFrame)
{
    struct Case
    {
        const char *name;
        int frame;
        int start;
        int end;
        int expected;
    };
    // A frame outside the range goes to the start, not to the nearest bound: frame 30 in the range
    // 1 to 24 becomes 1, not 24. Both bounds count as inside, and 0 is an ordinary frame when the
    // view starts there.
    const Case cases[] = {
        {"after the range", 30, 1, 24, 1},
        {"last frame", 24, 1, 24, 24},
        {"first frame 0", 0, 0, 10, 0},
        {"before the range", 0, 1, 24, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Project project;
        // Written straight to the member, so that setCurrentView is the only code that can have
        // changed the frame when it is checked.
        project.m_currentFrame = c.frame;
        project.setCurrentView(makeView("V", c.start, c.end));
        EXPECT_EQ(project.currentFrame(), c.expected);
    }

    Project project;
    EXPECT_FALSE(project.currentView());
    // With no views in the project, a null view is accepted and the getter still has nothing to
    // adopt.
    project.setCurrentView(ViewSP());
    EXPECT_FALSE(project.currentView());
    auto a = makeView("A", 1, 24);
    project.m_views = {a, makeView("B", 1, 5)};
    project.m_currentFrame = 99;
    // The getter adopts the first view and remembers it, yet leaves the frame at 99 although the
    // view ends at 24. Code that needs a frame within range must not count on the getter for it.
    EXPECT_EQ(project.currentView(), a);
    EXPECT_EQ(project.m_currentView, a);
    EXPECT_EQ(project.currentFrame(), 99);
}

// The working look is created by the first call and the same object is returned from then on. It
// holds one state for each part, group, light and light group of the project at that moment, in
// project order.
TEST_F(ProjectTest, WorkingLookIsMadeOnceFromTheProject)
{
    Project project;
    populate(project, 3, 1, 2, 0);
    const LookSP working = project.workingLook();
    ASSERT_TRUE(working);
    EXPECT_EQ(project.workingLook(), working);
    EXPECT_EQ(working->name, QStringLiteral("_working_"));
    EXPECT_EQ(working->identifier, 0);
    EXPECT_EQ(working->partStates.size(), 3);
    EXPECT_EQ(working->partGroupStates.size(), 1);
    EXPECT_EQ(working->lightStates.size(), 2);
    EXPECT_EQ(working->lightGroupStates.size(), 0);
    EXPECT_EQ(working->partStates.at(2)->part, project.m_parts.at(2));
    // The working look is kept apart from the project's list of looks, so code that walks the list
    // does not meet it. Its identifier 0 also stays clear of those given to created looks, which
    // start at 1.
    EXPECT_TRUE(project.m_looks.isEmpty());
    EXPECT_EQ(project.property(QStringLiteral("look")).value<LookSP>(), working);
}

TEST_F(ProjectTest, CreateLookNamesAndIdentifiers)
{
    struct Case
    {
        const char *name;
        std::vector<std::pair<const char *, int>> looks;
        const char *expectedName;
        int expectedIdentifier;
    };
    // The name takes the lowest free number, while the identifier starts at the number of looks
    // plus one and moves up past those in use. With identifiers 2 and 3 taken by two looks, 3 is
    // tried first and is in use, so the new look gets 4. In the gap case 3 is free although 5 is
    // in use.
    const Case cases[] = {
        {"no looks", {}, "Look 1", 1},
        {"gap in names and identifiers", {{"Look 1", 1}, {"Look 3", 5}}, "Look 2", 3},
        {"identifier above the count taken", {{"Look 1", 2}, {"Red", 3}}, "Look 2", 4},
        {"bare base name is never used", {{"Look", 1}}, "Look 1", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Project project;
        populate(project, 2, 0, 1, 0);
        // The working look exists before the others are added, which shows that its name and
        // identifier play no part in the numbering.
        project.workingLook();
        for (const auto &entry : c.looks) {
            auto look = LookSP::create();
            look->name = QString::fromLatin1(entry.first);
            look->identifier = entry.second;
            project.m_looks.append(look);
        }
        const LookSP look = project.createLook();
        EXPECT_EQ(look->name.toStdString(), std::string(c.expectedName));
        EXPECT_EQ(look->identifier, c.expectedIdentifier);
        // createLook returns the look without adding it, so the list keeps its size. The caller
        // decides whether to append it.
        EXPECT_EQ(project.m_looks.size(), int(c.looks.size()));
    }
}

// A created look takes over the states of the working look as separate objects, but its filter
// comes from the project's list and not from the working look.
TEST_F(ProjectTest, CreatedLookHoldsCopiesAndTheFirstFilter)
{
    Project project;
    populate(project, 2, 1, 1, 1);
    auto red = MaterialSP::create();
    project.m_materials = {red};
    const LookSP working = project.workingLook();
    working->partStates.at(0)->material = red;
    // This filter must not turn up in the new look. With an empty filter list the new look has no
    // filter, and once the project has filters it gets the first of them.
    working->filter = FilterSP::create();

    LookSP look = project.createLook();
    EXPECT_FALSE(look->filter);
    ASSERT_EQ(look->partStates.size(), 2);
    EXPECT_EQ(look->partStates.at(0)->material, red);
    // The state objects differ while the material they point to is shared. Changing the working
    // look after this point must leave the created look as it was.
    EXPECT_NE(look->partStates.at(0), working->partStates.at(0));
    working->partStates.at(0)->material.reset();
    working->partStates.at(1)->mute = true;
    EXPECT_EQ(look->partStates.at(0)->material, red);
    EXPECT_FALSE(look->partStates.at(1)->mute);
    EXPECT_EQ(look->partGroupStates.size(), 1);
    EXPECT_EQ(look->lightGroupStates.size(), 1);

    auto first = FilterSP::create();
    project.m_filters = {first, FilterSP::create()};
    // The call does not change the look made earlier, which still has no filter.
    EXPECT_EQ(project.createLook()->filter, first);

    // Without a working look the project makes one first.
    Project fresh;
    populate(fresh, 1, 0, 0, 0);
    const LookSP made = fresh.createLook();
    ASSERT_TRUE(fresh.m_workingLook);
    EXPECT_EQ(made->partStates.size(), 1);

    // replaceLook exchanges the entry at the given index for the given look object itself, not for
    // a copy.
    project.m_looks = {LookSP::create()};
    project.replaceLook(0, look);
    EXPECT_EQ(project.m_looks.at(0), look);
}

TEST_F(ProjectTest, DepthInversion)
{
    struct Case
    {
        const char *exportedFrom;
        const char *exporterVersion;
        bool inverted;
    };
    // Either of two signs makes the depth inverted. The exported file's name ends in ".c4d" in any
    // letter case, whatever the version, so "c4d" without a dot does not count. Or the exporter
    // version is empty or begins with "1.1v1", and this test does mind the case: "1.1v1.3" matches
    // while "1.1V1" does not.
    const Case cases[] = {
        {"scene.C4D", "2.0v1", true},    {"scene.c4d", "2.0v1", true},  {"scene.ma", "1.1v1.3", true},
        {"scene.ma", "1.1V1", false},    {"scene.ma", "", true},        {"scene.ma", "2.0v1", false},
        {"c4d", "2.0v1", false},         {"", "1.1v1", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.exportedFrom) + " / " + c.exporterVersion);
        Project project;
        project.m_exportedFrom = QString::fromLatin1(c.exportedFrom);
        project.m_exporterVersion = QString::fromLatin1(c.exporterVersion);
        EXPECT_EQ(project.isDepthInverted(), c.inverted);
    }
}

// Walks a project through its states: bound to no file, bound to a path without being opened,
// bound to a missing file, and open on a real archive.
TEST_F(ProjectTest, BindingAndPaths)
{
    Project project;
    EXPECT_EQ(project.projectFilePath(), QString());
    EXPECT_EQ(project.projectPath(), QString());
    EXPECT_FALSE(project.removeTmpFile());
    EXPECT_FALSE(project.saveToTmpFile("<prax/>", "<prax/>"));
    // The error starts with known text to show that open() on an unbound project returns false
    // without writing a message. A caller cannot rely on the message being set in this one case.
    QString error = QStringLiteral("untouched");
    EXPECT_FALSE(project.open(error, false));
    EXPECT_EQ(error, QStringLiteral("untouched"));
    EXPECT_FALSE(project.isReadOnly());
    EXPECT_FALSE(project.isLegacyVersion());

    project.setProjectFileFromPath(QStringLiteral("Car.pxi"));
    // A bare file name has no folder part, and the path is then "." and not empty. An empty path
    // is left to mean that there is no project file.
    EXPECT_EQ(project.projectPath(), QStringLiteral("."));
    project.setProjectFileFromPath(QStringLiteral("/p/Car.pxi"));
    EXPECT_EQ(project.projectPath(), QStringLiteral("/p"));
    EXPECT_EQ(project.tmpFilePath(), QStringLiteral("/p/Car.pxi~tmp"));
    const ProjectFile *first = project.m_projectFile.data();
    project.setProjectFileFromPath(QStringLiteral("/p/Car.pxi"));
    // Binding a path does not open the file, and binding the same path again leaves the project
    // closed and still bound.
    EXPECT_FALSE(project.m_projectFile->isOpen());
    EXPECT_EQ(project.projectFilePath(), QStringLiteral("/p/Car.pxi"));
    Q_UNUSED(first);

    EXPECT_FALSE(project.open(path("missing.pxi"), error, false));
    EXPECT_FALSE(error.isEmpty());
    // A failed open still binds the project to the new path and drops the old one. A caller that
    // wants to keep the former file has to remember it.
    EXPECT_EQ(project.projectFilePath(), path("missing.pxi"));
    // No version can be read from a missing file, and the project then counts as legacy. A freshly
    // made archive, opened below, does not.
    EXPECT_TRUE(project.isLegacyVersion());

    makeArchive(path("Car.pxi"), {});
    EXPECT_TRUE(project.open(path("Car.pxi"), error, false)) << error.toStdString();
    EXPECT_FALSE(project.isReadOnly());
    EXPECT_FALSE(project.isLegacyVersion());
    EXPECT_FALSE(project.convertFile(path("other.pxi"), 1));
}

// The side file is checked from outside with Python and the sqlcipher tool.
TEST_F(ProjectTest, AutosaveSideFile)
{
    // The archive bytes are read before the project opens it, so the comparison further down
    // covers opening as well as both autosaves.
    makeArchive(path("Car.pxi"), {{QStringLiteral("thumbnail.png"), QByteArray("png")}});
    const QByteArray carBefore = readDisk(path("Car.pxi"));
    Project project;
    QString error;
    ASSERT_TRUE(project.open(path("Car.pxi"), error, false)) << error.toStdString();
    const QString side = path("Car.pxi~tmp");
    EXPECT_FALSE(project.removeTmpFile());

    // The second autosave replaces the first. The entry list below would be the same either way,
    // but the contents checked later must be those of the second call.
    ASSERT_TRUE(project.saveToTmpFile("<prax>first</prax>", "<prax>assets 1</prax>"));
    ASSERT_TRUE(project.saveToTmpFile("<prax>second</prax>", "<prax>assets 2</prax>"));
    EXPECT_EQ(listEntries(side), (std::list<std::string>{"Assets.xml", "Project.xml", "owner.bin"}));
    // The side file is built under this temporary name first, and nothing of it may be left after
    // success. The project file itself has to stay the same to the byte.
    EXPECT_FALSE(QFileInfo::exists(path("Car.pxi~tmp~new")));
    EXPECT_EQ(readDisk(path("Car.pxi")), carBefore);

    writeDisk(path("expected-project"), "<prax>second</prax>");
    writeDisk(path("expected-assets"), "<prax>assets 2</prax>");
    const QString salt = QString::fromLatin1(BaseIO::keySalt());
    // Each pair names an entry of the side file and a plain file holding the expected bytes, which
    // the script compares. This reads the format without any of the project's own archive code, so
    // a matching mistake in writer and reader would still show.
    for (const auto &entry : {std::make_pair("Project.xml", "expected-project"),
                              std::make_pair("Assets.xml", "expected-assets")}) {
        SCOPED_TRACE(entry.first);
        QProcess check;
        // Error output is joined to normal output so that the failure message below carries
        // whatever the script printed.
        check.setProcessChannelMode(QProcess::MergedChannels);
        check.start(QStringLiteral(VK_PYTHON3),
                    {QStringLiteral(VK_ARCHIVE_CHECK_SCRIPT), QStringLiteral("check"), side, QStringLiteral("QMRX"),
                     salt, QString::fromLatin1(entry.first), path(entry.second)});
        // The limit is in milliseconds, so the script has two minutes before the test gives up on
        // it.
        ASSERT_TRUE(check.waitForFinished(120000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
    }

    // The side file opens as a project file of its own.
    Project recovered;
    // The last argument opens it read-only, and the second project is let go again before the side
    // file is removed.
    ASSERT_TRUE(recovered.open(side, error, true)) << error.toStdString();
    EXPECT_EQ(recovered.m_projectFile->readFile(QStringLiteral("Project.xml")), QByteArray("<prax>second</prax>"));
    recovered.m_projectFile.reset();

    EXPECT_TRUE(project.removeTmpFile());
    EXPECT_FALSE(QFileInfo::exists(side));
    // Removal reports whether there was a side file to remove, so a second call returns false
    // rather than treating the absence as success.
    EXPECT_FALSE(project.removeTmpFile());
}

// The owner entry is a side file's third, beside the two documents: one
// with the documents alone (written before side files named their project)
// is offered and read all the same.
TEST_F(ProjectTest, ASideFileIsReadWithOrWithoutItsOwnerEntry)
{
    // The size stands only in the assets document and the project document is nearly empty, so a
    // recovered size of 64 by 48 proves that the reader took both from the side file and parsed
    // them.
    const QByteArray projectXml("<?xml version=\"1.0\"?>\n<prax>\n<project/>\n</prax>\n");
    const QByteArray assetsXml("<?xml version=\"1.0\"?>\n<prax>\n<project width=\"64\" height=\"48\"/>\n</prax>\n");
    const struct
    {
        const char *name;
        bool withOwner;
        std::list<std::string> entries;
    } cases[] = {
        {"the two documents alone", false, {"Assets.xml", "Project.xml"}},
        {"the documents and the owner", true, {"Assets.xml", "Project.xml", "owner.bin"}},
    };
    const QString side = path("Car.pxi~tmp");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are removed first, so a side file left by the previous case cannot be taken
        // for the one this case makes.
        QFile::remove(path("Car.pxi"));
        QFile::remove(side);
        makeArchive(path("Car.pxi"), {{QStringLiteral("Project.xml"), QByteArray("<prax/>")}});
        QString error;
        // With an owner, the side file comes from a real autosave. Without one it is built by hand
        // with just the two documents, because an autosave always adds the owner entry in this
        // test.
        if (c.withOwner) {
            Project project;
            ASSERT_TRUE(project.open(path("Car.pxi"), error, false)) << error.toStdString();
            ASSERT_TRUE(project.saveToTmpFile(projectXml, assetsXml));
        } else {
            makeArchive(side, {{QStringLiteral("Project.xml"), projectXml}, {QStringLiteral("Assets.xml"), assetsXml}});
        }
        EXPECT_EQ(listEntries(side), c.entries);
        EXPECT_TRUE(Project::isTmpFileOf(path("Car.pxi")));

        Project recovered;
        ASSERT_TRUE(recovered.open(side, error, true)) << error.toStdString();
        XMLProjectReader reader(&recovered, side, false);
        EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
        EXPECT_EQ(recovered.m_size, QSize(64, 48));
    }
}

// The side file names the project file it was written for, so that a file
// put in the project's place is not offered another project's documents.
TEST_F(ProjectTest, AutosaveSideFileBelongsToTheFileItWasWrittenFor)
{
    const struct
    {
        const char *name;
        // Puts something at Car.pxi in place of the open project file.
        std::function<void()> replace;
        bool belongs;
    } cases[] = {
        {"the file itself", [] {}, true},
        {"a copy of it, saved to since",
         [this] {
             // The copy carries the identity along with the rest of the bytes, and later writes to
             // it do not change that identity. The side file therefore still belongs to what is
             // now at the path, although the contents differ.
             ASSERT_TRUE(QFile::copy(path("Car.pxi"), path("Copy.pxi")));
             {
                 // The inner scope ends the lives of the batch and of the copy before the file is
                 // renamed, so no open handle writes to it after the move.
                 SqlProjectFile copy(path("Copy.pxi"), nullptr);
                 QString error;
                 ASSERT_TRUE(copy.open(&error, false)) << error.toStdString();
                 // Groups the two writes, which take effect together at the commit.
                 ProjectFile::WriteBatch batch(&copy);
                 ASSERT_TRUE(copy.writeFile(QStringLiteral("Project.xml"), QByteArray("<prax>copy</prax>")));
                 ASSERT_TRUE(copy.writeFile(QStringLiteral("textures/1.png"), QByteArray(5000, 'x')));
                 ASSERT_TRUE(batch.commit(&error)) << error.toStdString();
             }
             ASSERT_TRUE(QFile::remove(path("Car.pxi")));
             ASSERT_TRUE(QFile::rename(path("Copy.pxi"), path("Car.pxi")));
         },
         true},
        {"another project",
         [this] {
             makeArchive(path("Other.pxi"), {{QStringLiteral("Project.xml"), QByteArray("<prax/>")}});
             ASSERT_TRUE(QFile::remove(path("Car.pxi")));
             ASSERT_TRUE(QFile::rename(path("Other.pxi"), path("Car.pxi")));
         },
         false},
        {"a note", [this] { writeDisk(path("Car.pxi"), QByteArray(200, 'n')); }, false},
        {"nothing", [this] { ASSERT_TRUE(QFile::remove(path("Car.pxi"))); }, false},
        // Never read: the autosave would wait on it for ever.
        {"a pipe",
         [this] {
             ASSERT_TRUE(QFile::remove(path("Car.pxi")));
             ASSERT_EQ(mkfifo(QFile::encodeName(path("Car.pxi")).constData(), 0600), 0);
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("Car.pxi"));
        QFile::remove(path("Car.pxi~tmp"));
        makeArchive(path("Car.pxi"), {{QStringLiteral("Project.xml"), QByteArray("<prax/>")}});
        Project project;
        QString error;
        ASSERT_TRUE(project.open(path("Car.pxi"), error, false)) << error.toStdString();
        // The identity is 16 bytes long and is the same whether it is asked of the open project
        // file or read from the path.
        const QByteArray identity = project.m_projectFile->identity();
        EXPECT_EQ(identity.size(), 16);
        EXPECT_EQ(SqlProjectFile::identityOf(path("Car.pxi")), identity);
        ASSERT_TRUE(project.saveToTmpFile("<prax>before</prax>", "<prax/>"));
        EXPECT_TRUE(Project::isTmpFileOf(path("Car.pxi")));

        // The replacement happens while the project is open. The project goes on holding the file
        // it opened, even after that file's name has been removed or given to another one.
        c.replace();
        EXPECT_EQ(Project::isTmpFileOf(path("Car.pxi")), c.belongs);
        // The open project's next autosave still names the file it holds.
        ASSERT_TRUE(project.saveToTmpFile("<prax>after</prax>", "<prax/>"));
        // The second autosave must not take over the identity of the newcomer at the path. If it
        // did, the side file would suddenly count as belonging to a project whose documents it
        // does not hold.
        EXPECT_EQ(project.m_projectFile->identity(), identity);
        EXPECT_EQ(Project::isTmpFileOf(path("Car.pxi")), c.belongs);
    }

    // Two projects made alike still differ.
    makeArchive(path("Twin.pxi"), {{QStringLiteral("Project.xml"), QByteArray("<prax/>")}});
    EXPECT_NE(SqlProjectFile::identityOf(path("Twin.pxi")), SqlProjectFile::identityOf(path("Car.pxi")));
}

// Two projects on one path: the one whose file was replaced and the one
// opened on the replacement. The side file the next open offers is the
// newcomer's, and the old project's autosave leaves it alone.
TEST_F(ProjectTest, AProjectNoLongerAtItsPathKeepsOffTheSideFileOfTheOneThere)
{
    makeArchive(path("Car.pxi"), {{QStringLiteral("Project.xml"), QByteArray("<prax/>")}});
    Project old;
    QString error;
    ASSERT_TRUE(old.open(path("Car.pxi"), error, false)) << error.toStdString();
    // This side file names the first project. It stays on disk while the project file at the path
    // is exchanged for another.
    ASSERT_TRUE(old.saveToTmpFile("<prax>old before</prax>", "<prax/>"));

    makeArchive(path("Other.pxi"), {{QStringLiteral("Project.xml"), QByteArray("<prax/>")}});
    ASSERT_TRUE(QFile::remove(path("Car.pxi")));
    ASSERT_TRUE(QFile::rename(path("Other.pxi"), path("Car.pxi")));
    // Until the newcomer autosaves, the old project's side file stays its own.
    ASSERT_TRUE(old.saveToTmpFile("<prax>old again</prax>", "<prax/>"));
    // The side file is there but names the old project, so it is not offered for the file now at
    // the path.
    EXPECT_FALSE(Project::isTmpFileOf(path("Car.pxi")));

    Project newcomer;
    ASSERT_TRUE(newcomer.open(path("Car.pxi"), error, false)) << error.toStdString();
    // The newcomer is the project at the path, so its autosave may replace a side file that
    // belongs to the old one.
    ASSERT_TRUE(newcomer.saveToTmpFile("<prax>newcomer</prax>", "<prax/>"));
    EXPECT_TRUE(Project::isTmpFileOf(path("Car.pxi")));
    // The refusal is reported as false. Without it the newcomer's unsaved work would be
    // overwritten by documents of a project that can no longer be found at this path.
    EXPECT_FALSE(old.saveToTmpFile("<prax>old after</prax>", "<prax/>"));
    EXPECT_TRUE(Project::isTmpFileOf(path("Car.pxi")));
    // Reads the side file with the archive class directly and read-only, to confirm that the
    // refused autosave did not change the contents either.
    PraxColorFile side(path("Car.pxi~tmp").toStdString());
    std::string archiveError;
    ASSERT_TRUE(side.open(archiveError, true));
    QByteArray projectXml;
    ASSERT_TRUE(side.readWholeFile(archiveError, "Project.xml", projectXml));
    EXPECT_EQ(projectXml, QByteArray("<prax>newcomer</prax>"));
}

// A pipe at the side file's path is no one's side file: the autosave never
// waits on it, whether the project is still at its path or another project
// now is (moved there, or written over it in place). A reader the autosave
// leaves waiting on the pipe is let go by opening and closing the pipe for
// writing, so that the test fails rather than hangs.
TEST_F(ProjectTest, AutosaveDoesNotWaitOnAPipeAtTheSideFilesPath)
{
    makeArchive(path("Other.pxi"), {{QStringLiteral("Project.xml"), QByteArray("<prax>other</prax>")}});
    // Kept as raw bytes so that the same foreign project can be put in place both ways, as a new
    // file and over the existing one.
    const QByteArray other = readDisk(path("Other.pxi"));
    const struct
    {
        const char *name;
        std::function<void()> replace;
    } cases[] = {
        {"still at its path", [] {}},
        {"another project moved to its path",
         [&] {
             // Removing first makes the write create a new file, and the open project keeps the
             // old one. The next case writes without removing, so the very file the project holds
             // changes its contents.
             ASSERT_TRUE(QFile::remove(path("Car.pxi")));
             writeDisk(path("Car.pxi"), other);
         }},
        {"another project written over its file", [&] { writeDisk(path("Car.pxi"), other); }},
    };
    const QString side = path("Car.pxi~tmp");
    const QByteArray sidePath = QFile::encodeName(side);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("Car.pxi"));
        QFile::remove(side);
        makeArchive(path("Car.pxi"), {{QStringLiteral("Project.xml"), QByteArray("<prax/>")}});
        Project project;
        QString error;
        ASSERT_TRUE(project.open(path("Car.pxi"), error, false)) << error.toStdString();
        c.replace();
        // The pipe is made after the project is open, so the autosave is the first code to meet
        // it.
        ASSERT_EQ(::mkfifo(sidePath.constData(), 0600), 0);

        // The autosave runs on its own thread, because opening a pipe for reading blocks until
        // someone opens it for writing. The main thread stays free to watch for that and to
        // release it.
        std::future<bool> autosave = std::async(std::launch::async, [&project] {
            return project.saveToTmpFile("<prax>work</prax>", "<prax/>");
        });
        bool waited = false;
        // Looks every 5 milliseconds until the autosave is done. The main thread leaves the
        // project alone during this time, as the other thread is using it.
        while (autosave.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
            // Opens only while a reader has the pipe open.
            const int fd = ::open(sidePath.constData(), O_WRONLY | O_NONBLOCK);
            // With O_NONBLOCK, opening a pipe for writing fails at once when no reader has it
            // open. Failure is therefore the normal result here and simply leads to another round.
            if (fd < 0)
                continue;
            struct stat info;
            // A successful open is not enough: once the autosave has put its side file in place of
            // the pipe, the same call opens an ordinary file. Only a pipe that could be opened
            // shows that a reader was waiting.
            if (::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode))
                waited = true;
            ::close(fd);
        }
        EXPECT_FALSE(waited) << "the autosave opened the pipe to read it";
        // The pipe gives way to the side file of the project's work.
        EXPECT_TRUE(autosave.get());
        // Checks the kind of file as well as its contents, since the pipe has to be gone from the
        // path and an ordinary archive be there.
        QFileInfo written(side);
        EXPECT_TRUE(written.isFile());
        PraxColorFile archive(side.toStdString());
        std::string archiveError;
        ASSERT_TRUE(archive.open(archiveError, true)) << archiveError;
        QByteArray projectXml;
        ASSERT_TRUE(archive.readWholeFile(archiveError, "Project.xml", projectXml)) << archiveError;
        EXPECT_EQ(projectXml, QByteArray("<prax>work</prax>"));
    }
}

// A side file that names no project file is judged by its path alone.
TEST_F(ProjectTest, SideFileNamingNoProjectFileBelongsToThePath)
{
    makeArchive(path("Car.pxi"), {{QStringLiteral("Project.xml"), QByteArray("<prax/>")}});
    const struct
    {
        const char *name;
        std::function<void()> write;
    } cases[] = {
        {"written before side files named their project",
         [this] {
             makeArchive(path("Car.pxi~tmp"), {{QStringLiteral("Project.xml"), QByteArray("<prax>old</prax>")},
                                               {QStringLiteral("Assets.xml"), QByteArray("<prax/>")}});
         }},
        {"not an archive", [this] { writeDisk(path("Car.pxi~tmp"), QByteArray(200, 't')); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("Car.pxi~tmp"));
        c.write();
        // Both a side file without an owner entry and one that cannot be read as an archive count
        // as belonging. Here isTmpFileOf answers only whose file it is, not whether its contents
        // can be used.
        EXPECT_TRUE(Project::isTmpFileOf(path("Car.pxi")));
    }
    // Asking the question must not start building a side file.
    EXPECT_FALSE(QFileInfo::exists(path("Car.pxi~tmp~new")));
}

TEST_F(ProjectTest, FailedAutosaveKeepsThePreviousSideFile)
{
    makeArchive(path("Car.pxi"), {});
    Project project;
    QString error;
    ASSERT_TRUE(project.open(path("Car.pxi"), error, false));
    ASSERT_TRUE(project.saveToTmpFile("<prax>good</prax>", "<prax>assets</prax>"));
    // The whole file is kept for comparison, since checking the entries alone would miss a partly
    // rewritten side file.
    const QByteArray good = readDisk(path("Car.pxi~tmp"));

    // The side file cannot be built where a folder blocks its temporary name.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("Car.pxi~tmp~new/inside")));
    // The blocking folder has another folder inside, so it cannot be cleared away with a plain
    // removal of an empty folder either. The autosave has to report failure and leave the earlier
    // side file in place for recovery.
    EXPECT_FALSE(project.saveToTmpFile("<prax>lost</prax>", "<prax>assets</prax>"));
    EXPECT_EQ(readDisk(path("Car.pxi~tmp")), good);
    ASSERT_TRUE(QDir(path("Car.pxi~tmp~new")).removeRecursively());

}

// The call without arguments writes the documents from the project's own objects, where the other
// autosave tests hand over ready-made text.
TEST_F(ProjectTest, AutosaveWritesTheProjectsOwnDocuments)
{
    makeArchive(path("Car.pxi"), {});
    Project project;
    QString error;
    ASSERT_TRUE(project.open(path("Car.pxi"), error, false)) << error.toStdString();
    populate(project, 2, 1, 1, 0);
    // createLook also makes the working look, as none exists yet. That is why "_working_" is
    // expected in the project document next to "Studio", although only one look is added to the
    // list.
    LookSP studio = project.createLook();
    studio->name = QStringLiteral("Studio");
    project.m_looks.append(studio);
    ASSERT_TRUE(project.saveToTmpFile());

    Project recovered;
    ASSERT_TRUE(recovered.open(path("Car.pxi~tmp"), error, true)) << error.toStdString();
    const QByteArray projectXml = recovered.m_projectFile->readFile(QStringLiteral("Project.xml"));
    const QByteArray assetsXml = recovered.m_projectFile->readFile(QStringLiteral("Assets.xml"));
    EXPECT_TRUE(projectXml.startsWith("<?xml")) << projectXml.left(80).constData();
    EXPECT_TRUE(projectXml.contains("name=\"_working_\""));
    EXPECT_TRUE(projectXml.contains("name=\"Studio\""));
    EXPECT_TRUE(assetsXml.contains("<parts>"));

    // Without a project file there is nowhere to put a side file.
    Project unbound;
    EXPECT_FALSE(unbound.saveToTmpFile());
}

// A lock on a group holds for everything below it at any depth, while the own flag of each object
// stays as it was set. updateEffectiveParts works out the effective flags from the own flags and
// the tree.
TEST_F(ProjectTest, EffectiveLocksThroughNestedGroups)
{
    using Node = Project::PartTree;
    Project project;
    populate(project, 4, 2, 0, 0);
    PartSP p1 = project.m_parts[0], p2 = project.m_parts[1], p3 = project.m_parts[2], p4 = project.m_parts[3];
    PartGroupSP outer = project.m_partGroups[0], inner = project.m_partGroups[1];
    // root: outer{ p1, inner{ p2 }, nameless{ p3 } }; p4 is in no node.
    auto *innerNode = new Node(QStringLiteral("Inner"), true, inner, {new Node(p2, nullptr)}, nullptr);
    // This node has a name but no group object, so it has no lock of its own. It must still hand a
    // lock from above down to p3.
    auto *nameless = new Node(QStringLiteral("Loose"), true, {new Node(p3, nullptr)}, nullptr);
    auto *outerNode =
        new Node(QStringLiteral("Outer"), true, outer, {new Node(p1, nullptr), innerNode, nameless}, nullptr);
    // The tree pointer takes the root, and the other nodes are reached only through their parents.
    project.m_partTree.reset(new Node(QStringLiteral("root"), true, {outerNode}, nullptr));

    // The first row of flags is what is set on the objects, and those with the suffix E are the
    // effective values expected after the update.
    struct Case
    {
        const char *name;
        bool outerLocked, innerLocked, p1Locked, p2Locked, p3Locked;
        bool outerE, innerE, p1E, p2E, p3E;
    };
    // In the "inner group" case only inner is locked: inner and p2 below it become locked, while
    // outer above and p1 and p3 beside it stay free. A lock moves down and never up or sideways.
    const Case cases[] = {
        {"nothing locked", false, false, false, false, false, false, false, false, false, false},
        {"outer locks everything below", true, false, false, false, false, true, true, true, true, true},
        {"inner group", false, true, false, false, false, false, true, false, true, false},
        {"part inside unlocked group", false, false, false, true, false, false, false, false, true, false},
        {"group without object passes the lock on", true, false, false, false, false, true, true, true, true, true},
        {"unlocking gives own flags back", false, false, true, false, true, false, false, true, false, true},
    };
    // This part is in no node, so an update that walks the tree does not reach it. The flag is set
    // to true once and has to survive each case.
    p4->effectiveLocked = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All five own flags are set anew in each case, but the effective ones are left over from
        // the case before. A false expected after a true shows that the update clears flags as
        // well as setting them.
        outer->locked = c.outerLocked;
        inner->locked = c.innerLocked;
        p1->locked = c.p1Locked;
        p2->locked = c.p2Locked;
        p3->locked = c.p3Locked;
        project.updateEffectiveParts();
        EXPECT_EQ(outer->effectiveLocked, c.outerE);
        EXPECT_EQ(inner->effectiveLocked, c.innerE);
        EXPECT_EQ(p1->effectiveLocked, c.p1E);
        EXPECT_EQ(p2->effectiveLocked, c.p2E);
        EXPECT_EQ(p3->effectiveLocked, c.p3E);
        EXPECT_TRUE(p4->effectiveLocked);
    }

    // Without a tree each part takes its own flag and groups keep theirs.
    project.m_partTree.reset();
    // The group starts with an effective lock and no tree is left, so its flag stays true. The two
    // parts start the same way but fall back to their own flags, including p4, which the tree had
    // passed over.
    outer->effectiveLocked = true;
    p1->locked = false;
    p1->effectiveLocked = true;
    p4->locked = false;
    project.updateEffectiveParts();
    EXPECT_FALSE(p1->effectiveLocked);
    EXPECT_FALSE(p4->effectiveLocked);
    EXPECT_TRUE(outer->effectiveLocked);
}

// Light groups are objects of the same class as lights and differ only by the list and the node
// that hold them. The lock rules are the ones that parts follow.
TEST_F(ProjectTest, EffectiveLocksOfLights)
{
    using Node = Project::LightTree;
    Project project;
    populate(project, 0, 0, 2, 2);
    LightSP l1 = project.m_lights[0], l2 = project.m_lights[1];
    LightSP g1 = project.m_lightGroups[0], g2 = project.m_lightGroups[1];
    auto *g2Node = new Node(QStringLiteral("G2"), true, g2, {new Node(l2, nullptr)}, nullptr);
    auto *g1Node = new Node(QStringLiteral("G1"), true, g1, {new Node(l1, nullptr), g2Node}, nullptr);
    project.m_lightTree.reset(new Node(QStringLiteral("root"), true, {g1Node}, nullptr));

    // A lock on the outer group passes through the inner one to l2, two levels down.
    g1->locked = true;
    project.updateEffectiveLights();
    EXPECT_TRUE(g1->effectiveLocked);
    EXPECT_TRUE(g2->effectiveLocked);
    EXPECT_TRUE(l1->effectiveLocked);
    EXPECT_TRUE(l2->effectiveLocked);
    // The lock moves from the outer group to a single light, so the three other flags have to go
    // back to false while this light stays locked by its own flag.
    g1->locked = false;
    l1->locked = true;
    project.updateEffectiveLights();
    EXPECT_FALSE(g1->effectiveLocked);
    EXPECT_FALSE(g2->effectiveLocked);
    EXPECT_TRUE(l1->effectiveLocked);
    EXPECT_FALSE(l2->effectiveLocked);
}

TEST_F(ProjectTest, VersionThreeOpensReadOnlyAndUpgradeRefuses)
{
    makeArchive(path("v3.pxi"), {{QStringLiteral("Project.xml"), QByteArray("<prax/>")}});
    QByteArray bytes = readDisk(path("v3.pxi"));
    // Setting this byte to 3 turns the archive made just before into one of version 3. The file is
    // otherwise unchanged, so its entries can still be read.
    bytes[11] = 3;
    writeDisk(path("v3.pxi"), bytes);

    Project project;
    project.setProjectFileFromPath(path("v3.pxi"));
    EXPECT_TRUE(project.isLegacyVersion());
    // Before the file is opened its version can already be asked for, but it does not yet count as
    // read-only. That comes from how it is opened.
    EXPECT_FALSE(project.isReadOnly());
    QString error;
    ASSERT_TRUE(project.open(error, true)) << error.toStdString();
    EXPECT_TRUE(project.isLegacyVersion());
    EXPECT_TRUE(project.isReadOnly());
    EXPECT_EQ(project.m_projectFile->readFile(QStringLiteral("Project.xml")), QByteArray("<prax/>"));

    const std::string target = path("new.pxi").toStdString();
    std::string upgradeError;
    // The target folder can be written to, so the refusal comes from the read-only opening. The
    // message nevertheless names the target file, and the target must not have been created.
    EXPECT_FALSE(project.upgradeFile(upgradeError, target));
    EXPECT_EQ(upgradeError, "Can't write the file " + target + "\nCheck the permissions on the folder.");
    EXPECT_FALSE(QFileInfo::exists(path("new.pxi")));

    // Read-write: an existing other target is never overwritten.
    Project writable;
    ASSERT_TRUE(writable.open(path("v3.pxi"), error, false)) << error.toStdString();
    // A file already at the target makes the upgrade fail with both files unchanged. The caller
    // has to pick a free name.
    writeDisk(path("existing.pxi"), "keep");
    upgradeError.clear();
    EXPECT_FALSE(writable.upgradeFile(upgradeError, path("existing.pxi").toStdString()));
    EXPECT_EQ(readDisk(path("existing.pxi")), QByteArray("keep"));
    EXPECT_EQ(readDisk(path("v3.pxi")), bytes);

    upgradeError.clear();
    EXPECT_TRUE(writable.upgradeFile(upgradeError, target)) << upgradeError;
    // After a successful upgrade the project's file is closed, so a caller has to open the project
    // again before it reads or writes entries.
    EXPECT_FALSE(writable.m_projectFile->isOpen());
    PraxColorFile upgraded(target);
    EXPECT_EQ(upgraded.version(), 4);
    // The upgrade writes a new file of version 4 and leaves the version 3 source exactly as it
    // was.
    EXPECT_EQ(readDisk(path("v3.pxi")), bytes);
}

TEST_F(ProjectTest, DepthRangeFromTheHalfFloatPass)
{
    const float inf = std::numeric_limits<float>::infinity();
    // In half floats the exponent bits are all set for both special values: 0x7e00 has a mantissa
    // bit as well and is not a number, while 0x7c00, used in a case below, has none and is
    // infinity.
    const quint16 nan = 0x7e00;
    struct Case
    {
        const char *name;
        QByteArray png;
        float preset;
        float expected;
    };
    // The result is the largest first component of the pixels when the marker is present. In the
    // grey case 37.25 wins over 12, 2 and the rest, and -40 does not count by its size. In the
    // colour case the pixels start with 3 and 5.5, so 900 in the second component is ignored. An
    // image without the marker, or one that does not decode, gives 1.
    const Case cases[] = {
        {"grey half floats", makePng16(3, 2, PNG_COLOR_TYPE_GRAY,
                                       {halfBits(2.0f), halfBits(37.25f), halfBits(0.5f), halfBits(12.0f),
                                        halfBits(-40.0f), halfBits(1.0f)},
                                       true),
         0.0f, 37.25f},
        {"all at most 1", makePng16(2, 1, PNG_COLOR_TYPE_GRAY, {halfBits(0.25f), halfBits(1.0f)}, true), 0.0f, 1.0f},
        {"only the first component is read",
         makePng16(2, 1, PNG_COLOR_TYPE_RGB,
                   {halfBits(3.0f), halfBits(900.0f), halfBits(800.0f), halfBits(5.5f), halfBits(700.0f),
                    halfBits(600.0f)},
                   true),
         0.0f, 5.5f},
        {"NaN passed over", makePng16(2, 1, PNG_COLOR_TYPE_GRAY, {nan, halfBits(4.0f)}, true), 0.0f, 4.0f},
        {"infinity", makePng16(2, 1, PNG_COLOR_TYPE_GRAY, {0x7c00, halfBits(4.0f)}, true), 0.0f, inf},
        {"16-bit integers", makePng16(2, 1, PNG_COLOR_TYPE_GRAY, {60000, 50000}, false), 0.0f, 1.0f},
        {"not a PNG", QByteArray("not an image at all"), 0.0f, 1.0f},
        {"truncated PNG", makePng16(3, 2, PNG_COLOR_TYPE_GRAY, {1, 2, 3, 4, 5, 6}, true).left(60), 0.0f, 1.0f},
        {"known range is kept", makePng16(1, 1, PNG_COLOR_TYPE_GRAY, {halfBits(99.0f)}, true), 12.5f, 12.5f},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty array would mean that libpng failed while the test data was built, and the
        // cases expecting 1 would then pass for the wrong reason.
        ASSERT_FALSE(c.png.isEmpty());
        const QString file = path("depth") + QString::number(n++) + QStringLiteral(".pxi");
        // The entry is named after the first view and its start frame padded to four digits: V1
        // starts at 3, which gives Depth_0003. The second view has no such entry.
        makeArchive(file, {{QStringLiteral("Views/V1/ProjectPasses/Depth_0003.png"), c.png}});
        Project project;
        project.m_views = {makeView("V1", 3, 9), makeView("V2", 1, 1)};
        QString error;
        ASSERT_TRUE(project.open(file, error, true)) << error.toStdString();
        // A range other than 0 counts as known and is kept, so 12.5 stays although the image holds
        // 99. The value is set after opening so that opening cannot change it.
        project.m_maxDepth = c.preset;
        project.calculateMaxDepth();
        EXPECT_EQ(project.m_maxDepth, c.expected);
        EXPECT_EQ(project.maxDepth(), c.expected);
    }

    Project missing;
    // With no depth pass in the archive the range becomes 1, the same as for an image that cannot
    // be used.
    missing.m_views = {makeView("V1", 1, 1)};
    QString error;
    makeArchive(path("empty.pxi"), {});
    ASSERT_TRUE(missing.open(path("empty.pxi"), error, true));
    missing.calculateMaxDepth();
    EXPECT_EQ(missing.m_maxDepth, 1.0f);
}

TEST_F(ProjectTest, TextureSaving)
{
    makeArchive(path("Car.pxi"), {{QStringLiteral("Textures/2"), QByteArray("old two")},
                                  {QStringLiteral("Textures/5"), QByteArray("five, not loaded")}});
    Project project;
    QString error;
    ASSERT_TRUE(project.open(path("Car.pxi"), error, false)) << error.toStdString();
    auto makeTexture = [&](int id, const QByteArray &bytes, bool saved) {
        auto texture = TextureSP::create();
        texture->identifier = id;
        texture->name = QStringLiteral("T%1").arg(id);
        texture->fileData = bytes;
        texture->saved = saved;
        return texture;
    };
    auto removed = makeTexture(2, QByteArray(), true);
    auto three = makeTexture(3, "three", false);
    auto four = makeTexture(4, "four", false);
    auto unloaded = makeTexture(5, QByteArray(), false);
    // This is the texture "None" with identifier 0. It gets bytes here to show that it is neither
    // counted nor written even then.
    project.m_textures.first()->fileData = "never";
    project.m_textures += {three, four, unloaded};
    // Marking the same texture twice keeps one entry in the set, and unmarking one that was never
    // marked does nothing.
    project.setTextureDeleted(removed, true);
    project.setTextureDeleted(removed, true);
    project.setTextureDeleted(four, false);
    EXPECT_EQ(project.m_deletedTextures.size(), 1);

    // The three are the removal of texture 2 and the writing of 3 and 4. Texture 5 is marked
    // unsaved but holds no bytes, so there is nothing to write.
    EXPECT_EQ(project.calculateTexturesSavingSteps(), 3);
    ListenerCount listener;
    project.saveTextures(&listener);
    // Each of the three items reports 5 steps, which makes 15. The count from
    // calculateTexturesSavingSteps is in items, not in listener steps.
    EXPECT_EQ(listener.done, 15);
    ProjectFile &file = *project.m_projectFile;
    EXPECT_EQ(file.readFile(QStringLiteral("Textures/3")), QByteArray("three"));
    EXPECT_EQ(file.readFile(QStringLiteral("Textures/4")), QByteArray("four"));
    EXPECT_TRUE(file.readFile(QStringLiteral("Textures/2")).isNull());
    EXPECT_TRUE(file.readFile(QStringLiteral("Textures/0")).isNull());
    // A texture that was not loaded keeps its entry.
    EXPECT_EQ(file.readFile(QStringLiteral("Textures/5")), QByteArray("five, not loaded"));
    for (const TextureSP &t : {three, four}) {
        // After a successful write the bytes are dropped from memory, since the file now holds
        // them. The saved flag tells later code to look there.
        EXPECT_TRUE(t->saved);
        EXPECT_TRUE(t->fileData.isNull());
    }
    // The removed texture kept its bytes, so taking the removal back loses nothing.
    EXPECT_EQ(removed->fileData, QByteArray("old two"));
    EXPECT_FALSE(removed->saved);

    // The removed texture stays in the set after the save, so it is still counted once although
    // its entry is already gone.
    EXPECT_EQ(project.calculateTexturesSavingSteps(), 1);
    // The second save finds no entry for texture 2. It must not replace the bytes kept from the
    // first save with the empty result of reading a missing entry.
    project.saveTextures(nullptr);
    EXPECT_TRUE(file.readFile(QStringLiteral("Textures/2")).isNull());
    EXPECT_EQ(removed->fileData, QByteArray("old two"));

    // Taking the removal back means leaving the set and returning to the list. The texture now
    // holds bytes and is not saved, so the next save writes it again like a new one.
    project.setTextureDeleted(removed, false);
    project.m_textures.append(removed);
    EXPECT_EQ(project.calculateTexturesSavingSteps(), 1);
    project.saveTextures(nullptr);
    EXPECT_EQ(file.readFile(QStringLiteral("Textures/2")), QByteArray("old two"));
    EXPECT_TRUE(removed->saved);
}

// A save's steps run the event loop, where a texture may be imported or
// removed: the save writes what the lists held when it began, and a change
// to them meanwhile (one that moves their storage) is the next save's.
TEST_F(ProjectTest, TexturesChangedDuringTheirSaveAreTheNextSavesToWrite)
{
    makeArchive(path("Car.pxi"), {{QStringLiteral("Textures/2"), QByteArray("old two")}});
    Project project;
    QString error;
    ASSERT_TRUE(project.open(path("Car.pxi"), error, false)) << error.toStdString();
    auto makeTexture = [](int id, const QByteArray &bytes) {
        auto texture = TextureSP::create();
        texture->identifier = id;
        texture->name = QStringLiteral("T%1").arg(id);
        texture->fileData = bytes;
        return texture;
    };
    auto removed = makeTexture(2, QByteArray());
    removed->saved = true;
    project.setTextureDeleted(removed, true);
    for (int id = 3; id < 7; ++id)
        project.m_textures.append(makeTexture(id, QByteArray("bytes of ") + QByteArray::number(id)));
    // Gives up the spare room of the vector, so the first append during the save has to move its
    // storage. A loop that held references into the old storage would then read freed memory.
    project.m_textures.squeeze();

    // Imports and removals at every step, each growing the lists past
    // their storage.
    struct Meddling : IProgressListener
    {
        Project *project = nullptr;
        // Identifiers from 100 up stay clear of the textures 3 to 6, whose entries are checked
        // afterwards.
        int next = 100;
        bool isCancelled() override { return false; }
        void setTotal(int) override {}
        void step(int) override
        {
            // Each report of progress adds 64 textures. Without an own copy of the lists the save
            // would find new work at each step and would not come to an end.
            for (int i = 0; i < 64; ++i) {
                auto texture = TextureSP::create();
                texture->identifier = next++;
                texture->fileData = "imported meanwhile";
                project->m_textures.append(texture);
                // Removed again at once: the removals grow past their
                // storage too.
                project->m_deletedTextures.insert(texture);
            }
        }
        void setProgress(int, int) override {}
    } meddling;
    meddling.project = &project;
    project.saveTextures(&meddling);

    // The removal and the four textures known at the start are all in the file, and the first
    // texture added during the save is not.
    ProjectFile &file = *project.m_projectFile;
    EXPECT_TRUE(file.readFile(QStringLiteral("Textures/2")).isNull());
    for (int id = 3; id < 7; ++id)
        EXPECT_EQ(file.readFile(QStringLiteral("Textures/%1").arg(id)), QByteArray("bytes of ") + QByteArray::number(id));
    EXPECT_TRUE(file.readFile(QStringLiteral("Textures/100")).isNull()) << "a texture imported during the save";
}

// The one rule by which every writer takes a texture's bytes: those it holds
// unsaved, else its stored bytes when they read and decode as the window's
// load decoded them (bytes a tool left after the image's end are the
// file's own), else the image the window draws; when the window has none
// either, nothing, with the reason.
TEST_F(ProjectTest, AStoredTextureIsWrittenWhenItsPagesReadAndItDecodes)
{
    // Noise compresses badly, so the encoded files are long enough for the cuts below, such as one
    // 200 bytes into the image data.
    const QImage image = VkTest::noiseImage(48, 32);
    const QByteArray png = VkTest::imageFile(image, "png");
    const QByteArray jpeg = VkTest::imageFile(image, "jpeg");
    // A PNG ends with a 12-byte chunk: 4 bytes of length, 4 of type and 4 of checksum. The check
    // makes sure that the last 4 and the last 12 bytes really are the checksum and the whole chunk
    // before they are set to zero.
    ASSERT_TRUE(png.endsWith(QByteArray::fromHex("49454e44ae426082")));
    const int idat = png.indexOf("IDAT");
    ASSERT_GT(idat, 0);
    QByteArray crcZeroed = png;
    crcZeroed.replace(png.size() - 4, 4, QByteArray(4, '\0'));
    QByteArray iendZeroed = png;
    iendZeroed.replace(png.size() - 12, 12, QByteArray(12, '\0'));
    // These bytes are no image, which shows that the window's answer is handed on without being
    // decoded.
    const QByteArray drawn("the window's image");
    const struct
    {
        const char *name;
        QByteArray stored;
        // True where the stored bytes are to be returned unchanged, including whatever follows the
        // image. False where damage makes them fall back to the window's image.
        bool kept;
    } cases[] = {
        {"a PNG", png, true},
        {"a PNG followed by text", png + "written by a tool\n", true},
        {"a PNG followed by zeros", png + QByteArray(700, '\0'), true},
        {"a PNG without its IEND chunk's CRC", png.left(png.size() - 4), false},
        {"a PNG whose IEND chunk's CRC reads as zeros", crcZeroed, false},
        {"a PNG whose IEND chunk reads as zeros", iendZeroed, false},
        {"a PNG cut inside its IDAT chunk", png.left(idat + 4 + 200), false},
        {"a PNG signature alone", png.left(8), false},
        {"a JPEG", jpeg, true},
        {"a JPEG cut in its scan", jpeg.left(jpeg.size() / 2 + 100), false},
        {"a JPEG with zeros over its end", jpeg.left(jpeg.size() - 300) + QByteArray(300, '\0'), false},
        {"a BMP", VkTest::imageFile(image, "bmp"), true},
        {"a GIF", VkTest::imageFile(image, "gif"), true},
        {"a TIFF", VkTest::imageFile(image, "tiff"), true},
        {"bytes of no image kind", QByteArray("just text"), false},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("Stored.pxi");
        // The cases share one file name, so the archive of the previous case has to go before the
        // next is made.
        QFile::remove(file);
        makeArchive(file, {{QStringLiteral("Textures/7"), c.stored}});
        Project project;
        QString error;
        ASSERT_TRUE(project.open(file, error, true)) << error.toStdString();
        auto texture = TextureSP::create();
        texture->identifier = 7;
        texture->name = QStringLiteral("Logo");
        texture->filename = QStringLiteral("Logo%1").arg(++index);
        texture->saved = true;
        QString reason;
        EXPECT_EQ(project.textureBytesToWrite(
                      texture, [&](const TextureSP &) { return drawn; }, &reason),
                  c.kept ? c.stored : drawn);
        // The same question with an empty function, so there is no window to ask. Damaged bytes
        // then give a null array and a reason, while good ones are returned as before.
        const QByteArray none = project.textureBytesToWrite(texture, Project::TextureStandIn(), &reason);
        EXPECT_EQ(none.isNull(), !c.kept);
        if (!c.kept) {
            EXPECT_TRUE(reason.startsWith(QStringLiteral("Its stored image no longer decodes: ")))
                << reason.toStdString();
        }
    }
    // Bytes the texture holds unsaved come first; a texture the file does
    // not hold takes the window's image.
    Project project;
    QString error;
    makeArchive(path("Empty.pxi"), {{QStringLiteral("Project.xml"), QByteArray("<prax/>")}});
    ASSERT_TRUE(project.open(path("Empty.pxi"), error, true)) << error.toStdString();
    auto texture = TextureSP::create();
    texture->identifier = 7;
    texture->fileData = "unsaved";
    EXPECT_EQ(project.textureBytesToWrite(texture, [&](const TextureSP &) { return drawn; }), QByteArray("unsaved"));
    // The bytes are cleared and the texture is marked as saved, yet the archive has no entry for
    // it. The flag alone is not believed: the window's image is used, and without a window the
    // reason says that the file does not hold it.
    texture->fileData = QByteArray();
    texture->saved = true;
    EXPECT_EQ(project.textureBytesToWrite(texture, [&](const TextureSP &) { return drawn; }), drawn);
    QString reason;
    EXPECT_TRUE(project.textureBytesToWrite(texture, Project::TextureStandIn(), &reason).isNull());
    EXPECT_EQ(reason, QStringLiteral("The project's file does not hold it."));
}

TEST_F(ProjectTest, TextureSavingNeverTouchesAnotherTexturesEntry)
{
    makeArchive(path("Car.pxi"), {{QStringLiteral("Textures/6"), QByteArray("old six")}});
    Project project;
    QString error;
    ASSERT_TRUE(project.open(path("Car.pxi"), error, false));
    auto old = TextureSP::create();
    old->identifier = 6;
    old->saved = true;
    project.setTextureDeleted(old, true);
    // This save removes the entry, but the old texture remains in the set of removed ones.
    project.saveTextures(nullptr);
    // A new texture takes the freed identifier; the old one is still in the set.
    auto reused = TextureSP::create();
    reused->identifier = 6;
    reused->fileData = "new six";
    project.m_textures.append(reused);
    // The old texture and the new one now share an identifier and so an entry name. Carrying out
    // the removal again must not undo the write made in the same save.
    project.saveTextures(nullptr);
    EXPECT_EQ(project.m_projectFile->readFile(QStringLiteral("Textures/6")), QByteArray("new six"));
    // By now the new texture is saved and has no bytes waiting, so nothing would write the entry
    // again. If the removal went by the identifier alone, the entry would be lost here.
    project.saveTextures(nullptr);
    EXPECT_EQ(project.m_projectFile->readFile(QStringLiteral("Textures/6")), QByteArray("new six"));
}

TEST_F(ProjectTest, FailedTextureWriteKeepsTheBytes)
{
    makeArchive(path("Car.pxi"), {});
    Project project;
    QString error;
    // Opened read-only, so that each write is bound to fail.
    ASSERT_TRUE(project.open(path("Car.pxi"), error, true));
    auto texture = TextureSP::create();
    texture->identifier = 3;
    texture->fileData = "only copy";
    project.m_textures.append(texture);
    ListenerCount listener;
    project.saveTextures(&listener);
    // The steps are reported even for a failed write, so the listener still reaches its total. The
    // bytes and the unsaved flag stay, and the texture is counted again for the next save.
    EXPECT_EQ(listener.done, 5);
    EXPECT_EQ(texture->fileData, QByteArray("only copy"));
    EXPECT_FALSE(texture->saved);
    EXPECT_EQ(project.calculateTexturesSavingSteps(), 1);
}

// One save is one unit in the file: the documents, the new texture they
// name, the removal of a deleted one and the thumbnail.
TEST_F(ProjectTest, SaveToProjectFileWritesOneSaveTogether)
{
    makeArchive(path("Car.pxi"), {{QStringLiteral("Project.xml"), QByteArray("old project")},
                                  {QStringLiteral("Assets.xml"), QByteArray("old assets")},
                                  {QStringLiteral("Textures/2"), QByteArray("old two")}});
    const QByteArray before = readDisk(path("Car.pxi"));
    // Both textures are shared by all the cases. Each failed save has to leave them as they were,
    // because the last case needs the new one unsaved and with its bytes.
    auto removed = TextureSP::create();
    removed->identifier = 2;
    removed->saved = true;
    auto added = TextureSP::create();
    added->identifier = 3;
    // The size is well above the 60000 bytes allowed in one case, so that save starts to write and
    // then runs out in the middle. The other limited case has room for nothing.
    added->fileData = QByteArray(150000, 'n');

    struct Case
    {
        const char *name;
        bool readOnly;
        qint64 budget;
        const char *reason;
    };
    // The failing cases come first and share one archive with the last, so each of them starts
    // from the old contents only if the one before changed nothing. A budget of -1 means no limit.
    const Case cases[] = {
        {"read-only", true, -1, "The project file is read-only."},
        {"disk full at once", false, 0, "full"},
        {"disk full during the textures", false, 60000, "full"},
        {"written", false, -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Project project;
        QString error;
        ASSERT_TRUE(project.open(path("Car.pxi"), error, c.readOnly)) << error.toStdString();
        project.m_textures.append(added);
        project.setTextureDeleted(removed, true);
        project.m_dirty = true;
        ListenerCount listener;
        setArchiveWriteBudget(c.budget);
        const bool saved =
            project.saveToProjectFile("new project", "new assets", "thumbnail bytes", &listener, &error);
        // The budget is not tied to one project, so it is lifted right after the save. The checks
        // and the following cases would otherwise run under it.
        setArchiveWriteBudget(-1);
        ProjectFile &file = *project.m_projectFile;
        // An empty reason stands for a save that should succeed.
        if (*c.reason) {
            EXPECT_FALSE(saved);
            EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
            EXPECT_TRUE(project.m_dirty);
            EXPECT_EQ(added->fileData, QByteArray(150000, 'n'));
            EXPECT_FALSE(added->saved);
            // The old document is read through the project that failed, so the half-made save must
            // already be undone in the open file and not just on disk.
            EXPECT_EQ(file.readFile(QStringLiteral("Project.xml")), QByteArray("old project"));
            // The project lets go of its file before the entries are listed by another reader.
            project.m_projectFile.reset();
            EXPECT_EQ(listEntries(path("Car.pxi")),
                      (std::list<std::string>{"Assets.xml", "Project.xml", "Textures/2"}));
            continue;
        }
        EXPECT_TRUE(saved) << error.toStdString();
        EXPECT_FALSE(project.m_dirty);
        // The new texture and the removed one report 5 steps each, and the rest of the save adds
        // 2.
        EXPECT_EQ(listener.done, 5 + 5 + 2);
        EXPECT_TRUE(added->saved);
        EXPECT_TRUE(added->fileData.isNull());
        EXPECT_EQ(file.readFile(QStringLiteral("Textures/3")), QByteArray(150000, 'n'));
        EXPECT_EQ(file.readFile(QStringLiteral("thumbnail.png")), QByteArray("thumbnail bytes"));
        EXPECT_EQ(file.readFile(QStringLiteral("Assets.xml")), QByteArray("new assets"));
        project.m_projectFile.reset();
        // Texture 2 is gone, and texture 3 and the thumbnail have been added, all by the one save.
        EXPECT_EQ(listEntries(path("Car.pxi")),
                  (std::list<std::string>{"Assets.xml", "Project.xml", "Textures/3", "thumbnail.png"}));
    }
    EXPECT_NE(readDisk(path("Car.pxi")), before);

    // A null thumbnail keeps the stored one.
    Project again;
    QString error;
    ASSERT_TRUE(again.open(path("Car.pxi"), error, false));
    // Here the thumbnail is a null array, and there is no listener either, which the save has to
    // accept.
    EXPECT_TRUE(again.saveToProjectFile("newer", "newer assets", QByteArray(), nullptr, &error));
    EXPECT_EQ(again.m_projectFile->readFile(QStringLiteral("thumbnail.png")), QByteArray("thumbnail bytes"));
    Project unbound;
    // With no project file to write to, the save fails and says why, unlike open() on an unbound
    // project.
    EXPECT_FALSE(unbound.saveToProjectFile("p", "a", QByteArray(), nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(ProjectTest, UsageQueries)
{
    Project project;
    populate(project, 2, 1, 0, 0);
    project.m_parts[0]->name = QStringLiteral("Body");
    // The name holds "%2", which QString::arg would take for a place to fill in if the text were
    // built one argument at a time. The name has to come out unchanged in the message below.
    project.m_partGroups[0]->name = QStringLiteral("Wheels %2");
    auto paint = MaterialSP::create();
    paint->name = QStringLiteral("Paint");
    auto chrome = MaterialSP::create();
    chrome->name = QStringLiteral("Chrome");
    auto swatch = SwatchSP::create();
    auto texture = TextureSP::create();
    paint->swatch = swatch;
    // The material refers to the same texture twice, as texture and as decal, and must still be
    // listed once.
    paint->texture = texture;
    paint->decal = texture;
    chrome->decal = texture;
    project.m_materials = {paint, chrome};

    // No working look yet: only the looks are searched.
    auto red = LookSP::create();
    red->name = QStringLiteral("Red");
    // Creates the states for the parts and groups that exist now, so the project has to be
    // populated first. The look is filled by hand and no working look is made on the way.
    red->initFromProject(&project);
    red->partStates[0]->material = paint;
    project.m_looks = {red};
    EXPECT_EQ(project.whatUses(paint), QStringList{QStringLiteral("Part 'Body' in Look 'Red'")});
    // A query must not create the working look just to search it.
    EXPECT_FALSE(project.m_workingLook);

    project.workingLook()->partStates[0]->material = paint;
    // The search covers group states as well as part states, and both are worded as "Part" in the
    // result.
    project.workingLook()->partGroupStates[0]->material = chrome;
    EXPECT_EQ(project.whatUses(paint),
              (QStringList{QStringLiteral("Part 'Body' in Look 'Red'"), QStringLiteral("Part 'Body' in the active Look")}));
    EXPECT_EQ(project.whatUses(chrome), QStringList{QStringLiteral("Part 'Wheels %2' in the active Look")});
    EXPECT_TRUE(project.whatUses(MaterialSP::create()).isEmpty());
    // A material that is nowhere used and a null one both give an empty list. States without a
    // material must not count as uses of the null one.
    EXPECT_TRUE(project.whatUses(MaterialSP()).isEmpty());
    EXPECT_EQ(project.whatUses(swatch), QStringList{QStringLiteral("Paint")});
    // Materials are listed in project order, and "Chrome" is found through its decal alone.
    EXPECT_EQ(project.whatUses(texture), (QStringList{QStringLiteral("Paint"), QStringLiteral("Chrome")}));
    EXPECT_TRUE(project.whatUses(TextureSP()).isEmpty());
}
