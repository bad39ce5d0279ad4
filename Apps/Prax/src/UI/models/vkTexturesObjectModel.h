#pragma once

#include "UI/models/vkZarnObjectModel.h"

namespace Prax {

// The textures list. A texture with identifier 0 can be selected and
// dragged, but its name is not editable in a view. Owned by the controller;
// GUI thread only.
class TexturesObjectModel : public ZarnObjectModel<TextureSP>
{
public:
    TexturesObjectModel(QVector<TextureSP> *textures, ProjectController *controller_);
    ~TexturesObjectModel() override;

    Qt::ItemFlags flags(const QModelIndex &index) const override;
};

} // namespace Prax
