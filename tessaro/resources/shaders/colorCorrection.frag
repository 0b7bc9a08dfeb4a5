#version 110
// Every global colour adjustment of the edit state, pixel by pixel.
varying vec2 texCoord;
varying vec2 vPos;

uniform sampler2D toneTexure;
uniform sampler2D bluredTex;
uniform sampler2D tex;
uniform sampler2D curveTex;
uniform sampler3D lutTexure;
uniform float lutOpacity;
// Edge length N of the table: inputs 0 and 1 land on the centres of the edge texels.
uniform float lutSize;
uniform float toneOpacity;
uniform vec3 toneColor;
uniform int toneBlend;
uniform int toneMode;

#include "ssTexture2d.finc"
#include "ccCommon.finc"

void main()
{
    vec3 rgb = texture2D(tex, texCoord).rgb;
    vec3 blurred = texture2D(bluredTex, texCoord).rgb;

    if (lutOpacity > 0.0)
        rgb = mix(rgb, texture3D(lutTexure, rgb * ((lutSize - 1.0) / lutSize) + 0.5 / lutSize).rgb,
                  lutOpacity);

    if (clarityValue != 0.0)
        rgb = clamp(rgb + (rgb - blurred) * clarityValue * 2.0, 0.0, 1.0);

    float r1 = texture2D(curveTex, vec2(rgb.r, 1.0 / 3.0)).r;
    float g1 = texture2D(curveTex, vec2(rgb.g, 2.0 / 3.0)).r;
    float b1 = texture2D(curveTex, vec2(rgb.b, 1.0)).r;
    rgb = clamp(vec3(texture2D(curveTex, vec2(r1, 0.0)).r, texture2D(curveTex, vec2(g1, 0.0)).r,
                     texture2D(curveTex, vec2(b1, 0.0)).r), 0.0, 1.0);

    rgb = makeContrast(rgb);
    rgb = partExp(rgb, blurred);
    rgb = whiteBalance(rgb);
    rgb = clamp((rgb - darkCb) / (lightCb - darkCb), 0.0, 1.0);
    rgb = vibrance(rgb);

    vec3 hsl = RGBtoHSL(rgb);
    hsl = colorCorrection(hsl);
    hsl = exposure(hsl);
    hsl.x = mod(hsl.x, 1.0);
    if (hsl.x < 0.0)
        hsl.x += 1.0;
    hsl.yz = clamp(hsl.yz, 0.0, 1.0);
    rgb = HSLtoRGB(hsl);

    if (bwEnabled == 1)
        rgb = vec3(dot(rgb, vec3(0.3333, 0.3334, 0.3333)));

    if (vAmount != 0.0) {
        vec3 v;
        vignetting(rgb, vPos, v);
        rgb = v;
    }
    rgb = grain(rgb, vPos);

    vec3 toneRgb = toneMode == 1 ? ssTexture2D(toneTexure, vPos * 0.5 + 0.5).rgb : toneColor;
    rgb = tone(rgb, toneRgb, toneBlend, toneOpacity);

    gl_FragColor = vec4(rgb, 1.0);
}
