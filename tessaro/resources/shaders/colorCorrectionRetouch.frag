#version 110
// The reduced colour correction of one local region: contrast, partial exposure, white balance,
// hue, saturation, exposure and colour toning.
varying vec2 texCoord;
uniform sampler2D tex;
uniform sampler2D bluredTex;
uniform float hue;
uniform float toneOpacity;
uniform vec3 toneColor;
uniform int toneBlend;

#include "ccCommon.finc"

void main()
{
    vec3 rgb = texture2D(tex, texCoord).rgb;
    vec3 blurred = texture2D(bluredTex, texCoord).rgb;
    rgb = makeContrast(rgb);
    rgb = partExp(rgb, blurred);
    rgb = whiteBalance(rgb);

    vec3 hsl = RGBtoHSL(rgb);
    if (hue != 0.0) {
        hsl.x += hue;
        if (hsl.x > 1.0)
            hsl.x -= 1.0;
        if (hsl.x < 0.0)
            hsl.x += 1.0;
    }
    hsl = makeSaturation(hsl);
    hsl = exposure(hsl);
    hsl.x = mod(hsl.x, 1.0);
    if (hsl.x < 0.0)
        hsl.x += 1.0;
    hsl.yz = clamp(hsl.yz, 0.0, 1.0);
    rgb = HSLtoRGB(hsl);
    rgb = tone(rgb, toneColor, toneBlend, toneOpacity);
    gl_FragColor = vec4(rgb, 1.0);
}
