uniform sampler2D uColorTexture;
uniform sampler2D uAlphaTexture;
varying vec2 vTextureCoord;

void main()
{
    vec4 color = texture2D(uColorTexture, vTextureCoord);
    gl_FragColor = vec4(color.rgb, texture2D(uAlphaTexture, vTextureCoord).r);
}
