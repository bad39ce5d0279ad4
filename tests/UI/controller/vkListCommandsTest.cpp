/*
 * These tests drive the project controller's list edits (effect chains, swatches, textures,
 * filters) and check the project, the undo stack and the emitted signals after each one. Most
 * follow the same path: set up the project directly, call the controller, then undo and often
 * redo, comparing shared pointers so that an equal copy would not pass for the original object.
 * Signal spies count from where they are created, so the setup before them is not counted. The
 * last test goes through the saved file instead, and compares by identifier because reopening
 * makes new objects.
 */
#include "UI/vkUITestSupport.h"

#include "UI/controller/vkProjectController.h"
#include "UI/controller/vkTextureReferenceManager.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/documents/vkXMLProjectReader.h"
#include "Model/effects/vkEffect.h"
#include "Model/looks/vkFilter.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkSwatch.h"
#include "Model/objects/vkTexture.h"
#include "Model/project/vkProject.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QUndoStack>

#include <functional>
#include <memory>

using Prax::EffectSP;
using Prax::FilterSP;
using Prax::ProjectController;

namespace {

class ListCommandsTest : public VkUITest::ProjectFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure inside the base SetUp only returns from that function. The wrapper makes
        // this one return as well, so no controller is built on a project that was not set up.
        ASSERT_NO_FATAL_FAILURE(ProjectFixture::SetUp());
        controller = VkUITest::makeController(project);
    }
};

// Joins the names in chain order, so one string comparison checks both content and order. Each
// handle is dereferenced, so the chain must not hold a null effect.
QString names(const QVector<EffectSP> &effects)
{
    QStringList result;
    for (const EffectSP &effect : effects)
        result << effect->name;
    return result.join(QLatin1Char(','));
}

// Every chain edit is one step of its own that puts in the chain derived
// from the current one; undo gives back the very same effect objects, and
// both directions render and announce the filter.
TEST_F(ListCommandsTest, EffectChainEdits)
{
    ASSERT_FALSE(project->m_filters.isEmpty());
    const FilterSP filter = project->m_filters.first();
    ASSERT_FALSE(filter->effects.isEmpty());
    // The filter's first effect serves only as a source for clones. The five named effects are
    // separate objects, so the cases can tell them apart by pointer as well as by name.
    const EffectSP model = filter->effects.first();
    QMap<QString, EffectSP> effect;
    for (const char *name : {"A", "B", "C", "D", "E"}) {
        EffectSP e(model->clone());
        e->name = QString::fromLatin1(name);
        effect.insert(e->name, e);
    }
    // Turns names into the shared effect objects and creates none, so the same name gives the same
    // pointer in every case. A name outside A to E would give a null handle, which names() cannot
    // take.
    auto pick = [&](const QStringList &list) {
        QVector<EffectSP> result;
        for (const QString &name : list)
            result.append(effect.value(name));
        return result;
    };
    using Edit = std::function<void(const QVector<EffectSP> &)>;
    const Edit up = [&](const QVector<EffectSP> &e) { controller->moveEffectsUp(filter, e); };
    const Edit down = [&](const QVector<EffectSP> &e) { controller->moveEffectsDown(filter, e); };
    const Edit remove = [&](const QVector<EffectSP> &e) { controller->removeEffects(filter, e); };
    // Adding takes a single effect, so just the first of the given list is used, and a case with
    // this edit must name at least one.
    const Edit add = [&](const QVector<EffectSP> &e) { controller->addEffect(filter, e.first()); };
    const struct
    {
        const char *name;
        Edit edit;
        QStringList given;
        QString text;
        QString after;
    } cases[] = {
        {"up B,C", up, {"B", "C"}, "Move Effects Up", "B,C,A,D"},
        {"down B,C", down, {"B", "C"}, "Move Effects Down", "A,D,B,C"},
        {"down C,D", down, {"C", "D"}, "Move Effects Down", "A,B,D,C"},
        {"up A,B", up, {"A", "B"}, "Move Effects Up", "B,A,C,D"},
        {"up A", up, {"A"}, "Move Effects Up", "A,B,C,D"},
        {"up E, not in the chain", up, {"E"}, "Move Effects Up", "A,B,C,D"},
        {"remove B,D", remove, {"B", "D"}, "Remove Effects", "A,C"},
        {"remove nothing", remove, {}, "Remove Effects", "A,B,C,D"},
        {"add E", add, {"E"}, "Add Effect", "A,B,C,D,E"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The chain is set directly, without a command, because the previous case ended on a redo
        // and left its own result behind. Clearing the stack then drops commands that belong to
        // the old chain.
        filter->effects = pick({"A", "B", "C", "D"});
        const QVector<EffectSP> before = filter->effects;
        controller->undoStack->clear();
        QSignalSpy changed(controller.get(), &ProjectController::filterChanged);
        QSignalSpy rendered(controller.get(), &ProjectController::projectChanged);

        c.edit(pick(c.given));
        EXPECT_EQ(names(filter->effects), c.after);
        // This also holds for the cases that leave the chain as it was, such as "up A" or "remove
        // nothing": they still push one step and send each signal once.
        EXPECT_EQ(controller->undoStack->count(), 1);
        EXPECT_EQ(controller->undoStack->undoText(), c.text);
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).value<FilterSP>(), filter);
        EXPECT_EQ(rendered.count(), 1);

        controller->undoStack->undo();
        // Compares the handles rather than the names, so a chain rebuilt from clones would fail
        // here.
        EXPECT_EQ(filter->effects, before);
        EXPECT_EQ(changed.count(), 2);
        EXPECT_EQ(rendered.count(), 2);
        controller->undoStack->redo();
        EXPECT_EQ(names(filter->effects), c.after);
    }

    // Quick edits never merge.
    controller->undoStack->clear();
    filter->effects = pick({"A", "B", "C", "D"});
    // D goes from A,B,C,D to A,B,D,C and then to A,D,B,C. Merged commands would give the same
    // chain, so the step count below is what tells the two apart.
    controller->moveEffectsUp(filter, pick({"D"}));
    controller->moveEffectsUp(filter, pick({"D"}));
    EXPECT_EQ(names(filter->effects), QStringLiteral("A,D,B,C"));
    EXPECT_EQ(controller->undoStack->count(), 2);
}

// Records what the watcher is told instead of watching files.
class RecordingWatcher : public Prax::TextureReferenceManager
{
public:
    explicit RecordingWatcher(ProjectController *controller)
        : Prax::TextureReferenceManager(controller)
    {
    }

    // The base class is not called, so nothing is watched and the list holds just the requests
    // made, in order.
    void addTexture(Prax::TextureSP texture) override { calls << QStringLiteral("add ") + texture->name; }
    void removeTexture(Prax::TextureSP texture) override { calls << QStringLiteral("remove ") + texture->name; }

    QStringList calls;
};

class ListModelCommandsTest : public VkUITest::ProjectFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProjectFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(setUpRecordingController());
        // The tests edit through these models' lists. A fatal failure in SetUp keeps the test body
        // from running, so a missing model is reported here.
        ASSERT_TRUE(controller->swatchesModel && controller->texturesModel && controller->filtersModel);
        watcher = new RecordingWatcher(controller.get());
        // The controller's smart pointer takes ownership. The fixture's raw pointer is only
        // borrowed and must not be used once the controller is gone.
        controller->textureReferenceManager.reset(watcher);
    }

    RecordingWatcher *watcher = nullptr;
};

// Removing a swatch clears it from its users in the same step; undo gives
// each user its swatch back and the swatch its row, every time.
TEST_F(ListModelCommandsTest, RemovingASwatchClearsItsUsersAndUndoPutsItBackAtItsRow)
{
    ASSERT_GE(project->m_swatches.size(), 3);
    // With two materials, first and last are different objects, so the removal has two separate
    // users to clear.
    ASSERT_GE(project->m_materials.size(), 2);
    // In the middle, so that the row is not either end.
    const Prax::SwatchSP swatch = project->m_swatches.at(1);
    // Materials from the fixture may already have a swatch. Clearing them all leaves exactly the
    // two users set below, which the signal count relies on.
    for (const Prax::MaterialSP &material : qAsConst(project->m_materials))
        material->swatch.reset();
    const Prax::MaterialSP first = project->m_materials.first();
    const Prax::MaterialSP last = project->m_materials.last();
    first->swatch = swatch;
    last->swatch = swatch;
    QSignalSpy announced(controller.get(), &ProjectController::propertyChanged);

    controller->removeSwatch(swatch);
    ASSERT_EQ(controller->undoStack->count(), 1);
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Remove Swatch"));
    // One child command covers both users, while the announcements below come once per material.
    EXPECT_EQ(controller->undoStack->command(0)->childCount(), 1);
    EXPECT_FALSE(first->swatch);
    EXPECT_FALSE(last->swatch);
    EXPECT_FALSE(project->m_swatches.contains(swatch));
    EXPECT_EQ(announced.count(), 2);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        controller->undoStack->undo();
        EXPECT_EQ(first->swatch, swatch);
        EXPECT_EQ(last->swatch, swatch);
        EXPECT_EQ(project->m_swatches.indexOf(swatch), 1);
        // Ending each round on a redo keeps the removal applied and on the stack. The next removal
        // is therefore command 1; pushed after an undo, it would have replaced this one and become
        // command 0.
        controller->undoStack->redo();
        EXPECT_FALSE(first->swatch);
        EXPECT_FALSE(project->m_swatches.contains(swatch));
    }

    // Unused: no child, only the row.
    const Prax::SwatchSP unused = project->m_swatches.first();
    controller->removeSwatch(unused);
    EXPECT_EQ(controller->undoStack->command(1)->childCount(), 0);
    controller->undoStack->undo();
    EXPECT_EQ(project->m_swatches.first(), unused);
}

// With a parent nothing is pushed: the swatch comes with the parent and
// goes with its undo.
TEST_F(ListModelCommandsTest, AddSwatchWithAParentWaitsForIt)
{
    const Prax::SwatchSP swatch(new Prax::Swatch);
    swatch->name = QStringLiteral("New");
    auto *parent = new QUndoCommand(QStringLiteral("Parent"));
    // The call only attaches a child to the parent. The swatch enters the list when the stack runs
    // the parent on push, which also hands the parent over to the stack.
    controller->addSwatch(swatch, parent);
    EXPECT_EQ(controller->undoStack->count(), 0);
    EXPECT_FALSE(project->m_swatches.contains(swatch));
    controller->undoStack->push(parent);
    EXPECT_EQ(project->m_swatches.last(), swatch);
    controller->undoStack->undo();
    EXPECT_FALSE(project->m_swatches.contains(swatch));

    // The parent was undone just before, so this push discards it from the stack, and the same
    // swatch object can be added again.
    controller->addSwatch(swatch, nullptr);
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Add Swatch"));
    EXPECT_EQ(project->m_swatches.last(), swatch);
}

// A texture used as texture by one material and as decal by another is
// cleared from both in one step and marked deleted; undo gives both back,
// and only a texture that follows its file is watched again.
TEST_F(ListModelCommandsTest, RemovingATextureClearsTextureAndDecalUsers)
{
    ASSERT_GE(project->m_textures.size(), 2);
    ASSERT_GE(project->m_materials.size(), 2);
    // Each round ends with an undo that puts the texture back at row 1, so the second round starts
    // from the same list with only the reference flag changed.
    for (bool reference : {false, true}) {
        SCOPED_TRACE(reference);
        const Prax::TextureSP texture = project->m_textures.at(1);
        const int row = 1;
        texture->reference = reference;
        for (const Prax::MaterialSP &material : qAsConst(project->m_materials)) {
            material->texture.reset();
            material->decal.reset();
        }
        const Prax::MaterialSP asTexture = project->m_materials.first();
        const Prax::MaterialSP asDecal = project->m_materials.last();
        asTexture->texture = texture;
        asDecal->decal = texture;
        watcher->calls.clear();
        controller->undoStack->clear();
        QSignalSpy listChanged(controller.get(), &ProjectController::textureListChanged);

        controller->removeTexture(texture);
        EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Remove Texture"));
        // Two users of one swatch needed a single child; here the two users hold the texture in
        // different roles, and there are two.
        EXPECT_EQ(controller->undoStack->command(0)->childCount(), 2);
        EXPECT_FALSE(asTexture->texture);
        EXPECT_FALSE(asDecal->decal);
        EXPECT_FALSE(project->m_textures.contains(texture));
        EXPECT_TRUE(project->m_deletedTextures.contains(texture));
        EXPECT_EQ(listChanged.count(), 1);
        // The removal is reported whatever the reference flag says; the flag matters only on the
        // way back.
        EXPECT_EQ(watcher->calls, QStringList({QStringLiteral("remove ") + texture->name}));

        watcher->calls.clear();
        controller->undoStack->undo();
        EXPECT_EQ(asTexture->texture, texture);
        EXPECT_EQ(asDecal->decal, texture);
        EXPECT_EQ(project->m_textures.indexOf(texture), row);
        EXPECT_FALSE(project->m_deletedTextures.contains(texture));
        EXPECT_EQ(listChanged.count(), 2);
        EXPECT_EQ(watcher->calls,
                  reference ? QStringList({QStringLiteral("add ") + texture->name}) : QStringList());
    }
}

// Undoing an addition takes the row away and says so; the texture is not
// marked deleted and the watcher is left alone.
TEST_F(ListModelCommandsTest, UndoingAnAddedTextureOnlyTakesItsRowAway)
{
    const Prax::TextureSP texture(new Prax::Texture);
    texture->name = QStringLiteral("Added");
    // A referenced texture is the kind that is watched again when its removal is undone, so the
    // empty call list below shows that adding and undoing take another path.
    texture->reference = true;
    QSignalSpy listChanged(controller.get(), &ProjectController::textureListChanged);
    controller->addTexture(texture);
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Add Texture"));
    EXPECT_EQ(project->m_textures.last(), texture);
    controller->undoStack->undo();
    EXPECT_FALSE(project->m_textures.contains(texture));
    EXPECT_FALSE(project->m_deletedTextures.contains(texture));
    EXPECT_EQ(listChanged.count(), 2);
    EXPECT_TRUE(watcher->calls.isEmpty());
}

// Filters come and go through the list; a removed one comes back at its
// row at every undo, and the chain edits are not announced by either.
TEST_F(ListModelCommandsTest, FiltersAreAddedAndRemovedAtTheirRows)
{
    for (const char *name : {"B", "C", "D"}) {
        const FilterSP filter(new Prax::Filter);
        filter->name = QString::fromLatin1(name);
        controller->addFilter(filter);
        EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Add Filter"));
    }
    // The fixture brings one filter and the loop adds three, so row 2 holds C, with a neighbour on
    // either side.
    ASSERT_EQ(project->m_filters.size(), 4);
    const FilterSP third = project->m_filters.at(2);
    QSignalSpy changed(controller.get(), &ProjectController::filterChanged);
    controller->removeFilter(third);
    EXPECT_EQ(controller->undoStack->undoText(), QStringLiteral("Remove Filter"));
    EXPECT_FALSE(project->m_filters.contains(third));
    for (int round = 0; round < 2; ++round) {
        controller->undoStack->undo();
        EXPECT_EQ(project->m_filters.indexOf(third), 2);
        controller->undoStack->redo();
        EXPECT_FALSE(project->m_filters.contains(third));
    }
    // The loop left the removal applied. The first undo brings C back, making four filters, and
    // the second takes away D, the last one added, leaving three.
    controller->undoStack->undo();
    controller->undoStack->undo();
    EXPECT_EQ(project->m_filters.size(), 3);
    EXPECT_EQ(changed.count(), 0);
}

// Null handles are refused: no step, and the materials without a swatch or
// texture are not taken for users of "nothing".
TEST_F(ListModelCommandsTest, NullObjectsPushNothing)
{
    QSignalSpy announced(controller.get(), &ProjectController::propertyChanged);
    controller->addSwatch(Prax::SwatchSP(), nullptr);
    controller->removeSwatch(Prax::SwatchSP());
    controller->addTexture(Prax::TextureSP());
    controller->removeTexture(Prax::TextureSP());
    controller->addFilter(FilterSP());
    // The count is needed besides the contents: a null swatch added and then removed again would
    // leave the list looking right but two steps on the stack.
    EXPECT_EQ(controller->undoStack->count(), 0);
    EXPECT_EQ(announced.count(), 0);
    EXPECT_FALSE(project->m_swatches.contains(Prax::SwatchSP()));
    EXPECT_FALSE(project->m_filters.contains(FilterSP()));
}

// A texture removed and saved, then restored and saved again, is in the
// reopened project with its image.
TEST_F(ListModelCommandsTest, ARemovedTextureRestoredAfterASaveSurvivesTheNextSave)
{
    // The first save puts the texture's image into the project file. The read below confirms that,
    // so the empty read after the removal means the image was dropped.
    ASSERT_TRUE(controller->save());
    const Prax::TextureSP texture = project->m_textures.at(1);
    const int identifier = texture->identifier;
    ASSERT_FALSE(project->m_projectFile->readTexture(texture).isNull());

    controller->removeTexture(texture);
    ASSERT_TRUE(controller->save());
    EXPECT_TRUE(project->m_projectFile->readTexture(texture).isNull());
    // The file no longer holds the image at this point, so the next save has to write it again and
    // cannot rely on what an earlier save left there.
    controller->undoStack->undo();
    ASSERT_TRUE(controller->save());
    // The path is taken while the project still exists. Controller and project are then released,
    // so what is checked below comes from the file and not from objects in memory.
    const QString path = project->projectFilePath();
    controller.reset();
    project.reset();

    QSharedPointer<Prax::Project> reopened(new Prax::Project);
    QString message;
    ASSERT_TRUE(reopened->open(path, message, false)) << message.toStdString();
    Prax::XMLProjectReader reader(reopened.data(), path, false);
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    Prax::TextureSP found;
    for (const Prax::TextureSP &t : qAsConst(reopened->m_textures)) {
        // The reopened project has its own texture objects, so the old handle would match none of
        // them; the identifier is what carries over through the file.
        if (t && t->identifier == identifier)
            found = t;
    }
    ASSERT_TRUE(found);
    QImage image;
    // Decoding the bytes asks for more than a non-empty read: data that is present but not a
    // readable image fails here.
    EXPECT_TRUE(image.loadFromData(reopened->m_projectFile->readTexture(found)));
    EXPECT_FALSE(image.isNull());
}

} // namespace
