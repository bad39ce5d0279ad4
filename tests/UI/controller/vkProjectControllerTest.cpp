/*
 * Drives a ProjectController over a test project and compares the undo stack, the model objects,
 * the emitted signals and the calls recorded by the thumbnail renderer. Time comes in two forms:
 * FakeTime feeds the merge clock a time of day set by hand, while thumbnails and autosave run on
 * real timers, which waitFor lets fire by processing events. The fixture builds the controller and
 * keeps the working look at hand, and table-driven tests reset the stack between cases because the
 * rows share one project. In the thumbnail tests the order counts: the looks are first marked
 * current, then chosen ones are made stale, and only then does the render step under test run.
 */
#include "UI/vkTestApplication.h"
#include "UI/vkUITestSupport.h"

#include "UI/shell/vkApplicationController.h"
#include "UI/controller/vkProjectController.h"
#include "UI/controller/vkPropertyMergeClock.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/controller/vkTextureReferenceManager.h"

#include "Model/documents/vkXMLProjectReader.h"
#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkSwatch.h"
#include "Model/objects/vkTexture.h"
#include "Model/project/vkProject.h"
#include "Model/settings/vkSettingsNames.h"

#include <vkHash.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGLContext>
#include <QGLWidget>
#include <QIcon>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QUndoCommand>
#include <QUndoStack>

#include <functional>
#include <memory>

using Prax::ProjectController;
using VkUITest::RecordingThumbnailRenderer;

namespace {

// Waits, processing events, until done() holds or the time is up.
bool waitFor(const std::function<bool()> &done, int timeoutMs = 3000)
{
    // An elapsed timer measures the wait, not the time of day, so neither FakeTime nor a change of
    // the system clock affects the timeout.
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the time, so one that already holds returns true without
    // processing events, and one that comes true during the last wait still counts even if the
    // limit has passed by then.
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // qWait runs the event loop; a plain sleep would keep the controller's timers from firing
        // and each wait would time out.
        QTest::qWait(2);
    }
    return true;
}

// A time of day the merge clock reads, moved by the test.
struct FakeTime
{
    // Null until a test sets it, so a test assigns it before the first change that consults the
    // clock.
    QTime now;
    // The lambda captures this and the address of the clock is installed globally, so a FakeTime
    // must stay where it was built and not be copied.
    Prax::PropertyMergeClock clock{[this] { return now; }};
    // install() hands back the clock that was in place, which the destructor puts back so that
    // later tests don't read a clock that is gone.
    Prax::PropertyMergeClock *previous = Prax::PropertyMergeClock::install(&clock);
    ~FakeTime() { Prax::PropertyMergeClock::install(previous); }
};

class ProjectControllerTest : public VkUITest::ProjectFixture
{
protected:
    // A fatal failure in the base set-up returns here, before a controller is built over a project
    // that may not have opened.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProjectFixture::SetUp());
        // makeController also hands out the renderer it gave the controller. The pointer isn't
        // owned here and dangles once the controller is reset.
        controller = VkUITest::makeController(project, &renderer);
        // The look object stays the same for a whole test, but its state objects may be replaced
        // by copyFrom, so states are best fetched from it again after such a call.
        working = project->workingLook();
    }

    // Every look's thumbnail up to date, so that a test decides what is
    // queued.
    void markLooksCurrent()
    {
        // Run this before making a look stale, not after: the tests below mark a look as outdated
        // by writing a default Hash straight into its thumbnailHash, and this call would undo
        // that.
        for (const Prax::LookSP &look : qAsConst(project->m_looks))
            look->setThumbnail(QIcon(), Vostrek::Base::Hash());
    }

    RecordingThumbnailRenderer *renderer = nullptr;
    Prax::LookSP working;
};

// Property changes ------------------------------------------------------

enum class Via { Object, Part };

// One step of a merge case: when it happens, what it touches and through which setter it goes.
struct Change
{
    // Counted from the case's start, not from the step before, so 0, 300, 600 are three changes
    // 300 ms apart.
    int atMs;
    bool merge;
    // Which objects: 0 the first, 1 the first two, 2 the second.
    int objects;
    // Also picks the type of the value: "mute" gets a bool, other keys get a string.
    const char *key;
    Via via;
    // Marks the undo stack clean before the change.
    bool cleanBefore;
};

// A run of changes and the number of undo commands that must be left once they have been merged.
struct MergeCase
{
    const char *name;
    // Time of day of 0 ms; a null time when the clock has never run.
    QTime start;
    // True leaves the clock untouched before the first change; false lets it count one earlier run
    // first, which shifts the expected ids by one.
    bool freshClock;
    QVector<Change> changes;
    int commands;
    // Expected merge ids of the commands (empty: not checked); a clock that
    // ran before has counted to 1.
    QVector<int> ids;
};

// The window is measured from the first change of a run, not from the latest one, and falling
// inside it is not enough: the command kind, the property and the object list must match too.
TEST_F(ProjectControllerTest, PropertyChangesMergeWithinOneSecondOfTheRunsFirstChange)
{
    const QTime ten(10, 0);
    const Change plain{0, true, 0, "name", Via::Object, false};
    // Builds a step from the plain one, a merging change of the first swatch's name, so that a row
    // spells out only what differs.
    auto at = [plain](int ms, bool merge = true) {
        Change c = plain;
        c.atMs = ms;
        c.merge = merge;
        return c;
    };
    auto with = [](Change c, int objects, const char *key, Via via, bool cleanBefore = false) {
        c.objects = objects;
        c.key = key;
        c.via = via;
        c.cleanBefore = cleanBefore;
        return c;
    };
    // In the 300 ms run, 900 is within 1000 of 0 but 1200 is not, so 1200 opens a second run, and
    // 2100 is 900 after that: two commands. Where ids are given, a clock that has counted to 1
    // gives the first change 2, and a change without merge moves it on to 3. The "name" change at
    // 200 then also carries 3, yet stays apart from a "zarnIdentifier" command. Past midnight,
    // 23:59:59.800 plus 400 ms reads 00:00:00.200, a difference of about minus 24 hours, which
    // does not exceed the window.
    const QVector<MergeCase> cases = {
        {"1000 ms apart merge", ten, false, {at(0), at(1000)}, 1, {}},
        {"1001 ms apart do not", ten, false, {at(0), at(1001)}, 2, {}},
        {"a 300 ms run splits at 1200", ten, false,
         {at(0), at(300), at(600), at(900), at(1200), at(1500), at(1800), at(2100)}, 2, {}},
        {"a change without merge ends the run", ten, false,
         {at(0), with(at(100, false), 0, "zarnIdentifier", Via::Object), at(200)}, 3, {2, 3, 3}},
        {"a merging change within the window of a plain one merges into it", ten, false,
         {at(0), at(100, false), at(200)}, 2, {2, 3}},
        {"another property within the window", ten, false,
         {at(0), with(at(100), 0, "zarnIdentifier", Via::Object)}, 2, {}},
        {"another object list within the window", ten, false, {at(0), with(at(100), 1, "name", Via::Object)}, 2, {}},
        {"a part-state change never merges with an object change", ten, false,
         {with(at(0), 0, "mute", Via::Part), with(at(100), 0, "mute", Via::Object)}, 2, {}},
        {"nothing merges into the command at the clean index", ten, false,
         {at(0), with(at(100), 0, "name", Via::Object, true)}, 2, {}},
        {"the first change after start keeps id 0 near midnight", QTime(0, 0, 0, 500), true, {at(0), at(400)}, 1, {0}},
        {"the first change after start later in the day is a new run", ten, true, {at(0), at(400)}, 1, {1}},
        {"past midnight the negative difference is within the window", QTime(23, 59, 59, 800), false,
         {at(0), at(400)}, 1, {}},
    };

    for (const MergeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Commands of the row before must not be there to merge with or to be counted.
        controller->undoStack->clear();
        FakeTime fake;
        if (!c.freshClock) {
            // A run started hours before, so the first change starts its own.
            fake.now = QTime(8, 0);
            // Counts to 1 at 8:00. The starts used with it lie hours away, so the first change of
            // the row opens run 2.
            fake.clock.update(false);
        }
        // The same two swatches and two part states serve all the steps of a row, since a merge
        // depends on the object lists being equal.
        const QVector<Prax::SwatchSP> swatches = {project->m_swatches.at(0), project->m_swatches.at(1)};
        const QVector<Prax::PartStateSP> states = {working->partStates.at(0), working->partStates.at(1)};
        // The values before the first change are what the undo at the end of the row has to bring
        // back.
        const QStringList oldNames = {swatches.at(0)->name, swatches.at(1)->name};
        const QStringList oldIdentifiers = {swatches.at(0)->zarnIdentifier, swatches.at(1)->zarnIdentifier};
        const QVector<bool> oldMutes = {states.at(0)->mute, states.at(1)->mute};

        QVariant lastValue;
        for (int i = 0; i < c.changes.size(); ++i) {
            const Change &change = c.changes.at(i);
            // addMSecs wraps at midnight, which is how the last row gets a time smaller than its
            // start.
            fake.now = c.start.isValid() ? c.start.addMSecs(change.atMs) : QTime(0, 0).addMSecs(change.atMs);
            if (change.cleanBefore)
                controller->undoStack->setClean();
            const QString key = QString::fromLatin1(change.key);
            // The step number goes into the value, so v0, v1 and so on tell which change won; for
            // "mute" step 0 gives true and step 1 false.
            const QVariant value = key == QLatin1String("mute") ? QVariant(i % 2 == 0) : QVariant(QStringLiteral("v%1").arg(i));
            lastValue = value;
            // The selector maps to a list the same way for states and swatches: 0 gives the first,
            // 1 both, 2 the second.
            if (change.via == Via::Part) {
                QVector<Prax::PartStateSP> picked;
                if (change.objects != 2)
                    picked.append(states.at(0));
                if (change.objects != 0)
                    picked.append(states.at(1));
                controller->setPartProperty(picked, key, QStringLiteral("Mute"), value, change.merge, nullptr);
            } else if (key == QLatin1String("mute")) {
                // Same state and same key as the Via::Part step before it, but sent through the
                // object setter, so the kind of command is what must keep the two apart.
                controller->setObjectProperty({states.at(0)}, key, QStringLiteral("Mute"), value, change.merge, nullptr);
            } else {
                QVector<Prax::ObjectSP> picked;
                if (change.objects != 2)
                    picked.append(swatches.at(0));
                if (change.objects != 0)
                    picked.append(swatches.at(1));
                controller->setObjectProperty(picked, key, QStringLiteral("Name"), value, change.merge, nullptr);
            }
        }
        EXPECT_EQ(controller->undoStack->count(), c.commands);
        // EXPECT_EQ above does not stop the test, so the second bound keeps a wrong command count
        // from reading past the end of the stack.
        for (int i = 0; i < c.ids.size() && i < controller->undoStack->count(); ++i)
            EXPECT_EQ(controller->undoStack->command(i)->id(), c.ids.at(i));
        // The newest value wins within a merged command.
        if (c.changes.last().key == QByteArray("name")) {
            // The first swatch is part of each "name" step in the table, so it must carry the
            // value of the last one.
            EXPECT_EQ(swatches.at(0)->name, lastValue.toString());
        }

        // Undoing the whole stack shows that a merged command still holds the values from before
        // its first change, and it leaves the shared project as the next row expects it.
        while (controller->undoStack->canUndo())
            controller->undoStack->undo();
        EXPECT_EQ(swatches.at(0)->name, oldNames.at(0));
        EXPECT_EQ(swatches.at(1)->name, oldNames.at(1));
        EXPECT_EQ(swatches.at(0)->zarnIdentifier, oldIdentifiers.at(0));
        EXPECT_EQ(swatches.at(1)->zarnIdentifier, oldIdentifiers.at(1));
        EXPECT_EQ(working->partStates.at(0)->mute, oldMutes.at(0));
        EXPECT_EQ(working->partStates.at(1)->mute, oldMutes.at(1));
    }
}

// Five changes from 10:00:00.100 to 10:00:00.500 span 400 ms and so form one command; undo must
// skip the steps 0.1 to 0.4 and go straight to the value before them.
TEST_F(ProjectControllerTest, UndoOfAMergedRunRestoresTheValuesBeforeItsFirstChange)
{
    FakeTime fake;
    fake.now = QTime(9, 0);
    // Starts a run at 9:00, an hour before the loop, so the loop's first change opens a run of its
    // own.
    fake.clock.update(false);
    const Prax::LightStateSP state = working->lightStates.at(0);
    const float before = state->intensity;
    for (int i = 1; i <= 5; ++i) {
        fake.now = QTime(10, 0).addMSecs(i * 100);
        controller->setLightProperty({state}, QStringLiteral("intensity"), QStringLiteral("Intensity"), 0.1 * i, true);
    }
    ASSERT_EQ(controller->undoStack->count(), 1);
    EXPECT_EQ(controller->undoStack->text(0), QStringLiteral("Change Intensity"));
    EXPECT_FLOAT_EQ(state->intensity, 0.5f);
    controller->undoStack->undo();
    EXPECT_FLOAT_EQ(state->intensity, before);
    controller->undoStack->redo();
    EXPECT_FLOAT_EQ(state->intensity, 0.5f);
}

// While a typed edit is open, the one-second window does not end a run; a change without merge
// still does.
TEST_F(ProjectControllerTest, AnOpenTypedEditIsOneRunHoweverFarApartItsChangesCome)
{
    FakeTime fake;
    // The open flag is static and outlives the fixture. Closing it in a destructor also covers the
    // early return of a failed ASSERT, which would otherwise leave it set for the tests that
    // follow.
    struct Closer
    {
        ~Closer() { ProjectController::setTypedEditOpen(false); }
    } closer;
    fake.now = QTime(9, 0);
    fake.clock.update(false);
    const Prax::LightStateSP state = working->lightStates.at(0);
    const float before = state->intensity;
    // The values passed below have exact float forms, which lets the checks at the end use
    // EXPECT_EQ.
    auto change = [&](int ms, float value, bool merge) {
        fake.now = QTime(10, 0).addMSecs(ms);
        controller->setLightProperty({state}, QStringLiteral("intensity"), QStringLiteral("Intensity"), value, merge);
    };

    ProjectController::setTypedEditOpen(true);
    change(0, 0.0f, false);
    // Five seconds and then a minute after the first change, both far outside the window, yet they
    // join its command.
    change(5000, 0.5f, true);
    change(60000, 0.25f, true);
    ASSERT_EQ(controller->undoStack->count(), 1);
    // A change without merge still starts a new step.
    change(60100, 0.75f, false);
    EXPECT_EQ(controller->undoStack->count(), 2);
    // Closed, the clock's window applies again.
    ProjectController::setTypedEditOpen(false);
    // 61200 is 1100 ms after the run opened at 60100, just past the window, so this makes a third
    // command.
    change(61200, 1.0f, true);
    EXPECT_EQ(controller->undoStack->count(), 3);

    // Index 1 leaves just the merged command applied, so the state shows the last value typed in
    // it, 0.25, not its first.
    controller->undoStack->setIndex(1);
    EXPECT_EQ(state->intensity, 0.25f);
    controller->undoStack->setIndex(0);
    EXPECT_EQ(state->intensity, before);
}

// One command over several objects emits propertyChanged per object, in list order, but asks for a
// single render.
TEST_F(ProjectControllerTest, PropertyCommandsAnnounceEachObjectAndUpdateByTheirKind)
{
    QSignalSpy changed(controller.get(), &ProjectController::propertyChanged);
    QSignalSpy rendered(controller.get(), &ProjectController::projectChanged);
    QSignalSpy lights(controller.get(), &ProjectController::lightPropertyChanged);

    // The spies exist before the first change, so the counts below include the redo that pushing a
    // command performs.
    const Prax::SwatchSP a = project->m_swatches.at(0);
    const Prax::SwatchSP b = project->m_swatches.at(1);
    controller->setObjectProperty({a, b}, QStringLiteral("name"), QStringLiteral("Name"), QStringLiteral("X"));
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).value<Prax::ObjectSP>(), Prax::ObjectSP(a));
    EXPECT_EQ(changed.at(1).at(0).value<Prax::ObjectSP>(), Prax::ObjectSP(b));
    EXPECT_EQ(changed.at(1).at(1).toString(), QStringLiteral("name"));
    EXPECT_EQ(rendered.count(), 1);
    EXPECT_TRUE(project->m_dirty);

    // "material" recomputes the working look's effective materials.
    const Prax::PartStateSP state = working->partStates.at(0);
    const Prax::MaterialSP other = project->m_materials.last();
    // Without a differing material to begin with, the comparison after the change would hold even
    // if nothing had been recomputed.
    ASSERT_NE(state->effectiveMaterial, other);
    controller->setPartProperty({state}, QStringLiteral("material"), QStringLiteral("Material"), QVariant::fromValue(other),
                                false, nullptr);
    EXPECT_EQ(controller->undoStack->text(controller->undoStack->count() - 1), QStringLiteral("Change Material"));
    EXPECT_EQ(state->effectiveMaterial, other);
    controller->undoStack->undo();
    EXPECT_NE(state->effectiveMaterial, other);

    // Light states recompute the effective colours and announce them.
    const Prax::LightStateSP light = working->lightStates.at(0);
    controller->setLightProperty({light}, QStringLiteral("intensity"), QStringLiteral("Intensity"), 2.0, false);
    EXPECT_EQ(lights.count(), 1);
    // With intensity 2.0 the red part of the effective colour must be twice that of the state's
    // own colour.
    EXPECT_FLOAT_EQ(light->effectiveColor.x(), 2.0f * light->color.redF());

    // An empty list makes only the update call, on redo and on undo.
    rendered.clear();
    changed.clear();
    controller->setObjectProperty({}, QStringLiteral("name"), QStringLiteral("Name"), QStringLiteral("Y"));
    controller->undoStack->undo();
    // One render from the redo on push and one from the undo; with no objects there is nothing to
    // announce.
    EXPECT_EQ(rendered.count(), 2);
    EXPECT_EQ(changed.count(), 0);
}

// Given a parent, the setters build child commands and neither push nor apply them; the caller
// decides when the group runs.
TEST_F(ProjectControllerTest, WithAParentNothingIsPushedAndThePushedParentRunsTheChild)
{
    FakeTime fake;
    fake.now = QTime(10, 0);
    const Prax::SwatchSP swatch = project->m_swatches.at(0);
    const QString before = swatch->name;
    // Belongs to the test until it is pushed; from then on the undo stack owns and deletes it.
    auto *parent = new QUndoCommand(QStringLiteral("Parent"));
    controller->setObjectProperty({swatch}, QStringLiteral("name"), QStringLiteral("Name"), QStringLiteral("A"), true,
                                  parent);
    controller->setPartProperty({working->partStates.at(0)}, QStringLiteral("mute"), QStringLiteral("Mute"), true, true,
                                parent);
    EXPECT_EQ(controller->undoStack->count(), 0);
    EXPECT_EQ(swatch->name, before);
    EXPECT_EQ(parent->childCount(), 2);

    // Pushing calls redo on the parent, which runs its children in the order they were added.
    controller->undoStack->push(parent);
    EXPECT_EQ(swatch->name, QStringLiteral("A"));
    EXPECT_TRUE(working->partStates.at(0)->mute);
    // A later merging change does not reach into the parent.
    fake.now = QTime(10, 0, 0, 100);
    // Same swatch, same key and just 100 ms on, but the top of the stack is the parent, a plain
    // QUndoCommand whose id is -1, and QUndoStack does not try to merge into that.
    controller->setObjectProperty({swatch}, QStringLiteral("name"), QStringLiteral("Name"), QStringLiteral("B"), true,
                                  nullptr);
    EXPECT_EQ(controller->undoStack->count(), 2);
    controller->undoStack->undo();
    controller->undoStack->undo();
    EXPECT_EQ(swatch->name, before);
    EXPECT_FALSE(working->partStates.at(0)->mute);
}

// A command on the working look must find the current state at undo and redo time; writing to the
// state object it was given would change one the look no longer holds.
TEST_F(ProjectControllerTest, StateCommandsFollowTheWorkingLooksCurrentStates)
{
    const Prax::LightStateSP light = working->lightStates.at(1);
    const Prax::PartStateSP part = working->partStates.at(2);
    const float intensity = light->intensity;
    const bool mute = part->mute;
    controller->setLightProperty({light}, QStringLiteral("intensity"), QStringLiteral("Intensity"), 3.5, false);
    controller->setPartProperty({part}, QStringLiteral("mute"), QStringLiteral("Mute"), !mute, false, nullptr);

    // What applying a look does: the working look gets new state objects.
    const Prax::Look copy(*working);
    working->copyFrom(copy);
    // Guards the premise: if copyFrom kept the old objects, the rest would pass without testing
    // anything.
    ASSERT_NE(working->lightStates.at(1), light);
    ASSERT_NE(working->partStates.at(2), part);

    controller->undoStack->undo();
    controller->undoStack->undo();
    // Read through the look again, because light and part still point to the replaced objects.
    EXPECT_FLOAT_EQ(working->lightStates.at(1)->intensity, intensity);
    EXPECT_EQ(working->partStates.at(2)->mute, mute);

    // Replaces the states once more, so redo too has to look them up afresh and can't reuse what
    // undo found.
    working->copyFrom(Prax::Look(*working));
    controller->undoStack->redo();
    controller->undoStack->redo();
    EXPECT_FLOAT_EQ(working->lightStates.at(1)->intensity, 3.5f);
    EXPECT_EQ(working->partStates.at(2)->mute, !mute);

    // States of a saved look stay the ones given.
    const Prax::LookSP saved = project->m_looks.at(1);
    const Prax::LightStateSP savedState = saved->lightStates.at(0);
    controller->setLightProperty({savedState}, QStringLiteral("intensity"), QStringLiteral("Intensity"), 0.25, false);
    EXPECT_FLOAT_EQ(savedState->intensity, 0.25f);
    // The working look's state at the same position must not be written in place of the saved
    // look's.
    EXPECT_NE(working->lightStates.at(0)->intensity, 0.25f);
}

// Edit mode and lifetime ---------------------------------------------------

TEST_F(ProjectControllerTest, SetEditModeUnlocksAndUndoLocksAgain)
{
    // Locks the project without leaving an undo command: the text checked below at position 0 is
    // that of setEditMode.
    controller->changeEditMode(Prax::kPresentationMode);
    ASSERT_TRUE(project->m_locked);
    // Created after the switch to presentation mode, so the two signals counted are those of
    // setEditMode and of its undo.
    QSignalSpy modes(controller.get(), &ProjectController::editModeChanged);

    controller->setEditMode(Prax::kEditingMode);
    EXPECT_FALSE(project->m_locked);
    EXPECT_EQ(controller->editMode, Prax::kEditingMode);
    EXPECT_EQ(controller->undoStack->text(0), QStringLiteral("Lock Project"));

    controller->undoStack->undo();
    EXPECT_TRUE(project->m_locked);
    EXPECT_EQ(controller->editMode, Prax::kPresentationMode);
    ASSERT_EQ(modes.count(), 2);
    EXPECT_EQ(modes.at(0).at(0).value<Prax::Mode>(), Prax::kEditingMode);
    EXPECT_EQ(modes.at(1).at(0).value<Prax::Mode>(), Prax::kPresentationMode);
}

TEST_F(ProjectControllerTest, TheUndoStackGoesFirstAndTheRendererWithTheSharedContextCurrent)
{
    // A command whose destructor notes whether the controller still has its renderer, which tells
    // the order in which the controller takes itself apart.
    struct Probe : QUndoCommand
    {
        Probe(ProjectController *c, bool *seen)
            : controller(c)
            , rendererSeen(seen)
        {
        }
        ~Probe() override { *rendererSeen = !controller->renderer.isNull(); }
        ProjectController *controller;
        bool *rendererSeen;
    };
    bool rendererSeen = false;
    controller->undoStack->push(new Probe(controller.get(), &rendererSeen));
    const QGLContext *shared = sharedGLWidget()->context();
    const QGLContext *atDeletion = nullptr;
    // The hook runs as the renderer is deleted and records the context current then, the one its
    // GL resources would be released in.
    renderer->destroyed = [&atDeletion] { atDeletion = QGLContext::currentContext(); };
    QGLWidget other;
    // Makes a different context current first, so finding the shared one at deletion proves that
    // the controller switched to it, and the last check proves that it switched back.
    other.makeCurrent();
    controller.reset();
    EXPECT_TRUE(rendererSeen);
    EXPECT_EQ(atDeletion, shared);
    EXPECT_EQ(QGLContext::currentContext(), other.context());
}

TEST_F(ProjectControllerTest, ReloadTextureGoesToTheWatcher)
{
    // Stands in for the real manager and notes the textures it is asked for instead of reloading
    // them.
    struct Recorder : Prax::TextureReferenceManager
    {
        using TextureReferenceManager::TextureReferenceManager;
        bool reloadTexture(Prax::TextureSP texture) override
        {
            reloaded.append(texture);
            return true;
        }
        QVector<Prax::TextureSP> reloaded;
    };
    auto *recorder = new Recorder(controller.get());
    // From here the controller's smart pointer owns the recorder, so the test must not delete it.
    controller->textureReferenceManager.reset(recorder);
    const Prax::TextureSP texture = project->m_textures.at(1);
    controller->reloadTexture(texture);
    ASSERT_EQ(recorder->reloaded.size(), 1);
    EXPECT_EQ(recorder->reloaded.first(), texture);
}

// Render step and thumbnails -----------------------------------------------

TEST_F(ProjectControllerTest, AnEditThatChangesNoLookQueuesNothing)
{
    // Otherwise looks with outdated thumbnails would be queued by the render step and start the
    // timer.
    markLooksCurrent();
    QSignalSpy rendered(controller.get(), &ProjectController::projectChanged);
    ASSERT_FALSE(project->m_dirty);
    controller->renderProject();
    EXPECT_EQ(rendered.count(), 1);
    EXPECT_TRUE(project->m_dirty);
    // A render alone is no edit: what asks to save follows the undo stack,
    // as the window's title does.
    EXPECT_FALSE(controller->isModified());
    // -1 is the value for no running timer, so nothing will come later either.
    EXPECT_EQ(controller->thumbnailTimerId, -1);
    EXPECT_TRUE(controller->pendingLookThumbnails.isEmpty());
}

// A render step queues the stale looks; after a delay of 250 ms the timer renders one per tick and
// stops when the queue is empty.
TEST_F(ProjectControllerTest, QueuedLooksRenderOneByOneAfterAQuietPeriod)
{
    markLooksCurrent();
    QVector<Prax::LookSP> stale = {project->m_looks.at(1), project->m_looks.at(2), project->m_looks.at(3)};
    for (const Prax::LookSP &look : stale)
        look->thumbnailHash = Vostrek::Base::Hash();
    // thumbnailChanged is overloaded, so the look version has to be picked by its argument type.
    QSignalSpy thumbnails(controller.get(), qOverload<Prax::LookSP>(&ProjectController::thumbnailChanged));
    // The material thumbnails of the first render step take their time.
    controller->renderProject();
    // Drops what the warm-up step queued, so that just the three looks made stale again below are
    // rendered.
    controller->pendingLookThumbnails.clear();
    markLooksCurrent();
    for (const Prax::LookSP &look : stale)
        look->thumbnailHash = Vostrek::Base::Hash();

    // Times from the renderer's own record: a wait may deliver two ticks.
    const qint64 start = RecordingThumbnailRenderer::clockMs();
    controller->renderProject();
    ASSERT_NE(controller->thumbnailTimerId, -1);
    ASSERT_TRUE(waitFor([&] { return thumbnails.count() >= 3; }));

    // Which look goes first is up to the set's order.
    QSet<Prax::LookSP> announced;
    for (const QList<QVariant> &args : qAsConst(thumbnails))
        announced.insert(args.at(0).value<Prax::LookSP>());
    // Compared as sets, which leaves the order open while still requiring each of the three looks
    // and no other.
    EXPECT_EQ(announced, QSet<Prax::LookSP>(stale.begin(), stale.end()));
    const QVector<RecordingThumbnailRenderer::Call> renders = renderer->callsOf(QStringLiteral("renderLook"));
    ASSERT_EQ(renders.size(), 3);
    // The first bound is the quiet period after the render step; the next two are the 10 ms
    // between ticks. Upper bounds would fail on a busy machine.
    EXPECT_GE(renders.at(0).msecs - start, 250);
    EXPECT_GE(renders.at(1).msecs - renders.at(0).msecs, 10);
    EXPECT_GE(renders.at(2).msecs - renders.at(1).msecs, 10);
    for (const Prax::LookSP &look : stale)
        EXPECT_EQ(look->thumbnailHash, look->hash());
    // The timer must be gone once the last look is done, or it would go on ticking with nothing to
    // render.
    EXPECT_EQ(controller->thumbnailTimerId, -1);
    EXPECT_TRUE(controller->pendingLookThumbnails.isEmpty());
}

// Render steps that come while the queue is waiting must not start a second one or render the look
// twice.
TEST_F(ProjectControllerTest, ABurstOfRenderStepsStartsTheQueueOnce)
{
    controller->renderProject();
    controller->pendingLookThumbnails.clear();
    markLooksCurrent();
    project->m_looks.at(0)->thumbnailHash = Vostrek::Base::Hash();
    QElapsedTimer clock;
    clock.start();
    controller->renderProject();
    ASSERT_NE(controller->thumbnailTimerId, -1);
    // Only a lower bound on the delay holds on a loaded machine.
    QTest::qWait(100);
    // This step and the next come roughly 100 and 200 ms after the first, normally still inside
    // its 250 ms delay.
    controller->renderProject();
    QTest::qWait(100);
    controller->renderProject();
    ASSERT_TRUE(waitFor([&] { return !renderer->callsOf(QStringLiteral("renderLook")).isEmpty(); }));
    // A little below 250, since Qt's coarse timers may fire a few percent early.
    EXPECT_GE(clock.elapsed(), 245);
    // Leaves time for a surplus tick to show up as a second renderLook call.
    QTest::qWait(50);
    EXPECT_EQ(renderer->arguments(QStringLiteral("renderLook")), QStringList{project->m_looks.at(0)->name});
}

// The flags passed to updateParts and which effects must follow; the render signal isn't listed
// because it is expected in each case.
struct UpdatePartsCase
{
    int flags;
    bool partThumbnails;
    bool effectiveMaterials;
    bool propertySignal;
    bool lockSignal;
};

TEST_F(ProjectControllerTest, UpdatePartsFollowsItsFlags)
{
    ASSERT_FALSE(project->m_partGroups.isEmpty());
    // The bits don't act independently: 4 alone renders the part thumbnails, while 28, which is 4
    // + 8 + 16, does not. Both 4 and 8 recompute the materials, and 3 sends the property and lock
    // signals without either.
    const QVector<UpdatePartsCase> cases = {
        {28, false, true, false, false},
        {4, true, true, false, false},
        {8, false, true, false, false},
        {0, false, false, false, false},
        {3, false, false, true, true},
    };
    const Prax::PartGroupSP group = project->m_partGroups.first();
    // A collapsed group gets a thumbnail of its own, so the expected number of renders is the
    // parts plus these groups.
    int collapsed = 0;
    for (const Prax::PartGroupSP &g : qAsConst(project->m_partGroups))
        collapsed += g->collapsed ? 1 : 0;
    for (const UpdatePartsCase &c : cases) {
        SCOPED_TRACE(c.flags);
        renderer->clear();
        QSignalSpy rendered(controller.get(), &ProjectController::projectChanged);
        QSignalSpy thumbnails(controller.get(), &ProjectController::partThumbnailsChanged);
        QSignalSpy properties(controller.get(), &ProjectController::partPropertyChanged);
        QSignalSpy locks(controller.get(), &ProjectController::partLockChanged);
        // A visible image as a marker: if it is still there after the call, the group's thumbnail
        // was left alone.
        QImage stamp(4, 4, QImage::Format_ARGB32);
        stamp.fill(Qt::blue);
        group->setThumbnail(stamp, Vostrek::Base::Hash());
        // A material set behind the look's back shows only once recomputed.
        const Prax::PartStateSP state = working->partStates.at(0);
        // Takes the last material when the state shows the first, and the first otherwise, so the
        // new one differs from the current one as long as the project has at least two.
        const Prax::MaterialSP material =
            state->material == project->m_materials.first() ? project->m_materials.last() : project->m_materials.first();
        state->material = material;

        controller->updateParts(c.flags);

        EXPECT_EQ(rendered.count(), 1);
        EXPECT_EQ(thumbnails.count(), c.partThumbnails ? 1 : 0);
        EXPECT_EQ(renderer->callsOf(QStringLiteral("renderPartThumbnail")).size(),
                  c.partThumbnails ? project->m_parts.size() + collapsed : 0);
        EXPECT_EQ(group->thumbnail().isNull(), c.partThumbnails);
        EXPECT_EQ(state->effectiveMaterial == material, c.effectiveMaterials);
        EXPECT_EQ(properties.count(), c.propertySignal ? 1 : 0);
        EXPECT_EQ(locks.count(), c.lockSignal ? 1 : 0);
        // Brings the effective material back in step for the next case. Say a state goes from F to
        // L without a recompute, so F stays effective; the next case would set F again and seem to
        // have recomputed it.
        working->updateEffectiveMaterials(project.data());
    }
}

TEST_F(ProjectControllerTest, WithoutLightsNoPartThumbnailIsRenderedButTheSignalComes)
{
    // Nothing can be lit now, so the renders are skipped, but listeners must still hear that the
    // update is over.
    project->m_lights.clear();
    QSignalSpy thumbnails(controller.get(), &ProjectController::partThumbnailsChanged);
    controller->updatePartThumbnails();
    EXPECT_EQ(thumbnails.count(), 1);
    EXPECT_TRUE(renderer->callsOf(QStringLiteral("renderPartThumbnail")).isEmpty());
}

TEST_F(ProjectControllerTest, OnlyLightsWhoseStateHashMovedAreRenderedAgain)
{
    working->updateEffectiveColors(project.data());
    QSignalSpy thumbnails(controller.get(), &ProjectController::lightThumbnailsChanged);
    // The first refresh has no earlier hashes to rely on and renders each light; the second below
    // finds them unchanged and renders none, yet still emits its signal.
    controller->updateLightThumbnails();
    EXPECT_EQ(renderer->callsOf(QStringLiteral("renderLightThumbnail")).size(), working->lightStates.size());

    renderer->clear();
    controller->updateLightThumbnails();
    EXPECT_TRUE(renderer->callsOf(QStringLiteral("renderLightThumbnail")).isEmpty());
    EXPECT_EQ(thumbnails.count(), 2);

    // A light change refreshes that light, 100 ms after it.
    renderer->clear();
    const Prax::LightStateSP state = working->lightStates.at(1);
    QElapsedTimer clock;
    clock.start();
    // The third signal comes from this change alone, through a delayed refresh, hence the wait for
    // a count of 3.
    controller->setLightProperty({state}, QStringLiteral("intensity"), QStringLiteral("Intensity"), 0.3, false);
    ASSERT_TRUE(waitFor([&] { return thumbnails.count() == 3; }));
    // One below the nominal 100, because elapsed() counts whole milliseconds.
    EXPECT_GE(clock.elapsed(), 99);
    EXPECT_EQ(renderer->arguments(QStringLiteral("renderLightThumbnail")), QStringList{state->light->name});

    // The display setting enters every state's hash.
    renderer->clear();
    // Written straight to the settings without a signal, so the explicit refresh must notice the
    // new value through the hashes.
    QSettings().setValue(QLatin1String(Prax::SettingsNamesModel::kDisplaySRGB), !Prax::displaySRGB());
    controller->updateLightThumbnails();
    EXPECT_EQ(renderer->callsOf(QStringLiteral("renderLightThumbnail")).size(), working->lightStates.size());
}

TEST(ProjectControllerDisplayTest, TheDisplaySettingRendersAndRefreshesEveryLightThumbnail)
{
    Prax::ApplicationController *application = VkTest::applicationController();
    ASSERT_TRUE(application);
    // Declared before the project and the controller so that it is destroyed after them; the
    // folder must not vanish while they still use its files.
    QTemporaryDir folder;
    QString error;
    const QSharedPointer<Prax::Project> project = VkUITest::openProject(folder.path(), &error);
    ASSERT_TRUE(project) << error.toStdString();
    RecordingThumbnailRenderer *renderer = nullptr;
    auto controller = VkUITest::makeController(project, &renderer);
    const Prax::LookSP working = project->workingLook();
    working->updateEffectiveColors(project.data());
    // Brings the light thumbnails up to date and then clears the record, so the renders counted at
    // the end come from the setting alone.
    controller->updateLightThumbnails();
    renderer->clear();
    QSignalSpy rendered(controller.get(), &ProjectController::projectChanged);
    QSignalSpy lights(controller.get(), &ProjectController::lightThumbnailsChanged);

    // The value has to be stored before the signal goes out, since whoever reacts to it reads the
    // setting.
    QSettings().setValue(QLatin1String(Prax::SettingsNamesModel::kDisplaySRGB), !Prax::displaySRGB());
    emit application->displaySRGBChanged();
    EXPECT_EQ(rendered.count(), 1);
    // The render is announced within the emit itself, while the light thumbnails follow later and
    // need the event loop.
    ASSERT_TRUE(waitFor([&] { return lights.count() == 1; }));
    EXPECT_EQ(renderer->callsOf(QStringLiteral("renderLightThumbnail")).size(), working->lightStates.size());
    // Removes the stored value again, because settings outlive this test.
    QSettings().remove(QLatin1String(Prax::SettingsNamesModel::kDisplaySRGB));
}

// Autosave -------------------------------------------------------------------

struct AutoSaveCase
{
    const char *name;
    bool enabled;
    // In seconds; 0 means no timer even when autosave is enabled.
    int interval;
    bool edit;
    bool timer;
    // Apart from timer, because the timer also runs on a project without changes and then writes
    // nothing.
    bool written;
};

TEST_F(ProjectControllerTest, AutoSaveWritesTheSideFileOnlyWhenThereIsSomethingToSave)
{
    const QVector<AutoSaveCase> cases = {
        {"an edit, every second", true, 1, true, true, true},
        {"clean", true, 1, false, true, false},
        {"interval 0", true, 0, true, false, false},
        {"disabled", false, 1, true, false, false},
    };
    // The autosave goes beside the project file under this name, so the project file itself stays
    // untouched.
    const QString side = project->projectFilePath() + QStringLiteral("~tmp");
    for (const AutoSaveCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A side file from an earlier row would make the existence checks meaningless.
        QFile::remove(side);
        // Clears both marks of an edit, the undo history and the dirty flag, so a row without an
        // edit is clean in either sense.
        controller->undoStack->clear();
        project->m_dirty = false;
        QSettings settings;
        settings.setValue(QLatin1String(Prax::SettingsNamesUI::kAutoSaveEnabled), c.enabled);
        settings.setValue(QLatin1String(Prax::SettingsNamesUI::kAutoSaveInterval), c.interval);
        settings.sync();
        if (c.edit)
            controller->setObjectProperty({project->m_swatches.at(0)}, QStringLiteral("name"), QStringLiteral("Name"),
                                          QStringLiteral("Autosaved"));
        // The return value and the timer id must agree on whether a timer runs.
        EXPECT_EQ(controller->updateAutoSaveTimer(), c.timer);
        EXPECT_EQ(controller->autoSaveTimerId != -1, c.timer);
        if (c.written) {
            ASSERT_TRUE(waitFor([&] { return QFile::exists(side); }, 4000));
            // Existence alone would not prove a usable save, so the side file is opened and parsed
            // as a project and the edited name is looked for.
            Prax::Project reopened;
            QString error;
            ASSERT_TRUE(reopened.open(side, error, true)) << error.toStdString();
            Prax::XMLProjectReader reader(&reopened, side, false);
            ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
            ASSERT_FALSE(reopened.m_swatches.isEmpty());
            EXPECT_EQ(reopened.m_swatches.at(0)->name, QStringLiteral("Autosaved"));
        } else if (c.timer) {
            // Longer than the one-second interval, so the timer has had its chance to fire and
            // must have chosen not to write.
            QTest::qWait(1300);
            EXPECT_FALSE(QFile::exists(side));
        }
        controller->undoStack->clear();
    }
}

// Repeats the fixture with readOnly() overridden, so the inherited set-up opens the project
// read-only.
class ReadOnlyProjectControllerTest : public ProjectControllerTest
{
protected:
    bool readOnly() const override { return true; }
};

TEST_F(ReadOnlyProjectControllerTest, AReadOnlyProjectNeverAutosaves)
{
    ASSERT_TRUE(project->isReadOnly());
    QSettings settings;
    // Enabled with a one-second interval, settings that start the timer on a writable project, so
    // the refusal can only come from the project being read-only.
    settings.setValue(QLatin1String(Prax::SettingsNamesUI::kAutoSaveEnabled), true);
    settings.setValue(QLatin1String(Prax::SettingsNamesUI::kAutoSaveInterval), 1);
    EXPECT_FALSE(controller->updateAutoSaveTimer());
    EXPECT_EQ(controller->autoSaveTimerId, -1);
}

} // namespace
