/*
 * Tests the dialog shown at startup with real project files on disk: its rows, their thumbnails,
 * and when it hides, stays or comes back. The first two tests build row items alone; the others
 * run inside one application, whose recent files, settings and project windows they share. For
 * that reason tests that check the listed rows clear the recent files first, and windows are
 * counted from the number open before the test. A path added to the recent files becomes a row on
 * refresh, and a double click on the row turns it into a project window. GLEW's header comes first
 * because it must precede other OpenGL headers.
 */
#include <GL/glew.h>

#include "UI/vkApplicationWindowsTest.h"
#include "UI/vkPromptRecorder.h"

#include "UI/common/vkSharedGLWidget.h"
#include "UI/controller/vkProjectController.h"
#include "UI/controller/vkThumbnailRenderer.h"
#include "UI/shell/vkProjectListWidgetItem.h"
#include "UI/shell/vkRecentProjectListDelegate.h"
#include "UI/shell/vkStartupDialog.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/looks/vkLook.h"
#include "Model/project/vkProject.h"

#include "OpenGL/vkScopedGLContext.h"

#include "UI/vkUITestSupport.h"
#include "common/vkTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QFile>
#include <QFocusEvent>
#include <QHoverEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

using Prax::ProjectListWidgetItem;
using Prax::StartupDialog;

namespace {

// Returns an empty array when the file can't be opened. Even an empty file has a 20-byte SHA-1, so
// an empty result also tells that there was nothing to read.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
}

// Switches the startup dialog setting on for the length of each test and off again afterwards.
class StartupDialogTest : public VkUITest::ApplicationWindowsTest
{
protected:
    void SetUp() override
    {
        ApplicationWindowsTest::SetUp();
        QSettings().setValue(QStringLiteral("showStartupDialog"), 1);
    }
    void TearDown() override
    {
        // The dialog may not exist if the test never asked for it. It is hidden rather than
        // closed, since hiding does not emit startupDialogClosed.
        if (StartupDialog *dialog = m_app->startupDialog())
            dialog->hide();
        // Reset before the base class tears down, so that its work runs with the setting off.
        QSettings().setValue(QStringLiteral("showStartupDialog"), 0);
        ApplicationWindowsTest::TearDown();
    }

    // Gives the full paths in row order. They come from the tooltips, because the displayed names
    // lose their folder and may be cut.
    QStringList listedPaths(StartupDialog *dialog) const
    {
        QStringList paths;
        for (int i = 0; i < dialog->list()->count(); ++i)
            paths << dialog->list()->item(i)->data(Qt::ToolTipRole).toString();
        return paths;
    }
};

} // namespace

TEST(ProjectListWidgetItem, NamesLongerThan30CharactersAreCut)
{
    // The first name has exactly 30 characters (26 letters and 4 digits) and stays whole. The
    // second has 31, so 27 are kept and three dots bring it back to 30. The name ends where ".pxi"
    // begins, even when more follows, and the match is case-sensitive.
    const struct
    {
        const char *file;
        const char *shown;
    } cases[] = {
        {"abcdefghijklmnopqrstuvwxyz0123.pxi", "abcdefghijklmnopqrstuvwxyz0123"},
        {"abcdefghijklmnopqrstuvwxyz01234.pxi", "abcdefghijklmnopqrstuvwxyz0..."},
        {"Chair.pxi.bak", "Chair"},
        {"Chair", "Chair"},
        {"Chair.PXI", "Chair.PXI"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // The item works from the path alone; the file need not exist.
        const ProjectListWidgetItem item(QFileInfo(QStringLiteral("/nowhere/") + QLatin1String(c.file)));
        EXPECT_EQ(item.data(Qt::DisplayRole).toString(), QLatin1String(c.shown));
        EXPECT_EQ(item.data(Qt::ToolTipRole).toString(), QStringLiteral("/nowhere/") + QLatin1String(c.file));
        // A role the item has no answer for must give an invalid QVariant.
        EXPECT_FALSE(item.data(Qt::EditRole + 100).isValid());
    }
}

TEST(ProjectListWidgetItem, AThumbnailCoversTheSquareCutEquallyAtItsLongerSide)
{
    // Three bands across the longer side: only the middle one may show.
    auto banded = [](int width, int height, bool across) {
        // Makes a green picture with a red band at the start of its longer side and a blue one at
        // the end, each a quarter of the length. At 350 x 175 the bands are 87 wide, in columns
        // 0-86 and 263-349. A centred square of 175 starts at column 87 and ends at 261, so it
        // just misses both.
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::green);
        QPainter painter(&image);
        const int length = across ? width : height;
        const QRect first = across ? QRect(0, 0, length / 4, height) : QRect(0, 0, width, length / 4);
        const QRect last = across ? QRect(length - length / 4, 0, length / 4, height)
                                  : QRect(0, length - length / 4, width, length / 4);
        painter.fillRect(first, Qt::red);
        painter.fillRect(last, Qt::blue);
        return image;
    };
    const struct
    {
        const char *name;
        QImage image;
    } cases[] = {
        {"350 x 175", banded(350, 175, true)},
        {"175 x 350", banded(175, 350, false)},
        {"100 x 50, scaled up", banded(100, 50, true)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage square = ProjectListWidgetItem::coverSquare(c.image).toImage();
        ASSERT_EQ(square.size(), QSize(175, 175));
        // One pixel inside each corner, and the centre. The corners are the first to turn red or
        // blue if the cut is off-centre. Limits are used instead of exact colours because scaling
        // may blend neighbouring pixels.
        for (const QPoint &p : {QPoint(1, 1), QPoint(173, 1), QPoint(1, 173), QPoint(173, 173), QPoint(87, 87)}) {
            const QColor colour(square.pixel(p));
            EXPECT_LT(colour.red(), 60) << p.x() << "," << p.y();
            EXPECT_GT(colour.green(), 150) << p.x() << "," << p.y();
            EXPECT_LT(colour.blue(), 60) << p.x() << "," << p.y();
        }
    }
    const QImage none = ProjectListWidgetItem::coverSquare(QImage()).toImage();
    EXPECT_EQ(QColor(none.pixel(87, 87)), QColor(Qt::black)) << "no image: a black square";
}

TEST_F(StartupDialogTest, ListsExistingRecentProjectsWithTheirStoredThumbnailsCachedOnce)
{
    const QString chair = copyProject(QStringLiteral("Chair.pxi"));
    const QString table = copyProject(QStringLiteral("Table.pxi"));
    const QString broken = path(QStringLiteral("Broken.pxi"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an archive");
    }
    // Put at a recent project's path since: listed, never read.
    const QString pipe = path(QStringLiteral("Pipe.pxi"));
    // Opening a pipe for reading blocks until something writes to it, so a refresh that tried to
    // read this one would hang.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QByteArray chairBefore = fileHash(chair);
    Prax::RecentFiles *recent = m_app->recentFiles();
    recent->clearRecentFiles();
    // Added from oldest to newest. The latest file is listed first, so the rows come out in the
    // reverse of this order.
    for (const QString &file : {broken, pipe, path(QStringLiteral("Gone.pxi")), table, chair})
        recent->addRecentFile(file);

    ASSERT_TRUE(m_app->showStartupDialog());
    StartupDialog *dialog = m_app->startupDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    dialog->refreshRecentProjects();
    EXPECT_EQ(listedPaths(dialog), QStringList({chair, table, pipe, broken})) << "a missing file is left out";

    EXPECT_EQ(fileHash(chair), chairBefore) << "the project file is untouched";
    const QString cached = Prax::RecentFiles::thumbnailPath(chair);
    ASSERT_TRUE(QFile::exists(cached)) << "the stored thumbnail is cached";
    EXPECT_FALSE(QFile::exists(Prax::RecentFiles::thumbnailPath(broken)));
    // Samples the middle pixel of a row's 175 x 175 icon. Rows 0, 2 and 3 are the chair, the pipe
    // and the broken file.
    auto centre = [dialog](int row) {
        const QIcon icon = dialog->list()->item(row)->data(Qt::DecorationRole).value<QIcon>();
        return QColor(icon.pixmap(175, 175).toImage().pixel(87, 87));
    };
    EXPECT_NE(centre(0), QColor(Qt::black)) << "a real thumbnail";
    EXPECT_EQ(centre(2), QColor(Qt::black)) << "a pipe shows a black square";
    EXPECT_EQ(centre(3), QColor(Qt::black)) << "an unreadable project shows a black square";

    // The next refresh reads the cache: a changed cache file shows.
    QImage marker(20, 10, QImage::Format_RGB32);
    // One flat colour survives scaling to the square unchanged, so it can be compared exactly. If
    // the refresh went back to the project file, the chair's own thumbnail would show instead.
    marker.fill(QColor(255, 0, 255));
    ASSERT_TRUE(marker.save(cached, "PNG"));
    dialog->refreshRecentProjects();
    EXPECT_EQ(centre(0), QColor(255, 0, 255));
}

// What the dialog shows of a project that was never saved by the
// application is the thumbnail the generator stored: it must be the project
// as it opens, its first look drawn by the product's renderer.
TEST_F(StartupDialogTest, AGeneratedProjectsStoredThumbnailIsItsFirstLookAsItOpens)
{
    QString error;
    const QSharedPointer<Prax::Project> project = VkUITest::openProject(m_folder.path(), &error, true);
    ASSERT_TRUE(project) << error.toStdString();
    ASSERT_FALSE(project->m_looks.isEmpty());
    // The thumbnail is an entry inside the project archive. A missing or undecodable one ends up
    // as a null image, which the check below catches. Both pictures are brought to RGB32 so that
    // they are compared in the same format.
    const QImage stored = QImage::fromData(
        project->m_projectFile->readFile(QString::fromLatin1(Prax::ProjectFile::kThumbnailEntry)))
                              .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(stored.isNull());

    QImage rendered;
    {
        // Declared before the renderer and so destroyed after it: the renderer is created, used
        // and released within this scope. Only the finished image leaves the block.
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        // Rendered at the size of the stored picture, so pixels can be compared one to one without
        // scaling.
        const std::unique_ptr<Prax::IThumbnailRenderer> renderer(
            Prax::createProjectThumbnailRenderer(project, stored.size()));
        const Prax::LookSP first = project->m_looks.first();
        // The application's default display setting (tavrineDefaults.ini).
        renderer->setOutputSRGB(true);
        // The filter has to be in place before renderLook draws, and the picture is fetched only
        // after that.
        renderer->setFilter(first->filter);
        renderer->renderLook(first);
        rendered = renderer->outputImage().convertToFormat(QImage::Format_RGB32);
    }
    // Must hold before the loops below, which read both images at the same coordinates.
    ASSERT_EQ(rendered.size(), stored.size());
    // Both pictures are saved before they are compared, so they are there to look at when the
    // comparison fails.
    VkTest::saveScreenshot(stored.scaled(stored.size() * 4), QStringLiteral("stored-thumbnail"));
    VkTest::saveScreenshot(rendered.scaled(rendered.size() * 4), QStringLiteral("first-look"));

    // The generator draws its picture on the CPU, so it is compared within a
    // tolerance: the mean difference (0.4 of 255 when this was written), and
    // the pixels that differ by more than a fifth of the range (none). A
    // striped label or a missing vignette leaves hundreds of those.
    double sum = 0;
    int far = 0;
    const int pixels = stored.width() * stored.height();
    for (int y = 0; y < stored.height(); ++y) {
        for (int x = 0; x < stored.width(); ++x) {
            const QRgb a = stored.pixel(x, y);
            const QRgb b = rendered.pixel(x, y);
            // The distance of two pixels is their largest channel difference: (100, 50, 20)
            // against (110, 45, 20) gives 10.
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            sum += d;
            // A fifth of 255 is 51, so a difference of 51 still passes and 52 counts as far.
            if (d > 51)
                ++far;
        }
    }
    // Recorded ahead of the checks, so the report has the figures whether they pass or not.
    RecordProperty("meanDifference", QString::number(sum / pixels).toStdString());
    RecordProperty("farPixels", far);
    EXPECT_LT(sum / pixels, 4.0);
    // Fewer than one pixel in a hundred may be far off, with the limit rounded down. An image of
    // 175 x 175 would have 30625 pixels and a limit of 306, so 305 would be the most allowed.
    EXPECT_LT(far, pixels / 100);
}

TEST_F(StartupDialogTest, OpenFollowsTheSelectionEscapeDoesNothingAndTheBadgeRemovesItsOwnRow)
{
    const QString chair = copyProject(QStringLiteral("Chair.pxi"));
    const QString table = copyProject(QStringLiteral("Table.pxi"));
    Prax::RecentFiles *recent = m_app->recentFiles();
    recent->clearRecentFiles();
    // The table goes in first, so the chair, added later, is row 0 and the table row 1.
    recent->addRecentFile(table);
    recent->addRecentFile(chair);
    ASSERT_TRUE(m_app->showStartupDialog());
    StartupDialog *dialog = m_app->startupDialog();
    dialog->refreshRecentProjects();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, VkTest::kExposeTimeoutMs));
    QSignalSpy closed(dialog, &StartupDialog::startupDialogClosed);

    const struct
    {
        const char *image;
        QSize size;
    } images[] = {
        {"icons:StartupLogoLM.png", QSize(700, 120)},
        {"icons:RemoveProjectBadge.png", QSize(24, 24)},
        {"icons:Tavrine.png", QSize(64, 64)},
    };
    // A pixmap that fails to load is 0 x 0, so the size check also proves that each image can be
    // found.
    for (const auto &i : images)
        EXPECT_EQ(QPixmap(QLatin1String(i.image)).size(), i.size) << i.image;
    EXPECT_FALSE(dialog->windowIcon().isNull());

    QPushButton *open = dialog->buttonBox()->button(QDialogButtonBox::Open);
    EXPECT_FALSE(open->isEnabled()) << "nothing selected";
    EXPECT_EQ(dialog->buttonBox()->button(QDialogButtonBox::Close)->text(), QStringLiteral("Quit"));
    QListWidget *list = dialog->list();
    // Selecting from code, without a click, must also enable the button.
    list->item(1)->setSelected(true);
    EXPECT_TRUE(open->isEnabled());

    // Escape rejects an ordinary QDialog, which would hide it. Here it must neither hide the
    // dialog nor emit the closed signal.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(closed.size(), 0);

    // Hovering a row shows its badge.
    const QRect first = list->visualRect(list->model()->index(0, 0));
    // Sent straight to the viewport, so the real mouse pointer doesn't matter. The old position
    // lies outside the list, as if the pointer had just entered.
    QHoverEvent hover(QEvent::HoverMove, first.center(), QPoint(-1, -1));
    QApplication::sendEvent(list->viewport(), &hover);
    // repaint() draws at once, where update() would wait for the event loop and the screenshot
    // could miss the badge.
    list->viewport()->repaint();
    VkTest::saveScreenshot(dialog, QStringLiteral("startup-dialog-hovered-badge"));

    // A click on row 0's badge while row 1 is selected: row 0 goes.
    QStyleOptionViewItem option;
    // The delegate is called directly, so the option the view would normally prepare is filled in
    // here. Its rectangle tells the delegate where the row lies.
    option.initFrom(list);
    option.rect = first;
    // Five pixels in from the row's top left corner is on the badge. No button is listed as held,
    // because a release reports the state after the button went up.
    QMouseEvent release(QEvent::MouseButtonRelease, first.topLeft() + QPoint(5, 5), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // Shows that the cached thumbnail exists beforehand; otherwise its absence after the click
    // would prove nothing.
    const QByteArray cachedBefore = fileHash(Prax::RecentFiles::thumbnailPath(chair));
    EXPECT_FALSE(cachedBefore.isEmpty());
    // True means the delegate used up the event, so it is not handled further as a click on the
    // row.
    EXPECT_TRUE(list->itemDelegate()->editorEvent(&release, list->model(), option, list->model()->index(0, 0)));
    EXPECT_EQ(listedPaths(dialog), QStringList({table}));
    EXPECT_EQ(recent->files(), QStringList({table}));
    EXPECT_FALSE(QFile::exists(Prax::RecentFiles::thumbnailPath(chair))) << "its cached thumbnail goes too";
    // The stored list closes up as well: the table is now entry 0, and no old entry 1 may stay
    // behind.
    EXPECT_EQ(QSettings().value(QStringLiteral("recentFile/0")).toString(), table);
    EXPECT_FALSE(QSettings().contains(QStringLiteral("recentFile/1")));

    // Outside the badge a release is an ordinary click.
    const QRect remaining = list->visualRect(list->model()->index(0, 0));
    // The table has moved up to row 0, so the option must carry that row's present rectangle.
    option.rect = remaining;
    QMouseEvent elsewhere(QEvent::MouseButtonRelease, remaining.center(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_FALSE(list->itemDelegate()->editorEvent(&elsewhere, list->model(), option, list->model()->index(0, 0)));
    EXPECT_EQ(list->count(), 1);
}

TEST_F(StartupDialogTest, ADoubleClickOpensAndHidesItClosingTheLastProjectBringsItBackRefreshed)
{
    const QString chair = copyProject(QStringLiteral("Chair.pxi"));
    const QString table = copyProject(QStringLiteral("Table.pxi"));
    Prax::RecentFiles *recent = m_app->recentFiles();
    recent->clearRecentFiles();
    recent->addRecentFile(chair);
    recent->addRecentFile(table);
    ASSERT_TRUE(m_app->showStartupDialog());
    StartupDialog *dialog = m_app->startupDialog();
    dialog->refreshRecentProjects();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, VkTest::kExposeTimeoutMs));
    QSignalSpy closed(dialog, &StartupDialog::startupDialogClosed);
    VkTest::PromptRecorder prompts;

    QListWidget *list = dialog->list();
    ASSERT_EQ(listedPaths(dialog), QStringList({table, chair}));
    // The older of the two projects is opened on purpose: it moves to the top of the recent files,
    // so the changed order later proves a refresh.
    const QPoint onChair = list->visualRect(list->model()->index(1, 0)).center();
    // A plain click goes first, as with a real mouse, and the double click then opens the project.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, onChair);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, onChair);
    // Stops the test here if no window opened, since last() would then be some other window. The
    // message count hints at whether an error box was the reason.
    ASSERT_EQ(VkUITest::projectWindows().size(), m_windowsBefore + 1) << prompts.messageCount();
    EXPECT_EQ(VkUITest::projectWindows().last()->controller()->project->projectFilePath(), chair);
    EXPECT_FALSE(dialog->isVisible()) << "hidden once a project opened";
    EXPECT_TRUE(dialog->isEnabled());
    EXPECT_EQ(closed.size(), 0) << "hiding is not closing";
    EXPECT_EQ(prompts.messageCount(), 0);

    // A project that fails to open leaves the dialog up and enabled.
    ASSERT_TRUE(QFile::remove(table));
    // Put at the same path, so the table still exists and stays listed, but it can no longer be
    // opened as a project.
    QFile broken(table);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not an archive");
    broken.close();

    VkUITest::projectWindows().last()->close();
    // The dialog may come back only after close() has returned, so the test keeps processing
    // events for up to 10 seconds.
    EXPECT_TRUE(QTest::qWaitFor([dialog] { return dialog->isVisible(); }, 10000))
        << "closing the last project shows the dialog again";
    EXPECT_EQ(listedPaths(dialog), QStringList({chair, table})) << "refreshed: the opened project came first";

    // The rows have swapped places, so the position is worked out again: row 1 is now the table.
    const QPoint onTable = list->visualRect(list->model()->index(1, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, onTable);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, onTable);
    ASSERT_EQ(prompts.messageCount(), 1);
    EXPECT_TRUE(prompts.messages.at(0).text.startsWith(QStringLiteral("Can't open project ") + table));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isEnabled());
    // The failed open must not leave a window behind; the chair's window is gone too, so the count
    // is back where it began.
    EXPECT_EQ(VkUITest::projectWindows().size(), m_windowsBefore);
}

// "Open a Project..." asks for a file: cancelled or refused, the dialog
// stays up; a project that opens hides it.
TEST_F(StartupDialogTest, OpenAProjectAsksForAFileAndHidesTheDialogOnceOneOpens)
{
    const QString chair = copyProject(QStringLiteral("Chair.pxi"));
    const QString broken = path(QStringLiteral("Broken.pxi"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an archive");
    }
    // With no recent project there is no row to select, so the button has to work by itself.
    m_app->recentFiles()->clearRecentFiles();
    ASSERT_TRUE(m_app->showStartupDialog());
    StartupDialog *dialog = m_app->startupDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, VkTest::kExposeTimeoutMs));
    QPushButton *openOther = dialog->openOtherButton();
    ASSERT_TRUE(openOther);
    EXPECT_EQ(openOther->text(), QStringLiteral("Open a Project..."));
    QSignalSpy closed(dialog, &StartupDialog::startupDialogClosed);
    VkTest::PromptRecorder prompts;

    // The answer is what the file dialog returns, an empty list standing for Cancel. The last
    // field is the number of message boxes the case should add.
    const struct
    {
        const char *name;
        QStringList answer;
        int boxes;
    } refused[] = {
        {"cancelled", {}, 0},
        {"not a project", {broken}, 1},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        // The recorder keeps everything from the earlier cases, so each case is measured by what
        // it adds.
        const int dialogsBefore = prompts.fileDialogs.size();
        const int boxesBefore = prompts.messageCount();
        // Set before the click, because the file dialog is asked and answered while the click is
        // being handled.
        prompts.answerFile(c.answer);
        QTest::mouseClick(openOther, Qt::LeftButton);
        ASSERT_EQ(prompts.fileDialogs.size(), dialogsBefore + 1);
        EXPECT_EQ(prompts.fileDialogs.last().caption, QStringLiteral("Open Project File"));
        EXPECT_EQ(prompts.messageCount(), boxesBefore + c.boxes);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(VkUITest::projectWindows().size(), m_windowsBefore);
    }
    // Cancelling added no message, so the first one belongs to the broken file.
    EXPECT_TRUE(prompts.messages.at(0).text.startsWith(QStringLiteral("Can't open project ") + broken));

    // The same button and dialog still work after two refusals.
    prompts.answerFile({chair});
    QTest::mouseClick(openOther, Qt::LeftButton);
    ASSERT_EQ(VkUITest::projectWindows().size(), m_windowsBefore + 1);
    EXPECT_EQ(VkUITest::projectWindows().last()->controller()->project->projectFilePath(), chair);
    EXPECT_FALSE(dialog->isVisible()) << "hidden once a project opened";
    EXPECT_EQ(closed.size(), 0) << "hiding is not closing";
}

TEST_F(StartupDialogTest, AFocusRequestActivatesTheLastActiveWindowOrTheDialog)
{
    ASSERT_TRUE(m_app->openFile(copyProject(QStringLiteral("Chair.pxi"))));
    ASSERT_TRUE(m_app->openFile(copyProject(QStringLiteral("Table.pxi"))));
    const QList<Prax::ProjectWindow *> windows = VkUITest::projectWindows();
    ASSERT_EQ(windows.size(), m_windowsBefore + 2);
    // The new windows stand at the end of the list in the order they were opened: the chair, then
    // the table.
    Prax::ProjectWindow *chair = windows.at(windows.size() - 2);
    Prax::ProjectWindow *table = windows.last();
    // raise() and activateWindow() only make a request to the window system. The wait returns true
    // once the window is really active, and false after the timeout.
    auto activate = [](QWidget *window) {
        window->raise();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window, VkTest::kExposeTimeoutMs);
    };
    // The table is activated again after the chair, so it becomes the last active window by a real
    // change and not merely because it was opened last.
    ASSERT_TRUE(activate(table));
    ASSERT_TRUE(activate(chair));
    ASSERT_TRUE(activate(table));

    // A window without a focus widget takes the activation without telling
    // the controller: the table stays the last active one.
    QWidget other;
    other.resize(100, 100);
    other.show();
    ASSERT_TRUE(activate(&other));

    // A focus-in sent to some other object is that object's business.
    QCoreApplication::postEvent(chair, new QFocusEvent(QEvent::FocusIn, Qt::OtherFocusReason));
    // That nothing happens can only be seen by waiting: the posted event is delivered during this
    // time, and a wrong reaction would have 200 ms to show. The event queue owns and deletes the
    // posted event, hence the new without a delete.
    QTest::qWait(200);
    EXPECT_EQ(QApplication::activeWindow(), &other);

    // The same event, now sent to the application object, is the focus request. The activation
    // follows later, so the result is polled for.
    QCoreApplication::postEvent(m_app, new QFocusEvent(QEvent::FocusIn, Qt::OtherFocusReason));
    EXPECT_TRUE(QTest::qWaitFor([table] { return QApplication::activeWindow() == table; }, VkTest::kExposeTimeoutMs));
    ASSERT_TRUE(activate(&other));

    // With the dialog up, no project listed: the dialog comes forward.
    for (Prax::ProjectWindow *window : VkUITest::projectWindows())
        delete window;
    ASSERT_TRUE(m_app->showStartupDialog());
    StartupDialog *dialog = m_app->startupDialog();
    // Another window takes the activation first, so that the dialog coming forward is a change the
    // last check can see.
    ASSERT_TRUE(activate(&other));
    QCoreApplication::postEvent(m_app, new QFocusEvent(QEvent::FocusIn, Qt::OtherFocusReason));
    EXPECT_TRUE(QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }, VkTest::kExposeTimeoutMs));
}
