#include "UI/editors/vkEditorWindowFixture.h"

#include "UI/editors/vkMaterialListDelegate.h"
#include "UI/editors/vkValidMaterialsPanel.h"
#include "UI/models/vkTreeObjectModel.h"
#include "UI/panels/vkPartPanel.h"
#include "UI/viewer/vkMaterialPicker.h"

#include "Model/looks/vkPartState.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"

#include <common/vkTestSupport.h>

#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QUndoStack>

namespace {

using Prax::MaterialSP;
using Prax::PartSP;

QStringList names(const QVector<MaterialSP> &materials)
{
    QStringList result;
    for (const MaterialSP &material : materials)
        result.append(material ? material->name : QStringLiteral("(null)"));
    return result;
}

// The panel over a real project window's controller, following the part
// panel's selection: one part selected is edited, anything else clears it.
class ValidMaterialsPanelTest : public VkEditorTest::EditorWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(EditorWindowFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(open(VkUITest::generatedProjectPath()));
        panel.reset(new Prax::ValidMaterialsPanel(m_controller.data()));
        Prax::PartPanel *parts = m_window->partPanel();
        ASSERT_TRUE(parts);
        QObject::connect(parts, &Prax::PartPanel::selectionChanged, panel.data(), [this, parts] {
            const QVector<Prax::PartStateSP> states = parts->selectedPartStates();
            panel->setPart(states.size() == 1 ? states.first()->part : PartSP());
        });
        panel->resize(420, 560);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.data()));
    }

    void TearDown() override
    {
        panel.reset();
        EditorWindowFixture::TearDown();
    }

    void select(const PartSP &part)
    {
        QMetaObject::invokeMethod(m_window.data(), "selectPart", Q_ARG(Prax::PartSP, part), Q_ARG(bool, false));
        QApplication::processEvents();
    }

    QListView *list() const { return panel->materialList(); }

    QModelIndex indexOf(const MaterialSP &material) const
    {
        QAbstractItemModel *model = list()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (model->data(index, Prax::TreeObjectModelBase::ObjectRole).value<MaterialSP>() == material)
                return index;
        }
        return {};
    }

    // The middle of the material's badge, as the user sees it.
    QPoint badgeOf(const MaterialSP &material) const
    {
        const QRect rect = list()->visualRect(indexOf(material));
        return QPoint(rect.right() - Prax::MaterialListDelegate::kBadgeSize / 2 + 1,
                      rect.top() + Prax::MaterialListDelegate::kBadgeSize / 2);
    }

    void clickBadge(const MaterialSP &material)
    {
        // The delegate finds the badge where it last drew it.
        list()->viewport()->repaint();
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, badgeOf(material));
    }

    // The materials badged valid, in project order.
    QVector<MaterialSP> badgedValid() const
    {
        QVector<MaterialSP> result;
        for (const MaterialSP &material : m_project->materials())
            if (panel->validMaterials().contains(material))
                result.append(material);
        return result;
    }

    QVector<MaterialSP> allBut(const MaterialSP &left) const
    {
        QVector<MaterialSP> result = m_project->materials();
        result.removeAll(left);
        return result;
    }

    // What the window's picker offers, after its fade.
    QStringList offered() const
    {
        Prax::MaterialPicker *picker = m_window->materialPicker();
        QStringList result;
        if (!picker || !picker->isShown())
            return result;
        for (Prax::MaterialItem *item : picker->items())
            result.append(item->material()->name);
        return result;
    }

    QScopedPointer<Prax::ValidMaterialsPanel> panel;
};

TEST_F(ValidMaterialsPanelTest, FollowsThePartSelection)
{
    EXPECT_EQ(panel->objectName(), QStringLiteral("validMaterialsPanel"));
    EXPECT_EQ(panel->titleLabel()->text(), QStringLiteral("Valid materials: No selection"));
    EXPECT_FALSE(list()->isEnabled());
    EXPECT_EQ(panel->imageLabel()->size(), QSize(256, 256 * m_project->m_size.height() / m_project->m_size.width()));
    EXPECT_EQ(list()->model()->rowCount(), m_project->materials().size());

    const PartSP cap = partNamed(QStringLiteral("Cap"));
    ASSERT_TRUE(cap);
    select(cap);
    EXPECT_EQ(panel->part(), cap);
    EXPECT_TRUE(list()->isEnabled());
    EXPECT_EQ(panel->titleLabel()->text(), QStringLiteral("Valid materials for Cap"));
    // The part's picture comes with its thumbnail, which follows the
    // window's first frame.
    EXPECT_TRUE(VkTest::waitUntil([&] { return !panel->imageLabel()->pixmap(Qt::ReturnByValue).isNull(); }));
    EXPECT_EQ(names(badgedValid()), names(cap->validMaterials));

    // A click beside the badge only selects the material.
    const MaterialSP first = m_project->materials().first();
    const QRect rect = list()->visualRect(indexOf(first));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center() + QPoint(0, 10));
    EXPECT_EQ(list()->currentIndex(), indexOf(first));
    EXPECT_EQ(m_controller->undoStack->count(), 0);

    // A press, a move and a double click on the badge are taken and change
    // nothing; only the release toggles.
    list()->viewport()->repaint();
    const QPoint badge = badgeOf(first);
    QTest::mousePress(list()->viewport(), Qt::LeftButton, Qt::NoModifier, badge);
    QTest::mouseMove(list()->viewport(), badge + QPoint(1, 0));
    EXPECT_EQ(m_controller->undoStack->count(), 0);
    QTest::mouseRelease(list()->viewport(), Qt::LeftButton, Qt::NoModifier, badge);
    EXPECT_EQ(m_controller->undoStack->count(), 1);
    m_controller->undoStack->undo();
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, badge);
    EXPECT_EQ(m_controller->undoStack->index(), 0) << "the double click itself toggles nothing";

    // Two parts, or none, clear the panel; the badges are drawn disabled
    // and a click on one changes nothing.
    const PartSP base = partNamed(QStringLiteral("Base"));
    ASSERT_TRUE(base);
    QMetaObject::invokeMethod(m_window.data(), "selectPart", Q_ARG(Prax::PartSP, base), Q_ARG(bool, true));
    EXPECT_EQ(panel->part(), PartSP());
    EXPECT_FALSE(list()->isEnabled());
    EXPECT_TRUE(list()->selectionModel()->selectedIndexes().isEmpty());
    EXPECT_EQ(panel->titleLabel()->text(), QStringLiteral("Valid materials: No selection"));
    EXPECT_TRUE(panel->imageLabel()->pixmap(Qt::ReturnByValue).isNull());
    const int steps = m_controller->undoStack->count();
    clickBadge(first);
    panel->toggleMaterial(first);
    EXPECT_EQ(m_controller->undoStack->count(), steps);
}

// Mode 2, the Cap selected: the badges edit its list in project order, the
// picker follows, and undo, save and reopen keep what was stored.
TEST_F(ValidMaterialsPanelTest, BadgesEditThePartsListAsOneStepEach)
{
    QMetaObject::invokeMethod(m_window.data(), "setEditMode");
    ASSERT_EQ(m_controller->editMode, Prax::kEditingMode);
    // Leaving the presentation mode is a step of its own.
    const int base = m_controller->undoStack->count();
    const PartSP cap = partNamed(QStringLiteral("Cap"));
    ASSERT_TRUE(cap);
    select(cap);
    const QVector<MaterialSP> before = cap->validMaterials;
    ASSERT_GE(before.size(), 3);
    ASSERT_TRUE(VkTest::waitForEqual([&] { return offered(); }, names(before)));
    VkTest::saveScreenshot(panel.data(), QStringLiteral("valid-materials-panel"));

    // Dropped: one step, the rest in project order; the picker follows.
    const MaterialSP dropped = before.at(1);
    QSignalSpy changed(m_controller.data(), &Prax::ProjectController::validMaterialsChanged);
    clickBadge(dropped);
    ASSERT_EQ(m_controller->undoStack->count(), base + 1);
    EXPECT_EQ(m_controller->undoStack->text(base), QStringLiteral("Change Valid Materials"));
    EXPECT_EQ(changed.size(), 1);
    QVector<MaterialSP> expected = before;
    expected.removeAll(dropped);
    EXPECT_EQ(names(cap->validMaterials), names(expected));
    EXPECT_FALSE(panel->validMaterials().contains(dropped));
    EXPECT_TRUE(VkTest::waitForEqual([&] { return offered(); }, names(expected)));

    // Taken back in: it returns at its project place, not at the end.
    const MaterialSP readded = dropped;
    clickBadge(readded);
    QVector<MaterialSP> inOrder;
    for (const MaterialSP &material : m_project->materials())
        if (before.contains(material))
            inOrder.append(material);
    EXPECT_EQ(names(cap->validMaterials), names(inOrder));
    m_controller->undoStack->undo();
    EXPECT_EQ(names(cap->validMaterials), names(expected));

    // Ctrl+Z on the window restores the list, the badges and the picker.
    QApplication::setActiveWindow(m_window.data());
    QTest::keyClick(m_window.data(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(m_controller->undoStack->index(), base);
    EXPECT_EQ(names(cap->validMaterials), names(before));
    EXPECT_TRUE(panel->validMaterials().contains(dropped));
    EXPECT_TRUE(VkTest::waitForEqual([&] { return offered(); }, names(before)));

    m_controller->undoStack->redo();
    QTest::keyClick(m_window.data(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(m_controller->isModified());
    panel.reset();
    const QSharedPointer<Prax::Project> reopened = reopen();
    ASSERT_TRUE(reopened);
    PartSP reopenedCap;
    for (const PartSP &part : reopened->m_parts)
        if (part->name == QLatin1String("Cap"))
            reopenedCap = part;
    ASSERT_TRUE(reopenedCap);
    EXPECT_EQ(names(reopenedCap->validMaterials), names(expected));
}

TEST_F(ValidMaterialsPanelTest, AnEmptyListMeansEveryMaterial)
{
    PartSP open;
    for (const PartSP &part : m_project->m_parts)
        if (part->validMaterials.isEmpty() && !part->effectiveLocked && !open)
            open = part;
    ASSERT_TRUE(open) << "the generated project has a part without rules";
    const QVector<MaterialSP> all = m_project->materials();
    ASSERT_GE(all.size(), 3);
    select(open);
    ASSERT_EQ(panel->part(), open);
    EXPECT_EQ(names(badgedValid()), names(all)) << "shown as all valid";

    // One click stores every material but that one.
    clickBadge(all.at(1));
    EXPECT_EQ(names(open->validMaterials), names(allBut(all.at(1))));

    // Making the last one invalid stores the empty list, shown as all.
    m_controller->undoStack->undo();
    QVector<MaterialSP> single{all.last()};
    m_controller->setValidMaterials(open, single, nullptr);
    EXPECT_EQ(names(badgedValid()), names(single)) << "a change from elsewhere reaches the badges";
    clickBadge(all.last());
    EXPECT_TRUE(open->validMaterials.isEmpty());
    EXPECT_EQ(names(badgedValid()), names(all));
    m_controller->undoStack->undo();
    EXPECT_EQ(names(open->validMaterials), names(single));
    EXPECT_EQ(names(badgedValid()), names(single));

    // Another part's change leaves the panel alone; a null part refreshes.
    const PartSP cap = partNamed(QStringLiteral("Cap"));
    m_controller->setValidMaterials(cap, {}, nullptr);
    EXPECT_EQ(names(badgedValid()), names(single));
    open->validMaterials = {all.first()};
    Q_EMIT m_controller->validMaterialsChanged(PartSP());
    EXPECT_EQ(names(badgedValid()), names({all.first()}));
}

TEST_F(ValidMaterialsPanelTest, WithoutAControllerItTakesNoPartAndEditsNothing)
{
    Prax::ValidMaterialsPanel lone(nullptr);
    lone.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lone));
    const PartSP cap = partNamed(QStringLiteral("Cap"));
    ASSERT_TRUE(cap);
    const QVector<MaterialSP> before = cap->validMaterials;
    const int steps = m_controller->undoStack->count();

    lone.setPart(cap);
    EXPECT_FALSE(lone.part());
    EXPECT_FALSE(lone.materialList()->isEnabled());
    lone.toggleMaterial(m_project->materials().first());
    EXPECT_EQ(names(cap->validMaterials), names(before));
    EXPECT_EQ(m_controller->undoStack->count(), steps);
}

} // namespace
