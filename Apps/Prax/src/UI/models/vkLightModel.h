#pragma once

#include "UI/models/vkTreeObjectModel.h"

namespace Prax {

// The lights tree for the light panel; a light group is a light carried by
// its group node. Adds each row's effective lock, read from the lights at
// every call. Owned by the controller; GUI thread only.
class LightModel : public TreeObjectModel<LightSP, LightSP>
{
public:
    using Base = TreeObjectModel<LightSP, LightSP>;

    LightModel(Node *root, QVector<LightSP> *lights, QVector<LightSP> *lightGroups, ProjectController *controller);
    LightModel(QVector<LightSP> *lights, QVector<LightSP> *lightGroups, ProjectController *controller);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};

} // namespace Prax
