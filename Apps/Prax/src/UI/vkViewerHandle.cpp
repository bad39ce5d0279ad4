/*
 * Supplies the base defaults: paint draws nothing until a subclass overrides it.
 */
#include "UI/vkViewerHandle.h"

namespace Prax {

ViewerHandle::~ViewerHandle() = default;

void ViewerHandle::paint(QPainter *)
{
}

} // namespace Prax
