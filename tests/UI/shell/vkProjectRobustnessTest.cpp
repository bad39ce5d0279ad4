#include <GL/glew.h>

#include "UI/vkPromptRecorder.h"
#include "UI/vkTestApplication.h"
#include "UI/vkApplicationWindowsTest.h"
#include "UI/vkUITestSupport.h"

#include "UI/shell/vkApplicationController.h"
#include "UI/controller/vkProjectController.h"
#include "UI/window/vkProjectWindow.h"
#include "UI/common/vkRecentFiles.h"
#include "UI/common/vkSharedGLWidget.h"

#include "Model/archive/vkBaseIO.h"
#include "Model/archive/vkPraxColorFile.h"
#include "Model/archive/vkProjectFile.h"
#include "Model/documents/vkXMLProjectReader.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkView.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/project/vkProject.h"
#include "OpenGL/vkScopedGLContext.h"

#include <Model/vkProjectTestSupport.h>
#include <common/vkFileSizeLimit.h>
#include <common/vkReadOnlyFolder.h>
#include <common/vkTestSupport.h>

#include <gtest/gtest.h>


#include <QApplication>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <sys/stat.h>

#include <functional>
#include <memory>

using Prax::ApplicationController;

namespace {

using VkUITest::projectWindows;
using VkUITest::writeAnotherProject;

// The file on disk a path leads to.
ino_t inodeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

QByteArray fileHash(const QString &path)
{
    return QCryptographicHash::hash(VkTest::readDisk(path), QCryptographicHash::Sha1);
}

const QByteArray kProjectXml("<?xml version=\"1.0\"?>\n<prax>\n<project/>\n</prax>\n");
const QByteArray kAssetsXml("<?xml version=\"1.0\"?>\n<prax>\n<project width=\"64\" height=\"48\"/>\n</prax>\n");

// Damaged files, files of another kind and projects whose file changed on
// disk, through the application's controller and real project windows.
class ProjectRobustnessTest : public VkUITest::ApplicationWindowsTest
{
protected:
    // Opens file through the application and returns its window, with an
    // unsaved edit when edited is not empty.
    Prax::ProjectWindow *openWindow(const QString &file, const QString &edited = QString())
    {
        VkTest::PromptRecorder prompts;
        EXPECT_TRUE(m_app->openFile(file));
        EXPECT_EQ(prompts.messageCount(), 0);
        for (Prax::ProjectWindow *window : projectWindows()) {
            Prax::ProjectController *controller = window->controller();
            if (controller && controller->project && controller->project->projectFilePath() == file) {
                if (!edited.isEmpty()) {
                    controller->setObjectProperty({controller->project->workingLook()}, QStringLiteral("name"),
                                                  QStringLiteral("Name"), edited);
                }
                return window;
            }
        }
        ADD_FAILURE() << "no window on " << file.toStdString();
        return nullptr;
    }

    static void invoke(Prax::ProjectWindow *window, const char *slot)
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(window, slot));
    }

    // Whether the archive at file holds text in its Project.xml.
    static bool projectXmlHolds(const QString &file, const QByteArray &text)
    {
        QString error;
        Prax::Project project;
        if (!project.open(file, error, true))
            return false;
        return project.m_projectFile->readFile(QStringLiteral("Project.xml")).contains(text);
    }

};

TEST_F(ProjectRobustnessTest, AFileThatIsNoReadableProjectGetsOneErrorAndStaysAsItWas)
{
    const QByteArray good = VkTest::readDisk(copyProject(QStringLiteral("Good.pxi")));
    ASSERT_GT(good.size(), 4096);
    QByteArray noise(4096, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    VkTest::writeDisk(path("Empty.pxi"), QByteArray());
    VkTest::writeDisk(path("Note.pxi"), QByteArray("a note"));
    VkTest::writeDisk(path("Noise.pxi"), noise);
    VkTest::writeDisk(path("Start.pxi"), good.left(10));
    VkTest::writeDisk(path("HeaderOnly.pxi"), good.left(64));
    VkTest::writeDisk(path("Half.pxi"), good.left(good.size() / 2));
    VkTest::writeDisk(path("NoiseBody.pxi"), good.left(64) + noise);
    VkTest::makeArchive(path("NoAssets.pxi"), {{QStringLiteral("Project.xml"), kProjectXml}});
    VkTest::makeArchive(path("NoProject.pxi"), {{QStringLiteral("Assets.xml"), kAssetsXml}});
    VkTest::makeArchive(path("CutProject.pxi"), {{QStringLiteral("Assets.xml"), kAssetsXml},
                                                 {QStringLiteral("Project.xml"), kProjectXml.left(34)}});
    VkTest::makeArchive(path("BrokenAssets.pxi"),
                        {{QStringLiteral("Assets.xml"), QByteArray("<?xml version=\"1.0\"?>\n<prax>\n<project <\n")},
                         {QStringLiteral("Project.xml"), kProjectXml}});

    // Each document long enough for pages of its own, one page of it
    // damaged: the archive reports a read error, where a missing document
    // reads as empty.
    const QByteArray padding = "<!--" + QByteArray(12000, 'p') + "-->\n";
    for (const QString &document : {QStringLiteral("Assets.xml"), QStringLiteral("Project.xml")}) {
        const QString file = path(QStringLiteral("Damaged") + document + QStringLiteral(".pxi"));
        VkTest::makeArchive(file,
                            {{QStringLiteral("Assets.xml"), kAssetsXml + padding},
                             {QStringLiteral("Project.xml"), kProjectXml + padding}});
        const qint64 offset = VkTest::offsetDamagingOnly(file, document);
        ASSERT_GE(offset, 0) << document.toStdString();
        VkTest::flipByte(file, offset);
    }

    // The document is named before the line: a line alone does not tell
    // which of the two it is in.
    const auto readError = [](const char *where) {
        return QStringLiteral("<b>Can't read the project file</b><p>An error occurred reading the file <b>%1</b>\n")
            + QLatin1String(where);
    };
    const auto damagedError = [](const char *document) {
        return QStringLiteral("<b>Can't read the project file</b><p>An error occurred reading the file <b>%1</b>\n"
                              "The project file is damaged: its document ")
            + QLatin1String(document) + QStringLiteral(" could not be read.");
    };
    const struct
    {
        const char *name;
        QString file;
        // The box's text starts with it.
        QString text;
    } cases[] = {
        {"zero bytes", path("Empty.pxi"), QStringLiteral("Can't open project %1\nWrong Magic Number read.")},
        {"a note", path("Note.pxi"), QStringLiteral("Can't open project %1\nWrong Magic Number read.")},
        {"cut before the version", path("Start.pxi"), QStringLiteral("Can't open project %1\nRead Failed.")},
        {"noise", path("Noise.pxi"), QStringLiteral("Can't open project %1\nWrong Magic Number read.")},
        {"a header only", path("HeaderOnly.pxi"), QStringLiteral("Can't open project %1\nFailed to decrypt data")},
        {"cut in half", path("Half.pxi"), QStringLiteral("Can't open project %1\nFailed to decrypt data")},
        {"noise after a header", path("NoiseBody.pxi"), QStringLiteral("Can't open project %1\nFailed to decrypt data")},
        {"no assets document", path("NoAssets.pxi"), readError("Assets.xml: Line 1: Premature end of document.")},
        {"broken assets document", path("BrokenAssets.pxi"), readError("Assets.xml: Line 3: ")},
        {"no project document", path("NoProject.pxi"), readError("Project.xml: Line 1: Premature end of document.")},
        {"project document cut short", path("CutProject.pxi"),
         readError("Project.xml: Line 3: Premature end of document.")},
        {"damaged assets page", path("DamagedAssets.xml.pxi"), damagedError("Assets.xml")},
        {"damaged project page", path("DamagedProject.xml.pxi"), damagedError("Project.xml")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = fileHash(c.file);
        VkTest::PromptRecorder prompts;
        EXPECT_FALSE(m_app->openFile(c.file));
        // Nothing but the error: no word of an older version first.
        ASSERT_EQ(prompts.messageCount(), 1);
        EXPECT_EQ(prompts.messages[0].icon, QMessageBox::Critical);
        EXPECT_EQ(prompts.messages[0].title, QStringLiteral("Error"));
        EXPECT_TRUE(prompts.messages[0].text.startsWith(c.text.arg(c.file))) << prompts.messages[0].text.toStdString();
        EXPECT_EQ(projectWindows().size(), m_windowsBefore);
        EXPECT_FALSE(m_app->recentFiles()->files().contains(c.file));
        EXPECT_EQ(fileHash(c.file), before);
        EXPECT_FALSE(QFileInfo::exists(c.file + QStringLiteral("~tmp")));
    }

    // A name that reads as markup is shown as the name it is.
    const QString marked = path("<i>A&amp;B<i> & <b.pxi");
    VkTest::makeArchive(marked, {{QStringLiteral("Assets.xml"), kAssetsXml}});
    VkTest::PromptRecorder prompts;
    EXPECT_FALSE(m_app->openFile(marked));
    ASSERT_EQ(prompts.messageCount(), 1);
    const QString shown = prompts.messages[0].text;
    EXPECT_TRUE(shown.startsWith(readError("Project.xml: Line 1: Premature end of document.")
                                     .arg(m_folder.path() + QStringLiteral("/&lt;i&gt;A&amp;amp;B&lt;i&gt; &amp; "
                                                                           "&lt;b.pxi"))))
        << shown.toStdString();
    QTextDocument seen;
    seen.setHtml(shown);
    EXPECT_TRUE(seen.toPlainText().contains(marked)) << seen.toPlainText().toStdString();
}

// A page of a part's pass image and one of a texture damaged on disk: the
// project opens, and the one box of the open names both entries; a pass
// that was never written is no error at all. The damaged page is one whose
// damage fails the read, or the last page of each image, which the
// database hands out as zeros and reports to no read that ends on it.
TEST_F(ProjectRobustnessTest, DamagedImagesAreListedInTheLoadingBoxAndAMissingPassIsNot)
{
    const QString missing = copyProject(QStringLiteral("Missing.pxi"));
    const struct
    {
        const char *name;
        const char *file;
        bool lastPage;
    } cases[] = {
        {"a page whose damage fails the read", "Damaged.pxi", false},
        {"the last page, read as zeros", "Zeroed.pxi", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString damaged = copyProject(QLatin1String(c.file));
        QString passEntry;
        QString textureEntry;
        {
            QString error;
            Prax::Project project;
            ASSERT_TRUE(project.open(damaged, error, true)) << error.toStdString();
            Prax::XMLProjectReader reader(&project, damaged, false);
            ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
            // The pass the preload of the opening frame reads for every part.
            const Prax::FramePasses frame = Prax::ProjectTextureManager::framePasses(&project);
            ASSERT_TRUE(frame.view);
            ASSERT_FALSE(frame.parts.isEmpty());
            passEntry = Prax::ProjectFile::partPassEntryPath(*frame.parts.first(), *frame.view, frame.frame,
                                                             QStringLiteral("UV"));
            for (const Prax::TextureSP &texture : qAsConst(project.m_textures)) {
                if (texture->identifier != 0 && textureEntry.isEmpty())
                    textureEntry = Prax::ProjectFile::textureEntryPath(*texture);
            }
            ASSERT_FALSE(textureEntry.isEmpty());
        }
        {
            // Rewritten longer (bytes after a PNG's end are never read), so
            // that each image has pages of its own at the end of the file.
            Prax::PraxColorFile archive(damaged.toStdString());
            std::string error;
            ASSERT_TRUE(archive.open(error, false)) << error;
            for (const QString &entry : {passEntry, textureEntry}) {
                QByteArray bytes;
                ASSERT_TRUE(archive.readWholeFile(error, entry.toStdString(), bytes)) << entry.toStdString();
                bytes.append(QByteArray(12000, '\x5a'));
                ASSERT_TRUE(archive.updateFile(error, entry.toStdString(), bytes.constData(), bytes.size()))
                    << error;
            }
            archive.close();
        }
        const qint64 passOffset = c.lastPage ? VkTest::offsetZeroedSilently(damaged, {passEntry})
                                             : VkTest::offsetDamagingOnly(damaged, passEntry);
        const qint64 textureOffset = c.lastPage ? VkTest::offsetZeroedSilently(damaged, {textureEntry})
                                                : VkTest::offsetDamagingOnly(damaged, textureEntry);
        ASSERT_GE(passOffset, 0);
        ASSERT_GE(textureOffset, 0);
        VkTest::flipByte(damaged, passOffset);
        VkTest::flipByte(damaged, textureOffset);

        const int windowsBefore = projectWindows().size();
        VkTest::PromptRecorder prompts;
        EXPECT_TRUE(m_app->openFile(damaged));
        ASSERT_EQ(prompts.messageCount(), 1);
        const Prax::MessageRequest &box = prompts.messages.at(0);
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.title, QStringLiteral("Error"));
        EXPECT_EQ(box.text,
                  QStringLiteral("<b>Problems loading project data</b><p>Some errors occurred while reading "
                                 "the images for this project. The project may be corrupt."));
        EXPECT_EQ(box.minimumTextWidth, 800);
        const QStringList lines = box.detailedText.split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), 2) << box.detailedText.toStdString();
        EXPECT_EQ(lines.filter(passEntry).size(), 1) << box.detailedText.toStdString();
        EXPECT_EQ(lines.filter(textureEntry).size(), 1) << box.detailedText.toStdString();
        EXPECT_EQ(projectWindows().size(), windowsBefore + 1);
    }

    {
        QString passEntry;
        {
            QString error;
            Prax::Project project;
            ASSERT_TRUE(project.open(missing, error, true)) << error.toStdString();
            Prax::XMLProjectReader reader(&project, missing, false);
            ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
            const Prax::FramePasses frame = Prax::ProjectTextureManager::framePasses(&project);
            ASSERT_TRUE(frame.view);
            ASSERT_FALSE(frame.parts.isEmpty());
            passEntry = Prax::ProjectFile::partPassEntryPath(*frame.parts.first(), *frame.view, frame.frame,
                                                             QStringLiteral("UV"));
        }
        Prax::PraxColorFile other(missing.toStdString());
        std::string error;
        ASSERT_TRUE(other.open(error, false)) << error;
        ASSERT_TRUE(other.removeFile(error, passEntry.toStdString())) << error;
        other.close();
    }
    // openWindow expects no box.
    EXPECT_TRUE(openWindow(missing));
}

TEST_F(ProjectRobustnessTest, AnArchiveKeyedWithAnotherSaltIsRefused)
{
    const QString file = copyProject(QStringLiteral("Keyed.pxi"));
    const QByteArray before = fileHash(file);
    const QString saltKey =
        QLatin1String(Prax::kArchiveSettingsGroup) + QLatin1Char('/') + QLatin1String(Prax::kKeySaltSettingsKey);
    QSettings().setValue(saltKey, QStringLiteral("another-salt"));
    VkTest::PromptRecorder prompts;
    const bool opened = m_app->openFile(file);
    QSettings().remove(saltKey);
    EXPECT_FALSE(opened);
    ASSERT_EQ(prompts.messageCount(), 1);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("Can't open project %1\nFailed to decrypt data").arg(file));
    EXPECT_EQ(projectWindows().size(), m_windowsBefore);
    EXPECT_EQ(fileHash(file), before);
}

// Another window's Save As must not take the file from under a window that
// has it open: that window could then save nowhere.
TEST_F(ProjectRobustnessTest, SavingOntoTheFileOfAnotherOpenWindowIsRefused)
{
    const QString car = copyProject(QStringLiteral("Car.pxi"));
    const QString bike = copyProject(QStringLiteral("Bike.pxi"));
    Prax::ProjectWindow *carWindow = openWindow(car, QStringLiteral("Edited in Car"));
    Prax::ProjectWindow *bikeWindow = openWindow(bike, QStringLiteral("Edited in Bike"));
    ASSERT_TRUE(carWindow && bikeWindow);
    const QByteArray carBefore = fileHash(car);
    const QByteArray bikeBefore = fileHash(bike);

    for (const char *slot : {"saveAs", "saveCopyAs", "exportToTavrine"}) {
        SCOPED_TRACE(slot);
        VkTest::PromptRecorder prompts;
        prompts.answerFile({car});
        invoke(bikeWindow, slot);
        ASSERT_EQ(prompts.messageCount(), 1);
        EXPECT_EQ(prompts.messages[0].title, QStringLiteral("Error"));
        EXPECT_EQ(prompts.messages[0].text,
                  QStringLiteral("The file %1 is open in another window.\nClose it there first or choose another name.")
                      .arg(car));
        EXPECT_EQ(fileHash(car), carBefore);
        EXPECT_EQ(fileHash(bike), bikeBefore);
        EXPECT_EQ(bikeWindow->controller()->project->projectFilePath(), bike);
        EXPECT_TRUE(bikeWindow->controller()->isModified());
        EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                  (QStringList{"Bike.pxi", "Car.pxi"}));
    }

    // Both windows still save to their own files.
    VkTest::PromptRecorder prompts;
    invoke(carWindow, "save");
    invoke(bikeWindow, "save");
    EXPECT_EQ(prompts.messageCount(), 0);
    EXPECT_TRUE(projectXmlHolds(car, "Edited in Car"));
    EXPECT_TRUE(projectXmlHolds(bike, "Edited in Bike"));
    EXPECT_FALSE(projectXmlHolds(car, "Edited in Bike"));
}

// Two names of files that are not there are not one file: a window whose
// file was deleted does not stand in the way of another window's Save As or
// export to a new name.
TEST_F(ProjectRobustnessTest, AWindowWhoseFileIsGoneRefusesNoNewName)
{
    const QString car = copyProject(QStringLiteral("Car.pxi"));
    const QString bike = copyProject(QStringLiteral("Bike.pxi"));
    Prax::ProjectWindow *carWindow = openWindow(car, QStringLiteral("Edited in Car"));
    Prax::ProjectWindow *bikeWindow = openWindow(bike, QStringLiteral("Edited in Bike"));
    ASSERT_TRUE(carWindow && bikeWindow);
    ASSERT_TRUE(QFile::remove(car));

    const QString looks = path(QStringLiteral("Looks.lkx"));
    VkTest::PromptRecorder exported;
    exported.answerFile({looks});
    invoke(bikeWindow, "exportToTavrine");
    ASSERT_EQ(exported.messageCount(), 1);
    EXPECT_EQ(exported.messages[0].title, QStringLiteral("Success")) << exported.messages[0].text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(looks));

    const QString saved = path(QStringLiteral("Saved.pxi"));
    VkTest::PromptRecorder prompts;
    prompts.answerFile({saved});
    invoke(bikeWindow, "saveAs");
    EXPECT_EQ(prompts.messageCount(), 0) << prompts.messages.value(0).text.toStdString();
    EXPECT_EQ(bikeWindow->controller()->project->projectFilePath(), saved);
    EXPECT_FALSE(bikeWindow->controller()->isModified());
    EXPECT_TRUE(projectXmlHolds(saved, "Edited in Bike"));
}

// A file put in the project's place (by another program, or by a window of
// another project) is not the project: Save writes nothing into it, while
// Save a Copy and Save As copy the project from the archive the window
// holds open, so that the work has a way out. The file at the old path is
// left as it was.
TEST_F(ProjectRobustnessTest, AProjectFileReplacedOnDiskIsNotWrittenAndItsWorkSavesElsewhere)
{
    enum class Replacement { Note, AnotherProject, UnrelatedProject, ChangedCopy, Deleted };
    // Long enough to be cut in the box.
    const QString longFolder =
        QString(90, QLatin1Char('f')) + QStringLiteral("/") + QString(90, QLatin1Char('g')) + QStringLiteral("/");
    ASSERT_TRUE(QDir().mkpath(path(longFolder)));
    const struct
    {
        const char *name;
        Replacement replacement;
        QString folder;
        // The project now at the path has an autosave of its own there.
        bool strangersAutosave;
    } cases[] = {
        {"by a note", Replacement::Note, QString(), false},
        {"by another project", Replacement::AnotherProject, QString(), false},
        {"by a project of its own, which autosaved", Replacement::UnrelatedProject, QString(), true},
        {"by a copy of itself, changed", Replacement::ChangedCopy, QString(), false},
        {"deleted", Replacement::Deleted, QString(), false},
        {"by a note, under a long path", Replacement::Note, longFolder, false},
    };
    const QString projectEntry = QString::fromLatin1(Prax::ProjectFile::kProjectEntry);
    const QString assetsEntry = QString::fromLatin1(Prax::ProjectFile::kAssetsEntry);
    const QString thumbnailEntry = QString::fromLatin1(Prax::ProjectFile::kThumbnailEntry);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString car = copyProject(c.folder + QStringLiteral("Car.pxi"));
        const QMap<QString, QByteArray> stored = VkTest::archiveEntries(car);
        ASSERT_GT(stored.size(), 10);
        Prax::ProjectWindow *window = openWindow(car, QStringLiteral("Edited in Car"));
        ASSERT_TRUE(window);
        Prax::ProjectController *controller = window->controller();
        Prax::Project *project = controller->project.data();
        // A texture the window holds that no file has yet.
        auto texture = Prax::TextureSP::create();
        texture->identifier = 4711;
        texture->name = QStringLiteral("Grain");
        texture->fileData = QByteArray("grain bytes");
        project->m_textures.append(texture);
        const QString textureEntry = Prax::ProjectFile::textureEntryPath(*texture);

        const QString replacement = path(QStringLiteral("Replacement"));
        switch (c.replacement) {
        case Replacement::Note:
            VkTest::writeDisk(replacement, QByteArray("the user's note"));
            break;
        case Replacement::AnotherProject:
            ASSERT_TRUE(QFile::copy(VkUITest::generatedProjectPath(), replacement));
            break;
        case Replacement::UnrelatedProject:
            ASSERT_TRUE(writeAnotherProject(replacement));
            break;
        case Replacement::ChangedCopy: {
            ASSERT_TRUE(QFile::copy(car, replacement));
            Prax::Project copy;
            QString error;
            ASSERT_TRUE(copy.open(replacement, error, false)) << error.toStdString();
            ASSERT_TRUE(copy.m_projectFile->writeFile(projectEntry, kProjectXml));
            break;
        }
        case Replacement::Deleted:
            break;
        }
        ASSERT_TRUE(QFile::remove(car));
        if (c.replacement != Replacement::Deleted) {
            ASSERT_TRUE(QFile::rename(replacement, car));
        }
        const QByteArray replaced = QFileInfo::exists(car) ? fileHash(car) : QByteArray();
        auto carIsAsReplaced = [&] { return (QFileInfo::exists(car) ? fileHash(car) : QByteArray()) == replaced; };

        // Save would write where no one finds it: the box says why and
        // offers Save As, which shows its dialog when taken.
        {
            VkTest::PromptRecorder prompts;
            prompts.answerMessage(QMessageBox::Cancel);
            invoke(window, "save");
            prompts.answerMessage(QMessageBox::Save);
            invoke(window, "save");
            ASSERT_EQ(prompts.messageCount(), 2);
            const Prax::MessageRequest &box = prompts.messages[0];
            EXPECT_EQ(box.icon, QMessageBox::Warning);
            EXPECT_EQ(box.title, QStringLiteral("Save"));
            const QString shown = c.folder.isEmpty() ? car : box.text.section(QLatin1Char(' '), 2, 2);
            if (!c.folder.isEmpty()) {
                EXPECT_TRUE(shown.startsWith(path(QString()).left(8))) << shown.toStdString();
                EXPECT_TRUE(shown.endsWith(QStringLiteral("/Car.pxi"))) << shown.toStdString();
                EXPECT_TRUE(shown.contains(QChar(0x2026))) << "cut in the middle: " << shown.toStdString();
                EXPECT_LT(shown.size(), car.size());
            }
            EXPECT_EQ(box.text,
                      (c.replacement == Replacement::Deleted
                           ? QStringLiteral("The file %1 is no longer on disk: it was moved or deleted since the "
                                            "project was opened.")
                           : QStringLiteral("The file %1 on disk is no longer this project's file: it was replaced "
                                            "since the project was opened."))
                          .arg(shown));
            EXPECT_EQ(box.informativeText,
                      QStringLiteral("Saving there would not save this project. Save it under another name?"));
            EXPECT_EQ(box.detailedText, car) << "the whole path behind the details";
            EXPECT_EQ(box.buttons, QMessageBox::Save | QMessageBox::Cancel);
            EXPECT_EQ(box.buttonTexts.value(QMessageBox::Save), QStringLiteral("Save &As..."));
            EXPECT_EQ(prompts.fileDialogs.size(), 1) << "Save As once, when the offer was taken";
            EXPECT_TRUE(carIsAsReplaced());
            EXPECT_TRUE(controller->isModified());
            EXPECT_EQ(project->projectFilePath(), car);
        }

        // A copy holds the project as its file does, every pass image with it.
        const QString copy = path(QStringLiteral("Copy.pxi"));
        {
            VkTest::PromptRecorder prompts;
            prompts.answerFile({copy});
            invoke(window, "saveCopyAs");
            EXPECT_EQ(prompts.messageCount(), 0);
            EXPECT_EQ(VkTest::archiveEntries(copy), stored);
            EXPECT_TRUE(carIsAsReplaced());
            EXPECT_EQ(project->projectFilePath(), car);
            EXPECT_TRUE(project->m_projectFile->hasMoved());
            EXPECT_TRUE(controller->isModified());
        }

        // The window's autosave beside the path, unless the project now
        // there keeps one of its own.
        const QString side = car + QStringLiteral("~tmp");
        if (c.strangersAutosave) {
            Prax::Project stranger;
            QString error;
            ASSERT_TRUE(stranger.open(car, error, true)) << error.toStdString();
            ASSERT_TRUE(stranger.saveToTmpFile(kProjectXml, kAssetsXml));
            EXPECT_FALSE(project->saveToTmpFile());
        } else {
            ASSERT_TRUE(project->saveToTmpFile());
        }
        ASSERT_TRUE(QFileInfo::exists(side));
        const QByteArray sideBefore = fileHash(side);

        // Save As takes the window's work along, and the window goes with it;
        // its autosave goes too, the other project's stays.
        const QString saved = path(QStringLiteral("Saved.pxi"));
        {
            VkTest::PromptRecorder prompts;
            prompts.answerFile({saved});
            invoke(window, "saveAs");
            EXPECT_EQ(prompts.messageCount(), 0);
            EXPECT_TRUE(carIsAsReplaced());
            EXPECT_EQ(project->projectFilePath(), saved);
            EXPECT_FALSE(project->m_projectFile->hasMoved());
            EXPECT_FALSE(controller->isModified());
            EXPECT_EQ(QFileInfo::exists(side), c.strangersAutosave);
            if (c.strangersAutosave) {
                EXPECT_EQ(fileHash(side), sideBefore);
            }
        }
        const QMap<QString, QByteArray> written = VkTest::archiveEntries(saved);
        for (auto entry = stored.cbegin(); entry != stored.cend(); ++entry) {
            if (entry.key() == projectEntry || entry.key() == assetsEntry || entry.key() == thumbnailEntry)
                continue;
            EXPECT_EQ(written.value(entry.key()), entry.value()) << entry.key().toStdString();
        }
        EXPECT_EQ(written.value(textureEntry), QByteArray("grain bytes"));
        EXPECT_TRUE(written.value(projectEntry).contains("Edited in Car"));
        {
            Prax::Project reopened;
            QString error;
            ASSERT_TRUE(reopened.open(saved, error, true)) << error.toStdString();
            Prax::XMLProjectReader reader(&reopened, saved, false);
            ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
            QStringList reopenedLooks;
            for (const Prax::LookSP &look : qAsConst(reopened.m_looks))
                reopenedLooks.append(look->name);
            for (const Prax::LookSP &look : qAsConst(project->m_looks))
                EXPECT_TRUE(reopenedLooks.contains(look->name)) << look->name.toStdString();
            EXPECT_EQ(reopened.m_materials.size(), project->m_materials.size());
            EXPECT_EQ(reopened.m_textures.size(), project->m_textures.size());
        }

        delete window;
        QFile::remove(car);
        QFile::remove(car + QStringLiteral("~tmp"));
        QFile::remove(copy);
        QFile::remove(saved);
    }
}

// Save As copies the project from the archive the window holds and decides
// by the side that failed. The chosen file's side (a full disk, a folder
// that refuses new files) leaves the window on that archive with a box that
// says what went wrong there, and nothing at the chosen path. The source's
// side: entries that can no longer be read are named in one question
// before the copy takes the chosen name, and left behind when the user
// agrees; an archive that cannot be read at all, whose file is no longer
// where it was, gives the window's work a new file of its own. A first page
// that no longer decrypts in front of the file's own pages is that file
// damaged, not another's bytes written over it.
TEST_F(ProjectRobustnessTest, SaveAsDecidesByTheSideThatFailed)
{
    enum class Source { InPlace, Deleted, Moved, OverwrittenInPlace, MovedUnreadable, DeletedUnreadable,
                        DeletedDamagedEntry, MovedDamagedEntry, FirstPageDamaged };
    enum class Target { Folder, FullDisk, ReadOnlyFolder };
    enum class Expect { FullCopy, NewFile, Question };
    const struct
    {
        const char *name;
        Source source;
        Expect expect;
    } sources[] = {
        {"in place", Source::InPlace, Expect::FullCopy},
        {"deleted", Source::Deleted, Expect::FullCopy},
        {"moved", Source::Moved, Expect::FullCopy},
        {"overwritten in place", Source::OverwrittenInPlace, Expect::NewFile},
        {"moved, then its bytes replaced there", Source::MovedUnreadable, Expect::NewFile},
        {"overwritten, then deleted", Source::DeletedUnreadable, Expect::NewFile},
        {"one entry damaged, then deleted", Source::DeletedDamagedEntry, Expect::Question},
        {"one entry damaged, then moved", Source::MovedDamagedEntry, Expect::Question},
        {"its first page damaged in place", Source::FirstPageDamaged, Expect::NewFile},
    };
    const struct
    {
        const char *name;
        Target target;
    } targets[] = {
        {"to a folder", Target::Folder},
        {"to a full disk", Target::FullDisk},
        {"to a read-only folder", Target::ReadOnlyFolder},
    };
    // An entry of its own pages that nothing reads before the copy: a pass
    // of a frame the project does not show.
    const QString damagedEntry = QStringLiteral("Views/V9/ProjectPasses/Depth_9999.png");
    const QString projectEntry = QString::fromLatin1(Prax::ProjectFile::kProjectEntry);
    const QString other = path(QStringLiteral("Other.pxi"));
    ASSERT_TRUE(writeAnotherProject(other));
    const QByteArray otherBytes = VkTest::readDisk(other);
    ASSERT_TRUE(QFile::remove(other));
    const QString away = path(QStringLiteral("Away"));
    const QString readOnly = path(QStringLiteral("ReadOnly"));
    ASSERT_TRUE(QDir().mkpath(away));
    ASSERT_TRUE(QDir().mkpath(readOnly));
    // Written over where the file lies: the same file on disk, other bytes.
    auto overwrite = [&](const QString &file) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::ReadWrite));
        ASSERT_EQ(out.write(otherBytes), otherBytes.size());
    };

    for (const auto &s : sources) {
        for (const auto &t : targets) {
            for (const bool cancel : {false, true}) {
                if (cancel && (s.expect != Expect::Question || t.target != Target::Folder))
                    continue;
                SCOPED_TRACE(std::string(s.name) + ", " + t.name + (cancel ? ", cancelled" : ""));
                const QString car = copyProject(QStringLiteral("Car.pxi"));
                const bool damaged = s.expect == Expect::Question;
                QMap<QString, QByteArray> stored = VkTest::archiveEntries(car);
                if (damaged) {
                    Prax::PraxColorFile archive(car.toStdString());
                    std::string error;
                    ASSERT_TRUE(archive.open(error, false)) << error;
                    const QByteArray bytes(12000, '\x5a');
                    ASSERT_TRUE(archive.addFile(error, damagedEntry.toStdString(), bytes.constData(), bytes.size()))
                        << error;
                    archive.close();
                    stored = VkTest::archiveEntries(car);
                    const qint64 offset = VkTest::offsetDamagingOnly(car, damagedEntry);
                    ASSERT_GE(offset, 0);
                    VkTest::flipByte(car, offset);
                }
                Prax::ProjectWindow *window = openWindow(car, QStringLiteral("Edited in Car"));
                ASSERT_TRUE(window);
                Prax::ProjectController *controller = window->controller();
                Prax::Project *project = controller->project.data();

                const QString elsewhere = QDir(away).filePath(QStringLiteral("Car.pxi"));
                switch (s.source) {
                case Source::InPlace:
                    break;
                case Source::Deleted:
                case Source::DeletedDamagedEntry:
                    ASSERT_TRUE(QFile::remove(car));
                    break;
                case Source::Moved:
                case Source::MovedDamagedEntry:
                    ASSERT_TRUE(QFile::rename(car, elsewhere));
                    break;
                case Source::OverwrittenInPlace:
                    overwrite(car);
                    break;
                case Source::MovedUnreadable:
                    ASSERT_TRUE(QFile::rename(car, elsewhere));
                    overwrite(elsewhere);
                    break;
                case Source::DeletedUnreadable:
                    overwrite(car);
                    ASSERT_TRUE(QFile::remove(car));
                    break;
                case Source::FirstPageDamaged:
                    // Where the database looks for another connection's
                    // changes: it reads the page from the disk again.
                    VkTest::flipByte(car, 64 + 24);
                    break;
                }

                const QString folder = t.target == Target::ReadOnlyFolder ? readOnly : m_folder.path();
                const QString saved = QDir(folder).filePath(QStringLiteral("Saved.pxi"));
                auto folderFiles = [&] { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); };
                const QStringList filesBefore = folderFiles();
                VkTest::PromptRecorder prompts;
                prompts.answerFile({saved});
                if (cancel)
                    prompts.answerMessage(QMessageBox::Cancel);
                {
                    std::unique_ptr<VkTest::FileSizeLimit> limit(
                        t.target == Target::FullDisk ? new VkTest::FileSizeLimit(16 * 1024) : nullptr);
                    std::unique_ptr<VkTest::ReadOnlyFolder> refusing(
                        t.target == Target::ReadOnlyFolder ? new VkTest::ReadOnlyFolder(readOnly) : nullptr);
                    if (refusing) {
                        ASSERT_TRUE(refusing->refusesNewFiles());
                    }
                    invoke(window, "saveAs");
                }

                if (t.target != Target::Folder || cancel) {
                    // Nothing changes but the box: the window stays on the
                    // archive it holds, the chosen name free.
                    ASSERT_EQ(prompts.messageCount(), 1);
                    const Prax::MessageRequest &box = prompts.messages[0];
                    if (cancel) {
                        EXPECT_EQ(box.title, QStringLiteral("Save As"));
                    } else {
                        EXPECT_EQ(box.icon, QMessageBox::Critical);
                        EXPECT_EQ(box.title, QStringLiteral("Error"));
                        EXPECT_EQ(box.text, t.target == Target::FullDisk
                                                ? QStringLiteral("Can't write the file %1\nThere is not enough "
                                                                 "space on its disk.")
                                                      .arg(saved)
                                                : QStringLiteral("Can't write the file %1\nCheck the permissions "
                                                                 "on the folder.")
                                                      .arg(saved));
                    }
                    EXPECT_EQ(project->projectFilePath(), car);
                    EXPECT_EQ(window->windowFilePath(), car);
                    EXPECT_TRUE(project->m_projectFile->isOpen());
                    EXPECT_TRUE(controller->isModified());
                    EXPECT_FALSE(QFileInfo::exists(saved));
                    EXPECT_EQ(folderFiles(), filesBefore);
                } else {
                    // The window goes on with the chosen file, holding its work.
                    const int boxes = s.expect == Expect::FullCopy ? 0 : 1;
                    ASSERT_EQ(prompts.messageCount(), boxes);
                    if (s.expect == Expect::NewFile) {
                        const Prax::MessageRequest &box = prompts.messages[0];
                        EXPECT_EQ(box.icon, QMessageBox::Warning);
                        EXPECT_EQ(box.title, QStringLiteral("Save As"));
                        EXPECT_TRUE(box.text.startsWith(QStringLiteral("The project was saved as %1 without the pass "
                                                                       "images")
                                                            .arg(saved)))
                            << box.text.toStdString();
                        const bool ownDamage = s.source == Source::FirstPageDamaged;
                        EXPECT_EQ(box.text.contains(QStringLiteral("the file %1 is damaged").arg(car)), ownDamage)
                            << box.text.toStdString();
                        EXPECT_EQ(box.text.contains(QStringLiteral("overwritten")),
                                  s.source == Source::OverwrittenInPlace)
                            << box.text.toStdString();
                    }
                    if (s.expect == Expect::Question) {
                        const Prax::MessageRequest &box = prompts.messages[0];
                        EXPECT_EQ(box.icon, QMessageBox::Warning);
                        EXPECT_EQ(box.title, QStringLiteral("Save As"));
                        EXPECT_EQ(box.text, QStringLiteral("Some entries of the file %1 can no longer be read, "
                                                           "and %2 will be saved without them:")
                                                .arg(car, saved));
                        // By view, not by entry path.
                        EXPECT_EQ(box.informativeText, QStringLiteral("the pass images of view V9: 1"));
                        EXPECT_EQ(box.defaultButton, QMessageBox::Save);
                        EXPECT_EQ(box.buttons, QMessageBox::Save | QMessageBox::Cancel);
                    }
                    EXPECT_EQ(project->projectFilePath(), saved);
                    EXPECT_EQ(window->windowTitle(), QStringLiteral("Saved[*]"));
                    EXPECT_FALSE(controller->isModified());
                    EXPECT_TRUE(projectXmlHolds(saved, "Edited in Car"));
                    const QMap<QString, QByteArray> written = VkTest::archiveEntries(saved);
                    ASSERT_FALSE(written.isEmpty()) << "the new file reads whole";
                    EXPECT_FALSE(written.contains(damagedEntry));
                    int passes = 0;
                    for (auto entry = stored.cbegin(); entry != stored.cend(); ++entry) {
                        if (!entry.key().startsWith(QStringLiteral("Views/")) || entry.key() == damagedEntry)
                            continue;
                        ++passes;
                        if (s.expect == Expect::NewFile) {
                            EXPECT_FALSE(written.contains(entry.key())) << entry.key().toStdString();
                        } else {
                            EXPECT_EQ(written.value(entry.key()), entry.value()) << entry.key().toStdString();
                        }
                    }
                    EXPECT_GT(passes, 5);
                    EXPECT_TRUE(written.value(projectEntry).contains("Edited in Car"));
                }

                delete window;
                for (const QString &dir : {m_folder.path(), away, readOnly}) {
                    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
                        QFile::remove(QDir(dir).filePath(name));
                }
            }
        }
    }
}

// Another project's bytes written over the project file where it lies (the
// same file on disk, as a copy onto it makes): the archive the window holds
// now reads the stranger, so Save writes nothing and offers Save As, and
// Save As gives the window's work a file of its own, saying what only the
// overwritten file held.
TEST_F(ProjectRobustnessTest, AProjectFileOverwrittenInPlaceIsNotWrittenAndSaveAsKeepsTheWindowsWork)
{
    const QString car = copyProject(QStringLiteral("Car.pxi"));
    Prax::ProjectWindow *window = openWindow(car, QStringLiteral("Edited in Car"));
    ASSERT_TRUE(window);
    window->show();
    Prax::ProjectController *controller = window->controller();
    Prax::Project *project = controller->project.data();
    auto texture = Prax::TextureSP::create();
    texture->identifier = 4711;
    texture->name = QStringLiteral("Grain");
    texture->fileData = QByteArray("grain bytes");
    project->m_textures.append(texture);

    const QString other = path(QStringLiteral("Other.pxi"));
    ASSERT_TRUE(writeAnotherProject(other));
    const QByteArray otherBytes = VkTest::readDisk(other);
    const ino_t inode = inodeOf(car);
    {
        QFile file(car);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(otherBytes), otherBytes.size());
    }
    ASSERT_EQ(inodeOf(car), inode) << "overwritten where it lies";
    auto carIsTheOther = [&] { return VkTest::readDisk(car) == otherBytes; };

    const QString offer = QStringLiteral("The file %1 on disk is no longer this project's file: it was replaced "
                                         "since the project was opened.")
                              .arg(car);
    {
        VkTest::PromptRecorder prompts;
        prompts.answerMessage(QMessageBox::Cancel);
        invoke(window, "save");
        ASSERT_EQ(prompts.messageCount(), 1);
        const Prax::MessageRequest &box = prompts.messages[0];
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_EQ(box.title, QStringLiteral("Save"));
        EXPECT_EQ(box.text, offer);
        EXPECT_EQ(box.informativeText,
                  QStringLiteral("Saving there would not save this project. Save it under another name?"));
        EXPECT_EQ(box.buttonTexts.value(QMessageBox::Save), QStringLiteral("Save &As..."));
        EXPECT_TRUE(prompts.fileDialogs.isEmpty());
        EXPECT_TRUE(carIsTheOther());
        EXPECT_TRUE(controller->isModified());
    }

    // The window's autosave, beside the file that is no longer its own.
    ASSERT_TRUE(project->saveToTmpFile());
    const QString side = car + QStringLiteral("~tmp");
    ASSERT_TRUE(QFileInfo::exists(side));

    const QString saved = path(QStringLiteral("Saved.pxi"));
    {
        VkTest::PromptRecorder prompts;
        prompts.answerMessage(QMessageBox::Save);
        prompts.answerFile({saved});
        invoke(window, "save");
        ASSERT_EQ(prompts.messageCount(), 2);
        EXPECT_EQ(prompts.messages[0].text, offer);
        EXPECT_EQ(prompts.fileDialogs.size(), 1);
        const Prax::MessageRequest &box = prompts.messages[1];
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_EQ(box.title, QStringLiteral("Save As"));
        EXPECT_EQ(box.text,
                  QStringLiteral("The project was saved as %1 without the pass images that only its file held: "
                                 "the file %2 on disk was overwritten since the project was opened, and they can "
                                 "no longer be read from it.")
                      .arg(saved, car));
        // A sentence a user reads; the database's own words only behind the
        // details.
        EXPECT_EQ(box.informativeText, QStringLiteral("The file is damaged, or it is not a project file."));
        EXPECT_TRUE(box.detailedText.contains(QStringLiteral("not a database"))) << box.detailedText.toStdString();
        EXPECT_FALSE(box.detailedText.endsWith(QStringLiteral(": ."))) << box.detailedText.toStdString();
        EXPECT_TRUE(carIsTheOther());
        EXPECT_EQ(project->projectFilePath(), saved);
        EXPECT_FALSE(project->m_projectFile->hasMoved());
        EXPECT_FALSE(controller->isModified());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Saved[*]"));
        EXPECT_FALSE(QFileInfo::exists(side)) << "the autosave went with the project";
    }
    VkTest::saveScreenshot(VkUITest::windowShot(window), QStringLiteral("overwritten-in-place-saved-as"));

    // Every texture the window draws is in the new file as it draws it.
    {
        const QMap<QString, QByteArray> entries = VkTest::archiveEntries(saved);
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        int carried = 0;
        for (const Prax::TextureSP &held : qAsConst(project->m_textures)) {
            // The texture only the window held is saved from its bytes.
            if (held->identifier == 0 || held == texture)
                continue;
            SCOPED_TRACE(held->name.toStdString());
            ASSERT_FALSE(held->glTexture.isNull());
            const QImage drawn = held->glTexture.toImage().convertToFormat(QImage::Format_ARGB32);
            const QImage stored = QImage::fromData(entries.value(Prax::ProjectFile::textureEntryPath(*held)))
                                      .convertToFormat(QImage::Format_ARGB32);
            ASSERT_FALSE(stored.isNull());
            EXPECT_EQ(stored, drawn);
            ++carried;
        }
        EXPECT_GE(carried, 2);
    }

    // The new file is the window's project: its documents and the texture
    // only the window held.
    const QMap<QString, QByteArray> written = VkTest::archiveEntries(saved);
    EXPECT_EQ(written.value(Prax::ProjectFile::textureEntryPath(*texture)), QByteArray("grain bytes"));
    EXPECT_TRUE(written.value(QString::fromLatin1(Prax::ProjectFile::kProjectEntry)).contains("Edited in Car"));
    {
        Prax::Project reopened;
        QString error;
        ASSERT_TRUE(reopened.open(saved, error, true)) << error.toStdString();
        Prax::XMLProjectReader reader(&reopened, saved, false);
        ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
        auto names = [](const auto &objects) {
            QStringList list;
            for (const auto &object : objects)
                list.append(object->name);
            return list;
        };
        // The working look is stored with the looks.
        EXPECT_EQ(names(reopened.m_looks), QStringList(project->workingLook()->name) + names(project->m_looks));
        EXPECT_EQ(names(reopened.m_materials), names(project->m_materials));
        EXPECT_EQ(names(reopened.m_parts), names(project->m_parts));
        EXPECT_EQ(names(reopened.m_lights), names(project->m_lights));
        EXPECT_EQ(names(reopened.m_textures), names(project->m_textures));
        EXPECT_EQ(reopened.m_size, project->m_size);
    }
    // Saving again goes into the new file, without a word.
    {
        VkTest::PromptRecorder prompts;
        controller->setObjectProperty({project->workingLook()}, QStringLiteral("name"), QStringLiteral("Name"),
                                      QStringLiteral("Edited again"));
        invoke(window, "save");
        EXPECT_EQ(prompts.messageCount(), 0);
        EXPECT_TRUE(projectXmlHolds(saved, "Edited again"));
        EXPECT_TRUE(carIsTheOther());
    }
}

// A file put in an open project's place is a project of its own: opening its
// path opens it in a new window, and the side file the old window autosaved
// is offered only when it belongs to the newcomer's database. A copy of the
// project shares its database, and so its autosave.
TEST_F(ProjectRobustnessTest, AProjectReplacedUnderItsWindowOpensInANewWindowWithoutTheOldAutosave)
{
    const struct
    {
        const char *name;
        bool aCopy;
    } cases[] = {
        {"by another project", false},
        {"by a copy of itself, changed", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString car = copyProject(QStringLiteral("Car.pxi"));
        Prax::ProjectWindow *old = openWindow(car);
        ASSERT_TRUE(old);
        Prax::ProjectController *oldController = old->controller();
        ASSERT_FALSE(oldController->project->m_looks.isEmpty());
        oldController->setObjectProperty({oldController->project->m_looks.first()}, QStringLiteral("name"),
                                         QStringLiteral("Name"), QStringLiteral("Edited in Car"));

        const QString replacement = path(QStringLiteral("Replacement"));
        if (c.aCopy) {
            ASSERT_TRUE(QFile::copy(car, replacement));
            Prax::Project copy;
            QString error;
            ASSERT_TRUE(copy.open(replacement, error, false)) << error.toStdString();
            QByteArray xml = copy.m_projectFile->readFile(QStringLiteral("Project.xml"));
            ASSERT_TRUE(xml.contains("\"Sunset\""));
            ASSERT_TRUE(copy.m_projectFile->writeFile(QStringLiteral("Project.xml"),
                                                      xml.replace("\"Sunset\"", "\"Dusk\"")));
        } else {
            ASSERT_TRUE(writeAnotherProject(replacement));
        }
        ASSERT_TRUE(QFile::remove(car));
        ASSERT_TRUE(QFile::rename(replacement, car));

        // The old window autosaves its edit after the replacement.
        ASSERT_TRUE(oldController->project->saveToTmpFile());
        const QString side = car + QStringLiteral("~tmp");
        {
            QFile touched(side);
            ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
            ASSERT_TRUE(
                touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        }
        const QByteArray sideBefore = fileHash(side);

        VkTest::PromptRecorder prompts;
        prompts.answerMessage(QMessageBox::Yes);
        ASSERT_TRUE(m_app->openFile(car));
        if (c.aCopy) {
            ASSERT_EQ(prompts.messageCount(), 1);
            EXPECT_EQ(prompts.messages[0].text,
                      QStringLiteral("A newer version of this project exists. Would you like to load the auto-save "
                                     "file?"));
        } else {
            EXPECT_EQ(prompts.messageCount(), 0);
        }
        EXPECT_EQ(fileHash(side), sideBefore);

        ASSERT_EQ(projectWindows().size(), m_windowsBefore + 2);
        Prax::ProjectWindow *newcomer = nullptr;
        for (Prax::ProjectWindow *window : projectWindows())
            if (window != old)
                newcomer = window;
        ASSERT_TRUE(newcomer);
        Prax::Project *project = newcomer->controller()->project.data();
        EXPECT_EQ(project->projectFilePath(), car);
        EXPECT_FALSE(project->m_projectFile->hasMoved());
        EXPECT_EQ(project->m_size, c.aCopy ? QSize(64, 48) : QSize(40, 30));
        // Yes to the copy's own autosave reads the old window's documents.
        QStringList looks;
        for (const Prax::LookSP &look : qAsConst(project->m_looks))
            looks.append(look->name);
        EXPECT_EQ(looks.contains(QStringLiteral("Edited in Car")), c.aCopy) << looks.join(',').toStdString();
        EXPECT_FALSE(looks.contains(QStringLiteral("Dusk")));

        // The old window keeps its project and its edit.
        EXPECT_TRUE(oldController->project->m_projectFile->hasMoved());
        EXPECT_TRUE(oldController->isModified());
        EXPECT_EQ(oldController->project->m_size, QSize(64, 48));

        // Opening the path again brings the newcomer forward, nothing more.
        VkTest::PromptRecorder again;
        EXPECT_TRUE(m_app->openFile(car));
        EXPECT_EQ(projectWindows().size(), m_windowsBefore + 2);
        EXPECT_EQ(again.messageCount(), 0);

        delete newcomer;
        delete old;
        QFile::remove(side);
        ASSERT_TRUE(QFile::remove(car));
    }
}

// The progress of a save lets the user's Close, Save and Save As through.
// The window, whose project the save is writing, stays until the save is
// over and then closes; the other saves do nothing.
TEST_F(ProjectRobustnessTest, CommandsGivenDuringASaveWaitForIt)
{
    const QString car = copyProject(QStringLiteral("Car.pxi"));
    QPointer<Prax::ProjectWindow> window = openWindow(car, QStringLiteral("Edited in Car"));
    ASSERT_TRUE(window);
    Prax::ProjectController *controller = window->controller();

    VkTest::PromptRecorder prompts;
    // Whatever is asked is answered with Don't Save: a close that went
    // ahead would take the project from under the save.
    for (int i = 0; i < 3; ++i)
        prompts.answerMessage(QMessageBox::Discard);
    prompts.answerFile({path(QStringLiteral("Other.pxi"))});
    int ran = 0;
    bool closed = true;
    QTimer::singleShot(0, window, [&] {
        ++ran;
        closed = window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        invoke(window, "save");
        invoke(window, "saveAs");
        invoke(window, "saveCopyAs");
    });
    invoke(window, "save");
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(closed);
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(prompts.messageCount(), 0);
    EXPECT_TRUE(prompts.fileDialogs.isEmpty());
    EXPECT_FALSE(controller->isModified());
    EXPECT_TRUE(projectXmlHolds(car, "Edited in Car"));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Other.pxi"))));

    // The close comes once the save is over, with nothing left to ask.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(prompts.messageCount(), 0);
}

// Holds each box up while whileUp runs, as the events that come while a
// real box is up run in its own event loop, and then answers it as the
// recorder does. A box asked while another is up is recorded and answered
// Cancel: a window asked to close under a box refuses and stays.
class HoldingPrompts : public VkTest::PromptRecorder
{
public:
    std::function<void(const Prax::MessageRequest &)> whileUp;
    QStringList askedUnderABox;

    QMessageBox::StandardButton showMessage(const Prax::MessageRequest &request) override
    {
        if (m_up > 0) {
            askedUnderABox.append(request.title);
            return QMessageBox::Cancel;
        }
        ++m_up;
        if (whileUp)
            whileUp(request);
        --m_up;
        return PromptRecorder::showMessage(request);
    }

private:
    int m_up = 0;
};

// A quit given while a window saves waits for the save, and for the Save As
// offer that follows when the project's file went meanwhile: the window
// stays under the box until it is answered, and then the quit goes on and
// closes it with its save question.
TEST_F(ProjectRobustnessTest, QuitDuringASaveWaitsUntilTheBoxAfterItIsAnswered)
{
    const struct
    {
        const char *name;
        // Where the quit comes: from an event the save's progress runs, its
        // file removed by the same event; or while the offer is up, the
        // file removed before the save.
        bool duringTheSave;
    } cases[] = {
        {"quit during the save", true},
        {"quit while the offer is up", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString car = copyProject(QStringLiteral("Car.pxi"));
        QPointer<Prax::ProjectWindow> window = openWindow(car, QStringLiteral("Edited in Car"));
        ASSERT_TRUE(window);
        // A quit ends at the first window that refuses to close: the
        // fixture's refusing window goes after the project's.
        m_app->removeWindow(&m_guard);
        m_app->addWindow(&m_guard);

        HoldingPrompts prompts;
        prompts.answerMessage(QMessageBox::Cancel);
        prompts.answerMessage(QMessageBox::Discard);
        bool upUnderTheBox = false;
        prompts.whileUp = [&](const Prax::MessageRequest &request) {
            if (request.title != QLatin1String("Save"))
                return;
            if (!c.duringTheSave)
                m_app->quit();
            // Many times the quit's wait between two looks.
            QTest::qWait(500);
            upUnderTheBox = window && window->isVisible();
        };
        int ranDuringTheSave = 0;
        if (c.duringTheSave) {
            QTimer::singleShot(0, window, [&] {
                ++ranDuringTheSave;
                EXPECT_TRUE(window->isSaving());
                EXPECT_TRUE(QFile::remove(car));
                m_app->quit();
            });
        } else {
            ASSERT_TRUE(QFile::remove(car));
        }
        invoke(window, "save");
        if (c.duringTheSave) {
            EXPECT_EQ(ranDuringTheSave, 1) << "the save's progress ran no event";
        }

        EXPECT_TRUE(prompts.askedUnderABox.isEmpty())
            << "asked under the offer: " << prompts.askedUnderABox.join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(upUnderTheBox) << "the window was closed under the offer";
        ASSERT_GE(prompts.messageCount(), 1);
        EXPECT_EQ(prompts.messages[0].title, QStringLiteral("Save"));
        EXPECT_EQ(prompts.messages[0].text,
                  QStringLiteral("The file %1 is no longer on disk: it was moved or deleted since the project was "
                                 "opened.")
                      .arg(car));
        EXPECT_TRUE(prompts.fileDialogs.isEmpty());

        // The quit goes on once the offer is answered.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return window.isNull();
            },
            5000))
            << "the quit did not go on after the box";
        EXPECT_EQ(prompts.messageCount(), 2);
        EXPECT_EQ(prompts.messages.value(1).title, QStringLiteral("Unsaved Changes"));
        EXPECT_FALSE(QFileInfo::exists(car)) << "nothing is written where the file was";
        delete window;
        QFile::remove(car + QStringLiteral("~tmp"));
    }
}

} // namespace
