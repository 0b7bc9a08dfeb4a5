#version 110
// Sky mask: the weight of the blurred colour's hue around 225 degrees.
varying vec2 texCoord;
varying vec2 vPos;
uniform sampler2D tex;

#include "ssTexture2d.finc"
#include "ccCommon.finc"

void main()
{
    vec3 hsl = RGBtoHSL(texture2D(tex, texCoord).rgb);
    float v = checkRange(193.0 / 360.0, 257.0 / 360.0, 19.0 / 360.0, hsl.x);
    gl_FragColor = vec4(v, v, v, 1.0);
}
