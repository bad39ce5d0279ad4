/*
 * Tests the tree models and the selection helpers on small trees built by hand, without a project
 * or a view. The fixture makes a looks tree whose order, identifiers and vector order all differ,
 * so a result shows which of them a function follows. Rows are addressed by paths of row numbers
 * from the root, and an invalid index stands for the root. The model works on a root and a vector
 * that the fixture owns, so both must outlive it. The last test covers the models that build their
 * own root.
 */
#include "UI/models/vkLooksObjectModel.h"
#include "UI/models/vkPartModel.h"
#include "UI/models/vkTreeObjectModel.h"
#include "UI/models/vkTreeSelection.h"

#include "Model/looks/vkLook.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkTexture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringList>

#include <memory>

namespace {

using Prax::LookSP;
using Prax::PartGroupSP;
using Prax::PartSP;
using LookNode = Prax::TreeObjectNode<LookSP, Prax::ZarnObjectSP>;
using PartNode = Prax::TreeObjectNode<PartSP, PartGroupSP>;

LookSP makeLook(const QString &name, int identifier)
{
    LookSP look(new Prax::Look);
    look->name = name;
    look->identifier = identifier;
    return look;
}

QStringList lookNames(const QVector<LookSP> &looks)
{
    QStringList result;
    for (const LookSP &look : looks)
        result << look->name;
    return result;
}

// A looks tree without controller (nothing here renames):
//   0 L0 (id 5)
//   1 L1 (id 2)
//   2 G2: 0 G22: 0 L220 (id 6), 1 L20 (id 4), 2 L21 (id 1)
//   3 L3 (id 3)
class LooksTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Built from the inside out: nodes start with a null parent and get one when a group takes
        // them as children. leaf() also fills the vector as it goes, and braced lists run from
        // left to right, so the vector starts as L220, L20, L21, L0, L1, L3.
        auto *g22 = new LookNode(QStringLiteral("G22"), true, {leaf("L220", 6)}, nullptr);
        auto *g2 = new LookNode(QStringLiteral("G2"), true, {g22, leaf("L20", 4), leaf("L21", 1)}, nullptr);
        m_root.reset(new LookNode(QStringLiteral("root"), true, {leaf("L0", 5), leaf("L1", 2), g2, leaf("L3", 3)},
                                  nullptr));
        m_model.reset(new Prax::LooksObjectModel(m_root.get(), &m_looks, nullptr));
    }
    void TearDown() override
    {
        // The model points into the tree without owning it, so it goes first.
        m_model.reset();
        m_root.reset();
    }

    // Adds the look to the vector and returns a bare node. The caller must hang it below a group
    // at once, as that group then owns it.
    LookNode *leaf(const char *name, int identifier)
    {
        const LookSP look = makeLook(QString::fromLatin1(name), identifier);
        m_looks.append(look);
        return new LookNode(look, nullptr);
    }

    LookSP lookNamed(const char *name) const
    {
        for (const LookSP &look : m_looks) {
            if (look->name == QLatin1String(name))
                return look;
        }
        return LookSP();
    }

    // Walks down from the root by row numbers: {2, 0, 0} goes to G2, then G22, then L220. An empty
    // path gives the invalid index, which is the root.
    QModelIndex at(std::initializer_list<int> path) const
    {
        QModelIndex index;
        for (int row : path)
            index = m_model->index(row, 0, index);
        return index;
    }

    QStringList namesOf(const QModelIndexList &indexes) const
    {
        QStringList result;
        for (const QModelIndex &index : indexes)
            result << (index.isValid() ? index.data().toString() : QStringLiteral("<root>"));
        return result;
    }

    QVector<LookSP> m_looks;
    std::unique_ptr<LookNode> m_root;
    std::unique_ptr<Prax::LooksObjectModel> m_model;
};

TEST_F(LooksTreeTest, SelectionReduction)
{
    const Prax::LooksObjectModel *model = m_model.get();
    const struct {
        const char *name;
        QModelIndexList selection;
        QStringList rows;
        QStringList objects;
    } cases[] = {
        {"group and an item inside it", {at({2, 2}), at({2})}, {"G2"}, {"L220", "L20", "L21"}},
        {"top-level rows and a row inside a group", {at({3}), at({1}), at({2, 1})}, {"L1", "L3", "L20"},
         {"L1", "L3", "L20"}},
        // G22 stands at row 0 of its parent, G2 at row 2 of the root.
        {"groups ordered by their parent's row", {at({2, 2}), at({2, 0, 0}), at({0})}, {"L0", "L220", "L21"},
         {"L0", "L220", "L21"}},
        {"empty", {}, {}, {}},
        {"the root stands for every item", {QModelIndex()}, {"<root>"}, {"L0", "L1", "L220", "L20", "L21", "L3"}},
        {"the root swallows the rows below it", {at({3}), QModelIndex()}, {"<root>"},
         {"L0", "L1", "L220", "L20", "L21", "L3"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Rows directly under the root come before rows inside groups: L3 precedes L20 although G2
        // stands above L3 in the tree. A row whose group is selected too is dropped, since the
        // group stands for it.
        EXPECT_EQ(namesOf(Prax::selectedIndexesInTreeOrder<LookSP>(model, c.selection)), c.rows);
        // Groups are replaced by the items below them, depth first, so G2 gives L220, L20, L21.
        // Both functions must agree on the objects.
        EXPECT_EQ(lookNames(Prax::selectedObjects<LookSP>(model, c.selection)), c.objects);
        EXPECT_EQ(lookNames(Prax::selectedTreeNodes<LookSP>(model, c.selection)), c.objects);
    }

    // L3 is an item and drops out, and G22 lies inside the selected G2, which leaves one group.
    // Selected items alone give no group, not even their parent's.
    const QVector<LookNode *> groups = Prax::selectedGroupNodes<LookSP>(model, {at({3}), at({2, 0}), at({2})});
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.at(0)->name, QStringLiteral("G2"));
    EXPECT_TRUE(Prax::selectedGroupNodes<LookSP>(model, {at({0}), at({2, 1})}).isEmpty());
    EXPECT_EQ(Prax::selectedGroupNodes<LookSP>(model, {QModelIndex()}), QVector<LookNode *>{m_root.get()});
}

TEST_F(LooksTreeTest, FindTreeIndex)
{
    const Prax::LooksObjectModel *model = m_model.get();
    const LookSP l220 = lookNamed("L220");
    const QModelIndex found = Prax::findTreeIndex<LookSP>(model, l220);
    EXPECT_EQ(found, at({2, 0, 0}));
    EXPECT_EQ(found.internalPointer(), m_root->children.at(2)->children.at(0)->children.at(0));

    EXPECT_FALSE(Prax::findTreeIndex<LookSP>(model, makeLook("Elsewhere", 9)).isValid());
    // Searching below a start node finds nothing outside it.
    EXPECT_FALSE(Prax::findTreeIndex<LookSP>(model, lookNamed("L0"), m_root->children.at(2)).isValid());
    EXPECT_EQ(Prax::findTreeIndex<LookSP>(model, l220, m_root->children.at(2)), found);
    // A match on the root itself has no row.
    const Prax::ObjectSP rootHandle(m_root.get(), [](Prax::Object *) {});
    EXPECT_FALSE(Prax::findTreeIndex<LookSP>(model, rootHandle).isValid());
}

TEST_F(LooksTreeTest, IndexesRowsAndFlags)
{
    EXPECT_EQ(m_model->rowCount(), 4);
    EXPECT_EQ(m_model->rowCount(at({2})), 3);
    // Children hang below column 0. The index in column 1 refers to G2 as well but counts no rows,
    // although G2 has three.
    EXPECT_EQ(m_model->rowCount(m_model->index(2, 1)), 0);
    EXPECT_EQ(m_model->columnCount(), 1);
    EXPECT_EQ(m_model->columnCount(at({2})), 1);

    // Columns past the column count are still indexes of the row's node.
    const QModelIndex column3 = m_model->index(2, 3);
    ASSERT_TRUE(column3.isValid());
    EXPECT_EQ(column3.internalPointer(), m_root->children.at(2));
    EXPECT_FALSE(m_model->index(4, 0).isValid());
    EXPECT_FALSE(m_model->index(-1, 0).isValid());
    EXPECT_FALSE(m_model->index(0, -1).isValid());

    EXPECT_EQ(m_model->parent(at({2, 0, 0})), at({2, 0}));
    EXPECT_EQ(m_model->parent(at({2, 0})), at({2}));
    EXPECT_FALSE(m_model->parent(at({2})).isValid());
    EXPECT_FALSE(m_model->parent(QModelIndex()).isValid());

    // No look has identifier 1 at the top; L21 inside G2 does.
    EXPECT_EQ(int(m_model->flags(at({0}))), 0x27);
    // L21 has identifier 1 and lacks the editable bit 0x02, so the identifier decides this and not
    // the place in the tree. L0 in the first row has identifier 5 and can be edited.
    EXPECT_EQ(int(m_model->flags(at({2, 2}))), 0x25);
    EXPECT_EQ(int(m_model->flags(at({2}))), 0x2f);
    EXPECT_EQ(int(m_model->flags(QModelIndex())), 0x2f);

    EXPECT_EQ(m_model->data(QModelIndex()).toString(), QStringLiteral("root"));
    EXPECT_EQ(m_model->data(at({2, 0})).toString(), QStringLiteral("G22"));
    EXPECT_FALSE(m_model->data(at({0}), Prax::TreeObjectModelBase::CollapsedRole).toBool());
    EXPECT_FALSE(m_model->data(at({0}), Prax::TreeObjectModelBase::LockedRole).toBool());
    EXPECT_FALSE(m_model->data(at({0}), Qt::ToolTipRole).isValid());
    EXPECT_EQ(m_model->supportedDropActions(), Qt::CopyAction | Qt::MoveAction);
}

TEST_F(LooksTreeTest, DropsAndQtRemovalsChangeNothing)
{
    QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsAboutToBeRemoved);
    // Both calls return true, which tells Qt that they were handled, while the tree stays as it
    // is. Code that wants rows gone has to call removeNodes() or removeItems().
    EXPECT_TRUE(m_model->removeRows(0, 2));
    EXPECT_TRUE(m_model->dropMimeData(nullptr, Qt::MoveAction, 0, 0, QModelIndex()));
    EXPECT_EQ(m_model->rowCount(), 4);
    EXPECT_EQ(removed.count(), 0);
}

TEST_F(LooksTreeTest, RemovingRowsRewritesTheVectorInIdentifierOrder)
{
    QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);

    EXPECT_FALSE(m_model->removeNodes(0, 0, QModelIndex(), true));
    // The root has four rows, and two from row 3 would reach past the end. The call is refused as
    // a whole instead of removing the one row that exists.
    EXPECT_FALSE(m_model->removeNodes(3, 2, QModelIndex(), true));
    EXPECT_EQ(removed.count(), 0);

    // Row -1 counts from row 0.
    EXPECT_TRUE(m_model->removeNodes(-1, 1, at({2}), true));
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).value<QModelIndex>(), at({2}));
    EXPECT_EQ(removed.at(0).at(1).toInt(), 0);
    EXPECT_EQ(lookNames(m_looks), (QStringList{"L21", "L1", "L3", "L20", "L0"}));

    // Two rows of one parent: each row found again from its node.
    LookNode *l0 = m_root->children.at(0);
    LookNode *l3 = m_root->children.at(3);
    // Once L0 is out, L3 moves from row 3 to row 2, and the row number in its index is out of
    // date. Going by the node still finds it. Each row gives its own signal, so the count goes
    // from 1 to 3.
    m_model->removeItems({at({0}), at({3})}, false);
    EXPECT_EQ(removed.count(), 3);
    EXPECT_EQ(m_root->children.size(), 2);
    EXPECT_EQ(lookNames(m_looks), (QStringList{"L21", "L1", "L20"}));
    // Kept nodes are the caller's and remember where they hung.
    EXPECT_EQ(l0->parent, m_root.get());
    EXPECT_EQ(l3->parent, m_root.get());
    delete l0;
    delete l3;

    // A row below a row taken out before is no longer in the tree: nothing is
    // announced for it.
    LookNode *g2 = m_root->children.at(1);
    // The root now holds L1 and G2, so this is L21 inside G2. The index is taken before the
    // removal, and its node lives on because the nodes are kept.
    const QModelIndex inside = at({1, 1});
    m_model->removeItems({at({1}), inside}, false);
    EXPECT_EQ(removed.count(), 4);
    EXPECT_EQ(g2->children.size(), 2);
    delete g2;
    EXPECT_EQ(lookNames(m_looks), (QStringList{"L1"}));

    // The invalid index stands for the root, which can't be removed: no signal and no change.
    m_model->removeItem(QModelIndex(), true);
    EXPECT_EQ(removed.count(), 4);
}

TEST_F(LooksTreeTest, UniqueNames)
{
    EXPECT_EQ(m_model->uniqueChildName(QModelIndex(), QStringLiteral("G3")), QStringLiteral("G3"));
    EXPECT_EQ(m_model->uniqueChildName(QModelIndex(), QStringLiteral("G2")), QStringLiteral("G2 1"));
    // Names are compared with the children of the given parent. G2 itself is no child of G2, so
    // the name is free there, whereas G22 is taken and gets a number.
    EXPECT_EQ(m_model->uniqueChildName(at({2}), QStringLiteral("G2")), QStringLiteral("G2"));
    EXPECT_EQ(m_model->uniqueChildName(at({2}), QStringLiteral("G22")), QStringLiteral("G22 1"));

    QVector<Prax::TextureSP> textures;
    for (const char *name : {"Wood", "Wood (1)"}) {
        textures.append(Prax::TextureSP(new Prax::Texture));
        textures.last()->name = QString::fromLatin1(name);
    }
    // Objects get their number in brackets. \"Wood\" and \"Wood (1)\" are taken, so 2 is the next
    // one. Case counts, so \"wood\" is a free name.
    EXPECT_EQ(Prax::uniqueObjectName(textures, QStringLiteral("Wood")), QStringLiteral("Wood (2)"));
    EXPECT_EQ(Prax::uniqueObjectName(textures, QStringLiteral("Stone")), QStringLiteral("Stone"));
    EXPECT_EQ(Prax::uniqueObjectName(textures, QStringLiteral("wood")), QStringLiteral("wood"));
}

TEST_F(LooksTreeTest, NodeFlagAndCheckStateRoles)
{
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    const QModelIndex group = at({2});

    // The flag is set already, so the call succeeds but announces nothing. The change to false
    // sends one signal and is stored in the node's visible member. The root can be read but
    // refuses to be written.
    EXPECT_TRUE(m_model->setData(group, true, Prax::TreeObjectModelBase::NodeFlagRole));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(m_model->setData(group, false, Prax::TreeObjectModelBase::NodeFlagRole));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(m_root->children.at(2)->visible);
    EXPECT_FALSE(m_model->data(group, Prax::TreeObjectModelBase::NodeFlagRole).toBool());
    EXPECT_TRUE(m_model->data(at({0}), Prax::TreeObjectModelBase::NodeFlagRole).toBool());
    EXPECT_TRUE(m_model->data(QModelIndex(), Prax::TreeObjectModelBase::NodeFlagRole).toBool());
    EXPECT_FALSE(m_model->setData(QModelIndex(), false, Prax::TreeObjectModelBase::NodeFlagRole));

    changed.clear();
    EXPECT_FALSE(m_model->data(at({0}), Qt::CheckStateRole).isValid());
    // The check state is not stored: the call returns true and announces the row, yet reading the
    // role gives nothing before and after. It serves to have the row refreshed.
    EXPECT_TRUE(m_model->setData(at({0}), Qt::Checked, Qt::CheckStateRole));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>(), at({0}));
    EXPECT_FALSE(m_model->data(at({0}), Qt::CheckStateRole).isValid());

    // Without a controller a rename has nowhere to go.
    EXPECT_FALSE(m_model->setData(at({0}), QStringLiteral("New"), Qt::EditRole));
    EXPECT_EQ(m_model->data(at({0})).toString(), QStringLiteral("L0"));
}

TEST_F(LooksTreeTest, PropertyChangeRefreshesTheObjectsRow)
{
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    m_model->onPropertyChanged(lookNamed("L220"), QStringLiteral("name"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>(), at({2, 0, 0}));

    // A group without an object of its own is reported through its node, wrapped in a handle that
    // does not delete it. An object that is not in the tree is passed over without a signal.
    const Prax::ObjectSP groupNode(m_root->children.at(2), [](Prax::Object *) {});
    m_model->onPropertyChanged(groupNode, QStringLiteral("name"));
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(0).value<QModelIndex>(), at({2}));

    m_model->onPropertyChanged(makeLook("Other", 8), QStringLiteral("name"));
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(LooksTreeTest, InsertRowsAndAddGroup)
{
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    EXPECT_FALSE(m_model->insertRows(5, 1));
    EXPECT_FALSE(m_model->insertRows(0, 0));
    EXPECT_EQ(inserted.count(), 0);

    // Row 4 equals the number of children, so this appends; row 5 above lies past the end and is
    // refused. Both new rows are groups and share one signal.
    EXPECT_TRUE(m_model->insertRows(4, 2));
    EXPECT_EQ(inserted.count(), 1);
    ASSERT_EQ(m_root->children.size(), 6);
    EXPECT_FALSE(m_root->children.at(5)->isItem);
    EXPECT_EQ(m_root->children.at(5)->parent, m_root.get());

    // L20 is an item and can't hold a group, so the new one goes into its parent G2 at row 1 and
    // pushes L20 down. With the root given, the group is added at the end.
    m_model->addGroup(at({2, 1}));
    ASSERT_EQ(m_root->children.at(2)->children.size(), 4);
    EXPECT_EQ(m_root->children.at(2)->children.at(1)->name, QStringLiteral("New Group"));
    m_model->addGroup(QModelIndex());
    EXPECT_EQ(m_root->children.last()->name, QStringLiteral("New Group"));
    EXPECT_EQ(inserted.count(), 3);
}

TEST(TreeObjectModel, FlatModelsBuildARootOverTheVectorAndDropTheGroups)
{
    QVector<PartSP> parts;
    for (int i = 0; i < 3; ++i) {
        parts.append(PartSP(new Prax::Part));
        parts.last()->name = QStringLiteral("P%1").arg(i);
        parts.last()->identifier = 3 - i;
    }
    QVector<PartGroupSP> groups{PartGroupSP(new Prax::PartGroup)};
    // Given no tree, the model makes a root with one row per part and empties the vector of
    // groups. The identifiers run 3, 2, 1, against the order of the rows.
    Prax::PartModel model(&parts, &groups, nullptr);
    // The model does not delete the root it made, so the test takes it over. It is declared after
    // the model and so is destroyed before it.
    std::unique_ptr<PartNode> root(model.root());
    EXPECT_EQ(root->name, QStringLiteral("root"));
    EXPECT_TRUE(root->visible);
    ASSERT_EQ(root->children.size(), 3);
    EXPECT_EQ(root->children.at(2)->item, parts.at(2));
    EXPECT_EQ(root->children.at(2)->parent, root.get());
    EXPECT_TRUE(groups.isEmpty());

    // The vector follows the identifiers, not the tree order.
    model.updateProjectVectors();
    EXPECT_EQ(parts.first()->name, QStringLiteral("P2"));
    EXPECT_EQ(parts.last()->name, QStringLiteral("P0"));

    QVector<LookSP> noLooks;
    Prax::LooksObjectModel empty(&noLooks, nullptr);
    std::unique_ptr<LookNode> emptyRoot(empty.root());
    EXPECT_EQ(emptyRoot->name, QStringLiteral("root"));
    EXPECT_TRUE(emptyRoot->children.isEmpty());
    EXPECT_EQ(empty.rowCount(), 0);
}

} // namespace
