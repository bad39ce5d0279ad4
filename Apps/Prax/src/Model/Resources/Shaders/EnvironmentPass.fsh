#version 120

uniform sampler2D uLightPass;
uniform sampler2D uEnvironmentMask;
uniform sampler2D uDiffuseColor;
uniform sampler2D uUnaffectedLight;
uniform sampler2D uReflections;
varying vec2 vTextureCoord;

// Where the environment shows through, the light pass alone is at least
// as bright as the lit surface colour.
void main()
{
    vec4 l = texture2D(uLightPass, vTextureCoord);
    vec4 e = texture2D(uEnvironmentMask, vTextureCoord);
    vec4 d = texture2D(uDiffuseColor, vTextureCoord);
    vec4 u = texture2D(uUnaffectedLight, vTextureCoord);
    vec4 r = texture2D(uReflections, vTextureCoord);
    vec4 color = max(l * e, l * d + u) + l * r;
    gl_FragColor = vec4(color.rgb, 1.0);
}
