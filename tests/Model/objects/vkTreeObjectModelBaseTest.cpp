/*
 * Checks how a tree model's indexes are read as groups, collapsed or locked rows, and how two
 * indexes are ordered. The Tree fixture builds a small QStandardItemModel, the role tests write
 * flags into it with setData, and the comparison tests use its untouched shape.
 */
#include "Model/objects/vkTreeObjectModelBase.h"

#include <gtest/gtest.h>

#include <QStandardItemModel>

#include <algorithm>

using Prax::TreeObjectModelBase;

namespace {

// A (row 0) with children A1 and A2, then B (row 1); two columns.
class Tree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model.setColumnCount(2);
        auto *a = new QStandardItem(QStringLiteral("A"));
        a->appendRow({new QStandardItem(QStringLiteral("A1")), new QStandardItem});
        a->appendRow({new QStandardItem(QStringLiteral("A2")), new QStandardItem});
        model.appendRow({a, new QStandardItem});
        model.appendRow({new QStandardItem(QStringLiteral("B")), new QStandardItem});
        // Plain indexes are not updated when rows are added, so they are taken once the tree is
        // complete.
        A = model.index(0, 0);
        B = model.index(1, 0);
        A1 = model.index(0, 0, A);
        A2 = model.index(1, 0, A);
    }

    QStandardItemModel model;
    QModelIndex A, B, A1, A2;
};

} // namespace

TEST_F(Tree, Roles)
{
    // An invalid index stands for the root: a group that is neither collapsed nor locked.
    const QModelIndex root;
    EXPECT_TRUE(TreeObjectModelBase::isGroup(root));
    EXPECT_FALSE(TreeObjectModelBase::isCollapsed(root));
    EXPECT_FALSE(TreeObjectModelBase::isLocked(root));

    // Without an item flag the children decide.
    EXPECT_TRUE(TreeObjectModelBase::isGroup(A));
    EXPECT_FALSE(TreeObjectModelBase::isGroup(B));
    // An item flag wins over children.
    model.setData(A, true, 33);
    EXPECT_FALSE(TreeObjectModelBase::isGroup(A));
    model.setData(B, false, 33);
    EXPECT_TRUE(TreeObjectModelBase::isGroup(B));

    model.setData(A, true, 35);
    EXPECT_TRUE(TreeObjectModelBase::isCollapsed(A));
    model.setData(A, 1, 35); // an integer is no answer
    EXPECT_FALSE(TreeObjectModelBase::isCollapsed(A));
    model.setData(B, true, 36);
    EXPECT_TRUE(TreeObjectModelBase::isLocked(B));
    EXPECT_FALSE(TreeObjectModelBase::isLocked(A));
}

TEST_F(Tree, Compare)
{
    // Row paths decide: A2 is {0, 1} and B is {1}, so A2 comes first at the first differing row. A
    // is {0}, a prefix of A1's {0, 0}, and a prefix comes first.
    const struct {
        const char *what;
        QModelIndex a;
        QModelIndex b;
        int expected;
    } cases[] = {
        {"parent before child", A, A1, -1},
        {"child after parent", A1, A, 1},
        {"same", A2, A2, 0},
        {"siblings", A1, A2, -1},
        {"subtree before next top row", A2, B, -1},
        {"next top row after subtree", B, A1, 1},
        {"columns do not count", A, model.index(0, 1), 0},
        {"root before top row", QModelIndex(), A, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Prax::compare(c.a, c.b), c.expected);
    }

    QList<QModelIndex> list{B, A2, A, A1};
    // std::sort needs a strict ordering, so equal indexes must give false, hence < 0.
    std::sort(list.begin(), list.end(), [](const QModelIndex &x, const QModelIndex &y) { return Prax::compare(x, y) < 0; });
    EXPECT_EQ(list, (QList<QModelIndex>{A, A1, A2, B}));
}

TEST(TreeObjectNodeLogger, HasItsName)
{
    EXPECT_EQ(Prax::gTreeObjectNodeLogger.getName(), LOG4CPLUS_TEXT("Model.TreeObjectNode"));
}
