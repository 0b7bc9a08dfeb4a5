#version 110
// Sky improvement: the Blues range correction, mixed in by the blurred sky mask.
varying vec2 texCoord;
varying vec2 vPos;
uniform sampler2D tex;
uniform sampler2D blured;

#include "ssTexture2d.finc"
#include "ccCommon.finc"

void main()
{
    vec3 p = texture2D(tex, texCoord).rgb;
    vec3 hsl = colorCorrection(RGBtoHSL(p));
    hsl.x = mod(hsl.x, 1.0);
    if (hsl.x < 0.0)
        hsl.x += 1.0;
    hsl.yz = clamp(hsl.yz, 0.0, 1.0);
    vec3 corrected = HSLtoRGB(hsl);
    gl_FragColor = vec4(mix(p, corrected, texture2D(blured, texCoord).r), 1.0);
}
