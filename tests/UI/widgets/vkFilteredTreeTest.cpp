/*
 * Checks how the filtered tree widget steps its selection backwards, turns a drop position into a
 * source row and treats the selected row when the filter changes. A small in-memory tree feeds a
 * proxy that can also hide rows by name, and the widget under test shows that proxy. Test data is
 * named by text: a name is looked up in the source tree and, where a view needs it, mapped to the
 * proxy row. An expected row can therefore be compared in source terms whatever the filter leaves
 * visible. Each test gets its own model, proxy and widget from the fixture.
 */
#include "UI/vkFilterSteps.h"

#include "UI/widgets/vkFilteredTree.h"

#include "UI/widgets/vkTreeFilterProxyModel.h"

#include "Model/objects/vkTreeObjectModelBase.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>
#include <vector>

namespace {

using Prax::FilteredTree;
using Prax::TreeObjectModelBase;

// A fixed tree answering names and the item flag as the panels' models do:
//   Apple, Fruit {Banana, Cherry, Berries {Elder, Fig}}, Grape, Veg {Kale, Leek}
// Groups answer open, nothing is collapsed or locked.
class FixedTreeModel : public TreeObjectModelBase
{
public:
    // The order of the calls fixes the row numbers the tests rely on: Fruit is top-level row 1 of
    // four, and Cherry is row 1 of Fruit's three children. Adding or moving a row here changes the
    // expected rows of the move test and the wrap targets of the selection test.
    FixedTreeModel()
    {
        add(&m_root, QStringLiteral("Apple"), true);
        Node *fruit = add(&m_root, QStringLiteral("Fruit"), false);
        add(fruit, QStringLiteral("Banana"), true);
        add(fruit, QStringLiteral("Cherry"), true);
        Node *berries = add(fruit, QStringLiteral("Berries"), false);
        add(berries, QStringLiteral("Elder"), true);
        add(berries, QStringLiteral("Fig"), true);
        add(&m_root, QStringLiteral("Grape"), true);
        Node *veg = add(&m_root, QStringLiteral("Veg"), false);
        add(veg, QStringLiteral("Kale"), true);
        add(veg, QStringLiteral("Leek"), true);
    }

    QModelIndex index(int row, int column, const QModelIndex &parent) const override
    {
        // An invalid parent resolves to the hidden root, so top-level rows take the same path as
        // nested ones.
        const Node *node = nodeOf(parent);
        if (column != 0 || row < 0 || row >= int(node->children.size()))
            return QModelIndex();
        return createIndex(row, 0, node->children[size_t(row)].get());
    }
    QModelIndex parent(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return QModelIndex();
        // The root never gets an index of its own, so a top-level row answers an invalid parent.
        // Elder, by contrast, answers Berries at row 2, its place within Fruit.
        Node *up = nodeOf(index)->parent;
        return up == &m_root ? QModelIndex() : createIndex(rowOf(up), 0, up);
    }
    int rowCount(const QModelIndex &parent) const override
    {
        // Only column 0 carries children, as is usual for Qt tree models.
        return parent.column() > 0 ? 0 : int(nodeOf(parent)->children.size());
    }
    int columnCount(const QModelIndex &) const override { return 1; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const Node *node = nodeOf(index);
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return node->name;
        case IsItemRole:
            return node->isItem;
        case NodeFlagRole:
            // Derived from the item flag, so a row is either an item or a group and never both.
            return !node->isItem;
        case CollapsedRole:
        case LockedRole:
            return false;
        default:
            return QVariant();
        }
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
    }
    void addGroup(const QModelIndex &) override {}
    void removeItem(const QModelIndex &, bool) override {}
    void removeItems(const QModelIndexList &, bool) override {}

    // The row named name, depth first.
    QModelIndex find(const QString &name, const QModelIndex &parent = QModelIndex()) const
    {
        // Gives the first match in pre-order, or an invalid index when no row has the name. The
        // names in this tree are unique, so the first match is the only one.
        for (int row = 0; row < rowCount(parent); ++row) {
            const QModelIndex at = index(row, 0, parent);
            if (at.data().toString() == name)
                return at;
            const QModelIndex below = find(name, at);
            if (below.isValid())
                return below;
        }
        return QModelIndex();
    }

private:
    struct Node
    {
        QString name;
        bool isItem = false;
        Node *parent = nullptr;
        // Each node owns its children through a pointer of their own, so a node keeps its address
        // when the vector grows. The parent links and the pointers stored in model indexes depend
        // on that.
        std::vector<std::unique_ptr<Node>> children;
    };

    static Node *add(Node *parent, const QString &name, bool isItem)
    {
        // The returned pointer is for hanging further rows below the new node; ownership stays
        // with the parent.
        parent->children.emplace_back(new Node{name, isItem, parent, {}});
        return parent->children.back().get();
    }
    Node *nodeOf(const QModelIndex &index) const
    {
        return index.isValid() ? static_cast<Node *>(index.internalPointer()) : const_cast<Node *>(&m_root);
    }
    // Needs a node that has a parent, so it must not be called with the root; parent() tests for
    // the root first.
    static int rowOf(const Node *node)
    {
        const auto &siblings = node->parent->children;
        for (size_t row = 0; row < siblings.size(); ++row) {
            if (siblings[row].get() == node)
                return int(row);
        }
        return -1;
    }

    Node m_root;
};

// Hides named rows on top of the text filter, as the panels' proxies hide
// locked rows; like them it sees a change only when it filters again.
class HidingProxy : public Prax::TreeFilterProxyModel
{
public:
    QSet<QString> hidden;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override
    {
        // The name is read from the source model, so a hidden name is rejected even when it
        // matches the filter text.
        const QModelIndex row = sourceModel()->index(sourceRow, 0, sourceParent);
        return !hidden.contains(row.data().toString())
            && TreeFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
    }
};

class FilteredTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_tree.reset(new FilteredTree(QStringLiteral("testTree"), nullptr, &m_proxy, FilteredTree::TreePage));
        m_tree->setModel(&m_model);
    }

    // The proxy row named name, depth first.
    QModelIndex proxyRow(const QString &name) const { return m_proxy.mapFromSource(m_model.find(name)); }
    // Gives an empty string when nothing is current, which lets a test expect "no current row" as
    // plain text.
    QString current() const { return m_tree->currentView()->currentIndex().data().toString(); }

    FixedTreeModel m_model;
    HidingProxy m_proxy;
    // Declared last so that it is destroyed first, while the model and proxy it points to still
    // exist.
    std::unique_ptr<FilteredTree> m_tree;
};

TEST_F(FilteredTreeTest, SelectPreviousWalksBackAndWrapsToTheLastRow)
{
    // A null "from" means no current row, and "kinds" is a bit mask. The tree page runs Apple,
    // Fruit, Banana, Cherry, Berries, Elder, Fig, Grape, Veg, Kale, Leek, so the item before Grape
    // is Fig. The grid page lists the items Apple, Grape, Banana, Cherry, Elder, Fig, Kale, Leek,
    // so Grape comes before Banana and Fig before Kale.
    const struct {
        const char *name;
        int page;
        const char *filter;
        const char *from;
        int kinds;
        const char *expected;
    } cases[] = {
        {"the first row wraps to the last row at any depth", FilteredTree::TreePage, "", "Apple",
         FilteredTree::ItemRows, "Leek"},
        {"nothing current starts from the last row", FilteredTree::TreePage, "", nullptr, FilteredTree::ItemRows,
         "Leek"},
        {"groups only wrap to the last group", FilteredTree::TreePage, "", "Apple", FilteredTree::GroupRows, "Veg"},
        {"both kinds stop at the group above a first child", FilteredTree::TreePage, "", "Banana",
         FilteredTree::ItemRows | FilteredTree::GroupRows, "Fruit"},
        {"items only step past the group above a first child", FilteredTree::TreePage, "", "Banana",
         FilteredTree::ItemRows, "Apple"},
        {"a previous group gives its last descendant", FilteredTree::TreePage, "", "Grape", FilteredTree::ItemRows,
         "Fig"},
        {"the wrap goes to the last row the filter keeps", FilteredTree::TreePage, "a", "Apple",
         FilteredTree::ItemRows, "Kale"},
        {"a lone match stays current", FilteredTree::TreePage, "Cherry", "Cherry", FilteredTree::ItemRows, "Cherry"},
        {"no row of the kinds changes nothing", FilteredTree::TreePage, "Apple", "Apple", FilteredTree::GroupRows,
         "Apple"},
        // The grid shows a group's items before its sub-groups.
        {"grid: the first row wraps to the last row", FilteredTree::GridPage, "", "Apple", FilteredTree::ItemRows,
         "Leek"},
        {"grid: before a group come the items of its parent", FilteredTree::GridPage, "", "Banana",
         FilteredTree::ItemRows, "Grape"},
        {"grid: a group's last row is its last sub-group's", FilteredTree::GridPage, "", "Kale",
         FilteredTree::ItemRows, "Fig"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.page == FilteredTree::TreePage)
            m_tree->setToTreeView();
        else
            m_tree->setToSectionView();
        m_tree->setFilterText(QString::fromLatin1(c.filter));
        // Fetched after the page switch, because the current view, and with it the selection
        // model, depends on the page.
        QItemSelectionModel *selection = m_tree->currentView()->selectionModel();
        // Drops both the selection and the current row of the previous case; a case without a
        // start row relies on this.
        selection->clear();
        if (c.from) {
            const QModelIndex from = proxyRow(QString::fromLatin1(c.from));
            // The start row has to pass the filter of its case. Apple has only a capital A, so the
            // case filtering by "a" also needs matching that ignores case.
            ASSERT_TRUE(from.isValid());
            selection->setCurrentIndex(from, QItemSelectionModel::ClearAndSelect);
        }
        m_tree->selectPrevious(c.kinds);
        EXPECT_EQ(current(), QString::fromLatin1(c.expected));
        // The widget reports its selection as source indexes, so the row is looked up in the model
        // and not in the proxy.
        EXPECT_TRUE(m_tree->selectedIndexes().contains(m_model.find(QString::fromLatin1(c.expected))));
    }
}

TEST_F(FilteredTreeTest, RequestMoveSendsSourceRowsAndFiltersAgain)
{
    struct Move
    {
        QModelIndex parent;
        int row;
        QModelIndexList indexes;
    };
    QVector<Move> moves;
    // Sender and receiver are the same object, so the lambda runs within the emit and the move can
    // be checked as soon as requestMove returns.
    QObject::connect(m_tree.get(), &FilteredTree::moveItems, m_tree.get(),
                     [&moves](QModelIndex parent, int row, QModelIndexList indexes) {
                         moves.append({parent, row, indexes});
                     });
    // These are source indexes, and the filter set next hides both rows; they must still arrive
    // unchanged.
    const QModelIndexList dragged = {m_model.find(QStringLiteral("Apple")), m_model.find(QStringLiteral("Grape"))};

    // The filter leaves Fruit {Cherry}: proxy rows differ from source rows.
    m_tree->setFilterText(QStringLiteral("Cherry"));
    const QModelIndex fruit = m_model.find(QStringLiteral("Fruit"));
    // Built after the filter is set, since proxy positions depend on it. Under Fruit only Cherry
    // shows, so proxy row 0 is source row 1, and proxy row 1 lies past the end and becomes 3, the
    // number of Fruit's children. At the top level Fruit alone shows, giving 1 for row 0 and 4 for
    // row 1.
    const struct {
        const char *name;
        QModelIndex proxyParent;
        int row;
        QModelIndex sourceParent;
        int sourceRow;
    } cases[] = {
        {"a shown row gives its source row", m_proxy.mapFromSource(fruit), 0, fruit, 1},
        {"past the last shown row goes after every source row", m_proxy.mapFromSource(fruit), 1, fruit, 3},
        {"-1 appends", m_proxy.mapFromSource(fruit), -1, fruit, -1},
        {"a top-level row", QModelIndex(), 0, QModelIndex(), 1},
        {"past the last shown top-level row", QModelIndex(), 1, QModelIndex(), 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        moves.clear();
        m_tree->requestMove(c.proxyParent, c.row, dragged);
        ASSERT_EQ(moves.size(), 1);
        EXPECT_EQ(moves[0].parent, c.sourceParent);
        EXPECT_EQ(moves[0].row, c.sourceRow);
        EXPECT_EQ(moves[0].indexes, dragged);
    }

    // A row the panel's proxy hides meanwhile leaves the pages with the move.
    m_tree->setFilterText(QString());
    m_proxy.hidden.insert(QStringLiteral("Grape"));
    // Adding the name does not filter by itself, so Grape is still listed here. The recording slot
    // moves nothing in the model, so its disappearance below can come only from requestMove
    // filtering again.
    ASSERT_TRUE(proxyRow(QStringLiteral("Grape")).isValid());
    m_tree->requestMove(QModelIndex(), 0, dragged);
    EXPECT_FALSE(proxyRow(QStringLiteral("Grape")).isValid());
}

TEST_F(FilteredTreeTest, TheFilterKeepsThePickOnARowItListsAndDropsAHiddenOne)
{
    m_tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_tree.get(), VkTest::kExposeTimeoutMs));
    // "Lee" keeps Veg {Leek}; widened to "L" it brings back Apple and Kale
    // around it. "Kale" hides Leek.
    const QVector<VkUITest::FilterStep> steps = VkUITest::filterSteps(QStringLiteral("Lee"), QStringLiteral("Kale"));
    VkUITest::forEachPageAndStep(m_tree.get(), steps, [&](const VkUITest::FilterStep &step) {
        // The pick is made anew before each step because an earlier step may have dropped it, and
        // its proxy row is looked up again because the filter may have shifted it.
        m_tree->currentView()->selectionModel()->setCurrentIndex(proxyRow(QStringLiteral("Leek")),
                                                                 QItemSelectionModel::ClearAndSelect);
        step.apply(m_tree->filterField());
        QStringList picked;
        for (const QModelIndex &index : m_tree->selectedIndexes())
            picked << index.data().toString();
        const QString expected = step.keepsPick ? QStringLiteral("Leek") : QString();
        // Joining the names makes a surplus selected row fail the comparison as well as a missing
        // one.
        EXPECT_EQ(picked.join(QLatin1Char(',')).toStdString(), expected.toStdString());
        EXPECT_EQ(current().toStdString(), expected.toStdString());
    });
}

} // namespace
