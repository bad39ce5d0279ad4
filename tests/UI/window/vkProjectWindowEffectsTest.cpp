#include <GL/glew.h>

#include "UI/vkTestApplication.h"
#include "UI/vkUITestSupport.h"

#include "UI/common/vkActionManager.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/common/vkToolButton.h"
#include "UI/controller/vkProjectController.h"
#include "UI/editors/vkFilterEditor.h"
#include "UI/editors/vkFilterPanel.h"
#include "UI/viewer/vkCentreRadiusCustomHandle.h"
#include "UI/viewer/vkCentreRadiusHandle.h"
#include "UI/viewer/vkProjectViewLayer.h"
#include "UI/viewer/vkProjectViewer.h"
#include "UI/viewer/vkTransform2DHandle.h"
#include "UI/window/vkProjectWindow.h"

#include "Model/vkEffect.h"
#include "Model/vkEffectLibrary.h"
#include "Model/vkEffectRegistry.h"
#include "Model/vkFilter.h"
#include "Model/vkLook.h"
#include "Model/vkProject.h"
#include "Model/vkProjectRenderer.h"
#include "Model/vkProjectTextureManager.h"
#include "Model/vkSettingsNames.h"
#include "Model/vkXMLProjectReader.h"

#include "OpenGL/vkScopedGLContext.h"

#include <property/vkProperty.h>

#include <common/vkTestSupport.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGLWidget>
#include <QMatrix3x3>
#include <QMouseEvent>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <cstdlib>

namespace {

using Prax::EffectSP;

// Pixels whose colour moved by more than two levels in a channel.
int differingPixels(const QImage &a, const QImage &b)
{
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
        ASSERT_TRUE(VkTest::applicationController());
        sharedGLWidget();
        if (!Prax::EffectRegistry::Instance()->findEffect(QStringLiteral("image")))
            Prax::readAllEffectFiles();
        m_path = m_folder.filePath(QStringLiteral("Project.pxi"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VK_SAMPLE_PROJECT), m_path));
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        m_project.reset(new Prax::Project);
        QString error;
        ASSERT_TRUE(m_project->open(m_path, error, false)) << error.toStdString();
        Prax::XMLProjectReader reader(m_project.data(), m_path, false);
        ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
        auto *controller = new Prax::ProjectController;
        ASSERT_TRUE(controller->setProject(m_project, nullptr, &error)) << error.toStdString();
        m_window = new Prax::ProjectWindow;
        ASSERT_TRUE(m_window->initialise(controller, nullptr));
        m_window->resize(1280, 800);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.data(), 20000));
        QApplication::setActiveWindow(m_window.data());
        m_window->viewer()->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }

    void TearDown() override
    {
        QSettings().remove(QLatin1String(Prax::SettingsNamesUI::kWindowGeometry));
        delete m_window.data();
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        m_project.reset();
        Prax::ProjectTextureManager::Instance()->clearTextureCache();
    }

    Prax::ProjectController *controller() const { return m_window->controller(); }
    Prax::ProjectViewLayer *layer() const { return m_window->viewer()->viewLayer(); }
    Prax::FilterPanel *panel() const { return m_window->filterPanel(); }
    Prax::FilterEditor *editor() const { return panel()->filterEditor(); }
    QWidget *viewport() const { return m_window->viewer()->viewport(); }
    QUndoStack *undoStack() const { return controller()->undoStack; }

    // The product as the viewer draws it.
    QImage frame() const
    {
        static_cast<QGLWidget *>(viewport())->repaint();
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        return layer()->renderer()->outputBufferImage(Prax::ProjectRenderer::kFinalOutputBuffer);
    }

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

    EffectSP vignette() const
    {
        const Prax::FilterSP filter = panel()->selectedFilter();
        return filter && !filter->effects.isEmpty() ? filter->effects.first() : EffectSP();
    }

    // A move with the left button held, as the window system sends it.
    void dragTo(const QPoint &point, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(point), viewport()->mapToGlobal(point), Qt::NoButton,
                         Qt::LeftButton, modifiers);
        QApplication::sendEvent(viewport(), &move);
    }

    // A view point of an item position of the layer.
    QPoint viewPoint(const QPointF &position) const
    {
        return m_window->viewer()->mapFromScene(layer()->mapToScene(position));
    }

    QTemporaryDir m_folder;
    QString m_path;
    QSharedPointer<Prax::Project> m_project;
    QPointer<Prax::ProjectWindow> m_window;
};

// The sample's vignette shows from the start; removing the selected filter
// leaves the product without one; undo gives the filter back.
TEST_F(ProjectWindowEffectsTest, SelectedFilterIsTheOneShown)
{
    const Prax::FilterSP filter = panel()->selectedFilter();
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->name, QStringLiteral("Soft Vignette"));
    EXPECT_EQ(layer()->renderer()->filter(), filter);
    EXPECT_EQ(m_project->workingLook()->filter, filter);
    const QImage filtered = frame();

    QTest::mouseClick(panel()->removeButton(), Qt::LeftButton);
    EXPECT_EQ(undoStack()->undoText(), QStringLiteral("Remove Filter"));
    EXPECT_TRUE(layer()->renderer()->filter().isNull());
    EXPECT_TRUE(m_project->workingLook()->filter.isNull());
    const QImage plain = frame();
    EXPECT_GT(differingPixels(filtered, plain), filtered.width() * filtered.height() / 20);

    undoStack()->undo();
    EXPECT_TRUE(m_project->m_filters.contains(filter));
}

// The handles of the selected, enabled effects, each effect's in the order
// of its parameters.
TEST_F(ProjectWindowEffectsTest, HandlesFollowTheSelectedEffects)
{
    const EffectSP effect = vignette();
    ASSERT_TRUE(effect);
    EXPECT_TRUE(layer()->effectHandles().isEmpty());
    editor()->selectEffect(effect, true, true);
    const QStringList vignetteHandles = {QStringLiteral("point uCentre"), QStringLiteral("radius uRadius"),
                                         QStringLiteral("grip uSoftness"), QStringLiteral("grip uAspect"),
                                         QStringLiteral("grip uRoundness")};
    EXPECT_EQ(handleKinds(), vignetteHandles);

    controller()->setObjectProperty(QVector<EffectSP>{effect}, QStringLiteral("enabled"), QStringLiteral("Enabled"),
                                    false, false, nullptr);
    EXPECT_EQ(handleKinds(), QStringList());
    undoStack()->undo();
    EXPECT_EQ(handleKinds(), vignetteHandles);

    const EffectSP image = Prax::EffectRegistry::Instance()->createEffect(QStringLiteral("image"));
    ASSERT_TRUE(image);
    controller()->addEffect(panel()->selectedFilter(), image);
    editor()->selectEffect(image, true, false);
    EXPECT_EQ(handleKinds(), vignetteHandles + QStringList{QStringLiteral("transform uTransform")});
    auto *frame = dynamic_cast<Prax::Transform2DHandle *>(layer()->effectHandles().last());
    ASSERT_TRUE(frame);
    EXPECT_NEAR(frame->aspect().x(), 1080.0 / 1920.0, 1e-6);
    EXPECT_DOUBLE_EQ(frame->aspect().y(), 1.0);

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
    const int steps = undoStack()->count();
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, start);
    ASSERT_EQ(layer()->grabbedHandle(), centre);
    for (int i = 1; i <= 10; ++i)
        dragTo(start + QPoint(12 * i, 6 * i));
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
    EXPECT_NE(Prax::toMatrix3x3(image->property(QStringLiteral("uTransform"))), QMatrix3x3());
    EXPECT_EQ(undoStack()->text(undoStack()->count() - 1), QStringLiteral("Edit Filter Transform"));

    QAction *escape = Vostrek::UI::ActionManager::instance()->action(QStringLiteral("vostrek.application.escape"));
    ASSERT_TRUE(escape);
    escape->trigger();
    EXPECT_TRUE(layer()->effectHandles().isEmpty());
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, start + QPoint(60, 20));

    const int steps = undoStack()->count();
    controller()->setObjectProperty(QVector<EffectSP>{image}, QStringLiteral("uOpacity"), QStringLiteral("Opacity"),
                                    0.5, false, nullptr);
    EXPECT_EQ(undoStack()->count(), steps + 1);
    EXPECT_EQ(undoStack()->undoText(), QStringLiteral("Change Opacity"));
}

} // namespace
