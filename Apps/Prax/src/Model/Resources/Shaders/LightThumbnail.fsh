uniform sampler2D uTexture;
uniform mat4 uMatrix;
uniform vec4 uColor;
uniform bool uDisplaySRGB;
varying vec2 vTextureCoord;

void main()
{
    vec2 st = (uMatrix * vec4(vTextureCoord, 0.0, 1.0)).st;
    vec4 c = clampedTexture2Dcolor(uTexture, st, vec4(0.0, 0.0, 0.0, 1.0)) * uColor;
    gl_FragColor = uDisplaySRGB ? toSRGB(c) : c;
}
