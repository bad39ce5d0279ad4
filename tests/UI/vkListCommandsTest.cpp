/*
 * Runs the project controller's effect-chain edits (move up, move down, remove, add) on a real
 * project and checks the resulting order, the undo entry and the signals. The fixture opens a
 * project in a temporary folder and builds a controller over it. The test then fills the first
 * filter's chain with clones named by single letters, so that a whole order compares as one short
 * string. Each row of its table starts again from A,B,C,D with an empty undo stack.
 */
#include "vkUITestSupport.h"

#include "UI/vkProjectController.h"

#include "Model/vkEffect.h"
#include "Model/vkFilter.h"
#include "Model/vkProject.h"

#include <gtest/gtest.h>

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

class ListCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // Settings outlive a test, so they are emptied before and after each one.
        QSettings().clear();
        QString error;
        project = VkUITest::openProject(m_folder.path(), &error);
        ASSERT_TRUE(project) << error.toStdString();
        controller = VkUITest::makeController(project);
    }

    void TearDown() override
    {
        // The controller goes first, while the project it works on is still alive; the project and
        // then the folder follow as members, in reverse order of declaration.
        controller.reset();
        QSettings().clear();
    }

    QTemporaryDir m_folder;
    QSharedPointer<Prax::Project> project;
    std::unique_ptr<ProjectController> controller;
};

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
    const EffectSP model = filter->effects.first();
    QMap<QString, EffectSP> effect;
    // E stays out of the starting chain: it serves both as the effect to add and as one that the
    // chain does not hold.
    for (const char *name : {"A", "B", "C", "D", "E"}) {
        EffectSP e(model->clone());
        e->name = QString::fromLatin1(name);
        effect.insert(e->name, e);
    }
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
    const Edit add = [&](const QVector<EffectSP> &e) { controller->addEffect(filter, e.first()); };
    // A picked block that already touches the end changes its inner order: for up A,B, A has no
    // place to go but B still moves one up, giving B,A,C,D. Edits that leave the chain at A,B,C,D
    // still count as one undo step.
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
        filter->effects = pick({"A", "B", "C", "D"});
        const QVector<EffectSP> before = filter->effects;
        controller->undoStack->clear();
        QSignalSpy changed(controller.get(), &ProjectController::filterChanged);
        QSignalSpy rendered(controller.get(), &ProjectController::projectChanged);

        c.edit(pick(c.given));
        EXPECT_EQ(names(filter->effects), c.after);
        EXPECT_EQ(controller->undoStack->count(), 1);
        EXPECT_EQ(controller->undoStack->undoText(), c.text);
        // Fatal, because the next line reads the first recorded signal.
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).value<FilterSP>(), filter);
        EXPECT_EQ(rendered.count(), 1);

        controller->undoStack->undo();
        EXPECT_EQ(filter->effects, before);
        // The spies count on from the edit: one signal for it and one for the undo.
        EXPECT_EQ(changed.count(), 2);
        EXPECT_EQ(rendered.count(), 2);
        controller->undoStack->redo();
        EXPECT_EQ(names(filter->effects), c.after);
    }

    // Quick edits never merge.
    controller->undoStack->clear();
    filter->effects = pick({"A", "B", "C", "D"});
    // D climbs one place per call: A,B,C,D becomes A,B,D,C and then A,D,B,C, with an undo step for
    // each.
    controller->moveEffectsUp(filter, pick({"D"}));
    controller->moveEffectsUp(filter, pick({"D"}));
    EXPECT_EQ(names(filter->effects), QStringLiteral("A,D,B,C"));
    EXPECT_EQ(controller->undoStack->count(), 2);
}

} // namespace
