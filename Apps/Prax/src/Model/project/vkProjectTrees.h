#pragma once

#include "Model/objects/vkModelFwd.h"
#include "Model/objects/vkTreeObjectNode.h"

#include <QVector>

namespace Prax {

// Structure comparison of part and light trees and the folding of group
// states into their members, by which a looks import keeps or dissolves the
// groups of the file it reads. The comparison changes nothing; the folding
// changes only the states of the look it is given. GUI thread only.

using PartTreeNode = TreeObjectNode<PartSP, PartGroupSP>;
using LightTreeNode = TreeObjectNode<LightSP, LightSP>;

// Items match by exporter identifier, groups by identifier and subtree;
// names, order, locks and visibility do not count. A group node without a
// group object matches only another such node.
template <class T, class G>
bool isSameTree(const TreeObjectNode<T, G> *a, const TreeObjectNode<T, G> *b,
                bool (*extraTest)(const TreeObjectNode<T, G> *, const TreeObjectNode<T, G> *) = nullptr)
{
    using Node = TreeObjectNode<T, G>;
    if (!a || !b)
        return !a && !b;
    if (a->children.size() != b->children.size())
        return false;
    QVector<Node *> rest = b->children;
    for (const Node *childA : a->children) {
        if (rest.isEmpty())
            return false;
        int match = -1;
        for (int i = 0; i < rest.size() && match < 0; ++i) {
            const Node *childB = rest.at(i);
            if (childA->isItem != childB->isItem)
                continue;
            if (childA->isItem) {
                const QString identA = childA->item ? childA->item->zarnIdentifier : QString();
                const QString identB = childB->item ? childB->item->zarnIdentifier : QString();
                if (childA->item.isNull() == childB->item.isNull() && identA == identB)
                    match = i;
                continue;
            }
            const bool sameGroup = childA->groupObject.isNull() == childB->groupObject.isNull()
                                   && (!childA->groupObject
                                       || childA->groupObject->identifier == childB->groupObject->identifier);
            if (!sameGroup)
                continue;
            // The group with this identifier is the only candidate: another
            // subtree under it means the structure differs.
            if (!isSameTree<T, G>(childA, childB, nullptr))
                return false;
            match = i;
        }
        if (match < 0)
            return false;
        if (extraTest && !extraTest(childA, rest.at(match)))
            return false;
        rest[match] = rest.last();
        rest.removeLast();
    }
    return true;
}

// Extra test of the part-tree comparison: matched groups agree on being
// collapsed (a group node without an object counts as expanded).
bool isSameCollapseState(const PartTreeNode *a, const PartTreeNode *b);

// Folds the state of every group below node into the states of its
// children, depth first: disabled, muted and soloed pass down, intensities
// and colours multiply.
void flattenLightGroupStates(Look &look, const LightTreeNode *node);

// The same for part groups: disabled, muted and soloed pass down; the
// material of a collapsed group (or of any group below one, when
// passMaterial is set) replaces its children's material and effective
// material.
void flattenPartGroupStates(Look &look, const PartTreeNode *node, bool passMaterial);

} // namespace Prax
