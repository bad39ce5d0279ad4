/*
 * Drives a LightEditor much as a user does, with mouse and key events on its slider and field, and
 * checks what reaches the light states, the undo stack and the controller's interactive light. A
 * change runs from the widget through the editor and the ProjectController to the state, and an
 * undo has to show in the panel again. Whether changes merge into one undo step depends on a
 * clock, so the fixture installs its own, and tests set its time through m_now. A test that writes
 * a state directly has to make the panel read it again.
 */
#include "UI/vkUITestSupport.h"

#include "UI/panels/vkLightEditor.h"
#include "UI/controller/vkProjectController.h"
#include "UI/controller/vkPropertyMergeClock.h"
#include "UI/common/vkSharedGLWidget.h"

#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkLight.h"
#include "Model/project/vkProject.h"

#include "OpenGL/vkScopedGLContext.h"

#include <property/vkColorPropertyEditor.h>
#include <property/vkDoubleSpinBox.h>
#include <property/vkFloatPropertyEditor.h>
#include <property/vkProperty.h>
#include <property/vkPropertyEditor.h>
#include <property/vkPropertyEditorPanel.h>

#include "common/vkTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <functional>
#include <memory>

namespace {

using Prax::LightEditor;
using Prax::LightStateSP;
using Vostrek::PropertyUI::FloatPropertyEditor;
using Vostrek::PropertyUI::PropertyEditor;

class LightEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sharedGLWidget();
        ASSERT_TRUE(m_folder.isValid());
        QString error;
        project = VkUITest::openProject(m_folder.path(), &error);
        ASSERT_TRUE(project) << error.toStdString();
        controller = VkUITest::makeController(project);
        look = project->workingLook();
        ASSERT_TRUE(look);
        // The tests index lightStates[0] and [1] without a check of their own.
        ASSERT_GE(look->lightStates.size(), 2);
        editor.reset(new LightEditor(controller.get(), nullptr));
        editor->resize(320, 300);
        // From here on merging goes by m_now. The clock that was in place is kept so that TearDown
        // can put it back.
        m_previousClock = Prax::PropertyMergeClock::install(&m_clock);
    }

    void TearDown() override
    {
        // m_clock is a member of the fixture, so it has to be taken out of use before the fixture
        // is destroyed.
        Prax::PropertyMergeClock::install(m_previousClock);
        // The editor was given a plain pointer to the controller, so it goes first. The shared
        // context is then current while the controller and the project are released.
        editor.reset();
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        controller.reset();
        project.reset();
    }

    // Finds the editor by property type, which works because the panel has a single float row.
    // Gives null when there is none.
    FloatPropertyEditor *intensityEditor() const
    {
        QVector<PropertyEditor *> editors;
        editor->panel()->getEditors(editors, Vostrek::PropertyUI::kPropertyTypeFloat);
        return editors.isEmpty() ? nullptr : qobject_cast<FloatPropertyEditor *>(editors.first());
    }

    // Drags the intensity slider's handle to the right, one move per entry
    // of times (the merge clock's milliseconds at that move). after, when
    // given, runs after each move with the move's index; without release
    // the button stays down.
    void dragIntensity(const QVector<int> &times, const std::function<void(int)> &after = {}, bool release = true)
    {
        QSlider *slider = intensityEditor()->slider();
        // QSlider's own initStyleOption() is protected, so the option is filled in by hand. The
        // style needs the range and position to say where the handle is, and the press has to land
        // on the handle, as a press on the groove needn't start a drag.
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        const QRect handle =
            slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
        QPoint pos = handle.center();
        auto send = [slider](QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, slider->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(slider, &event);
        };
        m_now = 0;
        send(QEvent::MouseButtonPress, pos, Qt::LeftButton);
        for (int i = 0; i < times.size(); ++i) {
            m_now = times.at(i);
            pos += QPoint(2, 0);
            send(QEvent::MouseMove, pos, Qt::LeftButton);
            if (after)
                after(i);
        }
        if (release)
            send(QEvent::MouseButtonRelease, pos, Qt::NoButton);
    }

    QTemporaryDir m_folder;
    QSharedPointer<Prax::Project> project;
    std::unique_ptr<Prax::ProjectController> controller;
    Prax::LookSP look;
    std::unique_ptr<LightEditor> editor;
    int m_now = 0;
    // Reads as 10:00 plus m_now: 1500 gives 10:00:01.500. The lambda looks at m_now when it is
    // called, so a test moves the time by assigning to it. QTime wraps at midnight, which leaves
    // 14 hours of room.
    Prax::PropertyMergeClock m_clock{[this] { return QTime(10, 0).addMSecs(m_now); }};
    Prax::PropertyMergeClock *m_previousClock = nullptr;
};

TEST_F(LightEditorTest, OffersIntensityAndColourInTwoGroups)
{
    QVector<PropertyEditor *> editors;
    editor->panel()->getEditors(editors, QString());
    struct Row
    {
        const char *name;
        const char *label;
        QString type;
    };
    const Row rows[] = {
        {"light_intensityGrp", "Intensity", Vostrek::PropertyUI::kPropertyTypeBeginGroup},
        {"intensity", "Intensity", Vostrek::PropertyUI::kPropertyTypeFloat},
        {"light_intensityGrp_end", "", Vostrek::PropertyUI::kPropertyTypeEndGroup},
        {"light_colorGrp", "Color", Vostrek::PropertyUI::kPropertyTypeBeginGroup},
        {"color", "Color", Vostrek::PropertyUI::kPropertyTypeColor},
        {"light_colorGrp_end", "", Vostrek::PropertyUI::kPropertyTypeEndGroup},
    };
    // Two groups of three rows: a begin marker, the property and an end marker. Fatal because the
    // loop below indexes up to 5.
    ASSERT_EQ(editors.size(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(rows[i].name);
        const Vostrek::PropertyUI::Property *property = editors[i]->property();
        EXPECT_EQ(property->name, QLatin1String(rows[i].name));
        EXPECT_EQ(property->label, QLatin1String(rows[i].label));
        EXPECT_EQ(property->type, rows[i].type);
        const bool fullWidth = property->name == QLatin1String("intensity") || property->name == QLatin1String("color");
        EXPECT_EQ(property->hint(Vostrek::PropertyUI::kPropertyHintFullWidth).toBool(), fullWidth);
    }
    const Vostrek::PropertyUI::Property *intensity = editors[1]->property();
    // toFloat() would also convert a double, so the stored type is checked by itself.
    EXPECT_EQ(intensity->minValue.userType(), int(QMetaType::Float));
    EXPECT_EQ(intensity->minValue.toFloat(), 0.0f);
    EXPECT_EQ(intensity->maxValue.toFloat(), 5.0f);
    EXPECT_EQ(intensity->hardMaxValue.toFloat(), 5.0f);
    EXPECT_FALSE(intensity->defaultValue.isValid());
    EXPECT_EQ(editor->sizeHint(), QSize(300, 300));
}

TEST_F(LightEditorTest, ShowsTheFirstUnlockedStateAndEditsTheUnlockedOnes)
{
    // Nothing selected: disabled, nothing shown.
    EXPECT_FALSE(editor->isEnabled());
    EXPECT_FALSE(editor->shownState());

    const LightStateSP locked = look->lightStates[0];
    const LightStateSP free = look->lightStates[1];
    locked->light->locked = true;
    // effectiveLocked is worked out from locked, so it has to be brought up to date by hand after
    // a direct write.
    project->updateEffectiveLights();
    ASSERT_TRUE(locked->light->effectiveLocked);
    locked->intensity = 0.5f;
    free->intensity = 2.0f;

    editor->setLightStates({locked, free});
    EXPECT_TRUE(editor->isEnabled());
    EXPECT_EQ(editor->shownState(), free);
    EXPECT_NEAR(intensityEditor()->value().toDouble(), 2.0, 1e-6);

    // Every light locked: the first one is shown, and nothing can change it.
    editor->setLightStates({locked});
    EXPECT_EQ(editor->shownState(), locked);
    EXPECT_NEAR(intensityEditor()->value().toDouble(), 0.5, 1e-6);
    EXPECT_FALSE(editor->isEnabled());
    // Calling setValue() directly bypasses the disabled widgets, so this checks that the editor
    // itself leaves a locked state alone and pushes no command.
    editor->setValue(intensityEditor()->property(), 4.0f, LightEditor::NoChangeFlags);
    EXPECT_FLOAT_EQ(locked->intensity, 0.5f);
    EXPECT_EQ(controller->undoStack->count(), 0);

    // A typed value goes to every selected state but the locked ones.
    editor->setLightStates({locked, free});
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get(), VkTest::kExposeTimeoutMs));
    Vostrek::PropertyUI::DoubleSpinBox *field = intensityEditor()->field();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("3"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FLOAT_EQ(locked->intensity, 0.5f);
    EXPECT_FLOAT_EQ(free->intensity, 3.0f);
    ASSERT_GE(controller->undoStack->count(), 1);
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Change Intensity"));

    // Undo refreshes the shown value at once.
    field->clearFocus();
    // The number of steps isn't fixed above, so going to index 0 undoes however many there are.
    controller->undoStack->setIndex(0);
    EXPECT_FLOAT_EQ(free->intensity, 2.0f);
    EXPECT_NEAR(intensityEditor()->value().toDouble(), 2.0, 1e-6);

    editor->setLightStates({});
    EXPECT_FALSE(editor->isEnabled());
    EXPECT_FALSE(editor->shownState());
}

TEST_F(LightEditorTest, AGroupStateIsShownAndEdited)
{
    ASSERT_FALSE(look->lightGroupStates.isEmpty());
    const LightStateSP group = look->lightGroupStates.first();
    group->intensity = 1.5f;
    editor->setLightStates({group});
    EXPECT_EQ(editor->shownState(), group);
    EXPECT_NEAR(intensityEditor()->value().toDouble(), 1.5, 1e-6);
    editor->setValue(intensityEditor()->property(), 0.25f, LightEditor::NoChangeFlags);
    EXPECT_FLOAT_EQ(group->intensity, 0.25f);
    EXPECT_NEAR(intensityEditor()->value().toDouble(), 0.25, 1e-6);
}

TEST_F(LightEditorTest, ADragMergesIntoOneStepPerSecond)
{
    const LightStateSP state = look->lightStates[1];
    editor->setLightStates({state});
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get(), VkTest::kExposeTimeoutMs));
    struct Case
    {
        const char *name;
        QVector<int> times;
        int steps;
    };
    // A run merges changes made within 1000 ms of its own first change.
    const Case cases[] = {
        {"half a second", {0, 100, 200, 300, 400, 500}, 1},
        {"three seconds", {0, 250, 500, 750, 1000, 1250, 1500, 1750, 2000, 2250, 2500, 2750, 3000}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        controller->undoStack->clear();
        const float before = state->intensity;
        dragIntensity(c.times);
        EXPECT_GT(state->intensity, before);
        EXPECT_EQ(controller->undoStack->count(), c.steps);
        for (int i = 0; i < controller->undoStack->count(); ++i)
            EXPECT_EQ(controller->undoStack->text(i), QStringLiteral("Change Intensity"));
        controller->undoStack->setIndex(0);
        EXPECT_FLOAT_EQ(state->intensity, before);
    }
}

// Typing merges by edit, not by time. With 1500 ms before a key, the three keys of 0.2 and Return
// fall at 1500, 3000, 4500 and 6000, further apart than the 1000 ms window of a drag, and must
// still give one step.
TEST_F(LightEditorTest, ATypedValueIsOneStepHoweverSlowTheKeysCome)
{
    const LightStateSP state = look->lightStates[1];
    editor->setLightStates({state});
    editor->show();
    editor->activateWindow();
    // Key focus needs an active window, so being exposed isn't enough here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get(), VkTest::kExposeTimeoutMs));
    Vostrek::PropertyUI::DoubleSpinBox *field = intensityEditor()->field();
    QLineEdit *text = field->findChild<QLineEdit *>();
    ASSERT_TRUE(text);
    // Types into the field with the merge clock advancing gapMs before
    // every key, then presses Return.
    auto type = [this, field](const QString &keys, int gapMs) {
        // One key at a time, as keyClicks() would send them all at the same clock time.
        for (const QChar key : keys) {
            m_now += gapMs;
            QTest::keyClick(field, key.toLatin1());
        }
        m_now += gapMs;
        QTest::keyClick(field, Qt::Key_Return);
    };
    struct Case
    {
        const char *name;
        int gapMs;
    };
    const Case cases[] = {{"fast", 0}, {"a key every 1.5 s", 1500}, {"a key every 10 s", 10000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written past the controller, so no step is recorded; updateUI() then brings the field in
        // line.
        state->intensity = 1.25f;
        editor->panel()->updateUI();
        controller->undoStack->clear();
        m_now = 0;
        QTest::mouseClick(text, Qt::LeftButton);
        ASSERT_TRUE(field->hasFocus());
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        type(QStringLiteral("0.2"), c.gapMs);
        EXPECT_FLOAT_EQ(state->intensity, 0.2f);
        ASSERT_EQ(controller->undoStack->count(), 1);
        EXPECT_EQ(controller->undoStack->text(0), QStringLiteral("Change Intensity"));

        // Return ended the edit: the next value typed is a step of its own.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        type(QStringLiteral("0.75"), c.gapMs);
        EXPECT_FLOAT_EQ(state->intensity, 0.75f);
        ASSERT_EQ(controller->undoStack->count(), 2);

        field->clearFocus();
        // Two undos walk back from 0.75 to 0.2 to 1.25. The last value is compared exactly, since
        // 1.25 has an exact float form and undo has to restore the very value that was there.
        controller->undoStack->undo();
        EXPECT_FLOAT_EQ(state->intensity, 0.2f);
        controller->undoStack->undo();
        EXPECT_EQ(state->intensity, 1.25f);
        EXPECT_EQ(field->value(), 1.25);
    }

    // Pressing the slider ends the typed edit even while the field keeps
    // the focus: a long drag still splits every second.
    QTest::mouseClick(text, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    // No Return, so this edit is still open when the slider is pressed. If it stayed open, the
    // drag could merge however long it took.
    QTest::keyClicks(field, QStringLiteral("1"));
    ASSERT_TRUE(field->hasFocus());
    // Drops the step of the typed 1, so the count is that of the drag. The times are those of the
    // three-second drag in the merge test, hence 3 again.
    controller->undoStack->clear();
    dragIntensity({0, 250, 500, 750, 1000, 1250, 1500, 1750, 2000, 2250, 2500, 2750, 3000});
    EXPECT_EQ(controller->undoStack->count(), 3);
}

// The viewer draws the light being edited last, over kept sums of the
// others, from the second change of a drag or typed value of one light to
// the edit's end: the slider's release, the field's focus-out, or a merge
// window without a change. A single change, and a drag of several lights,
// make none interactive.
TEST_F(LightEditorTest, TheEditedLightIsInteractiveFromItsSecondChangeToTheEditsEnd)
{
    const LightStateSP state = look->lightStates[1];
    editor->show();
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get(), VkTest::kExposeTimeoutMs));
    QSignalSpy changes(controller.get(), &Prax::ProjectController::interactiveLightChanged);
    // Waits in real time, up to 40 times 100 ms, or 4 s, and stops as soon as the light is
    // cleared. m_now stands still meanwhile.
    const auto endOfEdit = [this] {
        for (int i = 0; i < 40 && controller->interactiveLight(); ++i)
            QTest::qWait(100);
    };

    struct Case
    {
        const char *name;
        QVector<LightStateSP> states;
        std::function<void()> edit;
        // Set and cleared: 2; never set: 0.
        int changeCount;
    };
    // Move 0 is the first change and leaves the light unset; from move 1 on it has to be the
    // dragged one.
    const auto interactiveFromTheSecond = [&](int i) {
        EXPECT_EQ(controller->interactiveLight(), i == 0 ? LightStateSP() : state) << "change " << i;
    };
    const Case cases[] = {
        {"a drag released",
         {state},
         [&] {
             dragIntensity({0, 100, 200, 300}, interactiveFromTheSecond);
             EXPECT_EQ(controller->interactiveLight(), state) << "before the release is taken";
             // The end of a drag is taken from a posted event, so the light is still interactive
             // right after the release and is cleared by this flush.
             QCoreApplication::sendPostedEvents();
         },
         2},
        {"a drag held still",
         {state},
         [&] {
             // The button stays down, so no release can end this edit and the passing of time has
             // to.
             dragIntensity({0, 100, 200}, interactiveFromTheSecond, false);
             endOfEdit();
         },
         2},
        {"a typed value",
         {state},
         [&] {
             Vostrek::PropertyUI::DoubleSpinBox *field = intensityEditor()->field();
             QTest::mouseClick(field->findChild<QLineEdit *>(), Qt::LeftButton);
             QCoreApplication::sendPostedEvents();
             ASSERT_TRUE(field->hasFocus());
             QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(field, QStringLiteral("0.35"));
             EXPECT_EQ(controller->interactiveLight(), state);
             // Losing the focus ends the edit at once; no posted events have to be delivered
             // first.
             field->clearFocus();
         },
         2},
        {"a drag of two lights",
         {look->lightStates[0], state},
         [&] {
             dragIntensity({0, 100, 200, 300}, [&](int) { EXPECT_FALSE(controller->interactiveLight()); });
             QCoreApplication::sendPostedEvents();
         },
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        editor->setLightStates(c.states);
        state->intensity = 0.5f;
        editor->panel()->updateUI();
        // Emptied after the setup, so that signals from setLightStates() or the refresh don't
        // count.
        changes.clear();
        c.edit();
        EXPECT_FALSE(controller->interactiveLight());
        // Two for an edit of one light, set and cleared, however many moves it had: repeated
        // changes don't announce the light again.
        EXPECT_EQ(changes.size(), c.changeCount);
        if (!changes.isEmpty()) {
            EXPECT_EQ(changes.first().first().value<LightStateSP>(), state);
        }
    }
}

TEST_F(LightEditorTest, ChangesOfOtherObjectsAreIgnored)
{
    const LightStateSP shown = look->lightStates[0];
    const LightStateSP other = look->lightStates[1];
    editor->setLightStates({shown});
    // The notification is held back for a state that isn't shown, although the change itself goes
    // through the controller.
    QSignalSpy notified(controller.get(), &Prax::ProjectController::lightPropertyChanged);
    controller->applyObjectProperty(other, QStringLiteral("intensity"), 4.0f);
    EXPECT_EQ(notified.count(), 0);
    // Written past the controller, so the panel has no notice of 3.5 until the colour change below
    // makes it read its rows.
    shown->intensity = 3.5f;
    controller->applyObjectProperty(shown, QStringLiteral("color"), QColor(Qt::red));
    EXPECT_EQ(notified.count(), 1);
    // The whole panel was read again, not only the changed row.
    EXPECT_NEAR(intensityEditor()->value().toDouble(), 3.5, 1e-6);
}

TEST_F(LightEditorTest, Screenshot)
{
    editor->setLightStates({look->lightStates[0]});
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get(), VkTest::kExposeTimeoutMs));
    EXPECT_FALSE(VkTest::saveScreenshot(editor.get(), QStringLiteral("light-editor")).isEmpty());
}

} // namespace
