/*
 * Exercises the tree nodes that arrange shared model objects into groups: inserting, collecting,
 * finding, renaming and copying. Nodes are built with a null parent, and the node that takes them
 * in sets itself as their parent. A parent owns its child nodes, which is why inserted nodes come
 * from new while the roots live on the stack; the looks and lights are shared handles that several
 * nodes may hold. LookNode groups can stand without an object, whereas LightNode groups can carry
 * a light of their own.
 */
#include "Model/objects/vkTreeObjectNode.h"

#include "Model/looks/vkLook.h"
#include "Model/objects/vkLight.h"

#include "common/vkLogCapture.h"

#include <gtest/gtest.h>

namespace {

using LookNode = Prax::TreeObjectNode<Prax::LookSP, Prax::ZarnObjectSP>;
using LightNode = Prax::TreeObjectNode<Prax::LightSP, Prax::LightSP>;

Prax::LookSP makeLook(const QString &name)
{
    Prax::LookSP look(new Prax::Look);
    look->name = name;
    return look;
}

Prax::LightSP makeLight(const QString &name)
{
    Prax::LightSP light(new Prax::Light);
    light->name = name;
    return light;
}

// Dereferences every handle, so the list must hold no null look.
QStringList lookNames(const QVector<Prax::LookSP> &looks)
{
    QStringList names;
    for (const auto &look : looks)
        names << look->name;
    return names;
}

TEST(TreeObjectNode, InsertRowsBoundsAndAppend)
{
    LookNode root(QStringLiteral("root"), true, {}, nullptr);
    auto *a = new LookNode(makeLook("A"), nullptr);
    ASSERT_TRUE(root.insertChild(0, a));
    EXPECT_EQ(a->parent, &root);

    // A row equal to the number of children appends.
    auto *b = new LookNode(makeLook("B"), nullptr);
    ASSERT_TRUE(root.insertRows(1, 1, {b}));
    ASSERT_EQ(root.children.size(), 2);
    EXPECT_EQ(root.children.at(1), b);

    // On the stack on purpose: a refused node must stay with the caller, since a root that kept it
    // would later delete memory that new never gave.
    LookNode beyond(makeLook("C"), nullptr);
    // With two children the rows 0 to 2 are allowed. Row 3, row -1 and a count of 0 are each
    // refused without touching the list or the node's parent.
    EXPECT_FALSE(root.insertRows(3, 1, {&beyond}));
    EXPECT_FALSE(root.insertRows(-1, 1, {&beyond}));
    EXPECT_FALSE(root.insertRows(0, 0, {&beyond}));
    EXPECT_EQ(root.children.size(), 2);
    EXPECT_EQ(beyond.parent, nullptr);

    // Inserting in front moves the others behind.
    auto *c = new LookNode(makeLook("C"), nullptr);
    ASSERT_TRUE(root.insertRows(0, 1, {c}));
    EXPECT_EQ(lookNames(root.collectItems()), QStringList({"C", "A", "B"}));
}

TEST(TreeObjectNode, DuplicateInsertionIsRefusedAndLogged)
{
    // Must exist before the insertions, because it gathers what is logged while it lives.
    VkTest::LogCapture log("Model.TreeObjectNode");
    LookNode first(QStringLiteral("first"), true, {}, nullptr);
    LookNode second(QStringLiteral("second"), true, {}, nullptr);
    auto *item = new LookNode(makeLook("Studio"), nullptr);
    ASSERT_TRUE(first.insertChild(0, item));

    // Accepting it again would give the node two owners.
    EXPECT_TRUE(second.insertChild(0, item));
    EXPECT_TRUE(second.children.isEmpty());
    EXPECT_EQ(item->parent, &first);
    ASSERT_EQ(log.messages.size(), 1);
    // The hexadecimal address differs from run to run, so only the text before it and the name
    // after it are compared.
    EXPECT_TRUE(log.messages.at(0).startsWith(
        "WARN TreeObjectNode::insertRows: Ignoring duplicate insertion of item 0x"))
        << log.messages.at(0).toStdString();
    EXPECT_TRUE(log.messages.at(0).endsWith(" named: Studio")) << log.messages.at(0).toStdString();

    // Fewer nodes than rows leaves no empty slot behind.
    EXPECT_TRUE(second.insertRows(0, 3, {new LookNode(makeLook("X"), nullptr)}));
    ASSERT_EQ(second.children.size(), 1);
    EXPECT_NE(second.children.at(0), nullptr);
}

TEST(TreeObjectNode, CollectItemsAndGroups)
{
    auto g1 = makeLight("G1");
    auto g2 = makeLight("G2");
    auto g3 = makeLight("G3");
    auto a = makeLight("A");
    auto b = makeLight("B");
    auto c = makeLight("C");
    // Builds root with G1 (A, then G2 with B), an empty G3, and C. The inner nodes have to exist
    // first, since each constructor takes its children as a finished list.
    auto *group2 = new LightNode(QStringLiteral("G2"), true, g2, {new LightNode(b, nullptr)}, nullptr);
    auto *group1 = new LightNode(QStringLiteral("G1"), true, g1, {new LightNode(a, nullptr), group2}, nullptr);
    auto *group3 = new LightNode(QStringLiteral("G3"), true, g3, {}, nullptr);
    LightNode root(QStringLiteral("root"), true, {group1, group3, new LightNode(c, nullptr)}, nullptr);

    // Both lists come depth first in child order: B, inside G2 inside G1, precedes C. G3 is listed
    // among the groups although it is empty, and the starting node adds nothing of its own.
    EXPECT_EQ(root.collectItems(), QVector<Prax::LightSP>({a, b, c}));
    EXPECT_EQ(root.collectGroups(), QVector<Prax::LightSP>({g1, g2, g3}));
    EXPECT_EQ(group2->parent, group1);

    LookNode onlyGroups(QStringLiteral("root"), true,
                        {new LookNode(QStringLiteral("empty"), true, {}, nullptr)}, nullptr);
    EXPECT_TRUE(onlyGroups.collectItems().isEmpty());
    // A group without an object still takes one place, as a null handle, so the list is as long as
    // the number of groups below the start.
    EXPECT_EQ(onlyGroups.collectGroups(), QVector<Prax::ZarnObjectSP>({Prax::ZarnObjectSP()}));
}

TEST(TreeObjectNode, FindNodeAndRowPath)
{
    auto g1 = makeLight("G1");
    auto a = makeLight("A");
    auto b = makeLight("B");
    auto outside = makeLight("Outside");
    auto *itemA = new LightNode(a, nullptr);
    auto *itemB = new LightNode(b, nullptr);
    auto *group1 = new LightNode(QStringLiteral("G1"), true, g1, {itemA, itemB}, nullptr);
    LightNode root(QStringLiteral("root"), true, {group1}, nullptr);

    // The second argument may be the address of a node, of a group's object or of an item's
    // object; the result is the node in each case.
    EXPECT_EQ(LightNode::findNode(&root, &root), &root);
    EXPECT_EQ(LightNode::findNode(&root, g1.data()), group1);
    EXPECT_EQ(LightNode::findNode(&root, b.data()), itemB);
    EXPECT_EQ(LightNode::findNode(&root, itemA), itemA);
    EXPECT_EQ(LightNode::findNode(&root, outside.data()), nullptr);
    // The root has no object of its own, yet a null search must not match it.
    EXPECT_EQ(LightNode::findNode(&root, nullptr), nullptr);

    EXPECT_TRUE(root.rowPath().isEmpty());
    // Rows are listed from the top down: G1 is row 0 of the root and B is row 1 of G1. The root
    // itself has the empty path.
    EXPECT_EQ(itemB->rowPath(), QVector<int>({0, 1}));
    // Walking the path from the root gives the node back.
    const QVector<int> path = itemB->rowPath();
    const LightNode *walked = &root;
    for (int row : path)
        walked = walked->children.at(row);
    EXPECT_EQ(walked, itemB);
}

TEST(TreeObjectNode, NamesGoToTheObjectWhenThereIsOne)
{
    auto look = makeLook("Studio");
    LookNode item(look, nullptr);
    // The copy holds the same look, so the rename made through the first node shows in it as well.
    LookNode copy(item);
    item.setProperty(QStringLiteral("name"), QStringLiteral("Night"));
    EXPECT_EQ(look->name, "Night");
    EXPECT_EQ(copy.property(QStringLiteral("name")).toString(), "Night");

    LookNode group(QStringLiteral("Folder"), true, {}, nullptr);
    group.setProperty(QStringLiteral("name"), QStringLiteral("Renamed"));
    EXPECT_EQ(group.name, "Renamed");
    EXPECT_EQ(group.property(QStringLiteral("name")).toString(), "Renamed");
    // Only the exact key answers: an unknown key or a different case gives an invalid QVariant.
    EXPECT_FALSE(group.property(QStringLiteral("visible")).isValid());
    EXPECT_FALSE(group.property(QStringLiteral("Name")).isValid());

    // A group object takes the node's name when the node is made.
    auto groupLight = makeLight("old");
    LightNode lightGroup(QStringLiteral("Key lights"), false, groupLight, {}, nullptr);
    EXPECT_EQ(groupLight->name, "Key lights");
    EXPECT_FALSE(lightGroup.visible);
}

TEST(TreeObjectNode, CopySharesObjectsAndCopiesNodes)
{
    auto a = makeLook("A");
    auto b = makeLook("B");
    LookNode root(QStringLiteral("root"), true, {}, nullptr);
    auto *group = new LookNode(QStringLiteral("G"), false,
                               {new LookNode(a, nullptr), new LookNode(b, nullptr)}, nullptr);
    // Gives the group a parent, so that the null parent checked on its copy below means something.
    root.insertChild(0, group);

    LookNode copy(*group);
    EXPECT_EQ(copy.parent, nullptr);
    EXPECT_EQ(copy.name, "G");
    EXPECT_FALSE(copy.visible);
    EXPECT_FALSE(copy.isItem);
    ASSERT_EQ(copy.children.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The child nodes must be new ones, as two parents owning the same node would delete it
        // twice; the looks inside them stay shared.
        EXPECT_NE(copy.children.at(i), group->children.at(i));
        EXPECT_EQ(copy.children.at(i)->item, group->children.at(i)->item);
        EXPECT_EQ(copy.children.at(i)->parent, &copy);
        EXPECT_TRUE(copy.children.at(i)->isItem);
    }
}

} // namespace
