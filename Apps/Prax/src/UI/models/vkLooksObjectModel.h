#pragma once

#include "UI/models/vkTreeObjectModel.h"

namespace Prax {

// The looks tree for the look panel. The original look (identifier 1) can be
// selected and dragged but offers no editor; its name still changes through
// setData. Owned by the controller; GUI thread only.
class LooksObjectModel : public TreeObjectModel<LookSP, ZarnObjectSP>
{
public:
    using Base = TreeObjectModel<LookSP, ZarnObjectSP>;

    LooksObjectModel(Node *root, QVector<LookSP> *looks, ProjectController *controller);
    LooksObjectModel(QVector<LookSP> *looks, ProjectController *controller);

    Qt::ItemFlags flags(const QModelIndex &index) const override;
};

} // namespace Prax
