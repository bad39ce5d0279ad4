uniform sampler2D uColorTexture;
varying vec2 vTextureCoord;

void main()
{
    gl_FragColor = vec4(texture2D(uColorTexture, vTextureCoord).rgb, 1.0);
}
