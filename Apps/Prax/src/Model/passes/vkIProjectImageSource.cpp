/*
 * Releases a source from the texture manager once its derived part is destroyed.
 */
#include "Model/passes/vkIProjectImageSource.h"

#include "Model/passes/vkProjectTextureManager.h"

namespace Prax {

IProjectImageSource::~IProjectImageSource()
{
    ProjectTextureManager::releaseImageSource(this);
}

} // namespace Prax
