#include "UI/vkUITestSupport.h"

#include "UI/controller/vkProjectController.h"
#include "UI/common/vkSharedGLWidget.h"

#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/project/vkProject.h"
#include "OpenGL/vkScopedGLContext.h"
#include "OpenGL/vkTexture.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>

#include <functional>
#include <memory>

using Prax::ProjectController;
using VkUITest::RecordingThumbnailRenderer;

namespace {

class StateCommandsTest : public VkUITest::ProjectFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProjectFixture::SetUp());
        controller = VkUITest::makeController(project, &renderer);
        working = project->workingLook();
        ASSERT_GE(working->partStates.size(), 2);
        ASSERT_GE(working->lightStates.size(), 2);
    }

    Prax::PartGroupSP group(const QString &name) const
    {
        for (const Prax::PartGroupSP &g : qAsConst(project->m_partGroups)) {
            if (g->name == name)
                return g;
        }
        return Prax::PartGroupSP();
    }

    RecordingThumbnailRenderer *renderer = nullptr;
    Prax::LookSP working;
};

enum class Flag { Mute, Solo, Lock };
enum class Target { Parts, Lights };

struct ToggleCase
{
    const char *name;
    Flag flag;
    Target target;
    bool sameForAll;
    // The flag on the first and second state before, then after the redo.
    bool before[2];
    bool after[2];
};

// The toggle rule of every state command, on parts and lights: each flips
// its own flag, or all take the opposite of the first; undo gives back the
// exact values before and redo does the same again.
TEST_F(StateCommandsTest, MuteSoloAndLockToggleByTheFirstItemOrEachItsOwn)
{
    const ToggleCase cases[] = {
        {"mute lights, each its own", Flag::Mute, Target::Lights, false, {true, false}, {false, true}},
        {"mute lights, as the first", Flag::Mute, Target::Lights, true, {true, false}, {false, false}},
        {"mute lights, as the first unmuted", Flag::Mute, Target::Lights, true, {false, true}, {true, true}},
        {"solo lights, each its own", Flag::Solo, Target::Lights, false, {true, false}, {false, true}},
        {"solo lights, as the first", Flag::Solo, Target::Lights, true, {true, false}, {false, false}},
        {"lock lights, each its own", Flag::Lock, Target::Lights, false, {true, false}, {false, true}},
        {"lock lights, as the first", Flag::Lock, Target::Lights, true, {false, false}, {true, true}},
        {"mute parts, each its own", Flag::Mute, Target::Parts, false, {true, false}, {false, true}},
        {"mute parts, as the first", Flag::Mute, Target::Parts, true, {true, false}, {false, false}},
        {"solo parts, each its own", Flag::Solo, Target::Parts, false, {false, true}, {true, false}},
        {"solo parts, as the first", Flag::Solo, Target::Parts, true, {false, true}, {true, true}},
        {"lock parts, each its own", Flag::Lock, Target::Parts, false, {true, false}, {false, true}},
        {"lock parts, as the first", Flag::Lock, Target::Parts, true, {true, true}, {false, false}},
    };
    for (const ToggleCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QVector<Prax::PartStateSP> parts{working->partStates.at(0), working->partStates.at(1)};
        const QVector<Prax::LightStateSP> lights{working->lightStates.at(0), working->lightStates.at(1)};
        // The flag under test, and the other one of mute and solo.
        auto flag = [&](int i) -> bool & {
            if (c.target == Target::Parts) {
                const Prax::PartStateSP &s = parts.at(i);
                return c.flag == Flag::Mute ? s->mute : c.flag == Flag::Solo ? s->solo : s->part->locked;
            }
            const Prax::LightStateSP &s = lights.at(i);
            return c.flag == Flag::Mute ? s->mute : c.flag == Flag::Solo ? s->solo : s->light->locked;
        };
        auto other = [&](int i) -> bool & {
            if (c.target == Target::Parts)
                return c.flag == Flag::Mute ? parts.at(i)->solo : parts.at(i)->mute;
            return c.flag == Flag::Mute ? lights.at(i)->solo : lights.at(i)->mute;
        };
        for (int i = 0; i < 2; ++i) {
            flag(i) = c.before[i];
            other(i) = false;
        }

        controller->undoStack->clear();
        if (c.target == Target::Parts) {
            if (c.flag == Flag::Mute)
                controller->muteParts(parts, c.sameForAll);
            else if (c.flag == Flag::Solo)
                controller->soloParts(parts, c.sameForAll);
            else
                controller->lockParts(parts, c.sameForAll);
        } else {
            if (c.flag == Flag::Mute)
                controller->muteLights(lights, c.sameForAll);
            else if (c.flag == Flag::Solo)
                controller->soloLights(lights, c.sameForAll);
            else
                controller->lockLights(lights, c.sameForAll);
        }
        ASSERT_EQ(controller->undoStack->count(), 1);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(flag(i), c.after[i]) << "state " << i;
            if (c.flag != Flag::Lock) {
                EXPECT_FALSE(other(i)) << "state " << i;
            }
        }
        controller->undoStack->undo();
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(flag(i), c.before[i]) << "undone, state " << i;
        controller->undoStack->redo();
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(flag(i), c.after[i]) << "redone, state " << i;
        // Leave the project as it came for the next row.
        controller->undoStack->undo();
    }
}

// Mute and solo exclude each other; the undo gives back both values, so
// the muted state that was soloed is muted again and no longer soloed.
TEST_F(StateCommandsTest, MuteAndSoloNeverEndTogetherAndUndoRestoresBoth)
{
    const Prax::PartStateSP muted = working->partStates.at(0);
    const Prax::PartStateSP soloed = working->partStates.at(1);
    muted->mute = true;
    soloed->solo = true;

    controller->soloParts({muted}, false);
    EXPECT_TRUE(muted->solo);
    EXPECT_FALSE(muted->mute);
    controller->muteParts({soloed}, false);
    EXPECT_TRUE(soloed->mute);
    EXPECT_FALSE(soloed->solo);

    controller->undoStack->undo();
    controller->undoStack->undo();
    EXPECT_TRUE(muted->mute);
    EXPECT_FALSE(muted->solo);
    EXPECT_TRUE(soloed->solo);
    EXPECT_FALSE(soloed->mute);
    EXPECT_EQ(controller->undoStack->undoText(), QString());
    EXPECT_EQ(controller->undoStack->redoText(), QStringLiteral("Solo Selected Parts"));
}

// Lock changes the part or light itself and announces the locks; mute and
// solo announce only the enabled states. Each command names itself.
TEST_F(StateCommandsTest, OnlyLockAnnouncesTheLocks)
{
    struct Case
    {
        const char *text;
        std::function<void()> run;
        bool partSignals;
        bool lock;
    };
    const QVector<Prax::PartStateSP> parts{working->partStates.at(0)};
    const QVector<Prax::LightStateSP> lights{working->lightStates.at(0)};
    const Case cases[] = {
        {"Mute Selected Parts", [&] { controller->muteParts(parts, false); }, true, false},
        {"Solo Selected Parts", [&] { controller->soloParts(parts, false); }, true, false},
        {"Lock Selected Parts", [&] { controller->lockParts(parts, false); }, true, true},
        {"Mute Selected Lights", [&] { controller->muteLights(lights, false); }, false, false},
        {"Solo Selected Lights", [&] { controller->soloLights(lights, false); }, false, false},
        {"Lock Selected Lights", [&] { controller->lockLights(lights, false); }, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QSignalSpy partProperty(controller.get(), &ProjectController::partPropertyChanged);
        QSignalSpy partLock(controller.get(), &ProjectController::partLockChanged);
        QSignalSpy lightProperty(controller.get(), &ProjectController::lightPropertyChanged);
        QSignalSpy lightLock(controller.get(), &ProjectController::lightLockChanged);
        QSignalSpy rendered(controller.get(), &ProjectController::projectChanged);
        c.run();
        EXPECT_EQ(controller->undoStack->undoText(), QString::fromLatin1(c.text));
        EXPECT_EQ(partProperty.count(), c.partSignals ? 1 : 0);
        EXPECT_EQ(lightProperty.count(), c.partSignals ? 0 : 1);
        EXPECT_EQ(partLock.count(), c.partSignals && c.lock ? 1 : 0);
        EXPECT_EQ(lightLock.count(), !c.partSignals && c.lock ? 1 : 0);
        EXPECT_EQ(rendered.count(), 1);
        controller->undoStack->undo();
        EXPECT_EQ(partLock.count(), c.partSignals && c.lock ? 2 : 0);
        EXPECT_EQ(lightLock.count(), !c.partSignals && c.lock ? 2 : 0);
        EXPECT_EQ(rendered.count(), 2);
    }
}

// Locking a light group's state locks the group light, and the lights
// below it follow through their effective lock.
TEST_F(StateCommandsTest, LockingALightGroupLocksTheLightsBelowIt)
{
    ASSERT_FALSE(working->lightGroupStates.isEmpty());
    const Prax::LightStateSP groupState = working->lightGroupStates.first();
    const Prax::LightSP groupLight = groupState->light;
    ASSERT_FALSE(groupLight->locked);
    const Prax::LightSP below = project->m_lights.first();
    ASSERT_FALSE(below->effectiveLocked);

    controller->lockLights({groupState}, false);
    EXPECT_TRUE(groupLight->locked);
    EXPECT_TRUE(below->effectiveLocked);
    EXPECT_FALSE(below->locked);
    controller->undoStack->undo();
    EXPECT_FALSE(groupLight->locked);
    EXPECT_FALSE(below->effectiveLocked);
}

// Empty selections still make one undo step each; mute, solo and lock
// re-render, collapse does nothing at all.
TEST_F(StateCommandsTest, EmptyListsPushAStepWithoutChangingAnything)
{
    QSignalSpy rendered(controller.get(), &ProjectController::projectChanged);
    controller->muteParts({}, true);
    controller->soloLights({}, false);
    controller->lockParts({}, true);
    EXPECT_EQ(controller->undoStack->count(), 3);
    EXPECT_EQ(rendered.count(), 3);
    controller->undoStack->undo();
    EXPECT_EQ(rendered.count(), 4);

    controller->collapseParts({}, false);
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Collapse Selected Parts"));
    controller->undoStack->undo();
    controller->undoStack->redo();
    EXPECT_EQ(rendered.count(), 4);
}

// Collapsing renders the group's thumbnail before the group announces its
// new value; expanding clears the thumbnail and gives the merged textures
// back; every group of the list announces itself, changed or not.
TEST_F(StateCommandsTest, CollapseRendersTheThumbnailBeforeTheFlagChanges)
{
    const Prax::PartGroupSP beads = group(QStringLiteral("Beads"));
    const Prax::PartGroupSP bottle = group(QStringLiteral("Bottle"));
    ASSERT_TRUE(beads && bottle);
    ASSERT_TRUE(beads->collapsed);
    ASSERT_FALSE(bottle->collapsed);
    {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        QImage image(4, 2, QImage::Format_ARGB32);
        image.fill(Qt::white);
        beads->mergedUVTexture = OpenGL::Texture(QStringLiteral("uv"), image);
        beads->mergedRefrShadingTexture = OpenGL::Texture(QStringLiteral("shading"), image);
        beads->setThumbnail(image, Vostrek::Base::Hash());
    }
    ASSERT_FALSE(beads->mergedUVTexture.isNull());

    // What each announcement saw: group, value, thumbnail present, renders
    // of that group so far.
    QStringList seen;
    QObject::connect(controller.get(), &ProjectController::propertyChanged, controller.get(),
            [&](Prax::ObjectSP object, QString key) {
                const auto *g = dynamic_cast<const Prax::PartGroup *>(object.data());
                ASSERT_TRUE(g);
                EXPECT_EQ(key, QStringLiteral("collapsed"));
                seen << QStringLiteral("%1 %2 %3 %4")
                            .arg(g->name)
                            .arg(g->collapsed)
                            .arg(!g->thumbnail().isNull())
                            .arg(renderer->arguments(QStringLiteral("renderPartThumbnail")).count(g->name));
            });

    renderer->clear();
    controller->collapseParts({beads, bottle}, false);
    EXPECT_EQ(seen, QStringList({"Beads 0 0 0", "Bottle 1 1 1"}));
    EXPECT_TRUE(beads->mergedUVTexture.isNull());
    EXPECT_TRUE(beads->mergedRefrShadingTexture.isNull());
    EXPECT_EQ(renderer->arguments(QStringLiteral("setLook")), QStringList({QStringLiteral("_working_")}));

    seen.clear();
    controller->undoStack->undo();
    EXPECT_EQ(seen, QStringList({"Beads 1 1 1", "Bottle 0 0 1"}));

    // With the first's value for all: both end expanded, and the bottle,
    // already expanded, keeps what it has but still announces itself.
    seen.clear();
    renderer->clear();
    controller->collapseParts({beads, bottle}, true);
    EXPECT_EQ(seen, QStringList({"Beads 0 0 0", "Bottle 0 0 0"}));
    EXPECT_TRUE(renderer->arguments(QStringLiteral("renderPartThumbnail")).isEmpty());
    controller->undoStack->undo();
    EXPECT_TRUE(beads->collapsed);
    EXPECT_FALSE(bottle->collapsed);
}

} // namespace
