#include "UI/controller/vkTextureReferenceManager.h"

#include "Model/vkTexture.h"

namespace Prax {

TextureReferenceManager::TextureReferenceManager(ProjectController *controller, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
{
}

TextureReferenceManager::~TextureReferenceManager() = default;

void TextureReferenceManager::addTexture(Prax::TextureSP texture)
{
    Q_UNUSED(texture);
}

void TextureReferenceManager::removeTexture(Prax::TextureSP texture)
{
    Q_UNUSED(texture);
}

void TextureReferenceManager::reloadTexture(Prax::TextureSP texture)
{
    Q_UNUSED(texture);
}

} // namespace Prax
