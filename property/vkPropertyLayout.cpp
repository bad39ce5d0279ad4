/*
 * Arranges label and field items into rows, measuring first and placing second. The add functions
 * end in the three-argument addItem, which settles an entry's options; from then on a row starts
 * at an entry with LabelItem and runs up to the next one. Qt asks sizeHint and minimumSize, which
 * run compute in test mode and cache the result, then calls setGeometry, which runs the same
 * compute to move the items. They share the entry list, and compute writes measured sizes into it
 * although it is const. setGroupVisible just hides or shows widgets; compute then skips their
 * empty items.
 */
#include "property/vkPropertyLayout.h"

#include <QLabel>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace Vostrek {
namespace PropertyUI {

PropertyLayout::PropertyLayout(int spacing)
    : m_verticalSpacing(spacing)
    , m_horizontalSpacing(spacing)
{
    setContentsMargins(kMargin, kMargin, kMargin, kMargin);
}

PropertyLayout::PropertyLayout(QWidget *parent, int, int spacing)
    : QLayout(parent)
    , m_verticalSpacing(spacing)
    , m_horizontalSpacing(spacing)
{
    setContentsMargins(kMargin, kMargin, kMargin, kMargin);
}

PropertyLayout::~PropertyLayout()
{
    // The items must go here, because the base destructor can no longer reach this class's takeAt.
    // Deleting a QWidgetItem leaves its widget alone; that belongs to its parent widget.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void PropertyLayout::addItem(QLayoutItem *item, LayoutOptions options, Qt::Alignment alignment)
{
    // The order of these two steps matters. A LabelItem from the caller drops FieldItem, but the
    // one FullRow brings is added afterwards, so FullRow with FieldItem keeps both and still
    // stretches.
    if (options & LabelItem)
        options &= ~LayoutOptions(FieldItem);
    if (options & FullRow)
        options |= LabelItem;
    if (QWidget *widget = item->widget()) {
        // The group marks are read once, here, so a widget must carry its property before it is
        // added.
        if (widget->property("beginGroup").toBool())
            options |= BeginGroup;
        else if (widget->property("endGroup").toBool())
            options |= EndGroup;
    }
    Entry entry;
    entry.item = item;
    entry.options = options;
    entry.alignment = alignment;
    m_entries.append(entry);
    m_cachedSizeHint = QSize(-1, -1);
    m_cachedMinimumSize = QSize(-1, -1);
    invalidate();
}

void PropertyLayout::addItem(QLayoutItem *item)
{
    // Without LabelItem the item continues the current row, and without FieldItem it stretches
    // only if its widget's horizontal policy is Expanding.
    addItem(item, LayoutOptions(), Qt::AlignCenter);
}

void PropertyLayout::addWidget(QWidget *widget, LayoutOptions options)
{
    addChildWidget(widget);
    addItem(new QWidgetItem(widget), options, Qt::AlignCenter);
}

void PropertyLayout::addLayout(QLayout *layout, LayoutOptions options)
{
    addChildLayout(layout);
    addItem(layout, options, Qt::AlignCenter);
}

void PropertyLayout::addRow(const QString &label, QWidget *field)
{
    addWidget(new QLabel(label), LabelItem);
    addWidget(field, FieldItem);
}

void PropertyLayout::addRow(QWidget *widget)
{
    // FieldItem makes the widget fill the row; with FullRow alone its size policy would decide.
    addWidget(widget, LayoutOptions(FullRow) | FieldItem);
}

int PropertyLayout::count() const
{
    return m_entries.size();
}

QLayoutItem *PropertyLayout::itemAt(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries.at(index).item : nullptr;
}

// Ownership of the item passes to the caller. Null for an index out of range is also what ends the
// destructor's loop.
QLayoutItem *PropertyLayout::takeAt(int index)
{
    if (index < 0 || index >= m_entries.size())
        return nullptr;
    QLayoutItem *item = m_entries.takeAt(index).item;
    invalidate();
    return item;
}

PropertyLayout::LayoutOptions PropertyLayout::optionsAt(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries.at(index).options : LayoutOptions();
}

void PropertyLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    compute(rect, false);
}

QSize PropertyLayout::sizeHint() const
{
    // A negative side means nothing is cached, which is the state addItem restores. In test mode
    // the width of this rect does not affect the result, but its height does: expanding rows share
    // what the 100 leaves over.
    if (m_cachedSizeHint.width() < 0 || m_cachedSizeHint.height() < 0)
        m_cachedSizeHint = compute(QRect(0, 0, 100, 100), true);
    return m_cachedSizeHint;
}

QSize PropertyLayout::minimumSize() const
{
    if (m_cachedMinimumSize.width() < 0 || m_cachedMinimumSize.height() < 0)
        m_cachedMinimumSize = compute(QRect(0, 0, 100, 100), true);
    return m_cachedMinimumSize;
}

Qt::Orientations PropertyLayout::expandingDirections() const
{
    // The layout asks its surroundings for no spare room, even when rows inside it expand.
    return Qt::Orientations();
}

bool PropertyLayout::expandsVertically(const Entry &entry) const
{
    if (entry.options & ExpandVertically)
        return true;
    // An item without a widget, such as a nested layout, can expand only through the option.
    const QWidget *widget = entry.item->widget();
    return widget && widget->sizePolicy().verticalPolicy() == QSizePolicy::Expanding;
}

bool PropertyLayout::stretches(const Entry &entry) const
{
    const bool plainLabel = (entry.options & LabelItem) && !(entry.options & FullRow);
    if (plainLabel)
        return false;
    if (entry.options & FieldItem)
        return true;
    const QWidget *widget = entry.item->widget();
    return widget && widget->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding;
}

QSize PropertyLayout::compute(const QRect &rect, bool testOnly) const
{
    int left, top, right, bottom;
    getContentsMargins(&left, &top, &right, &bottom);
    const int n = m_entries.size();
    // A row ends at the last entry or just before the next LabelItem. Hidden entries count here
    // too, so a hidden label still separates two rows.
    auto rowEndsAt = [&](int i) { return i == n - 1 || (m_entries[i + 1].options & LabelItem); };

    // Measuring.
    int labelWidth = 0;
    int widestField = 0;
    int rowField = 0;
    int rowHeight = 0;
    bool rowExpanding = false;
    int expandingRows = 0;
    int fixedHeight = 0;
    for (int i = 0; i < n; ++i) {
        Entry &e = m_entries[i];
        // An item whose widget is hidden reports itself empty, so a fully folded row adds neither
        // width nor height.
        if (e.item->isEmpty())
            continue;
        const QSize hint = e.item->sizeHint();
        e.width = hint.width();
        e.height = hint.height();
        if (!(e.options & LabelItem)) {
            rowField += e.width;
            rowHeight = std::max(rowHeight, e.height);
        } else {
            // Full-row widgets stay out of the label column, or one wide group header would push
            // the fields to the right.
            if (!(e.options & FullRow))
                labelWidth = std::max(labelWidth, e.width);
            widestField = std::max(widestField, rowField);
            rowField = 0;
            rowExpanding = false;
            rowHeight = e.height;
        }
        if (expandsVertically(e))
            rowExpanding = true;
        if (rowEndsAt(i)) {
            if (rowExpanding)
                ++expandingRows;
            else
                fixedHeight += rowHeight + m_verticalSpacing;
        }
    }
    // The loop hands over a row's width at the next label, so the last row is still pending here.
    widestField = std::max(widestField, rowField);
    // With labels 80 wide and margins of 4, a widest field of 120 gives a hint of 120 + 80 + 4 +
    // 10 + 4 = 218. When placing in a width of 300 the column is 202 and the returned width is 300
    // again.
    const int fieldColumn = testOnly ? widestField : rect.width() - labelWidth - left - right - kLabelGap;

    int y = top;
    if (n > 0) {
        int freeHeight = rect.height() - fixedHeight - top - bottom - m_verticalSpacing;
        int depth = 0;
        int indent = 0;
        int usedWidth = 0;
        int stretchCount = 0;
        QVector<int> row;
        for (int i = 0; i < n; ++i) {
            const Entry &e = m_entries[i];
            // Depth is counted before the empty test, so the hidden markers of a folded inner
            // group still balance.
            if (e.options & BeginGroup)
                ++depth;
            if (e.options & EndGroup)
                --depth;
            if (!e.item->isEmpty()) {
                // The row's first visible item sets the indent: 0 at depth 1, 16 at depth 2. A
                // closing widget has already lowered the depth, so it lines up with the outer
                // group.
                if (row.isEmpty())
                    indent = std::max(0, kGroupIndent * (depth - 1));
                row.append(i);
                const bool plainLabel = (e.options & LabelItem) && !(e.options & FullRow);
                if (!(e.options & LabelItem)) {
                    if (stretches(e))
                        ++stretchCount;
                    else
                        usedWidth += e.width + m_horizontalSpacing;
                } else if (plainLabel) {
                    // A label reserves the whole column, whatever its own width, so that fields
                    // line up across rows.
                    usedWidth = kLabelGap + labelWidth;
                    stretchCount = 0;
                } else if (stretches(e)) {
                    usedWidth = 0;
                    stretchCount = 1;
                } else {
                    usedWidth = e.width + m_horizontalSpacing;
                    stretchCount = 0;
                }
            }
            if (!rowEndsAt(i) || row.isEmpty())
                continue;

            // Two stretching fields in a width of 300, with margins of 4, labels 80 wide and
            // spacing 6, start from 300 - 8 - 90 = 202. The first gets 202 / 2 = 101, the second
            // the remaining 202 - 101 - 6 = 95.
            int available = rect.width() - left - right - indent - usedWidth;
            int height = 0;
            int heightCap = 10000;
            int minRowHeight = 0;
            bool expanding = false;
            int toPlace = stretchCount;
            QVector<QSize> sizes;
            for (int index : qAsConst(row)) {
                const Entry &r = m_entries[index];
                const QSize maxSize = r.item->maximumSize();
                const QSize minSize = r.item->minimumSize();
                int w = r.width;
                if (stretches(r) && toPlace > 0) {
                    w = available / toPlace;
                    --toPlace;
                }
                // The minimum is applied last, so it wins over a smaller maximum or share.
                w = std::max(std::min(w, maxSize.width()), minSize.width());
                if (stretches(r))
                    available -= w + m_horizontalSpacing;
                const int h = std::max(std::min(r.height, maxSize.height()), minSize.height());
                height = std::max(height, h);
                if (expandsVertically(r)) {
                    expanding = true;
                    heightCap = std::min(heightCap, maxSize.height());
                    minRowHeight = std::max(minRowHeight, minSize.height());
                } else {
                    minRowHeight = std::max(minRowHeight, h);
                }
                sizes.append(QSize(w, h));
            }
            if (expanding && expandingRows > 0) {
                // Dividing again for each row passes on what a capped row leaves. With 200 free
                // for two rows, a first row capped at 60 leaves 140 for the second.
                height = std::min(std::max(freeHeight / expandingRows, minRowHeight), heightCap);
                --expandingRows;
                freeHeight -= height;
            }
            if (!testOnly) {
                int x = left + indent;
                for (int k = 0; k < row.size(); ++k) {
                    const Entry &r = m_entries[row[k]];
                    const QSize s = sizes[k];
                    // Only a visible label in first place is right-aligned; if it is hidden, the
                    // field starts at the indent instead.
                    const bool isLabel = k == 0 && !(r.options & FullRow) && (r.options & LabelItem);
                    int placeX = x;
                    if (isLabel)
                        placeX = x + labelWidth - s.width();
                    // Items that do not expand are centred: one of height 20 in a row of 30 starts
                    // 5 lower.
                    QRect target = expandsVertically(r) ? QRect(placeX, y, s.width(), height)
                                                        : QRect(placeX, y + (height - s.height()) / 2, s.width(), s.height());
                    // Positions so far are relative to the rect, so its origin is added here.
                    r.item->setGeometry(target.translated(rect.topLeft()));
                    x = isLabel ? left + indent + labelWidth + kLabelGap : x + s.width() + m_horizontalSpacing;
                }
            }
            y += height + m_verticalSpacing;
            row.clear();
            usedWidth = 0;
            stretchCount = 0;
        }
    }
    return QSize(fieldColumn + labelWidth + left + kLabelGap + right, y - m_verticalSpacing + bottom);
}

void PropertyLayout::setGroupVisible(QWidget *groupWidget, bool visible)
{
    int start = -1;
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].item->widget() == groupWidget) {
            start = i;
            break;
        }
    }
    if (start < 0)
        return;
    // Disabling the layout keeps it from rearranging after each single widget; one invalidate
    // follows at the end.
    setEnabled(false);
    int depth = 1;
    for (int i = start + 1; i < m_entries.size(); ++i) {
        const Entry &e = m_entries[i];
        if (e.options & BeginGroup)
            ++depth;
        if (e.options & EndGroup) {
            // At depth 1 this is the end of the group itself, which must stay visible. The end of
            // a nested group lowers the depth and is switched like any other row.
            if (depth < 2)
                break;
            --depth;
        }
        if (QWidget *widget = e.item->widget())
            widget->setVisible(visible);
    }
    setEnabled(true);
    invalidate();
}

} // namespace PropertyUI
} // namespace Vostrek
