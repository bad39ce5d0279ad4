#pragma once

#include "UI/widgets/vkGenericPanelButton.h"

#include "Model/objects/vkModelFwd.h"

#include <QVector>

namespace Prax {

class PartList;

// Base of the part rows' buttons: they act on the working look's states of
// the clicked row, of the whole selection when the row is one of several
// selected rows, or of every part and group with Alt. Reaches the
// controller and the selection through its part list, which outlives it.
class PartPanelButton : public GenericPanelButton
{
public:
    PartPanelButton(PartList *list, int position);

    // The states a click at index acts on: the clicked row's state first and
    // once, then the others; empty for a row without a state.
    void targetStates(QVector<PartStateSP> &states, bool alternate, const QModelIndex &index) const;
    QVector<PartStateSP> targetStates(bool alternate, const QModelIndex &index) const;

    // The row's state in the working look; null when it has none.
    static PartStateSP stateOf(const QModelIndex &index);

protected:
    bool isEditing() const;

    PartList *list;
};

} // namespace Prax
