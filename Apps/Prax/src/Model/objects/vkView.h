#pragma once

#include "Model/objects/vkZarnObject.h"

namespace Prax {

// One camera of the exported product; every pass image belongs to a view
// and a frame. It has no property keys of its own.
class View : public ZarnObject
{
public:
    View() = default;
    ~View() override = default;

    qint32 startFrame = 1;
    qint32 endFrame = 1;
};

} // namespace Prax
