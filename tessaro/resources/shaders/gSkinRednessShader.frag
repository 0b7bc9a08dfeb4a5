#version 110
// STAND-IN, to be completed with its pass: draws its input unchanged.
varying vec2 texCoord;
uniform sampler2D tex;

#include "hslUtils.finc"

void main()
{
    gl_FragColor = vec4(texture2D(tex, texCoord).rgb, 1.0);
}
