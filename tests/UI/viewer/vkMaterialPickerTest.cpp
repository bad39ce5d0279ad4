/*
 * Checks a strip of material swatches that lives as an item in a graphics scene: where it places
 * the swatches, divider, add button and colour wheel, and what it reports when it is clicked,
 * stepped through, dropped on or recoloured. Tests fill the picker through setMaterials(), which
 * leaves no swatch current, and then choose one with selectMaterial() or a click. Choices go out
 * as signals, which spies count, while a colour change goes through the controller to the material
 * and comes back to the wheel. The edit mode decides whether the add button shows and which
 * materials get the wheel.
 */
#include <GL/glew.h>

#include "UI/vkUITestSupport.h"
#include "common/vkTestSupport.h"

#include "UI/viewer/vkButtonItem.h"
#include "UI/viewer/vkMaterialPicker.h"
#include "UI/common/vkMimeTypes.h"
#include "UI/models/vkObjectMimeData.h"
#include "UI/controller/vkProjectController.h"
#include "UI/common/vkSharedGLWidget.h"

#include "Model/objects/vkMaterial.h"
#include "Model/project/vkProject.h"
#include "Model/settings/vkSettingsNames.h"

#include "OpenGL/vkScopedGLContext.h"

#include <common/vkLogCapture.h>

#include <vkColorWheel.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsView>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QSettings>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QUndoStack>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Gives new materials named M0, M1 and so on that belong to no project. The same names come back
// at each call, so the tests tell materials apart by pointer. A count of 0 gives an empty list.
QVector<Prax::MaterialSP> makeMaterials(int count, bool swatchEditable = false)
{
    QVector<Prax::MaterialSP> materials;
    for (int i = 0; i < count; ++i) {
        Prax::MaterialSP material(new Prax::Material);
        material->name = QStringLiteral("M%1").arg(i);
        material->swatchEditable = swatchEditable;
        materials.append(material);
    }
    return materials;
}

// The picker in a plain graphics view of 800 x 600 over the generated
// project's controller.
class MaterialPickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        m_project = VkUITest::openProject(m_folder.path(), &error);
        ASSERT_TRUE(m_project) << error.toStdString();
        m_controller = VkUITest::makeController(m_project);
        m_controller->editMode = Prax::kPresentationMode;
        m_view = std::make_unique<QGraphicsView>(&m_scene);
        m_view->resize(800, 600);
        m_scene.setSceneRect(0, 0, 800, 600);
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get(), 20000));
        // An inactive scene takes no mouse events.
        QApplication::setActiveWindow(m_view.get());
        QApplication::processEvents();
        // The picker puts itself into the view's scene. The scene owns it from then on, so the raw
        // pointer is never deleted by the test.
        m_picker = new Prax::MaterialPicker(m_controller.get(), m_view.get());
        ASSERT_EQ(m_picker->scene(), &m_scene);
    }

    void TearDown() override
    {
        // Settings outlive the fixture, so the key is removed here whether or not the test set it.
        // GoogleTest runs TearDown after a failed test body too.
        QSettings().remove(QLatin1String(Prax::SettingsNamesModel::kInputSRGB));
        m_view.reset();
        // Deletes the picker, which was built on the controller and so has to go before it.
        m_scene.clear();
        m_controller.reset();
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        m_project.reset();
    }

    QVector<QPointF> positions() const
    {
        QVector<QPointF> result;
        for (Prax::MaterialItem *item : m_picker->items())
            result.append(item->pos());
        return result;
    }

    QPoint onView(const Prax::MaterialItem *item) const { return m_view->mapFromScene(item->scenePos()); }

    void showAndSettle()
    {
        m_picker->setShown(true);
        // A loaded machine runs the fade late: waited for, not timed.
        ASSERT_TRUE(VkTest::waitUntil([this] { return m_picker->opacity() == 1.0; }));
    }

    QTemporaryDir m_folder;
    QSharedPointer<Prax::Project> m_project;
    std::unique_ptr<Prax::ProjectController> m_controller;
    QGraphicsScene m_scene;
    std::unique_ptr<QGraphicsView> m_view;
    Prax::MaterialPicker *m_picker = nullptr;
};

TEST_F(MaterialPickerTest, LaysOutTheGridByCountAndMode)
{
    // Cells are 48 wide. A row is centred on x 0 unless firstX is given: five swatches start at
    // -96. NaN stands for "not given", because any ordinary number could be a real start, and it
    // has to be tested with isnan() as it never equals itself.
    const auto row = [](int count, double y, double firstX = std::numeric_limits<double>::quiet_NaN()) {
        QVector<QPointF> result;
        const double start = std::isnan(firstX) ? -(count - 1) * 24.0 : firstX;
        for (int i = 0; i < count; ++i)
            result.append(QPointF(start + i * 48.0, y));
        return result;
    };
    // A row holds twelve swatches. With n rows the first lies at y 18 - 24n and the wheel at -128
    // - 24n: one row gives -6 and -152, two give -30 and -176. The rectangle is 12 wider than its
    // cells, 6 on each side: 5 * 48 + 12 is 252.
    const struct {
        const char *name;
        Prax::Mode mode;
        int count;
        QVector<QPointF> expected;
        QRectF rect;
        QPointF wheel;
        bool addShown;
    } cases[] = {
        {"five", Prax::kPresentationMode, 5, row(5, -6), QRectF(-126, -30, 252, 48), QPointF(-60, -152), false},
        {"fourteen", Prax::kPresentationMode, 14, row(12, -30) + row(2, 18), QRectF(-294, -54, 588, 96),
         QPointF(-60, -176), false},
        // A full row keeps an empty row below it.
        {"twelve", Prax::kPresentationMode, 12, row(12, -30), QRectF(-294, -54, 588, 96), QPointF(-60, -176),
         false},
        {"eleven while editing", Prax::kEditingMode, 11, row(11, -6, -264), QRectF(-294, -30, 588, 48),
         QPointF(-60, -152), true},
        {"none", Prax::kPresentationMode, 0, {}, QRectF(), QPointF(-60, -128), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_controller->editMode = c.mode;
        m_picker->setMaterials(makeMaterials(c.count));
        EXPECT_EQ(positions(), c.expected);
        EXPECT_EQ(m_picker->boundingRect(), c.rect);
        EXPECT_EQ(m_picker->colorWheelProxy()->pos(), c.wheel);
        EXPECT_EQ(m_picker->addButton()->isVisibleTo(m_picker), c.addShown);
        EXPECT_FALSE(m_picker->currentMaterial());
        EXPECT_EQ(m_picker->dividerPos(), QPointF(0, 0));
        if (c.addShown) {
            // The add button takes the cell after the last swatch. Eleven swatches and the button
            // are laid out together as a row of twelve from -264, and -264 + 11 * 48 is 264.
            const Prax::ButtonItem *add = m_picker->addButton();
            EXPECT_EQ(add->mapToParent(add->boundingRect().center()), QPointF(264, -6));
        }
    }
}

// A material's name shows in its tool tip as typed, markup and all.
TEST_F(MaterialPickerTest, AToolTipShowsTheNameAsTyped)
{
    QVector<Prax::MaterialSP> materials = makeMaterials(1);
    // Holds a closed tag, an unclosed one and an entity. The tool tip is read back as HTML below,
    // so the name survives only if it was escaped; &amp; has to show as five characters, not as a
    // single ampersand.
    materials[0]->name = QStringLiteral("x<b>y</b>z a<b c &amp;");
    m_picker->setMaterials(materials);
    ASSERT_EQ(m_picker->items().size(), 1);
    QTextDocument shown;
    shown.setHtml(m_picker->items().first()->toolTip());
    EXPECT_EQ(shown.toPlainText(), materials[0]->name);
}

TEST_F(MaterialPickerTest, SwatchEditableMaterialsFollowBehindADivider)
{
    QVector<Prax::MaterialSP> materials = makeMaterials(5);
    for (int i : {0, 2, 4})
        materials[i]->swatchEditable = true;
    m_picker->setMaterials(materials);
    QVector<Prax::MaterialSP> order;
    for (Prax::MaterialItem *item : m_picker->items())
        order.append(item->material());
    // Materials that are not swatch-editable come first, then the editable ones, and both groups
    // keep the order they were given in: 1, 3, then 0, 2, 4.
    EXPECT_EQ(order, QVector<Prax::MaterialSP>({materials[1], materials[3], materials[0], materials[2], materials[4]}));
    // The divider reports the place of the first swatch behind it: the third of five sits at x 0,
    // y -6, and the line is drawn at the left edge of its cell, x -24. A position of 0, 0 means no
    // divider; it cannot be mistaken for this one, as the row does not lie at y 0.
    EXPECT_EQ(m_picker->dividerPos(), QPointF(0, -6));

    // The line runs at x -24 from y -30 to y 15 over the background.
    const QRect rect = m_picker->boundingRect().toRect();
    QImage image(rect.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        // Moves the rectangle's corner, -126, -30, to pixel 0, 0; the lambda below makes the same
        // shift when it reads.
        painter.translate(-rect.topLeft());
        QStyleOptionGraphicsItem option;
        option.rect = rect;
        // Called directly, paint() draws the picker without its child swatches, so column -60
        // shows bare background to compare the line with.
        m_picker->paint(&painter, &option, nullptr);
    }
    const auto at = [&](int x, int y) { return image.pixel(x - rect.left(), y - rect.top()); };
    for (int y = -29; y <= 14; ++y) {
        SCOPED_TRACE(y);
        EXPECT_NE(at(-24, y), at(-60, y));
    }
    EXPECT_EQ(at(-24, 17), at(-60, 17));

    // All of one kind: no divider.
    for (const Prax::MaterialSP &material : materials)
        material->swatchEditable = true;
    m_picker->setMaterials(materials);
    EXPECT_EQ(m_picker->dividerPos(), QPointF(0, 0));
}

TEST_F(MaterialPickerTest, PreviousAndNextWrapAndEmit)
{
    const QVector<Prax::MaterialSP> materials = makeMaterials(3);
    m_picker->setMaterials(materials);
    QSignalSpy selected(m_picker, &Prax::MaterialPicker::materialSelected);

    // No current swatch: nothing.
    m_picker->selectNextMaterial();
    EXPECT_EQ(selected.count(), 0);

    // Choosing a material from code makes it current without a signal; stepping to the next or
    // previous one does emit.
    m_picker->selectMaterial(materials.last());
    EXPECT_EQ(selected.count(), 0);
    EXPECT_TRUE(m_picker->items().last()->isCurrent());
    m_picker->selectNextMaterial();
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.last().at(0).value<Prax::MaterialSP>(), materials.first());
    EXPECT_TRUE(m_picker->items().first()->isCurrent());
    EXPECT_FALSE(m_picker->items().last()->isCurrent());
    m_picker->selectPreviousMaterial();
    ASSERT_EQ(selected.count(), 2);
    EXPECT_EQ(selected.last().at(0).value<Prax::MaterialSP>(), materials.last());

    // A current material outside the grid.
    m_picker->selectMaterial(makeMaterials(1).first());
    // The outside material is also named M0, like the first swatch, but is another object. The
    // step finds no place in the grid to start from, so nothing goes out.
    m_picker->selectNextMaterial();
    EXPECT_EQ(selected.count(), 2);

    // One swatch.
    m_picker->setMaterials(makeMaterials(1));
    m_picker->selectMaterial(m_picker->items().first()->material());
    m_picker->selectNextMaterial();
    m_picker->selectPreviousMaterial();
    EXPECT_EQ(selected.count(), 2);
}

TEST_F(MaterialPickerTest, ClicksOnSwatchesSelectAndAreTraced)
{
    const QVector<Prax::MaterialSP> materials = makeMaterials(4);
    m_picker->setMaterials(materials);
    showAndSettle();
    EXPECT_EQ(m_picker->pos(), QPointF(400, 480));
    QSignalSpy selected(m_picker, &Prax::MaterialPicker::materialSelected);
    QSignalSpy doubleClicked(m_picker, &Prax::MaterialPicker::materialDoubleClicked);
    VkTest::LogCapture log("UI.MaterialPicker");

    Prax::MaterialItem *second = m_picker->items().at(1);
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, onView(second));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.last().at(0).value<Prax::MaterialSP>(), materials.at(1));
    EXPECT_EQ(m_picker->currentMaterial(), materials.at(1));
    EXPECT_TRUE(second->isCurrent());
    // Again: emitted again.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, onView(second));
    EXPECT_EQ(selected.count(), 2);
    // With a modifier a click does nothing.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::ShiftModifier, onView(m_picker->items().at(2)));
    EXPECT_EQ(selected.count(), 2);

    // Qt's double click follows a click on the same swatch.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, onView(m_picker->items().at(3)));
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, onView(m_picker->items().at(3)));
    ASSERT_EQ(doubleClicked.count(), 1);
    EXPECT_EQ(doubleClicked.last().at(0).value<Prax::MaterialSP>(), materials.at(3));

    // The first two entries are the press and release of the first click. 1 is the value of
    // Qt::LeftButton; a release reports the buttons still held down, hence 0.
    ASSERT_GE(log.texts().size(), 2);
    EXPECT_TRUE(log.texts().at(0).startsWith(QStringLiteral("mousePressEvent( button: 1, pos: ("))) << log.texts().at(0).toStdString();
    EXPECT_TRUE(log.texts().at(0).endsWith(QStringLiteral(") )")));
    EXPECT_TRUE(log.texts().at(1).startsWith(QStringLiteral("mouseReleaseEvent( buttons: 0, pos: ("))) << log.texts().at(1).toStdString();
    EXPECT_TRUE(log.messages.at(0).startsWith(QStringLiteral("DEBUG")));
}

TEST_F(MaterialPickerTest, FadesOutAndIn)
{
    m_picker->setMaterials(makeMaterials(2));
    EXPECT_FALSE(m_picker->isVisible());
    showAndSettle();
    EXPECT_TRUE(m_picker->isVisible());
    m_picker->setShown(false);
    // Still visible here, because the item is hidden at the end of the fade and not at its start.
    EXPECT_TRUE(m_picker->isVisible());
    ASSERT_TRUE(VkTest::waitUntil([this] { return !m_picker->isVisible(); }));
    EXPECT_DOUBLE_EQ(m_picker->opacity(), 0.0);
    // Hidden, the grid keeps its swatches.
    EXPECT_EQ(m_picker->items().size(), 2);
}

TEST_F(MaterialPickerTest, ColourWheelShowsAndStoresSRGBColours)
{
    QSettings().setValue(QLatin1String(Prax::SettingsNamesModel::kInputSRGB), true);
    QVector<Prax::MaterialSP> materials = makeMaterials(2);
    const Prax::MaterialSP editable = materials.at(1);
    editable->swatchEditable = true;
    // The stored colour is linear and the wheel shows sRGB: 0.5 becomes 1.055 * 0.5 to the power
    // 1/2.4, less 0.055, which is 0.7354.
    editable->color = QColor::fromRgbF(0.5, 0.0, 0.0);
    m_picker->setMaterials(materials);

    // Presentation mode: the wheel shows for swatch-editable materials only.
    m_picker->selectMaterial(materials.at(0));
    EXPECT_FALSE(m_picker->colorWheelProxy()->isVisibleTo(m_picker));
    m_picker->selectMaterial(editable);
    EXPECT_TRUE(m_picker->colorWheelProxy()->isVisibleTo(m_picker));
    EXPECT_NEAR(m_picker->colorWheel()->value(), 0.7354, 1e-3);
    EXPECT_NEAR(m_picker->colorWheel()->saturation(), 1.0, 1e-3);

    QSignalSpy wheelChanges(m_picker->colorWheel(), &Vostrek::UI::ColorWheel::hsvChanged);
    // The test emits the signal in place of a user's turn of the wheel. Going the other way, (0.5
    // + 0.055) / 1.055 to the power 2.4 stores 0.2140. The emission does not move the wheel
    // itself, so the 0.5 it shows below comes from the stored colour converted back.
    Q_EMIT m_picker->colorWheel()->hsvChanged(0.0f, 1.0f, 0.5f);
    EXPECT_NEAR(editable->color.redF(), 0.2140, 1e-3);
    EXPECT_NEAR(editable->color.greenF(), 0.0, 1e-3);
    ASSERT_EQ(m_controller->undoStack->count(), 1);
    EXPECT_EQ(m_controller->undoStack->text(0), QStringLiteral("Change Colour"));
    // The stored colour came back to the wheel without a report of its own.
    EXPECT_NEAR(m_picker->colorWheel()->value(), 0.5, 1e-3);
    // The one signal counted is the test's own. A second would mean that updating the wheel
    // reports a change, which would write the colour again.
    EXPECT_EQ(wheelChanges.count(), 1);

    // Editing mode: every current material has the wheel.
    m_controller->changeEditMode(Prax::kEditingMode);
    m_picker->selectMaterial(materials.at(0));
    EXPECT_TRUE(m_picker->colorWheelProxy()->isVisibleTo(m_picker));
    EXPECT_EQ(m_picker->currentMaterial(), materials.at(0));
}

TEST_F(MaterialPickerTest, NewSwatchesWithoutACurrentMaterialTakeTheWheelAway)
{
    // Editing: every current material has the wheel.
    m_controller->changeEditMode(Prax::kEditingMode);
    const QVector<Prax::MaterialSP> materials = makeMaterials(3);
    m_picker->setMaterials(materials);
    m_picker->selectMaterial(materials.at(0));
    ASSERT_TRUE(m_picker->colorWheelProxy()->isVisibleTo(m_picker));

    // Parts without a common material selected: new swatches, none current.
    m_picker->setMaterials(materials);
    m_picker->selectMaterial(Prax::MaterialSP());
    EXPECT_FALSE(m_picker->currentMaterial());
    EXPECT_FALSE(m_picker->colorWheelProxy()->isVisibleTo(m_picker));
    const QColor before = materials.at(0)->color;
    // The wheel is hidden but can still emit. With no current material there is nothing to write
    // to, so neither the colour nor the undo stack may change.
    Q_EMIT m_picker->colorWheel()->hsvChanged(0.5f, 1.0f, 1.0f);
    EXPECT_EQ(materials.at(0)->color, before);
    EXPECT_EQ(m_controller->undoStack->count(), 0);

    // The same material current again brings the wheel back.
    m_picker->setMaterials(materials);
    m_picker->selectMaterial(materials.at(1));
    EXPECT_TRUE(m_picker->colorWheelProxy()->isVisibleTo(m_picker));
}

TEST_F(MaterialPickerTest, TakesDropsOfThisProjectsMaterialsOnly)
{
    // Hidden items eat their events.
    m_picker->setShown(true);
    QSignalSpy added(m_picker, &Prax::MaterialPicker::materialAdded);
    // Listed out of project order, so the comparison at the end also shows that the order of the
    // dragged list is kept. The events do not own their data, so it is declared outside the loop.
    const QVector<Prax::MaterialSP> own = {m_project->materials().at(1), m_project->materials().at(0)};
    const QString format = QString::fromLatin1(Prax::kMimeTypeMaterials);
    Prax::ObjectMimeData<Prax::MaterialSP> ownData(own, format);
    // Carries the same MIME format as the project's own data, so the refusal has to rest on the
    // materials themselves.
    Prax::ObjectMimeData<Prax::MaterialSP> foreignData(makeMaterials(1), format);
    QMimeData text;
    text.setText(QStringLiteral("Ocean Blue"));

    const struct {
        const char *name;
        const QMimeData *data;
        Qt::DropAction action;
        int emitted;
    } cases[] = {
        {"this project's materials", &ownData, Qt::CopyAction, 1},
        {"another project's material", &foreignData, Qt::IgnoreAction, 0},
        {"text", &text, Qt::IgnoreAction, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        added.clear();
        QGraphicsSceneDragDropEvent move(QEvent::GraphicsSceneDragMove);
        move.setMimeData(c.data);
        move.setPossibleActions(Qt::CopyAction | Qt::MoveAction);
        m_scene.sendEvent(m_picker, &move);
        // The event is accepted in each case, so a refusal shows in the drop action and not in the
        // accepted flag. Of the two actions offered, the picker takes the copy.
        EXPECT_TRUE(move.isAccepted());
        EXPECT_EQ(move.dropAction(), c.action);
        QGraphicsSceneDragDropEvent drop(QEvent::GraphicsSceneDrop);
        drop.setMimeData(c.data);
        drop.setPossibleActions(Qt::CopyAction | Qt::MoveAction);
        m_scene.sendEvent(m_picker, &drop);
        EXPECT_TRUE(drop.isAccepted());
        ASSERT_EQ(added.count(), c.emitted);
        if (c.emitted) {
            EXPECT_EQ(added.first().at(0).value<QVector<Prax::MaterialSP>>(), own);
        }
    }
}

} // namespace
