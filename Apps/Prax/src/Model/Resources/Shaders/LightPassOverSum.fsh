uniform sampler2D uLight;
uniform mat4 uLightMatrix;
uniform vec4 uLightColor;
uniform sampler2D uSum;
uniform vec2 uSize;
uniform bool uAddAlpha;
varying vec2 vTextureCoord;

void main()
{
    vec2 st = (uLightMatrix * vec4(vTextureCoord, 0.0, 1.0)).st;
    vec2 upper = vec2(1.0, 1.0) + fwidth(st);
    bool outside = st.x < 0.0 || st.y < 0.0 || st.x > upper.x || st.y > upper.y;
    vec4 texel = texture2D(uLight, st);
    vec4 own = (outside ? vec4(0.0, 0.0, 0.0, 1.0) : texel) * uLightColor;
    // What blending would have added to: the sum at this very pixel.
    vec4 sum = texture2D(uSum, gl_FragCoord.xy / uSize);
    gl_FragColor = vec4(sum.rgb + own.rgb, uAddAlpha ? sum.a + own.a : sum.a);
}
