uniform sampler2D uUV;
uniform mat4 uUVMatrix;
uniform float uPartOpacity;
varying vec2 vTextureCoord;

void main()
{
    vec2 tc = (uUVMatrix * vec4(vTextureCoord, 0.0, 1.0)).st;
    vec4 uv = clampedTexture2D(uUV, tc);

    // Silhouette pixels carry blended surface coordinates; they take those
    // of the strongest covered neighbour instead, keeping their coverage.
    vec2 a = 8.0 * max(vec2(dFdx(vTextureCoord.x), dFdy(vTextureCoord.y)),
                       vec2(dFdx(vTextureCoord.y), dFdy(vTextureCoord.x)));
    vec4 down = texture2D(uUV, tc + vec2(0.0, -a.y));
    vec4 left = texture2D(uUV, tc + vec2(-a.x, 0.0));
    vec4 up = texture2D(uUV, tc + vec2(0.0, a.y));
    vec4 right = texture2D(uUV, tc + vec2(a.x, 0.0));
    vec4 best = down;
    if (left.a > best.a)
        best = left;
    if (up.a > best.a)
        best = up;
    if (right.a > best.a)
        best = right;
    if (uv.a < 0.95)
        uv.rgb = best.rgb;

    gl_FragColor = surfaceColor(uv.rg) * uv.a * uPartOpacity;
}
