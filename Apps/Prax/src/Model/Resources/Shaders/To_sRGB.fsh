#version 120
#ifdef GL_ES
precision highp float;
#endif

// Encoding with the sRGB transfer curve, applied to all four channels.
float toSRGB(float v)
{
    if (v < 0.04045 / 12.92)
        return 12.92 * v;
    return 1.055 * pow(v, 1.0 / 2.4) - 0.055;
}

vec4 toSRGB(vec4 c)
{
    return vec4(toSRGB(c.r), toSRGB(c.g), toSRGB(c.b), toSRGB(c.a));
}
