#include "UI/vkUITestSupport.h"

#include "UI/common/vkSharedGLWidget.h"
#include "UI/models/vkLooksObjectModel.h"
#include "UI/controller/vkProjectController.h"
#include "UI/models/vkTreeCommands.h"

#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/project/vkProject.h"
#include "Model/settings/vkSettingsNames.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QGLContext>
#include <QImage>
#include <QPixmap>
#include <QSettings>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>

#include <functional>
#include <memory>
#include <utility>

using Prax::LookSP;
using Prax::ProjectController;
using VkUITest::RecordingThumbnailRenderer;

namespace {

using LookNode = Prax::TreeObjectNode<LookSP, Prax::ZarnObjectSP>;

// What a look says, state by state, without the derived values.
QStringList describeStates(const Prax::Look &look)
{
    QStringList result;
    for (const Prax::PartStateSP &s : look.partStates + look.partGroupStates) {
        result << QStringLiteral("%1 %2 %3 %4")
                      .arg(s->part->name, s->material ? s->material->name : QStringLiteral("-"))
                      .arg(s->mute)
                      .arg(s->solo);
    }
    for (const Prax::LightStateSP &s : look.lightStates + look.lightGroupStates) {
        result << QStringLiteral("%1 %2 %3 %4 %5")
                      .arg(s->light->name, s->color.name())
                      .arg(double(s->intensity))
                      .arg(s->mute)
                      .arg(s->solo);
    }
    return result;
}

// The tree as text: names in row order, a group's children in brackets.
QString describeTree(const LookNode *node)
{
    QStringList parts;
    for (const LookNode *child : node->children) {
        QString text = child->displayName();
        if (!child->isItem)
            text += QLatin1Char('[') + describeTree(child) + QLatin1Char(']');
        parts << text;
    }
    return parts.join(QLatin1Char(','));
}

// A renderer whose picture is one colour that tell picks from what it was
// asked to render: the look, the filter and the sRGB flag.
class TellingRenderer : public RecordingThumbnailRenderer
{
public:
    using Tell = std::function<QColor(const LookSP &, const Prax::FilterSP &, bool)>;

    TellingRenderer(const QSize &imageSize, Tell tell)
        : RecordingThumbnailRenderer(imageSize)
        , m_tell(std::move(tell))
    {
    }

    void renderLook(const LookSP &rendered) override
    {
        RecordingThumbnailRenderer::renderLook(rendered);
        m_rendered = rendered;
    }

    QImage outputImage() const override
    {
        QImage image = RecordingThumbnailRenderer::outputImage();
        image.fill(m_tell(m_rendered, filter, outputSRGB));
        return image;
    }

private:
    Tell m_tell;
    LookSP m_rendered;
};

class LookCommandsTest : public VkUITest::ProjectFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProjectFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(setUpRecordingController());
        ASSERT_TRUE(controller->looksModel);
        working = project->workingLook();
    }

    LookSP look(const QString &name) const
    {
        for (const LookSP &l : qAsConst(project->m_looks)) {
            if (l->name == name)
                return l;
        }
        return LookSP();
    }

    QModelIndex indexOf(const QString &name) const
    {
        Prax::LooksObjectModel *model = controller->looksModel;
        std::function<QModelIndex(const QModelIndex &)> find = [&](const QModelIndex &parent) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                if (index.data().toString() == name)
                    return index;
                const QModelIndex below = find(index);
                if (below.isValid())
                    return below;
            }
            return QModelIndex();
        };
        return find(QModelIndex());
    }

    QString tree() const { return describeTree(controller->looksModel->root()); }

    // The controller's signals of a look change, in order.
    QStringList *record()
    {
        ProjectController *c = controller.get();
        QObject::connect(c, &ProjectController::projectChanged, c, [this] { log << QStringLiteral("projectChanged"); });
        QObject::connect(c, &ProjectController::lightPropertyChanged, c,
                [this] { log << QStringLiteral("lightPropertyChanged"); });
        QObject::connect(c, &ProjectController::partPropertyChanged, c,
                [this] { log << QStringLiteral("partPropertyChanged"); });
        QObject::connect(c, &ProjectController::partThumbnailsChanged, c,
                [this] { log << QStringLiteral("partThumbnailsChanged"); });
        QObject::connect(c, &ProjectController::lightThumbnailsChanged, c,
                [this] { log << QStringLiteral("lightThumbnailsChanged"); });
        QObject::connect(c, &ProjectController::lookChanged, c, [this](LookSP l) {
            log << QStringLiteral("lookChanged %1").arg(l ? l->name : QStringLiteral("null"));
        });
        return &log;
    }

    LookSP working;
    QStringList log;
};

// Applying copies the look's states into the working look (new objects),
// renders twice and refreshes the thumbnails at once; undo gives back the
// states from before and announces the saved copy; redo applies again.
TEST_F(LookCommandsTest, ApplyUndoAndRedoSignalInOrder)
{
    const LookSP ocean = look(QStringLiteral("Ocean"));
    ASSERT_TRUE(ocean);
    const QStringList before = describeStates(*working);
    ASSERT_NE(before, describeStates(*ocean));
    const QVector<Prax::PartStateSP> oldStates = working->partStates;
    record();

    controller->setLook(ocean);
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Apply Look"));
    EXPECT_EQ(describeStates(*working), describeStates(*ocean));
    EXPECT_NE(working->partStates.first(), ocean->partStates.first());
    const QStringList expected{QStringLiteral("projectChanged"),         QStringLiteral("lightPropertyChanged"),
                               QStringLiteral("projectChanged"),         QStringLiteral("partThumbnailsChanged"),
                               QStringLiteral("lightThumbnailsChanged"), QStringLiteral("lookChanged Ocean")};
    EXPECT_EQ(log, expected);
    // The refresh that the light update started is not wanted any more.
    EXPECT_FALSE(controller->thumbnailRefreshTimer->isActive());

    log.clear();
    controller->undoStack->undo();
    EXPECT_EQ(describeStates(*working), before);
    EXPECT_NE(working->partStates.first(), oldStates.first());
    EXPECT_EQ(log.last(), QStringLiteral("lookChanged _working_"));

    controller->undoStack->redo();
    EXPECT_EQ(describeStates(*working), describeStates(*ocean));
}

// The working look itself changes nothing and says nothing; a null look
// still refreshes the thumbnails and is announced.
TEST_F(LookCommandsTest, TheWorkingLookIsNotAppliedAndANullLookOnlyRefreshes)
{
    const QVector<Prax::PartStateSP> states = working->partStates;
    record();
    controller->setLook(working);
    EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(working->partStates, states);

    controller->setWorkingLook(LookSP());
    EXPECT_EQ(log, QStringList({QStringLiteral("partThumbnailsChanged"), QStringLiteral("lightThumbnailsChanged"),
                                QStringLiteral("lookChanged null")}));
    EXPECT_EQ(working->partStates, states);
}

// A mute made before an apply is undone on the state the working look holds
// after the apply was undone, not on the state it held when it was muted.
TEST_F(LookCommandsTest, UndoOfAMuteAfterAnUndoneApplyReachesTheWorkingLook)
{
    const Prax::PartSP part = working->partStates.first()->part;
    ASSERT_FALSE(working->stateForPart(part)->mute);
    controller->muteParts({working->stateForPart(part)}, false);
    ASSERT_TRUE(working->stateForPart(part)->mute);

    controller->setLook(look(QStringLiteral("Sunset")));
    controller->undoStack->undo();
    ASSERT_TRUE(working->stateForPart(part)->mute);

    controller->undoStack->undo();
    EXPECT_FALSE(working->stateForPart(part)->mute);
    controller->undoStack->redo();
    EXPECT_TRUE(working->stateForPart(part)->mute);
}

// Replacing copies the working look into the look and renders its thumbnail
// at once with a renderer of its own; undo brings the old states back and
// renders again. Neither leaves the look queued for the render step.
TEST_F(LookCommandsTest, ReplaceAndUndoRestoreTheLookAndItsThumbnail)
{
    const LookSP ocean = look(QStringLiteral("Ocean"));
    ASSERT_TRUE(ocean);
    const QStringList oldStates = describeStates(*ocean);
    const Vostrek::Base::Hash oldHash = ocean->hash();
    working->partStates.first()->mute = true;
    ASSERT_NE(describeStates(*working), oldStates);
    QSignalSpy thumbnails(controller.get(), qOverload<LookSP>(&ProjectController::thumbnailChanged));
    // What each renderer made from now on did, seen as it goes.
    struct Done
    {
        QSize size;
        QStringList looks;
    };
    QVector<Done> done;
    const Prax::ThumbnailRendererFactory recording = VkUITest::recordingRendererFactory();
    controller->thumbnailRendererFactory = [&done, recording](const QSharedPointer<Prax::Project> &p,
                                                              const QSize &size) {
        auto *renderer = static_cast<RecordingThumbnailRenderer *>(recording(p, size));
        renderer->destroyed = [&done, renderer] {
            done.append({renderer->size, renderer->arguments(QStringLiteral("renderLook"))});
        };
        return renderer;
    };

    controller->replaceLook(ocean);
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Replace Look"));
    EXPECT_EQ(ocean->name, QStringLiteral("Ocean"));
    EXPECT_EQ(describeStates(*ocean), describeStates(*working));
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done.last().size, QSize(360, 270));
    EXPECT_EQ(done.last().looks, QStringList({QStringLiteral("Ocean")}));
    ASSERT_EQ(thumbnails.count(), 1);
    EXPECT_EQ(thumbnails.at(0).at(0).value<LookSP>(), ocean);
    EXPECT_FALSE(ocean->thumbnail().isNull());
    EXPECT_EQ(ocean->thumbnailHash, ocean->hash());

    controller->undoStack->undo();
    EXPECT_EQ(describeStates(*ocean), oldStates);
    EXPECT_EQ(ocean->thumbnailHash, oldHash);
    EXPECT_EQ(done.size(), 2);
    EXPECT_EQ(thumbnails.count(), 2);
    controller->renderProject();
    EXPECT_FALSE(controller->pendingLookThumbnails.contains(ocean));
}

// The look thumbnail that replacing, the look panel and the filter panel
// share: the given look seen through the given filter, 360 pixels wide with
// the project's aspect, sRGB as the display setting says, from a renderer of
// its own that goes while the shared context is current. Replacing stores
// that very picture.
TEST_F(LookCommandsTest, ALookThumbnailShowsTheLookThroughTheFilterAndReplacingStoresIt)
{
    const LookSP ocean = look(QStringLiteral("Ocean"));
    const LookSP sunset = look(QStringLiteral("Sunset"));
    ASSERT_TRUE(ocean && sunset);
    Prax::FilterSP warm(new Prax::Filter);
    warm->name = QStringLiteral("Warm");
    Prax::FilterSP cold(new Prax::Filter);
    cold->name = QStringLiteral("Cold");

    // The colour tells what was rendered: red the look, green the filter,
    // blue the sRGB flag.
    const auto tell = [&](const LookSP &l, const Prax::FilterSP &f, bool srgb) {
        return QColor(l == ocean ? 200 : l == sunset ? 120 : 40, f == warm ? 200 : f == cold ? 120 : 0, srgb ? 255 : 0);
    };
    struct Gone
    {
        QSize size;
        QStringList calls;
        const QGLContext *current = nullptr;
    };
    QVector<Gone> gone;
    controller->thumbnailRendererFactory = [&gone, tell](const QSharedPointer<Prax::Project> &, const QSize &size) {
        auto *renderer = new TellingRenderer(size, tell);
        renderer->destroyed = [&gone, renderer] {
            QStringList calls;
            for (const RecordingThumbnailRenderer::Call &call : qAsConst(renderer->calls))
                calls << call.what + QLatin1Char(' ') + call.argument;
            gone.append({renderer->size, calls, QGLContext::currentContext()});
        };
        return renderer;
    };

    const struct
    {
        const char *name;
        QSize project;
        bool srgb;
        LookSP look;
        Prax::FilterSP filter;
        QSize thumbnail;
        QStringList calls;
    } cases[] = {
        {"the fixture's size, sRGB", {64, 48}, true, ocean, warm, {360, 270},
         {"setOutputSRGB 1", "setFilter Warm", "renderLook Ocean", "outputImage "}},
        {"landscape, linear, without a filter", {1920, 1080}, false, sunset, Prax::FilterSP(), {360, 202},
         {"setOutputSRGB 0", "setFilter ", "renderLook Sunset", "outputImage "}},
        {"portrait, the working look through another filter", {1000, 3000}, true, working, cold, {360, 1080},
         {"setOutputSRGB 1", "setFilter Cold", "renderLook " + working->name, "outputImage "}},
    };
    const QSize fixtureSize = project->m_size;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        project->m_size = c.project;
        QSettings().setValue(QLatin1String(Prax::SettingsNamesModel::kDisplaySRGB), c.srgb);
        gone.clear();
        const QImage image = controller->lookThumbnail(c.look, c.filter);
        EXPECT_EQ(image.size(), c.thumbnail);
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), tell(c.look, c.filter, c.srgb));
        ASSERT_EQ(gone.size(), 1);
        EXPECT_EQ(gone[0].size, c.thumbnail);
        EXPECT_EQ(gone[0].calls, c.calls);
        EXPECT_EQ(gone[0].current, sharedGLWidget()->context());
    }
    project->m_size = fixtureSize;

    // The stored thumbnail is the target's own render, through the filter
    // it took from the working look, at both ends of the undo step.
    QSettings().setValue(QLatin1String(Prax::SettingsNamesModel::kDisplaySRGB), true);
    const Prax::FilterSP oceanFilter = ocean->filter;
    working->filter = warm;
    const auto stored = [&ocean] {
        const QList<QSize> sizes = ocean->thumbnail().availableSizes();
        return sizes.isEmpty() ? QImage()
                               : ocean->thumbnail().pixmap(sizes.first()).toImage().convertToFormat(
                                     QImage::Format_ARGB32);
    };
    controller->replaceLook(ocean);
    ASSERT_EQ(ocean->filter, warm);
    QImage expected = controller->lookThumbnail(ocean, warm).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(expected.size(), QSize(360, 270));
    EXPECT_EQ(expected.pixelColor(0, 0), tell(ocean, warm, true));
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(ocean->thumbnailHash, ocean->hash());
    controller->undoStack->undo();
    ASSERT_EQ(ocean->filter, oceanFilter);
    expected = controller->lookThumbnail(ocean, oceanFilter).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(stored(), expected);

    // Nothing to render: a null picture, and no renderer for a missing look.
    gone.clear();
    EXPECT_TRUE(controller->lookThumbnail(LookSP(), warm).isNull());
    EXPECT_TRUE(gone.isEmpty());
    controller->thumbnailRendererFactory = nullptr;
    EXPECT_TRUE(controller->lookThumbnail(ocean, warm).isNull());
}

// The original look never goes: alone it pushes nothing; inside a group
// that goes it first moves to the end of the top level, in the same step.
TEST_F(LookCommandsTest, RemovingLooksKeepsTheOriginalLook)
{
    ASSERT_EQ(tree(), QStringLiteral("Original,Variations[Ocean,Sunset,Striped Label]"));
    controller->removeLooks({indexOf(QStringLiteral("Original"))});
    EXPECT_EQ(controller->undoStack->count(), 0);

    ASSERT_TRUE(Prax::pushUndoMoveTreeItems<LookSP>(controller.get(), controller->looksModel,
                                                    {indexOf(QStringLiteral("Original"))}, QModelIndex(), 1, 1,
                                                    QStringLiteral("Reorder Looks")));
    controller->undoStack->clear();
    const QString grouped = QStringLiteral("Variations[Ocean,Original,Sunset,Striped Label]");
    ASSERT_EQ(tree(), grouped);

    controller->removeLooks({indexOf(QStringLiteral("Variations")), indexOf(QStringLiteral("Original")),
                             indexOf(QStringLiteral("Sunset"))});
    ASSERT_EQ(controller->undoStack->count(), 1);
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Remove Looks"));
    EXPECT_EQ(controller->undoStack->command(0)->childCount(), 2);
    EXPECT_EQ(tree(), QStringLiteral("Original"));
    ASSERT_EQ(project->m_looks.size(), 1);
    EXPECT_EQ(project->m_looks.first()->identifier, 1);

    controller->undoStack->undo();
    EXPECT_EQ(tree(), grouped);
    EXPECT_EQ(project->m_looks.size(), 4);
    controller->undoStack->redo();
    EXPECT_EQ(tree(), QStringLiteral("Original"));
}

// Without an original look there is nothing to keep: one plain command.
TEST_F(LookCommandsTest, WithoutAnOriginalLookOneRemovalIsPushed)
{
    look(QStringLiteral("Original"))->identifier = 99;
    controller->removeLooks({indexOf(QStringLiteral("Original")), indexOf(QStringLiteral("Variations"))});
    ASSERT_EQ(controller->undoStack->count(), 1);
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Remove Looks"));
    EXPECT_EQ(controller->undoStack->command(0)->childCount(), 0);
    EXPECT_EQ(tree(), QString());
    controller->undoStack->undo();
    EXPECT_EQ(tree(), QStringLiteral("Original,Variations[Ocean,Sunset,Striped Label]"));
}

} // namespace
