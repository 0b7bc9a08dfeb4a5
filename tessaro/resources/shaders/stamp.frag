#version 110
// Spot removal: the source area's colour with the brush mask as alpha.
varying vec2 texCoord;
varying vec2 maskCoord;
uniform sampler2D tex;
uniform sampler2D mask;

#include "ssTexture2d.finc"

void main()
{
    gl_FragColor = vec4(ssTexture2D(tex, texCoord).rgb, ssTexture2D(mask, maskCoord).r);
}
