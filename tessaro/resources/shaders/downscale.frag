#version 110
// One halving step of the blur pyramid: the bilinear sample at the texel centre, less 1/256 so
// that rounding up never accumulates over the levels.
varying vec2 texCoord;
uniform sampler2D tex;

void main()
{
    gl_FragColor = texture2D(tex, texCoord) - vec4(1.0 / 256.0);
}
