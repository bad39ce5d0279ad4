#pragma once

#include "Model/objects/vkModelFwd.h"

#include <QtGlobal>

namespace Prax {

// What a look render depends on, as four 64-bit digests: the part states
// other than the interactive one, the interactive part state (each with
// its part's opacity), the light states and the final output. A stage of
// the render reruns only when a digest it depends on differs from the one
// stored when it last completed.
struct RenderDigests
{
    // Everything the digests are computed from. The view and frame are
    // those the render resolved (never null or -1 unless the project has
    // no view).
    struct Inputs
    {
        LookSP look;
        PartStateSP interactivePart;
        ViewSP view;
        int frame = -1;
        FilterSP filter;
        qint32 renderOptions = -1;
        qint32 renderOutput = 0;
        qint32 debugFramebuffer = -1;
        qint32 outputSizeSerial = 0;
        qint32 watermarkSerial = 0;
        bool outputSRGB = false;
        bool premultiplyAlpha = false;
        bool showWatermark = false;
    };

    quint64 parts = 0;
    quint64 interactivePart = 0;
    quint64 lights = 0;
    quint64 output = 0;

    // Every digest mixes in the view, so that no stage keeps a buffer of
    // another view; the output digest contains the other three.
    static RenderDigests compute(const Inputs &inputs);
};

} // namespace Prax
