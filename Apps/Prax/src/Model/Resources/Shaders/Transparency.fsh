uniform sampler2D uTexture;
uniform sampler2D uUV;
uniform mat4 uUVMatrix;
uniform vec4 uColor;
uniform float uPartOpacity;
varying vec2 vTextureCoord;

// Light seen through a transparent part takes on the part's colour, the
// more so the less opaque the part is.
void main()
{
    vec4 c = texture2D(uTexture, vTextureCoord);
    vec4 u = clampedTexture2D(uUV, (uUVMatrix * vec4(vTextureCoord, 0.0, 1.0)).xy);
    float k = u.a * (1.0 - uPartOpacity);
    gl_FragColor = c + (c * uColor - c) * k;
}
