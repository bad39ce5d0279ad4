#pragma once

class QPainter;

namespace Prax {

// An on-canvas grip for a parameter of the effect selected in the effect
// editor. The view layer owns its handles, paints them over the image and
// deletes them through this base.
class ViewerHandle
{
public:
    virtual ~ViewerHandle();
    virtual void paint(QPainter *painter);
};

} // namespace Prax
