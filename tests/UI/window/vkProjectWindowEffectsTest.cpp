/*
 * Runs a real project window on a private copy of the sample project and checks that filters,
 * effects, canvas handles, undo steps and the rendered picture stay in step. The fixture opens the
 * project, hands it to a controller and the controller to the window, and the tests then reach
 * everything else through that window. Input goes in as mouse events, slots or controller calls;
 * results are read from the renderer, the handle list and the undo stack. Clicks on widgets inside
 * the effects panel are mapped through the graphics scene, so the panel has to be slid in first.
 * Teardown deletes the window before the project, with the shared GL context current for the
 * project.
 */
#include <GL/glew.h>

#include "UI/vkPromptRecorder.h"
#include "UI/vkTestApplication.h"
#include "UI/vkUITestSupport.h"

#include "UI/editors/vkEditorWindowFixture.h"

#include "UI/common/vkActionManager.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/common/vkToolButton.h"
#include "UI/controller/vkProjectController.h"
#include "UI/controller/vkPropertyMergeClock.h"
#include "UI/editors/vkEffectEditor.h"
#include "UI/editors/vkEffectEditorTitleBar.h"
#include "UI/editors/vkFilterEditor.h"
#include "UI/editors/vkFilterPanel.h"
#include "UI/viewer/vkCentreRadiusCustomHandle.h"
#include "UI/viewer/vkCentreRadiusHandle.h"
#include "UI/viewer/vkPanZoomLayer.h"
#include "UI/viewer/vkProjectViewLayer.h"
#include "UI/viewer/vkProjectViewer.h"
#include "UI/viewer/vkTransform2DHandle.h"
#include "UI/viewer/vkViewerPanel.h"
#include "UI/widgets/vkFilteredList.h"
#include "UI/window/vkProjectWindow.h"

#include "Model/documents/vkXMLProjectReader.h"
#include "Model/effects/vkEffect.h"
#include "Model/effects/vkEffectLibrary.h"
#include "Model/effects/vkEffectRegistry.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkTexture.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"
#include "Model/settings/vkSettingsNames.h"

#include "OpenGL/vkScopedGLContext.h"

#include <property/vkFloatPropertyEditor.h>
#include <property/vkProperty.h>
#include <property/vkPropertyEditor.h>
#include <property/vkPropertyEditorPanel.h>
#include <property/vkTexturePropertyEditor.h>
#include <vkSearchField.h>
#include <property/vkTransform2DPropertyEditor.h>

#include <common/vkTestSupport.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGLWidget>
#include <QGraphicsProxyWidget>
#include <QListWidget>
#include <QScrollArea>
#include <QMimeData>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QUrl>
#include <QMatrix3x3>
#include <QMouseEvent>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <cmath>
#include <cstdlib>

namespace {

using Prax::EffectSP;

// Pixels whose colour moved by more than two levels in a channel.
int differingPixels(const QImage &a, const QImage &b)
{
    // The loops take their bounds from the first image, so the second must be at least as large. A
    // pixel counts once however many channels moved, and alpha is ignored: red 100 against 102 is
    // equal, 100 against 103 counts.
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 2 || std::abs(qGreen(p) - qGreen(q)) > 2
                || std::abs(qBlue(p) - qBlue(q)) > 2)
                ++count;
        }
    return count;
}

// The bundled sample, copied and opened as the application does, in its
// project window.
class ProjectWindowEffectsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here returns from SetUp and the test body is skipped, but TearDown
        // still runs, so it has to cope with a window that was never made.
        ASSERT_TRUE(VkTest::applicationController());
        sharedGLWidget();
        // The registry is shared by the whole process, so the effect files are read only while the
        // image effect, which several tests create, cannot be found.
        if (!Prax::EffectRegistry::Instance()->findEffect(QStringLiteral("image")))
            Prax::readAllEffectFiles();
        m_path = m_folder.filePath(QStringLiteral("Project.pxi"));
        // Tests work on a copy because one of them saves with Ctrl+S. QFile::copy also refuses to
        // overwrite, which the fresh temporary folder of each test rules out.
        ASSERT_TRUE(QFile::copy(QStringLiteral(VK_SAMPLE_PROJECT), m_path));
        // QFile::copy carries the permissions over, so a read-only sample would give a read-only
        // copy that could not be saved.
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        m_project.reset(new Prax::Project);
        QString error;
        ASSERT_TRUE(m_project->open(m_path, error, false)) << error.toStdString();
        // The reader does its work in the constructor, on the project just opened, so its error
        // state can be asked for at once.
        Prax::XMLProjectReader reader(m_project.data(), m_path, false);
        ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
        auto *controller = new Prax::ProjectController;
        ASSERT_TRUE(controller->setProject(m_project, nullptr, &error)) << error.toStdString();
        m_window = new Prax::ProjectWindow;
        ASSERT_TRUE(m_window->initialise(controller, nullptr));
        m_window->resize(1280, 800);
        m_window->show();
        // Waits up to 20 seconds for the window to be on screen, because the tests read back
        // painted frames and aim at widget positions.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.data(), 20000));
        QApplication::setActiveWindow(m_window.data());
        m_window->viewer()->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }

    void TearDown() override
    {
        // QSettings outlive the process, so a geometry left under this key could carry over into
        // later runs.
        QSettings().remove(QLatin1String(Prax::SettingsNamesUI::kWindowGeometry));
        // The QPointer turns null when a test has deleted the window itself, and deleting null
        // does nothing. The window goes before the project it displays.
        delete m_window.data();
        // Stays in force to the end of the method, so that GL objects released with the project
        // and the texture cache are freed with a context current.
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        m_project.reset();
        Prax::ProjectTextureManager::Instance()->clearTextureCache();
    }

    // This accessor and the ones below follow the window pointer unchecked, so none may be called
    // once a test has deleted the window.
    Prax::ProjectController *controller() const { return m_window->controller(); }
    Prax::ProjectViewLayer *layer() const { return m_window->viewer()->viewLayer(); }
    Prax::FilterPanel *panel() const { return m_window->filterPanel(); }
    Prax::FilterEditor *editor() const { return panel()->filterEditor(); }
    QWidget *viewport() const { return m_window->viewer()->viewport(); }
    QUndoStack *undoStack() const { return controller()->undoStack; }

    // The product as the viewer draws it.
    QImage frame() const
    {
        // Unlike update(), repaint() draws before it returns, so the buffer read below already
        // holds the latest change. The cast relies on the viewer's viewport being a QGLWidget.
        static_cast<QGLWidget *>(viewport())->repaint();
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        return layer()->renderer()->outputBufferImage(Prax::ProjectRenderer::kFinalOutputBuffer);
    }

    // Gives one string per handle, in the layer's order, such as "radius uRadius". The first cast
    // that fits names the kind, so the custom handle is tried before the plain radius handle: a
    // handle that passes both is a grip. One that passes none is a point.
    QStringList handleKinds() const
    {
        QStringList kinds;
        for (Prax::ViewerHandle *handle : layer()->effectHandles()) {
            QString kind = QStringLiteral("point");
            if (dynamic_cast<Prax::Transform2DHandle *>(handle))
                kind = QStringLiteral("transform");
            else if (dynamic_cast<Prax::CentreRadiusCustomHandle *>(handle))
                kind = QStringLiteral("grip");
            else if (dynamic_cast<Prax::CentreRadiusHandle *>(handle))
                kind = QStringLiteral("radius");
            kinds << kind + QLatin1Char(' ') + handle->property()->name;
        }
        return kinds;
    }

    // Takes the first effect of the selected filter without looking at its name, so it is the
    // vignette only while the sample's own filter is selected. With no selection or no effects it
    // returns a null pointer, which callers can assert on.
    EffectSP vignette() const
    {
        const Prax::FilterSP filter = panel()->selectedFilter();
        return filter && !filter->effects.isEmpty() ? filter->effects.first() : EffectSP();
    }

    // A move with the left button held, as the window system sends it.
    void dragTo(const QPoint &point, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        // Built by hand because QTest::mouseMove takes neither buttons nor modifiers. In Qt a move
        // has no button that caused it, hence NoButton, and the held one goes in the button state.
        QMouseEvent move(QEvent::MouseMove, QPointF(point), viewport()->mapToGlobal(point), Qt::NoButton,
                         Qt::LeftButton, modifiers);
        QApplication::sendEvent(viewport(), &move);
    }

    // The editing mode and the effects panel, through the slots the
    // window's unbound actions would call; waits for the slide.
    void showEffectsPanel()
    {
        // invokeMethod returns false when no slot fits the name and arguments, so a renamed slot
        // fails here and not at some later click.
        ASSERT_TRUE(QMetaObject::invokeMethod(m_window.data(), "setEditMode"));
        ASSERT_EQ(controller()->editMode, Prax::kEditingMode);
        ASSERT_TRUE(QMetaObject::invokeMethod(m_window.data(), "showEffectsEditor", Q_ARG(bool, true)));
        Prax::ViewerPanel *host = m_window->panel(Prax::ProjectWindow::EffectsRow);
        ASSERT_TRUE(host->isShown());
        // overWidget reads the panel's position in the scene, so a click sent during the slide
        // would aim at a moving target. The 100 ms are slack on top of the slide's own duration.
        QTest::qWait(Prax::ViewerPanel::kSlideDuration + 100);
        host->finishSlide();
        QApplication::processEvents();
    }

    // The view point over a point of a widget inside a viewer panel.
    QPoint overWidget(QWidget *widget, const QPoint &point) const
    {
        // The point goes from the widget to the panel, from there through the proxy into the
        // scene, and then to the view. The widget must be a descendant of the panel, and the panel
        // must be embedded in the scene, or there is no proxy to map with.
        QWidget *client = panel();
        QGraphicsProxyWidget *proxy = client->graphicsProxyWidget();
        const QPointF inScene = proxy->mapToScene(QPointF(widget->mapTo(client, point)));
        return m_window->viewer()->mapFromScene(inScene);
    }

    void clickOnCanvas(QWidget *widget, const QPoint &point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The click goes to the viewer's viewport, not to the widget, so it takes the route of a
        // user's click through view, scene and proxy. Something lying over the widget would catch
        // it and fail the test.
        QTest::mouseClick(viewport(), Qt::LeftButton, modifiers, overWidget(widget, point));
    }

    // Matches the display name, "Image", and not the registry identifier, "image". Returns null
    // when the selected filter has no such effect.
    Prax::EffectEditor *effectEditor(const QString &name) const
    {
        for (Prax::EffectEditor *candidate : editor()->effectEditors())
            if (candidate->effect()->name == name)
                return candidate;
        return nullptr;
    }

    // Collects the panel's editors and returns the first whose property has this name. Editors
    // without a property are skipped before the name is read; with no match the result is null.
    Vostrek::PropertyUI::PropertyEditor *fieldOf(Prax::EffectEditor *effectEditor, const char *name) const
    {
        QVector<Vostrek::PropertyUI::PropertyEditor *> editors;
        effectEditor->panel()->getEditors(editors, QString());
        for (Vostrek::PropertyUI::PropertyEditor *candidate : editors)
            if (candidate->property() && candidate->property()->name == QLatin1String(name))
                return candidate;
        return nullptr;
    }

    // A view point of an item position of the layer.
    QPoint viewPoint(const QPointF &position) const
    {
        // The result is rounded to whole view pixels, so a press lands within a pixel of the
        // handle, not exactly on it.
        return m_window->viewer()->mapFromScene(layer()->mapToScene(position));
    }

    // Removes itself with the project copy and any picture a test wrote into it.
    QTemporaryDir m_folder;
    QString m_path;
    QSharedPointer<Prax::Project> m_project;
    // Clears itself when the window is deleted, which lets a test close the window early without
    // TearDown deleting it twice.
    QPointer<Prax::ProjectWindow> m_window;
};

// The sample's vignette shows from the start; removing the selected filter
// leaves the product without one; undo gives the filter back.
TEST_F(ProjectWindowEffectsTest, SelectedFilterIsTheOneShown)
{
    // Holding the shared pointer keeps the filter object alive through its removal, so the check
    // after the undo can look for the very same object.
    const Prax::FilterSP filter = panel()->selectedFilter();
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->name, QStringLiteral("Soft Vignette"));
    EXPECT_EQ(layer()->renderer()->filter(), filter);
    EXPECT_EQ(m_project->workingLook()->filter, filter);
    const QImage filtered = frame();

    // The panel is not slid in for this test, so the click goes straight to the button and not
    // through the canvas.
    QTest::mouseClick(panel()->removeButton(), Qt::LeftButton);
    EXPECT_EQ(undoStack()->undoText(), QStringLiteral("Remove Filter"));
    EXPECT_TRUE(layer()->renderer()->filter().isNull());
    EXPECT_TRUE(m_project->workingLook()->filter.isNull());
    const QImage plain = frame();
    // More than a twentieth of the pixels must change: a 1000 by 500 frame would need over 25,000.
    // That keeps stray rounding differences from passing as a removed vignette.
    EXPECT_GT(differingPixels(filtered, plain), filtered.width() * filtered.height() / 20);

    undoStack()->undo();
    EXPECT_TRUE(m_project->m_filters.contains(filter));
}

// The filter field of the list changes which filters are listed, never the
// picture: a search that hides the picked filter leaves it on the image and
// in the working look, with nothing to edit or remove while it is not
// listed, and the field cleared lists it picked again.
TEST_F(ProjectWindowEffectsTest, ASearchOfTheFilterListNeverChangesThePicture)
{
    // An ASSERT inside a helper only leaves the helper; this wrapper makes its failure end the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(showEffectsPanel());
    const Prax::FilterSP filter = panel()->selectedFilter();
    ASSERT_TRUE(filter);
    ASSERT_EQ(m_project->workingLook()->filter, filter);
    const QImage filtered = frame();
    Prax::FilteredList *list = panel()->filterList();

    // The cases share one window, so each starts from the state the one before left. "Vign" is
    // found in the middle of "Soft Vignette", while "Soft Vignettes" is one letter too long to
    // match.
    const struct
    {
        const char *text;
        bool listed;
    } searches[] = {
        {"zzz", false},
        {"", true},
        {"Vign", true},
        {"Soft Vignettes", false},
        {"", true},
    };
    for (const auto &search : searches) {
        SCOPED_TRACE(search.text);
        // keyClicks types into whatever the field already holds, so the previous search has to go
        // first.
        list->filterField()->clear();
        QTest::keyClicks(list->filterField(), QLatin1String(search.text));
        EXPECT_EQ(layer()->renderer()->filter(), filter);
        EXPECT_EQ(m_project->workingLook()->filter, filter);
        EXPECT_EQ(panel()->selectedFilter().isNull(), !search.listed);
        EXPECT_EQ(panel()->removeButton()->isEnabled(), search.listed);
        EXPECT_EQ(editor()->filter().isNull(), !search.listed);
        EXPECT_EQ(differingPixels(frame(), filtered), 0);
    }
    EXPECT_EQ(panel()->selectedFilter(), filter);
}

// The handles of the selected, enabled effects, each effect's in the order
// of its parameters.
TEST_F(ProjectWindowEffectsTest, HandlesFollowTheSelectedEffects)
{
    const EffectSP effect = vignette();
    ASSERT_TRUE(effect);
    EXPECT_TRUE(layer()->effectHandles().isEmpty());
    // With true as its last argument selectEffect replaces the selection; with false, as further
    // down, the effect joins those already selected.
    editor()->selectEffect(effect, true, true);
    const QStringList vignetteHandles = {QStringLiteral("point uCentre"), QStringLiteral("radius uRadius"),
                                         QStringLiteral("grip uSoftness"), QStringLiteral("grip uAspect"),
                                         QStringLiteral("grip uRoundness")};
    EXPECT_EQ(handleKinds(), vignetteHandles);

    // The change goes through the controller so that it lands on the undo stack. The undo brings
    // the handles back with no new selection, so a disabled effect stays selected.
    controller()->setObjectProperty(QVector<EffectSP>{effect}, QStringLiteral("enabled"), QStringLiteral("Enabled"),
                                    false, false, nullptr);
    EXPECT_EQ(handleKinds(), QStringList());
    undoStack()->undo();
    EXPECT_EQ(handleKinds(), vignetteHandles);

    const EffectSP image = Prax::EffectRegistry::Instance()->createEffect(QStringLiteral("image"));
    ASSERT_TRUE(image);
    controller()->addEffect(panel()->selectedFilter(), image);
    editor()->selectEffect(image, true, false);
    // The image's handle follows the vignette's five, and the last() below relies on that.
    EXPECT_EQ(handleKinds(), vignetteHandles + QStringList{QStringLiteral("transform uTransform")});
    auto *frame = dynamic_cast<Prax::Transform2DHandle *>(layer()->effectHandles().last());
    ASSERT_TRUE(frame);
    // The horizontal part is height over width, 1080 / 1920 = 0.5625, against 1 for the vertical.
    EXPECT_NEAR(frame->aspect().x(), 1080.0 / 1920.0, 1e-6);
    EXPECT_DOUBLE_EQ(frame->aspect().y(), 1.0);

    // A null effect with the replacing flag leaves nothing selected.
    editor()->selectEffect(EffectSP(), false, true);
    EXPECT_EQ(handleKinds(), QStringList());
}

// Ten moves of the centre on the canvas are ten steps, and the viewer
// follows them.
TEST_F(ProjectWindowEffectsTest, DraggingTheCentreOnTheCanvas)
{
    const EffectSP effect = vignette();
    ASSERT_TRUE(effect);
    editor()->selectEffect(effect, true, true);
    static_cast<QGLWidget *>(viewport())->repaint();
    ASSERT_FALSE(layer()->effectHandles().isEmpty());
    Prax::ViewerHandle *centre = layer()->effectHandles().first();
    const QImage before = frame();
    const QPoint start = viewPoint(centre->position());
    // Later checks count from here, so they do not depend on how many commands the stack already
    // holds.
    const int steps = undoStack()->count();
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, start);
    // Proves that the press hit the centre and not a neighbouring handle; otherwise the moves
    // below would test the wrong drag.
    ASSERT_EQ(layer()->grabbedHandle(), centre);
    for (int i = 1; i <= 10; ++i)
        dragTo(start + QPoint(12 * i, 6 * i));
    // Released where the last move ended, 12 * 10 and 6 * 10 pixels from the start, so the release
    // brings no further change and the count stays at ten.
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, start + QPoint(120, 60));
    ASSERT_EQ(undoStack()->count(), steps + 10);
    for (int i = steps; i < steps + 10; ++i)
        EXPECT_EQ(undoStack()->text(i), QStringLiteral("Change Centre"));
    EXPECT_GT(differingPixels(before, frame()), 100);
    EXPECT_EQ(layer()->renderer()->filter()->effects.first(), effect);
}

// Escape in the middle of a transform drag drops the handles and ends the
// drag's step: the next command is a step of its own.
TEST_F(ProjectWindowEffectsTest, EscapeEndsATransformDrag)
{
    const EffectSP image = Prax::EffectRegistry::Instance()->createEffect(QStringLiteral("image"));
    ASSERT_TRUE(image);
    controller()->addEffect(panel()->selectedFilter(), image);
    editor()->selectEffect(image, true, true);
    static_cast<QGLWidget *>(viewport())->repaint();
    ASSERT_EQ(layer()->effectHandles().size(), 1);
    const QPoint start = viewPoint(layer()->effectHandles().first()->position());
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, start);
    dragTo(start + QPoint(30, 10));
    dragTo(start + QPoint(60, 20));
    // A default QMatrix3x3 is the identity, so this shows that the drag has already moved the
    // picture before Escape comes.
    EXPECT_NE(Prax::toMatrix3x3(image->property(QStringLiteral("uTransform"))), QMatrix3x3());
    EXPECT_EQ(undoStack()->text(undoStack()->count() - 1), QStringLiteral("Edit Filter Transform"));

    // Triggers the action itself, so the test does not depend on which widget has the keyboard
    // focus.
    QAction *escape = Vostrek::UI::ActionManager::instance()->action(QStringLiteral("vostrek.application.escape"));
    ASSERT_TRUE(escape);
    escape->trigger();
    EXPECT_TRUE(layer()->effectHandles().isEmpty());
    // The button is still down when Escape removes the handles, so this release reaches the viewer
    // with no handle left to receive it.
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, start + QPoint(60, 20));

    // Counted after the release, so that the opacity change alone must account for the one new
    // step.
    const int steps = undoStack()->count();
    controller()->setObjectProperty(QVector<EffectSP>{image}, QStringLiteral("uOpacity"), QStringLiteral("Opacity"),
                                    0.5, false, nullptr);
    EXPECT_EQ(undoStack()->count(), steps + 1);
    EXPECT_EQ(undoStack()->undoText(), QStringLiteral("Change Opacity"));
}

// In the editing mode the effects panel slides in with the sample's filter
// and its vignette; a click on the vignette's title bar shows its handles.
// With an image effect beside it the viewer also shows the transform frame.
TEST_F(ProjectWindowEffectsTest, EditingModeShowsTheEffectsPanelAndHandles)
{
    ASSERT_NO_FATAL_FAILURE(showEffectsPanel());
    ASSERT_TRUE(panel()->isVisible());
    EXPECT_EQ(panel()->selectedFilter()->name, QStringLiteral("Soft Vignette"));
    Prax::EffectEditor *vignetteEditor = effectEditor(QStringLiteral("Vignette"));
    ASSERT_TRUE(vignetteEditor);
    ASSERT_TRUE(vignetteEditor->isVisible());

    clickOnCanvas(vignetteEditor->titleBar(), QPoint(80, vignetteEditor->titleBar()->height() / 2));
    EXPECT_TRUE(vignetteEditor->isSelected());
    EXPECT_EQ(handleKinds(), (QStringList{QStringLiteral("point uCentre"), QStringLiteral("radius uRadius"),
                                          QStringLiteral("grip uSoftness"), QStringLiteral("grip uAspect"),
                                          QStringLiteral("grip uRoundness")}));

    const EffectSP image = Prax::EffectRegistry::Instance()->createEffect(QStringLiteral("image"));
    ASSERT_TRUE(image);
    controller()->addEffect(panel()->selectedFilter(), image);
    QApplication::processEvents();
    Prax::EffectEditor *imageEditor = effectEditor(QStringLiteral("Image"));
    ASSERT_TRUE(imageEditor);
    // The new editor may lie outside the visible part of its scroll area, where a click on the
    // canvas would miss it. The loop climbs to the enclosing QScrollArea, which then brings the
    // title bar into view.
    QWidget *column = imageEditor->parentWidget();
    while (column && !qobject_cast<QScrollArea *>(column))
        column = column->parentWidget();
    ASSERT_TRUE(column);
    static_cast<QScrollArea *>(column)->ensureWidgetVisible(imageEditor->titleBar());
    QApplication::processEvents();
    // Control adds to the selection: the vignette's five handles stay and the image's frame makes
    // six.
    clickOnCanvas(imageEditor->titleBar(), QPoint(80, imageEditor->titleBar()->height() / 2), Qt::ControlModifier);
    EXPECT_EQ(handleKinds().size(), 6);
    EXPECT_EQ(handleKinds().last(), QStringLiteral("transform uTransform"));
    // The whole product in view, with a frame of half its size.
    QMatrix3x3 half;
    // The arguments are offset x and y, angle and the two scales; the matrix comes back through
    // the last one.
    Vostrek::PropertyUI::Transform2DPropertyEditor::XfrmToMatrix(-0.1, 0.1, 20, 0.5, 0.5, half);
    image->setProperty(QStringLiteral("uTransform"), QVariant::fromValue(half));
    m_window->viewer()->panZoomLayer()->zoomToFit();
    {
        // In the application's own style, where the move icons must show.
        VkEditorTest::ZarnStyleScope zarn;
        // The inner block limits the style to the screenshot, so it is gone again before the
        // window is torn down.
        ASSERT_TRUE(zarn.isActive()) << zarn.error().toStdString();
        QTest::qWait(50);
        static_cast<QGLWidget *>(viewport())->repaint();
        VkTest::saveScreenshot(VkUITest::windowShot(m_window.data()), QStringLiteral("window-effects-editing"));
    }
}

// A drag of the radius slider that lasts under a second is one step.
TEST_F(ProjectWindowEffectsTest, RadiusSliderDragIsOneStep)
{
    ASSERT_NO_FATAL_FAILURE(showEffectsPanel());
    Prax::EffectEditor *vignetteEditor = effectEditor(QStringLiteral("Vignette"));
    ASSERT_TRUE(vignetteEditor);
    auto *radius = qobject_cast<Vostrek::PropertyUI::FloatPropertyEditor *>(fieldOf(vignetteEditor, "uRadius"));
    ASSERT_TRUE(radius);
    QSlider *slider = radius->slider();
    ASSERT_TRUE(slider);
    // QSlider's own initStyleOption is protected, so the option is filled in by hand. Range,
    // position and value must match the slider, because the style works out the handle's rectangle
    // from them.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    // The press has to land on the handle: elsewhere on the groove it would not start a drag.
    QPoint at = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
    const auto send = [slider](QEvent::Type type, const QPoint &point, Qt::MouseButtons buttons) {
        QMouseEvent event(type, point, slider->mapToGlobal(point), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(slider, &event);
    };
    const float before = vignette()->property(QStringLiteral("uRadius")).toFloat();
    const int steps = undoStack()->count();
    // The clock stands still for the drag: its steps come within the merge
    // window however long the renders take on a loaded machine.
    Prax::PropertyMergeClock clock{[] { return QTime(10, 0); }};
    // The clock is a local object, so the previous one must be installed again before this scope
    // ends. For that reason no ASSERT may stand between the two installs: its early return would
    // leave a pointer to a dead clock.
    Prax::PropertyMergeClock *previous = Prax::PropertyMergeClock::install(&clock);
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    for (int i = 0; i < 8; ++i) {
        at += QPoint(3, 0);
        send(QEvent::MouseMove, at, Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    Prax::PropertyMergeClock::install(previous);
    EXPECT_EQ(undoStack()->count(), steps + 1);
    EXPECT_EQ(undoStack()->undoText(), QStringLiteral("Change Radius"));
    EXPECT_GT(vignette()->property(QStringLiteral("uRadius")).toFloat(), before);
    // One undo has to go back past all eight moves to the value before the press, so the merged
    // step must have kept the first old value.
    undoStack()->undo();
    EXPECT_FLOAT_EQ(vignette()->property(QStringLiteral("uRadius")).toFloat(), before);
}

// "+" adds "New 1" with a thumbnail of the working look; the chooser adds
// an image effect; a picture dropped on its field is imported; the fit
// action sets the transform; a Shift corner drag is one step at the ratio;
// Ctrl+S keeps it all for the next opening.
TEST_F(ProjectWindowEffectsTest, NewFilterWithAnImageEffectIsSaved)
{
    ASSERT_NO_FATAL_FAILURE(showEffectsPanel());
    clickOnCanvas(panel()->addButton(), panel()->addButton()->rect().center());
    EXPECT_EQ(undoStack()->undoText(), QStringLiteral("Add Filter"));
    const Prax::FilterSP added = panel()->selectedFilter();
    ASSERT_TRUE(added);
    EXPECT_EQ(added->name, QStringLiteral("New 1"));
    ASSERT_FALSE(added->thumbnail().availableSizes().isEmpty());
    EXPECT_EQ(added->thumbnail().availableSizes().first(), QSize(256, 144));
    EXPECT_EQ(layer()->renderer()->filter(), added);

    clickOnCanvas(editor()->addButton(), editor()->addButton()->rect().center());
    QListWidget *chooser = editor()->effectChooser();
    ASSERT_TRUE(chooser);
    QListWidgetItem *imageItem = nullptr;
    // Searches by text, so the order of the effects in the chooser does not matter.
    for (int i = 0; i < chooser->count(); ++i)
        if (chooser->item(i)->text() == QLatin1String("Image"))
            imageItem = chooser->item(i);
    ASSERT_TRUE(imageItem);
    // Item views take mouse input on their viewport, and visualItemRect is in its coordinates.
    QTest::mouseClick(chooser->viewport(), Qt::LeftButton, Qt::NoModifier,
                      chooser->visualItemRect(imageItem).center());
    EXPECT_EQ(undoStack()->undoText(), QStringLiteral("Add Effect"));
    ASSERT_EQ(added->effects.size(), 1);
    const EffectSP image = added->effects.first();
    Prax::EffectEditor *imageEditor = effectEditor(QStringLiteral("Image"));
    ASSERT_TRUE(imageEditor);
    // An effect added through the chooser comes selected, which is why its transform frame is
    // there for the corner drag below without another click.
    EXPECT_TRUE(imageEditor->isSelected());

    // A 1000 x 500 picture dropped on the image field.
    const QString png = m_folder.filePath(QStringLiteral("wide.png"));
    QImage picture(1000, 500, QImage::Format_ARGB32);
    picture.fill(QColor(40, 160, 90));
    ASSERT_TRUE(picture.save(png));
    {
        VkTest::PromptRecorder prompts;
        QWidget *list = fieldOf(imageEditor, "uImage")->widget(nullptr);
        // A scroll area receives drops on its viewport, so the events must go there; any other
        // widget takes them itself.
        auto *area = qobject_cast<QAbstractScrollArea *>(list);
        QWidget *target = area ? area->viewport() : list;
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(png)});
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // A window system delivers a drop only after the enter was accepted, so the drop is sent
        // only if this holds.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        EXPECT_EQ(prompts.messageCount(), 1);
    }
    EXPECT_EQ(undoStack()->undoText(), QStringLiteral("Add Texture"));
    EXPECT_EQ(m_project->m_textures.last()->name, QStringLiteral("wide.png"));

    Vostrek::PropertyUI::Property *imageParameter = fieldOf(imageEditor, "uImage")->property();
    // The parameter takes the texture's name within the project, not the path of the picture.
    imageEditor->setValue(imageParameter, QStringLiteral("wide.png"),
                          Vostrek::PropertyUI::IPropertyEditorDelegate::NoChangeFlags);
    // A frame twice as wide as high to start the corner drag from.
    QMatrix3x3 start;
    Vostrek::PropertyUI::Transform2DPropertyEditor::XfrmToMatrix(0, 0, 0, 0.4, 0.2, start);
    // Set on the effect directly and not through the controller, so the starting frame is no
    // command to undo.
    image->setProperty(QStringLiteral("uTransform"), QVariant::fromValue(start));
    double ox, oy, angle;
    // These repeat the scales of the starting matrix for comparison with the dragged ones, and
    // later receive the fitted scales.
    double sx = 0.4;
    double sy = 0.2;
    // The corner of the frame dragged with Shift.
    static_cast<QGLWidget *>(viewport())->repaint();
    ASSERT_EQ(handleKinds(), QStringList{QStringLiteral("transform uTransform")});
    auto *frame = dynamic_cast<Prax::Transform2DHandle *>(layer()->effectHandles().first());
    ASSERT_TRUE(frame);
    const int steps = undoStack()->count();
    const QPoint corner = viewPoint(frame->position() + frame->cornerArm());
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::ShiftModifier, corner);
    // Makes sure that the press took the corner; any other part of the frame would not scale it.
    ASSERT_EQ(frame->activePart(), Prax::Transform2DHandle::ScalePart);
    for (int i = 1; i <= 5; ++i)
        dragTo(corner + QPoint(-10 * i, -3 * i), Qt::ShiftModifier);
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::ShiftModifier, corner + QPoint(-50, -15));
    // Five moves make a single step here, whereas each move of the vignette's centre is a step of
    // its own.
    EXPECT_EQ(undoStack()->count(), steps + 1);
    EXPECT_EQ(undoStack()->undoText(), QStringLiteral("Edit Filter Transform"));
    double sx2, sy2;
    Vostrek::PropertyUI::Transform2DPropertyEditor::MatrixToXfrm(
        Prax::toMatrix3x3(image->property(QStringLiteral("uTransform"))), &ox, &oy, &angle, &sx2, &sy2);
    EXPECT_LT(sx2, sx);
    // Shift must keep the ratio at 0.4 / 0.2 = 2 while the check above has the frame shrink, so
    // both scales have to fall together.
    EXPECT_NEAR(sx2 / sy2, sx / sy, 1e-3);

    // The fit action scales the frame to the picture.
    imageEditor->setValue(fieldOf(imageEditor, "fit")->property(), true,
                          Vostrek::PropertyUI::IPropertyEditorDelegate::NoChangeFlags);
    EXPECT_EQ(undoStack()->undoText(), QStringLiteral("Change Fit to Image Resolution"));
    Vostrek::PropertyUI::Transform2DPropertyEditor::MatrixToXfrm(
        Prax::toMatrix3x3(image->property(QStringLiteral("uTransform"))), &ox, &oy, &angle, &sx, &sy);
    // The expected scales equal 1920 / 1080 = 1.7778 and, for the 1000 by 500 picture, 1000 / 500
    // = 2.0.
    EXPECT_NEAR(sx, 1.7778, 1e-3);
    EXPECT_NEAR(sy, 2.0, 1e-3);

    QTest::keyClick(m_window.data(), Qt::Key_S, Qt::ControlModifier);
    // The stack counts as clean only at the index marked by a save, so this shows that Ctrl+S
    // reached the project before the file is read again.
    ASSERT_TRUE(undoStack()->isClean());
    const QVariant transform = image->property(QStringLiteral("uTransform"));
    // Window first, then project under a current context, as in TearDown, which afterwards finds
    // both pointers empty.
    delete m_window.data();
    {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        m_project.reset();
    }

    QSharedPointer<Prax::Project> reopened(new Prax::Project);
    QString error;
    ASSERT_TRUE(reopened->open(m_path, error, false)) << error.toStdString();
    Prax::XMLProjectReader reader(reopened.data(), m_path, false);
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    Prax::FilterSP saved;
    for (const Prax::FilterSP &filter : reopened->m_filters)
        if (filter->name == QLatin1String("New 1"))
            saved = filter;
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->effects.size(), 1);
    EXPECT_EQ(saved->effects.first()->zarnIdentifier, QStringLiteral("image"));
    const QMatrix3x3 read = Prax::toMatrix3x3(saved->effects.first()->property(QStringLiteral("uTransform")));
    const QMatrix3x3 written = Prax::toMatrix3x3(transform);
    // Compares all nine elements with a small tolerance, since the values have been through the
    // project file, and prints the index of one that is off.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(read.constData()[i], written.constData()[i], 1e-4) << i;
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    // The context scope was declared after this pointer and so ends before it. Without the
    // explicit reset the project would be freed once the scope had already gone.
    reopened.reset();
}

} // namespace
