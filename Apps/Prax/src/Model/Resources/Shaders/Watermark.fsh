uniform sampler2D uWatermarkTexture;
uniform mat4 uWatermarkMatrix;
uniform float uWatermarkOpacity;
uniform float uSeed;
uniform float uImageAspect;
varying vec2 vTextureCoord;

const float kPi = 3.14159265358979;

float watermarkHash(vec2 n)
{
    float x = n.x - floor(n.x / 71.0) * 71.0 + 26.0;
    float y = n.y - floor(n.y / 71.0) * 71.0 + 161.0;
    return fract(x * x * y * y * (1.0 / 951.135664));
}

// A 3 x 3 grid of cells, two glyphs per cell; each fragment looks at its
// own cell and the eight around it, since glyphs spill over cell borders.
// The centre cell shows the image once, upright and whole.
void main()
{
    vec4 color = vec4(0.0, 0.0, 0.0, 0.0);
    vec2 g = vTextureCoord * 3.0;
    vec2 cell = floor(g);
    vec2 f = g - cell;
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            vec2 offset = vec2(float(i), float(j));
            vec2 c = cell + offset;
            vec2 p = f - offset;
            vec2 q = c * 0.0435 + vec2(uSeed, uSeed);
            bool centre = c.x == 1.0 && c.y == 1.0;
            for (int k = 0; k < 2; ++k) {
                float r = watermarkHash(q + vec2(0.2, 0.2));
                float gr = watermarkHash(q + vec2(0.3, 0.3));
                float b = watermarkHash(q + vec2(0.4, 0.4));
                float a = watermarkHash(q + vec2(0.6, 0.6));
                q = q + vec2(b, a);
                bool dropped = !centre && k == 1 && b > 0.25;
                vec2 w = (uWatermarkMatrix * vec4(p, 0.0, 1.0)).st;
                float s = centre ? 1.0 : 2.0 + 2.0 * r;
                if (uImageAspect < 1.0)
                    s *= 2.0;
                float angle = centre ? 0.0 : (2.0 * gr - 1.0) * 0.1 * kPi;
                vec2 v = w - vec2(0.5, 0.5);
                w = vec2(v.x * cos(angle) - v.y * sin(angle), v.x * sin(angle) + v.y * cos(angle)) * s
                    + vec2(0.5, 0.5);
                if (!centre) {
                    float d = 2.0 * (2.0 * gr - 1.0);
                    w = w + vec2(d / uImageAspect, d);
                }
                vec4 img = clampedTexture2D(uWatermarkTexture, w);
                if (img.a > 0.0 && !dropped) {
                    color.rgb = img.rgb;
                    color.a = color.a + img.a * uWatermarkOpacity;
                }
            }
        }
    }
    // Overlapping glyphs would push the alpha past 1, and the blend would
    // then subtract the image underneath.
    gl_FragColor = vec4(color.rgb, clamp(color.a, 0.0, 1.0));
}
