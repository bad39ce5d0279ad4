#pragma once

#include <QAbstractListModel>
#include <QPersistentModelIndex>
#include <QVector>

namespace Prax {

// The materials of a project's material tree as one flat list, in tree
// order, without the group rows: the valid-materials panel badges every
// material, and a group is never one. Rows answer every role as the tree
// does. Rebuilt whenever the tree's rows change. Owned by its user; GUI
// thread only.
class MaterialListModel : public QAbstractListModel
{
public:
    MaterialListModel(QAbstractItemModel *tree, QObject *parent);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void rebuild();
    void collect(const QModelIndex &parent);

    QAbstractItemModel *m_tree;
    QVector<QPersistentModelIndex> m_materials;
};

} // namespace Prax
