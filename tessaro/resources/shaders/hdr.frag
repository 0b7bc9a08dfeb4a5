#version 110
// Local dynamic range: lifts dark surroundings and lowers bright ones along the exposure
// record's response curves, then takes saturation back.
varying vec2 texCoord;
varying vec2 vPos;
uniform sampler2D tex;
uniform sampler2D blured;
uniform sampler2D expValuesUp;
uniform sampler2D expValuesDown;
uniform float hdrValue;

#include "ssTexture2d.finc"
#include "ccCommon.finc"

vec3 exposure(vec3 hsl, float d)
{
    float de = d > 0.0 ? texture2D(expValuesUp, vec2(hsl.z, 0.0)).r * d
                       : texture2D(expValuesDown, vec2(hsl.z, 0.0)).r * d;
    float S = hsl.y;
    float L = hsl.z;
    if (de < 0.0) {
        float g1 = S * (1.0 - pow(max(L, 0.0), 7.0));
        float g2 = S * (1.0 - pow(max(L, 0.0), 2.5));
        S = mix(g1, g2, clamp(-5.0 * de, 0.0, 1.0));
    }
    if (de > 0.0)
        S = mix(S, S * (1.0 - pow(max(L, 0.0), 0.5)), clamp(de, 0.0, 1.0));
    return vec3(hsl.x, S, L + de);
}

void main()
{
    vec3 p = texture2D(tex, texCoord).rgb;
    vec3 b = texture2D(blured, texCoord).rgb;
    float d = (0.5 - meanOf(b)) * hdrValue;
    vec3 hsl = exposure(RGBtoHSL(p), d);
    hsl.y *= 1.0 - hdrValue * 0.4;
    hsl.x = mod(hsl.x, 1.0);
    if (hsl.x < 0.0)
        hsl.x += 1.0;
    hsl.yz = clamp(hsl.yz, 0.0, 1.0);
    gl_FragColor = vec4(HSLtoRGB(hsl), 1.0);
}
