uniform sampler2D uRefr;
uniform mat4 uRefrMatrix;
varying vec2 vTextureCoord;

void main()
{
    vec4 r = clampedTexture2D(uRefr, (uRefrMatrix * vec4(vTextureCoord, 0.0, 1.0)).st);
    // Laid out like the reflection pass: coordinate times weight, weight.
    float weight = r.b;
    vec2 uv = weight > 0.0 ? r.rg / weight : vec2(0.0, 0.0);
    gl_FragColor = surfaceColor(uv) * max(weight, 0.0);
}
