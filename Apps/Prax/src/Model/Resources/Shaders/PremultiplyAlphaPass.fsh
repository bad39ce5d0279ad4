uniform sampler2D uColorTexture;
varying vec2 vTextureCoord;

void main()
{
    vec4 color = texture2D(uColorTexture, vTextureCoord);
    gl_FragColor = vec4(color.rgb * color.a, color.a);
}
