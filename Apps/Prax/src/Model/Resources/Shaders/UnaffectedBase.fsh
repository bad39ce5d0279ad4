uniform sampler2D uMask;
uniform mat4 uMaskMatrix;
uniform sampler2D uSource;
uniform mat4 uSourceMatrix;
uniform float uReflectivity;
uniform vec4 uLightColor;
varying vec2 vTextureCoord;

// The light's image holds only its data window; beyond it the light is
// black, not a smear of the window's edge texels.
vec4 sourceTexel(vec2 st)
{
    bool outside = st.x < 0.0 || st.y < 0.0 || st.x > 1.0 || st.y > 1.0;
    vec4 texel = texture2D(uSource, st);
    return outside ? vec4(0.0, 0.0, 0.0, 0.0) : texel;
}

// One frame pixel, in the coordinates of a texture's window.
vec2 pixelStep(vec2 st)
{
    return vec2(max(dFdx(st.x), dFdx(st.y)), max(dFdy(st.y), dFdy(st.x)));
}

void main()
{
    vec2 maskUV = (uMaskMatrix * vec4(vTextureCoord, 0.0, 1.0)).st;
    vec2 sourceUV = (uSourceMatrix * vec4(vTextureCoord, 0.0, 1.0)).st;
    // Derivatives first: they are undefined after a discard.
    vec2 maskStep = pixelStep(maskUV);
    vec2 sourceStep = pixelStep(sourceUV);
    float maskAlpha = postProcessAlpha(clampedTexture2Dchannel(uMask, maskUV, 3));
    if (maskAlpha < 0.001)
        discard;
    vec4 source = sourceTexel(sourceUV);
    if (kDilates && maskAlpha < 0.5) {
        // The offset is found in mask pixels; the source's window differs
        // from the mask's, so it moves by the same number of its own pixels.
        vec2 offset = dilationOffset(uMask, maskUV, maskStep, 0.5, maskAlpha);
        vec2 sourceOffset = offset / max(maskStep, vec2(1.0e-9, 1.0e-9)) * sourceStep;
        source = min(source, sourceTexel(sourceUV + sourceOffset));
    }
    gl_FragColor = vec4(uLightColor.rgb * uReflectivity * source.rgb * maskAlpha, maskAlpha);
}
