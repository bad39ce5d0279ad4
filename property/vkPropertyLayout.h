#pragma once

#include <QLayout>
#include <QVector>

namespace Vostrek {
namespace PropertyUI {

// The layout of a property panel and of each of its tab pages: rows of a
// label and fields, the labels right-aligned in one column as wide as the
// widest label, fields sharing the rest. Rows between a begin-group and an
// end-group widget are indented per nesting level and fold together.
class PropertyLayout : public QLayout
{
public:
    enum LayoutOption {
        LabelItem = 1,
        FieldItem = 2,
        ExpandVertically = 4,
        FullRow = 8,
        BeginGroup = 16,
        EndGroup = 32
    };
    Q_DECLARE_FLAGS(LayoutOptions, LayoutOption)

    static const int kMargin = 4;
    static const int kLabelGap = 10;
    static const int kGroupIndent = 16;

    explicit PropertyLayout(int spacing);
    // margin is ignored: property layouts always keep margins of 4.
    PropertyLayout(QWidget *parent, int margin, int spacing);
    ~PropertyLayout() override;

    void addItem(QLayoutItem *item, LayoutOptions options, Qt::Alignment alignment);
    void addItem(QLayoutItem *item) override;
    void addWidget(QWidget *widget, LayoutOptions options);
    void addLayout(QLayout *layout, LayoutOptions options);
    void addRow(const QString &label, QWidget *field);
    void addRow(QWidget *widget);

    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;

    void setVerticalSpacing(int spacing) { m_verticalSpacing = spacing; }
    void setHorizontalSpacing(int spacing) { m_horizontalSpacing = spacing; }
    int verticalSpacing() const { return m_verticalSpacing; }
    int horizontalSpacing() const { return m_horizontalSpacing; }

    // Shows or hides the rows of the group that groupWidget opens, nested
    // groups included; the opening and closing widgets stay.
    void setGroupVisible(QWidget *groupWidget, bool visible);

    LayoutOptions optionsAt(int index) const;

private:
    struct Entry
    {
        QLayoutItem *item = nullptr;
        LayoutOptions options;
        int width = -1;
        int height = -1;
        Qt::Alignment alignment;
    };

    QSize compute(const QRect &rect, bool testOnly) const;
    bool expandsVertically(const Entry &entry) const;
    bool stretches(const Entry &entry) const;

    mutable QVector<Entry> m_entries;
    int m_verticalSpacing = 0;
    int m_horizontalSpacing = 0;
    mutable QSize m_cachedSizeHint = QSize(-1, -1);
    mutable QSize m_cachedMinimumSize = QSize(-1, -1);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(PropertyLayout::LayoutOptions)

} // namespace PropertyUI
} // namespace Vostrek
