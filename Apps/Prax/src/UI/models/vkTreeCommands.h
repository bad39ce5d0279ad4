#pragma once

#include "Model/objects/vkModelFwd.h"
#include "UI/common/vkUIFwd.h"
#include "UI/models/vkControllerCalls.h"
#include "UI/models/vkTreeObjectModel.h"
#include "UI/models/vkTreeSelection.h"

#include <QModelIndex>
#include <QModelIndexList>
#include <QPair>
#include <QPersistentModelIndex>
#include <QString>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVector>

#include <algorithm>
#include <memory>

namespace Prax {

namespace TreeCommandSupport {

// The translated "%1 copy" naming a duplicate.
QString copyPattern();

// Walks a row path from the root to a model index; the invalid index is the
// root. A path that leads nowhere gives the invalid index too, so callers
// that must tell the two apart check with the model's nodeAt first.
template <class Model>
QModelIndex indexAt(const Model *model, const QVector<int> &path)
{
    QModelIndex index;
    for (int row : path)
        index = model->index(row, 0, index);
    return index;
}

// True when node is candidate or lies below it.
template <class Node>
bool isAtOrBelow(const Node *node, const Node *candidate)
{
    for (const Node *up = node; up; up = up->parent) {
        if (up == candidate)
            return true;
    }
    return false;
}

inline bool pathLess(const QVector<int> &a, const QVector<int> &b)
{
    return std::lexicographical_compare(a.cbegin(), a.cend(), b.cbegin(), b.cend());
}

} // namespace TreeCommandSupport

// Adds one item last under a parent. The object lives as long as the
// command; every redo shows it in a new node, every undo destroys that node.
template <class T, class G>
class UndoAddTreeItem : public QUndoCommand
{
public:
    using Model = TreeObjectModel<T, G>;
    using Node = typename Model::Node;

    UndoAddTreeItem(Model *model_, const QModelIndex &parent, T item_)
        : model(model_)
        , item(std::move(item_))
    {
        const Node *parentNode = model->nodeOrRoot(parent);
        parentPath = parentNode ? parentNode->rowPath() : QVector<int>();
    }

    void redo() override
    {
        if (!model->nodeAt(parentPath))
            return;
        const QModelIndex parent = TreeCommandSupport::indexAt(model, parentPath);
        auto node = std::make_unique<Node>(item, nullptr);
        if (model->insertNode(parent, model->rowCount(parent), node.get()))
            node.release();
    }

    void undo() override
    {
        if (!model->nodeAt(parentPath))
            return;
        const QModelIndex parent = TreeCommandSupport::indexAt(model, parentPath);
        model->removeNodes(model->rowCount(parent) - 1, 1, parent, true);
    }

    Model *model;
    QVector<int> parentPath;
    T item;
};

// Adds one group at a row of a parent. The command owns the group node
// while it is out of the tree and deletes it with itself then.
template <class T, class G>
class UndoAddTreeGroup : public QUndoCommand
{
public:
    using Model = TreeObjectModel<T, G>;
    using Node = typename Model::Node;

    UndoAddTreeGroup(Model *model_, const QModelIndex &parent, int row_, const QString &name, G groupObject,
                     QUndoCommand *parentCommand = nullptr)
        : QUndoCommand(parentCommand)
        , model(model_)
        , row(row_)
    {
        const Node *parentNode = model->nodeOrRoot(parent);
        parentPath = parentNode ? parentNode->rowPath() : QVector<int>();
        node = new Node(model->uniqueChildName(parent, name), true, std::move(groupObject), QVector<Node *>(),
                        nullptr);
    }

    ~UndoAddTreeGroup() override { delete node; }

    void redo() override
    {
        if (!node || !model->nodeAt(parentPath))
            return;
        node->parent = nullptr;
        const QModelIndex parent = TreeCommandSupport::indexAt(model, parentPath);
        if (model->insertNode(parent, std::max(row, 0), node))
            node = nullptr;
    }

    void undo() override
    {
        Node *parentNode = model->nodeAt(parentPath);
        if (!parentNode || node)
            return;
        const int r = std::max(row, 0);
        // A row that is not there is not announced: a view would be told of a
        // row it never had.
        if (r >= parentNode->children.size())
            return;
        node = model->takeNode(TreeCommandSupport::indexAt(model, parentPath), r);
    }

    Model *model;
    // Held while out of the tree, null while the tree owns it.
    Node *node;
    QVector<int> parentPath;
    int row;
};

// Moves nodes with their subtrees under a target node. Positions are row
// paths; every redo and undo puts fresh copies of the snapshots in, so the
// moved rows change identity each time. A move whose target is one of the
// moved nodes or lies below one would destroy the nodes it moves, and a
// move that puts every node back where it stands (a drop onto its own
// place) changes nothing: both are refused (isValid false) and do
// nothing.
template <class T, class G>
class UndoMoveTreeItems : public QUndoCommand
{
public:
    using Model = TreeObjectModel<T, G>;
    using Node = typename Model::Node;

    struct Entry
    {
        QVector<int> path;
        std::shared_ptr<const Node> snapshot;
        // The name shown before the move; a group whose name lives in a
        // shared group object gets it back on undo.
        QString name;
    };

    UndoMoveTreeItems(Model *model_, const QModelIndexList &indexes, const QModelIndex &targetParent,
                      int targetRow, int row_, QUndoCommand *parentCommand = nullptr)
        : QUndoCommand(parentCommand)
        , model(model_)
        , row(row_)
    {
        const QModelIndex target = model->index(targetRow, 0, targetParent);
        const Node *targetNode = target.isValid() ? model->nodeOf(target) : model->root();
        m_valid = targetNode != nullptr && !indexes.isEmpty();
        if (targetNode)
            targetPath = targetNode->rowPath();
        for (const QModelIndex &index : indexes) {
            const Node *node = model->nodeOrRoot(index);
            if (!node || TreeCommandSupport::isAtOrBelow(targetNode, node)) {
                m_valid = false;
                continue;
            }
            entries.append({node->rowPath(), std::make_shared<const Node>(*node), node->displayName()});
        }
        targetPathAfter = targetPath;
        if (m_valid && leavesEveryRowInPlace(targetNode, indexes))
            m_valid = false;
    }

    // False for a move that would take its target along or that leaves
    // every row where it is; pushing it is pointless and its redo and undo
    // do nothing.
    bool isValid() const { return m_valid; }

    void redo() override
    {
        m_done = false;
        if (!m_valid)
            return;
        QVector<QPersistentModelIndex> kept;
        for (const Entry &entry : entries) {
            const Node *node = model->nodeAt(entry.path);
            if (!node || node == model->root())
                return;
            kept.append(TreeCommandSupport::indexAt(model, entry.path));
        }
        Node *targetNode = model->nodeAt(targetPath);
        if (!targetNode)
            return;
        for (const QPersistentModelIndex &x : kept) {
            if (TreeCommandSupport::isAtOrBelow<Node>(targetNode, model->nodeOf(x)))
                return;
        }
        const QPersistentModelIndex target(TreeCommandSupport::indexAt(model, targetPath));

        // A negative row (a drop onto a group) or one past the end appends.
        const int count = int(targetNode->children.size());
        const int requested = row < 0 ? count : std::min(row, count);
        int i = requested;
        firstRow = i;
        for (const QPersistentModelIndex &x : kept) {
            const QModelIndex xParent = model->parent(x);
            const bool sameParent = xParent == QModelIndex(target);
            auto *copy = new Node(*model->nodeOf(x));
            if (!copy->isItem && !sameParent) {
                const QString name = model->uniqueChildName(target, copy->displayName());
                if (copy->groupObject)
                    copy->groupObject->name = name;
                else
                    copy->name = name;
            }
            if (!model->insertNode(target, i, copy)) {
                delete copy;
                continue;
            }
            int next = i + 1;
            if (sameParent) {
                const int r = x.row();
                next = i < r ? i + 1 : i;
                if (r < requested)
                    --firstRow;
            }
            // The parent's index is made again: the insert may have moved
            // its row, and a stale row would let views keep indexes of the
            // rows removed below it.
            model->removeNodes(x.row(), 1, model->parent(x), true);
            i = next;
        }
        const Node *targetAfter = model->nodeOrRoot(target);
        targetPathAfter = targetAfter ? targetAfter->rowPath() : QVector<int>();
        m_done = true;
    }

    void undo() override
    {
        if (!m_done)
            return;
        m_done = false;
        if (!model->nodeAt(targetPathAfter))
            return;
        const QModelIndex target = TreeCommandSupport::indexAt(model, targetPathAfter);
        model->removeNodes(firstRow, int(entries.size()), target, true);
        // Depth-first order of the recorded paths: every entry that stood
        // before a later one on its path is back before that one is walked.
        QVector<const Entry *> ordered;
        for (const Entry &entry : entries)
            ordered.append(&entry);
        std::stable_sort(ordered.begin(), ordered.end(), [](const Entry *a, const Entry *b) {
            return TreeCommandSupport::pathLess(a->path, b->path);
        });
        for (const Entry *entry : ordered) {
            const QVector<int> parentPath = entry->path.mid(0, entry->path.size() - 1);
            if (entry->path.isEmpty() || !model->nodeAt(parentPath))
                continue;
            auto *copy = new Node(*entry->snapshot);
            if (!copy->isItem && copy->groupObject)
                copy->groupObject->name = entry->name;
            if (!model->insertNode(TreeCommandSupport::indexAt(model, parentPath),
                                                entry->path.last(), copy))
                delete copy;
        }
    }

    Model *model;
    QVector<Entry> entries;
    QVector<int> targetPath;
    int row;
    QVector<int> targetPathAfter;
    int firstRow = 0;

private:
    // Whether redo would give the target's children the order they have:
    // every moved node is already a child of the target, and taking them
    // out and putting them in at the requested row, in the order given,
    // gives the same rows.
    bool leavesEveryRowInPlace(const Node *targetNode, const QModelIndexList &indexes) const
    {
        QVector<const Node *> moved;
        for (const QModelIndex &index : indexes) {
            const Node *node = model->nodeOrRoot(index);
            if (!node || node->parent != targetNode)
                return false;
            if (!moved.contains(node))
                moved.append(node);
        }
        const QVector<Node *> &children = targetNode->children;
        const int count = int(children.size());
        int insertAt = row < 0 ? count : std::min(row, count);
        const int requested = insertAt;
        QVector<const Node *> after;
        for (int r = 0; r < count; ++r) {
            if (moved.contains(children.at(r))) {
                if (r < requested)
                    --insertAt;
            } else {
                after.append(children.at(r));
            }
        }
        for (int k = 0; k < moved.size(); ++k)
            after.insert(insertAt + k, moved.at(k));
        for (int r = 0; r < count; ++r) {
            if (after.at(r) != children.at(r))
                return false;
        }
        return true;
    }

    bool m_valid = true;
    bool m_done = false;
};

// Copies items next to themselves; group rows are skipped. The first redo
// makes the copies with new objects; later redos put the same objects back,
// so that the steps above this one (a rename of a copy) still find them.
// Undo takes them out again.
template <class T, class G>
class UndoDuplicateTreeItems : public QUndoCommand
{
public:
    using Model = TreeObjectModel<T, G>;
    using Node = typename Model::Node;

    UndoDuplicateTreeItems(ProjectController *controller_, Model *model_, const QModelIndexList &indexes,
                           QUndoCommand *parentCommand = nullptr)
        : QUndoCommand(parentCommand)
        , controller(controller_)
        , model(model_)
    {
        for (const QModelIndex &index : indexes) {
            const Node *node = model->nodeOf(index);
            if (node && node->isItem)
                paths.append(node->rowPath());
        }
    }

    void redo() override
    {
        IProject *project = ControllerCalls::project(controller);
        if (!project)
            return;
        QVector<QPersistentModelIndex> kept;
        QVector<int> keptPaths;
        for (int k = 0; k < paths.size(); ++k) {
            if (model->nodeAt(paths.at(k))) {
                kept.append(TreeCommandSupport::indexAt(model, paths.at(k)));
                keptPaths.append(k);
            }
        }
        m_made.resize(paths.size());
        for (int k = 0; k < kept.size(); ++k) {
            const QPersistentModelIndex &x = kept.at(k);
            T &made = m_made[keptPaths.at(k)];
            if (!made) {
                const T source = model->data(x, TreeObjectModelBase::ObjectRole).template value<T>();
                if (!source)
                    continue;
                made = source->duplicate(project, TreeCommandSupport::copyPattern());
            }
            auto *node = new Node(made, nullptr);
            if (!model->insertNode(model->parent(x), x.row() + 1, node)) {
                delete node;
                continue;
            }
            copies.append(made);
        }
    }

    void undo() override
    {
        for (const T &copy : copies) {
            const QModelIndex index = findTreeIndex<T>(model, copy);
            if (index.isValid())
                model->removeItem(index, true);
            model->updateProjectVectors();
        }
        copies.clear();
    }

    ProjectController *controller;
    Model *model;
    QVector<QVector<int>> paths;
    // The copies in the tree while done.
    QVector<T> copies;

private:
    // Per path, the copy the first redo made (null where none was made).
    QVector<T> m_made;
};

// Takes nodes with their subtrees out of a tree and puts them back on undo.
// The nodes are found by row path at every redo, never kept across undo:
// moves and adds replace nodes by copies, so a kept node could be freed by
// the time a later redo runs. While done, the command owns the nodes it took
// out and deletes them with itself.
template <class T, class G>
class UndoRemoveTreeItems : public QUndoCommand
{
public:
    using Model = TreeObjectModel<T, G>;
    using Node = typename Model::Node;

    UndoRemoveTreeItems(ProjectController *controller_, Model *model_, const QModelIndexList &indexes,
                        QUndoCommand *parentCommand = nullptr)
        : QUndoCommand(parentCommand)
        , controller(controller_)
        , model(model_)
    {
        for (const QModelIndex &index : selectedIndexesInTreeOrder<T>(model, indexes)) {
            const Node *node = model->nodeOf(index);
            if (node && model->isInTree(node))
                paths.append(node->rowPath());
        }
        std::sort(paths.begin(), paths.end(), TreeCommandSupport::pathLess);
        paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    }

    ~UndoRemoveTreeItems() override { qDeleteAll(m_taken); }

    int id() const override { return -1; }

    void redo() override
    {
        QUndoCommand::redo();
        if (!m_taken.isEmpty())
            return;
        // All paths are walked before anything moves.
        QVector<Node *> nodes;
        for (const QVector<int> &path : paths) {
            Node *node = path.isEmpty() ? nullptr : model->nodeAt(path);
            nodes.append(node);
        }
        m_taken.fill(nullptr, nodes.size());
        // Last first, so that the rows of the ones before stay put.
        for (int k = int(nodes.size()) - 1; k >= 0; --k) {
            Node *node = nodes.at(k);
            if (!node || !node->parent)
                continue;
            Node *parentNode = node->parent;
            const int r = int(parentNode->children.indexOf(node));
            if (r < 0)
                continue;
            model->takeNode(parentNode == model->root() ? QModelIndex() : model->indexOf(parentNode), r);
            m_taken[k] = node;
        }
        model->updateProjectVectors();
        ControllerCalls::renderProject(controller);
    }

    void undo() override
    {
        QUndoCommand::undo();
        for (int k = 0; k < m_taken.size() && k < paths.size(); ++k) {
            Node *node = m_taken.at(k);
            if (!node)
                continue;
            const QVector<int> &path = paths.at(k);
            const QVector<int> parentPath = path.mid(0, path.size() - 1);
            const bool placed = model->nodeAt(parentPath)
                && model->insertNode(TreeCommandSupport::indexAt(model, parentPath),
                                                  path.last(), node);
            if (!placed)
                delete node;
        }
        m_taken.clear();
        ControllerCalls::renderProject(controller);
    }

    ProjectController *controller;
    Model *model;
    // Ascending, depth first: undo puts the nodes back in this order.
    QVector<QVector<int>> paths;

private:
    // Per path, the node the last redo took out (null when none stood there).
    QVector<Node *> m_taken;
};

// Pushes an add-item command: the item goes last under parent.
template <class T>
void pushUndoAddTreeItem(ProjectController *controller, TreeModelOf<T> *model, const QModelIndex &parent,
                         const T &item, const QString &text)
{
    auto *command = new UndoAddTreeItem<T, typename TreeGroupOf<T>::Type>(model, parent, item);
    command->setText(text);
    ControllerCalls::pushCommand(controller, command);
}

// Pushes a removal of the selected rows; rows below another selected row go
// with it.
template <class T>
void pushUndoRemoveTreeItems(ProjectController *controller, TreeModelOf<T> *model, const QModelIndexList &selection,
                             const QString &text)
{
    auto *command = new UndoRemoveTreeItems<T, typename TreeGroupOf<T>::Type>(controller, model, selection);
    command->setText(text);
    ControllerCalls::pushCommand(controller, command);
}

// Pushes a move of the reduced selection under the node at targetRow of
// targetParent (the root for row -1), from row on. A move that would take
// its target along pushes nothing and returns false.
template <class T>
bool pushUndoMoveTreeItems(ProjectController *controller, TreeModelOf<T> *model, const QModelIndexList &selection,
                           const QModelIndex &targetParent, int targetRow, int row, const QString &text)
{
    auto command = std::make_unique<UndoMoveTreeItems<T, typename TreeGroupOf<T>::Type>>(
        model, selectedIndexesInTreeOrder<T>(model, selection), targetParent, targetRow, row);
    if (!command->isValid())
        return false;
    command->setText(text);
    ControllerCalls::pushCommand(controller, command.release());
    return true;
}

// Pushes a new group. With rows selected, the group goes before the first of
// the reduced selection and takes the selected rows in, as one undo step.
template <class T>
void pushUndoAddTreeGroup(ProjectController *controller, TreeModelOf<T> *model, const QModelIndexList &selection,
                          const QString &text, const QString &name, const typename TreeGroupOf<T>::Type &groupObject)
{
    using G = typename TreeGroupOf<T>::Type;
    const QModelIndexList reduced = selectedIndexesInTreeOrder<T>(model, selection);
    if (reduced.isEmpty() || !reduced.first().isValid()) {
        auto *command = new UndoAddTreeGroup<T, G>(model, QModelIndex(), model->rowCount(), name, groupObject);
        command->setText(text);
        ControllerCalls::pushCommand(controller, command);
        return;
    }
    QUndoStack *stack = ControllerCalls::undoStack(controller);
    const QModelIndex first = reduced.first();
    const QModelIndex parent = model->parent(first);
    const int row = first.row();
    stack->beginMacro(text);
    stack->push(new UndoAddTreeGroup<T, G>(model, parent, row, name, groupObject));
    // The selection's rows moved by one where they stood after the group;
    // the move is built from the current indexes, found again by node.
    QModelIndexList moved;
    for (const QModelIndex &index : reduced)
        moved.append(model->indexOf(model->nodeOf(index)));
    auto *move = new UndoMoveTreeItems<T, G>(model, moved, parent, row, 0);
    if (move->isValid())
        stack->push(move);
    else
        delete move;
    stack->endMacro();
}

} // namespace Prax
