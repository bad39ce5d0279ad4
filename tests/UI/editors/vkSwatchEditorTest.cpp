/*
 * Runs a swatch editor on an opened project and checks what its buttons, its filter and the shared
 * edit actions do to the project's swatches. The tests add swatches through the controller, pick
 * one in the editor, act on it with clicks or triggered actions, and then compare the project's
 * list, the undo stack and the selection. The undo count or index is read just before the action,
 * so earlier steps don't matter. A prompt recorder has to exist before a click that may ask a
 * question.
 */
#include "UI/editors/vkEditorWindowFixture.h"
#include "UI/vkFilterSteps.h"
#include "UI/vkPromptRecorder.h"

#include "UI/common/vkActionIds.h"
#include "UI/common/vkActionManager.h"
#include "UI/common/vkToolButton.h"
#include "UI/controller/vkProjectController.h"
#include "UI/editors/vkSwatchEditor.h"
#include "UI/models/vkZarnObjectModel.h"
#include "UI/widgets/vkButtonListView.h"
#include "UI/widgets/vkFilteredList.h"

#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkSwatch.h"
#include "Model/objects/vkZarnObjectHelpers.h"

#include <common/vkTestSupport.h>

#include <property/vkProperty.h>

#include <QAction>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QUndoStack>

namespace {

using Prax::SwatchSP;

// The actions belong to the application-wide manager, not to the editor, so a test sees the same
// objects whichever editor is bound to them. The tests check the result for null before using it.
QAction *editAction(const char *identifier)
{
    return Vostrek::UI::ActionManager::instance()->action(QLatin1String(identifier));
}

// Keeps one visible editor on the generated project for the length of a test.
class SwatchEditorTest : public VkEditorTest::EditorWindowFixture
{
protected:
    void SetUp() override
    {
        // A fatal assertion only leaves the function it stands in. The wrapper makes a failure in
        // the base SetUp or in open end this function too, before the controller is used.
        ASSERT_NO_FATAL_FAILURE(EditorWindowFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(open(VkUITest::generatedProjectPath()));
        editor.reset(new Prax::SwatchEditor(m_controller.data()));
        editor->resize(editor->sizeHint());
        editor->show();
        // The tests send mouse clicks and check button visibility, which need a window that is
        // really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.data()));
    }

    void TearDown() override
    {
        // The editor was built on a plain pointer to the controller, so it goes before the base
        // class takes its own objects down.
        editor.reset();
        EditorWindowFixture::TearDown();
    }

    // The first match in list order wins. Without one the pointer is null, so callers can test the
    // result as a boolean.
    SwatchSP swatchNamed(const QString &name) const
    {
        for (const SwatchSP &swatch : m_project->m_swatches)
            if (swatch->name == name)
                return swatch;
        return {};
    }

    SwatchSP addNamed(const QString &name, const QColor &colour)
    {
        SwatchSP swatch(new Prax::Swatch);
        swatch->name = name;
        // The number grows with the list: with 4 swatches present it is 1004, with 5 it is 1005.
        // Swatches added one after another therefore get different identifiers.
        swatch->identifier = 1000 + m_project->m_swatches.size();
        swatch->color = colour;
        m_controller->addSwatch(swatch, nullptr);
        return swatch;
    }

    void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

    QScopedPointer<Prax::SwatchEditor> editor;
};

TEST_F(SwatchEditorTest, ANewSwatchTakesTheFirstFreeNumberAndTheGivenColour)
{
    // The loop runs over a copy, because removeSwatch changes the list being walked. Once every
    // "Swatch ..." name is gone, the number 1 is free.
    for (const SwatchSP &swatch : QVector<SwatchSP>(m_project->m_swatches))
        if (swatch->name.startsWith(QStringLiteral("Swatch ")))
            m_controller->removeSwatch(swatch);
    // Read after the removals above. The count before the click is also the index of the step the
    // click adds: with 3 steps, the new one is text(3) and the count becomes 4.
    const int steps = m_controller->undoStack->count();
    editor->setColor(QColor(10, 20, 30));
    // Asked before the click, while the list is what the editor will see. Afterwards the new
    // swatch is in the list and its identifier is taken.
    const qint32 identifier = Prax::ZarnObjectHelpers::uniqueIdentifier(m_project->m_swatches);

    click(editor->addButton());
    ASSERT_EQ(m_controller->undoStack->count(), steps + 1);
    EXPECT_EQ(m_controller->undoStack->text(steps), QStringLiteral("Add Swatch"));
    const SwatchSP first = m_project->m_swatches.last();
    EXPECT_EQ(first->name, QStringLiteral("Swatch 1"));
    EXPECT_EQ(first->color, QColor(10, 20, 30));
    EXPECT_EQ(first->identifier, identifier);
    EXPECT_EQ(editor->selectedSwatch(), first);

    // Removed (no material uses it: no question) and added again.
    VkTest::PromptRecorder prompts;
    click(editor->removeButton());
    EXPECT_EQ(prompts.messageCount(), 0);
    EXPECT_FALSE(swatchNamed(QStringLiteral("Swatch 1")));
    // Removing "Swatch 1" freed its number, so this click takes 1 again and doesn't count on to 2.
    // The click after it finds 1 in use and takes 2.
    click(editor->addButton());
    EXPECT_EQ(m_project->m_swatches.last()->name, QStringLiteral("Swatch 1"));
    click(editor->addButton());
    EXPECT_EQ(m_project->m_swatches.last()->name, QStringLiteral("Swatch 2"));
}

TEST_F(SwatchEditorTest, DuplicatesCountOnFromTheNameWithoutItsNumber)
{
    // The names in others exist before the source is added; copy is the name the duplicate must
    // get.
    struct Row
    {
        const char *source;
        QStringList others;
        const char *copy;
    };
    // A trailing number is dropped first. "Red copy 7" leaves "Red copy", which gives "Red copy
    // 1", while "Red copy" without a number gets a whole new suffix. For "Blue" the first choice
    // "Blue copy 1" is taken, so it becomes 2. "Green copy 1" counts on from itself to 2.
    const Row rows[] = {
        {"Red copy", {}, "Red copy copy 1"},
        {"Red copy 7", {}, "Red copy 1"},
        {"Blue", {QStringLiteral("Blue copy 1")}, "Blue copy 2"},
        {"Green copy 1", {}, "Green copy 2"},
    };
    // The rows share one project and their swatches stay in it, so a new row must not use names
    // that an earlier row has left behind.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.source);
        for (const QString &other : row.others)
            addNamed(other, Qt::blue);
        const SwatchSP source = addNamed(QLatin1String(row.source), QColor(200, 10, 10));
        editor->selectSwatch(source);
        ASSERT_EQ(editor->selectedSwatch(), source);
        const int steps = m_controller->undoStack->count();
        click(editor->duplicateButton());
        ASSERT_EQ(m_controller->undoStack->count(), steps + 1);
        const SwatchSP copy = m_project->m_swatches.last();
        EXPECT_EQ(copy->name, QLatin1String(row.copy));
        EXPECT_EQ(copy->color, source->color);
        // The pointers are compared, so the copy must be an object of its own and not the source
        // listed twice.
        EXPECT_NE(copy, source);
        EXPECT_NE(copy->identifier, source->identifier);
        EXPECT_EQ(editor->selectedSwatch(), copy);
    }
}

// Two materials share the swatch, but the question names just the one that comes first in the
// project. Yes must clear both links.
TEST_F(SwatchEditorTest, RemovingAUsedSwatchNamesItsFirstUserAndNoKeepsIt)
{
    ASSERT_GE(m_project->m_materials.size(), 2);
    const SwatchSP swatch = addNamed(QStringLiteral("Shared"), Qt::red);
    const Prax::MaterialSP first = m_project->m_materials.at(0);
    const Prax::MaterialSP second = m_project->m_materials.at(1);
    // The links are set straight on the materials, past the controller, so this adds no undo
    // steps.
    first->swatch = swatch;
    second->swatch = swatch;
    editor->selectSwatch(swatch);
    const int steps = m_controller->undoStack->count();

    VkTest::PromptRecorder prompts;
    // The answer is queued first, because the question is asked and answered while the click is
    // still being handled.
    prompts.answerMessage(QMessageBox::No);
    click(editor->removeButton());
    ASSERT_EQ(prompts.messageCount(), 1);
    // A reference into the recorder's list. It is read only before the second click, which records
    // another message and may move the elements.
    const Prax::MessageRequest &box = prompts.messages.at(0);
    EXPECT_EQ(box.title, QStringLiteral("Are You Sure?"));
    EXPECT_EQ(box.text, QStringLiteral("The swatch \"Shared\" is used by material \"%1\".\n\nAre you sure you want "
                                       "to remove it?")
                            .arg(first->name));
    EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.defaultButton, QMessageBox::No);
    EXPECT_TRUE(swatchNamed(QStringLiteral("Shared")));
    EXPECT_EQ(m_controller->undoStack->count(), steps);

    prompts.answerMessage(QMessageBox::Yes);
    click(editor->removeButton());
    EXPECT_FALSE(swatchNamed(QStringLiteral("Shared")));
    // Removing the swatch and clearing it from both materials is one step together, not three.
    ASSERT_EQ(m_controller->undoStack->count(), steps + 1);
    EXPECT_EQ(m_controller->undoStack->text(steps), QStringLiteral("Remove Swatch"));
    EXPECT_FALSE(first->swatch);
    EXPECT_FALSE(second->swatch);
    // As the links were cleared in the same step, this one undo has to bring back the material's
    // link too.
    m_controller->undoStack->undo();
    EXPECT_EQ(first->swatch, swatch);
}

TEST_F(SwatchEditorTest, TheEditActionsFollowTheSelectionWhileTheEditorIsActive)
{
    QAction *remove = editAction(Vostrek::UI::ActionIds::kEditDelete);
    QAction *duplicate = editAction(Vostrek::UI::ActionIds::kEditDuplicate);
    ASSERT_TRUE(remove && duplicate);
    const SwatchSP swatch = addNamed(QStringLiteral("Bound"), Qt::green);
    // From here until setActive(false) the shared edit actions work on this editor.
    editor->setActive(true);

    editor->selectSwatch(SwatchSP());
    EXPECT_FALSE(editor->selectedSwatch());
    EXPECT_FALSE(editor->removeButton()->isEnabled());
    EXPECT_FALSE(editor->duplicateButton()->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(duplicate->isEnabled());
    // A stand-alone property that carries just the name and type, so the editor can be asked for
    // values as its property panel would ask. With no swatch selected the value is invalid, and
    // setting one adds no step.
    Vostrek::PropertyUI::Property colour(QStringLiteral("color"), QStringLiteral("Color"),
                                         Vostrek::PropertyUI::kPropertyTypeColor);
    EXPECT_FALSE(editor->value(&colour).isValid());
    const int steps = m_controller->undoStack->count();
    editor->setValue(&colour, QColor(Qt::blue), Vostrek::PropertyUI::IPropertyEditorDelegate::NoChangeFlags);
    EXPECT_EQ(m_controller->undoStack->count(), steps);

    editor->selectSwatch(swatch);
    EXPECT_TRUE(editor->removeButton()->isEnabled());
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(duplicate->isEnabled());
    EXPECT_EQ(editor->value(&colour).value<QColor>(), QColor(Qt::green));
    // A drag's later changes merge into its first step.
    editor->setValue(&colour, QColor(Qt::blue), Vostrek::PropertyUI::IPropertyEditorDelegate::NoChangeFlags);
    editor->setValue(&colour, QColor(Qt::cyan), Vostrek::PropertyUI::IPropertyEditorDelegate::ContinuedChange);
    // Two calls, blue and then cyan, move the count by one only, and the swatch holds the last
    // colour.
    ASSERT_EQ(m_controller->undoStack->count(), steps + 1);
    EXPECT_EQ(m_controller->undoStack->text(steps), QStringLiteral("Change Color"));
    EXPECT_EQ(swatch->color, QColor(Qt::cyan));

    // The menu's duplicate reaches this editor.
    duplicate->trigger();
    EXPECT_EQ(m_project->m_swatches.last()->name, QStringLiteral("Bound copy 1"));
    editor->setActive(false);
    // The size is compared around a trigger, which shows that the editor no longer reacts to the
    // action.
    const int count = m_project->m_swatches.size();
    duplicate->trigger();
    EXPECT_EQ(m_project->m_swatches.size(), count);
}

TEST_F(SwatchEditorTest, TheFilterNeverMovesTheSelectionOffThePickedSwatch)
{
    QAction *remove = editAction(Vostrek::UI::ActionIds::kEditDelete);
    ASSERT_TRUE(remove);
    // Of these three names "Cyp" fits only Cypress, "C" fits Cedar and Cypress, and "Elm" fits
    // neither of those two.
    const SwatchSP cedar = addNamed(QStringLiteral("Cedar"), Qt::darkYellow);
    const SwatchSP cypress = addNamed(QStringLiteral("Cypress"), Qt::darkGreen);
    const SwatchSP elm = addNamed(QStringLiteral("Elm"), Qt::darkRed);
    editor->setActive(true);
    QUndoStack *stack = m_controller->undoStack;
    // "Cyp" keeps Cypress; widened to "C" it brings Cedar back before it
    // (single selection hands a leaving row's pick to a neighbour). "Elm"
    // hides Cypress.
    for (const VkUITest::FilterStep &step : VkUITest::filterSteps(QStringLiteral("Cyp"), QStringLiteral("Elm"))) {
        SCOPED_TRACE(step.name);
        editor->list()->setFilterText(QString());
        // The index and not the count: a step undone by setIndex stays on the stack until the next
        // one replaces it, so the count wouldn't show the current position.
        const int before = stack->index();
        // Picked with the pointer, which makes the row current too.
        QAbstractItemView *view = editor->list()->listView();
        // The view shows the proxy model, so the source index has to be mapped before it can be
        // scrolled to or clicked.
        const QModelIndex row =
            editor->list()->proxyModel()->mapFromSource(m_controller->swatchesModel->indexOfObject(cypress));
        view->scrollTo(row);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(row).center());
        ASSERT_EQ(editor->selectedSwatch(), cypress);
        step.apply(editor->list()->filterField());
        EXPECT_EQ(editor->selectedSwatch(), step.keepsPick ? cypress : SwatchSP());
        // Delete, as the edit menu runs it: only while enabled.
        if (remove->isEnabled())
            remove->trigger();
        // If the pick is kept, Delete removes Cypress and nothing else. If it is hidden, the
        // action is disabled and all three stay.
        EXPECT_EQ(m_project->m_swatches.contains(cypress), !step.keepsPick);
        EXPECT_TRUE(m_project->m_swatches.contains(cedar));
        EXPECT_TRUE(m_project->m_swatches.contains(elm));
        // Takes back the removal, if there was one, so that the next step starts with Cypress in
        // the project.
        stack->setIndex(before);
        ASSERT_TRUE(m_project->m_swatches.contains(cypress));
    }
    editor->setActive(false);
}

TEST_F(SwatchEditorTest, ShowsTheSwatchesAsIconsWithRoundButtons)
{
    addNamed(QStringLiteral("Red"), QColor(220, 30, 30));
    addNamed(QStringLiteral("Teal"), QColor(20, 160, 150));
    addNamed(QStringLiteral("Sand"), QColor(210, 190, 140));
    EXPECT_EQ(editor->list()->objectName(), QString());
    EXPECT_EQ(editor->list()->name(), QStringLiteral("swatchesList"));
    EXPECT_EQ(editor->list()->mode(), int(Prax::FilteredList::IconMode));
    EXPECT_EQ(editor->list()->listView()->dragDropMode(), QAbstractItemView::DragOnly);
    EXPECT_EQ(editor->addButton()->toolTip(), QStringLiteral("Create a new swatch."));
    EXPECT_EQ(editor->removeButton()->toolTip(), QStringLiteral("Remove the selected swatch."));
    EXPECT_EQ(editor->duplicateButton()->toolTip(), QStringLiteral("Duplicate the selected swatch."));
    // A braced list in a range-for needs a single element type, so the buttons are cast to their
    // common base.
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(editor->addButton()),
                                    static_cast<QAbstractButton *>(editor->removeButton()),
                                    static_cast<QAbstractButton *>(editor->duplicateButton())}) {
        EXPECT_EQ(button->property("group").toString(), QStringLiteral("round"));
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_TRUE(button->isVisible());
    }
    editor->selectSwatch(m_project->m_swatches.last());
    // Lives until the end of the test, so the screenshot is taken while the style is in force.
    VkEditorTest::ZarnStyleScope zarn;
    ASSERT_TRUE(zarn.isActive()) << zarn.error().toStdString();
    // Lets the pending style and paint events run before the window is captured.
    QTest::qWait(50);
    VkTest::saveScreenshot(editor.data(), QStringLiteral("swatch-editor"));
}

} // namespace
