// Stands in for Dilate.fsh where the mask reaches the threshold at every
// pixel drawn: no neighbour is looked for, and the lookups compile away.
const bool kDilates = false;

vec2 dilationOffset(sampler2D mask, vec2 uv, vec2 d, float threshold, float best)
{
    return vec2(0.0, 0.0);
}
