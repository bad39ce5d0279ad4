#pragma once

#include "Model/objects/vkModelFwd.h"
#include "Model/objects/vkTreeObjectModelBase.h"
#include "Model/objects/vkTreeObjectNode.h"
#include "UI/common/vkMimeTypes.h"
#include "UI/common/vkUIFwd.h"
#include "UI/models/vkControllerCalls.h"
#include "UI/models/vkTreeObjectMimeData.h"

#include <QIcon>
#include <QMimeData>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUndoCommand>
#include <QVariant>
#include <QVector>

#include <algorithm>
#include <functional>

namespace Prax {

// The tree models' icons and the rename command's text, kept out of this
// header so that it does not pull in the shared GL context and the icons.
namespace TreeModelSupport {

// The text of the controller's "name" change ("Change Name"), for the
// group-node rename the models push themselves.
QString renameText();
// The object's thumbnail, taken with the shared GL context current (some
// objects draw theirs on demand). A group row without one shows the folder;
// an object without one shows nothing (a folder there reads as a group,
// and a grid tile would blow it up).
QIcon decoration(const ZarnObject *object, bool isItem);
QIcon folderIcon();

} // namespace TreeModelSupport

// The smallest free "%1 (%2)" name among objects (the base itself when free);
// compared exactly. Used for names unique among all items of a tree and in
// the flat lists of textures, swatches and filters.
template <class T>
QString uniqueObjectName(const QVector<T> &objects, const QString &base)
{
    for (int n = 0;; ++n) {
        const QString candidate = n == 0 ? base : QStringLiteral("%1 (%2)").arg(base).arg(n);
        const bool taken = std::any_of(objects.cbegin(), objects.cend(),
                                       [&](const T &object) { return object && object->name == candidate; });
        if (!taken)
            return candidate;
    }
}

// The Qt item model over one of the project's trees (looks, materials,
// parts, lights). The tree order is display order only; after every tree
// edit the project's vectors are rewritten in identifier order. The root
// belongs to the project, never to the model. Every valid index carries its
// node as internal pointer; the invalid index stands for the root. Renames
// become undo commands on the controller's stack. GUI thread only.
template <class T, class G>
class TreeObjectModel : public TreeObjectModelBase
{
public:
    using Node = TreeObjectNode<T, G>;
    using ItemType = T;
    using GroupType = G;

    // Presents a tree the project stores.
    TreeObjectModel(Node *root, QVector<T> *items, QVector<G> *groups, ProjectController *controller,
                    const QString &mimeType)
        : TreeObjectModelBase(nullptr)
        , m_items(items)
        , m_groups(groups)
        , m_root(root)
        , m_mimeType(mimeType)
        , m_controller(controller)
    {
        ControllerCalls::connectPropertyChanged(controller, this);
    }

    // Builds a flat tree, one item node per element of items in vector
    // order, under a root named "root"; the flat tree has no groups, so the
    // groups vector is emptied. The caller hands the root to the project.
    TreeObjectModel(QVector<T> *items, QVector<G> *groups, ProjectController *controller, const QString &mimeType)
        : TreeObjectModel(makeFlatRoot(items), items, groups, controller, mimeType)
    {
        if (m_groups)
            m_groups->clear();
    }

    ~TreeObjectModel() override = default;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override
    {
        const Node *parentNode = nodeOrRoot(parent);
        if (!parentNode || row < 0 || column < 0 || row >= parentNode->children.size())
            return QModelIndex();
        return createIndex(row, column, parentNode->children.at(row));
    }

    QModelIndex parent(const QModelIndex &child) const override
    {
        const Node *node = nodeOf(child);
        if (!node || !node->parent || node->parent == m_root)
            return QModelIndex();
        return indexOf(node->parent);
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        if (parent.column() > 0)
            return 0;
        const Node *node = nodeOrRoot(parent);
        return node ? int(node->children.size()) : 0;
    }

    int columnCount(const QModelIndex & = QModelIndex()) const override { return 1; }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        const Node *node = nodeOrRoot(index);
        if (!node)
            return QVariant();
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return node->displayName();
        case Qt::DecorationRole: {
            const ZarnObject *object = node->isItem ? static_cast<const ZarnObject *>(node->item.data())
                                                    : static_cast<const ZarnObject *>(node->groupObject.data());
            if (!object)
                return node->isItem ? QIcon() : TreeModelSupport::folderIcon();
            return TreeModelSupport::decoration(object, node->isItem);
        }
        case ObjectRole:
            return node->isItem ? QVariant::fromValue(node->item) : QVariant::fromValue(node->groupObject);
        case IsItemRole:
            return node->isItem;
        case NodeFlagRole:
            return node->visible;
        case CollapsedRole:
        case LockedRole:
            return false;
        default:
            return QVariant();
        }
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override
    {
        Node *node = nodeOf(index);
        if (!node)
            return false;
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return rename(index, node, value.toString());
        case Qt::CheckStateRole:
            Q_EMIT dataChanged(index, index);
            return true;
        case ObjectRole:
            if (node->isItem)
                node->item = value.value<T>();
            else
                node->groupObject = value.value<G>();
            Q_EMIT dataChanged(index, index);
            return true;
        case NodeFlagRole: {
            const bool visible = value.toBool();
            if (node->visible != visible) {
                node->visible = visible;
                Q_EMIT dataChanged(index, index);
                // A group opened or closed in the grid view is saved with
                // the tree; switching it is no undo step.
                ControllerCalls::markUnsaved(m_controller);
            }
            return true;
        }
        default:
            return false;
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        const Node *node = nodeOrRoot(index);
        if (!node)
            return Qt::NoItemFlags;
        Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
        if (!node->isItem)
            result |= Qt::ItemIsDropEnabled;
        return result;
    }

    QStringList mimeTypes() const override
    {
        return QStringList{QString::fromLatin1(kMimeTypeTavrine), QString::fromLatin1(kMimeTypeTreeNode), m_mimeType};
    }

    QMimeData *mimeData(const QModelIndexList &indexes) const override
    {
        QVector<Node *> copies;
        QString text;
        for (const QModelIndex &index : indexes) {
            const Node *node = index.column() == 0 ? nodeOf(index) : nullptr;
            if (!node)
                continue;
            copies.append(new Node(*node));
            text += node->displayName() + QLatin1Char('\n');
        }
        auto *result = new TreeObjectMimeData<T, G>(copies, indexes, m_mimeType);
        result->setText(text);
        return result;
    }

    // Moves go through the panels' move command, never through Qt's drop.
    bool dropMimeData(const QMimeData *, Qt::DropAction, int, int, const QModelIndex &) override { return true; }

    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }

    // New unnamed groups; a row the parent would refuse is not announced.
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override
    {
        Node *parentNode = nodeOrRoot(parent);
        if (!parentNode || count < 1 || row < 0 || row > parentNode->children.size())
            return false;
        QVector<Node *> nodes;
        for (int i = 0; i < count; ++i)
            nodes.append(new Node(QString(), true, G(), QVector<Node *>(), nullptr));
        beginInsertRows(parent, row, row + count - 1);
        const bool inserted = parentNode->insertRows(row, count, nodes);
        endInsertRows();
        if (!inserted)
            qDeleteAll(nodes);
        return inserted;
    }

    // A view finishing a move drag must not take rows out; removal goes
    // through removeItem and removeItems.
    bool removeRows(int, int, const QModelIndex & = QModelIndex()) override { return true; }

    void addGroup(const QModelIndex &index) override
    {
        const Node *node = nodeOf(index);
        const QModelIndex parentIndex = node ? parent(index) : QModelIndex();
        Node *parentNode = nodeOrRoot(parentIndex);
        if (!parentNode)
            return;
        int row = int(parentNode->children.size());
        if (node) {
            row = int(parentNode->children.indexOf(const_cast<Node *>(node)));
            if (row < 0)
                return;
        }
        auto *group = new Node(QStringLiteral("New Group"), true, G(), QVector<Node *>(), nullptr);
        beginInsertRows(parentIndex, row, row);
        parentNode->insertChild(row, group);
        endInsertRows();
    }

    void removeItem(const QModelIndex &index, bool deleteNode) override
    {
        Node *node = nodeOf(index);
        if (!node || node == m_root)
            return;
        // The row is found again from the node: earlier removals of the same
        // parent have shifted the rows the caller's indexes were made with.
        // A node no longer in this tree (below a row removed before) is left
        // alone, so views are never told about rows they do not show.
        if (isInTree(node)) {
            Node *parentNode = node->parent;
            const int row = int(parentNode->children.indexOf(node));
            beginRemoveRows(parentNode == m_root ? QModelIndex() : indexOf(parentNode), row, row);
            parentNode->children.remove(row);
            if (deleteNode)
                delete node;
            endRemoveRows();
        }
        updateProjectVectors();
    }

    void removeItems(const QModelIndexList &indexes, bool deleteNodes) override
    {
        for (const QModelIndex &index : indexes)
            removeItem(index, deleteNodes);
        updateProjectVectors();
    }

    void onPropertyChanged(ObjectSP object, const QString &) override
    {
        const Node *node = Node::findNode(m_root, object.data());
        if (!node)
            return;
        const QModelIndex index = node == m_root ? QModelIndex() : indexOf(node);
        Q_EMIT dataChanged(index, index);
    }

    // Removes count child rows of parent from row on (0 for a negative row),
    // deleting the nodes when asked. A range beyond the children is refused
    // before anything is announced.
    bool removeNodes(int row, int count, const QModelIndex &parent, bool deleteNodes)
    {
        Node *parentNode = nodeOrRoot(parent);
        if (!parentNode || count <= 0)
            return false;
        const int first = std::max(row, 0);
        if (first + count > parentNode->children.size())
            return false;
        beginRemoveRows(parent, first, first + count - 1);
        if (deleteNodes) {
            for (int i = first; i < first + count; ++i)
                delete parentNode->children.at(i);
        }
        parentNode->children.remove(first, count);
        endRemoveRows();
        updateProjectVectors();
        return true;
    }

    // Puts a detached node (no parent) at row under parent, announced, and
    // rewrites the project's vectors. Refused, the node staying the
    // caller's, when the parent or the row does not exist.
    bool insertNode(const QModelIndex &parent, int row, Node *node)
    {
        Node *parentNode = nodeOrRoot(parent);
        if (!parentNode || !node || node->parent || row < 0 || row > parentNode->children.size())
            return false;
        beginInsertRows(parent, row, row);
        parentNode->insertChild(row, node);
        endInsertRows();
        updateProjectVectors();
        return true;
    }

    // Takes the node at row of parent out, announced, detached from its
    // parent, and rewrites the project's vectors; null when there is none.
    // The caller owns the node.
    Node *takeNode(const QModelIndex &parent, int row)
    {
        Node *parentNode = nodeOrRoot(parent);
        if (!parentNode || row < 0 || row >= parentNode->children.size())
            return nullptr;
        beginRemoveRows(parent, row, row);
        Node *node = parentNode->children.takeAt(row);
        node->parent = nullptr;
        endRemoveRows();
        updateProjectVectors();
        return node;
    }

    // Rewrites the project's vectors from the tree, in identifier order.
    void updateProjectVectors()
    {
        if (!m_root)
            return;
        if (m_items)
            *m_items = sortedByIdentifier(m_root->collectItems());
        if (m_groups)
            *m_groups = sortedByIdentifier(m_root->collectGroups());
    }

    // Appends an item node at the end of the root for every item of
    // newItems that no item node holds (compared by identifier), then
    // rewrites the project's vectors; views reload everything. Items the
    // tree holds but newItems lacks stay.
    void addMissingItems(const QVector<T> &newItems)
    {
        if (!m_root)
            return;
        // A copy: the caller may pass the project vector rewritten below.
        const QVector<T> candidates = newItems;
        QSet<qint32> held;
        for (const T &item : m_root->collectItems()) {
            if (item)
                held.insert(item->identifier);
        }
        beginResetModel();
        for (const T &item : candidates) {
            if (!item || held.contains(item->identifier))
                continue;
            held.insert(item->identifier);
            auto *node = new Node(item, nullptr);
            if (!m_root->insertChild(int(m_root->children.size()), node))
                delete node;
        }
        updateProjectVectors();
        endResetModel();
    }

    // base, else "base n" with the smallest n from 1 that no row under parent
    // shows.
    QString uniqueChildName(const QModelIndex &parent, const QString &base) const
    {
        QStringList names;
        for (int row = 0, rows = rowCount(parent); row < rows; ++row)
            names.append(data(index(row, 0, parent), Qt::DisplayRole).toString());
        if (!names.contains(base))
            return base;
        for (int n = 1;; ++n) {
            const QString candidate = QStringLiteral("%1 %2").arg(base).arg(n);
            if (!names.contains(candidate))
                return candidate;
        }
    }

    Node *root() const { return m_root; }
    ProjectController *controller() const { return m_controller; }
    QString mimeType() const { return m_mimeType; }
    QVector<T> *items() const { return m_items; }
    QVector<G> *groups() const { return m_groups; }

    // The node of a valid index of this model, null otherwise.
    Node *nodeOf(const QModelIndex &index) const
    {
        if (!index.isValid() || index.model() != this)
            return nullptr;
        return static_cast<Node *>(index.internalPointer());
    }

    // The node of an index, the root for the invalid index.
    Node *nodeOrRoot(const QModelIndex &index) const { return index.isValid() ? nodeOf(index) : m_root; }

    // The index of a node of this tree (column 0); invalid for the root and
    // for a node that is not among its parent's children.
    QModelIndex indexOf(const Node *node) const
    {
        if (!node || !node->parent)
            return QModelIndex();
        const int row = int(node->parent->children.indexOf(const_cast<Node *>(node)));
        if (row < 0)
            return QModelIndex();
        return createIndex(row, 0, const_cast<Node *>(node));
    }

    // The node at a row path from the root; null when the path leads nowhere.
    Node *nodeAt(const QVector<int> &rowPath) const
    {
        Node *node = m_root;
        for (int row : rowPath) {
            if (!node || row < 0 || row >= node->children.size())
                return nullptr;
            node = node->children.at(row);
        }
        return node;
    }

    // True when the node hangs below this model's root.
    bool isInTree(const Node *node) const
    {
        if (!node)
            return false;
        for (const Node *up = node; up; up = up->parent) {
            if (up == m_root)
                return true;
            if (up->parent && !up->parent->children.contains(const_cast<Node *>(up)))
                return false;
        }
        return false;
    }

private:
    static Node *makeFlatRoot(const QVector<T> *items)
    {
        QVector<Node *> children;
        if (items) {
            for (const T &item : *items)
                children.append(new Node(item, nullptr));
        }
        return new Node(QStringLiteral("root"), true, children, nullptr);
    }

    template <class H>
    static QVector<H> sortedByIdentifier(QVector<H> objects)
    {
        // Groups without an object have no place in a vector.
        objects.erase(std::remove_if(objects.begin(), objects.end(), [](const H &o) { return !o; }), objects.end());
        std::sort(objects.begin(), objects.end(),
                  [](const H &a, const H &b) { return a->identifier < b->identifier; });
        return objects;
    }

    bool rename(const QModelIndex &index, Node *node, const QString &value)
    {
        const QString text = value.trimmed();
        if (text.isEmpty() || text == node->displayName() || !m_controller)
            return false;
        if (node->isItem && node->item) {
            QVector<T> others = m_root ? m_root->collectItems() : QVector<T>();
            others.removeAll(node->item);
            ControllerCalls::renameObject(m_controller, node->item, uniqueObjectName(others, text));
        } else {
            const QString name = uniqueChildName(parent(index), text);
            if (!node->isItem && node->groupObject)
                ControllerCalls::renameObject(m_controller, node->groupObject, name);
            else
                renameGroupNode(node, name);
        }
        Q_EMIT dataChanged(index, index);
        return true;
    }

    // A group without an object keeps its name in the node, which a move or
    // an undo replaces by a copy: the command finds the node again by its
    // row path at every redo and undo instead of keeping the node.
    void renameGroupNode(const Node *node, const QString &name)
    {
        class UndoRenameTreeGroup : public QUndoCommand
        {
        public:
            UndoRenameTreeGroup(TreeObjectModel *model, const QVector<int> &rowPath, const QString &name_)
                : QUndoCommand(TreeModelSupport::renameText())
                , m_model(model)
                , m_rowPath(rowPath)
                , m_newName(name_)
            {
            }

            void redo() override
            {
                Node *target = resolve();
                if (!m_hasOldName && target) {
                    m_oldName = target->displayName();
                    m_hasOldName = true;
                }
                apply(target, m_newName);
            }

            void undo() override { apply(m_hasOldName ? resolve() : nullptr, m_oldName); }

        private:
            // Only a node that keeps its own name: the path leads to the same
            // place as long as the commands above this one are undone first.
            Node *resolve() const
            {
                Node *target = m_model->nodeAt(m_rowPath);
                return target && target != m_model->root() && !target->object() ? target : nullptr;
            }

            void apply(Node *target, const QString &value)
            {
                if (target)
                    ControllerCalls::applyName(m_model->controller(), target, value);
                ControllerCalls::renderProject(m_model->controller());
            }

            TreeObjectModel *m_model;
            QVector<int> m_rowPath;
            QString m_newName;
            QString m_oldName;
            bool m_hasOldName = false;
        };

        ControllerCalls::pushCommand(m_controller, new UndoRenameTreeGroup(this, node->rowPath(), name));
    }

    QVector<T> *m_items;
    QVector<G> *m_groups;
    Node *m_root;
    QString m_mimeType;
    ProjectController *m_controller;
};

// The tree drag when all it carries belongs to model's project: every index
// is a row of model still in its tree, and every object is one of model's
// items; null otherwise. Two windows share the process, and a receiver must
// act neither on another window's rows nor on its objects.
template <class T, class G>
const TreeObjectMimeData<T, G> *ownTreeMimeData(const QMimeData *data, const TreeObjectModel<T, G> *model)
{
    const auto *treeData = dynamic_cast<const TreeObjectMimeData<T, G> *>(data);
    if (!treeData || !model || !model->root())
        return nullptr;
    // Compared as addresses: the node of a stale index may be gone.
    const std::function<bool(const TreeObjectNode<T, G> *, const void *)> holds =
        [&holds](const TreeObjectNode<T, G> *node, const void *address) {
            if (node == address)
                return true;
            return std::any_of(node->children.cbegin(), node->children.cend(),
                               [&](const TreeObjectNode<T, G> *child) { return holds(child, address); });
        };
    for (const QModelIndex &index : treeData->indexes()) {
        if (!index.isValid() || index.model() != model || !holds(model->root(), index.internalPointer()))
            return nullptr;
    }
    const QVector<T> *items = model->items();
    for (const T &object : treeData->objects) {
        if (!object || !items || !items->contains(object))
            return nullptr;
    }
    return treeData;
}

// Compiled once, with the complete object classes (vkTreeObjectModel.cpp).
extern template class TreeObjectModel<LookSP, ZarnObjectSP>;
extern template class TreeObjectModel<MaterialSP, ZarnObjectSP>;
extern template class TreeObjectModel<PartSP, PartGroupSP>;
extern template class TreeObjectModel<LightSP, LightSP>;

} // namespace Prax
