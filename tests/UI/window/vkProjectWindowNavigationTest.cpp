/*
 * Runs the project window's slots by name against a project opened from a temporary folder, and
 * checks the result in the project, the undo stack and the part selection. Each test gets a fresh
 * project, controller and window from the fixture, whose initialise call joins the last two. One
 * test goes through the registered action and real mouse clicks instead, so that the picking
 * buffer is tested as the viewer uses it. GLEW's header stands first because it must precede any
 * other OpenGL header.
 */
#include <GL/glew.h>

#include "UI/vkUITestSupport.h"

#include "common/vkTestSupport.h"

#include "UI/common/vkActionManager.h"
#include "UI/models/vkPartModel.h"
#include "UI/panels/vkPartPanel.h"
#include "UI/controller/vkProjectController.h"
#include "UI/viewer/vkProjectViewLayer.h"
#include "UI/viewer/vkProjectViewer.h"
#include "UI/window/vkProjectWindow.h"
#include "UI/common/vkSharedGLWidget.h"

#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkView.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"
#include "Model/settings/vkSettingsNames.h"

#include "OpenGL/vkScopedGLContext.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QtMath>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <cstdlib>
#include <memory>

namespace {

// Holds what every test shares. Only the project is held by an owning pointer; window and
// controller are QPointers, which turn null when their object dies and do not keep it alive.
class ProjectWindowNavigationTest : public ::testing::Test
{
protected:
    // A failed assertion here skips the test body, but TearDown still runs, so it has to cope with
    // a null window and a null project.
    void SetUp() override
    {
        sharedGLWidget();
        QString error;
        m_project = VkUITest::openProject(m_folder.path(), &error);
        ASSERT_TRUE(m_project) << error.toStdString();
        m_window = new Prax::ProjectWindow;
        // release() ends the smart pointer's ownership, so from here the fixture merely watches
        // the controller.
        m_controller = VkUITest::makeController(m_project).release();
        // The model is given the addresses of the project's own tree and lists, so the project has
        // to be open by now and is let go last in TearDown.
        m_controller->partsModel = new Prax::PartModel(m_project->m_partTree.data(), &m_project->m_parts,
                                                       &m_project->m_partGroups, m_controller);
        ASSERT_TRUE(m_window->initialise(m_controller, nullptr));
    }

    void TearDown() override
    {
        // QSettings is a persistent store, so a geometry left there could carry over into a later
        // test.
        QSettings().remove(QLatin1String(Prax::SettingsNamesUI::kWindowGeometry));
        delete m_window.data();
        // The context is made current before the reset and stays so until the function ends, so a
        // project destroyed here can still release its GL objects.
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        m_project.reset();
    }

    // Looks the slot up by name at run time; an unknown name, or a slot that needs arguments,
    // fails here. The assertion leaves only this helper, so the calling test carries on. The
    // window lives in the test's thread, so the slot has finished when this returns.
    void invoke(const char *slot)
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(m_window.data(), slot)) << slot;
    }

    // Declared first and therefore destroyed last, after the project opened from it.
    QTemporaryDir m_folder;
    QSharedPointer<Prax::Project> m_project;
    QPointer<Prax::ProjectWindow> m_window;
    QPointer<Prax::ProjectController> m_controller;
};

TEST_F(ProjectWindowNavigationTest, FrameStepsStopAtTheViewsEnds)
{
    const Prax::ViewSP view = m_project->currentView();
    ASSERT_TRUE(view);
    ASSERT_LT(view->startFrame, view->endFrame);
    QSignalSpy rendered(m_controller.data(), &Prax::ProjectController::projectChanged);
    // The spy is already listening, so the zero count below covers this assignment as well as the
    // blocked step.
    m_project->setProperty(QStringLiteral("frame"), view->startFrame);

    invoke("prevFrame");
    EXPECT_EQ(m_project->currentFrame(), view->startFrame);
    EXPECT_EQ(rendered.count(), 0);

    invoke("nextFrame");
    EXPECT_EQ(m_project->currentFrame(), view->startFrame + 1);
    EXPECT_EQ(rendered.count(), 1);

    m_project->setProperty(QStringLiteral("frame"), view->endFrame);
    // Cleared after the jump to the last frame, so that only the steps are counted.
    rendered.clear();
    invoke("nextFrame");
    EXPECT_EQ(m_project->currentFrame(), view->endFrame);
    EXPECT_EQ(rendered.count(), 0);
    invoke("prevFrame");
    EXPECT_EQ(m_project->currentFrame(), view->endFrame - 1);
    EXPECT_EQ(rendered.count(), 1);

    // A view of one frame never changes frame; the view steps do nothing.
    view->endFrame = view->startFrame;
    m_project->setProperty(QStringLiteral("frame"), view->startFrame);
    rendered.clear();
    for (const char *slot : {"prevFrame", "nextFrame", "prevView", "nextView"})
        invoke(slot);
    EXPECT_EQ(m_project->currentFrame(), view->startFrame);
    EXPECT_EQ(m_project->currentView(), view);
    EXPECT_EQ(rendered.count(), 0);
    // Covers the whole test: the steps that did move the frame left no undo command either.
    EXPECT_EQ(m_controller->undoStack->count(), 0);
}

TEST_F(ProjectWindowNavigationTest, AfterAFrameStepAClickPicksByTheNewFramesIDs)
{
    const Prax::ViewSP view = m_project->currentView();
    ASSERT_TRUE(view);
    ASSERT_LT(view->startFrame, view->endFrame);
    // The first ID image is taken from the viewer as it stands, so it must show the start frame.
    ASSERT_EQ(m_project->currentFrame(), view->startFrame);
    QAction *nextFrame = Vostrek::UI::ActionManager::instance()->action(QStringLiteral("vostrek.application.nextFrame"));
    ASSERT_TRUE(nextFrame);
    m_window->resize(1280, 800);
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.data(), VkTest::kExposeTimeoutMs));
    // An inactive scene takes no mouse events; the focus binds the actions.
    QApplication::setActiveWindow(m_window.data());
    m_window->viewer()->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    Prax::ProjectViewLayer *layer = m_window->viewer()->viewLayer();

    // The next frame's IDs, from a renderer of the test's own.
    const QImage before = layer->objectIDImage();
    QImage after;
    {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        // Created inside the scope, so the renderer is also destroyed while the context is still
        // current.
        auto renderer = std::make_unique<Prax::ProjectRenderer>(m_project, m_project->m_size);
        renderer->setView(view);
        renderer->setFrame(view->startFrame + 1);
        renderer->renderObjectIDs();
        after = renderer->outputBufferImage(Prax::ProjectRenderer::kObjectIDBuffer);
    }
    // The scan below reads both images at the same coordinates, which needs equal sizes.
    ASSERT_EQ(before.size(), after.size());
    ASSERT_FALSE(before.isNull());

    // The product turns a little between the frames, so only its edges
    // move: one pixel that the step gives to a part (lying in a collapsed
    // group here) and one that it takes from a part. The viewer shows an
    // image pixel over many of its own, and a click lands in its middle.
    const auto partOf = [this](const QImage &picture, const QPoint &at) {
        // The red channel holds the part's index plus one: red 3 means m_parts.at(2), and 0 means
        // no part. A value beyond the list also gives null.
        const int id = qRed(picture.pixel(at));
        return id > 0 && id <= m_project->m_parts.size() ? m_project->m_parts.at(id - 1) : Prax::PartSP();
    };
    const auto pickable = [](const Prax::PartSP &part) { return part && !part->effectiveLocked && !part->hidden; };
    QPoint gained(-1, -1);
    QPoint lost(-1, -1);
    // Keeps the first match of each kind in row order. The other image must show no part at all
    // there, not merely a locked or hidden one.
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            const Prax::PartSP was = partOf(before, QPoint(x, y));
            const Prax::PartSP now = partOf(after, QPoint(x, y));
            if (gained.x() < 0 && !was && pickable(now))
                gained = QPoint(x, y);
            if (lost.x() < 0 && pickable(was) && !now)
                lost = QPoint(x, y);
        }
    }
    ASSERT_GE(gained.x(), 0) << "no part grows between the frames";
    ASSERT_GE(lost.x(), 0) << "no part shrinks between the frames";
    // The outermost collapsed group stands for the parts inside it.
    Prax::PartSP expected = partOf(after, gained);
    const auto *node = Prax::Project::PartTree::findNode(m_project->partTree(), expected.data());
    // Climbs from the part's parent and overwrites the result at each collapsed group, so the
    // outermost wins: with collapsed A inside collapsed B, expected becomes A, then B. If no group
    // is collapsed, the part itself stays.
    for (const auto *up = node ? node->parent : nullptr; up && !up->isItem && up->groupObject; up = up->parent)
        if (up->groupObject->collapsed)
            expected = up->groupObject;
    const Prax::PartStateSP expectedState = m_project->workingLook()->stateForPart(expected);
    ASSERT_TRUE(expectedState);
    // Picture row y is image y h - 1 - y, y up; the viewer counts from its
    // top. The pixel's centre is mapped, so the click lands inside it.
    const auto viewerPoint = [&](const QPoint &at) {
        // In an image 100 rows high, row 0 maps from y 99.5 and row 99 from y 0.5.
        const QPointF mapped =
            layer->viewTransform.matrix().map(QPointF(at.x() + 0.5, after.height() - 1 - at.y() + 0.5));
        // Flips back to a top origin: with a layer 800 high, a mapped y of 99.5 gives 700.5,
        // floored to 700.
        return QPoint(qFloor(mapped.x()), qFloor(int(layer->size().height()) - mapped.y()));
    };
    const auto click = [this](const QPoint &at) {
        QTest::mouseClick(m_window->viewer()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    // Before the step both points must still answer by the old frame; otherwise the clicks below
    // would prove nothing about the change.
    EXPECT_FALSE(layer->pickPart(viewerPoint(gained)));
    EXPECT_EQ(layer->pickPart(viewerPoint(lost)), partOf(before, lost));

    nextFrame->trigger();
    ASSERT_EQ(m_project->currentFrame(), view->startFrame + 1);
    // Compares the viewer's whole ID image with the one rendered separately, not just the two
    // chosen pixels.
    EXPECT_EQ(layer->objectIDImage(), after);
    click(viewerPoint(gained));
    EXPECT_EQ(m_window->selectedPartStates(), QVector<Prax::PartStateSP>({expectedState}))
        << "expected " << expected->name.toStdString();
    // Where the last frame showed a part, this one shows nothing to pick.
    click(viewerPoint(lost));
    EXPECT_TRUE(m_window->selectedPartStates().isEmpty());
}

TEST_F(ProjectWindowNavigationTest, RandomLookIsOneStepOverEveryPart)
{
    const Prax::LookSP look = m_project->workingLook();
    ASSERT_FALSE(look->partStates.isEmpty());
    ASSERT_FALSE(m_project->materials().isEmpty());
    QVector<Prax::MaterialSP> before;
    for (const Prax::PartStateSP &state : look->partStates)
        before.append(state->material);

    // A fixed seed makes whatever is drawn from std::rand repeat from run to run.
    std::srand(7);
    invoke("randomLook");
    ASSERT_EQ(m_controller->undoStack->count(), 1);
    EXPECT_EQ(m_controller->undoStack->text(0), QStringLiteral("Random look"));
    // One child command for each part state, all under a single entry, so one undo takes back the
    // whole look.
    EXPECT_EQ(m_controller->undoStack->command(0)->childCount(), look->partStates.size());
    for (const Prax::PartStateSP &state : look->partStates) {
        SCOPED_TRACE(state->part->name.toStdString());
        ASSERT_TRUE(state->material);
        // A part's own list replaces the project's materials when it has entries; an empty one
        // means any project material will do.
        const QVector<Prax::MaterialSP> &candidates =
            state->part->validMaterials.isEmpty() ? m_project->materials() : state->part->validMaterials;
        EXPECT_TRUE(candidates.contains(state->material));
    }

    m_controller->undoStack->undo();
    for (int i = 0; i < look->partStates.size(); ++i)
        EXPECT_EQ(look->partStates[i]->material, before[i]) << i;
}

TEST_F(ProjectWindowNavigationTest, RandomLookWithoutMaterialsChangesNothing)
{
    // Both sources of candidates are emptied, the project's list and each part's own, so there is
    // nothing to choose from.
    m_project->m_materials.clear();
    for (const Prax::PartSP &part : m_project->m_parts)
        part->validMaterials.clear();
    const Prax::LookSP look = m_project->workingLook();
    QVector<Prax::MaterialSP> before;
    for (const Prax::PartStateSP &state : look->partStates)
        before.append(state->material);

    invoke("randomLook");
    // The command is still pushed as a step, only with no children.
    ASSERT_EQ(m_controller->undoStack->count(), 1);
    EXPECT_EQ(m_controller->undoStack->command(0)->childCount(), 0);
    for (int i = 0; i < look->partStates.size(); ++i)
        EXPECT_EQ(look->partStates[i]->material, before[i]) << i;
}

TEST_F(ProjectWindowNavigationTest, SelectSameMaterialAddsThePartsSharingAMaterial)
{
    const Prax::LookSP look = m_project->workingLook();
    QVector<Prax::PartStateSP> free;
    for (const Prax::PartStateSP &state : look->partStates) {
        if (!state->part->effectiveLocked && !state->part->hidden)
            free.append(state);
    }
    // Index 3 is used below, so four selectable parts are needed.
    ASSERT_GE(free.size(), 4);
    ASSERT_GE(m_project->materials().size(), 2);
    const Prax::MaterialSP shared = m_project->materials()[0];
    const Prax::MaterialSP other = m_project->materials()[1];
    // Every state is reset first, locked and hidden ones included, so that exactly three share the
    // material. free[1] keeps the other one and must stay unselected.
    for (const Prax::PartStateSP &state : look->partStates)
        state->material = other;
    free[0]->material = shared;
    free[2]->material = shared;
    free[3]->material = shared;
    Prax::PartPanel *panel = m_window->partPanel();
    ASSERT_TRUE(panel);

    // Nothing selected: nothing happens.
    invoke("selectSameMaterial");
    EXPECT_TRUE(panel->selectedPartStates().isEmpty());

    // Starts from the middle one of the three, so matches both before and after it in the look
    // have to be found.
    panel->selectPart(free[2]->part, false);
    ASSERT_EQ(panel->selectedPartStates().size(), 1);
    invoke("selectSameMaterial");
    QVector<Prax::PartSP> selected;
    for (const Prax::PartStateSP &state : panel->selectedPartStates())
        selected.append(state->part);
    // A size of three together with the three distinct parts found below leaves no room for an
    // extra one.
    EXPECT_EQ(selected.size(), 3);
    for (const int i : {0, 2, 3})
        EXPECT_TRUE(selected.contains(free[i]->part)) << i;
    EXPECT_EQ(m_controller->undoStack->count(), 0);
}

TEST_F(ProjectWindowNavigationTest, MuteSoloAndLockWithNothingSelectedLeaveNoStep)
{
    ASSERT_TRUE(m_window->partPanel());
    m_window->partPanel()->clearSelection();
    ASSERT_TRUE(m_window->selectedPartStates().isEmpty());
    m_controller->changeEditMode(Prax::kEditingMode);
    for (const char *slot : {"mutePart", "soloPart", "lockPart", "muteLight", "soloLight", "lockLight"}) {
        // Names the slot in the failure message, since all six share the same check.
        SCOPED_TRACE(slot);
        invoke(slot);
        EXPECT_EQ(m_controller->undoStack->count(), 0);
    }
    EXPECT_TRUE(m_controller->undoStack->isClean());
}

TEST_F(ProjectWindowNavigationTest, PartCommandsActOnThePartPanelsSelection)
{
    const Prax::LookSP look = m_project->workingLook();
    // Takes the first part that is neither locked nor hidden.
    Prax::PartStateSP target;
    for (const Prax::PartStateSP &state : look->partStates) {
        if (!state->part->effectiveLocked && !state->part->hidden) {
            target = state;
            break;
        }
    }
    ASSERT_TRUE(target);
    Prax::PartPanel *panel = m_window->partPanel();
    ASSERT_TRUE(panel);
    panel->selectPart(target->part, false);
    ASSERT_EQ(panel->selectedPartStates().size(), 1);

    invoke("mutePart");
    EXPECT_TRUE(target->mute);
    EXPECT_EQ(m_controller->undoStack->count(), 1);
    invoke("soloPart");
    EXPECT_TRUE(target->solo);
    // Mute and solo are separate steps, so two undos are needed; the first takes back solo, the
    // second mute.
    EXPECT_EQ(m_controller->undoStack->count(), 2);
    m_controller->undoStack->undo();
    m_controller->undoStack->undo();
    EXPECT_TRUE(!target->mute && !target->solo);
}

} // namespace
