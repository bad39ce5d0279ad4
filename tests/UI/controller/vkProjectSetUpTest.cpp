/*
 * Runs ProjectController::setProject on a project opened from disk and checks what it leaves
 * behind: models over the project's own vectors and trees, the edit mode, a queue of thumbnails
 * and a list of load errors. A recording renderer sits behind the controller, so the tests read
 * drawing calls, their order and their times. Set-up only queues thumbnails; a test then starts
 * the timed queue, drains it with renderPendingThumbnails, or closes the controller, which can
 * itself write the first look's thumbnail. The controller therefore goes before the cache file is
 * removed, while the project that gives the cache path is still there.
 */
#include "UI/vkPromptRecorder.h"
#include "UI/vkUITestSupport.h"
#include "common/vkTestSupport.h"

#include "UI/controller/vkProjectController.h"
#include "UI/models/vkLightModel.h"
#include "UI/models/vkLooksObjectModel.h"
#include "UI/models/vkPartModel.h"
#include "UI/models/vkTexturesObjectModel.h"
#include "UI/models/vkZarnObjectModel.h"
#include "UI/common/vkRecentFiles.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/controller/vkTextureReferenceManager.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkRenderSettings.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkTreeObjectNode.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/project/vkIProgressListener.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"
#include "Model/settings/vkSettingsNames.h"

#include "OpenGL/vkScopedGLContext.h"
#include "OpenGL/vkTexture.h"

#include <Model/vkImageFixtures.h>
#include <vkHash.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>

using Prax::ProjectController;
using VkUITest::RecordingThumbnailRenderer;

namespace {

// Counts steps and answers a cancel once cancelAfter steps were taken
// (never when negative).
class CountingListener : public Prax::IProgressListener
{
public:
    // The default of -1 keeps isCancelled false throughout, for tests that only count steps.
    explicit CountingListener(int cancelAfter = -1)
        : m_cancelAfter(cancelAfter)
    {
    }

    // The limit is inclusive: with cancelAfter 5 the answer turns true as soon as steps reaches 5,
    // and with 0 it is true before the first step.
    bool isCancelled() override { return m_cancelAfter >= 0 && steps >= m_cancelAfter; }
    void setTotal(int value) override { total = value; }
    void step(int n) override { steps += n; }
    // Progress is an absolute position, so it overwrites the count where step adds to it; steps
    // stays comparable with an expected total whichever of the two is called.
    void setProgress(int done, int) override { steps = done; }

    // Public so that a test can compare it directly with the count the controller announced
    // beforehand.
    int steps = 0;
    int total = 0;

private:
    int m_cancelAfter;
};

// Gives each test a controller with a recording renderer factory, but leaves setProject to the
// test, so that the project can be altered first. Tests that swap in a project or controller of
// their own keep using the inherited members, which TearDown cleans up.
class ProjectSetUpTest : public VkUITest::ProjectFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up returns here, so no controller is made on top of a
        // half-made fixture.
        ASSERT_NO_FATAL_FAILURE(ProjectFixture::SetUp());
        makeRecordingController();
    }

    void TearDown() override
    {
        // The controller goes first because closing it can still write the cache file; removed the
        // other way round, the file could come back. cachePath also needs the project, so both
        // steps come before the base tear-down.
        controller.reset();
        QFile::remove(cachePath());
        ProjectFixture::TearDown();
    }

    // A texture whose stored bytes are no image, so that loading it fails.
    bool addBrokenTexture()
    {
        // The texture is put both in the project's list and, as unreadable bytes, in its project
        // file, so set-up finds it in the list and fails on reading it. The result tells whether
        // the bytes were written, not whether they load.
        auto broken = Prax::TextureSP::create();
        broken->identifier = 4242;
        broken->name = QStringLiteral("Broken");
        broken->filename = QStringLiteral("broken.png");
        project->m_textures.append(broken);
        return project->m_projectFile->writeTexture(broken, QByteArray("not an image"));
    }

    // The renderer made last, which after a second setProject is the second project's. It is null
    // until one has been made, so tests dereference it only after a set-up that got that far.
    RecordingThumbnailRenderer *renderer() const { return made.isEmpty() ? nullptr : made.last(); }
    // Derived from the current project's file path, so it changes when a test assigns another
    // project; a test that needs the old path has to take it before that.
    QString cachePath() const { return project ? Prax::RecentFiles::thumbnailPath(project->projectFilePath()) : QString(); }
    // Reads the entry from the project file at each call, so a test sees what has been written so
    // far. A null array means that no thumbnail is stored.
    QByteArray storedThumbnail() const
    {
        return project->m_projectFile->readFile(QLatin1String(Prax::ProjectFile::kThumbnailEntry));
    }
    // The steps the frame and texture loads report before the first
    // thumbnail.
    int loadingSteps() const
    {
        // Frame steps and general steps together are the whole image-loading phase; a listener
        // cancelling at this sum lets the images load and stops set-up before its later stages.
        return Prax::ProjectTextureManager::countInitialisationStepsForFrame(project.data()) +
               Prax::ProjectTextureManager::countInitialisationGeneralSteps(project.data());
    }

    // Takes the message boxes the controller would show, so that a test can read their contents
    // and no modal box blocks the run.
    VkTest::PromptRecorder prompts;
};

TEST_F(ProjectSetUpTest, SetUpQueuesEveryThumbnailLocksTheProjectAndLeavesItUnmodified)
{
    // Without lights or looks the queue comparisons below could pass on empty lists.
    ASSERT_FALSE(project->m_lights.isEmpty());
    ASSERT_FALSE(project->m_looks.isEmpty());
    // A stale name the stamp replaces, and an edit set-up forgets.
    project->m_creator = QStringLiteral("Someone");
    project->m_dirty = true;
    // The spy has to exist before setProject, since the mode change is emitted during that call.
    QSignalSpy modes(controller.get(), &ProjectController::editModeChanged);

    CountingListener listener;
    // Counted before set-up, because set-up may change the project, for example by building
    // missing trees.
    const int expectedSteps = ProjectController::countInitialisationSteps(project);
    ASSERT_TRUE(controller->setProject(project, &listener));

    EXPECT_EQ(listener.steps, expectedSteps);
    EXPECT_EQ(controller->project, project);
    EXPECT_EQ(controller->editMode, Prax::kPresentationMode);
    EXPECT_TRUE(project->m_locked);
    // One signal exactly: the mode goes straight to presentation without announcing a step in
    // between.
    ASSERT_EQ(modes.count(), 1);
    EXPECT_EQ(modes.at(0).at(0).value<Prax::Mode>(), Prax::kPresentationMode);
    EXPECT_TRUE(controller->undoStack->isClean());
    // m_dirty was set by hand above, so this shows that set-up clears the flag as well as leaving
    // the undo stack clean.
    EXPECT_FALSE(controller->isModified());
    EXPECT_EQ(project->m_creator, QStringLiteral("Tavrine"));
    EXPECT_EQ(project->m_creatorVersion, QStringLiteral("1.2v2 142"));
    EXPECT_TRUE(controller->textureReferenceManager);

    // Fatal, because the lines below dereference all four models.
    ASSERT_TRUE(controller->looksModel && controller->partsModel && controller->lightsModel &&
                controller->materialsModel);
    // Comparing the raw pointers shows that the model displays the project's own tree and not a
    // copy of it.
    EXPECT_EQ(controller->looksModel->root(), project->m_lookTree.data());
    EXPECT_EQ(controller->partsModel->root(), project->m_partTree.data());
    EXPECT_EQ(controller->lightsModel->root(), project->m_lightTree.data());
    EXPECT_EQ(controller->materialsModel->root(), project->m_materialTree.data());
    // The list models show the project's own vectors.
    ASSERT_TRUE(controller->swatchesModel && controller->texturesModel && controller->filtersModel);
    // The address is compared, not the contents: an equal copy would miss later changes to the
    // project's vector.
    EXPECT_EQ(controller->swatchesModel->objects, &project->m_swatches);
    EXPECT_EQ(controller->swatchesModel->mimeType, QStringLiteral("application/x.tavrine.swatches"));
    EXPECT_EQ(controller->texturesModel->objects, &project->m_textures);
    EXPECT_EQ(controller->texturesModel->mimeType, QStringLiteral("application/x.tavrine.textures"));
    EXPECT_EQ(controller->filtersModel->objects, &project->m_filters);
    EXPECT_EQ(controller->filtersModel->mimeType, QStringLiteral("application/x.tavrine.filters"));
    EXPECT_EQ(controller->filtersModel->rowCount(), project->m_filters.size());

    // 64×48 gives 360×270.
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(renderer(), controller->renderer.data());
    // Both sides grow by the same factor, 360 / 64 = 270 / 48 = 5.625, so the thumbnail keeps the
    // project's 4:3 shape.
    EXPECT_EQ(renderer()->size, QSize(360, 270));

    // Nothing is drawn yet: every thumbnail waits in the queue, and the
    // queue waits to be started.
    EXPECT_TRUE(renderer()->callsOf(QStringLiteral("renderLook")).isEmpty());
    EXPECT_TRUE(renderer()->callsOf(QStringLiteral("renderPartThumbnail")).isEmpty());
    EXPECT_TRUE(renderer()->callsOf(QStringLiteral("renderLightThumbnail")).isEmpty());
    EXPECT_EQ(controller->pendingLightThumbnails, project->m_lights);
    // The expected queue: all parts in project order, followed by the groups that are collapsed.
    // An expanded group gets no thumbnail of its own. Appending detaches this copy, so the
    // project's list is untouched.
    QVector<Prax::PartSP> parts = project->m_parts;
    for (const Prax::PartGroupSP &group : qAsConst(project->m_partGroups)) {
        if (group->collapsed)
            parts << group;
    }
    EXPECT_EQ(controller->pendingPartThumbnails, parts);
    EXPECT_EQ(controller->pendingLookThumbnails, project->m_looks);
    EXPECT_EQ(controller->pendingFilterThumbnails, project->m_filters);
    // An id of -1 means that no timer is running.
    EXPECT_EQ(controller->thumbnailTimerId, -1);

    ASSERT_TRUE(controller->renderSettingsModel);
    ASSERT_EQ(controller->renderSettingsModel->rowCount(), project->m_renderSettings.size());
    EXPECT_EQ(controller->renderSettingsModel->columnCount(), 1);
    for (int row = 0; row < project->m_renderSettings.size(); ++row) {
        const QModelIndex index = controller->renderSettingsModel->index(row, 0);
        EXPECT_EQ(index.data().toString(), project->m_renderSettings.at(row)->name);
        // The row's text is the setting's name, while role 32 carries the shared pointer, so a
        // selected row leads back to the very object in the project.
        EXPECT_EQ(index.data(32).value<Prax::RenderSettingsSP>(), project->m_renderSettings.at(row));
    }
    EXPECT_TRUE(prompts.messages.isEmpty());
}

// The queue runs only once started (the window starts it at the viewer's
// first frame): after the quiet period one thumbnail a step, lights and
// parts of the working look first, then the looks, then the filters, and
// each panel hears of its thumbnails as they come.
TEST_F(ProjectSetUpTest, QueuedThumbnailsWaitForTheStartThenComeOneAStepInOrder)
{
    ASSERT_FALSE(project->m_lights.isEmpty());
    // An empty filter list would leave the end of the queue untested.
    ASSERT_FALSE(project->m_filters.isEmpty());
    ASSERT_TRUE(controller->setProject(project, nullptr));
    // The spies are made after set-up because filtersModel does not exist before it.
    QSignalSpy lights(controller.get(), &ProjectController::lightThumbnailsChanged);
    QSignalSpy parts(controller.get(), &ProjectController::partThumbnailsChanged);
    // thumbnailChanged is overloaded, so the signature taking a look has to be picked explicitly.
    QSignalSpy looks(controller.get(), qOverload<Prax::LookSP>(&ProjectController::thumbnailChanged));
    QSignalSpy filters(controller->filtersModel, &QAbstractItemModel::dataChanged);

    // An edit's render step does not start it either.
    controller->renderProject();
    // The wait is longer than the 250 ms quiet period checked below, so a queue started by the
    // edit would have drawn something by now.
    QTest::qWait(400);
    EXPECT_EQ(controller->thumbnailTimerId, -1);
    EXPECT_TRUE(renderer()->callsOf(QStringLiteral("renderLightThumbnail")).isEmpty());

    // Taken from the renderer's own clock, so that it can be subtracted from the times recorded
    // with the calls.
    const qint64 start = RecordingThumbnailRenderer::clockMs();
    controller->startThumbnails();
    ASSERT_NE(controller->thumbnailTimerId, -1);
    // The timer ticks only while events are processed, so the test has to wait in an event loop
    // until all queues are empty.
    ASSERT_TRUE(VkTest::waitUntil([&] { return !controller->hasPendingThumbnails(); }));

    QStringList lightNames;
    for (const Prax::LightSP &light : qAsConst(project->m_lights))
        lightNames << light->name;
    QStringList partNames;
    for (const Prax::PartSP &part : qAsConst(project->m_parts))
        partNames << part->name;
    // Collapsed groups follow the parts, the same order in which set-up queued them.
    for (const Prax::PartGroupSP &group : qAsConst(project->m_partGroups)) {
        if (group->collapsed)
            partNames << group->name;
    }
    QStringList lookNames;
    for (const Prax::LookSP &look : qAsConst(project->m_looks))
        lookNames << look->name;
    // A filter's thumbnail is drawn through renderLook with the working look, so the expected list
    // gets that look's name once per filter. With looks A and B, three filters and a working look
    // W, it reads A, B, W, W, W.
    for (int i = 0; i < project->m_filters.size(); ++i)
        lookNames << project->workingLook()->name;
    EXPECT_EQ(renderer()->arguments(QStringLiteral("renderLightThumbnail")), lightNames);
    EXPECT_EQ(renderer()->arguments(QStringLiteral("renderPartThumbnail")), partNames);
    EXPECT_EQ(renderer()->arguments(QStringLiteral("renderLook")), lookNames);

    QVector<RecordingThumbnailRenderer::Call> renders;
    // Set-up calls such as setLook are recorded too; only the draws themselves count for order and
    // timing.
    for (const RecordingThumbnailRenderer::Call &call : qAsConst(renderer()->calls)) {
        if (call.what.startsWith(QLatin1String("render")))
            renders << call;
    }
    // The sum shows that no render call of another kind has slipped in.
    ASSERT_EQ(renders.size(), lightNames.size() + partNames.size() + lookNames.size());
    QStringList kinds;
    for (const RecordingThumbnailRenderer::Call &call : qAsConst(renders)) {
        // Runs of the same call collapse to one entry, so light, light, part, look, look becomes
        // light, part, look. Had the queue mixed its kinds, a name would come up again and the
        // comparison would fail.
        if (kinds.isEmpty() || kinds.last() != call.what)
            kinds << call.what;
    }
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("renderLightThumbnail"), QStringLiteral("renderPartThumbnail"),
                                  QStringLiteral("renderLook")}));
    // Times from the renderer's own record: a wait may deliver two ticks.
    EXPECT_GE(renders.first().msecs - start, 250);
    // Only lower bounds are checked, at least 10 ms from one draw to the next, since a busy
    // machine may stretch the gaps without limit.
    for (int i = 1; i < renders.size(); ++i)
        EXPECT_GE(renders.at(i).msecs - renders.at(i - 1).msecs, 10) << i;

    // One signal per thumbnail, not one per batch, which is what lets a panel fill in gradually.
    EXPECT_EQ(lights.count(), project->m_lights.size());
    EXPECT_EQ(parts.count(), partNames.size());
    EXPECT_EQ(looks.count(), project->m_looks.size());
    // Fatal, because the loop below reads one signal for each row; the i-th signal has to name row
    // i.
    ASSERT_EQ(filters.count(), project->m_filters.size());
    for (int i = 0; i < filters.count(); ++i)
        EXPECT_EQ(filters.at(i).at(0).toModelIndex(), controller->filtersModel->index(i, 0));

    const Prax::LookSP working = project->workingLook();
    for (const Prax::LightSP &light : qAsConst(project->m_lights)) {
        EXPECT_FALSE(light->thumbnail().isNull()) << light->name.toStdString();
        // The working look need not hold a state for every light, so the hash is compared only
        // where there is one.
        if (const Prax::LightStateSP state = working->stateForLight(light)) {
            // The stored hash is that of the state drawn; a later refresh compares the two to see
            // whether the thumbnail is still current.
            EXPECT_EQ(light->thumbnailHash, state->hash()) << light->name.toStdString();
        }
    }
    for (const Prax::PartSP &part : qAsConst(project->m_parts))
        EXPECT_FALSE(part->thumbnail().isNull()) << part->name.toStdString();
    for (const Prax::LookSP &look : qAsConst(project->m_looks)) {
        EXPECT_FALSE(look->thumbnail().isNull()) << look->name.toStdString();
        EXPECT_EQ(look->thumbnailHash, look->hash()) << look->name.toStdString();
    }
    for (const Prax::FilterSP &filter : qAsConst(project->m_filters)) {
        EXPECT_FALSE(filter->thumbnail().isNull()) << filter->name.toStdString();
        EXPECT_EQ(filter->thumbnailHash, filter->hash()) << filter->name.toStdString();
    }
}

// A queued thumbnail is drawn from the state it has when its turn comes,
// and one an edit's refresh already drew is not drawn again.
TEST_F(ProjectSetUpTest, TheQueueDrawsTheEditedStateAndSkipsWhatARefreshDrew)
{
    // A second light shows that the queue skips the unedited ones; with a single light there would
    // be nothing to skip.
    ASSERT_GE(project->m_lights.size(), 2);
    ASSERT_TRUE(controller->setProject(project, nullptr));
    const Prax::LookSP working = project->workingLook();
    // A shared pointer to the live state, so the edit below shows through it and its hash can be
    // compared afterwards.
    const Prax::LightStateSP edited = working->stateForLight(project->m_lights.at(0));
    ASSERT_TRUE(edited);

    // Every part and light drawn by a refresh, then one light edited while
    // its own refresh is still due.
    controller->updatePartThumbnails();
    controller->updateLightThumbnails();
    // A refresh takes the parts it draws out of the queue, so they are not waiting any more.
    EXPECT_TRUE(controller->pendingPartThumbnails.isEmpty());
    // Adding to the current intensity guarantees a different value, and so a state whose hash no
    // longer matches the thumbnail just drawn.
    controller->setLightProperty({edited}, QStringLiteral("intensity"), QStringLiteral("Intensity"),
                                 edited->intensity + 0.5, false);
    // The edit only arms the refresh timer. The queue is drained before it fires, so queue and
    // refresh both have a claim on the same light.
    ASSERT_TRUE(controller->thumbnailRefreshTimer->isActive());
    ASSERT_NE(project->m_lights.at(0)->thumbnailHash, edited->hash());
    // Forgets the calls of the two refreshes, so that what follows is the queue's work alone.
    renderer()->clear();

    // Drains the queue within this call, without the timer, so no events are processed and the
    // pending refresh cannot get in between.
    controller->renderPendingThumbnails();
    EXPECT_FALSE(controller->hasPendingThumbnails());
    // One light exactly: the others still match their hashes and are passed over.
    EXPECT_EQ(renderer()->arguments(QStringLiteral("renderLightThumbnail")),
              QStringList{project->m_lights.at(0)->name});
    EXPECT_TRUE(renderer()->callsOf(QStringLiteral("renderPartThumbnail")).isEmpty());
    EXPECT_EQ(project->m_lights.at(0)->thumbnailHash, edited->hash());
    // Drawn with the working look and the display's encoding, whatever the
    // steps before left in the renderer.
    const QVector<RecordingThumbnailRenderer::Call> calls = renderer()->calls;
    // At least the two preparing calls and one draw, which also keeps the fixed indices below in
    // range.
    ASSERT_GE(calls.size(), 3);
    EXPECT_EQ(calls.at(0).what, QStringLiteral("setLook"));
    EXPECT_EQ(calls.at(0).argument, working->name);
    EXPECT_EQ(calls.at(1).what, QStringLiteral("setOutputSRGB"));
    EXPECT_EQ(calls.at(1).argument, Prax::displaySRGB() ? QStringLiteral("1") : QStringLiteral("0"));

    // The refresh then finds that light current.
    renderer()->clear();
    // An inactive timer means that the refresh has fired. The light's hash was brought up to date
    // by the queue, so nothing is drawn.
    ASSERT_TRUE(VkTest::waitUntil([&] { return !controller->thumbnailRefreshTimer->isActive(); }));
    EXPECT_TRUE(renderer()->callsOf(QStringLiteral("renderLightThumbnail")).isEmpty());
}

TEST_F(ProjectSetUpTest, TheFirstLooksThumbnailIsStoredOnlyWhereNoneExists)
{
    // The two flags ending in Before describe what exists before set-up; closedFirst chooses
    // whether the controller is destroyed or the queue is drained afterwards.
    struct Case
    {
        const char *name;
        bool storedBefore;
        bool cachedBefore;
        bool closedFirst;
    };
    const Case cases[] = {
        {"neither", false, false, false},
        {"neither, closed before the queue ran", false, false, true},
        {"stored entry kept", true, false, false},
        {"cache file kept", false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        QTemporaryDir folder;
        // Each case opens a project of its own in a new folder, since a case may leave a thumbnail
        // entry in its project file that would spoil the next.
        project = VkUITest::openProject(folder.path(), &error);
        ASSERT_TRUE(project) << error.toStdString();
        const QString entry = QLatin1String(Prax::ProjectFile::kThumbnailEntry);
        const QByteArray marker("stored before");
        // Writing a null array leaves the entry without a thumbnail, whatever the opened project
        // brought along; the null check after set-up relies on this.
        ASSERT_TRUE(project->m_projectFile->writeFile(entry, c.storedBefore ? marker : QByteArray()));
        // The cache file lies at a path derived from the project's, so one left there from before
        // would look like the controller's work.
        QFile::remove(cachePath());
        if (c.cachedBefore) {
            QFile cache(cachePath());
            ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
            cache.write("cached before");
        }

        // The list holds raw pointers to renderers of the previous controller, so it is emptied
        // before that controller is replaced.
        made.clear();
        controller.reset(new ProjectController);
        // The factory has to be in place before setProject, which makes the renderer.
        controller->thumbnailRendererFactory = VkUITest::recordingRendererFactory(&made);
        ASSERT_TRUE(controller->setProject(project, nullptr));
        // A stored picture is all the recent-files list needs; without one
        // the first look's thumbnail is written once it is drawn, or when
        // the project closes first.
        EXPECT_EQ(QFileInfo::exists(cachePath()), c.storedBefore || c.cachedBefore);
        // Set-up by itself stores nothing in the project file; that happens once the first look
        // has been drawn.
        if (!c.storedBefore) {
            EXPECT_TRUE(storedThumbnail().isNull());
        }
        // Destroying the controller with its queue untouched has to give the same stored thumbnail
        // as draining the queue.
        if (c.closedFirst)
            controller.reset();
        else
            controller->renderPendingThumbnails();

        const QByteArray stored = storedThumbnail();
        // The marker is no image, so it is compared byte for byte; in the other cases the entry
        // has to decode as a PNG of the thumbnail size.
        if (c.storedBefore) {
            EXPECT_EQ(stored, marker);
        } else {
            QImage image;
            ASSERT_TRUE(image.loadFromData(stored, "png"));
            EXPECT_EQ(image.size(), QSize(360, 270));
        }
        QFile cache(cachePath());
        ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
        // An existing cache file keeps its bytes. Otherwise the cache equals the project's entry:
        // the marker in the \"stored entry kept\" case, the new PNG in the two \"neither\" cases.
        EXPECT_EQ(cache.readAll(), c.cachedBefore ? QByteArray("cached before") : stored);
        cache.close();
        // Closed before the file is removed, as in TearDown, so that nothing writes it again.
        controller.reset();
        QFile::remove(cachePath());
    }
}

TEST_F(ProjectSetUpTest, WithoutLooksNoThumbnailIsWritten)
{
    project->m_looks.clear();
    // The tree goes along with the list, so that it does not still lead to the removed looks.
    project->m_lookTree.reset();
    const QString entry = QLatin1String(Prax::ProjectFile::kThumbnailEntry);
    ASSERT_TRUE(project->m_projectFile->writeFile(entry, QByteArray()));
    QFile::remove(cachePath());

    ASSERT_TRUE(controller->setProject(project, nullptr));
    controller->renderPendingThumbnails();
    // Draining and closing are the two moments at which a thumbnail can be written, so both are
    // gone through before the checks.
    controller.reset();
    EXPECT_TRUE(storedThumbnail().isNull());
    EXPECT_FALSE(QFileInfo::exists(cachePath()));
}

TEST_F(ProjectSetUpTest, WithoutLightsNoPartThumbnailsAreRendered)
{
    project->m_lights.clear();
    for (const Prax::LookSP &look : qAsConst(project->m_looks))
        look->lightStates.clear();
    // The working look is cleared separately, so that it does not keep states for lights that are
    // gone.
    project->workingLook()->lightStates.clear();

    CountingListener listener;
    const int expectedSteps = ProjectController::countInitialisationSteps(project);
    ASSERT_TRUE(controller->setProject(project, &listener));
    // The announced step count has to hold for a project without lights as well, or a progress
    // display would end short or run over.
    EXPECT_EQ(listener.steps, expectedSteps);
    controller->renderPendingThumbnails();
    EXPECT_FALSE(controller->hasPendingThumbnails());
    // Looks and filters are still drawn without any light; only the part and light thumbnails fall
    // away.
    EXPECT_EQ(renderer()->callsOf(QStringLiteral("renderLook")).size(),
              project->m_looks.size() + project->m_filters.size());
    EXPECT_TRUE(renderer()->callsOf(QStringLiteral("renderPartThumbnail")).isEmpty());
    EXPECT_TRUE(renderer()->callsOf(QStringLiteral("renderLightThumbnail")).isEmpty());
    for (const Prax::PartSP &part : qAsConst(project->m_parts))
        EXPECT_TRUE(part->thumbnail().isNull());
    EXPECT_EQ(controller->editMode, Prax::kPresentationMode);
}

TEST_F(ProjectSetUpTest, LightGroupStatesAreDroppedOnlyWhenTheLightsTreeIsMissing)
{
    // Give every look a light-group state, then take the tree away in one
    // of the two runs.
    for (bool withTree : {true, false}) {
        SCOPED_TRACE(withTree ? "with tree" : "without tree");
        QString error;
        QTemporaryDir folder;
        project = VkUITest::openProject(folder.path(), &error);
        ASSERT_TRUE(project) << error.toStdString();
        auto group = Prax::LightSP::create();
        // A copy of the list, so that appending the working look does not add it to the project.
        // The looks themselves are shared, so the states set below land in the project.
        QVector<Prax::LookSP> looks = project->m_looks;
        looks << project->workingLook();
        for (const Prax::LookSP &look : qAsConst(looks))
            look->lightGroupStates = {Prax::LightStateSP::create(group)};
        // In the run with a tree, an opened project that has none gets a bare root. It is the
        // presence of the tree that decides, not what it contains.
        if (!withTree)
            project->m_lightTree.reset();
        else if (!project->m_lightTree)
            project->m_lightTree.reset(new Prax::Project::LightTree(QStringLiteral("root"), true, {}, nullptr));

        made.clear();
        controller.reset(new ProjectController);
        controller->thumbnailRendererFactory = VkUITest::recordingRendererFactory(&made);
        ASSERT_TRUE(controller->setProject(project, nullptr));
        // Each look was given one group state, so 1 means kept and 0 means dropped; the working
        // look is checked with the others.
        for (const Prax::LookSP &look : qAsConst(looks))
            EXPECT_EQ(look->lightGroupStates.size(), withTree ? 1 : 0) << look->name.toStdString();
        controller.reset();
        QFile::remove(cachePath());
    }
}

TEST_F(ProjectSetUpTest, TreesTheFileLacksAreBuiltFlatAndKeptByTheProject)
{
    project->m_lookTree.reset();
    project->m_partTree.reset();
    project->m_lightTree.reset();
    project->m_materialTree.reset();
    // Copied before set-up, as the order the flat trees and the selection are measured against.
    const QVector<Prax::LookSP> looks = project->m_looks;
    const QVector<Prax::PartSP> parts = project->m_parts;
    ASSERT_TRUE(controller->setProject(project, nullptr));

    ASSERT_TRUE(project->m_lookTree && project->m_partTree && project->m_lightTree && project->m_materialTree);
    // The new trees belong to the project and the models only point at them, as they do with trees
    // read from the file.
    EXPECT_EQ(controller->looksModel->root(), project->m_lookTree.data());
    EXPECT_EQ(controller->partsModel->root(), project->m_partTree.data());
    EXPECT_EQ(controller->lightsModel->root(), project->m_lightTree.data());
    EXPECT_EQ(controller->materialsModel->root(), project->m_materialTree.data());
    // In a flat tree each object is a direct child of the root, so the top-level row count equals
    // the length of the list.
    EXPECT_EQ(controller->looksModel->rowCount(), looks.size());
    EXPECT_EQ(controller->partsModel->rowCount(), parts.size());
    EXPECT_EQ(controller->lightsModel->rowCount(), project->m_lights.size());
    EXPECT_EQ(controller->materialsModel->rowCount(), project->m_materials.size());
    // A flat tree has no groups.
    EXPECT_TRUE(project->m_partGroups.isEmpty());
    EXPECT_TRUE(project->m_lightGroups.isEmpty());

    // The selection slots read the rows through the models.
    controller->onLooksSelectionChanged({controller->looksModel->index(1, 0), controller->looksModel->index(0, 0)});
    // The rows were passed as 1, 0 but come back as looks 0, 1: the selection follows the order of
    // the tree, not that of the clicks.
    EXPECT_EQ(controller->selectedLooks, (QVector<Prax::LookSP>{looks.at(0), looks.at(1)}));
    controller->onPartsSelectionChanged({QModelIndex()});
    // An invalid index is the model's root, and selecting it selects all the parts.
    EXPECT_EQ(controller->selectedParts.size(), parts.size());
}

TEST_F(ProjectSetUpTest, ASecondProjectReplacesTheModelsAndRenderer)
{
    ASSERT_TRUE(controller->setProject(project, nullptr));
    QString error;
    QTemporaryDir folder;
    QSharedPointer<Prax::Project> second = VkUITest::openProject(folder.path(), &error);
    ASSERT_TRUE(second) << error.toStdString();
    // Taken while project is still the first one, since cachePath follows that member. The switch
    // can write this file, so it is removed at the end.
    const QString firstCache = cachePath();
    ASSERT_TRUE(controller->setProject(second, nullptr));
    // The first project's queued thumbnails went with it.
    EXPECT_EQ(controller->pendingLookThumbnails, second->m_looks);
    EXPECT_EQ(controller->pendingLightThumbnails, second->m_lights);
    // Gives up the test's own reference to the first project, so that the model checks below run
    // with nothing here keeping it alive.
    project.reset();
    // One renderer per project: the first is not reused for the second.
    EXPECT_EQ(made.size(), 2);
    EXPECT_EQ(controller->looksModel->root(), second->m_lookTree.data());
    EXPECT_EQ(controller->looksModel->rowCount(), second->m_lookTree->children.size());
    QFile::remove(firstCache);
    // Handed to the fixture so that TearDown works out the second project's cache path and removes
    // that file too.
    project = second;
}

// The open's preload makes the viewer's renderer, its buffers made, for
// the viewer to take once; a later frame's preload makes none.
TEST_F(ProjectSetUpTest, TheOpensPreloadMakesTheViewersRendererOnce)
{
    ASSERT_TRUE(controller->setProject(project, nullptr));
    // Ownership passes to the caller, so the controller has nothing left to give and the second
    // call below returns null.
    std::unique_ptr<Prax::ProjectRenderer> taken = controller->takeViewerRenderer();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->project(), project);
    EXPECT_EQ(taken->outputSize(), project->m_size);
    // A size above zero shows that the buffers were allocated during the preload and are not left
    // for the viewer's first frame.
    EXPECT_GT(taken->bufferBytes(), 0);
    EXPECT_FALSE(controller->takeViewerRenderer());

    controller->frameChanged();
    EXPECT_FALSE(controller->takeViewerRenderer());
    // Freeing the renderer's buffers needs a current GL context. The explicit reset is needed
    // because locals are destroyed in reverse order: scope would go first and taken would be freed
    // without its context.
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    taken.reset();
}

TEST_F(ProjectSetUpTest, CancellingAfterTheImagesStopsBeforeTheModeChangesAndQueuesNothing)
{
    // Cancelled once the images are loaded.
    CountingListener listener(loadingSteps());
    // The spy is in place before the call, so a mode change made and then taken back would still
    // be noticed.
    QSignalSpy modes(controller.get(), &ProjectController::editModeChanged);

    EXPECT_FALSE(controller->setProject(project, &listener));
    EXPECT_EQ(controller->editMode, Prax::kNoMode);
    EXPECT_TRUE(modes.isEmpty());
    // The project is left unlocked, as if set-up had not been tried.
    EXPECT_FALSE(project->m_locked);
    EXPECT_FALSE(controller->looksModel);
    EXPECT_FALSE(controller->renderSettingsModel);
    EXPECT_FALSE(controller->textureReferenceManager);
    EXPECT_FALSE(controller->hasPendingThumbnails());
    // Nor does the controller going draw anything.
    RecordingThumbnailRenderer *recording = renderer();
    QStringList drawnAtEnd;
    // The renderer is destroyed along with the controller and its record with it, so the hook
    // copies the look draws out at the last moment they can be read.
    recording->destroyed = [&drawnAtEnd, recording] {
        drawnAtEnd = recording->arguments(QStringLiteral("renderLook"));
    };
    controller.reset();
    EXPECT_EQ(drawnAtEnd, QStringList());
}

TEST_F(ProjectSetUpTest, AProjectWithoutAPositiveSizeIsRefusedAndTheControllerKeepsNothing)
{
    // Zero and negative values on either side, with the other side valid in each, so that both
    // width and height have to be checked.
    const QSize sizes[] = {QSize(0, 48), QSize(64, 0), QSize(-64, 48), QSize(64, -1)};
    for (const QSize &size : sizes) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        project->m_size = size;
        QString error;
        CountingListener listener;
        // The same project and controller serve for all sizes, which works only because a refusal
        // leaves nothing behind.
        EXPECT_FALSE(controller->setProject(project, &listener, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(controller->project);
        // The size is checked before a renderer is made and, as the step count shows, before any
        // loading begins.
        EXPECT_TRUE(made.isEmpty());
        EXPECT_EQ(listener.steps, 0);
        EXPECT_EQ(controller->editMode, Prax::kNoMode);
    }
    QString error;
    // A null project is refused in the same way, with a message and without a listener.
    EXPECT_FALSE(controller->setProject(QSharedPointer<Prax::Project>(), nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(ProjectSetUpTest, TexturesThatFailToLoadAreListedInOneErrorBoxAndLoadingGoesOn)
{
    ASSERT_TRUE(addBrokenTexture());

    // A texture that fails does not fail the set-up: the call still returns true.
    ASSERT_TRUE(controller->setProject(project, nullptr));
    // Fatal, since the reference below needs an entry. With no list passed for the errors, the
    // controller shows them itself.
    ASSERT_EQ(prompts.messages.size(), 1);
    const Prax::MessageRequest &box = prompts.messages.at(0);
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.title, QStringLiteral("Error"));
    EXPECT_EQ(box.text, QStringLiteral("<b>Problems loading project data</b><p>Some errors occurred while reading the "
                                       "images for this project. The project may be corrupt."));
    EXPECT_FALSE(box.detailedText.isEmpty());
    EXPECT_EQ(box.minimumTextWidth, 800);
    EXPECT_EQ(controller->editMode, Prax::kPresentationMode);
}

// A stored image is judged at the open as every way in judges it, however
// its reader reads: an SVG read to its end, an MNG read ahead, a TIFF of
// small tiles read through its memory map and an XBM named with "0x" load
// whole; the same images cut short are problems of the open, each texture
// drawing white.
TEST_F(ProjectSetUpTest, StoredImagesOfEveryReaderLoadWholeAndCutOnesAreProblemsOfTheOpen)
{
    const QImage image = VkTest::noiseImage(20, 12, 3);
    QByteArray xbm = VkTest::imageFile(image.convertToFormat(QImage::Format_Mono), "xbm");
    // The encoder had no file name to build identifiers from, so they start with an underscore:
    // \"#define _width\" becomes \"#define icon_10x10_width\". The \"0x\" inside the name then
    // stands ahead of the first real hex value in the data.
    xbm.replace("#define _", "#define icon_10x10_").replace("char _bits", "char icon_10x10_bits");
    // The expected size is listed per kind because it can differ from the source: the 6 by 4 SVG
    // loads as 12 by 8. An image of 20 by 12 takes two tiles of 16 side by side but fits within a
    // single tile of 48.
    const struct
    {
        const char *name;
        QByteArray whole;
        const char *suffix;
        QSize size;
    } kinds[] = {
        {"svg", VkTest::svgOf(6, 4), "svg", QSize(12, 8)},
        {"mng", VkTest::mngOf(image), "mng", QSize(20, 12)},
        {"tiff of 16x16 RGB tiles", VkTest::tiledTiffOf(image, 16, 3, 1), "tif", QSize(20, 12)},
        {"tiff of 48x48 RGB tiles", VkTest::tiledTiffOf(image, 48, 3, 1), "tif", QSize(20, 12)},
        {"xbm named icon_10x10", QByteArray("/* 0x0 */\n") + xbm, "xbm", QSize(20, 12)},
    };
    QVector<Prax::TextureSP> textures;
    // The whole images come first and the cut ones after them in the same order, so with five
    // kinds indices 0 to 4 are whole and 5 to 9 cut.
    for (const bool cut : {false, true}) {
        for (const auto &kind : kinds) {
            auto texture = Prax::TextureSP::create();
            texture->identifier = 5150 + textures.size();
            texture->name = QStringLiteral("Stored%1").arg(textures.size());
            texture->filename = texture->name + QLatin1Char('.') + QLatin1String(kind.suffix);
            project->m_textures.append(texture);
            // Only the last 8 bytes are missing, so a check of the header alone would accept the
            // file.
            const QByteArray bytes = cut ? kind.whole.left(kind.whole.size() - 8) : kind.whole;
            ASSERT_TRUE(project->m_projectFile->writeTexture(texture, bytes));
            textures.append(texture);
        }
    }

    QStringList loadingErrors;
    // The third argument would take the reason for a refusal; the fourth collects the texture
    // failures, which do not stop set-up.
    ASSERT_TRUE(controller->setProject(project, nullptr, nullptr, &loadingErrors));
    const int count = int(std::size(kinds));
    // One error per cut image and none for a whole one.
    EXPECT_EQ(loadingErrors.size(), count) << loadingErrors.join(QLatin1Char('\n')).toStdString();
    for (int i = 0; i < textures.size(); ++i) {
        // Undoes the order of the loop above: index 7 is 7 % 5 = 2, the TIFF of 16x16 tiles, and
        // since 7 >= 5 it is the cut one.
        const auto &kind = kinds[i % count];
        const bool cut = i >= count;
        const Prax::TextureSP &texture = textures.at(i);
        SCOPED_TRACE(std::string(kind.name) + (cut ? ", cut short" : ", whole"));
        // Only the part up to the colon is fixed; what follows comes from the image's reader and
        // differs between formats.
        const QString start = QStringLiteral("Can't read image for texture %1: ").arg(texture->name);
        const bool named = std::any_of(loadingErrors.cbegin(), loadingErrors.cend(),
                                       [&start](const QString &error) { return error.startsWith(start); });
        // Works in both directions: a cut image has to be named in the errors and a whole one must
        // not be.
        EXPECT_EQ(named, cut) << loadingErrors.join(QLatin1Char('\n')).toStdString();
        if (cut)
            EXPECT_EQ(texture->glTexture, OpenGL::Texture::WhiteTexture());
        else
            EXPECT_EQ(QSize(texture->glTexture.width(), texture->glTexture.height()), kind.size);
    }
}

// An image no texture can be made of, stored in the project or in a
// referenced file changed since the save, is a problem of the open: listed
// with the others, the texture keeping what it had and the project unchanged.
TEST_F(ProjectSetUpTest, TexturesNoImageCanBeMadeOfAreProblemsOfTheOpen)
{
    // The limit depends on the GL driver, so it is asked for at run time. The context is needed
    // only for that and is released before set-up.
    int limit = 0;
    {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        limit = OpenGL::maxTextureSize();
    }
    ASSERT_GT(limit, 0);
    // Encodes a plain red image in memory, so that the same bytes can go into the project file or
    // into a referenced file.
    const auto png = [](const QSize &size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    // Only the width is over the limit, by one pixel, and the height of 2 keeps the image small.
    // With a limit of 16384 it would be 16385x2.
    const QByteArray wide = png(QSize(limit + 1, 2));
    // The good image; its width of 4 later shows which picture a texture has kept.
    const QByteArray small = png(QSize(4, 2));
    const QString tooLarge =
        QStringLiteral("The image is %1x2 pixels, larger than the GL limit of %2 a side").arg(limit + 1).arg(limit);
    struct Row
    {
        const char *name;
        // Stored in the project, or else in the referenced file.
        bool stored;
        QByteArray bytes;
        // Empty where the decoder's own words follow.
        QString reason;
    };
    const Row rows[] = {
        {"stored, wider than the GL limit", true, wide, tooLarge},
        {"referenced file wider than the GL limit", false, wide, tooLarge},
        {"referenced file cut short", false, small.left(small.size() / 2), QString()},
        {"referenced file of text", false, QByteArray("not an image\n"), QString()},
        {"referenced empty file", false, QByteArray(), QStringLiteral("The file is empty")},
    };
    QVector<Prax::TextureSP> textures;
    for (const Row &row : rows) {
        auto texture = Prax::TextureSP::create();
        texture->identifier = 4343 + textures.size();
        texture->name = QStringLiteral("Linked%1").arg(textures.size());
        texture->filename = texture->name + QStringLiteral(".png");
        texture->fullFilepath = m_folder.filePath(texture->filename);
        // Decides which copy counts: a reference is reloaded from its file, any other texture uses
        // the stored bytes.
        texture->reference = !row.stored;
        project->m_textures.append(texture);
        // The bad bytes go to one place and the small good image to the other, so a row fails only
        // on the copy it is about.
        ASSERT_TRUE(project->m_projectFile->writeTexture(texture, row.stored ? row.bytes : small));
        // Declared inside the loop, so the file is closed and flushed at the end of each pass,
        // before set-up reads it.
        QFile file(texture->fullFilepath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(row.stored ? small : row.bytes);
        textures.append(texture);
    }

    QStringList loadingErrors;
    ASSERT_TRUE(controller->setProject(project, nullptr, nullptr, &loadingErrors));
    // A caller that passes a list gets the errors there and no box is shown.
    EXPECT_EQ(prompts.messageCount(), 0);
    EXPECT_EQ(loadingErrors.size(), int(std::size(rows))) << loadingErrors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(controller->undoStack->isClean());
    for (int i = 0; i < textures.size(); ++i) {
        const Row &row = rows[i];
        const Prax::TextureSP &texture = textures.at(i);
        SCOPED_TRACE(row.name);
        // The two kinds fail at different stages and are worded differently: a stored image is
        // read but cannot be used, a referenced file cannot be reloaded.
        const QString start = row.stored
            ? QStringLiteral("Can't use image for texture %1: ").arg(texture->name)
            : QStringLiteral("Can't reload texture %1 from its file %2: ").arg(texture->name, texture->fullFilepath);
        const auto found = std::find_if(loadingErrors.cbegin(), loadingErrors.cend(),
                                        [&start](const QString &error) { return error.startsWith(start); });
        ASSERT_NE(found, loadingErrors.cend()) << loadingErrors.join(QLatin1Char('\n')).toStdString();
        // With no reason listed, it is enough that some text follows the prefix, since the
        // decoder's wording is its own.
        if (row.reason.isEmpty()) {
            EXPECT_GT(found->size(), start.size());
        } else {
            EXPECT_EQ(*found, start + row.reason);
        }
        // A stored image that fails has nothing to fall back on, so the texture draws white. A
        // referenced one keeps the small stored picture and stays marked as changed.
        if (row.stored) {
            EXPECT_EQ(texture->glTexture, OpenGL::Texture::WhiteTexture());
        } else {
            EXPECT_EQ(texture->glTexture.width(), 4);
            EXPECT_EQ(texture->referencingState, Prax::TextureReferenceManager::Changed);
        }
        // Failing to load does not count as an edit, so the texture is not written again at the
        // next save.
        EXPECT_TRUE(texture->saved);
    }
}

// A caller with a progress display of its own takes the failures and shows
// them once the display is gone.
TEST_F(ProjectSetUpTest, TexturesThatFailToLoadGoToTheCallerWhenItAsks)
{
    ASSERT_TRUE(addBrokenTexture());

    CountingListener listener;
    QStringList loadingErrors;
    ASSERT_TRUE(controller->setProject(project, &listener, nullptr, &loadingErrors));
    EXPECT_EQ(prompts.messageCount(), 0);
    ASSERT_EQ(loadingErrors.size(), 1);
    // The error names the texture, so the user can tell which one to look for.
    EXPECT_TRUE(loadingErrors.at(0).contains(QStringLiteral("Broken"))) << loadingErrors.at(0).toStdString();

    controller->showLoadingErrors(loadingErrors);
    ASSERT_EQ(prompts.messageCount(), 1);
    EXPECT_EQ(prompts.messages.at(0).detailedText, loadingErrors.join(QLatin1Char('\n')));
    // An empty list shows no box, so a caller can pass on its list without checking it first.
    controller->showLoadingErrors(QStringList());
    EXPECT_EQ(prompts.messageCount(), 1);

    EXPECT_EQ(prompts.messages.at(0).defaultButton, QMessageBox::Ok);

    // The real box: Return closes it with OK, and does not open its details.
    // Which button the focus chain hands Return to depends on the window
    // system; the default button is what the box promises everywhere.
    QPointer<QMessageBox> shown;
    bool detailsOpened = false;
    bool okIsDefault = false;
    // Queued before showMessage is called, because that call blocks in the box's own event loop,
    // and it is there that this code runs. The captured locals outlive the call.
    QTimer::singleShot(0, [&] {
        (void)QTest::qWaitFor([&] { return (shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())); },
                              5000);
        // A fatal assertion here leaves only the lambda, not the test.
        ASSERT_TRUE(shown) << "no box came up";
        okIsDefault = shown->defaultButton() && shown->standardButton(shown->defaultButton()) == QMessageBox::Ok;
        // As the window system gives it the keyboard: its focus chain decides
        // which button Return reaches.
        shown->activateWindow();
        (void)QTest::qWaitForWindowActive(shown);
        // Without a focus widget the key goes to the box itself, which hands Return to its default
        // button.
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : shown.data(), Qt::Key_Return);
        // Still up: Return did not close it. Closed unanswered, so that the
        // test goes on.
        if (shown && shown->isVisible()) {
            // The details are shown in a text edit inside the box, so a visible one means that
            // Return opened them.
            for (auto *text : shown->findChildren<QTextEdit *>())
                detailsOpened = detailsOpened || text->isVisible();
            // Ends the modal loop, without which showMessage would not return and the test would
            // hang.
            shown->done(-1);
        }
    });
    // The real prompter, not the recorder, is given the request recorded above, so the box tested
    // has the contents the controller asked for.
    Prax::Prompter real;
    EXPECT_EQ(real.showMessage(prompts.messages.at(0)), QMessageBox::Ok);
    EXPECT_FALSE(detailsOpened) << "Return pressed \"Show Details...\"";
    EXPECT_TRUE(okIsDefault) << "OK is not the box's default button";
}

TEST_F(ProjectSetUpTest, FrameAndTextureNotificationsReloadAndRender)
{
    ASSERT_TRUE(controller->setProject(project, nullptr));
    // The spies start after set-up, so its own signals do not count here.
    QSignalSpy loading(controller.get(), &ProjectController::loadingTextures);
    QSignalSpy changed(controller.get(), &ProjectController::projectChanged);
    QSignalSpy textures(controller.get(), &ProjectController::textureListChanged);

    controller->frameChanged();
    // A pair, true when loading begins and false when it ends, so that a busy display turned on by
    // the first is turned off by the second.
    ASSERT_EQ(loading.count(), 2);
    EXPECT_TRUE(loading.at(0).at(0).toBool());
    EXPECT_FALSE(loading.at(1).at(0).toBool());
    EXPECT_EQ(changed.count(), 1);
    // Moving to another frame counts as a change to the project, unlike set-up.
    EXPECT_TRUE(project->m_dirty);

    // Also for a texture the project does not know.
    const bool invoked = QMetaObject::invokeMethod(
        controller.get(), "textureStateChanged", Q_ARG(Prax::TextureSP, Prax::TextureSP::create()),
        Q_ARG(Prax::TextureReferenceManager::ReferencingState, Prax::TextureReferenceManager::Changed));
    // The slot is called by name at run time, so a changed name or argument type shows up here as
    // false and not as a compile error.
    EXPECT_TRUE(invoked);
    EXPECT_EQ(textures.count(), 1);
    // The counts run on through the test: one change from the frame, one from the texture.
    EXPECT_EQ(changed.count(), 2);

    // The watcher's signal reaches it, and the texture's row is announced.
    ASSERT_TRUE(controller->texturesModel);
    QSignalSpy rows(controller->texturesModel, &QAbstractItemModel::dataChanged);
    // value(0) gives a null texture when the list is empty, where at(0) would assert. The signal
    // still counts then, but there is no row to announce.
    emit controller->textureReferenceManager->textureReferenceStateChanged(project->m_textures.value(0),
                                                                           Prax::TextureReferenceManager::Missing);
    EXPECT_EQ(textures.count(), 2);
    if (!project->m_textures.isEmpty()) {
        // Fatal, because the row is read from the first signal on the next line.
        ASSERT_EQ(rows.count(), 1);
        EXPECT_EQ(rows.at(0).at(0).toModelIndex(), controller->texturesModel->index(0, 0));
    }
}

} // namespace
