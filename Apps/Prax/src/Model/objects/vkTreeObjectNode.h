#pragma once

#include "Model/objects/vkModelFwd.h"
#include "Model/objects/vkObject.h"
#include "Model/objects/vkTreeObjectModelBase.h"

#include <vkStreamQt.h>

#include <log4cplus/loggingmacros.h>

#include <QString>
#include <QVariant>
#include <QVector>

#include <algorithm>
#include <utility>

namespace Prax {

// One node of a user-arranged tree of looks, materials, parts or lights.
// T is the handle of the items, G the handle a group node may carry. The
// objects are shared, never owned; a node owns its children and deletes
// them with itself. Used by the model library (project, XML reader, look
// resolution) and by the executable's item models. GUI thread only.
//
// Header code: the member functions need the complete object classes,
// which the files instantiating the template include.
template <class T, class G>
class TreeObjectNode : public Object
{
public:
    // An item node; the insertion into a parent sets parent.
    TreeObjectNode(T item_, TreeObjectNode *parent_)
        : parent(parent_)
        , item(std::move(item_))
        , isItem(true)
    {
    }

    // A group node or root without an object; takes over the children.
    TreeObjectNode(QString name_, bool visible_, QVector<TreeObjectNode *> children_,
                   TreeObjectNode *parent_)
        : parent(parent_)
        , children(std::move(children_))
        , name(std::move(name_))
        , visible(visible_)
    {
        adoptChildren();
    }

    // A group node carrying an object, which takes the node's name.
    TreeObjectNode(QString name_, bool visible_, G groupObject_, QVector<TreeObjectNode *> children_,
                   TreeObjectNode *parent_)
        : parent(parent_)
        , children(std::move(children_))
        , name(std::move(name_))
        , visible(visible_)
    {
        if (groupObject_) {
            groupObject = std::move(groupObject_);
            groupObject->name = name;
        }
        adoptChildren();
    }

    // A copy of the whole subtree sharing the same objects; the copy has
    // no parent.
    TreeObjectNode(const TreeObjectNode &other)
        : Object()
        , item(other.item)
        , groupObject(other.groupObject)
        , name(other.name)
        , visible(other.visible)
        , isItem(other.isItem)
    {
        children.reserve(other.children.size());
        for (const TreeObjectNode *child : other.children) {
            auto *copy = new TreeObjectNode(*child);
            copy->parent = this;
            children.append(copy);
        }
    }

    TreeObjectNode &operator=(const TreeObjectNode &) = delete;

    ~TreeObjectNode() override { qDeleteAll(children); }

    void setProperty(const QString &key, const QVariant &value) override
    {
        if (key != QLatin1String("name"))
            return;
        if (isItem && item)
            item->name = value.toString();
        else if (!isItem && groupObject)
            groupObject->name = value.toString();
        else
            name = value.toString();
    }

    QVariant property(const QString &key) const override
    {
        if (key == QLatin1String("name"))
            return displayName();
        return QVariant();
    }

    // The name of the node's object, else the node's own name.
    QString displayName() const
    {
        if (isItem && item)
            return item->name;
        if (!isItem && groupObject)
            return groupObject->name;
        return name;
    }

    // The item of an item node, the group object of any other node, as a
    // plain pointer for identity comparisons; null when there is none.
    const Object *object() const
    {
        if (isItem)
            return item.data();
        return groupObject.data();
    }

    // Places nodes at row among the children. Nodes already linked to a
    // parent are refused: adopting them would give a node two owners.
    bool insertRows(int row, int count, const QVector<TreeObjectNode *> &nodes)
    {
        if (count <= 0 || row < 0 || row > children.size())
            return false;
        QVector<TreeObjectNode *> accepted;
        const int offered = std::min(count, int(nodes.size()));
        for (int i = 0; i < offered; ++i) {
            TreeObjectNode *node = nodes.at(i);
            if (!node)
                continue;
            if (node->parent) {
                if (gTreeObjectNodeLogger.isEnabledFor(log4cplus::WARN_LOG_LEVEL)) {
                    LOG4CPLUS_WARN(gTreeObjectNodeLogger,
                                   "TreeObjectNode::insertRows: Ignoring duplicate insertion of "
                                       << (node->isItem ? "item " : "group ") << static_cast<const void *>(node)
                                       << " named: " << node->displayName());
                }
                continue;
            }
            node->parent = this;
            accepted.append(node);
        }
        // Only real nodes enter: every walk over the children dereferences them.
        for (int i = 0; i < accepted.size(); ++i)
            children.insert(row + i, accepted.at(i));
        return true;
    }

    bool insertChild(int row, TreeObjectNode *child) { return insertRows(row, 1, {child}); }

    // The items below this node, depth first in display order.
    QVector<T> collectItems() const
    {
        QVector<T> result;
        for (const TreeObjectNode *child : children) {
            if (child->isItem)
                result.append(child->item);
            else
                result += child->collectItems();
        }
        return result;
    }

    // The group handles of the group nodes below this node, pre-order;
    // groups without an object add a null handle.
    QVector<G> collectGroups() const
    {
        QVector<G> result;
        for (const TreeObjectNode *child : children) {
            if (child->isItem)
                continue;
            result.append(child->groupObject);
            result += child->collectGroups();
        }
        return result;
    }

    // Pre-order search from start for the node that is object or holds it
    // (compared by identity); null when none does.
    static TreeObjectNode *findNode(TreeObjectNode *start, const Object *object)
    {
        if (!start || !object)
            return nullptr;
        if (start == object || start->object() == object)
            return start;
        for (TreeObjectNode *child : start->children) {
            if (TreeObjectNode *found = findNode(child, object))
                return found;
        }
        return nullptr;
    }

    // Rows from the root down to this node; empty for a node without parent.
    QVector<int> rowPath() const
    {
        QVector<int> path;
        const TreeObjectNode *node = this;
        while (node->parent) {
            path.prepend(int(node->parent->children.indexOf(const_cast<TreeObjectNode *>(node))));
            node = node->parent;
        }
        return path;
    }

    TreeObjectNode *parent = nullptr;
    T item;
    G groupObject;
    QVector<TreeObjectNode *> children;
    QString name;
    bool visible = true;
    bool isItem = false;

private:
    void adoptChildren()
    {
        children.removeAll(nullptr);
        for (TreeObjectNode *child : children)
            child->parent = this;
    }
};

} // namespace Prax
