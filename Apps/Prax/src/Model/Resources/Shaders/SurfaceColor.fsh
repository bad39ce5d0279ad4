// The material model at a point of a part's surface: colour, a texture
// layer and a decal layer. Joined behind From_sRGB.fsh.

struct TextureUnitProps {
    sampler2D _tex;
    mat4 _matrix;
    float _opacity;
    int _blendingMode;
    vec2 _wrappingMode;
    vec4 _tint;
};

uniform float uDiffuse;
uniform vec4 uColor;
uniform TextureUnitProps uTextureProps;
uniform TextureUnitProps uDecalProps;
uniform bool uDecalUnpremultiplied;
uniform bool uTextureInvert;
uniform bool uDecalInvert;

// A clamped axis (wrapping 0) ends the layer outside 0..1; a tiled one
// never ends, the texture object's wrap mode repeats it.
vec4 layerFetch(sampler2D tex, mat4 matrix, vec2 wrapping, vec2 uv)
{
    vec2 st = (matrix * vec4(uv, 0.0, 1.0)).st;
    vec4 texel = texture2D(tex, st);
    bool outside = st.x > 1.0 + wrapping.x * st.x || st.y > 1.0 + wrapping.y * st.y
                   || st.x < wrapping.x * st.x || st.y < wrapping.y * st.y;
    return outside ? vec4(0.0, 0.0, 0.0, 0.0) : texel;
}

vec4 surfaceColor(vec2 uv)
{
    vec4 c = uColor;

    vec4 t = fromSRGB(layerFetch(uTextureProps._tex, uTextureProps._matrix, uTextureProps._wrappingMode, uv));
    if (uTextureInvert)
        t.rgb = vec3(1.0, 1.0, 1.0) - t.rgb;
    t.rgb *= t.a;
    t.rgb *= uTextureProps._tint.rgb;
    vec4 s1;
    if (uTextureProps._blendingMode > 0) {
        // Multiply fades towards opaque white as the opacity falls.
        t = vec4(1.0, 1.0, 1.0, 1.0) + (t - vec4(1.0, 1.0, 1.0, 1.0)) * uTextureProps._opacity;
        s1 = c * (1.0 - t.a) + c * t;
    } else {
        t = c + (t - c) * uTextureProps._opacity;
        s1 = c * (1.0 - t.a) + t;
    }

    vec4 d = fromSRGB(layerFetch(uDecalProps._tex, uDecalProps._matrix, uDecalProps._wrappingMode, uv));
    if (uDecalInvert)
        d.rgb = vec3(1.0, 1.0, 1.0) - d.rgb;
    if (uDecalUnpremultiplied)
        d.rgb *= d.a;
    d.rgb *= uDecalProps._tint.rgb;
    d *= uDecalProps._opacity;
    vec4 s2;
    if (uDecalProps._blendingMode > 0)
        s2 = s1 * (1.0 - d.a) + s1 * d;
    else
        s2 = s1 * (1.0 - d.a) + d;

    return s2 * uDiffuse;
}
