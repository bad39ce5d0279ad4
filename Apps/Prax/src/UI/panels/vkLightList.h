#pragma once

#include "UI/widgets/vkFilteredTree.h"
#include "UI/common/vkUIFwd.h"

#include "Model/objects/vkModelFwd.h"

#include <QVector>

namespace Prax {

class TreeFilterProxyModel;

// The light panel's filtered tree over the controller's light model; its
// rows' objects are the working look's light and light-group states, each
// row with its solo, mute and lock buttons. A child of its panel; GUI
// thread only.
class LightList : public FilteredTree
{
    Q_OBJECT

public:
    LightList(ProjectController *controller, QWidget *parent, TreeFilterProxyModel *proxy);

    // The working-look states of the selected rows of the current page, in
    // tree order; a row below another selected row is left out, since it
    // goes with that row. A light the look holds no state for is skipped.
    QVector<LightStateSP> selectedLightStates() const;

    ProjectController *controller;
};

} // namespace Prax
