#pragma once

#include "Model/objects/vkModelFwd.h"
#include "Model/objects/vkTreeObjectModelBase.h"
#include "UI/models/vkTreeObjectModel.h"

#include <QMap>
#include <QModelIndex>
#include <QModelIndexList>
#include <QVector>

#include <algorithm>

namespace Prax {

// The group handle of each tree, so that the selection helpers are written
// over the item type alone: selectedObjects<LookSP>(looksModel, indexes).
template <class T>
struct TreeGroupOf;
template <>
struct TreeGroupOf<LookSP>
{
    using Type = ZarnObjectSP;
};
template <>
struct TreeGroupOf<MaterialSP>
{
    using Type = ZarnObjectSP;
};
template <>
struct TreeGroupOf<PartSP>
{
    using Type = PartGroupSP;
};
template <>
struct TreeGroupOf<LightSP>
{
    using Type = LightSP;
};

template <class T>
using TreeModelOf = TreeObjectModel<T, typename TreeGroupOf<T>::Type>;
template <class T>
using TreeNodeOf = TreeObjectNode<T, typename TreeGroupOf<T>::Type>;

// The rows a tree edit acts on: every selected row below another selected
// row (or below the root, when the invalid index is selected) is dropped,
// since it moves, goes or changes with that row. The rest come grouped by
// parent, parents in index order (row, column, node, model; the top level
// first), each group in tree order. Indexes are the tree model's own.
template <class T>
QModelIndexList selectedIndexesInTreeOrder(const TreeModelOf<T> *model, const QModelIndexList &selection)
{
    QMap<QModelIndex, QModelIndexList> byParent;
    if (!model)
        return QModelIndexList();
    for (const QModelIndex &index : selection) {
        bool belowSelected = false;
        if (index.isValid()) {
            QModelIndex up = model->parent(index);
            while (!belowSelected) {
                belowSelected = selection.contains(up);
                if (!up.isValid())
                    break;
                up = model->parent(up);
            }
        }
        if (!belowSelected)
            byParent[model->parent(index)].append(index);
    }
    QModelIndexList result;
    for (auto it = byParent.begin(); it != byParent.end(); ++it) {
        QModelIndexList &siblings = it.value();
        std::stable_sort(siblings.begin(), siblings.end(),
                         [](const QModelIndex &a, const QModelIndex &b) { return compare(a, b) < 0; });
        result += siblings;
    }
    return result;
}

// The items behind a selection: an item row gives its item, a group row
// (and the invalid index, the root) every item below it in display order.
template <class T>
QVector<T> selectedObjects(const TreeModelOf<T> *model, const QModelIndexList &selection)
{
    QVector<T> result;
    for (const QModelIndex &index : selectedIndexesInTreeOrder<T>(model, selection)) {
        const TreeNodeOf<T> *node = model->nodeOrRoot(index);
        if (!node)
            continue;
        if (node->isItem)
            result.append(node->item);
        else
            result += node->collectItems();
    }
    return result;
}

// The looks of a look-panel selection; the same rule as selectedObjects.
template <class T>
QVector<T> selectedTreeNodes(const TreeModelOf<T> *model, const QModelIndexList &selection)
{
    return selectedObjects<T>(model, selection);
}

// The group nodes (and the root, for the invalid index) of a selection.
template <class T>
QVector<TreeNodeOf<T> *> selectedGroupNodes(const TreeModelOf<T> *model, const QModelIndexList &selection)
{
    QVector<TreeNodeOf<T> *> result;
    for (const QModelIndex &index : selectedIndexesInTreeOrder<T>(model, selection)) {
        TreeNodeOf<T> *node = model->nodeOrRoot(index);
        if (node && !node->isItem)
            result.append(node);
    }
    return result;
}

// The row of the first node, pre-order from start (the root when null), that
// holds the object; invalid when none does or when that node is the root.
template <class T, class O>
QModelIndex findTreeIndex(const TreeModelOf<T> *model, const QSharedPointer<O> &object,
                          TreeNodeOf<T> *start = nullptr)
{
    if (!model || !object)
        return QModelIndex();
    const TreeNodeOf<T> *node = TreeNodeOf<T>::findNode(start ? start : model->root(), object.data());
    if (!node || !node->parent)
        return QModelIndex();
    return model->indexOf(node);
}

} // namespace Prax
