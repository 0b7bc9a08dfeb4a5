#version 110
// Skin redness: the hue turned inside the redness area; pure white stays.
varying vec2 texCoord;
uniform sampler2D tex;
uniform sampler2D maskTex;
uniform float hue;
uniform float opacity;

#include "hslUtils.finc"

void main()
{
    vec3 src = texture2D(tex, texCoord).rgb;
    if (src.r == 1.0 && src.g == 1.0 && src.b == 1.0) {
        gl_FragColor = vec4(src, 1.0);
        return;
    }
    float m = texture2D(maskTex, texCoord).r;
    vec3 hsl = RGBtoHSL(src);
    hsl.x = mod(hsl.x + hue, 1.0);
    gl_FragColor = vec4(mix(src, HSLtoRGB(hsl), m * opacity), 1.0);
}
