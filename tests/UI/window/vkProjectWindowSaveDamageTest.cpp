#include <GL/glew.h>

#include "UI/vkApplicationWindowsTest.h"
#include "UI/vkPromptRecorder.h"
#include "UI/vkUITestSupport.h"

#include "UI/common/vkSharedGLWidget.h"
#include "UI/controller/vkProjectController.h"
#include "UI/window/vkProjectWindow.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/archive/vkSqlProjectFile.h"
#include "Model/documents/vkXMLProjectReader.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkTexture.h"
#include "Model/project/vkProject.h"
#include "OpenGL/vkScopedGLContext.h"
#include "OpenGL/vkTexture.h"

#include <Model/vkProjectTestSupport.h>
#include <common/vkTestSupport.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QPointer>
#include <QTemporaryDir>
#include <QVector>

#include <algorithm>
#include <random>

namespace {

// Damage done to an open project's file on disk, as a failing disk, another
// program or the user's file manager leaves it: among them a page of a
// texture the file keeps, written over by a program that may set the
// file's time back afterwards, the database's salt, and the last page of an
// entry, which the cipher's check turns into zeros that the database
// reports to no read ending on it.
enum class Damage {
    Pages,
    Truncated,
    Noise,
    OtherProject,
    Deleted,
    Moved,
    MovedThenPages,
    TexturePage,
    TexturePageTimeKept,
    Salt,
    TextureLastPage,
    PassLastPage,
    ShortEntryPage,
};
constexpr int kDamages = 13;
// The ways of putting the window's work on disk; the last is Save As
// answered with the name its dialog offers, the project's own file.
enum class Command { Save, SaveAtQuit, SaveAs, SaveAsOwnName };

const char *damageName(Damage damage)
{
    switch (damage) {
    case Damage::Pages: return "pages overwritten";
    case Damage::Truncated: return "cut short";
    case Damage::Noise: return "replaced by noise";
    case Damage::OtherProject: return "replaced by another project";
    case Damage::Deleted: return "deleted";
    case Damage::Moved: return "moved";
    case Damage::MovedThenPages: return "moved, then pages overwritten";
    case Damage::TexturePage: return "a page of a texture overwritten";
    case Damage::TexturePageTimeKept: return "a page of a texture overwritten, its time put back";
    case Damage::Salt: return "its salt overwritten";
    case Damage::TextureLastPage: return "the last page of a texture overwritten";
    case Damage::PassLastPage: return "the last page of a pass image overwritten";
    case Damage::ShortEntryPage: return "the one page of a short entry overwritten";
    }
    return "";
}

const char *commandName(Command command)
{
    switch (command) {
    case Command::Save: return "Save";
    case Command::SaveAtQuit: return "Save at quit";
    case Command::SaveAs: return "Save As";
    case Command::SaveAsOwnName: return "Save As onto its own name";
    }
    return "";
}

constexpr int kArchiveHeader = 64;
constexpr int kSalt = 16;
// A texture saved is the one drawn: the stored image and the one read back
// from the GL texture are both 8 bits a channel.
constexpr int kTextureTolerance = 0;
constexpr int kPage = 1024;
constexpr int kShards = 32;
constexpr int kCasesPerShard = 9;

// One generated case: what is done to the file, which command saves,
// whether Save As's damage is done while its dialog is open (after any check
// the command makes before asking for the name), and whether the user gives
// the first box up instead of taking its offer.
struct Case
{
    int seed = 0;
    Damage damage = Damage::Pages;
    Command command = Command::Save;
    bool duringDialog = false;
    bool cancelFirstBox = false;
    // Byte ranges written over with noise (Pages, MovedThenPages).
    QVector<QPair<qint64, qint64>> ranges;
    // The size the file is cut to (Truncated).
    qint64 length = 0;
    QString describe() const
    {
        QStringList parts;
        for (const auto &range : ranges)
            parts << QStringLiteral("%1+%2").arg(range.first).arg(range.second);
        QString text = QStringLiteral("seed %1: %2").arg(seed).arg(QLatin1String(damageName(damage)));
        if (!parts.isEmpty())
            text += QStringLiteral(" (%1)").arg(parts.join(QStringLiteral(", ")));
        if (damage == Damage::Truncated)
            text += QStringLiteral(" to %1 bytes").arg(length);
        return text
            + QStringLiteral(", %1%2%3")
                  .arg(QLatin1String(commandName(command)),
                       duringDialog ? QStringLiteral(", damaged while its dialog is open") : QString(),
                       cancelFirstBox ? QStringLiteral(", first box cancelled") : QString());
    }
};

Case makeCase(int seed, qint64 size)
{
    std::mt19937 random(std::uint32_t(seed) * 2654435761u + 17u);
    auto below = [&random](qint64 n) { return n <= 0 ? qint64(0) : qint64(random() % std::uint64_t(n)); };
    Case c;
    c.seed = seed;
    c.damage = static_cast<Damage>(below(kDamages));
    c.command = static_cast<Command>(below(4));
    c.cancelFirstBox = below(4) == 0;
    c.duringDialog = (c.command == Command::SaveAs || c.command == Command::SaveAsOwnName) && below(2) == 0;
    const qint64 pages = (size - kArchiveHeader) / kPage;
    if (c.damage == Damage::Pages || c.damage == Damage::MovedThenPages) {
        const int count = 1 + int(below(3));
        for (int i = 0; i < count; ++i) {
            qint64 start = 0;
            switch (below(6)) {
            case 0: // the archive header
                start = below(kArchiveHeader);
                break;
            case 1: // the database's first page: its salt and schema
                start = kArchiveHeader + below(kPage);
                break;
            case 2: // the pages right after it, where the tables begin
                start = kArchiveHeader + kPage + below(8 * kPage);
                break;
            default:
                start = kArchiveHeader + below(pages) * kPage + below(2) * below(kPage);
                break;
            }
            const qint64 length = 1 + below(8 * kPage);
            c.ranges.append({start, qMin(length, size - start)});
        }
    }
    if (c.damage == Damage::Truncated)
        c.length = below(size);
    return c;
}

QByteArray noise(std::mt19937 &random, qint64 size)
{
    QByteArray bytes(int(size), Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random() & 0xff);
    return bytes;
}

// What the window holds before the command: the documents it would save and
// the textures it draws, by entry, as it draws them.
struct WindowWork
{
    QStringList looks;
    QByteArray edit;
    QMap<QString, QImage> textures;
};

// The largest difference of one channel between two images of the same
// size, or -1 when their sizes differ.
int largestDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    const QImage first = a.convertToFormat(QImage::Format_ARGB32);
    const QImage second = b.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int y = 0; y < first.height(); ++y) {
        const QRgb *p = reinterpret_cast<const QRgb *>(first.constScanLine(y));
        const QRgb *q = reinterpret_cast<const QRgb *>(second.constScanLine(y));
        for (int x = 0; x < first.width(); ++x) {
            largest = qMax(largest, qMax(qMax(qAbs(qRed(p[x]) - qRed(q[x])), qAbs(qGreen(p[x]) - qGreen(q[x]))),
                                         qMax(qAbs(qBlue(p[x]) - qBlue(q[x])), qAbs(qAlpha(p[x]) - qAlpha(q[x])))));
        }
    }
    return largest;
}

// An entry of the file whose bytes the database keeps partly in its row's
// page and the rest in one page of its own.
bool isShortEntry(const QByteArray &bytes)
{
    return bytes.size() > 941 && bytes.size() <= 1913;
}

// A pass image: no command of the window writes it.
bool isPassImage(const QString &entry)
{
    return entry.startsWith(QLatin1String("Views/"));
}

// The property over generated damage to the file of a project open in a real
// window: whatever happened to the file, each command either leaves a file
// that opens again with the window's work and a clean title, or shows a box
// and keeps the unsaved mark and the autosave side file. Taking each box's
// offer (Save As into a writable folder with room) always saves the work.
class ProjectWindowSaveDamageTest : public VkUITest::ApplicationWindowsTest,
                                    public ::testing::WithParamInterface<int>
{
protected:
    Prax::ProjectWindow *openWindow(const QString &file)
    {
        VkTest::PromptRecorder prompts;
        EXPECT_TRUE(m_app->openFile(file));
        EXPECT_EQ(prompts.messageCount(), 0);
        for (Prax::ProjectWindow *window : VkUITest::projectWindows()) {
            Prax::ProjectController *controller = window->controller();
            if (controller && controller->project && controller->project->projectFilePath() == file)
                return window;
        }
        ADD_FAILURE() << "no window on " << file.toStdString();
        return nullptr;
    }

    static WindowWork workOf(Prax::ProjectController *controller)
    {
        WindowWork work;
        Prax::Project *project = controller->project.data();
        work.looks.append(project->workingLook()->name);
        for (const Prax::LookSP &look : project->m_looks)
            work.looks.append(look->name);
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        const OpenGL::Texture standIn = OpenGL::Texture::WhiteTexture();
        for (const Prax::TextureSP &texture : project->m_textures) {
            if (!texture || texture->identifier == 0 || texture->glTexture.isNull() || texture->glTexture == standIn)
                continue;
            work.textures.insert(Prax::ProjectFile::textureEntryPath(*texture), texture->glTexture.toImage());
        }
        return work;
    }

    // Whether the file at path opens with the window's work: its looks, the
    // edit in its documents, every texture the window draws, pixel for
    // pixel (within kTextureTolerance), and each pass image it holds as the
    // project was made (a pass image left out is one a box named).
    static ::testing::AssertionResult holdsWork(const QString &path, const WindowWork &work)
    {
        Prax::Project reopened;
        QString error;
        if (!reopened.open(path, error, true))
            return ::testing::AssertionFailure() << path.toStdString() << " does not open: " << error.toStdString();
        Prax::XMLProjectReader reader(&reopened, path, false);
        if (reader.hasError())
            return ::testing::AssertionFailure() << path.toStdString() << " does not read: line "
                                                 << reader.lineNumber() << ": " << reader.errorString().toStdString();
        QStringList looks;
        looks.append(reopened.workingLook() ? reopened.workingLook()->name : QString());
        for (const Prax::LookSP &look : reopened.m_looks)
            looks.append(look->name);
        // The working look is stored with the looks.
        if (looks.mid(1) != work.looks && looks != work.looks)
            return ::testing::AssertionFailure() << "looks " << looks.join(QLatin1Char(',')).toStdString()
                                                 << " for " << work.looks.join(QLatin1Char(',')).toStdString();
        if (!reopened.m_projectFile->readFile(QStringLiteral("Project.xml")).contains(work.edit))
            return ::testing::AssertionFailure() << "Project.xml lacks the edit " << work.edit.constData();
        const QMap<QString, QByteArray> made = VkTest::archiveEntries(VkUITest::generatedProjectPath());
        const QMap<QString, QByteArray> held = VkTest::archiveEntries(path);
        if (held.isEmpty())
            return ::testing::AssertionFailure() << "an entry of " << path.toStdString() << " does not read";
        for (auto entry = held.cbegin(); entry != held.cend(); ++entry) {
            if (isPassImage(entry.key()) && entry.value() != made.value(entry.key()))
                return ::testing::AssertionFailure() << "the pass image " << entry.key().toStdString()
                                                     << " does not read as the project was made";
        }
        for (auto texture = work.textures.cbegin(); texture != work.textures.cend(); ++texture) {
            const QImage stored = QImage::fromData(reopened.m_projectFile->readFile(texture.key()));
            const QImage &drawn = texture.value();
            if (stored.size() != drawn.size())
                return ::testing::AssertionFailure()
                    << "the texture " << texture.key().toStdString() << " reads as " << stored.width() << "x"
                    << stored.height() << ", drawn " << drawn.width() << "x" << drawn.height();
            const int difference = largestDifference(stored, drawn);
            if (difference > kTextureTolerance)
                return ::testing::AssertionFailure()
                    << "the texture " << texture.key().toStdString() << " differs from the one drawn by up to "
                    << difference << " in a channel\n"
                    << VkTest::saveMismatch(stored, drawn, QStringLiteral("texture-%1").arg(texture.key().section(
                                                                                 QLatin1Char('/'), -1)))
                           .toStdString();
        }
        return ::testing::AssertionSuccess();
    }

    static QString boxes(const VkTest::PromptRecorder &prompts)
    {
        QStringList texts;
        for (const Prax::MessageRequest &box : prompts.messages)
            texts << box.title + QStringLiteral(": ") + box.text + QStringLiteral(" / ") + box.informativeText;
        return texts.join(QLatin1Char('\n'));
    }

    // The generated case of seed, or fixed in its place.
    void runCase(int seed, bool shoot, const Case *fixed = nullptr);
};

void ProjectWindowSaveDamageTest::runCase(int seed, bool shoot, const Case *fixed)
{
    const QString name = QStringLiteral("Project%1.pxi").arg(seed);
    const QString file = copyProject(name);
    const Case c = fixed ? *fixed : makeCase(seed, QFileInfo(file).size());
    SCOPED_TRACE(c.describe().toStdString());
    std::mt19937 random(std::uint32_t(seed) + 99u);
    // A byte whose page only one entry reads, found while the file is
    // whole: a texture's page whose damage fails its read, or the last page
    // of a texture, a pass image or a short entry, which reads as zeros.
    qint64 textureOffset = -1;
    const bool zeroed = c.damage == Damage::TextureLastPage || c.damage == Damage::PassLastPage
        || c.damage == Damage::ShortEntryPage;
    if (c.damage == Damage::TexturePage || c.damage == Damage::TexturePageTimeKept || zeroed) {
        QStringList targets;
        const QMap<QString, QByteArray> entries = VkTest::archiveEntries(file);
        for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
            const bool texture = entry.key().startsWith(QLatin1String("Textures/"));
            const bool pass = isPassImage(entry.key());
            if ((c.damage == Damage::PassLastPage && pass && !isShortEntry(entry.value()))
                || (c.damage == Damage::ShortEntryPage && pass && isShortEntry(entry.value()))
                || (c.damage != Damage::PassLastPage && c.damage != Damage::ShortEntryPage && texture))
                targets << entry.key();
        }
        // From one drawn at random on: an entry sharing its pages with
        // other entries has none of its own.
        const int first = targets.isEmpty() ? 0 : int(random() % unsigned(targets.size()));
        std::rotate(targets.begin(), targets.begin() + first, targets.end());
        if (zeroed)
            textureOffset = VkTest::offsetZeroedSilently(file, targets);
        for (int i = 0; !zeroed && i < targets.size() && textureOffset < 0; ++i)
            textureOffset = VkTest::offsetDamagingOnly(file, targets.at(i));
        ASSERT_GE(textureOffset, 0) << "an entry with a page of its own";
    }

    QPointer<Prax::ProjectWindow> window = openWindow(file);
    ASSERT_TRUE(window);
    window->show();
    Prax::ProjectController *controller = window->controller();
    Prax::Project *project = controller->project.data();
    const QString edit = QStringLiteral("Edited %1").arg(seed);
    controller->setObjectProperty({project->workingLook()}, QStringLiteral("name"), QStringLiteral("Name"), edit);
    WindowWork work = workOf(controller);
    work.edit = edit.toUtf8();
    ASSERT_GE(work.textures.size(), 1) << "the generated project draws textures";
    const QByteArray identityBefore = project->m_projectFile->identity();
    // The autosave beside the file, as its timer leaves it.
    ASSERT_TRUE(project->saveToTmpFile());
    const QString side = project->tmpFilePath();

    const QString away = path(QStringLiteral("Away%1").arg(seed));
    ASSERT_TRUE(QDir().mkpath(away));
    const QString moved = QDir(away).filePath(name);
    auto writeOver = [&](const QString &target, qint64 offset, const QByteArray &bytes) {
        QFile out(target);
        ASSERT_TRUE(out.open(QIODevice::ReadWrite));
        ASSERT_TRUE(out.seek(offset));
        ASSERT_EQ(out.write(bytes), bytes.size());
    };
    auto damage = [&] {
        switch (c.damage) {
        case Damage::Pages:
            for (const auto &range : c.ranges)
                writeOver(file, range.first, noise(random, range.second));
            break;
        case Damage::Truncated:
            ASSERT_TRUE(QFile::resize(file, c.length));
            break;
        case Damage::Noise:
            writeOver(file, 0, noise(random, QFileInfo(file).size()));
            break;
        case Damage::OtherProject: {
            const QString other = path(QStringLiteral("Other%1.pxi").arg(seed));
            ASSERT_TRUE(VkUITest::writeAnotherProject(other));
            QFile in(other);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            const QByteArray bytes = in.readAll();
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(out.write(bytes), bytes.size());
            break;
        }
        case Damage::Deleted:
            ASSERT_TRUE(QFile::remove(file));
            break;
        case Damage::Moved:
            ASSERT_TRUE(QFile::rename(file, moved));
            break;
        case Damage::MovedThenPages:
            ASSERT_TRUE(QFile::rename(file, moved));
            for (const auto &range : c.ranges)
                writeOver(moved, range.first, noise(random, range.second));
            break;
        case Damage::TexturePage:
        case Damage::TextureLastPage:
        case Damage::PassLastPage:
        case Damage::ShortEntryPage:
            VkTest::flipByte(file, textureOffset);
            break;
        case Damage::TexturePageTimeKept:
            VkTest::flipByteSilently(file, textureOffset);
            break;
        case Damage::Salt: {
            const qint64 offset = qint64(random() % kSalt);
            writeOver(file, kArchiveHeader + offset, noise(random, 1 + qint64(random() % (kSalt - offset))));
            break;
        }
        }
    };
    if (!c.duringDialog)
        damage();

    const QString savedFolder = path(QStringLiteral("Saved%1").arg(seed));
    ASSERT_TRUE(QDir().mkpath(savedFolder));
    const QString saved = QDir(savedFolder).filePath(QStringLiteral("Saved.pxi"));
    const bool ownName = c.command == Command::SaveAsOwnName;
    VkTest::PromptRecorder prompts;
    // Every other box takes its default: the offer to save elsewhere, Save
    // Without Them, OK.
    if (c.command == Command::SaveAtQuit)
        prompts.answerMessage(QMessageBox::Save);
    if (c.cancelFirstBox)
        prompts.answerMessage(QMessageBox::Cancel);
    // The dialog offers the project's own file; answering with it accepts
    // the question whether to replace it.
    prompts.answerFile({ownName ? file : saved});
    if (c.duringDialog)
        prompts.whileFileDialogOpen = damage;
    switch (c.command) {
    case Command::Save:
        ASSERT_TRUE(QMetaObject::invokeMethod(window, "save"));
        break;
    case Command::SaveAs:
    case Command::SaveAsOwnName:
        ASSERT_TRUE(QMetaObject::invokeMethod(window, "saveAs"));
        break;
    case Command::SaveAtQuit:
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        break;
    }

    // The boxes after the close question are the command's own.
    const int commandBoxes = prompts.messageCount() - (c.command == Command::SaveAtQuit ? 1 : 0);
    if (ownName && !prompts.fileDialogs.isEmpty()) {
        EXPECT_EQ(prompts.fileDialogs.first().directory, file) << "the dialog offers the project's own file";
    }
    // A box's sentence names the files as they are: the project's own file
    // is no new one, and a file that is there is not missing.
    for (const Prax::MessageRequest &box : prompts.messages) {
        if (ownName) {
            EXPECT_FALSE(box.text.contains(QLatin1String("new project file"))) << box.text.toStdString();
        } else {
            EXPECT_FALSE(box.text.contains(QLatin1String(" again"))) << "another name is no file saved again: "
                                                                     << box.text.toStdString();
        }
        // The file still holds the header it was opened with: damaged, not
        // replaced.
        if (c.damage == Damage::TexturePage || c.damage == Damage::TexturePageTimeKept || c.damage == Damage::Salt
            || zeroed) {
            EXPECT_FALSE(box.text.contains(QLatin1String("replaced"))) << box.text.toStdString();
        }
        if (box.text.startsWith(QLatin1String("Unable to locate project file"))) {
            EXPECT_FALSE(QFileInfo::exists(box.text.section(QLatin1Char(' '), 4).trimmed()))
                << box.text.toStdString();
        }
    }
    const bool savedAs = !ownName && !prompts.fileDialogs.isEmpty() && QFileInfo::exists(saved);
    const bool clean = window ? !window->isWindowModified() && !controller->isModified() : true;
    if (clean) {
        const QString written = savedAs ? saved : file;
        EXPECT_TRUE(holdsWork(written, work)) << "the title is clean, so " << written.toStdString()
                                              << " holds the work; the boxes:\n"
                                              << boxes(prompts).toStdString();
        if (window) {
            EXPECT_EQ(project->projectFilePath(), written);
        }
        if (written == file) {
            EXPECT_FALSE(QFileInfo::exists(side)) << "the side file of a file saved goes";
        }
        // The window goes on with a file written anew: the next edit saves
        // into it with no box, and nothing is left to ask about at the
        // close. (A file saved into where it lies may hide damage that a
        // later save meets.)
        const bool writtenAnew = savedAs || (ownName && Prax::SqlProjectFile::identityOf(file) != identityBefore);
        if (window && writtenAnew) {
            VkTest::PromptRecorder later;
            const QString next = QStringLiteral("Then %1").arg(seed);
            controller->setObjectProperty({project->workingLook()}, QStringLiteral("name"), QStringLiteral("Name"),
                                          next);
            ASSERT_TRUE(QMetaObject::invokeMethod(window, "save"));
            EXPECT_EQ(later.messageCount(), 0) << "Ctrl+S afterwards:\n" << boxes(later).toStdString();
            EXPECT_FALSE(controller->isModified());
            WindowWork then = workOf(controller);
            then.edit = next.toUtf8();
            EXPECT_TRUE(holdsWork(written, then)) << "the save after it";
        }
    } else {
        ASSERT_TRUE(window) << "a window with unsaved work stays open";
        EXPECT_GE(commandBoxes, 1) << "a box says the work was not saved";
        EXPECT_TRUE(controller->isModified());
        EXPECT_TRUE(QFileInfo::exists(side)) << "the side file stays";
        EXPECT_TRUE(c.cancelFirstBox) << "taking every offer saves the work: Save As into a writable folder never "
                                         "fails on the source's account; the boxes:\n"
                                      << boxes(prompts).toStdString();
    }
    if (shoot && window) {
        VkTest::saveScreenshot(VkUITest::windowShot(window),
                               QStringLiteral("save-damage-seed-%1").arg(seed));
    }
    delete window;
}

TEST_P(ProjectWindowSaveDamageTest, EachCommandSavesTheWorkOrSaysSoWhateverHappenedToTheFile)
{
    // Every case runs, so that a failure names each seed that fails.
    const ::testing::TestResult *result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    QStringList failed;
    for (int i = 0; i < kCasesPerShard; ++i) {
        const int seed = GetParam() * kCasesPerShard + i;
        const int before = result->total_part_count();
        runCase(seed, i == 0);
        if (result->total_part_count() != before)
            failed << QString::number(seed);
    }
    EXPECT_TRUE(failed.isEmpty()) << failed.size() << " of " << kCasesPerShard << " cases failed, seeds "
                                  << failed.join(QStringLiteral(", ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Seeds, ProjectWindowSaveDamageTest, ::testing::Range(0, kShards));

// Each page that reads as zeros under each command, not left to the seeds:
// the database reports none of them to the read that ends on it.
class ProjectWindowZeroedPageTest : public ProjectWindowSaveDamageTest
{
};

TEST_P(ProjectWindowZeroedPageTest, EachCommandFindsAPageThatReadsAsZeros)
{
    const ::testing::TestResult *result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    QStringList failed;
    int seed = 10000 + 100 * GetParam();
    for (const Command command : {Command::Save, Command::SaveAtQuit, Command::SaveAs, Command::SaveAsOwnName}) {
        const bool asks = command == Command::SaveAs || command == Command::SaveAsOwnName;
        for (const bool duringDialog : asks ? QVector<bool>{false, true} : QVector<bool>{false}) {
            Case c;
            c.seed = ++seed;
            c.damage = static_cast<Damage>(GetParam());
            c.command = command;
            c.duringDialog = duringDialog;
            const int before = result->total_part_count();
            runCase(c.seed, false, &c);
            if (result->total_part_count() != before)
                failed << c.describe();
        }
    }
    EXPECT_TRUE(failed.isEmpty()) << failed.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pages, ProjectWindowZeroedPageTest,
                         ::testing::Values(int(Damage::TextureLastPage), int(Damage::PassLastPage),
                                           int(Damage::ShortEntryPage)));

} // namespace
