/*
 * Answers questions about tree rows through their model indexes alone, reading item-data roles and
 * parent links instead of nodes. The same code therefore serves different tree models. It also
 * defines the logger shared by the tree templates.
 */
#include "Model/objects/vkTreeObjectModelBase.h"

#include <QVariant>

namespace Prax {

log4cplus::Logger gTreeObjectNodeLogger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("Model.TreeObjectNode"));

namespace {

bool isRootOrOrphan(const QModelIndex &index)
{
    return index.row() < 0 || index.column() < 0 || !index.model();
}

bool boolRole(const QModelIndex &index, int role)
{
    if (isRootOrOrphan(index))
        return false;
    // Only a real bool counts: an integer 1 under the role reads as false.
    const QVariant value = index.data(role);
    return value.isValid() && value.type() == QVariant::Bool && value.toBool();
}

int depthOf(const QModelIndex &index)
{
    int depth = 0;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++depth;
    return depth;
}

} // namespace

bool TreeObjectModelBase::isGroup(const QModelIndex &index)
{
    if (isRootOrOrphan(index))
        return true;
    // A missing or non-bool flag falls through to the child count, so an empty row without a flag
    // is no group.
    const QVariant isItem = index.data(IsItemRole);
    if (isItem.isValid() && isItem.type() == QVariant::Bool)
        return !isItem.toBool();
    return index.model()->rowCount(index) > 0;
}

bool TreeObjectModelBase::isCollapsed(const QModelIndex &index)
{
    return boolRole(index, CollapsedRole);
}

bool TreeObjectModelBase::isLocked(const QModelIndex &index)
{
    return boolRole(index, LockedRole);
}

void TreeObjectModelBase::onPropertyChanged(ObjectSP, const QString &)
{
}

int compare(const QModelIndex &a, const QModelIndex &b)
{
    const int depthA = depthOf(a);
    const int depthB = depthOf(b);
    QModelIndex liftedA = a;
    QModelIndex liftedB = b;
    for (int d = depthA; d > depthB; --d)
        liftedA = liftedA.parent();
    for (int d = depthB; d > depthA; --d)
        liftedB = liftedB.parent();
    // Both indexes are now at equal depth, so the climb ends at a common parent, at the latest the
    // invalid root. For paths 0/2/1 and 0/3, the first is lifted to 0/2, and row 2 before row 3
    // gives -1.
    while (liftedA.parent() != liftedB.parent()) {
        liftedA = liftedA.parent();
        liftedB = liftedB.parent();
    }
    if (liftedA.row() != liftedB.row())
        return liftedA.row() < liftedB.row() ? -1 : 1;
    // Here one index is the other's ancestor or the same place; the shallower one comes first.
    if (liftedA == liftedB)
        return depthA < depthB ? -1 : (depthA > depthB ? 1 : 0);
    return 0;
}

} // namespace Prax
