/*
 * Checks how the view layer turns a viewer position into a part through the object-ID picture, and
 * what clicks, drags and hovering make of that pick. SyntheticPickTest gives a layer without a
 * viewer hand-made pictures, so that lens distortion, view transform and collapsed groups can be
 * checked against known pixels. ViewerPickTest shows a real viewer, lets the layer render its
 * picture and sends mouse events to the viewport. In both, a pixel's red value is the part's index
 * in m_parts plus one, and picture rows run from the top while the view transform has y up. Both
 * fixtures release the layer or viewer first, then the controller, then the project inside a GL
 * scope.
 */
#include <GL/glew.h>

#include "UI/vkUITestSupport.h"

#include "UI/viewer/vkPanZoomLayer.h"
#include "UI/controller/vkProjectController.h"
#include "UI/viewer/vkProjectViewLayer.h"
#include "UI/viewer/vkProjectViewer.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/viewer/vkViewerHandle.h"

#include "Model/effects/vkEffect.h"
#include "Model/effects/vkEffectLibrary.h"
#include "Model/effects/vkEffectRegistry.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkTreeObjectNode.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/project/vkProject.h"

#include "OpenGL/vkScopedGLContext.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// Returns the first part with the name, or a null pointer, which callers have to check before they
// look for it in the picture.
Prax::PartSP partNamed(const QSharedPointer<Prax::Project> &project, const QString &name)
{
    for (const Prax::PartSP &part : project->m_parts)
        if (part->name == name)
            return part;
    return {};
}

// Searches depth first and tests a node before its children, so of two nested groups with one name
// the outer is found. A null node ends the search with a null pointer.
Prax::PartGroupSP groupNamed(Prax::Project::PartTree *node, const QString &name)
{
    if (!node)
        return {};
    // Item nodes stand for parts and are passed over here; the search still goes on into the
    // children of every node that does not match.
    if (!node->isItem && node->groupObject && node->groupObject->name == name)
        return node->groupObject;
    for (Prax::Project::PartTree *child : node->children)
        if (Prax::PartGroupSP found = groupNamed(child, name))
            return found;
    return {};
}

// A handle that takes every press and records what reaches it.
class GrabbingHandle : public Prax::ViewerHandle
{
public:
    // Counts the press before deciding on it, so a test can tell a handle that was asked and
    // declined from one that was never asked.
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override
    {
        ++presses;
        event->setAccepted(takes);
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent *) override { ++moves; }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *) override { ++releases; }
    // Decides whether a press is accepted; a test may switch it between two presses.
    bool takes = true;
    int presses = 0;
    int moves = 0;
    int releases = 0;
};

// A layer on its own (no scene) over the generated project, 1000 x 1000
// with the identity transform, reading a made-up object-ID picture.
class SyntheticPickTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        m_project = VkUITest::openProject(m_folder.path(), &error);
        ASSERT_TRUE(m_project) << error.toStdString();
        // The cases use the parts at index 0 and 2, so three parts are the least the project may
        // have.
        ASSERT_GE(m_project->m_parts.size(), 3);
        m_controller = VkUITest::makeController(m_project);
        // The layer gets the controller as a plain pointer and is therefore released before it in
        // TearDown.
        m_layer = std::make_unique<Prax::ProjectViewLayer>(m_controller.get());
        m_layer->resize(1000, 1000);
        m_layer->viewTransform.setTransform(QVector2D(0, 0), QVector2D(1, 1), 0);

        // Column 695 and 750 of row 499 (image row 500 counted from the
        // bottom), which the layer's row 499 shows; part 200 does not
        // exist.
        QImage picture(1000, 1000, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so it is cleared to 0, the number for no part,
        // before single pixels are set. The red values 3 and 1 then stand for m_parts.at(2) and
        // m_parts.at(0).
        picture.fill(qRgba(0, 0, 0, 0));
        picture.setPixel(695, 499, qRgba(3, 0, 0, 255));
        picture.setPixel(750, 499, qRgba(1, 0, 0, 255));
        picture.setPixel(100, 899, qRgba(200, 0, 0, 255));
        // Only kept here, not given to the layer, so that a test can first look at a layer without
        // a picture.
        m_picture = picture;
    }

    void TearDown() override
    {
        m_layer.reset();
        m_controller.reset();
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        m_project.reset();
    }

    // An ASSERT in here ends only this helper; the calling test carries on, with the failure
    // recorded.
    void setLensDistortion(float k)
    {
        Prax::readAllEffectFiles();
        const Prax::FilterSP filter(new Prax::Filter);
        const Prax::EffectSP lens = Prax::EffectRegistry::Instance()->createEffect(QStringLiteral("lens"));
        ASSERT_TRUE(lens);
        lens->setProperty(QStringLiteral("uLensDistortion"), k);
        // Each call builds a new filter with this one effect, so values do not add up from call to
        // call and a k of 0 really removes the distortion.
        filter->effects = {lens};
        m_layer->setFilter(filter);
        m_layer->updateLensDistortion();
        // Confirms that the layer took the value from the effect. Without this check, a lens that
        // was ignored would show up only as puzzling pick results.
        ASSERT_FLOAT_EQ(m_layer->lensDistortion(), k);
    }

    QTemporaryDir m_folder;
    QSharedPointer<Prax::Project> m_project;
    std::unique_ptr<Prax::ProjectController> m_controller;
    std::unique_ptr<Prax::ProjectViewLayer> m_layer;
    QImage m_picture;
};

TEST_F(SyntheticPickTest, PicksThroughTheLensMapping)
{
    // Nothing is picked before the first picture.
    EXPECT_FALSE(m_layer->pickPart(QPointF(750, 499)));
    m_layer->setObjectIDImage(m_picture);

    const Prax::PartSP first = m_project->m_parts.at(0);
    const Prax::PartSP third = m_project->m_parts.at(2);
    // With no lens, position (750, 499) is view row 1000 - 1 - 499 = 500 and reads the pixel set
    // for part one. With k 0.5 the same position reads column 695 and gives part three. The
    // positions with -3 fall outside the picture, where a null part is expected and no pixel may
    // be read.
    const struct {
        const char *name;
        float k;
        QPointF position;
        Prax::PartSP expected;
    } cases[] = {
        {"no lens reads the pixel itself", 0.0f, QPointF(750, 499), first},
        {"k 0.5 reads column 695", 0.5f, QPointF(750, 499), third},
        {"anywhere inside the pixel", 0.0f, QPointF(750.9, 499.9), first},
        {"the row below is another pixel", 0.0f, QPointF(750, 500), Prax::PartSP()},
        {"a number beyond the parts", 0.0f, QPointF(100, 899), Prax::PartSP()},
        {"background", 0.0f, QPointF(500, 500), Prax::PartSP()},
        {"left of the picture", 0.0f, QPointF(-3, 500), Prax::PartSP()},
        {"above the picture", 0.0f, QPointF(750, -3), Prax::PartSP()},
    };
    // The distortion is set anew for each case, as the layer keeps the value of the one before.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setLensDistortion(c.k);
        EXPECT_EQ(m_layer->pickPart(c.position), c.expected);
    }
}

TEST_F(SyntheticPickTest, ViewTransformMapsThePositionIntoTheImage)
{
    m_layer->setObjectIDImage(m_picture);
    // Twice the size, shifted: image pixel (750, 500) covers view x 1510
    // and 1511 and view y 1020 and 1021 (y up), which are the item rows
    // 1000 - 1 - 1020 and above (item y runs down from the layer's top).
    m_layer->viewTransform.setTransform(QVector2D(10, 20), QVector2D(2, 2), 0);
    // The item y is 1000 - 1 - 1020 = -21, above the layer's top edge, and x lies beyond its width
    // of 1000. The pick depends on the transform and the picture alone and is not limited to the
    // layer's rectangle.
    EXPECT_EQ(m_layer->pickPart(QPointF(1510, 1000 - 1 - 1020)), m_project->m_parts.at(0));
    EXPECT_EQ(m_layer->pickPart(QPointF(1511, 1000 - 1 - 1021)), m_project->m_parts.at(0));
    // One item row further down is view row 1019, and (1019 - 20) / 2 = 499.5 falls into image row
    // 499, which is empty.
    EXPECT_FALSE(m_layer->pickPart(QPointF(1510, 1000 - 1020)));
    // Without the transform this position would be near the marked pixel. With it, (750 - 10) / 2
    // = 370 and (499 - 20) / 2 = 239.5 lead to background.
    EXPECT_FALSE(m_layer->pickPart(QPointF(750, 500)));
}

TEST_F(SyntheticPickTest, CentreAndCornerKeepTheirPlaceForEveryK)
{
    m_layer->setObjectIDImage(m_picture);
    // The negative value bends the picture the other way, and 0 stands for no lens at all.
    for (float k : {0.0f, 0.5f, -0.3f, 1.0f}) {
        SCOPED_TRACE(k);
        setLensDistortion(k);
        for (const QPoint fixed : {QPoint(500, 500), QPoint(0, 0)}) {
            // distortPoint() changes its argument in place, so every check starts from a fresh
            // copy.
            QPoint pixel = fixed;
            m_layer->distortPoint(pixel);
            EXPECT_EQ(pixel, fixed);
        }
    }
    setLensDistortion(0.5f);
    QPoint pixel(750, 500);
    m_layer->distortPoint(pixel);
    // The point moves from 250 to 195 pixels right of the centre and stays on the centre row.
    // Column 695 is the one that the k 0.5 case of the lens test reads.
    EXPECT_EQ(pixel, QPoint(695, 500));
}

// Groups are expanded first because a collapsed group would be picked in place of its parts and
// spoil the comparison. The picture uses the numbers 1 to 8, so the project has to have at least
// eight parts.
TEST_F(SyntheticPickTest, EveryViewerPixelPicksThePicturePixelItShows)
{
    // An 8 x 6 picture whose pixels all differ from their neighbours, also
    // diagonally.
    for (Prax::PartGroupSP group : m_project->m_partGroups)
        group->collapsed = false;
    const int w = 8;
    const int h = 6;
    QImage picture(w, h, QImage::Format_ARGB32);
    // The number 1 + (x + 2y) % 8 changes by 1 sideways, by 2 up or down and by 1 or 3 diagonally,
    // never by a multiple of 8. A pick that is off by one pixel in any direction therefore finds
    // another part. Pixel (3, 2) gets 1 + 7 % 8 = 8.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.setPixel(x, y, qRgba(1 + (x + 2 * y) % 8, 0, 0, 255));
    m_layer->setObjectIDImage(picture);

    // The picture pixel a viewer pixel shows: the layer draws the image
    // with y up, so image pixel (i, j) covers view x from tx + i × s and
    // view y from ty + j × s, s pixels each, and view row r (y up) is
    // layer row H - 1 - r (y down); picture row 0 is the image's top.
    const struct {
        // The shifted cases leave a border on all four sides where nothing may be picked. In the
        // first, the picture covers view columns 5 to 12 of 20 and view rows 4 to 9 of 16.
        const char *name;
        QSize layer;
        float scale;
        QVector2D translation;
    } cases[] = {
        {"one to one", QSize(8, 6), 1.0f, QVector2D(0, 0)},
        {"one to one, shifted", QSize(20, 16), 1.0f, QVector2D(5, 4)},
        {"zoomed in eight times", QSize(64, 48), 8.0f, QVector2D(0, 0)},
        {"zoomed in eight times, shifted", QSize(80, 60), 8.0f, QVector2D(3, 7)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_layer->resize(c.layer);
        m_layer->viewTransform.setTransform(c.translation, QVector2D(c.scale, c.scale), 0);
        // Counts every mismatch, while only the first three are described, so a wrong mapping does
        // not flood the log with thousands of lines.
        int wrong = 0;
        for (int y = 0; y < c.layer.height(); ++y) {
            for (int x = 0; x < c.layer.width(); ++x) {
                const int r = c.layer.height() - 1 - y;
                // Uses floor because a plain cast rounds towards zero: at scale 8 and shift 3,
                // viewer column 0 gives -3 / 8 = -0.375, which a cast would make picture column 0
                // instead of -1.
                const int i = int(std::floor((x - c.translation.x()) / c.scale));
                const int j = int(std::floor((r - c.translation.y()) / c.scale));
                Prax::PartSP expected;
                // In the last case, viewer pixel (27, 28) gives r = 60 - 1 - 28 = 31, i = 24 / 8 =
                // 3 and j = 24 / 8 = 3. That is picture row 6 - 1 - 3 = 2, whose pixel (3, 2)
                // holds 8, so m_parts.at(7) is expected. Outside the picture, expected stays null.
                if (i >= 0 && i < w && j >= 0 && j < h)
                    expected = m_project->m_parts.at(qRed(picture.pixel(i, h - 1 - j)) - 1);
                if (m_layer->pickPart(QPointF(x, y)) != expected && ++wrong <= 3)
                    ADD_FAILURE() << "viewer pixel (" << x << ", " << y << ") should pick image pixel (" << i << ", "
                                  << j << ")";
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(SyntheticPickTest, CollapsedGroupsStandForThePartsInside)
{
    // Cap lies in Pump, which lies in Bottle.
    const Prax::PartSP cap = partNamed(m_project, QStringLiteral("Cap"));
    const Prax::PartGroupSP pump = groupNamed(m_project->partTree(), QStringLiteral("Pump"));
    const Prax::PartGroupSP bottle = groupNamed(m_project->partTree(), QStringLiteral("Bottle"));
    ASSERT_TRUE(cap && pump && bottle);
    QImage picture(1000, 1000, QImage::Format_ARGB32);
    picture.fill(qRgba(0, 0, 0, 0));
    // Picture row 989 is image row 10 from the bottom and, with the identity transform, layer row
    // 989, where the cases pick.
    picture.setPixel(10, 989, qRgba(m_project->m_parts.indexOf(cap) + 1, 0, 0, 255));
    m_layer->setObjectIDImage(picture);

    // The outermost collapsed group on the way up from the part wins, even when the group between
    // them is expanded, as the last case shows.
    const struct {
        const char *name;
        bool pumpCollapsed;
        bool bottleCollapsed;
        Prax::PartSP expected;
    } cases[] = {
        {"both expanded", false, false, cap},
        {"its own group collapsed", true, false, pump},
        {"both collapsed gives the outer one", true, true, bottle},
        {"only the grandparent collapsed", false, true, bottle},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both flags are written for every case, so no case depends on the state that an earlier
        // one left.
        pump->collapsed = c.pumpCollapsed;
        bottle->collapsed = c.bottleCollapsed;
        EXPECT_EQ(m_layer->pickPart(QPointF(10, 989)), c.expected);
    }
}

TEST_F(SyntheticPickTest, AGrabbingHandleGetsTheMovesAndTheRelease)
{
    QGraphicsScene scene;
    // The scene takes ownership of an added item although m_layer owns it too. The item therefore
    // has to be removed again at the end of the test, before the scene is destroyed, or it would
    // be deleted twice.
    scene.addItem(m_layer.get());
    auto *handle = new GrabbingHandle;
    m_layer->setEffectHandles({handle});
    // Only the number of signals is checked here, because no picture was set and there is no part
    // to be found.
    QSignalSpy selected(m_layer.get(), &Prax::ProjectViewLayer::partSelected);

    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setButton(Qt::LeftButton);
    press.setButtons(Qt::LeftButton);
    press.setPos(QPointF(10, 10));
    QApplication::sendEvent(&scene, &press);
    // The move names no button of its own and reports the left one as held, as a move during a
    // drag does.
    QGraphicsSceneMouseEvent move(QEvent::GraphicsSceneMouseMove);
    move.setButtons(Qt::LeftButton);
    move.setPos(QPointF(20, 10));
    QApplication::sendEvent(&scene, &move);
    QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
    release.setButton(Qt::LeftButton);
    QApplication::sendEvent(&scene, &release);

    EXPECT_EQ(handle->presses, 1);
    EXPECT_EQ(handle->moves, 1);
    EXPECT_EQ(handle->releases, 1);
    // After the release the layer must have let go of the handle, and no part may have been
    // selected by the press it took.
    EXPECT_FALSE(m_layer->grabbedHandle());
    EXPECT_EQ(selected.count(), 0);

    // Overlays hidden: the press goes straight to picking.
    m_layer->hideOverlaysTemporarily();
    // The same press is sent again. The handle's count stays at 1, which shows that hidden
    // overlays are not even asked.
    QApplication::sendEvent(&scene, &press);
    EXPECT_EQ(handle->presses, 1);
    EXPECT_EQ(selected.count(), 1);
    m_layer->showOverlaysTemporarily();
    // A handle that does not take the press leaves it to picking too.
    handle->takes = false;
    QApplication::sendEvent(&scene, &press);
    // This time the handle was asked, hence 2, and since it declined, the layer went on to pick
    // and emitted the second signal.
    EXPECT_EQ(handle->presses, 2);
    EXPECT_EQ(selected.count(), 2);
    // Gives the item back to m_layer alone before the scene goes out of scope.
    scene.removeItem(m_layer.get());
}

// The generated project in a viewer of its own size with the identity
// transform, its object-ID picture rendered by the layer's renderer.
class ViewerPickTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        m_project = VkUITest::openProject(m_folder.path(), &error);
        ASSERT_TRUE(m_project) << error.toStdString();
        {
            // The inner block ends the GL scope as soon as the textures are prepared, before the
            // viewer is created.
            Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
            QStringList errors;
            Prax::ProjectTextureManager::Instance()->initializeTexturesForFrame(m_project.data(), errors, nullptr);
        }
        const Prax::LookSP look = m_project->workingLook();
        // The effective values are worked out from the look and the project before the layer
        // renders its picture further down.
        look->updateEnabledState(m_project.data());
        look->updateEffectiveColors(m_project.data());
        look->updateEffectiveMaterials(m_project.data());
        m_controller = VkUITest::makeController(m_project);
        m_viewer = std::make_unique<Prax::ProjectViewer>(m_controller.get());
        // The viewer has the size of the project's picture, which together with the identity
        // transform makes viewer and picture pixels coincide. pointOn() relies on it.
        m_viewer->resize(64, 48);
        m_viewer->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_viewer.get(), 20000));
        // An inactive scene takes no mouse or hover events.
        QApplication::setActiveWindow(m_viewer.get());
        QApplication::processEvents();
        // Set only after the window is shown and its events are handled, so whatever these did to
        // the view is replaced. The picture is then drawn at once instead of with a later frame.
        layer()->viewTransform.setTransform(QVector2D(0, 0), QVector2D(1, 1), 0);
        layer()->updateObjectIDs();
    }

    void TearDown() override
    {
        // The viewer was built on a plain pointer to the controller, so it has to go first.
        m_viewer.reset();
        m_controller.reset();
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        m_project.reset();
    }

    Prax::ProjectViewLayer *layer() const { return m_viewer->viewLayer(); }

    // A viewer position (y down) that the picture gives to the part, not
    // on the part's edge; (-1, -1) when the part covers no such pixel.
    QPoint pointOn(const Prax::PartSP &part) const
    {
        // The result is a picture pixel used as a viewer position without conversion, so it holds
        // only while the transform is the identity and the sizes match. The part must belong to
        // m_project, as an unknown one would get number 0 and match the background.
        const QImage picture = layer()->objectIDImage();
        const int id = m_project->m_parts.indexOf(part) + 1;
        const auto owns = [&](int x, int y) {
            return picture.valid(x, y) && qRed(picture.pixel(x, y)) == id;
        };
        // The scan leaves out the outermost rows and columns, which keeps the four neighbours it
        // tests inside the picture. Those neighbours let a test move one pixel sideways and stay
        // on the part.
        for (int y = 1; y < picture.height() - 1; ++y)
            for (int x = 1; x < picture.width() - 1; ++x)
                if (owns(x, y) && owns(x - 1, y) && owns(x + 1, y) && owns(x, y - 1) && owns(x, y + 1))
                    return QPoint(x, y);
        return QPoint(-1, -1);
    }

    QTemporaryDir m_folder;
    QSharedPointer<Prax::Project> m_project;
    std::unique_ptr<Prax::ProjectController> m_controller;
    std::unique_ptr<Prax::ProjectViewer> m_viewer;
};

TEST_F(ViewerPickTest, TheRenderedPictureNamesThePartsWhereTheyAre)
{
    // The tests below take picture pixels for viewer pixels, so a picture of another size would
    // mislead them all.
    ASSERT_EQ(layer()->objectIDImage().size(), m_project->m_size);
    const Prax::PartSP body = partNamed(m_project, QStringLiteral("Body"));
    ASSERT_TRUE(body);
    const QPoint point = pointOn(body);
    ASSERT_NE(point, QPoint(-1, -1));
    // Picture rows run from the top like the viewer's: with the identity
    // transform a viewer pixel is a picture pixel.
    EXPECT_EQ(layer()->pickPart(QPointF(point)), body);
    EXPECT_FALSE(layer()->pickPart(QPointF(0, 0)));
}

TEST_F(ViewerPickTest, ClicksSelectByModifier)
{
    const Prax::PartSP body = partNamed(m_project, QStringLiteral("Body"));
    const QPoint point = pointOn(body);
    ASSERT_NE(point, QPoint(-1, -1));
    // The signal carries the part as its first argument and a flag as its second, which a plain
    // click leaves false.
    QSignalSpy selected(layer(), &Prax::ProjectViewLayer::partSelected);
    QWidget *viewport = m_viewer->viewport();

    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, point);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).value<Prax::PartSP>(), body);
    EXPECT_FALSE(selected.at(0).at(1).toBool());

    // Over nothing: a null part, which clears the selection.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    ASSERT_EQ(selected.count(), 2);
    EXPECT_FALSE(selected.at(1).at(0).value<Prax::PartSP>());

    // Shift, Alt (a pan) and the right button select nothing.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, point);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::AltModifier, point);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::MetaModifier, point);
    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, point);
    // Still the two signals from above, so none of the four clicks emitted one, the click with
    // Meta included.
    EXPECT_EQ(selected.count(), 2);
}

// A picture left owed (a new window's, until its first frame) is drawn by
// the first pick that needs it, whichever way the pick comes; one set by
// hand is kept.
TEST_F(ViewerPickTest, AnOwedPictureIsDrawnByTheFirstPickThatNeedsIt)
{
    // Kept for comparison: the picture drawn on demand has to match this one pixel by pixel.
    const QImage drawn = layer()->objectIDImage();
    const Prax::PartSP body = partNamed(m_project, QStringLiteral("Body"));
    const QPoint point = pointOn(body);
    ASSERT_NE(point, QPoint(-1, -1));
    const struct
    {
        const char *name;
        std::function<Prax::PartSP()> pick;
    } picks[] = {
        {"pick", [&] { return layer()->pickPart(QPointF(point)); }},
        {"click",
         [&] {
             // The spy lives only for this click. If the click emits no signal or more than one, a
             // null part is returned and the comparison with the body fails.
             QSignalSpy selected(layer(), &Prax::ProjectViewLayer::partSelected);
             QTest::mouseClick(m_viewer->viewport(), Qt::LeftButton, Qt::NoModifier, point);
             return selected.count() == 1 ? selected.at(0).at(0).value<Prax::PartSP>() : Prax::PartSP();
         }},
    };
    for (const auto &p : picks) {
        SCOPED_TRACE(p.name);
        // The order matters: setting a picture by hand settles the debt, so the empty one is set
        // first and the drawing is asked for afterwards. The pick then finds a picture owed and
        // has it drawn.
        layer()->setObjectIDImage(QImage());
        layer()->updateObjectIDsLater();
        EXPECT_EQ(p.pick(), body);
        EXPECT_EQ(layer()->objectIDImage(), drawn);
    }

    // The same two calls the other way round: the empty picture set last cancels the drawing, so
    // the pick finds nothing and the picture stays null.
    layer()->updateObjectIDsLater();
    layer()->setObjectIDImage(QImage());
    EXPECT_FALSE(layer()->pickPart(QPointF(point)));
    EXPECT_TRUE(layer()->objectIDImage().isNull());
}

TEST_F(ViewerPickTest, AControlDragZoomsAndSelectsNothing)
{
    QSignalSpy selected(layer(), &Prax::ProjectViewLayer::partSelected);
    QWidget *viewport = m_viewer->viewport();
    const float zoom = layer()->viewTransform.zoom();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
    // QTest::mouseMove takes neither buttons nor modifiers, so the event is built by hand with the
    // left button held and Control down.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 30), viewport->mapToGlobal(QPoint(40, 30)), Qt::NoButton,
                     Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::ControlModifier, QPoint(40, 30));
    EXPECT_EQ(selected.count(), 0);
    // Only the direction is checked: dragging from (10, 10) to (40, 30) has to enlarge the view,
    // by whatever amount.
    EXPECT_GT(layer()->viewTransform.zoom(), zoom);
}

TEST_F(ViewerPickTest, HoverSkipsLockedPartsAndRepaintsOnlyOnAChange)
{
    const Prax::PartSP body = partNamed(m_project, QStringLiteral("Body"));
    const Prax::PartSP neck = partNamed(m_project, QStringLiteral("Neck"));
    ASSERT_TRUE(body && neck);
    // The generated project has to supply Neck as locked, or the check on it further down would
    // test nothing.
    ASSERT_TRUE(neck->effectiveLocked);
    const QPoint onBody = pointOn(body);
    ASSERT_NE(onBody, QPoint(-1, -1));
    QWidget *viewport = m_viewer->viewport();
    QSignalSpy changed(m_viewer->scene(), &QGraphicsScene::changed);
    // The scene emits changed() from the event loop and not at the call that causes it, so events
    // are processed after each move before anything is counted.
    const auto moveTo = [viewport](const QPoint &point) {
        QMouseEvent move(QEvent::MouseMove, QPointF(point), viewport->mapToGlobal(point), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QApplication::processEvents();
    };

    moveTo(onBody);
    EXPECT_EQ(layer()->hoveredPart(), body);
    // Drops the repaint caused by the first hover, so that the count below belongs to the second
    // move alone.
    changed.clear();
    // The picture's pixels left and right of it are the body's too.
    moveTo(onBody + QPoint(1, 0));
    EXPECT_EQ(layer()->hoveredPart(), body);
    // The same part is hovered again, so the layer must not ask for another repaint.
    EXPECT_EQ(changed.count(), 0);

    const QPoint onNeck = pointOn(neck);
    // Neck may have no pixel whose four neighbours are its own too, in which case this check is
    // left out.
    if (onNeck != QPoint(-1, -1)) {
        moveTo(onNeck);
        EXPECT_FALSE(layer()->hoveredPart());
    }
    // Locked through its group: Body lies in Bottle.
    groupNamed(m_project->partTree(), QStringLiteral("Bottle"))->locked = true;
    // The lock was set on the group only; this call carries it down to the effective state of the
    // parts inside, which hovering goes by.
    m_project->updateEffectiveParts();
    // The body may still be hovered from before when the check on Neck was left out, so the hover
    // is cleared and only the next move can set it.
    layer()->setHoveredPart(Prax::PartSP());
    moveTo(onBody);
    EXPECT_FALSE(layer()->hoveredPart());
}

} // namespace
