#version 110
// Skin tone: the levels of the skin stretched between its balance points, toned towards the
// target colour, then the shadow area lifted by soft light.
varying vec2 texCoord;
uniform sampler2D tex;
uniform sampler2D maskTex;
uniform sampler2D shadowMask;
uniform vec3 lightCb;
uniform vec3 darkCb;
uniform float skinToneColorOpacity;
uniform float skinToneOpacity;
uniform float shadowOpacity;
uniform vec3 skinToneColor;
uniform int skinToneBlendMode;

#include "compositionMode.finc"

float levels(float c, float dark, float light)
{
    // Equal balance points have no levels to stretch to: the channel stays.
    if (light == dark)
        return c;
    return clamp((c - dark) / (light - dark), 0.0, 1.0);
}

void main()
{
    vec3 src = texture2D(tex, texCoord).rgb;
    float m = texture2D(maskTex, texCoord).r;
    vec3 b = vec3(levels(src.r, darkCb.r, lightCb.r), levels(src.g, darkCb.g, lightCb.g),
                  levels(src.b, darkCb.b, lightCb.b));
    vec3 c = mix(b, skinToneColor, skinToneColorOpacity);
    vec3 s = vec3(texture2D(shadowMask, texCoord).r);
    vec3 result = tone(src, c, skinToneBlendMode, skinToneOpacity * m);
    result = tone(result, s, 21, shadowOpacity * m);
    gl_FragColor = vec4(result, 1.0);
}
