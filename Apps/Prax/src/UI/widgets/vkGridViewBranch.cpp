#include "UI/widgets/vkGridViewBranch.h"

#include "UI/widgets/vkGenericGridViewDelegate.h"
#include "UI/widgets/vkGridView.h"
#include "UI/widgets/vkGridViewHeader.h"
#include "UI/widgets/vkGridViewIcon.h"
#include "UI/widgets/vkIItemElementFactory.h"
#include "UI/widgets/vkLeafList.h"

#include "Model/objects/vkTreeObjectModelBase.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

using Prax::TreeObjectModelBase;

namespace {

QVariant modelData(const GridView *view, const QModelIndex &index, int role)
{
    // The root has no model in its index: ask the view's model directly.
    const QAbstractItemModel *model = view ? view->model() : nullptr;
    return model ? model->data(index, role) : QVariant();
}

} // namespace

GridViewBranch::GridViewBranch(GridView *view, const QModelIndex &index, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
    , m_index(index)
{
    setObjectName(modelData(view, index, Qt::DisplayRole).toString());
    setProperty("class", QStringLiteral("Branch"));
    auto *layout = new QVBoxLayout;

    if (index.isValid()) {
        m_header = new GridViewHeader(view, index, isOpen());
        connect(m_header, &GridViewHeader::toggled, this, &GridViewBranch::toggle);
        layout->addWidget(m_header);
        m_icon = new GridViewIcon(view, index, this);
        m_icon->setProperty("class", QStringLiteral("Icon"));
        m_icon->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_icon);
    }

    m_leafList = new LeafList(view, index, this);
    m_leafList->setViewMode(QListView::IconMode);
    // Static: the list neither drags nor takes drops itself, so every drag
    // over the tiles reaches the view's own rules.
    m_leafList->setMovement(QListView::Static);
    m_leafList->setResizeMode(QListView::Adjust);
    m_leafList->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(m_leafList);

    if (!index.isValid())
        layout->addStretch();

    layout->setSpacing(0);
    layout->setContentsMargins(0, 5, 0, 0);
    setLayout(layout);
    layout->activate();
    refresh();
}

bool GridViewBranch::isOpen() const
{
    const QVariant flag = modelData(m_view, m_index, TreeObjectModelBase::NodeFlagRole);
    // The root has no header to close it with: open unless its model says
    // otherwise.
    if (!m_index.isValid() && !flag.isValid())
        return true;
    return flag.toBool();
}

bool GridViewBranch::isCollapsed() const
{
    return modelData(m_view, m_index, TreeObjectModelBase::CollapsedRole).toBool();
}

void GridViewBranch::refresh()
{
    toggle(isOpen());
    if (m_header)
        m_header->updateLabel();
    for (GridViewBranch *child : m_children)
        child->refresh();
}

void GridViewBranch::toggle(bool isOn)
{
    const bool flag = isOpen();
    const bool collapsed = isCollapsed();
    if (flag != isOn && m_index.isValid() && m_view && m_view->model())
        m_view->model()->setData(m_index, isOn, TreeObjectModelBase::NodeFlagRole);

    if (m_header) {
        // The box shows the model's state also when another view changed it.
        const QSignalBlocker blocker(m_header->checkBox());
        m_header->checkBox()->setChecked(isOn);
    }
    if (m_icon)
        m_icon->setVisible(collapsed && isOn);
    // After header and icon: the tiles and the sub-groups.
    QLayout *layout = this->layout();
    const int first = m_header ? 2 : 0;
    for (int i = first; layout && i < layout->count(); ++i) {
        if (QWidget *widget = layout->itemAt(i)->widget())
            widget->setVisible(isOn && !collapsed);
    }
    updateGeometry();
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<GridViewBranch *>(w))
            w->updateGeometry();
    }
}

void GridViewBranch::insertBranch(int row, GridViewBranch *child)
{
    const QAbstractItemModel *model = m_view ? m_view->model() : nullptr;
    int groups = 0;
    if (model) {
        const int rows = qMin(row, model->rowCount(m_index));
        for (int r = 0; r < rows; ++r) {
            if (TreeObjectModelBase::isGroup(model->index(r, 0, m_index)))
                ++groups;
        }
    }
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    const int position = qMin(groups + 1 + (m_header ? 2 : 0), layout->count());
    layout->insertWidget(position, child);
    // A section inside a closed (or collapsed) group stays out of sight.
    if (!isOpen() || isCollapsed())
        child->hide();
    m_children.insert(groups, child);
}

bool GridViewBranch::removeBranch(const QModelIndex &index)
{
    for (int i = 0; i < m_children.size(); ++i) {
        GridViewBranch *child = m_children.at(i);
        if (child->m_index != index)
            continue;
        layout()->removeWidget(child);
        m_children.remove(i);
        m_view->retireBranch(child);
        return true;
    }
    return false;
}

GridViewBranch *GridViewBranch::findBranch(const QModelIndex &index)
{
    if (m_index == index)
        return this;
    for (GridViewBranch *child : m_children) {
        if (GridViewBranch *found = child->findBranch(index))
            return found;
    }
    return nullptr;
}

GridViewBranch *GridViewBranch::branchAt(const QPoint &point)
{
    // Sections span the full width: only the height counts.
    for (GridViewBranch *child : m_children) {
        if (child->isHidden())
            continue;
        const QPoint mapped = child->mapFrom(this, point);
        if (mapped.y() >= 0 && mapped.y() < child->height())
            return child->branchAt(mapped);
    }
    return this;
}

QRect GridViewBranch::leafRect(const QModelIndex &index) const
{
    if (!index.isValid())
        return m_header ? m_header->geometry() : QRect(0, 0, width(), height());
    const QRect tile = m_leafList->visualRect(index);
    return QRect(m_leafList->viewport()->mapTo(this, tile.topLeft()), tile.size());
}

void GridViewBranch::collectIndexes(const QRect &rect, QModelIndexList &list) const
{
    int first = 1;
    if (m_header) {
        if (rect.intersects(m_header->geometry()) || (!m_icon->isHidden() && rect.intersects(m_icon->geometry())))
            list.append(m_index);
        first = 3;
    }
    if (!m_leafList->isHidden() && rect.intersects(m_leafList->geometry())) {
        const QPoint offset = m_leafList->viewport()->mapTo(this, QPoint(0, 0));
        m_leafList->collectIndexes(rect.translated(-offset), list);
    }
    const QLayout *layout = this->layout();
    for (int i = first; i < layout->count(); ++i) {
        const auto *child = qobject_cast<const GridViewBranch *>(layout->itemAt(i)->widget());
        if (child && !child->isHidden())
            child->collectIndexes(rect.translated(-child->pos()), list);
    }
}

int GridViewBranch::dropRow(const QPoint &point) const
{
    const QModelIndex at = m_leafList->indexAt(m_leafList->viewport()->mapFrom(this, point));
    if (at.isValid())
        return at.row();
    const QAbstractItemModel *model = m_view ? m_view->model() : nullptr;
    return model ? model->rowCount(m_index) : 0;
}

void GridViewBranch::applyElementFactory()
{
    const QSharedPointer<Prax::IItemElementFactory> factory = m_view ? m_view->elementFactory() : nullptr;
    if (!factory)
        return;
    m_leafList->setDelegate(factory->createGridViewDelegate(m_leafList));
    if (m_header)
        m_header->applyElementFactory();
    for (GridViewBranch *child : m_children)
        child->applyElementFactory();
}

void GridViewBranch::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_index.isValid() && m_view && m_view->rootBranch() == this)
        m_view->updateSizes();
}
