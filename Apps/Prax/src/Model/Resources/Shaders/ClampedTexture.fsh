// Lookups that see nothing outside a texture's stored window. The upper
// bound lets one pixel's width through, so that the last row and column of
// a window are not lost to rounding; the lower bound is exact.
bool isOutsideWindow(vec2 st)
{
    vec2 upper = vec2(1.0, 1.0) + fwidth(st);
    return st.x < 0.0 || st.y < 0.0 || st.x > upper.x || st.y > upper.y;
}

vec4 clampedTexture2Dcolor(sampler2D sampler, vec2 st, vec4 color)
{
    bool outside = isOutsideWindow(st);
    vec4 texel = texture2D(sampler, st);
    return outside ? color : texel;
}

vec4 clampedTexture2D(sampler2D sampler, vec2 st)
{
    return clampedTexture2Dcolor(sampler, st, vec4(0.0, 0.0, 0.0, 0.0));
}

float clampedTexture2Dchannel(sampler2D sampler, vec2 st, int channel)
{
    vec4 texel = clampedTexture2D(sampler, st);
    if (channel == 0)
        return texel.r;
    if (channel == 1)
        return texel.g;
    if (channel == 2)
        return texel.b;
    return texel.a;
}
