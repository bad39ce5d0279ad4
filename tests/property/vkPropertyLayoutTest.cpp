/*
 * Checks in exact pixels the geometry that PropertyLayout computes. Widgets of known size are
 * added as labels, fields or whole rows, setGeometry() is called directly, and the resulting
 * positions are compared. With margins and spacing of 4 and a gap of 10 between label and field,
 * the expected numbers follow from the size hints. Groups are marked by dynamic properties on the
 * widgets and folded with setGroupVisible().
 */
#include <property/vkPropertyLayout.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QVariant>
#include <QWidget>

using Vostrek::PropertyUI::PropertyLayout;

namespace {

// A widget with an exact size hint and no size limits.
class Box : public QWidget
{
public:
    Box(int w, int h) : m_hint(w, h) {}
    QSize sizeHint() const override { return m_hint; }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

private:
    QSize m_hint;
};

} // namespace

TEST(PropertyLayout, EmptyLayoutHint)
{
    PropertyLayout layout(4);
    // The width 18 is two margins of 4 plus the label gap of 10, which counts even without rows.
    EXPECT_EQ(layout.sizeHint(), QSize(18, 4));
    // Both ends are probed, since code that walks a QLayout relies on a null item to stop.
    EXPECT_EQ(layout.itemAt(-1), nullptr);
    EXPECT_EQ(layout.takeAt(layout.count()), nullptr);
}

TEST(PropertyLayout, LabelsRightAlignedFieldsShareTheWidth)
{
    QWidget host;
    auto *layout = new PropertyLayout(4);
    host.setLayout(layout);
    auto *label1 = new Box(30, 12);
    auto *field1 = new Box(100, 20);
    auto *label2 = new Box(40, 12);
    auto *field2 = new Box(50, 30);
    layout->addWidget(label1, PropertyLayout::LabelItem);
    layout->addWidget(field1, PropertyLayout::FieldItem);
    layout->addWidget(label2, PropertyLayout::LabelItem);
    layout->addWidget(field2, PropertyLayout::FieldItem);
    // The label column is as wide as the widest label, 40, so both labels end at 4 + 40 = 44 and
    // the first starts at 44 - 30 = 14. Fields begin 10 further on and get 300 - 8 - 50 = 242. The
    // second row starts at 4 + 20 + 4 = 28.
    layout->setGeometry(QRect(0, 0, 300, 200));

    EXPECT_EQ(label1->geometry().left(), 14);
    EXPECT_EQ(label1->geometry().right() + 1, 44);
    EXPECT_EQ(label2->geometry().right() + 1, 44);
    EXPECT_EQ(field1->geometry(), QRect(54, 4, 242, 20));
    EXPECT_EQ(field2->geometry().left(), 54);
    EXPECT_EQ(field2->geometry().width(), 242);
    EXPECT_EQ(field2->geometry().top(), 28);
    EXPECT_EQ(field1->geometry().right() + 1, 300 - 4) << "fields reach the right margin";
}

TEST(PropertyLayout, CappedFieldLeavesWidthToLaterFields)
{
    QWidget host;
    auto *layout = new PropertyLayout(4);
    host.setLayout(layout);
    auto *label = new Box(20, 10);
    auto *capped = new Box(50, 10);
    // The cap lies below the hinted width of 50, so the maximum must win over the hint.
    capped->setMaximumWidth(40);
    auto *other = new Box(50, 10);
    layout->addWidget(label, PropertyLayout::LabelItem);
    layout->addWidget(capped, PropertyLayout::FieldItem);
    layout->addWidget(other, PropertyLayout::FieldItem);
    layout->setGeometry(QRect(0, 0, 300, 100));
    // Available: 300 - 8 - (10 + 20) = 262; capped takes 40 (+4), the rest 218.
    EXPECT_EQ(capped->geometry().width(), 40);
    EXPECT_EQ(other->geometry().width(), 218);
}

TEST(PropertyLayout, GroupsIndentAndFold)
{
    QWidget host;
    auto *layout = new PropertyLayout(4);
    host.setLayout(layout);
    // addRow() is given no options, so these properties are what tells the layout where a group
    // begins and ends.
    auto group = [](const QString &text) {
        auto *box = new QCheckBox(text);
        box->setProperty("beginGroup", true);
        return box;
    };
    auto end = [] {
        auto *frame = new QFrame;
        frame->setProperty("endGroup", true);
        return frame;
    };
    QCheckBox *outer = group(QStringLiteral("Outer"));
    auto *rowA = new Box(60, 10);
    QCheckBox *inner = group(QStringLiteral("Inner"));
    auto *rowB = new Box(60, 10);
    QFrame *innerEnd = end();
    QFrame *outerEnd = end();
    auto *after = new Box(60, 10);
    layout->addRow(outer);
    layout->addRow(rowA);
    layout->addRow(inner);
    layout->addRow(rowB);
    layout->addRow(innerEnd);
    layout->addRow(outerEnd);
    layout->addRow(after);
    EXPECT_TRUE(layout->optionsAt(0) & PropertyLayout::BeginGroup);
    EXPECT_TRUE(layout->optionsAt(4) & PropertyLayout::EndGroup);
    host.resize(300, 300);
    host.show();
    layout->setGeometry(QRect(0, 0, 300, 300));

    EXPECT_EQ(outer->geometry().left(), 4);
    EXPECT_EQ(rowA->geometry().left(), 4) << "rows of a top-level group are not indented";
    // A nested group adds 16 to the margin of 4, and its header is indented along with its rows.
    EXPECT_EQ(inner->geometry().left(), 20);
    EXPECT_EQ(rowB->geometry().left(), 20);
    EXPECT_EQ(outerEnd->geometry().left(), 4);
    const QSize before = layout->sizeHint();

    inner->setChecked(false);
    // The fold must run past the inner end marker to the one that matches the outer header. That
    // header and its own end marker stay visible, as does the row behind the group.
    layout->setGroupVisible(outer, false);
    for (QWidget *w : {static_cast<QWidget *>(rowA), static_cast<QWidget *>(inner), static_cast<QWidget *>(rowB),
                       static_cast<QWidget *>(innerEnd)})
        EXPECT_TRUE(w->isHidden());
    EXPECT_FALSE(outer->isHidden());
    EXPECT_FALSE(outerEnd->isHidden());
    EXPECT_FALSE(after->isHidden());
    EXPECT_EQ(layout->sizeHint(), before) << "the cached hint stays until the next addItem";

    layout->setGroupVisible(outer, true);
    EXPECT_FALSE(rowB->isHidden()) << "showing reopens nested rows whatever their own box says";
}
