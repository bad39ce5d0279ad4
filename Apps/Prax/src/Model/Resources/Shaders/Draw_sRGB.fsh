uniform sampler2D uTexture;
varying vec2 vTextureCoord;

void main()
{
    gl_FragColor = toSRGB(texture2D(uTexture, vTextureCoord));
}
