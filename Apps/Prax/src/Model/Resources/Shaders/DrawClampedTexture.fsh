uniform sampler2D uTexture;
uniform mat4 uTextureMatrix;
varying vec2 vTextureCoord;

void main()
{
    gl_FragColor = clampedTexture2D(uTexture, (uTextureMatrix * vec4(vTextureCoord, 0.0, 1.0)).st);
}
