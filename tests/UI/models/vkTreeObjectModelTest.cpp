/*
 * Runs the looks, parts, lights and materials tree models against a project opened in a temporary
 * folder. The fixture builds the models over the project's own trees and vectors, with one
 * controller whose undo stack takes the renames, so a change made through a model can be checked
 * in the row, the node, the object and the vector. Tests find rows by their display name and read
 * the object behind a row through ObjectRole. The models hold plain pointers into the project, so
 * they have to go before it; the last test hands them to the controller instead.
 */
#include "UI/vkUITestSupport.h"

#include "common/vkTestSupport.h"

#include "UI/common/vkIndexList.h"
#include "UI/models/vkLightModel.h"
#include "UI/models/vkLooksObjectModel.h"
#include "UI/common/vkMimeTypes.h"
#include "UI/models/vkPartModel.h"
#include "UI/controller/vkProjectController.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/models/vkTreeObjectModel.h"
#include "UI/models/vkTreeSelection.h"

#include "Model/looks/vkLook.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkZarnObjectHelpers.h"
#include "Model/project/vkProject.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGLContext>
#include <QGLWidget>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUndoStack>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using Prax::LightSP;
using Prax::LookSP;
using Prax::MaterialSP;
using Prax::PartGroupSP;
using Prax::PartSP;
using Prax::TreeObjectModelBase;
using LookNode = Prax::TreeObjectNode<LookSP, Prax::ZarnObjectSP>;
using MaterialsModel = Prax::TreeObjectModel<MaterialSP, Prax::ZarnObjectSP>;

// A look that notes which GL context was current when its thumbnail was read.
class ContextNotingLook : public Prax::Look
{
public:
    // The context is noted before the base class runs, so whatever the base call does to the
    // current context can't change what is recorded. What counts is the context the caller had set
    // up.
    QIcon thumbnail() const override
    {
        contextSeen = QGLContext::currentContext();
        return Prax::Look::thumbnail();
    }
    // Mutable because thumbnail() is const. It stays null until the first thumbnail is read, so a
    // test comparing it with a real context also fails when the thumbnail was not asked for. The
    // pointer is compared, not dereferenced.
    mutable const QGLContext *contextSeen = nullptr;
};

// The four tree models over the generated project, as the controller's
// set-up makes them.
class TreeModelsTest : public ::testing::Test
{
protected:
    // An ASSERT that fails here returns from SetUp, and gtest then skips the test body but still
    // calls TearDown. The members not yet filled are null by then, and resetting a null pointer
    // does nothing.
    void SetUp() override
    {
        // Qt keeps search paths for the whole process, so the old list is saved to be put back in
        // TearDown. It is saved ahead of the first ASSERT, so that TearDown has the right list to
        // restore even when the set-up stops early.
        m_savedIconPaths = QDir::searchPaths(QStringLiteral("icons"));
        QDir::setSearchPaths(QStringLiteral("icons"), {QStringLiteral(":/Resources/Icons")});
        ASSERT_TRUE(m_folder.isValid());
        QString error;
        m_project = VkUITest::openProject(m_folder.path(), &error);
        ASSERT_TRUE(m_project) << error.toStdString();
        // The trees are passed on below as plain pointers, so a missing one is caught here instead
        // of inside a model.
        ASSERT_TRUE(m_project->m_lookTree && m_project->m_partTree && m_project->m_lightTree
                    && m_project->m_materialTree);
        m_controller = VkUITest::makeController(m_project);
        Prax::ProjectController *controller = m_controller.get();
        // Each model works on the project's tree and vector in place: it gets the tree's raw
        // pointer and the vector's address, and copies neither. Replacing m_project while the
        // models live would leave them pointing at freed memory.
        m_looks.reset(new Prax::LooksObjectModel(m_project->m_lookTree.data(), &m_project->m_looks, controller));
        m_parts.reset(new Prax::PartModel(m_project->m_partTree.data(), &m_project->m_parts,
                                          &m_project->m_partGroups, controller));
        m_lights.reset(new Prax::LightModel(m_project->m_lightTree.data(), &m_project->m_lights,
                                            &m_project->m_lightGroups, controller));
        // Materials use the generic template directly. The null stands where the parts and lights
        // models are given their vector of groups, as material groups have no objects of their
        // own, and the mime type for drags is passed in as a string.
        m_materials.reset(new MaterialsModel(m_project->m_materialTree.data(), &m_project->m_materials, nullptr,
                                             controller, QString::fromLatin1(Prax::kMimeTypeMaterials)));
    }

    void TearDown() override
    {
        // The order matters: the models point into the project and know the controller, and the
        // controller was made from the project, so users go before what they use. After a test
        // that released the models these resets find null pointers.
        m_looks.reset();
        m_parts.reset();
        m_lights.reset();
        m_materials.reset();
        m_controller.reset();
        m_project.reset();
        QDir::setSearchPaths(QStringLiteral("icons"), m_savedIconPaths);
    }

    // The row of the first node showing name, searched depth first.
    static QModelIndex find(const QAbstractItemModel *model, const QString &name,
                            const QModelIndex &parent = QModelIndex())
    {
        // A row is compared before its children, so with equal names the outer or earlier row
        // wins. The default parent is the invalid index, which stands for the root, and the result
        // is invalid when no row in column 0 bears the name.
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (index.data().toString() == name)
                return index;
            const QModelIndex below = find(model, name, index);
            if (below.isValid())
                return below;
        }
        return QModelIndex();
    }

    QUndoStack *undoStack() const { return m_controller->undoStack; }

    QStringList m_savedIconPaths;
    QTemporaryDir m_folder;
    QSharedPointer<Prax::Project> m_project;
    std::unique_ptr<Prax::ProjectController> m_controller;
    std::unique_ptr<Prax::LooksObjectModel> m_looks;
    std::unique_ptr<Prax::PartModel> m_parts;
    std::unique_ptr<Prax::LightModel> m_lights;
    std::unique_ptr<MaterialsModel> m_materials;
};

TEST_F(TreeModelsTest, TreeViewShowsTheLooksTree)
{
    // The view is local to the test body and so is destroyed before TearDown deletes the model it
    // shows.
    QTreeView view;
    view.setModel(m_looks.get());
    view.setHeaderHidden(true);
    // An open row asks its icon for the On state: the folder's full tint.
    view.expand(m_looks->index(1, 0));
    view.resize(240, 160);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, VkTest::kExposeTimeoutMs));

    ASSERT_EQ(m_looks->rowCount(), 2);
    EXPECT_EQ(m_looks->index(0, 0).data().toString(), QStringLiteral("Original"));
    const QModelIndex variations = m_looks->index(1, 0);
    EXPECT_EQ(variations.data().toString(), QStringLiteral("Variations"));
    QStringList children;
    for (int row = 0; row < m_looks->rowCount(variations); ++row) {
        const QModelIndex child = m_looks->index(row, 0, variations);
        children << child.data().toString();
        // visualRect() is empty for a row below a collapsed parent, so this also proves that the
        // expand() above took effect.
        EXPECT_FALSE(view.visualRect(child).isEmpty());
    }
    EXPECT_EQ(children, (QStringList{"Ocean", "Sunset", "Striped Label"}));
    // Group rows show the folder.
    EXPECT_FALSE(variations.data(Qt::DecorationRole).value<QIcon>().isNull());

    EXPECT_FALSE(VkTest::saveScreenshot(&view, QStringLiteral("looks-tree")).isEmpty());
}

TEST_F(TreeModelsTest, DecorationIsReadWithTheSharedContextCurrent)
{
    auto look = QSharedPointer<ContextNotingLook>::create();
    look->name = QStringLiteral("Noting");
    const QModelIndex original = m_looks->index(0, 0);
    // setData() with ObjectRole puts another object behind an existing row. The look is wrapped as
    // LookSP first, because a variant made from the QSharedPointer to the derived class would hold
    // a different type from the one the role reports.
    ASSERT_TRUE(m_looks->setData(original, QVariant::fromValue(LookSP(look)), TreeObjectModelBase::ObjectRole));

    // A second context is made current so that the read has something to switch away from. Without
    // it the shared context might be current already, and the test could not tell a model that
    // switches from one that doesn't.
    QGLWidget other(nullptr, sharedGLWidget());
    other.makeCurrent();
    const QIcon icon = original.data(Qt::DecorationRole).value<QIcon>();
    // The look must have seen the shared context, and the context that was current before the read
    // must be back afterwards. Drawing code that asks for an icon midway would otherwise go on in
    // the wrong context.
    EXPECT_EQ(look->contextSeen, sharedGLWidget()->context());
    EXPECT_EQ(QGLContext::currentContext(), other.context());
    // No thumbnail yet: a look row shows none rather than the groups'
    // folder.
    EXPECT_TRUE(icon.isNull());
}

TEST_F(TreeModelsTest, RenamingALookPushesOneUndoStep)
{
    // Plain indexes can be kept through this test because renaming neither moves, adds nor removes
    // rows. The look itself is held as well, so that the object's name can be checked apart from
    // what the row shows.
    const QModelIndex ocean = find(m_looks.get(), QStringLiteral("Ocean"));
    const QModelIndex sunset = find(m_looks.get(), QStringLiteral("Sunset"));
    ASSERT_TRUE(ocean.isValid() && sunset.isValid());
    const LookSP oceanLook = ocean.data(TreeObjectModelBase::ObjectRole).value<LookSP>();
    QSignalSpy changed(m_looks.get(), &QAbstractItemModel::dataChanged);

    // Refused: the current name with blanks around, and blanks alone.
    EXPECT_FALSE(m_looks->setData(sunset, QStringLiteral(" Sunset "), Qt::EditRole));
    EXPECT_FALSE(m_looks->setData(sunset, QStringLiteral("   "), Qt::EditRole));
    // Both inputs shrink to something useless once trimmed: \" Sunset \" becomes the name the row
    // has already, and the blanks become an empty string. A refused rename may leave neither an
    // undo step nor a signal.
    EXPECT_EQ(undoStack()->count(), 0);
    EXPECT_EQ(changed.count(), 0);

    // "Original" stands outside the Variations group: names are unique
    // across the whole tree.
    EXPECT_TRUE(m_looks->setData(ocean, QStringLiteral(" Original "), Qt::EditRole));
    EXPECT_EQ(oceanLook->name, QStringLiteral("Original (1)"));
    ASSERT_EQ(undoStack()->count(), 1);
    EXPECT_EQ(undoStack()->text(0), QStringLiteral("Change Name"));
    // Looks for the renamed row among the signals instead of fixing their number, so further
    // announcements would not break the test. The first argument of dataChanged is the top left
    // index.
    EXPECT_TRUE(std::any_of(changed.cbegin(), changed.cend(),
                            [&](const QList<QVariant> &args) { return args.at(0).value<QModelIndex>() == ocean; }));

    changed.clear();
    undoStack()->undo();
    EXPECT_EQ(oceanLook->name, QStringLiteral("Ocean"));
    EXPECT_EQ(ocean.data().toString(), QStringLiteral("Ocean"));
    EXPECT_TRUE(std::any_of(changed.cbegin(), changed.cend(),
                            [&](const QList<QVariant> &args) { return args.at(0).value<QModelIndex>() == ocean; }));

    const QModelIndex striped = find(m_looks.get(), QStringLiteral("Striped Label"));
    // Three looks ask for the same name in turn. The first finds it free and takes \"Look\", the
    // second gets \"Look (1)\", and the third finds both taken and gets \"Look (2)\". The order of
    // these calls decides who gets which number.
    EXPECT_TRUE(m_looks->setData(sunset, QStringLiteral("Look"), Qt::EditRole));
    EXPECT_TRUE(m_looks->setData(ocean, QStringLiteral("Look"), Qt::EditRole));
    EXPECT_TRUE(m_looks->setData(striped, QStringLiteral("Look"), Qt::EditRole));
    EXPECT_EQ(sunset.data().toString(), QStringLiteral("Look"));
    EXPECT_EQ(ocean.data().toString(), QStringLiteral("Look (1)"));
    EXPECT_EQ(striped.data().toString(), QStringLiteral("Look (2)"));

    // The original look offers no editor but still takes a direct rename.
    const QModelIndex original = m_looks->index(0, 0);
    // In Qt's item flags 0x25 is selectable 0x01, draggable 0x04 and enabled 0x20. The editable
    // bit 0x02 is absent, which keeps views from opening an editor, but setData() does not consult
    // the flags.
    EXPECT_EQ(int(m_looks->flags(original)), 0x25);
    EXPECT_TRUE(m_looks->setData(original, QStringLiteral("First"), Qt::EditRole));
    EXPECT_EQ(original.data().toString(), QStringLiteral("First"));
}

TEST_F(TreeModelsTest, RenamingGroupsKeepsSiblingNamesApart)
{
    // Materials groups keep their names in the node; light groups are lights.
    const QModelIndex alternatives = find(m_materials.get(), QStringLiteral("Alternatives"));
    ASSERT_TRUE(alternatives.isValid());
    // Groups are numbered with a space and a number, \"Product 1\", whereas looks get the number
    // in brackets. The name is compared with the group's siblings, not with the whole tree.
    EXPECT_TRUE(m_materials->setData(alternatives, QStringLiteral("Product"), Qt::EditRole));
    EXPECT_EQ(alternatives.data().toString(), QStringLiteral("Product 1"));

    const QModelIndex effects = find(m_lights.get(), QStringLiteral("Effects"));
    ASSERT_TRUE(effects.isValid());
    // The group's object is a light, so its name is read from the light itself. The handle is kept
    // to check the undo later without going through the model.
    const LightSP effectsLight = effects.data(TreeObjectModelBase::ObjectRole).value<LightSP>();
    ASSERT_TRUE(effectsLight);
    EXPECT_TRUE(m_lights->setData(effects, QStringLiteral("Studio"), Qt::EditRole));
    EXPECT_EQ(effectsLight->name, QStringLiteral("Studio 1"));

    // A group in another parent may bear the same name.
    const QModelIndex pump = find(m_parts.get(), QStringLiteral("Pump"));
    ASSERT_TRUE(pump.isValid());
    // Pump has to lie inside another group, or the rename below would say nothing about different
    // parents.
    ASSERT_TRUE(pump.parent().isValid());
    EXPECT_TRUE(m_parts->setData(pump, QStringLiteral("Beads"), Qt::EditRole));
    EXPECT_EQ(pump.data().toString(), QStringLiteral("Beads"));

    EXPECT_EQ(undoStack()->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(undoStack()->text(i), QStringLiteral("Change Name"));
    // The three models share the controller's stack, so their renames lie on it in the order made.
    // Setting the index to 0 undoes them from the last to the first in one call.
    undoStack()->setIndex(0);
    EXPECT_EQ(alternatives.data().toString(), QStringLiteral("Alternatives"));
    EXPECT_EQ(effectsLight->name, QStringLiteral("Effects"));
    EXPECT_EQ(pump.data().toString(), QStringLiteral("Pump"));
}

TEST_F(TreeModelsTest, GroupRenameFollowsTheNodeThatReplacedIt)
{
    LookNode *root = m_looks->root();
    const QModelIndex variations = m_looks->index(1, 0);
    EXPECT_TRUE(m_looks->setData(variations, QStringLiteral("Favourites"), Qt::EditRole));
    EXPECT_EQ(root->children.at(1)->name, QStringLiteral("Favourites"));

    // What a move does: the node goes, a copy takes its place.
    LookNode *old = root->children.at(1);
    // The swap is done straight on the list of children, without model signals. From the delete
    // on, the index taken above still refers to the old node, so it must not be used again; the
    // rest of the test works through the copy.
    auto *copy = new LookNode(*old);
    copy->parent = root;
    root->children[1] = copy;
    delete old;

    // The rename command was made while the old node was alive. If it had kept that node's
    // pointer, undo would write to freed memory, so it has to find the group anew on both undo and
    // redo.
    undoStack()->undo();
    EXPECT_EQ(copy->name, QStringLiteral("Variations"));
    undoStack()->redo();
    EXPECT_EQ(copy->name, QStringLiteral("Favourites"));
}

TEST_F(TreeModelsTest, ObjectRoleTypesAndFlagsPerTree)
{
    // One row per tree. Where item is null the first child of the group is taken. Looks and
    // materials have no object behind a group and report NullGroup, while a light group is itself
    // a light, so that tree gives the same type for items and groups.
    const struct {
        const char *name;
        const QAbstractItemModel *model;
        const char *item;
        const char *group;
        const char *itemType;
        const char *groupType;
    } trees[] = {
        {"looks", m_looks.get(), "Ocean", "Variations", "Prax::LookSP", "Prax::NullGroup"},
        {"materials", m_materials.get(), nullptr, "Product", "Prax::MaterialSP", "Prax::NullGroup"},
        {"parts", m_parts.get(), nullptr, "Bottle", "Prax::PartSP", "Prax::PartGroupSP"},
        {"lights", m_lights.get(), nullptr, "Studio", "Prax::LightSP", "Prax::LightSP"},
    };
    for (const auto &tree : trees) {
        SCOPED_TRACE(tree.name);
        const QModelIndex group = find(tree.model, QString::fromLatin1(tree.group));
        ASSERT_TRUE(group.isValid());
        const QModelIndex item = tree.item ? find(tree.model, QString::fromLatin1(tree.item))
                                           : tree.model->index(0, 0, group);
        ASSERT_TRUE(item.isValid());

        EXPECT_STREQ(item.data(TreeObjectModelBase::ObjectRole).typeName(), tree.itemType);
        EXPECT_STREQ(group.data(TreeObjectModelBase::ObjectRole).typeName(), tree.groupType);
        // The invalid index stands for the root, which answers as a group: it has the group's
        // type, is no item, and accepts drops like other groups.
        EXPECT_STREQ(tree.model->data(QModelIndex(), TreeObjectModelBase::ObjectRole).typeName(), tree.groupType);
        EXPECT_TRUE(item.data(TreeObjectModelBase::IsItemRole).toBool());
        EXPECT_FALSE(group.data(TreeObjectModelBase::IsItemRole).toBool());
        EXPECT_FALSE(tree.model->data(QModelIndex(), TreeObjectModelBase::IsItemRole).toBool());
        EXPECT_TRUE(item.data(TreeObjectModelBase::NodeFlagRole).toBool());
        EXPECT_TRUE(group.data(TreeObjectModelBase::NodeFlagRole).toBool());
        // 0x27 is selectable 0x01, editable 0x02, draggable 0x04 and enabled 0x20. Groups add the
        // drop bit 0x08, which makes 0x2f, so a drop can land on a group or the root but not on an
        // item.
        EXPECT_EQ(int(tree.model->flags(item)), 0x27);
        EXPECT_EQ(int(tree.model->flags(group)), 0x2f);
        EXPECT_EQ(int(tree.model->flags(QModelIndex())), 0x2f);
        EXPECT_TRUE(TreeObjectModelBase::isGroup(group));
        EXPECT_FALSE(TreeObjectModelBase::isGroup(item));
    }

    // The value is the tree's own handle.
    const QModelIndex bottle = find(m_parts.get(), QStringLiteral("Bottle"));
    const PartGroupSP bottleGroup = bottle.data(TreeObjectModelBase::ObjectRole).value<PartGroupSP>();
    // Shared pointers compare by address, so equality here means that the role gives out the very
    // object held in the tree. Changing it through the role's value changes the project.
    EXPECT_EQ(bottleGroup, m_parts->root()->children.at(0)->groupObject);
    EXPECT_FALSE(m_looks->index(1, 0).data(TreeObjectModelBase::ObjectRole).value<Prax::ZarnObjectSP>());
    EXPECT_EQ(int(m_looks->flags(m_looks->index(0, 0))), 0x25);
}

TEST_F(TreeModelsTest, PartAndLightRowsReportLocksAndCollapse)
{
    const QModelIndex bottle = find(m_parts.get(), QStringLiteral("Bottle"));
    const QModelIndex beads = find(m_parts.get(), QStringLiteral("Beads"));
    const QModelIndex pump = find(m_parts.get(), QStringLiteral("Pump"));
    ASSERT_TRUE(bottle.isValid() && beads.isValid() && pump.isValid());
    const QModelIndex bead = m_parts->index(0, 0, beads);
    const QModelIndex pumpPart = m_parts->index(0, 0, pump);

    // Collapse belongs to the group's own row and is not passed down: the bead inside the
    // collapsed group reports false. Locking, tested next, does reach the rows below.
    EXPECT_TRUE(TreeObjectModelBase::isCollapsed(beads));
    EXPECT_FALSE(TreeObjectModelBase::isCollapsed(bead));
    EXPECT_FALSE(TreeObjectModelBase::isCollapsed(bottle));
    EXPECT_FALSE(m_parts->data(QModelIndex(), TreeObjectModelBase::CollapsedRole).toBool());

    const PartGroupSP bottleGroup = bottle.data(TreeObjectModelBase::ObjectRole).value<PartGroupSP>();
    const PartSP part = pumpPart.data(TreeObjectModelBase::ObjectRole).value<PartSP>();
    EXPECT_FALSE(TreeObjectModelBase::isLocked(pumpPart));
    // Writing the flag on the group is not enough; updateEffectiveParts() has to run afterwards to
    // work out what it means for the rows below. The part's own flag stays false while its row
    // reports locked, so the two must not be mixed up.
    bottleGroup->locked = true;
    m_project->updateEffectiveParts();
    EXPECT_FALSE(part->locked);
    EXPECT_TRUE(TreeObjectModelBase::isLocked(pumpPart));
    EXPECT_TRUE(TreeObjectModelBase::isLocked(pump));
    EXPECT_TRUE(TreeObjectModelBase::isLocked(bottle));
    // Beads lies outside Bottle and stays unlocked, which shows that the lock spreads downwards
    // only from the locked group. The root reports unlocked too.
    EXPECT_FALSE(TreeObjectModelBase::isLocked(beads));
    EXPECT_FALSE(m_parts->data(QModelIndex(), TreeObjectModelBase::LockedRole).toBool());

    const QModelIndex studio = find(m_lights.get(), QStringLiteral("Studio"));
    const QModelIndex key = m_lights->index(0, 0, studio);
    const LightSP studioLight = studio.data(TreeObjectModelBase::ObjectRole).value<LightSP>();
    // The group is a light, so the lock is set on that light, and updateEffectiveLights() carries
    // it to the lights below. The Effects group beside it is untouched.
    studioLight->locked = true;
    m_project->updateEffectiveLights();
    EXPECT_TRUE(TreeObjectModelBase::isLocked(studio));
    EXPECT_TRUE(TreeObjectModelBase::isLocked(key));
    EXPECT_FALSE(TreeObjectModelBase::isLocked(find(m_lights.get(), QStringLiteral("Effects"))));
    EXPECT_FALSE(TreeObjectModelBase::isCollapsed(studio));
    EXPECT_FALSE(TreeObjectModelBase::isCollapsed(key));

    // The looks tree answers neither.
    EXPECT_FALSE(m_looks->data(m_looks->index(1, 0), TreeObjectModelBase::LockedRole).toBool());
    EXPECT_FALSE(m_looks->data(m_looks->index(1, 0), TreeObjectModelBase::CollapsedRole).toBool());
}

TEST_F(TreeModelsTest, DragsOfLooksAndPartGroups)
{
    EXPECT_EQ(m_looks->mimeTypes(), (QStringList{"application/x.tavrine", "application/x.tavrine.treenode",
                                                 "application/x.tavrine.looks"}));

    const QModelIndex original = m_looks->index(0, 0);
    // The name is written straight to the look, past the undo stack and the check for unique
    // names, to give the drag a short known text.
    original.data(TreeObjectModelBase::ObjectRole).value<LookSP>()->name = QStringLiteral("A");
    // The second index names column 1 of the same row, as a view with more columns would select
    // it. The drag keeps both indexes as given but must hold the row's node once.
    const QModelIndexList twoColumns{original, m_looks->index(0, 1)};
    std::unique_ptr<QMimeData> drag(m_looks->mimeData(twoColumns));
    const auto *looksDrag = dynamic_cast<Prax::TreeObjectMimeData<LookSP, Prax::ZarnObjectSP> *>(drag.get());
    ASSERT_NE(looksDrag, nullptr);
    // The drag offers two formats. The general one that heads the list in mimeTypes() is not among
    // them.
    EXPECT_EQ(drag->formats(), (QStringList{"application/x.tavrine.treenode", "application/x.tavrine.looks"}));
    EXPECT_EQ(looksDrag->indexes(), twoColumns);
    ASSERT_EQ(looksDrag->nodes.size(), 1);
    // The drag holds a copy of the node, so what it carries is separate from the node in the tree.
    EXPECT_NE(looksDrag->nodes.at(0), m_looks->root()->children.at(0));
    // Each dragged row gives its name and a line break. hasText() is still false, since it looks
    // for plain text among the listed formats; a receiver that asks hasText() first will not take
    // the drag as text.
    EXPECT_EQ(drag->text(), QStringLiteral("A\n"));
    EXPECT_FALSE(drag->hasText());

    // A group drag: every part below the group, depth first.
    const QModelIndex bottle = find(m_parts.get(), QStringLiteral("Bottle"));
    std::unique_ptr<QMimeData> partDrag(m_parts->mimeData({bottle}));
    const auto *parts = dynamic_cast<Prax::TreeObjectMimeData<PartSP, PartGroupSP> *>(partDrag.get());
    ASSERT_NE(parts, nullptr);
    EXPECT_EQ(partDrag->formats(), (QStringList{"application/x.tavrine.treenode", "application/x.tavrine.parts"}));
    // Builds the expected order from the rows themselves. The walk opens groups one level below
    // Bottle, so deeper nesting in the generated project would call for a recursive version.
    QStringList expected;
    for (int row = 0; row < m_parts->rowCount(bottle); ++row) {
        const QModelIndex child = m_parts->index(row, 0, bottle);
        if (child.data(TreeObjectModelBase::IsItemRole).toBool()) {
            expected << child.data().toString();
            continue;
        }
        for (int inner = 0; inner < m_parts->rowCount(child); ++inner)
            expected << m_parts->index(inner, 0, child).data().toString();
    }
    QStringList carried;
    for (const PartSP &part : parts->objects)
        carried << part->name;
    EXPECT_EQ(carried, expected);
    // Two empty lists would also be equal, so this makes sure that the comparison had something to
    // compare.
    EXPECT_GE(carried.size(), 3);
    // The drag has two views of the same thing: objects is the flat list of parts, while nodes
    // holds just the dragged group with its children still below it.
    ASSERT_EQ(parts->nodes.size(), 1);
    EXPECT_EQ(parts->nodes.at(0)->children.size(), m_parts->rowCount(bottle));
    EXPECT_EQ(partDrag->text(), QStringLiteral("Bottle\n"));
}

TEST_F(TreeModelsTest, DragsFromAnotherProjectAreRefused)
{
    QTemporaryDir otherFolder;
    ASSERT_TRUE(otherFolder.isValid());
    QString error;
    const QSharedPointer<Prax::Project> other = VkUITest::openProject(otherFolder.path(), &error);
    ASSERT_TRUE(other) << error.toStdString();
    // The second project is opened by the same helper and also has a look named Ocean, so a check
    // by name would take the foreign row for ours. No controller is needed because nothing is
    // renamed through this model.
    Prax::LooksObjectModel otherLooks(other->m_lookTree.data(), &other->m_looks, nullptr);

    const QModelIndex ours = find(m_looks.get(), QStringLiteral("Ocean"));
    const QModelIndex theirs = find(&otherLooks, QStringLiteral("Ocean"));
    std::unique_ptr<QMimeData> ownDrag(m_looks->mimeData({ours}));
    std::unique_ptr<QMimeData> foreignDrag(otherLooks.mimeData({theirs}));

    EXPECT_NE(Prax::ownTreeMimeData(ownDrag.get(), static_cast<const Prax::LooksObjectModel::Base *>(m_looks.get())),
              nullptr);
    // The first two checks are made against the model, the third against the project's vector of
    // looks. The foreign drag must fail each of them, or rows of one project could be dropped into
    // another.
    EXPECT_NE(Prax::indexListOf(ownDrag.get(), m_looks.get()), nullptr);
    EXPECT_NE(Prax::projectObjectMimeData(ownDrag.get(), m_project->m_looks), nullptr);

    EXPECT_EQ(Prax::ownTreeMimeData(foreignDrag.get(),
                                    static_cast<const Prax::LooksObjectModel::Base *>(m_looks.get())),
              nullptr);
    EXPECT_EQ(Prax::indexListOf(foreignDrag.get(), m_looks.get()), nullptr);
    EXPECT_EQ(Prax::projectObjectMimeData(foreignDrag.get(), m_project->m_looks), nullptr);

    // A row taken out of the tree since the drag began is no longer ours.
    m_looks->removeItem(ours, true);
    EXPECT_EQ(Prax::ownTreeMimeData(ownDrag.get(), static_cast<const Prax::LooksObjectModel::Base *>(m_looks.get())),
              nullptr);
}

TEST_F(TreeModelsTest, VectorsFollowIdentifiersAfterATreeChange)
{
    // Reverse every level of the parts tree, then rewrite the vectors.
    std::function<void(Prax::TreeObjectNode<PartSP, PartGroupSP> *)> reverse =
        [&](Prax::TreeObjectNode<PartSP, PartGroupSP> *node) {
            std::reverse(node->children.begin(), node->children.end());
            for (auto *child : node->children)
                reverse(child);
        };
    const int partCount = m_project->m_parts.size();
    const int groupCount = m_project->m_partGroups.size();
    reverse(m_parts->root());
    // Emptying the vector proves that it is refilled from the tree and not just sorted. The parts
    // survive this because the tree's nodes hold handles to them.
    m_project->m_parts.clear();
    m_parts->updateProjectVectors();

    ASSERT_EQ(m_project->m_parts.size(), partCount);
    ASSERT_EQ(m_project->m_partGroups.size(), groupCount);
    const auto byIdentifier = [](const auto &a, const auto &b) { return a->identifier < b->identifier; };
    EXPECT_TRUE(std::is_sorted(m_project->m_parts.cbegin(), m_project->m_parts.cend(), byIdentifier));
    EXPECT_TRUE(std::is_sorted(m_project->m_partGroups.cbegin(), m_project->m_partGroups.cend(), byIdentifier));
    // The tree keeps its reversed order, with Bottle moved from the first row to the last. Sorting
    // by identifier concerns the vectors alone.
    EXPECT_EQ(m_parts->root()->children.last()->groupObject->name, QStringLiteral("Bottle"));

    // Removing a group of looks leaves the vector without its looks, sorted.
    m_looks->removeItems({m_looks->index(1, 0)}, true);
    ASSERT_EQ(m_project->m_looks.size(), 1);
    EXPECT_EQ(m_project->m_looks.at(0)->identifier, 1);
}

TEST_F(TreeModelsTest, MaterialsAreNamedNumberedAndEditedThroughTheTree)
{
    const auto material = [](const QString &name, qint32 identifier) {
        MaterialSP m(new Prax::Material);
        m->name = name;
        m->identifier = identifier;
        return m;
    };
    // A number is always added, and the smallest free one is taken.
    EXPECT_EQ(Prax::ZarnObjectHelpers::uniqueName<Prax::Material>(
                  {material(QStringLiteral("Material 1"), 1), material(QStringLiteral("Material 3"), 2)},
                  QStringLiteral("Material")),
              QStringLiteral("Material 2"));
    EXPECT_EQ(Prax::ZarnObjectHelpers::uniqueName<Prax::Material>({}, QStringLiteral("Material")),
              QStringLiteral("Material 1"));
    // Above the count, even when a smaller identifier is free.
    EXPECT_EQ(Prax::ZarnObjectHelpers::uniqueIdentifier<Prax::Material>({material("a", 2), material("b", 5)}), 3);
    // With two materials the number after the count is 3. Here 3 and 4 are taken, so the result is
    // 5; in the case above 3 is free and is used although 1 is free as well.
    EXPECT_EQ(Prax::ZarnObjectHelpers::uniqueIdentifier<Prax::Material>({material("a", 3), material("b", 4)}), 5);

    // Materials an import put into the project's list join the tree at the
    // end of the root; one with an identifier the tree holds does not.
    const QVector<MaterialSP> before = m_project->m_materials;
    ASSERT_GE(before.size(), 2);
    const int topRows = m_materials->rowCount();
    const MaterialSP added = material(QStringLiteral("Imported"),
                                      Prax::ZarnObjectHelpers::uniqueIdentifier(m_project->m_materials));
    const MaterialSP clash = material(QStringLiteral("Clash"), before.first()->identifier);
    // Added at the front of the list although its row is expected at the end of the root, so the
    // place in the list can't be what decides the place in the tree.
    m_project->m_materials.prepend(added);
    m_project->m_materials.append(clash);
    // One the vector lacks stays in the tree.
    m_project->m_materials.removeAll(before.last());
    QSignalSpy reset(m_materials.get(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(m_materials.get(), &QAbstractItemModel::rowsInserted);
    m_materials->addMissingItems(m_project->m_materials);
    // The addition is announced as one model reset instead of inserted rows, so indexes taken
    // before the call are void afterwards.
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(inserted.count(), 0);
    ASSERT_EQ(m_materials->rowCount(), topRows + 1);
    EXPECT_EQ(m_materials->index(topRows, 0).data(TreeObjectModelBase::ObjectRole).value<MaterialSP>(), added);
    // The list is the tree's materials again, in identifier order.
    const QVector<MaterialSP> &list = m_project->m_materials;
    // The size alone proves little: with n materials the list changed by hand also had n + 1 + 1 -
    // 1 entries. The next check tells which ones are in it: the new one and the one put back,
    // without the clash.
    EXPECT_EQ(list.size(), before.size() + 1);
    EXPECT_TRUE(list.contains(added) && list.contains(before.last()) && !list.contains(clash));
    EXPECT_TRUE(std::is_sorted(list.cbegin(), list.cend(),
                               [](const MaterialSP &a, const MaterialSP &b) { return a->identifier < b->identifier; }));
    // A second call finds the identifiers in the tree already and adds no row, so repeating it
    // does no harm.
    m_materials->addMissingItems(m_project->m_materials);
    EXPECT_EQ(m_materials->rowCount(), topRows + 1);

    // Typed property changes: one undo step over all given materials, each
    // row announced.
    const QVector<MaterialSP> edited{before.at(1), before.at(0)};
    const QColor old0 = before.at(0)->color;
    const QColor old1 = before.at(1)->color;
    QSignalSpy changed(m_materials.get(), &QAbstractItemModel::dataChanged);
    m_controller->setObjectProperty<MaterialSP>(edited, QStringLiteral("color"), QStringLiteral("Colour"),
                                                QColor(10, 20, 30), false, nullptr);
    ASSERT_EQ(undoStack()->count(), 1);
    EXPECT_EQ(undoStack()->text(0), QStringLiteral("Change Colour"));
    EXPECT_EQ(before.at(0)->color, QColor(10, 20, 30));
    EXPECT_EQ(before.at(1)->color, QColor(10, 20, 30));
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), Prax::findTreeIndex<MaterialSP>(m_materials.get(), before.at(1)));
    // One undo gives both materials back their own former colours, so the command must have kept a
    // value for each.
    undoStack()->undo();
    EXPECT_EQ(before.at(0)->color, old0);
    EXPECT_EQ(before.at(1)->color, old1);
}

TEST_F(TreeModelsTest, TheControllerDeletesItsModelsAndTheProjectKeepsTheTrees)
{
    Prax::ProjectController *controller = m_controller.get();
    // release() gives the models up to the controller. Had the fixture kept its pointers, TearDown
    // would delete the models a second time.
    controller->looksModel = m_looks.release();
    controller->partsModel = m_parts.release();
    controller->lightsModel = m_lights.release();
    controller->materialsModel = m_materials.release();
    // A QPointer turns null when its object is destroyed, so the deletion can be checked without
    // touching freed memory.
    const QVector<QPointer<QAbstractItemModel>> models{controller->looksModel, controller->partsModel,
                                                       controller->lightsModel, controller->materialsModel};
    // A command on the stack refers to a model: it goes first.
    ASSERT_TRUE(controller->looksModel->setData(controller->looksModel->index(1, 0), QStringLiteral("Kept"),
                                                Qt::EditRole));

    m_controller.reset();
    for (const QPointer<QAbstractItemModel> &model : models)
        EXPECT_TRUE(model.isNull());
    // The trees belong to the project and outlive models and controller. Destroying the undo stack
    // does not undo its commands, so the new name stays.
    ASSERT_EQ(m_project->m_lookTree->children.size(), 2);
    EXPECT_EQ(m_project->m_lookTree->children.at(1)->name, QStringLiteral("Kept"));
    EXPECT_FALSE(m_project->m_partTree->children.isEmpty());
}

} // namespace
