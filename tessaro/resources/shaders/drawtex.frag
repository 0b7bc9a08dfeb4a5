#version 110
// Texture copy; supersampled when the picture is reduced.
varying vec2 texCoord;
uniform sampler2D tex;

#include "ssTexture2d.finc"

void main()
{
    gl_FragColor = ssTexture2D(tex, texCoord);
}
