#version 120

uniform sampler2D uTexture;
uniform sampler2D uRoughnessTexture;
uniform sampler2D uObjectIDTexture;
uniform vec2 uStep;
uniform float uRadius;
varying vec2 vTextureCoord;

// One direction of a box blur whose radius follows the roughness; samples
// of other objects stay out of the average, so edges keep their shape.
void main()
{
    int radius = int(uRadius * texture2D(uRoughnessTexture, vTextureCoord).r);
    float id = texture2D(uObjectIDTexture, vTextureCoord).r;
    if (id == 0.0) {
        gl_FragColor = texture2D(uTexture, vTextureCoord);
        return;
    }
    vec4 sum = vec4(0.0, 0.0, 0.0, 0.0);
    float count = 0.0;
    for (int i = -radius; i <= radius; ++i) {
        vec2 st = vTextureCoord + float(i) * uStep;
        if (texture2D(uObjectIDTexture, st).r == id) {
            sum += texture2D(uTexture, st);
            count += 1.0;
        }
    }
    gl_FragColor = vec4((sum / max(count, 1.0)).rgb, 1.0);
}
