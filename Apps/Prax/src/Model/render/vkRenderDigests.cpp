/*
 * Condenses the inputs of a render into digests for the parts, the interactive part, the lights
 * and the final output, so that the renderer can tell which stages to draw again. An input missing
 * from a digest would let a stale result pass as current. The output digest is computed last
 * because it takes in the other three.
 */
#include "Model/render/vkRenderDigests.h"

#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkView.h"

#include <vkHash.h>

#include <cstring>

namespace Prax {

namespace {

// Integers go in as their four bytes, least significant first, whatever the
// machine's order.
void appendInt(Vostrek::Base::Hash &hash, qint32 value)
{
    // Going through unsigned keeps the shifts well defined for negative values: 258 gives the
    // bytes 2, 1, 0, 0, and -1 gives four bytes of 0xff.
    const quint32 v = quint32(value);
    const char bytes[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff)};
    hash.append(bytes, 4);
}

// A part's opacity is not in its state's hash, but the part layers and the
// refraction tint draw with it: a script may set it between two renders.
void appendOpacity(Vostrek::Base::Hash &hash, const PartStateSP &state)
{
    if (!state || !state->part)
        return;
    // The float's exact bits are hashed, without rounding, so even the smallest change of opacity
    // counts: 1.0 goes in as 0x3f800000.
    quint32 bits = 0;
    const float opacity = state->part->opacity;
    std::memcpy(&bits, &opacity, sizeof bits);
    appendInt(hash, qint32(bits));
}

quint64 viewHash(const ViewSP &view)
{
    return view ? view->hash().value() : 0;
}

} // namespace

RenderDigests RenderDigests::compute(const Inputs &inputs)
{
    RenderDigests digests;
    const quint64 view = viewHash(inputs.view);

    Vostrek::Base::Hash parts;
    if (inputs.look) {
        for (const PartStateSP &state : inputs.look->partStates) {
            // Leaving the interactive part out keeps this digest unchanged while that part is
            // edited, so the other parts' layers can be kept.
            if (!state || state == inputs.interactivePart)
                continue;
            parts.append(state->hash().value());
            appendOpacity(parts, state);
        }
    }
    appendInt(parts, inputs.renderOptions);
    appendInt(parts, inputs.outputSizeSerial);
    appendInt(parts, inputs.frame);
    parts.append(view);
    digests.parts = parts.value();

    Vostrek::Base::Hash interactive;
    if (inputs.interactivePart) {
        // Continues from a copy of the state's own hash. Without an interactive part, the digest
        // still follows the options, size, frame and view.
        interactive = inputs.interactivePart->hash();
        appendOpacity(interactive, inputs.interactivePart);
    }
    appendInt(interactive, inputs.renderOptions);
    appendInt(interactive, inputs.outputSizeSerial);
    appendInt(interactive, inputs.frame);
    interactive.append(view);
    digests.interactivePart = interactive.value();

    Vostrek::Base::Hash lights;
    if (inputs.look) {
        for (const LightStateSP &state : inputs.look->lightStates) {
            if (state)
                lights.append(state->hash().value());
        }
    }
    appendInt(lights, inputs.renderOptions);
    appendInt(lights, inputs.outputSizeSerial);
    lights.append(view);
    appendInt(lights, inputs.frame);
    digests.lights = lights.value();

    Vostrek::Base::Hash output;
    if (inputs.filter)
        output.append(inputs.filter->hash().value());
    appendInt(output, inputs.renderOptions);
    // This and the debug framebuffer enter only here: changing them alters the output digest but
    // leaves the parts and lights digests alone.
    appendInt(output, inputs.renderOutput);
    appendInt(output, inputs.debugFramebuffer);
    appendInt(output, inputs.outputSizeSerial);
    // The view and frame reach the output through these three digests, so they are not appended
    // again.
    output.append(digests.lights);
    output.append(digests.parts);
    output.append(digests.interactivePart);
    appendInt(output, inputs.outputSRGB ? 1 : 0);
    appendInt(output, inputs.watermarkSerial);
    // Either changes the final image on its own.
    appendInt(output, inputs.premultiplyAlpha ? 1 : 0);
    appendInt(output, inputs.showWatermark ? 1 : 0);
    digests.output = output.value();
    return digests;
}

} // namespace Prax
