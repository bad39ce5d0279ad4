#pragma once

namespace Vostrek {
namespace UI {

// Receives the colour a ColorControl's widgets were set to by the user.
class IColorControlClient
{
public:
    virtual ~IColorControlClient() = default;
    // The user moved the wheel or a slider; channels 0..1.
    virtual void colorChanged(float r, float g, float b, float a) = 0;
    // The user finished one gesture (a drag or a click); a good moment to
    // record an undo step.
    virtual void colorCheckPoint() = 0;
};

} // namespace UI
} // namespace Vostrek
