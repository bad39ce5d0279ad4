/*
 * Places items in a column, with itemSize() as the one source of their heights. setGeometry() and
 * sizeHint() both skip empty items and use the same gap, so the height asked for is the height
 * filled; a change to one has to be made in the other.
 */
#include "vkVerticalLayout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace Vostrek {
namespace UI {

VerticalLayout::VerticalLayout(int spacing)
{
    if (spacing >= 0)
        setSpacing(spacing);
}

VerticalLayout::~VerticalLayout()
{
    // The layout owns its items, and QLayout does not delete them. takeAt() passes that ownership
    // to the caller.
    while (!m_items.isEmpty())
        delete m_items.takeFirst();
}

QSize VerticalLayout::itemSize(QLayoutItem *item) const
{
    return item ? item->sizeHint() : QSize();
}

void VerticalLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

int VerticalLayout::count() const
{
    return m_items.size();
}

QLayoutItem *VerticalLayout::itemAt(int index) const
{
    // Qt walks a layout by raising the index until it gets null, so an index past the end must not
    // assert.
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *VerticalLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

int VerticalLayout::effectiveSpacing() const
{
    const int own = spacing();
    if (own >= 0)
        return own;
    const QWidget *owner = parentWidget();
    const int styled = owner ? owner->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, owner) : -1;
    // A style may answer -1 for no uniform spacing, which would make items overlap.
    return std::max(0, styled);
}

void VerticalLayout::setGeometry(const QRect &rect)
{
    // Must come first, as contentsRect() is computed from the geometry it stores.
    QLayout::setGeometry(rect);
    const QRect area = contentsRect();
    const int gap = effectiveSpacing();
    int y = area.top();
    for (QLayoutItem *item : qAsConst(m_items)) {
        if (item->isEmpty())
            continue;
        const int h = std::max(0, itemSize(item).height());
        item->setGeometry(QRect(area.left(), y, area.width(), h));
        y += h + gap;
    }
}

QSize VerticalLayout::sizeHint() const
{
    const int gap = effectiveSpacing();
    int width = 0;
    int height = 0;
    int shown = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize s = itemSize(item);
        width = std::max(width, s.width());
        height += std::max(0, s.height());
        ++shown;
    }
    // Gaps lie only between shown items: heights of 20 and 30 with a gap of 6 need 56, plus
    // margins.
    if (shown > 1)
        height += gap * (shown - 1);
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize VerticalLayout::minimumSize() const
{
    return sizeHint();
}

Qt::Orientations VerticalLayout::expandingDirections() const
{
    return Qt::Horizontal;
}

} // namespace UI
} // namespace Vostrek
