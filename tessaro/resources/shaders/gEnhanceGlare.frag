#version 110
// Lip glare: only the highlights are lifted.
varying vec2 texCoord;
uniform sampler2D tex;
uniform sampler2D maskTex;
uniform float value;

#include "hslUtils.finc"

void main()
{
    vec3 src = texture2D(tex, texCoord).rgb;
    float m = texture2D(maskTex, texCoord).r;
    if (m == 0.0) {
        gl_FragColor = vec4(src, 1.0);
        return;
    }
    vec3 hsl = RGBtoHSL(src);
    float t = 175.0 / 255.0;
    if (hsl.z > t)
        hsl.z += value * 0.35 * min((hsl.z - t) / 0.45, 1.0);
    hsl = clamp(hsl, 0.0, 1.0);
    gl_FragColor = vec4(mix(src, HSLtoRGB(hsl), m), 1.0);
}
