/*
 * Lists the textures under their own drag format and decides per row whether the name may be
 * edited.
 */
#include "UI/models/vkTexturesObjectModel.h"

#include "UI/common/vkMimeTypes.h"

#include "Model/objects/vkTexture.h"

namespace Prax {

TexturesObjectModel::TexturesObjectModel(QVector<TextureSP> *textures, ProjectController *controller_)
    : ZarnObjectModel<TextureSP>(textures, controller_, QString::fromLatin1(kMimeTypeTextures))
{
}

TexturesObjectModel::~TexturesObjectModel() = default;

Qt::ItemFlags TexturesObjectModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags all = ZarnObjectModel<TextureSP>::flags(index);
    const TextureSP texture = objectAt(index);
    // A null texture keeps the base flags; for identifier 0 just the edit bit is cleared.
    if (texture && texture->identifier == 0)
        return all & ~Qt::ItemFlags(Qt::ItemIsEditable);
    return all;
}

} // namespace Prax
