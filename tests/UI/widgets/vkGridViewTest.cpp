/*
 * Builds small in-memory trees, shows them in a real grid view and checks its sections, tiles,
 * selection, renaming, drag and drop, and buttons with synthetic events. A fake model answers the
 * tree roles and records drops without carrying them out, while fake buttons record their clicks,
 * so the tests read results from those records, from the selection or from widget geometry. One
 * fixture fills the model, shows the view and lets layouts settle; a second one adds a factory
 * that supplies tiles and headers with buttons. After a change to the tree or to a size, most
 * tests call settle() before they read geometry. Pointers to sections stay usable until the model
 * or view is reset, after which they have to be looked up again.
 */
#include "common/vkTestSupport.h"

#include "UI/widgets/vkGenericGridViewDelegate.h"
#include "UI/widgets/vkGenericPanelButton.h"
#include "UI/widgets/vkGridView.h"
#include "UI/widgets/vkGridViewBranch.h"
#include "UI/widgets/vkGridViewHeader.h"
#include "UI/widgets/vkGridViewIcon.h"
#include "UI/widgets/vkIItemElementFactory.h"
#include "UI/widgets/vkLeafList.h"
#include "UI/common/vkMimeTypes.h"
#include "UI/controller/vkProjectController.h"
#include "UI/models/vkTreeObjectMimeData.h"

#include "Model/looks/vkLook.h"
#include "Model/objects/vkTreeObjectModelBase.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDragMoveEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using Prax::TreeObjectModelBase;

// The icon holds one pixmap in one flat colour, so it offers exactly the given size and a sampled
// pixel tells which icon was drawn.
QIcon solidIcon(const QColor &colour, const QSize &size = QSize(40, 40))
{
    QPixmap pixmap(size);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// A tree model as the panels' models answer it: names, icons, the item
// flag, the open flag (the root answers open), the collapsed and locked
// flags, and tree-node drag data.
class TestTreeModel : public QStandardItemModel
{
public:
    // The invalid index stands for the root, for which the base class has no flags to give: its
    // empty answer would read as a closed root. Other roles on the root and all roles on real
    // items still go to the base class.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid()) {
            if (role == TreeObjectModelBase::NodeFlagRole)
                return true;
            if (role == TreeObjectModelBase::IsItemRole || role == TreeObjectModelBase::CollapsedRole
                || role == TreeObjectModelBase::LockedRole)
                return false;
        }
        return QStandardItemModel::data(index, role);
    }
    // Sends out a reset without touching the items. Item pointers and names survive it, while
    // indexes taken before, persistent ones included, no longer hold.
    void resetNow()
    {
        beginResetModel();
        endResetModel();
    }
    QStringList mimeTypes() const override { return {QString::fromLatin1(Prax::kMimeTypeTreeNode)}; }
    QMimeData *mimeData(const QModelIndexList &indexes) const override { return makeDrag(indexes); }
    // Notes where the drop was aimed and reports success, but inserts nothing. The tree therefore
    // stays the same from one drop to the next, and expected rows need no adjusting between cases.
    bool dropMimeData(const QMimeData *, Qt::DropAction, int row, int, const QModelIndex &parent) override
    {
        drops.append({row, parent});
        return true;
    }

    // The caller owns the result. The node list is left empty, so a drag is described by its
    // indexes and the type string alone. Static, so that tests can make a drag without going
    // through the view.
    static QMimeData *makeDrag(const QModelIndexList &indexes)
    {
        using Data = Prax::TreeObjectMimeData<Prax::LookSP, Prax::ZarnObjectSP>;
        return new Data(QVector<Data::Node *>(), indexes, QStringLiteral("application/x.tavrine.looks"));
    }

    // A null parent means the top level. The model owns the returned item. Items lack the drop
    // flag that groups have, and they carry no open flag.
    QStandardItem *addItem(QStandardItem *parent, const QString &name, const QColor &colour)
    {
        auto *item = new QStandardItem(solidIcon(colour), name);
        item->setData(true, TreeObjectModelBase::IsItemRole);
        item->setData(false, TreeObjectModelBase::LockedRole);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
        (parent ? parent : invisibleRootItem())->appendRow(item);
        return item;
    }
    // Appends like addItem() and returns a model-owned item. Open and collapsed are separate
    // flags: each new group starts uncollapsed, whatever its open flag.
    QStandardItem *addGroup(QStandardItem *parent, const QString &name, bool open)
    {
        auto *group = new QStandardItem(name);
        group->setData(false, TreeObjectModelBase::IsItemRole);
        group->setData(open, TreeObjectModelBase::NodeFlagRole);
        group->setData(false, TreeObjectModelBase::CollapsedRole);
        group->setData(false, TreeObjectModelBase::LockedRole);
        group->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled
                        | Qt::ItemIsEnabled);
        (parent ? parent : invisibleRootItem())->appendRow(group);
        return group;
    }

    // The parent is a plain index, good until the model next changes, so tests read it straight
    // after the drop.
    struct Drop
    {
        int row;
        QModelIndex parent;
    };
    // Grows with each drop; tests clear it before a case to count that case's drops alone.
    QVector<Drop> drops;
};

// Exposes the view's selection and drag entry points.
class TestGridView : public GridView
{
public:
    using GridView::dragMoveEvent;
    using GridView::dropEvent;
    using GridView::eventFilter;
    using GridView::selectionCommand;
    using GridView::setSelection;
};

// Records clicks; draws a white bar as its glyph.
class TestButton : public Prax::GenericPanelButton
{
public:
    // The position goes to the base class and orders the buttons from the right edge: in the tile
    // tests position 0 is hit at x 179 and 186, position 1 at 172 and 166.
    TestButton(int position_, const QString &tip_)
        : Prax::GenericPanelButton(position_)
        , tip(tip_)
    {
    }
    // The click is recorded before the callback runs, so it is kept even when the callback resets
    // the model. The index inside it turns invalid in that case.
    void clicked(bool alternate, const QModelIndex &index) override
    {
        clicks.append({alternate, index});
        if (onClick)
            onClick();
    }
    // Goes by display name, so one button object shared by many tiles can be hidden on a single
    // one.
    bool isVisible(const QModelIndex &index) const override { return !hidden.contains(index.data().toString()); }
    // Returns a reference, which is why the text is a member and not built here.
    const QString &toolTip(const QModelIndex &) const override { return tip; }
    // Leaves 5 pixels free at the left and right and 3 above and below: a 16 × 16 rectangle would
    // get a bar of 6 × 10.
    void paintContents(QPainter *painter, const QRect &rect, const QModelIndex &) const override
    {
        painter->fillRect(rect.adjusted(5, 3, -5, -3), Qt::white);
    }

    // A persistent index keeps pointing at the clicked row when rows are inserted or removed
    // around it.
    struct Click
    {
        bool alternate;
        QPersistentModelIndex index;
    };
    QString tip;
    // Display names on which the button does not show; empty means it shows everywhere.
    QStringList hidden;
    // Optional; runs inside the click, while the view is still handling the mouse event.
    std::function<void()> onClick;
    mutable QVector<Click> clicks;
};

// Tiles with a lock and a mute button; headers get a lock button.
class TestFactory : public Prax::IItemElementFactory
{
public:
    // Both pointers are borrowed and must stay valid for as long as delegates are being made.
    TestFactory(Prax::ProjectController *controller_, GridView *view_)
        : controller(controller_)
        , view(view_)
    {
    }
    // Each call makes a new delegate, but all of them share the same two button objects, so clicks
    // from all sections end up in one record. The icon path is read here, so it has to be set
    // before the view asks for delegates.
    Prax::GenericGridViewDelegate *createGridViewDelegate(QAbstractItemView *leafList) override
    {
        auto *delegate = new Prax::GenericGridViewDelegate(controller, view, leafList, typeIconPath);
        delegate->addButton(tileLock);
        delegate->addButton(tileMute);
        return delegate;
    }
    // Hands out the same object on each call; a click's recorded index tells which header it came
    // from.
    void createButtons(QVector<QSharedPointer<Prax::GenericPanelButton>> &buttons) override
    {
        buttons.append(headerLock);
    }

    Prax::ProjectController *controller;
    GridView *view;
    QString typeIconPath;
    QSharedPointer<TestButton> tileLock = QSharedPointer<TestButton>::create(0, QStringLiteral("Lock the look"));
    QSharedPointer<TestButton> tileMute = QSharedPointer<TestButton>::create(1, QStringLiteral("Mute the look"));
    QSharedPointer<TestButton> headerLock = QSharedPointer<TestButton>::create(0, QStringLiteral("Lock the group"));
};

// The tree:
//   Red, Green, Blue
//   A (open): A1, A2, B (open): B1, C (open): C1 ; A3
//   Empty (open)
//   Closed (closed): X1
class GridViewTest : public ::testing::Test
{
protected:
    // Rows count items and groups together. At the top level Red, Green and Blue are 0 to 2, A is
    // 3, Empty 4 and Closed 5; inside A the order is A1, A2, B, A3, so A3 is row 3; inside B, B1
    // is 0 and C is 1. Expected drop rows rest on these numbers.
    void SetUp() override
    {
        m_model.addItem(nullptr, QStringLiteral("Red"), Qt::red);
        m_model.addItem(nullptr, QStringLiteral("Green"), Qt::green);
        m_model.addItem(nullptr, QStringLiteral("Blue"), Qt::blue);
        QStandardItem *a = m_model.addGroup(nullptr, QStringLiteral("A"), true);
        m_model.addItem(a, QStringLiteral("A1"), Qt::cyan);
        m_model.addItem(a, QStringLiteral("A2"), Qt::magenta);
        QStandardItem *b = m_model.addGroup(a, QStringLiteral("B"), true);
        m_model.addItem(b, QStringLiteral("B1"), Qt::yellow);
        QStandardItem *c = m_model.addGroup(b, QStringLiteral("C"), true);
        m_model.addItem(c, QStringLiteral("C1"), Qt::darkRed);
        m_model.addItem(a, QStringLiteral("A3"), Qt::darkGreen);
        m_model.addGroup(nullptr, QStringLiteral("Empty"), true);
        QStandardItem *closed = m_model.addGroup(nullptr, QStringLiteral("Closed"), false);
        m_model.addItem(closed, QStringLiteral("X1"), Qt::gray);

        // Extended selection lets a band or a click with modifiers select several rows.
        m_view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        // With the view's own delegate this gives tiles of 44 × 56: 4 pixels wider and 16 taller
        // than the icon. The heights passed to tilePoint() rely on it.
        m_view.setIconSize(QSize(40, 40));
        m_view.setModel(&m_model);
        m_view.resize(320, 600);
        m_view.show();
        // Widgets need to be on screen before geometry and mouse events mean anything. A failure
        // here ends the set-up, and the test body is then not run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view, VkTest::kExposeTimeoutMs));
        settle();
    }

    // Lets the layouts and the queued shows run.
    void settle()
    {
        // Handling events can change sizes, and updating sizes can post new events, so one pass
        // may not be enough. Four rounds let such a chain run out before geometry is read.
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            m_view.updateSizes();
        }
    }

    // Searches the whole tree from the first top-level row and stops at the first match, so names
    // must be unique. An unknown name gives the invalid index, which also stands for the root; a
    // misspelt name would therefore quietly mean the top level.
    QModelIndex find(const QString &name) const
    {
        const QModelIndexList found =
            m_model.match(m_model.index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? QModelIndex() : found.first();
    }
    // Looks the section up afresh on each call, so it is right after a reset too, unlike a pointer
    // kept from before.
    GridViewBranch *branch(const QString &name) const { return m_view.branchFor(find(name)); }
    // A point of a tile in viewport coordinates: dy from its top.
    QPoint tilePoint(const QString &name, int dy) const
    {
        // In a 56-pixel tile with a 40-pixel icon, a dy of 10 or 20 lands on the picture and 48 on
        // the name below it.
        const QRect tile = m_view.visualRect(find(name));
        return QPoint(tile.center().x(), tile.top() + dy);
    }
    QPoint headerPoint(const QString &name) const
    {
        // Needs a group that has a section: the root has no header. The point lies 4 pixels inside
        // the label at half height, which keeps it off the check box and the buttons.
        GridViewHeader *header = branch(name)->header();
        return header->mapTo(m_view.viewport(), QPoint(header->label()->x() + 4, header->height() / 2));
    }
    // Sorted by name, so the result does not depend on the order in which rows were selected.
    QStringList selectedNames() const
    {
        QStringList names;
        for (const QModelIndex &index : m_view.selectionModel()->selectedIndexes())
            names.append(index.data().toString());
        names.sort();
        return names;
    }
    // A drag move at a viewport point, as the viewport hands it on; true
    // when the view refuses it.
    bool refusesDrag(const QModelIndexList &dragged, const QPoint &point)
    {
        // The event only borrows the data, so it is owned here until the event has been handled.
        std::unique_ptr<QMimeData> data(TestTreeModel::makeDrag(dragged));
        QDragMoveEvent event(point, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        // The event starts out as an accepted move, so a refusal shows only if the view sets both
        // the action and the accepted flag itself.
        event.setDropAction(Qt::MoveAction);
        event.accept();
        m_view.dragMoveEvent(&event);
        return event.dropAction() == Qt::IgnoreAction && !event.isAccepted();
    }

    // Declared before the view, so it is destroyed after it, and the view never outlives its
    // model.
    TestTreeModel m_model;
    TestGridView m_view;
};

// Checks geometry against the tree: tile sizes, vertical order of sections, header texts, and what
// each kind of spot answers to a hit test.
TEST_F(GridViewTest, SectionsFollowTheTree)
{
    GridViewBranch *root = m_view.rootBranch();
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->header()) << "top-level items have no header";
    for (const char *name : {"Red", "Green", "Blue"}) {
        SCOPED_TRACE(name);
        const QRect tile = m_view.visualRect(find(QLatin1String(name)));
        EXPECT_EQ(tile.size(), QSize(44, 56));
        EXPECT_EQ(m_view.indexAt(tile.center()), find(QLatin1String(name)));
    }
    // Sections in model order, each below the tiles of its parent.
    GridViewBranch *a = branch(QStringLiteral("A"));
    GridViewBranch *b = branch(QStringLiteral("B"));
    ASSERT_TRUE(a && b);
    // Sub-groups come below all tiles of their parent even when their row lies between them: B is
    // row 2 of A and A3 is row 3, yet B sits below A3.
    EXPECT_GT(a->y(), root->leafList()->geometry().bottom());
    EXPECT_GT(b->y(), a->leafList()->geometry().bottom());
    EXPECT_LT(a->y(), branch(QStringLiteral("Empty"))->y());
    // Only direct children are listed, so B and C are absent here, and closed or empty groups
    // still have a section.
    EXPECT_EQ(root->childBranches(),
              (QVector<GridViewBranch *>{a, branch(QStringLiteral("Empty")), branch(QStringLiteral("Closed"))}));

    // An empty group shows only its header line.
    GridViewBranch *empty = branch(QStringLiteral("Empty"));
    EXPECT_EQ(empty->leafList()->height(), 0);
    // The leaf list adds nothing, so the height is the header's plus 5 pixels of the section's
    // own.
    EXPECT_EQ(empty->height(), 5 + empty->header()->height());

    // The label is the path of parent groups followed by the group's own name.
    const struct {
        const char *group;
        const char *label;
    } labels[] = {{"A", "A"}, {"B", "A > B"}, {"C", "A > B > C"}};
    for (const auto &l : labels) {
        SCOPED_TRACE(l.group);
        EXPECT_EQ(branch(QLatin1String(l.group))->header()->label()->text(), QLatin1String(l.label));
    }
    // The breadcrumb ends with the separator, so joining "A > B > " and "C" gives the whole label.
    EXPECT_EQ(branch(QStringLiteral("C"))->header()->breadcrumb(), QStringLiteral("A > B > "));

    // Over the header the group, over the bare top level the root.
    EXPECT_EQ(m_view.indexAt(headerPoint(QStringLiteral("B"))), find(QStringLiteral("B")));
    const QRect blue = m_view.visualRect(find(QStringLiteral("Blue")));
    // Three tiles of 44 pixels leave bare space in a 320-pixel view, so 20 pixels right of Blue
    // hits no tile and the root's invalid index comes back.
    EXPECT_EQ(m_view.indexAt(QPoint(blue.right() + 20, blue.center().y())), QModelIndex());
    // Where indexAt() would give the tile B1, branchIndexAt() gives the group whose section holds
    // the point.
    EXPECT_EQ(m_view.branchIndexAt(tilePoint(QStringLiteral("B1"), 10)), find(QStringLiteral("B")));
}

// Follows the open flag in both directions: from the model to a new section, and from the header's
// check box back to the model.
TEST_F(GridViewTest, ClosedGroupsStayClosed)
{
    GridViewBranch *closed = branch(QStringLiteral("Closed"));
    EXPECT_TRUE(closed->leafList()->isHidden());
    EXPECT_FALSE(closed->header()->checkBox()->isChecked());

    // Unchecking the box writes the model's flag and hides tiles and
    // sub-groups.
    GridViewBranch *a = branch(QStringLiteral("A"));
    QCheckBox *box = a->header()->checkBox();
    // A real click rather than setChecked(), so the same path runs as for a user.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
    settle();
    EXPECT_FALSE(find(QStringLiteral("A")).data(TreeObjectModelBase::NodeFlagRole).toBool());
    EXPECT_TRUE(a->leafList()->isHidden());
    EXPECT_TRUE(branch(QStringLiteral("B"))->isHidden());

    // A reset builds new sections from the model's flags.
    m_view.reset();
    settle();
    a = branch(QStringLiteral("A"));
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->leafList()->isHidden());
    EXPECT_FALSE(a->header()->checkBox()->isChecked());
    // B's own flag still says open; it is hidden because its parent A is closed.
    EXPECT_TRUE(branch(QStringLiteral("B"))->isHidden());

    // A group inserted into a closed group stays out of sight.
    QStandardItem *closedItem = m_model.itemFromIndex(find(QStringLiteral("Closed")));
    // Inserted as open, so that its being hidden can only come from the closed parent.
    m_model.addGroup(closedItem, QStringLiteral("Late"), true);
    settle();
    GridViewBranch *late = branch(QStringLiteral("Late"));
    ASSERT_TRUE(late);
    EXPECT_TRUE(late->isHidden());
    EXPECT_EQ(branch(QStringLiteral("Closed"))->childBranches(), QVector<GridViewBranch *>{late});

    // Opening it again shows both.
    box = branch(QStringLiteral("Closed"))->header()->checkBox();
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
    settle();
    // The same pointer as before the click: opening a group shows the existing sections and does
    // not rebuild them.
    EXPECT_FALSE(late->isHidden());
    EXPECT_FALSE(branch(QStringLiteral("Closed"))->leafList()->isHidden());
}

// Inserts, removals and renames must change just the sections concerned, without a reset.
TEST_F(GridViewTest, RowsComeAndGoWithTheirSections)
{
    QStandardItem *b = m_model.itemFromIndex(find(QStringLiteral("B")));
    const QModelIndex a = find(QStringLiteral("A"));
    // A group taken out takes its sub-groups along.
    m_model.itemFromIndex(a)->removeRow(b->row());
    settle();
    EXPECT_FALSE(find(QStringLiteral("C")).isValid());
    EXPECT_TRUE(branch(QStringLiteral("A"))->childBranches().isEmpty());
    // A3 has moved from row 3 to row 2; the hit test shows that its tile is found under the new
    // index.
    EXPECT_EQ(m_view.indexAt(tilePoint(QStringLiteral("A3"), 10)), find(QStringLiteral("A3")));

    // A group inserted before another keeps the model's order.
    QStandardItem *first = new QStandardItem(QStringLiteral("First"));
    first->setData(false, TreeObjectModelBase::IsItemRole);
    first->setData(true, TreeObjectModelBase::NodeFlagRole);
    // Row 3 lies between Blue and A. Among the sections that is the first place, since rows 0 to 2
    // are items and have none.
    m_model.insertRow(3, first);
    settle();
    EXPECT_EQ(m_view.rootBranch()->childBranches().first(), branch(QStringLiteral("First")));
    EXPECT_EQ(branch(QStringLiteral("A"))->header()->label()->text(), QStringLiteral("A"));
    // Renaming refreshes the label.
    m_model.itemFromIndex(find(QStringLiteral("A")))->setText(QStringLiteral("Alpha"));
    // Read without settle(): the label has to follow the model's change signal directly.
    EXPECT_EQ(branch(QStringLiteral("Alpha"))->header()->label()->text(), QStringLiteral("Alpha"));
}

// A section taken out (the whole tree at a reset, a group's with its row)
// is deleted only once control is back in the event loop. A view that goes
// before that takes its sections along: left behind, they would answer the
// model's next change through the view that is gone.
TEST(GridViewSections, SectionsTakenOutGoWithTheirView)
{
    // How sections get detached from the view before it is deleted.
    enum class Out { Reset, GroupRemoved };
    const struct
    {
        const char *name;
        Out out;
        // Runs after the view is gone; its signal would reach any section that was still connected
        // to the model.
        std::function<void(TestTreeModel &)> change;
    } cases[] = {
        {"a reset, then a row added", Out::Reset,
         [](TestTreeModel &m) { m.addItem(nullptr, QStringLiteral("Later"), Qt::blue); }},
        {"a reset, then a name changed", Out::Reset,
         [](TestTreeModel &m) { m.item(0)->setText(QStringLiteral("Renamed")); }},
        {"a reset, then a row removed", Out::Reset, [](TestTreeModel &m) { m.removeRow(0); }},
        {"a group removed, then a row added to its parent", Out::GroupRemoved,
         [](TestTreeModel &m) { m.addItem(m.item(1), QStringLiteral("A2"), Qt::blue); }},
        {"a group removed, then a name changed", Out::GroupRemoved,
         [](TestTreeModel &m) { m.item(1)->child(0)->setText(QStringLiteral("Renamed")); }},
    };
    // A section inside a view has a parent widget and is not listed here. One that was taken out
    // is a parentless top-level widget until it is deleted, so this counts exactly those.
    const auto sectionsLeft = [] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::count_if(windows.cbegin(), windows.cend(),
                             [](QWidget *w) { return qobject_cast<GridViewBranch *>(w) != nullptr; });
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new model and view for each case, so that no case sees leftovers of the one before.
        // Here A is top-level row 1, which is what item(1) in the changes refers to.
        TestTreeModel model;
        model.addItem(nullptr, QStringLiteral("Red"), Qt::red);
        QStandardItem *a = model.addGroup(nullptr, QStringLiteral("A"), true);
        model.addItem(a, QStringLiteral("A1"), Qt::cyan);
        QStandardItem *b = model.addGroup(a, QStringLiteral("B"), true);
        model.addItem(b, QStringLiteral("B1"), Qt::yellow);
        model.addGroup(b, QStringLiteral("C"), true);
        // On the heap, so it can be deleted before the model goes out of scope.
        auto *view = new TestGridView;
        view->setModel(&model);
        view->resize(320, 400);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view, VkTest::kExposeTimeoutMs));
        QApplication::processEvents();
        // The count starts from zero, so what is counted below was taken out by this case's own
        // step.
        ASSERT_EQ(sectionsLeft(), 0);

        if (c.out == Out::Reset)
            model.resetNow();
        else
            a->removeRow(b->row());
        // Called outside any event: only a wait's own pass would delete them.
        EXPECT_GT(sectionsLeft(), 0);
        delete view;
        EXPECT_EQ(sectionsLeft(), 0) << "sections outlived their view";
        // The actual trial: with the view deleted, the model announces a change.
        c.change(model);
        QApplication::processEvents();
        // Outside an event loop processEvents() can leave deferred deletions waiting. Sending them
        // explicitly keeps them out of the next case's count.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Goes through setSelection() directly first, then through real clicks, and checks that headers
// show the selection as tiles do.
TEST_F(GridViewTest, SelectionByBandAndCommand)
{
    GridViewHeader *header = branch(QStringLiteral("A"))->header();
    // Starts on the label and is 30 × 2 pixels, so it touches A's header and no tile.
    const QRect band(headerPoint(QStringLiteral("A")), QSize(30, 2));
    m_view.setSelection(band, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(selectedNames(), QStringList{QStringLiteral("A")});
    EXPECT_TRUE(header->isSelected());
    // The label's class property tells selected from unselected, so it has to change together with
    // the selection.
    EXPECT_EQ(header->label()->property("class").toString(), QStringLiteral("LabelSelected"));

    // A command without Clear or Select changes nothing.
    m_view.setSelection(QRect(tilePoint(QStringLiteral("Red"), 10), QSize(1, 1)), QItemSelectionModel::Toggle);
    EXPECT_EQ(selectedNames(), QStringList{QStringLiteral("A")});

    // From the first to the last tile of a section takes the rows between,
    // the group among them too.
    const QRect across(tilePoint(QStringLiteral("A1"), 10), tilePoint(QStringLiteral("A3"), 12));
    m_view.setSelection(across, QItemSelectionModel::ClearAndSelect);
    // B is row 2, between A2 and A3, so it is taken although its header lies below the band.
    EXPECT_EQ(selectedNames(), (QStringList{"A1", "A2", "A3", "B"}));
    EXPECT_FALSE(header->isSelected());
    EXPECT_EQ(header->label()->property("class").toString(), QStringLiteral("Label"));
    EXPECT_TRUE(branch(QStringLiteral("B"))->header()->isSelected());

    // Nothing hit: a Clear still clears.
    const QRect blue = m_view.visualRect(find(QStringLiteral("Blue")));
    // Aims at the bare space right of Blue, which belongs to no tile or header.
    m_view.setSelection(QRect(blue.right() + 30, blue.top() + 5, 2, 2), QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(selectedNames().isEmpty());

    // Clicks: a tile, then a header.
    QTest::mouseClick(m_view.rootBranch()->leafList()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      m_view.rootBranch()->leafList()->viewport()->mapFrom(m_view.viewport(),
                                                                          tilePoint(QStringLiteral("Green"), 10)));
    EXPECT_EQ(selectedNames(), QStringList{QStringLiteral("Green")});
    // The clicked tile is the current row too: the next and previous steps
    // start from it.
    EXPECT_EQ(m_view.currentIndex(), find(QStringLiteral("Green")));
    // The click goes to the header widget, so the point is converted from viewport to header
    // coordinates.
    QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, header->mapFrom(m_view.viewport(), headerPoint("A")));
    EXPECT_EQ(selectedNames(), QStringList{QStringLiteral("A")});

    // Arrows do not move the current index.
    m_view.setCurrentIndex(find(QStringLiteral("Green")));
    for (int key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_End}) {
        QTest::keyClick(&m_view, Qt::Key(key));
        EXPECT_EQ(m_view.currentIndex(), find(QStringLiteral("Green")));
    }
}

// Groups are placed after the tiles of a section, so dragging one over an earlier tile is refused
// while items may go anywhere.
TEST_F(GridViewTest, GroupDragsFollowTheTiles)
{
    const QModelIndexList group{find(QStringLiteral("B"))};
    const QModelIndexList items{find(QStringLiteral("Green"))};
    // The points are worked out once up front. They stay right because a drag move changes neither
    // the tree nor the layout.
    const struct {
        const char *name;
        QModelIndexList dragged;
        QPoint at;
        bool refused;
    } cases[] = {
        {"group over a tile before the last", group, tilePoint(QStringLiteral("Red"), 10), true},
        {"group over the last tile", group, tilePoint(QStringLiteral("Blue"), 10), false},
        {"group over a section's first tile", group, tilePoint(QStringLiteral("A1"), 10), true},
        {"group over a section's last tile", group, tilePoint(QStringLiteral("A3"), 10), false},
        {"group over a header", group, headerPoint(QStringLiteral("Empty")), false},
        {"items over any tile", items, tilePoint(QStringLiteral("Red"), 10), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusesDrag(c.dragged, c.at), c.refused);
    }
    // Nothing goes into a selected group.
    m_view.selectionModel()->select(find(QStringLiteral("B")), QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(refusesDrag(group, tilePoint(QStringLiteral("B1"), 10)));
    EXPECT_TRUE(refusesDrag(items, headerPoint(QStringLiteral("B"))));
    EXPECT_FALSE(refusesDrag(items, headerPoint(QStringLiteral("C")))) << "C is not selected";
}

// Drop rows are rows of the model, not positions among the tiles of a section.
TEST_F(GridViewTest, DropRowsCountAllChildren)
{
    GridViewBranch *root = m_view.rootBranch();
    GridViewBranch *a = branch(QStringLiteral("A"));
    // dropRow() takes a point in the section's own coordinates, which differ from the viewport's
    // for nested or scrolled sections.
    const auto inBranch = [this](GridViewBranch *b, const QPoint &viewportPoint) {
        return b->mapFrom(m_view.viewport(), viewportPoint);
    };
    EXPECT_EQ(root->dropRow(inBranch(root, tilePoint(QStringLiteral("Green"), 10))), 1);
    // A3 is the third tile but row 3, since group B takes row 2. Counting tiles alone would give
    // 2.
    EXPECT_EQ(a->dropRow(inBranch(a, tilePoint(QStringLiteral("A3"), 10))), 3);
    const QRect blue = m_view.visualRect(find(QStringLiteral("Blue")));
    // Beside the tiles a drop appends: the root has Red, Green, Blue, A, Empty and Closed, hence
    // 6.
    EXPECT_EQ(root->dropRow(inBranch(root, QPoint(blue.right() + 20, blue.center().y()))), 6);
    const QRect a3 = m_view.visualRect(find(QStringLiteral("A3")));
    // Likewise past the end of A, whose children are A1, A2, B and A3.
    EXPECT_EQ(a->dropRow(inBranch(a, QPoint(a3.right() + 20, a3.center().y()))), 4);
}

TEST_F(GridViewTest, RenamingStartsOnlyFromTheNameStrip)
{
    // Set on the view, then read from the leaf list, which is where the editing takes place.
    m_view.setEditTriggers(QAbstractItemView::DoubleClicked);
    LeafList *leaves = m_view.rootBranch()->leafList();
    EXPECT_EQ(leaves->editTriggers(), QAbstractItemView::EditTriggers(QAbstractItemView::DoubleClicked));
    // Sends a plain click before the double click, as a mouse would, so the tile is already
    // selected and current when the second arrives.
    const auto doubleClick = [&](const QPoint &viewportPoint) {
        const QPoint at = leaves->viewport()->mapFrom(m_view.viewport(), viewportPoint);
        QTest::mouseClick(leaves->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(leaves->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QApplication::processEvents();
    };
    // The picture takes about the upper 40 of the 56 pixels, so 20 is on it and 48, further down,
    // is on the name.
    doubleClick(tilePoint(QStringLiteral("Green"), 20));
    EXPECT_FALSE(leaves->findChild<QLineEdit *>()) << "the picture does not start renaming";
    doubleClick(tilePoint(QStringLiteral("Green"), 48));
    QLineEdit *editor = leaves->findChild<QLineEdit *>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), QStringLiteral("Green"));
}

// Covers the scroll range, the position of the root section and what resizing does to it.
TEST_F(GridViewTest, ScrollingMovesTheRootBranch)
{
    QStandardItem *closed = m_model.itemFromIndex(find(QStringLiteral("Closed")));
    // Opened through the model rather than the check box; the forty tiles added next would
    // otherwise be hidden and add no height.
    closed->setData(true, TreeObjectModelBase::NodeFlagRole);
    for (int i = 0; i < 40; ++i)
        m_model.addItem(closed, QStringLiteral("More %1").arg(i), Qt::darkBlue);
    settle();
    QScrollBar *bar = m_view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->pageStep(), m_view.viewport()->height());
    // A third of the icon height in whole numbers: 40 / 3 is 13.
    EXPECT_EQ(bar->singleStep(), 40 / 3);
    // The range comes from the size hint, the height of the real content, and not from the
    // section's own height, which is far larger.
    EXPECT_EQ(bar->maximum(), m_view.rootBranch()->sizeHint().height() - m_view.viewport()->height());
    // Both ends and one value that is no multiple of the 13-pixel step, to show that positions are
    // not rounded to steps.
    for (int v : {0, 37, bar->maximum()}) {
        SCOPED_TRACE(v);
        bar->setValue(v);
        EXPECT_EQ(m_view.rootBranch()->pos(), QPoint(0, -v));
    }
    // Back to the top, so that the geometry saved next starts at y 0.
    bar->setValue(0);

    GridViewBranch *root = m_view.rootBranch();
    const QRect before = root->geometry();
    // The root section has a fixed, very large height, so a change of the view's height needs no
    // new layout of it.
    EXPECT_EQ(before.height(), 100000);
    EXPECT_EQ(before.width(), m_view.viewport()->width());
    // Only the height changes, so neither the section object nor its geometry may.
    m_view.resize(m_view.width(), 400);
    settle();
    EXPECT_EQ(m_view.rootBranch(), root);
    EXPECT_EQ(root->geometry(), before);
    // A wider view gives the sections the new width.
    m_view.resize(500, 400);
    settle();
    EXPECT_EQ(root->width(), m_view.viewport()->width());
}

// Settings are made on the view alone; sections already there and sections made afterwards must
// both carry them.
TEST_F(GridViewTest, ViewSettingsReachEveryLeafList)
{
    QSignalSpy gridSizes(&m_view, &GridView::gridSizeChanged);
    m_view.setGridSize(QSize(80, 90));
    m_view.setIconSize(QSize(30, 30));
    m_view.setEditTriggers(QAbstractItemView::SelectedClicked);
    // Three settings were changed, but just the grid size may emit this signal, and once.
    EXPECT_EQ(gridSizes.count(), 1);
    EXPECT_EQ(m_view.gridSize(), QSize(80, 90));
    // Sections made later start with the same settings.
    m_model.addGroup(nullptr, QStringLiteral("Later"), true);
    settle();
    for (const char *name : {"A", "C", "Later"}) {
        SCOPED_TRACE(name);
        LeafList *leaves = branch(QLatin1String(name))->leafList();
        EXPECT_EQ(leaves->gridSize(), QSize(80, 90));
        EXPECT_EQ(leaves->iconSize(), QSize(30, 30));
        EXPECT_EQ(leaves->editTriggers(), QAbstractItemView::EditTriggers(QAbstractItemView::SelectedClicked));
        // All leaf lists share the view's selection model, which is what lets one selection span
        // several sections.
        EXPECT_EQ(leaves->selectionModel(), m_view.selectionModel());
    }
    // Again the icon plus 4 and 16 pixels, 30 + 4 and 30 + 16. The grid size of 80 × 90 spaces the
    // tiles without enlarging them.
    EXPECT_EQ(m_view.visualRect(find(QStringLiteral("A1"))).size(), QSize(34, 46));

    // The scroll range is re-read every 100 ms for the view's whole life.
    const QList<QTimer *> timers = m_view.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    const bool repeating = std::any_of(timers.begin(), timers.end(), [](const QTimer *timer) {
        return timer->isActive() && timer->interval() == 100 && !timer->isSingleShot();
    });
    EXPECT_TRUE(repeating);
}

// Checks the drag picture pixel by pixel: tile sizes, the shared frame rows, the blending and the
// order of the thumbnails.
TEST_F(GridViewTest, DragPixmapStacksFramedThumbnails)
{
    m_view.setIconSize(QSize(100, 100));
    QStandardItem *wide = m_model.addItem(nullptr, QStringLiteral("Wide"), Qt::yellow);
    // Twice as wide as high: scaled to 70 pixels wide it is 35 high, and with a frame row above
    // and below the tile is 37.
    wide->setIcon(solidIcon(Qt::yellow, QSize(40, 20)));
    const QModelIndexList three{find(QStringLiteral("Red")), find(QStringLiteral("Wide")), find(QStringLiteral("Blue"))};
    QRect rect;
    const QImage image = m_view.dragPixmap(three, &rect).toImage();
    // W = 70; tiles 72 wide, 72, 37 and 72 tall, sharing one pixel row.
    EXPECT_EQ(rect, QRect(0, 0, 72, 179));
    EXPECT_EQ(image.size(), QSize(72, 179));
    const QColor frame = m_view.palette().color(QPalette::WindowText);
    // The outer frame is drawn once at 65 %.
    for (const QPoint &at : {QPoint(0, 30), QPoint(71, 30), QPoint(36, 0), QPoint(36, 178)}) {
        SCOPED_TRACE(QString("%1,%2").arg(at.x()).arg(at.y()).toStdString());
        const QColor got = image.pixelColor(at);
        // 65 % of 255 is 165.75, so 166.
        EXPECT_NEAR(got.alpha(), 166, 2);
        EXPECT_NEAR(got.red(), frame.red(), 3);
        EXPECT_NEAR(got.green(), frame.green(), 3);
    }
    // Neighbouring tiles share a frame row.
    EXPECT_NEAR(image.pixelColor(36, 71).red(), frame.red(), 3);
    EXPECT_NEAR(image.pixelColor(36, 107).red(), frame.red(), 3);
    // Each thumbnail sits in its own tile.
    const struct {
        QPoint at;
        int channel;
    } thumbnails[] = {{QPoint(36, 30), 0}, {QPoint(36, 90), 1}, {QPoint(36, 140), 2}};
    for (const auto &t : thumbnails) {
        SCOPED_TRACE(t.at.y());
        const QColor got = image.pixelColor(t.at);
        const int values[] = {got.red(), got.green(), got.blue()};
        const int wanted = values[t.channel];
        EXPECT_GT(wanted, 200);
        // A strong channel alone would also fit white, so a second one has to be weak: green for
        // the red and blue tiles, blue for the yellow tile, which has green itself.
        if (t.channel != 1) {
            EXPECT_LT(got.green(), wanted - 100);
        } else {
            EXPECT_LT(got.blue(), wanted - 100);
        }
    }
    EXPECT_FALSE(VkTest::saveScreenshot(image, QStringLiteral("grid-drag-pixmap")).isEmpty());

    // An icon that offers no size gives a blank, framed square.
    QStandardItem *bare = m_model.addItem(nullptr, QStringLiteral("Bare"), Qt::black);
    // A null icon offers no sizes, so there is no aspect ratio to scale by and the full 70 × 70 is
    // used, 72 with the frame.
    bare->setIcon(QIcon());
    const QImage blank = m_view.dragPixmap({bare->index()}, &rect).toImage();
    EXPECT_EQ(rect, QRect(0, 0, 72, 72));
    EXPECT_NEAR(blank.pixelColor(0, 36).red(), frame.red(), 3);
    // Inside, the window colour at 65 % over the frame colour at 65 %.
    const QColor window = m_view.palette().color(QPalette::Window);
    const QColor inside = blank.pixelColor(36, 36);
    // Two layers of 65 %: 0.65 + 0.35 × 0.65 = 0.8775, and 0.8775 × 255 is about 224.
    EXPECT_NEAR(inside.alpha(), 224, 2);
    // The upper layer counts 0.65 and the lower 0.35 × 0.65 = 0.2275. Dividing by the total 0.8775
    // undoes the alpha, because pixelColor() gives colours that are not premultiplied.
    EXPECT_NEAR(inside.red(), (0.65 * window.red() + 0.2275 * frame.red()) / 0.8775, 3);
    EXPECT_NEAR(inside.green(), (0.65 * window.green() + 0.2275 * frame.green()) / 0.8775, 3);
    EXPECT_FALSE(VkTest::saveScreenshot(blank, QStringLiteral("grid-drag-pixmap-no-size")).isEmpty());
}

// Uses C, whose label has a path of two groups in front, so an editor placed over the whole label
// would show.
TEST_F(GridViewTest, GroupNameEditorCoversTheOwnName)
{
    m_view.setEditTriggers(QAbstractItemView::DoubleClicked);
    GridViewHeader *header = branch(QStringLiteral("C"))->header();
    const QPoint at = header->mapFrom(m_view.viewport(), headerPoint(QStringLiteral("C")));
    QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(header, Qt::LeftButton, Qt::NoModifier, at);
    QApplication::processEvents();
    // Looked for under the view's viewport: a group is edited by the view, while a tile's editor
    // lives in its leaf list.
    QLineEdit *editor = m_view.viewport()->findChild<QLineEdit *>();
    ASSERT_TRUE(editor);
    // The group's own name, not the label's text "A > B > C"; otherwise committing would write the
    // path into the name.
    EXPECT_EQ(editor->text(), QStringLiteral("C"));
    EXPECT_EQ(editor->font(), header->label()->font());
    // After the path "A > B > ", at least as wide as the label.
    const QRect name = header->editorRect();
    const QRect label = m_view.visualRect(find(QStringLiteral("C")));
    EXPECT_GE(editor->x(), name.left());
    // Up to 6 pixels of play for the editor's frame and margins.
    EXPECT_LE(editor->x(), name.left() + 6);
    // The name has to start beyond the parent path, measured in the label's own font.
    EXPECT_GT(name.left(), QFontMetrics(header->label()->font()).horizontalAdvance(QStringLiteral("A > B")));
    EXPECT_GE(editor->width(), label.width());
    // Together with the next check this means that editor and label overlap vertically.
    EXPECT_GE(editor->geometry().bottom(), label.top());
    EXPECT_LE(editor->y(), label.bottom());
}

TEST_F(GridViewTest, DropsGoToTheSectionUnderThePointer)
{
    m_view.setDragDropMode(QAbstractItemView::DragDrop);
    std::unique_ptr<QMimeData> data(TestTreeModel::makeDrag({find(QStringLiteral("Red"))}));
    // An empty parent name means the top level. On a tile the drop takes that tile's row; on a
    // header it appends, so B with its children B1 and C gives row 2.
    const struct {
        const char *name;
        QPoint at;
        int row;
        QString parent;
    } cases[] = {
        {"on a top-level tile", tilePoint(QStringLiteral("Green"), 10), 1, QString()},
        {"on a section's tile", tilePoint(QStringLiteral("A2"), 10), 1, QStringLiteral("A")},
        {"on a header", headerPoint(QStringLiteral("B")), 2, QStringLiteral("B")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied first, so that the size check below counts this drop alone.
        m_model.drops.clear();
        QDropEvent event(QPointF(c.at), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        m_view.dropEvent(&event);
        ASSERT_EQ(m_model.drops.size(), 1);
        EXPECT_EQ(m_model.drops.at(0).row, c.row);
        EXPECT_EQ(m_model.drops.at(0).parent.data().toString(), c.parent);
        EXPECT_TRUE(event.isAccepted());
    }
    // Moves inside the view take only its own drags.
    m_view.setDragDropMode(QAbstractItemView::InternalMove);
    m_model.drops.clear();
    // No drag is under way, so the event has no source widget and counts as coming from elsewhere.
    QDropEvent foreign(QPointF(tilePoint(QStringLiteral("Green"), 10)), Qt::MoveAction, data.get(), Qt::LeftButton,
                       Qt::NoModifier);
    m_view.dropEvent(&foreign);
    EXPECT_TRUE(m_model.drops.isEmpty());
}

TEST_F(GridViewTest, ADropOnATileAnswersForTheTile)
{
    std::unique_ptr<QMimeData> data(TestTreeModel::makeDrag({find(QStringLiteral("Red"))}));
    const struct {
        const char *name;
        QAbstractItemView::DragDropMode mode;
        bool taken;
    } cases[] = {
        {"a drop the view takes", QAbstractItemView::DragDrop, true},
        // Moves inside the view take only its own drags.
        {"a drop the view refuses", QAbstractItemView::InternalMove, false},
    };
    // The parent of a top-level item is the invalid index, for which branchFor() gives the root
    // section.
    LeafList *leaves = m_view.branchFor(find(QStringLiteral("Green")).parent())->leafList();
    const QPoint at = leaves->viewport()->mapFrom(m_view.viewport(), tilePoint(QStringLiteral("Green"), 10));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_view.setDragDropMode(c.mode);
        m_model.drops.clear();
        // A new event for each case, because handling it changes its action and accepted flag.
        QDropEvent event(QPointF(at), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        event.setDropAction(Qt::CopyAction);
        // As the tiles' viewport hands its events to the view (outside a
        // drag, Qt itself would deliver a drop only to the drag's target).
        EXPECT_TRUE(m_view.eventFilter(leaves->viewport(), &event));
        EXPECT_EQ(m_model.drops.size(), c.taken ? 1 : 0);
        EXPECT_EQ(event.isAccepted(), c.taken);
    }
}

// The grid with a panel's factory: 200 × 40 tiles with two buttons each,
// a button on every header.
class GridButtonsTest : public GridViewTest
{
protected:
    // The base set-up comes first, since everything here changes a view that already has its model
    // and is shown.
    void SetUp() override
    {
        GridViewTest::SetUp();
        // Dark, as the application's style sheet draws the panels.
        QPalette palette = m_view.palette();
        for (const auto role : {QPalette::Base, QPalette::Window})
            palette.setColor(role, QColor(0x30, 0x30, 0x30));
        for (const auto role : {QPalette::Text, QPalette::WindowText})
            palette.setColor(role, QColor(0xcc, 0xcc, 0xcc));
        m_view.setPalette(palette);
        QImage typeIcon(36, 36, QImage::Format_ARGB32_Premultiplied);
        typeIcon.fill(Qt::transparent);
        {
            QPainter painter(&typeIcon);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(QColor(0xcc, 0xcc, 0xcc));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QRect(4, 4, 28, 28));
        }
        ASSERT_TRUE(m_folder.isValid());
        const QString iconPath = m_folder.filePath(QStringLiteral("type.png"));
        ASSERT_TRUE(typeIcon.save(iconPath));
        m_factory = QSharedPointer<TestFactory>::create(&m_controller, &m_view);
        // Has to come before the factory is set, because delegates read the path when they are
        // made.
        m_factory->typeIconPath = iconPath;
        m_view.setElementFactory(m_factory);
        // The factory's delegate makes tiles of 200 × 40 from this, not the icon plus 4 and 16
        // pixels as before.
        m_view.setIconSize(QSize(200, 17));
        // Wide enough for two 200-pixel tiles side by side.
        m_view.resize(440, 700);
        settle();
    }

    // x and y count from the tile's top left corner. The leaf list is found through the item's
    // parent, so this works for top-level items and for those in groups.
    void click(const QString &name, int x, int y, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QRect tile = m_view.visualRect(find(name));
        LeafList *leaves = m_view.branchFor(find(name).parent())->leafList();
        const QPoint at = leaves->viewport()->mapFrom(m_view.viewport(), tile.topLeft() + QPoint(x, y));
        QTest::mouseClick(leaves->viewport(), Qt::LeftButton, modifiers, at);
    }

    // The folder with the icon file is removed together with the fixture.
    QTemporaryDir m_folder;
    Prax::ProjectController m_controller;
    // Declared after the controller it points to, so the fixture lets go of it first.
    QSharedPointer<TestFactory> m_factory;
};

TEST_F(GridButtonsTest, TileButtonsKeepTheSelection)
{
    ASSERT_EQ(m_view.visualRect(find(QStringLiteral("Red"))).size(), QSize(200, 40));
    // Two tiles are selected, so that a click which wrongly selected its tile would show as a
    // selection of one.
    m_view.selectionModel()->select(QItemSelection(find("Red"), find("Green")), QItemSelectionModel::ClearAndSelect);
    ASSERT_EQ(selectedNames(), (QStringList{"Green", "Red"}));

    const QRect tile = m_view.visualRect(find(QStringLiteral("Green")));
    LeafList *leaves = m_view.rootBranch()->leafList();
    const QPoint onLock = leaves->viewport()->mapFrom(m_view.viewport(), tile.topLeft() + QPoint(179, 22));
    // Press and release are sent apart, so that the flag can be read in between.
    QTest::mousePress(leaves->viewport(), Qt::LeftButton, Qt::NoModifier, onLock);
    // A press on a button sets this flag on the view, and the release clears it again. It marks a
    // release that belongs to the button and must not select the tile.
    EXPECT_TRUE(m_view.property("ignoreNextMouseRelease").toBool());
    QTest::mouseRelease(leaves->viewport(), Qt::LeftButton, Qt::NoModifier, onLock);
    EXPECT_FALSE(m_view.property("ignoreNextMouseRelease").toBool());
    EXPECT_EQ(selectedNames(), (QStringList{"Green", "Red"}));
    ASSERT_EQ(m_factory->tileLock->clicks.size(), 1);
    EXPECT_EQ(m_factory->tileLock->clicks.at(0).index, find(QStringLiteral("Green")));
    EXPECT_FALSE(m_factory->tileLock->clicks.at(0).alternate);

    // Lands on the second button from the right; Alt is what makes the click an alternate one.
    click(QStringLiteral("Red"), 172, 30, Qt::AltModifier);
    ASSERT_EQ(m_factory->tileMute->clicks.size(), 1);
    EXPECT_TRUE(m_factory->tileMute->clicks.at(0).alternate);
    EXPECT_EQ(selectedNames(), (QStringList{"Green", "Red"}));

    // 3 px inside the right edge is the tile itself.
    click(QStringLiteral("Red"), 196, 30);
    EXPECT_EQ(selectedNames(), QStringList{QStringLiteral("Red")});
    // Still the one lock and one mute click from above.
    EXPECT_EQ(m_factory->tileLock->clicks.size() + m_factory->tileMute->clicks.size(), 2);

    // A hidden button's square is the tile too.
    m_factory->tileMute->hidden = QStringList{QStringLiteral("Blue")};
    // The same kind of spot would hit the mute button on another tile; on Blue it must select
    // instead.
    click(QStringLiteral("Blue"), 166, 29);
    EXPECT_EQ(m_factory->tileMute->clicks.size(), 1);
    EXPECT_EQ(selectedNames(), QStringList{QStringLiteral("Blue")});
}

TEST_F(GridButtonsTest, ButtonThatResetsTheModelLeavesAWorkingView)
{
    // The reset happens while the clicked tile's own mouse handling is still running, so the old
    // sections have to stay alive until that has returned.
    m_factory->tileLock->onClick = [this] { m_model.resetNow(); };
    GridViewBranch *before = m_view.rootBranch();
    click(QStringLiteral("Green"), 186, 29);
    ASSERT_EQ(m_factory->tileLock->clicks.size(), 1);
    QApplication::processEvents();
    settle();
    EXPECT_NE(m_view.rootBranch(), before);
    EXPECT_EQ(m_view.visualRect(find(QStringLiteral("Green"))).size(), QSize(200, 40));
    // Near the left edge, well away from the buttons, to show that the new sections select as
    // usual.
    click(QStringLiteral("Blue"), 20, 8);
    EXPECT_EQ(selectedNames(), QStringList{QStringLiteral("Blue")});
}

TEST_F(GridButtonsTest, HeaderButtonsAreNotSelections)
{
    GridViewHeader *header = branch(QStringLiteral("A"))->header();
    ASSERT_EQ(header->buttons().size(), 1);
    // In the header's coordinates, so the clicks below need no conversion.
    const QRect square = header->buttons().first()->buttonRect(header->buttonArea());
    QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, square.center());
    ASSERT_EQ(m_factory->headerLock->clicks.size(), 1);
    EXPECT_EQ(m_factory->headerLock->clicks.at(0).index, find(QStringLiteral("A")));
    EXPECT_TRUE(selectedNames().isEmpty());

    // On the label Alt has no meaning: the click selects the group and no button records it.
    QTest::mouseClick(header, Qt::LeftButton, Qt::AltModifier, header->mapFrom(m_view.viewport(), headerPoint("A")));
    EXPECT_EQ(selectedNames(), QStringList{QStringLiteral("A")});
    EXPECT_EQ(m_factory->headerLock->clicks.size(), 1);

    // A tip only over a button that shows; a click there still reaches it.
    const auto tipShown = [&](const QPoint &pos) {
        QHelpEvent help(QEvent::ToolTip, pos, header->mapToGlobal(pos));
        QApplication::sendEvent(header, &help);
        return help.isAccepted();
    };
    EXPECT_TRUE(tipShown(square.center()));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Lock the group"));
    m_factory->headerLock->hidden = QStringList{QStringLiteral("A")};
    EXPECT_FALSE(tipShown(square.center()));
    QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, square.center());
    // Unlike on a tile, where the square of a hidden button belongs to the tile itself.
    EXPECT_EQ(m_factory->headerLock->clicks.size(), 2);
    // Tool tips are shared by the whole application, so this one is taken down before the test
    // goes on.
    QToolTip::hideText();

    // The label stops short of the buttons, also when narrowed.
    EXPECT_LE(header->label()->geometry().right(), square.left());
    // At 200 pixels there is less room for the label, so it has to give way to the button rather
    // than run under it.
    m_view.resize(200, 700);
    settle();
    EXPECT_LE(header->label()->geometry().right(),
              header->buttons().first()->buttonRect(header->buttonArea()).left());

    // Every leaf list draws with the factory's delegate, and the
    // type icon beside the name.
    auto *delegate = qobject_cast<Prax::GenericGridViewDelegate *>(branch(QStringLiteral("C"))->leafList()->itemDelegate());
    ASSERT_TRUE(delegate);
    // The file is 36 × 36 and is used at half that size. value(0) gives an invalid size for an
    // empty list, so a file that did not load fails the check instead of crashing.
    EXPECT_EQ(delegate->typeIcon.availableSizes().value(0), QSize(18, 18));
    m_view.resize(440, 700);
    // Together with the selected tile this puts a shortened name and a highlight into the
    // screenshot.
    m_model.itemFromIndex(find(QStringLiteral("Blue")))->setText(QStringLiteral("A look with a name far too long for its tile"));
    m_view.selectionModel()->select(find(QStringLiteral("Green")), QItemSelectionModel::ClearAndSelect);
    settle();
    EXPECT_FALSE(VkTest::saveScreenshot(&m_view, QStringLiteral("grid-view-with-buttons")).isEmpty());
}

// Open and collapsed are independent: a group that is open but collapsed shows its own picture in
// place of its tiles.
TEST(GridViewIconTest, CollapsedGroupShowsItsPicture)
{
    TestTreeModel model;
    QStandardItem *parts = model.addGroup(nullptr, QStringLiteral("Parts"), true);
    parts->setIcon(solidIcon(Qt::red, QSize(80, 40)));
    parts->setData(true, TreeObjectModelBase::CollapsedRole);
    parts->setData(true, TreeObjectModelBase::LockedRole);
    model.addItem(parts, QStringLiteral("Wheel"), Qt::blue);
    GridView view;
    view.setModel(&model);
    view.resize(300, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, VkTest::kExposeTimeoutMs));
    QApplication::processEvents();
    GridViewBranch *branch = view.branchFor(parts->index());
    ASSERT_TRUE(branch);
    EXPECT_FALSE(branch->icon()->isHidden());
    EXPECT_TRUE(branch->leafList()->isHidden());
    EXPECT_EQ(branch->icon()->sizeHint(), QSize(48, 56));
    // Locked: drawn at 15 % over the header's background.
    const QImage image = branch->icon()->grab().toImage();
    // The picture is pure red, so red minus green would be 255 at full strength. At 15 % over a
    // grey background it is about 38, which lies between the two limits; 0 would mean nothing was
    // drawn.
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_LT(centre.red() - centre.green(), 80);
    EXPECT_GT(centre.red() - centre.green(), 10);

    // Closing hides the picture as well.
    parts->setData(false, TreeObjectModelBase::NodeFlagRole);
    EXPECT_TRUE(branch->icon()->isHidden());
}

} // namespace
