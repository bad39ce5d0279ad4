#pragma once

#include "Model/objects/vkModelFwd.h"

#include <log4cplus/logger.h>

#include <QAbstractItemModel>
#include <QModelIndex>
#include <QModelIndexList>
#include <QString>

namespace Prax {

// Base of the tree item models over looks, materials, parts and lights.
// The static queries read the fixed item-data roles, so they work on any
// model index, also through proxies. GUI thread only.
class TreeObjectModelBase : public QAbstractItemModel
{
    Q_OBJECT

public:
    // Literal numbers: the roles are fixed by the models' data, not by
    // Qt::UserRole (which is 256 in Qt 5).
    enum Role {
        ObjectRole = 32,
        IsItemRole = 33,
        NodeFlagRole = 34,
        CollapsedRole = 35,
        LockedRole = 36,
    };

    using QAbstractItemModel::QAbstractItemModel;

    // The invalid index stands for the root and is a group; a row without
    // an item flag is a group when it has children.
    static bool isGroup(const QModelIndex &index);
    static bool isCollapsed(const QModelIndex &index);
    static bool isLocked(const QModelIndex &index);

    // Inserts a group named "New Group" before the index's row (appends it
    // to the top level for the invalid index); no undo, no name check.
    virtual void addGroup(const QModelIndex &index) = 0;
    // Takes the index's row out of the tree; a node that is not deleted
    // keeps its parent link and belongs to the caller.
    virtual void removeItem(const QModelIndex &index, bool deleteNode) = 0;
    virtual void removeItems(const QModelIndexList &indexes, bool deleteNodes) = 0;

public Q_SLOTS:
    // The controller reports every property change here; the tree models
    // refresh the row of the object.
    virtual void onPropertyChanged(ObjectSP object, const QString &property);
};

// Tree order (depth-first, parents first, children by row): -1 when a
// comes first, 1 when b does, 0 for the same place (columns do not count).
int compare(const QModelIndex &a, const QModelIndex &b);

// "Model.TreeObjectNode": the tree templates instantiated in the executable
// report through this logger of the model library.
extern log4cplus::Logger gTreeObjectNodeLogger;

} // namespace Prax
