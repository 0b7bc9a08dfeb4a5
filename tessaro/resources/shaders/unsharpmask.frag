#version 110
// Unsharp mask of tex against its blurred copy.
varying vec2 texCoord;
uniform sampler2D tex;
uniform sampler2D sharpBluredTex;

#include "unsharpMask.finc"

void main()
{
    vec4 c = vec4(texture2D(tex, texCoord).rgb, 1.0);
    vec4 b = vec4(texture2D(sharpBluredTex, texCoord).rgb, 1.0);
    gl_FragColor = vec4(makeSharp(c, b).rgb, 1.0);
}
