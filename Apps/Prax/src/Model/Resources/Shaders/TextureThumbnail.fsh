#version 120
#ifdef GL_ES
precision highp float;
#endif

// The whole image squeezed or stretched to the square target.

uniform sampler2D uTexture;
uniform mat4 uTextureMatrix;
uniform bool uDisplaySRGB;

varying highp vec2 vTextureCoord;

vec4 fromSRGB(vec4 c);

void main()
{
    vec4 s = texture2D(uTexture, (uTextureMatrix * vec4(vTextureCoord, 0.0, 1.0)).st);
    s.rgb *= s.a;
    gl_FragColor = uDisplaySRGB ? s : fromSRGB(s);
}
