// Set false by the stand-in for the draws that never need a neighbour.
const bool kDilates = true;

void tryDilationOffset(sampler2D mask, vec2 uv, vec2 offset, inout float best, inout vec2 bestOffset)
{
    float a = postProcessAlpha(texture2D(mask, uv + offset).a);
    if (a > best) {
        best = a;
        bestOffset = offset;
    }
}

// Looks up to three steps left, right, up and down (in that order) for a
// better covered neighbour; the nearest step that reaches the threshold
// wins. d is one pixel in the mask's coordinates.
vec2 dilationOffset(sampler2D mask, vec2 uv, vec2 d, float threshold, float best)
{
    vec2 bestOffset = vec2(0.0, 0.0);
    for (int k = 1; k <= 3; ++k) {
        float f = float(k);
        tryDilationOffset(mask, uv, vec2(-d.x * f, 0.0), best, bestOffset);
        tryDilationOffset(mask, uv, vec2(d.x * f, 0.0), best, bestOffset);
        tryDilationOffset(mask, uv, vec2(0.0, d.y * f), best, bestOffset);
        tryDilationOffset(mask, uv, vec2(0.0, -d.y * f), best, bestOffset);
        if (best >= threshold)
            return bestOffset;
    }
    return bestOffset;
}
