#version 120
#ifdef GL_ES
precision highp float;
#endif

// A material shaded onto a sphere that fills the target; outside the
// sphere the target stays transparent.

struct Layer {
    sampler2D _tex;
    bool _unpremultiplied;
    bool _invert;
    float _opacity;
    int _blendingMode;
    vec4 _tint;
    mat4 _matrix;
};

uniform Layer uTexture;
uniform Layer uDecal;
uniform vec4 uColor;
uniform float uDiffuse;
uniform bool uDisplaySRGB;

varying highp vec2 vTextureCoord;

vec4 fromSRGB(vec4 c);
vec4 toSRGB(vec4 c);

const float kPi = 3.141592653587;

vec4 layerSample(sampler2D tex, mat4 matrix, bool invert, bool unpremultiplied, vec4 tint, vec2 uv)
{
    vec4 s = fromSRGB(texture2D(tex, (matrix * vec4(uv, 0.0, 1.0)).st));
    if (invert)
        s.rgb = 1.0 - s.rgb;
    if (unpremultiplied)
        s.rgb *= s.a;
    s.rgb *= tint.rgb;
    return s;
}

void main()
{
    vec2 p = 2.0 * vTextureCoord - 1.0;
    float r = length(p);
    if (r >= 1.0) {
        gl_FragColor = vec4(0.0);
        return;
    }
    float z = 1.0 - r * r;
    vec3 n = vec3(p.x, p.y, z);
    vec2 uv = vec2(0.5 * atan(n.x, n.z) / kPi + 0.5, 1.0 - acos(n.y) / kPi);

    vec4 color = uColor;

    vec4 t = layerSample(uTexture._tex, uTexture._matrix, uTexture._invert, uTexture._unpremultiplied,
                         uTexture._tint, uv);
    if (uTexture._blendingMode > 0) {
        t = mix(vec4(1.0), t, uTexture._opacity);
        color = color * (1.0 - t.a) + color * t;
    } else {
        t = mix(color, t, uTexture._opacity);
        color = color * (1.0 - t.a) + t;
    }

    vec4 d = layerSample(uDecal._tex, uDecal._matrix, uDecal._invert, uDecal._unpremultiplied,
                         uDecal._tint, uv);
    d *= uDecal._opacity;
    if (uDecal._blendingMode > 0)
        color = color * (1.0 - d.a) + color * d;
    else
        color = color * (1.0 - d.a) + d;

    color.rgb *= uDiffuse;
    color.a = 1.0;
    gl_FragColor = uDisplaySRGB ? toSRGB(color) : color;
}
