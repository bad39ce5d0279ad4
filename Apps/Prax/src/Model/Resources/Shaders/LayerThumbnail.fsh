uniform sampler2D uMask;
uniform mat4 uMaskMatrix;
uniform sampler2D uRefrMask;
uniform mat4 uRefrMaskMatrix;
uniform sampler2D uBackground;
uniform vec4 uColor;
uniform bool uDisplaySRGB;
varying vec2 vTextureCoord;

float overlay(float a, float b)
{
    return a > 0.5 ? 1.0 - 2.0 * (1.0 - b) * (1.0 - a) : 2.0 * a * b;
}

// The lighting as dim grey, with the part's coverage laid over it in the
// given colour.
void main()
{
    float maskA = clampedTexture2D(uMask, (uMaskMatrix * vec4(vTextureCoord, 0.0, 1.0)).st).a;
    float refrB = clampedTexture2D(uRefrMask, (uRefrMaskMatrix * vec4(vTextureCoord, 0.0, 1.0)).st).b;
    float m = clamp(maskA + refrB, 0.0, 1.0);
    vec4 a = uColor * m;
    vec4 background = texture2D(uBackground, vTextureCoord);
    float l = 0.5 * max(background.r, max(background.g, background.b));
    vec4 b = vec4(l, l, l, background.a);
    vec3 o = vec3(overlay(a.r, b.r), overlay(a.g, b.g), overlay(a.b, b.b));
    vec4 color = vec4(b.rgb + (o - b.rgb) * a.a, 1.0);
    gl_FragColor = uDisplaySRGB ? toSRGB(color) : color;
}
