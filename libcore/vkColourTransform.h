#pragma once

namespace Vostrek {
namespace Colour {

// Maps a colour of the working space to the colour the screen should show,
// so that a colour picker draws what the renderer will produce. Channels
// are 0..1; the owner of a transform outlives the widgets given it.
class TransformI
{
public:
    virtual ~TransformI() = default;
    virtual void transform(float &r, float &g, float &b) const = 0;
};

} // namespace Colour
} // namespace Vostrek
