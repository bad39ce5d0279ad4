#version 120
#ifdef GL_ES
precision highp float;
#endif

// Decoding of the sRGB transfer curve, applied to all four channels.
float fromSRGB(float v)
{
    if (v < 0.04045)
        return v / 12.92;
    return pow((v + 0.055) / 1.055, 2.4);
}

vec4 fromSRGB(vec4 c)
{
    return vec4(fromSRGB(c.r), fromSRGB(c.g), fromSRGB(c.b), fromSRGB(c.a));
}
