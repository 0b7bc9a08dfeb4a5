#version 110
// Spot removal: the source area's colour, shifted to the target's tone, with the brush mask as alpha.
varying vec2 texCoord;
varying vec2 maskCoord;
uniform sampler2D tex;
uniform sampler2D mask;
uniform vec3 shift;

#include "ssTexture2d.finc"

void main()
{
    gl_FragColor = vec4(clamp(ssTexture2D(tex, texCoord).rgb + shift, 0.0, 1.0), ssTexture2D(mask, maskCoord).r);
}
