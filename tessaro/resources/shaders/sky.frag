#version 110
// STAND-IN, to be completed with its pass: draws its input unchanged.
varying vec2 texCoord;
varying vec2 vPos;
uniform sampler2D tex;

#include "ssTexture2d.finc"
#include "ccCommon.finc"

void main()
{
    gl_FragColor = vec4(texture2D(tex, texCoord).rgb, 1.0);
}
