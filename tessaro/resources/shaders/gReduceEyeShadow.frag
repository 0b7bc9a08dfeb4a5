#version 110
// Eye shadow: darker shadow areas take the lighter tone colour carrying the area's detail.
varying vec2 texCoord;
uniform sampler2D tex;
uniform sampler2D highPassTex;
uniform sampler2D maskTex;
uniform float opacity;
uniform vec3 toneColor;

#include "hslUtils.finc"
#include "compositionMode.finc"

void main()
{
    vec3 src = texture2D(tex, texCoord).rgb;
    float m = texture2D(maskTex, texCoord).r;
    if (m == 0.0) {
        gl_FragColor = vec4(src, 1.0);
        return;
    }
    vec3 detail = texture2D(highPassTex, texCoord).rgb;
    vec3 h = clamp((src - detail) * 0.5 + 0.5, 0.0, 1.0);
    vec3 c = clamp(tone(toneColor, h, 1000, 1.0), 0.0, 1.0);
    vec3 hsl = RGBtoHSL(c);
    float L = hsl.z * 1.12;
    hsl.y *= 1.25;
    float Lo = RGBtoHSL(src).z;
    float smoothWidth = 40.0 / 255.0;
    if (Lo >= L + smoothWidth)
        hsl.z = Lo;
    else if (Lo >= L)
        hsl.z = mix(L, Lo, (Lo - L) / smoothWidth);
    else
        hsl.z = L;
    hsl.yz = clamp(hsl.yz, 0.0, 1.0);
    gl_FragColor = vec4(mix(src, HSLtoRGB(hsl), m * opacity), 1.0);
}
