/*
 * Adds one more reason to hide a row to the tree filter: in the rejecting mode, the look with the
 * rejected identifier is left out. The mode starts at 0, which rejects nothing, and each change of
 * it runs the filter over the rows again.
 */
#include "UI/widgets/vkSortFilterProxyModelWithRejectingID.h"

#include "Model/looks/vkLook.h"
#include "Model/objects/vkTreeObjectModelBase.h"

namespace Prax {

SortFilterProxyModelWithRejectingID::SortFilterProxyModelWithRejectingID(int rejectedIdentifier, int rejectingMode)
    : TreeFilterProxyModel(nullptr)
    , m_rejectedIdentifier(rejectedIdentifier)
    , m_rejectingMode(rejectingMode)
{
}

void SortFilterProxyModelWithRejectingID::setCurrentMode(int mode)
{
    // The mode must be stored first, as the filter run by invalidate() reads it.
    m_currentMode = mode;
    invalidate();
}

bool SortFilterProxyModelWithRejectingID::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    // The base looks for matches below a row through this override, so a rejected look does not
    // keep a parent listed.
    if (!TreeFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent))
        return false;
    if (m_rejectedIdentifier == -1 || m_rejectingMode == 0 || m_currentMode != m_rejectingMode)
        return true;
    const QAbstractItemModel *source = sourceModel();
    if (!source)
        return true;
    const QModelIndex index = source->index(sourceRow, 0, sourceParent);
    // Groups and other rows that are no items are not tested for an identifier.
    if (!index.data(TreeObjectModelBase::IsItemRole).toBool())
        return true;
    const LookSP look = index.data(TreeObjectModelBase::ObjectRole).value<LookSP>();
    return !look || look->identifier != m_rejectedIdentifier;
}

} // namespace Prax
