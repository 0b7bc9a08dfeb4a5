#version 110
// Iris contrast: only the darker parts of the eye cores gain contrast, fading out between the
// means 100 and 150.
varying vec2 texCoord;
uniform sampler2D tex;
uniform sampler2D maskTex;
uniform float opacity;

#include "contrast.finc"

void main()
{
    vec3 src = texture2D(tex, texCoord).rgb;
    float w = texture2D(maskTex, texCoord).r * opacity;
    if (w == 0.0) {
        gl_FragColor = vec4(src, 1.0);
        return;
    }
    float av = (src.r + src.g + src.b) / 3.0;
    vec3 result = src;
    if (av < 150.0 / 255.0) {
        result = makeContrast(src);
        if (av > 100.0 / 255.0) {
            float v = (av - 100.0 / 255.0) / (50.0 / 255.0);
            result = result * (1.0 - v) + src * v;
        }
    }
    gl_FragColor = vec4(mix(src, result, w), 1.0);
}
