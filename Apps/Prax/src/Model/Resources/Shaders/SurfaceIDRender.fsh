uniform sampler2D uColorTexture;
varying vec2 vTextureCoord;

// Consecutive parts lie 3/pi of a sixth of the hue circle apart, so that
// neighbours in the list never get similar hues.
void main()
{
    vec4 ids = clampedTexture2D(uColorTexture, vTextureCoord);
    float id = ids.r * 255.0 - 1.0;
    float h = id * 3.0 / 3.141592653;
    h = mod(h, 6.0) / 6.0;
    vec3 p = abs(fract(vec3(h + 1.0, h + 2.0 / 3.0, h + 1.0 / 3.0)) * 6.0 - 3.0);
    vec3 rgb = clamp(p - 1.0, 0.0, 1.0);
    gl_FragColor = vec4(rgb * ids.a, ids.a);
}
