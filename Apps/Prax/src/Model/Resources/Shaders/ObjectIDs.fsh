uniform sampler2D uTexture;
uniform sampler2D uRefrTexture;
uniform mat4 uTextureMatrix;
uniform mat4 uRefrTextureMatrix;
uniform float uObjectID;
varying vec2 vTextureCoord;

// A part owns a pixel from half coverage on; alpha 0 or 1 lets the blend
// replace the pixel outright, so the last covering part wins.
void main()
{
    vec2 uvCoord = (uTextureMatrix * vec4(vTextureCoord, 0.0, 1.0)).st;
    vec2 refrCoord = (uRefrTextureMatrix * vec4(vTextureCoord, 0.0, 1.0)).st;
    float coverage = max(clampedTexture2D(uTexture, uvCoord).a, clampedTexture2D(uRefrTexture, refrCoord).b);
    float covered = step(0.5, coverage);
    gl_FragColor = vec4(covered * uObjectID, coverage, coverage, covered);
}
