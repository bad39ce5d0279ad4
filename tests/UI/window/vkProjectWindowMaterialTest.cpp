#include <GL/glew.h>

#include "UI/vkTestApplication.h"
#include "UI/vkUITestSupport.h"

#include "UI/common/vkActionManager.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/controller/vkProjectController.h"
#include "UI/viewer/vkMaterialPicker.h"
#include "UI/viewer/vkProjectViewLayer.h"
#include "UI/viewer/vkProjectViewer.h"
#include "UI/viewer/vkViewerPanel.h"
#include "UI/window/vkProjectWindow.h"

#include "Model/documents/vkXMLProjectReader.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkTreeObjectNode.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"
#include "Model/settings/vkSettingsNames.h"

#include "OpenGL/vkScopedGLContext.h"

#include <common/vkLogCapture.h>
#include <common/vkTestSupport.h>

#include <vkColorWheel.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QGLWidget>
#include <QGraphicsProxyWidget>
#include <QKeyEvent>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <cstdlib>

namespace {

QSharedPointer<Prax::Project> openSampleCopy(const QString &path, QString *error)
{
    QSharedPointer<Prax::Project> project(new Prax::Project);
    if (!project->open(path, *error, false))
        return {};
    Prax::XMLProjectReader reader(project.data(), path, false);
    if (reader.hasError()) {
        *error = reader.errorString();
        return {};
    }
    return project;
}

Prax::PartSP partNamed(const Prax::Project *project, const QString &name)
{
    for (const Prax::PartSP &part : project->m_parts)
        if (part->name == name)
            return part;
    return {};
}

QVector<QString> names(const QVector<Prax::MaterialSP> &materials)
{
    QVector<QString> result;
    for (const Prax::MaterialSP &material : materials)
        result.append(material ? material->name : QString());
    return result;
}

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
class ProjectWindowMaterialTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Its actions give the window Ctrl+Z and Ctrl+S.
        ASSERT_TRUE(VkTest::applicationController());
        sharedGLWidget();
    }

    // The sample is the product a user sees; the small generated project
    // has the same parts and valid materials and opens in a blink.
    void open(const QString &source)
    {
        m_path = m_folder.filePath(QStringLiteral("Project.pxi"));
        ASSERT_TRUE(QFile::copy(source, m_path));
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QString error;
        m_project = openSampleCopy(m_path, &error);
        ASSERT_TRUE(m_project) << error.toStdString();
        m_controller = new Prax::ProjectController;
        ASSERT_TRUE(m_controller->setProject(m_project, nullptr, &error)) << error.toStdString();
        m_window = new Prax::ProjectWindow;
        ASSERT_TRUE(m_window->initialise(m_controller, nullptr));
        m_window->resize(1280, 800);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.data(), 20000));
        // An inactive scene takes no mouse events.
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

    Prax::ProjectViewLayer *layer() const { return m_window->viewer()->viewLayer(); }
    Prax::MaterialPicker *picker() const { return m_window->materialPicker(); }
    QWidget *viewport() const { return m_window->viewer()->viewport(); }

    // The product as the viewer draws it, without the tint, outlines and
    // floating items over it (those follow the pointer).
    QImage frame() const
    {
        static_cast<QGLWidget *>(viewport())->repaint();
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        return layer()->renderer()->outputBufferImage(Prax::ProjectRenderer::kFinalOutputBuffer);
    }

    // What the user sees: the product with the picker over it.
    QImage viewerShot() const
    {
        auto *gl = static_cast<QGLWidget *>(viewport());
        gl->repaint();
        return gl->grabFrameBuffer(false);
    }

    // A viewer point inside the part as the object-ID picture has it, as
    // far off its edge as the part allows (up to three pixels).
    QPoint pointOn(const Prax::PartSP &part) const
    {
        const QImage picture = layer()->objectIDImage();
        const int id = part ? m_project->m_parts.indexOf(part) + 1 : 0;
        for (int m = 3; m >= 0; --m) {
            const auto owns = [&](int x, int y) {
                for (int dy = -m; dy <= m; ++dy)
                    for (int dx = -m; dx <= m; ++dx)
                        if (!picture.valid(x + dx, y + dy) || qRed(picture.pixel(x + dx, y + dy)) != id)
                            return false;
                return true;
            };
            for (int y = m; y < picture.height() - m; ++y)
                for (int x = m; x < picture.width() - m; ++x)
                    if (owns(x, y)) {
                        // Picture row y is image y h - 1 - y, y up; the
                        // viewer counts from its top.
                        const QPointF view =
                            layer()->viewTransform.matrix().map(QPointF(x, picture.height() - 1 - y));
                        return QPoint(qRound(view.x()), int(layer()->size().height()) - qRound(view.y()));
                    }
        }
        return QPoint(-1, -1);
    }

    void click(const QPoint &point) { QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, point); }

    // The small project, its part "Cap" clicked in the viewer; null after a
    // failure.
    Prax::PartSP openWithCapClicked()
    {
        open(VkUITest::generatedProjectPath());
        if (HasFatalFailure())
            return {};
        const Prax::PartSP cap = partNamed(m_project.data(), QStringLiteral("Cap"));
        const QPoint onCap = cap ? pointOn(cap) : QPoint(-1, -1);
        if (onCap == QPoint(-1, -1)) {
            ADD_FAILURE() << "no part Cap in the viewer";
            return {};
        }
        click(onCap);
        return cap;
    }

    Prax::PartStateSP stateOf(const Prax::PartSP &part) const
    {
        return m_project->workingLook()->stateForPart(part);
    }

    // Waits for the picker's fade, which advances at the viewer's paints.
    void settle() const
    {
        QElapsedTimer timer;
        timer.start();
        const auto fading = [this] {
            return picker()->isShown() ? picker()->opacity() < 1.0 : picker()->isVisible();
        };
        while (picker() && fading() && timer.elapsed() < 10000)
            QTest::qWait(50);
    }

    // The materials shown by the picker, in grid order, after its fade.
    QVector<Prax::MaterialSP> shownMaterials() const
    {
        settle();
        QVector<Prax::MaterialSP> result;
        if (!picker() || !picker()->isVisible())
            return result;
        for (Prax::MaterialItem *item : picker()->items())
            result.append(item->material());
        return result;
    }

    QVector<Prax::MaterialSP> inProjectOrder(const QVector<Prax::MaterialSP> &materials) const
    {
        QVector<Prax::MaterialSP> result;
        for (const Prax::MaterialSP &material : m_project->materials())
            if (materials.contains(material))
                result.append(material);
        return result;
    }

    QTemporaryDir m_folder;
    QString m_path;
    QSharedPointer<Prax::Project> m_project;
    QPointer<Prax::ProjectController> m_controller;
    QPointer<Prax::ProjectWindow> m_window;
};

TEST_F(ProjectWindowMaterialTest, ClickPickUndoSaveAndReopen)
{
    open(QStringLiteral(VK_SAMPLE_PROJECT));
    ASSERT_FALSE(HasFatalFailure());
    const Prax::PartSP cap = partNamed(m_project.data(), QStringLiteral("Cap"));
    ASSERT_TRUE(cap);
    ASSERT_GE(cap->validMaterials.size(), 2);
    ASSERT_TRUE(picker());
    EXPECT_FALSE(picker()->isShown());
    const QPoint onCap = pointOn(cap);
    ASSERT_NE(onCap, QPoint(-1, -1));

    click(onCap);
    const Prax::PartStateSP capState = stateOf(cap);
    ASSERT_TRUE(capState);
    EXPECT_EQ(m_window->selectedPartStates(), QVector<Prax::PartStateSP>({capState}));
    EXPECT_EQ(layer()->renderer()->interactivePart(), capState);
    EXPECT_EQ(layer()->selectedParts(), QVector<Prax::PartSP>({cap}));
    const QVector<Prax::MaterialSP> offered = shownMaterials();
    EXPECT_EQ(names(offered), names(inProjectOrder(cap->validMaterials)));
    EXPECT_EQ(picker()->currentMaterial(), capState->material);

    // A swatch other than the current one.
    Prax::MaterialItem *target = nullptr;
    for (Prax::MaterialItem *item : picker()->items())
        if (item->material() != capState->material)
            target = item;
    ASSERT_TRUE(target);
    const Prax::MaterialSP before = capState->material;
    const Prax::MaterialSP chosen = target->material();
    const QPoint onTarget = m_window->viewer()->mapFromScene(target->scenePos());
    ASSERT_EQ(m_window->viewer()->itemAt(onTarget), target);
    // Over the picker the part under it is no longer tinted.
    QTest::mouseMove(viewport(), onTarget);
    const QImage beforeImage = frame();
    VkTest::saveScreenshot(viewerShot(), QStringLiteral("window-material-before"));
    EXPECT_FALSE(m_window->isWindowModified());

    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, onTarget);
    ASSERT_EQ(m_controller->undoStack->count(), 1);
    EXPECT_EQ(m_controller->undoStack->text(0), QStringLiteral("Change Material"));
    EXPECT_EQ(stateOf(cap)->material, chosen);
    EXPECT_EQ(picker()->currentMaterial(), chosen);
    EXPECT_TRUE(m_window->isWindowModified());
    EXPECT_TRUE(m_window->windowTitle().contains(QStringLiteral("[*]")));
    const QImage afterImage = frame();
    EXPECT_GT(differingPixels(beforeImage, afterImage), 100);
    VkTest::saveScreenshot(viewerShot(), QStringLiteral("window-material-after"));

    // Ctrl+Z restores the material, the picture and the clean title.
    QTest::keyClick(m_window.data(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(m_controller->undoStack->index(), 0);
    EXPECT_EQ(stateOf(cap)->material, before);
    EXPECT_FALSE(m_window->isWindowModified());
    const QImage undoneImage = frame();
    EXPECT_EQ(differingPixels(beforeImage, undoneImage), 0)
        << VkTest::saveMismatch(undoneImage, beforeImage, QStringLiteral("undone")).toStdString();

    m_controller->undoStack->redo();
    EXPECT_TRUE(m_window->isWindowModified());
    QTest::keyClick(m_window.data(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(m_controller->isModified());
    EXPECT_FALSE(m_window->isWindowModified());
    QString error;

    const QString chosenName = chosen->name;
    delete m_window.data();
    {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        m_project.reset();
    }
    const QSharedPointer<Prax::Project> reopened = openSampleCopy(m_path, &error);
    ASSERT_TRUE(reopened) << error.toStdString();
    const Prax::PartSP reopenedCap = partNamed(reopened.data(), QStringLiteral("Cap"));
    ASSERT_TRUE(reopenedCap);
    const Prax::PartStateSP reopenedState = reopened->workingLook()->stateForPart(reopenedCap);
    ASSERT_TRUE(reopenedState && reopenedState->material);
    EXPECT_EQ(reopenedState->material->name, chosenName);
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    m_project = reopened;
}

TEST_F(ProjectWindowMaterialTest, SelectionsDecideWhatThePickerOffers)
{
    open(VkUITest::generatedProjectPath());
    ASSERT_FALSE(HasFatalFailure());
    const Prax::PartSP cap = partNamed(m_project.data(), QStringLiteral("Cap"));
    const Prax::PartSP base = partNamed(m_project.data(), QStringLiteral("Base"));
    ASSERT_TRUE(cap && base);
    const QPoint onCap = pointOn(cap);
    const QPoint onBase = pointOn(base);
    ASSERT_NE(onCap, QPoint(-1, -1));
    ASSERT_NE(onBase, QPoint(-1, -1));

    // Two parts: the materials both accept, no interactive part.
    click(onCap);
    QMetaObject::invokeMethod(m_window.data(), "selectPart", Q_ARG(Prax::PartSP, base), Q_ARG(bool, true));
    EXPECT_EQ(m_window->selectedPartStates().size(), 2);
    EXPECT_FALSE(layer()->renderer()->interactivePart());
    QVector<Prax::MaterialSP> common;
    for (const Prax::MaterialSP &material : cap->validMaterials)
        if (base->validMaterials.contains(material))
            common.append(material);
    ASSERT_FALSE(common.isEmpty());
    EXPECT_EQ(names(shownMaterials()), names(inProjectOrder(common)));

    // A click on nothing clears the selection and hides the picker.
    const QPoint onNothing = pointOn(Prax::PartSP());
    ASSERT_NE(onNothing, QPoint(-1, -1));
    click(onNothing);
    EXPECT_TRUE(m_window->selectedPartStates().isEmpty());
    EXPECT_FALSE(picker()->isShown());
    settle();

    // Cap's group collapsed, a click on Cap picks the group: its own
    // state, no interactive part.
    Prax::Project::PartTree *capNode = Prax::Project::PartTree::findNode(m_project->partTree(), cap.data());
    ASSERT_TRUE(capNode && capNode->parent && capNode->parent->groupObject);
    const Prax::PartGroupSP group = capNode->parent->groupObject;
    click(onCap);
    ASSERT_TRUE(layer()->renderer()->interactivePart());
    m_controller->collapseParts({group}, false);
    ASSERT_TRUE(group->collapsed);
    click(onCap);
    ASSERT_EQ(m_window->selectedPartStates().size(), 1);
    EXPECT_EQ(m_window->selectedPartStates().first()->part, Prax::PartSP(group));
    EXPECT_TRUE(m_project->workingLook()->partGroupStates.contains(m_window->selectedPartStates().first()));
    EXPECT_FALSE(layer()->renderer()->interactivePart());
    m_controller->undoStack->undo();
    ASSERT_FALSE(group->collapsed);

    // Every selected part locked hides the picker; unlocking shows it.
    click(onCap);
    EXPECT_TRUE(picker()->isShown());
    cap->locked = true;
    m_project->updateEffectiveParts();
    Q_EMIT m_controller->partLockChanged();
    EXPECT_FALSE(picker()->isShown());
    cap->locked = false;
    m_project->updateEffectiveParts();
    Q_EMIT m_controller->partLockChanged();
    EXPECT_TRUE(picker()->isShown());

    // Escape reaching the window hides it. The escape command's shortcut,
    // which only the first window carries, would take the key before.
    QAction *escapeCommand =
        Vostrek::UI::ActionManager::instance()->action(QStringLiteral("vostrek.application.escape"));
    const bool escapeEnabled = escapeCommand && escapeCommand->isEnabled();
    if (escapeCommand)
        escapeCommand->setEnabled(false);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(m_window.data(), &escape);
    EXPECT_FALSE(picker()->isShown());
    if (escapeCommand)
        escapeCommand->setEnabled(escapeEnabled);
}

// The picker keeps its place in the viewer, the lower middle, whatever size
// the window takes while it is shown: after a resize, and after the next
// pick, it lies wholly inside the viewer.
TEST_F(ProjectWindowMaterialTest, ThePickerKeepsItsPlaceInTheViewerAsTheWindowResizes)
{
    const Prax::PartSP cap = openWithCapClicked();
    ASSERT_TRUE(cap);
    const Prax::PartSP base = partNamed(m_project.data(), QStringLiteral("Base"));
    ASSERT_TRUE(base);
    ASSERT_TRUE(picker()->isShown());
    settle();
    const struct
    {
        const char *name;
        QSize size;
    } rows[] = {
        {"narrower", QSize(720, 620)},
        {"larger", QSize(1800, 1000)},
        {"half a screen", QSize(960, 1000)},
    };
    bool onCap = true;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        m_window->resize(row.size);
        QElapsedTimer timer;
        timer.start();
        while (m_window->size() != row.size && timer.elapsed() < 2000)
            QTest::qWait(20);
        QApplication::processEvents();
        const QWidget *viewer = m_window->viewer();
        const QRectF inside(0, 0, viewer->width(), viewer->height());
        const auto check = [&](const char *when) {
            SCOPED_TRACE(when);
            const QRectF bounds = picker()->sceneBoundingRect();
            EXPECT_TRUE(inside.contains(bounds))
                << "picker " << bounds.left() << "," << bounds.top() << " to " << bounds.right() << ","
                << bounds.bottom() << " in a viewer of " << inside.width() << "x" << inside.height();
            EXPECT_NEAR(bounds.center().x(), inside.width() / 2, 1.0);
        };
        check("resized");
        // The next pick, of the other part.
        onCap = !onCap;
        QMetaObject::invokeMethod(m_window.data(), "selectPart", Q_ARG(Prax::PartSP, onCap ? cap : base),
                                  Q_ARG(bool, false));
        ASSERT_TRUE(picker()->isShown());
        check("picked");
        settle();
        VkTest::saveScreenshot(viewerShot(), QStringLiteral("window-picker-%1x%2")
                                                  .arg(row.size.width())
                                                  .arg(row.size.height()));
    }
}

// Pushed against the view's edges: in a viewer shorter than the picker it
// keeps its top edge in the view, as after the next pick; the place it was
// given stays its place, and a viewer large enough again has it there.
TEST_F(ProjectWindowMaterialTest, ThePickerClampedByAShortViewerKeepsItsPlaceForALargerOne)
{
    const Prax::PartSP cap = openWithCapClicked();
    ASSERT_TRUE(cap);
    const Prax::PartSP base = partNamed(m_project.data(), QStringLiteral("Base"));
    ASSERT_TRUE(base);
    ASSERT_TRUE(picker()->isShown());
    // Rows of materials enough to stand taller than a short viewer.
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(QMetaObject::invokeMethod(m_window.data(), "addMaterial"));
    QMetaObject::invokeMethod(m_window.data(), "selectPart", Q_ARG(Prax::PartSP, cap), Q_ARG(bool, false));
    ASSERT_TRUE(picker()->isShown());
    settle();
    const QWidget *viewer = m_window->viewer();
    auto resizeTo = [&](const QSize &size) {
        m_window->setMinimumSize(0, 0);
        m_window->resize(size);
        QElapsedTimer timer;
        timer.start();
        while (m_window->size() != size && timer.elapsed() < 2000)
            QTest::qWait(20);
        QApplication::processEvents();
    };
    const qreal pickerHeight = picker()->boundingRect().height();
    // Shorter than the picker by a third of it, the window's own rows
    // around the viewer taken into account.
    const int chrome = m_window->height() - viewer->height();
    resizeTo(QSize(900, chrome + int(pickerHeight * 2 / 3)));
    ASSERT_LT(viewer->height(), pickerHeight) << "the viewer is no shorter than the picker";
    // Taller than the view, its top edge at the view's; else whole inside.
    const auto clamped = [&](const char *when) {
        SCOPED_TRACE(when);
        const QRectF bounds = picker()->sceneBoundingRect();
        if (bounds.height() > viewer->height()) {
            EXPECT_NEAR(bounds.top(), 0.0, 1.0) << "the top edge leaves the view";
        } else {
            EXPECT_TRUE(QRectF(0, 0, viewer->width(), viewer->height()).contains(bounds));
        }
        EXPECT_NEAR(bounds.center().x(), viewer->width() / 2.0, 1.0);
    };
    clamped("resized");
    for (const Prax::PartSP &part : {base, cap}) {
        QMetaObject::invokeMethod(m_window.data(), "selectPart", Q_ARG(Prax::PartSP, part), Q_ARG(bool, false));
        ASSERT_TRUE(picker()->isShown());
        clamped(part == cap ? "the part with many materials picked" : "the other part picked");
    }
    ASSERT_GT(picker()->sceneBoundingRect().height(), viewer->height());
    settle();
    VkTest::saveScreenshot(viewerShot(), QStringLiteral("window-picker-short-viewer"));

    // Large again: the lower middle, as before the clamp.
    resizeTo(QSize(1400, 1000));
    const QRectF bounds = picker()->sceneBoundingRect();
    const qreal expectedY = std::min(viewer->height() * 0.8, viewer->height() - picker()->boundingRect().bottom());
    EXPECT_NEAR(picker()->pos().y(), expectedY, 1.0);
    EXPECT_NEAR(bounds.center().x(), viewer->width() / 2.0, 1.0);
    EXPECT_GT(bounds.top(), 1.0) << "the clamp became the picker's place";
    QMetaObject::invokeMethod(m_window.data(), "selectPart", Q_ARG(Prax::PartSP, cap), Q_ARG(bool, false));
    EXPECT_NEAR(picker()->pos().y(), expectedY, 1.0);
    settle();
    VkTest::saveScreenshot(viewerShot(), QStringLiteral("window-picker-after-the-clamp"));
}

TEST_F(ProjectWindowMaterialTest, AddMaterialInPresentationModeIsSwatchEditableAndOneStep)
{
    open(VkUITest::generatedProjectPath());
    ASSERT_FALSE(HasFatalFailure());
    const Prax::PartSP cap = partNamed(m_project.data(), QStringLiteral("Cap"));
    ASSERT_TRUE(cap);
    ASSERT_EQ(m_controller->editMode, Prax::kPresentationMode);
    const QPoint onCap = pointOn(cap);
    ASSERT_NE(onCap, QPoint(-1, -1));
    click(onCap);
    ASSERT_EQ(m_window->selectedPartStates().size(), 1);
    const QVector<Prax::MaterialSP> validBefore = cap->validMaterials;
    const int materialCount = m_project->materials().size();

    QMetaObject::invokeMethod(m_window.data(), "addMaterial");
    ASSERT_EQ(m_project->materials().size(), materialCount + 1);
    const Prax::MaterialSP added = m_project->materials().last();
    EXPECT_TRUE(added->swatchEditable);
    EXPECT_TRUE(added->name.startsWith(QStringLiteral("Material ")));
    EXPECT_EQ(cap->validMaterials, validBefore + QVector<Prax::MaterialSP>{added});
    EXPECT_EQ(stateOf(cap)->material, added);
    EXPECT_EQ(m_controller->undoStack->count(), 1);
    EXPECT_EQ(m_controller->undoStack->text(0), QStringLiteral("Add Material"));
    EXPECT_TRUE(shownMaterials().contains(added));
    EXPECT_EQ(picker()->currentMaterial(), added);
    // Its colour is on the wheel.
    EXPECT_TRUE(picker()->colorWheelProxy()->isVisible());

    m_controller->undoStack->undo();
    EXPECT_EQ(m_project->materials().size(), materialCount);
    EXPECT_EQ(cap->validMaterials, validBefore);
    EXPECT_NE(stateOf(cap)->material, added);
}

TEST_F(ProjectWindowMaterialTest, ValidMaterialDropsAndRemovals)
{
    const Prax::PartSP cap = openWithCapClicked();
    ASSERT_TRUE(cap);
    const QVector<Prax::MaterialSP> validBefore = cap->validMaterials;
    Prax::MaterialSP outside;
    for (const Prax::MaterialSP &material : m_project->materials())
        if (!validBefore.contains(material))
            outside = material;
    ASSERT_TRUE(outside);

    // A drop adds what the part lacks, once.
    Q_EMIT picker()->materialAdded({outside, validBefore.first()});
    EXPECT_EQ(cap->validMaterials, validBefore + QVector<Prax::MaterialSP>{outside});
    EXPECT_EQ(m_controller->undoStack->text(m_controller->undoStack->count() - 1),
              QStringLiteral("Add Valid Material"));
    EXPECT_TRUE(shownMaterials().contains(outside));

    // Presentation mode: only swatch-editable materials go.
    outside->swatchEditable = false;
    Q_EMIT picker()->materialRemoved(outside);
    EXPECT_TRUE(cap->validMaterials.contains(outside));
    outside->swatchEditable = true;
    // The part wore it: it takes the last one left.
    m_controller->setPartProperty({stateOf(cap)}, QStringLiteral("material"), QStringLiteral("Material"),
                                  QVariant::fromValue(outside), false, nullptr);
    Q_EMIT picker()->materialRemoved(outside);
    EXPECT_EQ(cap->validMaterials, validBefore);
    EXPECT_EQ(stateOf(cap)->material, validBefore.last());
    EXPECT_EQ(m_controller->undoStack->text(m_controller->undoStack->count() - 1),
              QStringLiteral("Remove Valid Material"));
    m_controller->undoStack->undo();
    EXPECT_EQ(stateOf(cap)->material, outside);
    EXPECT_TRUE(cap->validMaterials.contains(outside));
}

// A part whose stored list names one material twice and nothing else (a
// file written elsewhere): a removal takes one of the two, and the part
// keeps wearing the other.
TEST_F(ProjectWindowMaterialTest, RemovingADoubledOnlyValidMaterialKeepsTheOtherOccurrence)
{
    const Prax::PartSP cap = openWithCapClicked();
    ASSERT_TRUE(cap);
    // The editing mode's part list is another view: the part is picked again.
    m_controller->changeEditMode(Prax::kEditingMode);
    click(pointOn(cap));
    ASSERT_EQ(m_window->selectedPartStates().size(), 1);
    const Prax::PartStateSP state = stateOf(cap);
    ASSERT_TRUE(state && state->material);
    const Prax::MaterialSP worn = state->material;
    cap->validMaterials = {worn, worn};
    const int steps = m_controller->undoStack->count();

    Q_EMIT picker()->materialRemoved(worn);
    EXPECT_EQ(cap->validMaterials, QVector<Prax::MaterialSP>({worn}));
    EXPECT_EQ(stateOf(cap)->material, worn);
    ASSERT_EQ(m_controller->undoStack->count(), steps + 1);
    EXPECT_EQ(m_controller->undoStack->text(steps), QStringLiteral("Remove Valid Material"));
    EXPECT_EQ(shownMaterials(), QVector<Prax::MaterialSP>({worn}));

    // Down to one, nothing more goes.
    Q_EMIT picker()->materialRemoved(worn);
    EXPECT_EQ(cap->validMaterials, QVector<Prax::MaterialSP>({worn}));

    m_controller->undoStack->undo();
    m_controller->undoStack->undo();
    EXPECT_EQ(cap->validMaterials, QVector<Prax::MaterialSP>({worn, worn}));
    EXPECT_EQ(stateOf(cap)->material, worn);
}

// In the editing mode a double click on a swatch shows the materials panel
// as its own command does: the other panel on its side goes, the check
// marks follow, and in full screen the controls stop hiding.
TEST_F(ProjectWindowMaterialTest, EditMaterialInTheEditingModeShowsTheMaterialsRow)
{
    const Prax::PartSP cap = openWithCapClicked();
    ASSERT_TRUE(cap);
    // The editing mode's part list is another view: the part is picked again.
    m_controller->changeEditMode(Prax::kEditingMode);
    click(pointOn(cap));
    ASSERT_EQ(m_window->selectedPartStates().size(), 1);
    Vostrek::UI::ActionManager *actions = Vostrek::UI::ActionManager::instance();
    QAction *showMaterials = actions->action(QStringLiteral("vostrek.application.showMaterials"));
    QAction *showLights = actions->action(QStringLiteral("vostrek.application.showLights"));
    ASSERT_TRUE(showMaterials && showLights);
    const auto shown = [this](Prax::ProjectWindow::PanelRow row) { return m_window->panel(row)->isShown(); };
    ASSERT_FALSE(shown(Prax::ProjectWindow::MaterialsRow));
    ASSERT_FALSE(shown(Prax::ProjectWindow::LightsRow));

    // Full screen with no panel: the controls hide after their timer.
    QMetaObject::invokeMethod(m_window.data(), "toggleFullScreen");
    ASSERT_TRUE(m_window->isGuiAutoHide());
    const Prax::MaterialSP other = [&] {
        for (const Prax::MaterialSP &material : cap->validMaterials)
            if (material != stateOf(cap)->material)
                return material;
        return Prax::MaterialSP();
    }();
    ASSERT_TRUE(other);
    QMetaObject::invokeMethod(m_window.data(), "editMaterial", Q_ARG(Prax::MaterialSP, other));
    EXPECT_EQ(stateOf(cap)->material, other);
    EXPECT_TRUE(shown(Prax::ProjectWindow::MaterialsRow));
    EXPECT_TRUE(showMaterials->isChecked());
    EXPECT_FALSE(m_window->isGuiAutoHide());
    EXPECT_FALSE(m_window->hideGuiTimer().isActive());
    QMetaObject::invokeMethod(m_window.data(), "toggleFullScreen");

    // The lights panel shares the right side with it.
    showLights->trigger();
    ASSERT_TRUE(shown(Prax::ProjectWindow::LightsRow));
    EXPECT_FALSE(shown(Prax::ProjectWindow::MaterialsRow));
    QMetaObject::invokeMethod(m_window.data(), "editMaterial", Q_ARG(Prax::MaterialSP, other));
    EXPECT_TRUE(shown(Prax::ProjectWindow::MaterialsRow));
    EXPECT_FALSE(shown(Prax::ProjectWindow::LightsRow));
    EXPECT_TRUE(showMaterials->isChecked());
    EXPECT_FALSE(showLights->isChecked());
    QTest::qWait(400);
    VkTest::saveScreenshot(viewerShot(), QStringLiteral("window-edit-material-editing-mode"));

    // In the presentation mode it only applies the material.
    m_controller->changeEditMode(Prax::kPresentationMode);
    click(pointOn(cap));
    showLights->trigger();
    const bool materialsShown = shown(Prax::ProjectWindow::MaterialsRow);
    const bool lightsShown = shown(Prax::ProjectWindow::LightsRow);
    const Prax::MaterialSP first = cap->validMaterials.first();
    QMetaObject::invokeMethod(m_window.data(), "editMaterial", Q_ARG(Prax::MaterialSP, first));
    EXPECT_EQ(stateOf(cap)->material, first);
    EXPECT_EQ(shown(Prax::ProjectWindow::MaterialsRow), materialsShown);
    EXPECT_EQ(shown(Prax::ProjectWindow::LightsRow), lightsShown);
}

// A drag of the picker's colour wheel hides the selection outline until it
// ends, and each of its steps renders the selected part again, once, and
// no other part nor light.
TEST_F(ProjectWindowMaterialTest, ColourWheelStepsRenderTheSelectedPartOnce)
{
    open(VkUITest::generatedProjectPath());
    ASSERT_FALSE(HasFatalFailure());
    // A part whose material no other part wears: its colour is that part's
    // alone.
    const Prax::LookSP look = m_project->workingLook();
    Prax::PartSP part;
    for (const Prax::PartStateSP &candidate : look->partStates) {
        if (!candidate || !candidate->enabled || !candidate->part || candidate->part->effectiveLocked
            || !candidate->material || candidate->material->swatch)
            continue;
        int wearers = 0;
        for (const Prax::PartStateSP &other : look->partStates)
            if (other && other->effectiveMaterial == candidate->material)
                ++wearers;
        if (wearers == 1 && pointOn(candidate->part) != QPoint(-1, -1)) {
            part = candidate->part;
            break;
        }
    }
    ASSERT_TRUE(part);
    click(pointOn(part));
    const Prax::PartStateSP state = stateOf(part);
    ASSERT_EQ(layer()->renderer()->interactivePart(), state);
    settle();
    ASSERT_EQ(picker()->currentMaterial(), state->material);
    auto *gl = static_cast<QGLWidget *>(viewport());
    gl->repaint();
    EXPECT_TRUE(layer()->overlaysActive());

    Vostrek::UI::ColorWheel *wheel = picker()->colorWheel();
    Q_EMIT wheel->startDragSignal();
    EXPECT_FALSE(layer()->overlaysActive());
    QVector<QColor> colours;
    for (const float hue : {0.05f, 0.6f}) {
        VkTest::LogCapture log("OpenGL.ProjectRenderer");
        Q_EMIT wheel->hsvChanged(hue, 0.7f, 0.8f);
        gl->repaint();
        QStringList stages;
        for (const QString &text : log.texts())
            if (text.contains(QLatin1String("need to render"), Qt::CaseInsensitive)
                || text.startsWith(QLatin1String(" - ")))
                stages.append(text);
        // The output is made again from the new part; the other parts and
        // the lights are kept.
        EXPECT_EQ(stages.join(QLatin1Char('|')).toStdString(), "Need to render:| - interactive part| - filter")
            << "hue " << hue;
        colours.append(state->material->color);
    }
    EXPECT_NE(colours.first(), colours.last());
    Q_EMIT wheel->stopDragSignal();
    EXPECT_TRUE(layer()->overlaysActive());
}

} // namespace
