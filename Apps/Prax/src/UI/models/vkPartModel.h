#pragma once

#include "UI/models/vkTreeObjectModel.h"

namespace Prax {

// The parts tree for the part panel: it adds each row's effective lock and
// each part group's collapsed flag, read from the objects at every call
// (the controller keeps the effective locks current). Owned by the
// controller; GUI thread only.
class PartModel : public TreeObjectModel<PartSP, PartGroupSP>
{
public:
    using Base = TreeObjectModel<PartSP, PartGroupSP>;

    PartModel(Node *root, QVector<PartSP> *parts, QVector<PartGroupSP> *partGroups, ProjectController *controller);
    PartModel(QVector<PartSP> *parts, QVector<PartGroupSP> *partGroups, ProjectController *controller);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};

} // namespace Prax
