#version 110
// Skin smoothing: the strongly blurred skin with its fine detail put back, chroma capped in Lab.
varying vec2 texCoord;
uniform sampler2D tex;
uniform sampler2D bluredTex;
uniform sampler2D highPassTex;
uniform sampler2D maskTex;
uniform float opacity;
uniform int blendMode;
uniform float smoothATreshold;
uniform float smoothBTreshold;

#include "compositionMode.finc"
#include "hslUtils.finc"

void main()
{
    vec3 src = texture2D(tex, texCoord).rgb;
    vec3 base = texture2D(bluredTex, texCoord).rgb;
    vec3 detail = texture2D(highPassTex, texCoord).rgb;
    float m = texture2D(maskTex, texCoord).r;
    vec3 h = clamp((src - detail) * 0.5 + 0.5, 0.0, 1.0);
    vec3 r = clamp(tone(base, h, 1000, 1.0), 0.0, 1.0);
    vec3 lab = RGBtoLAB(r);
    lab.y = min(lab.y, smoothATreshold);
    lab.z = min(lab.z, smoothBTreshold);
    r = LABtoRGB(lab);
    gl_FragColor = vec4(tone(src, r, blendMode, m * opacity), 1.0);
}
