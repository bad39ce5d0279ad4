/*
 * Flattens a tree model into a list by keeping a persistent index to each tree row that carries a
 * material. The list stores no values of its own: data forwards to the tree through those indexes.
 * Structural signals of the tree run rebuild, which refills the list through the recursive
 * collect, while the tree's dataChanged is only passed on.
 */
#include "UI/editors/vkMaterialListModel.h"

#include "Model/objects/vkModelFwd.h"
#include "Model/objects/vkTreeObjectModelBase.h"

namespace Prax {

MaterialListModel::MaterialListModel(QAbstractItemModel *tree, QObject *parent)
    : QAbstractListModel(parent)
    , m_tree(tree)
{
    // Without a tree the list stays empty and collect, which dereferences m_tree, is not reached.
    if (!tree)
        return;
    connect(tree, &QAbstractItemModel::modelReset, this, &MaterialListModel::rebuild);
    connect(tree, &QAbstractItemModel::layoutChanged, this, &MaterialListModel::rebuild);
    connect(tree, &QAbstractItemModel::rowsInserted, this, &MaterialListModel::rebuild);
    connect(tree, &QAbstractItemModel::rowsRemoved, this, &MaterialListModel::rebuild);
    connect(tree, &QAbstractItemModel::rowsMoved, this, &MaterialListModel::rebuild);
    // A rename or a new thumbnail: few rows, so all of them.
    connect(tree, &QAbstractItemModel::dataChanged, this, [this] {
        if (!m_materials.isEmpty())
            emit dataChanged(index(0), index(m_materials.size() - 1));
    });
    rebuild();
}

int MaterialListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_materials.size();
}

QVariant MaterialListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_materials.size())
        return QVariant();
    return m_materials.at(index.row()).data(role);
}

Qt::ItemFlags MaterialListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_materials.size())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void MaterialListModel::rebuild()
{
    // Rows can change both number and place here, so views are told to drop all their indexes
    // rather than get single row changes.
    beginResetModel();
    m_materials.clear();
    collect(QModelIndex());
    endResetModel();
}

void MaterialListModel::collect(const QModelIndex &parent)
{
    for (int row = 0; row < m_tree->rowCount(parent); ++row) {
        const QModelIndex index = m_tree->index(row, 0, parent);
        // A group yields a null material and is skipped, but its children are still visited: a
        // group holding A and B, followed by C, gives A, B, C.
        if (index.data(TreeObjectModelBase::ObjectRole).value<MaterialSP>())
            m_materials.append(index);
        collect(index);
    }
}

} // namespace Prax
