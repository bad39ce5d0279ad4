uniform sampler2D uRefl;
uniform mat4 uReflMatrix;
uniform sampler2D uReflectionCoefficient;
uniform mat4 uReflectionCoefficientMatrix;
varying vec2 vTextureCoord;

void main()
{
    vec4 r = clampedTexture2D(uRefl, (uReflMatrix * vec4(vTextureCoord, 0.0, 1.0)).st);
    vec4 k = clampedTexture2D(uReflectionCoefficient,
                              (uReflectionCoefficientMatrix * vec4(vTextureCoord, 0.0, 1.0)).st);
    // Red and green hold the surface coordinate times the weight in blue;
    // where nothing is reflected there is nothing to divide by.
    float weight = r.b;
    vec2 uv = weight > 0.0 ? r.rg / weight : vec2(0.0, 0.0);
    vec4 color = surfaceColor(uv) * max(weight, 0.0) * k.r;
    gl_FragColor = vec4(color.rgb, 0.0);
}
