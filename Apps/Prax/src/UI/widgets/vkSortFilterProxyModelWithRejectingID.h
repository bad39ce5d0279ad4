#pragma once

#include "UI/widgets/vkTreeFilterProxyModel.h"

namespace Prax {

// The look panel's filter: the tree filter, and in one mode the row of the
// look with one identifier (the original look in the presentation mode) is
// left out. Parented by whoever shows it; GUI thread only.
class SortFilterProxyModelWithRejectingID : public TreeFilterProxyModel
{
    Q_OBJECT

public:
    // rejectedIdentifier -1 rejects nothing; rejectingMode 0 never rejects.
    SortFilterProxyModelWithRejectingID(int rejectedIdentifier, int rejectingMode);

    // Filters every row anew for the mode.
    void setCurrentMode(int mode);
    int currentMode() const { return m_currentMode; }

    Q_INVOKABLE bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    int m_rejectedIdentifier;
    int m_rejectingMode;
    int m_currentMode = 0;
};

} // namespace Prax
