#include "UI/vkUITestSupport.h"

#include "UI/models/vkLooksObjectModel.h"
#include "UI/controller/vkProjectController.h"
#include "UI/models/vkTreeCommands.h"

#include "Model/vkLight.h"
#include "Model/vkLightState.h"
#include "Model/vkLook.h"
#include "Model/vkMaterial.h"
#include "Model/vkPart.h"
#include "Model/vkPartState.h"
#include "Model/vkProject.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>

#include <functional>
#include <memory>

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
