// Red-eye removal: the widened red range loses saturation and lightness inside the eye's mask.
varying vec2 texCoord;
varying vec2 vPos;
uniform sampler2D tex;
uniform sampler2D maskTex;

#include "ccCommon.finc"

void main()
{
    vec3 src = texture2D(tex, texCoord).rgb;
    float m = texture2D(maskTex, texCoord).r;
    if (m == 0.0) {
        gl_FragColor = vec4(src, 1.0);
        return;
    }
    vec3 hsl = colorCorrection(RGBtoHSL(src));
    hsl.x = mod(hsl.x, 1.0);
    if (hsl.x < 0.0)
        hsl.x += 1.0;
    hsl.yz = clamp(hsl.yz, 0.0, 1.0);
    gl_FragColor = vec4(mix(src, HSLtoRGB(hsl), m), 1.0);
}
