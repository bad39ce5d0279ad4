/*
 * Opens project files through the application's controller and checks when their thumbnails come
 * into being. The first test records the viewer's first frame and the controller's change signals
 * in one list, then reads order and counts from that list once the queue is empty. The second
 * empties the stored thumbnail, then saves or closes while the queue still waits, and reads the
 * picture back from the archive and from the recent files cache. Both work on copies in the
 * fixture's folder. GLEW's header comes first because it refuses to be included after another
 * OpenGL header.
 */
#include <GL/glew.h>

#include "UI/vkApplicationWindowsTest.h"
#include "UI/vkUITestSupport.h"
#include "common/vkTestSupport.h"

#include "UI/common/vkRecentFiles.h"
#include "UI/controller/vkProjectController.h"
#include "UI/models/vkLightModel.h"
#include "UI/models/vkLooksObjectModel.h"
#include "UI/models/vkPartModel.h"
#include "UI/models/vkTreeObjectModel.h"
#include "UI/models/vkZarnObjectModel.h"
#include "UI/shell/vkApplicationController.h"
#include "UI/viewer/vkProjectViewLayer.h"
#include "UI/viewer/vkProjectViewer.h"
#include "UI/viewer/vkViewerPanel.h"
#include "UI/window/vkProjectWindow.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/project/vkProject.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QTest>

namespace {

// The rows of a model, groups and their items alike, depth first.
QModelIndexList allRows(const QAbstractItemModel *model, const QModelIndex &parent = QModelIndex())
{
    QModelIndexList rows;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        // A row goes in before its children, and a row without children returns an empty list,
        // which ends the recursion.
        rows << index << allRows(model, index);
    }
    return rows;
}

// The names of the rows whose icon is still missing. Group rows of the
// tree models always show a folder, so only items count there.
QStringList rowsWithoutIcon(const QAbstractItemModel *model)
{
    QStringList names;
    for (const QModelIndex &index : allRows(model)) {
        // A model that does not know this role answers with an invalid variant; its rows are then
        // checked like items. Just a valid false marks a group to skip.
        const QVariant isItem = index.data(Prax::TreeObjectModelBase::IsItemRole);
        if (isItem.isValid() && !isItem.toBool())
            continue;
        // A row with no decoration at all also gives a null icon here, so it is reported too.
        if (index.data(Qt::DecorationRole).value<QIcon>().isNull())
            names << index.data().toString();
    }
    return names;
}

// How many of the project's light, part, collapsed group, look and filter
// thumbnails exist; reads no GL, so it may run inside the viewer's paint.
int thumbnailCount(const Prax::Project &project)
{
    int count = 0;
    for (const Prax::LightSP &light : project.m_lights)
        count += light->thumbnail().isNull() ? 0 : 1;
    for (const Prax::PartSP &part : project.m_parts)
        count += part->thumbnail().isNull() ? 0 : 1;
    // An expanded group adds nothing even if it holds a thumbnail, which keeps this count in step
    // with collapsedGroups.
    for (const Prax::PartGroupSP &group : project.m_partGroups)
        count += group->collapsed && !group->thumbnail().isNull() ? 1 : 0;
    for (const Prax::LookSP &look : project.m_looks)
        count += look->thumbnail().isNull() ? 0 : 1;
    for (const Prax::FilterSP &filter : project.m_filters)
        count += filter->thumbnail().isNull() ? 0 : 1;
    return count;
}

// Compares every pixel, alpha included, with the top left one and stops at the first difference.
// An image without pixels never enters the loops and counts as plain, so a caller expecting a
// drawn picture fails on an empty one as well.
bool isPlain(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != image.pixel(0, 0))
                return false;
        }
    }
    return true;
}

// Each collapsed group is expected to announce a thumbnail through the same signal as the parts: 5
// parts and 2 collapsed groups make 7 signals.
int collapsedGroups(const Prax::Project &project)
{
    int count = 0;
    for (const Prax::PartGroupSP &group : project.m_partGroups)
        count += group->collapsed ? 1 : 0;
    return count;
}

// Opening through the application's controller, as a user does: the
// thumbnails wait for the viewer's first frame.
class ProjectOpeningThumbnailsTest : public VkUITest::ApplicationWindowsTest
{
protected:
    void TearDown() override
    {
        ApplicationWindowsTest::TearDown();
        // The manager is one instance for the whole process, so textures left in its cache would
        // still be there for the next test.
        Prax::ProjectTextureManager::Instance()->clearTextureCache();
    }

    // Shows the panels as their buttons do and waits for their slides,
    // which advance with the viewer's paints.
    static void showPanels(Prax::ProjectWindow *window, const QVector<Prax::ProjectWindow::PanelRow> &rows)
    {
        // Indexed by the value of PanelRow, so the names must keep the order of that enum.
        const char *const showSlots[] = {"showLooksEditor", "showLightsEditor", "showPartsEditor",
                                         "showMaterialsEditor", "showEffectsEditor"};
        for (const Prax::ProjectWindow::PanelRow row : rows) {
            ASSERT_TRUE(QMetaObject::invokeMethod(window, showSlots[row], Q_ARG(bool, true))) << showSlots[row];
            // The panel counts as shown as soon as the slot returns, while its position still has
            // to catch up; hence the separate wait below.
            ASSERT_TRUE(window->panel(row)->isShown()) << showSlots[row];
        }
        const qreal width = window->viewer()->width();
        ASSERT_TRUE(VkTest::waitUntil([&] {
            // Asked for again at each poll: without a paint the slides would stand still and the
            // wait would time out.
            window->viewer()->viewport()->update();
            for (const Prax::ProjectWindow::PanelRow row : rows) {
                const Prax::ViewerPanel *panel = window->panel(row);
                // Both edges must lie inside the viewer. With a width of 1000, a panel 300 wide at
                // x 800 ends at 1100 and is still sliding; at x 700 it ends at 1000 and is in
                // place.
                if (panel->pos().x() < 0 || panel->pos().x() + panel->size().width() > width)
                    return false;
            }
            return true;
        }));
    }

    // The window as the user sees it; the panels' proxies reach the
    // viewer's picture one paint after they moved.
    static QImage shot(Prax::ProjectWindow *window)
    {
        VkUITest::windowShot(window);
        return VkUITest::windowShot(window);
    }
};

TEST_F(ProjectOpeningThumbnailsTest, TheProductIsShownBeforeAnyThumbnailAndEveryThumbnailFollows)
{
    const QString file = path(QStringLiteral("Sample.pxi"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VK_SAMPLE_PROJECT), file));
    // The copy takes over the permissions of its source, so a read-only sample would give a
    // project that cannot be written.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_TRUE(m_app->openFile(file));
    ASSERT_EQ(VkUITest::projectWindows().size(), m_windowsBefore + 1);
    Prax::ProjectWindow *window = VkUITest::projectWindows().last();
    Prax::ProjectController *controller = window->controller();
    ASSERT_TRUE(controller && controller->project);
    const Prax::Project &project = *controller->project;
    // Empty lists would let the zero counts below pass without proving anything, and the expected
    // order further down takes these three kinds for granted. Filters may be missing.
    ASSERT_FALSE(project.m_lights.isEmpty());
    ASSERT_FALSE(project.m_parts.isEmpty());
    ASSERT_FALSE(project.m_looks.isEmpty());

    // The open drew none of them, and the viewer has not painted yet.
    ASSERT_FALSE(window->viewer()->viewLayer()->hasDrawnProject());
    EXPECT_EQ(thumbnailCount(project), 0);
    EXPECT_TRUE(controller->hasPendingThumbnails());

    QStringList events;
    // Stays -1 if the frame never comes, which a count of 0 could not be told from.
    int thumbnailsAtFirstFrame = -1;
    // Declared after the variables the lambdas write to, so it is destroyed before them and cuts
    // the connections, even when an ASSERT leaves the test early while the window lives on.
    QObject context;
    QObject::connect(window->viewer(), &Prax::ProjectViewer::firstFrameShown, &context, [&] {
        events << QStringLiteral("frame");
        // Counted inside the signal, because thumbnails may already be drawn by the time the wait
        // below returns.
        thumbnailsAtFirstFrame = thumbnailCount(project);
    });
    QObject::connect(controller, &Prax::ProjectController::lightThumbnailsChanged, &context,
                     [&] { events << QStringLiteral("light"); });
    QObject::connect(controller, &Prax::ProjectController::partThumbnailsChanged, &context,
                     [&] { events << QStringLiteral("part"); });
    QObject::connect(controller, qOverload<Prax::LookSP>(&Prax::ProjectController::thumbnailChanged), &context,
                     [&] { events << QStringLiteral("look"); });
    // Filters are followed through their model, so any other data change in it would be counted as
    // a filter thumbnail too.
    QObject::connect(controller->filtersModel, &QAbstractItemModel::dataChanged, &context,
                     [&] { events << QStringLiteral("filter"); });

    // Waits for an event of whatever kind, so a thumbnail that came before the frame ends up first
    // in the list and fails the next check.
    ASSERT_TRUE(VkTest::waitUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events.first(), QStringLiteral("frame"));
    EXPECT_EQ(thumbnailsAtFirstFrame, 0);

    // The sample's thumbnails take seconds when the machine is busy.
    ASSERT_TRUE(VkTest::waitUntil([&] { return !controller->hasPendingThumbnails(); }, 180000));
    EXPECT_EQ(events.count(QStringLiteral("frame")), 1);
    EXPECT_EQ(events.count(QStringLiteral("light")), project.m_lights.size());
    EXPECT_EQ(events.count(QStringLiteral("part")), project.m_parts.size() + collapsedGroups(project));
    EXPECT_EQ(events.count(QStringLiteral("look")), project.m_looks.size());
    EXPECT_EQ(events.count(QStringLiteral("filter")), project.m_filters.size());
    // Lights and parts of the working look first, then looks, then filters.
    QStringList kinds = events.mid(1);
    // Keeps the first of each kind: light, light, part, look, look becomes light, part, look. This
    // checks the order in which kinds first appear; lights and parts may alternate.
    kinds.removeDuplicates();
    QStringList expectedKinds = {QStringLiteral("light"), QStringLiteral("part"), QStringLiteral("look")};
    if (!project.m_filters.isEmpty())
        expectedKinds << QStringLiteral("filter");
    EXPECT_EQ(kinds, expectedKinds);

    EXPECT_EQ(rowsWithoutIcon(controller->lightsModel), QStringList());
    EXPECT_EQ(rowsWithoutIcon(controller->partsModel), QStringList());
    EXPECT_EQ(rowsWithoutIcon(controller->looksModel), QStringList());
    EXPECT_EQ(rowsWithoutIcon(controller->filtersModel), QStringList());
    // Drawing thumbnails is no edit; otherwise a project that was merely opened would count as
    // having unsaved changes.
    EXPECT_FALSE(controller->isModified());

    // An ASSERT inside showPanels leaves just that helper; the wrapper makes it end the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(showPanels(window, {Prax::ProjectWindow::LooksRow, Prax::ProjectWindow::LightsRow}));
    VkTest::saveScreenshot(shot(window), QStringLiteral("opened-looks-and-lights"));
    ASSERT_NO_FATAL_FAILURE(showPanels(window, {Prax::ProjectWindow::PartsRow, Prax::ProjectWindow::EffectsRow}));
    VkTest::saveScreenshot(shot(window), QStringLiteral("opened-parts-and-filters"));
}

// Whatever needs the project's picture before the queue got to it draws
// what it needs then: a save right away, or a close.
TEST_F(ProjectOpeningThumbnailsTest, ASaveOrCloseRightAfterOpeningStillStoresTheProjectThumbnail)
{
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "saved" : "closed");
        const QString file = copyProject(save ? QStringLiteral("Saved.pxi") : QStringLiteral("Closed.pxi"));
        const QString entry = QLatin1String(Prax::ProjectFile::kThumbnailEntry);
        {
            Prax::Project stored;
            QString error;
            ASSERT_TRUE(stored.open(file, error, false)) << error.toStdString();
            // Emptied so that a picture found at the end must come from this save or close. The
            // block around it destroys this project before the application opens the same file.
            ASSERT_TRUE(stored.m_projectFile->writeFile(entry, QByteArray()));
        }
        const QString cache = Prax::RecentFiles::thumbnailPath(file);
        QFile::remove(cache);

        ASSERT_TRUE(m_app->openFile(file));
        // Turns null when the window is destroyed, which is what the wait after close looks for.
        QPointer<Prax::ProjectWindow> window = VkUITest::projectWindows().last();
        Prax::ProjectController *controller = window->controller();
        // If the queue had already run, the stored picture could come from it and the test would
        // prove nothing.
        ASSERT_TRUE(controller->hasPendingThumbnails());
        EXPECT_EQ(thumbnailCount(*controller->project), 0);
        EXPECT_FALSE(QFileInfo::exists(cache));

        // In the other round nothing is saved, so the close alone has to write the thumbnail,
        // although the project has no edits.
        if (save) {
            QString error;
            ASSERT_TRUE(controller->save(&error)) << error.toStdString();
        }
        window->close();
        // The file is read again once the window is gone, so whatever its closing writes is
        // included.
        ASSERT_TRUE(VkTest::waitUntil([&] { return window.isNull(); }));

        Prax::Project reopened;
        QString error;
        ASSERT_TRUE(reopened.open(file, error, true)) << error.toStdString();
        QImage picture;
        // The emptied entry does not decode as a PNG, so a thumbnail that was never written fails
        // here.
        ASSERT_TRUE(picture.loadFromData(reopened.m_projectFile->readFile(entry), "png"));
        EXPECT_EQ(picture.size(), QSize(360, 270));
        EXPECT_FALSE(isPlain(picture)) << "a drawn product, not a fill";
        // A missing cache file gives a null image of size 0 by 0, so the size check also proves
        // that the file was written.
        QImage cached(cache);
        EXPECT_EQ(cached.size(), picture.size());
    }
}

} // namespace
