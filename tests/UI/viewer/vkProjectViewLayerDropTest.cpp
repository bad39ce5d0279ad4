/*
 * Sends drag and drop events to the viewport of a shown project window and checks what they do to
 * the project, the undo stack and the hovered part. The fixture opens a private copy of the
 * generated project and, once the window is exposed and its events are handled, measures a viewer
 * point on the part named Cap. The tests take drag data from the controller's item models, or
 * build it by hand for files, and pass it to drag(), which sends enter, move and then drop or
 * leave. They compare materials, valid materials and step counts with values noted before the
 * drag.
 */
#include <GL/glew.h>

#include "UI/vkTestApplication.h"
#include "UI/vkUITestSupport.h"

#include "UI/common/vkSharedGLWidget.h"
#include "UI/controller/vkProjectController.h"
#include "UI/models/vkTexturesObjectModel.h"
#include "UI/models/vkTreeObjectModel.h"
#include "UI/models/vkTreeSelection.h"
#include "UI/models/vkZarnObjectModel.h"
#include "UI/viewer/vkProjectViewLayer.h"
#include "UI/viewer/vkProjectViewer.h"
#include "UI/window/vkProjectWindow.h"

#include "Model/documents/vkXMLProjectReader.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkTreeObjectNode.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/project/vkProject.h"
#include "Model/settings/vkSettingsNames.h"

#include "OpenGL/vkScopedGLContext.h"

#include <common/vkLogCapture.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <QUrl>

#include <memory>

namespace {

// Works in two stages on one object: open() on the path, then an XMLProjectReader whose error
// state is asked right after it is built. A failure in either stage returns a null pointer, so
// callers test the pointer first and then print the text in error. The error pointer is
// dereferenced without a check and must not be null.
QSharedPointer<Prax::Project> openCopy(const QString &path, QString *error)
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

// Drags onto the viewer of a project window, with the drag data its own
// item models make when a drag starts from them.
class ProjectViewLayerDropTest : public ::testing::Test
{
protected:
    // Each ASSERT leaves SetUp at the first failure; GoogleTest then skips the test body but still
    // runs TearDown, which therefore has to cope with members that were never filled.
    void SetUp() override
    {
        ASSERT_TRUE(VkTest::applicationController());
        sharedGLWidget();
        ASSERT_TRUE(m_folder.isValid());
        m_path = m_folder.filePath(QStringLiteral("Project.pxi"));
        ASSERT_TRUE(QFile::copy(VkUITest::generatedProjectPath(), m_path));
        // QFile::copy hands the source's permissions on to the copy, so a read-only generated
        // project would give a read-only copy. Read and write for the owner are set explicitly.
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QString error;
        m_project = openCopy(m_path, &error);
        ASSERT_TRUE(m_project) << error.toStdString();
        m_controller = new Prax::ProjectController;
        ASSERT_TRUE(m_controller->setProject(m_project, nullptr, &error)) << error.toStdString();
        m_window = new Prax::ProjectWindow;
        ASSERT_TRUE(m_window->initialise(m_controller, nullptr));
        m_window->resize(1280, 800);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.data(), 20000));
        QApplication::setActiveWindow(m_window.data());
        QApplication::processEvents();
        m_cap = partNamed(QStringLiteral("Cap"));
        ASSERT_TRUE(m_cap);
        // Measured once, for the window size and view transform of this moment. A test that
        // resizes the window or pans the view has to call pointOn() again.
        m_onCap = pointOn(m_cap);
        ASSERT_NE(m_onCap, QPoint(-1, -1));
    }

    void TearDown() override
    {
        QSettings().remove(QLatin1String(Prax::SettingsNamesUI::kWindowGeometry));
        // The window goes before the project it shows. If SetUp stopped early the QPointer is null
        // and the delete does nothing.
        delete m_window.data();
        // The scope lasts until the end of the function, so both the release of the project and
        // the clearing of the texture cache run inside it.
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        m_project.reset();
        Prax::ProjectTextureManager::Instance()->clearTextureCache();
    }

    // Follows window, viewer and layer without null checks, so it can be used only after SetUp has
    // initialised the window.
    Prax::ProjectViewLayer *layer() const { return m_window->viewer()->viewLayer(); }
    QWidget *viewport() const { return m_window->viewer()->viewport(); }

    // The first part with the name wins, and a null pointer means there is none.
    Prax::PartSP partNamed(const QString &name) const
    {
        for (const Prax::PartSP &part : m_project->m_parts)
            if (part->name == name)
                return part;
        return {};
    }

    Prax::PartStateSP capState() const { return m_project->workingLook()->stateForPart(m_cap); }

    // A viewer point well inside the part, as the object-ID picture has it.
    QPoint pointOn(const Prax::PartSP &part) const
    {
        // The picture carries part numbers in its red channel: the index in m_parts plus one,
        // which leaves 0 for pixels without a part. A part from another project would give indexOf
        // -1, thus number 0, and match the background.
        const QImage picture = layer()->objectIDImage();
        const int id = m_project->m_parts.indexOf(part) + 1;
        // Tries the widest margin first: with m = 3 a pixel counts only if the whole 7 x 7 block
        // around it belongs to the part, then 5 x 5, 3 x 3 and at last the single pixel. The
        // margin keeps the point on the part when the mapping below rounds it.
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
                        // Picture rows run down from the top while the view transform works with y
                        // up, so the row is flipped before mapping and the result is flipped again
                        // for the viewport. In a picture 100 rows high, row 20 enters the
                        // transform as 79.
                        const QPointF view =
                            layer()->viewTransform.matrix().map(QPointF(x, picture.height() - 1 - y));
                        return QPoint(qRound(view.x()), int(layer()->size().height()) - qRound(view.y()));
                    }
        }
        return QPoint(-1, -1);
    }

    // A viewer point over no part.
    QPoint offAnyPart() const { return QPoint(3, 3); }

    // The controller is a parameter so that a test can start the drag from another project's
    // model. The model's mimeData() returns a new object that belongs to the caller, hence the
    // unique_ptr.
    std::unique_ptr<QMimeData> materialDrag(Prax::ProjectController *controller,
                                            const QVector<Prax::MaterialSP> &materials) const
    {
        QModelIndexList indexes;
        for (const Prax::MaterialSP &material : materials)
            indexes.append(Prax::findTreeIndex<Prax::MaterialSP>(controller->materialsModel, material));
        return std::unique_ptr<QMimeData>(controller->materialsModel->mimeData(indexes));
    }

    std::unique_ptr<QMimeData> textureDrag(const Prax::TextureSP &texture) const
    {
        return std::unique_ptr<QMimeData>(
            m_controller->texturesModel->mimeData({m_controller->texturesModel->indexOfObject(texture)}));
    }

    // Enter, move to the point and drop; the action the last move set.
    Qt::DropAction drag(const QMimeData *data, const QPoint &at, bool drop = true)
    {
        // The events go straight to the viewport and are handled before sendEvent returns, so no
        // real drag loop runs. The data is only borrowed and has to outlive the call.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &move);
        // A move event keeps a drop action even when nobody accepts it, so a refused move is
        // reported as IgnoreAction explicitly.
        const Qt::DropAction action = move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
        // Has to be read between the move and the end of the drag, because the tests expect the
        // hovered part to be cleared by a drop as well as by a leave.
        m_hoveredWhileMoving = layer()->hoveredPart();
        if (drop) {
            // Sent even after a refused move, so the tests that count undo steps afterwards also
            // cover a drop nobody agreed to.
            QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport(), &event);
        } else {
            QDragLeaveEvent leave;
            QApplication::sendEvent(viewport(), &leave);
        }
        return action;
    }

    QTemporaryDir m_folder;
    QString m_path;
    QSharedPointer<Prax::Project> m_project;
    // QPointer does not own its object; it turns null when the object is deleted.
    QPointer<Prax::ProjectController> m_controller;
    QPointer<Prax::ProjectWindow> m_window;
    Prax::PartSP m_cap;
    // The hovered part as the last drag() saw it after its move, null when nothing was
    // highlighted.
    Prax::PartSP m_hoveredWhileMoving;
    QPoint m_onCap;
};

TEST_F(ProjectViewLayerDropTest, TwoMaterialsGiveTwoStepsThatUndoTheirValidMaterialsToo)
{
    // Both materials have to be new to the part, otherwise the valid list would not grow by two
    // and the comparisons below would prove nothing.
    QVector<Prax::MaterialSP> newcomers;
    for (const Prax::MaterialSP &material : m_project->m_materials)
        if (!m_cap->validMaterials.contains(material) && newcomers.size() < 2)
            newcomers.append(material);
    ASSERT_EQ(newcomers.size(), 2);
    const Prax::MaterialSP before = capState()->material;
    const QVector<Prax::MaterialSP> validBefore = m_cap->validMaterials;
    // The count before the drop is also the index of the first new command: with 4 steps before,
    // the two drops are found at 4 and 5.
    const int steps = m_controller->undoStack->count();

    const std::unique_ptr<QMimeData> data = materialDrag(m_controller.data(), newcomers);
    EXPECT_EQ(drag(data.get(), m_onCap), Qt::CopyAction);
    EXPECT_EQ(m_hoveredWhileMoving, m_cap);
    EXPECT_FALSE(layer()->hoveredPart());

    ASSERT_EQ(m_controller->undoStack->count(), steps + 2);
    EXPECT_EQ(m_controller->undoStack->text(steps), QStringLiteral("Drop Material"));
    EXPECT_EQ(m_controller->undoStack->text(steps + 1), QStringLiteral("Drop Material"));
    // The materials are applied in the order of the drag, so the second one stays on the part
    // while both are appended to its valid list.
    EXPECT_EQ(capState()->material, newcomers.at(1));
    EXPECT_EQ(m_cap->validMaterials, validBefore + newcomers);

    // Each undo has to take back the material and its entry in the valid list together, the second
    // material first.
    m_controller->undoStack->undo();
    EXPECT_EQ(capState()->material, newcomers.at(0));
    EXPECT_EQ(m_cap->validMaterials, validBefore + QVector<Prax::MaterialSP>{newcomers.at(0)});
    m_controller->undoStack->undo();
    EXPECT_EQ(capState()->material, before);
    EXPECT_EQ(m_cap->validMaterials, validBefore);
    // Leaves the part with the first newcomer, a material other than the one dropped next, so that
    // the next drop has something to change.
    m_controller->undoStack->redo();
    EXPECT_EQ(capState()->material, newcomers.at(0));

    // A material the part already lists changes only the material.
    const Prax::MaterialSP listed = validBefore.value(0);
    ASSERT_TRUE(listed);
    const std::unique_ptr<QMimeData> again = materialDrag(m_controller.data(), {listed});
    drag(again.get(), m_onCap);
    EXPECT_EQ(capState()->material, listed);
    EXPECT_EQ(m_cap->validMaterials, validBefore + QVector<Prax::MaterialSP>{newcomers.at(0)});
}

TEST_F(ProjectViewLayerDropTest, ForeignMaterialsAndDragsOffAnyPartAreRefused)
{
    // The same project opened a second time: equal names, other objects.
    QTemporaryDir otherFolder;
    const QString otherPath = otherFolder.filePath(QStringLiteral("Other.pxi"));
    ASSERT_TRUE(QFile::copy(VkUITest::generatedProjectPath(), otherPath));
    QString error;
    const QSharedPointer<Prax::Project> other = openCopy(otherPath, &error);
    ASSERT_TRUE(other) << error.toStdString();
    std::unique_ptr<Prax::ProjectController> otherController(new Prax::ProjectController);
    ASSERT_TRUE(otherController->setProject(other, nullptr, &error)) << error.toStdString();

    const Prax::MaterialSP before = capState()->material;
    const int steps = m_controller->undoStack->count();
    // The material comes from the other project's own model. It has an equal counterpart here by
    // name, so a refusal shows that names do not decide.
    const std::unique_ptr<QMimeData> foreign = materialDrag(otherController.get(), {other->m_materials.first()});
    EXPECT_EQ(drag(foreign.get(), m_onCap), Qt::IgnoreAction);
    EXPECT_FALSE(m_hoveredWhileMoving);

    // The same drag data is used for the refused drag beside the parts, the accepted hover and the
    // locked part, so only the target differs.
    const std::unique_ptr<QMimeData> own = materialDrag(m_controller.data(), {m_project->m_materials.first()});
    EXPECT_EQ(drag(own.get(), offAnyPart()), Qt::IgnoreAction);
    // Hovered and left without a drop.
    EXPECT_EQ(drag(own.get(), m_onCap, false), Qt::CopyAction);
    EXPECT_FALSE(layer()->hoveredPart());

    // Swatches are not taken over the viewer, and a locked part takes nothing.
    const std::unique_ptr<QMimeData> swatches(m_controller->swatchesModel->mimeData(
        {m_controller->swatchesModel->index(0, 0)}));
    ASSERT_TRUE(swatches);
    EXPECT_EQ(drag(swatches.get(), m_onCap), Qt::IgnoreAction);
    // Set directly on the part and put back below, which keeps the undo stack out of it.
    m_cap->effectiveLocked = true;
    EXPECT_EQ(drag(own.get(), m_onCap), Qt::IgnoreAction);
    EXPECT_FALSE(m_hoveredWhileMoving);
    m_cap->effectiveLocked = false;

    // One check for all the drags above: none of them, the accepted hover included, may leave a
    // step or change the material.
    EXPECT_EQ(m_controller->undoStack->count(), steps);
    EXPECT_EQ(capState()->material, before);
    otherController.reset();
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
}

// Over a collapsed group the group is the target: the material goes on the
// group's state, which its parts then wear, in one step that undoes whole.
TEST_F(ProjectViewLayerDropTest, AMaterialDroppedOnACollapsedGroupGoesOnTheGroupsState)
{
    // Cap has to sit directly in a group, since its parent node supplies the group that is
    // collapsed.
    Prax::Project::PartTree *capNode = Prax::Project::PartTree::findNode(m_project->partTree(), m_cap.data());
    ASSERT_TRUE(capNode && capNode->parent && capNode->parent->groupObject);
    const Prax::PartGroupSP group = capNode->parent->groupObject;
    // Done before the steps are counted, so the count below covers the drop alone, whatever
    // collapsing adds.
    m_controller->collapseParts({group}, false);
    ASSERT_TRUE(group->collapsed);
    const Prax::PartStateSP groupState = m_project->workingLook()->stateForPart(group);
    ASSERT_TRUE(groupState);
    // Makes sure that the state looked up is one of the look's group states, as the later checks
    // tell it apart from the state of the part.
    ASSERT_TRUE(m_project->workingLook()->partGroupStates.contains(groupState));
    Prax::MaterialSP dropped;
    // The material must differ from what the group and the part have now and must be new to the
    // group's valid list; otherwise the drop could pass unnoticed. There is no break, so the last
    // match is used.
    for (const Prax::MaterialSP &material : m_project->m_materials)
        if (material != groupState->material && material != capState()->material
            && !group->validMaterials.contains(material))
            dropped = material;
    ASSERT_TRUE(dropped);
    const Prax::MaterialSP groupBefore = groupState->material;
    const Prax::MaterialSP capBefore = capState()->material;
    const QVector<Prax::MaterialSP> groupValidBefore = group->validMaterials;
    const QVector<Prax::MaterialSP> capValidBefore = m_cap->validMaterials;
    const int steps = m_controller->undoStack->count();

    const std::unique_ptr<QMimeData> data = materialDrag(m_controller.data(), {dropped});
    EXPECT_EQ(drag(data.get(), m_onCap), Qt::CopyAction);
    EXPECT_EQ(m_hoveredWhileMoving, Prax::PartSP(group));
    EXPECT_FALSE(layer()->hoveredPart());
    ASSERT_EQ(m_controller->undoStack->count(), steps + 1);
    EXPECT_EQ(m_controller->undoStack->text(steps), QStringLiteral("Drop Material"));
    EXPECT_EQ(groupState->material, dropped);
    EXPECT_EQ(group->validMaterials, groupValidBefore + QVector<Prax::MaterialSP>{dropped});
    EXPECT_EQ(capState()->material, capBefore) << "the part's own state is left alone";
    EXPECT_EQ(m_cap->validMaterials, capValidBefore);
    EXPECT_EQ(capState()->effectiveMaterial, dropped) << "the part wears its collapsed group's material";

    m_controller->undoStack->undo();
    EXPECT_EQ(groupState->material, groupBefore);
    EXPECT_EQ(group->validMaterials, groupValidBefore);
    // Asks only that the dropped material is no longer worn, without fixing which one replaces it.
    EXPECT_NE(capState()->effectiveMaterial, dropped);
}

TEST_F(ProjectViewLayerDropTest, ATextureGoesOnThePartsMaterialInOneStep)
{
    const Prax::MaterialSP material = capState()->material;
    ASSERT_TRUE(material);
    Prax::TextureSP texture;
    // The texture must differ from the current one, or the change would not show. As the loop has
    // no break, the last candidate is taken.
    for (const Prax::TextureSP &candidate : m_project->m_textures)
        if (candidate->identifier != 0 && candidate != material->texture)
            texture = candidate;
    ASSERT_TRUE(texture);
    const int steps = m_controller->undoStack->count();

    const std::unique_ptr<QMimeData> data = textureDrag(texture);
    EXPECT_EQ(drag(data.get(), m_onCap), Qt::CopyAction);
    ASSERT_EQ(m_controller->undoStack->count(), steps + 1);
    EXPECT_EQ(m_controller->undoStack->text(steps), QStringLiteral("Change Texture"));
    EXPECT_EQ(material->texture, texture);
    // The texture is exchanged inside the material, so the state still points to the same material
    // object.
    EXPECT_EQ(capState()->material, material);
    EXPECT_FALSE(layer()->hoveredPart());

    // A state without a material of its own takes nothing.
    capState()->material.reset();
    const std::unique_ptr<QMimeData> second = textureDrag(m_project->m_textures.first());
    drag(second.get(), m_onCap);
    EXPECT_EQ(m_controller->undoStack->count(), steps + 1);
    // Put back by hand, because the reset above went past the undo stack as well.
    capState()->material = material;
}

TEST_F(ProjectViewLayerDropTest, FilesAreOnlyLoggedWithoutUserInformation)
{
    // Has to exist before the drag, since it gathers the messages logged while it is alive.
    VkTest::LogCapture log("UI.ProjectController");
    const int steps = m_controller->undoStack->count();
    const Prax::MaterialSP before = capState()->material;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/one.png")), QUrl::fromLocalFile(QStringLiteral("/tmp/two.jpg")),
                  QUrl(QStringLiteral("https://someone:pw@example.com/three.png?key=1"))});
    // The point lies on no part and the drag is still accepted: files, unlike materials, need no
    // part under them.
    EXPECT_EQ(drag(&data, offAnyPart()), Qt::CopyAction);
    // Compares the whole list, so order counts and an extra message fails too. The third entry has
    // lost the user name, password and query that its URL carried into the drag.
    EXPECT_EQ(log.messages, QStringList({QStringLiteral("INFO Importing file:///tmp/one.png"),
                                         QStringLiteral("INFO Importing file:///tmp/two.jpg"),
                                         QStringLiteral("INFO Importing https://example.com/three.png")}));
    EXPECT_EQ(m_controller->undoStack->count(), steps);
    EXPECT_EQ(capState()->material, before);
    EXPECT_FALSE(layer()->hoveredPart());
}

} // namespace
