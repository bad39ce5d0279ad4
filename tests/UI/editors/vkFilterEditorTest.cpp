/*
 * Drives the editor of a filter's effect chain the way a user does and checks what it leaves in
 * the widgets, the model and the undo stack. The fixture swaps the chain of the project's first
 * filter for three named clones and opens an editor on it. Tests then click title bars and
 * buttons, call the editors directly or send drop events, and compare the editors' order, the
 * selected names and the undo texts. The filter is shared with the project, so edits pushed
 * through the controller reach the editor, and undoing them does too. The arithmetic of the fit
 * scales is tested apart, without the fixture.
 */
#include "UI/vkPromptRecorder.h"
#include "UI/vkUITestSupport.h"

#include "UI/common/vkSharedGLWidget.h"
#include "UI/common/vkToolButton.h"
#include "UI/controller/vkProjectController.h"
#include "UI/editors/vkCollapsingLayout.h"
#include "UI/editors/vkEffectEditor.h"
#include "UI/editors/vkEffectEditorTitleBar.h"
#include "UI/editors/vkFilterEditor.h"

#include "Model/effects/vkEffect.h"
#include "Model/effects/vkEffectLibrary.h"
#include "Model/effects/vkEffectRegistry.h"
#include "Model/looks/vkFilter.h"
#include "Model/objects/vkTexture.h"
#include "Model/project/vkProject.h"

#include "OpenGL/vkScopedGLContext.h"

#include <property/vkProperty.h>
#include <property/vkPropertyEditor.h>
#include <property/vkPropertyEditorPanel.h>
#include <property/vkPropertyValueTypes.h>
#include <property/vkTexturePropertyEditor.h>
#include <property/vkTransform2DPropertyEditor.h>

#include <vkDisclosureButton.h>

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QLayout>
#include <QMimeData>
#include <QUrl>
#include <QListWidget>
#include <QMatrix3x3>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

#include <cmath>
#include <memory>

namespace {

using Prax::EffectEditor;
using Prax::EffectSP;
using Prax::FilterEditor;
using Prax::FilterSP;

// The registry is one instance for the whole process, so finding "image" in it counts as proof
// that the effect files were read. Later tests then skip the reading.
void readEffectsOnce()
{
    if (!Prax::EffectRegistry::Instance()->findEffect(QStringLiteral("image")))
        Prax::readAllEffectFiles();
}

// Joins the effect names in the order of the editors, so one string comparison checks both which
// effects are there and their order: "B,A,C" differs from "A,B,C".
QString names(const QList<EffectEditor *> &editors)
{
    QStringList result;
    for (EffectEditor *editor : editors)
        result << editor->effect()->name;
    return result.join(QLatin1Char(','));
}

// Gives a test the chain A, B, C. The three are clones of one effect and differ by name alone,
// which is why the helpers look editors up by name.
class FilterEditorTest : public VkUITest::ProjectFixture
{
protected:
    void SetUp() override
    {
        // A fatal assertion inside a called function leaves just that function. The wrapper ends
        // this one too, before the project is used below.
        ASSERT_NO_FATAL_FAILURE(ProjectFixture::SetUp());
        sharedGLWidget();
        readEffectsOnce();
        ASSERT_NO_FATAL_FAILURE(setUpRecordingController());
        ASSERT_FALSE(project->m_filters.isEmpty());
        filter = project->m_filters.first();
        ASSERT_FALSE(filter->effects.isEmpty());
        // Held by its own shared pointer, so the source of the clones stays valid when the chain
        // it came from is replaced.
        const EffectSP model = filter->effects.first();
        QVector<EffectSP> effects;
        for (const char *name : {"A", "B", "C"}) {
            EffectSP effect(model->clone());
            effect->name = QString::fromLatin1(name);
            effects.append(effect);
        }
        // Written straight into the model, which pushes no undo step, and done before the editor
        // is given the filter, so it starts with these three.
        filter->effects = effects;
        editor.reset(new FilterEditor(controller.get(), nullptr));
        editor->resize(320, 600);
        editor->setFilter(filter);
    }

    void TearDown() override
    {
        // The editor was built on a plain pointer to the controller, so it goes before the base
        // fixture tears down. Left to the member's destructor, it would go after.
        editor.reset();
        ProjectFixture::TearDown();
    }

    // Gives null for a name that no editor carries. The callers use the result unchecked, so they
    // must pass a name that is in the chain at that moment.
    EffectEditor *editorOf(const QString &name) const
    {
        for (EffectEditor *effectEditor : editor->effectEditors())
            if (effectEditor->effect()->name == name)
                return effectEditor;
        return nullptr;
    }

    // Clicks a fixed point, given in the title bar's own coordinates. The modifiers and the button
    // are parameters because the selection depends on both.
    void clickTitle(const QString &name, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                    Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(editorOf(name)->titleBar(), button, modifiers, QPoint(60, 8));
    }

    // The selected names in the order the editor reports them, joined by commas; an empty string
    // stands for no selection.
    QString selected() const
    {
        QStringList result;
        for (const EffectSP &effect : editor->selectedEffects())
            result << effect->name;
        return result.join(QLatin1Char(','));
    }

    // The same object the project holds, not a copy, so changes to its chain are changes to the
    // project.
    FilterSP filter;
    std::unique_ptr<FilterEditor> editor;
};

// A plain click selects one effect alone, a click with Control toggles it within the selection,
// and a right click leaves the selection as it was.
TEST_F(FilterEditorTest, TitleBarClicksSelect)
{
    EXPECT_EQ(names(editor->effectEditors()), QStringLiteral("A,B,C"));
    EXPECT_EQ(selected(), QString());
    QSignalSpy changes(editor.get(), &FilterEditor::effectSelectionChanged);
    struct Step
    {
        const char *title;
        Qt::KeyboardModifiers modifiers;
        Qt::MouseButton button;
        const char *selected;
    };
    // The steps build on each other: B alone, then Control adds C for "B,C", Control on B takes it
    // out again for "C", and the right click on A keeps "C". They can't be reordered without new
    // expected values.
    const Step steps[] = {
        {"B", Qt::NoModifier, Qt::LeftButton, "B"},
        {"B", Qt::NoModifier, Qt::LeftButton, "B"},
        {"C", Qt::ControlModifier, Qt::LeftButton, "B,C"},
        {"B", Qt::ControlModifier, Qt::LeftButton, "C"},
        {"A", Qt::NoModifier, Qt::RightButton, "C"},
        {"A", Qt::NoModifier, Qt::LeftButton, "A"},
    };
    int clicks = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.title);
        clickTitle(QString::fromLatin1(step.title), step.modifiers, step.button);
        // The signal is expected once for a left click, even the second one on B, which changes
        // nothing. The six steps therefore end with a count of five.
        if (step.button == Qt::LeftButton)
            ++clicks;
        EXPECT_EQ(selected(), QString::fromLatin1(step.selected));
        EXPECT_EQ(changes.count(), clicks);
    }
}

// Remove, up and down follow the selection and its ends.
TEST_F(FilterEditorTest, ButtonsFollowTheSelection)
{
    struct Row
    {
        const char *selection;
        bool remove, up, down;
    };
    // Moving needs room on that side of the whole selection. With A and C picked both ends are
    // taken, so up and down are off although B lies between them; B alone can go either way.
    const Row rows[] = {
        {"", false, false, false},
        {"A", true, false, true},
        {"B", true, true, true},
        {"C", true, true, false},
        {"A,C", true, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.selection);
        // Clears what the previous row picked. The picks below pass false as the last argument so
        // that they add up: "A,C" needs A to stay selected when C is added.
        editor->selectEffect(EffectSP(), false, true);
        // Without skipping empty parts, the empty selection would split into one empty name, for
        // which editorOf() gives null.
        const QStringList picked = QString::fromLatin1(row.selection).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &name : picked)
            editor->selectEffect(editorOf(name)->effect(), true, false);
        EXPECT_EQ(editor->removeButton()->isEnabled(), row.remove);
        EXPECT_EQ(editor->upButton()->isEnabled(), row.up);
        EXPECT_EQ(editor->downButton()->isEnabled(), row.down);
    }

    // One effect alone: nothing to move it past.
    filter->effects = {filter->effects.first()};
    // The chain was changed behind the controller's back. Going through a null filter makes the
    // next call a change of filter instead of a repeat of the one already shown.
    editor->setFilter(FilterSP());
    editor->setFilter(filter);
    // A single effect is the first and the last at once, so both directions are off while removing
    // it stays possible.
    editor->selectEffect(filter->effects.first(), true, true);
    EXPECT_TRUE(editor->removeButton()->isEnabled());
    EXPECT_FALSE(editor->upButton()->isEnabled());
    EXPECT_FALSE(editor->downButton()->isEnabled());
}

// Editors of effects that stay keep their selection and folding through
// moves, removals, additions and their undo; an effect brought back by undo
// gets a new editor.
TEST_F(FilterEditorTest, EditorsSurviveChainEditsAndUndo)
{
    // The pointers are kept to compare identity: equal names would not tell a surviving editor
    // from a new one for the same effect.
    EffectEditor *a = editorOf(QStringLiteral("A"));
    EffectEditor *b = editorOf(QStringLiteral("B"));
    EffectEditor *c = editorOf(QStringLiteral("C"));
    // Folding is a state of the editor widget, so finding A still folded later shows that its
    // editor was kept with its state.
    a->titleBar()->disclosureButton()->click();
    // The editor is not shown in this test, so isVisible() would be false in any case.
    // isVisibleTo() asks whether the panel would show if its editor did.
    ASSERT_FALSE(a->panel()->isVisibleTo(a));
    clickTitle(QStringLiteral("B"));

    QTest::mouseClick(editor->upButton(), Qt::LeftButton);
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Move Effects Up"));
    EXPECT_EQ(editor->effectEditors(), (QList<EffectEditor *>{b, a, c}));
    EXPECT_EQ(selected(), QStringLiteral("B"));
    EXPECT_FALSE(a->panel()->isVisibleTo(a));
    controller->undoStack->undo();
    EXPECT_EQ(editor->effectEditors(), (QList<EffectEditor *>{a, b, c}));
    EXPECT_EQ(selected(), QStringLiteral("B"));

    // Created after the move and its undo, so it counts signals from the removal on. At least one
    // is required; the exact number is left open.
    QSignalSpy changes(editor.get(), &FilterEditor::effectSelectionChanged);
    QTest::mouseClick(editor->removeButton(), Qt::LeftButton);
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Remove Effects"));
    EXPECT_EQ(names(editor->effectEditors()), QStringLiteral("A,C"));
    EXPECT_GE(changes.count(), 1);
    controller->undoStack->undo();
    EXPECT_EQ(names(editor->effectEditors()), QStringLiteral("A,B,C"));
    EXPECT_EQ(editor->effectEditors().at(0), a);
    // The pointer b is compared as an address and not used otherwise, since its editor may be gone
    // after the removal.
    EXPECT_NE(editor->effectEditors().at(1), b);
    // B was the one effect selected. Its new editor starts unselected, so undo brings back the
    // effect but not the selection.
    EXPECT_EQ(selected(), QString());
    EXPECT_FALSE(a->panel()->isVisibleTo(a));

    // Showing the same filter again keeps everything.
    clickTitle(QStringLiteral("C"));
    editor->setFilter(filter);
    EXPECT_EQ(editor->effectEditors().at(0), a);
    EXPECT_EQ(selected(), QStringLiteral("C"));
}

// The chooser lists the registry once; a chosen effect is appended as
// "Add Effect" and selected alone; an identifier the registry lacks adds
// nothing.
TEST_F(FilterEditorTest, ChooserAddsTheClickedEffect)
{
    editor->show();
    QTest::mouseClick(editor->addButton(), Qt::LeftButton);
    QListWidget *list = editor->effectChooser();
    ASSERT_TRUE(list);
    // Compared again after the second opening at the end, which shows that opening the chooser
    // twice does not list the effects twice.
    ASSERT_EQ(list->count(), Prax::EffectRegistry::Instance()->factories().size());
    QListWidgetItem *image = nullptr;
    for (int i = 0; i < list->count(); ++i) {
        EXPECT_EQ(list->item(i)->data(Qt::SizeHintRole).toSize().height(), 20);
        // The row is found by the identifier stored in it, not by its text, as the identifier is
        // what the test later overwrites.
        if (list->item(i)->data(Qt::UserRole).toString() == QLatin1String("image"))
            image = list->item(i);
    }
    ASSERT_TRUE(image);
    EXPECT_EQ(image->text(), QStringLiteral("Image"));

    QSignalSpy changes(editor.get(), &FilterEditor::effectSelectionChanged);
    // An item view takes its mouse events through the viewport, and visualItemRect() is in the
    // viewport's coordinates, so the click has to go there.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(image).center());
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Add Effect"));
    EXPECT_EQ(names(editor->effectEditors()), QStringLiteral("A,B,C,Image"));
    EXPECT_EQ(selected(), QStringLiteral("Image"));
    EXPECT_GE(changes.count(), 1);
    EXPECT_FALSE(list->window()->isVisible());

    const int steps = controller->undoStack->count();
    // Puts an identifier into the row that the registry does not know. The click must then close
    // the chooser without pushing an undo step.
    image->setData(Qt::UserRole, QStringLiteral("no such effect"));
    QTest::mouseClick(editor->addButton(), Qt::LeftButton);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(image).center());
    EXPECT_EQ(controller->undoStack->count(), steps);
    EXPECT_FALSE(list->window()->isVisible());
    EXPECT_EQ(list->count(), Prax::EffectRegistry::Instance()->factories().size());
}

// Switching "enabled" off greys out every other row and asks for new
// handles; undo brings the rows back.
TEST_F(FilterEditorTest, DisabledEffectGreysItsRows)
{
    EffectEditor *a = editorOf(QStringLiteral("A"));
    Vostrek::PropertyUI::Property *enabled = nullptr;
    for (Vostrek::PropertyUI::Property *property : a->effect()->properties())
        if (property->name == QLatin1String("enabled"))
            enabled = property;
    ASSERT_TRUE(enabled);
    QVector<Vostrek::PropertyUI::PropertyEditor *> editors;
    a->panel()->getEditors(editors, QString());
    // The row holding the switch itself. It is left out of the comparison below and must stay
    // enabled, or the effect could not be switched on again from here.
    QWidget *own = nullptr;
    for (Vostrek::PropertyUI::PropertyEditor *propertyEditor : editors)
        if (propertyEditor->property() == enabled)
            own = propertyEditor->widget(nullptr);
    ASSERT_TRUE(own);
    // Reduces the rows to their distinct states: "on" or "off" when they agree, both joined by a
    // comma when they are mixed. A mixture therefore fails either comparison, and so does a panel
    // without other rows.
    const auto rowsEnabled = [&] {
        QStringList states;
        QLayout *layout = a->panel()->layout();
        for (int i = 0; i < layout->count(); ++i) {
            QWidget *widget = layout->itemAt(i)->widget();
            if (widget && widget != own)
                states << (widget->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"));
        }
        states.removeDuplicates();
        return states.join(QLatin1Char(','));
    };
    EXPECT_EQ(rowsEnabled(), QStringLiteral("on"));

    QSignalSpy handles(editor.get(), &FilterEditor::effectUpdateHandles);
    // Goes through the editor rather than the effect, so the change becomes an undo step and the
    // rows and handles are updated with it.
    a->setValue(enabled, false, Vostrek::PropertyUI::IPropertyEditorDelegate::NoChangeFlags);
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Change Enabled"));
    EXPECT_FALSE(a->effect()->enabled);
    EXPECT_EQ(rowsEnabled(), QStringLiteral("off"));
    EXPECT_TRUE(own->isEnabled());
    EXPECT_EQ(handles.count(), 1);

    controller->undoStack->undo();
    EXPECT_EQ(rowsEnabled(), QStringLiteral("on"));
    // Undo asks for new handles as well, so the count goes from one to two.
    EXPECT_EQ(handles.count(), 2);
}

// Measures the room the column gives one editor, open and then folded, instead of trusting the
// panel's visibility alone.
TEST_F(FilterEditorTest, FoldingLeavesTheTitleBarsHeight)
{
    editor->show();
    EffectEditor *a = editorOf(QStringLiteral("A"));
    // Lets the pending show and layout events run, so the heights read afterwards are settled
    // ones.
    QApplication::processEvents();
    QLayout *layout = a->parentWidget()->layout();
    ASSERT_TRUE(layout);
    // The cast is unchecked and the assertion above rules out just null. The template arguments
    // have to be the ones the column's layout was made with.
    auto *column = static_cast<Prax::CollapsingLayout<Prax::EffectEditorTitleBar,
                                                      Vostrek::PropertyUI::PropertyEditorPanel> *>(layout);
    QLayoutItem *item = layout->itemAt(layout->indexOf(a));
    ASSERT_TRUE(item);
    const int open = column->itemSize(item).height();
    a->titleBar()->disclosureButton()->click();
    QApplication::processEvents();
    EXPECT_FALSE(a->panel()->isVisibleTo(a));
    const int folded = column->itemSize(item).height();
    EXPECT_LT(folded, open);
    // Twelve pixels more than the title bar are tolerated; a hidden panel that still took its room
    // would exceed that.
    EXPECT_LE(folded, a->titleBar()->height() + 12);
}

// The fit actions of the image effect: the scale that makes the image fill
// the project, its width or its height.
TEST(EffectEditorFitTest, FitScales)
{
    struct Row
    {
        const char *fit;
        QSize image;
        double x, y;
    };
    // The numbers come out as if the image's longer side and the project's height were both 1. A
    // 1000x500 image is then 1 by 0.5 in a project 1.7778 wide, which gives 1.7778 and 1 / 0.5 =
    // 2. "fit_x" uses the first for both axes, "fit_y" the second. At 500x1000 the width is 0.5,
    // so x becomes 3.5556.
    const Row rows[] = {
        {"fit", {1000, 500}, 1.7778, 2.0},   {"fit_x", {1000, 500}, 1.7778, 1.7778},
        {"fit_y", {1000, 500}, 2.0, 2.0},    {"fit", {500, 1000}, 3.5556, 1.0},
        {"fit_x", {500, 1000}, 3.5556, 3.5556}, {"fit_y", {500, 1000}, 1.0, 1.0},
        // An unknown size counts as a square: a finite scale, never NaN.
        {"fit", {0, 0}, 1.7778, 1.0},       {"fit_y", {-1, -1}, 1.0, 1.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.fit) + " " + std::to_string(row.image.width()) + "x"
                     + std::to_string(row.image.height()));
        const QPointF scale = EffectEditor::fitScale(QString::fromLatin1(row.fit), QSize(1920, 1080), row.image);
        // The table is rounded to four decimals, 16 / 9 to 1.7778 for one, so an exact comparison
        // would fail.
        EXPECT_NEAR(scale.x(), row.x, 1e-4);
        EXPECT_NEAR(scale.y(), row.y, 1e-4);
    }
}

// A fit action writes the image effect's transform as its own step and
// never the action itself.
TEST_F(FilterEditorTest, FitActionSetsTheImageTransform)
{
    // Fixes the project's proportions, so the scales expected below are those of the 1000x500
    // "fit" row in the table above.
    project->m_size = QSize(1920, 1080);
    const EffectSP image = Prax::EffectRegistry::Instance()->createEffect(QStringLiteral("image"));
    ASSERT_TRUE(image);
    Vostrek::PropertyUI::TextureChoice choice;
    choice.name = QStringLiteral("wide.png");
    // The size is what matters here; the pixels are left unset because the test does not look at
    // them.
    choice.image = QImage(1000, 500, QImage::Format_ARGB32);
    image->setProperty(QStringLiteral("uImage"), QVariant::fromValue(choice));
    controller->addEffect(filter, image);
    EffectEditor *imageEditor = editor->effectEditors().last();
    ASSERT_EQ(imageEditor->effect(), image);
    Vostrek::PropertyUI::Property *fit = nullptr;
    for (Vostrek::PropertyUI::Property *property : image->properties())
        if (property->name == QLatin1String("fit"))
            fit = property;
    ASSERT_TRUE(fit);

    // Setting the action's value to true is what triggers it. The undo text carries the action's
    // label, though the value written is the transform.
    imageEditor->setValue(fit, true, Vostrek::PropertyUI::IPropertyEditorDelegate::NoChangeFlags);
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Change Fit to Image Resolution"));
    double ox, oy, angle, sx, sy;
    // Takes the matrix apart into offset, angle and scale. Only the scale is compared, since that
    // is what the action computes.
    Vostrek::PropertyUI::Transform2DPropertyEditor::MatrixToXfrm(
        image->property(QStringLiteral("uTransform")).value<QMatrix3x3>(), &ox, &oy, &angle, &sx, &sy);
    EXPECT_NEAR(sx, 1.7778, 1e-3);
    EXPECT_NEAR(sy, 2.0, 1e-3);

    // Neither a picture nor a name: nothing to fit to.
    image->setProperty(QStringLiteral("uImage"), QVariant::fromValue(Vostrek::PropertyUI::TextureChoice()));
    const int steps = controller->undoStack->count();
    imageEditor->setValue(fit, true, Vostrek::PropertyUI::IPropertyEditorDelegate::NoChangeFlags);
    EXPECT_EQ(controller->undoStack->count(), steps);
}

// Files dropped on an effect's texture field become project textures, once
// a drop however often the chain was rebuilt; a file that is no image adds
// nothing and is reported.
TEST_F(FilterEditorTest, FilesDroppedOnATextureFieldAreImported)
{
    const EffectSP image = Prax::EffectRegistry::Instance()->createEffect(QStringLiteral("image"));
    ASSERT_TRUE(image);
    controller->addEffect(filter, image);
    editor->show();
    QVector<Vostrek::PropertyUI::PropertyEditor *> fields;
    editor->effectEditors().last()->panel()->getEditors(fields, Vostrek::PropertyUI::kPropertyTypeTexture);
    ASSERT_EQ(fields.size(), 1);
    // Fetched once and used for both drops, though the column is rebuilt before each, so the test
    // relies on the field's widget outliving the rebuilding.
    QWidget *list = fields.first()->widget(nullptr);
    ASSERT_TRUE(list);

    const QString png = m_folder.filePath(QStringLiteral("dropped.png"));
    QImage picture(8, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(png));
    // Named like an image but filled with text, so the suffix alone can't decide whether the file
    // is imported.
    const QString text = m_folder.filePath(QStringLiteral("notes.png"));
    {
        // The enclosing block closes the file, which puts its text on disk before the file is
        // dropped.
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    // Assertions in here leave the lambda alone, so the caller wraps the call to stop the test as
    // well.
    const auto drop = [&](const QString &path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // As the window system delivers it: to the innermost widget under
        // the pointer that takes drops.
        auto *area = qobject_cast<QAbstractScrollArea *>(list);
        QWidget *viewport = area ? area->viewport() : list;
        QWidget *target = viewport;
        while (target && !target->acceptDrops())
            target = target->parentWidget();
        ASSERT_TRUE(target);
        // An event's position is in the coordinates of the widget receiving it, which may be a
        // parent of the viewport.
        const QPoint at = viewport->mapTo(target, viewport->rect().center());
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // Qt sends a drop only to a widget that accepted the drag. Sending the events by hand
        // bypasses that, so it is checked here.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
    };

    struct Row
    {
        const char *label;
        QString path;
        int added;
        const char *title;
    };
    const Row rows[] = {
        {"a picture", png, 1, "Success"},
        {"not a picture", text, 0, "Warning"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        // Chain edits rebuild the column around the field's editor.
        editor->selectEffect(image, true, true);
        // The move and its undo leave the chain as it was but rebuild the column twice. A drop
        // handled once per rebuild would show up below as extra textures or messages.
        QTest::mouseClick(editor->upButton(), Qt::LeftButton);
        controller->undoStack->undo();
        const int textures = project->m_textures.size();
        // Made anew for each row, so the single message expected belongs to this drop. It has to
        // exist before the drop to catch it.
        VkTest::PromptRecorder prompts;
        ASSERT_NO_FATAL_FAILURE(drop(row.path));
        EXPECT_EQ(project->m_textures.size(), textures + row.added);
        ASSERT_EQ(prompts.messageCount(), 1);
        EXPECT_EQ(prompts.messages.at(0).title, QString::fromLatin1(row.title));
    }
    EXPECT_EQ(project->m_textures.last()->name, QStringLiteral("dropped.png"));
}

} // namespace
