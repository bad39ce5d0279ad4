#include "UI/viewer/vkViewerHandle.h"

namespace Prax {

ViewerHandle::~ViewerHandle() = default;

void ViewerHandle::paint(QPainter *)
{
}

void ViewerHandle::mousePressEvent(QGraphicsSceneMouseEvent *)
{
}

void ViewerHandle::mouseMoveEvent(QGraphicsSceneMouseEvent *)
{
}

void ViewerHandle::mouseReleaseEvent(QGraphicsSceneMouseEvent *)
{
}

} // namespace Prax
