#version 110
// Hue, saturation and lightness shift through a mask (lips, teeth).
varying vec2 texCoord;
uniform sampler2D tex;
uniform sampler2D maskTex;
uniform float hue;
uniform float lightness;

#include "hslUtils.finc"
#include "saturation.finc"

void main()
{
    vec3 src = texture2D(tex, texCoord).rgb;
    float m = texture2D(maskTex, texCoord).r;
    if (m == 0.0) {
        gl_FragColor = vec4(src, 1.0);
        return;
    }
    vec3 hsl = RGBtoHSL(src);
    hsl.x = mod(hsl.x + hue, 1.0);
    hsl = makeSaturation(hsl);
    hsl.z = clamp(hsl.z + lightness / 3.0, 0.0, 1.0);
    hsl.xy = clamp(hsl.xy, 0.0, 1.0);
    gl_FragColor = vec4(mix(src, HSLtoRGB(hsl), m), 1.0);
}
