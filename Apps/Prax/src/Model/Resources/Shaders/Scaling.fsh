uniform sampler2D uMask;
uniform mat4 uMaskMatrix;
uniform sampler2D uSource;
uniform mat4 uSourceMatrix;
uniform float uScalingValue;
uniform bool uOverrideSource;
varying vec2 vTextureCoord;

// The source scaled by the value under the mask's coverage, or the bare
// value where the material overrides the source. The coverage goes out as
// alpha for the blend.
void main()
{
    vec2 maskCoord = (uMaskMatrix * vec4(vTextureCoord, 0.0, 1.0)).xy;
    float coverage = clampedTexture2Dchannel(uMask, maskCoord, 3);
    vec2 sourceCoord = (uSourceMatrix * vec4(vTextureCoord, 0.0, 1.0)).xy;
    vec4 source = clampedTexture2D(uSource, sourceCoord);
    if (coverage < 0.001)
        discard;
    float o = uOverrideSource ? 1.0 : 0.0;
    vec4 color = (1.0 - o) * source * uScalingValue + vec4(o * uScalingValue);
    gl_FragColor = vec4(color.rgb, coverage);
}
