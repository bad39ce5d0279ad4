#pragma once

#include "UI/widgets/vkFilteredTree.h"
#include "UI/common/vkUIFwd.h"

#include "Model/objects/vkModelFwd.h"

#include <QVector>

namespace Prax {

class TreeFilterProxyModel;

// The part panel's filtered tree over the controller's part model; its
// rows' objects are the working look's part states. A child of its panel;
// GUI thread only.
class PartList : public FilteredTree
{
    Q_OBJECT

public:
    enum SelectionKind {
        // Item rows, and group rows whose group is collapsed.
        PartStates = 1,
        GroupStates = 2,
        AllStates = 3,
    };

    PartList(ProjectController *controller, QWidget *parent, TreeFilterProxyModel *proxy);

    // The working-look states of the selected rows of the current page, in
    // tree order; a row below another selected row is left out, since it
    // goes with that row.
    QVector<PartStateSP> selectedStates(SelectionKind kind) const;
    // Selects the part's row (toggles it with add); a row hidden by the
    // search text is brought back first. An effectively locked part, or a
    // null one, clears the selection.
    void selectPart(const PartSP &part, bool add);

    ProjectController *controller;
};

} // namespace Prax
