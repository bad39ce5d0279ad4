/*
 * Works out which states a click on a row's button reaches, for the buttons derived from it. The
 * clicked row's state is read from the index, and the rest comes from the list's selection or,
 * with Alt, from the working look. Derived buttons call isEditing before they use the controller
 * and then act on what targetStates returns.
 */
#include "UI/panels/vkPartPanelButton.h"

#include "UI/panels/vkPartList.h"
#include "UI/controller/vkProjectController.h"

#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkTreeObjectModelBase.h"
#include "Model/project/vkProject.h"

namespace Prax {

PartPanelButton::PartPanelButton(PartList *list_, int position_)
    : GenericPanelButton(position_)
    , list(list_)
{
}

PartStateSP PartPanelButton::stateOf(const QModelIndex &index)
{
    // An invalid index or a row without an object gives an empty variant, which converts to a null
    // pointer.
    return index.data(TreeObjectModelBase::ObjectRole).value<PartStateSP>();
}

bool PartPanelButton::isEditing() const
{
    return list && list->controller && list->controller->editMode == kEditingMode;
}

void PartPanelButton::targetStates(QVector<PartStateSP> &states, bool alternate, const QModelIndex &index) const
{
    states.clear();
    const PartStateSP clicked = stateOf(index);
    if (!clicked || !list)
        return;
    states.append(clicked);
    if (!alternate) {
        const QVector<PartStateSP> selected = list->selectedStates(PartList::AllStates);
        // With A and B selected, a click on C acts on C alone, while a click on B collects B, A,
        // B.
        if (selected.size() > 1 && selected.contains(clicked))
            states += selected;
    } else if (list->controller && list->controller->project) {
        const LookSP look = list->controller->project->workingLook();
        if (look) {
            states += look->partStates;
            states += look->partGroupStates;
        }
    }
    // The clicked state leads and is acted on once.
    if (states.count(clicked) > 1)
        states.remove(states.lastIndexOf(clicked));
}

QVector<PartStateSP> PartPanelButton::targetStates(bool alternate, const QModelIndex &index) const
{
    QVector<PartStateSP> states;
    targetStates(states, alternate, index);
    return states;
}

} // namespace Prax
